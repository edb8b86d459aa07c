// Failed web logins, counted per account name at one client address, per client address and
// per account. After a few free failures each further one doubles the wait before the next
// attempt from that address is checked at all (1 s, 2 s, 4 s, ... up to a lock-out of 15
// minutes); an attempt inside the wait fails without its password being looked at, so guessing
// costs time and no worker sleeps. Guessing from many addresses at once is paced per account:
// past a burst of kAccountBurst failures, the account's password is checked at most once every
// kAccountInterval for all the addresses that never logged in to it together; it only slows,
// never locks. A check takes its turn of the pace before the password is hashed (Reserve), so
// workers asking at once cannot all pass while the first hash runs; a login that succeeds gives
// its turn back. The account's owner is never held up by someone who knows the name: not at an
// address that logged in to the account (the last kOwnerAddresses of them), and not by one
// guessing address anywhere. Names cost nothing, so all the addresses that have not logged in
// lately (to any account; the last kKnownAddresses of them are remembered) share one more pace
// for every name together, known or not: past a burst of kStrangerBurst, one check every
// kStrangerInterval, a bounded share of one processor however many addresses ask. A wait that
// comes from a pace shared with others is told as such, its length not being the asker's own.
// A count is forgotten 15 minutes after its last failure, an
// account's at an address also at its next successful login there. Each table keeps at most
// kMaxEntries entries (the least recently used go first) and every step takes the same time
// whatever their size, under one lock.
#pragma once

#include "webserver/core/CLruTable.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

class CLoginThrottle
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int32_t kFreePerAccount = 5;    // for one account from one address
    static constexpr int32_t kFreePerAddress = 20;   // for all accounts from one address
    static constexpr int32_t kAccountBurst = 10;     // for one account from all strange addresses
    static constexpr std::chrono::seconds kAccountInterval{1};
    static constexpr std::chrono::seconds kLockOut{15 * 60};
    static constexpr size_t kOwnerAddresses = 4;
    // A check hashes for about 70 ms of one core: strangers together take at most about a
    // quarter of one.
    static constexpr int32_t kStrangerBurst = 20;
    static constexpr std::chrono::milliseconds kStrangerInterval{300};
    static constexpr size_t kKnownAddresses = 1024;
    static constexpr size_t kMaxEntries = 50'000;

    explicit CLoginThrottle(size_t maxEntries = kMaxEntries);

    // How long the next attempt for this account from this address must wait (zero: check it).
    Clock::duration Wait(const std::string& account, const std::string& address, Clock::time_point now = Clock::now());
    // The same, and when it is zero the check takes its turn of the paces at once: to be
    // followed by Failed or Succeeded once the password is checked. `shared` (when given) tells
    // whether the wait is that of a pace shared with other addresses.
    Clock::duration Reserve(const std::string& account, const std::string& address, Clock::time_point now = Clock::now(),
                            bool* shared = nullptr);
    void Failed(const std::string& account, const std::string& address, Clock::time_point now = Clock::now());
    void Succeeded(const std::string& account, const std::string& address);

    // Entries held, over all tables (for tests of the bound).
    size_t GetEntryCount();

private:
    struct Count
    {
        int32_t failures = 0;
        Clock::time_point last;
    };
    // A pace (an account's, or the strangers'): the time at which the turns taken would have
    // drained the burst (one interval a turn, from the later of now and the last value).
    struct Pace
    {
        Clock::time_point drained;
    };
    using OwnerAddresses = std::array<std::string, kOwnerAddresses>;   // most recent first

    static Clock::duration WaitOf(const Count& count, int32_t free, Clock::time_point now);
    static void Add(Count& count, Clock::time_point now);
    static std::string PairKey(const std::string& account, const std::string& address);
    bool IsOwnerAddress(const std::string& account, const std::string& address);
    // Logged in to any account lately: not paced with the strangers.
    bool IsKnownAddress(const std::string& address);
    Clock::duration WaitLocked(const std::string& account, const std::string& address, Clock::time_point now,
                               bool* shared = nullptr);
    // A pace's wait, and taking a turn of it (never more than one interval past its burst:
    // a pace slows, it never locks out).
    static Clock::duration WaitOf(const Pace& pace, int32_t burst, Clock::duration interval, Clock::time_point now);
    static void TakeTurn(Pace& pace, int32_t burst, Clock::duration interval, Clock::time_point now);

    std::mutex lock;
    CLruTable<Count> accountsAtAddresses;
    CLruTable<Count> addresses;
    CLruTable<Pace> accounts;
    CLruTable<OwnerAddresses> owners;   // grows only by successful logins
    CLruTable<bool> knownAddresses;     // so does this
    Pace strangers;
};
