// The scrolling column: its bars' ranges and pages follow the room and the content, the wheel
// over a control in the column moves it by the bar's step and no further than its end, a bar's
// new position moves it, and a larger room brings a scrolled column back within its range.
#include "UiTestEnv.h"

#include "core/CBoundedCounter.h"
#include "platform/Window.h"
#include "ui/UScrollBar.h"
#include "ui/UScrollColumn.h"

#include <gtest/gtest.h>

using uitest::Environment;

namespace {

// Where the column's inner window is in the room (negative when scrolled).
POINT InnerCorner(UScrollColumn& column)
{
    RECT r{};
    GetWindowRect(column.GetClientWindow()->GetHwnd(), &r);
    POINT p{r.left, r.top};
    ScreenToClient(column.GetHwnd(), &p);
    return p;
}

struct Column {
    Environment env;
    UScrollBar vertical{nullptr, env.mainWindow, 31, 300, 0, 6, 200, UScrollBar::kVertical, 0};
    UScrollBar horizontal{nullptr, env.mainWindow, 32, 0, 200, 300, 6, UScrollBar::kHorizontal, 0};
    UScrollColumn column{nullptr, env.mainWindow, 40, 0, 0, 300, 200, 0, true};
    // A control in the column, where a person's pointer would be.
    UControl field{nullptr, column.GetClientWindow()->GetHwnd(), 50, 10, 10, 100, 20, 0, true, 0};
    Column()
    {
        for (UControl* control : {static_cast<UControl*>(&vertical), static_cast<UControl*>(&horizontal),
                                  static_cast<UControl*>(&column), &field})
            control->Subclass(control);
        vertical.SetWheelStep(30);
        column.SetScrollBars(&vertical, &horizontal);
    }
    void Wheel(int notches)
    {
        for (int i = 0; i < std::abs(notches); ++i)
            SendMessageA(field.GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, notches < 0 ? -120 : 120), 0);
    }
};

TEST(ScrollColumn, RangesAndPagesFollowTheRoomAndTheContent)
{
    Column f;
    struct Case {
        int roomWidth, roomHeight, contentWidth, contentHeight;
        int verticalRange, verticalPage, horizontalRange, horizontalPage;
    } cases[] = {
        {300, 200, 300, 528, 328, 37, 0, 100},   // taller than the room
        {300, 600, 300, 528, 0, 100, 0, 100},    // fits: nothing to move
        {250, 200, 300, 1535, 1335, 13, 50, 83}, // taller and wider
        {300, 0, 300, 528, 528, 1, 0, 100},      // no room at all: the thumb keeps its least share
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.roomWidth << "x" << c.roomHeight << " / " << c.contentWidth << "x"
                                          << c.contentHeight);
        f.column.SetClientSize(c.contentWidth, c.contentHeight);
        f.column.SetSize(c.roomWidth, c.roomHeight);
        EXPECT_EQ(f.column.GetVerticalRange(), c.verticalRange);
        EXPECT_EQ(f.vertical.GetPosition()->GetUpper(), c.verticalRange);
        EXPECT_EQ(f.vertical.GetPage()->Get(), c.verticalPage);
        EXPECT_EQ(f.horizontal.GetPosition()->GetUpper(), c.horizontalRange);
        EXPECT_EQ(f.horizontal.GetPage()->Get(), c.horizontalPage);
        // The inner window holds the whole content and fills the room.
        EXPECT_EQ(f.column.GetClientWindow()->GetHeight(), std::max(c.contentHeight, c.roomHeight));
        EXPECT_EQ(f.column.GetClientWindow()->GetWidth(), std::max(c.contentWidth, c.roomWidth));
    }
}

TEST(ScrollColumn, TheWheelOverAControlInTheColumnMovesItToItsEndAndBack)
{
    Column f;
    f.column.SetClientSize(300, 290);
    f.column.SetSize(300, 200);   // 90 pixels to move
    f.Wheel(-2);
    EXPECT_EQ(f.column.GetTop(), 60);
    EXPECT_EQ(InnerCorner(f.column).y, -60);
    EXPECT_EQ(f.vertical.GetPosition()->Get(), 60);
    f.Wheel(-5);   // stops at the end
    EXPECT_EQ(f.column.GetTop(), 90);
    EXPECT_EQ(InnerCorner(f.column).y, -90);
    f.Wheel(1);
    EXPECT_EQ(InnerCorner(f.column).y, -60);
    f.Wheel(9);
    EXPECT_EQ(InnerCorner(f.column).y, 0);

    // A column that fits its room stays where it is.
    f.column.SetSize(300, 400);
    f.Wheel(-3);
    EXPECT_EQ(InnerCorner(f.column).y, 0);
}

TEST(ScrollColumn, BarPositionsMoveItAndALargerRoomKeepsItWithinItsRange)
{
    Column f;
    f.column.SetClientSize(400, 600);
    f.column.SetSize(300, 200);
    // A dragged thumb reports its position to the column, each bar its own axis.
    f.vertical.SetPosition(250);
    f.horizontal.SetPosition(70);
    EXPECT_EQ(InnerCorner(f.column).y, -250);
    EXPECT_EQ(InnerCorner(f.column).x, -70);
    // Another bar's report is not the column's.
    UScrollBar other(nullptr, f.env.mainWindow, 33, 0, 0, 6, 100, UScrollBar::kVertical, 0);
    EXPECT_FALSE(f.column.OnScrolled(UScrollBar::kVertical, 10, reinterpret_cast<BusWord>(&other)));
    EXPECT_EQ(InnerCorner(f.column).y, -250);

    // The room grows: 100 pixels left to move, and the column shows its last 500.
    f.column.SetSize(300, 500);
    EXPECT_EQ(f.column.GetTop(), 100);
    EXPECT_EQ(InnerCorner(f.column).y, -100);
    EXPECT_EQ(f.vertical.GetPosition()->Get(), 100);
    f.column.ScrollTo(-5);
    EXPECT_EQ(InnerCorner(f.column).y, 0);
    EXPECT_EQ(f.vertical.GetPosition()->Get(), 0);
}

}  // namespace
