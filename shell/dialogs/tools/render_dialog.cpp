// Renders a skinned window offscreen into a PNG file, to show its look in the documentation:
//   render_dialog <skin file> <output.png>
// The login dialog shows the version text, the message box a sample notice, the scene, template
// and source dialogs sample entries.
#include <QApplication>
#include <QImage>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "scene/layer_sources.h"
#include "shell/dialogs/add_scene_dialog.h"
#include "shell/dialogs/dui_message_box.h"
#include "shell/dialogs/login_dialog.h"
#include "shell/dialogs/manage_template_dialog.h"
#include "shell/dialogs/remote_user_dialog.h"
#include "shell/dialogs/text_property_dialog.h"

namespace {

// Fills the windows that show entries with sample ones.
void FillSamples(CDuiFrameWindow* window)
{
    // Windows are checked by dynamic type. The first matching class gets its samples, and other
    // windows are left as built.
    if (auto* login = dynamic_cast<CDuiLoginDialog*>(window)) {
        login->SetVersion(L"1.08.1227");
    } else if (auto* addScene = dynamic_cast<CDuiAddSceneDialog*>(window)) {
        addScene->SetSceneName(L"场景-3");
        addScene->AddTemplateItem(L"双师课堂");
        addScene->AddTemplateItem(L"访谈");
        addScene->ShowTemplateLayout(true);
    } else if (auto* manager = dynamic_cast<CDuiManageTemplateDialog*>(window)) {
        manager->AddTemplateItem(L"双师课堂", L"2026-12-14 09:30:12");
        manager->AddTemplateItem(L"访谈", L"2026-12-13 18:02:45");
    } else if (auto* users = dynamic_cast<CDuiRemoteUserDialog*>(window)) {
        // Two users, one with a display name and one without, so both label forms show.
        users->AddItem(std::make_unique<RemoteUserRecord>(RemoteUserRecord{L"", 1001, L"王老师"}));
        users->AddItem(std::make_unique<RemoteUserRecord>(RemoteUserRecord{L"", 1002, L""}));
    }
}

} // namespace

// Exit codes: 2 for wrong arguments, 1 when the skin cannot be built or the PNG cannot be written,
// 0 on success.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <skin file> <output.png>\n", argv[0]);
        return 2;
    }
    // The overwrite flag 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const std::wstring skin = QString::fromLocal8Bit(argv[1]).toStdWString();
    std::unique_ptr<CDuiFrameWindow> window;
    // The caption the text dialog edits, given sample content.
    CLayerText text;
    text.text = L"欢迎收看";
    // The class is picked by the exact skin file name; any other name gets a plain frame window.
    if (skin == L"login_dialog.xml")
        window.reset(new CDuiLoginDialog(skin));
    else if (skin == L"add_scene_dialog.xml")
        window.reset(new CDuiAddSceneDialog(skin));
    else if (skin == L"manage_template.xml")
        window.reset(new CDuiManageTemplateDialog(skin));
    else if (skin == L"remote_user_dialog.xml")
        window.reset(new CDuiRemoteUserDialog(skin, false));
    else if (skin == L"text_dialog.xml")
        window.reset(new CDuiTextPropertyDialog(skin, &text));
    else if (skin == L"messagebox.xml")
        window.reset(new CDuiMessageBox(skin, L"提示", L"直播码不能为空", 1));
    else
        window.reset(new CDuiFrameWindow(skin));
    // Samples are added after Create because the dialogs find their lists in InitWindow. The
    // remote-user dialog's AddItem, for one, adds nothing while its list is null.
    if (window->Create(nullptr, nullptr, DuiLib::UI_WNDSTYLE_DIALOG, 0, 0, 0, 100, 54) == nullptr) {
        std::fprintf(stderr, "the skin %s could not be built\n", argv[1]);
        return 1;
    }
    FillSamples(window.get());
    window->ShowWindow(true);
    // Runs pending events once, so the show takes effect before the grab.
    QApplication::processEvents();
    // QImage::save picks the image format from the file suffix.
    if (!window->GetWidget()->grab().toImage().save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
