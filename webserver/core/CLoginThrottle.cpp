#include "webserver/core/CLoginThrottle.h"

#include <algorithm>

CLoginThrottle::Clock::duration CLoginThrottle::WaitOf(const Count& count, int32_t free, Clock::time_point now)
{
    if (count.failures < free || now - count.last >= kLockOut)
        return Clock::duration::zero();
    const int32_t doublings = std::min(count.failures - free, 20);
    const Clock::duration wait = std::min<Clock::duration>(std::chrono::seconds(1LL << doublings), kLockOut);
    const Clock::time_point allowed = count.last + wait;
    return allowed > now ? allowed - now : Clock::duration::zero();
}

CLoginThrottle::Clock::duration CLoginThrottle::Wait(const std::string& account, const std::string& address,
                                                     Clock::time_point now)
{
    std::lock_guard guard(lock);
    Clock::duration wait = Clock::duration::zero();
    if (auto found = accountsAtAddresses.find(PairKey(account, address)); found != accountsAtAddresses.end())
        wait = WaitOf(found->second, kFreePerAccount, now);
    if (auto found = addresses.find(address); found != addresses.end())
        wait = std::max(wait, WaitOf(found->second, kFreePerAddress, now));
    return wait;
}

void CLoginThrottle::Add(std::map<std::string, Count>& counts, const std::string& key, Clock::time_point now)
{
    // Many names or addresses: the forgotten ones go, so guessing names cannot fill memory.
    if (counts.size() > 10000)
        std::erase_if(counts, [now](const auto& entry) { return now - entry.second.last >= kLockOut; });
    Count& count = counts[key];
    if (now - count.last >= kLockOut)
        count.failures = 0;
    ++count.failures;
    count.last = now;
}

void CLoginThrottle::Failed(const std::string& account, const std::string& address, Clock::time_point now)
{
    std::lock_guard guard(lock);
    Add(accountsAtAddresses, PairKey(account, address), now);
    Add(addresses, address, now);
}

void CLoginThrottle::Succeeded(const std::string& account, const std::string& address)
{
    // The address's own count stays: logging in to an account of one's own does not buy
    // guesses at others.
    std::lock_guard guard(lock);
    accountsAtAddresses.erase(PairKey(account, address));
}

std::string CLoginThrottle::PairKey(const std::string& account, const std::string& address)
{
    return address + '\n' + account;   // an address holds no line break
}
