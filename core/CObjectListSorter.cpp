/*
 * Sorts an array of keys made from the list, then builds a new list by copying the text and number
 * out of each key.
 */
#include "core/CObjectListSorter.h"

#include "core/CArraySorter.h"
#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "core/CTextSortArray.h"

#include <memory>
#include <new>

CObjectListSorter::~CObjectListSorter() = default;

CObjectList* CObjectListSorter::SortedCopy(const CObjectList* source, bool mode64)
{
    CTextSortArray keys(source, mode64);
    CArraySorter sorter(&keys, 0);
    sorter.Sort();

    // The keys sort descending: reading from the back gives ascending order.
    auto* result = new (std::nothrow) CObjectList();
    if (result == nullptr)
        return nullptr;
    for (int32_t i = keys.Count() - 1; i >= 0; --i) {
        // A null slot is passed over, so the copy can hold fewer entries than there are keys.
        const auto* key = static_cast<const CTextSortKey*>(keys.GetAt(i));
        if (key == nullptr)
            continue;
        auto* text = new CStringObject(*key->GetText());
        if (mode64) {
            // The pair is the low half, then the high half: 0x0000000200000005 is stored as 5 and
            // 2. The cast to unsigned makes the shift fill with zeros.
            auto value = static_cast<uint64_t>(key->GetValue64());
            result->AddWithPair(text, static_cast<int32_t>(value & 0xFFFFFFFFu),
                                static_cast<int32_t>(value >> 32), 0);
        } else {
            result->Add(text, key->GetValue(), 0);
        }
    }
    return result;
}

CObjectList* CObjectListSorter::SortedCopyAlt(const CObjectList* source, bool mode64)
{
    return SortedCopy(source, mode64);
}
