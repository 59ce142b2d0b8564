/*
 * Connects the controller panel's skin to its owner. InitWindow caches the controls by name and
 * hides those not offered at start. Notify passes everything but clicks to the base class; a
 * click, when an owner is set, is tried against the name table first and then against the cached
 * controls. The Set*State methods toggle the broadcast buttons, reading the live-code host setting
 * at each call.
 */
#include "shell/dialogs/controler_panel.h"

#include "core/setting.h"

using namespace DuiLib;

CDuiControlerPanel::CDuiControlerPanel(const CDuiString& skinFile) : CDuiFrameWindow(skinFile) { }

CDuiControlerPanel::~CDuiControlerPanel() = default;

void CDuiControlerPanel::InitWindow()
{
    CPaintManagerUI& pm = m_PaintManager;
    m_pSourceLayout = pm.FindControl(L"source_layout");
    m_pMonitorButton = pm.FindControl(L"monitorButton");
    m_pWindowButton = pm.FindControl(L"windowButton");
    m_pCameraButton = pm.FindControl(L"cameraButton");
    m_pImageButton = pm.FindControl(L"imageButton");
    m_pVideoButton = pm.FindControl(L"videoButton");
    m_pTextButton = pm.FindControl(L"textButton");
    m_pRebroadcastOption = FindControlAs<COptionUI>(L"rebroadcastOption");
    m_pGuestButton = pm.FindControl(L"guestButton");
    m_pStatLiveBtn = pm.FindControl(L"stat_live_btn");
    m_pUpdateSceneBtn = pm.FindControl(L"update_scene_btn");
    m_pPreviewBtn = pm.FindControl(L"preview_btn");
    m_pBkcolorButton = pm.FindControl(L"bkcolorButton");
    m_pPublishStreamBtn = pm.FindControl(L"publish_stream_btn");
    m_p720P = pm.FindControl(L"720P");
    m_p1080P = pm.FindControl(L"1080P");
    m_pSettingBtn = pm.FindControl(L"setting_btn");
    m_pConsoleBtn = pm.FindControl(L"console_btn");
    m_pQrcodeBtn = pm.FindControl(L"qrcode_btn");
    m_pCycleImageButton = pm.FindControl(L"cycleImageButton");
    m_pQiehuanButton = pm.FindControl(L"qiehuanButton");
    m_pBackgroundImageButton = pm.FindControl(L"backgroundImageButton");
    m_pRefreshBtn = pm.FindControl(L"refresh_btn");
    m_pCutPoint = FindControlAs<COptionUI>(L"cut_point");

    ShowControl(m_pRebroadcastOption, false);
    ShowControl(m_pSettingBtn, false);
    ShowControl(m_pConsoleBtn, false);
    ShowControl(m_pPublishStreamBtn, false);
    ShowControl(m_pQrcodeBtn, false);
    // Preview shows at start only for a live-code host; SetIdleState repeats this rule.
    ShowControl(m_pPreviewBtn, CSetting::GetInstance().IsLiveCodeHost());
}

void CDuiControlerPanel::Notify(TNotifyUI& msg)
{
    if (!IsClick(msg)) {
        CDuiFrameWindow::Notify(msg);
        return;
    }
    // Clicks without an owner or a sender are dropped here and never reach the base class.
    if (m_pPanelOwner == nullptr || msg.pSender == nullptr)
        return;
    if (!DispatchByName(msg))
        DispatchByControl(msg.pSender);
}

// The source and tool buttons, matched by name; true when one matched (some do nothing).
bool CDuiControlerPanel::DispatchByName(const TNotifyUI& msg)
{
    struct Row {
        const wchar_t* name;
        void (IControlerPanelOwner::*call)();
    };
    // A row with a null call still counts as a match, so Notify stops there and DispatchByControl
    // is not tried for that button.
    static const Row rows[] = {
        {L"videoButton", nullptr},
        {L"imageButton", &IControlerPanelOwner::OnShareImage},
        {L"cycleImageButton", &IControlerPanelOwner::OnCycleImage},
        {L"cameraButton", nullptr},
        {L"windowButton", nullptr},
        {L"textButton", &IControlerPanelOwner::AddText},
        {L"monitorButton", nullptr},
        {L"guestButton", &IControlerPanelOwner::OnBnClickedBtnGuest},
        {L"console_btn", nullptr},
        {L"setting_btn", nullptr},
        {L"qiehuanButton", &IControlerPanelOwner::SwitchLayoutPreset},
    };
    for (const Row& row : rows) {
        if (SenderIs(msg, row.name)) {
            if (row.call != nullptr)
                (m_pPanelOwner->*row.call)();
            return true;
        }
    }
    return false;
}

// The broadcast buttons, matched against the controls found at InitWindow. An option's
// selection is still the one before the click.
void CDuiControlerPanel::DispatchByControl(CControlUI* sender)
{
    IControlerPanelOwner& owner = *m_pPanelOwner;
    // Matched by pointer, so a control the skin lacks (null) matches no sender.
    if (sender == m_pStatLiveBtn)
        OnGoLive();
    else if (sender == m_pUpdateSceneBtn)
        owner.UpdateScene();
    else if (sender == m_pPublishStreamBtn)
        owner.OnPublishStream();
    else if (sender == m_pPreviewBtn)
        owner.StartLiveCode();
    else if (sender == m_pBackgroundImageButton)
        owner.OnChangeBackground();
    else if (sender == m_pQrcodeBtn)
        owner.ShowQrCode();
    else if (sender == m_pCutPoint)
        owner.CutPoint(m_pCutPoint->IsSelected() ? "end" : "begin");
    else if (sender == m_pRebroadcastOption) {
        // Selected before the click means a rebroadcast is on, so the click stops it with the kept
        // address; otherwise it opens the video dialog.
        if (m_pRebroadcastOption->IsSelected())
            owner.StopRebroadcast(m_sRebroadcastUrl);
        else
            owner.ShowVideoDialog();
    }
}

void CDuiControlerPanel::OnGoLive()
{
    // UpdateScene runs whether or not StartLive succeeds; only success swaps the go-live button
    // for update and cut point and hides publish and preview.
    if (m_pPanelOwner->StartLive(false)) {
        ShowControl(m_pStatLiveBtn, false);
        ShowControl(m_pUpdateSceneBtn, true);
        ShowControl(m_pCutPoint, true);
        ShowControl(m_pPublishStreamBtn, false);
        ShowControl(m_pPreviewBtn, false);
    }
    m_pPanelOwner->UpdateScene();
}

void CDuiControlerPanel::ShowGuestButton(bool show) { ShowControl(m_pGuestButton, show); }

void CDuiControlerPanel::SetIdleState()
{
    ShowControl(m_pStatLiveBtn, true);
    ShowControl(m_pUpdateSceneBtn, false);
    ShowControl(m_pCutPoint, false);
    ShowControl(m_pPublishStreamBtn, false);
    ShowControl(m_pQrcodeBtn, false);
    ShowControl(m_pPreviewBtn, CSetting::GetInstance().IsLiveCodeHost());
}

void CDuiControlerPanel::SetPreviewState()
{
    const bool host = CSetting::GetInstance().IsLiveCodeHost();
    ShowControl(m_pStatLiveBtn, false);
    ShowControl(m_pUpdateSceneBtn, true);
    ShowControl(m_pPublishStreamBtn, false);
    ShowControl(m_pPreviewBtn, host);
    ShowControl(m_pQrcodeBtn, host);
}

void CDuiControlerPanel::SetLiveState()
{
    ShowControl(m_pStatLiveBtn, false);
    ShowControl(m_pUpdateSceneBtn, true);
    ShowControl(m_pCutPoint, true);
    // Unlike the idle and preview states, preview shows here whatever the host setting.
    ShowControl(m_pPreviewBtn, true);
    ShowControl(m_pPublishStreamBtn, false);
    ShowControl(m_pQrcodeBtn, false);
}

void CDuiControlerPanel::SetRebroadcastSelected(bool on)
{
    if (m_pRebroadcastOption != nullptr)
        m_pRebroadcastOption->Selected(on);
}

void CDuiControlerPanel::SetRebroadcastUrl(const char* address)
{
    if (address != nullptr)
        m_sRebroadcastUrl = address;
}

void CDuiControlerPanel::ShowRebroadcastOption(bool show) { ShowControl(m_pRebroadcastOption, show); }

void CDuiControlerPanel::ShowSlideshowButton(bool show)
{
    // All five source buttons are hidden in both cases; show only chooses between the cycle-image
    // button and the layout-switch and background buttons.
    for (CControlUI* source : {m_pMonitorButton, m_pWindowButton, m_pCameraButton, m_pImageButton, m_pVideoButton})
        ShowControl(source, false);
    ShowControl(m_pCycleImageButton, show);
    ShowControl(m_pQiehuanButton, !show);
    ShowControl(m_pBackgroundImageButton, !show);
}
