// The simulated RTC engine as the application sees it: errors before initialize, the causal
// order of events, publishing answers, guest frames and the observer hand-over, parameters.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/deploy.h"
#include "platform/rtcsdk/simulator.h"
#include "tests/fixtures/temp_dir.h"

namespace {

using namespace agora::rtc;
using agora::media::IMediaEngine;
using agora::media::IVideoFrameObserver;
using agora::media::VideoFrame;

// Records every event as a line of text, e.g. "join ch 42" or "published rtmp://a/b 0".
class RecordingHandler : public IRtcEngineEventHandler {
public:
    void onError(int err, const char* msg) override
    {
        // A null message is recorded as "(null)" so the test can tell it apart from an empty one.
        Add("error " + std::to_string(err) + " " + (msg ? msg : "(null)"));
    }
    void onJoinChannelSuccess(const char* channel, uid_type uid, int) override
    {
        Add("join " + std::string(channel) + " " + std::to_string(uid));
    }
    void onRejoinChannelSuccess(const char* channel, uid_type uid, int) override
    {
        Add("rejoin " + std::string(channel) + " " + std::to_string(uid));
    }
    void onLeaveChannel(const RtcStats&) override { Add("leave"); }
    void onUserJoined(uid_type uid, int) override { Add("user-joined " + std::to_string(uid)); }
    void onUserOffline(uid_type uid, USER_OFFLINE_REASON_TYPE) override { Add("offline " + std::to_string(uid)); }
    void onConnectionInterrupted() override { Add("interrupted"); }
    void onConnectionLost() override { Add("lost"); }
    void onLastmileQuality(int) override { Add("lastmile"); }
    void onRtcStats(const RtcStats& stats) override { Add("rtc-stats " + std::to_string(stats.userCount)); }
    void onAudioVolumeIndication(const AudioVolumeInfo* speakers, unsigned int count, int) override
    {
        // Only the first speaker's uid is recorded, so "volume 1 1001" means one speaker whose uid
        // is 1001.
        Add("volume " + std::to_string(count) + (count && speakers ? " " + std::to_string(speakers[0].uid) : ""));
    }
    void onFirstRemoteVideoDecoded(uid_type uid, int width, int height, int) override
    {
        Add("decoded " + std::to_string(uid) + " " + std::to_string(width) + "x" + std::to_string(height));
    }
    void onFirstRemoteVideoFrame(uid_type uid, int width, int height, int) override
    {
        Add("first " + std::to_string(uid) + " " + std::to_string(width) + "x" + std::to_string(height));
    }
    void onVideoSizeChanged(uid_type uid, int width, int height, int) override
    {
        Add("size " + std::to_string(uid) + " " + std::to_string(width) + "x" + std::to_string(height));
    }
    void onStreamPublished(const char* url, int error) override
    {
        Add("published " + std::string(url) + " " + std::to_string(error));
    }
    void onStreamUnpublished(const char* url) override { Add("unpublished " + std::string(url)); }

    // Public so that RecordingObserver can write frames into the same log. That way events and
    // frames share one order.
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
        changed_.notify_all();
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    bool WaitFor(const std::string& line, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waits for the line to appear anywhere in the log, up to timeoutMs. Returns false on
        // timeout.
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
    }
    // Lines with the given prefix, in order.
    std::vector<std::string> With(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& line : Lines()) {
            // compare returns 0 only when the line starts with prefix. A line shorter than prefix
            // never matches.
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line);
        }
        return out;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// Every frame as "uid WxH" plus a check of its pixels; the handler's log is the time line.
class RecordingObserver : public IVideoFrameObserver {
public:
    // Frames are logged into the handler's log rather than a log of their own, so a test can see
    // where each frame falls between events.
    explicit RecordingObserver(RecordingHandler& timeline) : timeline_(timeline) { }
    bool onCaptureVideoFrame(VideoFrame&) override { return true; }
    bool onRenderVideoFrame(uid_type uid, VideoFrame& frame) override
    {
        if (!PixelsMatch(uid, frame))
            ++badFrames;
        timeline_.Add("frame " + std::to_string(uid) + " " + std::to_string(frame.width) + "x" +
                      std::to_string(frame.height));
        // When block is set, the callback raises entered and then spins until release is set. This
        // keeps the simulator's delivery inside the callback while another thread unregisters.
        if (block) {
            entered = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Every visible byte has the uid's colour and the byte after each row does not.
    static bool PixelsMatch(uid_type uid, const VideoFrame& frame)
    {
        const rtcsim::YuvColor colour = rtcsim::GuestPictureColor(uid);
        // Chroma planes are half size, rounded up: a 319x241 frame has U and V planes of 160x121.
        const int cw = (frame.width + 1) / 2;
        const int ch = (frame.height + 1) / 2;
        auto plane = [](const void* base, int stride, int width, int rows, std::uint8_t value) {
            const auto* bytes = static_cast<const std::uint8_t*>(base);
            // The stride must exceed the width, so that the byte just past each row exists and can
            // be checked.
            if (stride <= width)
                return false; // the simulator always pads
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < width; ++c) {
                    if (bytes[r * stride + c] != value)
                        return false;
                }
                // A byte past the row that still has the colour would mean the frame's width
                // understates the painted area.
                if (bytes[r * stride + width] == value)
                    return false;
            }
            return true;
        };
        return plane(frame.yBuffer, frame.yStride, frame.width, frame.height, colour.y) &&
               plane(frame.uBuffer, frame.uStride, cw, ch, colour.u) &&
               plane(frame.vBuffer, frame.vStride, cw, ch, colour.v);
    }

    // Atomic because the test thread sets and reads these while the callback runs on whichever
    // thread steps the frames.
    std::atomic<int> badFrames{0};
    std::atomic<bool> block{false};
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};

private:
    RecordingHandler& timeline_;
};

class SimulatorTest : public testing::Test {
protected:
    // Each test gets a new engine together with its Simulator control view. TearDown releases the
    // engine unless a test already did so and set engine_ to null.
    void SetUp() override
    {
        os::SetDeployFilePath(dir_.file("deploy.ini")); // no scenario unless a test writes one
        engine_ = createRtcEngine();
        sim_ = rtcsim::Simulator::Of(engine_);
        ASSERT_NE(sim_, nullptr);
    }
    void TearDown() override
    {
        if (engine_)
            engine_->release(true);
        os::SetDeployFilePath("");
    }
    // Switches off automatic frames and periodic statistics, so that only StepFrames and
    // EmitStatistics produce them, and keeps the publish delay short. This makes the recorded
    // lines predictable.
    void Initialize()
    {
        RtcEngineContext context;
        context.eventHandler = &handler_;
        context.appId = "sim-app-id";
        ASSERT_EQ(engine_->initialize(context), 0);
        sim_->SetAutoFrames(false);
        sim_->SetStatisticsInterval(0);
        sim_->SetPublishDelay(5);
    }
    // WaitIdle returns once every event the join caused has been delivered, so tests can compare
    // the full log right after.
    void Join(uid_type uid = 42)
    {
        ASSERT_EQ(engine_->joinChannel(nullptr, "ch", nullptr, uid), 0);
        ASSERT_TRUE(sim_->WaitIdle());
    }
    void SetLayout()
    {
        LiveTranscoding layout;
        ASSERT_EQ(engine_->setLiveTranscoding(layout), 0);
    }
    IMediaEngine* Media()
    {
        void* media = nullptr;
        EXPECT_EQ(engine_->queryInterface(AGORA_IID_MEDIA_ENGINE, &media), 0);
        return static_cast<IMediaEngine*>(media);
    }

    tvtest::TempDir dir_;
    RecordingHandler handler_;
    IRtcEngine* engine_ = nullptr;
    rtcsim::Simulator* sim_ = nullptr;
};

TEST_F(SimulatorTest, EveryOperationBeforeInitializeFails)
{
    LiveTranscoding layout;
    // Starts non-null so the check below shows that a failed queryInterface clears the output
    // pointer.
    void* iface = reinterpret_cast<void*>(1);
    const std::vector<std::function<int()>> calls = {
        [&] { return engine_->setChannelProfile(CHANNEL_PROFILE_LIVE_BROADCASTING); },
        [&] { return engine_->setClientRole(CLIENT_ROLE_BROADCASTER); },
        [&] { return engine_->joinChannel(nullptr, "ch", nullptr, 1); },
        [&] { return engine_->leaveChannel(); },
        [&] { return engine_->queryInterface(AGORA_IID_RTC_ENGINE_PARAMETER, &iface); },
        [&] { return engine_->enableVideo(); },
        [&] { return engine_->disableVideo(); },
        [&] {
            return engine_->setVideoEncoderConfiguration(
                VideoEncoderConfiguration(1280, 720, 24, 1500, ORIENTATION_MODE_ADAPTIVE));
        },
        [&] { return engine_->startPreview(); },
        [&] { return engine_->stopPreview(); },
        [&] { return engine_->enableLastmileTest(); },
        [&] { return engine_->disableLastmileTest(); },
        [&] { return engine_->addPublishStreamUrl("rtmp://h/a", true); },
        [&] { return engine_->removePublishStreamUrl("rtmp://h/a"); },
        [&] { return engine_->setLiveTranscoding(layout); },
        [&] { return engine_->removeInjectStreamUrl("rtmp://h/a"); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i](), -ERR_NOT_INITIALIZED) << "call " << i;
    EXPECT_EQ(iface, nullptr);

    RtcEngineContext noAppId;
    noAppId.eventHandler = &handler_;
    // Without an app id, initialize fails and the engine stays uninitialized.
    EXPECT_NE(engine_->initialize(noAppId), 0);
    EXPECT_FALSE(sim_->IsInitialized());

    // A second initialize takes the new handler.
    Initialize();
    RecordingHandler second;
    RtcEngineContext again;
    again.eventHandler = &second;
    again.appId = "other";
    ASSERT_EQ(engine_->initialize(again), 0);
    EXPECT_EQ(sim_->AppId(), "other");
    Join(7);
    EXPECT_EQ(second.With("join"), std::vector<std::string>{"join ch 7"});
    // After the second initialize, the first handler receives nothing at all.
    EXPECT_TRUE(handler_.Lines().empty());
}

TEST_F(SimulatorTest, EventsFollowTheCallsThatCausedThem)
{
    Initialize();
    // An empty channel name is rejected at once and queues no event.
    EXPECT_EQ(engine_->joinChannel(nullptr, "", nullptr, 1), -ERR_INVALID_ARGUMENT);
    // The call returns 0, but its answer comes as an event with code 113, ahead of the join.
    ASSERT_EQ(engine_->addPublishStreamUrl("rtmp://push.example/live/a", false), 0); // not joined yet
    Join(42);
    // Joining again while already in the channel is rejected.
    EXPECT_EQ(engine_->joinChannel(nullptr, "ch", nullptr, 42), -ERR_JOIN_CHANNEL_REJECTED);
    // Asking for transcoding before any layout is set gets the answer 2.
    ASSERT_EQ(engine_->addPublishStreamUrl("rtmp://push.example/live/a", true), 0); // no layout yet
    SetLayout();
    const char* good = "rtmp://push.example/live/a";
    // A repeat of an address already published gets 19. An empty address, a scheme other than
    // rtmp, or one without a path or host gets 2. Every call still returns 0, because errors come
    // only through onStreamPublished.
    for (const char* url : {good, good, "", "http://push.example/live/a", "rtmp://push.example", "rtmp:///live"})
        ASSERT_EQ(engine_->addPublishStreamUrl(url, true), 0);
    // A null address is answered like an empty one, as "published  2".
    ASSERT_EQ(engine_->addPublishStreamUrl(nullptr, true), 0);
    // Only the very next answer is forced, whatever the address would otherwise get.
    sim_->ForceNextPublishResult(10);
    ASSERT_EQ(engine_->addPublishStreamUrl("rtmp://push.example/live/b", true), 0);
    ASSERT_EQ(engine_->removePublishStreamUrl(good), 0);
    ASSERT_EQ(engine_->leaveChannel(), 0);
    ASSERT_TRUE(sim_->WaitIdle());

    const std::vector<std::string> expected = {
        "published rtmp://push.example/live/a 113",
        "join ch 42",
        "published rtmp://push.example/live/a 2",
        "published rtmp://push.example/live/a 0",
        "published rtmp://push.example/live/a 19",
        "published  2",
        "published http://push.example/live/a 2",
        "published rtmp://push.example 2",
        "published rtmp:///live 2",
        "published  2",
        "published rtmp://push.example/live/b 10",
        "unpublished rtmp://push.example/live/a",
        "leave",
    };
    EXPECT_EQ(handler_.Lines(), expected);
    // Leaving the channel drops every address still published, without one unpublished event per
    // address.
    EXPECT_TRUE(sim_->PublishedUrls().empty());

    // uid 0 gets a uid of the engine's choosing.
    ASSERT_EQ(engine_->joinChannel(nullptr, "ch", nullptr, 0), 0);
    ASSERT_TRUE(sim_->WaitIdle());
    ASSERT_NE(sim_->OwnUid(), 0u);
    // The chosen uid is reported in the join event and returned by OwnUid.
    EXPECT_EQ(handler_.Lines().back(), "join ch " + std::to_string(sim_->OwnUid()));
}

TEST_F(SimulatorTest, ConnectionErrorsAndStatistics)
{
    Initialize();
    ASSERT_EQ(engine_->enableLastmileTest(), 0);
    Join(5);
    // Losing the connection gives "interrupted" and then "lost", and restoring it gives a rejoin
    // on the same channel and uid.
    sim_->LoseConnection();
    sim_->RestoreConnection();
    sim_->RaiseError(17, "refused");
    sim_->RaiseError(3, nullptr);
    ASSERT_TRUE(sim_->WaitIdle());
    sim_->EmitStatistics(); // no guests: zero speakers
    sim_->AddGuest(1001, 64, 48);
    ASSERT_TRUE(sim_->WaitIdle());
    // Each statistics round gives "lastmile", because the lastmile test is on, then a user count
    // that includes ourselves, then the speakers. So the counts go from 1 with no guests to 2 with
    // one guest.
    sim_->EmitStatistics();
    const std::vector<std::string> expected = {
        "join ch 5",          "interrupted", "lost",        "rejoin ch 5",   "error 17 refused",
        "error 3 (null)",     "lastmile",    "rtc-stats 1", "volume 0",      "user-joined 1001",
        "decoded 1001 64x48", "lastmile",    "rtc-stats 2", "volume 1 1001",
    };
    EXPECT_EQ(handler_.Lines(), expected);
}

TEST_F(SimulatorTest, GuestFramesComeBetweenDecodedAndOffline)
{
    Initialize();
    RecordingObserver observer(handler_);
    IMediaEngine* media = Media();
    ASSERT_EQ(media->registerVideoFrameObserver(&observer), 0);
    sim_->AddGuest(1001, 319, 241); // before the join: joins after it
    sim_->StepFrames(2);            // not in the channel: nothing
    Join(42);
    sim_->StepFrames(2);
    // The size event must come before the next frame at the new size.
    sim_->ResizeGuest(1001, 160, 90);
    ASSERT_TRUE(sim_->WaitIdle());
    sim_->StepFrames(1);
    sim_->RemoveGuest(1001, USER_OFFLINE_QUIT);
    ASSERT_TRUE(sim_->WaitIdle());
    // After the guest is offline, stepping produces no more frames for it.
    sim_->StepFrames(2);
    ASSERT_TRUE(sim_->WaitIdle());

    const std::vector<std::string> expected = {
        "join ch 42",         "user-joined 1001", "decoded 1001 319x241", "frame 1001 319x241",
        "frame 1001 319x241", "size 1001 160x90", "frame 1001 160x90",    "offline 1001",
    };
    const std::vector<std::string> lines = handler_.Lines();
    std::vector<std::string> timeline;
    for (const std::string& line : lines) {
        // The first-frame event is checked on its own below, because its place among the frames is
        // bounded only before and after.
        if (line.rfind("first", 0) != 0)
            timeline.push_back(line);
    }
    EXPECT_EQ(timeline, expected);
    // One first-frame event, after the first frame and before the guest went.
    EXPECT_EQ(handler_.With("first"), std::vector<std::string>{"first 1001 319x241"});
    const auto at = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    EXPECT_GT(at("first 1001 319x241"), at("frame 1001 319x241"));
    EXPECT_LT(at("first 1001 319x241"), at("offline 1001"));
    // Every delivered frame carried the guest's colour in all three planes, across both sizes.
    EXPECT_EQ(observer.badFrames, 0);
    ASSERT_EQ(media->registerVideoFrameObserver(nullptr), 0);
    media->release();
}

TEST_F(SimulatorTest, UnregisteringWaitsForTheCallbackInFlight)
{
    Initialize();
    auto observer = std::make_unique<RecordingObserver>(handler_);
    IMediaEngine* media = Media();
    ASSERT_EQ(media->registerVideoFrameObserver(observer.get()), 0);
    sim_->AddGuest(1001, 32, 32);
    Join(42);
    observer->block = true;
    // Steps on its own thread, because the callback blocks until release is set.
    std::thread stepper([this] { sim_->StepFrames(1); });
    while (!observer->entered)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::atomic<bool> unregistered{false};
    std::thread unregister([&] {
        // Unregistering from yet another thread must wait until the blocked callback returns.
        media->registerVideoFrameObserver(nullptr);
        unregistered = true;
    });
    // 50 ms gives an unregister that did not wait enough time to finish, so the check below would
    // catch it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(unregistered); // the callback is still running
    observer->release = true;
    unregister.join();
    stepper.join();
    observer.reset(); // safe now: no callback can reach it any more
    // With no observer registered, stepping must not reach the freed object.
    sim_->StepFrames(1);
    media->release();
}

TEST_F(SimulatorTest, ReleaseStopsEveryCallback)
{
    auto handler = std::make_unique<RecordingHandler>();
    RtcEngineContext context;
    context.eventHandler = handler.get();
    context.appId = "sim-app-id";
    ASSERT_EQ(engine_->initialize(context), 0);
    // A statistics interval of 1 keeps events coming on the engine's own timing right up to
    // release.
    sim_->SetStatisticsInterval(1);
    sim_->AddGuest(1001, 16, 16);
    ASSERT_EQ(engine_->joinChannel(nullptr, "ch", nullptr, 1), 0);
    ASSERT_TRUE(handler->WaitFor("decoded 1001 16x16"));
    engine_->release(true);
    engine_ = nullptr;
    handler.reset(); // a callback after this would be a use after free (sanitizer build)
    // Gives any stray callback time to land on the freed handler while the test process is still
    // running.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST_F(SimulatorTest, ParametersAreRecordedAndKept)
{
    Initialize();
    void* iface = nullptr;
    ASSERT_EQ(engine_->queryInterface(AGORA_IID_RTC_ENGINE_PARAMETER, &iface), 0);
    auto* params = static_cast<IRtcEngineParameter*>(iface);
    const std::string logPath = dir_.file("engine.log");
    EXPECT_EQ(params->setParameters("{\"rtc.dual_stream_mode\":true,\"che.video.enableLowBitRateStream\":1}"), 0);
    EXPECT_EQ(params->setInt("rtc.video.set_remote_default_video_stream_type", 1), 0);
    EXPECT_EQ(params->setObject("rtc.audio.mute_peer", "{\"uid\":9,\"mute\":true}"), 0);
    EXPECT_EQ(params->setString("rtc.log_file", logPath.c_str()), 0);
    // Malformed JSON is rejected, yet still recorded in the parameter log, as the expected list
    // shows.
    EXPECT_EQ(params->setParameters("{\"cut\":"), -ERR_INVALID_ARGUMENT);
    EXPECT_EQ(params->setObject("k", "not json"), -ERR_INVALID_ARGUMENT);

    const std::vector<std::vector<std::string>> expected = {
        {"json", "", "{\"rtc.dual_stream_mode\":true,\"che.video.enableLowBitRateStream\":1}"},
        {"int", "rtc.video.set_remote_default_video_stream_type", "1"},
        {"object", "rtc.audio.mute_peer", "{\"uid\":9,\"mute\":true}"},
        {"string", "rtc.log_file", logPath},
        {"json", "", "{\"cut\":"},
        {"object", "k", "not json"},
    };
    const auto log = sim_->ParameterLog();
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ((std::vector<std::string>{log[i].kind, log[i].key, log[i].text}), expected[i]) << i;
    EXPECT_EQ(sim_->ParameterValue("rtc.dual_stream_mode"), "true");
    // An object is stored as parsed JSON and written out again with its keys in sorted order, so
    // "uid" comes after "mute".
    EXPECT_EQ(sim_->ParameterValue("rtc.audio.mute_peer"), "{\"mute\":true,\"uid\":9}");
    EXPECT_EQ(sim_->ParameterValue("missing"), "");

    char converted[16];
    EXPECT_EQ(params->convertPath("a\\b\\c.log", converted, sizeof converted), 0);
    EXPECT_STREQ(converted, "a/b/c.log");
    // Sixteen characters plus the terminator do not fit in 16 bytes, so the conversion is refused.
    EXPECT_EQ(params->convertPath("0123456789abcdef", converted, sizeof converted), -ERR_INVALID_ARGUMENT);
    EXPECT_EQ(params->convertPath("", converted, sizeof converted), -ERR_INVALID_ARGUMENT);
    params->release();

    // The engine's own log: what happened, never the App ID or a push address.
    Join(42);
    SetLayout();
    ASSERT_EQ(engine_->addPublishStreamUrl("rtmp://push.example/live/secret-key", true), 0);
    ASSERT_TRUE(sim_->WaitIdle());
    const std::string text = tvtest::ReadFile(logPath);
    EXPECT_NE(text.find("joinChannel uid=42"), std::string::npos);
    // Neither the push address's key nor the app id may appear anywhere in the log file.
    EXPECT_EQ(text.find("secret-key"), std::string::npos);
    EXPECT_EQ(text.find("sim-app-id"), std::string::npos);
}

TEST_F(SimulatorTest, LayoutIsCopiedDuringTheCall)
{
    Initialize();
    std::vector<TranscodingUser> users(2);
    users[1].uid = 77;
    users[1].width = 640;
    std::string url = "http://cdn.example/bg.png";
    RtcImage background;
    background.url = url.c_str();
    background.width = 1280;
    LiveTranscoding layout;
    layout.width = 1280;
    layout.userCount = 2;
    layout.transcodingUsers = users.data();
    layout.backgroundImage = &background;
    ASSERT_EQ(engine_->setLiveTranscoding(layout), 0);
    // Changing the caller's users and URL after the call must not reach the copy held by the
    // simulator.
    users[1].uid = 0;
    url.assign(url.size(), 'x');

    const rtcsim::TranscodingCopy copy = sim_->Transcoding();
    EXPECT_EQ(copy.layout.width, 1280);
    // The height was never set, so it keeps the layout's default of 640.
    EXPECT_EQ(copy.layout.height, 640);
    ASSERT_EQ(copy.users.size(), 2u);
    EXPECT_EQ(copy.users[1].uid, 77u);
    EXPECT_EQ(copy.users[1].width, 640);
    EXPECT_TRUE(copy.hasBackground);
    EXPECT_EQ(copy.backgroundUrl, "http://cdn.example/bg.png");
    EXPECT_EQ(copy.background.width, 1280);

    LiveTranscoding broken;
    broken.userCount = 3; // and no users
    // A user count with no user array is rejected, and the layout set earlier stays in place.
    EXPECT_EQ(engine_->setLiveTranscoding(broken), -ERR_INVALID_ARGUMENT);
    EXPECT_EQ(sim_->Transcoding().users.size(), 2u);
}

TEST_F(SimulatorTest, ScenarioGuestsJoinAfterOurJoin)
{
    tvtest::WriteFile(dir_.file("deploy.ini"),
                      "[Simulator]\nGuests=1001:640x360, bad, 1002:319x241\nGuestJoinDelayMs=1\n");
    Initialize();
    Join(42);
    // The malformed "bad" entry is skipped. The two valid guests join after our join, in the order
    // listed.
    EXPECT_EQ(handler_.With("decoded"), (std::vector<std::string>{"decoded 1001 640x360", "decoded 1002 319x241"}));
    EXPECT_EQ(sim_->Guests(), (std::vector<uid_type>{1001, 1002}));
}

TEST_F(SimulatorTest, AGuestJoiningLaterHoldsBackNoOtherEvent)
{
    // The join delay is far longer than the test runs, so guest 1001 never joins while the test
    // watches.
    tvtest::WriteFile(dir_.file("deploy.ini"), "[Simulator]\nGuests=1001:64x48\nGuestJoinDelayMs=600000\n");
    Initialize();
    ASSERT_EQ(engine_->joinChannel(nullptr, "ch", nullptr, 42), 0);
    SetLayout();
    // The resize is held back until guest 1001 joins, so it must not delay the events queued after
    // it.
    sim_->ResizeGuest(1001, 32, 32); // waits for the guest's own join
    sim_->AddGuest(1002, 16, 16);    // joins at once
    ASSERT_EQ(engine_->addPublishStreamUrl("rtmp://push.example/live/a", true), 0);
    sim_->RaiseError(17, "late");
    ASSERT_TRUE(handler_.WaitFor("error 17 late"));
    EXPECT_EQ(handler_.Lines(), (std::vector<std::string>{"join ch 42", "user-joined 1002", "decoded 1002 16x16",
                                                          "published rtmp://push.example/live/a 0", "error 17 late"}));
}

TEST_F(SimulatorTest, EachGuestsEventsKeepTheirOrder)
{
    tvtest::WriteFile(dir_.file("deploy.ini"), "[Simulator]\nGuests=1001:64x48\nGuestJoinDelayMs=50\n");
    Initialize();
    ASSERT_EQ(engine_->joinChannel(nullptr, "ch", nullptr, 42), 0);
    // The resize is due before the guest's join delay has passed, yet it must be delivered after
    // that guest's join and decode.
    sim_->ResizeGuest(1001, 32, 32); // due at once, but after the guest's join
    ASSERT_TRUE(sim_->WaitIdle());
    EXPECT_EQ(handler_.Lines(),
              (std::vector<std::string>{"join ch 42", "user-joined 1001", "decoded 1001 64x48", "size 1001 32x32"}));
}

TEST_F(SimulatorTest, ScenarioValuesAreWholeIniValuesAndBadOnesAreReported)
{
    struct Case {
        const char* what;
        std::string ini;
        std::vector<uid_type> guests;
        std::vector<std::string> reported; // keys named on stderr
    };
    // A value is all the text after '='. A trailing "; ..." makes it invalid: in the second case
    // 1001 is kept, the rest of that guest list is dropped, and each key with such a value is
    // reported.
    const Case cases[] = {
        {"comments on lines of their own",
         "[Simulator]\n; guests (uid:WIDTHxHEIGHT) that join after our join\nGuests=1001:640x360,1002:319x241\n"
         "GuestJoinDelayMs=1\nPublishDelayMs=200\n; 0 = none\nStatisticsIntervalMs=0\nAutoFrames=0\n",
         {1001, 1002},
         {}},
        {"comments after values are part of them",
         "[Simulator]\nGuests=1001:640x360,1002:319x241   ; guests\nGuestJoinDelayMs=1\n"
         "StatisticsIntervalMs=2000          ; 0 = none\nAutoFrames=1                       ; 0 = step\n",
         {1001},
         {"StatisticsIntervalMs", "AutoFrames", "Guests"}},
        {"numbers out of range or not numbers",
         "[Simulator]\nGuestJoinDelayMs=-1\nPublishDelayMs=fast\nStatisticsIntervalMs=3600001\nAutoFrames=2\n",
         {},
         {"GuestJoinDelayMs", "PublishDelayMs", "StatisticsIntervalMs", "AutoFrames"}},
        {"malformed and repeated guests",
         "[Simulator]\nGuests=1001:64x48,0:8x8,1003:0x5,1001:8x8,1004:64\nGuestJoinDelayMs=1\n",
         {1001},
         {"Guests", "Guests", "Guests", "Guests"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tvtest::WriteFile(dir_.file("deploy.ini"), c.ini);
        IRtcEngine* engine = createRtcEngine();
        RtcEngineContext context;
        context.eventHandler = &handler_;
        context.appId = "sim-app-id";
        testing::internal::CaptureStderr();
        ASSERT_EQ(engine->initialize(context), 0);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rtcsim::Simulator::Of(engine)->Guests(), c.guests);
        std::vector<std::string> reported;
        std::istringstream lines(errors);
        for (std::string line; std::getline(lines, line);) {
            const std::string prefix = "rtc simulator: error: [Simulator] ";
            ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
            // The reported key is the text between the prefix and the next space.
            reported.push_back(line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size()));
        }
        EXPECT_EQ(reported, c.reported) << errors;
        engine->release(true);
    }
}

TEST(SimulatorDefaults, StructuresStartWithTheirDocumentedValues)
{
    const VideoEncoderConfiguration encoder(1280, 720, 24, 1500, ORIENTATION_MODE_ADAPTIVE);
    // The minimum frame rate and minimum bitrate default to -1. The orientation and degradation
    // settings default to 0.
    EXPECT_EQ(std::vector<int>({encoder.width, encoder.height, encoder.frameRate, encoder.minFrameRate, encoder.bitrate,
                                encoder.minBitrate, encoder.orientationMode, encoder.degradationPreference}),
              std::vector<int>({1280, 720, 24, -1, 1500, -1, 0, 0}));
    const TranscodingUser user;
    EXPECT_EQ(user.zOrder, 0);
    EXPECT_EQ(user.alpha, 1.0);
    EXPECT_EQ(user.audioChannel, 0);
    const LiveTranscoding layout;
    EXPECT_EQ(std::vector<int>({layout.width, layout.height, layout.videoBitrate, layout.videoFramerate,
                                layout.lowLatency, layout.videoGop, layout.videoCodecProfile,
                                static_cast<int>(layout.backgroundColor), static_cast<int>(layout.userCount),
                                layout.audioSampleRate, layout.audioBitrate, layout.audioChannels}),
              std::vector<int>({360, 640, 400, 15, 0, 30, 100, 0, 0, 48000, 48, 1}));
    EXPECT_EQ(layout.transcodingUsers, nullptr);
    EXPECT_EQ(layout.backgroundImage, nullptr);
    const InjectStreamConfig inject;
    EXPECT_EQ(
        std::vector<int>({inject.width, inject.height, inject.videoGop, inject.videoFramerate, inject.videoBitrate,
                          inject.audioSampleRate, inject.audioBitrate, inject.audioChannels}),
        std::vector<int>({0, 0, 30, 15, 400, 48000, 48, 1}));
}

} // namespace
