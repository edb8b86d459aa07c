#include "core/CArraySorter.h"

#include "core/CSortableArray.h"

CArraySorter::CArraySorter(CSortableArray* array, int32_t value)
    : array(array), value(value)
{
}

CArraySorter::~CArraySorter() = default;

bool CArraySorter::Sort()
{
    if (array == nullptr || array->Count() <= 0)
        return false;
    SortRange(0, array->Count() - 1);
    return true;
}

void CArraySorter::SortRange(int32_t first, int32_t last)
{
    if (array == nullptr)
        return;
    // Partition around the middle entry; recurse into the smaller side and loop on the
    // larger one, so that the stack stays shallow whatever the input order.
    while (first < last) {
        const CSortKey* pivot = array->GetAt(first + (last - first) / 2);
        int32_t i = first;
        int32_t j = last;
        do {
            while (array->GetAt(i)->Compare(pivot) < 0 && i < last)
                ++i;
            while (array->GetAt(j)->Compare(pivot) > 0 && j > first)
                --j;
            if (j >= i) {
                CSortKey* swap = array->GetAt(i);
                array->SetAt(i, array->GetAt(j));
                array->SetAt(j, swap);
                ++i;
                --j;
            }
        } while (j >= i);

        if (j - first < last - i) {
            if (first < j)
                SortRange(first, j);
            first = i;
        } else {
            if (i < last)
                SortRange(i, last);
            last = j;
        }
    }
}
