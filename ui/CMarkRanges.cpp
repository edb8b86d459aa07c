/*
 * Keeps marks as a sorted map of half-open ranges, first to end. Set is the one place that adds or
 * splits ranges, and it merges those that overlap or touch. The lookups rely on that: one map
 * search finds the single range that can hold a position.
 */
#include "ui/CMarkRanges.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

bool CMarkRanges::IsMarked(int32_t index) const
{
    // The range before the first one starting after index is the sole candidate. With 2 to 5
    // stored, 4 is marked and 5 is not.
    auto after = ranges.upper_bound(index);
    return after != ranges.begin() && index < std::prev(after)->second;
}

void CMarkRanges::Set(int32_t first, int32_t end, bool marked)
{
    if (first >= end) return;
    // The ranges that overlap or touch [first, end) become one span; marking keeps the span,
    // unmarking keeps what of it lies outside [first, end).
    auto from = ranges.upper_bound(first);
    // The range before may still reach first; >= also takes one that ends exactly there, so
    // touching ranges join.
    if (from != ranges.begin() && std::prev(from)->second >= first) --from;
    int32_t spanFirst = first, spanEnd = end;
    auto to = from;
    for (; to != ranges.end() && to->first <= end; ++to) {
        spanFirst = std::min(spanFirst, to->first);
        spanEnd = std::max(spanEnd, to->second);
    }
    // Marking 5 to 8 between 2 to 5 and 8 to 10 erases both and stores 2 to 10.
    ranges.erase(from, to);
    if (marked) {
        ranges.emplace(spanFirst, spanEnd);
        return;
    }
    // Unmarking 4 to 6 inside 2 to 10 leaves 2 to 4 and 6 to 10.
    if (spanFirst < first) ranges.emplace(spanFirst, first);
    if (spanEnd > end) ranges.emplace(end, spanEnd);
}

bool CMarkRanges::Clear()
{
    const bool any = !ranges.empty();
    ranges.clear();
    return any;
}

int32_t CMarkRanges::Count() const
{
    int64_t marked = 0;
    for (const auto& [first, end] : ranges) marked += end - first;
    return int32_t(marked);
}

int32_t CMarkRanges::FirstOtherThan(int32_t skip, int32_t end) const
{
    for (const auto& [first, rangeEnd] : ranges) {
        // If skip opens this range, its next cell is taken; a range holding nothing but skip gives
        // -1 and the loop moves on.
        const int32_t candidate = first != skip ? first : first + 1 < rangeEnd ? first + 1 : -1;
        if (candidate >= 0) return candidate < end ? candidate : -1;
    }
    return -1;
}

int32_t CMarkRanges::NearestTo(int32_t hit, int32_t end) const
{
    int32_t below = -1, above = -1;
    if (auto after = ranges.upper_bound(hit - 1); after != ranges.begin())
        below = std::min(std::prev(after)->second - 1, hit - 1);
    if (IsMarked(hit + 1)) {
        above = hit + 1;
    } else if (auto after = ranges.upper_bound(hit + 1); after != ranges.end()) {
        above = after->first;
    }
    if (below >= end) below = -1;
    if (above >= end) above = -1;
    if (below < 0) return above;
    if (above < 0) return below;
    // For hit 7 with ranges 2 to 5 and 9 to 12, below is 4 and above is 9; distances 3 and 2 pick
    // 9.
    return hit - below <= above - hit ? below : above;   // the earlier of two as near
}

void CMarkRanges::Append(const CMarkRanges& other, int32_t offset)
{
    for (const auto& [first, end] : other.ranges) Set(first + offset, end + offset, true);
}
