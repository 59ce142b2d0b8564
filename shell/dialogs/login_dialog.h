#pragma once
// The login dialog: the director signs in with a live code. Closes with 1 after a successful
// sign-in and 2 after cancel; failures keep it open with a message. Every second click on the
// switch button (counted for the whole process) opens the environment dialog.
//
// deploy.ini, section [Login]:
//   TestLiveCode   a live code that signs in without asking the server (empty: none)
#include "shell/dialogs/dui_frame_window.h"

class CDuiLoginDialog : public CDuiFrameWindow {
public:
    explicit CDuiLoginDialog(const DuiLib::CDuiString& skinFile);
    ~CDuiLoginDialog() override;

    // Shows the version text in the version label, when the skin has one.
    void SetVersion(const DuiLib::CDuiString& version);

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

private:
    void OnSwitch();
    void OnLogin();
    void ShowNotice(const DuiLib::CDuiString& message, int cx, int cy);

    DuiLib::CControlUI* m_pDoctorType = nullptr;
    DuiLib::CControlUI* m_pEnterpriseType = nullptr;
    DuiLib::COptionUI* m_pLiveCodeBtn = nullptr;
    DuiLib::CControlUI* m_pUserNameBtn = nullptr;
    DuiLib::CEditUI* m_pLiveCodeEdit = nullptr;
    DuiLib::CEditUI* m_pUserNameEdit = nullptr;
    DuiLib::CEditUI* m_pPassWordEdit = nullptr;
    DuiLib::CControlUI* m_pTypeDescLabel = nullptr;
    DuiLib::CControlUI* m_pVersionLabel = nullptr;
    DuiLib::CControlUI* m_pSwitchBtn = nullptr;
};
