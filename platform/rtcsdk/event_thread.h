#pragma once
// The simulated engine's event thread: runs queued tasks one after another by due time.
// Every task belongs to a stream (the engine's own events, or one guest's); within a stream
// tasks run in the order they were posted — a task is never due before the one posted before
// it in its stream — so the events of one cause keep their order, while a task waiting for
// its time holds back no other stream. Tasks due at the same moment run in posting order.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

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
    // Runs the task no earlier than delayMs from now, after every task posted before it to the
    // same stream ("" is the engine's own).
    void Post(Task task, int delayMs = 0, const std::string& stream = std::string());
    // True once every task queued before the call has run.
    bool WaitIdle(int timeoutMs);
    bool IsCurrentThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void Run();

    struct Item {
        Task task;
        std::string stream;
    };
    struct StreamState {
        Clock::time_point lastDue;
        std::size_t queued = 0;
    };
    using Key = std::pair<Clock::time_point, std::uint64_t>; // due time, posting order

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::map<Key, Item> queue_;
    std::map<std::string, StreamState> streams_; // streams with queued tasks
    std::uint64_t nextOrder_ = 0;
    bool running_ = false;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace detail
} // namespace rtcsim
