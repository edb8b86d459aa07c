// Abstract sort key: an object that can compare itself with another key of its own kind.
// Keys are put into a CSortableArray and sorted by CArraySorter.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>

class CSortKey : public CRootObject
{
public:
    CSortKey() = default;

    // Below 0 when this key sorts before the other, 0 when equal, above 0 when after.
    // Both keys are always of the same kind.
    virtual int32_t Compare(const CSortKey* other) const = 0;
};
