#include "webserver/core/CWebSessionTable.h"

#include <cstring>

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

CWebSession* CWebSessionTable::CreateSession(const char* id)
{
    int32_t chosen = -1;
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
