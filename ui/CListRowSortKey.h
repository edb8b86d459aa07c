// Sort key over one row of the keyword list: mode 0 orders by the keyword text without regard
// to ASCII case, any other mode by the image count (ascending). The key borrows the row and
// keeps its own copy of the text and count that the list's adapter gave for it, so that the
// list view needs no knowledge of the row's layout.
#pragma once

#include "core/CSortKey.h"

#include <cstdint>
#include <string>

class CListRowSortKey : public CSortKey
{
public:
    CListRowSortKey(void* row, int32_t mode, const char* text, int32_t count);

    int32_t Compare(const CSortKey* other) const override;
    virtual void* GetItem() const;

private:
    void* row;   // not owned
    int32_t mode;
    std::string text;
    int32_t count;
};
