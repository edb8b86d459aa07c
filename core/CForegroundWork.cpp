#include "core/CForegroundWork.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
// The running steps. Background threads look at it again every kPoll while they give way,
// instead of waiting on a condition variable: its notification can wait for the threads it
// woke (glibc's broadcast waits for the earlier woken waiters to leave), and those are
// background threads that on a busy machine wait long for a processor, while the step that
// ends would wait for them.
std::atomic<int> running{0};
constexpr std::chrono::milliseconds kPoll{1};

thread_local bool backgroundThread = false;
// The end of the thread's last look at the gate, and the pause its work since then allows.
thread_local std::chrono::steady_clock::time_point lastLook;
thread_local std::chrono::steady_clock::duration allowed = CForegroundWork::kLongestPause;
}  // namespace

CForegroundWork::Scope::Scope()
{
    running.fetch_add(1);
}

CForegroundWork::Scope::~Scope()
{
    running.fetch_sub(1);
}

void CForegroundWork::MarkBackgroundThread()
{
    backgroundThread = true;
}

bool CForegroundWork::GiveWay()
{
    if (!backgroundThread || running.load(std::memory_order_relaxed) == 0)
        return false;
    const auto now = std::chrono::steady_clock::now();
    allowed = std::min<std::chrono::steady_clock::duration>(kLongestPause,
                                                            allowed + (now - lastLook) * kPausePerWork);
    lastLook = now;
    if (allowed <= std::chrono::steady_clock::duration::zero())
        return false;
    const auto until = now + allowed;
    while (running.load() != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(kPoll);
    lastLook = std::chrono::steady_clock::now();
    allowed -= lastLook - now;
    return true;
}
