#pragma once
// The main window's monitor thread: one tick per second for the life of the window. While the
// channel connection is up, each tick counts one second with or without guests (the frame
// observer's remote users); every 30 counted ticks, when the settings hold a [Meeting] SID, it
// sends the two quality reports with the totals since the window opened.
//
// Threads: Start runs the ticks on a thread of its own; Stop (and the destructor) wakes it at
// once and waits for it, a report in flight included (the server client's time-outs bound the
// wait). The counts are written by that thread only. No lock is held across a server call.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class CVideoFrameObserver;

struct QualityCounts {
    std::atomic<std::int32_t> withoutGuests{0};
    std::atomic<std::int32_t> withGuests{0};
};

class QualityMonitor {
public:
    // interval: the time between two ticks (tests give another one).
    QualityMonitor(const std::atomic<bool>& connected, CVideoFrameObserver& observer, QualityCounts& counts,
                   std::chrono::milliseconds interval = std::chrono::seconds(1));
    ~QualityMonitor();
    QualityMonitor(const QualityMonitor&) = delete;
    QualityMonitor& operator=(const QualityMonitor&) = delete;

    void Start();
    void Stop();

    // One tick (what the thread does each second); public so that tests can step it.
    void Tick();
    int TickCount() const { return ticks_.load(); }

    // Test seams, set before Start: called on the thread each time it starts to wait for the next
    // tick (with the monitor's lock held, so a Stop after it finds the thread waiting; it must
    // not block), and as the thread ends.
    void SetThreadHooksForTesting(std::function<void()> waiting, std::function<void()> ending);

private:
    void Run();
    void SendReports();

    const std::atomic<bool>& connected_;
    CVideoFrameObserver& observer_;
    QualityCounts& counts_;
    const std::chrono::milliseconds interval_;
    std::atomic<int> ticks_{0};

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
    std::function<void()> waiting_;
    std::function<void()> ending_;
};
