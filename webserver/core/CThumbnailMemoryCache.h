// The thumbnail bytes the request workers served last, kept in memory for a short time so that
// the same thumbnail asked for again and again (every browser showing a folder asks for all of
// its thumbnails) is answered without a catalogue read. Entries live at most `lifetime` (a
// thumbnail that the program re-creates or rotates is served new after that) and the oldest
// unused ones go first when the byte budget is reached. When an entry's lifetime is over, the
// first caller reads it anew and stores it while the callers after it, for kRefreshGrace at
// most, still get the old bytes: one catalogue read per expiry instead of one per client
// asking in the meantime. Thread-safe; the bytes are shared and never change, so a worker may
// send them while another entry replaces them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class CThumbnailMemoryCache
{
public:
    using Clock = std::chrono::steady_clock;
    using Bytes = std::shared_ptr<const std::string>;
    static constexpr size_t kMaxBytes = 16u << 20;
    static constexpr std::chrono::milliseconds kLifetime{1000};
    static constexpr std::chrono::milliseconds kRefreshGrace{250};

    explicit CThumbnailMemoryCache(size_t maxBytes = kMaxBytes, std::chrono::milliseconds lifetime = kLifetime);

    // The bytes stored for the file within the lifetime (or, past it, while another caller
    // reads them anew), or null: then the caller reads and stores them. A caller that will not
    // read them itself (`readsAnew` false: it hands the request on) starts no read anew.
    Bytes Find(int64_t file, Clock::time_point now = Clock::now(), bool readsAnew = true);
    // Keeps the bytes (replacing older ones of the file); bytes larger than the budget are not kept.
    void Store(int64_t file, Bytes bytes, Clock::time_point now = Clock::now());
    void Clear();
    size_t GetByteCount() const;
    size_t GetCount() const;

private:
    struct Entry
    {
        int64_t file;
        Bytes bytes;
        Clock::time_point stored;
        bool refreshing = false;        // a caller reads it anew, since `refreshSince`
        Clock::time_point refreshSince;
    };
    void RemoveLocked(std::list<Entry>::iterator entry);

    const size_t maxBytes;
    const std::chrono::milliseconds lifetime;
    mutable std::mutex lock;
    std::list<Entry> recent;   // most recently used first
    std::unordered_map<int64_t, std::list<Entry>::iterator> byFile;
    size_t byteCount = 0;
};
