/*
 * Exercises CObjectList as an owning, ordered list whose entries carry integers and are found
 * again by sequence number, by text or by a cursor walk. Texts and TextOf turn a whole walk into
 * strings, so that order is compared in one step, and Counted reports destructions through a
 * caller's int. A list has one cursor: Iterate(true) starts it, Iterate(false) goes on, and the
 * forms with values or pairs move the same one. Objects given to a list come from new, while mere
 * search keys live on the stack.
 */
#include "core/CObjectList.h"
#include "core/CStringObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The cast is unchecked, so the item must be a CStringObject or null; a Counted must not be
// passed. A null item and an item with a null text both give "<null>".
std::string TextOf(CRootObject* item)
{
    auto* s = static_cast<CStringObject*>(item);
    return s != nullptr && s->CStr() != nullptr ? std::string(s->CStr()) : std::string("<null>");
}

// Restarts the list's only cursor and leaves it at the end, so it must not be called in the middle
// of a walk that is still being tested.
std::vector<std::string> Texts(CObjectList& list)
{
    std::vector<std::string> texts;
    for (CRootObject* item = list.Iterate(true); item != nullptr; item = list.Iterate(false))
        texts.push_back(TextOf(item));
    return texts;
}

// Counts its destructions, so that ownership is visible.
struct Counted : CRootObject
{
    explicit Counted(int* counter) : counter(counter) {}
    // The int must outlive each list that owns a Counted, since the list's destructor still writes
    // to it.
    ~Counted() override { ++*counter; }
    int* counter;
};

}  // namespace

TEST(CObjectList, NewListIsEmpty)
{
    CObjectList list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Iterate(true), nullptr);
    EXPECT_EQ(list.Iterate(false), nullptr);
    EXPECT_EQ(list.GetBySequence(0), nullptr);
    CStringObject any("x");
    EXPECT_EQ(list.ValueOf(&any), -1);
    EXPECT_FALSE(list.IsModified());
}

TEST(CObjectList, SequenceNumbersContinueAfterClear)
{
    CObjectList list;
    for (const char* t : {"a", "b", "c"})
        list.Add(new CStringObject(t), 0, 0);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.IsModified());
    // Clear does not set the numbering back: a, b and c took 0 to 2, so d gets 3 and e gets 4, and
    // number 0 stays without an entry.
    list.Add(new CStringObject("d"), 0, 0);
    list.Add(new CStringObject("e"), 0, 0);
    EXPECT_EQ(list.GetBySequence(0), nullptr);
    EXPECT_EQ(TextOf(list.GetBySequence(3)), "d");
    EXPECT_EQ(TextOf(list.GetBySequence(4)), "e");
    list.SetModified(false);
    EXPECT_FALSE(list.IsModified());
}

TEST(CObjectList, ValuesPairsAndTags)
{
    // Declared outside the inner block, so that it can be read after the list's destructor has
    // run.
    int destroyed = 0;
    {
        CObjectList list;
        list.Add(new CStringObject("v"), 7, 8);
        list.AddWithPair(new CStringObject("p"), 1, 2, 3);
        list.AddWithTag(new Counted(&destroyed), new Counted(&destroyed), 5, 6);

        int32_t value = -1, extra = -1, pair[2] = {-1, -1};
        EXPECT_EQ(TextOf(list.GetBySequenceWithValue(0, &value, &extra)), "v");
        EXPECT_EQ(value, 7);
        EXPECT_EQ(extra, 8);
        EXPECT_EQ(TextOf(list.GetBySequenceWithPair(1, pair, &extra)), "p");
        EXPECT_EQ(pair[0], 1);
        EXPECT_EQ(pair[1], 2);
        EXPECT_EQ(extra, 3);
        // No match leaves the outputs untouched.
        value = extra = 99;
        EXPECT_EQ(list.GetBySequenceWithValue(17, &value, &extra), nullptr);
        EXPECT_EQ(value, 99);

        // The three walking calls mix the value and pair forms on purpose: they pass v (7, 8), p
        // (1, 2, 3) and the tagged entry (5, 6) in the order they were added.
        EXPECT_NE(list.IterateWithValue(true, &value, &extra), nullptr);
        EXPECT_EQ(value, 7);
        list.IterateWithPair(false, pair, &extra);
        EXPECT_EQ(pair[1], 2);
        list.IterateWithValue(false, &value, &extra);
        EXPECT_EQ(value, 5);
        EXPECT_EQ(extra, 6);
        value = 42;
        EXPECT_EQ(list.IterateWithValue(false, &value, &extra), nullptr);
        EXPECT_EQ(value, 42);

        CStringObject v("v");
        CStringObject upper("V");
        // The key is another object than the stored one, so the match is by text. -1 means not
        // found, so a stored value of -1 could not be told from a miss.
        EXPECT_EQ(list.ValueOf(&v), 7);
        EXPECT_EQ(list.ValueOf(&upper), -1);

        int marker = 0;
        list.SetUserData(&marker, 12);
        void* pointer = nullptr;
        int32_t user = 0;
        list.GetUserData(&pointer, &user);
        EXPECT_EQ(pointer, &marker);
        EXPECT_EQ(user, 12);
    }
    // Item and tag were both owned.
    EXPECT_EQ(destroyed, 2);
}

TEST(CObjectList, AddLinesTakesOnlyEndedLines)
{
    CObjectList list;
    // Gives "a", an empty line and "b" without its carriage return; "c" has no line end and is
    // left out.
    CStringObject text("a\n\nb\r\nc");
    EXPECT_EQ(list.AddLines(&text), 3);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "", "b"}));

    // Lines are not cut at the construction cap.
    std::string longLine(40000, 'x');
    CStringObject longText;
    // Filled through Assign, because the constructor would cut the text before AddLines saw it.
    longText.Assign((longLine + "\n").c_str());
    CObjectList longList;
    longList.AddLines(&longText);
    EXPECT_EQ(static_cast<CStringObject*>(longList.Iterate(true))->Length(), 40000);
}

TEST(CObjectList, AddMultiSelectFiles)
{
    // Folder first, then the names, each ended by a zero, and an empty entry at the end. A name
    // starting with an octal digit would merge with the \0 before it.
    const char several[] = "/media/dir\0x.jpg\0y.jpg\0\0";
    CObjectList list;
    EXPECT_EQ(list.AddMultiSelectFiles(several, sizeof several), 2);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"/media/dir/x.jpg", "/media/dir/y.jpg"}));

    const char slashed[] = "/media/dir/\0x.jpg\0\0";
    CObjectList list2;
    list2.AddMultiSelectFiles(slashed, sizeof slashed);
    EXPECT_EQ(Texts(list2), (std::vector<std::string>{"/media/dir/x.jpg"}));

    // With one entry only there is no folder part: the entry is already the full path.
    const char single[] = "/media/dir/x.jpg\0\0";
    CObjectList list3;
    EXPECT_EQ(list3.AddMultiSelectFiles(single, sizeof single), 1);
    EXPECT_EQ(Texts(list3), (std::vector<std::string>{"/media/dir/x.jpg"}));

    // Entries beyond the given length are not seen.
    CObjectList list4;
    // The folder takes 10 characters and its zero, x.jpg 5 and its zero: 17 bytes, so y.jpg starts
    // just past the limit.
    list4.AddMultiSelectFiles(several, 17);
    EXPECT_EQ(Texts(list4), (std::vector<std::string>{"/media/dir/x.jpg"}));
}

TEST(CObjectList, AddSplitUniqueTrimsAndSkipsKnownParts)
{
    CObjectList source;
    CObjectList target;
    target.Add(new CStringObject("RED"), 0, 0);
    // Only Blue is added: both reds match RED without regard to case, the empty part is dropped,
    // and blue matches the Blue just added. The answer 2 equals the target's count, not the number
    // of parts added.
    EXPECT_EQ(source.AddSplitUnique(" red, Blue,red ,,blue", ',', &target, 4), 2);
    EXPECT_EQ(Texts(target), (std::vector<std::string>{"RED", "Blue"}));
    CStringObject blue("Blue");
    EXPECT_EQ(target.ValueOf(&blue), 4);
    EXPECT_EQ(source.Count(), 0);
}

TEST(CObjectList, CaseInsensitiveSearches)
{
    CObjectList list;
    list.Add(new CStringObject("Canon"), 2, 0);
    list.Add(new CStringObject(), 0, 0);   // a null text is never matched
    list.Add(new CStringObject("Nikon"), 3, 0);

    CStringObject canon("CANON");
    EXPECT_TRUE(list.ContainsNoCase(&canon));
    // Goes in as the amount and comes back as the sum: 2 + 5 = 7, which is also stored in the
    // entry.
    int32_t delta = 5;
    EXPECT_TRUE(list.AddToValue(&canon, &delta));
    EXPECT_EQ(delta, 7);
    EXPECT_EQ(list.ValueOf(&canon), -1);   // ValueOf is case-sensitive
    CStringObject canonExact("Canon");
    EXPECT_EQ(list.ValueOf(&canonExact), 7);

    CStringObject model("Model: NIKON D70");
    // The list's texts are looked for inside the argument, not the other way round: "Nikon" is
    // found in "Model: NIKON D70".
    EXPECT_TRUE(list.AnyItemOccursIn(&model));
    CStringObject other("Olympus");
    EXPECT_FALSE(list.AnyItemOccursIn(&other));

    char text[] = "MiXeD";
    list.LowerInPlace(text);
    EXPECT_STREQ(text, "mixed");
}

TEST(CObjectList, RemoveKeepsChainAndCursorWhole)
{
    CObjectList list;
    auto* a = new CStringObject("a");
    auto* b = new CStringObject("b");
    auto* c = new CStringObject("c");
    list.Add(a, 0, 0);
    list.Add(b, 0, 0);
    list.Add(c, 0, 0);

    // Removing the tail, then appending: the new entry is reachable and is the tail.
    EXPECT_TRUE(list.Remove(c));
    list.Add(new CStringObject("d"), 0, 0);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(list.Count(), 3);

    // Same text as the first entry but another object: Remove goes by identity, so nothing is
    // removed.
    CStringObject stranger("a");
    EXPECT_FALSE(list.Remove(&stranger));

    // Removing the entry under the cursor: the walk goes on with the next one.
    EXPECT_EQ(TextOf(list.Iterate(true)), "a");
    EXPECT_TRUE(list.Remove(a));
    EXPECT_EQ(TextOf(list.Iterate(false)), "b");
    EXPECT_TRUE(list.Remove(b));
    EXPECT_EQ(TextOf(list.Iterate(false)), "d");
    EXPECT_EQ(list.Iterate(false), nullptr);
    EXPECT_EQ(list.Count(), 1);
}
