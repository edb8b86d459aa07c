/*
 * Orders keys by one 16-bit value; the extra values take no part in the comparison.
 */
#include "core/CWordSortKey.h"

CWordSortKey::CWordSortKey(uint16_t key)
    : key(key)
{
}

int32_t CWordSortKey::Compare(const CSortKey* other) const
{
    // Both values are widened to int, so 0 against 0xFFFF gives -65535 without wrapping.
    return static_cast<int32_t>(key) - static_cast<const CWordSortKey*>(other)->key;
}

void CWordSortKey::SetExtra(int32_t index, uint16_t value)
{
    if (index >= 0 && index < kExtraCount)
        extra[index] = value;
}

uint16_t CWordSortKey::GetKey() const
{
    return key;
}

uint16_t CWordSortKey::GetExtra(int32_t index) const
{
    return index >= 0 && index < kExtraCount ? extra[index] : 0;
}
