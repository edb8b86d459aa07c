#include "core/CForegroundWork.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace
{
struct Gate
{
    std::atomic<int> running{0};
    std::mutex mutex;
    std::condition_variable ended;
};

Gate& TheGate()
{
    static Gate gate;
    return gate;
}

thread_local bool backgroundThread = false;
// The end of the thread's last look at the gate, and the pause its work since then allows.
thread_local std::chrono::steady_clock::time_point lastLook;
thread_local std::chrono::steady_clock::duration allowed = CForegroundWork::kLongestPause;
}  // namespace

CForegroundWork::Scope::Scope()
{
    TheGate().running.fetch_add(1);
}

CForegroundWork::Scope::~Scope()
{
    Gate& gate = TheGate();
    if (gate.running.fetch_sub(1) == 1) {
        // Taken before the notification, so that a waiter between its test and its wait hears
        // it; but never waited for: the holder is a background thread, which on a busy machine
        // can wait long for a processor while the person's step would wait for it. A waiter
        // that misses the notification then ends its pause at its time-out.
        std::unique_lock<std::mutex> guard(gate.mutex, std::try_to_lock);
        gate.ended.notify_all();
    }
}

void CForegroundWork::MarkBackgroundThread()
{
    backgroundThread = true;
}

bool CForegroundWork::GiveWay()
{
    Gate& gate = TheGate();
    if (!backgroundThread || gate.running.load(std::memory_order_relaxed) == 0)
        return false;
    const auto now = std::chrono::steady_clock::now();
    allowed = std::min<std::chrono::steady_clock::duration>(kLongestPause,
                                                            allowed + (now - lastLook) * kPausePerWork);
    lastLook = now;
    if (allowed <= std::chrono::steady_clock::duration::zero())
        return false;
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        gate.ended.wait_for(lock, allowed, [&] { return gate.running.load() == 0; });
    }
    lastLook = std::chrono::steady_clock::now();
    allowed -= lastLook - now;
    return true;
}
