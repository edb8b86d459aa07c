/*
 * Keeps sessions in a fixed array of owning slots, found by a linear scan. Creating one runs in
 * two steps: ChooseSlot picks an index, free or held, and Occupy puts the new session there,
 * deleting whatever the slot held. Which session gives way is decided by use order through Oldest,
 * not by clock time. Removal and expiry delete sessions too, so a session pointer is good only
 * while its slot is unchanged.
 */
#include "webserver/core/CWebSessionTable.h"

#include <algorithm>
#include <cstring>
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

namespace
{
// Sessions without a user id all count as one account with the empty name.
std::string AccountOf(const CWebSession& session)
{
    const char* userId = session.GetValue("userid");
    return userId ? userId : "";
}
}

CWebSession* CWebSessionTable::CreateSession(const char* id)
{
    // With no account and no address both shares are skipped: only a free slot or the full-table
    // rule applies.
    return Occupy(ChooseSlot({}, {}), id);
}

CWebSession* CWebSessionTable::CreateLogin(const std::string& userId, const std::string& address)
{
    CWebSession* session = Occupy(ChooseSlot(userId, address), nullptr);
    session->SetValue("loggedin", "yes");
    session->SetValue("userid", userId.c_str());
    session->SetAddress(address);
    return session;
}

CWebSession* CWebSessionTable::Occupy(int32_t slot, const char* id)
{
    sessionSlots[slot] = std::make_unique<CWebSession>(id);
    // Generates the id now if none was given, since a session with an empty id cannot be found.
    sessionSlots[slot]->GetId();
    return sessionSlots[slot].get();
}

template <typename Match>
int32_t CWebSessionTable::Oldest(Match matches) const
{
    int32_t chosen = -1;
    for (int32_t i = 0; i < kSlots; ++i)
        if (sessionSlots[i] && matches(*sessionSlots[i]) &&
            (chosen < 0 || sessionSlots[i]->GetUseOrder() < sessionSlots[chosen]->GetUseOrder()))
            chosen = i;
    return chosen;
}

// Counts per account first, then takes the account of the least recently used session among those
// tied for the most. With A and B holding 3 each and C holding 1, the oldest session of A or B
// decides.
std::string CWebSessionTable::BusiestAccount(const std::string& address) const
{
    std::unordered_map<std::string, int32_t> held;
    for (const auto& slot : sessionSlots)
        if (slot && (address.empty() || slot->GetAddress() == address))
            ++held[AccountOf(*slot)];
    // Between accounts holding as many, the one with the session unused for longest.
    int32_t most = 0;
    for (const auto& [account, count] : held)
        most = std::max(most, count);
    const int32_t oldest = Oldest([&](const CWebSession& session) {
        const auto found = held.find(AccountOf(session));
        return (address.empty() || session.GetAddress() == address) && found != held.end() && found->second == most;
    });
    return oldest < 0 ? std::string() : AccountOf(*sessionSlots[oldest]);
}

int32_t CWebSessionTable::ChooseSlot(const std::string& userId, const std::string& address) const
{
    auto count = [this](auto matches) {
        return static_cast<int32_t>(std::count_if(std::begin(sessionSlots), std::end(sessionSlots),
                                                  [&](const auto& slot) { return slot && matches(*slot); }));
    };
    auto ofAccount = [](const std::string& account) {
        return [account](const CWebSession& session) { return AccountOf(session) == account; };
    };
    // The account's share comes before the search for a free slot: with 8 sessions held, the ninth
    // login replaces one of those 8 even in a nearly empty table.
    if (!userId.empty() && count(ofAccount(userId)) >= kPerAccount)
        return Oldest(ofAccount(userId));
    auto atAddress = [&address](const CWebSession& session) { return session.GetAddress() == address; };
    if (!address.empty() && count(atAddress) >= kPerAddress) {
        const std::string busiest = BusiestAccount(address);
        // Both conditions are needed, as the busiest account may have older sessions at other
        // addresses, which must not be the ones to go.
        return Oldest([&](const CWebSession& session) { return atAddress(session) && AccountOf(session) == busiest; });
    }
    for (int32_t i = 0; i < kSlots; ++i)
        if (!sessionSlots[i])
            return i;
    // Full: a session that is not logged in goes first.
    const int32_t loggedOut = Oldest([](const CWebSession& session) { return !session.IsLoggedIn(); });
    // The table is full here and the account comes from a held session, so a slot is always found;
    // Occupy uses the index unchecked.
    return loggedOut >= 0 ? loggedOut : Oldest(ofAccount(BusiestAccount({})));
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
        // The null check keeps a null argument from matching an empty slot and reporting a
        // removal.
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
