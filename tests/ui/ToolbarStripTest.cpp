// The toolbar strip: buttons collected and handed to a toolbar inside a rebar band under the
// main window, whose commands reach the main window.
#include "WindowedApplication.h"

#include "core/CRectangle.h"
#include "platform/Controls.h"
#include "ui/CToolbarStrip.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Global because a window procedure has no object to write to; it outlives each test, so it has to
// be emptied between them.
std::vector<int> g_commands;

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND) g_commands.push_back(LOWORD(wParam));
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class StripApplication : public WindowedApplication
{
public:
    // The base constructor runs first, so anything recorded while it works is dropped as well.
    StripApplication() : WindowedApplication(MainProc, "ToolbarStripTestMain") { g_commands.clear(); }
};

TEST(ToolbarStrip, BuildsAToolbarInARebarThatSendsCommands)
{
    StripApplication app;
    CRectangle bounds(0, 0, 300, 40);
    CToolbarStrip strip(&app, &bounds, 700, 9000, 24);
    EXPECT_TRUE(strip.AddButton(CToolbarStrip::kButtonFlag, 0, 601, 0));
    EXPECT_TRUE(strip.AddButton(0, 0, 0, 0));   // a separator
    EXPECT_TRUE(strip.AddButton(CToolbarStrip::kButtonFlag | CToolbarStrip::kDisabledFlag, 1, 602, 0));
    ASSERT_TRUE(strip.Create());
    HWND toolbar = strip.GetToolbar();
    // GetWindow answers the outermost window of the strip, so the chain is toolbar, rebar, main
    // window.
    EXPECT_EQ(strip.GetWindow(), GetParent(toolbar));   // the rebar
    EXPECT_EQ(GetParent(strip.GetWindow()), app.GetMainWindow());
    EXPECT_EQ(SendMessageA(strip.GetWindow(), RB_GETBANDCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0), 3);
    EXPECT_TRUE(SendMessageA(toolbar, TB_ISBUTTONENABLED, 601, 0));
    EXPECT_FALSE(SendMessageA(toolbar, TB_ISBUTTONENABLED, 602, 0));
    // The point falls on the first button. SendMessageA returns after the toolbar has handled the
    // message, so the test needs no message loop before it reads g_commands.
    SendMessageA(toolbar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 5));
    SendMessageA(toolbar, WM_LBUTTONUP, 0, MAKELPARAM(10, 5));
    EXPECT_EQ(g_commands, std::vector<int>{601});
}

TEST(ToolbarStrip, HoldsAtMost128ButtonsAndStandsAloneOutsideARebar)
{
    StripApplication app;
    CToolbarStrip strip(&app, nullptr, 710, 9000, 24);
    for (int i = 0; i < 127; ++i) EXPECT_TRUE(strip.AddButton(CToolbarStrip::kButtonFlag, 0, 800 + i, 0));
    // False means that the table is now full, not that this button was lost. Only the count tells
    // the two refusals apart: it reaches 128 here and stays there.
    EXPECT_FALSE(strip.AddButton(CToolbarStrip::kButtonFlag, 0, 927, 0));   // the 128th: stored, no more room
    EXPECT_FALSE(strip.AddButton(CToolbarStrip::kButtonFlag, 0, 928, 0));   // the 129th: refused
    EXPECT_EQ(strip.GetButtonCount(), 128);
    // Chosen before Create, which then puts the toolbar directly under the main window, making
    // GetWindow and GetToolbar the same.
    strip.SetInRebar(false);
    ASSERT_TRUE(strip.Create());
    EXPECT_EQ(strip.GetWindow(), strip.GetToolbar());
    EXPECT_EQ(GetParent(strip.GetToolbar()), app.GetMainWindow());
    EXPECT_EQ(SendMessageA(strip.GetToolbar(), TB_BUTTONCOUNT, 0, 0), 128);

    // Without an application Create answers false.
    CToolbarStrip orphan(nullptr, nullptr, 720, 9000, 24);
    EXPECT_FALSE(orphan.Create());
}

}  // namespace
