// Cloud players join the simulated channel: the engine asks the loopback service which players
// pull into its channel, lets a created one join with its uid and frames, and lets a deleted
// one leave.
#include <algorithm>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/os/deploy.h"
#include "platform/rtcsdk/cloud_player_watch.h"
#include "platform/rtcsdk/simulator.h"
#include "tests/fixtures/temp_dir.h"
#include "tools/devservice/dev_service.h"

namespace {

using namespace agora::rtc;

// Records join, decode and offline events as text lines, and records the uids whose frames reached
// the render callback. Everything is kept under one mutex, and a single condition variable wakes
// both kinds of wait.
class Recorder : public IRtcEngineEventHandler, public agora::media::IVideoFrameObserver {
public:
    void onUserJoined(uid_type uid, int) override { Add("joined " + std::to_string(uid)); }
    void onFirstRemoteVideoDecoded(uid_type uid, int width, int height, int) override
    {
        Add("decoded " + std::to_string(uid) + " " + std::to_string(width) + "x" + std::to_string(height));
    }
    void onUserOffline(uid_type uid, USER_OFFLINE_REASON_TYPE) override { Add("offline " + std::to_string(uid)); }
    bool onCaptureVideoFrame(agora::media::VideoFrame&) override { return true; }
    bool onRenderVideoFrame(uid_type uid, agora::media::VideoFrame&) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        framed_.insert(uid);
        changed_.notify_all();
        return true;
    }

    // Waits up to ten seconds for the line to appear anywhere in the log, not only as the last
    // line.
    bool WaitFor(const std::string& line)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return std::count(lines_.begin(), lines_.end(), line) > 0; });
    }
    bool WaitForFrame(uid_type uid)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return framed_.count(uid) > 0; });
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::set<uid_type> framed_;
};

// The same value is given to the service, written into deploy.ini for the engine's polling, and
// sent in the test's own Basic header.
const char kCredential[] = "c2ltOnNpbQ==";

TEST(CloudPlayers, ACreatedPlayerJoinsTheChannelItPullsIntoAndADeletedOneLeaves)
{
    devservice::Options options;
    options.cloudPlayerCredential = kCredential;
    devservice::DevService service(options);
    ASSERT_TRUE(service.Start());
    tvtest::TempDir dir;
    // A poll interval of 20 keeps the wait for a new player short. A statistics interval of 0
    // means no periodic statistics events.
    tvtest::WriteFile(dir.file("deploy.ini"), "[Simulator]\nCloudPlayerPollMs=20\nStatisticsIntervalMs=0\n"
                                              "[CloudPlayer]\nHost=" +
                                                  service.HostPort() + "\nCredential=" + kCredential + "\n");
    // Set before the engine is created and initialized, and cleared at the end so later tests do
    // not pick up this file.
    os::SetDeployFilePath(dir.file("deploy.ini"));

    Recorder recorder;
    IRtcEngine* engine = createRtcEngine();
    RtcEngineContext context;
    context.eventHandler = &recorder;
    context.appId = "app";
    ASSERT_EQ(engine->initialize(context), 0);
    void* media = nullptr;
    ASSERT_EQ(engine->queryInterface(AGORA_IID_MEDIA_ENGINE, &media), 0);
    auto* mediaEngine = static_cast<agora::media::IMediaEngine*>(media);
    mediaEngine->registerVideoFrameObserver(&recorder);
    // Joins channel 6001000001 as uid 10001. The players created below are compared against this
    // channel, the app id "app" and this uid.
    ASSERT_EQ(engine->joinChannel(nullptr, "6001000001", nullptr, 10001), 0);

    httplib::Client client("127.0.0.1", service.port());
    const httplib::Headers auth = {{"Authorization", std::string("Basic ") + kCredential}};
    // Creates a player through the service's project path and returns its id. Any failed request
    // or status other than 200 gives an empty string, which the asserts below treat as failure.
    const auto create = [&](const std::string& app, const std::string& channel, const std::string& uid) {
        const std::string body = R"({"player":{"channelName":")" + channel +
                                 R"(","streamUrl":"rtmp://127.0.0.1/s","token":"","uid":")" + uid + R"("}})";
        const auto reply =
            client.Post(("/cn/v1/projects/" + app + "/cloud-player/players").c_str(), auth, body, "application/json");
        return reply && reply->status == 200 ? nlohmann::json::parse(reply->body)["player"]["id"].get<std::string>()
                                             : std::string();
    };
    // Listed before the one that joins, so the round that lets it join has seen them too.
    ASSERT_FALSE(create("app", "another-channel", "30002").empty());
    // Same channel, but under another app id, so this player must not join.
    ASSERT_FALSE(create("another-app", "6001000001", "30003").empty());
    // This player would pull into our channel under the engine's own uid, so it must not appear as
    // a remote user.
    ASSERT_FALSE(create("app", "6001000001", "10001").empty()); // our own uid
    const std::string id = create("app", "6001000001", "30001");
    ASSERT_FALSE(id.empty());

    EXPECT_TRUE(recorder.WaitFor("decoded 30001 640x360"));
    EXPECT_TRUE(recorder.WaitForFrame(30001));
    // Deleting the player by id takes it out of the next listing, which makes the engine report it
    // offline.
    ASSERT_EQ(client.Delete(("/cn/v1/projects/app/cloud-player/players/" + id).c_str(), auth)->status, 200);
    EXPECT_TRUE(recorder.WaitFor("offline 30001"));

    mediaEngine->registerVideoFrameObserver(nullptr);
    mediaEngine->release();
    engine->release(true);
    os::SetDeployFilePath("");
    // Only player 30001 produces events, in the order join, first decoded frame, offline. The
    // other three players never show up.
    EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{"joined 30001", "decoded 30001 640x360", "offline 30001"}));
}

TEST(CloudPlayers, ListEntriesWithoutAChannelOrADecimalUidAreLeftOut)
{
    // Kept are entries with a non-empty channel name and a uid written as a decimal string from 1
    // to 4294967295. Dropped are uid "0", "12x", a number instead of a string, an empty or missing
    // channel, and 4294967296, which is one past the unsigned 32-bit range.
    const std::string reply = R"({"totalSize":6,"players":[
        {"id":"a","channelName":"ch","uid":"30001"},
        {"id":"b","channelName":"ch","uid":"0"},
        {"id":"c","channelName":"ch","uid":"12x"},
        {"id":"d","channelName":"","uid":"30004"},
        {"id":"e","channelName":"ch","uid":30005},
        {"id":"f","uid":"30006"},
        {"id":"g","channelName":"other","uid":"4294967295"},
        {"id":"h","channelName":"ch","uid":"4294967296"}]})";
    std::vector<std::string> seen;
    for (const auto& player : rtcsim::ParseCloudPlayerList(reply))
        seen.push_back(player.channelName + ":" + std::to_string(player.uid));
    EXPECT_EQ(seen, (std::vector<std::string>{"ch:30001", "other:4294967295"}));
    // A reply that is not JSON, or whose "players" is not an array, gives an empty list rather
    // than an error.
    EXPECT_TRUE(rtcsim::ParseCloudPlayerList("<html>busy</html>").empty());
    EXPECT_TRUE(rtcsim::ParseCloudPlayerList(R"({"players":{}})").empty());
}

} // namespace
