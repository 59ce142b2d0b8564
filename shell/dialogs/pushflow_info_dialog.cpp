/*
 * Shows the stream's push and play addresses in three edits. Each edit has an option that copies
 * its address to the clipboard and then shows, by its selection, whether the copy worked. A
 * live-status option calls the server's init-status or start-meeting request. Refresh fills the
 * edits from the settings, or after a server query, and cancel only hides the window.
 */
#include "shell/dialogs/pushflow_info_dialog.h"

#include "core/setting.h"
#include "platform/ui/dialog_service.h"
#include "protocol/business.h"
#include "shell/dialogs/live_code.h"

using namespace DuiLib;

namespace {

void Unselect(COptionUI* option)
{
    if (option != nullptr)
        option->Selected(false, false);
}

void SetText(CEditUI* edit, const std::wstring& text)
{
    if (edit != nullptr)
        edit->SetText(text);
}

} // namespace

CDuiPushFlowInfoDialog::CDuiPushFlowInfoDialog(const CDuiString& skinFile) : CDuiFrameWindow(skinFile) { }

CDuiPushFlowInfoDialog::~CDuiPushFlowInfoDialog() = default;

void CDuiPushFlowInfoDialog::InitWindow()
{
    m_pRtmpPushflowEdit = FindControlAs<CEditUI>(L"rtmp_pushflow_edit");
    m_pRtmpPlayEdit = FindControlAs<CEditUI>(L"rtmp_play_edit");
    m_pHlsPlayEdit = FindControlAs<CEditUI>(L"hls_play_edit");
    m_pRtmpPushOption = FindControlAs<COptionUI>(L"rtmp_push_option");
    m_pRtmpPlayOption = FindControlAs<COptionUI>(L"rtmp_play_option");
    m_pHlsPlayOption = FindControlAs<COptionUI>(L"hls_play_option");
    m_pLiveStatusOption = FindControlAs<COptionUI>(L"liveStatusOption");
}

void CDuiPushFlowInfoDialog::Notify(TNotifyUI& msg)
{
    if (IsClick(msg)) {
        if (SenderIs(msg, L"cancelbtn")) {
            ShowWindow(false);
            return;
        }
        if (CEditUI* edit = EditOfCopyOption(msg.pSender)) {
            // The cast holds because EditOfCopyOption returns non-null only for the three option
            // pointers, which were found as COptionUI.
            OnCopyClicked(static_cast<COptionUI*>(msg.pSender), edit);
            return;
        }
        if (msg.pSender != nullptr && msg.pSender == m_pLiveStatusOption)
            OnLiveStatusClicked();
    } else if (EqualsNoCase(msg.sType, DUI_MSGTYPE_SELECTCHANGED) && msg.pSender != nullptr &&
               msg.pSender == m_pPendingCopy) {
        // A copy click only records its result. The option's following selection change is
        // overridden to show that result. The pending pointer is cleared before Selected, so a
        // notification from that call is not caught again.
        COptionUI* option = m_pPendingCopy;
        m_pPendingCopy = nullptr;
        option->Selected(m_bPendingCopied, false);
        // The overridden selection change does not reach the base.
        return;
    }
    CDuiFrameWindow::Notify(msg);
}

CEditUI* CDuiPushFlowInfoDialog::EditOfCopyOption(const CControlUI* control) const
{
    if (control == nullptr)
        return nullptr;
    if (control == m_pRtmpPushOption)
        return m_pRtmpPushflowEdit;
    if (control == m_pRtmpPlayOption)
        return m_pRtmpPlayEdit;
    if (control == m_pHlsPlayOption)
        return m_pHlsPlayEdit;
    return nullptr;
}

void CDuiPushFlowInfoDialog::OnCopyClicked(COptionUI* option, CEditUI* edit)
{
    // CopyToClipboard returns 1 on success, so the option is later selected only when the copy
    // worked.
    m_bPendingCopied = CopyToClipboard(edit->GetText()) == 1;
    m_pPendingCopy = option;
}

void CDuiPushFlowInfoDialog::OnLiveStatusClicked()
{
    const std::string code = LiveCodeForServer();
    business server;
    acl::string error;
    // A selected option sends init-status and an unselected one start-meeting. Any error text is
    // left unshown.
    if (m_pLiveStatusOption->IsSelected())
        server.live_code_init_status(code.c_str(), error);
    else
        server.live_code_start_meeting(code.c_str(), error);
}

int CDuiPushFlowInfoDialog::CopyToClipboard(const std::wstring& text)
{
    return ui::GetDialogService().SetClipboardText(text) ? 1 : 0;
}

void CDuiPushFlowInfoDialog::Refresh()
{
    // Only the exact text "true" uses the stored addresses. Otherwise the edits show the [Flow]
    // addresses when the server query returns true, and empty texts when it fails.
    if (CSetting::GetInstance().GetString(L"Flow", L"flag") == L"true") {
        FillAddresses(true);
    } else {
        const std::string code = LiveCodeForServer();
        acl::string error;
        FillAddresses(business().live_code_query_all_pushflowinfo(code.c_str(), error));
    }
    // A pending copy is dropped and every copy option unselected, so a reopened window shows no
    // old copy marks.
    m_pPendingCopy = nullptr;
    Unselect(m_pRtmpPushOption);
    Unselect(m_pRtmpPlayOption);
    Unselect(m_pHlsPlayOption);
}

// The [Flow] addresses, or empty texts.
void CDuiPushFlowInfoDialog::FillAddresses(bool fromSettings)
{
    CSetting& settings = CSetting::GetInstance();
    // Without fromSettings every key gives an empty text, which clears the edits.
    const auto flow = [&](const wchar_t* key) { return fromSettings ? settings.GetString(L"Flow", key) : L""; };
    SetText(m_pRtmpPushflowEdit, flow(L"rtmpPublishUrl"));
    SetText(m_pRtmpPlayEdit, flow(L"rtmpPlayUrl"));
    SetText(m_pHlsPlayEdit, flow(L"hlsPlayUrl"));
}
