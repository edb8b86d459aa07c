// The dialog base: binding windows to their objects (also when dialogs nest), dragging and
// keeping the dialog on screen, roll-up, translucency, list-view columns in the preferences
// and the message dialog on template 2005.
#include "UiTestEnv.h"

#include "core/CPointerArray.h"
#include "platform/Controls.h"
#include "platform/HostWidget.h"
#include "ui/UControl.h"
#include "ui/UDialog.h"
#include "ui/UButton.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogAlert.h"
#include "ui/UDialogControls.h"
#include "ui/UDialogListNotice.h"
#include "ui/ULabel.h"
#include "ui/UTextView.h"
#include "ui/UDialogMessage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include <map>
#include <vector>

using uitest::Environment;
using uitest::Script;

namespace {

// A dialog that records the calls that reach it.
class ProbeDialog : public UDialog
{
public:
    using UDialog::UDialog;
    // The base runs first, so a test's onInit hook finds the dialog already initialised. The hook
    // is optional; an empty one is skipped.
    void OnInitDialog(HWND window) override
    {
        UDialog::OnInitDialog(window);
        calls.push_back("init");
        if (onInit) onInit(window);
    }
    // Records the call and does not pass it on, so the base's own work at this point is skipped
    // for a probe.
    void OnDestroy() override { calls.push_back("destroy"); }
    int32_t OnKeyDown(UINT, WPARAM wParam, LPARAM) override
    {
        keys.push_back(int(wParam));
        return 0;
    }
    std::vector<std::string> calls;
    // Key codes in the order of arrival, kept apart from calls so that tests can compare each list
    // as a whole.
    std::vector<int> keys;
    std::function<void(HWND)> onInit;
};

// Asks the window system for the outer rectangle in screen coordinates instead of trusting what
// the dialog reports about itself.
POINT Position(HWND hwnd)
{
    RECT r{};
    GetWindowRect(hwnd, &r);
    return POINT{r.left, r.top};
}

// The hook notes whether Run had already returned when it was called. The expected order is init,
// then the hook inside the run, then destroy, with the value given to Close as the result.
TEST(DialogBase, ModalRunCallsInitBeforeReturningAndDestroyAtTheEnd)
{
    Environment env;
    ProbeDialog dialog(nullptr, env.mainWindow);
    bool returned = false;
    dialog.onInit = [&](HWND) { dialog.calls.push_back(returned ? "late" : "in-run"); };
    Script script({[&] {
        dialog.Close(42);
        return true;
    }});
    UDialog::SetCurrentDialog(&dialog);
    INT_PTR result = dialog.Run(2000, true);
    returned = true;
    EXPECT_EQ(result, 42);
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"init", "in-run", "destroy"}));
    // Run leaves no current dialog behind, so each further dialog has to be made current again
    // before its own Run.
    EXPECT_EQ(UDialog::GetCurrentDialog(), nullptr);
    EXPECT_TRUE(dialog.IsModal());
}

TEST(DialogBase, ModalDialogWithoutCurrentDialogGetsNoHandlerCalls)
{
    Environment env;
    ProbeDialog dialog(nullptr, env.mainWindow);
    // Without a current dialog nothing ties the new window to the object: no handler is called and
    // GetHwnd stays null, although the window itself opens and runs.
    UDialog::SetCurrentDialog(nullptr);
    Script script({[&] {
        // The object does not know its window here, so the window is found by its class. Returning
        // false tries again until it exists.
        HWND window = FindWindowA("#32770", nullptr);  // the system dialog class
        if (!window) return false;
        EXPECT_EQ(UDialog::FromWindow(window), nullptr);
        SendMessageA(window, WM_KEYDOWN, 'A', 0);
        // EndDialog is called on the window directly, as the object has no handle through which it
        // could close. Run still passes the 3 on.
        EndDialog(window, 3);
        return true;
    }});
    EXPECT_EQ(dialog.Run(2000, true), 3);
    EXPECT_TRUE(dialog.calls.empty());
    EXPECT_TRUE(dialog.keys.empty());
    EXPECT_EQ(dialog.GetHwnd(), nullptr);
}

// Differs from the modal case: Run binds the modeless window after making it. The initialisation
// has been missed by then, but later messages such as the destroy do reach the object.
TEST(DialogBase, ModelessDialogWithoutCurrentDialogIsNotInitialised)
{
    Environment env;
    ProbeDialog dialog(nullptr, env.mainWindow);
    UDialog::SetCurrentDialog(nullptr);
    ASSERT_EQ(dialog.Run(2000, false), 1);  // modeless: the window is made and bound by Run
    EXPECT_TRUE(dialog.calls.empty());
    DestroyWindow(dialog.GetHwnd());
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"destroy"}));
}

// The outer window keeps getting its own keys while the inner dialog is open and after it is gone.
// 'A' and 'C' belong to the outer one and 'B' to the inner one, so the messages are routed by
// window and not by the current dialog.
TEST(DialogBase, EachDialogWindowKeepsItsOwnObjectWhenAnotherOneIsCurrent)
{
    Environment env;
    ProbeDialog outer(nullptr, env.mainWindow);
    ProbeDialog inner(nullptr, env.mainWindow);
    UDialog::SetCurrentDialog(&outer);
    ASSERT_EQ(outer.Run(2000, false), 1);
    UDialog::SetCurrentDialog(&inner);
    ASSERT_EQ(inner.Run(2000, false), 1);
    EXPECT_EQ(inner.calls, (std::vector<std::string>{"init"}));
    SendMessageA(outer.GetHwnd(), WM_KEYDOWN, 'A', 0);
    SendMessageA(inner.GetHwnd(), WM_KEYDOWN, 'B', 0);
    DestroyWindow(inner.GetHwnd());
    SendMessageA(outer.GetHwnd(), WM_KEYDOWN, 'C', 0);
    EXPECT_EQ(outer.keys, (std::vector<int>{'A', 'C'}));
    EXPECT_EQ(inner.keys, (std::vector<int>{'B'}));
    EXPECT_EQ(inner.calls.back(), "destroy");
    EXPECT_EQ(outer.calls, (std::vector<std::string>{"init"}));
    DestroyWindow(outer.GetHwnd());
}

// A modeless probe dialog of 300 x 200 client pixels at (100, 100).
struct PlacedDialog {
    explicit PlacedDialog(Environment& env, int templateId = 2000) : dialog(nullptr, env.mainWindow)
    {
        // Being current comes before Run so that the dialog is initialised; size and position come
        // after it because they need the window.
        UDialog::SetCurrentDialog(&dialog);
        dialog.Run(templateId, false);
        dialog.SetClientSize(300, 200);
        dialog.MoveTo(100, 100);
    }
    // The destructor body runs before the members are destroyed, so the window goes while its
    // dialog object still exists.
    ~PlacedDialog() { DestroyWindow(dialog.GetHwnd()); }
    ProbeDialog dialog;
};

// Plays a whole drag. The distance comes from the two cursor positions alone, so the dialog moves
// by to minus from; the fixed 5, 5 in the messages only says where in the window the button went
// down.
void Drag(UDialog& dialog, POINT from, POINT to)
{
    SetCursorPos(from.x, from.y);
    SendMessageA(dialog.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SetCursorPos(to.x, to.y);
    SendMessageA(dialog.GetHwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(dialog.GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

// Sends the key through Qt to the widget behind the window, so that GetAsyncKeyState reports it.
// Each press needs its release, or the key stays down for whatever follows.
void LeftShift(HWND hwnd, QEvent::Type type)
{
    QKeyEvent key(type, Qt::Key_Shift, Qt::NoModifier, QString());
    QCoreApplication::sendEvent(platform::WindowHostWidget(hwnd), &key);
}

TEST(DialogBase, DraggingSnapsToTheScreenEdgesUnlessLeftShiftIsHeld)
{
    Environment env;
    PlacedDialog placed(env);
    UDialog& dialog = placed.dialog;
    const int screenWidth = GetSystemMetrics(SM_CXFULLSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYFULLSCREEN);

    // The cursor moves by -90 and +100. That would put the left edge at 10, close enough to snap
    // to 0, while the top goes to 200, which is far from every edge and stays as it is.
    Drag(dialog, {200, 200}, {110, 300});  // left edge to x = 10
    EXPECT_EQ(Position(dialog.GetHwnd()).x, 0);
    EXPECT_EQ(Position(dialog.GetHwnd()).y, 200);
    // The mouse capture must be given back when the button is released, or later mouse messages
    // would still go to the dialog.
    EXPECT_EQ(GetCapture(), nullptr);

    // Right and bottom edges within 15 pixels of the screen's snap onto them.
    dialog.MoveTo(100, 100);
    // The horizontal move is chosen so that x becomes screenWidth - 310, which leaves the right
    // edge 10 pixels inside the screen. Likewise y becomes screenHeight - 208 and the bottom edge
    // ends 8 pixels inside. Both are within reach, so both snap.
    Drag(dialog, {200, 200}, {200 + screenWidth - 300 - 110, 200 + screenHeight - 200 - 108});
    EXPECT_EQ(Position(dialog.GetHwnd()).x, screenWidth - 300);
    EXPECT_EQ(Position(dialog.GetHwnd()).y, screenHeight - 200);

    dialog.MoveTo(100, 100);
    LeftShift(dialog.GetHwnd(), QEvent::KeyPress);
    // A key that is down sets the top bit of the result, which makes the SHORT negative. Without
    // this the drag below would test nothing.
    ASSERT_LT(GetAsyncKeyState(VK_LSHIFT), 0);
    // With the key held the dialog lands exactly where it is dragged: 100 - 90 = 10 is not pulled
    // to 0, and 100 - 150 = -50 may even lie above the screen.
    Drag(dialog, {200, 200}, {110, 50});
    LeftShift(dialog.GetHwnd(), QEvent::KeyRelease);
    EXPECT_EQ(Position(dialog.GetHwnd()).x, 10);
    EXPECT_EQ(Position(dialog.GetHwnd()).y, -50);
}

// The messages go to the dialog's window, which has to find the child under the given point and
// hand them on. Only points outside a child may start a drag.
TEST(DialogBase, ClicksOnAChildGoToTheChildInsteadOfDragging)
{
    Environment env;
    PlacedDialog placed(env);
    UDialog& dialog = placed.dialog;
    struct Child : UControl {
        using UControl::UControl;
        bool OnLButtonDown(WPARAM, LPARAM) override { return ++downs, true; }
        bool OnMouseMove(WPARAM, LPARAM) override { return ++moves, true; }
        bool OnMouseLeave() override { return ++leaves, true; }
        int downs = 0, moves = 0, leaves = 0;
    } child(&dialog, 11, 20, 20, 50, 30, 0, true);
    dialog.AddChild(&child);
    SetCursorPos(300, 300);
    // The child starts at 20, 20 and measures 50 by 30, so 70, 50 is its far corner, which still
    // counts as inside.
    SendMessageA(dialog.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(70, 50));  // its corner
    EXPECT_EQ(child.downs, 1);
    SendMessageA(dialog.GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(30, 30));
    // The move to 150, 150 leaves the child. It hears that once as a leave and not as a second
    // move, so both counters stay at 1.
    SendMessageA(dialog.GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(150, 150));
    EXPECT_EQ(child.moves, 1);
    EXPECT_EQ(child.leaves, 1);
    EXPECT_EQ(Position(dialog.GetHwnd()).x, 100);  // no drag started
}

TEST(DialogBase, ShowPullsAFarAwayDialogBackOnScreen)
{
    Environment env;
    PlacedDialog placed(env);
    UDialog& dialog = placed.dialog;
    dialog.MoveTo(5000, 40);
    dialog.Show(true);
    // Show moves the dialog back only as far as needed: 30 pixels of it remain visible at the
    // right edge, and the vertical position is kept.
    EXPECT_EQ(Position(dialog.GetHwnd()).x, GetSystemMetrics(SM_CXSCREEN) - 30);
    EXPECT_EQ(Position(dialog.GetHwnd()).y, 40);
    EXPECT_TRUE(dialog.IsShown());
    EXPECT_TRUE(IsWindowVisible(dialog.GetHwnd()));
    dialog.Hide();
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_FALSE(IsWindowVisible(dialog.GetHwnd()));
}

TEST(DialogBase, CenterOnScreenPlacesItTopmostInTheMiddle)
{
    Environment env;
    PlacedDialog placed(env);
    UDialog& dialog = placed.dialog;
    int width = 0, height = 0;
    dialog.GetWindowSize(&width, &height);
    dialog.CenterOnScreen(true);
    // Screen and window are halved separately, and the rounding depends on that. With a screen of
    // 1366 and a width of 301 this gives 683 - 150 = 533, whereas halving the difference would
    // give 532.
    EXPECT_EQ(Position(dialog.GetHwnd()).x, GetSystemMetrics(SM_CXSCREEN) / 2 - width / 2);
    EXPECT_EQ(Position(dialog.GetHwnd()).y, GetSystemMetrics(SM_CYSCREEN) / 2 - height / 2);
    EXPECT_TRUE(GetWindowLongA(dialog.GetHwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(IsWindowVisible(dialog.GetHwnd()));
}

TEST(DialogBase, TranslucencyNeedsTheLayeredStyle)
{
    Environment env;
    PlacedDialog placed(env);
    UDialog& dialog = placed.dialog;
    // Without the layered style the value is refused and not remembered either, so
    // SetLayered(true) has to come first.
    EXPECT_FALSE(dialog.SetAlpha(128));
    EXPECT_EQ(dialog.GetAlpha(), 0);
    dialog.SetLayered(true);
    EXPECT_TRUE(GetWindowLongA(dialog.GetHwnd(), GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_TRUE(dialog.SetAlpha(128));
    BYTE alpha = 0;
    GetLayeredWindowAttributes(dialog.GetHwnd(), nullptr, &alpha, nullptr);
    EXPECT_EQ(alpha, 128);
    dialog.SetLayered(false);
    EXPECT_FALSE(GetWindowLongA(dialog.GetHwnd(), GWL_EXSTYLE) & WS_EX_LAYERED);
}

TEST(DialogBase, TooltipOfAToolWindowShowsAtOnceAndHidesAfterTenSeconds)
{
    Environment env;
    PlacedDialog placed(env);
    UDialog& dialog = placed.dialog;
    UControl tool(nullptr, dialog.GetHwnd(), 3, 0, 0, 40, 20, 0, true);
    // Static storage keeps the text valid for as long as the tooltip may refer to it.
    static const char kText[] = "Shows the folder";
    dialog.AddTooltip(tool.GetHwnd(), kText, 180);
    HWND tip = FindWindowA("tooltips_class32", nullptr);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    // Zero initial delay means the tip appears at once. The autopop time is in milliseconds, and
    // the largest width is the third argument of AddTooltip.
    EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 0);
    EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 10000);
    EXPECT_EQ(SendMessageA(tip, TTM_GETMAXTIPWIDTH, 0, 0), 180);
    EXPECT_TRUE(GetWindowLongA(tip, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST(DialogBase, DoubleClickOnTheCaptionRollsUpAndBack)
{
    Environment env;
    // Template 2005 is used because this test needs a window with a caption.
    PlacedDialog placed(env, 2005);
    UDialog& dialog = placed.dialog;
    RECT before{};
    GetWindowRect(dialog.GetHwnd(), &before);
    SetCursorPos(before.left + 20, before.bottom - 5);  // below the caption: nothing
    // The message carries no position, so the dialog decides by the cursor whether the caption was
    // hit. That is why the cursor is placed before each kind of click.
    SendMessageA(dialog.GetHwnd(), WM_NCLBUTTONDBLCLK, 0, 0);
    EXPECT_FALSE(dialog.IsRolledUp());
    SetCursorPos(before.left + 20, before.top + 3);
    SendMessageA(dialog.GetHwnd(), WM_NCLBUTTONDBLCLK, 0, 0);
    EXPECT_TRUE(dialog.IsRolledUp());
    int width = 0, height = 0;
    dialog.GetWindowSize(&width, &height);
    EXPECT_EQ(height, 24);
    EXPECT_EQ(width, before.right - before.left);
    dialog.Resize(500, 500);  // ignored while rolled up
    dialog.GetWindowSize(&width, &height);
    EXPECT_EQ(height, 24);
    // The cursor is still over the caption, as rolling up did not move the top edge. The height
    // that comes back is the one from before, not the 500 asked for in between.
    SendMessageA(dialog.GetHwnd(), WM_NCLBUTTONDBLCLK, 0, 0);
    dialog.GetWindowSize(&width, &height);
    EXPECT_EQ(height, before.bottom - before.top);
}

// A list stand-in that answers the column messages and records what it is given.
std::map<UINT, std::vector<LPARAM>> g_listMessages;
// The last order that was set. It is global, like the recorded widths, because a window procedure
// is a plain function and cannot capture a test's variables.
std::vector<int> g_order;

// Reports a width of 55 plus the column index, so each column is recognisable, and an order that
// runs backwards: three columns give 2, 1, 0. For the order messages wParam is the number of
// columns and lParam the array.
LRESULT ListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == UDialog::kListSetColumnWidth) g_listMessages[msg].push_back(lParam);
    if (msg == UDialog::kListGetColumnWidth) return LRESULT(55 + wParam);
    if (msg == UDialog::kListSetColumnOrderArray) {
        auto* order = reinterpret_cast<int*>(lParam);
        g_order.assign(order, order + wParam);
    }
    if (msg == UDialog::kListGetColumnOrderArray) {
        auto* order = reinterpret_cast<int*>(lParam);
        for (WPARAM i = 0; i < wParam; ++i) order[i] = int(wParam - 1 - i);
        return TRUE;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST(DialogBase, ListColumnsComeFromThePreferencesWithAMinimumWidth)
{
    Environment env;
    WNDCLASSA wc{};
    wc.lpfnWndProc = ListProc;
    wc.lpszClassName = "UiTestList";
    RegisterClassA(&wc);
    HWND list = CreateWindowExA(0, "UiTestList", "", WS_CHILD, 0, 0, 100, 100, env.mainWindow, nullptr, nullptr,
                                nullptr);
    ProbeDialog dialog(nullptr, env.mainWindow);
    dialog.SetPrefs(env.prefs.get());
    env.prefs->SetInt("cols.a", 3, 0);
    env.prefs->SetInt("cols.b", 250, 0);
    // A stored -1 counts as not set, while the 0 stored for the second column is a valid position
    // and must be used.
    env.prefs->SetInt("order.a", -1, 0);
    env.prefs->SetInt("order.b", 0, 0);
    CPointerArray defaults;
    // The array holds plain numbers cast to pointers, one default for each column; they are not
    // addresses and must not be followed.
    defaults.Append(reinterpret_cast<void*>(intptr_t(100)));
    defaults.Append(reinterpret_cast<void*>(intptr_t(1)));
    defaults.Append(reinterpret_cast<void*>(intptr_t(80)));
    dialog.LoadListColumnWidths(list, new CStringObject("cols"), &defaults);
    // The keys are the prefix plus .a, .b and so on. The stored 3 is raised to the minimum of 10,
    // the stored 250 wins over its default of 1, and the third column has no key and takes its
    // default of 80.
    EXPECT_EQ(g_listMessages[UDialog::kListSetColumnWidth], (std::vector<LPARAM>{10, 250, 80}));
    dialog.LoadListColumnOrder(list, new CStringObject("order"), &defaults);
    // The first column falls back to its default of 100, the second takes the stored 0 and the
    // third its default of 80. The minimum width does not apply to an order.
    EXPECT_EQ(g_order, (std::vector<int>{100, 0, 80}));

    dialog.SaveListColumnWidths(list, new CStringObject("saved"), 2);
    dialog.SaveListColumnOrder(list, new CStringObject("savedorder"), 3);
    env.ReopenPrefs();
    EXPECT_EQ(env.prefs->GetInt("saved.a", -1), 55);
    EXPECT_EQ(env.prefs->GetInt("saved.b", -1), 56);
    // Only two columns were to be saved, so the third key must not exist and the fallback comes
    // back.
    EXPECT_EQ(env.prefs->GetInt("saved.c", -1), -1);
    EXPECT_EQ(env.prefs->GetInt("savedorder.a", -1), 2);
    EXPECT_EQ(env.prefs->GetInt("savedorder.c", -1), 0);

    // Nothing without a list or without columns; the prefixes are still taken over.
    g_listMessages.clear();
    dialog.LoadListColumnWidths(nullptr, new CStringObject("cols"), &defaults);
    CPointerArray none;
    dialog.LoadListColumnWidths(list, new CStringObject("cols"), &none);
    EXPECT_TRUE(g_listMessages.empty());
    DestroyWindow(list);
}

TEST(DialogBase, MessageDialogShowsItsTextInTheStaticItem)
{
    Environment env;
    UDialogMessage dialog(nullptr, env.mainWindow);
    UDialog::SetCurrentDialog(&dialog);
    ASSERT_EQ(dialog.Run(2005, false), 1);
    dialog.SetText(new CStringObject("Drive not found"));
    char shown[64] = {};
    GetWindowTextA(GetDlgItem(dialog.GetHwnd(), UDialogMessage::kTextItem), shown, sizeof shown);
    EXPECT_STREQ(shown, "Drive not found");
    EXPECT_STREQ(dialog.GetText()->CStr(), "Drive not found");
    // A null text is ignored and the previous one stays.
    dialog.SetText(nullptr);
    EXPECT_STREQ(dialog.GetText()->CStr(), "Drive not found");
    dialog.Close(0);  // modeless: hidden and unbound, the window stays
    EXPECT_TRUE(IsWindow(dialog.GetHwnd()));
    // After Close the window no longer leads to the object, so the test has to destroy the
    // leftover window itself.
    EXPECT_EQ(UDialog::FromWindow(dialog.GetHwnd()), nullptr);
    DestroyWindow(dialog.GetHwnd());
}

// A dialog with one button captioned by a language text; it records the codes its controls
// report and closes with 7 on its button.
class ButtonDialog : public UDialog
{
public:
    // The name is set before Run, because the title and the check for an already open dialog go by
    // it.
    ButtonDialog(HWND parent, int32_t captionText, const char* dialogName) : UDialog(nullptr, parent), caption(captionText)
    {
        SetName(dialogName);
    }
    void OnInitDialog(HWND window) override
    {
        UDialog::OnInitDialog(window);
        // Zero is a valid text number, as the "No" case below uses it; only a negative caption
        // means that there is no button. Greyed therefore needs a caption of zero or more.
        if (caption >= 0)
            button = ui::AddDialogButton(this, kButton, 10, 10, 80, 28, ui::LanguageText(caption));
        if (greyed)
            button->SetGreyed(true);
        if (onInit)
            onInit(window);
    }
    // Each code is recorded before it is acted on, so codes shows what the controls sent even when
    // the dialog closes on it.
    bool HandleMessage(int32_t code, BusWord, BusWord, BusWord) override
    {
        codes.push_back(code);
        if (code == kButton)
            Close(7);
        return true;
    }
    // The button is still null here when the caption is negative or the dialog was never opened,
    // as happens in the tests below.
    ~ButtonDialog() override { ui::DeleteDialogControls(this, {button}); }

    static constexpr int32_t kButton = 4711;
    int32_t caption;
    bool greyed = false;
    UButton* button = nullptr;
    std::vector<int32_t> codes;
    std::function<void(HWND)> onInit;
};

// Closing has to go through the dialog's own button: the button's code arrives and the result is
// its 7. Without such a button the dialog closes with 0 and no code is reported.
TEST(DialogBase, EscapeAndTheCloseBoxPressTheDialogsOwnClosingButton)
{
    Environment env;
    struct Case {
        int32_t caption;   // -1: no button
        UINT message;      // how the user asks to close
        INT_PTR result;
        std::vector<int32_t> codes;
    };
    const Case cases[] = {
        {188, WM_CLOSE, 7, {ButtonDialog::kButton}},                     // close box, "Close"
        {26, WM_KEYDOWN, 7, {ButtonDialog::kButton}},                    // Escape, "Cancel"
        {0, WM_KEYDOWN, 7, {ButtonDialog::kButton}},                     // Escape, "No"
        {12, WM_CLOSE, 7, {ButtonDialog::kButton}},                      // close box, "OK"
        {-1, WM_KEYDOWN, 0, {}},                                         // no such button: closes with 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        ButtonDialog dialog(env.mainWindow, c.caption, "dialogsettings");
        Script script({[&] {
            HWND window = dialog.GetHwnd();
            if (!window) return false;
            if (c.message == WM_CLOSE) {
                SendMessageA(window, WM_CLOSE, 0, 0);
            } else {
                // The message is built by hand and given to IsDialogMessage, as a dialog's message
                // loop does with a pressed Escape.
                MSG escape{window, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
                EXPECT_TRUE(IsDialogMessageA(window, &escape));
            }
            return true;
        }});
        UDialog::SetCurrentDialog(&dialog);
        EXPECT_EQ(dialog.Run(2000, true), c.result);
        EXPECT_EQ(dialog.codes, c.codes);
    }
}

TEST(DialogBase, AGreyedClosingButtonKeepsTheDialogOpenAgainstEscape)
{
    Environment env;
    ButtonDialog dialog(env.mainWindow, 188, "dialogsettings");
    dialog.greyed = true;
    Script script({[&] {
                       if (!dialog.GetHwnd()) return false;
                       // The request to close is swallowed because the button is greyed. The next
                       // step finds the window still there and ends the run with Close, which the
                       // greyed button does not hold back.
                       SendMessageA(dialog.GetHwnd(), WM_CLOSE, 0, 0);
                       return true;
                   },
                   [&] {
                       EXPECT_TRUE(IsWindow(dialog.GetHwnd())) << "a job that cannot be left keeps it open";
                       dialog.Close(3);
                       return true;
                   }});
    UDialog::SetCurrentDialog(&dialog);
    EXPECT_EQ(dialog.Run(2000, true), 3);
    EXPECT_TRUE(dialog.codes.empty());
}

// The first dialog stays open while its script step tries two others: a second one with the same
// name, which must be turned away, and an alert, which may open on top.
TEST(DialogBase, AFramedDialogIsTitledAndOpenedOnceWhileMessagesMayStack)
{
    Environment env;
    ButtonDialog first(env.mainWindow, 188, "dialogsettings");
    ButtonDialog second(env.mainWindow, 188, "dialogsettings");
    UDialogAlert alert(nullptr, nullptr, env.mainWindow);
    INT_PTR secondResult = 0, alertResult = 0;
    std::string title;
    Script script({[&] {
                       if (!first.GetHwnd() || !IsWindowVisible(first.GetHwnd())) return false;
                       char text[128] = {};
                       GetWindowTextA(first.GetHwnd(), text, sizeof text);
                       title = text;
                       UDialog::SetCurrentDialog(&second);
                       // Returns at once with -1 and without making a window, so the run needs
                       // nobody to close it.
                       secondResult = second.Run(2000, true);
                       alert.SetText("stacked");
                       UDialog::SetCurrentDialog(&alert);
                       // The alert's Run blocks this step, so a timer closes it from inside the
                       // alert's own message loop. The callback is a plain function without
                       // captures and finds the alert by name; the timer may fire before the alert
                       // is open, hence the test for null.
                       const UINT_PTR closer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
                           if (UDialog* open = UDialog::FindOpen("dialogalert")) open->Close(5);
                       });
                       alertResult = alert.Run(2000, true);
                       KillTimer(nullptr, closer);
                       return true;
                   },
                   [&] {
                       first.Close(1);
                       return true;
                   }});
    UDialog::SetCurrentDialog(&first);
    EXPECT_EQ(first.Run(2000, true), 1);
    EXPECT_EQ(title, ui::LanguageText(1453)) << "the title that belongs to the dialog's name";
    EXPECT_EQ(secondResult, -1) << "the open one came to the front instead";
    EXPECT_EQ(second.GetHwnd(), nullptr);
    EXPECT_EQ(alertResult, 5) << "messages may stack";
    // A closed dialog is no longer found under its name, so the next one of that name can open.
    EXPECT_EQ(UDialog::FindOpen("dialogsettings"), nullptr);
}

}  // namespace

// The list notice's message starts below the separator under its headline, and its list below
// the message: no line of text is drawn across the separator.
TEST(DialogBase, ListNoticeKeepsItsMessageBelowTheHeadlineSeparator)
{
    Environment env;
    UDialogListNotice notice(nullptr, env.mainWindow, "dlgtestnotice");
    notice.SetContent("A message of a line or two", {"/photos/a.jpg", "/photos/b.jpg"});
    UDialog::SetCurrentDialog(&notice);
    ASSERT_EQ(notice.Run(2000, false), 1);
    ASSERT_NE(notice.GetMessageLabel(), nullptr);
    ASSERT_NE(notice.GetList(), nullptr);
    // Returns the upper and the lower edge of a control, both measured from the top of the
    // notice's client area, so they can be compared with the separator's position.
    auto top = [&](UControl* control) {
        RECT r{};
        GetWindowRect(control->GetHwnd(), &r);
        POINT corner{r.left, r.top};
        ScreenToClient(notice.GetHwnd(), &corner);
        return std::pair<int, int>{corner.y, corner.y + (r.bottom - r.top)};
    };
    const auto [messageTop, messageBottom] = top(notice.GetMessageLabel());
    const auto [listTop, listBottom] = top(notice.GetList());
    EXPECT_GT(messageTop, ui::kHeadlineSeparatorY);
    // The list may touch the message but not overlap it.
    EXPECT_GE(listTop, messageBottom);
    EXPECT_GT(listBottom, listTop);
    // The notice lives on the stack, so its window is destroyed first and the current dialog is
    // cleared; otherwise a later test would find a pointer to an object that is gone.
    DestroyWindow(notice.GetHwnd());
    UDialog::SetCurrentDialog(nullptr);
}
