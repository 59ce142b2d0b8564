// The message model: handles, posting from many threads, sending, free routines, timers and
// delivery inside nested event loops.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/ui/timer.h"
#include "platform/ui/window.h"
#include "tests/fixtures/qt_wait.h"

namespace {

constexpr UINT kTestMsg = WM_USER + 77;
constexpr UINT kPayloadMsg = WM_USER + 78; // carries a heap int in wParam

// One delivered message as the handler saw it, in arrival order.
struct Received {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// A plain C++ window that records what reaches it.
class RecordingWindow : public IMessageTarget {
public:
    // Registering gives the window its handle. The handle lasts as long as the window.
    RecordingWindow() { handle.Register(this); }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Every delivery, whichever thread posted it, must run on the application's thread.
        EXPECT_TRUE(QThread::currentThread() == QCoreApplication::instance()->thread());
        received.push_back({msg, wParam, lParam});
        if (onMessage)
            return onMessage(msg, wParam, lParam);
        // The default reply is wParam + 1, so sending 41 returns 42 in the send test.
        return static_cast<LRESULT>(wParam) + 1;
    }
    std::vector<Received> received;
    std::function<LRESULT(UINT, WPARAM, LPARAM)> onMessage;
    WindowHandle handle;
};

// Counts payloads freed by FreeHeapInt. It is atomic because tests poll it while frees happen, and
// SetUp resets it.
std::atomic<int> g_freed{0};
void FreeHeapInt(UINT, WPARAM wParam, LPARAM)
{
    delete reinterpret_cast<int*>(wParam);
    ++g_freed;
}

class MessagesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The range covers kPayloadMsg alone. kTestMsg has no free routine.
        RegisterMessageFreeRoutine(kPayloadMsg, kPayloadMsg, FreeHeapInt);
        g_freed = 0;
    }
};

TEST_F(MessagesTest, HandlesAreNeverReusedAndDieWithTheirWindow)
{
    HWND first = nullptr;
    {
        RecordingWindow window;
        first = window.handle.Get();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(IsWindow(first));
    }
    // A destroyed window's handle stops being valid. A later window gets a different handle, and
    // post and send to the old one fail with false and 0.
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(IsWindow(nullptr));
    RecordingWindow second;
    EXPECT_NE(second.handle.Get(), first);
    EXPECT_FALSE(PostMessage(first, kTestMsg, 1, 2));
    EXPECT_FALSE(PostMessage(nullptr, kTestMsg, 1, 2));
    EXPECT_EQ(SendMessage(first, kTestMsg, 1, 2), 0);
}

TEST_F(MessagesTest, PostsFromManyThreadsArriveInOrderPerThread)
{
    RecordingWindow window;
    const HWND hwnd = window.handle.Get();
    constexpr int kThreads = 6;
    constexpr int kPerThread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // wParam carries the thread index and lParam a per-thread sequence number. Threads may
        // interleave, but each thread's numbers must arrive as 0, 1, 2 and so on.
        threads.emplace_back([hwnd, t] {
            for (int i = 0; i < kPerThread; ++i)
                ASSERT_TRUE(PostMessage(hwnd, kTestMsg, static_cast<WPARAM>(t), i));
        });
    }
    for (auto& thread : threads)
        thread.join();
    // 6 threads times 500 posts gives 3000 messages to wait for.
    ASSERT_TRUE(tvtest::WaitUntil([&] { return window.received.size() == kThreads * kPerThread; }));
    std::vector<LPARAM> next(kThreads, 0);
    for (const Received& r : window.received) {
        ASSERT_EQ(r.msg, kTestMsg);
        ASSERT_EQ(r.lParam, next[r.wParam]) << "thread " << r.wParam;
        ++next[r.wParam];
    }
}

TEST_F(MessagesTest, QueuedPayloadOfADestroyedWindowIsFreedByItsRoutine)
{
    auto window = std::make_unique<RecordingWindow>();
    const HWND hwnd = window->handle.Get();
    std::thread poster([hwnd] {
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(PostMessage(hwnd, kPayloadMsg, reinterpret_cast<WPARAM>(new int(i)), 0));
        EXPECT_TRUE(PostMessage(hwnd, kTestMsg, 0, 0)); // no routine: nothing to free
    });
    poster.join();
    // The window goes before the UI thread runs any queued message, so its three heap ints can
    // only be freed by the registered routine.
    window.reset(); // before the UI thread saw any of them
    EXPECT_TRUE(tvtest::WaitUntil([] { return g_freed == 3; }));
    // A message that reaches its window is the handler's to free, never the routine's.
    RecordingWindow alive;
    alive.onMessage = [](UINT, WPARAM wParam, LPARAM) {
        FreeMessagePayload(kPayloadMsg, wParam, 0);
        return 0;
    };
    // This handler frees its payload itself through FreeMessagePayload.
    ASSERT_TRUE(PostMessage(alive.handle.Get(), kPayloadMsg, reinterpret_cast<WPARAM>(new int(7)), 0));
    ASSERT_TRUE(tvtest::WaitUntil([&] { return alive.received.size() == 1; }));
    // Extra events are processed before checking, so any second free by the routine would show as
    // a count above 4.
    QCoreApplication::processEvents();
    // 3 frees for the destroyed window plus 1 by the handler.
    EXPECT_EQ(g_freed, 4);
}

TEST_F(MessagesTest, NestedEventLoopKeepsDeliveringMessagesAndTimers)
{
    RecordingWindow window;
    const HWND hwnd = window.handle.Get();
    bool timerSeenInside = false;
    bool lateMessageSeenInside = false;
    window.onMessage = [&](UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
        // modal is non-null only while the nested loop runs, so the two flags record only arrivals
        // inside it.
        static QEventLoop* modal = nullptr;
        if (msg == kTestMsg && wParam == 1) { // opens a "modal dialog"
            QEventLoop loop;
            modal = &loop;
            SetTimer(hwnd, 42, 5);
            std::thread poster([hwnd] { PostMessage(hwnd, kTestMsg, 2, 0); });
            QElapsedTimer guard;
            guard.start();
            // The nested loop runs until both the 5 ms timer and the message posted from another
            // thread arrive, or 5 seconds pass.
            while (!(timerSeenInside && lateMessageSeenInside) && guard.elapsed() < 5000)
                loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
            poster.join();
            modal = nullptr;
            KillTimer(hwnd, 42);
        } else if (msg == WM_TIMER && wParam == 42 && modal) {
            timerSeenInside = true;
        } else if (msg == kTestMsg && wParam == 2 && modal) {
            lateMessageSeenInside = true;
        }
        return 0;
    };
    ASSERT_TRUE(PostMessage(hwnd, kTestMsg, 1, 0));
    // At least three deliveries are needed: the opening message, a timer tick and the late
    // message.
    ASSERT_TRUE(
        tvtest::WaitUntil([&] { return window.received.size() >= 3 && timerSeenInside && lateMessageSeenInside; }));
}

TEST_F(MessagesTest, SendCallsDirectlyOnTheUiThreadOnly)
{
    RecordingWindow window;
    const HWND hwnd = window.handle.Get();
    EXPECT_EQ(SendMessage(hwnd, kTestMsg, 41, 0), 42);
    ASSERT_EQ(window.received.size(), 1u);

    LRESULT fromThread = -1;
    // A send from a thread other than the UI thread returns 0 and does not reach the handler.
    std::thread([&] { fromThread = SendMessage(hwnd, kTestMsg, 41, 0); }).join();
    EXPECT_EQ(fromThread, 0);
    EXPECT_EQ(window.received.size(), 1u);

    // SendCommand delivers WM_COMMAND with the id in the low word and 0 in the high word.
    SendCommand(hwnd, 32779);
    ASSERT_EQ(window.received.size(), 2u);
    EXPECT_EQ(window.received[1].msg, WM_COMMAND);
    EXPECT_EQ(LOWORD(window.received[1].wParam), 32779);
    EXPECT_EQ(HIWORD(window.received[1].wParam), 0);
}

TEST_F(MessagesTest, TimersFireWithTheirIdUntilKilledOrTheWindowGoes)
{
    auto window = std::make_unique<RecordingWindow>();
    const HWND hwnd = window->handle.Get();
    int fired10086 = 0;
    window->onMessage = [&](UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
        if (msg == WM_TIMER && wParam == 10086 && ++fired10086 == 2) {
            // The timer is killed during its second tick. The 20 ms wait and event pass after it
            // check that no third tick arrives.
            EXPECT_TRUE(KillTimer(hwnd, 10086)); // killed from inside its own tick
        }
        return 0;
    };
    // SetTimer returns the caller's id when it succeeds.
    EXPECT_EQ(SetTimer(hwnd, 10086, 1), 10086u);
    EXPECT_EQ(SetTimer(hwnd, 20001, 1), 20001u);
    ASSERT_TRUE(tvtest::WaitUntil([&] { return fired10086 == 2; }));
    QThread::msleep(20);
    QCoreApplication::processEvents();
    EXPECT_EQ(fired10086, 2);
    EXPECT_FALSE(KillTimer(hwnd, 10086));

    window.reset(); // takes timer 20001 with it
    EXPECT_FALSE(KillTimer(hwnd, 20001));
    // Once the window is gone, its timers are gone too, and SetTimer on its handle returns 0.
    EXPECT_EQ(SetTimer(hwnd, 1, 1), 0u);
}

class BoundWidget : public QWidget, public IMessageTarget {
public:
    // The handle is bound to both the message target and the widget, so deleting the widget ends
    // the handle.
    explicit BoundWidget(QWidget* parent) : QWidget(parent) { handle_.Register(this, this); }
    LRESULT HandleMessage(UINT, WPARAM, LPARAM) override { return 0; }
    HWND hwnd() const { return handle_.Get(); }

private:
    WindowHandle handle_;
};

TEST_F(MessagesTest, WidgetHandleFollowsTheWidget)
{
    auto parent = std::make_unique<QWidget>();
    auto* child = new BoundWidget(parent.get());
    const HWND hwnd = child->hwnd();
    EXPECT_EQ(GetWindowObject(hwnd), child);
    EXPECT_EQ(GetWindowHandle(child), hwnd);
    ASSERT_TRUE(PostMessage(hwnd, kPayloadMsg, reinterpret_cast<WPARAM>(new int(1)), 0));
    // Deleting the parent deletes the child widget. Its handle becomes invalid and the queued
    // payload goes to the free routine.
    parent.reset(); // Qt deletes the child: handle gone, queued payload freed
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(GetWindowObject(hwnd), nullptr);
    EXPECT_TRUE(tvtest::WaitUntil([] { return g_freed == 1; }));
}

} // namespace
