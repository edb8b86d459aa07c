#include "ui/CGridSelection.h"

#include <algorithm>
#include <cstdlib>

void CGridSelection::Set(int32_t index, bool marked)
{
    if (int32_t* value = mark(index)) *value = marked ? 1 : 0;
}

bool CGridSelection::IsMarked(int32_t index) const
{
    const int32_t* value = index >= 0 && index < count() ? mark(index) : nullptr;
    return value && *value != 0;
}

void CGridSelection::Click(int32_t hit, bool keepOthers)
{
    const bool was = IsMarked(hit);
    if (!keepOthers) MarkAll(false);
    if (hit >= 0 && hit < count()) Set(hit, !was || !keepOthers);
}

bool CGridSelection::ExtendTo(int32_t hit, Anchor anchor, bool markAlone)
{
    const int32_t n = count();
    if (hit < 0 || hit >= n) return false;
    int32_t other = -1;
    for (int32_t i = 0; i < n; ++i) {
        if (i == hit || !IsMarked(i)) continue;
        if (other < 0 || (anchor == Anchor::kNearest && std::abs(i - hit) < std::abs(other - hit))) other = i;
        if (anchor == Anchor::kFirst) break;
    }
    if (other < 0) {
        if (markAlone) Set(hit, true);
        return false;
    }
    for (int32_t i = std::min(hit, other); i <= std::max(hit, other); ++i) Set(i, true);
    return true;
}

bool CGridSelection::MarkAll(bool marked)
{
    bool changed = false;
    const int32_t n = count();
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
    int32_t marked = 0;
    const int32_t n = count();
    for (int32_t i = 0; i < n; ++i) marked += IsMarked(i) ? 1 : 0;
    return marked;
}
