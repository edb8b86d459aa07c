// The system classes: owner-drawn and check-box buttons, the edit control with its Qt editor
// (typing through the window procedure, limits, digits only, passwords, subclassing, colours),
// static text and tooltips.
#include "WindowTestUtil.h"

#include "platform/Controls.h"
#include "platform/Gdi.h"
#include "platform/HostWidget.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <string>
#include <vector>

using namespace wintest;

namespace {

// Holds copies of the DRAWITEMSTRUCT fields, because the tests read them long after the
// WM_DRAWITEM call and its structure are gone.
struct Drawn {
    UINT ctlType, ctlId, action, state;
    HWND item;
    RECT rect;
};
// Grows by one entry per WM_DRAWITEM. A test that waits for a new paint remembers the size and
// pumps messages until the list is longer.
std::vector<Drawn> g_drawn;
std::vector<std::pair<WORD, WORD>> g_commands;  // (id, notification code)
// While this is null, ParentProc leaves WM_CTLCOLOREDIT to the default procedure, so a test that
// wants coloured edits must set it before it creates the edit.
HBRUSH g_editBrush = nullptr;

// A window procedure has no access to the fixture object, so what it records goes into the globals
// above, which SetUp empties before each test.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        g_drawn.push_back(Drawn{dis->CtlType, dis->CtlID, dis->itemAction, dis->itemState, dis->hwndItem, dis->rcItem});
        // The fill is finished when FillRect returns, so the brush can go at once. The red covers
        // the whole item rectangle, which lets a test probe a corner pixel.
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dis->hDC, &dis->rcItem, red);
        DeleteObject(red);
        return TRUE;
    }
    // The low word is the control's id and the high word the notification code. A toolbar button's
    // command is counted under code 0.
    case WM_COMMAND: g_commands.emplace_back(LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_CTLCOLOREDIT:
        if (!g_editBrush) break;
        SetTextColor(reinterpret_cast<HDC>(wParam), 0xF0F0F0);
        SetBkColor(reinterpret_cast<HDC>(wParam), 0x444444);
        // The edit only borrows this brush. It has to stay alive as long as the window may paint
        // with it.
        return reinterpret_cast<LRESULT>(g_editBrush);
    default: break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Counts matches since SetUp, not since the last call, so a test that expects no further
// notification checks that the total has stayed the same.
int countCommands(WORD id, WORD code) {
    int n = 0;
    for (auto& c : g_commands)
        if (c.first == id && c.second == code) ++n;
    return n;
}

class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = "CtlTestParent";
        // SetUp runs for every test, and once the class exists a further registration of the same
        // name fails. The result is therefore not checked; a missing class would show up as a null
        // parent below.
        RegisterClassA(&wc);
        // The lists are emptied before the window exists, so that messages sent during its
        // creation belong to this test.
        g_drawn.clear();
        g_commands.clear();
        parent = CreateWindowExA(0, "CtlTestParent", "", WS_POPUP | WS_VISIBLE, 50, 50, 300, 200, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_TRUE(parent);
    }
    void TearDown() override {
        // The windows go first and the brush after them, because an edit that is still alive could
        // ask for its colours again.
        DestroyWindow(parent);
        if (g_editBrush) DeleteObject(g_editBrush);
        g_editBrush = nullptr;
    }

    // Places each control at (10, 10) in the parent, so the parent's pixel (5, 5) stays uncovered.
    // For a WS_CHILD window the menu argument carries the control id, which is why the number is
    // cast to HMENU.
    HWND child(const char* cls, DWORD style, int id, const char* text = "", int w = 80, int h = 20) {
        return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, parent,
                               reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
    }
    // The widget that takes the keys is the focus proxy of the edit's host widget: a QLineEdit for
    // the password field and a QPlainTextEdit for the multi-line one. The window must exist, as
    // nothing here checks for null.
    static QWidget* editor(HWND edit) { return platform::WindowHostWidget(edit)->focusProxy(); }
    // Returns the window text as UTF-8 bytes. Anything beyond 255 bytes is cut off, so this suits
    // short test strings only.
    static std::string text(HWND hwnd) {
        char buffer[256];
        GetWindowTextA(hwnd, buffer, sizeof buffer);
        return buffer;
    }
    // Types into the edit's Qt editor and waits until the window procedure handed every key on.
    static void type(HWND edit, const char* keys, const std::string& expect) {
        SetFocus(edit);
        // Walks over UTF-16 units, not bytes: "ö" is two bytes in the literal but one QChar, and
        // so one key event.
        for (QChar c : QString::fromUtf8(keys)) {
            if (c.unicode() < 0x80)
                QTest::keyClick(editor(edit), char(c.unicode()));
            else  // QTest's key table knows ASCII only
                QTest::sendKeyEvent(QTest::Click, editor(edit), Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        // The parameter expect is the whole text afterwards, not just the typed part: typing "X"
        // in front of "/home/someone" expects "X/home/someone". The text arrives while messages
        // are pumped, so a direct comparison here could come too early.
        EXPECT_TRUE(pumpUntil([&] { return text(edit) == expect; })) << "text is \"" << text(edit) << '"';
    }

    HWND parent = nullptr;
};

TEST_F(Controls, OwnerDrawnButtonAsksItsParentOnEveryPaintIntoItsOwnImage) {
    HWND button = child("Button", BS_OWNERDRAW, 42);
    ASSERT_TRUE(button);
    // Painting happens from the message loop, so the parent has not necessarily been asked when
    // CreateWindowExA returns.
    ASSERT_TRUE(pumpUntil([] { return !g_drawn.empty(); }));
    // A reference into the vector is valid only until the next push_back. Its uses all come before
    // messages are pumped again.
    const Drawn& first = g_drawn.front();
    EXPECT_EQ(first.ctlType, ODT_BUTTON);
    EXPECT_EQ(first.ctlId, 42u);
    EXPECT_EQ(first.item, button);
    EXPECT_EQ(first.action, ODA_DRAWENTIRE);
    EXPECT_EQ(first.state, 0u);
    EXPECT_EQ(first.rect.left, 0);
    EXPECT_EQ(first.rect.top, 0);
    EXPECT_EQ(first.rect.right, 80);
    EXPECT_EQ(first.rect.bottom, 20);
    // The parent drew into the button's own picture, not into its own.
    HDC dc = GetDC(button);
    // The right and bottom edges are exclusive, so (79, 19) is the last pixel of the 80 x 20
    // button.
    EXPECT_EQ(GetPixel(dc, 79, 19), RGB(255, 0, 0));
    ReleaseDC(button, dc);
    HDC parentDc = GetDC(parent);
    // The item rectangle starts at (0, 0). Had it been filled in the parent's picture, this pixel,
    // which the button at (10, 10) does not cover, would be red.
    EXPECT_NE(GetPixel(parentDc, 5, 5), RGB(255, 0, 0));
    ReleaseDC(parent, parentDc);

    // Each paint asks again, with the state of the moment.
    size_t before = g_drawn.size();
    SendMessageA(button, BM_SETSTATE, TRUE, 0);
    ASSERT_TRUE(pumpUntil([&] { return g_drawn.size() > before; }));
    // Tests only the one bit, since other state bits may accompany the pressed state.
    EXPECT_TRUE(g_drawn.back().state & ODS_SELECTED);
    SendMessageA(button, BM_SETSTATE, FALSE, 0);
    before = g_drawn.size();
    EnableWindow(button, FALSE);
    InvalidateRect(button, nullptr, FALSE);
    ASSERT_TRUE(pumpUntil([&] { return g_drawn.size() > before; }));
    // The comparison is exact: the state must show disabled and no longer contain ODS_SELECTED
    // from the earlier press.
    EXPECT_EQ(g_drawn.back().state, UINT(ODS_DISABLED));
    before = g_drawn.size();
    // Nothing about the button has changed this time, so a new entry shows that an invalidation
    // alone is enough to ask the parent again.
    InvalidateRect(button, nullptr, FALSE);
    ASSERT_TRUE(pumpUntil([&] { return g_drawn.size() > before; }));
}

TEST_F(Controls, CheckBoxesAndRadioButtonsKeepTheirCheckAndReportClicks) {
    HWND box = child("Button", BS_AUTOCHECKBOX, 7, "Keep");
    ASSERT_TRUE(box);
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
    SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
    // A click (mouse down and up inside) toggles an automatic box and tells the parent.
    SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(box, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
    // The total is exactly one, which also shows that the BM_SETCHECK above changed the check
    // without notifying the parent.
    EXPECT_EQ(countCommands(7, BN_CLICKED), 1);
    // Released outside: no click.
    SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // The box is 80 wide, so x = 200 lies outside it. The button must remember the press and judge
    // the release by its position.
    SendMessageA(box, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 5));
    SendMessageA(box, WM_LBUTTONUP, 0, MAKELPARAM(200, 5));
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
    EXPECT_EQ(countCommands(7, BN_CLICKED), 1);

    // Automatic radio buttons of one group check one at a time.
    HWND a = child("Button", BS_AUTORADIOBUTTON | WS_GROUP, 8, "a");
    HWND b = child("Button", BS_AUTORADIOBUTTON, 9, "b");
    SendMessageA(a, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageA(a, BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
    SendMessageA(b, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
    // Nobody cleared this one directly; checking its neighbour did.
    EXPECT_EQ(SendMessageA(a, BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
    // A plain push button has no check.
    HWND push = child("Button", BS_PUSHBUTTON, 10, "Ok");
    SendMessageA(push, BM_SETCHECK, BST_CHECKED, 0);
    // The message is accepted but leaves no trace, so the answer is still 0.
    EXPECT_EQ(SendMessageA(push, BM_GETCHECK, 0, 0), 0);
}

TEST_F(Controls, TypedTextReachesTheWindowTextAndTheParentHearsOfIt) {
    HWND edit = child("EDIT", ES_AUTOHSCROLL, 20, "", 200, 22);
    ASSERT_TRUE(edit);
    type(edit, "Hello wörld", "Hello wörld");
    // How many notifications the typing causes is left open; at least one must arrive.
    EXPECT_GT(countCommands(20, EN_CHANGE), 0);
    // Keys that move and delete reach the editor too.
    QTest::keyClick(editor(edit), Qt::Key_Left);
    // Left puts the cursor between "l" and "d", so Backspace removes the "l" and "wörld" becomes
    // "wörd".
    QTest::keyClick(editor(edit), Qt::Key_Backspace);
    EXPECT_TRUE(pumpUntil([&] { return text(edit) == "Hello wörd"; })) << text(edit);
    // Text set by message, read back within a small buffer (whole characters only).
    SetWindowTextA(edit, "äbc");
    // Room for the two UTF-8 bytes of "ä" and the terminator, with none left for the "b".
    char small[3];
    EXPECT_EQ(GetWindowTextA(edit, small, sizeof small), 2);
    EXPECT_STREQ(small, "ä");
    // The length counts bytes without the terminator: two for "ä" and one each for "b" and "c".
    EXPECT_EQ(GetWindowTextLengthA(edit), 4);
}

TEST_F(Controls, TypingGoesWhereTheCursorIsAndReplacesTheSelection) {
    HWND edit = child("EDIT", ES_AUTOHSCROLL, 24, "", 200, 22);
    ASSERT_TRUE(edit);
    SetWindowTextA(edit, "/home/someone");
    // Moves the cursor to the front explicitly, so the test does not depend on where setting the
    // text left it.
    QTest::keyClick(editor(edit), Qt::Key_Home);
    type(edit, "X", "X/home/someone");
    // Ctrl+A as the keyboard sends it (its text is the control character), selecting all.
    QTest::sendKeyEvent(QTest::Click, editor(edit), Qt::Key_A, QString(QChar(1)), Qt::ControlModifier);
    // The whole of "X/home/someone" is selected, so the first letter replaces it and the others
    // follow.
    type(edit, "new", "new");
    QTest::keyClick(editor(edit), Qt::Key_Left);
    // After the plain Left the cursor stands between "e" and "w". Shift+Left then selects the "e",
    // which the typed "E" replaces.
    QTest::keyClick(editor(edit), Qt::Key_Left, Qt::ShiftModifier);
    type(edit, "E", "nEw");
    // Keys a one-line field has no use for end there (they once went round for ever).
    QTest::keyClick(editor(edit), Qt::Key_Down);
    QTest::keyClick(editor(edit), Qt::Key_PageUp);
    // The cursor was left behind the "E". The "!" landing there shows that Down and PageUp neither
    // moved it nor changed the text.
    type(edit, "!", "nE!w");
}

TEST_F(Controls, EditLimitsDigitsAndPasswords) {
    HWND limited = child("EDIT", ES_AUTOHSCROLL, 21, "", 200, 22);
    SendMessageA(limited, EM_LIMITTEXT, 5, 0);
    type(limited, "abcdefgh", "abcde");
    // Five of the eight characters fit. The refused ones must be reported to the parent, however
    // many notifications that takes.
    EXPECT_TRUE(pumpUntil([] { return countCommands(21, EN_MAXTEXT) > 0; }));

    HWND digits = child("EDIT", ES_NUMBER, 22, "", 200, 22);
    // The letters are dropped one by one while the digits around them are kept in order.
    type(digits, "1a2b3", "123");

    HWND password = child("EDIT", ES_PASSWORD, 23, "", 200, 22);
    type(password, "secret", "secret");
    auto* line = qobject_cast<QLineEdit*>(editor(password));
    ASSERT_TRUE(line);
    EXPECT_NE(line->displayText(), QStringLiteral("secret"));
    // One mask character stands for each typed character, while the window text read above is
    // still the real word.
    EXPECT_EQ(line->displayText().size(), 6);
}

// NoXProc hands messages on to this procedure, so it must hold the edit's previous one before
// messages are pumped.
WNDPROC g_editProc = nullptr;
std::vector<WPARAM> g_seenChars;

// Records each character before deciding about it, so a swallowed "x" still appears in
// g_seenChars. Returning without the call to g_editProc is what keeps it out of the editor.
LRESULT CALLBACK NoXProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CHAR) {
        g_seenChars.push_back(wParam);
        if (wParam == 'x') return 0;  // swallowed before the editor sees it
    }
    return CallWindowProcA(g_editProc, hwnd, msg, wParam, lParam);
}

TEST_F(Controls, SubclassedEditSeesCharactersBeforeTheEditor) {
    HWND edit = child("EDIT", ES_AUTOHSCROLL, 24, "", 200, 22);
    g_seenChars.clear();
    // SetWindowLongPtrA returns the procedure it replaces, which serves both for forwarding and
    // for restoring at the end.
    g_editProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NoXProc)));
    type(edit, "axbx", "ab");
    // The text is already "ab" once the "b" has arrived, so the wait inside type() can end before
    // the last "x" was handled. This waits for all four characters.
    EXPECT_TRUE(pumpUntil([] { return g_seenChars.size() == 4; }));
    EXPECT_EQ(text(edit), "ab");
    EXPECT_EQ(g_seenChars, (std::vector<WPARAM>{'a', 'x', 'b', 'x'}));
    // Puts the previous procedure back before TearDown destroys the window.
    SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_editProc));
}

TEST_F(Controls, MultiLineEditKeepsLinesAndTakesItsColoursFromTheParent) {
    // Made before the edit, so that its first request for colours already gets this answer.
    g_editBrush = CreateSolidBrush(0x444444);
    HWND edit = child("EDIT", ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL, 25, "", 200, 80);
    ASSERT_TRUE(edit);
    auto* multi = qobject_cast<QPlainTextEdit*>(editor(edit));
    ASSERT_TRUE(multi);
    SetWindowTextA(edit, "one\r\ntwo");
    EXPECT_EQ(multi->toPlainText(), QStringLiteral("one\ntwo"));
    // The editor separates lines with a bare "\n", while the window text uses "\r\n"; the
    // conversion must work in both directions.
    EXPECT_EQ(text(edit), "one\r\ntwo");
    EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 2);
    // Equal start and end select nothing and only place the cursor, here right after "one".
    SendMessageA(edit, EM_SETSEL, 3, 3);
    SetFocus(edit);
    QTest::keyClick(multi, Qt::Key_Return);
    // Return splits the text at the cursor. The old line break stays, so an empty line appears
    // between the two words.
    EXPECT_TRUE(pumpUntil([&] { return text(edit) == "one\r\n\r\ntwo"; })) << text(edit);
    // Colours: the parent's WM_CTLCOLOREDIT answer (grey text on 0x444444).
    EXPECT_TRUE(pumpUntil([&] { return multi->palette().color(QPalette::Base) == QColor(0x44, 0x44, 0x44); }));
    // Red, green and blue are equal in both colours, so the different channel order of COLORREF
    // and QColor does not show here.
    EXPECT_EQ(multi->palette().color(QPalette::Text), QColor(0xF0, 0xF0, 0xF0));
}

TEST_F(Controls, StaticTextAndTooltipsKeepWhatTheyAreGiven) {
    HWND label = child("STATIC", SS_CENTER, 30, "Label", 100, 20);
    ASSERT_TRUE(label);
    EXPECT_EQ(text(label), "Label");
    // A tooltip is a popup, not a child, so the label given here acts only as a link to its owner.
    HWND tip = CreateWindowExA(WS_EX_TOPMOST, "tooltips_class32", nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, label, nullptr, nullptr,
                               nullptr);
    ASSERT_TRUE(tip);
    char tipText[] = "A tip";
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_SUBCLASS | TTF_TRANSPARENT;
    ti.hwnd = label;
    ti.rect = RECT{10, 10, 200, 100};
    ti.lpszText = tipText;
    EXPECT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    // The delay in milliseconds travels in the low word of lParam, and the query below returns it
    // as a plain number.
    SendMessageA(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELPARAM(10000, 0));
    EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 10000);
    // The call returns the previous width; -1 means that no limit was set before.
    EXPECT_EQ(SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, 200), -1);
    EXPECT_EQ(SendMessageA(tip, TTM_GETMAXTIPWIDTH, 0, 0), 200);
    SendMessageA(tip, TTM_SETTIPBKCOLOR, 0x414141, 0);
    EXPECT_EQ(SendMessageA(tip, TTM_GETTIPBKCOLOR, 0, 0), 0x414141);
    // The tip goes with the top-level window it belongs to.
    DestroyWindow(parent);
    EXPECT_FALSE(IsWindow(tip));
}

}  // namespace

namespace {

TEST_F(Controls, ChildWindowFromPointSkipsWhatTheFlagsSay) {
    // The three children stand side by side with gaps: x from 0 to 49, 60 to 109 and 120 to 169.
    HWND shown = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, parent, nullptr, nullptr, nullptr);
    HWND hidden = CreateWindowExA(0, "STATIC", "", WS_CHILD, 60, 0, 50, 50, parent, nullptr, nullptr, nullptr);
    HWND disabled =
        CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | WS_DISABLED, 120, 0, 50, 50, parent, nullptr, nullptr, nullptr);
    // A skipped child yields the parent, not null, because the point still lies inside the parent:
    // (70, 10) gives the hidden child with CWP_ALL but the parent with CWP_SKIPINVISIBLE. Null is
    // left for points outside the parent, such as x = 400 with a width of 300.
    struct Case {
        POINT point;
        UINT flags;
        HWND expected;
    } cases[] = {
        {{10, 10}, CWP_ALL, shown},
        {{70, 10}, CWP_ALL, hidden},
        {{70, 10}, CWP_SKIPINVISIBLE, parent},
        {{130, 10}, CWP_ALL, disabled},
        {{130, 10}, CWP_SKIPDISABLED, parent},
        {{250, 150}, CWP_ALL, parent},
        {{400, 10}, CWP_ALL, nullptr},  // outside the parent
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChildWindowFromPointEx(parent, c.point, c.flags), c.expected) << c.point.x << ',' << c.point.y;
}

TEST(LocaleInfo, SeparatorsOfTheEnvironmentsLocaleWithSizeRules) {
    // LC_ALL overrides the other locale variables, so the result does not depend on the machine's
    // settings.
    setenv("LC_ALL", "C", 1);
    char buffer[8];
    // The returned size includes the terminator, so a single character counts as 2.
    EXPECT_EQ(GetLocaleInfoA(GetThreadLocale(), LOCALE_SDECIMAL, buffer, sizeof buffer), 2);
    EXPECT_STREQ(buffer, ".");
    EXPECT_EQ(GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_SNEGATIVESIGN, buffer, sizeof buffer), 2);
    EXPECT_STREQ(buffer, "-");
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, nullptr, 0), 2);  // size only
    // Two bytes are needed and one is offered, so the call fails with 0 instead of cutting the
    // text.
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SNEGATIVESIGN, buffer, 1), 0);  // too small
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, 0x9999, buffer, sizeof buffer), 0);
    // A locale the system does not have: the C locale's values.
    setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, sizeof buffer), 2);
    EXPECT_STREQ(buffer, ".");
    unsetenv("LC_ALL");
}

}  // namespace

namespace {

TEST_F(Controls, ToolbarInARebarSendsItsCommandsToTheRebarsParent) {
    HWND rebar = CreateWindowExA(WS_EX_TOOLWINDOW, "ReBarWindow32", nullptr,
                                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | RBS_VARHEIGHT |
                                     RBS_BANDBORDERS,
                                 0, 0, 200, 100, parent, reinterpret_cast<HMENU>(uintptr_t(50)), nullptr, nullptr);
    ASSERT_TRUE(rebar);
    TBBUTTON buttons[3] = {};
    buttons[0] = TBBUTTON{0, 601, TBSTATE_ENABLED, BTNS_AUTOSIZE, {}, 0, 0};
    buttons[1] = TBBUTTON{0, 0, TBSTATE_ENABLED, BTNS_SEP, {}, 0, 0};
    buttons[2] = TBBUTTON{1, 602, 0, BTNS_AUTOSIZE, {}, 0, 0};  // disabled
    // The buttons are 24 wide and the separator between them takes 8, so the second button begins
    // at x = 32.
    HWND toolbar = CreateToolbarEx(rebar, WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NORESIZE,
                                   51, 3, nullptr, 9000, buttons, 3, 24, 22, 16, 15, sizeof(TBBUTTON));
    ASSERT_TRUE(toolbar);
    // The separator counts as a button.
    EXPECT_EQ(SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0), 3);
    REBARBANDINFOA band{};
    band.cbSize = sizeof band;
    // The mask tells the rebar which fields of the structure to read; a field set below without
    // its bit here would be ignored.
    band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_ID;
    band.fStyle = RBBS_CHILDEDGE | RBBS_NOVERT | RBBS_FIXEDBMP | RBBS_VARIABLEHEIGHT | RBBS_GRIPPERALWAYS;
    band.hwndChild = toolbar;
    band.cxMinChild = 48;
    band.cyMinChild = 56;
    band.cx = 1000;
    band.wID = 50;
    // An index of -1 appends the band at the end.
    EXPECT_TRUE(SendMessageA(rebar, RB_INSERTBANDA, WPARAM(-1), reinterpret_cast<LPARAM>(&band)));
    EXPECT_EQ(SendMessageA(rebar, RB_GETBANDCOUNT, 0, 0), 1);
    EXPECT_EQ(GetParent(toolbar), rebar);
    RECT r;
    GetClientRect(toolbar, &r);
    // The height comes from the band's cyMinChild, not from the 22 given for the buttons.
    EXPECT_EQ(r.bottom, 56);
    // The first button (0..24) sends its command; the disabled one (32..56) does not.
    auto click = [&](int x) {
        SendMessageA(toolbar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(WORD(x), 5));
        SendMessageA(toolbar, WM_LBUTTONUP, 0, MAKELPARAM(WORD(x), 5));
    };
    click(10);
    click(40);
    // The toolbar's parent is the rebar, yet the command is counted in ParentProc, so the rebar
    // must have passed it on.
    EXPECT_EQ(countCommands(601, 0), 1);
    EXPECT_EQ(countCommands(602, 0), 0);
    // The button is named by its command id, not by its index. The same click at x = 40 now has an
    // effect.
    SendMessageA(toolbar, TB_ENABLEBUTTON, 602, TRUE);
    click(40);
    EXPECT_EQ(countCommands(602, 0), 1);
}

}  // namespace
