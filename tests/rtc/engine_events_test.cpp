// Engine callbacks become posted window messages: every event from a non-UI thread reaches the
// receiver as 0x600 + id with a deep copy of its arguments; nothing is posted or leaked without
// a receiver or after it is gone.
#include <QCoreApplication>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtcsdk/simulator.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "rtc/ag_engine_event_handler.h"
#include "rtc/ag_engine_object.h"
#include "tests/fixtures/qt_wait.h"

namespace {

using namespace agora::rtc;

// One posted message as received. wParam points to the event's record, or is 0 for events without
// arguments.
struct Message {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// The receiving window: keeps what arrives; frees every record when it goes.
class ReceiverWindow : public IMessageTarget {
public:
    // Registering gives the window a handle that the engine handler can post to.
    ReceiverWindow() { handle.Register(this); }
    // The receiver owns each record it got, so every delivered one is freed here by its message
    // id.
    ~ReceiverWindow()
    {
        for (const Message& m : received)
            FreeEngineEvent(m.msg, m.wParam);
    }
    // Keeps messages in arrival order, which the first test compares with the firing order of
    // Cases.
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        received.push_back({msg, wParam, lParam});
        return 0;
    }
    std::vector<Message> received;
    WindowHandle handle;
};

// wParam carries the address of the heap record. As reads it as the record type implied by the
// message id.
template <class Record>
const Record& As(WPARAM wParam)
{
    return *reinterpret_cast<const Record*>(wParam);
}

// One callback, fired with buffers that are overwritten as soon as it returns.
struct EventCase {
    // Fires one callback on the handler. Its string and array arguments live in buffers that are
    // overwritten right after the call.
    std::function<void(CAGEngineEventHandler&)> fire;
    // The expected message is 0x600 plus the event id, e.g. 0x601 for a successful join.
    UINT msg;
    // The expected lParam is 0 for every case except a stream publish, which also carries its
    // error there.
    LPARAM lParam;
    std::function<void(WPARAM)> check; // null: wParam must be 0
};

std::vector<EventCase> Cases()
{
    // Copies value into a stack buffer and passes it to the callback. It then overwrites all but
    // the terminator with 'Z'. A check that still sees the original text proves the handler copied
    // the string rather than keeping the pointer.
    auto text = [](CAGEngineEventHandler& h, const char* value, auto call) {
        char buffer[64];
        std::strcpy(buffer, value);
        call(h, buffer);
        std::memset(buffer, 'Z', sizeof buffer - 1);
    };
    return {
        {[=](auto& h) { text(h, "chan", [](auto& h, char* b) { h.onJoinChannelSuccess(b, 7, 100); }); }, 0x601, 0,
         [](WPARAM w) {
             EXPECT_STREQ(As<ChannelEvent>(w).channel.get(), "chan");
             EXPECT_EQ(As<ChannelEvent>(w).uid, 7u);
             EXPECT_EQ(As<ChannelEvent>(w).elapsed, 100);
         }},
        {[=](auto& h) { text(h, "chan2", [](auto& h, char* b) { h.onRejoinChannelSuccess(b, 8, 5); }); }, 0x602, 0,
         [](WPARAM w) {
             EXPECT_STREQ(As<ChannelEvent>(w).channel.get(), "chan2");
             EXPECT_EQ(As<ChannelEvent>(w).uid, 8u);
         }},
        {[=](auto& h) { text(h, "boom", [](auto& h, char* b) { h.onError(17, b); }); }, 0x603, 0,
         [](WPARAM w) {
             EXPECT_EQ(As<ErrorEvent>(w).error, 17);
             EXPECT_STREQ(As<ErrorEvent>(w).message.get(), "boom");
         }},
        {[](auto& h) { h.onError(3, nullptr); }, 0x603, 0,
         [](WPARAM w) {
             EXPECT_EQ(As<ErrorEvent>(w).error, 3);
             EXPECT_EQ(As<ErrorEvent>(w).message, nullptr);
         }},
        {[](auto& h) { h.onAudioQuality(5, 2, 30, 4); }, 0x604, 0,
         [](WPARAM w) {
             const auto& r = As<AudioQualityEvent>(w);
             // Compares the four fields as one vector of long, so a mismatch shows all of them.
             EXPECT_EQ(std::vector<long>({r.uid, r.quality, r.delay, r.lost}), std::vector<long>({5, 2, 30, 4}));
         }},
        {[](auto& h) {
             AudioVolumeInfo speakers[2] = {{11, 60}, {12, 20}};
             h.onAudioVolumeIndication(speakers, 2, 80);
             // Zeroing the caller's array after the call proves that the speakers were copied.
             speakers[0] = speakers[1] = {0, 0};
         },
         0x608, 0,
         [](WPARAM w) {
             const auto& r = As<VolumeIndicationEvent>(w);
             ASSERT_EQ(r.count, 2u);
             EXPECT_EQ(r.speakers[0].uid, 11u);
             EXPECT_EQ(r.speakers[1].volume, 20u);
             EXPECT_EQ(r.totalVolume, 80);
         }},
        {[](auto& h) { h.onAudioVolumeIndication(nullptr, 0, 0); }, 0x608, 0,
         [](WPARAM w) {
             EXPECT_EQ(As<VolumeIndicationEvent>(w).count, 0u);
             EXPECT_NE(As<VolumeIndicationEvent>(w).speakers, nullptr);
         }},
        {[](auto& h) {
             // The leave event has no record type of its own: the posted record is the RtcStats
             // struct itself.
             RtcStats stats;
             stats.duration = 9;
             h.onLeaveChannel(stats);
         },
         0x609, 0, [](WPARAM w) { EXPECT_EQ(As<RtcStats>(w).duration, 9u); }},
        {[=](auto& h) { text(h, "mic-1", [](auto& h, char* b) { h.onAudioDeviceStateChanged(b, 1, 2); }); }, 0x60C, 0,
         [](WPARAM w) {
             EXPECT_STREQ(As<DeviceStateEvent>(w).deviceId.get(), "mic-1");
             EXPECT_EQ(As<DeviceStateEvent>(w).deviceType, 1);
             EXPECT_EQ(As<DeviceStateEvent>(w).deviceState, 2);
         }},
        {[](auto& h) { h.onLastmileQuality(3); }, 0x60D, 0,
         [](WPARAM w) { EXPECT_EQ(As<LastmileQualityEvent>(w).quality, 3); }},
        {[](auto& h) { h.onFirstLocalVideoFrame(1280, 720, 5); }, 0x60E, 0,
         [](WPARAM w) {
             EXPECT_EQ(As<FirstLocalFrameEvent>(w).width, 1280);
             EXPECT_EQ(As<FirstLocalFrameEvent>(w).height, 720);
             EXPECT_EQ(As<FirstLocalFrameEvent>(w).elapsed, 5);
         }},
        {[](auto& h) { h.onFirstRemoteVideoDecoded(9, 319, 241, 6); }, 0x60F, 0,
         [](WPARAM w) {
             const auto& r = As<RemoteVideoFrameEvent>(w);
             EXPECT_EQ(std::vector<long>({r.uid, r.width, r.height, r.elapsed}), std::vector<long>({9, 319, 241, 6}));
         }},
        {[](auto& h) { h.onFirstRemoteVideoFrame(9, 320, 240, 7); }, 0x610, 0,
         [](WPARAM w) { EXPECT_EQ(As<RemoteVideoFrameEvent>(w).width, 320); }},
        {[](auto& h) { h.onUserJoined(9, 11); }, 0x611, 0,
         [](WPARAM w) {
             EXPECT_EQ(As<UserJoinedEvent>(w).uid, 9u);
             EXPECT_EQ(As<UserJoinedEvent>(w).elapsed, 11);
         }},
        {[](auto& h) { h.onUserOffline(9, USER_OFFLINE_DROPPED); }, 0x612, 0,
         [](WPARAM w) { EXPECT_EQ(As<UserOfflineEvent>(w).reason, 1); }},
        {[](auto& h) { h.onUserMuteAudio(9, true); }, 0x613, 0,
         [](WPARAM w) { EXPECT_EQ(As<UserMuteEvent>(w).muted, 1); }},
        {[](auto& h) { h.onUserMuteVideo(9, false); }, 0x614, 0,
         [](WPARAM w) { EXPECT_EQ(As<UserMuteEvent>(w).muted, 0); }},
        {[](auto& h) {
             LocalVideoStats stats;
             stats.sentFrameRate = 15;
             h.onLocalVideoStats(stats);
         },
         0x616, 0, [](WPARAM w) { EXPECT_EQ(As<LocalVideoStats>(w).sentFrameRate, 15); }},
        {[](auto& h) {
             RemoteVideoStats stats;
             stats.uid = 9;
             stats.width = 640;
             h.onRemoteVideoStats(stats);
         },
         0x617, 0, [](WPARAM w) { EXPECT_EQ(As<RemoteVideoStats>(w).width, 640); }},
        {[](auto& h) { h.onCameraReady(); }, 0x618, 0, nullptr},
        {[](auto& h) { h.onConnectionLost(); }, 0x619, 0, nullptr},
        {[=](auto& h) { text(h, "cam-0", [](auto& h, char* b) { h.onVideoDeviceStateChanged(b, 3, 1); }); }, 0x61B, 0,
         [](WPARAM w) { EXPECT_STREQ(As<DeviceStateEvent>(w).deviceId.get(), "cam-0"); }},
        {[](auto& h) { h.onVideoStopped(); }, 0x61C, 0, nullptr},
        {[](auto& h) {
             // The payload holds NUL bytes, and only 3 of its 4 bytes are passed. The copy must
             // therefore go by length, not by the end of a string.
             char data[] = {'a', '\0', 'b', '\0'};
             h.onStreamMessage(9, 2, data, 3);
             std::memset(data, 'Z', sizeof data);
         },
         0x621, 0,
         [](WPARAM w) {
             const auto& r = As<StreamMessageEvent>(w);
             EXPECT_EQ(r.uid, 9u);
             EXPECT_EQ(r.streamId, 2);
             ASSERT_EQ(r.length, 3u);
             EXPECT_EQ(std::string(r.data.get(), r.length), std::string("a\0b", 3));
         }},
        {[=](auto& h) { text(h, "rtmp://push/live/k", [](auto& h, char* b) { h.onStreamPublished(b, 19); }); }, 0x622,
         19,
         [](WPARAM w) {
             EXPECT_STREQ(As<StreamPublishEvent>(w).url.get(), "rtmp://push/live/k");
             EXPECT_EQ(As<StreamPublishEvent>(w).error, 19);
         }},
        {[=](auto& h) { text(h, "rtmp://push/live/k", [](auto& h, char* b) { h.onStreamUnpublished(b); }); }, 0x623, 0,
         [](WPARAM w) { EXPECT_STREQ(As<StreamPublishEvent>(w).url.get(), "rtmp://push/live/k"); }},
        {[](auto& h) { h.onVideoSizeChanged(9, 640, 360, 90); }, 0x624, 0,
         [](WPARAM w) {
             const auto& r = As<VideoSizeEvent>(w);
             EXPECT_EQ(std::vector<long>({r.uid, r.width, r.height, r.rotation}), std::vector<long>({9, 640, 360, 90}));
         }},
        {[](auto& h) { h.onNetworkQuality(9, 1, 2); }, 0x625, 0,
         [](WPARAM w) {
             EXPECT_EQ(As<NetworkQualityEvent>(w).txQuality, 1);
             EXPECT_EQ(As<NetworkQualityEvent>(w).rxQuality, 2);
         }},
        {[](auto& h) {
             RtcStats stats;
             stats.userCount = 3;
             h.onRtcStats(stats);
         },
         0x626, 0, [](WPARAM w) { EXPECT_EQ(As<RtcStats>(w).userCount, 3u); }},
    };
}

// Fires every case on a new thread that is joined before returning. The posts are then queued, and
// they are delivered only when the main thread processes events.
void FireAllFromAnotherThread(CAGEngineEventHandler& handler)
{
    std::thread([&handler] {
        // These two callbacks post nothing, so they shift no message index in the comparison with
        // Cases.
        handler.onWarning(1, "ignored");
        handler.onConnectionInterrupted();
        for (const EventCase& c : Cases())
            c.fire(handler);
    }).join();
}

TEST(EngineEvents, EveryCallbackReachesTheReceiverAsItsMessage)
{
    CAGEngineEventHandler handler;
    ReceiverWindow window;
    handler.SetMsgHandlerWnd(window.handle.Get());
    FireAllFromAnotherThread(handler);

    const std::vector<EventCase> cases = Cases();
    // Waits for as many messages as there are cases. It then processes events once more, so that
    // any extra message would be in received before the exact count below.
    ASSERT_TRUE(tvtest::WaitUntil([&] { return window.received.size() >= cases.size(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(window.received.size(), cases.size()); // onWarning, onConnectionInterrupted post nothing
    // The receiver must see the messages in the same order the cases fired.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Message& m = window.received[i];
        SCOPED_TRACE(testing::Message() << "case " << i << " message 0x" << std::hex << cases[i].msg);
        EXPECT_EQ(m.msg, cases[i].msg);
        EXPECT_EQ(m.lParam, cases[i].lParam);
        if (cases[i].check) {
            // A record-carrying message must have a non-zero wParam before check dereferences it.
            ASSERT_NE(m.wParam, 0u);
            cases[i].check(m.wParam);
        } else {
            EXPECT_EQ(m.wParam, 0u);
        }
    }
}

TEST(EngineEvents, NothingIsPostedOrLeftWithoutALiveReceiver)
{
    CAGEngineEventHandler handler;
    FireAllFromAnotherThread(handler); // no receiver: nothing allocated, nothing posted

    auto window = std::make_unique<ReceiverWindow>();
    handler.SetMsgHandlerWnd(window->handle.Get());
    FireAllFromAnotherThread(handler); // queued, then the window goes before they are delivered
    // Keeps the handle so the test can confirm afterwards that it no longer names a window.
    const HWND gone = window->handle.Get();
    window.reset();
    FireAllFromAnotherThread(handler); // the posts fail: the records are freed at once
    // Delivers whatever is still queued now that the window is gone.
    QCoreApplication::processEvents();
    EXPECT_FALSE(IsWindow(gone));
    // The sanitizer build reports any record left behind.

    // A live receiver gets every event until the handler is told it went; then nothing.
    ReceiverWindow fresh;
    // The handler posts to the new handle even though the earlier one died.
    handler.SetMsgHandlerWnd(fresh.handle.Get());
    FireAllFromAnotherThread(handler);
    const std::size_t all = Cases().size();
    ASSERT_TRUE(tvtest::WaitUntil([&] { return fresh.received.size() >= all; }));
    handler.SetMsgHandlerWnd(nullptr); // the main window went: posting stops
    FireAllFromAnotherThread(handler);
    QCoreApplication::processEvents();
    // Still exactly one batch: the fire after detaching posted nothing.
    EXPECT_EQ(fresh.received.size(), all);
}

TEST(EngineEvents, TheSimulatedEngineReachesTheMainWindowThroughTheBridge)
{
    // The bridge is the process-wide singleton. Its app id initialises the simulated engine unless
    // an earlier test in this process already did.
    CAGEngineObject* bridge = CAGEngineObject::GetInstance(L"events-app-id");
    rtcsim::Simulator* sim = rtcsim::Simulator::Of(CAGEngineObject::GetEngine());
    sim->SetStatisticsInterval(0);
    sim->SetPublishDelay(1);
    ReceiverWindow window;
    bridge->SetMsgHandlerWnd(window.handle.Get());
    // Joining with uid 0 leaves the uid to the engine. The join message must carry the uid the
    // simulator reports as its own.
    ASSERT_TRUE(bridge->JoinChannel(L"live", 0));
    LiveTranscoding layout;
    // A default transcoding layout is set before the push URL is added with transcoding enabled.
    ASSERT_EQ(CAGEngineObject::GetEngine()->setLiveTranscoding(layout), 0);
    ASSERT_EQ(CAGEngineObject::GetEngine()->addPublishStreamUrl("rtmp://push.example/live/k", true), 0);
    ASSERT_TRUE(sim->WaitIdle());
    // Returns the first received message with the given id, or null.
    auto find = [&](UINT msg) -> const Message* {
        for (const Message& m : window.received) {
            if (m.msg == msg)
                return &m;
        }
        return nullptr;
    };
    // Even after WaitIdle, the test polls until the publish message has arrived before it checks
    // the join.
    ASSERT_TRUE(tvtest::WaitUntil([&] { return find(EngineEventMessage(EID_STREAM_PUBLISHED)) != nullptr; }));
    const Message* join = find(EngineEventMessage(EID_JOIN_CHANNEL_SUCCESS));
    ASSERT_NE(join, nullptr);
    EXPECT_STREQ(As<ChannelEvent>(join->wParam).channel.get(), "live");
    EXPECT_EQ(As<ChannelEvent>(join->wParam).uid, sim->OwnUid());
    // lParam 0 means the publish reported no error.
    EXPECT_EQ(find(EngineEventMessage(EID_STREAM_PUBLISHED))->lParam, 0);
    bridge->LeaveChannel();
    ASSERT_TRUE(sim->WaitIdle());
    // Detaches the window before it is destroyed at scope end, so later events from the shared
    // bridge are not posted to a dead handle.
    bridge->SetMsgHandlerWnd(nullptr);
}

} // namespace
