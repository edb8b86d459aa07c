#include "webserver/core/CWebSessionTable.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

CWebSession* CWebSessionTable::FindSession(const char* id) const
{
    if (!id || !*id)
        return nullptr;
    for (const auto& slot : sessionSlots)
        if (slot && slot->IdEquals(id))
            return slot.get();
    return nullptr;
}

CWebSession* CWebSessionTable::FindOrCreate(const char* id)
{
    if (CWebSession* found = FindSession(id))
        return found;
    return CreateSession(id);
}

int32_t CWebSessionTable::PendingShare(int32_t used)
{
    // All four while half the table is free, one when it is full.
    const int32_t share = (kSlots - used) * 2 * kPendingPerOwner / kSlots;
    return std::clamp(share, 1, kPendingPerOwner);
}

int32_t CWebSessionTable::ChooseForOwner(const std::string& owner) const
{
    struct Pending
    {
        int32_t count = 0;
        int32_t oldest = -1;
    };
    std::unordered_map<std::string_view, Pending> pending;
    int32_t used = 0;
    for (int32_t i = 0; i < kSlots; ++i) {
        const auto& slot = sessionSlots[i];
        if (!slot)
            continue;
        ++used;
        if (slot->IsLoggedIn() || slot->GetOwner().empty())
            continue;
        Pending& of = pending[slot->GetOwner()];
        ++of.count;
        if (of.oldest < 0 || slot->GetUseOrder() < sessionSlots[of.oldest]->GetUseOrder())
            of.oldest = i;
    }
    // The owner's own oldest makes room once it holds its share.
    const Pending own = pending.count(owner) != 0 ? pending.at(owner) : Pending{};
    if (own.count >= PendingShare(used))
        return own.oldest;
    if (used < kSlots)
        return -1;
    // Full: the address holding the most unused slots, more than the owner would, gives one.
    const Pending* most = nullptr;
    for (const auto& [address, of] : pending)
        if (of.count > own.count + 1 && (!most || of.count > most->count))
            most = &of;
    return most ? most->oldest : -1;
}

CWebSession* CWebSessionTable::CreateSession(const char* id, const std::string& owner)
{
    int32_t chosen = owner.empty() ? -1 : ChooseForOwner(owner);
    for (int32_t i = 0; i < kSlots && chosen < 0; ++i)
        if (!sessionSlots[i])
            chosen = i;
    // Full: reclaim the oldest slot, a logged-out one when there is one.
    for (int pass = 0; pass < 2 && chosen < 0; ++pass) {
        for (int32_t i = 0; i < kSlots; ++i) {
            if (pass == 0 && sessionSlots[i]->IsLoggedIn())
                continue;
            if (chosen < 0 || sessionSlots[i]->GetUseOrder() < sessionSlots[chosen]->GetUseOrder())
                chosen = i;
        }
    }
    sessionSlots[chosen] = std::make_unique<CWebSession>(id);
    sessionSlots[chosen]->GetId();
    sessionSlots[chosen]->SetOwner(owner);
    return sessionSlots[chosen].get();
}

bool CWebSessionTable::IsExpired(const CWebSession& session, time_t now) const
{
    return session.IsExpired(timeout, now) || session.IsOlderThan(lifetime, now);
}

int32_t CWebSessionTable::RemoveSessionsOf(const char* userId)
{
    int32_t removed = 0;
    for (auto& slot : sessionSlots) {
        const char* owner = slot ? slot->GetValue("userid") : nullptr;
        if (owner && userId && std::strcmp(owner, userId) == 0) {
            slot.reset();
            ++removed;
        }
    }
    return removed;
}

bool CWebSessionTable::RemoveSession(CWebSession* session)
{
    for (auto& slot : sessionSlots) {
        if (session && slot.get() == session) {
            slot.reset();
            return true;
        }
    }
    return false;
}

bool CWebSessionTable::ExpireSessions(time_t now)
{
    bool removed = false;
    for (auto& slot : sessionSlots) {
        if (slot && IsExpired(*slot, now)) {
            slot.reset();
            removed = true;
        }
    }
    return removed;
}

int32_t CWebSessionTable::Count() const
{
    int32_t count = 0;
    for (const auto& slot : sessionSlots)
        count += slot ? 1 : 0;
    return count;
}
