// Scene and template commands of the main window: the skinned windows and dialogs they use, and
// the message and command handlers, which hand the work to the window-free commands
// (shell/scene_commands.h).
#include <QPainter>

#include "platform/ui/gdi.h"
#include "scene/template_manager.h"
#include "shell/dialogs/add_scene_dialog.h"
#include "shell/dialogs/controler_panel.h"
#include "shell/dialogs/manage_template_dialog.h"
#include "shell/dialogs/save_as_window.h"
#include "shell/dialogs/save_template_dialog.h"
#include "shell/handler_log.h"
#include "shell/tembrovale_dlg.h"
#include "widgets/menu_xp.h"

namespace {

// Reads the message's LPARAM as a pointer to the tree's record; a zero LPARAM gives nullptr, which
// every tree handler below checks before using the record.
const SceneTreeItem* TreeRecord(LPARAM lParam) { return reinterpret_cast<const SceneTreeItem*>(lParam); }

// Becomes the template menu's LOGFONT lfHeight and replaces the height copied from the prepared
// menu font.
constexpr int kTemplateMenuFontHeight = 15;

} // namespace

// ---------------------------------------------------------------- the skinned windows

void CTembrovaleDlg::CreateSceneWindows()
{
    // The panel's source buttons run the layer commands.
    if (m_pControlerPanel != nullptr)
        m_pControlerPanel->SetOwner(this);
    // The add-scene window object is made once and reused, so later calls keep the same member.
    if (m_pAddSceneDlg == nullptr)
        m_pAddSceneDlg = MakeMember<CDuiAddSceneDialog>(L"add_scene_dialog.xml");
    // The window is created only while it has no HWND, so calling this again never makes a second
    // window; it starts hidden and centred until OnBnClickedBtnAddScene shows it.
    if (m_pAddSceneDlg->GetHWND() == nullptr) {
        m_pAddSceneDlg->Create(GetSafeHwnd(), nullptr, DuiLib::UI_WNDSTYLE_DIALOG, 0, 0, 0, 640, 460);
        m_pAddSceneDlg->SetOwner(this);
        m_pAddSceneDlg->CenterWindow();
        m_pAddSceneDlg->ShowWindow(false, false);
    }
    // The save-as window follows the same make-once, create-once rule, but as a 100 by 54 child
    // window rather than a dialog.
    if (m_pSaveAsWnd == nullptr)
        m_pSaveAsWnd = MakeMember<CDuiSaveAsWindow>(L"save_as_button.xml");
    if (m_pSaveAsWnd->GetHWND() == nullptr) {
        m_pSaveAsWnd->Create(GetSafeHwnd(), nullptr, DuiLib::UI_WNDSTYLE_CHILD, 0, 0, 0, 100, 54);
        m_pSaveAsWnd->SetOwner(this);
        // Runs only after SetOwner has set this window as owner.
        m_pSaveAsWnd->SyncPopupOwner();
    }
}

// ---------------------------------------------------------------- what the commands ask of the window

void CTembrovaleDlg::Invalidate() { update(); }

// Does nothing until the panel exists and has a window, so it is harmless before
// CreateSceneWindows or after the panel is gone.
void CTembrovaleDlg::ShowPanel(bool show)
{
    if (m_pControlerPanel != nullptr && m_pControlerPanel->GetHWND() != nullptr)
        m_pControlerPanel->ShowWindow(show, show);
}

// Guarded like ShowPanel: before the panel has a window the request is dropped.
void CTembrovaleDlg::ShowSlideshowButton(bool normal)
{
    if (m_pControlerPanel != nullptr && m_pControlerPanel->GetHWND() != nullptr)
        m_pControlerPanel->ShowSlideshowButton(normal);
}

// A 500 ms timer on this window's HWND with the id TIMER_FIRST_SCENE.
void CTembrovaleDlg::StartFirstSceneTimer() { SetTimer(GetSafeHwnd(), TIMER_FIRST_SCENE, 500); }

// ---------------------------------------------------------------- scenes and templates

void CTembrovaleDlg::AddScene(const std::wstring& name, int mode, const std::wstring& templateName)
{
    // The log object lives for the whole call, so it spans the command's work.
    HandlerLog log("CTembrovaleDlg::AddScene");
    m_commands.AddScene(name, mode, templateName);
}

// Answered by the shared canvas window (m_wndShare), not by the command object.
bool CTembrovaleDlg::HasScene(const std::wstring& name) const { return m_wndShare.HasScene(name); }

void CTembrovaleDlg::LoadCacheTemplate() { m_commands.LoadCacheTemplate(); }

bool CTembrovaleDlg::SaveTemplate(const std::wstring& name, bool ask)
{
    HandlerLog log("CTembrovaleDlg::SaveTemplate");
    // Returns whatever the command reports, so callers see its success or refusal unchanged.
    return m_commands.SaveTemplate(name, ask);
}

void CTembrovaleDlg::OnSaveTemplate()
{
    HandlerLog log("CTembrovaleDlg::OnSaveTemplate");
    // Layer names are synced before the dialog opens, so the dialog works with the names the
    // layers have now.
    m_commands.SyncLayerNames();
    CDuiSaveTemplateDialog dialog(L"save_template.xml");
    if (dialog.GetHWND() == nullptr)
        dialog.Create(GetSafeHwnd(), nullptr, DuiLib::UI_WNDSTYLE_DIALOG, 0, 0, 0, 480, 460);
    dialog.SetOwner(this);
    dialog.CenterWindow();
    // Blocks until the dialog closes; the dialog is a local object and is gone when the handler
    // returns.
    dialog.ShowModal();
}

void CTembrovaleDlg::OnManageTemplate()
{
    HandlerLog log("CTembrovaleDlg::OnManageTemplate");
    CDuiManageTemplateDialog::Run(GetSafeHwnd());
}

void CTembrovaleDlg::OnDeleteScene()
{
    HandlerLog log("CTembrovaleDlg::OnDeleteScene");
    m_commands.DeleteScene();
}

void CTembrovaleDlg::OnBnClickedBtnAddScene()
{
    HandlerLog log("CTembrovaleDlg::OnBnClickedBtnAddScene");
    // The template list is fetched before the window check, so it is read even when the handler
    // then returns early.
    const auto templates = CTemplateManager::GetInstance().List(false);
    // If the add-scene window was never created, nothing is shown and SceneNameCounter does not
    // advance.
    if (m_pAddSceneDlg == nullptr || m_pAddSceneDlg->GetHWND() == nullptr)
        return;
    m_pAddSceneDlg->SetSceneName(m_commands.ProposeSceneName());
    for (const auto& entry : templates)
        m_pAddSceneDlg->AddTemplateItem(entry.first);
    // With no templates the template part of the dialog is hidden.
    m_pAddSceneDlg->ShowTemplateLayout(!templates.empty());
    m_pAddSceneDlg->CenterWindow();
    m_pAddSceneDlg->ShowWindow(true, true);
    // Advances only after the dialog has actually been shown.
    ++SceneNameCounter;
}

void CTembrovaleDlg::OnBnClickedBtnTemplate()
{
    // The look of the canvas's and the tree's menus, in a font one pixel taller.
    CMenuXP menu;
    PrepareContextMenu(menu);
    LOGFONT font = menu.MenuFont().LogFont();
    font.lfHeight = kTemplateMenuFontHeight;
    menu.SetMenuFont(font);
    // The two entries send ID_SAVE_AS_TEMPLATE and ID_MANAGE_TEMPLATE to this window.
    menu.AppendODMenu(MF_STRING, new CMenuXPText(ID_SAVE_AS_TEMPLATE, L"将场景另存为模板"));
    menu.AppendODMenu(MF_STRING, new CMenuXPText(ID_MANAGE_TEMPLATE, L"管理场景模板"));
    // The button's rectangle in screen coordinates, taken from its top-left corner mapped to
    // global and its size.
    const QRect button(m_btnTemplate.mapToGlobal(QPoint(0, 0)), m_btnTemplate.size());
    // QRect's right() is left + width - 1, so (left + right + 1) / 2 is the button's centre; for
    // left 100 and width 80 that is (100 + 179 + 1) / 2 = 140, and the centred menu sits at x 120.
    // bottom() + 1 is the first pixel under the button, and the menu opens 15 pixels above that.
    menu.TrackPopupMenu(TPM_CENTERALIGN, (button.left() + button.right() + 1) / 2 - 20, button.bottom() + 1 - 15,
                        GetSafeHwnd());
}

// ---------------------------------------------------------------- canvas and tree messages

LRESULT CTembrovaleDlg::OnShareWndSelect(WPARAM wParam, LPARAM)
{
    // wParam carries an index and is narrowed to int.
    m_commands.OnShareWndSelect(static_cast<int>(wParam));
    return 0;
}

LRESULT CTembrovaleDlg::OnShareWndSceneChanged(WPARAM, LPARAM lParam)
{
    // lParam is handed on unchanged; the command decides what it holds.
    m_commands.OnShareWndSceneChanged(lParam);
    return 0;
}

LRESULT CTembrovaleDlg::OnShareWndLayersChanged(WPARAM, LPARAM)
{
    m_commands.OnShareWndLayersChanged();
    return 0;
}

LRESULT CTembrovaleDlg::OnScenePlay(WPARAM, LPARAM lParam)
{
    HandlerLog log("CTembrovaleDlg::OnScenePlay");
    // Without a record there is nothing to play, so the handler only repaints.
    if (const SceneTreeItem* item = TreeRecord(lParam))
        m_commands.OnScenePlay(item->sceneName);
    else
        Invalidate();
    return 0;
}

LRESULT CTembrovaleDlg::OnSceneVisiable(WPARAM, LPARAM lParam)
{
    HandlerLog log("CTembrovaleDlg::OnSceneVisiable");
    if (const SceneTreeItem* item = TreeRecord(lParam))
        m_commands.OnSceneVisiable(item->sceneName, item->visible != 0);
    return 0;
}

LRESULT CTembrovaleDlg::OnSceneDelete(WPARAM, LPARAM lParam)
{
    HandlerLog log("CTembrovaleDlg::OnSceneDelete");
    if (const SceneTreeItem* item = TreeRecord(lParam))
        m_commands.OnSceneDelete(item->sceneName);
    return 0;
}

LRESULT CTembrovaleDlg::OnTreeSelectChanged(WPARAM, LPARAM lParam)
{
    HandlerLog log("CTembrovaleDlg::OnTreeSelectChanged");
    if (const SceneTreeItem* item = TreeRecord(lParam))
        m_commands.OnTreeSelectChanged(item->sceneName, item->layerIndex);
    return 0;
}

// Each message's LPARAM is deleted as the same record type its handler reads it as; any other
// message is left alone.
void FreeSceneRequest(UINT msg, WPARAM /*wParam*/, LPARAM lParam)
{
    if (msg == WM_UPDATE_TREE)
        delete reinterpret_cast<LayerItemRef*>(lParam);
    else if (msg == WM_USER_ADD_SCENE)
        delete reinterpret_cast<AddSceneRequest*>(lParam);
}

// Both handlers only read their record; HandleMessage frees it afterwards.
LRESULT CTembrovaleDlg::OnUpdateTree(WPARAM, LPARAM lParam)
{
    HandlerLog log("CTembrovaleDlg::OnUpdateTree");
    // A zero LPARAM is ignored, so nothing is updated.
    if (const auto* ref = reinterpret_cast<const LayerItemRef*>(lParam))
        m_commands.OnUpdateTree(ref->sceneName, ref->layerIndex);
    return 0;
}

LRESULT CTembrovaleDlg::OnUserAddScene(WPARAM, LPARAM lParam)
{
    HandlerLog log("CTembrovaleDlg::OnUserAddScene");
    // Goes through AddScene, so the request is logged and run like a direct call.
    if (const auto* request = reinterpret_cast<const AddSceneRequest*>(lParam))
        AddScene(request->sceneName, request->mode, request->templateName);
    return 0;
}
