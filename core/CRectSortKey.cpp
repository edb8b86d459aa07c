/*
 * Carries a rectangle's edges and a value behind an integer key, which alone decides the order.
 */
#include "core/CRectSortKey.h"

CRectSortKey::CRectSortKey(const CRectangle& source, int32_t value, int32_t key)
    : value(value), key(key)
{
    rectangle.left = source.left;
    rectangle.top = source.top;
    rectangle.right = source.right;
    rectangle.bottom = source.bottom;
}

int32_t CRectSortKey::Compare(const CSortKey* other) const
{
    // The cast is unchecked, so keys sorted together must share this class.
    int32_t otherKey = static_cast<const CRectSortKey*>(other)->key;
    return key < otherKey ? -1 : (key > otherKey ? 1 : 0);
}

int32_t CRectSortKey::GetKey() const
{
    return key;
}
