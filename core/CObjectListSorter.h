// Makes a copy of a CObjectList of texts sorted ascending, ignoring ASCII case; each copy
// keeps its entry's value (or pair in 64-bit mode). The source list is not changed.
#pragma once

class CObjectList;

class CObjectListSorter
{
public:
    CObjectListSorter() = default;
    virtual ~CObjectListSorter();

    // A new list the caller owns; null when it cannot be built.
    virtual CObjectList* SortedCopy(const CObjectList* source, bool mode64);
    virtual CObjectList* SortedCopyAlt(const CObjectList* source, bool mode64);
};
