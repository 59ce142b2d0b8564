// Layer and source commands of the main window: the file, text, remote-user and video dialogs
// they run, and the menu handlers, which hand the work to the window-free commands
// (shell/scene_commands.h).
#include <memory>
#include <vector>

#include "platform/ui/dialog_service.h"
#include "scene/layer_sources.h"
#include "scene/source_holder.h"
#include "shell/dialogs/remote_user_dialog.h"
#include "shell/dialogs/text_property_dialog.h"
#include "shell/dialogs/video_dialog.h"
#include "shell/handler_log.h"
#include "shell/tembrovale_dlg.h"

namespace {

// A single filter entry, with the description and the patterns separated by '|'. It is shared by
// every image picker below, so only bmp, jpg and png files can be chosen.
constexpr wchar_t kImageFilter[] = L"All Format(*.bmp,*.jpg,*.png)|*.bmp;*.jpg;*.png|";

// The record is built on the heap and returned as a unique_ptr, so AddItem receives sole ownership
// of each entry.
std::unique_ptr<RemoteUserRecord> UserRecord(std::uint32_t uid, const std::wstring& name)
{
    auto record = std::make_unique<RemoteUserRecord>();
    record->uid = uid;
    record->name = name;
    return record;
}

} // namespace

// ---------------------------------------------------------------- dialogs

void CTembrovaleDlg::RunRemoteUserDialog(bool replace)
{
    CDuiRemoteUserDialog dialog(L"remote_user_dialog.xml", replace);
    // The dialog is a fresh stack object on every call. It gets a 480x460 window only if it has
    // none yet, and is then centred over the main window.
    if (dialog.GetHWND() == nullptr)
        dialog.Create(GetSafeHwnd(), nullptr, DuiLib::UI_WNDSTYLE_DIALOG, 0, 0, 0, 480, 460);
    dialog.SetOwner(this);
    dialog.CenterWindow();
    // Every remote user the frame observer tracks is listed, with null entries skipped. The local
    // user is offered only when adding rather than replacing, and always with an empty name.
    for (const UserVideoEntry* entry : m_frameObserver.GetUserList())
        if (entry != nullptr)
            dialog.AddItem(UserRecord(entry->uid, entry->displayName));
    if (!replace && m_frameObserver.GetLocalUser() != nullptr)
        dialog.AddItem(UserRecord(m_frameObserver.GetLocalUser()->uid, L""));
    // Blocks until the dialog closes; its result is not read here.
    dialog.ShowModal();
}

void CTembrovaleDlg::AddText()
{
    HandlerLog log("CTembrovaleDlg::AddText");
    // The new text layer is edited through a raw pointer while the holder keeps it. Only an IDOK
    // result moves the holder to the commands; any other result leaves the layer with the holder.
    SourceHolder<CLayerText> text(new CLayerText);
    CDuiTextPropertyDialog dialog(L"text_dialog.xml", text.get());
    if (dialog.GetHWND() == nullptr)
        dialog.Create(GetSafeHwnd(), nullptr, DuiLib::UI_WNDSTYLE_DIALOG, 0, 0, 0, 480, 460);
    dialog.CenterWindow();
    if (dialog.ShowModal() == IDOK)
        m_commands.AddText(std::move(text));
}

void CTembrovaleDlg::OnShareImage()
{
    HandlerLog log("CTembrovaleDlg::OnShareImage");
    // Single selection: an empty list (for example after a cancel) adds nothing, and only the
    // first file is used.
    const std::vector<std::wstring> files = ui::GetDialogService().GetOpenFileNames(GetSafeHwnd(), kImageFilter, false);
    if (!files.empty())
        m_commands.AddImage(files.front());
}

void CTembrovaleDlg::OnCycleImage()
{
    // Multiple selection: all chosen files go to one slideshow.
    const std::vector<std::wstring> files = ui::GetDialogService().GetOpenFileNames(GetSafeHwnd(), kImageFilter, true);
    if (!files.empty())
        m_commands.AddSlideshow(files);
}

void CTembrovaleDlg::OnBnClickedBtnGuest()
{
    HandlerLog log("CTembrovaleDlg::OnBnClickedBtnGuest");
    RunRemoteUserDialog(false);
}

void CTembrovaleDlg::OnReplaceWithRemoteUser() { RunRemoteUserDialog(true); }

void CTembrovaleDlg::OnReplaceWithImage()
{
    // Uses the same multiple selection as the slideshow, and all chosen files are handed to the
    // replacement.
    const std::vector<std::wstring> files = ui::GetDialogService().GetOpenFileNames(GetSafeHwnd(), kImageFilter, true);
    if (!files.empty())
        m_commands.ReplaceWithImages(files);
}

void CTembrovaleDlg::ShowVideoDialog()
{
    // The video dialog is made once and kept in m_pVideoDlg across calls. Its window is recreated
    // whenever the HWND is gone, and the owner is set only on that path.
    if (m_pVideoDlg == nullptr)
        m_pVideoDlg = MakeMember<CDuiVideoDialog>(L"video_dialog.xml", true);
    if (m_pVideoDlg->GetHWND() == nullptr) {
        m_pVideoDlg->Create(GetSafeHwnd(), nullptr, DuiLib::UI_WNDSTYLE_DIALOG, 0, 0, 0, 420, 280);
        m_pVideoDlg->SetOwner(this);
    }
    m_pVideoDlg->CenterWindow();
    m_pVideoDlg->ShowWindow(true, true);
    // Any result other than IDOK starts TIMER_VIDEO_DIALOG on the main window with a 100 ms
    // period.
    if (m_pVideoDlg->GetResult() != IDOK)
        SetTimer(GetSafeHwnd(), TIMER_VIDEO_DIALOG, 100);
}

// ---------------------------------------------------------------- sources

bool CTembrovaleDlg::AddRemoteUser(std::uint32_t uid)
{
    HandlerLog log("CTembrovaleDlg::AddRemoteUser");
    // The scoped log wraps the call, and the command's own result is returned unchanged.
    return m_commands.AddRemoteUser(uid);
}

void CTembrovaleDlg::ReplaceRemoteUser(std::uint32_t uid) { m_commands.ReplaceRemoteUser(uid); }

void CTembrovaleDlg::OnChangeBackground() { m_commands.ChangeBackground(); }

// Returns the uid StartLive reads from the settings, or, after a successful join, the uid the
// engine reported.
std::uint32_t CTembrovaleDlg::GetOwnUid() const { return m_nOwnUid; }

// ---------------------------------------------------------------- the layer menus

void CTembrovaleDlg::OnShareWndMatchScreen()
{
    // Each menu handler only logs its scope and forwards to the matching command. The window
    // itself keeps no layer state.
    HandlerLog log("CTembrovaleDlg::OnShareWndMatchScreen");
    m_commands.MatchScreen();
}

void CTembrovaleDlg::OnShareWndReset()
{
    HandlerLog log("CTembrovaleDlg::OnShareWndReset");
    m_commands.ResetSize();
}

void CTembrovaleDlg::OnShareWndTop()
{
    HandlerLog log("CTembrovaleDlg::OnShareWndTop");
    m_commands.MoveTop();
}

void CTembrovaleDlg::OnShareWndBottom()
{
    HandlerLog log("CTembrovaleDlg::OnShareWndBottom");
    m_commands.MoveBottom();
}

void CTembrovaleDlg::OnShareWndUp()
{
    HandlerLog log("CTembrovaleDlg::OnShareWndUp");
    m_commands.MoveUp();
}

void CTembrovaleDlg::OnShareWndDown()
{
    HandlerLog log("CTembrovaleDlg::OnShareWndDown");
    m_commands.MoveDown();
}

void CTembrovaleDlg::OnShareWndDelete()
{
    HandlerLog log("CTembrovaleDlg::OnShareWndDelete");
    m_commands.DeleteLayer();
}

void CTembrovaleDlg::OnShareWndKeepAspect() { m_commands.ToggleKeepAspect(); }

// The three aspect handlers set a fixed mode; OnShareWndKeepAspect toggles instead.
void CTembrovaleDlg::OnShareWndAspectFree() { m_commands.SetAspectMode(ASPECT_FREE); }

void CTembrovaleDlg::OnShareWndAspect16x9() { m_commands.SetAspectMode(ASPECT_16_9); }

void CTembrovaleDlg::OnShareWndAspect4x3() { m_commands.SetAspectMode(ASPECT_4_3); }
