/*
 * Checks the order that sort keys give to keyword list rows and to keyword tree nodes. The row
 * tests either run a whole sort through the array and the sorter or compare two keys directly; the
 * node tests only compare keys in pairs. Keys are built from raw pointers, so the helpers keep the
 * rows and nodes in owners that outlive the keys. The mode number picks what is compared: text or
 * count for rows, file set or keyword set for nodes.
 */
#include "catalogue/KeywordListRow.h"
#include "core/CArraySorter.h"
#include "core/CIntPairArray.h"
#include "core/CSortableArray.h"
#include "ui/CListRowSortKey.h"
#include "views/organise/keywords/CKeywordNodeKey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::unique_ptr<KeywordListRow> Row(const char* text, int32_t count)
{
    // Zeroing comes before the fields are filled: whatever is not set here stays zero, and a text
    // cut at kKeywordSize - 1 bytes still ends in a zero.
    auto row = std::make_unique<KeywordListRow>();
    std::memset(row.get(), 0, sizeof(KeywordListRow));
    std::strncpy(row->keyword, text, KeywordListRow::kKeywordSize - 1);
    row->count = count;
    return row;
}

std::vector<std::string> SortRows(const std::vector<std::pair<const char*, int32_t>>& input, int32_t mode,
                                  bool descending)
{
    // Growing this vector moves the owners, not the rows, so the plain pointers in items stay
    // valid. It is declared before the keys and so destroyed after them.
    std::vector<std::unique_ptr<KeywordListRow>> rows;
    std::vector<KeywordListRow*> items;
    for (const auto& [text, count] : input) {
        rows.push_back(Row(text, count));
        items.push_back(rows.back().get());
    }
    // One key per row, sorted, read from the front (ascending) or the back (descending), as
    // the keyword list does.
    std::vector<std::string> out;
    // Lists of none or one come back as given, without reaching the sorter.
    if (items.size() < 2) {
        for (KeywordListRow* r : items) out.push_back(r->keyword);
        return out;
    }
    CSortableArray keys(true, static_cast<int32_t>(items.size()));
    for (KeywordListRow* r : items) keys.Append(new CListRowSortKey(r, mode, r->keyword, r->count));
    CArraySorter(&keys, 0).Sort();
    for (int32_t i = 0; i < keys.Count(); ++i) {
        // The sort itself is always ascending. With 7 keys, descending reads index 6 first and
        // index 0 last, so equal keys are reversed too.
        auto* key = static_cast<CListRowSortKey*>(keys.GetAt(descending ? keys.Count() - 1 - i : i));
        out.push_back(static_cast<KeywordListRow*>(key->GetItem())->keyword);
    }
    return out;
}

// A tree node together with the sets it points to. The node holds raw pointers into the two
// owners, so this object must outlive every key made from it.
struct Node
{
    Node(int64_t id, std::vector<int64_t> files, std::vector<int64_t> keywords, int32_t score)
    {
        std::memset(&node, 0, sizeof node);
        node.keywordId = id;
        node.score = score;
        // An empty list leaves the pointer null from the memset, which is how the tests get a
        // missing set.
        if (!files.empty()) node.fileSet = Set(files, fileSet);
        if (!keywords.empty()) node.keywordSet = Set(keywords, keywordSet);
    }
    // Stores each 64-bit id as a pair, low half first: 10 becomes (10, 0) and 0x100000002 becomes
    // (2, 1).
    static CIntPairArray* Set(const std::vector<int64_t>& ids, std::unique_ptr<CIntPairArray>& holder)
    {
        holder = std::make_unique<CIntPairArray>(10);
        for (int64_t id : ids)
            holder->Append(static_cast<int32_t>(id & 0xffffffff), static_cast<int32_t>(id >> 32));
        return holder.get();
    }
    KeywordTreeNode node;
    std::unique_ptr<CIntPairArray> fileSet, keywordSet;
};

}  // namespace

TEST(SortKeyTest, ListRowKeysOrderTextsAndCounts)
{
    // Mixed case, accented (UTF-8 bytes above 127 sort after every ASCII letter) and numbered
    // texts; numbers inside texts are compared byte by byte.
    const std::vector<std::pair<const char*, int32_t>> rows = {
        {"Beach", 12}, {"apple", 3}, {"\xc3\x89t\xc3\xa9", 7}, {"item10", 1}, {"Item2", 40}, {"zoo", 0}, {"BEACH", 5}};
    struct Case { int32_t mode; bool descending; std::vector<std::string> expected; };
    // Mode 1 follows the counts 0, 1, 3, 5, 7, 12, 40; each descending list is the ascending one
    // reversed.
    const Case cases[] = {
        {0, false, {"apple", "*beach", "*beach", "item10", "Item2", "zoo", "\xc3\x89t\xc3\xa9"}},
        {0, true, {"\xc3\x89t\xc3\xa9", "zoo", "Item2", "item10", "*beach", "*beach", "apple"}},
        {1, false, {"zoo", "item10", "apple", "BEACH", "\xc3\x89t\xc3\xa9", "Beach", "Item2"}},
        {1, true, {"Item2", "Beach", "\xc3\x89t\xc3\xa9", "BEACH", "apple", "item10", "zoo"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got = SortRows(rows, c.mode, c.descending);
        // "Beach" and "BEACH" are equal in text mode: their order is the sorter's.
        for (std::string& text : got)
            if (c.mode == 0 && (text == "Beach" || text == "BEACH")) text = "*beach";
        EXPECT_EQ(c.expected, got) << "mode " << c.mode << " descending " << c.descending;
    }
}

TEST(SortKeyTest, ListRowKeyComparisons)
{
    struct Case { const char* a; int32_t countA; const char* b; int32_t countB; int32_t mode; int sign; };
    const Case cases[] = {
        {"Sea", 0, "sEA", 0, 0, 0},     // case only: equal
        {"a", 0, "B", 0, 0, -1},        // lower-case a before capital B
        {"Sea", 0, "Seaside", 0, 0, -1},
        {"x", 3, "a", 12, 1, -1},       // counts as numbers, not texts
        {"a", 12, "x", 3, 1, 1},
        {"a", 5, "b", 5, 1, 0},
    };
    for (const Case& c : cases) {
        auto a = Row(c.a, c.countA), b = Row(c.b, c.countB);
        CListRowSortKey keyA(a.get(), c.mode, a->keyword, a->count), keyB(b.get(), c.mode, b->keyword, b->count);
        const int32_t result = keyA.Compare(&keyB);
        // Reduced to -1, 0 or 1, so only the sign of the result matters: 9 gives 1 - 0 = 1.
        EXPECT_EQ(c.sign, (result > 0) - (result < 0)) << c.a << " / " << c.b << " mode " << c.mode;
    }
    // A list of one row stays as it is.
    EXPECT_EQ(std::vector<std::string>{"only"}, SortRows({{"only", 1}}, 0, true));
}

TEST(SortKeyTest, NodeKeys)
{
    // small and other tie on keyword count (2) and on score (2) but share no keyword, which
    // separates the size, score and containment keys.
    Node big(1, {10, 11, 12}, {1, 2, 3}, 9);
    Node small(2, {10}, {2, 3}, 2);
    Node other(3, {}, {7, 8}, 2);
    Node none(4, {}, {}, 0);

    // File sets (mode 0) and keyword sets (other modes) by their sizes; a missing set is empty.
    EXPECT_EQ(1, CKeywordNodeKey(&big.node, 0).Compare(std::make_unique<CKeywordNodeKey>(&small.node, 0).get()));
    // The missing file set counts 0 against 1. Each right-hand key is a temporary that lives until
    // the whole statement ends, so its pointer is valid during Compare.
    EXPECT_EQ(-1, CKeywordNodeKey(&none.node, 0).Compare(std::make_unique<CKeywordNodeKey>(&small.node, 0).get()));
    EXPECT_EQ(0, CKeywordNodeKey(&small.node, 1).Compare(std::make_unique<CKeywordNodeKey>(&other.node, 1).get()));
    EXPECT_EQ(1, CKeywordNodeKey(&big.node, 1).Compare(std::make_unique<CKeywordNodeKey>(&other.node, 1).get()));

    // {1, 2, 3} contains {2, 3}: it sorts first; unrelated sets answer 1 both ways.
    EXPECT_EQ(-1, CKeywordSetKey(&big.node).Compare(std::make_unique<CKeywordSetKey>(&small.node).get()));
    EXPECT_EQ(1, CKeywordSetKey(&small.node).Compare(std::make_unique<CKeywordSetKey>(&big.node).get()));
    EXPECT_EQ(1, CKeywordSetKey(&small.node).Compare(std::make_unique<CKeywordSetKey>(&other.node).get()));
    EXPECT_EQ(1, CKeywordSetKey(&other.node).Compare(std::make_unique<CKeywordSetKey>(&small.node).get()));
    // Two missing sets also answer 1, not 0, so from this key 1 does not mean "greater".
    EXPECT_EQ(1, CKeywordSetKey(&none.node).Compare(std::make_unique<CKeywordSetKey>(&none.node).get()));

    EXPECT_EQ(1, CKeywordScoreKey(&big.node).Compare(std::make_unique<CKeywordScoreKey>(&small.node).get()));
    EXPECT_EQ(0, CKeywordScoreKey(&small.node).Compare(std::make_unique<CKeywordScoreKey>(&other.node).get()));
    EXPECT_EQ(-1, CKeywordScoreKey(&none.node).Compare(std::make_unique<CKeywordScoreKey>(&other.node).get()));
}
