#include "webserver/core/CConnectionQuota.h"

bool CConnectionQuota::Take(const std::string& address, uint32_t* taken)
{
    std::lock_guard guard(lock);
    const size_t capacity = maxConnections.load();
    const auto used = static_cast<size_t>(open.load());
    if (used >= capacity)
        return false;
    auto [count, added] = perAddress.try_emplace(address, 0);
    if (count->second >= kMaxPerAddress || (count->second >= kFewPerAddress && used >= capacity / 2))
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
