/*
 * Post files each task under its due time and a posting number. Run takes the earliest due task
 * and runs it with the mutex released, and Stop ends Run and drops what is left. streams_ keeps
 * each queued stream's last due time for Post.
 */
#include "platform/rtcsdk/event_thread.h"

#include <algorithm>

namespace rtcsim {
namespace detail {

void EventThread::Start()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_)
        return;
    running_ = true;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void EventThread::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_)
            return;
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && !IsCurrentThread())
        thread_.join();
    // The dropped tasks are destroyed after the lock is released. Notifying idle_ ends any
    // WaitIdle, since running_ is now false.
    std::map<Key, Item> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped.swap(queue_);
        streams_.clear();
        running_ = false;
        busy_ = false;
    }
    idle_.notify_all();
}

void EventThread::Post(Task task, int delayMs, const std::string& stream)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        StreamState& state = streams_[stream];
        const Clock::time_point wanted = Clock::now() + std::chrono::milliseconds(delayMs > 0 ? delayMs : 0);
        // Example: task A of stream "g" posted at t=0 with 500 ms is due at 500. B, posted to "g"
        // at t=10 with no delay, gets max(10, 500) = 500, and its higher posting number puts it
        // after A.
        const Clock::time_point due = state.queued > 0 ? std::max(wanted, state.lastDue) : wanted;
        state.lastDue = due;
        ++state.queued;
        queue_.emplace(Key{due, nextOrder_++}, Item{std::move(task), stream});
    }
    wake_.notify_all();
}

bool EventThread::WaitIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [this] { return (queue_.empty() && !busy_) || !running_; });
}

void EventThread::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stop_)
            return;
        if (queue_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const auto first = queue_.begin();
        const Clock::time_point due = first->first.first;
        if (Clock::now() < due) {
            wake_.wait_until(lock, due); // an earlier task posted meanwhile wakes it
            continue;
        }
        Task task = std::move(first->second.task);
        const auto stream = streams_.find(first->second.stream);
        // A stream with nothing left is forgotten, so its next task is due only by its own delay.
        if (stream != streams_.end() && --stream->second.queued == 0)
            streams_.erase(stream);
        queue_.erase(first);
        busy_ = true;
        lock.unlock();
        task();
        task = nullptr; // the task's copies of the event's texts go before the thread goes on
        lock.lock();
        busy_ = false;
        if (queue_.empty())
            idle_.notify_all();
    }
}

} // namespace detail
} // namespace rtcsim
