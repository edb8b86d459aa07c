#include "webserver/core/CLoginThrottle.h"

#include <algorithm>

CLoginThrottle::CLoginThrottle(size_t maxEntries)
    : accountsAtAddresses(maxEntries), addresses(maxEntries), accounts(maxEntries), owners(maxEntries)
{
}

CLoginThrottle::Clock::duration CLoginThrottle::WaitOf(const Count& count, int32_t free, Clock::time_point now)
{
    if (count.failures < free || now - count.last >= kLockOut)
        return Clock::duration::zero();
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

CLoginThrottle::Clock::duration CLoginThrottle::Wait(const std::string& account, const std::string& address,
                                                     Clock::time_point now)
{
    std::lock_guard guard(lock);
    return WaitLocked(account, address, now);
}

CLoginThrottle::Clock::duration CLoginThrottle::WaitLocked(const std::string& account, const std::string& address,
                                                           Clock::time_point now)
{
    Clock::duration wait = Clock::duration::zero();
    if (const Count* count = accountsAtAddresses.Find(PairKey(account, address)))
        wait = WaitOf(*count, kFreePerAccount, now);
    if (const Count* count = addresses.Find(address))
        wait = std::max(wait, WaitOf(*count, kFreePerAddress, now));
    if (const Pace* pace = accounts.Find(account); pace != nullptr && !IsOwnerAddress(account, address))
        wait = std::max(wait, pace->drained - Clock::duration(kAccountBurst * kAccountInterval) - now);
    return wait;
}

CLoginThrottle::Clock::duration CLoginThrottle::Reserve(const std::string& account, const std::string& address,
                                                        Clock::time_point now)
{
    std::lock_guard guard(lock);
    const Clock::duration wait = WaitLocked(account, address, now);
    if (wait <= Clock::duration::zero() && !IsOwnerAddress(account, address)) {
        // Never more than one interval past the burst: the pace slows strangers, it never
        // locks them out.
        Pace& pace = accounts.FindOrAdd(account);
        pace.drained = std::min(std::max(pace.drained, now) + kAccountInterval,
                                now + (kAccountBurst + 1) * kAccountInterval);
    }
    return wait;
}

void CLoginThrottle::Add(Count& count, Clock::time_point now)
{
    if (now - count.last >= kLockOut)
        count.failures = 0;
    ++count.failures;
    count.last = now;
}

void CLoginThrottle::Failed(const std::string& account, const std::string& address, Clock::time_point now)
{
    std::lock_guard guard(lock);
    Add(accountsAtAddresses.FindOrAdd(PairKey(account, address)), now);
    Add(addresses.FindOrAdd(address), now);   // the account's pace took its turn at Reserve
}

void CLoginThrottle::Succeeded(const std::string& account, const std::string& address)
{
    // The address's own count stays: logging in to an account of one's own does not buy
    // guesses at others.
    std::lock_guard guard(lock);
    accountsAtAddresses.Erase(PairKey(account, address));
    // The owner's login was no guess: its turn of the pace goes back to the strangers.
    if (Pace* pace = accounts.Find(account); pace != nullptr && !IsOwnerAddress(account, address))
        pace->drained -= kAccountInterval;
    OwnerAddresses& known = owners.FindOrAdd(account);
    auto end = std::find(known.begin(), known.end(), address);
    if (end == known.end())
        --end;   // the oldest goes
    std::rotate(known.begin(), end, end + 1);
    known.front() = address;
}

size_t CLoginThrottle::GetEntryCount()
{
    std::lock_guard guard(lock);
    return accountsAtAddresses.Size() + addresses.Size() + accounts.Size() + owners.Size();
}

std::string CLoginThrottle::PairKey(const std::string& account, const std::string& address)
{
    return address + '\n' + account;   // an address holds no line break
}
