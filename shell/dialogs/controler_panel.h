#pragma once
// The controller panel: the skinned strip of buttons at the bottom of the main window from
// which the director adds sources and drives the broadcast. Every click becomes one call on
// the owner; the owner in turn sets which buttons show as the broadcast moves between idle,
// preview and live.
//
// UI thread only. The owner is not owned and must outlive the panel's window; without an
// owner a click does nothing. The owner's calls run synchronously inside the click. Skin file
// "controler_panel.xml"; "guestButton", "setting_btn" and "console_btn" may be missing, the
// other controls the panel looks up are required of the skin.
#include <string>

#include "shell/dialogs/dui_frame_window.h"

// What the panel asks of the main window.
class IControlerPanelOwner {
public:
    virtual void OnShareImage() = 0;
    virtual void OnCycleImage() = 0;
    virtual void AddText() = 0;
    virtual void OnBnClickedBtnGuest() = 0;
    virtual void SwitchLayoutPreset() = 0;
    virtual bool StartLive(bool flag = false) = 0;
    virtual void UpdateScene() = 0;
    virtual void OnPublishStream() = 0;
    virtual void StartLiveCode() = 0;
    virtual void OnChangeBackground() = 0;
    virtual void ShowQrCode() = 0;
    // which: "begin" or "end".
    virtual void CutPoint(const char* which) = 0;
    virtual void ShowVideoDialog() = 0;
    // address: the rebroadcast address, narrow text in the ANSI code page.
    virtual void StopRebroadcast(const std::string& address) = 0;

protected:
    ~IControlerPanelOwner() = default;
};

class CDuiControlerPanel : public CDuiFrameWindow {
public:
    explicit CDuiControlerPanel(const DuiLib::CDuiString& skinFile);
    ~CDuiControlerPanel() override;

    // The window that receives the panel's calls; null detaches it.
    void SetOwner(IControlerPanelOwner* owner) { m_pPanelOwner = owner; }

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

    void ShowGuestButton(bool show);
    // Idle: the go-live button; the preview button for a live code's host.
    void SetIdleState();
    // The preview push runs: update, and preview with its QR code for a live code's host.
    void SetPreviewState();
    // Live: update, cut point and preview.
    void SetLiveState();
    void SetRebroadcastSelected(bool on);
    // Keeps the address of the stream the cloud player pulls in; null is ignored.
    void SetRebroadcastUrl(const char* address);
    const std::string& GetRebroadcastUrl() const { return m_sRebroadcastUrl; }
    void ShowRebroadcastOption(bool show);
    // The source buttons of a slideshow scene (show) or of any other scene.
    void ShowSlideshowButton(bool show);

private:
    bool DispatchByName(const DuiLib::TNotifyUI& msg);
    void DispatchByControl(DuiLib::CControlUI* sender);
    void OnGoLive();

    IControlerPanelOwner* m_pPanelOwner = nullptr;

    DuiLib::CControlUI* m_pSourceLayout = nullptr;
    DuiLib::CControlUI* m_pMonitorButton = nullptr;
    DuiLib::CControlUI* m_pWindowButton = nullptr;
    DuiLib::CControlUI* m_pCameraButton = nullptr;
    DuiLib::CControlUI* m_pImageButton = nullptr;
    DuiLib::CControlUI* m_pVideoButton = nullptr;
    DuiLib::CControlUI* m_pTextButton = nullptr;
    DuiLib::COptionUI* m_pRebroadcastOption = nullptr;
    DuiLib::CControlUI* m_pGuestButton = nullptr;
    DuiLib::CControlUI* m_pStatLiveBtn = nullptr;
    DuiLib::CControlUI* m_pUpdateSceneBtn = nullptr;
    DuiLib::CControlUI* m_pPreviewBtn = nullptr;
    DuiLib::CControlUI* m_pBkcolorButton = nullptr;
    DuiLib::CControlUI* m_pPublishStreamBtn = nullptr;
    DuiLib::CControlUI* m_p720P = nullptr;
    DuiLib::CControlUI* m_p1080P = nullptr;
    DuiLib::CControlUI* m_pSettingBtn = nullptr;
    DuiLib::CControlUI* m_pConsoleBtn = nullptr;
    DuiLib::CControlUI* m_pQrcodeBtn = nullptr;
    DuiLib::CControlUI* m_pCycleImageButton = nullptr;
    DuiLib::CControlUI* m_pQiehuanButton = nullptr;
    DuiLib::CControlUI* m_pBackgroundImageButton = nullptr;
    DuiLib::CControlUI* m_pRefreshBtn = nullptr;
    DuiLib::COptionUI* m_pCutPoint = nullptr;

    std::string m_sRebroadcastUrl;
};
