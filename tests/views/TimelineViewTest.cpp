// The timeline of shooting days: band colours per year and month, what a column draws for
// its count, the hover box, a click that selects the day in both views and makes it the grid's
// source, the selection that follows the date list, the wheel, the date list handing over
// its days and counts, and the caption bar and scroll bar over the strip on the screen.
#include "views/organise/dates/CTimelineDateView.h"
#include "core/BusCodes.h"
#include "views/organise/dates/USwitchableDatumSortView.h"

#include "catalogue/DateSortDay.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CNamedMutex.h"
#include "core/CPtrList.h"
#include "platform/HostWidget.h"
#include "platform/WindowTestUtil.h"
#include "platform/WindowSurface.h"
#include "ui/CListViewAdapter.h"
#include "ui/UImageButton.h"
#include "ui/UListView.h"
#include "ui/UScrollBar.h"
#include "views/support/ViewsTestApp.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using viewstest::TestApp;
using viewstest::WaitFor;

namespace {

constexpr COLORREF kEmptyBar = 0x444444;
constexpr COLORREF kBackground = 0x303030;
constexpr COLORREF kBoxFill = 0xB4B4B4;

DateSortDay Day(int32_t index, int32_t year, int32_t month, int32_t day, int32_t count, const char* comment = "")
{
    DateSortDay d{};
    d.cacheRowId = -1;
    d.index = index;
    d.year = year;
    d.month = month;
    d.day = day;
    d.imageCount = count;
    std::snprintf(d.comment, sizeof d.comment, "%s", comment);
    return d;
}

CPtrList* ListOf(const std::vector<DateSortDay>& days)
{
    auto* list = new CPtrList(true);
    for (const DateSortDay& d : days) list->Add(new DateSortDay(d));
    return list;
}

// One day a month from January 2020 on.
std::vector<DateSortDay> Monthly(int n, int32_t count = 3)
{
    std::vector<DateSortDay> days;
    for (int i = 0; i < n; ++i) days.push_back(Day(i, 2020 + i / 12, i % 12 + 1, 1, count));
    return days;
}

// A pixel of the window's own picture.
COLORREF Drawn(HWND hwnd, int x, int y)
{
    std::lock_guard lock(platform::WindowSurfaceMutex(hwnd));
    QPoint origin;
    const QImage* image = platform::WindowBackingImage(hwnd, &origin);
    if (!image || !image->valid(x - origin.x(), y - origin.y())) return CLR_INVALID;
    const QRgb p = image->pixel(x - origin.x(), y - origin.y());
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

// The codes the timeline sends, with the day of 254 copied (and freed) on delivery.
class BusLog : public CRootObject
{
public:
    BusLog() { g_controler->AddListener(this); }
    ~BusLog() override { g_controler->RemoveListener(this); }
    bool HandleMessage(int32_t code, BusWord value, BusWord, BusWord extra) override
    {
        if (code != 13612 && code != 258 && code != 254) return false;
        std::lock_guard<std::mutex> lock(mutex);
        codes.push_back(code);
        if (code == bus::kSelectInDateList) selectedIndex = static_cast<int32_t>(value);
        if (code == bus::kDayChosen && extra) {
            auto* day = reinterpret_cast<DateSortDay*>(extra);
            sent = *day;
            delete day;   // the receiver owns it
            return true;
        }
        return false;
    }
    std::vector<int32_t> Codes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return codes;
    }
    std::mutex mutex;
    std::vector<int32_t> codes;
    int32_t selectedIndex = -1;
    DateSortDay sent{};
};

// Holds the timeline's day list from a thread of its own, as the view's worker does through a
// long render, until it goes out of scope.
class DayListHeld
{
public:
    DayListHeld()
        : holder([this] {
              CNamedMutex list("MutexTimelineDateView", false);
              if (list.Lock(60000) != 1) return;
              held = true;
              while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
              list.Unlock();
          })
    {
        WaitFor([&] { return held.load(); });
    }
    ~DayListHeld()
    {
        release = true;
        holder.join();
    }
    bool IsHeld() const { return held.load(); }

private:
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder;
};

class TimelineTest : public ::testing::Test
{
protected:
    void Make(int32_t width)
    {
        view = std::make_unique<CTimelineDateView>(&app, CTimelineDateView::kViewId, 0, 0, width, 76, 0, true);
        view->ShowTitleBar(true);
        g_controler->AddListener(view.get());
        view->SetSize(width, 76);   // as the layout does
        Settle();
    }
    void TearDown() override
    {
        if (view) g_controler->RemoveListener(view.get());
        view.reset();
    }
    void Settle() { ASSERT_TRUE(WaitFor([&] { return view->IsIdle(); })); }
    void Show(const std::vector<DateSortDay>& days)
    {
        view->SetDays(ListOf(days));
        Settle();
    }
    int32_t Y0() { return view->GetTitleBarHeight() + 1; }
    // Height of the bar drawn in a column: rows from the bar's top that are not background.
    int32_t DrawnBarHeight(int32_t column)
    {
        const int32_t x = 1 + column * CTimelineDateView::kColumnWidth + 8;
        int32_t h = 0;
        while (h < 30 && view->PixelAt(x, Y0() + 22 + h) != kBackground) ++h;
        return h;
    }
    LPARAM At(int32_t column) { return MAKELPARAM(1 + column * CTimelineDateView::kColumnWidth + 5, 60); }

    TestApp app;
    std::unique_ptr<CTimelineDateView> view;
};

}  // namespace

TEST(TimelineText, HoverTextShowsDateCountAndComment)
{
    struct Case {
        DateSortDay day;
        std::string text;
    };
    const std::string longComment(63, 'c');
    const Case cases[] = {
        {Day(0, 2013, 3, 5, 12), "05.03.2013 (12)"},
        {Day(0, 2021, 12, 24, -1), "24.12.2021 (?)"},
        {Day(0, 2019, 7, 1, 0, "Mum's birthday"), "01.07.2019 (0), Mum's birthday"},
        {Day(0, 2019, 7, 1, 2, longComment.c_str()), "01.07.2019 (2), " + longComment},
    };
    for (const Case& c : cases) EXPECT_EQ(CTimelineDateView::HoverText(c.day), c.text);
}

TEST(TimelineText, BarHeightIsTheCountBetweenFiveAndTwenty)
{
    const std::pair<int32_t, int32_t> cases[] = {{-1, 5}, {0, 5}, {5, 5}, {12, 12}, {20, 20}, {300, 20}};
    for (auto [count, height] : cases) EXPECT_EQ(CTimelineDateView::BarHeight(count), height) << count;
}

// A label too long for the columns up to the next one is drawn in a shorter form instead of
// being cut ("Septe…", "1…" said nothing): the forms, longest first.
TEST(TimelineLabels, YearsAndMonthsHaveShorterForms)
{
    EXPECT_EQ(CTimelineDateView::YearLabels(1998), (std::vector<std::string>{"1998", "'98"}));
    EXPECT_EQ(CTimelineDateView::YearLabels(2001), (std::vector<std::string>{"2001", "'01"}));
    EXPECT_EQ(CTimelineDateView::MonthLabels("September", 9), (std::vector<std::string>{"September", "Sep", "9"}));
    // Three characters, not three bytes.
    EXPECT_EQ(CTimelineDateView::MonthLabels("M\xC3\xA4rz", 3), (std::vector<std::string>{"M\xC3\xA4rz", "M\xC3\xA4r", "3"}));
    EXPECT_EQ(CTimelineDateView::MonthLabels("Mai", 5), (std::vector<std::string>{"Mai", "Mai", "5"}));
    EXPECT_EQ(CTimelineDateView::MonthLabels("", 12), (std::vector<std::string>{"", "", "12"}));
}

TEST(TimelineLabels, EachLabelShowsTheLongestFormThatFitsInsideTheStrip)
{
    using Place = CTimelineDateView::LabelPlace;
    const std::vector<int32_t> year{26, 17};   // "2008", "'08"
    struct Case {
        const char* what;
        std::vector<int32_t> starts;
        int32_t end;
        std::vector<std::pair<int32_t, int32_t>> places;   // x, form
    } cases[] = {
        {"room for both full forms", {1, 61}, 121, {{1, 0}, {61, 0}}},
        {"the last label ends with the last column", {1, 61}, 81, {{1, 0}, {61, 1}}},
        {"a last column cut by the strip: moved left", {1, 281}, 290, {{1, 0}, {272, 1}}},
        {"moved left it would touch the label before: left out", {261, 281}, 290, {{261, 1}, {281, -1}}},
        {"a label before the last that does not fit is left out", {1, 11, 31}, 200, {{1, -1}, {11, 1}, {31, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::vector<int32_t>> widths(c.starts.size(), year);
        const std::vector<Place> placed = CTimelineDateView::PlaceLabels(c.starts, widths, c.end, 120);
        ASSERT_EQ(placed.size(), c.places.size());
        for (size_t k = 0; k < placed.size(); ++k) {
            EXPECT_EQ(placed[k].x, c.places[k].first) << k;
            EXPECT_EQ(placed[k].form, c.places[k].second) << k;
            if (placed[k].form >= 0) EXPECT_LT(placed[k].x + year[size_t(placed[k].form)], c.end) << k;
        }
    }
    // A label never runs further than the widest room a label has, however long its band.
    const auto capped = CTimelineDateView::PlaceLabels({1}, {{130, 17}}, 400, 120);
    EXPECT_EQ(capped[0].form, 1);
}

TEST_F(TimelineTest, TheLastYearLabelStaysOnItsColumns)
{
    // Thirteen months: the year 2021 has only the last column (x 241 to 260) of a strip of 400.
    Make(400);
    Show(Monthly(13));
    DateSortDay last{};
    ASSERT_TRUE(view->GetDay(12, &last));
    bool written = false;
    for (int32_t y = Y0(); y < Y0() + 10; ++y) {
        for (int32_t x = 241; x < 261; ++x) written = written || view->PixelAt(x, y) != last.yearColour;
        // Past the last column the strip stays empty: no part of "2021" runs out of its band.
        for (int32_t x = 261; x < 320; ++x) ASSERT_EQ(view->PixelAt(x, y), kBackground) << x << "," << y;
    }
    EXPECT_TRUE(written) << "the last year has no label";
}

TEST_F(TimelineTest, EmptyUntilTheFirstDaysArrive)
{
    Make(400);
    EXPECT_EQ(view->GetDayCount(), 0);
    view->SetDays(nullptr);
    Settle();
    EXPECT_EQ(view->GetDayCount(), 0);
    // No column is drawn: where the first bar would be there is only background.
    EXPECT_EQ(DrawnBarHeight(0), 0);
}

TEST_F(TimelineTest, ElevenYearsWrapTheBandColours)
{
    Make(400);
    std::vector<DateSortDay> days;
    for (int y = 0; y < 11; ++y) {
        days.push_back(Day(2 * y, 2000 + y, 5, 1, 1));
        days.push_back(Day(2 * y + 1, 2000 + y, 6, 1, 1));
    }
    Show(days);
    ASSERT_EQ(view->GetDayCount(), 22);
    const auto& colours = CTimelineDateView::kBandColours;
    DateSortDay d{};
    for (int y = 0; y < 11; ++y) {
        ASSERT_TRUE(view->GetDay(2 * y, &d));
        EXPECT_EQ(d.yearColour, colours[size_t((y + 1) % 10)]) << "year " << y;
        EXPECT_EQ(d.selected, 0);
    }
    // Every day here starts a new month: 22 month changes, the first gets colour 1.
    ASSERT_TRUE(view->GetDay(0, &d));
    EXPECT_EQ(d.monthColour, colours[1]);
    ASSERT_TRUE(view->GetDay(21, &d));
    EXPECT_EQ(d.monthColour, colours[22 % 10]);
    // The bands as drawn: the second column's year band (past the year's label) in colour 1.
    EXPECT_EQ(view->PixelAt(40, Y0() + 5), COLORREF(colours[1]));
}

TEST_F(TimelineTest, ColumnsAndBarsFollowTheCounts)
{
    Make(400);
    std::vector<DateSortDay> days = Monthly(30);
    days[0].imageCount = -1;
    days[1].imageCount = 0;
    days[2].imageCount = 300;
    days[3].imageCount = 12;
    Show(days);
    EXPECT_EQ(DrawnBarHeight(0), 5);
    EXPECT_EQ(DrawnBarHeight(1), 5);
    EXPECT_EQ(DrawnBarHeight(2), 20);
    EXPECT_EQ(DrawnBarHeight(3), 12);
    // 400 pixels: twenty columns from x = 1 to 381, so 20 visible columns and a range of 10.
    EXPECT_EQ(view->VisibleColumns(), 20);
    EXPECT_NE(DrawnBarHeight(19), 0);
    EXPECT_EQ(view->GetScrollBar()->GetPosition()->GetUpper(), 10);
    // A count learnt later grows the bar.
    DateSortDay counted = days[0];
    counted.imageCount = 15;
    view->UpdateDayCount(&counted);
    Settle();
    EXPECT_EQ(DrawnBarHeight(0), 15);
}

TEST_F(TimelineTest, HoverShowsTheBoxBesideOrLeftOfTheColumn)
{
    Make(400);
    Show(Monthly(20));
    view->OnMouseMove(0, At(2));
    Settle();
    EXPECT_EQ(view->GetHoveredIndex(), 2);
    const int32_t x2 = 1 + 2 * 20;
    EXPECT_EQ(view->PixelAt(x2 + 20 + 100, Y0() + 10), kBoxFill);   // to the right
    // The right-most column puts the box to its left.
    view->OnMouseMove(0, At(19));
    Settle();
    DateSortDay d{};
    ASSERT_TRUE(view->GetDay(2, &d));
    EXPECT_EQ(d.hovered, 0);
    const int32_t x19 = 1 + 19 * 20;
    EXPECT_EQ(view->PixelAt(x19 - 100, Y0() + 10), kBoxFill);
    EXPECT_NE(view->PixelAt(x19 + 10, Y0() + 10), kBoxFill);
    view->OnMouseLeave();
    Settle();
    EXPECT_EQ(view->GetHoveredIndex(), -1);
    EXPECT_NE(view->PixelAt(x19 - 100, Y0() + 10), kBoxFill);
}

// Moves and the leave that come while the worker holds the day list are shown once it lets
// go: the box of the day the pointer came to last, then none.
TEST_F(TimelineTest, MovesWhileTheDayListIsBusyShowTheBoxLater)
{
    Make(400);
    Show(Monthly(20));
    const int32_t x19 = 1 + 19 * 20;
    {
        DayListHeld held;
        ASSERT_TRUE(held.IsHeld());
        view->OnMouseMove(0, At(2));
        view->OnMouseMove(0, At(19));
    }
    Settle();
    EXPECT_EQ(view->GetHoveredIndex(), 19);
    EXPECT_EQ(view->PixelAt(x19 - 100, Y0() + 10), kBoxFill);
    DateSortDay d{};
    ASSERT_TRUE(view->GetDay(2, &d));
    EXPECT_EQ(d.hovered, 0);
    ASSERT_TRUE(view->GetDay(19, &d));
    EXPECT_EQ(d.hovered, 1);
    {
        DayListHeld held;
        ASSERT_TRUE(held.IsHeld());
        view->OnMouseLeave();
    }
    Settle();
    EXPECT_EQ(view->GetHoveredIndex(), -1);
    EXPECT_NE(view->PixelAt(x19 - 100, Y0() + 10), kBoxFill);
}

// A paint shows the picture under the bitmap lock, and a bitmap is drawn through one context at
// a time: a hover that comes meanwhile is drawn once the paint is done, and its box shows then
// (drawn beside the paint, it was lost, and the box never came while the pointer stayed).
TEST_F(TimelineTest, AHoverDuringAPaintIsDrawnAfterItAndShowsTheBox)
{
    Make(400);
    Show(Monthly(20));
    const int32_t x2 = 1 + 2 * 20;
    {
        CNamedMutex painting("MutexBitmapTimelineDateView", false);   // as the paint holds it
        ASSERT_EQ(painting.Lock(1000), 1);
        view->OnMouseMove(0, At(2));
        ASSERT_TRUE(WaitFor([&] { return view->GetHoveredIndex() == 2; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_NE(view->PixelAt(x2 + 20 + 100, Y0() + 10), kBoxFill) << "drawn while the paint showed the picture";
        painting.Unlock();
    }
    Settle();
    EXPECT_EQ(view->PixelAt(x2 + 20 + 100, Y0() + 10), kBoxFill);
}

// A middle column narrower than the box keeps the box inside the strip.
TEST_F(TimelineTest, NarrowStripKeepsTheBoxInside)
{
    Make(300);
    Show(Monthly(20));
    view->OnMouseMove(0, At(3));
    Settle();
    EXPECT_EQ(view->PixelAt(2, Y0() + 10), kBoxFill);
    EXPECT_EQ(view->PixelAt(250, Y0() + 10), kBoxFill);
    view->OnMouseMove(0, At(14));
    Settle();
    EXPECT_EQ(view->PixelAt(250, Y0() + 10), kBoxFill);
    EXPECT_NE(view->PixelAt(299, Y0() + 10), kBoxFill);
}

TEST_F(TimelineTest, ClickSelectsTheDayAndMakesItTheSource)
{
    Make(400);
    std::vector<DateSortDay> days = Monthly(5);
    days[3].cacheRowId = 9;
    days[3].imageCount = 7;
    Show(days);
    BusLog bus;
    view->OnLButtonDown(0, At(3));
    Settle();
    ASSERT_TRUE(WaitFor([&] { return bus.Codes().size() == 3; }));
    EXPECT_EQ(bus.Codes(), (std::vector<int32_t>{13612, 258, 254}));
    EXPECT_EQ(bus.selectedIndex, 3);
    // The source day carries the date only.
    EXPECT_EQ(bus.sent.year, 2020);
    EXPECT_EQ(bus.sent.month, 4);
    EXPECT_EQ(bus.sent.day, 1);
    EXPECT_EQ(bus.sent.imageCount, 0);
    EXPECT_EQ(bus.sent.cacheRowId, 0);
    EXPECT_EQ(view->GetSelectedIndex(), 3);
    const int32_t x3 = 1 + 3 * 20;
    EXPECT_NE(view->PixelAt(x3 + 8, Y0() + 24), kEmptyBar);   // filled in the highlight colour

    // Beyond the last day: the selection goes, nothing is sent.
    view->OnLButtonDown(0, At(12));
    Settle();
    EXPECT_EQ(view->GetSelectedIndex(), -1);
    EXPECT_EQ(bus.Codes().size(), 3u);
}

// A click that comes while the worker holds the day list (longer than a mouse handler would
// wait for it) still chooses the day it hit at the scroll position it came at.
TEST_F(TimelineTest, ClickWhileTheDayListIsBusyIsNotLost)
{
    Make(400);
    Show(Monthly(50));
    BusLog bus;
    view->OnMouseWheel(MAKEWPARAM(MK_CONTROL, WORD(int16_t(-120))), MAKELPARAM(50, 50));   // to column 10
    Settle();
    ASSERT_EQ(view->GetScrollPosition(), 10);
    {
        DayListHeld held;
        ASSERT_TRUE(held.IsHeld());
        view->OnLButtonDown(0, At(3));   // day 13, February 2021
        // Scrolled on before the worker comes to the click: it still means day 13.
        view->OnMouseWheel(MAKEWPARAM(MK_CONTROL, WORD(int16_t(-120))), MAKELPARAM(50, 50));
        EXPECT_EQ(view->GetScrollPosition(), 20);
    }
    Settle();
    EXPECT_EQ(bus.Codes(), (std::vector<int32_t>{13612, 258, 254}));
    EXPECT_EQ(bus.selectedIndex, 13);
    EXPECT_EQ(bus.sent.year, 2021);
    EXPECT_EQ(bus.sent.month, 2);
    EXPECT_EQ(bus.sent.day, 1);
    EXPECT_EQ(view->GetSelectedIndex(), 13);
    DateSortDay d{};
    ASSERT_TRUE(view->GetDay(13, &d));
    EXPECT_EQ(d.selected, 1);
}

// A busy click never has another day sent than the one it hit, nor half of its work done.
TEST_F(TimelineTest, BusyClickSendsNoOtherDayThanTheOneItHit)
{
    Make(400);
    Show(Monthly(20));
    BusLog bus;
    {
        // A refill's list comes before the worker gets to the click: the day hit went with the
        // old list, and the day at its place in the new one is not sent for it.
        DayListHeld held;
        ASSERT_TRUE(held.IsHeld());
        std::vector<DateSortDay> refilled = Monthly(20);
        for (DateSortDay& day : refilled) day.year += 10;
        view->SetDays(ListOf(refilled));
        view->OnLButtonDown(0, At(3));
    }
    Settle();
    DateSortDay d{};
    ASSERT_TRUE(view->GetDay(3, &d));
    EXPECT_EQ(d.year, 2030);
    EXPECT_EQ(d.selected, 0);
    EXPECT_EQ(view->GetSelectedIndex(), -1);
    EXPECT_EQ(bus.Codes(), (std::vector<int32_t>{13612, 258}));
    {
        // A queue that is full refuses the click before anyone is told of it. The view then
        // closes with its list still held, so that the queued renders are never run.
        DayListHeld held;
        ASSERT_TRUE(held.IsHeld());
        for (int32_t i = 0; i < CTimelineDateView::kQueueSize; ++i)   // renders: wheeled back at the start
            view->OnMouseWheel(MAKEWPARAM(0, WORD(int16_t(120))), MAKELPARAM(50, 50));
        view->OnLButtonDown(0, At(4));
        g_controler->RemoveListener(view.get());
        view.reset();
    }
    EXPECT_EQ(bus.Codes(), (std::vector<int32_t>{13612, 258}));
}

TEST_F(TimelineTest, DateListSelectionScrollsAndSelects)
{
    Make(400);
    Show(Monthly(50));
    g_controler->Send(bus::kSelectInTimeline, 40, 0, 0);
    Settle();
    EXPECT_EQ(view->GetSelectedIndex(), 40);
    EXPECT_EQ(view->GetScrollPosition(), 30);   // 50 days - 20 visible
    EXPECT_EQ(view->GetScrollBar()->GetPosition()->Get(), 30);
    g_controler->Send(bus::kSelectInTimeline, 5, 0, 0);
    Settle();
    EXPECT_EQ(view->GetScrollPosition(), 5);
    DateSortDay d{};
    ASSERT_TRUE(view->GetDay(40, &d));
    EXPECT_EQ(d.selected, 0);
    // An index without a day changes nothing but the clamp.
    g_controler->Send(bus::kSelectInTimeline, 99, 0, 0);
    Settle();
    EXPECT_EQ(view->GetSelectedIndex(), -1);
    EXPECT_EQ(view->GetScrollPosition(), 30);
}

TEST_F(TimelineTest, WheelScrollsByOneOrMoreWithShiftAndCtrl)
{
    Make(400);
    Show(Monthly(100));
    struct Case {
        WPARAM keys;
        int delta;
        int32_t expected;
    };
    const Case cases[] = {
        {0, -120, 1},                // forward one column
        {MK_SHIFT, -120, 31},        // 1 + 29
        {MK_CONTROL, -120, 41},      // 1 + 9
        {MK_SHIFT, 120, 11},         // back 1 + 29
        {MK_SHIFT, 120, 0},          // clamped at the first day
    };
    for (const Case& c : cases) {
        view->OnMouseWheel(MAKEWPARAM(c.keys, WORD(int16_t(c.delta))), MAKELPARAM(50, 50));
        Settle();
        EXPECT_EQ(view->GetScrollPosition(), c.expected) << c.keys << " " << c.delta;
    }
}

TEST_F(TimelineTest, CollapseHidesTheScrollBar)
{
    Make(400);
    ASSERT_NE(view->GetToggle(), nullptr);
    view->HandleMessage(CTimelineDateView::kToggleId, 0, 0, 0);
    EXPECT_TRUE(view->IsShrunk());
    EXPECT_EQ(view->GetHeight(), 26);
    EXPECT_FALSE(view->GetScrollBar()->IsShown());
    view->HandleMessage(CTimelineDateView::kToggleId, 1, 0, 0);
    EXPECT_FALSE(view->IsShrunk());
    EXPECT_EQ(view->GetHeight(), 76);
    EXPECT_TRUE(view->GetScrollBar()->IsShown());
}

// The date list hands over its days after a refill and a count it learns on a click.
TEST_F(TimelineTest, FollowsTheDateList)
{
    Make(400);
    for (const char* datum : {"2019:07:01 10:00:00", "2019:07:01 11:00:00", "2020:01:02 09:00:00"})
        app.Sql("update exifiptc set datum=? where files_id=?",
                {datum, app.AddImage(1, std::string("/media/f1/") + datum + ".jpg", "cam", "")});
    auto* dates = new USwitchableDatumSortView(&app, USwitchableDatumSortView::kViewId, 0, 0, 300, 400, 0, true);
    dates->CreateTitleControls(true);
    g_controler->AddListener(dates);
    dates->SetTimeline(view.get());
    dates->StartRefill();
    ASSERT_TRUE(WaitFor([&] { return !dates->IsRefilling() && view->GetDayCount() == 2; }));
    Settle();
    DateSortDay d{};
    ASSERT_TRUE(view->GetDay(0, &d));
    EXPECT_EQ(d.year, 2019);
    EXPECT_EQ(d.imageCount, -1);

    {
        BusLog bus;   // takes the 254 of the date list
        auto* first = static_cast<DateSortDay*>(dates->GetList()->GetAdapter()->GetRow(0));
        dates->SelectDay(first, false);
    }
    Settle();
    EXPECT_EQ(view->GetSelectedIndex(), 0);   // 280
    ASSERT_TRUE(view->GetDay(0, &d));
    EXPECT_EQ(d.imageCount, 2);
    EXPECT_EQ(DrawnBarHeight(0), 5);

    g_controler->RemoveListener(dates);
    delete dates;
}

// The caption bar, the filter button and the scroll bar are windows of their own over the
// strip: the worker's pictures after a selection and a scroll reach the screen around them,
// never over them.
TEST_F(TimelineTest, CaptionButtonAndScrollBarStayOverTheStrip)
{
    // As at the program's start: the view is made in the hidden main window, whose picture is
    // taken before it is shown (the window layer does so before it maps a window on a display).
    ShowWindow(app.GetMainWindow(), SW_HIDE);
    Make(400);
    view->Subclass(view.get());   // paints itself, as the application has it
    platform::WindowHostWidget(app.GetMainWindow())->grab();
    ShowWindow(app.GetMainWindow(), SW_SHOW);
    Show(Monthly(40));
    struct Part {
        const char* what;
        HWND hwnd;
        int x, y;
    };
    const Part parts[] = {
        {"caption bar", view->GetTitleBar()->GetHwnd(), 5, 5},
        {"filter button", view->GetToggle()->GetHwnd(), 10, 10},
        {"scroll bar", view->GetScrollBar()->GetHwnd(), 200, 3},
    };
    const auto shownOnScreen = [&](const Part& part) {
        const COLORREF own = Drawn(part.hwnd, part.x, part.y);
        return own != CLR_INVALID && wintest::OnScreen(part.hwnd, part.x, part.y) == own;
    };
    for (const Part& part : parts) ASSERT_TRUE(WaitFor([&] { return shownOnScreen(part); })) << part.what;
    ASSERT_NE(Drawn(view->GetTitleBar()->GetHwnd(), 5, 5), kBackground);
    ASSERT_NE(Drawn(view->GetScrollBar()->GetHwnd(), 200, 3), kBackground);

    struct Step {
        const char* what;
        std::function<void()> act;
        int32_t selectedColumn;
    };
    const Step steps[] = {
        {"the date list selects day 5", [&] { g_controler->Send(bus::kSelectInTimeline, 5, 0, 0); }, 0},
        {"wheel back by one column", [&] { view->OnMouseWheel(MAKEWPARAM(0, WORD(int16_t(120))), MAKELPARAM(50, 50)); }, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        Settle();
        // The strip's new picture is on the screen: the selected day's bar where it now is.
        const int32_t x = 1 + step.selectedColumn * CTimelineDateView::kColumnWidth + 8;
        const COLORREF bar = view->PixelAt(x, Y0() + 24);
        ASSERT_NE(bar, kEmptyBar);
        ASSERT_TRUE(WaitFor([&] { return wintest::OnScreen(view->GetHwnd(), x, Y0() + 24) == bar; }));
        for (const Part& part : parts) EXPECT_TRUE(shownOnScreen(part)) << part.what;
    }
}
