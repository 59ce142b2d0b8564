/*
 * Drives the rebroadcast address window. InitWindow looks up the controls; in network-only mode it
 * also hides every local-file control and selects the network option. After that, the two source
 * options switch which layout is visible, and the file button fills the local edit. Cancel hides
 * the window, and OK in network-only mode hides it and passes the network address to the owner.
 */
#include "shell/dialogs/video_dialog.h"

#include "platform/ui/dialog_service.h"

using namespace DuiLib;

CDuiVideoDialog::CDuiVideoDialog(const CDuiString& skinFile, bool networkOnly)
    : CDuiFrameWindow(skinFile), m_bNetworkOnly(networkOnly)
{
}

CDuiVideoDialog::~CDuiVideoDialog() = default;

void CDuiVideoDialog::InitWindow()
{
    m_pLocalLayout = m_PaintManager.FindControl(L"local_layout");
    m_pNetLayout = m_PaintManager.FindControl(L"net_layout");
    m_pLocalOption = FindControlAs<COptionUI>(L"local_option");
    m_pNetOption = FindControlAs<COptionUI>(L"net_option");
    m_pMuteOption = FindControlAs<COptionUI>(L"mute_option");
    m_pLocalEdit = FindControlAs<CEditUI>(L"local_edit");
    m_pNetEdit = FindControlAs<CEditUI>(L"net_edit");
    m_pLocalLabel = m_PaintManager.FindControl(L"localLabel");
    if (!m_bNetworkOnly)
        return;
    // The casts give the braced list one element type, CControlUI*.
    for (CControlUI* control : {static_cast<CControlUI*>(m_pLocalOption), static_cast<CControlUI*>(m_pLocalEdit),
                                m_pLocalLayout, m_pLocalLabel})
        ShowControl(control, false);
    if (m_pNetOption != nullptr)
        m_pNetOption->Selected(true);
}

void CDuiVideoDialog::Notify(TNotifyUI& msg)
{
    if (IsClick(msg) && SenderIs(msg, L"ok_btn")) {
        if (m_bNetworkOnly && m_pRebroadcastOwner != nullptr) {
            // The address is read before the window is hidden, and it is empty when the skin has
            // no network edit.
            const std::wstring address = m_pNetEdit != nullptr ? m_pNetEdit->GetText() : std::wstring();
            ShowWindow(false, false);
            m_pRebroadcastOwner->StartRebroadcast(address);
        }
        return;
    }
    if (EqualsNoCase(msg.sType, DUI_MSGTYPE_SELECTCHANGED) &&
        (SenderIs(msg, L"local_option") || SenderIs(msg, L"net_option"))) {
        // True when the local option sent the change, so the local layout shows and the network
        // one hides.
        ShowSource(SenderIs(msg, L"local_option"));
        return;
    }
    if (IsClick(msg) && SenderIs(msg, L"open_local_file"))
        OpenLocalFile();
    else if (IsClick(msg) && SenderIs(msg, L"cancelbtn"))
        ShowWindow(false, false);
    CDuiFrameWindow::Notify(msg);
}

void CDuiVideoDialog::OpenLocalFile()
{
    const std::vector<std::wstring> files = ui::GetDialogService().GetOpenFileNames(
        GetHWND(), L"All Format(*.mp4,*.mov,*.avi,*.flv)|*.mp4;*.mov;*.avi;*.flv|", false);
    if (!files.empty() && m_pLocalEdit != nullptr)
        m_pLocalEdit->SetText(files.front());
}

void CDuiVideoDialog::ShowSource(bool local)
{
    if (m_pNetLayout != nullptr)
        m_pNetLayout->SetVisible(!local);
    if (m_pLocalLayout != nullptr)
        m_pLocalLayout->SetVisible(local);
}
