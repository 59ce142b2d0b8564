// The monitor's counts and its quality reports against the service stand-in on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/setting.h"
#include "platform/os/codepage.h"
#include "scene/video_frame_observer.h"
#include "shell/quality_monitor.h"
#include "tests/fixtures/qt_wait.h"
#include "tests/shell/shell_fixtures.h"
#include "tools/devservice/dev_service.h"

namespace {

class QualityMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.Start());
        CSetting& settings = CSetting::GetInstance();
        settings.SetServer(os::Utf8ToWide(service.HostPort()));
        settings.SetLoginCode(L"880001");
        settings.SetSID(L"sid-42");
    }

    size_t Reports(const std::string& call) const
    {
        return service.RequestsTo("/meeting/nologin/liveCode/" + call).size() +
               service.RequestsTo("/meeting/nologin/liveCode/" + call + "/880001").size();
    }

    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            monitor.Tick();
    }

    tvtest::WorkingFolder folder;
    devservice::DevService service;
    std::atomic<bool> connected{false};
    CVideoFrameObserver observer;
    QualityCounts counts;
    QualityMonitor monitor{connected, observer, counts};
};

TEST_F(QualityMonitorTest, CountsOnlyConnectedSecondsAndSplitsThemByGuests)
{
    Ticks(3);
    EXPECT_EQ(counts.withoutGuests + counts.withGuests, 0);
    connected = true;
    Ticks(4);
    observer.AddUser(1001, 64, 36);
    Ticks(2);
    EXPECT_EQ(counts.withoutGuests, 4);
    EXPECT_EQ(counts.withGuests, 2);
}

TEST_F(QualityMonitorTest, ReportsTheTotalsEveryThirtyCountedTicks)
{
    connected = true;
    Ticks(29);
    EXPECT_EQ(Reports("collectDpiGrade"), 0u);
    Ticks(1);
    ASSERT_EQ(Reports("collectDpiGrade"), 1u);
    EXPECT_EQ(Reports("queryMeetingData"), 1u);
    const auto grade = service.RequestsTo("/meeting/nologin/liveCode/collectDpiGrade").at(0);
    EXPECT_NE(grade.body.find("sid-42"), std::string::npos) << grade.body;
    observer.AddUser(1001, 64, 36);
    Ticks(30);
    EXPECT_EQ(Reports("collectDpiGrade"), 2u);
    EXPECT_EQ(counts.withoutGuests, 30);
    EXPECT_EQ(counts.withGuests, 30);
}

TEST_F(QualityMonitorTest, SendsNothingWithoutASid)
{
    CSetting::GetInstance().SetSID(L"");
    connected = true;
    Ticks(60);
    EXPECT_EQ(counts.withoutGuests, 60);
    EXPECT_EQ(Reports("collectDpiGrade") + Reports("queryMeetingData"), 0u);
}

// Stop wakes the thread out of its wait for the next tick and returns once the thread has ended.
// With an hour between ticks, a Stop that did not wake the thread would wait out the hour (given
// up here after 20 s). The thread is held at its end until the test has seen it there, so a Stop
// that let the thread go on alone returns before the thread ended.
TEST_F(QualityMonitorTest, StopEndsTheThreadAtOnce)
{
    struct Seen {
        std::atomic<bool> waiting{false};
        std::atomic<bool> ending{false};
        std::atomic<bool> released{false};
        std::atomic<bool> ended{false};
        std::atomic<bool> stopped{false};
        std::atomic<bool> endedBeforeStopReturned{false};
    };
    // Both are left behind when Stop fails: a thread it left running may still use them.
    auto* seen = new Seen;
    connected = true;
    auto* hourly = new QualityMonitor(connected, observer, counts, std::chrono::hours(1));
    hourly->SetThreadHooksForTesting([seen] { seen->waiting = true; },
                                     [seen] {
                                         seen->ending = true;
                                         while (!seen->released)
                                             std::this_thread::yield();
                                         seen->ended = true;
                                     });
    hourly->Start();
    ASSERT_TRUE(tvtest::WaitUntil([seen] { return seen->waiting.load(); })) << "the thread never waited";

    std::thread stopping([hourly, seen] {
        hourly->Stop();
        seen->endedBeforeStopReturned = seen->ended.load();
        seen->stopped = true;
    });
    const bool woken = tvtest::WaitUntil([seen] { return seen->ending.load(); }, 20000);
    seen->released = true;
    if (!woken || !tvtest::WaitUntil([seen] { return seen->stopped.load(); }, 20000)) {
        stopping.detach();
        FAIL() << "Stop waits for the next tick: it did not wake the thread";
    }
    stopping.join();
    if (!seen->endedBeforeStopReturned) {
        ADD_FAILURE() << "Stop returned while the thread still ran"; // which may still use both
        return;
    }
    hourly->Stop(); // a second Stop has nothing left to do
    EXPECT_EQ(hourly->TickCount(), 0);
    EXPECT_EQ(counts.withoutGuests, 0);
    delete hourly;
    delete seen;
}

TEST_F(QualityMonitorTest, TheThreadTicksOnItsOwn)
{
    connected = true;
    QualityMonitor fast{connected, observer, counts, std::chrono::milliseconds(1)};
    fast.Start();
    EXPECT_TRUE(tvtest::WaitUntil([this] { return counts.withoutGuests >= 3; }));
    fast.Stop();
    EXPECT_EQ(fast.TickCount(), counts.withoutGuests);
}

} // namespace
