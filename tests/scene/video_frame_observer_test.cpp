#include "scene/video_frame_observer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <thread>

#include "core/setting.h"
#include "platform/os/codepage.h"
#include "platform/rtcsdk/rtc_engine.h"
#include "platform/rtcsdk/simulator.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/scene/scene_fixtures.h"
#include "tools/devservice/dev_service.h"
#include "tools/devservice/sample_data.h"

namespace {

using Clock = std::chrono::steady_clock;
using scenetest::I420Frame;

// The colour a limited-range BT.601 converter gives for a YUV triple.
QColor ExpectedColour(int y, int u, int v)
{
    auto clamp = [](double c) { return std::min(255, std::max(0, static_cast<int>(c + 0.5))); };
    const double luma = 1.164 * (y - 16);
    return QColor(clamp(luma + 1.596 * (v - 128)), clamp(luma - 0.392 * (u - 128) - 0.813 * (v - 128)),
                  clamp(luma + 2.017 * (u - 128)));
}

bool Near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

// True when the whole picture of the entry has the colour (checked at its corners and centre).
bool ShowsColour(UserVideoEntry& entry, const QColor& colour)
{
    bool shows = true;
    const bool drawn = entry.DrawPicture([&](const QImage& image) {
        const int w = image.width() - 1;
        const int h = image.height() - 1;
        for (const QPoint& p : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h), QPoint(w / 2, h / 2)})
            shows = shows && Near(image.pixelColor(p), colour);
    });
    return drawn && shows;
}

class ObserverTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.Start());
        CSetting& settings = CSetting::GetInstance();
        settings.SetServer(os::Utf8ToWide(service.HostPort()));
        settings.SetMeetingUUID(os::Utf8ToWide(meeting.id));
    }

    tvtest::TempDir dir;
    tvtest::ScopedCurrentDir cwd{dir.path()};
    devservice::DevService service;
    const devservice::SampleMeeting& meeting = devservice::SampleMeetings().front();
    CVideoFrameObserver observer;
};

TEST_F(ObserverTest, ConvertsAUniformFrameToItsColour)
{
    observer.AddUser(7, 33, 17);
    UserVideoEntry* entry = observer.FindUser(7);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->CopyPicture().format(), QImage::Format_BGR888);
    I420Frame red(33, 17, 81, 90, 240);
    agora::media::VideoFrame frame = red.Frame();
    EXPECT_TRUE(observer.onRenderVideoFrame(7, frame));
    EXPECT_TRUE(ShowsColour(*entry, QColor(255, 0, 0)));

    // Frames of users without an entry are dropped; captured frames pass untouched.
    EXPECT_TRUE(observer.onRenderVideoFrame(8, frame));
    EXPECT_TRUE(observer.onCaptureVideoFrame(frame));
}

// A reader's copy is its own: the render thread's next frame does not reach into it.
TEST_F(ObserverTest, ACopiedPictureKeepsItsPixelsWhileFramesArrive)
{
    observer.AddUser(7, 32, 16);
    UserVideoEntry* entry = observer.FindUser(7);
    ASSERT_NE(entry, nullptr);
    I420Frame red(32, 16, 81, 90, 240), grey(32, 16, 126, 128, 128);
    agora::media::VideoFrame first = red.Frame(), second = grey.Frame();
    observer.onRenderVideoFrame(7, first);
    const QImage copy = entry->CopyPicture();
    observer.onRenderVideoFrame(7, second);
    EXPECT_TRUE(ShowsColour(*entry, ExpectedColour(126, 128, 128)));
    ASSERT_EQ(copy.size(), QSize(32, 16));
    EXPECT_TRUE(Near(copy.pixelColor(5, 5), QColor(255, 0, 0)));
}

// The serial counts frames that changed the picture: readers keep what they made of one picture
// (a scaled copy, a painted area) while frames repeat it.
TEST_F(ObserverTest, OnlyFramesThatChangeThePictureAreNew)
{
    observer.AddUser(7, 32, 16);
    UserVideoEntry* entry = observer.FindUser(7);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->FrameSerial(), 0u);
    I420Frame black(32, 16, 16, 128, 128), red(32, 16, 81, 90, 240);
    agora::media::VideoFrame frame = black.Frame();
    observer.onRenderVideoFrame(7, frame); // as black as the empty picture, and the first
    EXPECT_EQ(entry->FrameSerial(), 1u);
    observer.onRenderVideoFrame(7, frame);
    EXPECT_EQ(entry->FrameSerial(), 1u);

    // A change in the last row alone is a new picture, and it shows.
    std::memset(&black.yPlane[static_cast<std::size_t>(15) * black.yStride], 235, 32);
    frame = black.Frame();
    observer.onRenderVideoFrame(7, frame);
    EXPECT_EQ(entry->FrameSerial(), 2u);
    entry->DrawPicture([](const QImage& picture) {
        EXPECT_TRUE(Near(picture.pixelColor(3, 15), QColor(255, 255, 255)));
        EXPECT_TRUE(Near(picture.pixelColor(3, 12), QColor(0, 0, 0)));
    });
    frame = red.Frame();
    observer.onRenderVideoFrame(7, frame);
    observer.onRenderVideoFrame(7, frame);
    EXPECT_EQ(entry->FrameSerial(), 3u);
    EXPECT_TRUE(ShowsColour(*entry, QColor(255, 0, 0)));
}

TEST_F(ObserverTest, FramesOfAnotherSizeStayInBounds)
{
    observer.AddUser(7, 40, 30);
    observer.AddUser(7, 80, 60); // an existing entry keeps its size
    UserVideoEntry* entry = observer.FindUser(7);
    ASSERT_NE(entry, nullptr);
    I420Frame grey(40, 30, 126, 128, 128);
    agora::media::VideoFrame frame = grey.Frame();
    observer.onRenderVideoFrame(7, frame);
    const QColor greyColour = ExpectedColour(126, 128, 128);
    EXPECT_TRUE(ShowsColour(*entry, greyColour));

    observer.ResizeUser(7, 20, 10);
    int width = 0, height = 0;
    entry->GetSize(&width, &height);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 10);
    EXPECT_EQ(entry->CopyPicture().size(), QSize(20, 10));

    // Smaller, larger and unreadable frames are not converted; a frame of the new size is.
    I420Frame smaller(19, 9, 81, 90, 240), larger(41, 31, 81, 90, 240), right(20, 10, 81, 90, 240);
    for (I420Frame* source : {&smaller, &larger, &grey}) {
        agora::media::VideoFrame f = source->Frame();
        observer.onRenderVideoFrame(7, f);
    }
    agora::media::VideoFrame bad = right.Frame();
    bad.yStride = 5; // rows shorter than the picture
    observer.onRenderVideoFrame(7, bad);
    EXPECT_FALSE(ShowsColour(*entry, QColor(255, 0, 0)));
    agora::media::VideoFrame good = right.Frame();
    observer.onRenderVideoFrame(7, good);
    EXPECT_TRUE(ShowsColour(*entry, QColor(255, 0, 0)));

    // A size no picture can hold leaves the entry without one until a usable size comes.
    observer.ResizeUser(7, 0, 10);
    EXPECT_TRUE(entry->CopyPicture().isNull());
    observer.onRenderVideoFrame(7, good);
    observer.ResizeUser(7, 20, 10);
    observer.onRenderVideoFrame(7, good);
    EXPECT_TRUE(ShowsColour(*entry, QColor(255, 0, 0)));
}

TEST_F(ObserverTest, KeepsItsListAndLocalEntry)
{
    observer.AddUser(1, 16, 16);
    observer.AddUser(2, 16, 16);
    EXPECT_TRUE(observer.HasUsers());
    std::vector<UserVideoEntry*> list = observer.GetUserList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->uid, 1u);
    EXPECT_EQ(list[1]->uid, 2u);

    observer.RemoveUser(1);
    observer.RemoveUser(99);
    EXPECT_EQ(observer.FindUser(1), nullptr);
    EXPECT_EQ(observer.GetUserList().size(), 1u);
    observer.RemoveUser(2);
    EXPECT_FALSE(observer.HasUsers());

    EXPECT_EQ(observer.GetLocalUser(), nullptr);
    UserVideoEntry* local = observer.SetLocalUser(5, 64, 48);
    EXPECT_EQ(observer.GetLocalUser(), local);
    EXPECT_EQ(local->CopyPicture().size(), QSize(64, 48));
    observer.SetLocalUser(5, 32, 24); // the earlier entry is freed, not leaked
    EXPECT_EQ(observer.GetLocalUser()->CopyPicture().size(), QSize(32, 24));
    EXPECT_EQ(observer.FindUser(5), nullptr); // the local entry is not in the list
}

TEST_F(ObserverTest, LooksUpDisplayNamesInOrder)
{
    CSetting& settings = CSetting::GetInstance();
    const std::string namePath = "/meeting/user/agoraUser/" + meeting.id + "/1001/nologin";

    // With the meeting UUID in the settings, one question.
    observer.AddUser(1001, 8, 8);
    EXPECT_EQ(observer.FindUser(1001)->displayName, L"嘉宾1001");
    std::vector<devservice::RecordedRequest> requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, namePath);

    // Without it, the meeting id is asked for first with the meeting number.
    service.ClearRequests();
    settings.SetMeetingUUID(L"");
    settings.SetMeetingID(os::Utf8ToWide(meeting.meetingNumber));
    EXPECT_EQ(CVideoFrameObserver::LookUpDisplayName(1001), L"嘉宾1001");
    requests = service.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/meeting/v2/info/queryInfos/" + meeting.meetingNumber);
    EXPECT_EQ(requests[1].path, namePath);
    EXPECT_TRUE(settings.GetMeetingUUID().empty()); // not written back

    // The cloud player is named by its number.
    settings.SetCloudPlayerUID(static_cast<int>(3000000000u));
    EXPECT_EQ(CVideoFrameObserver::LookUpDisplayName(3000000000u), L"3000000000");

    // A server that cannot answer leaves the name empty, and the entry is made all the same.
    service.Stop();
    observer.AddUser(1002, 8, 8);
    ASSERT_NE(observer.FindUser(1002), nullptr);
    EXPECT_EQ(observer.FindUser(1002)->displayName, L"");
}

TEST_F(ObserverTest, GivesUserLayersTheirNativeSize)
{
    scenetest::RecordingHost host;
    scenetest::RecordingMessageBox box;
    CSceneModel model(&observer, host, box);
    model.AddScene(L"A", false);
    model.SwitchScene(L"A");
    model.AddRemoteUserLayer(9);
    observer.AddUser(9, 640, 360);
    model.ResetLayerSize(L"A", 0);
    EXPECT_EQ(model.GetLayers()[0].rect, (NormalizedRect{0, 0, 0.5, 0.5}));
    observer.ResizeUser(9, 320, 720);
    model.ResetLayerSize(L"A", 0);
    EXPECT_EQ(model.GetLayers()[0].rect, (NormalizedRect{0, 0, 0.25, 1}));
}

// Decoded and size events of the engine, handed to the test thread as the main window's
// message handlers would get them.
class EventQueue : public agora::rtc::IRtcEngineEventHandler {
public:
    struct Event {
        bool resize;
        unsigned uid;
        int width;
        int height;
    };
    void onFirstRemoteVideoDecoded(agora::rtc::uid_type uid, int width, int height, int) override
    {
        Push({false, uid, width, height});
    }
    void onVideoSizeChanged(agora::rtc::uid_type uid, int width, int height, int) override
    {
        Push({true, uid, width, height});
    }
    std::vector<Event> Take()
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<Event> events(events_.begin(), events_.end());
        events_.clear();
        return events;
    }

private:
    void Push(Event event)
    {
        std::lock_guard<std::mutex> guard(lock_);
        events_.push_back(event);
    }
    std::mutex lock_;
    std::deque<Event> events_;
};

TEST_F(ObserverTest, TakesFramesFromTheEngineWhileUsersComeAndGo)
{
    EventQueue events;
    agora::rtc::IRtcEngine* engine = agora::rtc::createRtcEngine();
    agora::rtc::RtcEngineContext context;
    context.eventHandler = &events;
    context.appId = "test-app";
    ASSERT_EQ(engine->initialize(context), 0);
    agora::media::IMediaEngine* media = nullptr;
    ASSERT_EQ(engine->queryInterface(agora::rtc::AGORA_IID_MEDIA_ENGINE, reinterpret_cast<void**>(&media)), 0);
    ASSERT_EQ(media->registerVideoFrameObserver(&observer), 0);
    engine->enableVideo();
    rtcsim::Simulator* simulator = rtcsim::Simulator::Of(engine);
    ASSERT_NE(simulator, nullptr);
    const std::vector<std::pair<unsigned, QSize>> guests = {{1001, {64, 36}}, {1002, {31, 23}}, {1003, {2, 2}}};
    for (const auto& [uid, size] : guests)
        simulator->AddGuest(uid, size.width(), size.height());
    ASSERT_EQ(engine->joinChannel(nullptr, "channel", nullptr, 0), 0);

    auto colourOf = [](unsigned uid) {
        const rtcsim::YuvColor c = rtcsim::GuestPictureColor(uid);
        return ExpectedColour(c.y, c.u, c.v);
    };
    auto allShown = [&] {
        for (const auto& [uid, size] : guests) {
            UserVideoEntry* entry = observer.FindUser(uid);
            if (!entry || entry->CopyPicture().size() != size || !ShowsColour(*entry, colourOf(uid)))
                return false;
        }
        return true;
    };

    // The UI thread's part: make entries as the decoded events come, and keep removing and
    // re-adding one user while its frames arrive.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    int churn = 0;
    bool shown = false;
    while (Clock::now() < deadline && !shown) {
        for (const EventQueue::Event& e : events.Take()) {
            if (e.resize)
                observer.ResizeUser(e.uid, e.width, e.height);
            else
                observer.AddUser(e.uid, e.width, e.height);
        }
        if (churn < 20 && observer.FindUser(1003)) {
            observer.RemoveUser(1003);
            observer.AddUser(1003, 2, 2);
            ++churn;
        }
        shown = churn >= 20 && allShown();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(shown);

    // A size change is announced before frames of the new size, which then fill the picture.
    simulator->ResizeGuest(1002, 50, 20);
    bool resized = false;
    while (Clock::now() < deadline && !resized) {
        for (const EventQueue::Event& e : events.Take()) {
            if (e.resize)
                observer.ResizeUser(e.uid, e.width, e.height);
        }
        UserVideoEntry* entry = observer.FindUser(1002);
        resized = entry && entry->CopyPicture().size() == QSize(50, 20) && ShowsColour(*entry, colourOf(1002));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(resized);

    media->registerVideoFrameObserver(nullptr);
    media->release();
    engine->leaveChannel();
    engine->release(true);
}

} // namespace
