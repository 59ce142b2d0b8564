// The main window: members, message map, start, timers, layout presets, monitor thread, close.
#include "shell/tembrovale_dlg.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <dlfcn.h>

#include "core/helpers.h"
#include "core/log.h"
#include "core/setting.h"
#include "platform/os/codepage.h"
#include "platform/os/files.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/resources.h"
#include "protocol/business.h"
#include "rtc/ag_engine_object.h"
#include "scene/template_manager.h"
#include "scene/videos/vlc_player.h"
#include "shell/dialogs/confirm_quit_dialog.h"
#include "shell/dialogs/controler_panel.h"
#include "shell/dialogs/live_code.h"
#include "shell/dialogs/pushflow_info_dialog.h"

// Set only by the join-success event; once true, the close button leaves the channel and pauses
// the meeting even when m_nJoinState is neither 1 nor 2.
bool CTembrovaleDlg::s_bJoinedOnce = false;
int CTembrovaleDlg::s_nPresetCounter = 1;
int CTembrovaleDlg::SceneNameCounter = 1;
std::uint32_t CTembrovaleDlg::s_nLastUpdateTick = 0;
int CTembrovaleDlg::s_nBackgroundCounter = 1;

namespace {

// Loaded by this file name from the executable's directory (LoadQrLibrary), not through the
// loader's search path.
constexpr char kQrLibraryName[] = "libQRGenerator.so";
// Looked up with dlsym only when the library loaded; otherwise the entry stays null and GetQrEntry
// returns null.
constexpr char kQrEntryName[] = "QRGenerate";

// ---- The message map. Engine-event records are freed by HandleMessage after the handler
// returns (handlers never free them); an engine event without an entry is only freed.
using MessageHandler = LRESULT (CTembrovaleDlg::*)(WPARAM, LPARAM);
// One row of the message map: a window message number and the member that handles it with the
// message's wParam and lParam.
struct MessageEntry {
    UINT msg;
    MessageHandler handler;
};

// HandleMessage scans this table in order and the first row whose number matches wins. Each
// message listed here has its payload freed by HandleMessage right after the handler returns, so a
// handler must not keep a pointer to it.
const MessageEntry kMessageMap[] = {
    // engine events (tembrovale_dlg_engine.cpp)
    {EngineEventMessage(EID_JOIN_CHANNEL_SUCCESS), &CTembrovaleDlg::OnEIDJoinChannelSuccess},
    {EngineEventMessage(EID_LEAVE_CHANNEL), &CTembrovaleDlg::OnEIDLeaveChannel},
    {EngineEventMessage(EID_CONNECTION_LOST), &CTembrovaleDlg::OnEIDConnectionLost},
    {EngineEventMessage(EID_REJOIN_CHANNEL_SUCCESS), &CTembrovaleDlg::OnEIDRejoinChannelSuccess},
    {EngineEventMessage(EID_FIRST_REMOTE_VIDEO_DECODED), &CTembrovaleDlg::OnEIDFirstRemoteFrameDecoded},
    {EngineEventMessage(EID_USER_OFFLINE), &CTembrovaleDlg::OnEIDUserOffline},
    {EngineEventMessage(EID_ERROR), &CTembrovaleDlg::OnEIDError},
    {EngineEventMessage(EID_VIDEO_SIZE_CHANGED), &CTembrovaleDlg::OnEIDVideoSizeChanged},
    {EngineEventMessage(EID_FIRST_LOCAL_VIDEO_FRAME), &CTembrovaleDlg::OnEIDFirstLocalFrame},
    {EngineEventMessage(EID_USER_JOINED), &CTembrovaleDlg::OnEIDUserJoined},
    // live session (tembrovale_dlg_live.cpp)
    {EngineEventMessage(EID_STREAM_PUBLISHED), &CTembrovaleDlg::OnEIDStreamPublished},
    {EngineEventMessage(EID_STREAM_UNPUBLISHED), &CTembrovaleDlg::OnEIDStreamUnpublished},
    {WM_START_PUBLISH, &CTembrovaleDlg::OnStartPublish},
    // scene, tree and canvas messages (tembrovale_dlg_scenes.cpp)
    {WM_SHAREWND_SELECT, &CTembrovaleDlg::OnShareWndSelect},
    {WM_SHAREWND_SCENE_CHANGED, &CTembrovaleDlg::OnShareWndSceneChanged},
    {WM_SHAREWND_LAYERS_CHANGED, &CTembrovaleDlg::OnShareWndLayersChanged},
    {WM_SCENE_VISIABLE, &CTembrovaleDlg::OnSceneVisiable},
    {WM_SCENE_PLAY, &CTembrovaleDlg::OnScenePlay},
    {WM_SCENE_DELETE, &CTembrovaleDlg::OnSceneDelete},
    {WM_TREE_SELECT_CHANGED, &CTembrovaleDlg::OnTreeSelectChanged},
    {WM_UPDATE_TREE, &CTembrovaleDlg::OnUpdateTree},
    {WM_USER_ADD_SCENE, &CTembrovaleDlg::OnUserAddScene},
};

using CommandHandler = void (CTembrovaleDlg::*)();
// One row of the command map: a control or menu id and the parameterless member run for it.
struct CommandEntry {
    UINT id;
    CommandHandler handler;
};

// Reached only through WM_COMMAND. An id missing from the table is ignored and still answers 0, so
// a new button or menu entry does nothing until its row is added here.
const CommandEntry kCommandMap[] = {
    // window (this file and tembrovale_dlg_layout.cpp)
    {IDC_BUTTON_MIN, &CTembrovaleDlg::OnBnClickedButtonMin},
    {IDC_BUTTON_CLOSE, &CTembrovaleDlg::OnBnClickedButtonClose},
    // live session (tembrovale_dlg_live.cpp)
    {IDC_BTN_UPDATE_SCENE, &CTembrovaleDlg::UpdateScene},
    {IDC_BTN_STOP_LIVE, &CTembrovaleDlg::OnBnClickedBtnStopLive},
    {IDC_BTN_PUSHFLOW_INFO, &CTembrovaleDlg::OnBnClickedBtnPushflowInfo},
    // scene and template commands (tembrovale_dlg_scenes.cpp)
    {ID_SAVE_AS_TEMPLATE, &CTembrovaleDlg::OnSaveTemplate},
    {ID_MANAGE_TEMPLATE, &CTembrovaleDlg::OnManageTemplate},
    {ID_DELETE_SCENE, &CTembrovaleDlg::OnDeleteScene},
    {IDC_BTN_ADD_SCENE, &CTembrovaleDlg::OnBnClickedBtnAddScene},
    {IDC_BTN_TEMPLATE, &CTembrovaleDlg::OnBnClickedBtnTemplate},
    // layer and source commands (tembrovale_dlg_layers.cpp)
    {ID_SHAREWND_MATCHSCREEN, &CTembrovaleDlg::OnShareWndMatchScreen},
    {ID_SHAREWND_RESET, &CTembrovaleDlg::OnShareWndReset},
    {ID_SHAREWND_TOP, &CTembrovaleDlg::OnShareWndTop},
    {ID_SHAREWND_UP, &CTembrovaleDlg::OnShareWndUp},
    {ID_SHAREWND_DOWN, &CTembrovaleDlg::OnShareWndDown},
    {ID_SHAREWND_DELETE, &CTembrovaleDlg::OnShareWndDelete},
    {ID_SHAREWND_BOTTOM, &CTembrovaleDlg::OnShareWndBottom},
    {ID_REPLACE_IMAGE, &CTembrovaleDlg::OnReplaceWithImage},
    {ID_REPLACE_REMOTE_USER, &CTembrovaleDlg::OnReplaceWithRemoteUser},
    {ID_SHAREWND_KEEP_ASPECT, &CTembrovaleDlg::OnShareWndKeepAspect},
    {ID_SHAREWND_ASPECT_FREE, &CTembrovaleDlg::OnShareWndAspectFree},
    {ID_SHAREWND_ASPECT_16_9, &CTembrovaleDlg::OnShareWndAspect16x9},
    {ID_SHAREWND_ASPECT_4_3, &CTembrovaleDlg::OnShareWndAspect4x3},
    {ID_SHARE_IMAGE, &CTembrovaleDlg::OnShareImage},
    {IDC_BTN_GUEST, &CTembrovaleDlg::OnBnClickedBtnGuest},
};

// Both bounds are inclusive, so any number in the engine-event block that has no row in the
// message map goes to OnEIDIgnored, which frees its record.
bool IsEngineEvent(UINT msg) { return msg >= kFirstEngineEventMessage && msg <= kLastEngineEventMessage; }

} // namespace

CTembrovaleDlg::CTembrovaleDlg(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint), m_hIcon(LoadIconResource(128)),
      m_pPlayer(std::make_unique<CVLCPlayer>()), m_btnStop(this), m_brBack(RGB(0x17, 0x17, 0x17)), m_brPanel(0x323232),
      m_penFrame(PS_SOLID, 1, 0x5B5B5B), m_wndShare(&m_frameObserver), m_btnMin(this), m_btnClose(this),
      m_pLayoutPresets(std::make_unique<LayoutPreset[]>(4)), m_treeScene(this), m_btnAddScene(this), m_linkSaveAs(this),
      m_btnTemplate(this), m_btnPushFlow(this), m_pLiveWnd(new QLabel(this)),
      m_monitor(m_bConnected, m_frameObserver, m_monitorCounts)
{
    // The window handle must exist before anything below asks GetSafeHwnd, including the button
    // connections and OnInitDialog.
    m_handle.Register(this, this);
    // Each call binds the free routine to a one-number range, so a pending add-scene or
    // tree-update record is freed even if the window goes before the message is handled.
    RegisterMessageFreeRoutine(WM_UPDATE_TREE, WM_UPDATE_TREE, FreeSceneRequest);
    RegisterMessageFreeRoutine(WM_USER_ADD_SCENE, WM_USER_ADD_SCENE, FreeSceneRequest);
    setWindowIcon(m_hIcon);
    setWindowTitle(QString());
    setMouseTracking(true);
    m_linkSaveAs.SetWindowText(L"另存为模板");
    m_linkSaveAs.hide();
    m_btnTemplate.hide();
    m_btnMin.hide();
    m_pLiveWnd->setAutoFillBackground(true);
    QPalette black = m_pLiveWnd->palette();
    black.setColor(QPalette::Window, Qt::black); // the live window's stock black brush
    m_pLiveWnd->setPalette(black);
    // A window of its own for the pushed stream's playback (it takes no messages: any posted to
    // it reach this window).
    m_liveWndHandle.Register(this, m_pLiveWnd);
    // Fills the four preset slots allocated in the initializer list; GetLayoutPreset and
    // ApplyLayoutPreset index them with n & 3, so they never reach past slot 3.
    InitLayoutPresets();
    // From here on, a click goes through SendCommand as WM_COMMAND with this id, so the buttons
    // share the path of the menu commands in kCommandMap.
    ConnectButton(m_btnMin, IDC_BUTTON_MIN);
    ConnectButton(m_btnClose, IDC_BUTTON_CLOSE);
    ConnectButton(m_btnAddScene, IDC_BTN_ADD_SCENE);
    ConnectButton(m_btnStop, IDC_BTN_STOP_LIVE);
    ConnectButton(m_btnTemplate, IDC_BTN_TEMPLATE);
    ConnectButton(m_btnPushFlow, IDC_BTN_PUSHFLOW_INFO);
    // The application's own activation, whichever of its windows (the save-as popup included)
    // held it: a window's activation change says nothing when another of ours was active.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { OnActivateApp(state == Qt::ApplicationActive ? TRUE : FALSE); });
}

// Defined here rather than inline in the header, because converting QLabel* to QWidget* needs
// QLabel complete, and the header only forward-declares it.
QWidget* CTembrovaleDlg::GetLiveWindow() const { return m_pLiveWnd; }

CTembrovaleDlg::~CTembrovaleDlg()
{
    // Stops the monitor thread before Teardown and before any member is destroyed, because that
    // thread reads m_bConnected, the frame observer and the counts by reference. Teardown stops it
    // again; a repeated stop is harmless.
    m_monitor.Stop();
    Teardown();
    // Unregistered last, so messages handled during Teardown still find this window as their
    // target.
    m_handle.Unregister();
}

void CTembrovaleDlg::ConnectButton(QAbstractButton& button, UINT id)
{
    // id is captured by value; each button keeps its own id after ConnectButton returns.
    connect(&button, &QAbstractButton::clicked, this, [this, id] { SendCommand(GetSafeHwnd(), id); });
}

int CTembrovaleDlg::DoModal()
{
    // OnInitDialog runs before the modal loop, so everything it starts (engine, canvas, monitor)
    // is in place before the first event is handled.
    OnInitDialog();
    exec();
    // The value passed to done() by EndDialog is discarded; callers always see IDCANCEL.
    return IDCANCEL;
}

void CTembrovaleDlg::EndDialog(int result)
{
    // Teardown comes before done(), so the frame observer is unregistered and engine events stop
    // reaching this window before the modal loop returns.
    Teardown();
    done(result);
}

LRESULT CTembrovaleDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    for (const MessageEntry& entry : kMessageMap) {
        if (entry.msg == msg) {
            // The handler reads the payload first; FreeMessagePayload runs only after it returns.
            // For example, an EID_USER_JOINED record is handed to OnEIDUserJoined and is then
            // freed here.
            const LRESULT result = (this->*entry.handler)(wParam, lParam);
            FreeMessagePayload(msg, wParam, lParam);
            return result;
        }
    }
    if (IsEngineEvent(msg))
        return OnEIDIgnored(msg, wParam);
    switch (msg) {
    case WM_COMMAND:
        // The command id is the low word of wParam; the high word is ignored.
        return DispatchCommand(LOWORD(wParam));
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    default:
        // A message no handler claims still has its payload freed when its number has a free
        // routine, so posted records are never left behind.
        FreeMessagePayload(msg, wParam, lParam);
        return 0;
    }
}

LRESULT CTembrovaleDlg::DispatchCommand(UINT id)
{
    for (const CommandEntry& entry : kCommandMap) {
        if (entry.id == id) {
            (this->*entry.handler)();
            break;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- start

BOOL CTembrovaleDlg::OnInitDialog()
{
    WRITE_LOG(LOG_DEBUG, "Enter CTembrovaleDlg::OnInitDialog");
    LoadQrLibrary();
    CSetting& settings = CSetting::GetInstance();
    // The FAQ id is reset to an empty string at every start.
    settings.SetFaqID(L"");
    // Runs before StartLive later in this method, so the push addresses fetched here are already
    // set when the live session starts.
    FetchPushAddresses();
    // The observer must know the window before SetUpEngine registers it with the media engine.
    m_frameObserver.SetHwnd(GetSafeHwnd());
    agora::rtc::IRtcEngine* engine = CAGEngineObject::GetEngine();
    const std::wstring appId = settings.GetAppId();
    CAGEngineObject* bridge = CAGEngineObject::GetInstance(appId.c_str());
    // The canvas and layout below are computed from this geometry, so it has to be set before
    // CreateCanvas and ResizeLayout.
    setGeometry(0, 0, kMinWindowWidth, 724);
    bridge->EnableLastmileTest(FALSE);
    SetUpButtons();
    {
        // Each audio device object is created against the engine and closed at once within this
        // block; nothing of it is kept.
        CAGAudioInputDevices input;
        input.Create(engine);
        input.Close();
        CAGAudioOutputDevices output;
        output.Create(engine);
        output.Close();
    }
    // The canvas exists before SetUpEngine registers the frame observer, whose pictures it draws.
    CreateCanvas();
    SetUpEngine();
    m_strChannelName = settings.GetFullUserId();
    // Images of 200 by 50 in a list that starts with room for one and grows by one.
    m_imageList.Create(200, 50, 1, RGB(0xFF, 0xFF, 0xFF));
    m_treeScene.SetImageList(&m_imageList, TVSIL_NORMAL);
    CreateSkinnedWindows();
    CTemplateManager::GetInstance().SetShareWnd(&m_wndShare);
    // Placed after CreateSkinnedWindows, so the layout also positions the child windows made
    // there.
    ResizeLayout();
    LoadCacheTemplate();
    StartLive(false);
    {
        business server;
        acl::string error;
        // The outcome and the error text of the join are discarded; the start continues either
        // way.
        server.live_code_join_meeting(LiveCodeForServer().c_str(), error);
    }
    // The monitor thread starts only after every member it reads is set up.
    m_monitor.Start();
    m_crashArchiveWorker.Start();
    m_bInitialized = true;
    WRITE_LOG(LOG_DEBUG, "Leave CTembrovaleDlg::OnInitDialog");
    return TRUE;
}

void CTembrovaleDlg::LoadQrLibrary()
{
    // By absolute path beside the executable, never through the library search path.
    const std::string path = os::GetExecutableDirectory() + "/" + kQrLibraryName;
    // RTLD_NOW resolves every symbol at load time, so a library with a missing dependency fails
    // here rather than at its first call. RTLD_LOCAL keeps its symbols out of the global
    // namespace.
    m_hQrModule = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_hQrModule != nullptr)
        m_pfnQRGenerate = reinterpret_cast<QRGenerateProc>(dlsym(m_hQrModule, kQrEntryName));
}

void CTembrovaleDlg::FetchPushAddresses()
{
    // Without a live-code sign-in, both push addresses keep their current values, empty at start.
    if (!CSetting::GetInstance().IsLiveCodeSignIn())
        return;
    CSetting& settings = CSetting::GetInstance();
    business server;
    acl::string error;
    if (server.live_code_query_all_pushflowinfo(LiveCodeForServer().c_str(), error)) {
        WRITE_LOG_UTF8(LOG_INFO, "获取直播码相关流信息成功,OnInit");
        // The addresses are read from the settings' Flow section after a successful query, so they
        // are only as fresh as that section.
        m_strPreviewPushUrl = settings.GetString(L"Flow", L"testRtmpPublishUrl");
        m_strLivePushUrl = settings.GetString(L"Flow", L"rtmpPublishUrl");
    } else {
        WRITE_LOG_UTF8(LOG_INFO, "获取直播码相关流信息失败,OnInit");
    }
}

void CTembrovaleDlg::SetUpButtons()
{
    m_btnMin.SetBackImage(134, 0);
    m_btnClose.SetBackImage(133, 0);
    // Both title-bar buttons get the same frameless look, with one background colour in all four
    // states.
    for (CAGButton* button : {&m_btnMin, &m_btnClose}) {
        button->EnableFrameEffect(FALSE);
        button->SetBackColor(0x171717, 0x171717, 0x171717, 0x171717);
    }
    m_btnAddScene.LoadStdImage(217, L"png");
    m_btnPushFlow.LoadStdImage(254, L"png");
    m_btnStop.LoadStdImage(237, L"png");
    // The push-info and stop buttons start hidden.
    m_btnPushFlow.hide();
    m_btnStop.hide();
}

// Steps 12 to 17 of the start: stream types, message window, role and mutes, the frame
// observer, the encoder and loopback recording. Their results are not used.
void CTembrovaleDlg::SetUpEngine()
{
    agora::rtc::IRtcEngine* engine = CAGEngineObject::GetEngine();
    CAGEngineObject* bridge = CAGEngineObject::GetInstance();
    RtcEngineParameters parameters(engine);
    // Dual stream with remote default type 1 asks for the peers' low stream by default.
    parameters.enableDualStreamMode(true);
    parameters.setRemoteDefaultVideoStreamType(1);
    bridge->SetLogFilePath(nullptr);
    bridge->SetMsgHandlerWnd(GetSafeHwnd());
    engine->setChannelProfile(agora::rtc::CHANNEL_PROFILE_LIVE_BROADCASTING);
    bridge->EnableVideo(TRUE);
    bridge->SetClientRole(agora::rtc::CLIENT_ROLE_BROADCASTER);
    // Local camera and microphone are muted and local video is disabled, so the broadcaster role
    // joins without sending its own capture.
    bridge->MuteLocalVideo(TRUE);
    parameters.enableLocalVideo(false);
    bridge->MuteLocalAudio(TRUE);
    void* media = nullptr;
    const int queried = engine->queryInterface(agora::rtc::AGORA_IID_MEDIA_ENGINE, &media);
    // Kept even when the frame observer is not registered, so Teardown releases the media engine
    // in every case where the query gave one.
    m_pMediaEngine = static_cast<agora::media::IMediaEngine*>(media);
    // The observer is registered only when the query succeeded, an interface came back and the
    // showing of remote users is enabled; otherwise no remote frames reach the canvas through it.
    if (queried == 0 && m_pMediaEngine != nullptr && CSetting::GetInstance().GetEnableShowRemoteUser() != 0)
        m_pMediaEngine->registerVideoFrameObserver(&m_frameObserver);
    engine->setVideoEncoderConfiguration(
        agora::rtc::VideoEncoderConfiguration(1280, 720, 24, 1500, agora::rtc::ORIENTATION_MODE_ADAPTIVE));
    parameters.enableLoopbackRecording(false, nullptr);
}

void CTembrovaleDlg::CreateCanvas()
{
    // Sized from the current client size, so this must follow setGeometry in OnInitDialog.
    m_wndShare.Create(this, MakeRect(1, 61, width() - 193, height() - 61), CShareWnd::kControlId);
    m_wndShare.StartRefreshTimer();
}

// The skinned child windows, each made only when it has no window yet.
void CTembrovaleDlg::CreateSkinnedWindows()
{
    // Each window object and its native window are made only when missing, so a repeated call
    // reuses them and only moves, hides or re-owns them.
    if (!m_pControlerPanel)
        m_pControlerPanel = MakeMember<CDuiControlerPanel>(L"controler_panel.xml");
    if (m_pControlerPanel->GetHWND() == nullptr)
        m_pControlerPanel->Create(GetSafeHwnd(), nullptr, DuiLib::UI_WNDSTYLE_CHILD, 0, 0, 0, 800, 140);
    m_pControlerPanel->SetOwner(this);
    m_pControlerPanel->ShowWindow(false);
    if (!m_pPushFlowDlg)
        m_pPushFlowDlg = MakeMember<CDuiPushFlowInfoDialog>(L"pushflow_info_dialog.xml");
    if (m_pPushFlowDlg->GetHWND() == nullptr)
        m_pPushFlowDlg->Create(GetSafeHwnd(), nullptr, DuiLib::UI_WNDSTYLE_DIALOG, 0, 0, 0, 640, 460);
    m_pPushFlowDlg->CenterWindow();
    m_pPushFlowDlg->ShowWindow(false);
    CreateSceneWindows();
}

// ---------------------------------------------------------------- timers

void CTembrovaleDlg::OnTimer(UINT_PTR id)
{
    if (id == TIMER_FIRST_SCENE) {
        show();
        // The timer is killed before the add-scene action runs, so it fires only once even though
        // the action may open a dialog.
        KillTimer(GetSafeHwnd(), TIMER_FIRST_SCENE);
        OnBnClickedBtnAddScene();
    } else if (id == TIMER_VIDEO_DIALOG) {
        // Also a single shot: the timer is killed, then rebroadcast is deselected in the panel.
        KillTimer(GetSafeHwnd(), TIMER_VIDEO_DIALOG);
        SelectPanelRebroadcast(false);
    }
}

// ---------------------------------------------------------------- layout presets

void CTembrovaleDlg::InitLayoutPresets()
{
    // Copies kLayoutPresetTable into the window's own array, so the presets can change per window
    // without touching the table.
    for (int i = 0; i < 4; ++i)
        m_pLayoutPresets[i] = kLayoutPresetTable[i];
}

void CTembrovaleDlg::ApplyLayoutPreset(int n)
{
    // Only the low two bits of n pick the slot. For example, n = 5 applies slot 1 and n = 4
    // applies slot 0.
    ApplyLayoutPresetTo(m_pLayoutPresets[n & 3], m_wndShare.GetLayers(), m_wndShare.GetLayerCount());
}

void CTembrovaleDlg::SwitchLayoutPreset()
{
    // Nothing happens while the canvas's scene flag is 0, and the counter does not advance then.
    if (m_wndShare.GetSceneFlag() == 0)
        return;
    // The counter starts at 1, so the first switch applies preset 1, then 2, 3, 0, 1 and so on
    // through the & 3 in ApplyLayoutPreset. It is static, so it continues across windows.
    ApplyLayoutPreset(s_nPresetCounter);
    ++s_nPresetCounter;
}

// ---------------------------------------------------------------- close

void CTembrovaleDlg::OnBnClickedButtonClose()
{
    WRITE_LOG(LOG_DEBUG, "Enter CTembrovaleDlg::OnBnClickedButtonClose");
    // The channel clean-up runs only when there is a join state of 1 or 2 or a join was ever
    // reported; otherwise the window just ends.
    if (m_nJoinState == 1 || m_nJoinState == 2 || s_bJoinedOnce) {
        // Only a started live asks for confirmation; a cancel returns here and leaves the window
        // open with nothing changed.
        if (m_bLiveStarted && !ConfirmQuit())
            return;
        if (m_bPublishActive) {
            // The push URL is removed only when NarrowAddress converts the address; the cloud
            // player removal and the flag reset below happen either way.
            if (const auto url = NarrowAddress(m_strLivePushUrl, "end of the live push"))
                CAGEngineObject::GetEngine()->removePublishStreamUrl(url->c_str());
            RemoveFirstCloudPlayer();
            m_bPublishActive = false;
        }
        // With live not started, the first cloud player is removed here, whether or not the
        // publish branch above ran.
        if (!m_bLiveStarted && !m_bPublishActive)
            RemoveFirstCloudPlayer();
        CAGEngineObject::GetInstance()->LeaveChannel();
        // The pause request is sent with 1 and its outcome is not checked.
        business().live_code_pause_meeting(LiveCodeForServer().c_str(), 1);
    }
    WRITE_LOG(LOG_DEBUG, "Leave CTembrovaleDlg::OnBnClickedButtonClose");
    // Reached on every path except a cancelled confirmation, whether or not a channel was left.
    EndDialog(IDCANCEL);
}

bool CTembrovaleDlg::ConfirmQuit()
{
    CDuiConfirmQuitDialog dialog(L"confirm_quit_dialog.xml");
    if (dialog.GetHWND() == nullptr)
        dialog.Create(GetSafeHwnd(), nullptr, DuiLib::UI_WNDSTYLE_DIALOG, 0, 0, 0, 480, 310);
    dialog.CenterWindow();
    // Any result other than IDCANCEL counts as a confirmed quit.
    return dialog.ShowModal() != IDCANCEL;
}

void CTembrovaleDlg::RemoveFirstCloudPlayer()
{
    // The app id is converted to the ANSI code page for the server calls.
    const std::string appId = os::WideToAnsi(CSetting::GetInstance().GetAppId());
    business server;
    const std::string playerId = server.query_cloud_player(appId.c_str());
    // An empty id means the query found no cloud player, and nothing is deleted.
    if (!playerId.empty())
        server.delete_cloud_player(appId.c_str(), playerId.c_str());
}

// Goes through EndDialog, so it runs Teardown like the close button but without the channel leave
// or server calls.
void CTembrovaleDlg::OnClose() { EndDialog(IDCANCEL); }

void CTembrovaleDlg::closeEvent(QCloseEvent* event)
{
    // The event is accepted, then OnClose ends the modal run through EndDialog.
    event->accept();
    OnClose();
}

void CTembrovaleDlg::Teardown()
{
    if (m_pPlayer)
        m_pPlayer->Release();
    if (m_pMediaEngine != nullptr) {
        // The observer is unregistered before the media engine is released, so no frame callback
        // can reach it afterwards. Clearing the pointer makes a second Teardown skip this block.
        m_pMediaEngine->registerVideoFrameObserver(nullptr);
        m_pMediaEngine->release();
        m_pMediaEngine = nullptr;
    }
    // With no message window set, engine events are no longer posted to this window.
    CAGEngineObject::GetInstance()->SetMsgHandlerWnd(nullptr);
    m_crashArchiveWorker.Stop();
    // Stopped here as well as in the destructor, because EndDialog can end the dialog long before
    // the window object is destroyed.
    m_monitor.Stop();
}
