/*
 * Signs the director in with a live code. InitWindow finds the skin's controls and fills the user
 * name from the settings. Notify routes the cancel, switch and login clicks by control name.
 * OnLogin accepts the code through deploy.ini's test code or two server calls and stores it on
 * success, and OnSwitch opens the environment dialog on alternate clicks.
 */
#include "shell/dialogs/login_dialog.h"

#include "core/log.h"
#include "core/setting.h"
#include "platform/os/codepage.h"
#include "platform/os/deploy.h"
#include "protocol/business.h"
#include "shell/dialogs/dui_message_box.h"
#include "shell/dialogs/environment_dialog.h"

using namespace DuiLib;

namespace {

// Clicks on the switch button in this process; the odd ones open nothing.
int g_switchClickCounter = 1;

} // namespace

CDuiLoginDialog::CDuiLoginDialog(const CDuiString& skinFile) : CDuiFrameWindow(skinFile) { }

CDuiLoginDialog::~CDuiLoginDialog() = default;

void CDuiLoginDialog::SetVersion(const CDuiString& version)
{
    if (m_pVersionLabel != nullptr)
        m_pVersionLabel->SetText(version);
}

void CDuiLoginDialog::InitWindow()
{
    m_pDoctorType = m_PaintManager.FindControl(L"doctor_type");
    m_pEnterpriseType = m_PaintManager.FindControl(L"enterprise_type");
    m_pLiveCodeBtn = FindControlAs<COptionUI>(L"live_code_btn");
    m_pUserNameBtn = m_PaintManager.FindControl(L"user_name_btn");
    m_pLiveCodeEdit = FindControlAs<CEditUI>(L"live_code_edit");
    m_pUserNameEdit = FindControlAs<CEditUI>(L"user_name_edit");
    m_pPassWordEdit = FindControlAs<CEditUI>(L"pass_word_edit");
    m_pTypeDescLabel = m_PaintManager.FindControl(L"type_desc_label");
    m_pVersionLabel = m_PaintManager.FindControl(L"version_label");
    m_pSwitchBtn = m_PaintManager.FindControl(L"switch_btn");
    if (m_pUserNameEdit != nullptr)
        m_pUserNameEdit->SetText(CSetting::GetInstance().GetUser());
}

void CDuiLoginDialog::Notify(TNotifyUI& msg)
{
    if (IsClick(msg)) {
        // Clicks are matched by control name, so these branches work even for controls InitWindow
        // did not look up.
        if (SenderIs(msg, L"cancelbtn")) {
            Close(IDCANCEL);
            return;
        }
        if (SenderIs(msg, L"switch_btn")) {
            OnSwitch();
            return;
        }
        // A login click while the live-code option is unselected, or when the skin has no such
        // option, is not handled here and goes to the base.
        if (SenderIs(msg, L"loginbtn") && m_pLiveCodeBtn != nullptr && m_pLiveCodeBtn->IsSelected()) {
            OnLogin();
            return;
        }
    }
    CDuiFrameWindow::Notify(msg);
}

void CDuiLoginDialog::OnSwitch()
{
    // The counter starts at 1, so the first click is odd and does nothing, the second opens the
    // dialog and the third does nothing. The counter lives for the whole process, so a new login
    // dialog continues the count.
    if (g_switchClickCounter % 2 == 0) {
        CDuiEnvironmentDialog environment(L"environment_dialog.xml");
        if (environment.GetHWND() == nullptr)
            environment.Create(GetHWND(), L"login_qrcode_dialog", UI_WNDSTYLE_DIALOG, 0, 400, 460, 100, 54);
        environment.CenterWindow();
        environment.ShowModal();
    }
    ++g_switchClickCounter;
}

void CDuiLoginDialog::ShowNotice(const CDuiString& message, int cx, int cy)
{
    CDuiMessageBox::Run(GetHWND(), L"提示", message, 0, cx, cy);
}

void CDuiLoginDialog::OnLogin()
{
    const CDuiString code = m_pLiveCodeEdit != nullptr ? m_pLiveCodeEdit->GetText() : CDuiString();
    if (code.empty()) {
        ShowNotice(L"直播码不能为空", 320, 200);
        return;
    }
    CSetting& settings = CSetting::GetInstance();
    // The user type is stored before any check, so it stays set even when the server then refuses
    // the code.
    settings.SetUserType(kLiveCodeUserType);

    const std::wstring testCode = os::ReadDeployString(L"Login", L"TestLiveCode");
    if (!testCode.empty() && code == testCode) {
        WRITE_LOG(LOG_WARN, "signed in with the test live code, without the server");
        settings.SetLoginCode(code);
        Close(IDOK);
        return;
    }

    const std::string narrowCode = os::WideToAnsi(code);
    business server;
    // A non-empty returned string is the server's error, shown in a 200 x 200 notice. The query
    // below runs only when this call succeeds.
    const std::string uidError = server.live_code_get_agora_user_id(narrowCode.c_str());
    if (!uidError.empty()) {
        ShowNotice(os::AnsiToWide(uidError), 200, 200);
        return;
    }
    acl::string queryError;
    if (!server.live_code_query(narrowCode.c_str(), queryError)) {
        ShowNotice(os::AnsiToWide(queryError), 200, 200);
        return;
    }
    // The code reaches the settings only after both calls succeed, so later LiveCodeForServer
    // calls see it.
    settings.SetLoginCode(code);
    Close(IDOK);
}
