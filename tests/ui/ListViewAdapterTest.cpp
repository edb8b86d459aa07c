#include "ui/CListViewAdapter.h"

#include "core/CPtrList.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct Row
{
    int value;
};

TEST(ListViewAdapter, FreshAdapterIsEmptyAndNamesColumns)
{
    CListViewAdapter adapter;
    EXPECT_EQ(adapter.GetRowCount(), 0);
    Row stranger{7};
    EXPECT_FALSE(adapter.RemoveRow(&stranger));   // empty adapter: nothing removed or freed
    char text[260] = "unchanged";
    EXPECT_TRUE(adapter.GetCellText(text, 0, 3));
    EXPECT_STREQ(text, "col: 3");
    EXPECT_TRUE(adapter.GetCellText(nullptr, 0, 3));
    EXPECT_EQ(adapter.GetBackgroundColor(), 0x303030u);
    EXPECT_EQ(adapter.GetRowTextColor(nullptr), 0xF0F0F0u);
    EXPECT_EQ(adapter.GetRowDarkEdgeColor(nullptr), 0x3C3C3Cu);
}

TEST(ListViewAdapter, RowsAreIndexedAndRemovedRowsDeleted)
{
    CListViewAdapter adapter;
    Row* first = new Row{1};
    Row* second = new Row{2};
    Row* third = new Row{3};
    ASSERT_TRUE(adapter.AddRow(first));
    ASSERT_TRUE(adapter.AddRow(second));
    ASSERT_TRUE(adapter.AddRow(third));
    EXPECT_EQ(adapter.GetRowCount(), 3);
    EXPECT_EQ(adapter.GetRow(1), second);

    // The removed row is freed by the list (ASan reports a leak otherwise), and the
    // index is rebuilt for the rows that remain.
    EXPECT_TRUE(adapter.RemoveRow(second));
    EXPECT_EQ(adapter.GetRowCount(), 2);
    EXPECT_EQ(adapter.GetRow(1), third);
    Row stranger{9};
    EXPECT_FALSE(adapter.RemoveRow(&stranger));
    EXPECT_EQ(adapter.GetRowCount(), 2);
}

TEST(ListViewAdapter, SetRowsReplacesAndDeletesTheOldRows)
{
    CListViewAdapter adapter;
    adapter.AddRow(new Row{1});
    adapter.AddRow(new Row{2});
    auto* replacement = new CPtrList(true);
    replacement->Add(new Row{5});
    EXPECT_TRUE(adapter.SetRows(replacement));
    EXPECT_EQ(adapter.GetRows(), replacement);
    EXPECT_EQ(adapter.GetRowCount(), 1);
    EXPECT_EQ(static_cast<Row*>(adapter.GetRow(0))->value, 5);

    adapter.SetRows(nullptr);
    EXPECT_EQ(adapter.GetRowCount(), 0);
    EXPECT_FALSE(adapter.RemoveRow(nullptr));
    Row loose{3};
    EXPECT_FALSE(adapter.AddRow(&loose));   // no list: the row is not taken
}

TEST(ListViewAdapter, BufferAndUserValue)
{
    CListViewAdapter adapter;
    void* first = std::malloc(16);
    EXPECT_TRUE(adapter.SetBuffer(first));
    EXPECT_FALSE(adapter.SetBuffer(nullptr));   // keeps the first block, freed at the end
    EXPECT_TRUE(adapter.SetBuffer(std::malloc(8)));   // the first block is freed now
    adapter.SetUserValue(42);
    EXPECT_EQ(adapter.GetUserValue(0), 42);
}
}  // namespace
