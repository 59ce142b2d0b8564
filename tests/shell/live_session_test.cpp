// The live session of the main window against the service stand-in on 127.0.0.1 and the
// simulated engine: going live, the push results, the preview push with its QR code, stopping,
// the rebroadcast through a cloud player.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/setting.h"
#include "platform/net/url.h"
#include "platform/os/codepage.h"
#include "platform/os/deploy.h"
#include "platform/rtcsdk/simulator.h"
#include "platform/ui/window.h"
#include "protocol/business.h"
#include "rtc/ag_engine_object.h"
#include "rtc/engine_events.h"
#include "scene/share_wnd.h"
#include "shell/app_version.h"
#include "shell/dialogs/controler_panel.h"
#include "shell/dialogs/dui_message_box.h"
#include "shell/dialogs/qrcode_preview_dialog.h"
#include "shell/tembrovale_dlg.h"
#include "tests/platform/duilib/dui_driver.h"
#include "tests/shell/live_fixtures.h"
#include "tests/shell/shell_fixtures.h"
#include "tools/devservice/dev_service.h"
#include "tools/devservice/sample_data.h"

using namespace DuiLib;
using livetest::DeliverEngineEvents;
using livetest::WaitForPushAnswer;

namespace {

const std::string kCalls = "/meeting/nologin/liveCode/";
// The service's answer to a live-code call it refuses with message.
devservice::ScriptedReply Refusal(const std::string& message)
{
    return {
        200, "application/json;charset=UTF-8", R"({"resultCode":0,"resultMsg":")" + message + R"(","data":null})", {}};
}

class LiveSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CPaintManagerUI::SetResourcePath(L"");
        ASSERT_TRUE(service.Start());
        livetest::UseDeployFile(folder.file("deploy.ini"), service, "live-app",
                                "StatisticsIntervalMs=0\nPublishDelayMs=10\nCloudPlayerPollMs=20\n");
        SetLogFile(folder.file("live.log").c_str());
        livetest::SignInAsHost(service);
        service.ClearRequests();
    }
    void TearDown() override { livetest::ResetEngine(L"live-app"); }

    // The paths the service saw since the last call, in order, without the simulated engine's
    // questions to the cloud-player list and the frame observer's name look-ups of guests.
    std::vector<std::string> TakePaths()
    {
        std::vector<std::string> paths;
        for (const auto& request : service.Requests()) {
            const bool watch =
                request.path == "/v1/projects/live-app/cloud-player/players" && !request.HasHeader("Content-Type");
            const bool nameLookUp = request.path.rfind("/meeting/user/agoraUser/", 0) == 0;
            if (watch || nameLookUp)
                continue;
            paths.push_back(request.method + " " + request.path);
        }
        service.ClearRequests();
        return paths;
    }

    // A push-result event as the engine's event handler posts it, handled by the window.
    static void PushResult(CTembrovaleDlg& dlg, int eventId, const std::string& url, int error)
    {
        auto* record = new StreamPublishEvent;
        record->url.reset(new char[url.size() + 1]);
        std::copy(url.c_str(), url.c_str() + url.size() + 1, record->url.get());
        record->error = error;
        dlg.HandleMessage(EngineEventMessage(eventId), reinterpret_cast<WPARAM>(record), error);
    }

    // The window after its start, joined to the channel, with the service's log cleared.
    void Start(CTembrovaleDlg& dlg)
    {
        dlg.OnInitDialog();
        ASSERT_TRUE(duitest::WaitFor([&] {
            DeliverEngineEvents();
            return dlg.GetJoinState() == 2;
        }));
        TakePaths();
    }

    static std::string Flow(const wchar_t* key)
    {
        return os::WideToAnsi(CSetting::GetInstance().GetString(L"Flow", key));
    }

    tvtest::WorkingFolder folder;
    tvtest::ScriptedPrompts prompts;
    devservice::DevService service{livetest::ServiceOptions("live", "bGl2ZTpsaXZl")};
};

TEST_F(LiveSessionTest, StopWhileNotJoinedOnlyHidesTheGuestButton)
{
    CSetting::GetInstance().SetMeetingID(L""); // no channel to join: the start's join fails
    CTembrovaleDlg dlg;
    dlg.OnInitDialog();
    DeliverEngineEvents();
    ASSERT_EQ(dlg.GetJoinState(), 0);
    CDuiControlerPanel* panel = dlg.GetControlerPanel();
    ASSERT_NE(panel, nullptr);
    CPaintManagerUI& controls = panel->GetPaintManager();
    panel->ShowGuestButton(true);
    panel->SetLiveState();
    TakePaths();
    dlg.OnBnClickedBtnStopLive();
    EXPECT_FALSE(controls.FindControl(L"guestButton")->IsVisible());
    EXPECT_TRUE(controls.FindControl(L"update_scene_btn")->IsVisible()) << "the panel is not set idle";
    EXPECT_FALSE(controls.FindControl(L"stat_live_btn")->IsVisible());
    EXPECT_EQ(dlg.GetJoinState(), 0);
    EXPECT_TRUE(TakePaths().empty());
}

TEST_F(LiveSessionTest, RebroadcastReplacesTheCloudPlayerAndFollowsItsUidInTheChannel)
{
    CTembrovaleDlg dlg;
    dlg.OnInitDialog();
    DeliverEngineEvents();
    ASSERT_EQ(dlg.GetJoinState(), 2);
    CDuiControlerPanel* panel = dlg.GetControlerPanel();
    ASSERT_NE(panel, nullptr);
    auto* option = static_cast<COptionUI*>(panel->GetPaintManager().FindControl(L"rebroadcastOption"));
    EXPECT_TRUE(option->IsVisible());
    TakePaths();

    const std::string players = "/cn/v1/projects/live-app/cloud-player/players";
    dlg.StartRebroadcast(L"rtmp://media.example/live/first");
    EXPECT_EQ(TakePaths(), (std::vector<std::string>{"GET /v1/projects/live-app/cloud-player/players",
                                                     "GET " + kCalls + "getAgoraUserId/880001", "POST " + players}));
    const int firstUid = CSetting::GetInstance().GetCloudPlayerUID();
    EXPECT_GT(firstUid, 0);
    EXPECT_NE(firstUid, CSetting::GetInstance().GetAgoraUserID());
    EXPECT_EQ(panel->GetRebroadcastUrl(), "rtmp://media.example/live/first");
    EXPECT_TRUE(duitest::WaitFor([&] {
        DeliverEngineEvents();
        return option->IsSelected();
    }));

    dlg.StartRebroadcast(L"rtmp://media.example/live/second");
    std::string firstId;
    {
        std::lock_guard<std::mutex> lock(service.stateMutex());
        ASSERT_EQ(service.players().size(), 1u);
        const auto body = nlohmann::json::parse(service.players()[0].body);
        EXPECT_EQ(body["player"]["streamUrl"], "rtmp://media.example/live/second");
        EXPECT_EQ(body["player"]["channelName"], os::WideToUtf8(CSetting::GetInstance().GetMeetingID()));
        EXPECT_EQ(body["player"]["token"], "");
        EXPECT_EQ(body["player"]["uid"], std::to_string(CSetting::GetInstance().GetCloudPlayerUID()));
    }
    EXPECT_EQ(TakePaths(), (std::vector<std::string>{"GET /v1/projects/live-app/cloud-player/players",
                                                     "DELETE " + players + "/player-1",
                                                     "GET " + kCalls + "getAgoraUserId/880001", "POST " + players}));
    EXPECT_NE(CSetting::GetInstance().GetCloudPlayerUID(), firstUid);
    EXPECT_FALSE(option->IsSelected()); // until the new player's uid joins
    EXPECT_TRUE(duitest::WaitFor([&] {
        DeliverEngineEvents();
        return option->IsSelected();
    }));

    dlg.StopRebroadcast("rtmp://media.example/live/second");
    EXPECT_EQ(rtcsim::Simulator::Of(CAGEngineObject::GetEngine())->RemovedInjectUrls().back(),
              "rtmp://media.example/live/second");
    EXPECT_TRUE(duitest::WaitFor([&] {
        DeliverEngineEvents();
        return !option->IsSelected();
    }));
    EXPECT_EQ(TakePaths(), (std::vector<std::string>{"GET /v1/projects/live-app/cloud-player/players",
                                                     "DELETE " + players + "/player-2"}));
}

TEST_F(LiveSessionTest, ScriptedSessionFromGoingLiveToStop)
{
    std::filesystem::create_directories(folder.file("tempimage")); // as the start makes it
    CTembrovaleDlg dlg;
    Start(dlg);
    rtcsim::Simulator* engine = rtcsim::Simulator::Of(CAGEngineObject::GetEngine());
    const auto isStorage = [](const std::string& path) {
        return path == "POST /" || path.rfind("POST /lifecycle/", 0) == 0 ||
               path.rfind("POST /deleteAfterDays/", 0) == 0 || path.rfind("GET /public/", 0) == 0;
    };
    // The paths without the background's upload, which the canvas makes for every update.
    const auto serverPaths = [&] {
        std::vector<std::string> paths;
        for (const std::string& path : TakePaths())
            if (!isStorage(path))
                paths.push_back(path);
        return paths;
    };

    // Going live from the controller panel: the join was asked for at the start, so only the
    // meeting is reported as not paused before the scene update asks for the push.
    CDuiControlerPanel* panel = dlg.GetControlerPanel();
    ASSERT_NE(panel, nullptr);
    panel->ShowWindow(true, false);
    CTembrovaleDlg::s_nLastUpdateTick = 0;
    ASSERT_TRUE(duitest::ClickNamed(*panel, L"stat_live_btn"));
    EXPECT_FALSE(panel->GetPaintManager().FindControl(L"stat_live_btn")->IsVisible());
    EXPECT_TRUE(panel->GetPaintManager().FindControl(L"update_scene_btn")->IsVisible());
    EXPECT_FALSE(dlg.IsPublishReady());
    // Past the repeat guard, a host's update is still held back while the push request waits.
    CTembrovaleDlg::s_nLastUpdateTick = 0;
    dlg.UpdateScene();
    EXPECT_EQ(service.RequestsTo("/").size(), 1u) << "one background upload, the first update's";
    EXPECT_EQ(serverPaths(), (std::vector<std::string>{"GET " + kCalls + "pauseMeeting/880001/0"}));

    ASSERT_TRUE(WaitForPushAnswer(dlg));
    EXPECT_TRUE(dlg.IsPublishActive());
    EXPECT_TRUE(dlg.GetShareWnd().IsPublishing());
    EXPECT_TRUE(dlg.IsLiveStarted());
    EXPECT_EQ(engine->PublishedUrls(), std::vector<std::string>{Flow(L"rtmpPublishUrl")});
    // The playback draws into the live window (no handle: libVLC would open a window of its own).
    EXPECT_EQ(GetWindowObject(GetWindowHandle(dlg.GetLiveWindow())), dlg.GetLiveWindow());
    const auto reports = service.RequestsTo(kCalls + "reportLogger");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Param("reportType"), "pushflow_success");
    EXPECT_EQ(reports[0].Param("content"), "succeed");
    EXPECT_EQ(serverPaths(),
              (std::vector<std::string>{"GET " + kCalls + "reportLogger", "GET " + kCalls + "startMeeting/880001",
                                        "GET " + kCalls + "startPushflow/880001"}));

    CTembrovaleDlg::s_nLastUpdateTick = 0;
    ASSERT_TRUE(duitest::ClickNamed(*panel, L"update_scene_btn")); // publishing: only the layout
    EXPECT_TRUE(dlg.IsPublishReady());
    dlg.OnPublishStream(); // asks for no push while publishing, so no answer is awaited
    EXPECT_TRUE(dlg.IsPublishReady());
    ASSERT_TRUE(duitest::ClickNamed(*panel, L"cut_point"));
    EXPECT_EQ(serverPaths(), std::vector<std::string>{"GET " + kCalls + "cutPoint/880001/begin"});

    dlg.OnBnClickedBtnStopLive();
    EXPECT_FALSE(dlg.IsPublishActive());
    EXPECT_FALSE(dlg.GetShareWnd().IsPublishing());
    EXPECT_EQ(dlg.GetJoinState(), 2);
    EXPECT_EQ(serverPaths(), (std::vector<std::string>{"GET /v1/projects/live-app/cloud-player/players",
                                                       "GET " + kCalls + "pauseMeeting/880001/1"}));
    DeliverEngineEvents();
    EXPECT_TRUE(engine->PublishedUrls().empty());
    EXPECT_EQ(serverPaths(), (std::vector<std::string>{"GET " + kCalls + "stopPushflow/880001"}));
    EXPECT_TRUE(prompts.prompts.empty());
}

TEST_F(LiveSessionTest, PushErrorsAreShownUnlessPublishingAndAlwaysReported)
{
    struct Case {
        int error;
        bool publishing;
        std::wstring shown; // "" when no box
    };
    const std::vector<Case> cases = {
        {1, false, L"推流失败，推流失败"},        {2, false, L"推流失败，推流参数错误"},
        {10, false, L"推流失败，推流超时未成功"}, {19, false, L"推流失败，推流地址已经在推流"},
        {3, false, L"推流失败，原因未知"},        {19, true, L""},
    };
    CTembrovaleDlg dlg;
    Start(dlg);
    rtcsim::Simulator* engine = rtcsim::Simulator::Of(CAGEngineObject::GetEngine());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        prompts.prompts.clear();
        if (c.publishing) {
            // The push runs; the engine then reports an error for its address.
            CTembrovaleDlg::s_nLastUpdateTick = 0;
            dlg.UpdateScene();
            ASSERT_TRUE(WaitForPushAnswer(dlg));
            ASSERT_TRUE(dlg.GetShareWnd().IsPublishing());
            service.ClearRequests();
            PushResult(dlg, EID_STREAM_PUBLISHED, Flow(L"rtmpPublishUrl"), c.error);
        } else {
            // The engine answers the scene update's push request with the error.
            service.ClearRequests();
            engine->ForceNextPublishResult(c.error);
            CTembrovaleDlg::s_nLastUpdateTick = 0;
            dlg.UpdateScene();
            ASSERT_TRUE(WaitForPushAnswer(dlg));
            EXPECT_FALSE(dlg.IsPublishActive());
        }
        EXPECT_TRUE(dlg.IsPublishReady());
        ASSERT_EQ(prompts.prompts.size(), c.shown.empty() ? 0u : 1u);
        if (!c.shown.empty()) {
            EXPECT_EQ(prompts.prompts[0].text, c.shown);
            EXPECT_EQ(prompts.prompts[0].caption, L"错误");
        }
        const auto reports = service.RequestsTo(kCalls + "reportLogger");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].Param("reportType"), "pushflow_fail");
        EXPECT_EQ(reports[0].Param("content"), "pushlish stream is failed , error code : " + std::to_string(c.error));
    }
}

TEST_F(LiveSessionTest, AStartOfTheMeetingTheServerRefusesIsShownAndTheMeetingIsNotLive)
{
    CTembrovaleDlg dlg;
    Start(dlg);
    service.Script("GET", kCalls + "startMeeting/880001", Refusal("会议已结束"));
    CTembrovaleDlg::s_nLastUpdateTick = 0;
    dlg.UpdateScene();
    ASSERT_TRUE(WaitForPushAnswer(dlg));
    EXPECT_TRUE(dlg.IsPublishActive()); // the push itself went through
    EXPECT_FALSE(dlg.IsLiveStarted());
    ASSERT_EQ(prompts.prompts.size(), 1u);
    EXPECT_EQ(prompts.prompts[0].text, L"会议已结束");
    EXPECT_EQ(prompts.prompts[0].caption, std::wstring(kProductName));
    EXPECT_EQ(prompts.prompts[0].type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(service.RequestsTo(kCalls + "startPushflow/880001").size(), 1u) << "the start of the push is reported";
}

TEST_F(LiveSessionTest, TheStopReportsTheLeaveOfAHostWithLoginType11)
{
    struct Case {
        const char* name;
        int loginType;
        int role;
        bool refused;
        bool reported;
    };
    const Case cases[] = {
        {"host, login type 11", 11, 1, false, true},
        {"refused", 11, 1, true, true},
        {"the sign-in's own settings (no login type)", 0, 1, false, false},
        {"guest", 11, 2, false, false},
    };
    CTembrovaleDlg dlg;
    Start(dlg);
    CSetting& settings = CSetting::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.SetInt(L"Common", L"LoginType", c.loginType);
        settings.SetLiveCodeRole(c.role);
        service.ClearScripts();
        if (c.refused)
            service.Script("GET", kCalls + "leaveMeeting/880001", Refusal("会议不存在"));
        std::wstring title;
        std::wstring message;
        duitest::ModalScript script;
        script.Then([&](WindowImplBase& window) {
            if (dynamic_cast<CDuiMessageBox*>(&window) != nullptr) {
                title = window.GetPaintManager().FindControl(L"title_label")->GetText();
                message = window.GetPaintManager().FindControl(L"msg_label")->GetText();
            }
            duitest::ClickNamed(window, L"ok_btn");
        });
        TakePaths();
        dlg.OnBnClickedBtnStopLive();
        std::vector<std::string> expected;
        if (c.reported)
            expected.push_back("GET " + kCalls + "leaveMeeting/880001");
        expected.push_back("GET " + kCalls + "pauseMeeting/880001/1");
        EXPECT_EQ(TakePaths(), expected);
        EXPECT_EQ(script.Runs(), c.refused ? 1 : 0);
        if (c.refused) {
            EXPECT_EQ(title, L"退出会议");
            EXPECT_EQ(message, L"会议不存在");
        }
    }
}

TEST_F(LiveSessionTest, EveryUpdateMutesTheDirectorsOwnCameraAndMicrophone)
{
    CTembrovaleDlg dlg;
    Start(dlg);
    rtcsim::Simulator* engine = rtcsim::Simulator::Of(CAGEngineObject::GetEngine());
    // The director's own streams as the engine's parameters since `first` set them, and the
    // engine's layout and push requests, in order.
    const auto stepsSince = [engine](size_t first) {
        std::vector<std::string> steps;
        const auto log = engine->ParameterLog();
        for (size_t i = first; i < log.size(); ++i) {
            if (log[i].kind == "call")
                steps.push_back(log[i].key);
            for (const char* stream : {"video", "audio"}) {
                const std::string key = std::string("\"rtc.") + stream + ".mute_me\":";
                const size_t at = log[i].text.find(key);
                if (at != std::string::npos)
                    steps.push_back(stream + std::string(log[i].text.compare(at + key.size(), 4, "true") == 0
                                                             ? " muted"
                                                             : " sent"));
            }
        }
        return steps;
    };
    // The host: the update that asks for the push and the one that only replaces the layout; the
    // streams are muted before the engine is asked for anything.
    const std::vector<std::vector<std::string>> hostSteps = {
        {"video muted", "audio muted", "setLiveTranscoding", "addPublishStreamUrl"},
        {"video muted", "audio muted", "setLiveTranscoding"},
    };
    for (const std::vector<std::string>& expected : hostSteps) {
        SCOPED_TRACE(expected.size());
        const size_t before = engine->ParameterLog().size();
        CTembrovaleDlg::s_nLastUpdateTick = 0;
        dlg.UpdateScene();
        EXPECT_EQ(stepsSince(before), expected);
        ASSERT_TRUE(WaitForPushAnswer(dlg));
    }
    ASSERT_TRUE(dlg.GetShareWnd().IsPublishing());
    // A guest of the live code: muted as well, with nothing composed or pushed.
    agora::rtc::LiveTranscoding marker;
    marker.width = 320;
    marker.height = 180;
    CAGEngineObject::GetEngine()->setLiveTranscoding(marker);
    CSetting::GetInstance().SetLiveCodeRole(2);
    const size_t before = engine->ParameterLog().size();
    CTembrovaleDlg::s_nLastUpdateTick = 0;
    dlg.UpdateScene();
    EXPECT_EQ(stepsSince(before), (std::vector<std::string>{"video muted", "audio muted"}));
    DeliverEngineEvents();
    EXPECT_EQ(engine->Transcoding().layout.width, 320);
    EXPECT_EQ(engine->PublishedUrls(), std::vector<std::string>{Flow(L"rtmpPublishUrl")});
}

TEST_F(LiveSessionTest, AnEmptyPushAddressEndsTheRequestAtOnce)
{
    CTembrovaleDlg dlg;
    Start(dlg);
    CSetting::GetInstance().SetString(L"Flow", L"rtmpPublishUrl", L"");
    CTembrovaleDlg::s_nLastUpdateTick = 0;
    dlg.UpdateScene();
    EXPECT_TRUE(dlg.IsPublishReady()); // a later update asks again
    ASSERT_EQ(prompts.prompts.size(), 1u);
    EXPECT_EQ(prompts.prompts[0].text, L"推流失败，推流参数错误");
    ASSERT_EQ(service.RequestsTo(kCalls + "reportLogger").size(), 1u);
    EXPECT_EQ(service.RequestsTo(kCalls + "reportLogger")[0].Param("reportType"), "pushflow_fail");
}

TEST_F(LiveSessionTest, APushTheEngineRefusesAtOnceEndsTheRequest)
{
    CTembrovaleDlg dlg;
    Start(dlg);
    rtcsim::Simulator* engine = rtcsim::Simulator::Of(CAGEngineObject::GetEngine());
    engine->RefuseNextPublish(agora::rtc::ERR_NOT_READY);
    CTembrovaleDlg::s_nLastUpdateTick = 0;
    dlg.UpdateScene();
    EXPECT_TRUE(dlg.IsPublishReady()); // no answer will come: a later update asks again
    ASSERT_EQ(prompts.prompts.size(), 1u);
    EXPECT_EQ(prompts.prompts[0].text, L"推流失败，推流参数错误");
    const auto reports = service.RequestsTo(kCalls + "reportLogger");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Param("reportType"), "pushflow_fail");
    EXPECT_TRUE(engine->PublishedUrls().empty());
}

// An address the code page cannot hold (here with an emoji, which GBK lacks) is refused whole,
// with an ERROR record that shows it masked, and goes the way of a refused request: never is it
// sent with a '?' in place of the character, which would name another stream. The rows run in
// order on one window: a push that succeeds in one row is running in the next.
TEST_F(LiveSessionTest, AnAddressTheCodePageCannotHoldIsRefusedWholeNeverSentChanged)
{
    std::filesystem::create_directories(folder.file("tempimage")); // the background is uploaded
    const std::wstring unholdable = L"\U0001F389";
    // The window keeps the live push address the server gives at its start, here one the code
    // page cannot hold; everything else reads the settings, set back to usable addresses below.
    const devservice::SampleAddresses sample =
        devservice::SampleAddressesOf(*devservice::FindMeetingByCode("880001"), 0); // no RTMP server
    const nlohmann::json flow = {{"rtmpPublishUrl", sample.rtmpPublishUrl + os::WideToUtf8(unholdable)},
                                 {"rtmpPlayUrl", sample.rtmpPlayUrl},
                                 {"hlsPlayUrl", sample.hlsPlayUrl},
                                 {"testRtmpPublishUrl", sample.testRtmpPublishUrl},
                                 {"testRtmpPlayUrl", sample.testRtmpPlayUrl}};
    service.Script(
        "GET", kCalls + "getPushflowInfo/880001/none",
        {200, "application/json;charset=UTF-8", nlohmann::json{{"resultCode", 1}, {"data", flow}}.dump(), {}});
    CTembrovaleDlg dlg;
    Start(dlg);
    rtcsim::Simulator* engine = rtcsim::Simulator::Of(CAGEngineObject::GetEngine());
    CSetting& settings = CSetting::GetInstance();
    const std::wstring livePush = os::Utf8ToWide(sample.rtmpPublishUrl);
    const std::wstring previewPush = os::Utf8ToWide(sample.testRtmpPublishUrl);
    const std::wstring server = settings.GetServer();
    const std::vector<std::pair<const wchar_t*, std::wstring>> usable = {
        {L"rtmpPublishUrl", livePush},
        {L"testRtmpPublishUrl", previewPush},
        {L"rtmpPlayUrl", os::Utf8ToWide(sample.rtmpPlayUrl)},
        {L"testRtmpPlayUrl", os::Utf8ToWide(sample.testRtmpPlayUrl)},
    };
    // The [Flow] address of that key with the emoji after it.
    const auto spoil = [&](const wchar_t* key) {
        settings.SetString(L"Flow", key, settings.GetString(L"Flow", key) + unholdable);
    };
    const auto masked = [](const std::string& address) { return net::MaskPushAddress(address); };
    const auto update = [&] {
        CTembrovaleDlg::s_nLastUpdateTick = 0;
        dlg.UpdateScene();
    };
    const std::string pushFailed = "推流失败，推流参数错误";
    struct Case {
        const char* name;
        std::function<void()> act;
        std::string record; // the start of the ERROR record
        std::string box;    // the one message box, or ""
        bool layoutPicture; // whether the last layout has a background picture
    };
    // A Server setting that is no host[:port]: the cloud player's uid would be asked of another
    // path of the server ("/?/…", "/x/…") or of no server, and a player made without it.
    const auto serverRow = [&](const char* name, const std::wstring& setting, const std::string& shown) {
        return Case{name,
                    [&, setting] {
                        settings.SetServer(setting);
                        dlg.StartRebroadcast(L"rtmp://media.example/live/stream");
                    },
                    "ERROR:uid lookup of the cloud player refused: the Server setting \"" + shown +
                        "\" is not a host[:port]",
                    "", true};
    };
    const std::string host = service.HostPort();
    const std::wstring spaced = L"127.0.0.1: " + std::to_wstring(service.port());
    const Case cases[] = {
        {"live push",
         [&] {
             spoil(L"rtmpPublishUrl");
             update();
         },
         "ERROR:push request refused: the address " + masked(sample.rtmpPublishUrl), pushFailed, true},
        {"preview push, started and stopped",
         [&] {
             spoil(L"testRtmpPublishUrl");
             duitest::ModalScript closesTheQrPreview;
             dlg.StartLiveCode();
             dlg.StartLiveCode();
         },
         "ERROR:end of the preview push refused: the address " + masked(sample.testRtmpPublishUrl), pushFailed, true},
        // The preview itself runs: only its code is not made.
        {"QR code",
         [&] {
             spoil(L"testRtmpPlayUrl");
             {
                 duitest::ModalScript closesTheQrPreview;
                 dlg.StartLiveCode();
             }
             ASSERT_TRUE(WaitForPushAnswer(dlg));
             dlg.StartLiveCode();
             ASSERT_TRUE(duitest::WaitFor([&] {
                 DeliverEngineEvents();
                 return !dlg.GetShareWnd().IsPublishing();
             }));
         },
         "ERROR:QR code refused: the address " + masked(sample.testRtmpPlayUrl), "", true},
        {"rebroadcast", [&] { dlg.StartRebroadcast(L"rtmp://media.example/live/" + unholdable); },
         "ERROR:rebroadcast refused: the address rtmp://media.example/live/***", "", true},
        serverRow("server of the rebroadcast: a character GBK lacks", server + unholdable, host + "?"),
        serverRow("server of the rebroadcast: '?'", server + L"?", host + "?***"),
        serverRow("server of the rebroadcast: a path", server + L"/x", host + "/***"),
        serverRow("server of the rebroadcast: a query", server + L"?a=1", host + "?***"),
        serverRow("server of the rebroadcast: a space", spaced, os::WideToUtf8(spaced)),
        serverRow("server of the rebroadcast: an empty port", L"127.0.0.1:", "127.0.0.1:"),
        // The live push runs; only its playback does not.
        {"playback of the live push",
         [&] {
             spoil(L"rtmpPlayUrl");
             update();
         },
         "ERROR:playback of the pushed stream refused: the address " + masked(sample.rtmpPlayUrl), "", true},
        {"background picture of the layout",
         [&] {
             const std::string deploy = tvtest::ReadFile(folder.file("deploy.ini"));
             const std::string base = "PublicBase=http://" + service.HostPort() + "/public";
             ASSERT_NE(deploy.find(base), std::string::npos);
             tvtest::WriteFile(folder.file("deploy.ini"), deploy.substr(0, deploy.find(base)) + base +
                                                              os::WideToUtf8(unholdable) +
                                                              deploy.substr(deploy.find(base) + base.size()));
             update();
         },
         // Masked before the emoji is shown as '?', so the '?' is not taken for a query.
         "ERROR:background picture of the layout refused: the address http://" + service.HostPort() +
             "/public?/livepng/",
         "", false},
        // The address the window took at its start: the running push is left as it is.
        {"end of the live push", [&] { dlg.OnBnClickedBtnStopLive(); },
         "ERROR:end of the live push refused: the address " + masked(sample.rtmpPublishUrl), "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [key, address] : usable)
            settings.SetString(L"Flow", key, address);
        settings.SetServer(server);
        prompts.prompts.clear();
        TakePaths();
        c.act();
        ASSERT_TRUE(WaitForPushAnswer(dlg));
        const std::string log = tvtest::ReadFile(folder.file("live.log"));
        EXPECT_NE(log.find(c.record), std::string::npos) << c.record;
        for (const std::string& url : engine->PublishedUrls())
            EXPECT_TRUE(url == os::WideToUtf8(livePush) || url == os::WideToUtf8(previewPush)) << url;
        ASSERT_EQ(prompts.prompts.size(), c.box.empty() ? 0u : 1u);
        if (!c.box.empty()) {
            EXPECT_EQ(os::WideToUtf8(prompts.prompts[0].text), c.box);
        }
        for (const std::string& path : TakePaths()) {
            EXPECT_FALSE(path.rfind("POST ", 0) == 0 && path.find("cloud-player") != std::string::npos) << path;
            EXPECT_EQ(path.find("getAgoraUserId"), std::string::npos) << path;
            EXPECT_NE(path, "GET /") << "a request to the server at another address";
        }
        EXPECT_EQ(engine->Transcoding().hasBackground, c.layoutPicture);
    }
    // The live push of a usable address runs on: its end was refused rather than sent changed.
    EXPECT_EQ(engine->PublishedUrls(), std::vector<std::string>{os::WideToUtf8(livePush)});
}

TEST_F(LiveSessionTest, PreviewPushShowsAFreshQrCodeAndStartsNoMeeting)
{
    CTembrovaleDlg dlg;
    Start(dlg);
    const std::string bitmap = os::WideToUtf8(QrPreviewBitmapPath());
    tvtest::WriteFile(bitmap, "the code of an earlier address");
    bool qrShown = false;
    duitest::ModalScript script;
    script.Then([&](WindowImplBase& window) {
        qrShown = dynamic_cast<CDuiQrcodePreviewDialog*>(&window) != nullptr;
        // Without the QR library no code is written, and the old one is gone: the preview shows
        // no square to scan.
        EXPECT_FALSE(tvtest::FileExists(bitmap));
        EXPECT_FALSE(window.GetPaintManager().FindControl(L"qrcode_image")->IsVisible());
        EXPECT_TRUE(window.GetPaintManager().FindControl(L"qrcode_missing")->IsVisible());
        duitest::ClickNamed(window, L"closebtn");
    });

    dlg.StartLiveCode();
    EXPECT_TRUE(qrShown);
    EXPECT_TRUE(dlg.IsPreviewPush());
    ASSERT_TRUE(WaitForPushAnswer(dlg));
    rtcsim::Simulator* engine = rtcsim::Simulator::Of(CAGEngineObject::GetEngine());
    EXPECT_EQ(engine->PublishedUrls(), std::vector<std::string>{Flow(L"testRtmpPublishUrl")});
    EXPECT_TRUE(dlg.IsPublishActive());
    EXPECT_FALSE(dlg.IsLiveStarted());
    EXPECT_TRUE(service.RequestsTo(kCalls + "startMeeting/880001").empty());
    EXPECT_EQ(service.RequestsTo(kCalls + "startPushflow/880001").size(), 1u);
    const std::string log = tvtest::ReadFile(folder.file("live.log"));
    EXPECT_NE(log.find(os::WideToAnsi(L"预览地址推流成功:rtmp://127.0.0.1:0/preview/***")), std::string::npos);
    EXPECT_EQ(log.find("devsign"), std::string::npos); // no stream key in the log

    // A late end of some other push leaves the running one alone.
    PushResult(dlg, EID_STREAM_UNPUBLISHED, Flow(L"rtmpPublishUrl"), 0);
    EXPECT_TRUE(dlg.IsPublishActive());
    EXPECT_TRUE(dlg.GetShareWnd().IsPublishing());
    // So does an answer for an address nobody asked for.
    service.ClearRequests();
    PushResult(dlg, EID_STREAM_PUBLISHED, Flow(L"rtmpPublishUrl"), 19);
    EXPECT_TRUE(service.RequestsTo(kCalls + "reportLogger").empty());

    dlg.StartLiveCode();
    EXPECT_FALSE(dlg.IsPreviewPush());
    EXPECT_TRUE(duitest::WaitFor([&] {
        DeliverEngineEvents();
        return !dlg.GetShareWnd().IsPublishing();
    }));
    EXPECT_TRUE(engine->PublishedUrls().empty());
    EXPECT_FALSE(dlg.IsPublishActive());
    EXPECT_EQ(service.RequestsTo(kCalls + "stopPushflow/880001").size(), 1u);
    EXPECT_EQ(script.Runs(), 1);
}

// The preview is stopped before the engine answers it. The late success is no success of ours:
// nothing plays, neither the meeting nor the push flow is reported started, nothing stays
// published. While the preview's answer was awaited, the update asked for no live push.
TEST_F(LiveSessionTest, ALateSuccessForAStoppedPreviewIsNotTakenAsOurs)
{
    CTembrovaleDlg dlg;
    Start(dlg);
    rtcsim::Simulator* engine = rtcsim::Simulator::Of(CAGEngineObject::GetEngine());
    engine->SetPublishDelay(1000);
    {
        duitest::ModalScript closesTheQrPreview;
        dlg.StartLiveCode();
    }
    EXPECT_FALSE(dlg.IsPublishReady());
    CTembrovaleDlg::s_nLastUpdateTick = 0;
    dlg.UpdateScene();
    dlg.StartLiveCode();
    EXPECT_TRUE(dlg.IsPublishReady());
    service.ClearRequests();
    // The engine answers the withdrawn request, then reports its end.
    ASSERT_TRUE(duitest::WaitFor([&] {
        DeliverEngineEvents();
        return !service.RequestsTo(kCalls + "stopPushflow/880001").empty();
    }));
    engine->SetPublishDelay(10);
    EXPECT_TRUE(engine->PublishedUrls().empty());
    EXPECT_FALSE(dlg.IsPublishActive());
    EXPECT_FALSE(dlg.GetShareWnd().IsPublishing());
    EXPECT_FALSE(dlg.IsLiveStarted());
    EXPECT_TRUE(dlg.IsPublishReady());
    EXPECT_TRUE(service.RequestsTo(kCalls + "startPushflow/880001").empty());
    EXPECT_TRUE(service.RequestsTo(kCalls + "startMeeting/880001").empty());
    EXPECT_TRUE(service.RequestsTo(kCalls + "reportLogger").empty());
    EXPECT_EQ(tvtest::ReadFile(folder.file("live.log")).find(os::WideToAnsi(L"预览地址推流成功")), std::string::npos);
    EXPECT_TRUE(prompts.prompts.empty());
}

} // namespace
