/*
 * Decides how long a login attempt must wait and records how it ended. A caller asks Reserve,
 * checks the password only when the wait is zero, then reports Failed or Succeeded. Failure counts
 * give the asker's own wait and paces the shared one; the longer of the two applies. The public
 * methods take the lock and the private ones expect it held, as the mutex must not be locked twice
 * by one thread.
 */
#include "webserver/core/CLoginThrottle.h"

#include <algorithm>

CLoginThrottle::CLoginThrottle(size_t maxEntries)
    : accountsAtAddresses(maxEntries), addresses(maxEntries), accounts(maxEntries), owners(maxEntries),
      knownAddresses(std::min(maxEntries, kKnownAddresses))
{
}

CLoginThrottle::Clock::duration CLoginThrottle::WaitOf(const Count& count, int32_t free, Clock::time_point now)
{
    if (count.failures < free || now - count.last >= kLockOut)
        return Clock::duration::zero();
    // With 5 free, the 5th failure gives 1 s, the 8th 8 s, and the 15th 1024 s, cut to 900. The
    // limit of 20 keeps the shift in range however many failures are counted.
    const int32_t doublings = std::min(count.failures - free, 20);
    const Clock::duration wait = std::min<Clock::duration>(std::chrono::seconds(1LL << doublings), kLockOut);
    const Clock::time_point allowed = count.last + wait;
    return allowed > now ? allowed - now : Clock::duration::zero();
}

bool CLoginThrottle::IsOwnerAddress(const std::string& account, const std::string& address)
{
    const OwnerAddresses* known = owners.Find(account);
    return known != nullptr && std::find(known->begin(), known->end(), address) != known->end();
}

bool CLoginThrottle::IsKnownAddress(const std::string& address)
{
    return knownAddresses.Find(address) != nullptr;
}

CLoginThrottle::Clock::duration CLoginThrottle::WaitOf(const Pace& pace, int32_t burst, Clock::duration interval,
                                                       Clock::time_point now)
{
    // An account's drained time may lie 10 s ahead without a wait; at 11 s ahead the wait is 1 s.
    return std::max(Clock::duration::zero(), pace.drained - burst * interval - now);
}

void CLoginThrottle::TakeTurn(Pace& pace, int32_t burst, Clock::duration interval, Clock::time_point now)
{
    // Starting from now at the earliest means idle time saves up no more than the burst. The upper
    // bound keeps the wait after a turn at one interval or less.
    pace.drained = std::min(std::max(pace.drained, now) + interval, now + (burst + 1) * interval);
}

CLoginThrottle::Clock::duration CLoginThrottle::Wait(const std::string& account, const std::string& address,
                                                     Clock::time_point now)
{
    std::lock_guard guard(lock);
    return WaitLocked(account, address, now);
}

CLoginThrottle::Clock::duration CLoginThrottle::WaitLocked(const std::string& account, const std::string& address,
                                                           Clock::time_point now, bool* shared)
{
    Clock::duration own = Clock::duration::zero();
    if (const Count* count = accountsAtAddresses.Find(PairKey(account, address)))
        own = WaitOf(*count, kFreePerAccount, now);
    if (const Count* count = addresses.Find(address))
        own = std::max(own, WaitOf(*count, kFreePerAddress, now));
    Clock::duration paced = Clock::duration::zero();
    if (const Pace* pace = accounts.Find(account); pace != nullptr && !IsOwnerAddress(account, address))
        paced = WaitOf(*pace, kAccountBurst, kAccountInterval, now);
    if (!IsOwnerAddress(account, address) && !IsKnownAddress(address))
        paced = std::max(paced, WaitOf(strangers, kStrangerBurst, kStrangerInterval, now));
    // On a tie the wait counts as the asker's own, and without any wait this is false.
    if (shared)
        *shared = paced > own;
    return std::max(own, paced);
}

CLoginThrottle::Clock::duration CLoginThrottle::Reserve(const std::string& account, const std::string& address,
                                                        Clock::time_point now, bool* shared)
{
    std::lock_guard guard(lock);
    const Clock::duration wait = WaitLocked(account, address, now, shared);
    // A refused attempt takes no turn, so asking again during a wait does not lengthen it.
    if (wait <= Clock::duration::zero() && !IsOwnerAddress(account, address)) {
        TakeTurn(accounts.FindOrAdd(account), kAccountBurst, kAccountInterval, now);
        if (!IsKnownAddress(address))
            TakeTurn(strangers, kStrangerBurst, kStrangerInterval, now);
    }
    return wait;
}

void CLoginThrottle::Add(Count& count, Clock::time_point now)
{
    // A count that has expired for WaitOf starts over, so this failure becomes the first.
    if (now - count.last >= kLockOut)
        count.failures = 0;
    ++count.failures;
    count.last = now;
}

void CLoginThrottle::Failed(const std::string& account, const std::string& address, Clock::time_point now)
{
    std::lock_guard guard(lock);
    // An owner's address is counted here too; it is spared the paces, not its own failures.
    Add(accountsAtAddresses.FindOrAdd(PairKey(account, address)), now);
    Add(addresses.FindOrAdd(address), now);   // the account's pace took its turn at Reserve
}

void CLoginThrottle::Succeeded(const std::string& account, const std::string& address)
{
    // The address's own count stays: logging in to an account of one's own does not buy
    // guesses at others.
    std::lock_guard guard(lock);
    accountsAtAddresses.Erase(PairKey(account, address));
    // The owner's login was no guess: its turns of the paces go back to the strangers.
    if (!IsOwnerAddress(account, address)) {
        if (Pace* pace = accounts.Find(account))
            pace->drained -= kAccountInterval;
        if (!IsKnownAddress(address))
            strangers.drained -= kStrangerInterval;
    }
    // Recorded only after the turns are given back: the tests above would otherwise find the
    // address known and skip that.
    knownAddresses.FindOrAdd(address) = true;
    OwnerAddresses& known = owners.FindOrAdd(account);
    auto end = std::find(known.begin(), known.end(), address);
    if (end == known.end())
        --end;   // the oldest goes
    // Moves the found or oldest entry to the front and shifts those before it back: with a, b, c,
    // d, a login from c gives c, a, b, d and one from e gives e, a, b, c.
    std::rotate(known.begin(), end, end + 1);
    known.front() = address;
}

size_t CLoginThrottle::GetEntryCount()
{
    std::lock_guard guard(lock);
    return accountsAtAddresses.Size() + addresses.Size() + accounts.Size() + owners.Size() + knownAddresses.Size();
}

std::string CLoginThrottle::PairKey(const std::string& account, const std::string& address)
{
    return address + '\n' + account;   // an address holds no line break
}
