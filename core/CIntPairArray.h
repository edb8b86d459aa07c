// A growable array of integer pairs (the catalogue keeps 64-bit identifiers in it as low
// and high halves). Pairs are compared on both values; searches are linear.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>
#include <memory>

struct IntPairEntry
{
    int32_t first;
    int32_t second;
};

class CIntPairArray : public CRootObject
{
public:
    explicit CIntPairArray(int32_t capacity = 10);   // 0 or less gives 10
    CIntPairArray(const CIntPairArray&) = delete;
    CIntPairArray& operator=(const CIntPairArray&) = delete;
    ~CIntPairArray() override;

    virtual void Append(int32_t first, int32_t second);
    // The pair at the index as one value: first in the low half, second in the high half;
    // 0 outside the array.
    virtual uint64_t GetAt(int32_t index) const;
    virtual bool EqualsPrefix(int32_t n, const CIntPairArray* other) const;
    virtual bool Matches(const CIntPairArray* other, bool all) const;
    virtual bool Contains(int32_t first, int32_t second) const;
    virtual int32_t Count() const;
    virtual int32_t Compact();
    virtual const IntPairEntry* Data() const;
    virtual void RemoveAll(int32_t first, int32_t second);
    virtual CIntPairArray* Clone() const;
    virtual void InsertFirst(int32_t first, int32_t second);

    int32_t Capacity() const { return capacity; }

private:
    // Moves the entries into a new block of the given capacity.
    void Reallocate(int32_t newCapacity);

    int32_t capacity = 0;
    int32_t count = 0;
    std::unique_ptr<IntPairEntry[]> entries;
};
