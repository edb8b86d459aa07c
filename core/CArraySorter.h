// Quicksort over a CSortableArray, by the keys' Compare. Equal keys keep no promised order.
#pragma once

#include <cstdint>

class CSortableArray;

class CArraySorter
{
public:
    CArraySorter(CSortableArray* array, int32_t value);
    virtual ~CArraySorter();   // the array is not touched

    // False without an array or with no entries; otherwise sorts all entries.
    virtual bool Sort();
    // Sorts the entries first to last in place. Every entry in the range must be a key.
    virtual void SortRange(int32_t first, int32_t last);

private:
    CSortableArray* array;   // not owned
    int32_t value;           // kept for the creator; the sort does not read it
};
