#include "core/CGrowingBatches.h"
#include "core/CObjectDeleter.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

std::vector<void*> Walk(CPtrList& list)
{
    std::vector<void*> items;
    for (void* item = list.Iterate(true); item != nullptr; item = list.Iterate(false))
        items.push_back(item);
    return items;
}

struct Counted : CRootObject
{
    explicit Counted(int* counter) : counter(counter) {}
    ~Counted() override { ++*counter; }
    int* counter;
};

class CountingDeleter : public CObjectDeleter
{
public:
    explicit CountingDeleter(int* calls) : calls(calls) {}
    void DeleteItem(void* item) override
    {
        ++*calls;
        CObjectDeleter::DeleteItem(item);
    }
    int* calls;
};

class AlwaysEqual : public CPtrListComparator
{
public:
    int Compare(void*, void*) override { return 0; }
};

class ByInt : public CPtrListComparator
{
public:
    int Compare(void* a, void* b) override { return *static_cast<int*>(a) - *static_cast<int*>(b); }
};

}  // namespace

TEST(CPtrList, IndexedAndSequenceAccessAgreeAfterAppends)
{
    int v[4] = {};
    CPtrList list;
    for (int& x : v)
        list.Add(&x);
    std::vector<void*> bySequence;
    for (int i = 0; i < 4; ++i)
        bySequence.push_back(list.GetAt(i));
    list.SetIndexed(true);
    list.BuildIndex();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.GetAt(i), bySequence[i]);
    EXPECT_EQ(list.GetAt(4), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    EXPECT_EQ(bySequence, Walk(list));
}

TEST(CPtrList, SequenceNumbersContinueAfterClear)
{
    int a = 0, b = 0;
    CPtrList list;
    list.Add(&a);
    list.Clear();
    list.Add(&b);
    EXPECT_EQ(list.GetAt(0), nullptr);
    list.SetIndexed(true);
    list.BuildIndex();
    EXPECT_EQ(list.GetAt(0), &b);
}

TEST(CPtrList, IndexedListRebuildsAfterInsertions)
{
    int a = 1, b = 2, c = 3;
    CPtrList list;
    list.Add(&a);
    list.Add(&c);
    list.SetIndexed(true);
    list.BuildIndex();
    EXPECT_TRUE(list.InsertAfter(&a, &b));
    EXPECT_EQ(list.GetAt(1), &b);
    EXPECT_EQ(list.GetAt(2), &c);
    // SetAt reorders the index only, until the chain changes.
    EXPECT_TRUE(list.SetAt(&c, 0));
    EXPECT_EQ(list.GetAt(0), &c);
    EXPECT_EQ(Walk(list), (std::vector<void*>{&a, &b, &c}));
    EXPECT_TRUE(list.Remove(&b));
    EXPECT_FALSE(list.SetAt(&b, 1));   // the index is stale until rebuilt
    EXPECT_EQ(list.GetAt(0), &a);
    EXPECT_EQ(list.GetAt(1), &c);
    // Append switches indexed mode off.
    list.Add(&b);
    EXPECT_FALSE(list.SetAt(&b, 0));
}

TEST(CPtrList, InsertionsKeepHeadAndTail)
{
    int a = 0, b = 0, c = 0, d = 0;
    CPtrList list;
    EXPECT_FALSE(list.AddFirst(&a));
    EXPECT_EQ(list.Count(), 0);
    list.Add(&a);
    EXPECT_TRUE(list.InsertAfter(&a, &b));   // after the tail
    list.Add(&c);
    EXPECT_EQ(Walk(list), (std::vector<void*>{&a, &b, &c}));
    EXPECT_TRUE(list.InsertBefore(&a, &d));  // before the head
    EXPECT_TRUE(list.AddFirst(&c));
    EXPECT_EQ(Walk(list), (std::vector<void*>{&c, &d, &a, &b, &c}));
    EXPECT_FALSE(list.InsertAfter(&list, &a));
    EXPECT_FALSE(list.InsertBefore(nullptr, &a));
    EXPECT_EQ(list.Count(), 5);

    // Removing the last item and appending keeps the chain whole.
    CPtrList tailList;
    tailList.Add(&a);
    tailList.Add(&b);
    EXPECT_TRUE(tailList.Remove(&b));
    tailList.Add(&c);
    EXPECT_EQ(Walk(tailList), (std::vector<void*>{&a, &c}));
    EXPECT_EQ(tailList.Count(), 2);
    EXPECT_FALSE(tailList.Remove(nullptr));
    EXPECT_FALSE(tailList.Remove(&d));
}

TEST(CPtrList, AddSorted)
{
    int a = 0, b = 0, c = 0;
    CPtrList list;
    EXPECT_FALSE(list.AddSorted(&a, nullptr));
    AlwaysEqual equal;
    for (int* p : {&a, &b, &c})
        EXPECT_TRUE(list.AddSorted(p, &equal));
    EXPECT_EQ(Walk(list), (std::vector<void*>{&c, &b, &a}));

    int values[] = {5, 1, 9, 3, 7};
    CPtrList sorted;
    ByInt byInt;
    for (int& v : values)
        sorted.AddSorted(&v, &byInt);
    std::vector<int> order;
    for (void* p : Walk(sorted))
        order.push_back(*static_cast<int*>(p));
    EXPECT_EQ(order, (std::vector<int>{1, 3, 5, 7, 9}));
}

TEST(CPtrList, OwnershipAndDeleter)
{
    // Without a deleter owned items are released as raw blocks (ASan checks the pairing).
    {
        CPtrList raw(true);
        raw.Add(new int(1));
        auto* removed = new int(2);
        raw.Add(removed);
        EXPECT_TRUE(raw.Remove(removed));
        EXPECT_TRUE(raw.OwnsItems());
    }
    // With a deleter every owned non-null item is handed to it once, in Clear and Remove.
    int calls = 0, destroyed = 0;
    {
        CPtrList list(true, new CountingDeleter(&calls));
        auto* first = new Counted(&destroyed);
        list.Add(first);
        list.Add(nullptr);
        list.Add(new Counted(&destroyed));
        EXPECT_TRUE(list.Remove(first));
        EXPECT_EQ(destroyed, 1);
        list.Clear();
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(destroyed, 2);
        list.Add(new Counted(&destroyed));
    }
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(destroyed, 3);

    // Strings in an owning list with the object deleter free their texts.
    CPtrList strings(true, new CObjectDeleter);
    strings.Add(new CStringObject("abc"));
    strings.Add(new CStringObject("def"));
}

TEST(CPtrList, TakeAllFromMovesTheItemsInOrderAndTheOwnership)
{
    int calls = 0, destroyed = 0;
    {
        CPtrList target(true, new CountingDeleter(&calls));
        target.Add(new Counted(&destroyed));
        target.SetIndexed(true);
        target.BuildIndex();
        std::vector<Counted*> moved;
        {
            CPtrList source(true, new CountingDeleter(&calls));
            for (int i = 0; i < 3; ++i) {
                moved.push_back(new Counted(&destroyed));
                source.Add(moved.back());
            }
            target.TakeAllFrom(source);
            EXPECT_EQ(source.Count(), 0);
            EXPECT_TRUE(source.OwnsItems());   // still an owning list for what comes later
            source.Add(new Counted(&destroyed));
        }
        EXPECT_EQ(calls, 1);   // only the item added to the source afterwards
        EXPECT_EQ(destroyed, 1);
        ASSERT_EQ(target.Count(), 4);
        target.BuildIndex();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(target.GetAt(i + 1), moved[size_t(i)]);
    }
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(destroyed, 5);
}

// Batches appended to a shown list, as the grids receive a folder's rows: the index is extended
// in place (past its spare room, and from none at all), and every position, the walk and the
// chain's both ends answer as if the list had been built in one go.
TEST(CPtrList, AppendedBatchesAreFoundAtTheirPositions)
{
    struct Case
    {
        const char* name;
        std::vector<int> batches;   // the first is the list itself
        bool indexedFirst;          // the list's index built before the first batch came
    };
    const Case cases[] = {
        {"growing batches", {256, 512, 1024, 2048}, true},
        {"many small batches past the spare room", {1, 1, 2, 3, 5, 8, 13, 21, 34}, true},
        {"onto an empty list", {0, 7, 9}, true},
        {"onto a list without an index", {5, 6, 7}, false},
        {"an empty batch between", {4, 0, 4}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> values(size_t(std::accumulate(c.batches.begin(), c.batches.end(), 0)));
        std::vector<void*> expected;
        CPtrList list(false);
        size_t next = 0;
        for (size_t b = 0; b < c.batches.size(); ++b) {
            CPtrList batch(false);
            for (int i = 0; i < c.batches[b]; ++i) {
                batch.Add(&values[next]);
                expected.push_back(&values[next++]);
            }
            if (b == 0) {
                list.TakeAllFrom(batch);
                if (c.indexedFirst) {
                    list.SetIndexed(true);
                    list.BuildIndex();
                }
                continue;
            }
            CGrowingBatches::Append(list, batch);
            EXPECT_EQ(batch.Count(), 0);
            ASSERT_EQ(list.Count(), int32_t(expected.size()));
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(list.GetAt(int32_t(i)), expected[i]) << "position " << i << " after batch " << b;
        }
        EXPECT_EQ(Walk(list), expected);
        EXPECT_EQ(list.GetAt(int32_t(expected.size())), nullptr);
        // The chain is whole both ways: the last item goes, and the one before it is the end.
        if (expected.size() >= 2) {
            EXPECT_TRUE(list.Remove(expected.back()));
            expected.pop_back();
            EXPECT_TRUE(list.InsertAfter(expected.back(), &values.front()));
            EXPECT_EQ(list.GetAt(int32_t(expected.size())), &values.front());
        }
    }
}

TEST(CPtrList, CloneIndexedSharesItems)
{
    int destroyed = 0;
    CPtrList source(true, new CObjectDeleter);
    auto* a = new Counted(&destroyed);
    auto* b = new Counted(&destroyed);
    source.Add(a);
    source.Add(b);
    source.SetUserValue(9);
    {
        CPtrList* clone = source.CloneIndexed(false);
        ASSERT_NE(clone, nullptr);
        EXPECT_FALSE(clone->OwnsItems());
        EXPECT_EQ(clone->GetUserValue(), 9);
        EXPECT_EQ(clone->GetAt(0), a);
        EXPECT_EQ(clone->GetAt(1), b);
        EXPECT_TRUE(clone->SetAt(b, 0));
        delete clone;
    }
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(source.GetUserValue(), 9);
}

TEST(CPtrList, SafeIterationAndCursorOnRemoval)
{
    int a = 0, b = 0, c = 0;
    CPtrList list;
    EXPECT_EQ(list.NextSafe(), nullptr);
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    EXPECT_EQ(list.NextSafe(), nullptr);   // not enabled
    list.BeginSafeIteration(true);
    EXPECT_EQ(list.NextSafe(), &a);
    EXPECT_EQ(list.NextSafe(), &b);
    list.BeginSafeIteration(true);
    EXPECT_EQ(list.NextSafe(), &a);

    // Removing the node under the cursor leaves the walk on the following node.
    EXPECT_EQ(list.Iterate(true), &a);
    EXPECT_TRUE(list.Remove(&a));
    EXPECT_EQ(list.Iterate(false), &b);
    EXPECT_TRUE(list.Remove(&b));
    EXPECT_EQ(list.Iterate(false), &c);
    EXPECT_EQ(list.Iterate(false), nullptr);
    list.BeginSafeIteration(false);
    EXPECT_EQ(list.NextSafe(), nullptr);
}
