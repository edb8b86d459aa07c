#include "ui/UListView.h"

#include "SkinTestCanvas.h"
#include "UiTestEnv.h"
#include "core/CBoundedCounter.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "platform/Kernel.h"
#include "platform/Window.h"
#include "ui/CDibBitmap.h"
#include "ui/CListViewAdapter.h"
#include "ui/UScrollBar.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

struct Row
{
    int value;
    bool marked;
};

// Rows 0..n-1 named "row <i>" in column 0 and "<value>" in column 1, marks toggled on request.
class TestAdapter : public CListViewAdapter
{
public:
    explicit TestAdapter(int rows)
    {
        for (int i = 0; i < rows; ++i) AddRow(new Row{i, false});
    }
    bool GetCellText(char* buffer, int32_t rowIndex, int32_t column) override
    {
        auto* row = static_cast<Row*>(GetRow(rowIndex));
        if (!buffer || !row) return false;
        std::snprintf(buffer, 64, column == 0 ? "row %d" : "%d", row->value);
        return true;
    }
    bool IsRowMarked(void* row) override { return row && static_cast<Row*>(row)->marked; }
    int32_t ToggleRowMark(void* row) override
    {
        if (!row) return 0;
        static_cast<Row*>(row)->marked = !static_cast<Row*>(row)->marked;
        return 1;
    }
    int32_t GetMarkedCount() override
    {
        int32_t marked = 0;
        for (int32_t i = 0; i < GetRowCount(); ++i) marked += IsRowMarked(GetRow(i)) ? 1 : 0;
        return marked;
    }
    int32_t GetColumnCount() override { return 2; }
};

constexpr int kListId = 4100;
// Header 20 + 8 rows of 17 pixels.
constexpr int kEightRowsHigh = 20 + 8 * 17;

class ListViewTest : public ::testing::Test
{
protected:
    UListView* MakeList(int rows, int style = 0, int height = kEightRowsHigh, int id = kListId)
    {
        list = std::make_unique<UListView>(nullptr, env.mainWindow, id, 10, 10, 300, height,
                                           rows >= 0 ? new TestAdapter(rows) : nullptr, style);
        list->Subclass(list.get());
        list->Show();
        list->SetColumnCount(2);
        list->SetColumnWidth(0, 100);
        list->SetColumnWidth(1, 80);
        list->SetListener(&recorder);
        return list.get();
    }
    // The client point of row r (first column), below the header.
    static LPARAM RowPoint(int row, int x = 40) { return MAKELPARAM(x, 20 + row * 17 + 8); }
    void MoveCursor(int x, int y)
    {
        POINT point{x, y};
        ClientToScreen(list->GetHwnd(), &point);
        SetCursorPos(point.x, point.y);
        SendMessageA(list->GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    }

    uitest::Environment env;
    uitest::Recorder recorder;
    std::unique_ptr<UListView> list;
};

TEST_F(ListViewTest, AHeaderTitleWiderThanItsColumnKeepsItsBeginning)
{
    MakeList(0);
    // The same title left-aligned in a column wide enough, and right-aligned (as the grabber's
    // counts) in a narrow one: the narrow one shows the same first 30 pixels ("Grab...", not
    // "...bbed pictures").
    list->SetColumnAlignment(0, 0);
    list->SetColumnAlignment(1, 2);
    list->AddColumnTitle(0, new CStringObject("Grabbed pictures"));
    list->AddColumnTitle(1, new CStringObject("Grabbed pictures"));
    TestCanvas wide(300, 20), narrow(60, 20);
    RECT wideCell{0, 0, 300, 20}, narrowCell{0, 0, 60, 20};
    list->DrawHeaderCell(wide.dc, &wideCell, 0);
    list->DrawHeaderCell(narrow.dc, &narrowCell, 1);
    int same = 0, inked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            same += wide.At(x, y) == narrow.At(x, y);
            inked += wide.At(x, y) != 0x404040;
        }
    EXPECT_GT(inked, 20);
    EXPECT_EQ(same, 20 * 30) << "the narrow column lost the title's first letters";
}

TEST_F(ListViewTest, NewListHasOneEmptyColumnAndTheDefaults)
{
    UListView fresh(nullptr, env.mainWindow, kListId, 0, 0, 200, 200, nullptr, 0);
    EXPECT_EQ(fresh.GetColumnCount(), 1);
    EXPECT_EQ(fresh.GetColumnWidth(0), 0);
    EXPECT_EQ(fresh.GetColumnWidth(15), 15);
    EXPECT_EQ(fresh.GetColumnOrder(7), 7);
    EXPECT_STREQ(fresh.GetName(), "defaultlistviewname");
    EXPECT_EQ(fresh.GetRowCount(), -1);     // no adapter
    EXPECT_EQ(fresh.GetMarkedCount(), -1);
    EXPECT_EQ(fresh.GetSortDirection(), 0);   // reversed by default
    ASSERT_NE(fresh.GetVerticalScrollBar(), nullptr);
    EXPECT_EQ(fresh.GetVerticalScrollBar()->GetId(), kListId + 1);
    EXPECT_EQ(fresh.GetHorizontalScrollBar()->GetId(), kListId + 2);
    std::string longName(400, 'n');
    fresh.SetName(longName.c_str());
    EXPECT_EQ(std::string(fresh.GetName()).size(), 258u);
}

TEST_F(ListViewTest, SetAdapterKeepsTheFirstRowWithinTheNewRows)
{
    MakeList(100);
    ASSERT_EQ(list->GetVisibleRowCount(), 8);
    list->SetFirstVisibleRow(50);
    list->SetAdapter(new TestAdapter(10), false);
    EXPECT_EQ(list->GetFirstVisibleRow(), 2);
    EXPECT_EQ(list->GetRowCount(), 10);   // taken over by the drawing pass

    list->SetFirstVisibleRow(1);
    list->SetAdapter(new TestAdapter(30), false);
    EXPECT_EQ(list->GetFirstVisibleRow(), 1);   // already within range: unchanged
    list->SetAdapter(new TestAdapter(30), true);
    EXPECT_EQ(list->GetFirstVisibleRow(), 0);
}

TEST_F(ListViewTest, ScrollBarRangesAndNotifications)
{
    MakeList(100);
    list->UpdateScrollBars();
    UScrollBar* vertical = list->GetVerticalScrollBar();
    UScrollBar* horizontal = list->GetHorizontalScrollBar();
    EXPECT_EQ(vertical->GetPosition()->GetUpper(), 92);
    EXPECT_EQ(vertical->GetPage()->Get(), 20);   // 8 % of the rows, raised to 20
    // Columns 180 wide in a 300-wide list: all fit.
    EXPECT_EQ(horizontal->GetPosition()->GetUpper(), 1);
    EXPECT_EQ(horizontal->GetPage()->Get(), 100);
    list->SetColumnWidth(1, 30000);
    list->UpdateScrollBars();
    EXPECT_EQ(horizontal->GetPage()->Get(), 1);   // never below 1 %

    EXPECT_TRUE(list->HandleMessage(16, UScrollBar::kHorizontal, 40, 0));
    EXPECT_EQ(list->GetFirstVisibleRow(), 0);   // the horizontal bar only repaints
    EXPECT_TRUE(list->HandleMessage(16, UScrollBar::kVertical, 40, 0));
    EXPECT_EQ(list->GetFirstVisibleRow(), 40);
    EXPECT_FALSE(list->HandleMessage(99, 0, 0, 0));
}

// A list inside a view (made with its parent control, as the left column's lists are) keeps its
// scroll bars inside itself: at its right and bottom edges, not at the same place in the view.
TEST_F(ListViewTest, ScrollBarsOfAListInsideAViewSitAtTheListsOwnEdges)
{
    MakeList(100, 0, 400);
    UListView inner(list.get(), kListId + 10, 1, 26, 200, 150, new TestAdapter(100), 0);
    inner.Subclass(&inner);
    inner.Show();
    for (UScrollBar* bar : {inner.GetVerticalScrollBar(), inner.GetHorizontalScrollBar()}) {
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(GetParent(bar->GetHwnd()), inner.GetHwnd());
    }
    inner.SetSize(220, 170);
    RECT horizontal{}, vertical{};
    GetWindowRect(inner.GetHorizontalScrollBar()->GetHwnd(), &horizontal);
    GetWindowRect(inner.GetVerticalScrollBar()->GetHwnd(), &vertical);
    POINT origin{0, 0};
    ClientToScreen(inner.GetHwnd(), &origin);
    EXPECT_EQ(horizontal.bottom - origin.y, 170);
    EXPECT_EQ(vertical.top - origin.y, 0);
    EXPECT_EQ(vertical.right - origin.x, 220);
}

TEST_F(ListViewTest, SelectRowScrollsAndClampsToTheRows)
{
    MakeList(100);
    EXPECT_TRUE(list->SelectRow(5));
    EXPECT_EQ(list->GetSelectedRow(), 5);
    EXPECT_EQ(list->GetFirstVisibleRow(), 5);
    EXPECT_EQ(list->GetVerticalScrollBar()->GetPosition()->Get(), 5);
    EXPECT_TRUE(list->SelectRow(250));
    EXPECT_EQ(list->GetSelectedRow(), -1);   // beyond the last row: nothing selected
    EXPECT_EQ(list->GetFirstVisibleRow(), 100);   // and no row visible
    EXPECT_EQ(list->GetVerticalScrollBar()->GetPosition()->Get(), 92);
    list->SelectRow(3);
    list->ClearSelection();
    EXPECT_EQ(list->GetSelectedRow(), -1);
}

TEST_F(ListViewTest, ClicksSelectOneRowWhateverTheModifierKeys)
{
    MakeList(20);
    auto* adapter = list->GetAdapter();
    const WPARAM keys[] = {0, MK_SHIFT, MK_CONTROL, MK_SHIFT | MK_CONTROL};
    int row = 1;
    for (WPARAM key : keys) {
        recorder.reports.clear();
        SendMessageA(list->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON | key, RowPoint(row));
        SendMessageA(list->GetHwnd(), WM_LBUTTONUP, key, RowPoint(row));
        EXPECT_EQ(list->GetSelectedRow(), row) << "keys " << key;
        ASSERT_EQ(recorder.reports.size(), 1u);
        EXPECT_EQ(recorder.reports[0],
                  (uitest::Recorder::Report{kListId, 4, 0, reinterpret_cast<BusWord>(adapter->GetRow(row))}));
        row += 2;
    }

    // Below the last row: nothing selected, code 5.
    recorder.reports.clear();
    list->SetAdapter(new TestAdapter(3), true);
    adapter = list->GetAdapter();
    SendMessageA(list->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(6));
    EXPECT_EQ(list->GetSelectedRow(), -1);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].a, 5);
    EXPECT_EQ(recorder.reports[0].c, 0);

    // A right click below the last row: code 2 with no row; on a row: that row.
    recorder.reports.clear();
    SendMessageA(list->GetHwnd(), WM_RBUTTONDOWN, MK_RBUTTON, RowPoint(6));
    SendMessageA(list->GetHwnd(), WM_RBUTTONDOWN, MK_RBUTTON, RowPoint(2));
    ASSERT_EQ(recorder.reports.size(), 2u);
    EXPECT_EQ(recorder.reports[0], (uitest::Recorder::Report{kListId, 2, 0, 0}));
    EXPECT_EQ(recorder.reports[1].c, reinterpret_cast<BusWord>(adapter->GetRow(2)));

    // A double click reports the row with the list's id as the value.
    recorder.reports.clear();
    SendMessageA(list->GetHwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, RowPoint(0));
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0], (uitest::Recorder::Report{kListId, 1, kListId,
                                                              reinterpret_cast<BusWord>(adapter->GetRow(0))}));
}

TEST_F(ListViewTest, HeaderClickReportsItsColumnAndKeepsTheSelection)
{
    MakeList(20);
    list->SetColumnCount(3);
    list->SetColumnWidth(2, 50);
    list->SetColumnOrder(0, 2);   // shown: column 2, then 1, then 0
    list->SetColumnOrder(1, 1);
    list->SetColumnOrder(2, 0);
    struct Case { int x, y, position; } cases[] = {
        {10, 5, 0}, {49, 5, 0}, {60, 10, 1}, {140, 19, 2}, {240, 5, -1}, {60, 30, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list->HeaderColumnAtPoint(MAKELPARAM(c.x, c.y)), c.position) << c.x << "," << c.y;

    list->SelectRow(4);
    recorder.reports.clear();
    SendMessageA(list->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 10));
    EXPECT_EQ(list->GetSelectedRow(), 4);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].a, 4);

    UListView bare(nullptr, env.mainWindow, kListId + 10, 0, 0, 200, 200, nullptr, 0);
    EXPECT_EQ(bare.HeaderColumnAtPoint(MAKELPARAM(0, 5)), -1);   // no adapter
}

TEST_F(ListViewTest, CheckBoxStripTogglesTheMark)
{
    MakeList(5, UListView::kStyleCheckBoxes);
    SendMessageA(list->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(1, 8));
    EXPECT_EQ(list->GetSelectedRow(), 1);
    EXPECT_EQ(list->GetMarkedCount(), 1);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0], (uitest::Recorder::Report{kListId, 3, 0, 1}));
    // Outside the strip: a plain selection.
    SendMessageA(list->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(2, 40));
    EXPECT_EQ(list->GetMarkedCount(), 1);
    EXPECT_EQ(recorder.reports.back().a, 4);
}

TEST_F(ListViewTest, DraggedDividerStaysWithinItsBounds)
{
    struct Case { int style; int column0; int dragTo; int expected; } cases[] = {
        {0, 100, 400, 200},                          // right: 200 at most
        {0, 100, 2, 10},                             // left: 10 at least
        {UListView::kStyleCheckBoxes, 100, 2, 15},   // check-box column: 15 at least
        {UListView::kStyleCheckBoxes, 100, 290, 290},   // ... and no upper limit
    };
    for (const auto& c : cases) {
        MakeList(5, c.style);
        list->SetColumnWidth(0, c.column0);
        MoveCursor(c.column0, 10);   // over the divider after column 0
        ASSERT_EQ(list->GetHoverDivider(), 0);
        SendMessageA(list->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.column0, 10));
        ASSERT_TRUE(list->IsResizing());
        MoveCursor(c.dragTo, 10);
        SendMessageA(list->GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(c.dragTo, 10));
        EXPECT_FALSE(list->IsResizing());
        EXPECT_EQ(list->GetColumnWidth(0), c.expected) << "style " << c.style << " to " << c.dragTo;
    }
    // A raised maximum lets the column grow further.
    MakeList(5);
    list->SetMaxColumnWidth(250);
    MoveCursor(100, 10);
    SendMessageA(list->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 10));
    MoveCursor(400, 10);
    EXPECT_EQ(list->GetColumnWidth(0), 250);
}

TEST_F(ListViewTest, ColumnWidthsRoundTripThroughThePreferences)
{
    // The owner's pattern: widths saved under "<view>.<letter>", read back and clamped.
    MakeList(5);
    list->SetColumnWidth(0, 137);
    list->SetColumnWidth(1, 64);
    for (int c = 0; c < 2; ++c) {
        char key[32];
        std::snprintf(key, sizeof key, "keywordsview.%c", 'a' + c);
        env.prefs->SetInt(key, list->GetColumnWidth(c), 100);
    }
    env.ReopenPrefs();
    MakeList(5);
    for (int c = 0; c < 2; ++c) {
        char key[32];
        std::snprintf(key, sizeof key, "keywordsview.%c", 'a' + c);
        list->SetColumnWidth(c, std::clamp(env.prefs->GetInt(key, 100), 10, 400));
    }
    EXPECT_EQ(list->GetColumnWidth(0), 137);
    EXPECT_EQ(list->GetColumnWidth(1), 64);
}

TEST_F(ListViewTest, BusyLockSkipsTheWorkInsteadOfBlocking)
{
    MakeList(20);
    list->SelectRow(3);
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    // A worker that changes the rows holds the list's mutex for a long time.
    std::thread worker([&] {
        ASSERT_TRUE(list->Lock(1000));
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        list->Unlock();
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    EXPECT_EQ(list->GetRowCount(), -1);
    EXPECT_EQ(list->GetSelectedRow(), -1);
    EXPECT_EQ(list->GetMarkedCount(), -1);
    EXPECT_FALSE(list->Render());
    EXPECT_FALSE(list->Sort(nullptr));
    EXPECT_FALSE(list->SelectRow(7));
    auto* titles = new CObjectList();
    EXPECT_FALSE(list->SetColumnTitles(titles));   // deleted by the list (ASan checks)
    recorder.reports.clear();
    SendMessageA(list->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(6));
    EXPECT_TRUE(recorder.reports.empty());

    release = true;
    worker.join();
    EXPECT_EQ(list->GetSelectedRow(), 3);   // nothing changed while the worker held the lock
    EXPECT_EQ(list->GetRowCount(), 20);
    EXPECT_TRUE(list->Render());
}

// The owners' workers hand new rows over while the user-interface thread draws the list and
// sets its scroll bars: every adapter handed over is either drawn or deleted exactly once
// (AddressSanitizer), and no field is shared without the list's lock (ThreadSanitizer).
TEST_F(ListViewTest, AdaptersHandedOverByAWorkerWhileTheListDraws)
{
    MakeList(5);
    std::atomic<bool> done{false};
    constexpr int kHandOvers = 300;
    std::thread worker([&] {
        for (int i = 1; i <= kHandOvers; ++i) list->SetAdapter(new TestAdapter(i % 40), i % 3 == 0);
        done = true;
    });
    while (!done) {
        list->Render();
        list->UpdateScrollBars();
        EXPECT_GE(list->GetRowCount(), -1);
        platform::PumpSentMessages();
    }
    worker.join();
    ASSERT_TRUE(list->Render());
    EXPECT_EQ(list->GetRowCount(), kHandOvers % 40);
    list->UpdateScrollBars();
    EXPECT_EQ(list->GetVerticalScrollBar()->GetPosition()->GetUpper(), kHandOvers % 40 - 8);
}

// A worker that hands rows over draws the list's picture under the list's lock, through a
// context of its own; a bitmap is drawn through one context at a time. A paint that comes
// meanwhile shows no blank list (it used to, when the worker took longer than the paint
// waited), and the paint after it shows the rows.
TEST_F(ListViewTest, APaintWhileAWorkerDrawsThePictureShowsNoBlankList)
{
    MakeList(5);
    ASSERT_TRUE(list->Render());
    CDibBitmap screen(300, kEightRowsHigh, false);
    ASSERT_TRUE(screen.Create());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, screen.GetHandle());
    list->DrawItem(dc);
    ASSERT_EQ(screen.GetPixel(150, 5), 0x444444u);   // the header band, as shown last
    std::atomic<bool> drawing{false}, release{false};
    std::thread worker([&] {
        // As the worker's drawing pass holds the list and its picture.
        if (!list->Lock(INFINITE)) return;
        HDC own = CreateCompatibleDC(nullptr);
        HGDIOBJ before = SelectObject(own, list->GetPicture()->GetHandle());
        drawing = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        SelectObject(own, before);
        DeleteDC(own);
        list->Unlock();
    });
    for (int waited = 0; !drawing && waited < uitest::kHangLimitMs; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(drawing.load());
    // The worker holds on until the paint has returned, however long the paint waited for it
    // (the hang limit only frees a paint that would wait for ever).
    std::atomic<bool> painted{false};
    std::thread letGo([&] {
        for (int waited = 0; !painted && waited < uitest::kHangLimitMs; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        release = true;
    });
    list->DrawItem(dc);
    painted = true;
    EXPECT_EQ(screen.GetPixel(150, 5), 0x444444u) << "a blank list was shown";
    letGo.join();
    worker.join();
    screen.SetPixel(150, 5, 0x000000);
    list->DrawItem(dc);
    EXPECT_EQ(screen.GetPixel(150, 5), 0x444444u);
    SelectObject(dc, previous);
    DeleteDC(dc);
}

// A disabled list takes no clicks and is drawn under a veil of its background, so that it
// does not look as if it did; enabled again, it is drawn as before.
TEST_F(ListViewTest, ADisabledListIsDrawnDimmedAndEnabledAgainAsBefore)
{
    MakeList(5);
    auto headerPixel = [&] {
        TestCanvas canvas(300, kEightRowsHigh, 0x000000);
        list->DrawItem(canvas.dc);
        return canvas.At(150, 5);
    };
    ASSERT_EQ(headerPixel(), 0x444444u);
    list->Enable(false);
    const COLORREF dimmed = headerPixel();
    EXPECT_NE(dimmed, 0x444444u);
    EXPECT_LT(ColorDistance(dimmed, 0x303030), ColorDistance(0x444444, 0x303030)) << std::hex << dimmed;
    list->Enable(true);
    EXPECT_EQ(headerPixel(), 0x444444u);
}

TEST_F(ListViewTest, ListsWithTheSameIdShareTheirMutex)
{
    MakeList(3);
    UListView twin(nullptr, env.mainWindow, kListId, 0, 0, 100, 100, new TestAdapter(1), 0);
    std::atomic<bool> done{false};
    bool otherGotIt = true;
    ASSERT_TRUE(list->Lock(100));
    std::thread other([&] {
        otherGotIt = twin.Lock(50);
        done = true;
    });
    other.join();
    list->Unlock();
    EXPECT_FALSE(otherGotIt);
}

TEST_F(ListViewTest, DrawingPaintsRowsHeaderAndEmptyText)
{
    MakeList(4);
    list->SelectRow(1);
    ASSERT_TRUE(list->Render());
    CDibBitmap* picture = list->GetPicture();
    ASSERT_NE(picture, nullptr);
    // The picture is as wide as the content (2 columns x 200), beyond the 300-pixel client.
    EXPECT_GE(picture->GetAllocWidth(), 400);
    EXPECT_EQ(picture->GetPixel(390, 21 + 3), 0x5A5A5Au);
    EXPECT_EQ(picture->GetPixel(150, 5), 0x444444u);            // header band
    EXPECT_EQ(picture->GetPixel(150, 21 + 3), 0x5A5A5Au);       // row 0
    EXPECT_EQ(picture->GetPixel(150, 21 + 17 + 3), 0x5A5A5Au);  // row 1, selected
    EXPECT_EQ(picture->GetPixel(150, 21 + 4 * 17 + 5), 0x303030u);   // below the rows
    EXPECT_EQ(picture->GetPixel(100, 21 + 4 * 17 + 5), 0x565656u);   // column line

    // The paint copies the part of the picture that the horizontal bar scrolled to.
    {
        TestCanvas canvas(300, kEightRowsHigh, 0x000000);
        list->GetHorizontalScrollBar()->GetPosition()->Set(40);
        list->DrawItem(canvas.dc);
        EXPECT_EQ(canvas.At(60, 21 + 4 * 17 + 5), 0x565656u);   // the line at content x 100
        EXPECT_EQ(canvas.At(100, 21 + 4 * 17 + 5), 0x303030u);
        list->GetHorizontalScrollBar()->GetPosition()->Set(0);
    }

    MakeList(4, UListView::kStyleNoHeader);
    ASSERT_TRUE(list->Render());
    EXPECT_EQ(list->GetPicture()->GetPixel(150, 5), 0x303030u);     // no header drawn
    EXPECT_EQ(list->GetPicture()->GetPixel(150, 21 + 3), 0x5A5A5Au);   // rows still start at 21

    // Empty: "(...)" centred in light text.
    MakeList(0);
    ASSERT_TRUE(list->Render());
    int light = 0;
    for (int x = 120; x < 180; ++x)
        for (int y = kEightRowsHigh / 2 - 6; y < kEightRowsHigh / 2 + 6; ++y)
            light += list->GetPicture()->GetPixel(x, y) == 0xF0F0F0u ? 1 : 0;
    EXPECT_GT(light, 0);
}

TEST_F(ListViewTest, ReportTopRowSendsTheFirstVisibleRowOnEveryPass)
{
    MakeList(30);
    list->SetReportTopRow(true);
    list->SetFirstVisibleRow(4);
    recorder.reports.clear();
    list->Render();
    list->Render();
    ASSERT_EQ(recorder.reports.size(), 2u);
    EXPECT_EQ(recorder.reports[1],
              (uitest::Recorder::Report{kListId, 6, 0, reinterpret_cast<BusWord>(list->GetAdapter()->GetRow(4))}));
}

// Orders rows by their value, largest first.
class ByValueDescending : public CPtrListComparator
{
public:
    int Compare(void* newItem, void* existingItem) override
    {
        return static_cast<Row*>(existingItem)->value - static_cast<Row*>(newItem)->value;
    }
};

TEST_F(ListViewTest, SortOrdersTheAdaptersRowsInPlace)
{
    MakeList(6);
    ByValueDescending comparator;
    ASSERT_TRUE(list->Sort(&comparator));
    ASSERT_EQ(list->GetRowCount(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(static_cast<Row*>(list->GetAdapter()->GetRow(i))->value, 5 - i);
    EXPECT_FALSE(list->Sort(nullptr));
    MakeList(-1);   // no adapter
    EXPECT_FALSE(list->Sort(&comparator));
}

TEST_F(ListViewTest, CtrlDraggedBarResizesTheListWithinItsBounds)
{
    MakeList(5);
    struct Case { int y; int height; } cases[] = {{40, 100}, {250, 250}, {5000, 1000}};
    for (const auto& c : cases) {
        POINT screen{0, c.y};
        ClientToScreen(list->GetHwnd(), &screen);
        EXPECT_TRUE(list->HandleMessage(17, UScrollBar::kHorizontal, MAKELPARAM(screen.x, screen.y), 0));
        EXPECT_EQ(list->GetHeight(), c.height) << "to " << c.y;
    }
    EXPECT_TRUE(list->HandleMessage(17, UScrollBar::kVertical, MAKELPARAM(0, 0), 0));   // only the horizontal bar
    EXPECT_EQ(list->GetHeight(), 1000);
}

// An adapter whose row 1 has no object.
class GappedAdapter : public TestAdapter
{
public:
    GappedAdapter() : TestAdapter(4) {}
    void* GetRow(int32_t index) override { return index == 1 ? nullptr : TestAdapter::GetRow(index); }
};

TEST_F(ListViewTest, MissingRowsLeaveNoGapAndNoAdapterShowsTheEmptyText)
{
    list = std::make_unique<UListView>(nullptr, env.mainWindow, kListId, 10, 10, 300, kEightRowsHigh,
                                       new GappedAdapter(), 0);
    ASSERT_TRUE(list->Render());
    CDibBitmap* picture = list->GetPicture();
    for (int position = 0; position < 3; ++position)
        EXPECT_EQ(picture->GetPixel(150, 21 + position * 17 + 3), 0x5A5A5Au) << position;
    EXPECT_EQ(picture->GetPixel(150, 21 + 3 * 17 + 3), 0x303030u);   // three rows drawn, no gap

    // A click on the missing row selects it but reports no object.
    list->Subclass(list.get());
    list->SetListener(&recorder);
    SendMessageA(list->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(1));
    EXPECT_EQ(list->GetSelectedRow(), 1);
    EXPECT_TRUE(recorder.reports.empty());

    list = std::make_unique<UListView>(nullptr, env.mainWindow, kListId, 10, 10, 300, kEightRowsHigh, nullptr, 0);
    ASSERT_TRUE(list->Render());
    int light = 0;
    for (int x = 120; x < 180; ++x)
        for (int y = kEightRowsHigh / 2 - 6; y < kEightRowsHigh / 2 + 6; ++y)
            light += list->GetPicture()->GetPixel(x, y) == 0xF0F0F0u ? 1 : 0;
    EXPECT_GT(light, 0);
}

}  // namespace
