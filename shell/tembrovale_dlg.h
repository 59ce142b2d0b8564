#pragma once
// The director's main window: a frameless modal dialog that owns the preview canvas, the scene
// tree, the frame observer, the preview player, its buttons and the skinned child windows, and
// drives the live broadcast.
//
// One class, one section per concern, each section implemented in its own file:
//   tembrovale_dlg.cpp         window, members, message map, start (OnInitDialog), timers,
//                              layout presets, monitor thread, close
//   tembrovale_dlg_layout.cpp  layout, sizing, hit-testing and dragging, painting, keys
//   tembrovale_dlg_engine.cpp  engine events
//   tembrovale_dlg_live.cpp    live session
//   tembrovale_dlg_scenes.cpp  scene and template commands
//   tembrovale_dlg_layers.cpp  layer and source commands
//
// Threads: everything runs on the UI thread except the monitor thread (QualityMonitor), which
// reads the connected flag, counts the frame observer's users under the observer's own lock and
// makes the quality reports on its own server-client objects. The destructor stops it and waits
// for it before any member goes. The crash-archive worker touches nothing of the window; the
// teardown stops it and waits for it at most a second (CrashArchiveWorker).
//
// Messages: the window is a target of the message model (platform/ui); engine events, canvas
// and tree messages arrive as posted messages and are dispatched by the message map in
// tembrovale_dlg.cpp. HandleMessage frees what a message carries (engine-event records, the
// tree's row copies: every family with a free routine) after its handler has returned, also for
// messages without a handler; handlers never free them.
//
// Ownership: members are built in declaration order and destroyed in reverse; the engine, the
// bridge and the QR library stay for the life of the process.
#include <QDialog>
#include <QIcon>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/crash_archive_upload.h"
#include "platform/os/types.h"
#include "platform/rtcsdk/media_engine.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/timer.h"
#include "platform/ui/window.h"
#include "rtc/engine_events.h"
#include "scene/layer_data.h"
#include "scene/scene_tree_ctrl.h"
#include "scene/share_wnd.h"
#include "scene/video_frame_observer.h"
#include "shell/dialogs/add_scene_dialog.h"
#include "shell/dialogs/controler_panel.h"
#include "shell/dialogs/remote_user_dialog.h"
#include "shell/dialogs/save_as_window.h"
#include "shell/dialogs/save_template_dialog.h"
#include "shell/dialogs/video_dialog.h"
#include "shell/main_window_geometry.h"
#include "shell/quality_monitor.h"
#include "shell/scene_commands.h"
#include "widgets/ag_button.h"
#include "widgets/ag_link_ctrl.h"
#include "widgets/gdip_button.h"

class QAbstractButton;
class QLabel;
class CVLCPlayer;
class CDuiControlerPanel;
class CDuiPushFlowInfoDialog;
// A member object whose class the header only names: the deleter is bound where the object is
// made (MakeMember), so a member's class need not be complete where the window is destroyed.
template <class T>
using MemberPtr = std::unique_ptr<T, void (*)(T*)>;

template <class T, class... Args>
MemberPtr<T> MakeMember(Args&&... args)
{
    return MemberPtr<T>(new T(std::forward<Args>(args)...), [](T* p) { delete p; });
}

// The QR library's entry: text, bitmap path (narrow, ANSI code page), size; 0 on success.
using QRGenerateProc = int (*)(const char* text, const char* bmpPath, int size);

// Control ids of the dialog template.
constexpr UINT IDC_BUTTON_MIN = 1000;
constexpr UINT IDC_BUTTON_CLOSE = 1001;
constexpr UINT IDC_TREE_SCENE = 1042;
constexpr UINT IDC_BTN_ADD_SCENE = 1043;
constexpr UINT IDC_BTN_UPDATE_SCENE = 1045;
constexpr UINT IDC_BTN_STOP_LIVE = 1046;
constexpr UINT IDC_BTN_TEMPLATE = 1048;
constexpr UINT IDC_LINK_SAVE_AS = 1049;
constexpr UINT IDC_BTN_GUEST = 1050;
constexpr UINT IDC_BTN_PUSHFLOW_INFO = 1052;
constexpr UINT IDC_STATIC_LIVE = 1056;

// Timers of the main window.
constexpr UINT_PTR TIMER_FIRST_SCENE = 10086;
constexpr UINT_PTR TIMER_VIDEO_DIALOG = 20001;

// Commands of the template menu, and layer commands no menu issues (accepted all the same).
constexpr UINT ID_SAVE_AS_TEMPLATE = 40015;
constexpr UINT ID_MANAGE_TEMPLATE = 40016;
constexpr UINT ID_SHAREWND_RESET = 32780;
constexpr UINT ID_SHARE_IMAGE = 32792;
constexpr UINT ID_SHAREWND_KEEP_ASPECT = 40018;
constexpr UINT ID_SHAREWND_ASPECT_FREE = 40019;
constexpr UINT ID_SHAREWND_ASPECT_16_9 = 40020;
constexpr UINT ID_SHAREWND_ASPECT_4_3 = 40021;

// Messages of the main window besides the engine events and the canvas messages.
constexpr UINT WM_START_PUBLISH = WM_USER + 2227; // 3251
constexpr UINT WM_UPDATE_TREE = 3029;
constexpr UINT WM_USER_ADD_SCENE = 3445;

// Records of WM_USER_ADD_SCENE and WM_UPDATE_TREE, posted as heap records in lParam (nothing in
// the application posts them; the window accepts them all the same). The window binds
// FreeSceneRequest to both numbers, so a record is freed once its handler has read it and also
// when the window goes before it arrives.
struct AddSceneRequest {
    std::wstring sceneName;
    int mode = 0;
    std::wstring templateName;
};

struct LayerItemRef {
    std::wstring sceneName;
    int layerIndex = 0;
};

void FreeSceneRequest(UINT msg, WPARAM wParam, LPARAM lParam);

class CTembrovaleDlg : public QDialog,
                       public IMessageTarget,
                       public IAddSceneOwner,
                       public ISaveTemplateOwner,
                       public ITemplateMenuOwner,
                       public IRemoteUserOwner,
                       public IRebroadcastOwner,
                       public IControlerPanelOwner,
                       public ISceneCommandHost {
    Q_OBJECT
public:
    explicit CTembrovaleDlg(QWidget* parent = nullptr);
    ~CTembrovaleDlg() override;
    CTembrovaleDlg(const CTembrovaleDlg&) = delete;
    CTembrovaleDlg& operator=(const CTembrovaleDlg&) = delete;

    // Runs OnInitDialog and the modal loop; IDCANCEL in every case.
    int DoModal();
    // Both ends of the window (the close button and WM_CLOSE) come here: the teardown, then
    // the modal run ends with result.
    void EndDialog(int result);
    HWND GetSafeHwnd() const { return m_handle.Get(); }

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // ================================================================ window, start, close
    // (tembrovale_dlg.cpp)
    BOOL OnInitDialog();
    void OnTimer(UINT_PTR id);
    void OnBnClickedButtonClose();
    // WM_CLOSE (Alt+F4, the window manager's close): ends at once, without the clean-up.
    void OnClose();

    // Layout presets of the courseware scenes.
    void InitLayoutPresets();
    void ApplyLayoutPreset(int n);
    void SwitchLayoutPreset() override;
    const LayoutPreset& GetLayoutPreset(int n) const override { return m_pLayoutPresets[n & 3]; }

    // ================================================================ layout and painting
    // (tembrovale_dlg_layout.cpp)
    void ResizeLayout() override;
    void DrawTitleBar(CDC& dc);
    void DrawMinimizedIcon();
    LRESULT OnNcHitTest(POINT screenPoint, bool leftButtonDown);
    void OnBnClickedButtonMin();
    void OnActivateApp(BOOL active);
    void OnSizing(UINT edge, RECT* rect);
    void OnSize();
    // True when the key message is kept from the dialog manager (Enter and Esc).
    bool PreTranslateKey(int key);
    const QIcon& OnQueryDragIcon() const { return m_hIcon; }

    // ================================================================ engine events
    // (tembrovale_dlg_engine.cpp)
    LRESULT OnEIDJoinChannelSuccess(WPARAM wParam, LPARAM lParam);
    LRESULT OnEIDRejoinChannelSuccess(WPARAM wParam, LPARAM lParam);
    LRESULT OnEIDError(WPARAM wParam, LPARAM lParam);
    LRESULT OnEIDLeaveChannel(WPARAM wParam, LPARAM lParam);
    LRESULT OnEIDFirstLocalFrame(WPARAM wParam, LPARAM lParam);
    LRESULT OnEIDFirstRemoteFrameDecoded(WPARAM wParam, LPARAM lParam);
    LRESULT OnEIDUserJoined(WPARAM wParam, LPARAM lParam);
    LRESULT OnEIDUserOffline(WPARAM wParam, LPARAM lParam);
    LRESULT OnEIDConnectionLost(WPARAM wParam, LPARAM lParam);
    LRESULT OnEIDVideoSizeChanged(WPARAM wParam, LPARAM lParam);
    // Frees the record of an event the window does not act on.
    LRESULT OnEIDIgnored(UINT msg, WPARAM wParam);
    // Mutes or unmutes a channel user's audio (also used by the layer commands).
    void MuteRemoteAudio(std::uint32_t uid, bool mute) override;

    // ================================================================ live session
    // (tembrovale_dlg_live.cpp)
    bool StartLive(bool flag = false) override;
    void UpdateScene() override;
    bool SetLiveStatus();
    void StartLiveCode() override;
    int GeneratePreviewQrCode(const std::string& text, int size);
    void ShowQrCode() override;
    bool PlayPushedStream();
    void OnBnClickedBtnStopLive();
    void StartRebroadcast(const std::wstring& streamAddress) override;
    void StopRebroadcast(const std::string& streamAddress) override;
    void CutPoint(const char* which) override;
    void OnBnClickedBtnPushflowInfo();
    void OnPublishStream() override;
    LRESULT OnEIDStreamPublished(WPARAM wParam, LPARAM lParam);
    LRESULT OnEIDStreamUnpublished(WPARAM wParam, LPARAM lParam);
    LRESULT OnStartPublish(WPARAM wParam, LPARAM lParam);

    // ================================================================ scene and template commands
    // (tembrovale_dlg_scenes.cpp)
    void AddScene(const std::wstring& name, int mode, const std::wstring& templateName) override;
    bool HasScene(const std::wstring& name) const override;
    void LoadCacheTemplate();
    bool SaveTemplate(const std::wstring& name, bool ask) override;
    void OnSaveTemplate() override;
    void OnManageTemplate() override;
    void OnDeleteScene();
    void OnBnClickedBtnAddScene();
    void OnBnClickedBtnTemplate();
    LRESULT OnShareWndSelect(WPARAM wParam, LPARAM lParam);
    LRESULT OnShareWndSceneChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnShareWndLayersChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnScenePlay(WPARAM wParam, LPARAM lParam);
    LRESULT OnSceneVisiable(WPARAM wParam, LPARAM lParam);
    LRESULT OnSceneDelete(WPARAM wParam, LPARAM lParam);
    LRESULT OnTreeSelectChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnUpdateTree(WPARAM wParam, LPARAM lParam);
    LRESULT OnUserAddScene(WPARAM wParam, LPARAM lParam);
    // What the commands ask of the window (ISceneCommandHost; ResizeLayout, GetLayoutPreset and
    // MuteRemoteAudio are the sections' own).
    void Invalidate() override;
    void ShowPanel(bool show) override;
    void ShowSlideshowButton(bool normal) override;
    void StartFirstSceneTimer() override;
    std::uint32_t GetOwnUid() const override;

    // ================================================================ layer and source commands
    // (tembrovale_dlg_layers.cpp)
    void AddText() override;
    void OnShareImage() override;
    void OnCycleImage() override;
    void OnBnClickedBtnGuest() override;
    bool AddRemoteUser(std::uint32_t uid) override;
    void ReplaceRemoteUser(std::uint32_t uid) override;
    void ShowVideoDialog() override;
    void OnChangeBackground() override;
    void OnShareWndMatchScreen();
    void OnShareWndReset();
    void OnShareWndTop();
    void OnShareWndBottom();
    void OnShareWndUp();
    void OnShareWndDown();
    void OnShareWndDelete();
    void OnReplaceWithImage();
    void OnReplaceWithRemoteUser();
    void OnShareWndKeepAspect();
    void OnShareWndAspectFree();
    void OnShareWndAspect16x9();
    void OnShareWndAspect4x3();
    // The remote-user dialog in add mode (the observer's users and the local stream) or in
    // replace mode (the users only).
    void RunRemoteUserDialog(bool replace);

    // ================================================================ state read by tests and
    // the other sections
    bool IsInitialized() const { return m_bInitialized; }
    bool IsConnected() const { return m_bConnected.load(); }
    int GetJoinState() const { return m_nJoinState; }
    std::int32_t GetSecondsWithoutGuests() const { return m_monitorCounts.withoutGuests.load(); }
    std::int32_t GetSecondsWithGuests() const { return m_monitorCounts.withGuests.load(); }
    CVideoFrameObserver& GetFrameObserver() { return m_frameObserver; }
    CShareWnd& GetShareWnd() { return m_wndShare; }
    CSceneTreeCtrl& GetSceneTree() { return m_treeScene; }
    CSceneCommands& GetSceneCommands() { return m_commands; }
    QWidget* GetLiveWindow() const;
    QRGenerateProc GetQrEntry() const { return m_pfnQRGenerate; }
    bool IsLiveStarted() const { return m_bLiveStarted; }
    bool IsPublishActive() const { return m_bPublishActive; }
    bool IsPublishReady() const { return m_bPublishReady; }
    bool IsPreviewPush() const { return m_bPreviewPush; }
    CDuiControlerPanel* GetControlerPanel() const { return m_pControlerPanel.get(); }
    CDuiSaveAsWindow* GetSaveAsWindow() const { return m_pSaveAsWnd.get(); }
    CDuiAddSceneDialog* GetAddSceneDialog() const { return m_pAddSceneDlg.get(); }

    // Process-wide values.
    static bool s_bJoinedOnce;              // set by the join-success event
    static int s_nPresetCounter;            // next layout preset of SwitchLayoutPreset (1 at start)
    static int SceneNameCounter;            // number of the next proposed "场景-%d"
    static std::uint32_t s_nLastUpdateTick; // tick of the last accepted scene update
    static int s_nBackgroundCounter;        // next courseware background (1 at start)

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // ---- start and close (tembrovale_dlg.cpp)
    void LoadQrLibrary();
    void FetchPushAddresses();
    void SetUpEngine();
    void CreateCanvas();
    void CreateSkinnedWindows();
    // The add-scene dialog and the save-as window, and the panel's owner (tembrovale_dlg_scenes.cpp).
    void CreateSceneWindows();
    void SetUpButtons();
    LRESULT DispatchCommand(UINT id);
    // Clicks of a button reach the command map as WM_COMMAND with its id.
    void ConnectButton(QAbstractButton& button, UINT id);
    // What both ends of the window share: playback stopped, no frame observer registered (the
    // engine waits for callbacks in flight), no message window, media engine released, monitor
    // thread joined, crash-archive worker stopped. Runs again harmlessly.
    void Teardown();
    void RemoveFirstCloudPlayer();
    // The confirm-quit dialog, run modally; false when the director cancelled.
    bool ConfirmQuit();

    // ---- the controller panel as the engine events drive it (tembrovale_dlg_engine.cpp);
    // nothing while the panel has no window
    void ShowPanelGuestButton(bool show);
    void SelectPanelRebroadcast(bool on);
    void OnJoinedPanel();

    // ---- live session (tembrovale_dlg_live.cpp)
    // Hands the scene's layout to the canvas, asking for pushUrl while nothing is published.
    void RequestTranscoding(const std::wstring& pushUrl);
    void OnPushSucceeded(const std::string& url);
    void OnPushFailed(int error);
    // Forgets the push of that address (ANSI) when it is the one asked for or published.
    void WithdrawPush(const std::string& url);
    void ReportLeave();

    // ---- layout (tembrovale_dlg_layout.cpp)
    MainLayoutState CurrentLayoutState() const;
    void PlaceWidget(QWidget* widget, const LayoutSlot& slot);
    // The canvas, the scene tree and the skinned child windows that exist.
    void PlaceChildWindows(const MainLayout& layout);
    // A press in the client area and the application's deactivation: the save-as popup hides
    // and the canvas selection clears.
    void ClearCanvasSelectionAndPopup();

    // ================================================================ members, in the order of
    // construction
    WindowHandle m_handle;
    std::atomic<bool> m_bConnected{false};
    QualityCounts m_monitorCounts; // seconds without and with guests (monitor thread writes)
    QIcon m_hIcon;
    bool m_bLiveStarted = false;
    std::unique_ptr<CVLCPlayer> m_pPlayer;
    CGdipButton m_btnStop;
    CBrush m_brBack;
    CBrush m_brPanel;
    CPen m_penFrame;
    bool m_bInitialized = false;
    // The frame observer comes before the canvas that draws its pictures, so that it outlives it.
    CVideoFrameObserver m_frameObserver;
    CShareWnd m_wndShare;
    void* m_hQrModule = nullptr;
    QRGenerateProc m_pfnQRGenerate = nullptr;
    CAGButton m_btnMin;
    CAGButton m_btnClose;
    std::wstring m_strChannelName;
    std::wstring m_strCurrentSceneName;
    std::map<std::wstring, HTREEITEM> m_mapSceneItems;
    MemberPtr<CDuiSaveAsWindow> m_pSaveAsWnd{nullptr, nullptr};
    MemberPtr<CDuiControlerPanel> m_pControlerPanel{nullptr, nullptr};
    MemberPtr<CDuiAddSceneDialog> m_pAddSceneDlg{nullptr, nullptr};
    MemberPtr<CDuiPushFlowInfoDialog> m_pPushFlowDlg{nullptr, nullptr};
    int m_nJoinState = 0;
    agora::media::IMediaEngine* m_pMediaEngine = nullptr;
    std::unique_ptr<LayoutPreset[]> m_pLayoutPresets;
    CSceneTreeCtrl m_treeScene;
    CImageList m_imageList; // the tree's normal image list
    CGdipButton m_btnAddScene;
    std::wstring m_strLivePushUrl;
    std::wstring m_strPreviewPushUrl;
    bool m_bPublishActive = false;
    std::uint32_t m_nOwnUid = 0;
    bool m_bPreviewPush = false;
    bool m_bPublishReady = true;
    std::string m_strPushAddress; // the push asked for or published last (ANSI), "" when none
    CAGLinkCtrl m_linkSaveAs;
    CGdipButton m_btnTemplate;
    CGdipButton m_btnPushFlow;
    QLabel* m_pLiveWnd = nullptr;                             // child of the window
    WindowHandle m_liveWndHandle;                             // the live window's, which the playback draws into
    MemberPtr<CDuiVideoDialog> m_pVideoDlg{nullptr, nullptr}; // made once, reused
    CSceneCommands m_commands{m_wndShare,
                              m_treeScene,
                              *this,
                              m_frameObserver,
                              m_strCurrentSceneName,
                              m_mapSceneItems,
                              {&SceneNameCounter, &s_nBackgroundCounter}};
    QualityMonitor m_monitor;                // stopped and joined by the teardown
    CrashArchiveWorker m_crashArchiveWorker; // stopped by the teardown

    // Dragging by the caption band and sizing by the edges, done by the window itself.
    LRESULT m_nDragHit = 0;
    QPoint m_dragStart;
    RECT m_dragStartRect;
};
