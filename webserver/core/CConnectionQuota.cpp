/*
 * Decides under one lock whether a new connection may be counted and which idle one must give way
 * for it. Take hands out a ticket from a number that Reset leaves running, and Idle, Busy and
 * Release find the connection again by that ticket and its generation. Idle connections queue per
 * address in the order they became idle.
 */
#include "webserver/core/CConnectionQuota.h"

#include <algorithm>

int32_t CConnectionQuota::Share(size_t used) const
{
    // 64 while half the ring is free, then in step with the free places, never below a few.
    const size_t capacity = maxConnections.load();
    const size_t free = used < capacity ? capacity - used : 0;
    // With a capacity of 100 and 75 used, 25 * 2 * 64 / 100 gives 32; with 95 used it gives 6,
    // which the clamp raises to 8.
    const auto share = static_cast<int64_t>(free * 2 * kMaxPerAddress / capacity);
    return static_cast<int32_t>(std::clamp<int64_t>(share, kFewPerAddress, kMaxPerAddress));
}

bool CConnectionQuota::Take(const std::string& address, Place* place, uint32_t* taken, Place* makeRoom)
{
    std::lock_guard guard(lock);
    *makeRoom = Place{};
    const auto used = static_cast<size_t>(open.load());
    auto found = perAddress.find(address);
    const int32_t count = found != perAddress.end() ? found->second.count : 0;
    if (count >= Share(used))
        return false;
    if (used >= maxConnections.load() && (closing.size() >= kMaxClosing || !ChooseToClose(count, makeRoom)))
        return false;
    // The entry is made only after both refusals, so a refused address leaves nothing behind in
    // the map.
    Holder& holder = perAddress[address];
    ++holder.count;
    ++open;
    place->ticket = ++lastTicket;
    holder.idle.emplace(++lastIdle, place->ticket);
    connections.emplace(place->ticket, Connection{address, *place, lastIdle});
    *taken = generation.load();
    return true;
}

bool CConnectionQuota::ChooseToClose(int32_t count, Place* chosen)
{
    // The address holding the most: a scan of at most one entry per open connection, and
    // only when the ring is full.
    Holder* most = nullptr;
    // A newcomer already holding 2 would hold 3, so only an address with at least 4 gives one up.
    for (auto& [address, holder] : perAddress)
        if (!holder.idle.empty() && holder.count > count + 1 && (!most || holder.count > most->count))
            most = &holder;
    if (!most)
        return false;
    const uint64_t ticket = most->idle.begin()->second;
    Connection& connection = connections.at(ticket);
    SetBusy(connection);
    closing.insert(ticket);
    // Only the total drops here; the address keeps its count until the connection is released.
    --open;   // counted out already: its place is the newcomer's
    *chosen = connection.place;
    return true;
}

void CConnectionQuota::SetBusy(Connection& connection)
{
    if (connection.idleSince != 0)
        perAddress[connection.address].idle.erase(connection.idleSince);
    connection.idleSince = 0;
}

void CConnectionQuota::Idle(uint32_t taken, uint64_t ticket)
{
    std::lock_guard guard(lock);
    auto found = connections.find(ticket);
    if (taken != generation.load() || found == connections.end() || closing.count(ticket) != 0)
        return;
    // The old queue entry goes first, so a repeated call moves the connection to the end instead
    // of queueing it twice.
    SetBusy(found->second);
    found->second.idleSince = ++lastIdle;
    perAddress[found->second.address].idle.emplace(lastIdle, ticket);
}

bool CConnectionQuota::Busy(uint32_t taken, uint64_t ticket)
{
    std::lock_guard guard(lock);
    auto found = connections.find(ticket);
    if (taken != generation.load() || found == connections.end())
        return true;   // of an earlier run: nothing to reckon
    if (closing.count(ticket) != 0)
        return false;
    SetBusy(found->second);
    return true;
}

void CConnectionQuota::Release(uint32_t taken, uint64_t ticket)
{
    std::lock_guard guard(lock);
    auto found = connections.find(ticket);
    if (taken != generation.load() || found == connections.end())
        return;
    SetBusy(found->second);
    auto holder = perAddress.find(found->second.address);
    if (holder != perAddress.end() && --holder->second.count <= 0)
        perAddress.erase(holder);
    connections.erase(found);
    // A connection chosen to make room left the total when it was chosen; lowering it again would
    // count it out twice.
    if (closing.erase(ticket) == 0)
        --open;
}

void CConnectionQuota::Reset()
{
    std::lock_guard guard(lock);
    connections.clear();
    perAddress.clear();
    closing.clear();
    open = 0;
    ++generation;
}
