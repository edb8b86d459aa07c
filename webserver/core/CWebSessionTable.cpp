#include "webserver/core/CWebSessionTable.h"

CWebSession* CWebSessionTable::FindSession(const char* id) const
{
    if (!id || !*id)
        return nullptr;
    for (const auto& slot : slots)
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
        if (!slots[i])
            chosen = i;
    // Full: reclaim the oldest slot, a logged-out one when there is one.
    for (int pass = 0; pass < 2 && chosen < 0; ++pass) {
        for (int32_t i = 0; i < kSlots; ++i) {
            if (pass == 0 && slots[i]->IsLoggedIn())
                continue;
            if (chosen < 0 || slots[i]->GetUseOrder() < slots[chosen]->GetUseOrder())
                chosen = i;
        }
    }
    slots[chosen] = std::make_unique<CWebSession>(id);
    slots[chosen]->GetId();
    return slots[chosen].get();
}

bool CWebSessionTable::RemoveSession(CWebSession* session)
{
    for (auto& slot : slots) {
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
    for (auto& slot : slots) {
        if (slot && slot->IsExpired(timeout, now)) {
            slot.reset();
            removed = true;
        }
    }
    return removed;
}

int32_t CWebSessionTable::Count() const
{
    int32_t count = 0;
    for (const auto& slot : slots)
        count += slot ? 1 : 0;
    return count;
}
