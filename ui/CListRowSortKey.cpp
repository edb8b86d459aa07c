/*
 * Orders two list rows from the values copied at construction. The left key's own mode picks text
 * or count, so keys sorted together need the same mode.
 */
#include "ui/CListRowSortKey.h"

#include <utility>

namespace {

int Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

int32_t CompareNoCase(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int difference = Lower(static_cast<unsigned char>(a[i])) - Lower(static_cast<unsigned char>(b[i]));
        if (difference != 0) return difference;
    }
    // When one text is a prefix of the other, the shorter sorts first: "car" against "Cards" gives
    // -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

CListRowSortKey::CListRowSortKey(void* row, int32_t mode, const char* text, int32_t count)
    : row(row), mode(mode), text(text ? text : ""), count(count)
{
}

int32_t CListRowSortKey::Compare(const CSortKey* other) const
{
    // The cast is not checked, so the other key must be a CListRowSortKey too.
    const auto* that = static_cast<const CListRowSortKey*>(other);
    if (mode == 0) return CompareNoCase(text, that->text);
    if (count == that->count) return 0;
    return that->count < count ? 1 : -1;
}

void* CListRowSortKey::GetItem() const { return row; }
