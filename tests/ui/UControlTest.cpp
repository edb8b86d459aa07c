// The control base: geometry and hit test, child tables, owner-draw requests, the window
// procedure's routing and the clip region.
#include "UiTestEnv.h"

#include "core/CRectangle.h"
#include "platform/Controls.h"
#include "ui/UControl.h"
#include "ui/UDialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using uitest::Environment;

namespace {

// A control that counts what reaches it and paints when told to.
class ProbeControl : public UControl
{
public:
    using UControl::UControl;
    bool DrawItem(HDC) override
    {
        ++drawn;
        return true;
    }
    bool OnPaint(HWND, PAINTSTRUCT*) override
    {
        ++painted;
        return paintAnswer;
    }
    bool OnLButtonDown(WPARAM, LPARAM) override
    {
        ++downs;
        return true;
    }
    void SetWantsDrawItem(bool value) { drawItem = value; }
    int drawn = 0;
    int painted = 0;
    int downs = 0;
    bool paintAnswer = true;
};

TEST(ControlBase, HitTestHoldsEveryEdgeAndNothingBeyond)
{
    UControl control(nullptr, static_cast<HWND>(nullptr), 5, 100, 50, 80, 20, 0, false);
    struct Case {
        int x, y;
        bool holds;
    } cases[] = {{100, 50, true}, {180, 70, true}, {140, 60, true}, {181, 70, false},
                 {180, 71, false}, {99, 50, false}, {100, 49, false}};
    for (const Case& c : cases) EXPECT_EQ(control.HitTest(c.x, c.y), c.holds) << c.x << "," << c.y;
}

TEST(ControlBase, SizeBeforeCreationChangesNothingAndCreationKeepsTheGeometry)
{
    Environment env;
    UControl control(nullptr, env.mainWindow, 7, 10, 20, 80, 30, 0, false);
    control.SetSize(300, 300);
    // Asking the width before creation measures the parent, which must not become the size.
    EXPECT_GT(control.GetWidth(), 80);
    RECT kept{};
    control.GetRect(&kept);
    EXPECT_EQ(kept.right - kept.left, 80);
    ASSERT_TRUE(control.Create());
    EXPECT_EQ(GetParent(control.GetHwnd()), env.mainWindow);
    EXPECT_EQ(GetDlgCtrlID(control.GetHwnd()), 7);
    EXPECT_EQ(control.GetWidth(), 80);
    EXPECT_EQ(control.GetHeight(), 30);
    control.MoveTo(40, 50);
    RECT window{};
    GetWindowRect(control.GetHwnd(), &window);
    MapWindowPoints(nullptr, env.mainWindow, reinterpret_cast<POINT*>(&window), 2);
    EXPECT_EQ(window.left, 40);
    EXPECT_EQ(window.top, 50);
}

TEST(ControlBase, ChildTablesRefuseWhenFullAndNeverReuseClearedEntries)
{
    Environment env;
    std::vector<std::unique_ptr<UControl>> controls;
    for (int i = 0; i < 260; ++i)
        controls.push_back(std::make_unique<UControl>(nullptr, static_cast<HWND>(nullptr), i, 0, 0, 1, 1, 0, false));

    UDialog dialog(nullptr, nullptr);
    for (int i = 0; i < 126; ++i) EXPECT_TRUE(dialog.AddChild(controls[size_t(i)].get())) << i;
    EXPECT_FALSE(dialog.AddChild(controls[126].get()));  // the 127th and 128th are kept, with false
    EXPECT_FALSE(dialog.AddChild(controls[127].get()));
    EXPECT_EQ(dialog.GetChildCount(), 128);
    EXPECT_FALSE(dialog.AddChild(controls[128].get()));  // the 129th changes nothing
    EXPECT_EQ(dialog.GetChildCount(), 128);
    EXPECT_EQ(dialog.GetChild(127), controls[127].get());
    EXPECT_TRUE(dialog.RemoveChild(controls[200].get()));  // not held: nothing changes
    EXPECT_TRUE(dialog.RemoveChild(controls[5].get()));
    EXPECT_EQ(dialog.GetChild(5), nullptr);
    EXPECT_EQ(dialog.GetChildCount(), 128);

    UControl parent(nullptr, static_cast<HWND>(nullptr), 1, 0, 0, 1, 1, 0, false);
    for (int i = 0; i < 254; ++i) ASSERT_TRUE(parent.AddChild(controls[size_t(i)].get()));
    EXPECT_FALSE(parent.AddChild(controls[254].get()));
    EXPECT_FALSE(parent.AddChild(controls[255].get()));
    EXPECT_FALSE(parent.AddChild(controls[256].get()));
    EXPECT_EQ(parent.GetChildCount(), 256);
}

TEST(ControlBase, OwnerDrawGoesToTheFirstMatchingChildOnlyForWholeDraws)
{
    Environment env;
    UControl parent(nullptr, env.mainWindow, 1, 0, 0, 100, 100, 0, true);
    ProbeControl skipped(&parent, 9, 0, 0, 10, 10, 0, false);
    ProbeControl first(&parent, 9, 0, 0, 10, 10, 0, false);
    ProbeControl second(&parent, 9, 0, 0, 10, 10, 0, false);
    skipped.SetWantsDrawItem(false);
    parent.AddChild(&skipped);
    parent.AddChild(&first);
    parent.AddChild(&second);
    DRAWITEMSTRUCT item{};
    item.CtlID = 9;
    for (UINT action : {ODA_SELECT, ODA_FOCUS}) {
        item.itemAction = action;
        EXPECT_EQ(parent.OnDrawItem(WM_DRAWITEM, 9, reinterpret_cast<LPARAM>(&item)), 0);
    }
    item.itemAction = ODA_DRAWENTIRE;
    EXPECT_EQ(parent.OnDrawItem(WM_DRAWITEM, 9, reinterpret_cast<LPARAM>(&item)), 1);
    EXPECT_EQ(skipped.drawn, 0);
    EXPECT_EQ(first.drawn, 1);
    EXPECT_EQ(second.drawn, 0);
    item.CtlID = 10;
    EXPECT_EQ(parent.OnDrawItem(WM_DRAWITEM, 10, reinterpret_cast<LPARAM>(&item)), 0);
}

TEST(ControlBase, OwnerDrawOfChildrenSharingAnIdGoesToTheWindowThatAsks)
{
    // Labels all carry the id -1: each must draw its own text, not the first one's.
    Environment env;
    UControl parent(nullptr, env.mainWindow, 1, 0, 0, 100, 100, 0, true);
    ProbeControl first(nullptr, parent.GetHwnd(), -1, 0, 0, 10, 10, 0, true);
    ProbeControl second(nullptr, parent.GetHwnd(), -1, 0, 20, 10, 10, 0, true);
    parent.AddChild(&first);
    parent.AddChild(&second);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = UINT(-1);
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = second.GetHwnd();
    EXPECT_EQ(parent.OnDrawItem(WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item)), 1);
    EXPECT_EQ(first.drawn, 0);
    EXPECT_EQ(second.drawn, 1);
    // The system's own button drawing sends the same request when the label does not paint.
    second.paintAnswer = false;
    first.paintAnswer = false;
    parent.Subclass(&parent);
    InvalidateRect(first.GetHwnd(), nullptr, FALSE);
    UpdateWindow(first.GetHwnd());
    EXPECT_EQ(first.drawn, 1);
    EXPECT_EQ(second.drawn, 1);
}

TEST(ControlBase, WindowProcedureRoutesToTheObjectAndPassesUnhandledMessagesOn)
{
    Environment env;
    ProbeControl control(nullptr, env.mainWindow, 3, 0, 0, 40, 20, 0, true);
    SendMessageA(control.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_EQ(control.downs, 0);  // not subclassed yet
    control.Subclass(&control);
    control.Subclass(&control);  // a second time must not make the procedure call itself
    EXPECT_NE(UControl::GetSavedButtonProc(), &ControlWindowProc);
    SendMessageA(control.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_EQ(control.downs, 1);
    // WM_SIZE keeps the new size and goes on to the button procedure.
    control.SetSize(60, 25);
    EXPECT_EQ(control.GetWidth(), 60);
    // Colour messages answer the control's 0x444444 brush.
    HDC dc = GetDC(control.GetHwnd());
    EXPECT_EQ(SendMessageA(control.GetHwnd(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), 0),
              reinterpret_cast<LRESULT>(control.GetBackgroundBrush()));
    EXPECT_EQ(GetTextColor(dc), COLORREF(0xF0F0F0));
    ReleaseDC(control.GetHwnd(), dc);
    // A paint that the control handles is the only paint: the system's button drawing would
    // ask the parent through WM_DRAWITEM.
    InvalidateRect(control.GetHwnd(), nullptr, FALSE);
    UpdateWindow(control.GetHwnd());
    EXPECT_EQ(control.painted, 1);
}

TEST(ControlBase, ControlsThatDoNotPaintAreDrawnByTheirDialogThroughOwnerDraw)
{
    Environment env;
    UDialog dialog(nullptr, env.mainWindow);
    UDialog::SetCurrentDialog(&dialog);
    ASSERT_EQ(dialog.Run(2000, false), 1);
    dialog.Show(true);
    ProbeControl control(&dialog, 21, 10, 10, 40, 20, 0, true);
    control.Subclass(&control);
    dialog.AddChild(&control);
    control.paintAnswer = false;  // the system's button drawing asks the dialog
    InvalidateRect(control.GetHwnd(), nullptr, FALSE);
    UpdateWindow(control.GetHwnd());
    EXPECT_EQ(control.painted, 1);
    EXPECT_EQ(control.drawn, 1);
    control.paintAnswer = true;
    InvalidateRect(control.GetHwnd(), nullptr, FALSE);
    UpdateWindow(control.GetHwnd());
    EXPECT_EQ(control.painted, 2);
    EXPECT_EQ(control.drawn, 1);
    DestroyWindow(dialog.GetHwnd());
}

TEST(ControlBase, TooltipsCarryTheControlsColoursAndDelays)
{
    Environment env;
    UControl control(nullptr, env.mainWindow, 3, 0, 0, 40, 20, 0, true);
    static const char kText[] = "Shows the folder";
    control.AddTooltip(kText, 250, nullptr);
    HWND tip = FindWindowA("tooltips_class32", nullptr);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageA(tip, TTM_GETTIPBKCOLOR, 0, 0), 0x414141);
    EXPECT_EQ(SendMessageA(tip, TTM_GETTIPTEXTCOLOR, 0, 0), 0xD7D7D7);
    EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 1);
    EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 10000);
    EXPECT_EQ(SendMessageA(tip, TTM_GETMAXTIPWIDTH, 0, 0), 250);
}

// A child that notes, as it goes, whether its parent's window still stood and in which turn.
class WatchedChild : public UControl
{
public:
    WatchedChild(HWND parent, int32_t id, std::vector<int32_t>* gone, HWND* parentWindow)
        : UControl(nullptr, parent, id, 0, 0, 10, 10, 0, true), gone(gone), parentWindow(parentWindow)
    {
    }
    ~WatchedChild() override
    {
        gone->push_back(GetId());
        parentStood.push_back(IsWindow(*parentWindow) != FALSE);
    }
    bool HandleMessage(int32_t, BusWord, BusWord, BusWord) override
    {
        ++heard;
        return false;
    }
    static inline std::vector<bool> parentStood;
    std::vector<int32_t>* gone;
    HWND* parentWindow;
    int heard = 0;
};

TEST(ControlBase, AdoptedChildrenLeaveTheBusAndGoBeforeTheirParentsWindowOrWhenAsked)
{
    Environment env;
    std::vector<int32_t> gone;
    WatchedChild::parentStood.clear();
    HWND parentWindow = nullptr;
    {
        auto parent = std::make_unique<UControl>(nullptr, env.mainWindow, 1, 0, 0, 100, 100, 0, true);
        parentWindow = parent->GetHwnd();
        WatchedChild* children[3];
        for (int32_t i = 0; i < 3; ++i) {
            children[i] = new WatchedChild(parentWindow, 10 + i, &gone, &parentWindow);
            g_controler->AddListener(children[i]);
            g_controler->AddTimerClient(children[i]);
            parent->AdoptChild(children[i]);
        }
        parent->AdoptChild(children[0]);   // adopted once, listed once
        EXPECT_EQ(parent->GetChildCount(), 3);

        // One child goes on its own: out of the table and off the bus.
        parent->DeleteChild(children[1]);
        EXPECT_EQ(gone, (std::vector<int32_t>{11}));
        EXPECT_EQ(parent->GetChild(1), nullptr);
        g_controler->Send(900, 0, 0, 0);
        EXPECT_EQ(children[0]->heard, 1);

        UControl stranger(nullptr, static_cast<HWND>(nullptr), 5, 0, 0, 1, 1, 0, false);
        parent->AddChild(&stranger);
        parent->DeleteChild(&stranger);   // listed but not adopted: stays
        EXPECT_EQ(parent->GetChild(3), &stranger);
        parent->RemoveChild(&stranger);
    }
    // The rest went with the parent, the last adopted first, while its window still stood.
    EXPECT_EQ(gone, (std::vector<int32_t>{11, 12, 10}));
    EXPECT_EQ(WatchedChild::parentStood, (std::vector<bool>{true, true, true}));
    // Nothing deleted is still on the bus (the address checker would see a call into it).
    g_controler->Send(900, 0, 0, 0);
    g_controler->TickTimerClients();
}

// A dialog that takes controls over the way the batch dialogs do.
class OwningDialog : public UDialog
{
public:
    using UDialog::UDialog;
    using UDialog::TakeOver;
};

TEST(ControlBase, ADialogDeletesWhatItAdoptedOrTookOverWithoutListingIt)
{
    Environment env;
    std::vector<int32_t> gone;
    WatchedChild::parentStood.clear();
    HWND noWindow = nullptr;
    {
        OwningDialog dialog(nullptr, env.mainWindow);
        auto* listed = new WatchedChild(env.mainWindow, 20, &gone, &noWindow);
        auto* unlisted = new WatchedChild(env.mainWindow, 21, &gone, &noWindow);
        dialog.AdoptChild(listed);
        dialog.TakeOver(unlisted);
        EXPECT_EQ(dialog.GetChildCount(), 1);
        dialog.DeleteChild(unlisted);
        EXPECT_EQ(gone, (std::vector<int32_t>{21}));
    }
    EXPECT_EQ(gone, (std::vector<int32_t>{21, 20}));
}

TEST(ControlBase, ClipRegionComesAndGoesAndNullAreasAreIgnored)
{
    Environment env;
    UControl control(nullptr, env.mainWindow, 3, 0, 0, 40, 20, 0, true);
    HDC dc = GetDC(control.GetHwnd());
    auto* rect = new CRectangle(2, 2, 10, 10);
    control.SetClipRect(dc, rect);
    RECT box{};
    EXPECT_NE(GetClipBox(dc, &box), NULLREGION);
    EXPECT_EQ(box.right, 10);
    delete rect;  // the rectangle stays the caller's
    control.ResetClip(dc);
    GetClipBox(dc, &box);
    EXPECT_EQ(box.right, 40);  // the whole client area again
    ReleaseDC(control.GetHwnd(), dc);
    control.InvalidateArea(nullptr);
    control.InvalidateArea(new CRectangle(0, 0, 5, 5));  // taken over (the leak check sees it)
    UControl uncreated(nullptr, static_cast<HWND>(nullptr), 4, 0, 0, 1, 1, 0, false);
    uncreated.InvalidateArea(new CRectangle(0, 0, 5, 5));
}

}  // namespace
