// The live session of the main window against the service stand-in on 127.0.0.1 and the
// simulated engine: going live, the push results, the preview push with its QR code, stopping,
// the rebroadcast through a cloud player.
#include <gtest/gtest.h>

#include <QApplication>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/setting.h"
#include "platform/os/codepage.h"
#include "platform/os/deploy.h"
#include "platform/rtcsdk/simulator.h"
#include "protocol/business.h"
#include "rtc/ag_engine_object.h"
#include "rtc/engine_events.h"
#include "shell/dialogs/controler_panel.h"
#include "shell/dialogs/qrcode_preview_dialog.h"
#include "shell/tembrovale_dlg.h"
#include "tests/platform/duilib/dui_driver.h"
#include "tests/shell/shell_fixtures.h"
#include "tools/devservice/dev_service.h"
#include "tools/devservice/sample_data.h"

using namespace DuiLib;

namespace {

const std::string kCalls = "/meeting/nologin/liveCode/";
const char kCredential[] = "bGl2ZTpsaXZl";

devservice::Options ServiceOptions()
{
    devservice::Options options;
    options.accessKey = "live-ak";
    options.secretKey = "live-sk";
    options.cloudPlayerCredential = kCredential;
    return options;
}

class LiveSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CPaintManagerUI::SetResourcePath(L"");
        ASSERT_TRUE(service.Start());
        const std::string host = service.HostPort();
        tvtest::WriteFile(folder.file("deploy.ini"),
                          "[Rtc]\nTestAppId=live-app\n"
                          "[Simulator]\nStatisticsIntervalMs=0\nPublishDelayMs=10\nCloudPlayerPollMs=20\n"
                          "[CloudPlayer]\nHost=" + host + "\nCredential=" + kCredential +
                              "\n[Storage]\nAccessKey=live-ak\nSecretKey=live-sk\nUploadHost=" + host +
                              "\nManageHost=" + host + "\nPublicBase=http://" + host + "/public\n");
        os::SetDeployFilePath(folder.file("deploy.ini"));
        SetLogFile(folder.file("live.log").c_str());
        SignIn();
        service.ClearRequests();
    }
    void TearDown() override
    {
        CAGEngineObject::GetInstance()->LeaveChannel();
        rtcsim::Simulator::Of(CAGEngineObject::GetEngine())->WaitIdle();
        os::SetDeployFilePath("");
    }

    // What the sign-in leaves in the settings for the live code 880001, a host.
    void SignIn()
    {
        CSetting& settings = CSetting::GetInstance();
        settings.SetServer(os::Utf8ToWide(service.HostPort()));
        settings.SetUserType(11);
        settings.SetLoginCode(L"880001");
        business server;
        acl::string error;
        ASSERT_EQ(server.live_code_get_agora_user_id("880001"), "");
        ASSERT_TRUE(server.live_code_query("880001", error));
        settings.SetString(L"Flow", L"flag", L"");
    }

    // The paths the service saw since the last call, in order, without the simulated engine's
    // questions to the cloud-player list and the frame observer's name look-ups of guests.
    std::vector<std::string> TakePaths()
    {
        std::vector<std::string> paths;
        for (const auto& request : service.Requests()) {
            const bool watch = request.path == "/v1/projects/live-app/cloud-player/players" &&
                               !request.HasHeader("Content-Type");
            const bool nameLookUp = request.path.rfind("/meeting/user/agoraUser/", 0) == 0;
            if (watch || nameLookUp)
                continue;
            paths.push_back(request.method + " " + request.path);
        }
        service.ClearRequests();
        return paths;
    }

    // Runs the engine's events queued so far through the window.
    static void DeliverEngineEvents()
    {
        rtcsim::Simulator::Of(CAGEngineObject::GetEngine())->WaitIdle();
        QApplication::processEvents();
        QApplication::processEvents();
    }

    tvtest::WorkingFolder folder;
    tvtest::ScriptedPrompts prompts;
    devservice::DevService service{ServiceOptions()};
};

TEST_F(LiveSessionTest, StopWhileNotJoinedOnlyHidesTheGuestButton)
{
    CTembrovaleDlg dlg;
    dlg.OnBnClickedBtnStopLive();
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

} // namespace
