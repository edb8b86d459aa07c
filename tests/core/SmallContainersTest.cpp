/*
 * Pins down the edge behaviour of the small fixed-size and growing containers: what they return
 * when nearly full, full, empty or asked for an absent item. The tests are independent, each
 * building its own containers and filling them just up to and past a limit. Several Add and Append
 * methods return false while still storing the item, so the checks look at the contents as well as
 * at the result. Objects passed with new are handed over to the container, whereas clones and
 * extra texts that come back belong to the caller.
 */
#include "core/CBoundedCounter.h"
#include "core/CIntPair.h"
#include "core/CIntPairArray.h"
#include "core/CNamedEntryList.h"
#include "core/CObjectNameTable.h"
#include "core/CPixelFilter.h"
#include "core/CPointerArray.h"
#include "core/CStringObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Reads the raw storage up to Count, so spare capacity never enters a comparison, and yields a
// vector that can be compared in one step.
std::vector<std::pair<int, int>> Pairs(const CIntPairArray& a)
{
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < a.Count(); ++i)
        pairs.emplace_back(a.Data()[i].first, a.Data()[i].second);
    return pairs;
}

}  // namespace

// Append's result says whether there is room for more, not whether the item was stored: items 255
// and 256 return false and are kept, and only item 257 is dropped.
TEST(CPointerArray, KeepsAtMost256AndStopsCallersAt255)
{
    CPointerArray array;
    EXPECT_FALSE(array.Contains(nullptr));
    std::vector<int> items(260);
    for (int i = 0; i < 254; ++i)
        EXPECT_TRUE(array.Append(&items[i]));
    EXPECT_FALSE(array.Append(&items[254]));   // the 255th
    EXPECT_FALSE(array.Append(&items[255]));   // the 256th is still stored
    EXPECT_FALSE(array.Append(&items[256]));   // the 257th is not
    EXPECT_EQ(array.Count(), 256);
    EXPECT_TRUE(array.Contains(&items[255]));
    EXPECT_FALSE(array.Contains(&items[256]));
    array.SetAt(3, &items[259]);
    EXPECT_EQ(array.GetAt(3), &items[259]);
    EXPECT_EQ(array.GetAt(256), nullptr);

    // Null entries take up slots too: 512 calls fill the table, but only the 256 odd indexes hold
    // a pointer, and those are what CountUsed reports.
    CPointerTable table;
    for (int i = 0; i < 512; ++i)
        EXPECT_TRUE(table.Add(i % 2 ? &items[0] : nullptr));
    EXPECT_FALSE(table.Add(&items[1]));
    EXPECT_EQ(table.CountUsed(), 256);
    EXPECT_EQ(table.GetAt(1), &items[0]);
}

TEST(CBoundedCounter, OnlyDecrementClamps)
{
    CBoundedCounter counter;
    EXPECT_EQ(counter.Get(), 0);
    EXPECT_EQ(counter.Decrement(), 0);
    counter.Set(100);
    // The upper value of 100 does not hold Increment back, which goes on to 101.
    EXPECT_EQ(counter.Increment(), 101);
    EXPECT_EQ(counter.GetUpper(), 100);
    counter.SetLower(50);
    counter.Set(10);   // storing does not clamp
    EXPECT_EQ(counter.Get(), 10);
    // One less than 10 would be 9, below the lower bound of 50, so the result is raised to 50.
    EXPECT_EQ(counter.Decrement(), 50);
    EXPECT_EQ(CBoundedCounter(7).Get(), 7);

    // A worker counts while another thread reads: no count is lost.
    CBoundedCounter shared;
    // Both threads add 10000 to the same counter, so 20000 comes out only if each increment is
    // indivisible. The join has to come before the final read.
    std::thread worker([&shared] { for (int i = 0; i < 10000; ++i) shared.Increment(); });
    for (int i = 0; i < 10000; ++i)
        shared.Increment();
    worker.join();
    EXPECT_EQ(shared.Get(), 20000);

    CIntPair point(3, 4);
    EXPECT_EQ(point.first + point.second, 7);
    EXPECT_EQ(CIntPair().first, 0);
    EXPECT_EQ(CIntHolder(9).GetValue(), 9);
}

TEST(CIntPairArray, GrowthAndCapacity)
{
    // A requested capacity of 0 still gives 10 slots, and the eleventh Append is what grows the
    // array to 20.
    CIntPairArray a(0);
    EXPECT_EQ(a.Capacity(), 10);
    for (int i = 0; i < 10; ++i)
        a.Append(i, -i);
    EXPECT_EQ(a.Capacity(), 10);
    a.Append(10, -10);
    EXPECT_EQ(a.Capacity(), 20);
    EXPECT_EQ(a.Count(), 11);
    // GetAt packs the pair into 64 bits, second in the high half and first in the low. The cast
    // through uint32_t turns -3 into 0xFFFFFFFD without sign extension.
    EXPECT_EQ(a.GetAt(3), (static_cast<uint64_t>(static_cast<uint32_t>(-3)) << 32) | 3u);
    // An index past the end gives 0, the same value as a stored pair (0, 0), so callers must check
    // Count to tell them apart.
    EXPECT_EQ(a.GetAt(11), 0u);
    EXPECT_EQ(a.Compact(), 11);
    EXPECT_EQ(a.Capacity(), 11);
    EXPECT_EQ(a.GetAt(10), (static_cast<uint64_t>(static_cast<uint32_t>(-10)) << 32) | 10u);

    CIntPairArray empty(0);
    // Inserting at the front of an empty array enlarges it from 10 to 21 slots even though there
    // was room.
    empty.InsertFirst(1, 2);
    EXPECT_EQ(empty.Capacity(), 21);
    EXPECT_EQ(Pairs(empty), (std::vector<std::pair<int, int>>{{1, 2}}));
    empty.InsertFirst(0, 0);
    EXPECT_EQ(Pairs(empty), (std::vector<std::pair<int, int>>{{0, 0}, {1, 2}}));

    // The temporary source is gone after this statement, so the clone must have storage of its
    // own.
    std::unique_ptr<CIntPairArray> clone(CIntPairArray(0).Clone());
    EXPECT_EQ(clone->Capacity(), 10);
    std::unique_ptr<CIntPairArray> copy(empty.Clone());
    EXPECT_EQ(Pairs(*copy), Pairs(empty));
}

TEST(CIntPairArray, RemoveAll)
{
    CIntPairArray a(4);
    a.Append(1, 1);
    a.Append(2, 2);
    a.Append(1, 1);
    a.Append(1, 2);
    a.RemoveAll(9, 9);
    EXPECT_EQ(a.Count(), 4);
    // Both copies of (1, 1) go, first and third; (1, 2) stays because both values must match, and
    // the rest keep their order.
    a.RemoveAll(1, 1);
    EXPECT_EQ(Pairs(a), (std::vector<std::pair<int, int>>{{2, 2}, {1, 2}}));

    // Removing the only entry must leave an array that still accepts new ones.
    CIntPairArray single(1);
    single.Append(5, 5);
    single.RemoveAll(5, 5);
    EXPECT_EQ(single.Count(), 0);
    single.Append(6, 7);
    EXPECT_EQ(Pairs(single), (std::vector<std::pair<int, int>>{{6, 7}}));
}

TEST(CIntPairArray, ComparisonsUseBothValues)
{
    CIntPairArray a(0), b(0), empty(0);
    for (auto [f, s] : {std::pair{1, 2}, {3, 4}, {1, 2}})
        a.Append(f, s);
    for (auto [f, s] : {std::pair{1, 2}, {3, 4}, {5, 6}})
        b.Append(f, s);
    EXPECT_TRUE(a.Contains(3, 4));
    EXPECT_FALSE(a.Contains(4, 3));
    // The first two pairs agree and the third is (1, 2) against (5, 6). A length of 0, or one
    // beyond the three stored pairs, gives false rather than a trivial match.
    EXPECT_TRUE(a.EqualsPrefix(2, &b));
    EXPECT_FALSE(a.EqualsPrefix(3, &b));
    EXPECT_FALSE(a.EqualsPrefix(0, &b));
    EXPECT_FALSE(a.EqualsPrefix(4, &b));
    // With true, each pair of the left array must occur somewhere in the other, so (5, 6) makes b
    // fail against a; with false one common pair is enough. An empty array on either side gives
    // false.
    EXPECT_TRUE(a.Matches(&b, true));     // duplicates each find their pair
    EXPECT_FALSE(b.Matches(&a, true));
    EXPECT_TRUE(b.Matches(&a, false));
    EXPECT_FALSE(a.Matches(&empty, false));
    EXPECT_FALSE(a.Matches(&empty, true));
    EXPECT_FALSE(empty.Matches(&a, true));
}

TEST(CObjectNameTable, StoresCutNamesAndDeletesThem)
{
    CObjectNameTable table;
    int objects[130];
    EXPECT_FALSE(table.Add(&objects[0], nullptr));
    EXPECT_TRUE(table.Add(&objects[0], new CStringObject("first")));
    // The text is 126 + 2 + 1 = 129 bytes. Keeping 127 would leave half of the two-byte character,
    // so the whole character is dropped and 126 bytes remain.
    std::string longName = std::string(126, 'x') + "\xC3\xA9z";   // é straddles the cut
    EXPECT_TRUE(table.Add(&objects[1], new CStringObject(longName.c_str())));
    EXPECT_STREQ(table.FindName(&objects[0]), "first");
    EXPECT_EQ(std::string(table.FindName(&objects[1])), std::string(126, 'x'));
    EXPECT_EQ(table.FindName(&objects[2]), nullptr);
    // Indexes 2 to 126 bring the table to 127 names. The next one fills the last slot and returns
    // false although it can be found afterwards.
    for (int i = 2; i < 127; ++i)
        EXPECT_TRUE(table.Add(&objects[i], new CStringObject("n")));
    EXPECT_FALSE(table.Add(&objects[127], new CStringObject("last")));   // the 128th
    EXPECT_FALSE(table.Add(&objects[128], new CStringObject("over")));   // refused
    EXPECT_EQ(table.FindName(&objects[128]), nullptr);
    EXPECT_STREQ(table.FindName(&objects[127]), "last");
}

TEST(CNamedEntryList, BuildsBreadcrumbPaths)
{
    CNamedEntryList list;
    EXPECT_EQ(list.GetSelected(), -1);
    // The second argument is the name that forms the path; without it the entry is refused, even
    // with an extra text.
    EXPECT_FALSE(list.Add(new CStringObject("x"), nullptr, 0, nullptr, 0, 0));
    list.SetNote("note");
    EXPECT_TRUE(list.Add(nullptr, new CStringObject("C:"), 1, nullptr, 10, 100));
    EXPECT_TRUE(list.Add(new CStringObject("extra-a"), new CStringObject("a"), 2, nullptr, 20, 200));
    EXPECT_TRUE(list.Add(nullptr, new CStringObject("b"), 3, nullptr, 30, 300));
    EXPECT_STREQ(list.GetPath(), "C:\\a\\b\\");

    std::vector<std::string> paths;
    // Passing true restarts at the first entry and false moves on, with null after the last. Each
    // entry keeps the path as it stood when it was added, and the first has no trailing backslash.
    for (CNamedEntry* e = list.Iterate(true); e != nullptr; e = list.Iterate(false))
        paths.push_back(e->GetPathText());
    EXPECT_EQ(paths, (std::vector<std::string>{"C:", "C:\\a\\", "C:\\a\\b\\"}));
    CNamedEntry* second = list.Iterate(true)->GetNext();
    EXPECT_STREQ(second->GetName(), "a");
    EXPECT_STREQ(second->GetNoteText(), "note");
    EXPECT_EQ(second->GetThirdValue(), 200);

    // The lookup goes by the fifth argument of Add, here 20, and the caller must delete the text
    // it gets.
    std::unique_ptr<CStringObject> extra(list.FindExtraText(20));
    ASSERT_NE(extra, nullptr);
    EXPECT_STREQ(extra->CStr(), "extra-a");
    EXPECT_EQ(list.FindExtraText(99), nullptr);

    // Going up removes the last component and the trailing backslash, and appends a marker entry
    // that carries the shortened path.
    list.AddUpMarker();
    EXPECT_STREQ(list.GetPath(), "C:\\a");
    CNamedEntry* last = nullptr;
    for (CNamedEntry* e = list.Iterate(true); e != nullptr; e = list.Iterate(false))
        last = e;
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->IsMarker());
    EXPECT_STREQ(last->GetPathText(), "C:\\a");

    // A path that would overflow its buffer is refused, not cut.
    std::string huge(1100, 'n');
    EXPECT_FALSE(list.Add(nullptr, new CStringObject(huge.c_str()), 0, nullptr, 0, 0));
    EXPECT_STREQ(list.GetPath(), "C:\\a");

    list.Clear();
    EXPECT_EQ(list.Iterate(true), nullptr);
    CNamedEntryList empty;
    // With nothing to go up from, no marker is added.
    empty.AddUpMarker();
    EXPECT_EQ(empty.Iterate(true), nullptr);
}

TEST(CPixelFilter, AddressesByStride)
{
    // Each byte holds its own index, so the value read is the offset: (1, 1) is 1 * 2 * 3 + 1 * 3
    // = 9.
    const uint8_t pixels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    CPixelFilter filter(2, 2, 3);
    EXPECT_EQ(filter.PixelAt(pixels, 1, 1), 9);
    EXPECT_EQ(filter.PixelAt(pixels, 1, 0), 3);
}
