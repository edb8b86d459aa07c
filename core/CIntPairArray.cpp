/*
 * Keeps integer pairs in one heap block that is replaced whole whenever its size changes. Append
 * writes into spare room and doubles the block through Reallocate when there is none; Compact
 * shrinks it to the count, while RemoveAll and InsertFirst build their new block themselves. The
 * count never exceeds the capacity, so each of these steps sets block and capacity together.
 * Matches tests its pairs one by one through Contains, so its cost grows with the product of both
 * counts.
 */
#include "core/CIntPairArray.h"

#include <algorithm>
#include <new>

CIntPairArray::CIntPairArray(int32_t initialCapacity)
    : capacity(initialCapacity > 0 ? initialCapacity : 10),
      entries(std::make_unique_for_overwrite<IntPairEntry[]>(capacity))
{
}

CIntPairArray::~CIntPairArray() = default;

void CIntPairArray::Reallocate(int32_t newCapacity)
{
    // One spare pair keeps a block of zero pairs a real block. Pairs past the count are never
    // read, so the block is not cleared: a keyword's set of 200,000 files grows through blocks
    // of megabytes, and clearing each before the copy wrote every page twice.
    auto block = std::make_unique_for_overwrite<IntPairEntry[]>(static_cast<size_t>(newCapacity) + 1);
    std::copy_n(entries.get(), std::min(count, newCapacity), block.get());
    entries = std::move(block);
    capacity = newCapacity;
}

void CIntPairArray::Append(int32_t first, int32_t second)
{
    // The capacity is 0 once RemoveAll has taken the only pair, and doubling 0 would make no room,
    // hence the 10.
    if (count >= capacity)
        Reallocate(capacity > 0 ? capacity * 2 : 10);
    entries[count++] = {first, second};
}

uint64_t CIntPairArray::GetAt(int32_t index) const
{
    if (index < 0 || index >= count)
        return 0;
    // Going through uint32_t keeps a negative first from spreading its sign into the high half:
    // {-1, 1} gives 0x00000001FFFFFFFF. A stored {0, 0} gives 0 just as an index outside does.
    return static_cast<uint32_t>(entries[index].first) |
           (static_cast<uint64_t>(static_cast<uint32_t>(entries[index].second)) << 32);
}

bool CIntPairArray::EqualsPrefix(int32_t n, const CIntPairArray* other) const
{
    if (other == nullptr || count == 0 || other->count == 0 || n <= 0 || n > count ||
        n > other->count)
        return false;
    for (int32_t i = 0; i < n; ++i) {
        if (entries[i].first != other->entries[i].first ||
            entries[i].second != other->entries[i].second)
            return false;
    }
    return true;
}

bool CIntPairArray::Matches(const CIntPairArray* other, bool all) const
{
    // An empty array on either side gives false, even when all pairs are asked for.
    if (other == nullptr || count == 0 || other->count == 0)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        bool found = other->Contains(entries[i].first, entries[i].second);
        if (found && !all)
            return true;
        if (!found && all)
            return false;
    }
    return all;
}

bool CIntPairArray::Contains(int32_t first, int32_t second) const
{
    for (int32_t i = 0; i < count; ++i) {
        if (entries[i].first == first && entries[i].second == second)
            return true;
    }
    return false;
}

int32_t CIntPairArray::Count() const
{
    return count;
}

int32_t CIntPairArray::Compact()
{
    if (count > 0 && count < capacity)
        Reallocate(count);
    return count;
}

const IntPairEntry* CIntPairArray::Data() const
{
    // The pointer holds only until the block is replaced: by a growing Append, Compact, RemoveAll
    // or InsertFirst.
    return entries.get();
}

void CIntPairArray::RemoveAll(int32_t first, int32_t second)
{
    if (!Contains(first, second))
        return;
    // At least one pair goes, so count - 1 places hold the rest: of 5 pairs with 2 matches, 3 stay
    // and the capacity is 4.
    int32_t newCapacity = count - 1;
    auto block = std::make_unique_for_overwrite<IntPairEntry[]>(static_cast<size_t>(newCapacity) + 1);
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (entries[i].first != first || entries[i].second != second)
            block[kept++] = entries[i];
    }
    entries = std::move(block);
    capacity = newCapacity;
    count = kept;
}

CIntPairArray* CIntPairArray::Clone() const
{
    auto* copy = new (std::nothrow) CIntPairArray(count);
    if (copy == nullptr)
        return nullptr;
    for (int32_t i = 0; i < count; ++i)
        copy->Append(entries[i].first, entries[i].second);
    return copy;
}

void CIntPairArray::InsertFirst(int32_t first, int32_t second)
{
    int32_t newCapacity = capacity * 2 + 1;
    auto block = std::make_unique_for_overwrite<IntPairEntry[]>(newCapacity);
    block[0] = {first, second};
    std::copy_n(entries.get(), count, block.get() + 1);
    entries = std::move(block);
    capacity = newCapacity;
    ++count;
}
