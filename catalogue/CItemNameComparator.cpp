/*
 * Ranks two untyped list items by handing their display texts to a shared text comparison.
 */
#include "catalogue/CItemNameComparator.h"

#include "catalogue/FilterValueRow.h"
#include "core/AsciiText.h"

int CItemNameComparator::Compare(void* a, void* b)
{
    if (a == nullptr || b == nullptr)
        return 0;
    // The casts are unchecked, so both pointers must really point to FilterValueRow records.
    return ascii::CompareNoCase(static_cast<const FilterValueRow*>(a)->displayText,
                                static_cast<const FilterValueRow*>(b)->displayText);
}

CItemNameComparator::~CItemNameComparator() = default;
