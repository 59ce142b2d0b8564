/*
 * Confirms leaving the broadcast: InitWindow finds the two choice options, and Notify turns cancel
 * into Close(IDCANCEL) and OK into OnOk. OnOk needs one option selected, reports finishing or
 * leaving to the server for a live-code sign-in, then closes with IDOK whatever the calls report.
 */
#include "shell/dialogs/confirm_quit_dialog.h"

#include "core/setting.h"
#include "protocol/business.h"
#include "shell/dialogs/live_code.h"

using namespace DuiLib;

namespace {

bool IsSelected(const COptionUI* option) { return option != nullptr && option->IsSelected(); }

} // namespace

CDuiConfirmQuitDialog::CDuiConfirmQuitDialog(const CDuiString& skinFile) : CDuiFrameWindow(skinFile) { }

CDuiConfirmQuitDialog::~CDuiConfirmQuitDialog() = default;

void CDuiConfirmQuitDialog::InitWindow()
{
    m_pFinishLiveBtn = FindControlAs<COptionUI>(L"finish_live_btn");
    m_pLeaveLiveBtn = FindControlAs<COptionUI>(L"leave_live_btn");
}

void CDuiConfirmQuitDialog::Notify(TNotifyUI& msg)
{
    if (IsClick(msg)) {
        if (SenderIs(msg, L"cancelbtn")) {
            Close(IDCANCEL);
            return;
        }
        if (SenderIs(msg, L"okbtn")) {
            OnOk();
            return;
        }
    }
    CDuiFrameWindow::Notify(msg);
}

void CDuiConfirmQuitDialog::OnOk()
{
    const bool finish = IsSelected(m_pFinishLiveBtn);
    // With neither option selected OK returns without closing, so the dialog waits for a choice.
    if (!finish && !IsSelected(m_pLeaveLiveBtn))
        return;
    if (CSetting::GetInstance().IsLiveCodeSignIn()) {
        const std::string code = LiveCodeForServer();
        business server;
        acl::string error;
        if (finish) {
            server.live_code_hang_up_meeting(code.c_str(), error);
        } else {
            // Leaving makes two calls in this order: leave the meeting, then reset the live code's
            // status; each call's error text is ignored.
            server.live_code_leave_meeting(code.c_str(), error);
            server.live_code_init_status(code.c_str(), error);
        }
    }
    Close(IDOK);
}
