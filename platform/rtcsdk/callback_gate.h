#pragma once
// Calls into an object that another thread may replace: Replace returns only once no call to
// the previous object is running (except calls on the replacing thread itself, so a callback
// may replace its own object without waiting for itself).
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace rtcsim {
namespace detail {

template <class T>
class CallbackGate {
public:
    // Runs fn(target) when a target is set; false when there is none.
    template <class Fn>
    bool Call(Fn&& fn)
    {
        T* target = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!target_)
                return false;
            target = target_;
            ++inFlight_;
        }
        Entered().push_back(this);
        fn(target);
        Entered().pop_back();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --inFlight_;
        }
        idle_.notify_all();
        return true;
    }

    void Replace(T* target)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        target_ = target;
        const long own = std::count(Entered().begin(), Entered().end(), this);
        idle_.wait(lock, [&] { return inFlight_ <= own; });
    }

    T* Get()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return target_;
    }

private:
    static std::vector<const void*>& Entered()
    {
        thread_local std::vector<const void*> entered;
        return entered;
    }

    std::mutex mutex_;
    std::condition_variable idle_;
    T* target_ = nullptr;
    long inFlight_ = 0;
};

} // namespace detail
} // namespace rtcsim
