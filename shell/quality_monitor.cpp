/*
 * Runs Tick every interval on a thread of its own until Stop. Tick counts connected seconds into
 * the shared QualityCounts, split by whether the observer has users. Every thirtieth counted tick,
 * it calls SendReports, which sends both totals under the settings' SID. Start, Stop and the wait
 * share one mutex guarding stop_.
 */
#include "shell/quality_monitor.h"

#include <chrono>

#include "core/setting.h"
#include "platform/os/codepage.h"
#include "protocol/business.h"
#include "scene/video_frame_observer.h"
#include "shell/dialogs/live_code.h"

QualityMonitor::QualityMonitor(const std::atomic<bool>& connected, CVideoFrameObserver& observer, QualityCounts& counts,
                               std::chrono::milliseconds interval)
    : connected_(connected), observer_(observer), counts_(counts), interval_(interval)
{
}

QualityMonitor::~QualityMonitor() { Stop(); }

void QualityMonitor::Start()
{
    // Start does nothing while a thread exists. Once Stop has joined it, a new Start runs a fresh
    // thread.
    if (thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = false;
    }
    thread_ = std::thread(&QualityMonitor::Run, this);
}

void QualityMonitor::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // stop_ is set under the lock the thread holds while it checks, so the notify cannot fall
        // between that check and the sleep.
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void QualityMonitor::SetThreadHooksForTesting(std::function<void()> waiting, std::function<void()> ending)
{
    waiting_ = std::move(waiting);
    ending_ = std::move(ending);
}

void QualityMonitor::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (waiting_)
            waiting_();
        if (wake_.wait_for(lock, interval_, [this] { return stop_; }))
            break;
        // The lock is released during Tick so that Stop can set stop_ while a report is in flight,
        // and the loop leaves at its next wait.
        lock.unlock();
        Tick();
        lock.lock();
    }
    lock.unlock();
    if (ending_)
        ending_();
}

void QualityMonitor::Tick()
{
    if (!connected_.load())
        return;
    if (observer_.HasUsers())
        counts_.withGuests.fetch_add(1);
    else
        counts_.withoutGuests.fetch_add(1);
    // Only connected ticks count, so a report follows 30 connected seconds rather than 30 seconds.
    if (++ticks_ % 30 == 0)
        SendReports();
}

void QualityMonitor::SendReports()
{
    CSetting& settings = CSetting::GetInstance();
    const std::wstring sid = settings.GetSID();
    if (sid.empty())
        return;
    const std::string code = LiveCodeForServer();
    const std::string narrowSid = os::WideToAnsi(sid);
    business server;
    server.collect_dpi_grade(code.c_str(), narrowSid.c_str(), counts_.withoutGuests.load(), counts_.withGuests.load(),
                             0, 0);
    server.query_meeting_data(code.c_str(), narrowSid.c_str());
}
