// The big preview's drag bar at its right edge sets the width of the main window's middle
// column: at least 100, never at or beyond the room the application allows, and a change
// makes the application lay its columns out again (51).
#include "core/BusCodes.h"
#include "views/browse/preview/SwitchableBigPreviewImageView.h"

#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "platform/Window.h"
#include "ui/USplitter.h"
#include "views/support/ViewsTestApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using viewstest::Recorder;

class App : public viewstest::TestApp
{
public:
    App()
    {
        column.SetUpper(700);
        column.Set(300);
    }
    CBoundedCounter* GetContentColumnWidth() override { return &column; }
    CBoundedCounter column{0};
};

class BigPreviewSplitter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = std::make_unique<SwitchableBigPreviewImageView>(&app, app.mainWindow, 30120, 0, 0, 800, 600, 0, true);
        view->SetSize(800, 600);
        g_controler->AddListener(&bus);
    }
    void TearDown() override
    {
        g_controler->RemoveListener(&bus);
        view.reset();
    }
    // The screen point of the view's client point, packed as the drag bar reports it.
    BusWord ScreenPoint(int x, int y)
    {
        POINT p{x, y};
        ClientToScreen(view->GetHwnd(), &p);
        return BusWord((uint32_t(p.y) << 16) | (uint32_t(p.x) & 0xFFFF));
    }
    int LayOuts()
    {
        const auto codes = bus.Codes();
        return int(std::count(codes.begin(), codes.end(), bus::kRelayout));
    }

    App app;
    Recorder bus;
    std::unique_ptr<SwitchableBigPreviewImageView> view;
};

TEST_F(BigPreviewSplitter, SitsAtTheRightEdgeAndADragSetsTheMiddleColumn)
{
    USplitter* bar = view->GetSplitter();
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(794, bar->GetX());
    EXPECT_EQ(SwitchableBigPreviewImageView::kTitleHeight, bar->GetY());
    EXPECT_EQ(600 - 26, bar->GetHeight());
    view->SetSize(900, 500);
    EXPECT_EQ(894, bar->GetX());
    EXPECT_EQ(500 - 26, bar->GetHeight());

    // Pressed on the bar and dragged 500 pixels to the left: the column ends where the bar is.
    SendMessageA(bar->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 100));
    SendMessageA(bar->GetHwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(uint16_t(-500 + 3), 100));
    SendMessageA(bar->GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(uint16_t(-500 + 3), 100));
    EXPECT_EQ(894 - 500 + 3, app.column.Get());
    EXPECT_EQ(1, LayOuts());
}

TEST_F(BigPreviewSplitter, TheWidthKeepsItsLimits)
{
    struct Case {
        const char* what;
        int x;
        int width;
        int layOuts;
    };
    const Case cases[] = {
        {"a new width", 250, 250, 1},
        {"the same width again", 250, 250, 1},
        {"left of the 100-pixel mark", 40, 100, 2},
        {"left of the screen's origin", -30, 100, 2},
        {"at the room's limit", 700, 100, 2},
        {"beyond it", 750, 100, 2},
        {"just inside it", 699, 699, 3},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(view->HandleMessage(USplitter::kMoved, 0, ScreenPoint(c.x, 40), 0));
        EXPECT_EQ(c.width, app.column.Get()) << c.what;
        EXPECT_EQ(c.layOuts, LayOuts()) << c.what;
    }
}

}  // namespace
