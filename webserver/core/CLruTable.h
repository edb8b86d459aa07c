// A table of at most `capacity` entries by text key that clients choose (addresses, account
// names). Finding or adding an entry makes it the most recently used; adding to a full table
// drops the least recently used. Every step takes the same time however full the table is,
// so that a caller may hold its lock for it. Not thread-safe.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

template <typename Value>
class CLruTable
{
public:
    explicit CLruTable(size_t capacity) : capacity(capacity < 1 ? 1 : capacity) { index.reserve(this->capacity); }
    CLruTable(const CLruTable&) = delete;
    CLruTable& operator=(const CLruTable&) = delete;

    // The entry, made the most recently used; null when there is none.
    Value* Find(const std::string& key)
    {
        const auto found = index.find(key);
        if (found == index.end())
            return nullptr;
        entries.splice(entries.begin(), entries, found->second);
        return &found->second->second;
    }

    // The entry, made the most recently used; a new one (Value{}) when there was none.
    Value& FindOrAdd(const std::string& key)
    {
        if (Value* value = Find(key))
            return *value;
        if (entries.size() >= capacity) {
            index.erase(entries.back().first);
            entries.pop_back();
        }
        entries.emplace_front(key, Value{});
        index.emplace(entries.front().first, entries.begin());
        return entries.front().second;
    }

    void Erase(const std::string& key)
    {
        const auto found = index.find(key);
        if (found == index.end())
            return;
        const auto entry = found->second;
        index.erase(found);
        entries.erase(entry);
    }

    size_t Size() const { return entries.size(); }
    size_t Capacity() const { return capacity; }

private:
    using Entry = std::pair<std::string, Value>;
    const size_t capacity;
    std::list<Entry> entries;   // most recently used first; the index's keys point into them
    std::unordered_map<std::string_view, typename std::list<Entry>::iterator> index;
};
