// Positions, sizes, deferred positioning, show states, placement and layered windows.
#include "WindowTestUtil.h"

#include "platform/Gdi.h"
#include "platform/HostWidget.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline void PrintTo(const RECT& r, std::ostream* os) {
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

using namespace wintest;

namespace {

class WindowGeometry : public ::testing::Test {
protected:
    void SetUp() override {
        registerRecorder();
        log().clear();
    }
    HWND make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr, int id = 0) {
        return CreateWindowExA(0, "WinTestRecorder", "", style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
};

TEST_F(WindowGeometry, ClientRectAndCoordinatesFollowSetWindowPos) {
    HWND top = make(WS_POPUP | WS_VISIBLE, 100, 50, 400, 300);
    HWND child = make(WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 20, 100, 80, top);
    ASSERT_TRUE(top && child);
    RECT r;
    GetClientRect(child, &r);
    EXPECT_EQ(r, (RECT{0, 0, 98, 78}));
    log().clear();
    ASSERT_TRUE(SetWindowPos(child, nullptr, 30, 40, 200, 150, SWP_NOZORDER));
    GetClientRect(child, &r);
    EXPECT_EQ(r, (RECT{0, 0, 198, 148}));
    GetWindowRect(child, &r);
    EXPECT_EQ(r, (RECT{130, 90, 330, 240}));
    // WM_SIZE carries the new client size.
    ASSERT_EQ(count(child, WM_SIZE), 1);
    for (const Entry& e : log()) {
        if (e.hwnd == child && e.msg == WM_SIZE) {
            EXPECT_EQ(DWORD(e.lParam), MAKELONG(198, 148));
        }
    }
    POINT p{0, 0};
    ClientToScreen(child, &p);
    EXPECT_EQ(p.x, 131);  // inside the border
    EXPECT_EQ(p.y, 91);
    ScreenToClient(top, &p);
    EXPECT_EQ(p.x, 31);
    EXPECT_EQ(p.y, 41);
    // SWP_NOSIZE keeps the size, SWP_NOMOVE the place; a move alone sends no WM_SIZE.
    log().clear();
    SetWindowPos(child, nullptr, 5, 6, 1, 1, SWP_NOSIZE | SWP_NOZORDER);
    GetWindowRect(child, &r);
    EXPECT_EQ(r, (RECT{105, 56, 305, 206}));
    EXPECT_EQ(count(child, WM_SIZE), 0);
    EXPECT_EQ(count(child, WM_MOVE), 1);
    MoveWindow(child, 0, 0, 50, 60, TRUE);
    GetClientRect(child, &r);
    EXPECT_EQ(r, (RECT{0, 0, 48, 58}));
    // The widget mirrors the window.
    ASSERT_TRUE(platform::WindowHostWidget(child));
    EXPECT_EQ(platform::WindowHostWidget(child)->geometry(), QRect(0, 0, 50, 60));
    DestroyWindow(top);
}

TEST_F(WindowGeometry, DeferredPositionsOfTwentyChildrenApplyTogether) {
    HWND top = make(WS_POPUP | WS_VISIBLE, 0, 0, 800, 600);
    std::vector<HWND> kids;
    for (int i = 0; i < 20; ++i) kids.push_back(make(WS_CHILD | WS_VISIBLE, i * 10, 0, 10, 10, top, 100 + i));
    auto target = [](int i) { return RECT{i * 30, 100, i * 30 + 25, 100 + 10 + i}; };
    // When the first window hears of its new size, every window is in place already.
    int placedWhenFirstSized = -1;
    static std::function<void()> onFirstSize;
    onFirstSize = [&] {
        if (placedWhenFirstSized >= 0) return;
        placedWhenFirstSized = 0;
        for (int i = 0; i < 20; ++i) {
            RECT r;
            GetWindowRect(kids[size_t(i)], &r);
            if (r == target(i)) ++placedWhenFirstSized;
        }
    };
    auto old = SetWindowLongPtrA(kids[0], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_SIZE) onFirstSize();
        return RecorderProc(h, m, w, l);
    }));
    ASSERT_TRUE(old);
    HDWP batch = BeginDeferWindowPos(20);
    for (int i = 0; i < 20; ++i) {
        RECT t = target(i);
        batch = DeferWindowPos(batch, kids[size_t(i)], nullptr, t.left, t.top, t.right - t.left, t.bottom - t.top,
                               SWP_NOZORDER);
        ASSERT_TRUE(batch);
    }
    for (int i = 0; i < 20; ++i) {  // nothing moves before the end
        RECT r;
        GetWindowRect(kids[size_t(i)], &r);
        EXPECT_EQ(r.left, i * 10);
    }
    ASSERT_TRUE(EndDeferWindowPos(batch));
    EXPECT_EQ(placedWhenFirstSized, 20);
    for (int i = 0; i < 20; ++i) {
        RECT r;
        GetWindowRect(kids[size_t(i)], &r);
        EXPECT_EQ(r, target(i));
        EXPECT_EQ(platform::WindowHostWidget(kids[size_t(i)])->geometry(),
                  QRect(target(i).left, 100, 25, 10 + i));
    }
    // A batch that names a destroyed window fails as a whole; a used handle is gone.
    HDWP bad = BeginDeferWindowPos(1);
    EXPECT_EQ(DeferWindowPos(bad, reinterpret_cast<HWND>(0x7), nullptr, 0, 0, 1, 1, 0), nullptr);
    EXPECT_FALSE(EndDeferWindowPos(batch));
    DestroyWindow(top);
}

TEST_F(WindowGeometry, ShowStatesAndPlacement) {
    HWND w = make(WS_OVERLAPPEDWINDOW, 40, 50, 500, 400);
    ASSERT_TRUE(w);
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_FALSE(ShowWindow(w, SW_SHOW));  // was hidden
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_TRUE(platform::WindowHostWidget(w)->isVisible());

    log().clear();
    ShowWindow(w, SW_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(w));
    EXPECT_GE(count(w, WM_GETMINMAXINFO), 1);
    RECT r;
    GetClientRect(w, &r);
    EXPECT_EQ(r.right, GetSystemMetrics(SM_CXFULLSCREEN));
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    ASSERT_TRUE(GetWindowPlacement(w, &wp));
    EXPECT_EQ(wp.showCmd, UINT(SW_SHOWMAXIMIZED));
    EXPECT_EQ(wp.rcNormalPosition, (RECT{40, 50, 540, 450}));

    ShowWindow(w, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(w));
    EXPECT_TRUE(IsWindowVisible(w));  // minimised windows keep WS_VISIBLE
    EXPECT_TRUE(platform::WindowHostWidget(w)->isMinimized());
    // Restored (from the task bar, the tray or a second start), a window minimised from
    // maximised comes back maximised, and on the screen.
    ShowWindow(w, SW_RESTORE);
    EXPECT_FALSE(IsIconic(w));
    EXPECT_TRUE(IsZoomed(w));
    EXPECT_FALSE(platform::WindowHostWidget(w)->isMinimized());
    EXPECT_TRUE(platform::WindowHostWidget(w)->isMaximized());
    ShowWindow(w, SW_MINIMIZE);
    ShowWindow(w, SW_SHOWNORMAL);
    EXPECT_FALSE(IsIconic(w));
    EXPECT_FALSE(IsZoomed(w));
    GetWindowRect(w, &r);
    EXPECT_EQ(r, (RECT{40, 50, 540, 450}));

    // A placement saved and given back restores the normal rectangle.
    wp.rcNormalPosition = RECT{10, 20, 610, 420};
    wp.showCmd = SW_SHOWNORMAL;
    ASSERT_TRUE(SetWindowPlacement(w, &wp));
    GetWindowRect(w, &r);
    EXPECT_EQ(r, (RECT{10, 20, 610, 420}));

    EXPECT_TRUE(ShowWindow(w, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(w));
    DestroyWindow(w);
}

TEST_F(WindowGeometry, MinimumTrackingSizeHoldsAtCreationAndForTheUser) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_GETMINMAXINFO) {
            reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = POINT{800, 600};
            return 0;
        }
        return DefWindowProcA(h, m, w, l);
    };
    wc.lpszClassName = "WinTestMinTrack";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "WinTestMinTrack", "", WS_OVERLAPPEDWINDOW, 0, 0, 500, 400, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_TRUE(w);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 600);
    ShowWindow(w, SW_SHOW);
    RECT c;
    GetClientRect(w, &c);
    // The widget of a captioned window is its client area: the user cannot drag it smaller.
    EXPECT_EQ(platform::WindowHostWidget(w)->minimumSize(), QSize(c.right, c.bottom));
    DestroyWindow(w);
}

TEST_F(WindowGeometry, UserMovesAndResizesReachTheWindow) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_MOVING) {  // keeps the window on the screen's left edge or right of it
            auto* r = reinterpret_cast<RECT*>(l);
            if (r->left < 0) {
                r->right -= r->left;
                r->left = 0;
            }
        }
        return RecorderProc(h, m, w, l);
    };
    wc.lpszClassName = "WinTestMoving";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "WinTestMoving", "", WS_POPUP | WS_VISIBLE, 50, 60, 200, 100, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(w);
    QWidget* widget = platform::WindowHostWidget(w);
    log().clear();
    widget->move(-30, 70);  // as the window manager would
    EXPECT_EQ(count(w, WM_MOVING), 1);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r, (RECT{0, 70, 200, 170}));
    EXPECT_EQ(widget->pos(), QPoint(0, 70));
    widget->resize(250, 120);
    GetClientRect(w, &r);
    EXPECT_EQ(r, (RECT{0, 0, 250, 120}));
    EXPECT_EQ(count(w, WM_SIZE), 1);
    DestroyWindow(w);
}

TEST_F(WindowGeometry, WindowRegionShapesTheWidget) {
    HWND w = make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    ASSERT_TRUE(w);
    ASSERT_EQ(SetWindowRgn(w, CreateRoundRectRgn(0, 0, 99, 99, 30, 30), TRUE), 1);
    QRegion mask = platform::WindowHostWidget(w)->mask();
    EXPECT_TRUE(mask.contains(QPoint(50, 50)));
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));  // a rounded corner
    SetWindowRgn(w, nullptr, FALSE);
    EXPECT_TRUE(platform::WindowHostWidget(w)->mask().isEmpty());
    DestroyWindow(w);
}

TEST_F(WindowGeometry, LayeredWindowReportsItsAlpha) {
    HWND w = make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    ASSERT_TRUE(w);
    // Not layered: refused.
    EXPECT_FALSE(SetLayeredWindowAttributes(w, 0, 128, LWA_ALPHA));
    SetWindowLongPtrA(w, GWL_EXSTYLE, GetWindowLongPtrA(w, GWL_EXSTYLE) | WS_EX_LAYERED);
    ASSERT_TRUE(SetLayeredWindowAttributes(w, 0, 128, LWA_ALPHA));
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(w, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 128);
    EXPECT_EQ(flags, LWA_ALPHA);
    EXPECT_NEAR(platform::WindowHostWidget(w)->windowOpacity(), 128 / 255.0, 0.01);
    // Switching layering off forgets the attributes.
    SetWindowLongPtrA(w, GWL_EXSTYLE, GetWindowLongPtrA(w, GWL_EXSTYLE) & ~LONG_PTR(WS_EX_LAYERED));
    EXPECT_FALSE(GetLayeredWindowAttributes(w, nullptr, &alpha, &flags));
    EXPECT_NEAR(platform::WindowHostWidget(w)->windowOpacity(), 1.0, 0.01);
    DestroyWindow(w);
}

TEST_F(WindowGeometry, ZOrderAndScreenMetrics) {
    HWND top = make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND a = make(WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top);
    HWND b = make(WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top);
    // Creation order is z-order: the first child lies on top.
    EXPECT_EQ(GetWindow(top, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(WindowFromPoint(POINT{10, 10}), a);
    BringWindowToTop(b);
    EXPECT_EQ(GetWindow(top, GW_CHILD), b);
    EXPECT_EQ(WindowFromPoint(POINT{10, 10}), b);
    SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), a);
    SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_TRUE(GetWindowLongA(top, GWL_EXSTYLE) & WS_EX_TOPMOST);

    RECT desk;
    GetWindowRect(GetDesktopWindow(), &desk);
    EXPECT_EQ(desk.right - desk.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_GT(GetSystemMetrics(SM_CYSCREEN), 0);
    EXPECT_GT(GetSystemMetrics(SM_CYCAPTION), 0);
    EXPECT_LE(GetSystemMetrics(SM_CYFULLSCREEN), GetSystemMetrics(SM_CYSCREEN));
    DestroyWindow(top);
}

// What is drawn on top is what takes the click: the widgets stack as the windows do, also for
// a child made after its parent was shown (Qt would put a new widget over its siblings) and
// after a change of z-order.
TEST_F(WindowGeometry, ChildrenAreDrawnInTheOrderTheyTakeClicks) {
    HWND top = make(WS_POPUP | WS_VISIBLE, 0, 0, 200, 100);
    HWND a = make(WS_CHILD | WS_VISIBLE, 0, 0, 100, 50, top);
    pumpFor(10);
    HWND late = make(WS_CHILD | WS_VISIBLE, 50, 0, 100, 50, top);   // over the right half of a
    QWidget* shown = platform::WindowHostWidget(top);
    const QPoint overlap(60, 10);
    auto drawnOnTop = [&] { return shown->childAt(overlap); };
    struct Step {
        const char* what;
        bool move;
        HWND after;   // SetWindowPos's place when moved
        HWND hit;
    };
    const Step steps[] = {
        {"made later, below its sibling", false, nullptr, a},
        {"raised", true, HWND_TOP, late},
        {"lowered", true, HWND_BOTTOM, a},
        {"placed below a", true, a, a},
        {"raised again", true, HWND_TOP, late},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.move)
            SetWindowPos(late, step.after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        pumpFor(10);
        EXPECT_EQ(WindowFromPoint(POINT{overlap.x(), overlap.y()}), step.hit);
        EXPECT_EQ(drawnOnTop(), platform::WindowHostWidget(step.hit));
    }
    // A child that is neither the top nor the bottom one: placed after another.
    HWND middle = make(WS_CHILD | WS_VISIBLE, 40, 0, 40, 50, top);
    SetWindowPos(middle, late, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);   // late, middle, a
    pumpFor(10);
    EXPECT_EQ(WindowFromPoint(POINT{45, 10}), middle);
    EXPECT_EQ(shown->childAt(QPoint(45, 10)), platform::WindowHostWidget(middle));
    EXPECT_EQ(shown->childAt(overlap), platform::WindowHostWidget(late));
    DestroyWindow(top);
}

}  // namespace
