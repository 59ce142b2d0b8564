// The main window against the real simulated engine and the service stand-in on 127.0.0.1:
// its start, its engine events, its close paths and its title bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <functional>

#include "core/log.h"
#include "core/setting.h"
#include "platform/os/codepage.h"
#include "platform/os/deploy.h"
#include "platform/rtcsdk/simulator.h"
#include "platform/ui/menu_host.h"
#include "platform/ui/sysmetrics.h"
#include "platform/ui/timer.h"
#include "protocol/business.h"
#include "rtc/ag_engine_event_handler.h"
#include "rtc/ag_engine_object.h"
#include "scene/layer_sources.h"
#include "scene/template_manager.h"
#include "scene/videos/vlc_player.h"
#include "shell/dialogs/add_scene_dialog.h"
#include "shell/dialogs/controler_panel.h"
#include "shell/dialogs/manage_template_dialog.h"
#include "shell/dialogs/remote_user_dialog.h"
#include "shell/dialogs/save_as_window.h"
#include "shell/dialogs/save_template_dialog.h"
#include "shell/tembrovale_dlg.h"
#include "tests/fixtures/qt_wait.h"
#include "tests/platform/duilib/dui_driver.h"
#include "tests/scene/canvas_fixtures.h"
#include "tests/shell/shell_fixtures.h"
#include "tools/devservice/dev_service.h"
#include "tools/devservice/silent_listener.h"
#include "widgets/menu_xp.h"

namespace {

// This credential goes both into the service's options and into the deploy file's CloudPlayer
// section, so the window's cloud-player calls and the service use the same value.
constexpr char kCredential[] = "ZGV2OmRldg==";

class MainWindowTest : public ::testing::Test {
protected:
    // Each test starts a fresh service and deploy file, while the simulated engine is shared by
    // the whole process. The second half of SetUp therefore clears guests, a channel and queued
    // events left behind by earlier tests.
    void SetUp() override
    {
        devservice::Options options;
        options.cloudPlayerCredential = kCredential;
        options.accessKey = "window-ak";
        options.secretKey = "window-sk";
        service = std::make_unique<devservice::DevService>(options);
        ASSERT_TRUE(service->Start());
        // Every host in the deploy file points at this test's service. The Rtc test app id is the
        // one that StartSetsTheEngineUp and the cloud-player paths in the close tests expect.
        tvtest::WriteFile(folder.file("deploy.ini"),
                          "[Rtc]\nTestAppId=app-under-test\n[CloudPlayer]\nHost=" + service->HostPort() +
                              "\nCredential=" + kCredential +
                              "\n[Simulator]\nAutoFrames=0\nStatisticsIntervalMs=0\nPublishDelayMs=10\n"
                              "[Storage]\nAccessKey=window-ak\nSecretKey=window-sk\nUploadHost=" +
                              service->HostPort() + "\nManageHost=" + service->HostPort() + "\nPublicBase=http://" +
                              service->HostPort() + "/public\n");
        os::SetDeployFilePath(folder.file("deploy.ini"));
        SetLogFile(folder.file("test.log").c_str());
        // libVLC's dummy audio and video outputs let players run without any device.
        CVLCPlayer::SetInstanceArguments({"--aout=dummy", "--vout=dummy"});
        CSetting& settings = CSetting::GetInstance();
        settings.SetServer(os::Utf8ToWide(service->HostPort()));
        // The login code 880001 is the one that appears in every live-code path the tests expect.
        // Role 1 is what TheWindowCommands switches back to after its guest-role update.
        settings.SetUserType(11);
        settings.SetLoginCode(L"880001");
        settings.SetLiveCodeRole(1);
        settings.SetCloudPlayerUID(0);
        // This flag is a static of the window class and outlives any one window, so each test
        // clears it; ChannelEventsKeepTheChannelStateAndTheObserver checks that a join sets it.
        CTembrovaleDlg::s_bJoinedOnce = false;
        sim = rtcsim::Simulator::Of(CAGEngineObject::GetEngine());
        ASSERT_NE(sim, nullptr);
        sim->SetAutoFrames(false);
        // Guests added by an earlier test would otherwise reach this test's window as users.
        for (auto uid : sim->Guests())
            sim->RemoveGuest(uid, agora::rtc::USER_OFFLINE_QUIT);
        if (sim->IsJoined())
            CAGEngineObject::GetInstance()->LeaveChannel();
        // WaitIdle lets the engine finish what the leave and the removals started. The flush then
        // delivers the resulting events while no window of this test exists yet.
        sim->WaitIdle();
        FlushEvents();
    }

    void TearDown() override
    {
        // The window is destroyed before the flush, so whatever is still queued is processed with
        // no window left to receive it.
        dialog.reset();
        FlushEvents();
        os::SetDeployFilePath("");
    }

    // Open does not show the window and does not stop TIMER_FIRST_SCENE. Tests that add their own
    // scenes kill that timer right after opening.
    void Open()
    {
        dialog = std::make_unique<CTembrovaleDlg>();
        dialog->OnInitDialog();
    }

    void Join(std::uint32_t uid = 4711)
    {
        // The join goes through the engine object, and the window sees it only through the event
        // handler; join state 2 is what every test here treats as joined.
        ASSERT_TRUE(CAGEngineObject::GetInstance()->JoinChannel(L"channel-under-test", uid));
        ASSERT_TRUE(tvtest::WaitUntil([this] { return dialog->GetJoinState() == 2; }));
    }

    // What the sign-in of the host code 880001 leaves in the settings (meeting, uid, addresses).
    void SignIn()
    {
        business server;
        acl::string error;
        // The live-code query fills the settings with what the sign-in would leave. A failed query
        // or an error text fails the test here.
        ASSERT_TRUE(server.live_code_query("880001", error));
        // Clearing Flow/flag makes the window ask for the push addresses again, as the push-flow
        // command in TheWindowCommands shows.
        CSetting::GetInstance().SetString(L"Flow", L"flag", L"");
    }

    // Opens the window, which joins the meeting's channel, and goes live.
    void GoLive()
    {
        SignIn();
        Open();
        // The window joins the meeting's channel on its own after its start, so the loop flushes
        // events on each poll until join state 2 arrives.
        ASSERT_TRUE(tvtest::WaitUntil([this] {
            FlushEvents();
            return dialog->GetJoinState() == 2;
        }));
        // s_nLastUpdateTick is a static that carries over between tests and windows; it is zeroed
        // before this update, and TheWindowCommands shows that an update sets it.
        CTembrovaleDlg::s_nLastUpdateTick = 0;
        dialog->UpdateScene();
        // Going live is only done when both flags hold. IsPublishActive alone also holds for a
        // preview push, as ClosePublishingWithoutLiveStarted shows.
        ASSERT_TRUE(tvtest::WaitUntil([this] {
            FlushEvents();
            return dialog->IsLiveStarted() && dialog->IsPublishActive();
        }));
    }

    // The calls of the close: the live-code calls and the cloud-player calls of the window,
    // without the simulated engine's own watch of the cloud players.
    std::vector<std::string> CloseCallsSince(size_t first) const
    {
        std::vector<std::string> calls;
        const auto requests = service->Requests();
        for (size_t i = first; i < requests.size(); ++i) {
            const auto& r = requests[i];
            // The simulated engine's own polling of the cloud players sends no Content-Type
            // header. Only cloud-player requests that carry one, and all live-code requests, are
            // kept.
            const bool engineWatch = r.path.find("cloud-player") != std::string::npos && !r.HasHeader("Content-Type");
            if (!engineWatch &&
                (r.path.find("/liveCode/") != std::string::npos || r.path.find("cloud-player") != std::string::npos))
                calls.push_back(r.method + " " + r.path);
        }
        return calls;
    }

    void FlushEvents()
    {
        // sim is null until SetUp has found the engine. WaitIdle comes first so that the engine's
        // callbacks have posted their events before the event loop runs.
        if (sim)
            sim->WaitIdle();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }

    std::vector<std::string> PathsRequestedSince(size_t first) const
    {
        std::vector<std::string> paths;
        // Requests returns the whole record since the service started; callers pass the size they
        // saw before an action so that only that action's calls remain.
        const auto requests = service->Requests();
        for (size_t i = first; i < requests.size(); ++i)
            paths.push_back(requests[i].method + " " + requests[i].path);
        return paths;
    }

    tvtest::WorkingFolder folder;
    tvtest::ScriptedPrompts prompts;
    std::unique_ptr<devservice::DevService> service;
    rtcsim::Simulator* sim = nullptr;
    std::unique_ptr<CTembrovaleDlg> dialog;
};

TEST_F(MainWindowTest, StartSetsTheEngineUpInTheDocumentedOrder)
{
    // ParameterLog grows for the life of the process, so only the entries added by this window's
    // start are compared.
    const size_t before = sim->ParameterLog().size();
    Open();
    EXPECT_TRUE(dialog->IsInitialized());
    const auto log = sim->ParameterLog();
    std::vector<std::string> steps;
    for (size_t i = before; i < log.size(); ++i)
        steps.push_back(log[i].key.empty() ? log[i].text.substr(0, log[i].text.find(':')) : log[i].key);
    const std::vector<std::string> expected = {"{\"rtc.dual_stream_mode\"",
                                               "rtc.video.set_remote_default_video_stream_type",
                                               "rtc.log_file",
                                               "{\"rtc.video.mute_me\"",
                                               "{\"rtc.video.capture\"",
                                               "{\"rtc.audio.mute_me\"",
                                               "{\"che.audio.loopback.recording\""};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(sim->AppId(), "app-under-test");
    EXPECT_EQ(sim->ChannelProfile(), agora::rtc::CHANNEL_PROFILE_LIVE_BROADCASTING);
    EXPECT_EQ(sim->ClientRole(), agora::rtc::CLIENT_ROLE_BROADCASTER);
    EXPECT_TRUE(sim->VideoEnabled());
    EXPECT_FALSE(sim->LastmileTestRunning());
    const auto encoder = sim->EncoderConfiguration();
    EXPECT_EQ(encoder.width, 1280);
    EXPECT_EQ(encoder.height, 720);
    EXPECT_EQ(encoder.frameRate, 24);
    EXPECT_EQ(encoder.bitrate, 1500);
    EXPECT_EQ(sim->FrameObserver(), &dialog->GetFrameObserver());
    EXPECT_EQ(CAGEngineObject::GetEventHandler().GetMsgHandlerWnd(), dialog->GetSafeHwnd());
    // Without any resize, the start itself gives the window 1281 x 724.
    EXPECT_EQ(dialog->geometry(), QRect(0, 0, 1281, 724));
    const CImageList* treeImages = dialog->GetSceneTree().GetImageList(TVSIL_NORMAL);
    ASSERT_NE(treeImages, nullptr);
    EXPECT_EQ(treeImages->GetImageCount(), 4);
    EXPECT_EQ(treeImages->GetImageSize().cx, 50);
    // Push addresses fetched for the live code, the join (meeting not paused), then the join report.
    std::vector<std::string> liveCodeCalls;
    // Counting from the service's first request picks up every call the start made, in order.
    for (const std::string& path : PathsRequestedSince(0)) {
        if (path.find("/liveCode/") != std::string::npos)
            liveCodeCalls.push_back(path);
    }
    const std::vector<std::string> expectedCalls = {"GET /meeting/nologin/liveCode/getPushflowInfo/880001/none",
                                                    "GET /meeting/nologin/liveCode/pauseMeeting/880001/0",
                                                    "GET /meeting/nologin/liveCode/joinMeeting/880001"};
    EXPECT_EQ(liveCodeCalls, expectedCalls);
}

// This test program again, as a hard link (a copy where links cannot be made) in folder with the
// skin beside it, running only the QR look-up test with expect in TV_QR_CHILD and the given
// library search path; its exit code, -1 when it did not end normally.
int RunQrLookUpInCopy(const std::string& folder, const std::string& searchPath, const char* expect)
{
    namespace fs = std::filesystem;
    // /proc/self/exe names the running program, so the child is this same test binary.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path copy = fs::path(folder) / self.filename();
    fs::create_directories(folder);
    std::error_code linkError;
    // A hard link fails across file systems. The error code makes that failure fall back to a full
    // copy instead of throwing.
    fs::create_hard_link(self, copy, linkError);
    if (linkError)
        fs::copy_file(self, copy);
    // The skin folder beside the real program is linked in next to the copy, so the window in the
    // child can load its resources.
    fs::create_directory_symlink(self.parent_path() / "skin", fs::path(folder) / "skin");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TV_QR_CHILD", expect);
    // With no search path given, LD_LIBRARY_PATH is removed altogether, so the child's loader
    // searches only its default places.
    if (searchPath.empty())
        environment.remove("LD_LIBRARY_PATH");
    else
        environment.insert("LD_LIBRARY_PATH", QString::fromStdString(searchPath));
    QProcess child;
    child.setProcessEnvironment(environment);
    // Forwarded channels put the child's test output into this process's output.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The filter runs only the QR test. The child takes its branch because TV_QR_CHILD is set in
    // its environment.
    child.start(QString::fromStdString(copy.string()),
                {"--gtest_filter=MainWindowTest.QrLibraryIsOnlyLookedForBesideTheExecutable"});
    // The child gets two minutes. A timeout or a crash gives -1, and the caller then sees a result
    // other than 0.
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}

TEST_F(MainWindowTest, QrLibraryIsOnlyLookedForBesideTheExecutable)
{
    // In the child, TV_QR_CHILD is "beside" or "search path" and decides which result the window
    // must give.
    if (const char* expect = std::getenv("TV_QR_CHILD")) {
        const bool beside = std::string(expect) == "beside";
        // What a look-up through the search path would find: the library only in the other case.
        void* searched = dlopen("libQRGenerator.so", RTLD_NOW | RTLD_LOCAL);
        EXPECT_EQ(searched != nullptr, !beside);
        Open();
        if (!beside) {
            // The loader could find the library here, yet the window must not use it.
            EXPECT_EQ(dialog->GetQrEntry(), nullptr);
            if (searched != nullptr)
                dlclose(searched);
            return;
        }
        ASSERT_NE(dialog->GetQrEntry(), nullptr);
        // A return value of 0 and the written bitmap show that the entry found beside the program
        // works.
        EXPECT_EQ(dialog->GetQrEntry()("rtmp://127.0.0.1/preview/a", folder.file("qr.bmp").c_str(), 200), 0);
        EXPECT_TRUE(tvtest::FileExists(folder.file("qr.bmp")));
        return;
    }
    tvtest::TempDir dir;
    // QR_LIBRARY_PATH is set by the build. Only the file name is kept, so the copies carry the
    // name the window looks for.
    const std::string library = std::filesystem::path(QR_LIBRARY_PATH).filename().string();
    std::filesystem::create_directories(dir.file("beside"));
    std::filesystem::copy_file(QR_LIBRARY_PATH, dir.file("beside/" + library));
    // In the first run the program copy and the library share a folder, and no search path is set.
    EXPECT_EQ(RunQrLookUpInCopy(dir.file("beside"), "", "beside"), 0) << "the library beside the program";
    std::filesystem::create_directories(dir.file("search-path"));
    std::filesystem::copy_file(QR_LIBRARY_PATH, dir.file("search-path/" + library));
    // In the second run the program copy sits in "elsewhere" and the library only in
    // "search-path", which goes to the child as LD_LIBRARY_PATH.
    EXPECT_EQ(RunQrLookUpInCopy(dir.file("elsewhere"), dir.file("search-path"), "search path"), 0)
        << "the library only on the search path";
}

TEST_F(MainWindowTest, ChannelEventsKeepTheChannelStateAndTheObserver)
{
    Open();
    Join(4711);
    EXPECT_TRUE(dialog->IsConnected());
    EXPECT_TRUE(CTembrovaleDlg::s_bJoinedOnce);
    EXPECT_EQ(CAGEngineObject::GetInstance()->GetSelfUID(), 4711u);

    const size_t paramsBefore = sim->ParameterLog().size();
    // The guest counts as arrived once the frame observer knows it, which happens on its first
    // frame. The flush then delivers the window's reactions to that frame.
    sim->AddGuest(1001, 640, 360);
    ASSERT_TRUE(tvtest::WaitUntil([this] { return dialog->GetFrameObserver().FindUser(1001) != nullptr; }));
    FlushEvents();
    bool lowStream = false;
    bool muted = false;
    const auto log = sim->ParameterLog();
    for (size_t i = paramsBefore; i < log.size(); ++i) {
        // Any parameter text that names set_remote_video_stream counts, whatever its arguments.
        // The mute must match key and text exactly, for uid 1001 only.
        lowStream |= log[i].text.find("set_remote_video_stream") != std::string::npos;
        muted |= log[i].key == "rtc.audio.mute_peer" && log[i].text == "{\"uid\":1001,\"mute\":true}";
    }
    EXPECT_TRUE(lowStream);
    EXPECT_TRUE(muted) << "a guest of a live-code sign-in is muted at its first frame";

    sim->ResizeGuest(1001, 320, 180);
    ASSERT_TRUE(tvtest::WaitUntil([this] {
        int w = 0, h = 0;
        // FindUser is not checked for null here: the guest was found above and is only removed
        // later.
        dialog->GetFrameObserver().FindUser(1001)->GetSize(&w, &h);
        return w == 320 && h == 180;
    }));

    sim->RemoveGuest(1001, agora::rtc::USER_OFFLINE_QUIT);
    // A guest that quits must leave the observer with no users at all.
    ASSERT_TRUE(tvtest::WaitUntil([this] { return !dialog->GetFrameObserver().HasUsers(); }));

    sim->LoseConnection();
    // Each connection event adds one prompt: the first after the loss, the second after the
    // restore, and a third after the leave.
    ASSERT_TRUE(tvtest::WaitUntil([this] { return !prompts.prompts.empty(); }));
    EXPECT_EQ(prompts.prompts.back().text, L"导播网络状态拥堵，连接超时，正在尝试重新连接");
    sim->RestoreConnection();
    ASSERT_TRUE(tvtest::WaitUntil([this] { return prompts.prompts.size() == 2; }));
    EXPECT_EQ(prompts.prompts.back().text, L"您已经重新连接");
    EXPECT_TRUE(dialog->IsConnected());
    CAGEngineObject::GetInstance()->LeaveChannel();
    // The leave comes from the engine object, not the window, and the window still reports it and
    // drops IsConnected.
    ASSERT_TRUE(tvtest::WaitUntil([this] { return !dialog->IsConnected(); }));
    EXPECT_EQ(prompts.prompts.back().text, L"您已经掉线");
}

TEST_F(MainWindowTest, EveryEngineEventIsHandledAndItsRecordFreed)
{
    Open();
    // The handler is called directly on this thread, one callback of each kind. Each callback must
    // turn into a record the window handles, and the flush then delivers them all.
    auto& handler = CAGEngineObject::GetEventHandler();
    const agora::rtc::AudioVolumeInfo speakers[2] = {{1, 10}, {2, 20}};
    agora::rtc::RtcStats stats;
    handler.onJoinChannelSuccess("c", 77, 1);
    handler.onRejoinChannelSuccess("c", 77, 1);
    // onError is given both a null text and a real one.
    handler.onError(17, nullptr);
    handler.onError(18, "with text");
    handler.onAudioQuality(5, 1, 2, 3);
    handler.onAudioVolumeIndication(speakers, 2, 30);
    handler.onLeaveChannel(stats);
    handler.onAudioDeviceStateChanged("device", 1, 1);
    handler.onLastmileQuality(3);
    handler.onFirstLocalVideoFrame(640, 360, 1);
    handler.onFirstRemoteVideoDecoded(5, 64, 36, 1);
    handler.onFirstRemoteVideoFrame(5, 64, 36, 1);
    handler.onUserJoined(5, 1);
    handler.onUserMuteAudio(5, true);
    handler.onUserMuteVideo(5, true);
    handler.onLocalVideoStats({});
    handler.onRemoteVideoStats({});
    handler.onCameraReady();
    handler.onConnectionLost();
    handler.onVideoDeviceStateChanged("camera", 1, 1);
    handler.onVideoStopped();
    handler.onStreamMessage(5, 1, "data", 4);
    handler.onVideoSizeChanged(5, 32, 18, 0);
    handler.onNetworkQuality(5, 1, 1);
    handler.onRtcStats(stats);
    handler.onUserOffline(5, agora::rtc::USER_OFFLINE_QUIT);
    FlushEvents();
    // The join and rejoin set join state 2, and the later onLeaveChannel call does not clear it.
    EXPECT_EQ(dialog->GetJoinState(), 2);
    // The local user takes its uid, 77, from onJoinChannelSuccess.
    EXPECT_EQ(dialog->GetFrameObserver().GetLocalUser()->uid, 77u);
    // User 5 joins, mutes and changes size, and its offline call comes last, so no users remain.
    EXPECT_FALSE(dialog->GetFrameObserver().HasUsers());
    // Records still queued when the window goes are freed too (the sanitizer build checks both).
    handler.onStreamMessage(5, 1, "late", 4);
    handler.onUserJoined(6, 1);
    dialog.reset();
    FlushEvents();
}

TEST_F(MainWindowTest, PostedSceneRequestsAreCarriedOutAndTheirRecordsFreed)
{
    Open();
    // Killing the first-scene timer keeps the add-scene dialog from opening while the posted
    // requests are handled.
    KillTimer(dialog->GetSafeHwnd(), TIMER_FIRST_SCENE);
    const HWND hwnd = dialog->GetSafeHwnd();
    ASSERT_TRUE(
        PostMessage(hwnd, WM_USER_ADD_SCENE, 0, reinterpret_cast<LPARAM>(new AddSceneRequest{L"课件🎬", 1, L""})));
    FlushEvents();
    ASSERT_TRUE(dialog->HasScene(L"课件🎬"));
    CSceneTreeCtrl& tree = dialog->GetSceneTree();
    // A scene of type 1 comes with two slot layers and a background, as
    // LayoutPresetButtonActsOnlyInCoursewareScenes also relies on.
    EXPECT_EQ(tree.GetLayerItemTexts(L"课件🎬"), (std::vector<std::wstring>{L"未命名", L"未命名", L"背景"}));

    ASSERT_TRUE(PostMessage(hwnd, WM_UPDATE_TREE, 0, reinterpret_cast<LPARAM>(new LayerItemRef{L"课件🎬", 0})));
    FlushEvents();
    // After WM_UPDATE_TREE for layer 0 of the scene, the tree lists one row fewer.
    EXPECT_EQ(tree.GetLayerItemTexts(L"课件🎬"), (std::vector<std::wstring>{L"未命名", L"背景"}));

    // Records still queued when the window goes are freed by the same routine (the sanitizer
    // build checks that each record is freed once, delivered or not).
    ASSERT_TRUE(
        PostMessage(hwnd, WM_USER_ADD_SCENE, 0, reinterpret_cast<LPARAM>(new AddSceneRequest{L"晚到", 0, L""})));
    ASSERT_TRUE(PostMessage(hwnd, WM_UPDATE_TREE, 0, reinterpret_cast<LPARAM>(new LayerItemRef{L"晚到", 0})));
    dialog.reset();
    FlushEvents();
}

TEST_F(MainWindowTest, ClosePaths)
{
    struct Case {
        const char* name;
        bool join;
        std::vector<std::string> expectedCalls;
    };
    const Case cases[] = {
        {"never joined", false, {}},
        {"joined and idle",
         true,
         {"GET /v1/projects/app-under-test/cloud-player/players",
          "GET /meeting/nologin/liveCode/pauseMeeting/880001/1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The static join flag is cleared in each case, so the second case does not inherit the
        // first one's state.
        CTembrovaleDlg::s_bJoinedOnce = false;
        Open();
        if (c.join)
            Join();
        // Only the calls made by the close are compared. A window that never joined makes none,
        // and a joined one asks for the cloud players and then pauses the meeting.
        const size_t before = service->Requests().size();
        const size_t promptsBefore = prompts.prompts.size();
        dialog->OnBnClickedButtonClose();
        EXPECT_EQ(PathsRequestedSince(before), c.expectedCalls);
        // No prompt may be added by either close path.
        EXPECT_EQ(prompts.prompts.size(), promptsBefore);
        EXPECT_FALSE(sim->IsJoined());
        // The engine's frame observer and the handler's message window are both unhooked, so
        // nothing is delivered to the closed window.
        EXPECT_EQ(sim->FrameObserver(), nullptr);
        EXPECT_EQ(CAGEngineObject::GetEventHandler().GetMsgHandlerWnd(), nullptr);
        EXPECT_EQ(dialog->result(), IDCANCEL);
        dialog.reset();
        FlushEvents();
    }
}

TEST_F(MainWindowTest, CloseAfterGoingLiveAsksFirstAndCancelKeepsTheBroadcast)
{
    GoLive();
    const size_t before = service->Requests().size();
    duitest::ModalScript script;
    // The script answers the confirmation window the close opens while live. Cancel must leave the
    // channel, the publish and the observer as they were, and make no close calls.
    script.Then([](DuiLib::WindowImplBase& confirm) { duitest::ClickNamed(confirm, L"cancelbtn"); });
    dialog->OnBnClickedButtonClose();
    EXPECT_EQ(script.Runs(), 1);
    EXPECT_TRUE(CloseCallsSince(before).empty());
    EXPECT_TRUE(sim->IsJoined());
    EXPECT_TRUE(dialog->IsPublishActive());
    EXPECT_EQ(sim->FrameObserver(), &dialog->GetFrameObserver());
}

TEST_F(MainWindowTest, CloseAfterGoingLiveConfirmedRemovesThePushAndLeaves)
{
    GoLive();
    ASSERT_FALSE(sim->PublishedUrls().empty());
    const size_t before = service->Requests().size();
    duitest::ModalScript script;
    // The confirmation is answered by picking finish_live_btn and then OK. The close then hangs up
    // the meeting, asks for the cloud players, pauses the meeting and removes every published
    // address.
    script.Then([](DuiLib::WindowImplBase& confirm) {
        duitest::ClickNamed(confirm, L"finish_live_btn");
        duitest::ClickNamed(confirm, L"okbtn");
    });
    dialog->OnBnClickedButtonClose();
    const std::vector<std::string> expected = {"GET /meeting/nologin/liveCode/hangUpMeeting/880001",
                                               "GET /v1/projects/app-under-test/cloud-player/players",
                                               "GET /meeting/nologin/liveCode/pauseMeeting/880001/1"};
    EXPECT_EQ(CloseCallsSince(before), expected);
    EXPECT_TRUE(sim->PublishedUrls().empty());
    EXPECT_FALSE(sim->IsJoined());
    EXPECT_FALSE(dialog->IsPublishActive());
    EXPECT_EQ(sim->FrameObserver(), nullptr);
}

TEST_F(MainWindowTest, ClosePublishingWithoutLiveStartedAsksForTheCloudPlayerTwice)
{
    SignIn();
    Open();
    ASSERT_TRUE(tvtest::WaitUntil([this] {
        FlushEvents();
        return dialog->GetJoinState() == 2;
    }));
    {
        // The script is ended as soon as StartLiveCode returns, because its scope closes there.
        duitest::ModalScript closesTheQrPreview;
        dialog->StartLiveCode();
    }
    ASSERT_TRUE(tvtest::WaitUntil([this] {
        FlushEvents();
        return dialog->IsPublishActive();
    }));
    // A preview push publishes without starting the live session. In this state the close asks for
    // the cloud players twice before pausing the meeting.
    EXPECT_FALSE(dialog->IsLiveStarted());
    const size_t before = service->Requests().size();
    dialog->OnBnClickedButtonClose();
    const std::vector<std::string> expected = {"GET /v1/projects/app-under-test/cloud-player/players",
                                               "GET /v1/projects/app-under-test/cloud-player/players",
                                               "GET /meeting/nologin/liveCode/pauseMeeting/880001/1"};
    EXPECT_EQ(CloseCallsSince(before), expected);
    EXPECT_FALSE(sim->IsJoined());
}

TEST_F(MainWindowTest, AltF4EndsAtOnceWithoutLeavingOrReporting)
{
    struct Route {
        const char* name;
        std::function<void(CTembrovaleDlg&)> close;
    };
    // Each route is run on a fresh, shown and joined window.
    const Route routes[] = {
        {"WM_CLOSE", [](CTembrovaleDlg& window) { window.HandleMessage(WM_CLOSE, 0, 0); }},
        {"the keys Alt+F4",
         [](CTembrovaleDlg& window) {
             QKeyEvent press(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
             // The key goes to the focused child when there is one, as a real key press would.
             QApplication::sendEvent(window.focusWidget() ? window.focusWidget() : &window, &press);
         }},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        Open();
        dialog->show();
        Join();
        const size_t before = service->Requests().size();
        route.close(*dialog);
        // Both routes hide the window with IDCANCEL at once. They send no request and keep the
        // channel joined, but the frame observer is still unhooked.
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), IDCANCEL);
        EXPECT_TRUE(PathsRequestedSince(before).empty());
        EXPECT_TRUE(sim->IsJoined());
        EXPECT_EQ(sim->FrameObserver(), nullptr);
        // The channel is left here because these routes do not leave it, and the next route or
        // test must start unjoined.
        CAGEngineObject::GetInstance()->LeaveChannel();
        dialog.reset();
        FlushEvents();
    }
}

// The crash archives go to a storage host that never answers: the close leaves the upload in
// flight at once and starts no other, and every archive stays for the next start.
TEST_F(MainWindowTest, ClosingNeverWaitsForASilentStorageHost)
{
    // The listener accepts connections and never answers them. Its port takes the place of the
    // service in UploadHost.
    devservice::SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    std::string deploy = tvtest::ReadFile(folder.file("deploy.ini"));
    const std::string upload = "UploadHost=" + service->HostPort();
    // Only the UploadHost entry changes; the other hosts in the deploy file still point at the
    // service.
    deploy.replace(deploy.find(upload), upload.size(), "UploadHost=127.0.0.1:" + std::to_string(silent.port()));
    tvtest::WriteFile(folder.file("deploy.ini"), deploy);
    std::filesystem::create_directories(folder.file("crash"));
    for (const char* archive : {"crash/a.zip", "crash/b.zip"})
        tvtest::WriteFile(folder.file(archive), "archive");

    Open();
    // The start begins one upload, which hangs on the listener. Waiting for that connection makes
    // sure the close happens while the upload is in flight.
    ASSERT_TRUE(tvtest::WaitUntil([&] { return silent.Connections() == 1; }));
    dialog->OnBnClickedButtonClose();
    EXPECT_EQ(dialog->result(), IDCANCEL);
    dialog.reset();
    // After the close and the window's destruction, the count is still one, so no second upload
    // began.
    EXPECT_EQ(silent.Connections(), 1);
    EXPECT_TRUE(tvtest::FileExists(folder.file("crash/a.zip")));
    EXPECT_TRUE(tvtest::FileExists(folder.file("crash/b.zip")));
}

TEST_F(MainWindowTest, EnterAndEscapeNeverEndTheWindow)
{
    Open();
    dialog->show();
    const size_t before = service->Requests().size();
    // Keys reach the widget with the focus first and go up to the window while unhandled.
    QWidget* const targets[] = {dialog.get(), &dialog->GetSceneTree(), &dialog->GetShareWnd()};
    for (QWidget* target : targets) {
        for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            SCOPED_TRACE(key);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            if (target == dialog.get()) {
                // Only the window's own press is checked for being left unaccepted. A child's
                // press may be taken by the child.
                EXPECT_FALSE(press.isAccepted()) << "the window leaves the key unhandled";
            }
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QApplication::sendEvent(target, &release);
            EXPECT_TRUE(dialog->isVisible());
        }
    }
    FlushEvents();
    EXPECT_TRUE(dialog->isVisible());
    // result() stays 0 until the modal run ends. A nonzero value would mean one of the keys ended
    // the window.
    EXPECT_EQ(dialog->result(), 0) << "the modal run was never ended";
    EXPECT_TRUE(PathsRequestedSince(before).empty());
}

TEST_F(MainWindowTest, TitleBarPixels)
{
    Open();
    CSetting::GetInstance().SetMeetingDesc(L"测试会议");
    CSetting::GetInstance().SetMeetingID(L"10086");
    dialog->resize(1281, 724);
    QImage image(1281, 724, QImage::Format_RGB32);
    {
        // The device context draws into the QImage and lives only inside this block, so all
        // drawing is done before any pixel is read.
        CDC dc(&image);
        dialog->DrawTitleBar(dc);
    }
    // Pixels are compared as COLORREF values, which keep red in the low byte: 0xFF901E is red
    // 0x1E, green 0x90 and blue 0xFF.
    auto at = [&](int x, int y) { return QColorToColorRef(image.pixelColor(x, y)); };
    EXPECT_EQ(at(5, 5), 0x171717u);
    EXPECT_EQ(at(150, 100), 0x323232u);        // left panel band
    EXPECT_EQ(at(1281 - 150, 100), 0x323232u); // right panel band
    // x = 1281 - 273 = 1008 lies between the left and the right panel bands.
    EXPECT_EQ(at(1281 - 273, 100), 0x171717u); // the gap between the bands
    EXPECT_EQ(at(200, 300), 0x5B5B5Bu);        // canvas frame, left side
    EXPECT_EQ(at(1281 - 10, 150), 0x5B5B5Bu);  // live frame, right side
    EXPECT_EQ(at(600, 724 - 20), 0x5B5B5Bu);   // canvas frame, bottom
    EXPECT_EQ(at(600, 300), 0x171717u);        // inside the canvas frame
    // Text is antialiased: count the pixels close to the text colour.
    auto count = [&](QRect area, COLORREF colour) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const COLORREF c = at(x, y);
                // A pixel counts when each channel is within 39 of the text colour. The bool is
                // added as 0 or 1.
                n += std::abs(GetRValue(c) - GetRValue(colour)) < 40 &&
                     std::abs(GetGValue(c) - GetGValue(colour)) < 40 && std::abs(GetBValue(c) - GetBValue(colour)) < 40;
            }
        }
        return n;
    };
    EXPECT_GT(count(QRect(20, 18, 100, 30), 0xFFFFFF), 20) << "product name";
    EXPECT_GT(count(QRect(260, 10, 300, 20), 0xFFFFFF), 20) << "meeting line";
    EXPECT_GT(count(QRect(15, 76, 40, 20), 0xFF901E), 10) << "scene caption";
    EXPECT_GT(count(QRect(1281 - 253, 76, 60, 20), 0xFF901E), 10) << "live caption";
}

} // namespace

namespace {

TEST_F(MainWindowTest, AMinimisedWindowShowsItsIconCentred)
{
    Open();
    dialog->resize(1281, 724);
    dialog->show();
    dialog->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(dialog->isMinimized());
    QImage shot(dialog->size(), QImage::Format_RGB32);
    // DrawWindowBackground alone renders what the window itself paints, without its children.
    dialog->render(&shot, QPoint(), QRegion(), QWidget::DrawWindowBackground); // the window's own painting
    const QImage icon = dialog->windowIcon().pixmap(32, 32).toImage();
    // The icon is centred with rounding up: (1281 - 32 + 1) / 2 = 625 and (724 - 32 + 1) / 2 =
    // 346.
    const QRect centre((1281 - 32 + 1) / 2, (724 - 32 + 1) / 2, 32, 32);
    int same = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            same += icon.pixelColor(x, y).alpha() == 255 &&
                    shot.pixelColor(centre.x() + x, centre.y() + y) == icon.pixelColor(x, y);
    EXPECT_GT(same, 200) << "the icon's opaque pixels at the centre";
    // The top-left pixel has the system face colour, so no title bar was drawn over the minimised
    // window.
    EXPECT_EQ(shot.pixelColor(5, 5), ColorRefToQColor(GetSysColor(COLOR_3DFACE))) << "no title bar";
}

TEST_F(MainWindowTest, LayoutPresetButtonActsOnlyInCoursewareScenes)
{
    // Where each preset puts the two picture-in-picture slots of a 1280x720 picture (A tagged
    // 2121, B tagged 2122) and the aspect modes it gives them. Preset 0 starts a pixel further
    // up and left than the others.
    struct Placement {
        RECT a;
        RECT b;
        int modeA;
        int modeB;
    };
    const Placement presets[4] = {
        {MakeRect(44, 117, 364, 356), MakeRect(395, 117, 1235, 590), ASPECT_4_3, ASPECT_16_9},
        {MakeRect(63, 119, 443, 403), MakeRect(477, 119, 1217, 668), ASPECT_4_3, ASPECT_4_3},
        {MakeRect(45, 119, 365, 299), MakeRect(395, 119, 1235, 592), ASPECT_16_9, ASPECT_16_9},
        {MakeRect(64, 119, 444, 332), MakeRect(477, 119, 1217, 673), ASPECT_16_9, ASPECT_4_3},
    };
    Open();
    CShareWnd& canvas = dialog->GetShareWnd();
    // PixelRect maps a layer's normalised rectangle onto a 1280 x 720 picture, so the expected
    // pixel rectangles above hold whatever size the canvas has.
    const auto region = [&canvas](int layer) {
        RECT out{};
        canvas.PixelRect(MakeRect(0, 0, 1280, 720), &canvas.GetLayers()[layer].rect, &out, -1);
        return out;
    };
    // The preset counter is a static, so it is set before the plain scene to show that a switch
    // there leaves it unchanged.
    CTembrovaleDlg::s_nPresetCounter = 1;
    dialog->AddScene(L"plain", 0, L"");
    const NormalizedRect slot{0.5, 0.5, 0.25, 0.25};
    // A layer tagged A in a plain scene shows that the tag alone does not let the preset move a
    // layer.
    ASSERT_TRUE(canvas.AddPlaceholderLayer(&slot, ASPECT_FREE, kSlotTagA));
    dialog->SwitchLayoutPreset(); // the panel does not even show its button here
    EXPECT_EQ(CTembrovaleDlg::s_nPresetCounter, 1);
    EXPECT_EQ(canvas.GetLayers()[0].rect, slot);
    EXPECT_EQ(canvas.GetLayers()[0].aspectMode, ASPECT_FREE);

    // A courseware scene starts with preset 0; the panel's button then goes 1, 2, 3, 0, 1.
    dialog->AddScene(L"courseware", 1, L"");
    ASSERT_EQ(canvas.GetLayers()[1].slotTag, kSlotTagA);
    ASSERT_EQ(canvas.GetLayers()[0].slotTag, kSlotTagB);
    CDuiControlerPanel* panel = dialog->GetControlerPanel();
    ASSERT_NE(panel, nullptr);
    // The panel is shown so that the click below reaches its button.
    panel->ShowWindow(true, false);
    const auto expectPlaced = [&](int preset) {
        SCOPED_TRACE(preset);
        EXPECT_EQ(region(1), presets[preset].a);
        EXPECT_EQ(region(0), presets[preset].b);
        EXPECT_EQ(canvas.GetLayers()[1].aspectMode, presets[preset].modeA);
        EXPECT_EQ(canvas.GetLayers()[0].aspectMode, presets[preset].modeB);
        EXPECT_EQ(canvas.GetLayers()[2].rect, (NormalizedRect{0, 0, 1, 1})) << "the background stays";
    };
    expectPlaced(0);
    // Each click moves to the next preset, and after preset 3 the count wraps back to 0.
    for (const int preset : {1, 2, 3, 0, 1}) {
        ASSERT_TRUE(duitest::ClickNamed(*panel, L"qiehuanButton"));
        expectPlaced(preset);
    }
}

using DuiLib::CComboUI;
using DuiLib::CControlUI;
using DuiLib::CEditUI;
using DuiLib::COptionUI;
using DuiLib::CPaintManagerUI;

TEST_F(MainWindowTest, WithoutACachedSceneTheFirstSceneTimerOpensTheAddSceneDialog)
{
    // The name counter is a static, so it is set before the start to fix the proposed name.
    CTembrovaleDlg::SceneNameCounter = 1;
    Open();
    // The window stays hidden right after the start and is shown only when the timer opens the
    // add-scene dialog.
    EXPECT_FALSE(dialog->isVisible());
    CDuiAddSceneDialog* addScene = dialog->GetAddSceneDialog();
    ASSERT_NE(addScene, nullptr);
    ASSERT_FALSE(addScene->GetWidget()->isVisible());
    ASSERT_TRUE(tvtest::WaitUntil([addScene] { return addScene->GetWidget()->isVisible(); }));
    EXPECT_TRUE(dialog->isVisible());
    CPaintManagerUI& controls = addScene->GetPaintManager();
    EXPECT_EQ(controls.FindControl(L"scene_edit")->GetText(), L"场景-1");
    EXPECT_FALSE(controls.FindControl(L"template_layout")->IsVisible()) << "no template is stored";
    // Opening the dialog used name 1 and moved the counter on to 2.
    EXPECT_EQ(CTembrovaleDlg::SceneNameCounter, 2);
}

TEST_F(MainWindowTest, TheAddSceneButtonSkipsTakenNamesAndThenCountsOneOn)
{
    Open();
    KillTimer(dialog->GetSafeHwnd(), TIMER_FIRST_SCENE); // the scenes below are the director's
    dialog->AddScene(L"场景-1", 0, L"");
    dialog->AddScene(L"场景-3", 0, L"");
    // Saving a template gives the dialog one template to offer, so its template row shows in both
    // presses.
    ASSERT_TRUE(dialog->SaveTemplate(L"模板甲", false));
    CTembrovaleDlg::SceneNameCounter = 1;
    CDuiAddSceneDialog* addScene = dialog->GetAddSceneDialog();
    ASSERT_NE(addScene, nullptr);
    CPaintManagerUI& controls = addScene->GetPaintManager();
    struct Press {
        std::wstring proposed;
        int counterAfter;
    };
    // 场景-1 is taken, so 2; then 3 is taken, so 4.
    for (const Press& press : {Press{L"场景-2", 3}, Press{L"场景-4", 5}}) {
        // The add-scene button is pressed through the command message, as a click on it would
        // send.
        dialog->HandleMessage(WM_COMMAND, IDC_BTN_ADD_SCENE, 0);
        EXPECT_TRUE(addScene->GetWidget()->isVisible());
        EXPECT_EQ(controls.FindControl(L"scene_edit")->GetText(), press.proposed);
        EXPECT_EQ(CTembrovaleDlg::SceneNameCounter, press.counterAfter);
        EXPECT_TRUE(controls.FindControl(L"template_layout")->IsVisible());
        EXPECT_EQ(static_cast<CComboUI*>(controls.FindControl(L"template_combo"))->GetCount(), 1);
    }
}

TEST_F(MainWindowTest, TheGuestButtonHidesOnlyWhenTheLastGuestLeaves)
{
    Open();
    Join();
    CDuiControlerPanel* panel = dialog->GetControlerPanel();
    ASSERT_NE(panel, nullptr);
    CControlUI* guestButton = panel->GetPaintManager().FindControl(L"guestButton");
    ASSERT_NE(guestButton, nullptr);
    // The button is hidden first, so finding it visible below proves the guests showed it.
    guestButton->SetVisible(false);
    CVideoFrameObserver& observer = dialog->GetFrameObserver();
    sim->AddGuest(1001, 64, 36);
    sim->AddGuest(1002, 64, 36);
    ASSERT_TRUE(tvtest::WaitUntil([&] {
        FlushEvents();
        return observer.FindUser(1001) != nullptr && observer.FindUser(1002) != nullptr;
    }));
    EXPECT_TRUE(guestButton->IsVisible());
    sim->RemoveGuest(1001, agora::rtc::USER_OFFLINE_QUIT);
    ASSERT_TRUE(tvtest::WaitUntil([&] {
        FlushEvents();
        return observer.FindUser(1001) == nullptr;
    }));
    EXPECT_TRUE(guestButton->IsVisible()) << "1002 is still there";
    // The reason is DROPPED instead of QUIT here, and it hides the button just the same once no
    // user remains.
    sim->RemoveGuest(1002, agora::rtc::USER_OFFLINE_DROPPED);
    ASSERT_TRUE(tvtest::WaitUntil([&] {
        FlushEvents();
        return !observer.HasUsers();
    }));
    EXPECT_FALSE(guestButton->IsVisible());
}

// The labels of the remote-user dialog's rows, top first.
std::vector<std::wstring> OfferedUsers(CDuiRemoteUserDialog& users)
{
    std::vector<std::wstring> labels;
    DuiLib::CListUI* list = users.GetUserList();
    for (int i = 0; i < list->GetCount(); ++i)
        labels.push_back(users.GetPaintManager().FindSubControlByName(list->GetItemAt(i), L"user_name")->GetText());
    return labels;
}

// Clicks the row of the remote-user dialog, then OK (then cancel, should OK leave it open).
void ChooseUser(CDuiRemoteUserDialog& users, int row)
{
    duitest::Click(users.GetPaintManager().FindSubControlByName(users.GetUserList()->GetItemAt(row), L"user_name"));
    duitest::ClickNamed(users, L"okbtn");
    // If OK leaves the dialog's modal run going, cancel ends it, so the script step never leaves a
    // modal window open.
    if (users.IsModalRunning())
        duitest::ClickNamed(users, L"cancelbtn");
}

TEST_F(MainWindowTest, TheRemoteUserDialogOffersTheLocalStreamLastAndOnlyForANewLayer)
{
    Open();
    KillTimer(dialog->GetSafeHwnd(), TIMER_FIRST_SCENE);
    Join(4711);
    dialog->AddScene(L"场景", 0, L"");
    CVideoFrameObserver& observer = dialog->GetFrameObserver();
    // The observer is filled directly, without the engine: 1001 has a display name, and 1002 has
    // its name cleared.
    observer.AddUser(1001, 64, 36);
    observer.FindUser(1001)->displayName = L"嘉宾甲";
    observer.AddUser(1002, 64, 36);
    observer.FindUser(1002)->displayName.clear();
    observer.SetLocalUser(4711, 64, 36); // the director's own stream

    std::vector<std::wstring> offered;
    {
        duitest::ModalScript script;
        script.Then([&](DuiLib::WindowImplBase& window) {
            auto& users = dynamic_cast<CDuiRemoteUserDialog&>(window);
            offered = OfferedUsers(users);
            ChooseUser(users, 2);
        });
        dialog->OnBnClickedBtnGuest();
    }
    // The guest without a name is offered as 用户 followed by its uid, and the local stream comes
    // last as 本地流 followed by its uid. Row 2 therefore picks the local stream.
    EXPECT_EQ(offered, (std::vector<std::wstring>{L"嘉宾甲", L"用户1002", L"本地流4711"}));
    EXPECT_EQ(dialog->GetSceneTree().GetLayerItemTexts(L"场景"), std::vector<std::wstring>{L"本地流4711"});

    {
        duitest::ModalScript script;
        script.Then([&](DuiLib::WindowImplBase& window) {
            auto& users = dynamic_cast<CDuiRemoteUserDialog&>(window);
            offered = OfferedUsers(users);
            ChooseUser(users, 0);
        });
        dialog->GetSceneTree().SelectLayerItem(L"场景", 0);
        dialog->OnReplaceWithRemoteUser();
    }
    // When replacing a layer, the local stream is not offered. Row 0 puts guest 1001 into the
    // layer.
    EXPECT_EQ(offered, (std::vector<std::wstring>{L"嘉宾甲", L"用户1002"}));
    EXPECT_EQ(dialog->GetSceneTree().GetLayerItemTexts(L"场景"), std::vector<std::wstring>{L"远程用户:嘉宾甲"});
    EXPECT_EQ(dialog->GetShareWnd().GetLayers()[0].uid, 1001u);
}

TEST_F(MainWindowTest, ACancelledTextDialogAddsNothingAConfirmedOneAddsTheCaption)
{
    Open();
    KillTimer(dialog->GetSafeHwnd(), TIMER_FIRST_SCENE);
    dialog->AddScene(L"场景", 0, L"");
    CShareWnd& canvas = dialog->GetShareWnd();
    // Runs the text dialog of the window: types text, then clicks button.
    const auto addText = [this](const wchar_t* text, const wchar_t* button) {
        duitest::ModalScript script;
        script.Then([text, button](DuiLib::WindowImplBase& window) {
            // The text is typed before the click in both runs, so the cancelled run shows that
            // closing drops typed text.
            static_cast<CEditUI*>(window.GetPaintManager().FindControl(L"text_content_edit"))->SetText(text);
            duitest::ClickNamed(window, button);
        });
        dialog->AddText();
        EXPECT_EQ(script.Runs(), 1);
    };
    addText(L"不要", L"closebtn");
    EXPECT_EQ(canvas.GetLayerCount(), 0);
    EXPECT_TRUE(dialog->GetSceneTree().GetLayerItemTexts(L"场景").empty());

    addText(L"欢迎收看", L"ok_btn");
    ASSERT_EQ(canvas.GetLayerCount(), 1);
    EXPECT_EQ(canvas.GetLayers()[0].type, LAYER_TEXT);
    ASSERT_NE(canvas.GetLayers()[0].text, nullptr);
    EXPECT_EQ(canvas.GetLayers()[0].text->text, L"欢迎收看");
    EXPECT_EQ(dialog->GetSceneTree().GetLayerItemTexts(L"场景"), std::vector<std::wstring>{L"文字"});
    CTemplateManager& store = CTemplateManager::GetInstance();
    // Load(true) reads the cache file from disk, so the count shows that the caption was stored
    // and not only drawn.
    ASSERT_TRUE(store.Load(true));
    ASSERT_EQ(store.GetCacheScenes().count(L"场景"), 1u);
    EXPECT_EQ(store.GetCacheScenes().at(L"场景")->count, 1) << "the caption is in the cache file";
}

TEST_F(MainWindowTest, TheVideoDialogsTimerUnselectsTheRebroadcastOptionItsClickSelected)
{
    Open();
    CDuiControlerPanel* panel = dialog->GetControlerPanel();
    ASSERT_NE(panel, nullptr);
    panel->ShowWindow(true, false);
    panel->ShowRebroadcastOption(true);
    auto* option = static_cast<COptionUI*>(panel->GetPaintManager().FindControl(L"rebroadcastOption"));
    ASSERT_FALSE(option->IsSelected());
    ASSERT_TRUE(duitest::ClickNamed(*panel, L"rebroadcastOption")); // opens the video dialog
    EXPECT_TRUE(option->IsSelected()) << "the option selects itself after the click";
    // The click selects the option, and later the video dialog's timer clears it; the wait allows
    // for that delay.
    EXPECT_TRUE(tvtest::WaitUntil([option] { return !option->IsSelected(); }));
}

// The window's command map, id by id: each command must reach its own handler. The layer
// commands act on layer L2 of a scene of five placeholder layers L0 to L4, chosen in the tree and
// on the canvas.
class MainWindowCommandTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Open();
        // The first-scene timer is killed so that only the scenes each test adds exist.
        KillTimer(dialog->GetSafeHwnd(), TIMER_FIRST_SCENE);
        dialog->resize(1281, 724);
        dialog->show();
        FlushEvents();
    }

    void Command(UINT id) { dialog->HandleMessage(WM_COMMAND, id, 0); }

    void FiveLayerScene(const std::wstring& name)
    {
        dialog->AddScene(name, 0, L"");
        // Layers go in from L4 down to L0. The names the tests read back start with L0 at index 0,
        // so each insert lands at the front. The tree's rows are added in the same order so that
        // tree and canvas match.
        for (int i = 4; i >= 0; --i) {
            LayerData layer = EmptyLayer();
            layer.type = LAYER_PLACEHOLDER;
            layer.visible = 1;
            layer.rect = {0.1, 0.1, 0.2, 0.2};
            SetLayerName(layer, L"L" + std::to_wstring(i));
            ASSERT_TRUE(dialog->GetShareWnd().InsertLayer(LayerHolder(layer)));
            dialog->GetSceneCommands().AddItem(L"L" + std::to_wstring(i), false);
        }
        // Layer 2 is chosen both in the tree and on the canvas, since the commands act on the
        // chosen layer.
        dialog->GetSceneTree().SelectLayerItem(name, 2);
        dialog->GetShareWnd().SelectLayer(2);
    }

    std::vector<std::wstring> LayerNames()
    {
        std::vector<std::wstring> names;
        for (int i = 0; i < dialog->GetShareWnd().GetLayerCount(); ++i)
            names.push_back(GetLayerName(dialog->GetShareWnd().GetLayers()[i]));
        return names;
    }
};

TEST_F(MainWindowCommandTest, TheLayerCommandsReorderAndDelete)
{
    const std::vector<std::pair<UINT, std::vector<std::wstring>>> rows = {
        {32781, {L"L2", L"L0", L"L1", L"L3", L"L4"}}, // to the top
        {40030, {L"L0", L"L1", L"L3", L"L4", L"L2"}}, // to the bottom
        {32782, {L"L0", L"L2", L"L1", L"L3", L"L4"}}, // up
        {32783, {L"L0", L"L1", L"L3", L"L2", L"L4"}}, // down
        {32784, {L"L0", L"L1", L"L3", L"L4"}},        // delete
    };
    for (const auto& [id, order] : rows) {
        SCOPED_TRACE(id);
        // Each command gets its own scene, named after the command id, so every row starts from L0
        // to L4 with L2 chosen.
        const std::wstring scene = std::to_wstring(id);
        FiveLayerScene(scene);
        Command(id);
        EXPECT_EQ(LayerNames(), order);
        EXPECT_EQ(dialog->GetSceneTree().GetLayerItemTexts(scene), order);
    }
}

TEST_F(MainWindowCommandTest, TheLayerCommandsChangeTheChosenLayer)
{
    CVideoFrameObserver& observer = dialog->GetFrameObserver();
    observer.AddUser(8, 320, 180);
    observer.AddUser(9, 320, 180);
    observer.FindUser(9)->displayName = L"嘉宾乙";
    FiveLayerScene(L"S");
    CShareWnd& canvas = dialog->GetShareWnd();
    const LayerData& l2 = canvas.GetLayers()[2];
    // Making layer 2 a user layer of user 8 gives the size commands a native size to work from.
    canvas.GetLayers()[2].type = LAYER_RTC_USER; // user 8's 320x180 picture is its native size
    canvas.GetLayers()[2].uid = 8;

    Command(32779); // match the canvas
    EXPECT_EQ(l2.rect, (NormalizedRect{0, 0, 1, 1}));
    Command(32780); // reset the size
    const RECT client = canvas.GetClientRect();
    // Resetting the size puts the layer at the top-left at its native 320 x 180 pixels, expressed
    // as fractions of the canvas's client size.
    EXPECT_EQ(l2.rect, (NormalizedRect{0, 0, 320.0 / RectWidth(client), 180.0 / RectHeight(client)}));
    Command(40018); // keep the aspect
    EXPECT_EQ(l2.keepAspect, 1);
    for (const auto& [id, mode] :
         {std::pair<UINT, int>{40021, ASPECT_4_3}, {40020, ASPECT_16_9}, {40019, ASPECT_FREE}}) {
        Command(id);
        EXPECT_EQ(l2.aspectMode, mode) << id;
    }
    prompts.files = {L"a.png", L"b.png"};
    Command(40014); // replace with pictures
    // The multiple-selection mark at the end of the recorded filter shows that this command asks
    // for several pictures. ID_SHARE_IMAGE below asks without it.
    EXPECT_EQ(prompts.filters.back(), L"All Format(*.bmp,*.jpg,*.png)|*.bmp;*.jpg;*.png| (multiple)");
    EXPECT_EQ(l2.type, LAYER_SLIDESHOW);
    EXPECT_EQ(dialog->GetSceneTree().GetLayerItemTexts(L"S")[2], L"图片");
    {
        duitest::ModalScript script;
        script.Then([](DuiLib::WindowImplBase& window) {
            auto& users = dynamic_cast<CDuiRemoteUserDialog&>(window);
            // User 8 has no display name and is offered under its uid. Row 1 picks user 9, 嘉宾乙.
            ASSERT_EQ(OfferedUsers(users), (std::vector<std::wstring>{L"用户8", L"嘉宾乙"}));
            ChooseUser(users, 1);
        });
        Command(40022); // replace with a channel user
    }
    EXPECT_EQ(l2.type, LAYER_RTC_USER);
    EXPECT_EQ(l2.uid, 9u);
    EXPECT_EQ(dialog->GetSceneTree().GetLayerItemTexts(L"S"),
              (std::vector<std::wstring>{L"L0", L"L1", L"远程用户:嘉宾乙", L"L3", L"L4"}));
}

TEST_F(MainWindowCommandTest, TheWindowCommands)
{
    Join(4711);
    dialog->GetFrameObserver().SetLocalUser(4711, 64, 36);
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString(folder.file("p.png"))));
    dialog->AddScene(L"S", 0, L"");
    // Which modal windows ran, by kind; each is closed at once.
    std::vector<std::string> modals;
    // Each call queues runs script steps. Each step records what kind of modal window ran and
    // closes it with IDCANCEL.
    const auto recordModals = [&modals](duitest::ModalScript& script, int runs) {
        for (int i = 0; i < runs; ++i)
            script.Then([&modals](DuiLib::WindowImplBase& window) {
                if (auto* users = dynamic_cast<CDuiRemoteUserDialog*>(&window)) {
                    const std::vector<std::wstring> offered = OfferedUsers(*users);
                    // The add-user dialog offers the local stream last and the replace dialog does
                    // not, which is how the two are told apart.
                    modals.push_back(!offered.empty() && offered.back() == L"本地流4711" ? "add user" : "replace user");
                } else if (dynamic_cast<CDuiSaveTemplateDialog*>(&window) != nullptr) {
                    modals.push_back("save template");
                } else if (dynamic_cast<CDuiManageTemplateDialog*>(&window) != nullptr) {
                    modals.push_back("manage templates");
                } else {
                    modals.push_back("other");
                }
                window.Close(IDCANCEL);
            });
    };

    Command(IDC_BUTTON_MIN);
    EXPECT_TRUE(dialog->isMinimized());
    dialog->showNormal();

    CTembrovaleDlg::SceneNameCounter = 7;
    Command(IDC_BTN_ADD_SCENE);
    EXPECT_TRUE(dialog->GetAddSceneDialog()->GetWidget()->isVisible());
    EXPECT_EQ(CTembrovaleDlg::SceneNameCounter, 8);

    // With role 2 the update does not push, so the meeting is not started. The role is put back to
    // 1 right after.
    CSetting::GetInstance().SetLiveCodeRole(2); // a guest's update: no push, so the meeting stays off
    CTembrovaleDlg::s_nLastUpdateTick = 0;
    Command(IDC_BTN_UPDATE_SCENE);
    EXPECT_NE(CTembrovaleDlg::s_nLastUpdateTick, 0u);
    CSetting::GetInstance().SetLiveCodeRole(1);

    size_t before = service->Requests().size();
    Command(IDC_BTN_STOP_LIVE);
    // Stopping the live session ends with a pause of the meeting, even though the window never
    // went live.
    EXPECT_EQ(CloseCallsSince(before).back(), "GET /meeting/nologin/liveCode/pauseMeeting/880001/1");

    bool menuShown = false;
    // For menuShown to be true after Command returns, the timer must fire inside the menu's run.
    // It then closes the popup, which lets Command return.
    QTimer::singleShot(50, [&menuShown] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            menuShown = true;
            popup->close();
        }
    });
    Command(IDC_BTN_TEMPLATE);
    EXPECT_TRUE(menuShown);

    CSetting::GetInstance().SetString(L"Flow", L"flag", L""); // the addresses are asked for again
    before = service->Requests().size();
    Command(IDC_BTN_PUSHFLOW_INFO);
    EXPECT_EQ(PathsRequestedSince(before),
              std::vector<std::string>{"GET /meeting/nologin/liveCode/getPushflowInfo/880001/none"});

    prompts.files = {os::Utf8ToWide(folder.file("p.png"))};
    Command(ID_SHARE_IMAGE);
    EXPECT_EQ(prompts.filters.back(), L"All Format(*.bmp,*.jpg,*.png)|*.bmp;*.jpg;*.png|");
    EXPECT_EQ(dialog->GetSceneTree().GetLayerItemTexts(L"S"), std::vector<std::wstring>{L"图片"});

    {
        duitest::ModalScript script;
        recordModals(script, 3);
        Command(IDC_BTN_GUEST);
        Command(ID_SAVE_AS_TEMPLATE);
        Command(ID_MANAGE_TEMPLATE);
    }
    // Three steps were queued for the three commands, and each command opened its own kind of
    // modal window, in this order.
    EXPECT_EQ(modals, (std::vector<std::string>{"add user", "save template", "manage templates"}));

    // The tree's scene menu names the scene to delete.
    dialog->AddScene(L"待删", 0, L"");
    CSceneTreeCtrl& tree = dialog->GetSceneTree();
    QTimer::singleShot(50, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    const RECT row = tree.GetItemRect(tree.GetRootItem(0));
    // A right click on the top scene's row selects that scene. The timer closes the scene menu the
    // click opens.
    scenetest::Click(tree.viewport(), Qt::RightButton, QPoint(100, (row.top + row.bottom) / 2));
    ASSERT_EQ(tree.GetSelectedSceneName(), L"待删");
    Command(ID_DELETE_SCENE);
    // With the scene removed, S is the top row again, and the canvas no longer has the removed
    // scene.
    EXPECT_EQ(tree.GetItemText(tree.GetRootItem(0)), L"S");
    EXPECT_FALSE(dialog->GetShareWnd().HasScene(L"待删"));

    Command(IDC_BUTTON_CLOSE);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), IDCANCEL);
    EXPECT_FALSE(sim->IsJoined());
}

// Records the union of the regions a widget is asked to paint.
class PaintRecorder : public QObject {
public:
    QRegion painted;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every paint request's region is added, so several small repaints together can still
        // cover the point checked.
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(MainWindowTest, AddingASceneRepaintsTheTitleThatNamesIt)
{
    Open();
    dialog->show();
    FlushEvents();
    PaintRecorder recorder;
    dialog->installEventFilter(&recorder);
    dialog->AddScene(L"第二场", 0, L"");
    FlushEvents();
    dialog->removeEventFilter(&recorder);
    // The point (300, 80) lies in the title that names the current scene, so it must have been
    // repainted after the new scene was added.
    EXPECT_TRUE(recorder.painted.contains(QPoint(300, 80))) << "the title still names the previous scene";
}

TEST_F(MainWindowTest, TheTemplateMenuOffersBothTemplateCommandsInItsOwnFont)
{
    Open();
    dialog->show();
    LOGFONT font{};
    std::vector<UINT> commands;
    QTimer::singleShot(50, [&] {
        // The menu holds Command in its own run, so it is inspected from this timer while it is
        // open, and then closed.
        auto* popup = qobject_cast<CPopupMenuWnd*>(QApplication::activePopupWidget());
        if (popup == nullptr)
            return;
        if (auto* menu = dynamic_cast<CMenuXP*>(popup->Menu())) {
            font = menu->MenuFont().LogFont();
            for (int i = 0; i < menu->GetMenuItemCount(); ++i)
                commands.push_back(menu->GetItem(i)->id);
        }
        popup->close();
    });
    dialog->OnBnClickedBtnTemplate();
    EXPECT_EQ(font.lfHeight, 15);
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
    EXPECT_EQ(font.lfFaceName, std::wstring(L"幼圆"));
    EXPECT_EQ(commands, (std::vector<UINT>{ID_SAVE_AS_TEMPLATE, ID_MANAGE_TEMPLATE}));
}

// Each of the three actions must both hide the save-as popup and clear the canvas's chosen layer.
TEST_F(MainWindowTest, APressOnTheWindowOrLeavingTheApplicationHidesTheSaveAsPopupAndClearsTheSelection)
{
    Open();
    dialog->resize(1281, 724);
    dialog->show();
    dialog->AddScene(L"场景", 0, L"");
    ASSERT_TRUE(dialog->GetShareWnd().AddSlideshowLayer({L"a.png"}));
    ASSERT_NE(dialog->GetSaveAsWindow(), nullptr);
    QWidget* popup = dialog->GetSaveAsWindow()->GetPopup()->GetWidget();
    // The three actions are a press on the dragging band, a press in the gap between the panel
    // bands at x 1008, and the application going inactive.
    const std::function<void()> hides[] = {
        [this] { scenetest::Mouse(dialog.get(), QEvent::MouseButtonPress, Qt::LeftButton, QPoint(600, 30)); },
        [this] { scenetest::Mouse(dialog.get(), QEvent::MouseButtonPress, Qt::LeftButton, QPoint(1281 - 273, 300)); },
        [] { emit qApp->applicationStateChanged(Qt::ApplicationInactive); },
    };
    for (size_t i = 0; i < std::size(hides); ++i) {
        SCOPED_TRACE(i);
        dialog->GetSaveAsWindow()->ShowPopup(true);
        dialog->GetShareWnd().SelectLayer(0);
        ASSERT_TRUE(popup->isVisible());
        hides[i]();
        // A release follows every action so that no press stays open into the next case.
        scenetest::Mouse(dialog.get(), QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(600, 30));
        EXPECT_FALSE(popup->isVisible());
        EXPECT_EQ(dialog->GetShareWnd().GetSelectedLayer(), -1);
    }
    dialog->GetSaveAsWindow()->ShowPopup(true);
    // Activation is the opposite event, and the popup must stay visible after it.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(popup->isVisible()) << "activation leaves the popup alone";
}

// The self-drawn frame shows the resize arrows over its edges and corners, as the platform does
// for the parts the hit test names; a child window entered from an edge shows its own cursor.
TEST_F(MainWindowTest, TheFrameShowsTheResizeCursorsOverItsEdges)
{
    Open();
    dialog->resize(1281, 724);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QWindow* window = dialog->windowHandle();
    const struct {
        const char* what;
        QPoint at;
        // The points are in the window's coordinates. Edges are one or two pixels from the border,
        // and corners are six pixels in.
        Qt::CursorShape shape;
    } cases[] = {
        {"left edge", {1, 80}, Qt::SizeHorCursor},
        {"right edge", {1279, 400}, Qt::SizeHorCursor},
        {"top edge", {600, 2}, Qt::SizeVerCursor},
        {"bottom edge", {600, 722}, Qt::SizeVerCursor},
        {"top-left corner", {6, 6}, Qt::SizeFDiagCursor},
        {"top-right corner", {1274, 6}, Qt::SizeBDiagCursor},
        {"bottom-right corner", {1274, 717}, Qt::SizeFDiagCursor},
        {"the band that drags the window", {600, 30}, Qt::ArrowCursor},
        {"back on an edge", {1279, 400}, Qt::SizeHorCursor},
    };
    for (const auto& c : cases) {
        QTest::mouseMove(window, c.at);
        EXPECT_EQ(window->cursor().shape(), c.shape) << c.what;
    }
    // Moving straight from an edge into the scene tree must not leave the resize arrow on the
    // window or on the tree.
    QTest::mouseMove(window, QPoint(1, 80));
    QTest::mouseMove(window, QPoint(100, 300)); // straight into the scene tree
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(dialog->GetSceneTree().cursor().shape(), Qt::ArrowCursor);
}

TEST_F(MainWindowTest, LayoutPlacesTheCanvasTheTreeAndThePanelAfterTheStartOnly)
{
    dialog = std::make_unique<CTembrovaleDlg>();
    dialog->show();
    dialog->resize(1600, 904);
    FlushEvents();
    // Before OnInitDialog, resizing the window does not give the tree its layout geometry.
    EXPECT_NE(dialog->GetSceneTree().geometry(), QRect(0, 114, 200, 790)) << "no layout before the start";
    dialog->OnInitDialog();
    dialog->resize(1600, 904);
    FlushEvents();
    EXPECT_EQ(dialog->GetSceneTree().geometry(), QRect(0, 114, 200, 790));
    // At 1600 x 904 the canvas is 1600 - 480 = 1120 wide and 630 high, and the panel starts at 114
    // + 630 = 744.
    EXPECT_EQ(dialog->GetShareWnd().geometry(), QRect(201, 114, 1120, 630));
    ASSERT_NE(dialog->GetControlerPanel(), nullptr);
    EXPECT_EQ(dialog->GetControlerPanel()->GetWidget()->geometry(), QRect(201, 744, 1120, 140))
        << "the controller panel sits under the canvas";
}

// The rows of the scene tree each time the tree is resized.
class TreeRowsAtResize : public QObject {
public:
    explicit TreeRowsAtResize(CSceneTreeCtrl& tree) : tree_(tree) { tree_.installEventFilter(this); }
    ~TreeRowsAtResize() override { tree_.removeEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        // Each resize records whether the tree already had a scene row at that moment.
        if (event->type() == QEvent::Resize)
            rows.push_back(tree_.GetRootItem(0) != nullptr);
        // Returning false lets the resize go on to the tree unchanged.
        return false;
    }

    std::vector<bool> rows; // whether a scene row was there at each resize

private:
    CSceneTreeCtrl& tree_;
};

// The window is laid out before the cached scenes come back into the tree and the canvas.
TEST_F(MainWindowTest, TheStartLaysTheWindowOutBeforeRestoringTheCachedScenes)
{
    // The cache file holds one scene, named "cached", which the start brings back into the tree.
    tvtest::WriteFile(folder.file("cache_template.xml"),
                      "<?xml version=\"1.0\"?>\n<Template><Scene name=\"cached\">"
                      "<Frame x=\"0.1\" y=\"0.1\" width=\"0.5\" height=\"0.5\" type=\"7\"/></Scene></Template>");
    dialog = std::make_unique<CTembrovaleDlg>();
    dialog->show();
    TreeRowsAtResize seen(dialog->GetSceneTree());
    dialog->OnInitDialog();
    ASSERT_FALSE(seen.rows.empty());
    // The first resize has to come while the tree is still empty, so layout runs before the cached
    // scene is restored.
    EXPECT_FALSE(seen.rows.front()) << "laid out after the cached scene came back";
    ASSERT_NE(dialog->GetSceneTree().GetRootItem(0), nullptr);
    EXPECT_EQ(dialog->GetSceneTree().GetItemText(dialog->GetSceneTree().GetRootItem(0)), L"cached");
}

// A layer hidden with its eye is stored with enable="0". After a start from the cache and in a
// scene made from a template, its row shows the closed eye and the canvas does not draw it; one
// click on the eye shows the layer and opens the eye, the next hides both again.
TEST_F(MainWindowTest, AStoredHiddenLayerComesBackWithAClosedEyeAndOneClickShowsIt)
{
    QImage red(16, 9, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(folder.file("red.png"))));
    // Top first: a hidden red picture over the whole canvas, a shown frame in a corner.
    const std::string frames = "<Frame x=\"0\" y=\"0\" width=\"1\" height=\"1\" type=\"8\" enable=\"0\" name=\"red\">" +
                               folder.file("red.png") +
                               ";</Frame><Frame x=\"0\" y=\"0\" width=\"0.1\" height=\"0.1\" type=\"-1\" "
                               "enable=\"1\" name=\"frame\"></Frame>";
    // The same frames go into the cache file, restored at the start, and into the template file,
    // used for the scene 乙 below.
    for (const auto& [file, scene] :
         {std::pair<const char*, const char*>{"cache_template.xml", "cached"}, {"template.xml", "模板"}})
        tvtest::WriteFile(folder.file(file), std::string("<?xml version=\"1.0\"?>\n<Template><Scene name=\"") + scene +
                                                 "\">" + frames + "</Scene></Template>");
    dialog = std::make_unique<CTembrovaleDlg>();
    dialog->resize(1281, 724);
    dialog->show();
    dialog->OnInitDialog();
    FlushEvents();
    CSceneTreeCtrl& tree = dialog->GetSceneTree();
    CShareWnd& canvas = dialog->GetShareWnd();
    const auto sceneRow = [&tree](const std::wstring& scene) {
        for (int i = 0; tree.GetRootItem(i) != nullptr; ++i)
            if (tree.GetItemText(tree.GetRootItem(i)) == scene)
                return tree.GetRootItem(i);
        // A scene that is not in the tree gives a null item.
        return HTREEITEM{};
    };
    // The eye of the picture's row, the picture's flag and whether the canvas draws it.
    const auto picture = [&](const std::wstring& scene, bool shown) {
        SCOPED_TRACE(QString::fromStdWString(scene).toStdString());
        ASSERT_EQ(canvas.GetCurrentSceneName(), scene);
        const HTREEITEM row = tree.GetChildItem(sceneRow(scene), 0);
        ASSERT_NE(tree.GetRecord(row), nullptr);
        EXPECT_EQ(tree.GetRecord(row)->visible, shown ? 1 : 0);
        // The second row, the frame, stays shown throughout. Only the picture's eye changes.
        EXPECT_EQ(tree.GetRecord(tree.GetChildItem(sceneRow(scene), 1))->visible, 1);
        EXPECT_EQ(canvas.GetLayers()[0].visible, shown ? 1 : 0);
        const QImage drawn = canvas.grab().toImage();
        // The red picture covers the whole canvas, so a red centre pixel shows that the canvas
        // draws it.
        EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2) == QColor(Qt::red), shown);
    };
    const auto clickEye = [&](const std::wstring& scene) {
        const RECT r = tree.GetItemRect(tree.GetChildItem(sceneRow(scene), 0));
        // The click lands at x 25 on the picture's row, the point the tests use as the eye.
        scenetest::Click(tree.viewport(), Qt::LeftButton, QPoint(25, (r.top + r.bottom) / 2));
        FlushEvents();
    };

    picture(L"cached", false);
    clickEye(L"cached");
    picture(L"cached", true);
    clickEye(L"cached");
    picture(L"cached", false);

    // Scene type 2 with the template 模板 builds the scene from template.xml, and the stored hidden
    // flag must carry over there too.
    dialog->AddScene(L"乙", 2, L"模板");
    FlushEvents();
    picture(L"乙", false);
    clickEye(L"乙");
    picture(L"乙", true);
}

} // namespace
