// The date picker (opening the calendar over what lies below the field, picking, month and year arrows, quick
// clicks, typed digits and Up/Down, closing, the grid limited to the month's days) and the
// state icon.
#include "SkinTestCanvas.h"
#include "UiTestEnv.h"

#include "ui/CSkinBitmap.h"
#include "ui/UDatePicker.h"
#include "ui/UStateIcon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using uitest::Environment;
using uitest::Recorder;

namespace {

struct PickerFixture {
    Environment env;
    Recorder recorder;
    UDatePicker picker{nullptr, env.mainWindow, 60, 10, 10, 170, 26};
    PickerFixture()
    {
        picker.Subclass(&picker);
        picker.SetListener(&recorder);
        picker.SetOpenSize(170, 125);
    }
    void Down(int x, int y) { SendMessageA(picker.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
    void Up(int x, int y) { SendMessageA(picker.GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
    void Key(int key) { SendMessageA(picker.GetHwnd(), WM_KEYDOWN, WPARAM(key), 0); }
    void Type(const char* digits)
    {
        for (const char* c = digits; *c; ++c) SendMessageA(picker.GetHwnd(), WM_CHAR, WPARAM(*c), 0);
    }
    void Open()
    {
        Down(20, 10);
        Up(20, 10);
    }
    void Date(int* year, int* month, int* day) { picker.GetDate(year, month, day); }
};

TEST(DatePicker, MonthLengths)
{
    struct Case {
        int year, month, days;
    } cases[] = {{2013, 2, 28}, {2012, 2, 29}, {1900, 2, 28}, {2000, 2, 29}, {2013, 4, 30},
                 {2013, 11, 30}, {2013, 12, 31}, {2013, 1, 31}};
    for (const Case& c : cases) EXPECT_EQ(UDatePicker::DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

TEST(DatePicker, GridHitTestKeepsToTheMonth)
{
    PickerFixture f;
    f.picker.SetDate(2013, 1, 1, 1);
    struct Case {
        int x, y, day;
    } cases[] = {
        {13, 45, 1},     // first cell
        {25, 45, 1},     // on the border: the cell on the left
        {26, 45, 2},
        {13, 55, 1},     // on the border between rows: the cell above
        {13, 56, 8},
        {100, 110, 31},  // an empty cell after day 31
        {100, 120, 0},   // below the grid
        {170, 45, 0},    // right of the grid (the last column ends at 169)
    };
    for (const Case& c : cases) EXPECT_EQ(f.picker.HitTestDay(c.x, c.y), c.day) << c.x << "," << c.y;
    f.picker.SetDate(2013, 2, 1, 1);
    EXPECT_EQ(f.picker.HitTestDay(60, 110), 28);   // where 31 would be: February ends at 28
    f.picker.SetDate(2012, 2, 1, 1);
    EXPECT_EQ(f.picker.HitTestDay(60, 110), 29);
    f.picker.HitTestDay(60, 10);
    EXPECT_TRUE(f.picker.IsMonthZone());
    f.picker.HitTestDay(120, 10);
    EXPECT_TRUE(f.picker.IsYearZone());
}

TEST(DatePicker, OpensPicksAndClosesWithNotifications)
{
    PickerFixture f;
    f.picker.SetDate(2013, 5, 10, 10);
    f.Open();
    EXPECT_EQ(f.picker.GetState(), UDatePicker::kOpen);
    // The field grows to its open size, over what lies below it.
    EXPECT_EQ(f.picker.GetWidth(), 170);
    EXPECT_EQ(f.picker.GetHeight(), 125);
    ASSERT_EQ(f.recorder.reports.size(), 1u);
    EXPECT_EQ(f.recorder.reports[0], (Recorder::Report{60, UDatePicker::kOpened, 0, reinterpret_cast<BusWord>(&f.picker)}));

    f.Down(60, 76);   // row 2, column 3: day 17
    int year = 0, month = 0, day = 0;
    f.Date(&year, &month, &day);
    EXPECT_EQ(day, 17);
    EXPECT_EQ(f.picker.GetSelectedDay(), 17);
    EXPECT_EQ(f.picker.GetState(), UDatePicker::kOpen);   // picking does not close
    EXPECT_EQ(f.recorder.reports.size(), 1u);

    f.Down(400, 400);   // outside
    EXPECT_EQ(f.picker.GetState(), UDatePicker::kClosedState);
    EXPECT_EQ(f.picker.GetWidth(), UDatePicker::kClosedWidth);
    EXPECT_EQ(f.picker.GetHeight(), 26);
    ASSERT_EQ(f.recorder.reports.size(), 2u);
    EXPECT_EQ(f.recorder.reports[1].a, UDatePicker::kClosed);

    f.Open();
    f.Down(-5, 40);   // left of the calendar, seen through the capture
    EXPECT_EQ(f.picker.GetState(), UDatePicker::kClosedState);
    EXPECT_EQ(f.recorder.reports.back().a, UDatePicker::kClosed);
}

TEST(DatePicker, ArrowsChangeMonthAndYearAndKeepTheDayInTheMonth)
{
    PickerFixture f;
    f.Open();
    struct Case {
        int startYear, startMonth, startDay;
        int x, y;   // the arrow
        int year, month, day;
    } cases[] = {
        {2013, 12, 5, 96, 6, 2014, 1, 5},     // month up wraps into the next year
        {1970, 1, 5, 96, 18, 1970, 12, 5},    // month down stays at 1970
        {1970, 6, 5, 160, 18, 1970, 6, 5},    // year down stops at 1970
        {2013, 6, 5, 160, 6, 2014, 6, 5},     // year up
        {2013, 1, 31, 96, 6, 2013, 2, 28},    // never 31 February
        {2012, 3, 31, 96, 18, 2012, 2, 29},
        {2012, 2, 29, 160, 6, 2013, 2, 28},   // leap day, one year on
    };
    for (const Case& c : cases) {
        f.picker.SetDate(c.startYear, c.startMonth, c.startDay, c.startDay);
        f.Down(c.x, c.y);
        int year = 0, month = 0, day = 0;
        f.Date(&year, &month, &day);
        EXPECT_EQ(year, c.year) << c.startYear << "-" << c.startMonth;
        EXPECT_EQ(month, c.month) << c.startYear << "-" << c.startMonth;
        EXPECT_EQ(day, c.day) << c.startYear << "-" << c.startMonth;
        EXPECT_EQ(f.picker.GetSelectedDay(), c.day);
    }
    EXPECT_EQ(f.picker.GetState(), UDatePicker::kOpen);
}

// Whether a cell of the open calendar shows anything but its fill (a day number).
bool CellHasInk(const TestCanvas& canvas, int row, int column)
{
    const int left = 1 + (column - 1) * 24, top = 39 + row * 16;
    const COLORREF fill = canvas.At(left + 2, top + 2);
    for (int y = top + 1; y < top + 15; ++y)
        for (int x = left + 1; x < left + 23; ++x)
            if (canvas.At(x, y) != fill) return true;
    return false;
}

TEST(DatePicker, GridShowsOnlyTheDaysOfTheMonth)
{
    PickerFixture f;
    f.Open();
    f.picker.SetDate(2013, 2, 1, 1);
    f.picker.Refresh();
    TestCanvas february(170, 125);
    f.picker.DrawItem(february.dc);
    EXPECT_TRUE(CellHasInk(february, 3, 7));    // 28
    EXPECT_FALSE(CellHasInk(february, 4, 1));   // no 29
    EXPECT_FALSE(CellHasInk(february, 4, 3));   // no 31

    f.picker.SetDate(2013, 1, 1, 1);
    f.picker.Refresh();
    TestCanvas january(170, 125);
    f.picker.DrawItem(january.dc);
    EXPECT_TRUE(CellHasInk(january, 4, 3));     // 31
    EXPECT_FALSE(CellHasInk(january, 4, 4));
    EXPECT_EQ(january.At(5, 41), 0x505050u);    // the selected day's fill
}

TEST(DatePicker, HeaderShowsTheSelectedDay)
{
    PickerFixture f;
    auto header = [&](int day, int selected) {
        f.picker.SetDate(2013, 5, day, selected);
        f.picker.Refresh();
        TestCanvas canvas(170, 26);
        f.picker.DrawItem(canvas.dc);
        std::vector<COLORREF> pixels;
        for (int y = 6; y < 20; ++y)
            for (int x = 10; x < 50; ++x) pixels.push_back(canvas.At(x, y));
        return pixels;
    };
    EXPECT_EQ(header(10, 3), header(12, 3));   // the day itself is not shown
    EXPECT_NE(header(10, 3), header(10, 4));
}

TEST(DatePicker, QuickClicksOnAnArrowAllCount)
{
    PickerFixture f;
    f.picker.SetDate(2000, 6, 5, 5);
    f.Open();
    // A person clicking fast gives down, up, double click, up, ...: every click steps.
    for (int i = 0; i < 9; ++i) {
        f.Down(160, 6);
        f.Up(160, 6);
        SendMessageA(f.picker.GetHwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(160, 6));
        f.Up(160, 6);
    }
    int year = 0, month = 0, day = 0;
    f.Date(&year, &month, &day);
    EXPECT_EQ(year, 2018);
    EXPECT_EQ(f.picker.GetState(), UDatePicker::kOpen);
}

TEST(DatePicker, TypedDigitsAndUpDownChangeThePartUnderTheCaret)
{
    struct Case {
        const char* what;
        int clickX;            // the header part clicked first (day 30, month 70, year 130)
        const char* digits;
        std::vector<int> keys;   // after the digits
        int year, month, day;
    } cases[] = {
        {"the year typed", 130, "2019", {}, 2019, 5, 10},
        {"day, month and year in a row", 30, "31122019", {}, 2019, 12, 31},
        {"a day typed before its month", 30, "3102", {}, 2013, 2, 28},
        {"a single digit month goes on to the year", 70, "71999", {}, 1999, 7, 10},
        {"BackSpace takes back a digit", 130, "2018", {}, 2018, 5, 10},
        {"Up steps the year", 130, "", {VK_UP, VK_UP}, 2015, 5, 10},
        {"Down steps the month across its start", 70, "", {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN}, 2013, 12, 10},
        {"Up steps the day, Right moves on to the month", 30, "", {VK_UP, VK_RIGHT, VK_UP}, 2013, 6, 11},
        {"a year before 1970 is not taken", 130, "1969", {}, 2013, 5, 10},
        {"the year never steps below 1970", 130, "1970", {VK_DOWN}, 1970, 5, 10},
    };
    for (const Case& c : cases) {
        PickerFixture f;
        f.picker.SetDate(2013, 5, 10, 10);
        f.Down(c.clickX, 10);
        f.Up(c.clickX, 10);
        if (std::string(c.what) == "BackSpace takes back a digit") {
            f.Type("2019");   // complete: taken
            f.Type("201");
            f.Key(VK_BACK);
            f.Type("18");
        } else {
            f.Type(c.digits);
        }
        for (int key : c.keys) f.Key(key);
        f.Key(VK_RETURN);   // closes the calendar and takes what was typed
        EXPECT_EQ(f.picker.GetState(), UDatePicker::kClosedState) << c.what;
        int year = 0, month = 0, day = 0;
        f.Date(&year, &month, &day);
        EXPECT_EQ(year, c.year) << c.what;
        EXPECT_EQ(month, c.month) << c.what;
        EXPECT_EQ(day, c.day) << c.what;
        EXPECT_EQ(f.picker.GetSelectedDay(), c.day) << c.what;
    }
}

TEST(DatePicker, DisabledIgnoresTheMouse)
{
    PickerFixture f;
    f.picker.Enable(false);
    f.Open();
    EXPECT_EQ(f.picker.GetState(), UDatePicker::kClosedState);
    EXPECT_TRUE(f.recorder.reports.empty());
}

TEST(StateIcon, ShowsTheHalfOfItsStateAndIgnoresClicks)
{
    Environment env;
    // The check box skin holds two 11 x 11 states, the off one above.
    UStateIcon icon(nullptr, env.mainWindow, 61, 0, 0, 11, 11, new CSkinBitmap(nullptr, 9010, 0, true), false);
    icon.Subclass(&icon);
    TestCanvas off(11, 11), on(11, 11);
    icon.DrawItem(off.dc);
    uitest::Click(icon.GetHwnd());
    EXPECT_FALSE(icon.IsOn());
    icon.SetOn(true);
    EXPECT_TRUE(icon.IsOn());
    icon.DrawItem(on.dc);
    bool differs = false;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x) differs = differs || off.At(x, y) != on.At(x, y);
    EXPECT_TRUE(differs);
}

}  // namespace
