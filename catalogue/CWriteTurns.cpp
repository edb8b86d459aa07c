#include "catalogue/CWriteTurns.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

namespace
{
using Clock = std::chrono::steady_clock;

struct Waiter
{
    Clock::time_point since;   // the first busy try of this write
    Clock::time_point until;   // when its busy wait gives up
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
    const Clock::time_point now = Clock::now();
    auto [at, first] = turns.waiters.try_emplace(db);
    if (first || tries == 0) {
        const auto timeout = turns.timeouts.find(db);
        at->second.since = now;
        at->second.until = now + std::chrono::milliseconds(timeout != turns.timeouts.end() ? timeout->second : 0);
    }
    if (now >= at->second.until) {
        turns.waiters.erase(at);
        turns.changed.notify_all();
        return 0;   // SQLite reports the lock busy
    }
    const Clock::time_point pauseEnd =
        std::min(now + std::chrono::milliseconds(kPauses[std::min<size_t>(size_t(tries), kPauses.size() - 1)]),
                 at->second.until);
    const uint64_t turn = turns.turn;
    turns.changed.wait_until(guard, pauseEnd, [&] { return turns.turn != turn; });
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
    // A connection noted longer ago than any busy wait lasts is one whose wait ended without a
    // write (a read that met the lock): it holds no one up.
    std::erase_if(turns.waiters, [&](const auto& entry) { return now >= entry.second.until; });
    if (turns.waiters.empty())
        return;
    ++turns.turn;
    turns.changed.notify_all();
    const Clock::time_point limit = now + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Until the last waiter's busy wait would have ended at the latest.
        Clock::time_point until = now;
        for (const auto& [db, waiter] : turns.waiters)
            until = std::max(until, waiter.until);
        const Clock::time_point at = Clock::now();
        if (until <= at || at >= limit)
            return;
        turns.changed.wait_until(guard, std::min(until, limit));
    }
}
