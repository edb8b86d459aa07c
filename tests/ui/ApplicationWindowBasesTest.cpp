// What the application base does with the control and dialog bases: wheel messages reach the
// view under the cursor, the refresh broadcast shows dialogs that asked for it, and views are
// made on the main window.
#include "ui/CApplicationBase.h"
#include "ui/UDialog.h"
#include "ui/USwitchableView.h"

#include <gtest/gtest.h>

namespace {

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcA(hwnd, msg, wParam, lParam); }

// Gives each test an application with a visible main window; a child window does not count as
// visible while its parent is hidden. When a second test in the same process registers the class
// again, that call fails, but the first registration still serves.
struct Application : CApplicationBase {
    Application() : CApplicationBase(reinterpret_cast<HINSTANCE>(0x1000))
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = MainProc;
        wc.lpszClassName = "BasesTestMain";
        RegisterClassA(&wc);
        CreateMainWindow("BasesTestMain", 0, 0, 800, 600);
        Show(true);
    }
};

struct WheelView : USwitchableView {
    using USwitchableView::USwitchableView;
    bool OnMouseWheel(WPARAM wParam, LPARAM) override
    {
        // Keeping wParam shows which view got which message; returning true makes the routing
        // answer 1.
        wheels.push_back(int(wParam));
        return true;
    }
    std::vector<int> wheels;
};

TEST(ApplicationWindowBases, WheelGoesToTheShownViewUnderTheCursor)
{
    Application app;
    WheelView left(&app, 500, 0, 0, 400, 600, 0, true);
    WheelView right(&app, 502, 400, 0, 400, 600, 0, true);
    EXPECT_EQ(GetParent(left.GetHwnd()), app.GetMainWindow());
    EXPECT_EQ(left.GetInstance(), app.GetInstance());
    app.RegisterWheelTarget(&left);
    app.RegisterWheelTarget(&right);
    // Client x 600 lies in the right view, which covers 400 to 799. The cursor needs screen
    // coordinates, hence the conversion.
    POINT over{600, 300};
    ClientToScreen(app.GetMainWindow(), &over);
    SetCursorPos(over.x, over.y);
    EXPECT_EQ(app.RouteWheelToControl(app.GetMainWindow(), WM_MOUSEWHEEL, 120, 0), 1);
    // The cursor has not moved, but a hidden view is no target, and the message is not passed to
    // the left view instead.
    right.Hide();
    EXPECT_EQ(app.RouteWheelToControl(app.GetMainWindow(), WM_MOUSEWHEEL, 240, 0), 0);
    EXPECT_TRUE(left.wheels.empty());
    EXPECT_EQ(right.wheels, (std::vector<int>{120}));
}

TEST(ApplicationWindowBases, RefreshShowsTheDialogsThatAskedForIt)
{
    Application app;
    UDialog asked(app.GetInstance(), app.GetMainWindow());
    UDialog quiet(app.GetInstance(), app.GetMainWindow());
    for (UDialog* dialog : {&asked, &quiet}) {
        UDialog::SetCurrentDialog(dialog);
        // Each dialog is made the current one just before its own Run. With false, Run returns
        // while the dialog still exists, so its handle can be used below.
        ASSERT_EQ(dialog->Run(2000, false), 1);
        app.RegisterObject(dialog);
    }
    asked.RequestShow(true);
    app.BroadcastRefresh(0);
    EXPECT_TRUE(IsWindowVisible(asked.GetHwnd()));
    EXPECT_FALSE(IsWindowVisible(quiet.GetHwnd()));
    DestroyWindow(asked.GetHwnd());
    DestroyWindow(quiet.GetHwnd());
}

}  // namespace
