// Modal and modeless dialogs on our templates, the dialog procedure's return rules, dialog
// keyboard handling and the message box.
#include "WindowTestUtil.h"

#include "platform/Window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstring>
#include <functional>

using namespace wintest;

namespace {

// ---- Modal dialogs: the owner's 50 ms timer keeps running, nested dialogs work -------------

struct ModalRun {
    HWND owner = nullptr;
    HWND first = nullptr;
    HWND second = nullptr;
    int ownerTicks = 0;
    // OwnerProc measures from this count, so FirstProc must store it before it opens the nested
    // dialog.
    int ticksWhenNestedOpened = -1;
    int ticksWhenNestedEnded = -1;
    bool initSeen = false;
    bool returned = false;
    bool initBeforeReturn = false;
    // Both enabled flags start as true, the value the test rejects, so a dialog procedure that
    // never ran cannot pass the check by default.
    bool firstEnabledDuringNested = true;
    bool ownerEnabledDuringDialog = true;
    LPARAM nestedParam = 0;
    INT_PTR nestedResult = 0;
    RECT firstClient{};
    RECT firstMapped{};
    LONG firstStyle = 0;
    LONG firstExStyle = 0;
} g_run;

// Drives the end of the nested dialog from the owner's timer. SecondProc never ends its dialog
// itself, so the nested call returns only if WM_TIMER still reaches the owner under two modal
// loops.
LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER && wParam == 1405) {
        ++g_run.ownerTicks;
        // The handle stays set after the dialog is gone, so IsWindow keeps later ticks from ending
        // it again. If the nested dialog opened at tick 1, the condition first holds at tick 4,
        // and the recorded difference is 3.
        if (g_run.second && IsWindow(g_run.second) && g_run.ownerTicks >= g_run.ticksWhenNestedOpened + 3) {
            g_run.ticksWhenNestedEnded = g_run.ownerTicks;
            EndDialog(g_run.second, 7);
        }
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

INT_PTR SecondProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        g_run.second = hwnd;
        g_run.nestedParam = lParam;
        g_run.firstEnabledDuringNested = IsWindowEnabled(g_run.first);
        return TRUE;
    }
    return FALSE;
}

// Opens the nested dialog from a timer instead of from WM_INITDIALOG, so the first dialog's own
// modal loop is already running when the second one starts.
INT_PTR FirstProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        g_run.first = hwnd;
        g_run.initSeen = true;
        // The test sets `returned` only after DialogBoxParamA comes back, so this is true only if
        // initialisation happens inside that call.
        g_run.initBeforeReturn = !g_run.returned;
        g_run.ownerEnabledDuringDialog = IsWindowEnabled(g_run.owner);
        g_run.firstStyle = GetWindowLongA(hwnd, GWL_STYLE);
        g_run.firstExStyle = GetWindowLongA(hwnd, GWL_EXSTYLE);
        GetClientRect(hwnd, &g_run.firstClient);
        // The template's size in dialog units. The pixel size depends on the dialog's font, so the
        // expected value is worked out by MapDialogRect and not written as a constant.
        g_run.firstMapped = RECT{0, 0, 274, 171};
        MapDialogRect(hwnd, &g_run.firstMapped);
        SetTimer(hwnd, 7, 10, nullptr);
        return FALSE;
    case WM_TIMER:
        if (wParam == 7) {
            // The timer must go before the nested call: the nested loop dispatches this window's
            // messages too, and another tick would open a further dialog.
            KillTimer(hwnd, 7);
            g_run.ticksWhenNestedOpened = g_run.ownerTicks;
            // Blocks here until OwnerProc ends the second dialog with 7. The 5 arrives in
            // SecondProc as the lParam of WM_INITDIALOG.
            g_run.nestedResult = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(2000), hwnd, SecondProc, 5);
            EndDialog(hwnd, 42);
        }
        return TRUE;
    default: return FALSE;
    }
}

class WindowDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        registerRecorder();
        WNDCLASSA wc{};
        wc.lpfnWndProc = OwnerProc;
        // The class outlives a single test while SetUp runs before each one. The result is not
        // checked, because after the first test the name is already registered.
        wc.lpszClassName = "WinTestOwner";
        RegisterClassA(&wc);
        // The system controls belong to the controls half; simple stand-ins serve when it is
        // not linked into this test.
        WNDCLASSA probe;
        for (const char* name : {"Button", "STATIC"})
            if (!GetClassInfoA(nullptr, name, &probe)) {
                WNDCLASSA c{};
                c.lpfnWndProc = DefWindowProcA;
                c.lpszClassName = name;
                RegisterClassA(&c);
            }
        // The log is shared between tests, so entries left by an earlier one would distort the
        // counts taken here.
        log().clear();
    }
};

// Control nests three deep: this call runs FirstProc's dialog, whose timer runs SecondProc's
// dialog, which the owner's timer ends with 7. FirstProc then ends its own with 42. The procedures
// only record into g_run, and the checks follow once both loops have returned.
TEST_F(WindowDialogs, ModalDialogKeepsTheOwnersTimerAndReturnsTheEndValueEvenNested) {
    g_run = ModalRun{};
    // The handle has to be in g_run before the dialog opens, because FirstProc reads it during
    // WM_INITDIALOG.
    g_run.owner = CreateWindowExA(0, "WinTestOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(g_run.owner);
    ASSERT_EQ(SetTimer(g_run.owner, 1405, 50, nullptr), 1405u);
    INT_PTR result = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(2000), g_run.owner, FirstProc, 0);
    g_run.returned = true;
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(g_run.initSeen);
    EXPECT_TRUE(g_run.initBeforeReturn);
    EXPECT_EQ(g_run.nestedResult, 7);
    EXPECT_EQ(g_run.nestedParam, 5);
    // The owner's timer ran on while the nested dialog was open.
    EXPECT_GE(g_run.ticksWhenNestedEnded - g_run.ticksWhenNestedOpened, 3);
    // Each dialog disables its owner while it runs and gives it back afterwards.
    EXPECT_FALSE(g_run.ownerEnabledDuringDialog);
    EXPECT_FALSE(g_run.firstEnabledDuringNested);
    EXPECT_TRUE(IsWindowEnabled(g_run.owner));
    EXPECT_FALSE(IsWindow(g_run.first));
    EXPECT_FALSE(IsWindow(g_run.second));
    // Template 2000: a tool window with caption and close box (the window manager frames it)
    // whose client area is its size in dialog units.
    EXPECT_TRUE(g_run.firstStyle & WS_POPUP);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. A plain non-zero test would also
    // pass for a window with just a border, so the masked value is compared.
    EXPECT_EQ(g_run.firstStyle & WS_CAPTION, LONG(WS_CAPTION));
    EXPECT_TRUE(g_run.firstStyle & WS_SYSMENU);
    EXPECT_TRUE(g_run.firstExStyle & WS_EX_TOOLWINDOW);
    EXPECT_EQ(g_run.firstClient.right, g_run.firstMapped.right);
    EXPECT_EQ(g_run.firstClient.bottom, g_run.firstMapped.bottom);
    // Guards the two comparisons above: if dialog units were taken as pixels everywhere, both
    // sides would be 274 and still agree.
    EXPECT_GT(g_run.firstClient.right, 274);
    KillTimer(g_run.owner, 1405);
    DestroyWindow(g_run.owner);
}

// A missing template gives -1 from the modal call and null from the modeless one, so a modal
// failure stays distinct from an ordinary result such as 0.
TEST_F(WindowDialogs, FailuresAndAnEndDuringInitialisation) {
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(1999), nullptr, FirstProc, 0), -1);
    EXPECT_EQ(CreateDialogParamA(nullptr, MAKEINTRESOURCEA(1999), nullptr, FirstProc, 0), nullptr);
    // Static so that the dialog procedure can reach it without a capture; a lambda with captures
    // would not convert to a plain function pointer.
    static HWND seen = nullptr;
    INT_PTR r = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(2025), nullptr,
                                [](HWND h, UINT m, WPARAM, LPARAM) -> INT_PTR {
                                    if (m == WM_INITDIALOG) {
                                        seen = h;
                                        // The result is set before the modal loop has begun to
                                        // wait. The call must still return 3 and destroy the
                                        // window instead of waiting for a second EndDialog.
                                        EndDialog(h, 3);
                                    }
                                    return FALSE;
                                },
                                0);
    EXPECT_EQ(r, 3);
    EXPECT_FALSE(IsWindow(seen));
    // A template whose control class is unknown makes no dialog.
    static const DLGITEMTEMPLATEA items[] = {{"NoSuchControl", "", WS_VISIBLE, 0, 0, 0, 10, 10, 5}};
    static const DLGTEMPLATEA broken = {WS_POPUP, 0, 0, 0, 50, 50, "", nullptr, 0, items, 1};
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &broken, nullptr, FirstProc, 0), -1);
}

// ---- Modeless dialogs on template 2005 ---------------------------------------------------------

std::vector<std::pair<UINT, WPARAM>> g_modeless;

INT_PTR ModelessProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG: g_modeless.emplace_back(msg, wParam); return TRUE;  // focus to the first tab stop
    // The low word is the command's identifier; the high word can carry a notification code, which
    // would upset the comparison with IDOK and IDCANCEL.
    case WM_COMMAND: g_modeless.emplace_back(msg, LOWORD(wParam)); return TRUE;
    case WM_CTLCOLORSTATIC: return INT_PTR(0x444444);  // returned as it stands
    case WM_USER + 5:
        // For an ordinary message the procedure's TRUE only means "handled". The value the sender
        // gets is the one stored here.
        SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 1234);
        return TRUE;
    default: return FALSE;
    }
}

TEST_F(WindowDialogs, ModelessMessageDialogWithItemsKeysAndReturnRules) {
    g_modeless.clear();
    HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(2005), nullptr, ModelessProc, 0);
    ASSERT_TRUE(dlg);
    HWND ok = GetDlgItem(dlg, 1);
    HWND text = GetDlgItem(dlg, 1610);
    ASSERT_TRUE(ok && text);
    ASSERT_FALSE(g_modeless.empty());
    // The wParam of WM_INITDIALOG is the control proposed for the focus, here the OK button.
    EXPECT_EQ(g_modeless[0], (std::pair<UINT, WPARAM>{WM_INITDIALOG, reinterpret_cast<WPARAM>(ok)}));
    EXPECT_EQ(GetFocus(), ok);  // WM_INITDIALOG returned TRUE
    EXPECT_FALSE(IsWindowVisible(dlg));  // the template has no WS_VISIBLE: the caller shows it
    char caption[32];
    GetWindowTextA(dlg, caption, sizeof caption);
    EXPECT_STREQ(caption, " Meldung");
    EXPECT_TRUE(SetDlgItemTextA(dlg, 1610, "Hallo"));
    char buffer[16];
    EXPECT_EQ(GetDlgItemTextA(dlg, 1610, buffer, sizeof buffer), 5u);
    EXPECT_STREQ(buffer, "Hallo");
    // The buffer still holds "Hallo" from the read above, so the empty string proves that a
    // missing item clears it.
    EXPECT_EQ(GetDlgItemTextA(dlg, 999, buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "");
    // TRUE marks the value as signed, so the item's text becomes "-12" and not a large unsigned
    // number. Reading it back needs the same flag.
    SetDlgItemInt(dlg, 1610, UINT(-12), TRUE);
    BOOL okInt = FALSE;
    EXPECT_EQ(int(GetDlgItemInt(dlg, 1610, &okInt, TRUE)), -12);
    EXPECT_TRUE(okInt);

    // Return rules: colour messages return the value itself, others DWLP_MSGRESULT.
    EXPECT_EQ(SendMessageA(dlg, WM_CTLCOLORSTATIC, 0, 0), 0x444444);
    EXPECT_EQ(SendMessageA(dlg, WM_USER + 5, 0, 0), 1234);

    // Escape and Return in the dialog's loop become IDCANCEL and IDOK; WM_CLOSE too.
    ShowWindow(dlg, SW_SHOW);
    g_modeless.clear();
    // The message is addressed to the button, not to the dialog: keys go to the focused control,
    // and the dialog has to recognise its children's messages as its own.
    MSG esc{ok, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    EXPECT_TRUE(IsDialogMessageA(dlg, &esc));
    MSG ret{ok, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    EXPECT_TRUE(IsDialogMessageA(dlg, &ret));
    SendMessageA(dlg, WM_CLOSE, 0, 0);
    // The comparison covers order and number as well, so a key that produced two commands would
    // fail.
    EXPECT_EQ(g_modeless, (std::vector<std::pair<UINT, WPARAM>>{{WM_COMMAND, IDCANCEL}, {WM_COMMAND, IDOK},
                                                                 {WM_COMMAND, IDCANCEL}}));
    EXPECT_TRUE(IsWindow(dlg));  // WM_CLOSE does not destroy a dialog by itself
    // Messages for other windows are not the dialog's.
    HWND other = CreateWindowExA(0, "WinTestRecorder", "", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
    MSG foreign{other, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    EXPECT_FALSE(IsDialogMessageA(dlg, &foreign));
    DestroyWindow(other);

    // EndDialog on a modeless dialog hides it and keeps the window.
    EXPECT_TRUE(EndDialog(dlg, 0));
    EXPECT_FALSE(IsWindowVisible(dlg));
    EXPECT_TRUE(IsWindow(dlg));
    // EndDialog has only hidden the window, so the caller must destroy it; the child controls go
    // with it.
    DestroyWindow(dlg);
    EXPECT_FALSE(IsWindow(ok));
}

TEST_F(WindowDialogs, OurTemplatesHaveTheirItemsAndFrames) {
    struct Case {
        WORD id;
        std::vector<int> items;
        bool caption;
        bool toolWindow;
    };
    const Case cases[] = {
        {2000, {}, true, true},
        {2005, {1, 1610}, true, true},
        {2011, {1611, 1638, 1641, 1640, 1643}, true, true},
        {2025, {}, false, false},
    };
    for (const Case& c : cases) {
        HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(c.id), nullptr,
                                      [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
        ASSERT_TRUE(dlg) << c.id;
        for (int item : c.items) EXPECT_TRUE(GetDlgItem(dlg, item)) << c.id << " item " << item;
        int children = 0;
        // Counting the direct children catches extra items, which the lookups by identifier above
        // would miss.
        for (HWND k = GetWindow(dlg, GW_CHILD); k; k = GetWindow(k, GW_HWNDNEXT)) ++children;
        EXPECT_EQ(children, int(c.items.size())) << c.id;
        LONG style = GetWindowLongA(dlg, GWL_STYLE);
        EXPECT_EQ((style & WS_CAPTION) == LONG(WS_CAPTION), c.caption) << c.id;
        EXPECT_EQ((GetWindowLongA(dlg, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0, c.toolWindow) << c.id;
        DestroyWindow(dlg);
    }
}

TEST_F(WindowDialogs, TabMovesBetweenTabStopsAndNextDlgCtlSetsTheFocus) {
    static const DLGITEMTEMPLATEA items[] = {
        {"Button", "a", WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 20, 10, 11},
        {"STATIC", "x", WS_VISIBLE, 0, 0, 20, 20, 10, 12},
        {"Button", "b", WS_VISIBLE | WS_TABSTOP, 0, 0, 40, 20, 10, 13},
    };
    static const DLGTEMPLATEA t = {WS_POPUP | WS_VISIBLE | DS_SETFONT, 0, 0, 0, 100, 80, "", "MS Sans Serif", 8, items, 3};
    HWND dlg = CreateDialogIndirectParamA(nullptr, &t, nullptr, [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
        // TRUE for WM_INITDIALOG alone asks the dialog to set the initial focus, which puts it on
        // the first tab stop, item 11.
        return m == WM_INITDIALOG;
    }, 0);
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(IsWindowVisible(dlg));
    HWND a = GetDlgItem(dlg, 11), b = GetDlgItem(dlg, 13);
    EXPECT_EQ(GetFocus(), a);
    // The static between the buttons has no WS_TABSTOP and is skipped. With only two stops the
    // search wraps, so next and previous from `a` both give `b`.
    EXPECT_EQ(GetNextDlgTabItem(dlg, a, FALSE), b);
    EXPECT_EQ(GetNextDlgTabItem(dlg, b, FALSE), a);
    EXPECT_EQ(GetNextDlgTabItem(dlg, a, TRUE), b);
    MSG tab{a, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_TRUE(IsDialogMessageA(dlg, &tab));
    EXPECT_EQ(GetFocus(), b);
    // With a lParam of TRUE, wParam is the handle of the control to focus. With FALSE, as below,
    // it is a direction, and 0 means the next tab stop, so the focus goes from `a` to `b`.
    SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(a), TRUE);
    EXPECT_EQ(GetFocus(), a);
    SendMessageA(dlg, WM_NEXTDLGCTL, 0, FALSE);
    EXPECT_EQ(GetFocus(), b);
    DestroyWindow(dlg);
}

TEST_F(WindowDialogs, RealMessageBoxAnswersWithTheClickedButtonWhileTimersRun) {
    HWND owner = CreateWindowExA(0, "WinTestRecorder", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_TRUE(owner);
    SetTimer(owner, 3, 10, nullptr);
    // A person clicks "No" once the owner's timer has ticked a few times behind the box.
    static std::function<void()> clickNo;
    // Runs inside the message box's own loop. It posts itself again every 10 ms until the box is
    // up and three ticks are logged, and being static it can name itself without a capture.
    clickNo = [owner] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || count(owner, WM_TIMER) < 3) {
            QTimer::singleShot(10, clickNo);
            return;
        }
        box->button(QMessageBox::No)->click();
    };
    // Must be scheduled before MessageBoxA, which blocks until a button is clicked.
    QTimer::singleShot(10, clickNo);
    EXPECT_EQ(MessageBoxA(owner, "Weiter?", "Frage", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_GE(count(owner, WM_TIMER), 3);
    DestroyWindow(owner);
}

// The modal loop takes the quit message, ends the dialog with 0 and has to post it again, or the
// program's outer loop would never learn that it should stop.
TEST_F(WindowDialogs, QuitDuringAModalDialogEndsItAndReachesTheOuterLoop) {
    INT_PTR r = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(2000), nullptr,
                                [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR {
                                    if (m == WM_INITDIALOG) PostQuitMessage(9);
                                    return FALSE;
                                },
                                0);
    EXPECT_EQ(r, 0);
    MSG m;
    // GetMessageA returns zero only for WM_QUIT, whose wParam is the exit code 9. Fetching it also
    // takes it off the queue, so it does not end a later test's loop.
    EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.wParam, 9u);
}

TEST_F(WindowDialogs, MessageBoxTakesAnInjectedAnswer) {
    static std::string seen;
    // The injected function stands in for the box, so no window opens and nobody has to click. It
    // records its arguments to show that text, caption and type arrive unchanged and in their
    // right places.
    platform::SetMessageBoxAnswer([](HWND, const char* text, const char* caption, UINT type) -> int {
        seen = std::string(caption) + "|" + text + "|" + std::to_string(type);
        return IDNO;
    });
    EXPECT_EQ(MessageBoxA(nullptr, "Weiter?", "Frage", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(seen, "Frage|Weiter?|" + std::to_string(MB_YESNO | MB_ICONQUESTION));
    // The answer stays in force beyond this test, so it is removed for tests that need the real
    // box.
    platform::SetMessageBoxAnswer(nullptr);
}

}  // namespace
