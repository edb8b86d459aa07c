#include "catalogue/CWriteTurns.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace
{
using Clock = std::chrono::steady_clock;

struct Waiter
{
    Clock::duration paused{};   // the wait so far, counted as SQLite counts its own
    Clock::time_point lastTry;  // its last busy try
};

struct Turns
{
    std::mutex lock;
    std::condition_variable changed;
    std::unordered_map<sqlite3*, Waiter> waiters;   // noted from the first busy try to the write's end
    std::unordered_map<sqlite3*, int> timeouts;     // each installed connection's busy wait
    uint64_t turn = 0;                              // counts the long writers' GiveWay

    // The connection's write has ended: a long writer may go on.
    void End(sqlite3* db)
    {
        std::lock_guard guard(lock);
        if (waiters.erase(db) > 0)
            changed.notify_all();
    }

    // A waiter that has not tried for longer than a busy wait lasts is one whose wait ended
    // without a write (a read that met the lock): it holds no one up. (A waiter that is woken
    // may get the processor long after, on a busy machine.)
    bool AnyWaiting(Clock::time_point now) const
    {
        return std::any_of(waiters.begin(), waiters.end(),
                           [&](const auto& entry) { return now - entry.second.lastTry < kStale; });
    }
    static constexpr auto kStale = std::chrono::seconds(5);
};

Turns& TheTurns()
{
    static Turns turns;
    return turns;
}

// SQLite's own pauses between tries, in milliseconds: short at first, then 100 ms apart. A long
// writer's GiveWay cuts a pause short.
constexpr std::array<int, 12> kPauses{1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
}

void CWriteTurns::Install(sqlite3* db, int timeoutMs)
{
    if (!db)
        return;
    {
        Turns& turns = TheTurns();
        std::lock_guard guard(turns.lock);
        turns.timeouts[db] = timeoutMs;
    }
    sqlite3_busy_handler(db, &CWriteTurns::OnBusy, db);
    sqlite3_commit_hook(db, &CWriteTurns::OnCommit, db);
    sqlite3_rollback_hook(db, &CWriteTurns::OnRollback, db);
}

void CWriteTurns::Forget(sqlite3* db)
{
    if (!db)
        return;
    Turns& turns = TheTurns();
    std::lock_guard guard(turns.lock);
    turns.timeouts.erase(db);
    if (turns.waiters.erase(db) > 0)
        turns.changed.notify_all();
}

int CWriteTurns::OnBusy(void* handle, int tries)
{
    auto* db = static_cast<sqlite3*>(handle);
    Turns& turns = TheTurns();
    std::unique_lock guard(turns.lock);
    Waiter& waiter = turns.waiters[db];
    if (tries == 0)
        waiter.paused = {};
    const auto timeout = turns.timeouts.find(db);
    // As SQLite's own busy wait, the wait is the sum of the pauses, not the time that passed:
    // on a busy machine a waiting thread may get the processor long after its pause.
    const Clock::duration left =
        std::chrono::milliseconds(timeout != turns.timeouts.end() ? timeout->second : 0) - waiter.paused;
    if (left <= Clock::duration::zero()) {
        turns.waiters.erase(db);
        turns.changed.notify_all();
        return 0;   // SQLite reports the lock busy
    }
    const Clock::duration pause =
        std::min<Clock::duration>(std::chrono::milliseconds(kPauses[std::min<size_t>(size_t(tries), kPauses.size() - 1)]), left);
    const Clock::time_point start = Clock::now();
    waiter.lastTry = start;
    const uint64_t turn = turns.turn;
    turns.changed.wait_until(guard, start + pause, [&] { return turns.turn != turn; });
    // The map may have grown meanwhile: the waiter is looked up again.
    turns.waiters[db].paused += std::min(pause, Clock::now() - start);
    return 1;
}

int CWriteTurns::OnCommit(void* db)
{
    TheTurns().End(static_cast<sqlite3*>(db));
    return 0;   // the commit goes ahead
}

void CWriteTurns::OnRollback(void* db) { TheTurns().End(static_cast<sqlite3*>(db)); }

void CWriteTurns::GiveWay(int timeoutMs)
{
    Turns& turns = TheTurns();
    std::unique_lock guard(turns.lock);
    const Clock::time_point now = Clock::now();
    if (!turns.AnyWaiting(now))
        return;
    ++turns.turn;
    turns.changed.notify_all();
    const Clock::time_point limit = now + std::chrono::milliseconds(timeoutMs);
    // Woken by each waiter's end; now and then also to let a stale waiter go.
    for (Clock::time_point at = now; turns.AnyWaiting(at) && at < limit; at = Clock::now())
        turns.changed.wait_until(guard, std::min(limit, at + std::chrono::milliseconds(100)));
}
