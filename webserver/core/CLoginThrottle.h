// Failed web logins, counted per account name at one client address and per client address.
// After a few free failures each further one doubles the wait before the next attempt is
// checked at all (1 s, 2 s, 4 s, ... up to a lock-out of 15 minutes); an attempt inside the
// wait fails without its password being looked at, so guessing costs time and no worker
// sleeps. Only the guessing address waits: the account's owner, logging in from another
// address, is never locked out by someone who knows the name. A count is forgotten 15 minutes
// after its last failure, an account's at an address also at its next successful login there.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class CLoginThrottle
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int32_t kFreePerAccount = 5;    // for one account from one address
    static constexpr int32_t kFreePerAddress = 20;   // for all accounts from one address
    static constexpr std::chrono::seconds kLockOut{15 * 60};

    // How long the next attempt for this account from this address must wait (zero: check it).
    Clock::duration Wait(const std::string& account, const std::string& address, Clock::time_point now = Clock::now());
    void Failed(const std::string& account, const std::string& address, Clock::time_point now = Clock::now());
    void Succeeded(const std::string& account, const std::string& address);

private:
    struct Count
    {
        int32_t failures = 0;
        Clock::time_point last;
    };
    static Clock::duration WaitOf(const Count& count, int32_t free, Clock::time_point now);
    static void Add(std::map<std::string, Count>& counts, const std::string& key, Clock::time_point now);
    static std::string PairKey(const std::string& account, const std::string& address);

    std::mutex lock;
    std::map<std::string, Count> accountsAtAddresses;
    std::map<std::string, Count> addresses;
};
