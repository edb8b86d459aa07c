// A small program on the layer: a main window with a child, painted through BeginPaint, run
// by the program's own message loop with a 50 ms timer, ending on WM_QUIT.
//
// On the offscreen platform (the test run) it quits after a few ticks. To see a real window:
//   TOVIX_DEMO_SECONDS=5 QT_QPA_PLATFORM=xcb xvfb-run -a build/<dir>/tests/platform_WindowDemoTest
#include "platform/Gdi.h"
#include "platform/Window.h"
#include "platform/WindowSurface.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <cstring>

namespace {

// Runs one window pair from creation to WM_QUIT and checks what happened from counters in g_demo,
// which the window procedures fill and the test reads after the loop. Creating the main window
// creates the child from inside WM_CREATE, so both classes must be registered before that. Timer
// ticks then drive the run: the last one destroys the main window, whose WM_DESTROY posts the quit
// message that ends the loop.
struct Demo {
    HWND main = nullptr;
    HWND child = nullptr;
    int ticks = 0;
    int ticksToRun = 6;
    int mainPaints = 0;
    int childPaints = 0;
    bool destroyed = false;
} g_demo;

constexpr COLORREF kBackground = RGB(0x44, 0x44, 0x44);
constexpr COLORREF kChild = RGB(0xF0, 0x8C, 0x00);

void paintWith(HWND hwnd, COLORREF color, const char* text) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc) {
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH brush = CreateSolidBrush(color);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0xF0, 0xF0, 0xF0));
        TextOutA(dc, 8, 8, text, int(std::strlen(text)));
    }
    // Called even when BeginPaint gave no DC, so each begin has its end.
    EndPaint(hwnd, &ps);
}

LRESULT ChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        ++g_demo.childPaints;
        paintWith(hwnd, kChild, "child");
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        g_demo.child = CreateWindowExA(0, "TovixDemoChild", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 20, 200, 120,
                                       hwnd, reinterpret_cast<HMENU>(1), nullptr, nullptr);
        SetTimer(hwnd, 1405, 50, nullptr);
        // -1 from WM_CREATE makes CreateWindowExA return null, so a failed child shows up in the
        // test as a failed main window.
        return g_demo.child ? 0 : -1;
    case WM_SIZE:
        // The child takes half the client size: 640 x 400 gives 320 x 200. The check skips a size
        // message that comes before the child exists.
        if (g_demo.child) MoveWindow(g_demo.child, 20, 20, LOWORD(lParam) / 2, HIWORD(lParam) / 2, TRUE);
        return 0;
    case WM_ERASEBKGND: return 1;  // the paint covers everything
    case WM_PAINT:
        ++g_demo.mainPaints;
        paintWith(hwnd, kBackground, "Tovix");
        return 0;
    case WM_TIMER:
        if (wParam == 1405 && ++g_demo.ticks >= g_demo.ticksToRun) DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        g_demo.destroyed = true;
        KillTimer(hwnd, 1405);
        PostQuitMessage(3);
        return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

TEST(WindowDemo, MainWindowWithChildRunsTheLoopOnATimerAndQuits) {
    // 20 ticks of 50 ms make a second, so 5 gives 100 ticks. Text that is no number gives 0, and
    // the first tick ends the run.
    if (const char* seconds = std::getenv("TOVIX_DEMO_SECONDS")) g_demo.ticksToRun = std::atoi(seconds) * 20;
    WNDCLASSA wc{};
    wc.lpfnWndProc = MainProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "TovixDemo";
    ASSERT_TRUE(RegisterClassA(&wc));
    wc.lpfnWndProc = ChildProc;
    wc.lpszClassName = "TovixDemoChild";
    ASSERT_TRUE(RegisterClassA(&wc));

    g_demo.main = CreateWindowExA(0, "TovixDemo", "Tovix demo", WS_OVERLAPPEDWINDOW, 10, 10, 640, 400, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_TRUE(g_demo.main);
    ShowWindow(g_demo.main, SW_SHOWNORMAL);
    UpdateWindow(g_demo.main);
    HWND child = g_demo.child;

    // The child's picture is in its backing image once painted.
    QRgb childPixel = 0;
    MSG msg;
    int loops = 0;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        // The child goes with its parent on the last tick, so childPixel keeps the last colour
        // read before that. The point (100, 50) lies clear of the text, which starts at (8, 8).
        if (g_demo.childPaints > 0 && IsWindow(child)) {
            std::lock_guard lock(platform::WindowSurfaceMutex(child));
            if (QImage* image = platform::WindowBackingImage(child)) childPixel = image->pixel(100, 50);
        }
        ASSERT_LT(++loops, 100000);
    }
    EXPECT_EQ(msg.message, WM_QUIT);
    // The 3 that WM_DESTROY passed to PostQuitMessage.
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_TRUE(g_demo.destroyed);
    EXPECT_GE(g_demo.ticks, g_demo.ticksToRun);
    EXPECT_GE(g_demo.mainPaints, 1);
    EXPECT_GE(g_demo.childPaints, 1);
    // The mask drops alpha. QRgb holds red in the high byte and COLORREF in the low one, so
    // kChild, 0x008CF0 as a number, reads 0xF08C00 here.
    EXPECT_EQ(childPixel & 0xFFFFFFu, 0xF08C00u);
    EXPECT_FALSE(IsWindow(g_demo.main));
    EXPECT_FALSE(IsWindow(child));
}

}  // namespace
