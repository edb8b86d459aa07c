// A mutex that can be waited for with a time limit, built on std::mutex and a condition
// variable. std::timed_mutex::try_lock_for reaches pthread_mutex_clocklock in libstdc++, which
// the ThreadSanitizer runtime of gcc 12 does not intercept: it then sees neither the lock nor
// what the lock orders, reports races that are none and hides the real ones behind them. The
// calls here are ones it knows. Meets the standard's TimedLockable requirements, so
// std::lock_guard and std::unique_lock work with it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class CTimedMutex
{
public:
    void lock()
    {
        std::unique_lock<std::mutex> guard(state);
        released.wait(guard, [this] { return !held; });
        held = true;
    }
    bool try_lock()
    {
        const std::lock_guard<std::mutex> guard(state);
        if (held)
            return false;
        held = true;
        return true;
    }
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& wait)
    {
        std::unique_lock<std::mutex> guard(state);
        if (!released.wait_for(guard, wait, [this] { return !held; }))
            return false;
        held = true;
        return true;
    }
    void unlock()
    {
        {
            const std::lock_guard<std::mutex> guard(state);
            held = false;
        }
        released.notify_one();
    }

private:
    std::mutex state;
    std::condition_variable released;
    bool held = false;
};
