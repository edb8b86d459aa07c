// A sortable array of text keys built from a CObjectList: one CTextSortKey per entry with
// a copy of its text and its value (or its pair as a 64-bit value).
#pragma once

#include "core/CSortableArray.h"
#include "core/CTextSortKey.h"

class CObjectList;

class CTextSortArray : public CSortableArray
{
public:
    CTextSortArray(const CObjectList* source, bool mode64);
    ~CTextSortArray() override;

    CSortKey* GetAt(int32_t index) const override;        // null outside the entries
    void SetAt(int32_t index, CSortKey* item) override;   // ignored outside the entries
    // The number of keys built: one per entry of the source list at construction.
    int32_t Count() const override;

    bool Is64BitMode() const { return mode64; }

private:
    bool mode64;
    int32_t entryCount = 0;
    std::unique_ptr<CSortKey*[]> keys;   // owned keys
    const CObjectList* source;           // not owned
};
