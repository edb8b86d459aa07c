/*
 * Holds a set of marked list positions and turns it into keys on demand. Both constructors bring
 * their input into the same shared form of blocks, block starts, ranges and left-out positions,
 * which is not changed afterwards, so copies can share it. ForEachKey walks that form, and Keys
 * collects what it delivers.
 */
#include "core/CMarkedKeys.h"

#include <algorithm>

CMarkedKeys::CMarkedKeys(int32_t kind, std::vector<int64_t> keys) : kind(kind), count(int32_t(keys.size()))
{
    auto shared = std::make_shared<Shared>();
    if (!keys.empty()) {
        shared->ranges.emplace_back(0, count);
        shared->starts.push_back(0);
        shared->blocks.push_back(std::make_shared<const std::vector<int64_t>>(std::move(keys)));
    }
    marked = std::move(shared);
}

CMarkedKeys::CMarkedKeys(int32_t kind, std::vector<KeyBlock> blocks, std::vector<int32_t> starts,
                         std::vector<std::pair<int32_t, int32_t>> ranges, std::vector<int32_t> leftOut,
                         const WholeScope* scope)
    : kind(kind)
{
    int32_t listed = 0;
    for (const KeyBlock& block : blocks)
        listed += int32_t(block->size());
    // A range may reach past the list: with 10 keys, the range from 4 to 20 counts 6. Each
    // left-out position is then taken off once, so these must be distinct and lie inside the
    // ranges.
    for (const auto& [first, end] : ranges)
        count += std::max(0, std::min(end, listed) - first);
    count -= int32_t(leftOut.size());
    // Every position marked, none left out: the list's whole scope is marked.
    if (scope && leftOut.empty() && ranges.size() == 1 && ranges.front().first == 0 && ranges.front().second >= listed)
        allOf = std::make_shared<const WholeScope>(*scope);
    marked = std::make_shared<const Shared>(Shared{std::move(blocks), std::move(starts), std::move(ranges),
                                                   std::move(leftOut)});
}

void CMarkedKeys::ForEachKey(const std::function<void(int64_t)>& fn) const
{
    const Shared& m = *marked;
    auto leftOut = m.leftOut.begin();
    for (const auto& [first, end] : m.ranges) {
        if (m.blocks.empty())
            return;
        // Finds the block that holds first: with starts 0, 100 and 250, position 120 gives 2, and
        // the step back below makes it block 1.
        size_t b = size_t(std::upper_bound(m.starts.begin(), m.starts.end(), first) - m.starts.begin());
        if (b == 0)
            continue;
        --b;
        for (int32_t i = first; i < end && b < m.blocks.size();) {
            const std::vector<int64_t>& block = *m.blocks[b];
            const int32_t blockEnd = m.starts[b] + int32_t(block.size());
            const int32_t to = std::min(end, blockEnd);
            for (; i < to; ++i) {
                // This cursor only moves forward, across ranges too, so the ranges must ascend
                // just as leftOut does.
                while (leftOut != m.leftOut.end() && *leftOut < i)
                    ++leftOut;
                if (leftOut != m.leftOut.end() && *leftOut == i)
                    continue;
                fn(block[size_t(i - m.starts[b])]);
            }
            if (i >= blockEnd)
                ++b;
        }
    }
}

std::vector<int64_t> CMarkedKeys::Keys() const
{
    std::vector<int64_t> keys;
    keys.reserve(size_t(count));
    ForEachKey([&](int64_t key) { keys.push_back(key); });
    return keys;
}
