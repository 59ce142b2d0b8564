#include "platform/rtcsdk/event_thread.h"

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
    std::deque<Item> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped.swap(queue_);
        running_ = false;
        busy_ = false;
    }
    idle_.notify_all();
}

void EventThread::Post(Task task, int delayMs)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Clock::time_point due = Clock::now() + std::chrono::milliseconds(delayMs > 0 ? delayMs : 0);
        queue_.push_back({due, std::move(task)});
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
        const Clock::time_point due = queue_.front().due;
        if (Clock::now() < due) {
            wake_.wait_until(lock, due);
            continue;
        }
        Task task = std::move(queue_.front().task);
        queue_.pop_front();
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
