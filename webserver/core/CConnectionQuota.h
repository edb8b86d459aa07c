// The web server's count of open connections, in all and per client address, shared by its
// connection loops: a connection is counted from its accept until it is released. A new run
// of the server starts the counts afresh; a connection of an earlier run releases nothing.
//
// An address's share shrinks as the ring fills: 64 while at least half of it is free, down to
// eight (a browser opens about six) when it is nearly full. A full ring makes room for a
// newcomer by closing the connection idle for longest (one waiting for its next request) of
// the address holding the most, as long as that address holds more than the newcomer's would:
// to keep a newcomer out, as many addresses as the ring has places must each hold one.
// Thread-safe.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

class CConnectionQuota
{
public:
    static constexpr int32_t kMaxPerAddress = 64;
    // What an address may always hold while the ring has room: a browser's connections.
    static constexpr int32_t kFewPerAddress = 8;
    // Connections chosen to make room and not yet closed: the ring runs over by no more.
    static constexpr size_t kMaxClosing = 32;

    // Where a connection is held: its loop, its socket and the number the quota knows it by.
    struct Place
    {
        int32_t loop = -1;
        int socket = -1;
        uint64_t ticket = 0;
    };

    explicit CConnectionQuota(size_t maxConnections) : maxConnections(maxConnections) {}

    // The capacity for the next run (the open-file limit may leave less than was asked for).
    void SetCapacity(size_t connections) { maxConnections = connections > 0 ? connections : 1; }
    size_t Capacity() const { return maxConnections.load(); }
    // Counts a connection from `address` held at `place` (its ticket is filled in), waiting
    // for its first request: false, counting nothing, when that address holds its share or no
    // room can be made. `generation` receives the run it counts in; `makeRoom` the idle
    // connection that must be closed for it (loop -1 when none).
    bool Take(const std::string& address, Place* place, uint32_t* generation, Place* makeRoom);
    void Release(uint32_t generation, uint64_t ticket);
    // The connection waits for its next request: it may be closed to make room.
    void Idle(uint32_t generation, uint64_t ticket);
    // A request came in: the connection is no longer idle. False when it was chosen to be
    // closed to make room (the request is then left unanswered).
    bool Busy(uint32_t generation, uint64_t ticket);
    // A new run: nothing is counted, connections taken before release nothing.
    void Reset();
    uint32_t Generation() const { return generation.load(std::memory_order_acquire); }
    // Open connections, not those chosen to make room (their loops close them presently).
    int32_t Open() const { return open.load(std::memory_order_relaxed); }

private:
    struct Connection
    {
        std::string address;
        Place place;
        uint64_t idleSince = 0;   // 0 while busy
    };
    struct Holder
    {
        int32_t count = 0;
        std::map<uint64_t, uint64_t> idle;   // since when → ticket, the longest idle first
    };

    // The share of an address with `used` of the ring's places taken.
    int32_t Share(size_t used) const;
    // Takes an idle connection out of the reckoning and marks it to be closed; false when no
    // address holds more than `count` + 1 with one idle.
    bool ChooseToClose(int32_t count, Place* chosen);
    void SetBusy(Connection& connection);

    std::atomic<size_t> maxConnections;
    std::mutex lock;
    std::atomic<uint32_t> generation{1};
    std::atomic<int32_t> open{0};
    uint64_t lastTicket = 0;
    uint64_t lastIdle = 0;
    std::unordered_map<uint64_t, Connection> connections;
    std::unordered_map<std::string, Holder> perAddress;
    std::unordered_set<uint64_t> closing;
};
