// The filter column's value rows in the order of their display texts, ignoring case.
#include "catalogue/CItemNameComparator.h"
#include "catalogue/FilterValueRow.h"
#include "core/CPtrList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Checks the row comparator by itself and then as the order used by a list's sorted insertion.
// Rows come from one helper that gives them all the same value text, so only the display text can
// make a difference. Each test releases the rows it made, also those it handed to the list.
FilterValueRow* Row(const char* text)
{
    return FilterValueRow::Create(text, "value, not compared");
}

// Releases the storage without running a destructor, so it suits only rows that need none and
// whose memory came from ::operator new.
void Free(FilterValueRow* row)
{
    ::operator delete(row);
}

TEST(ItemNameComparatorTest, ComparesDisplayTextsIgnoringCase)
{
    CItemNameComparator comparator;
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    };
    // A text that begins another comes before it, as "Rom" before "Roma". The last pair starts
    // with the UTF-8 bytes C3 96, which must sort after the 'O' of "Ol".
    const Case cases[] = {{"Berlin", "berlin", 0}, {"apple", "Banana", -1}, {"Zoo", "ant", 1},
                          {"", "a", -1},            {"Rom", "Roma", -1},     {"\xc3\x96l", "Ol", 1}};
    for (const Case& c : cases) {
        FilterValueRow* a = Row(c.a);
        FilterValueRow* b = Row(c.b);
        const int result = comparator.Compare(a, b);
        // Only the sign is part of the contract: a result of -7 becomes 0 - 1 = -1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " / " << c.b;
        Free(a);
        Free(b);
    }
    FilterValueRow* row = Row("x");
    // A missing row on either side counts as equal instead of being read.
    EXPECT_EQ(comparator.Compare(row, nullptr), 0);
    EXPECT_EQ(comparator.Compare(nullptr, row), 0);
    Free(row);
}

TEST(ItemNameComparatorTest, SortedInsertionOrdersTheRows)
{
    CPtrList list(false);
    CItemNameComparator comparator;
    std::vector<FilterValueRow*> rows;
    for (const char* text : {"Paris", "berlin", "Athen", "rom", "Berlin"}) {
        rows.push_back(Row(text));
        list.AddSorted(rows.back(), &comparator);
    }
    std::vector<std::string> order;
    for (void* item = list.Iterate(true); item != nullptr; item = list.Iterate(false))
        order.push_back(static_cast<FilterValueRow*>(item)->displayText);
    // Of equal texts the later comes first ("Berlin" arrived after "berlin").
    EXPECT_EQ(order, (std::vector<std::string>{"Athen", "Berlin", "berlin", "Paris", "rom"}));
    // The list still holds these pointers and is destroyed later, so it must not own its items.
    for (FilterValueRow* row : rows)
        Free(row);
}
}  // namespace
