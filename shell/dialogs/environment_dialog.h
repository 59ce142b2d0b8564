#pragma once
// The environment dialog: chooses the server every later REST call goes to, one of the three
// configured servers or a typed host. The configured ones come from deploy.ini:
//   [Server] ProductionHost, TestHost, PreReleaseHost   ("host" or "host:port")
#include <string>

#include "shell/dialogs/dui_frame_window.h"

class CDuiEnvironmentDialog : public CDuiFrameWindow {
public:
    explicit CDuiEnvironmentDialog(const DuiLib::CDuiString& skinFile);
    ~CDuiEnvironmentDialog() override;

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

private:
    void ChooseConfigured(const wchar_t* deployKey);
    void ChooseTyped();

    DuiLib::CControlUI* m_pReleaseBtn = nullptr;
    DuiLib::CControlUI* m_pDebugBtn = nullptr;
    DuiLib::CControlUI* m_pReleaseDebugBtn = nullptr;
    DuiLib::CControlUI* m_pInputIpButton = nullptr;
    DuiLib::CEditUI* m_pIpEdit = nullptr;
};

// True for a host name or dotted IPv4 address, optionally followed by ":" and a port from 1
// to 65535: the only forms a typed server may take, since every server call and the update
// check go to it.
bool IsValidServerAddress(const std::wstring& text);
