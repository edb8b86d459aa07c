// Orders the value rows of a filter column by their display texts, ignoring case, for the
// sorted insertion of the library filter's list (CPtrList::AddSorted).
#pragma once

#include "core/CPtrList.h"

class CItemNameComparator : public CPtrListComparator
{
public:
    // Both items are FilterValueRow records: negative, 0 or positive; 0 when either is null.
    int Compare(void* a, void* b) override;
    ~CItemNameComparator() override;
};
