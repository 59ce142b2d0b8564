// The live session with a real stream, as under scripts/run: the simulated engine pushes the
// composed scene as H.264 over RTMP to a loopback relay (libavformat's listen mode) and the live
// window plays it back with libVLC. Going live and stopping, again and again, must give back the
// memory of each broadcast, and every stop of a playback (of the broadcast or of the preview)
// must leave the live window black.
//
// The memory is measured once a broadcast has wholly ended: the relay has seen the push and the
// playback go, and the engine's push has freed its encoder (WaitForStoppedPushes). A leak shows
// in the bytes in use; the bytes the allocator holds and the resident bytes also carry the free
// memory of its per-thread heaps, which moves with the timing of the threads, so those are held
// to a looser bound that still catches heaps kept whole after their threads end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <chrono>
#include <string>
#include <vector>

#include "core/log.h"
#include "platform/os/codepage.h"
#include "platform/os/files.h"
#include "platform/rtcsdk/simulator.h"
#include "rtc/ag_engine_object.h"
#include "scene/share_wnd.h"
#include "scene/videos/vlc_player.h"
#include "shell/dialogs/controler_panel.h"
#include "shell/tembrovale_app.h"
#include "shell/tembrovale_dlg.h"
#include "tests/fixtures/heap_use.h"
#include "tests/fixtures/rtmp/rtmp_relay.h"
#include "tests/platform/duilib/dui_driver.h"
#include "tests/shell/live_fixtures.h"
#include "tests/shell/shell_fixtures.h"
#include "tools/devservice/dev_service.h"

using namespace DuiLib;
using livetest::DeliverEngineEvents;
using livetest::WaitForPushAnswer;

namespace {

const QColor kPictureColour(250, 140, 20); // the scene's image, as the stream must show it
constexpr int kStreamWaitMs = 30000;

bool Near(QRgb pixel, const QColor& colour)
{
    constexpr int kCodecTolerance = 40; // H.264 at the scene's bitrate, scaled down twice
    return std::abs(qRed(pixel) - colour.red()) <= kCodecTolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= kCodecTolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= kCodecTolerance;
}

// How many pixels of the window, as it paints itself now, are near the colour, and whether all
// of them are black.
struct Shown {
    int near = 0;
    bool black = true;
};

Shown WhatTheWindowShows(QWidget* window, const QColor& colour)
{
    const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    Shown shown;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            shown.near += Near(row[x], colour) ? 1 : 0;
            shown.black = shown.black && (row[x] & 0xffffff) == 0;
        }
    }
    return shown;
}

class LiveStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CVLCPlayer::SetInstanceArguments({"--aout=dummy"});
        CVLCPlayer::SetStartDelay(std::chrono::milliseconds(10));
        CPaintManagerUI::SetResourcePath(L"");
        ScriptPushAddresses();
        ASSERT_TRUE(service.Start());
        livetest::UseDeployFile(folder.file("deploy.ini"), service, "stream-app",
                                "StatisticsIntervalMs=0\nPublishDelayMs=10\nPushStreams=1\n");
        SetLogFile(folder.file("stream.log").c_str());
        os::CreateDirectory(folder.file("tempimage")); // as the start-up does: the background's files
        livetest::SignInAsHost(service);
        WritePicture();
    }
    void TearDown() override
    {
        livetest::ResetEngine(L"stream-app");
        CVLCPlayer::SetInstanceArguments({});
        CVLCPlayer::SetStartDelay(std::chrono::milliseconds(1000));
    }

    // The service hands out the relay's addresses: the broadcast's and the preview's.
    void ScriptPushAddresses()
    {
        devservice::ScriptedReply reply;
        reply.body = R"({"resultCode":1,"resultMsg":"ok","data":{"rtmpPublishUrl":")" + relay.PushUrl("live/x") +
                     R"(","rtmpPlayUrl":")" + relay.PlayUrl("live/x") + R"(","hlsPlayUrl":"","testRtmpPublishUrl":")" +
                     relay.PushUrl("preview/x") + R"(","testRtmpPlayUrl":")" + relay.PlayUrl("preview/x") + R"("}})";
        service.Script("GET", "/meeting/nologin/liveCode/getPushflowInfo/880001/none", reply);
    }

    void WritePicture()
    {
        QImage picture(320, 180, QImage::Format_RGB32);
        picture.fill(kPictureColour);
        ASSERT_TRUE(picture.save(QString::fromStdString(folder.file("orange.png"))));
    }

    // The window after its start, shown and joined to the channel, with a scene of one picture.
    void Start(CTembrovaleDlg& dlg)
    {
        dlg.show();
        dlg.resize(1600, 904);
        dlg.OnInitDialog();
        ASSERT_TRUE(duitest::WaitFor([&] {
            DeliverEngineEvents();
            return dlg.GetJoinState() == 2;
        }));
        dlg.AddScene(L"直播", 0, L"");
        prompts.files = {os::Utf8ToWide(folder.file("orange.png"))};
        dlg.OnShareImage();
        ASSERT_EQ(dlg.GetShareWnd().GetLayerCount(), 1);
    }

    // Waits until the live window plays the stream back: the scene's picture is seen in it.
    static bool WaitUntilThePictureIsShown(CTembrovaleDlg& dlg)
    {
        return duitest::WaitFor([&] { return WhatTheWindowShows(dlg.GetLiveWindow(), kPictureColour).near > 50; },
                                kStreamWaitMs);
    }

    // Goes live from the controller panel and waits until the live window shows the stream.
    void GoLive(CTembrovaleDlg& dlg)
    {
        CDuiControlerPanel* panel = dlg.GetControlerPanel();
        ASSERT_NE(panel, nullptr);
        CTembrovaleDlg::s_nLastUpdateTick = 0;
        ASSERT_TRUE(duitest::ClickNamed(*panel, L"stat_live_btn"));
        ASSERT_TRUE(WaitForPushAnswer(dlg, kStreamWaitMs));
        ASSERT_TRUE(dlg.IsPublishActive());
        EXPECT_TRUE(WaitUntilThePictureIsShown(dlg)) << "the live window never showed the stream";
    }

    // Made first, as the program's main makes it: its construction sets the allocator's policy.
    CTembrovaleApp application;
    tvtest::WorkingFolder folder;
    tvtest::ScriptedPrompts prompts;
    duitest::ModalScript script;
    tvtest::RtmpRelay relay;
    devservice::DevService service{livetest::ServiceOptions("stream", "c3RyZWFtOnN0cmVhbQ==")};
};

TEST_F(LiveStreamTest, EveryGoLiveAndStopGivesItsMemoryBackAndLeavesTheLiveWindowBlack)
{
    CTembrovaleDlg dlg;
    ASSERT_NO_FATAL_FAILURE(Start(dlg));
    // The first broadcast makes what every later one reuses and is not measured; after each of
    // the others the figures are taken, and their steady growth per broadcast is checked. Under
    // the sanitizer the figures mean nothing, and two broadcasts give its leak checker what to
    // look at.
    const int broadcasts = tvtest::kHeapFiguresMeaningful ? 5 : 2;
    std::vector<std::size_t> inUse;
    std::vector<std::size_t> held;
    std::vector<std::size_t> resident;
    for (int broadcast = 1; broadcast <= broadcasts; ++broadcast) {
        SCOPED_TRACE("broadcast " + std::to_string(broadcast));
        ASSERT_NO_FATAL_FAILURE(GoLive(dlg));
        dlg.OnBnClickedBtnStopLive();
        const Shown shown = WhatTheWindowShows(dlg.GetLiveWindow(), kPictureColour);
        EXPECT_TRUE(shown.black) << "the live window still shows the stream after the stop";
        ASSERT_TRUE(relay.WaitForSessions(broadcast)) << "the push or the playback did not end";
        DeliverEngineEvents();
        ASSERT_FALSE(dlg.GetShareWnd().IsPublishing());
        rtcsim::Simulator::Of(CAGEngineObject::GetEngine())->WaitForStoppedPushes();
        if (broadcast == 1)
            continue;
        inUse.push_back(tvtest::HeapBytesInUse());
        held.push_back(tvtest::HeapBytesHeld());
        resident.push_back(tvtest::ResidentBytes());
    }
    if (!tvtest::kHeapFiguresMeaningful)
        return;
    const auto shown = [](const std::vector<std::size_t>& figures) {
        std::string text;
        for (std::size_t bytes : figures)
            text += std::to_string(bytes / 1024) + " KiB ";
        return text;
    };
    // Measured: in use 0.07 to 0.09 MiB per broadcast (the loopback service's and the engine's
    // records of the calls), held and resident up to 1.7 MiB; 1.1 MiB in use with a leak of 1 MiB
    // per broadcast, 7 MiB and more held and resident with glibc's thresholds left to move.
    EXPECT_LE(tvtest::GrowthPerStep(inUse), 0.5 * tvtest::kMiB) << "in use after each stop: " << shown(inUse);
    EXPECT_LE(tvtest::GrowthPerStep(held), 4.0 * tvtest::kMiB)
        << "held by the allocator after each stop: " << shown(held);
    EXPECT_LE(tvtest::GrowthPerStep(resident), 4.0 * tvtest::kMiB) << "resident after each stop: " << shown(resident);
}

// The growth the memory test checks: a steady growth (or shrinking) shows in full, one figure
// taken at a bad moment moves it little, figures that wander without a trend give nothing.
TEST(GrowthPerStepTest, ShowsASteadyGrowthAndNotOneOddFigure)
{
    struct Case {
        const char* what;
        std::vector<std::size_t> figures;
        double growth;
    };
    const Case cases[] = {
        {"steady growth", {10, 13, 16, 19}, 3},
        {"steady shrinking", {20, 17, 14}, -3},
        {"the last figure high", {10, 10, 10, 10, 50}, 0},
        {"a middle figure high", {10, 11, 60, 13, 14}, 1},
        {"wandering", {12, 10, 13, 10, 12}, 0},
        {"one figure", {7}, 0},
        {"none", {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(tvtest::GrowthPerStep(c.figures), c.growth) << c.what;
}

TEST_F(LiveStreamTest, StoppingThePreviewLeavesTheLiveWindowBlack)
{
    CTembrovaleDlg dlg;
    ASSERT_NO_FATAL_FAILURE(Start(dlg));
    script.Then([](WindowImplBase& window) { duitest::ClickNamed(window, L"closebtn"); }); // the QR code
    dlg.StartLiveCode();
    ASSERT_TRUE(WaitForPushAnswer(dlg, kStreamWaitMs));
    ASSERT_TRUE(dlg.IsPreviewPush());
    ASSERT_TRUE(dlg.IsPublishActive());
    ASSERT_TRUE(WaitUntilThePictureIsShown(dlg)) << "the live window never showed the preview";

    dlg.StartLiveCode();
    EXPECT_FALSE(dlg.IsPreviewPush());
    EXPECT_TRUE(WhatTheWindowShows(dlg.GetLiveWindow(), kPictureColour).black)
        << "the live window still shows the preview after its stop";
    QApplication::processEvents(); // frames that were on their way change nothing
    EXPECT_TRUE(WhatTheWindowShows(dlg.GetLiveWindow(), kPictureColour).black);
    EXPECT_TRUE(relay.WaitForSessions(1));
}

} // namespace
