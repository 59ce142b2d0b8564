// Window timers: one Qt timer per (window, id), owned by a host object of the application.
#include "platform/ui/timer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimerEvent>
#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "platform/ui/messages.h"
#include "platform/ui/window_internal.h"

namespace {

// Shorter periods are raised to this, so a 0 ms timer does not spin the event loop.
constexpr UINT kMinimumPeriodMs = 10;

// Keeps two maps in step, window-and-id to Qt timer id and back, so SetTimer and KillTimer look up
// by the caller's id while timerEvent looks up by Qt's.
class TimerHost : public QObject {
public:
    static TimerHost* Instance()
    {
        // A QPointer because the host is a child of the application: once the application deletes
        // it, this goes null and a later application gets a fresh host.
        static QPointer<TimerHost> host;
        if (!host && QCoreApplication::instance()) {
            host = new TimerHost;
            host->setParent(QCoreApplication::instance());
        }
        return host.data();
    }

    bool Start(HWND hwnd, UINT_PTR id, UINT elapseMs)
    {
        // Stopping first makes a repeated id restart with the new period instead of leaving the
        // old Qt timer running.
        Stop(hwnd, id);
        // startTimer takes an int, so a period of 0 becomes 10 ms and one above INT32_MAX is
        // capped.
        const UINT period = std::clamp<UINT>(elapseMs, kMinimumPeriodMs, INT32_MAX);
        const int qtId = startTimer(static_cast<int>(period));
        if (qtId == 0)
            return false;
        byWindow_[{hwnd, id}] = qtId;
        byQtId_[qtId] = {hwnd, id};
        return true;
    }

    bool Stop(HWND hwnd, UINT_PTR id)
    {
        auto it = byWindow_.find({hwnd, id});
        if (it == byWindow_.end())
            return false;
        killTimer(it->second);
        byQtId_.erase(it->second);
        byWindow_.erase(it);
        return true;
    }

    void StopAll(HWND hwnd)
    {
        // The map orders keys by window then id, so all of hwnd's timers are contiguous from id 0.
        auto it = byWindow_.lower_bound({hwnd, 0});
        while (it != byWindow_.end() && it->first.first == hwnd) {
            killTimer(it->second);
            byQtId_.erase(it->second);
            it = byWindow_.erase(it);
        }
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        auto it = byQtId_.find(event->timerId());
        if (it == byQtId_.end())
            return;
        // Copied out before the handler runs, because the handler may kill this timer and erase
        // the entry.
        const auto [hwnd, id] = it->second;
        if (IMessageTarget* target = uidetail::FindTarget(hwnd))
            target->HandleMessage(WM_TIMER, id, 0);
    }

private:
    using Key = std::pair<HWND, UINT_PTR>;
    std::map<Key, int> byWindow_;
    std::map<int, Key> byQtId_;
};

} // namespace

namespace uidetail {

void KillWindowTimers(HWND hwnd)
{
    if (TimerHost* host = TimerHost::Instance())
        host->StopAll(hwnd);
}

} // namespace uidetail

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs)
{
    TimerHost* host = TimerHost::Instance();
    // An unregistered handle gets no timer, so timers exist only for live windows.
    if (!host || !uidetail::IsUiThread() || !IsWindow(hwnd))
        return 0;
    return host->Start(hwnd, id, elapseMs) ? id : 0;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    TimerHost* host = TimerHost::Instance();
    if (!host || !uidetail::IsUiThread())
        return FALSE;
    return host->Stop(hwnd, id) ? TRUE : FALSE;
}
