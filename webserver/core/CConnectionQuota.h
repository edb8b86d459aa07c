// The web server's count of open connections, in all and per client address, shared by its
// connection loops: a connection is counted from its accept until it is released. A new run
// of the server starts the counts afresh; a connection of an earlier run releases nothing.
// The upper half of the capacity is kept for addresses with few connections: a handful of
// addresses holding many idle connections each cannot fill the server for everyone else.
// Thread-safe.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

class CConnectionQuota
{
public:
    static constexpr int32_t kMaxPerAddress = 64;   // a browser opens about six
    // An address holding this many takes no more once half the capacity is in use.
    static constexpr int32_t kFewPerAddress = 8;

    explicit CConnectionQuota(size_t maxConnections) : maxConnections(maxConnections) {}

    // The capacity for the next run (the open-file limit may leave less than was asked for).
    void SetCapacity(size_t connections) { maxConnections = connections > 0 ? connections : 1; }
    size_t Capacity() const { return maxConnections.load(); }
    // Counts a connection from `address`: false, counting nothing, when the server or that
    // address is full. `generation` receives the run it counts in.
    bool Take(const std::string& address, uint32_t* generation);
    void Release(const std::string& address, uint32_t generation);
    // A new run: nothing is counted, connections taken before release nothing.
    void Reset();
    uint32_t Generation() const { return generation.load(std::memory_order_acquire); }
    int32_t Open() const { return open.load(std::memory_order_relaxed); }

private:
    std::atomic<size_t> maxConnections;
    std::mutex lock;
    std::atomic<uint32_t> generation{1};
    std::atomic<int32_t> open{0};
    std::unordered_map<std::string, int32_t> perAddress;
};
