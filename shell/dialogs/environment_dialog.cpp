/*
 * Lets the user choose the server address kept in the settings. InitWindow enables each
 * configured-server button only when its deploy.ini value passes the address check. Notify maps
 * the four buttons to a choice, and an accepted choice stores the address and closes with IDOK. A
 * refused choice leaves the dialog open.
 */
#include "shell/dialogs/environment_dialog.h"

#include "core/setting.h"
#include "platform/net/url.h"
#include "platform/os/codepage.h"
#include "platform/os/deploy.h"
#include "shell/dialogs/dui_message_box.h"

#include <iterator>

using namespace DuiLib;

namespace {

// Ordered like the release, debug and release-debug buttons. InitWindow reads index i for
// configured[i], and Notify uses the same indices, so both orders must change together.
const wchar_t* const kServerKeys[] = {L"ProductionHost", L"TestHost", L"PreReleaseHost"};

} // namespace

CDuiEnvironmentDialog::CDuiEnvironmentDialog(const CDuiString& skinFile) : CDuiFrameWindow(skinFile) { }

CDuiEnvironmentDialog::~CDuiEnvironmentDialog() = default;

void CDuiEnvironmentDialog::InitWindow()
{
    m_pReleaseBtn = m_PaintManager.FindControl(L"release_btn");
    m_pDebugBtn = m_PaintManager.FindControl(L"debug_btn");
    m_pReleaseDebugBtn = m_PaintManager.FindControl(L"release_debug_btn");
    m_pInputIpButton = m_PaintManager.FindControl(L"inputIpButton");
    m_pIpEdit = FindControlAs<CEditUI>(L"ipEdit");
    // A server left out of deploy.ini (or one no call could reach) cannot be chosen.
    CControlUI* const configured[] = {m_pReleaseBtn, m_pDebugBtn, m_pReleaseDebugBtn};
    // A button the skin lacks is skipped, and its key is not read.
    for (size_t i = 0; i < std::size(configured); ++i) {
        if (configured[i] != nullptr)
            configured[i]->SetEnabled(
                net::IsValidServerAddress(os::WideToUtf8(os::ReadDeployString(L"Server", kServerKeys[i]))));
    }
}

void CDuiEnvironmentDialog::Notify(TNotifyUI& msg)
{
    if (IsClick(msg) && msg.pSender != nullptr) {
        if (msg.pSender == m_pReleaseBtn) {
            ChooseConfigured(kServerKeys[0]);
            return;
        }
        if (msg.pSender == m_pDebugBtn) {
            ChooseConfigured(kServerKeys[1]);
            return;
        }
        if (msg.pSender == m_pReleaseDebugBtn) {
            ChooseConfigured(kServerKeys[2]);
            return;
        }
        if (msg.pSender == m_pInputIpButton) {
            ChooseTyped();
            return;
        }
    }
    CDuiFrameWindow::Notify(msg);
}

void CDuiEnvironmentDialog::ChooseConfigured(const wchar_t* deployKey)
{
    // The value is read and checked again at click time instead of being kept from InitWindow, so
    // a deploy.ini edited since then cannot store a bad address.
    const std::wstring server = os::ReadDeployString(L"Server", deployKey);
    if (!net::IsValidServerAddress(os::WideToUtf8(server)))
        return; // its button is disabled
    CSetting::GetInstance().SetServer(server);
    Close(IDOK);
}

void CDuiEnvironmentDialog::ChooseTyped()
{
    if (m_pIpEdit == nullptr)
        return;
    const CDuiString host = m_pIpEdit->GetText();
    // An empty edit closes nothing and shows no notice.
    if (host.empty())
        return;
    if (!net::IsValidServerAddress(os::WideToUtf8(host))) {
        // A refused typed host gets a 320 x 200 notice, and the edit keeps its text.
        CDuiMessageBox::Run(GetHWND(), L"提示", L"服务器地址格式不正确", 0, 320, 200);
        return;
    }
    CSetting::GetInstance().SetServer(host);
    Close(IDOK);
}
