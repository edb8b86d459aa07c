// A fixed-capacity array of sort keys, optionally owning them, that CArraySorter sorts in
// place through GetAt and SetAt.
#pragma once

#include "core/CSortKey.h"

#include <cstdint>
#include <memory>

class CSortableArray
{
public:
    static constexpr int32_t kDefaultCapacity = 512;

    CSortableArray(bool ownsItems, int32_t capacity);   // 0 or less gives 512
    CSortableArray(const CSortableArray&) = delete;
    CSortableArray& operator=(const CSortableArray&) = delete;
    // An owning array destroys every non-null entry over its whole capacity.
    virtual ~CSortableArray();

    // Stores the item while there is room; true while more than two slots stay free, so a
    // caller that stops at false never fills the last two.
    virtual bool Append(CSortKey* item);
    virtual CSortKey* GetAt(int32_t index) const;         // null outside the capacity
    virtual void SetAt(int32_t index, CSortKey* item);    // ignored outside the capacity
    virtual int32_t Count() const;

protected:
    bool ownsItems;
    int32_t count = 0;
    int32_t capacity;
    std::unique_ptr<CSortKey*[]> items;
};
