// The marked cells of a long list as ranges of positions: a click, a Shift-click or "mark all"
// over a million cells is one range, so marking costs what the marks are, not what the list is.
#pragma once

#include <cstdint>
#include <map>

class CMarkRanges
{
public:
    bool IsMarked(int32_t index) const;
    // Marks or unmarks the cells from `first` up to (not including) `end`.
    void Set(int32_t first, int32_t end, bool marked);
    void Set(int32_t index, bool marked) { Set(index, index + 1, marked); }
    // Unmarks every cell; whether one was marked.
    bool Clear();
    bool Empty() const { return ranges.empty(); }
    // The number of marked cells.
    int32_t Count() const;
    // The first marked cell other than `skip` below `end`, -1 when there is none.
    int32_t FirstOtherThan(int32_t skip, int32_t end) const;
    // The marked cell nearest to `hit` other than it below `end` (the earlier of two as near),
    // -1 when there is none.
    int32_t NearestTo(int32_t hit, int32_t end) const;
    // The marks of `other` moved by `offset` cells, added to these (a list's next batch).
    void Append(const CMarkRanges& other, int32_t offset);
    // Each range of marked cells in order: first, end (not included).
    const std::map<int32_t, int32_t>& Ranges() const { return ranges; }

private:
    std::map<int32_t, int32_t> ranges;   // first -> end; apart and not touching
};
