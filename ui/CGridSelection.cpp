/*
 * Turns gestures into mark changes over two kinds of storage: a flag per cell reached through
 * mark, or a list reached through ranges, which is used whenever it was given. Set checks no
 * bounds itself, so its callers first test the index against count.
 */
#include "ui/CGridSelection.h"

#include "ui/CMarkRanges.h"

#include <algorithm>
#include <cstdlib>

void CGridSelection::Set(int32_t index, bool marked)
{
    if (ranges) {
        if (CMarkRanges* marks = ranges()) marks->Set(index, marked);
    } else if (int32_t* value = mark(index)) {
        *value = marked ? 1 : 0;
    }
}

bool CGridSelection::IsMarked(int32_t index) const
{
    if (index < 0 || index >= count()) return false;
    if (ranges) {
        const CMarkRanges* marks = ranges();
        return marks && marks->IsMarked(index);
    }
    const int32_t* value = mark(index);
    return value && *value != 0;
}

void CGridSelection::Click(int32_t hit, bool keepOthers)
{
    // Read before the others are cleared. A plain click leaves the cell marked even if it was
    // marked already; with keepOthers a marked cell becomes unmarked.
    const bool was = IsMarked(hit);
    if (!keepOthers) MarkAll(false);
    if (hit >= 0 && hit < count()) Set(hit, !was || !keepOthers);
}

bool CGridSelection::ExtendTo(int32_t hit, Anchor anchor, bool markAlone)
{
    const int32_t n = count();
    if (hit < 0 || hit >= n) return false;
    int32_t other = -1;
    if (ranges) {
        if (const CMarkRanges* marks = ranges())
            other = anchor == Anchor::kFirst ? marks->FirstOtherThan(hit, n) : marks->NearestTo(hit, n);
    } else {
        for (int32_t i = 0; i < n; ++i) {
            if (i == hit || !IsMarked(i)) continue;
            // Strictly nearer, so a tie keeps the lower index. With hit 7 and marks at 2 and 9,
            // kFirst takes 2 and kNearest takes 9.
            if (other < 0 || (anchor == Anchor::kNearest && std::abs(i - hit) < std::abs(other - hit))) other = i;
            if (anchor == Anchor::kFirst) break;
        }
    }
    if (other < 0) {
        if (markAlone) Set(hit, true);
        return false;
    }
    if (ranges) {
        // The end is exclusive: hit 7 and other 9 become 7 to 10. An anchor was found, so the list
        // is not null.
        ranges()->Set(std::min(hit, other), std::max(hit, other) + 1, true);
        return true;
    }
    for (int32_t i = std::min(hit, other); i <= std::max(hit, other); ++i) Set(i, true);
    return true;
}

bool CGridSelection::MarkAll(bool marked)
{
    const int32_t n = count();
    if (ranges) {
        CMarkRanges* marks = ranges();
        if (!marks) return false;
        // Worked out before Clear, which would wipe the state it compares.
        const bool changed = marked ? marks->Count() != n : !marks->Empty();
        marks->Clear();
        if (marked) marks->Set(0, n, true);
        return changed;
    }
    bool changed = false;
    // Any non-zero value counts as marked and is not rewritten to 1 when the cell is to be marked.
    for (int32_t i = 0; i < n; ++i)
        if (int32_t* value = mark(i); value && (*value != 0) != marked) {
            *value = marked ? 1 : 0;
            changed = true;
        }
    return changed;
}

void CGridSelection::Mark(int32_t index)
{
    if (index >= 0 && index < count()) Set(index, true);
}

void CGridSelection::MarkOnly(int32_t index)
{
    MarkAll(false);
    Mark(index);
}

int32_t CGridSelection::Count() const
{
    if (ranges) {
        const CMarkRanges* marks = ranges();
        return marks ? marks->Count() : 0;
    }
    int32_t marked = 0;
    const int32_t n = count();
    // A cell without a place for its mark counts as unmarked.
    for (int32_t i = 0; i < n; ++i) marked += IsMarked(i) ? 1 : 0;
    return marked;
}
