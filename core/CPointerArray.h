// Fixed arrays of unowned pointers: 256 slots (the list views keep several) and a table of
// 512 slots.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>

class CPointerArray : public CRootObject
{
public:
    static constexpr int32_t kCapacity = 256;

    CPointerArray() = default;

    virtual void* GetAt(int32_t index) const;        // null outside 0 to 255
    virtual void SetAt(int32_t index, void* item);   // ignored outside 0 to 255
    // Stores the item while fewer than 256 are held; true while the count stays below
    // 255 afterwards, so callers that stop at false keep at most 255.
    virtual bool Append(void* item);
    virtual int32_t Count() const;
    virtual bool Contains(const void* item) const;

private:
    int32_t count = 0;
    void* items[kCapacity] = {};
};

class CPointerTable : public CRootObject
{
public:
    static constexpr int32_t kCapacity = 512;

    CPointerTable() = default;

    virtual bool Add(void* item);
    virtual int32_t CountUsed() const;               // non-null slots among all 512
    virtual void* GetAt(int32_t index) const;        // null outside 0 to 511

private:
    int32_t count = 0;
    void* items[kCapacity] = {};
};
