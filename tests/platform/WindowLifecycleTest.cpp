// Window classes, creation and destruction order, window data, subclassing and texts.
#include "WindowTestUtil.h"

#include "platform/HostWidget.h"
#include "platform/Window.h"
#include "platform/WindowInternal.h"
#include "platform/WindowSurface.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>

using namespace wintest;

namespace {

// Each test makes real windows through the Win32-style calls and compares what those calls return,
// and what the window procedures were sent, with the order and values Windows programs rely on.
// The fixture registers the recorder class and empties the shared log before a test, so counts and
// sequences read from it belong to that test alone. Procedures written inside a test push into the
// same log when their messages are to be counted. Painting and deferred widget work need the event
// loop, so those tests pump it before they look; the others check straight after the call. Classes
// registered here stay registered, so a new test needs a class name of its own.
class WindowLifecycle : public ::testing::Test {
protected:
    // Runs before each test, so the recorder class is asked for repeatedly within one process.
    // Clearing the log last also drops anything that earlier windows left in it.
    void SetUp() override {
        registerRecorder();
        log().clear();
    }
};

TEST_F(WindowLifecycle, ProcedureSeesCreateSizePaintDestroyInWindowsOrder) {
    HWND w = CreateWindowExA(0, "WinTestRecorder", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 30, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    // WM_NCCREATE comes before WM_CREATE; WM_SIZE carries the client size.
    auto all = messages(w);
    // Gives the index of the first occurrence. A message that never came yields the list's length,
    // so a missing WM_NCCREATE fails the comparison below.
    auto pos = [&](UINT m) { return std::find(all.begin(), all.end(), m) - all.begin(); };
    EXPECT_LT(pos(WM_NCCREATE), pos(WM_CREATE));
    RECT client;
    ASSERT_TRUE(GetClientRect(w, &client));
    // Each WM_SIZE logged so far has to carry the final client size, width in the low word and
    // height in the high word. An intermediate size sent during creation would fail here.
    for (const Entry& e : log()) {
        if (e.hwnd == w && e.msg == WM_SIZE) {
            EXPECT_EQ(LOWORD(DWORD_PTR(e.lParam)), client.right);
            EXPECT_EQ(HIWORD(DWORD_PTR(e.lParam)), client.bottom);
        }
    }
    // The paint comes from the running loop, not from creation. Destroying the window before this
    // wait could leave WM_PAINT out of the sequence compared below.
    ASSERT_TRUE(pumpUntil([&] { return count(w, WM_PAINT) > 0; }));
    ASSERT_TRUE(DestroyWindow(w));
    EXPECT_EQ(messages(w, {WM_CREATE, WM_SIZE, WM_PAINT, WM_DESTROY}),
              (std::vector<UINT>{WM_CREATE, WM_SIZE, WM_PAINT, WM_DESTROY}));
    // WM_NCDESTROY has to be the last message of all: a procedure may free its per-window data
    // there, so nothing may follow it.
    EXPECT_EQ(messages(w).back(), WM_NCDESTROY);
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(WindowLifecycle, DestroyingAParentReachesChildrenAfterItAndFreesThem) {
    HWND parent = CreateWindowExA(0, "WinTestRecorder", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    // For a WS_CHILD window the menu argument is the control id, here 7, which GetDlgItem and
    // GetDlgCtrlID read back below.
    HWND child = CreateWindowExA(0, "WinTestRecorder", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent,
                                 reinterpret_cast<HMENU>(7), nullptr, nullptr);
    HWND grandchild = CreateWindowExA(0, "WinTestRecorder", "", WS_CHILD, 0, 0, 5, 5, child, nullptr, nullptr, nullptr);
    // A WS_POPUP window given a child as its parent is owned, not contained. Ownership climbs from
    // child to parent, so destroying the parent takes this window along.
    HWND owned = CreateWindowExA(0, "WinTestRecorder", "", WS_POPUP, 0, 0, 10, 10, child, nullptr, nullptr, nullptr);
    ASSERT_TRUE(parent && child && grandchild && owned);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_EQ(GetWindow(owned, GW_OWNER), parent);  // the owner is the top-level window
    EXPECT_EQ(GetDlgItem(parent, 7), child);
    EXPECT_EQ(GetDlgCtrlID(child), 7);
    EXPECT_TRUE(IsChild(parent, grandchild));
    // Drops the creation messages, so that the log holds just the teardown.
    log().clear();
    ASSERT_TRUE(DestroyWindow(parent));
    // Owned windows go first; then WM_DESTROY runs from the parent down while the children
    // still exist, and WM_NCDESTROY from the children up.
    std::vector<std::pair<HWND, UINT>> seen;
    // Handle and message are kept together, because the order across the four windows is what
    // counts, not the order within one of them.
    for (const Entry& e : log())
        if (e.msg == WM_DESTROY || e.msg == WM_NCDESTROY) seen.emplace_back(e.hwnd, e.msg);
    std::vector<std::pair<HWND, UINT>> expected{{owned, WM_DESTROY},      {owned, WM_NCDESTROY},
                                                {parent, WM_DESTROY},     {child, WM_DESTROY},
                                                {grandchild, WM_DESTROY}, {grandchild, WM_NCDESTROY},
                                                {child, WM_NCDESTROY},    {parent, WM_NCDESTROY}};
    EXPECT_EQ(seen, expected);
    for (HWND h : {parent, child, grandchild, owned}) EXPECT_FALSE(IsWindow(h));
    // Calls on destroyed handles fail quietly.
    RECT r;
    EXPECT_FALSE(GetClientRect(child, &r));
    EXPECT_FALSE(DestroyWindow(child));
    EXPECT_EQ(SendMessageA(child, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(child, WM_USER, 0, 0));
    EXPECT_EQ(platform::WindowBackingImage(child), nullptr);
}

// Creation has to return null in three cases: an unregistered class, a child without a parent, and
// a procedure that answers WM_CREATE with -1. The rest covers classes registered on demand and
// duplicate names.
TEST_F(WindowLifecycle, CreationFailsForUnknownClassesAndRefusingProcedures) {
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    // A child needs a parent.
    EXPECT_EQ(CreateWindowExA(0, "WinTestRecorder", "", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // Only WM_CREATE is refused. WM_NCCREATE still gets the default answer, so creation gets
        // as far as the step under test.
        return m == WM_CREATE ? -1 : DefWindowProcA(h, m, w, l);
    };
    wc.lpszClassName = "WinTestRefuses";
    RegisterClassA(&wc);
    EXPECT_EQ(CreateWindowExA(0, "WinTestRefuses", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    // A class loader may register a class the moment it is first asked for.
    platform::SetClassLoader([](const char* name) {
        // The loader is handed whatever class name was asked for, so it must ignore the names that
        // aren't its own.
        if (std::string(name) != "WinTestLazy") return;
        WNDCLASSA lazy{};
        lazy.lpfnWndProc = DefWindowProcA;
        lazy.lpszClassName = "WinTestLazy";
        RegisterClassA(&lazy);
    });
    HWND lazy = CreateWindowExA(0, "WinTestLazy", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(lazy);
    DestroyWindow(lazy);
    // The loader is set for the whole process, so it is taken out again before other tests look up
    // classes.
    platform::SetClassLoader(nullptr);
    // Class names are case-insensitive and a second registration is refused.
    wc.lpszClassName = "WINTESTREFUSES";
    EXPECT_EQ(RegisterClassA(&wc), 0);
}

// The procedure that was replaced, held as SetWindowLongPtrA returned it. It is global because a
// window procedure gets no context argument, and it must be set before SubclassProc handles a
// message, since every path there forwards to it.
LRESULT g_subclassOld = 0;
std::vector<std::string> g_chain;

// Notes its turn before forwarding and adds 10 to the result afterwards, so both the call order
// and the way back through the chain can be checked.
LRESULT SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER + 1) {
        g_chain.push_back("sub");
        return CallWindowProcA(reinterpret_cast<WNDPROC>(g_subclassOld), hwnd, msg, wParam, lParam) + 10;
    }
    return CallWindowProcA(reinterpret_cast<WNDPROC>(g_subclassOld), hwnd, msg, wParam, lParam);
}

LRESULT BaseProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER + 1) {
        g_chain.push_back("base");
        return 5;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(WindowLifecycle, SubclassingChainsAndUserDataRoundTrips) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = BaseProc;
    // Sixteen extra bytes hold two pointer-sized slots, at offsets 0 and 8.
    wc.cbWndExtra = 16;
    wc.lpszClassName = "WinTestBase";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "WinTestBase", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    g_subclassOld = SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc));
    EXPECT_EQ(g_subclassOld, reinterpret_cast<LONG_PTR>(BaseProc));
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(SubclassProc));
    // BaseProc returns 5 and SubclassProc adds 10. A result of 5 would mean the subclass was
    // bypassed, and 10 that the base's result was lost.
    EXPECT_EQ(SendMessageA(w, WM_USER + 1, 0, 0), 15);
    EXPECT_EQ(g_chain, (std::vector<std::string>{"sub", "base"}));

    // A pointer keeps all 64 bits; the 32-bit calls refuse indexes that hold pointers.
    int object = 0;
    SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&object));
    EXPECT_EQ(reinterpret_cast<int*>(GetWindowLongPtrA(w, GWLP_USERDATA)), &object);
    EXPECT_EQ(SetWindowLongA(w, GWL_USERDATA, 1), 0);
    EXPECT_EQ(reinterpret_cast<int*>(GetWindowLongPtrA(w, GWLP_USERDATA)), &object);
    EXPECT_EQ(GetWindowLongA(w, GWL_WNDPROC), 0);

    // Extra bytes: in range they round-trip, beyond the class's 16 bytes nothing is written.
    SetWindowLongPtrA(w, 8, 0x1234);
    EXPECT_EQ(GetWindowLongPtrA(w, 8), 0x1234);
    // Eight bytes from offset 12 would end at 20, past the 16 reserved, so the write is refused as
    // a whole and 0 comes back.
    EXPECT_EQ(SetWindowLongPtrA(w, 12, 1), 0);
    EXPECT_EQ(GetWindowLongA(w, 8), 0x1234);

    // Styles.
    SetWindowLongPtrA(w, GWL_EXSTYLE, GetWindowLongPtrA(w, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
    // The style was written with the pointer-sized call and is read with the 32-bit one: unlike
    // the pointer indexes above, it works with both.
    EXPECT_TRUE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    DestroyWindow(w);
}

TEST_F(WindowLifecycle, TextsAreCopiedWithinTheBufferAndClassesAreFound) {
    HWND w = CreateWindowExA(0, "WinTestRecorder", "Tovix", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    // Filled with 'x' so that a missing terminator can't pass for a zero that was already there.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    // Four bytes take three characters and the terminator. The result counts the characters
    // copied, while GetWindowTextLengthA below reports the full five.
    EXPECT_EQ(GetWindowTextA(w, buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "Tov");
    EXPECT_EQ(GetWindowTextLengthA(w), 5);
    EXPECT_TRUE(SetWindowTextA(w, "Katalog \xC3\xBC"));
    char full[64];
    GetWindowTextA(w, full, sizeof full);
    EXPECT_STREQ(full, "Katalog \xC3\xBC");
    // The class name matches in any case, but the title has to be equal, including its bytes
    // outside ASCII.
    EXPECT_EQ(FindWindowA("wintestrecorder", "Katalog \xC3\xBC"), w);
    EXPECT_EQ(FindWindowA("WinTestRecorder", "other"), nullptr);
    char cls[32];
    EXPECT_EQ(GetClassNameA(w, cls, sizeof cls), 15);
    EXPECT_STREQ(cls, "WinTestRecorder");
    DestroyWindow(w);
    EXPECT_EQ(FindWindowA("WinTestRecorder", "Katalog \xC3\xBC"), nullptr);
}

// Global because the procedure below is a lambda without captures, as a plain function pointer
// requires.
bool g_refuseClose = true;

TEST_F(WindowLifecycle, ClosingByTheWindowSystemAsksTheWindowFirst) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        log().push_back(Entry{h, m, w, l});
        // The low four bits of a WM_SYSCOMMAND parameter are reserved for the system, so they are
        // masked off before the comparison. Returning here keeps DefWindowProcA from turning the
        // command into WM_CLOSE.
        if (m == WM_SYSCOMMAND && (w & 0xFFF0) == SC_CLOSE && g_refuseClose) return 0;  // busy: stays open
        return DefWindowProcA(h, m, w, l);
    };
    wc.lpszClassName = "WinTestClosing";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "WinTestClosing", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    g_refuseClose = true;
    // Closing the host widget takes the same path as the window system's close request: the
    // procedure gets SC_CLOSE first and may refuse it.
    platform::WindowHostWidget(w)->close();
    EXPECT_EQ(count(w, WM_SYSCOMMAND), 1);
    EXPECT_EQ(count(w, WM_CLOSE), 0);
    EXPECT_TRUE(IsWindowVisible(w));
    g_refuseClose = false;
    platform::WindowHostWidget(w)->close();
    // The log was not cleared in between, so a count of 1 also shows that the refused attempt sent
    // no WM_CLOSE.
    EXPECT_EQ(count(w, WM_CLOSE), 1);  // DefWindowProcA: SC_CLOSE -> WM_CLOSE -> DestroyWindow
    EXPECT_FALSE(IsWindow(w));
    pumpFor(10);  // the widget goes once its event handler has returned
}

TEST_F(WindowLifecycle, EndOfSessionAsksEveryMainWindow) {
    HWND a = CreateWindowExA(0, "WinTestRecorder", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        log().push_back(Entry{h, m, w, l});
        return m == WM_QUERYENDSESSION ? FALSE : DefWindowProcA(h, m, w, l);  // unsaved work
    };
    wc.lpszClassName = "WinTestRefusesEnd";
    RegisterClassA(&wc);
    HWND b = CreateWindowExA(0, "WinTestRefusesEnd", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(a && b);
    log().clear();
    // One refusal decides the answer for all, yet both windows are still asked, and both then get
    // WM_ENDSESSION with FALSE, which tells them that the session goes on.
    EXPECT_FALSE(platform::detail::askEndSession());
    for (HWND h : {a, b}) {
        EXPECT_EQ(count(h, WM_QUERYENDSESSION), 1);
        ASSERT_EQ(count(h, WM_ENDSESSION), 1);
    }
    for (const Entry& e : log()) {
        if (e.msg == WM_ENDSESSION) {
            EXPECT_EQ(e.wParam, WPARAM(FALSE));
        }
    }
    DestroyWindow(b);
    // With the refusing window gone, the recorder's default answer lets the session end.
    EXPECT_TRUE(platform::detail::askEndSession());
    DestroyWindow(a);
}

TEST_F(WindowLifecycle, BackingImageFollowsTheClientSize) {
    HWND w = CreateWindowExA(0, "WinTestRecorder", "", WS_POPUP | WS_BORDER, 0, 0, 52, 32, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_TRUE(w);
    {
        // The surface lock is held while the image is read and written. The block ends before
        // SetWindowPos, so the resize runs without this thread holding it.
        std::lock_guard lock(platform::WindowSurfaceMutex(w));
        QImage* image = platform::WindowBackingImage(w);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->format(), QImage::Format_RGB32);
        EXPECT_EQ(image->size(), QSize(50, 30));  // a one-pixel border on each side
        image->setPixel(3, 4, 0xFF123456u);
    }
    SetWindowPos(w, nullptr, 0, 0, 82, 42, SWP_NOMOVE | SWP_NOZORDER);
    std::lock_guard lock(platform::WindowSurfaceMutex(w));
    // The pointer is fetched anew, because a resize may replace the image. The new size is 82 by
    // 42 less the borders, so 80 by 40.
    QImage* image = platform::WindowBackingImage(w);
    EXPECT_EQ(image->size(), QSize(80, 40));
    EXPECT_EQ(image->pixel(3, 4), 0xFF123456u);  // the old content stays
    DestroyWindow(w);
}

// Changing a shown dialog (its size, place, title) keeps its window on the screen: the widget
// is not hidden and shown again, which under a window manager unmaps and maps the window (a
// busy one could leave a dialog unmapped). A change of style that needs other flags still
// reaches the widget.
TEST_F(WindowLifecycle, AShownWindowStaysShownWhileItIsMovedSizedAndRenamed) {
    // Counts hide events as they pass. Returning false lets each event go on to the widget, so
    // watching doesn't change its behaviour.
    struct HideCounter : QObject {
        int hides = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Hide) ++hides;
            return false;
        }
    } counter;
    HWND w = CreateWindowExA(0, "WinTestRecorder", "form", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 40, 60,
                             410, 209, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    // Lets the events of the first showing pass before the filter is installed.
    pumpFor(100);
    platform::HostWidget* widget = platform::WindowHostWidget(w);
    ASSERT_TRUE(widget);
    widget->installEventFilter(&counter);
    SetWindowPos(w, nullptr, 0, 0, 1280, 1024, SWP_NOZORDER);   // as the slide show fills the screen
    SetWindowTextA(w, "show");
    SetWindowPos(w, nullptr, 40, 60, 410, 209, SWP_NOZORDER);   // and gives the form back
    pumpFor(100);
    EXPECT_EQ(counter.hides, 0);
    EXPECT_TRUE(widget->isVisible());

    const Qt::WindowFlags before = widget->windowFlags();
    SetWindowLongA(w, GWL_EXSTYLE, GetWindowLongA(w, GWL_EXSTYLE) | WS_EX_TOPMOST);
    // Moves and sizes nothing: the call only puts the window among the topmost ones, to match the
    // style bit set just before.
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    pumpFor(100);
    // The hide count is not checked again here, because Qt hides a widget when its window flags
    // change. What matters is that the flag arrives and the widget ends up visible.
    EXPECT_TRUE(widget->windowFlags() & Qt::WindowStaysOnTopHint) << std::hex << before;
    EXPECT_TRUE(widget->isVisible());
    // The counter lives on this function's stack, so it is detached before the widget is torn
    // down.
    widget->removeEventFilter(&counter);
    DestroyWindow(w);
}

}  // namespace
