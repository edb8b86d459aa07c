/*
 * Orders integer keys by comparing, not subtracting, so keys far apart cannot overflow.
 */
#include "core/CIntSortKey.h"

CIntSortKey::CIntSortKey(int32_t key)
    : key(key)
{
}

int32_t CIntSortKey::Compare(const CSortKey* other) const
{
    // Unchecked cast: other must be a CIntSortKey.
    int32_t otherKey = static_cast<const CIntSortKey*>(other)->key;
    return key < otherKey ? -1 : (key > otherKey ? 1 : 0);
}

int32_t CIntSortKey::GetKey() const
{
    return key;
}
