// Sending across threads, posting, the message loop, timers and the painting cycle.
#include "WindowTestUtil.h"

#include "platform/Gdi.h"
#include "platform/Kernel.h"
#include "platform/Window.h"
#include "platform/WindowSurface.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRegion>

#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

using namespace wintest;

namespace {

std::atomic<int> g_sentOnGuiThread{0};
std::thread::id g_guiThread;

LRESULT WorkerTargetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER) {
        if (std::this_thread::get_id() == g_guiThread) ++g_sentOnGuiThread;
        return LRESULT(wParam * 2);
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class WindowMessages : public ::testing::Test {
protected:
    void SetUp() override {
        registerRecorder();
        WNDCLASSA wc{};
        wc.lpfnWndProc = WorkerTargetProc;
        wc.lpszClassName = "WinTestWorkerTarget";
        RegisterClassA(&wc);
        g_guiThread = std::this_thread::get_id();
        g_sentOnGuiThread = 0;
        log().clear();
    }
};

TEST_F(WindowMessages, SendFromWorkersRunsOnTheGuiThreadAndReturnsTheResult) {
    HWND w = CreateWindowExA(0, "WinTestWorkerTarget", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    constexpr int kThreads = 4, kEach = 50;
    std::atomic<int> done{0};
    std::atomic<long> sum{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) sum += long(SendMessageA(w, WM_USER, WPARAM(t * 1000 + i), 0));
            ++done;
        });
    EXPECT_TRUE(pumpUntil([&] { return done == kThreads; }));
    for (auto& t : workers) t.join();
    long expected = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i) expected += 2L * (t * 1000 + i);
    EXPECT_EQ(sum.load(), expected);
    EXPECT_EQ(g_sentOnGuiThread.load(), kThreads * kEach);
    DestroyWindow(w);
}

struct JoinScenario {
    HWND window;
    std::atomic<bool> thirdDone{false};
    std::atomic<LRESULT> thirdResult{0};
};

DWORD JoinedWorker(LPVOID p) {
    // Ends only after the third thread's message went through the GUI thread.
    auto* s = static_cast<JoinScenario*>(p);
    for (int i = 0; i < 60000 && !s->thirdDone; ++i) Sleep(1);   // the limit only ends a hang
    return s->thirdDone ? 0 : 1;
}

DWORD SendingWorker(LPVOID p) {
    auto* s = static_cast<JoinScenario*>(p);
    s->thirdResult = SendMessageA(s->window, WM_USER, 21, 0);
    s->thirdDone = true;
    return 0;
}

TEST_F(WindowMessages, GuiThreadJoiningAWorkerStillRunsAThirdThreadsSend) {
    JoinScenario s;
    s.window = CreateWindowExA(0, "WinTestWorkerTarget", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(s.window);
    HANDLE joined = CreateThread(nullptr, 0, JoinedWorker, &s, 0, nullptr);
    HANDLE sender = CreateThread(nullptr, 0, SendingWorker, &s, 0, nullptr);
    ASSERT_TRUE(joined && sender);
    // The GUI thread blocks in the kernel's wait; the wait runs the sent message.
    EXPECT_EQ(WaitForSingleObject(joined, 60000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(sender, 60000), WAIT_OBJECT_0);
    EXPECT_TRUE(s.thirdDone);
    EXPECT_EQ(s.thirdResult.load(), 42);
    DWORD code = 99;
    GetExitCodeThread(joined, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(joined);
    CloseHandle(sender);
    DestroyWindow(s.window);
}

// A worker may still wait for its sent message when the process ends (an exit while a view's
// worker reports): the exit must not wait for it.
TEST_F(WindowMessages, TheProcessExitsWhileAWorkerStillWaitsForItsSentMessage) {
    HWND w = CreateWindowExA(0, "WinTestWorkerTarget", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    EXPECT_EXIT(
        {
            alarm(60);   // a hang ends as a signal, not as a test that never returns
            std::atomic<bool> sending{false};
            std::thread([&] {
                sending = true;
                SendMessageA(w, WM_USER, 1, 0);   // nothing runs it: this waits for ever
            }).detach();
            while (!sending) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));   // not a wait that runs it
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    DestroyWindow(w);
}

TEST_F(WindowMessages, PostedMessagesArriveInOrderFromAnyThreadAndQuitEndsTheLoop) {
    HWND w = CreateWindowExA(0, "WinTestRecorder", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    PostMessageA(w, WM_USER + 1, 1, 0);
    std::thread([w] {
        PostMessageA(w, WM_USER + 1, 2, 0);
        PostMessageA(w, WM_USER + 1, 3, 0);
    }).join();
    PostQuitMessage(7);
    PostMessageA(w, WM_USER + 1, 4, 0);  // posted after the quit request, still delivered before WM_QUIT
    MSG m;
    std::vector<WPARAM> order;
    while (GetMessageA(&m, nullptr, 0, 0)) {
        if (m.message == WM_USER + 1) order.push_back(m.wParam);
        DispatchMessageA(&m);
    }
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(order, (std::vector<WPARAM>{1, 2, 3, 4}));
    EXPECT_EQ(count(w, WM_USER + 1), 4);
    DestroyWindow(w);
}

TEST_F(WindowMessages, TimersTickUntilKilledAndDieWithTheirWindow) {
    HWND w = CreateWindowExA(0, "WinTestRecorder", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    EXPECT_EQ(SetTimer(w, 1405, 20, nullptr), 1405u);
    ASSERT_TRUE(pumpUntil([&] { return count(w, WM_TIMER) >= 3; }));
    for (const Entry& e : log()) {
        if (e.msg == WM_TIMER) {
            EXPECT_EQ(e.wParam, 1405u);
        }
    }
    EXPECT_TRUE(KillTimer(w, 1405));
    EXPECT_FALSE(KillTimer(w, 1405));
    int ticks = count(w, WM_TIMER);
    pumpFor(80);
    EXPECT_EQ(count(w, WM_TIMER), ticks);

    // A timer set from a worker thread ticks on the GUI thread.
    std::thread([w] { SetTimer(w, 9, 10, nullptr); }).join();
    ASSERT_TRUE(pumpUntil([&] { return count(w, WM_TIMER) > ticks; }));
    DestroyWindow(w);
    pumpFor(40);  // no tick reaches a destroyed window

    // A timer procedure without a window.
    static std::atomic<int> procTicks{0};
    UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { ++procTicks; });
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(pumpUntil([] { return procTicks >= 2; }));
    KillTimer(nullptr, id);
}

TEST_F(WindowMessages, InvalidAreasBecomeOnePaintThatValidates) {
    HWND w = CreateWindowExA(0, "WinTestRecorder", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80, nullptr, nullptr, nullptr,
                             nullptr);
    HWND child = CreateWindowExA(0, "WinTestRecorder", "", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, w, nullptr, nullptr,
                                 nullptr);
    ASSERT_TRUE(w && child);
    ASSERT_TRUE(pumpUntil([&] { return count(w, WM_PAINT) > 0 && count(child, WM_PAINT) > 0; }));
    pumpFor(30);
    log().clear();

    // Two invalidations before the loop runs give one WM_PAINT; BeginPaint sees their union.
    RECT a{0, 0, 10, 10}, b{50, 40, 60, 50};
    InvalidateRect(w, &a, FALSE);
    InvalidateRect(w, &b, TRUE);
    // Without WS_CLIPCHILDREN the child under the area is invalid too.
    RECT overChild{15, 15, 20, 20};
    InvalidateRect(w, &overChild, FALSE);
    ASSERT_TRUE(pumpUntil([&] { return count(w, WM_PAINT) > 0 && count(child, WM_PAINT) > 0; }));
    pumpFor(30);
    EXPECT_EQ(count(w, WM_PAINT), 1);
    EXPECT_EQ(count(child, WM_PAINT), 1);
    // The parent is painted before its child.
    auto all = messages(nullptr, {WM_PAINT});
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(log().front().hwnd, w);

    // The taken region is what was invalidated, with the erase request; taking validates.
    InvalidateRect(w, &a, FALSE);
    InvalidateRect(w, &b, TRUE);
    bool erase = false;
    QRegion region = platform::WindowTakeUpdateRegion(w, &erase);
    EXPECT_TRUE(erase);
    EXPECT_EQ(region, QRegion(0, 0, 10, 10) | QRegion(50, 40, 10, 10));
    EXPECT_TRUE(platform::WindowTakeUpdateRegion(w, &erase).isEmpty());
    EXPECT_FALSE(erase);

    // UpdateWindow paints at once; ValidateRect takes the need away; hidden windows wait.
    log().clear();
    InvalidateRect(w, nullptr, FALSE);
    UpdateWindow(w);
    EXPECT_EQ(count(w, WM_PAINT), 1);
    InvalidateRect(w, nullptr, FALSE);
    ValidateRect(w, nullptr);
    UpdateWindow(w);
    EXPECT_EQ(count(w, WM_PAINT), 1);
    ShowWindow(w, SW_HIDE);
    log().clear();
    InvalidateRect(w, nullptr, FALSE);
    pumpFor(30);
    EXPECT_EQ(count(w, WM_PAINT), 0);
    ShowWindow(w, SW_SHOW);
    EXPECT_TRUE(pumpUntil([&] { return count(w, WM_PAINT) > 0; }));

    // RedrawWindow with RDW_UPDATENOW | RDW_ALLCHILDREN paints the child before returning.
    log().clear();
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_EQ(count(w, WM_PAINT), 1);
    EXPECT_EQ(count(child, WM_PAINT), 1);
    DestroyWindow(w);
}

// The loop looks for a window to paint only among those that may wait for one: a window it
// passed over (hidden through its parent), one it found validated, one asked for an internal
// paint after that, and one destroyed while waiting must each come out right.
TEST_F(WindowMessages, WindowsWaitingForAPaintAreFoundAfterTheLoopPassedThemOver) {
    HWND top = CreateWindowExA(0, "WinTestRecorder", "", WS_POPUP, 0, 0, 100, 80, nullptr, nullptr, nullptr, nullptr);
    HWND child = CreateWindowExA(0, "WinTestRecorder", "", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, top, nullptr, nullptr,
                                 nullptr);
    HWND doomed = CreateWindowExA(0, "WinTestRecorder", "", WS_CHILD | WS_VISIBLE, 40, 10, 20, 20, top, nullptr,
                                  nullptr, nullptr);
    ASSERT_TRUE(top && child && doomed);

    // Hidden through its parent: passed over while the loop runs, painted once the parent shows.
    pumpFor(50);
    EXPECT_EQ(count(child, WM_PAINT), 0);
    DestroyWindow(doomed);   // waiting for its first paint when it goes
    ShowWindow(top, SW_SHOW);
    ASSERT_TRUE(pumpUntil([&] { return count(child, WM_PAINT) > 0; }));
    EXPECT_EQ(count(doomed, WM_PAINT), 0);

    // Invalidated and validated again before the loop ran: no paint; the loop then drops it,
    // and a later internal paint or invalidation still finds it.
    pumpFor(30);
    log().clear();
    InvalidateRect(child, nullptr, FALSE);
    ValidateRect(child, nullptr);
    pumpFor(50);
    EXPECT_EQ(count(child, WM_PAINT), 0);
    RedrawWindow(child, nullptr, nullptr, RDW_INTERNALPAINT);
    ASSERT_TRUE(pumpUntil([&] { return count(child, WM_PAINT) > 0; }));
    pumpFor(30);
    EXPECT_EQ(count(child, WM_PAINT), 1);
    InvalidateRect(child, nullptr, FALSE);
    ASSERT_TRUE(pumpUntil([&] { return count(child, WM_PAINT) > 1; }));
    DestroyWindow(top);
}

TEST_F(WindowMessages, DefaultPaintErasesWithTheClassBrushThroughEraseBackground) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecorderProc;
    wc.hbrBackground = CreateSolidBrush(RGB(0xC0, 0x20, 0x10));
    wc.lpszClassName = "WinTestBrush";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "WinTestBrush", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_TRUE(w);
    ASSERT_TRUE(pumpUntil([&] { return count(w, WM_PAINT) > 0; }));
    // WM_PAINT's default BeginPaint asked for the erase, whose default filled the client area.
    std::vector<UINT> order = messages(w, {WM_PAINT, WM_ERASEBKGND});
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], WM_PAINT);
    EXPECT_EQ(order[1], WM_ERASEBKGND);
    std::lock_guard lock(platform::WindowSurfaceMutex(w));
    EXPECT_EQ(platform::WindowBackingImage(w)->pixel(39, 29) & 0xFFFFFFu, 0xC02010u);
    DestroyWindow(w);
}

TEST_F(WindowMessages, WorkersInvalidateAndSetTextsSafely) {
    HWND w = CreateWindowExA(0, "WinTestRecorder", "", WS_POPUP | WS_VISIBLE, 0, 0, 60, 60, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_TRUE(w);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            InvalidateRect(w, nullptr, FALSE);
            SetWindowTextA(w, i % 2 ? "odd" : "even");
            {
                std::lock_guard lock(platform::WindowSurfaceMutex(w));
                if (QImage* image = platform::WindowBackingImage(w)) image->setPixel(1, 1, 0xFF00FF00u);
            }
            platform::WindowSurfaceChanged(w, nullptr);
            RECT r;
            GetClientRect(w, &r);
        }
        done = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return done.load(); }));
    worker.join();
    char text[8];
    GetWindowTextA(w, text, sizeof text);
    EXPECT_STREQ(text, "odd");
    DestroyWindow(w);
}

}  // namespace
