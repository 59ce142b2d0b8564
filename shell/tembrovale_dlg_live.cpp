// The live session of the main window: joining and going live, the scene update, the preview
// push with its QR code, stopping, playback of the pushed stream, the rebroadcast of a network
// stream through the cloud player, cut points, the push-flow information and the two
// push-result events.
#include "shell/tembrovale_dlg.h"

#include <QLabel>
#include <cstdio>

#include "core/helpers.h"
#include "core/log.h"
#include "core/setting.h"
#include "platform/net/url.h"
#include "platform/os/codepage.h"
#include "platform/ui/dialog_service.h"
#include "protocol/business.h"
#include "rtc/ag_engine_object.h"
#include "scene/videos/vlc_player.h"
#include "shell/app_version.h"
#include "shell/dialogs/controler_panel.h"
#include "shell/dialogs/dui_message_box.h"
#include "shell/dialogs/live_code.h"
#include "shell/dialogs/pushflow_info_dialog.h"
#include "shell/dialogs/qrcode_preview_dialog.h"
#include "shell/live_rules.h"

namespace {

constexpr int kPreviewQrSize = 200;
constexpr int kInvalidPushArgument = 2; // the engine's error for an unusable push request

std::wstring Flow(const wchar_t* key) { return CSetting::GetInstance().GetString(L"Flow", key); }

void MuteOwnVideo() { RtcEngineParameters(CAGEngineObject::GetEngine()).muteLocalVideoStream(true); }

} // namespace

// ---- going live -----------------------------------------------------------------------------

bool CTembrovaleDlg::StartLive(bool)
{
    if (m_pControlerPanel)
        m_pControlerPanel->SetIdleState();
    business().live_code_pause_meeting(LiveCodeForServer().c_str(), 0);
    CSetting& settings = CSetting::GetInstance();
    m_strChannelName = settings.GetMeetingID();
    m_nOwnUid = static_cast<std::uint32_t>(settings.GetAgoraUserID());
    if (m_nJoinState == 0) {
        WRITE_LOG(LOG_INFO, "Tembrovale StartLive JoinChannel");
        if (CAGEngineObject::GetInstance()->JoinChannel(m_strChannelName.c_str(), m_nOwnUid)) {
            WRITE_LOG(LOG_INFO, "Tembrovale StartLive JoinChannel ok");
            m_nJoinState = 1;
        }
    }
    if (m_frameObserver.HasUsers() && m_pControlerPanel)
        m_pControlerPanel->ShowGuestButton(true);
    return true;
}

void CTembrovaleDlg::UpdateScene()
{
    if (!AcceptSceneUpdate(s_nLastUpdateTick, TickCount()))
        return;
    if (!m_bPublishReady && CSetting::GetInstance().HasLiveCodeHostRole())
        return; // a push request still waits for the engine's answer
    WRITE_LOG(LOG_DEBUG, "Enter UpdateScene");
    RtcEngineParameters parameters(CAGEngineObject::GetEngine());
    parameters.muteLocalVideoStream(true);
    parameters.muteLocalAudioStream(true);
    RequestTranscoding(Flow(L"rtmpPublishUrl"));
    WRITE_LOG(LOG_DEBUG, "Leave UpdateScene");
}

// Hands the scene's layout to the engine, with the push address while nothing is published.
// An empty address cannot be pushed: the request ends at once as the engine's argument error
// would end it, instead of holding every later update back.
// Publish ready falls with every push request, the preview's too: while the preview's answer is
// on its way, the update button (shown in the preview state) would otherwise ask for the live
// address as well, and a second push would run beside the preview's.
void CTembrovaleDlg::RequestTranscoding(const std::wstring& pushUrl)
{
    const bool requestsPush = !m_wndShare.IsPublishing();
    if (requestsPush && pushUrl.empty() && CSetting::GetInstance().HasLiveCodeHostRole()) {
        WRITE_LOG(LOG_ERROR, "no push address to publish to");
        OnPushFailed(kInvalidPushArgument);
        return;
    }
    if (requestsPush) {
        m_bPublishReady = false;
        m_strPushAddress = os::PathWideToAnsi(pushUrl).value_or(std::string()); // else refused below
    }
    // A request the engine refuses at once is never answered: it ends here as an argument
    // error would, so the next update is not held back.
    const int refused = m_wndShare.UpdateTranscoding(pushUrl);
    if (requestsPush && refused < 0) {
        WRITE_LOG(LOG_ERROR, "the engine refused the push request: %d", refused);
        m_bPublishReady = true;
        OnPushFailed(kInvalidPushArgument);
    }
}

// Publish ready falls only when a push is asked for: while publishing no answer would come.
void CTembrovaleDlg::OnPublishStream()
{
    if (m_bPublishReady)
        RequestTranscoding(Flow(L"rtmpPublishUrl"));
}

LRESULT CTembrovaleDlg::OnStartPublish(WPARAM, LPARAM)
{
    if (m_wndShare.IsPublishing())
        m_wndShare.UpdateTranscoding(Flow(L"rtmpPublishUrl"));
    return 0;
}

// ---- push results ---------------------------------------------------------------------------

// Only the answer for the push asked for or published counts: a late answer for a push that was
// withdrawn before it came (a preview stopped at once) is neither a success nor a failure of
// ours, and the push request that may be waiting now stays waiting.
LRESULT CTembrovaleDlg::OnEIDStreamPublished(WPARAM wParam, LPARAM lParam)
{
    const auto* record = reinterpret_cast<const StreamPublishEvent*>(wParam);
    const std::string url = record != nullptr && record->url ? record->url.get() : "";
    if (!url.empty() && url != m_strPushAddress) {
        WRITE_LOG(LOG_INFO, "an answer for a push that is not ours: %s", net::MaskPushAddress(url).c_str());
        return 0;
    }
    m_bPublishReady = true;
    const int error = static_cast<int>(lParam);
    if (error == 0)
        OnPushSucceeded(url);
    else
        OnPushFailed(error);
    ResizeLayout();
    return 0;
}

void CTembrovaleDlg::OnPushSucceeded(const std::string& url)
{
    m_strPushAddress = url;
    const std::string masked = net::MaskPushAddress(url);
    if (os::AnsiToWide(url) == m_strPreviewPushUrl) {
        WRITE_LOG(LOG_INFO, "%s%s", os::WideToAnsi(L"预览地址推流成功:").c_str(), masked.c_str());
    } else {
        m_bPublishActive = true;
        WRITE_LOG(LOG_INFO, "%s%s", os::WideToAnsi(L"正式地址推流成功:").c_str(), masked.c_str());
        ResizeLayout();
    }
    m_bPublishActive = true;
    PlayPushedStream();
    m_wndShare.SetPublishing(true);
    const std::string code = LiveCodeForServer();
    business().live_code_report_logger(code.c_str(), "succeed", true);
    SetLiveStatus();
    business().live_code_start_pushflow(code.c_str());
}

void CTembrovaleDlg::OnPushFailed(int error)
{
    m_bPublishReady = true;
    if (!m_wndShare.IsPublishing()) {
        const std::wstring text = L"推流失败，" + PushErrorReason(error);
        ui::GetDialogService().MessageBox(GetSafeHwnd(), text, L"错误", MB_OK);
    }
    char content[128];
    std::snprintf(content, sizeof content, "pushlish stream is failed , error code : %d", error);
    business().live_code_report_logger(LiveCodeForServer().c_str(), content, false);
}

bool CTembrovaleDlg::SetLiveStatus()
{
    if (!CSetting::GetInstance().IsLiveCodeHost() || m_bPreviewPush)
        return true;
    acl::string error;
    if (!business().live_code_start_meeting(LiveCodeForServer().c_str(), error)) {
        ui::GetDialogService().MessageBox(GetSafeHwnd(), os::AnsiToWide(error.c_str()), kProductName, MB_OK);
        return false;
    }
    m_bLiveStarted = true;
    return true;
}

// Only the end of the push that was requested or published counts: a late event for another
// address (the preview's, after the live push started) leaves the running push alone.
LRESULT CTembrovaleDlg::OnEIDStreamUnpublished(WPARAM wParam, LPARAM)
{
    const auto* record = reinterpret_cast<const StreamPublishEvent*>(wParam);
    const std::string url = record != nullptr && record->url ? record->url.get() : "";
    if (!url.empty() && !m_strPushAddress.empty() && url != m_strPushAddress) {
        WRITE_LOG(LOG_INFO, "a push that is not ours ended: %s", net::MaskPushAddress(url).c_str());
        return 0;
    }
    m_strPushAddress.clear();
    m_bPublishReady = true;
    if (!url.empty())
        WRITE_LOG_UTF8(LOG_INFO, "停止推流");
    m_wndShare.SetPublishing(false);
    m_bPublishActive = false;
    business().live_code_stop_pushflow(LiveCodeForServer().c_str());
    return 0;
}

bool CTembrovaleDlg::PlayPushedStream()
{
    m_pPlayer->Release();
    const std::optional<std::string> address =
        NarrowAddress(Flow(m_bPreviewPush ? L"testRtmpPlayUrl" : L"rtmpPlayUrl"), "playback of the pushed stream");
    return address && m_pPlayer->Play(address->c_str(), GetWindowHandle(m_pLiveWnd), true);
}

// ---- preview push ---------------------------------------------------------------------------

void CTembrovaleDlg::StartLiveCode()
{
    if (!m_bPreviewPush) {
        if (m_pControlerPanel)
            m_pControlerPanel->SetPreviewState();
        m_bPreviewPush = true;
        MuteOwnVideo();
        RequestTranscoding(Flow(L"testRtmpPublishUrl"));
        // An address the code page cannot hold gets no code rather than the code of another one.
        GeneratePreviewQrCode(NarrowAddress(Flow(L"testRtmpPlayUrl"), "QR code").value_or(std::string()),
                              kPreviewQrSize);
        ShowQrCode();
    } else {
        m_bPreviewPush = false;
        if (m_pControlerPanel)
            m_pControlerPanel->SetIdleState();
        // An address the code page cannot hold was never pushed to: nothing to withdraw.
        if (const auto previewUrl = NarrowAddress(Flow(L"testRtmpPublishUrl"), "end of the preview push")) {
            WithdrawPush(*previewUrl);
            if (agora::rtc::IRtcEngine* engine = CAGEngineObject::GetEngine())
                engine->removePublishStreamUrl(previewUrl->c_str());
        }
        RemoveFirstCloudPlayer();
        m_pPlayer->Release();
    }
    WRITE_LOG(LOG_DEBUG, "Leave CTembrovaleDlg::StartLiveCode");
}

// The push of that address, asked for or published, is no longer ours: its answer, should it
// still come, is not awaited (the scene update may ask for a push again), and its end is
// handled as the end of a push that nobody asked for.
void CTembrovaleDlg::WithdrawPush(const std::string& url)
{
    if (m_strPushAddress != url)
        return;
    m_strPushAddress.clear();
    m_bPublishReady = true;
}

// The old picture goes first, so a failed generation never leaves the code of another address.
// The library takes the bitmap's path in the code page; a skin folder it cannot hold gets no code.
int CTembrovaleDlg::GeneratePreviewQrCode(const std::string& text, int size)
{
    const std::wstring path = QrPreviewBitmapPath();
    std::remove(os::WideToUtf8(path).c_str());
    if (m_pfnQRGenerate == nullptr)
        return -1;
    const std::optional<std::string> narrowPath = NarrowPath(path, "QR code bitmap");
    if (!narrowPath)
        return -1;
    return m_pfnQRGenerate(text.c_str(), narrowPath->c_str(), size);
}

void CTembrovaleDlg::ShowQrCode()
{
    CDuiQrcodePreviewDialog dialog(L"qrcode_preview.xml");
    dialog.Create(GetSafeHwnd(), L"login_qrcode_dialog", DuiLib::UI_WNDSTYLE_DIALOG, 0, 400, 460, 100, 54);
    dialog.CenterWindow();
    dialog.ShowModal();
}

// ---- stopping -------------------------------------------------------------------------------

void CTembrovaleDlg::OnBnClickedBtnStopLive()
{
    const bool panel = m_pControlerPanel && m_pControlerPanel->GetHWND() != nullptr;
    if (m_nJoinState == 0) {
        if (panel)
            m_pControlerPanel->ShowGuestButton(false);
        return;
    }
    if (m_bPublishActive) {
        const std::optional<std::string> liveUrl = NarrowAddress(m_strLivePushUrl, "end of the live push");
        if (agora::rtc::IRtcEngine* engine = CAGEngineObject::GetEngine(); engine && liveUrl)
            engine->removePublishStreamUrl(liveUrl->c_str());
        RemoveFirstCloudPlayer();
    }
    m_bPublishActive = false;
    m_wndShare.SetPublishing(false);
    m_pPlayer->Release();
    ReportLeave();
    m_strChannelName = CSetting::GetInstance().GetFullUserId();
    ResizeLayout();
    if (panel)
        m_pControlerPanel->SetIdleState();
    business().live_code_pause_meeting(LiveCodeForServer().c_str(), 1);
    if (panel)
        m_pControlerPanel->ShowGuestButton(false);
}

// The leave report of the stop, for a host signed in with [Common] LoginType 11.
void CTembrovaleDlg::ReportLeave()
{
    CSetting& settings = CSetting::GetInstance();
    if (settings.GetLoginType() != kLiveCodeUserType || !settings.HasLiveCodeHostRole())
        return;
    acl::string error;
    if (!business().live_code_leave_meeting(LiveCodeForServer().c_str(), error))
        CDuiMessageBox::Run(GetSafeHwnd(), L"退出会议", os::AnsiToWide(error.c_str()), 0, 400, 200);
}

// ---- rebroadcast, cut points, push-flow information -----------------------------------------

void CTembrovaleDlg::StartRebroadcast(const std::wstring& streamAddress)
{
    // An address the code page cannot hold gets no cloud player, rather than one for another address.
    const std::optional<std::string> address = NarrowAddress(streamAddress, "rebroadcast");
    if (!address)
        return;
    // Nor does a Server setting that is not a host[:port]: the uid would be asked of another path.
    const std::optional<std::string> server = NarrowServer("uid lookup of the cloud player");
    if (!server)
        return;
    CSetting& settings = CSetting::GetInstance();
    const std::string appId = os::WideToAnsi(settings.GetAppId());
    const std::string code = LiveCodeForServer();
    const std::string channel = os::WideToAnsi(settings.GetMeetingID());
    RemoveFirstCloudPlayer();
    business client;
    const std::string uid = client.http_get_agora_user_id(server->c_str(), code.c_str());
    settings.SetCloudPlayerUID(static_cast<int>(LeadingUid(uid)));
    client.create_cloud_player(appId.c_str(), address->c_str(), channel.c_str(), "", uid.c_str());
    if (m_pControlerPanel) {
        m_pControlerPanel->SetRebroadcastSelected(false);
        m_pControlerPanel->SetRebroadcastUrl(address->c_str());
    }
}

void CTembrovaleDlg::StopRebroadcast(const std::string& streamAddress)
{
    if (agora::rtc::IRtcEngine* engine = CAGEngineObject::GetEngine())
        engine->removeInjectStreamUrl(streamAddress.c_str());
    RemoveFirstCloudPlayer();
}

void CTembrovaleDlg::CutPoint(const char* which) { business().live_cutpoint_byget(LiveCodeForServer().c_str(), which); }

void CTembrovaleDlg::OnBnClickedBtnPushflowInfo()
{
    if (!m_pPushFlowDlg)
        return;
    m_pPushFlowDlg->CenterWindow();
    m_pPushFlowDlg->Refresh();
    m_pPushFlowDlg->ShowWindow(true);
}
