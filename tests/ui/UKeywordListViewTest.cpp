#include "ui/UKeywordListView.h"

#include "UiTestEnv.h"
#include "core/CPtrList.h"
#include "ui/CDibBitmap.h"
#include "ui/CListViewAdapter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct KeywordRow
{
    int32_t count;
    int32_t markState;
    char keyword[64];
};

// The keyword view's adapter as the list sees it: the mark state through GetUserValue, the
// keyword in column 0 and the count in column 1.
class KeywordAdapter : public CListViewAdapter
{
public:
    struct Spec { const char* keyword; int32_t count; int32_t state; };
    explicit KeywordAdapter(std::initializer_list<Spec> specs)
    {
        for (const Spec& spec : specs) {
            auto* row = new KeywordRow{spec.count, spec.state, {}};
            std::snprintf(row->keyword, sizeof row->keyword, "%s", spec.keyword);
            AddRow(row);
        }
    }
    bool GetCellText(char* buffer, int32_t rowIndex, int32_t column) override
    {
        auto* row = static_cast<KeywordRow*>(GetRow(rowIndex));
        if (!buffer || !row) return false;
        if (column == 0) std::snprintf(buffer, 64, "%s", row->keyword);
        else std::snprintf(buffer, 64, "%d", row->count);
        return true;
    }
    int32_t GetUserValue(int32_t index) override
    {
        auto* row = index >= 0 ? static_cast<KeywordRow*>(GetRow(index)) : nullptr;
        return row ? row->markState : 0;
    }
    int32_t GetColumnCount() override { return 2; }
};

constexpr int kListId = 4300;
constexpr int kWidth = 300;

class KeywordListTest : public ::testing::Test
{
protected:
    UKeywordListView* MakeList(KeywordAdapter* adapter)
    {
        list = std::make_unique<UKeywordListView>(nullptr, env.mainWindow, kListId, 10, 10, kWidth, 20 + 8 * 17,
                                                  adapter, 0);
        list->Subclass(list.get());
        list->Show();
        list->SetColumnCount(2);
        list->SetColumnWidth(0, 150);
        list->SetColumnWidth(1, 60);
        list->SetListener(&recorder);
        return list.get();
    }
    std::vector<std::string> Keywords()
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < list->GetAdapter()->GetRowCount(); ++i)
            names.push_back(static_cast<KeywordRow*>(list->GetAdapter()->GetRow(i))->keyword);
        return names;
    }
    static LPARAM RowPoint(int row, int x) { return MAKELPARAM(x, 20 + row * 17 + 8); }
    static int RowTop(int row) { return 21 + row * 17; }

    uitest::Environment env;
    uitest::Recorder recorder;
    std::unique_ptr<UKeywordListView> list;
};

using Names = std::vector<std::string>;

TEST_F(KeywordListTest, SortsByTextWithoutCaseOrByCount)
{
    // An adapter's rows are sorted when it is set: column 0, reversed.
    MakeList(nullptr);
    list->SetAdapter(new KeywordAdapter({{"beach", 5, 0}, {"Alps", 2, 0}, {"city", 9, 0}, {"Zoo", 1, 0}}), true);
    EXPECT_EQ(Keywords(), (Names{"Zoo", "city", "beach", "Alps"}));

    EXPECT_TRUE(list->SortByColumn(0, false));
    EXPECT_EQ(Keywords(), (Names{"Alps", "beach", "city", "Zoo"}));
    EXPECT_EQ(list->GetSortDirection(), 1);

    EXPECT_TRUE(list->SortByColumn(1, false));
    EXPECT_EQ(Keywords(), (Names{"Zoo", "Alps", "beach", "city"}));
    EXPECT_TRUE(list->SortByColumn(1, true));
    EXPECT_EQ(Keywords(), (Names{"city", "beach", "Alps", "Zoo"}));
    EXPECT_EQ(list->GetSortColumn(), 1);
}

TEST_F(KeywordListTest, SortingOneRowDoesNothing)
{
    MakeList(new KeywordAdapter({{"only", 1, 0}}));
    list->Render();
    EXPECT_FALSE(list->SortRows(list->GetAdapter()->GetRows()));
    EXPECT_FALSE(list->SortByColumn(0, false));
    EXPECT_EQ(Keywords(), (Names{"only"}));
    CPtrList stranger;
    EXPECT_FALSE(list->SortRows(&stranger));
}

TEST_F(KeywordListTest, HighlightedRowShowsMarkCountMarkerAndFrame)
{
    // Sorted by count (ascending) so that the rows keep this order.
    auto* adapter = new KeywordAdapter({{"a", 1, 3}, {"b", 2, 0}, {"c", 3, 0}, {"d", 0, 0}});
    MakeList(nullptr);
    list->SetSortColumn(1);
    list->SetSortReversed(false);
    list->SetAdapter(adapter, true);
    ASSERT_EQ(Keywords(), (Names{"d", "a", "b", "c"}));
    list->SelectRow(2);   // "b": no mark of its own, 2 images
    list->SetFirstVisibleRow(0);   // selecting scrolled it to the top
    ASSERT_TRUE(list->Render());
    CDibBitmap* picture = list->GetPicture();

    auto region = [&](int row) {
        std::vector<COLORREF> pixels;
        for (int y = RowTop(row) + 2; y < RowTop(row) + 17; ++y)
            for (int x = 7; x < 23; ++x) pixels.push_back(picture->GetPixel(x, y));
        return pixels;
    };
    EXPECT_EQ(region(2), region(1));   // the third picture, as on the row marked 3
    EXPECT_NE(region(2), region(3));   // an ordinary unmarked row shows none
    EXPECT_EQ(static_cast<KeywordRow*>(adapter->GetRow(2))->markState, 0);   // the row keeps its state

    // Frame in 0x4C4C4C at the left, count marker near the right edge.
    EXPECT_EQ(picture->GetPixel(1, RowTop(2) + 6), 0x4C4C4Cu);
    EXPECT_NE(picture->GetPixel(1, RowTop(1) + 6), 0x4C4C4Cu);
    bool markerDrawn = false;
    for (int y = RowTop(2) + 4; y < RowTop(2) + 15; ++y)
        for (int x = kWidth - 21; x < kWidth - 10; ++x) markerDrawn |= picture->GetPixel(x, y) != 0x5A5A5Au;
    EXPECT_TRUE(markerDrawn);

    // A highlighted keyword without images gets neither frame nor marker.
    list->SelectRow(0);
    list->SetFirstVisibleRow(0);
    ASSERT_TRUE(list->Render());
    EXPECT_NE(picture->GetPixel(1, RowTop(0) + 6), 0x4C4C4Cu);

    // Column 0's text begins at x = 30 on every row.
    for (int row = 0; row < 4; ++row) {
        int before = 0, after = 0;
        for (int y = RowTop(row); y < RowTop(row) + 15; ++y) {
            for (int x = 24; x < 30; ++x) before += list->GetPicture()->GetPixel(x, y) != 0x5A5A5Au;
            for (int x = 30; x < 45; ++x) after += list->GetPicture()->GetPixel(x, y) != 0x5A5A5Au;
        }
        EXPECT_EQ(before, 0) << "row " << row;
        EXPECT_GT(after, 0) << "row " << row;
    }
}

TEST_F(KeywordListTest, ClicksInTheStripAndRefusedSelections)
{
    MakeList(new KeywordAdapter({{"c", 1, 0}, {"b", 1, 0}, {"a", 1, 0}}));
    list->Render();
    auto* adapter = list->GetAdapter();
    const BusWord row1 = reinterpret_cast<BusWord>(adapter->GetRow(1));

    // The rightmost 60 pixels: code 7, the selection stays.
    SendMessageA(list->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(1, kWidth - 30));
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0], (uitest::Recorder::Report{kListId, 7, 0, row1}));
    EXPECT_EQ(list->GetSelectedRow(), 1);

    // A listener that refuses code 4 leaves no row selected; one that accepts keeps it.
    recorder.reports.clear();
    recorder.answer = false;
    SendMessageA(list->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(1, 60));
    EXPECT_EQ(recorder.reports.at(0), (uitest::Recorder::Report{kListId, 4, 0, row1}));
    EXPECT_EQ(list->GetSelectedRow(), -1);
    recorder.answer = true;
    SendMessageA(list->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(1, 60));
    EXPECT_EQ(list->GetSelectedRow(), 1);

    // The same for the right button.
    SendMessageA(list->GetHwnd(), WM_RBUTTONDOWN, MK_RBUTTON, RowPoint(2, 60));
    EXPECT_EQ(list->GetSelectedRow(), 2);
    recorder.answer = false;
    SendMessageA(list->GetHwnd(), WM_RBUTTONDOWN, MK_RBUTTON, RowPoint(0, 60));
    EXPECT_EQ(recorder.reports.back().a, 2);
    EXPECT_EQ(list->GetSelectedRow(), -1);
}

}  // namespace
