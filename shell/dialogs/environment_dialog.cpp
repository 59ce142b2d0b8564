#include "shell/dialogs/environment_dialog.h"

#include "core/setting.h"
#include "platform/os/deploy.h"
#include "shell/dialogs/dui_message_box.h"

using namespace DuiLib;

namespace {

bool IsDigits(const std::wstring& text)
{
    if (text.empty())
        return false;
    for (wchar_t c : text)
        if (c < L'0' || c > L'9')
            return false;
    return true;
}

std::vector<std::wstring> SplitLabels(const std::wstring& host)
{
    std::vector<std::wstring> labels;
    size_t start = 0;
    while (true) {
        const size_t dot = host.find(L'.', start);
        labels.push_back(host.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start));
        if (dot == std::wstring::npos)
            return labels;
        start = dot + 1;
    }
}

bool IsHostLabel(const std::wstring& label)
{
    if (label.empty() || label.size() > 63 || label.front() == L'-' || label.back() == L'-')
        return false;
    for (wchar_t c : label) {
        const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-';
        if (!ok)
            return false;
    }
    return true;
}

bool IsHost(const std::wstring& host)
{
    if (host.empty() || host.size() > 253)
        return false;
    const std::vector<std::wstring> labels = SplitLabels(host);
    bool allDigits = true;
    for (const std::wstring& label : labels)
        allDigits = allDigits && IsDigits(label);
    if (allDigits) {
        // Numbers only: a dotted IPv4 address and nothing else.
        if (labels.size() != 4)
            return false;
        for (const std::wstring& label : labels)
            if (label.size() > 3 || std::stoi(label) > 255)
                return false;
        return true;
    }
    for (const std::wstring& label : labels)
        if (!IsHostLabel(label))
            return false;
    return true;
}

} // namespace

bool IsValidServerAddress(const std::wstring& text)
{
    const size_t colon = text.find(L':');
    if (colon == std::wstring::npos)
        return IsHost(text);
    const std::wstring port = text.substr(colon + 1);
    if (!IsDigits(port) || port.size() > 5)
        return false;
    const int number = std::stoi(port);
    return number >= 1 && number <= 65535 && IsHost(text.substr(0, colon));
}

CDuiEnvironmentDialog::CDuiEnvironmentDialog(const CDuiString& skinFile) : CDuiFrameWindow(skinFile) {}

CDuiEnvironmentDialog::~CDuiEnvironmentDialog() = default;

void CDuiEnvironmentDialog::InitWindow()
{
    m_pReleaseBtn = m_PaintManager.FindControl(L"release_btn");
    m_pDebugBtn = m_PaintManager.FindControl(L"debug_btn");
    m_pReleaseDebugBtn = m_PaintManager.FindControl(L"release_debug_btn");
    m_pInputIpButton = m_PaintManager.FindControl(L"inputIpButton");
    m_pIpEdit = FindControlAs<CEditUI>(L"ipEdit");
}

void CDuiEnvironmentDialog::Notify(TNotifyUI& msg)
{
    if (IsClick(msg) && msg.pSender != nullptr) {
        if (msg.pSender == m_pReleaseBtn) {
            ChooseConfigured(L"ProductionHost");
            return;
        }
        if (msg.pSender == m_pDebugBtn) {
            ChooseConfigured(L"TestHost");
            return;
        }
        if (msg.pSender == m_pReleaseDebugBtn) {
            ChooseConfigured(L"PreReleaseHost");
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
    CSetting::GetInstance().SetServer(os::ReadDeployString(L"Server", deployKey));
    Close(IDOK);
}

void CDuiEnvironmentDialog::ChooseTyped()
{
    if (m_pIpEdit == nullptr)
        return;
    const CDuiString host = m_pIpEdit->GetText();
    if (host.empty())
        return;
    if (!IsValidServerAddress(host)) {
        CDuiMessageBox::Run(GetHWND(), L"提示", L"服务器地址格式不正确", 0, 320, 200);
        return;
    }
    CSetting::GetInstance().SetServer(host);
    Close(IDOK);
}
