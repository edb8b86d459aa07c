/*
 * Checks the array sorter with each kind of key, and the list sorter built for object lists,
 * against results worked out separately. The key tests go through one helper that fills an owning
 * array, sorts it and checks neighbours with the keys' own Compare; the test then compares the
 * values with a std::sort of the same input. The second step is needed because Compare alone could
 * not show a wrong direction or a lost key. Random inputs use fixed seeds, so a failure repeats
 * with the same data. The list tests check that values attached to an entry move with it and that
 * the source keeps its order.
 */
#include "core/CArraySorter.h"
#include "core/CIntSortKey.h"
#include "core/CObjectList.h"
#include "core/CObjectListSorter.h"
#include "core/CRectSortKey.h"
#include "core/CSortableArray.h"
#include "core/CStringObject.h"
#include "core/CTextSortKey.h"
#include "core/CWordSortKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kKeys = 100000;

// Fills an owning array with one key per value, sorts it and returns the array.
template <typename Value>
std::unique_ptr<CSortableArray> SortKeys(const std::vector<Value>& values,
                                         const std::function<CSortKey*(const Value&)>& make)
{
    auto array = std::make_unique<CSortableArray>(true, static_cast<int32_t>(values.size()));
    // Append's result is ignored on purpose: it turns false for the last slots of an exactly sized
    // array though the key is stored. The count check below is what proves that nothing was
    // dropped.
    for (const Value& v : values)
        array->Append(make(v));
    EXPECT_EQ(array->Count(), static_cast<int32_t>(values.size()));
    CArraySorter sorter(array.get(), 0);
    EXPECT_TRUE(sorter.Sort());
    EXPECT_EQ(array->Count(), static_cast<int32_t>(values.size()));
    // Equal neighbours are allowed, and the loop stops at the first pair out of order so that one
    // bad sort does not print thousands of failures.
    for (int32_t i = 1; i < array->Count(); ++i) {
        if (array->GetAt(i - 1)->Compare(array->GetAt(i)) > 0) {
            ADD_FAILURE() << "entries " << i - 1 << " and " << i << " out of order";
            break;
        }
    }
    return array;
}

// Folds only A to Z, which covers the letters used here and does not depend on the locale.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A missing item or text becomes a visible marker, so a failed comparison prints it instead of
// crashing on a null pointer.
std::string TextOf(CRootObject* item)
{
    auto* s = static_cast<CStringObject*>(item);
    return s != nullptr && s->CStr() != nullptr ? s->CStr() : "<null>";
}

}  // namespace

TEST(CArraySorter, IntKeysAscending)
{
    std::mt19937 rng(1);
    // The full 32-bit range matters: a comparison by subtraction would overflow for keys such as
    // INT32_MIN and 1 and order them wrongly.
    std::uniform_int_distribution<int32_t> dist(INT32_MIN, INT32_MAX);
    std::vector<int32_t> values(kKeys);
    for (auto& v : values)
        v = dist(rng);
    auto array = SortKeys<int32_t>(values, [](const int32_t& v) { return new CIntSortKey(v); });
    std::sort(values.begin(), values.end());
    for (int i = 0; i < kKeys; ++i)
        ASSERT_EQ(static_cast<CIntSortKey*>(array->GetAt(i))->GetKey(), values[i]) << i;
}

TEST(CArraySorter, RectKeysAscendingByKey)
{
    std::mt19937 rng(2);
    std::uniform_int_distribution<int32_t> dist(-1000, 1000);   // many equal keys
    std::vector<int32_t> values(kKeys);
    for (auto& v : values)
        v = dist(rng);
    auto array = SortKeys<int32_t>(values, [](const int32_t& v) {
        // The key value is stored twice, as the rectangle's left edge and as the third argument,
        // so the loop below can tell whether both still belong together after sorting.
        return new CRectSortKey(CRectangle(v, 1, v + 2, 3), 7, v);
    });
    std::sort(values.begin(), values.end());
    for (int i = 0; i < kKeys; ++i) {
        auto* key = static_cast<CRectSortKey*>(array->GetAt(i));
        ASSERT_EQ(key->GetKey(), values[i]) << i;
        ASSERT_EQ(key->Rectangle().left, values[i]);   // the key travels with its rectangle
    }
    CRectSortKey key(CRectangle(1, 2, 3, 4), 5, 6);
    EXPECT_EQ(key.Rectangle().bottom, 4);
    // The constructor takes the four edges and leaves width at 0, although left is 1 and right is
    // 3.
    EXPECT_EQ(key.Rectangle().width, 0);
    // The second argument is the attached value and the third the sort key; swapping them would
    // still compile.
    EXPECT_EQ(key.Value(), 5);
}

TEST(CArraySorter, WordKeysAscendingUnsigned)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> dist(0, 0xFFFF);
    std::vector<uint16_t> values(kKeys);
    for (auto& v : values)
        v = static_cast<uint16_t>(dist(rng));
    // Both ends of the range are planted, since random draws need not hit them and the check for
    // 0xFFFF in the last place relies on it.
    values[0] = 0xFFFF;
    values[1] = 0;
    auto array = SortKeys<uint16_t>(values, [](const uint16_t& v) {
        auto* key = new CWordSortKey(v);
        // The extra value repeats the key, which shows after the sort that it stayed with its own
        // key.
        key->SetExtra(11, v);
        return key;
    });
    std::sort(values.begin(), values.end());
    for (int i = 0; i < kKeys; ++i) {
        auto* key = static_cast<CWordSortKey*>(array->GetAt(i));
        ASSERT_EQ(key->GetKey(), values[i]) << i;
        ASSERT_EQ(key->GetExtra(11), values[i]);
    }
    EXPECT_EQ(static_cast<CWordSortKey*>(array->GetAt(kKeys - 1))->GetKey(), 0xFFFF);
    CWordSortKey one(1);
    // Read as a signed 16-bit number 0xFFFF would be -1 and sort below 1, so this comparison fails
    // if the sign creeps in.
    EXPECT_GT(CWordSortKey(0xFFFF).Compare(&one), 0);
}

TEST(CArraySorter, TextKeysDescendingIgnoringCase)
{
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<int> letter(0, 5);
    const char alphabet[] = "aAbBcC";
    std::vector<std::string> values(kKeys);
    for (auto& v : values) {
        // A length of 0 is possible, so empty texts are sorted along with the others.
        v.resize(static_cast<size_t>(length(rng)));
        for (char& c : v)
            c = alphabet[letter(rng)];
    }
    auto array = SortKeys<std::string>(values, [](const std::string& v) {
        return new CTextSortKey(new CStringObject(v.c_str()), 0);
    });
    std::vector<std::string> expected;
    // Texts such as "aB" and "Ab" compare equal, and their order among themselves is not fixed.
    // Both sides are therefore lowered before they are compared, and std::greater gives the
    // descending order these keys sort in.
    for (const auto& v : values)
        expected.push_back(Lower(v));
    std::sort(expected.begin(), expected.end(), std::greater<>());
    for (int i = 0; i < kKeys; ++i) {
        auto* key = static_cast<CTextSortKey*>(array->GetAt(i));
        ASSERT_EQ(Lower(key->GetText()->CStr()), expected[i]) << i;
    }
}

TEST(CArraySorter, DegenerateArrays)
{
    CSortableArray one(true, 4);
    one.Append(new CIntSortKey(5));
    CArraySorter sorter(&one, 0);
    // One entry counts as sorted and returns true, while an empty array or no array at all returns
    // false further down.
    EXPECT_TRUE(sorter.Sort());
    EXPECT_EQ(one.Count(), 1);

    std::vector<int32_t> same(5000, 42);
    // All keys equal, then rising, then falling input: the cases in which a quicksort with a poor
    // choice of pivot becomes quadratic or recurses too deeply.
    SortKeys<int32_t>(same, [](const int32_t& v) { return new CIntSortKey(v); });
    // Already sorted and reversed inputs.
    std::vector<int32_t> rising(kKeys);
    for (int i = 0; i < kKeys; ++i)
        rising[i] = i;
    SortKeys<int32_t>(rising, [](const int32_t& v) { return new CIntSortKey(v); });
    std::reverse(rising.begin(), rising.end());
    SortKeys<int32_t>(rising, [](const int32_t& v) { return new CIntSortKey(v); });

    CSortableArray empty(false, 0);
    CArraySorter emptySorter(&empty, 0);
    EXPECT_FALSE(emptySorter.Sort());
    CArraySorter noArray(nullptr, 0);
    EXPECT_FALSE(noArray.Sort());
}

TEST(CSortableArray, AppendLeavesTwoSlotsSpare)
{
    // The array must not own its entries here, because the keys live on the stack and must not be
    // deleted.
    CSortableArray array(false, 4);
    CIntSortKey keys[5] = {CIntSortKey(0), CIntSortKey(1), CIntSortKey(2), CIntSortKey(3), CIntSortKey(4)};
    // With 4 slots, Append returns true only while more than two stay free: after the first key
    // three are left, after the second just two. Keys two to four are stored all the same, and the
    // fifth is not.
    EXPECT_TRUE(array.Append(&keys[0]));
    EXPECT_FALSE(array.Append(&keys[1]));
    EXPECT_FALSE(array.Append(&keys[2]));
    EXPECT_FALSE(array.Append(&keys[3]));
    EXPECT_FALSE(array.Append(&keys[4]));
    EXPECT_EQ(array.Count(), 4);
    EXPECT_EQ(array.GetAt(3), &keys[3]);
    EXPECT_EQ(array.GetAt(4), nullptr);
}

TEST(CObjectListSorter, SortedCopyKeepsValues)
{
    CObjectList source;
    source.Add(new CStringObject("b"), 1, 0);
    source.Add(new CStringObject("A"), 2, 0);
    source.Add(new CStringObject("c"), 3, 0);
    CObjectListSorter sorter;
    // The sorter returns a new list that the caller must delete; the source still has "b" at
    // sequence 0 afterwards.
    std::unique_ptr<CObjectList> sorted(sorter.SortedCopy(&source, false));
    ASSERT_NE(sorted, nullptr);
    std::vector<std::pair<std::string, int>> got;
    int32_t value = 0, extra = 0;
    // The value is filled in by the call that returns the item, so both are read together before
    // the next step.
    for (CRootObject* item = sorted->IterateWithValue(true, &value, &extra); item != nullptr;
         item = sorted->IterateWithValue(false, &value, &extra))
        got.emplace_back(TextOf(item), value);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"A", 2}, {"b", 1}, {"c", 3}}));
    EXPECT_EQ(TextOf(source.GetBySequence(0)), "b");

    // 64-bit mode carries the pair through.
    CObjectList pairs;
    pairs.AddWithPair(new CStringObject("y"), -1, 7, 0);
    pairs.AddWithPair(new CStringObject("X"), 5, 6, 0);
    std::unique_ptr<CObjectList> sortedPairs(sorter.SortedCopyAlt(&pairs, true));
    // The two numbers must arrive in the order they were added; -1 also shows that the sign
    // survives.
    int32_t pair[2] = {};
    EXPECT_EQ(TextOf(sortedPairs->IterateWithPair(true, pair, &extra)), "X");
    EXPECT_EQ(pair[0], 5);
    EXPECT_EQ(pair[1], 6);
    EXPECT_EQ(TextOf(sortedPairs->IterateWithPair(false, pair, &extra)), "y");
    EXPECT_EQ(pair[0], -1);
    EXPECT_EQ(pair[1], 7);

    CObjectList empty;
    std::unique_ptr<CObjectList> sortedEmpty(sorter.SortedCopy(&empty, false));
    // An empty source gives an empty list, not null, so callers need no special case for it.
    ASSERT_NE(sortedEmpty, nullptr);
    EXPECT_EQ(sortedEmpty->Count(), 0);

    // After a removal the sequence numbers have a gap: every remaining entry is sorted.
    CObjectList gaps;
    // The pointer is kept because Remove finds the entry by its object.
    auto* removed = new CStringObject("m");
    gaps.Add(removed, 0, 0);
    gaps.Add(new CStringObject("z"), 0, 0);
    gaps.Add(new CStringObject("a"), 0, 0);
    // Sequence numbers 1 and 2 remain while Count is 2. A loop from 0 to Count - 1 would look at 0
    // and 1 and miss "a".
    gaps.Remove(removed);
    std::unique_ptr<CObjectList> sortedGaps(sorter.SortedCopy(&gaps, false));
    ASSERT_EQ(sortedGaps->Count(), 2);
    EXPECT_EQ(TextOf(sortedGaps->Iterate(true)), "a");
    EXPECT_EQ(TextOf(sortedGaps->Iterate(false)), "z");
}
