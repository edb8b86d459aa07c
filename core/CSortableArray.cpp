/*
 * Keeps sort keys in a fixed block whose slots start out null, which lets the destructor delete
 * over the whole capacity.
 */
#include "core/CSortableArray.h"

CSortableArray::CSortableArray(bool owns, int32_t initialCapacity)
    : ownsItems(owns),
      capacity(initialCapacity > 0 ? initialCapacity : kDefaultCapacity),
      items(std::make_unique<CSortKey*[]>(capacity))
{
}

CSortableArray::~CSortableArray()
{
    if (!ownsItems)
        return;
    for (int32_t i = 0; i < capacity; ++i)
        delete items[i];
}

bool CSortableArray::Append(CSortKey* item)
{
    if (count < capacity)
        items[count++] = item;
    // With capacity 512 the 510th item is stored but returns false; a full array stores nothing
    // and leaves the item to the caller.
    return count < capacity - 2;
}

CSortKey* CSortableArray::GetAt(int32_t index) const
{
    return index >= 0 && index < capacity ? items[index] : nullptr;
}

void CSortableArray::SetAt(int32_t index, CSortKey* item)
{
    if (index >= 0 && index < capacity)
        items[index] = item;
}

int32_t CSortableArray::Count() const
{
    return count;
}
