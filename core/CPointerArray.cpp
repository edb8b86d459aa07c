/*
 * Stores pointers in fixed slots, either appended at the running count or, in CPointerArray, set
 * directly by index; the items are not freed here.
 */
#include "core/CPointerArray.h"

void* CPointerArray::GetAt(int32_t index) const
{
    return index >= 0 && index < kCapacity ? items[index] : nullptr;
}

void CPointerArray::SetAt(int32_t index, void* item)
{
    // The count stays as it is, so Contains does not see an item set at or beyond it.
    if (index >= 0 && index < kCapacity)
        items[index] = item;
}

bool CPointerArray::Append(void* item)
{
    if (count < kCapacity)
        items[count++] = item;
    // The append that brings the count to 255 stores its item and already answers false.
    return count < kCapacity - 1;
}

int32_t CPointerArray::Count() const
{
    return count;
}

bool CPointerArray::Contains(const void* item) const
{
    for (int32_t i = 0; i < count; ++i) {
        if (items[i] == item)
            return true;
    }
    return false;
}

bool CPointerTable::Add(void* item)
{
    if (count >= kCapacity)
        return false;
    items[count++] = item;
    return true;
}

int32_t CPointerTable::CountUsed() const
{
    int32_t used = 0;
    // Add also accepts null, which takes a slot but is not counted here.
    for (void* item : items) {
        if (item != nullptr)
            ++used;
    }
    return used;
}

void* CPointerTable::GetAt(int32_t index) const
{
    return index >= 0 && index < kCapacity ? items[index] : nullptr;
}
