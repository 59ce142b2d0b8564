#pragma once
// The environment dialog: chooses the server every later REST call goes to, one of the three
// configured servers or a typed host. The configured ones come from deploy.ini:
//   [Server] ProductionHost, TestHost, PreReleaseHost   ("host" or "host:port")
// Only a server the transport takes is ever stored (net::IsValidServerAddress): the button of a
// server that is not configured is disabled, and a typed one it refuses gets a notice.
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
