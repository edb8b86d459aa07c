#include "webserver/core/CConnectionQuota.h"

bool CConnectionQuota::Take(const std::string& address, uint32_t* taken)
{
    std::lock_guard guard(lock);
    if (static_cast<size_t>(open.load()) >= maxConnections)
        return false;
    auto [count, added] = perAddress.try_emplace(address, 0);
    if (count->second >= kMaxPerAddress)
        return false;
    ++count->second;
    ++open;
    *taken = generation.load();
    return true;
}

void CConnectionQuota::Release(const std::string& address, uint32_t taken)
{
    std::lock_guard guard(lock);
    if (taken != generation.load())
        return;
    --open;
    auto count = perAddress.find(address);
    if (count != perAddress.end() && --count->second <= 0)
        perAddress.erase(count);
}

void CConnectionQuota::Reset()
{
    std::lock_guard guard(lock);
    perAddress.clear();
    open = 0;
    ++generation;
}
