#pragma once
// The simulated engine's event thread: runs queued tasks one after another in queue order.
// A task may carry a "not before" time; it then holds back the tasks queued after it, so the
// order of events always follows the order of the calls that caused them.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace rtcsim {
namespace detail {

class EventThread {
public:
    using Task = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    ~EventThread() { Stop(); }

    void Start();
    // Ends the thread after the running task; tasks not yet run are dropped.
    void Stop();
    void Post(Task task, int delayMs = 0);
    // True once every task queued before the call has run.
    bool WaitIdle(int timeoutMs);
    bool IsCurrentThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void Run();

    struct Item {
        Clock::time_point due;
        Task task;
    };
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Item> queue_;
    bool running_ = false;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace detail
} // namespace rtcsim
