// The application as installed, driven the way a director drives it: the suite copies this
// program into an installed folder and runs it there, so that everything the application finds
// beside its executable (skin, QR library, deploy.ini, log) and in its working folder comes from
// that folder. It is the application's own start-up with the prompts and clicks scripted:
// sign in with the live code 880001, wait for the channel, press the panel's preview button,
// close the QR preview it opens, wait for the push's answer and close the main window.
//
// Exit code 0 when every step ran; otherwise a line on stderr says which step did not. Every
// message box is answered and reported on stderr as: driver: message box "<text>".
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "shell/dialogs/controler_panel.h"
#include "shell/dialogs/qrcode_preview_dialog.h"
#include "shell/tembrovale_app.h"
#include "shell/tembrovale_dlg.h"
#include "tests/platform/duilib/dui_driver.h"
#include "tests/shell/shell_fixtures.h"

namespace {

constexpr int kGiveUpMs = 90000; // a sanitizer build under load is slow; a passing run never waits it out

CTembrovaleDlg* MainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<CTembrovaleDlg*>(widget))
            return window;
    return nullptr;
}

// The steps inside the main window, one look every 50 ms.
class MainWindowDriver {
public:
    bool previewPressed = false;
    bool closed = false;

    void Look()
    {
        CTembrovaleDlg* window = MainWindow();
        if (window == nullptr || !window->IsInitialized() || busy_)
            return;
        busy_ = true;
        if (!previewPressed && window->GetJoinState() == 2 && PanelShown(window)) {
            previewPressed = true;
            duitest::ClickNamed(*window->GetControlerPanel(), L"preview_btn"); // runs the QR preview
        } else if (previewPressed && !closed && window->IsPublishActive()) {
            closed = true;
            window->OnBnClickedButtonClose();
        }
        busy_ = false;
    }

private:
    static bool PanelShown(CTembrovaleDlg* window)
    {
        CDuiControlerPanel* panel = window->GetControlerPanel();
        return panel != nullptr && panel->GetWidget() != nullptr && panel->GetWidget()->isVisible();
    }

    bool busy_ = false; // a look that runs a modal dialog is not entered again from inside it
};

bool Report(bool done, const char* step)
{
    if (!done)
        std::fprintf(stderr, "driver: %s did not happen\n", step);
    return done;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    tvtest::ScriptedPrompts prompts; // a message box would otherwise wait for a person

    bool signedIn = false;
    bool qrShown = false;
    duitest::ModalScript script;
    script.Then([&](DuiLib::WindowImplBase& login) {
        auto* code = dynamic_cast<DuiLib::CEditUI*>(login.GetPaintManager().FindControl(L"live_code_edit"));
        if (code == nullptr)
            return;
        code->SetFocus();
        duitest::TypeText(code, "880001");
        signedIn = duitest::ClickNamed(login, L"loginbtn");
    });
    script.Then([&](DuiLib::WindowImplBase& preview) {
        qrShown = dynamic_cast<CDuiQrcodePreviewDialog*>(&preview) != nullptr;
        duitest::ClickNamed(preview, L"closebtn");
    });

    MainWindowDriver driver;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&driver] { driver.Look(); });
    look.start(50);
    QTimer::singleShot(kGiveUpMs, [] {
        std::fprintf(stderr, "driver: gave up after %d ms\n", kGiveUpMs);
        std::_Exit(3);
    });

    CTembrovaleApp app;
    app.InitInstance();

    for (const auto& prompt : prompts.prompts)
        std::fprintf(stderr, "driver: message box \"%s\"\n", QString::fromStdWString(prompt.text).toUtf8().constData());
    const bool ok = Report(signedIn, "the sign-in") && Report(driver.previewPressed, "the preview button") &&
                    Report(qrShown, "the QR preview") && Report(driver.closed, "the close");
    return ok ? 0 : 1;
}
