// The main window's handling of the engine events (the two push results excepted). Each
// handler returns 0; HandleMessage frees the record afterwards.
#include "core/log.h"
#include "core/setting.h"
#include "platform/os/codepage.h"
#include "platform/ui/dialog_service.h"
#include "rtc/ag_engine_object.h"
#include "shell/app_version.h"
#include "shell/dialogs/controler_panel.h"
#include "shell/tembrovale_dlg.h"

namespace {

template <class Record>
const Record* RecordOf(WPARAM wParam)
{
    return reinterpret_cast<const Record*>(wParam);
}

// A connection message: a modal box captioned with the application's name, and the same text
// in the log at the given level.
void TellDirector(HWND owner, const wchar_t* text, int level)
{
    WRITE_LOG(level, "%s", os::WideToAnsi(text).c_str());
    ui::GetDialogService().MessageBox(owner, text, kProductName, MB_OK);
}

bool IsCloudPlayer(std::uint32_t uid)
{
    return static_cast<std::uint32_t>(CSetting::GetInstance().GetCloudPlayerUID()) == uid;
}

} // namespace

// The record's uid is taken as the director's uid from here on: the engine object, m_nOwnUid
// (which the local frame uses) and the layout all work from it.
LRESULT CTembrovaleDlg::OnEIDJoinChannelSuccess(WPARAM wParam, LPARAM)
{
    const ChannelEvent* event = RecordOf<ChannelEvent>(wParam);
    if (event == nullptr)
        return 0;
    m_bConnected = true;
    WRITE_LOG(LOG_INFO, "OnEIDJoinChannelSuccess uid %d", static_cast<int>(event->uid));
    CAGEngineObject::GetInstance()->SetSelfUID(event->uid);
    // The uid in use is the director's own, also when the join asked the engine to choose.
    m_nOwnUid = event->uid;
    s_bJoinedOnce = true;
    // StartLive asks to join only while the state is 0 and sets 1 once the request is accepted; 2
    // marks the join as confirmed. The layout reads this state, which is why ResizeLayout follows.
    m_nJoinState = 2;
    OnJoinedPanel();
    ResizeLayout();
    return 0;
}

LRESULT CTembrovaleDlg::OnEIDRejoinChannelSuccess(WPARAM, LPARAM)
{
    m_bConnected = true;
    // The modal box blocks this handler until it is dismissed, after the connected flag is already
    // set again.
    TellDirector(GetSafeHwnd(), L"您已经重新连接", LOG_INFO);
    return 0;
}

LRESULT CTembrovaleDlg::OnEIDLeaveChannel(WPARAM, LPARAM)
{
    m_bConnected = false;
    // Only this event clears m_bConnected; a lost connection alone leaves it set, and a rejoin
    // sets it again.
    TellDirector(GetSafeHwnd(), L"您已经掉线", LOG_ERROR);
    return 0;
}

LRESULT CTembrovaleDlg::OnEIDConnectionLost(WPARAM, LPARAM)
{
    TellDirector(GetSafeHwnd(), L"导播网络状态拥堵，连接超时，正在尝试重新连接", LOG_ERROR);
    return 0;
}

LRESULT CTembrovaleDlg::OnEIDError(WPARAM wParam, LPARAM)
{
    const ErrorEvent* event = RecordOf<ErrorEvent>(wParam);
    if (event == nullptr)
        return 0;
    // The engine's message may be null, so an empty string goes to the format instead. The handler
    // still returns normally after the fatal-level entry.
    WRITE_LOG_UTF8(LOG_FATAL, "声网错误码：%d，信息%s", event->error, event->message ? event->message.get() : "");
    return 0;
}

LRESULT CTembrovaleDlg::OnEIDFirstLocalFrame(WPARAM wParam, LPARAM)
{
    const FirstLocalFrameEvent* event = RecordOf<FirstLocalFrameEvent>(wParam);
    // The local user is registered under m_nOwnUid, the uid recorded at join, and not under a uid
    // from the event.
    if (event != nullptr)
        m_frameObserver.SetLocalUser(m_nOwnUid, event->width, event->height);
    return 0;
}

LRESULT CTembrovaleDlg::OnEIDFirstRemoteFrameDecoded(WPARAM wParam, LPARAM)
{
    const RemoteVideoFrameEvent* event = RecordOf<RemoteVideoFrameEvent>(wParam);
    if (event == nullptr)
        return 0;
    WRITE_LOG(LOG_INFO, "OnEIDFirstRemoteFrameDecoded uid %u, width %d, height %d", event->uid, event->width,
              event->height);
    // Each first decoded frame registers its user with the observer. With live-code sign-in that
    // user's audio is muted at once, and the guest button is shown because at least one user now
    // exists.
    m_frameObserver.AddUser(event->uid, event->width, event->height);
    if (CSetting::GetInstance().IsLiveCodeSignIn())
        MuteRemoteAudio(event->uid, true);
    ShowPanelGuestButton(true);
    return 0;
}

LRESULT CTembrovaleDlg::OnEIDUserJoined(WPARAM wParam, LPARAM)
{
    const UserJoinedEvent* event = RecordOf<UserJoinedEvent>(wParam);
    if (event == nullptr)
        return 0;
    // Every joining user gets stream type 1 requested from the engine, before the cloud-player
    // check.
    RtcEngineParameters(CAGEngineObject::GetEngine()).setRemoteVideoStreamType(event->uid, 1);
    // The cloud player's arrival marks rebroadcast selected on the panel; OnEIDUserOffline clears
    // the mark when it leaves.
    if (IsCloudPlayer(event->uid))
        SelectPanelRebroadcast(true);
    return 0;
}

LRESULT CTembrovaleDlg::OnEIDUserOffline(WPARAM wParam, LPARAM)
{
    const UserOfflineEvent* event = RecordOf<UserOfflineEvent>(wParam);
    if (event == nullptr)
        return 0;
    if (IsCloudPlayer(event->uid))
        SelectPanelRebroadcast(false);
    WRITE_LOG(LOG_INFO, "OnEIDUserOffline uid %u", event->uid);
    m_frameObserver.RemoveUser(event->uid);
    // The guest button hides only after the last tracked user is removed, mirroring the show in
    // OnEIDFirstRemoteFrameDecoded.
    if (!m_frameObserver.HasUsers())
        ShowPanelGuestButton(false);
    return 0;
}

LRESULT CTembrovaleDlg::OnEIDVideoSizeChanged(WPARAM wParam, LPARAM)
{
    const VideoSizeEvent* event = RecordOf<VideoSizeEvent>(wParam);
    if (event != nullptr)
        m_frameObserver.ResizeUser(event->uid, event->width, event->height);
    return 0;
}

LRESULT CTembrovaleDlg::OnEIDIgnored(UINT msg, WPARAM wParam)
{
    // Events without a handler still have their record released here. The message id is passed
    // along so the release can match the record's type.
    FreeEngineEvent(msg, wParam);
    return 0;
}

void CTembrovaleDlg::MuteRemoteAudio(std::uint32_t uid, bool mute)
{
    RtcEngineParameters(CAGEngineObject::GetEngine()).muteRemoteAudioStream(uid, mute);
}

// ---------------------------------------------------------------- the controller panel

void CTembrovaleDlg::ShowPanelGuestButton(bool show)
{
    // The panel helpers do nothing while the panel is absent or has no window. Engine events that
    // arrive before it is created or after it is closed therefore change no panel state.
    if (m_pControlerPanel && m_pControlerPanel->GetHWND() != nullptr)
        m_pControlerPanel->ShowGuestButton(show);
}

void CTembrovaleDlg::SelectPanelRebroadcast(bool on)
{
    if (m_pControlerPanel && m_pControlerPanel->GetHWND() != nullptr)
        m_pControlerPanel->SetRebroadcastSelected(on);
}

void CTembrovaleDlg::OnJoinedPanel()
{
    if (m_pControlerPanel && m_pControlerPanel->GetHWND() != nullptr)
        m_pControlerPanel->ShowRebroadcastOption(true);
}
