#include "core/CTextSortArray.h"

#include "core/CObjectList.h"
#include "core/CStringObject.h"

CTextSortArray::CTextSortArray(const CObjectList* list, bool mode64)
    : CSortableArray(true, kDefaultCapacity), mode64(mode64), source(list)
{
    int32_t n = list != nullptr ? list->Count() : 0;
    keys = std::make_unique<CSortKey*[]>(n > 0 ? n : 1);
    // The entries are walked in list order (the cursor stays): on a list without removals
    // that is sequence number order, and after removals no entry is left out.
    for (const CObjectListEntry* entry = list != nullptr ? list->FirstEntry() : nullptr;
         entry != nullptr && entryCount < n; entry = entry->next) {
        const auto* string = dynamic_cast<const CStringObject*>(entry->item);
        auto* text = string != nullptr ? new CStringObject(*string) : new CStringObject();
        keys[entryCount++] = mode64
            ? new CTextSortKey(text, static_cast<uint32_t>(entry->pair[0]),
                               static_cast<uint32_t>(entry->pair[1]))
            : new CTextSortKey(text, entry->value);
    }
}

CTextSortArray::~CTextSortArray()
{
    for (int32_t i = 0; i < entryCount; ++i)
        delete keys[i];
}

CSortKey* CTextSortArray::GetAt(int32_t index) const
{
    return index >= 0 && index < entryCount ? keys[index] : nullptr;
}

void CTextSortArray::SetAt(int32_t index, CSortKey* item)
{
    if (index >= 0 && index < entryCount)
        keys[index] = item;
}

int32_t CTextSortArray::Count() const
{
    return entryCount;
}
