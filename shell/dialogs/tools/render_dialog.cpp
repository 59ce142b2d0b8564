// Renders a skinned window offscreen into a PNG file, to show its look in the documentation:
//   render_dialog <skin file> <output.png>
// The login dialog shows the version text, the message box a sample notice.
#include <QApplication>
#include <QImage>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "shell/dialogs/dui_message_box.h"
#include "shell/dialogs/login_dialog.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <skin file> <output.png>\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const std::wstring skin = QString::fromLocal8Bit(argv[1]).toStdWString();
    std::unique_ptr<CDuiFrameWindow> window;
    CDuiLoginDialog* login = nullptr;
    if (skin == L"login_dialog.xml")
        window.reset(login = new CDuiLoginDialog(skin));
    else if (skin == L"messagebox.xml")
        window.reset(new CDuiMessageBox(skin, L"提示", L"直播码不能为空", 1));
    else
        window.reset(new CDuiFrameWindow(skin));
    if (window->Create(nullptr, nullptr, DuiLib::UI_WNDSTYLE_DIALOG, 0, 0, 0, 100, 54) == nullptr) {
        std::fprintf(stderr, "the skin %s could not be built\n", argv[1]);
        return 1;
    }
    if (login != nullptr)
        login->SetVersion(L"1.08.1227");
    if (!window->GetWidget()->grab().toImage().save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
