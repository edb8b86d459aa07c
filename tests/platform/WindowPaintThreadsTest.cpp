// Workers drawing into a window while the GUI thread paints, resizes and destroys it: the
// backing image is only touched under the window's surface mutex, the widget shows what the
// workers drew, and a window destroyed under a drawing worker leaves the worker with failing
// calls instead of freed pixels. Two threads blitting between two windows in opposite
// directions do not wait for each other.
#include "platform/Gdi.h"
#include "platform/HostWidget.h"
#include "platform/Window.h"
#include "platform/WindowMessages.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

constexpr UINT kFillOnGui = WM_USER + 7;  // wParam: the colour, drawn with GetDC on the GUI thread

LRESULT SurfaceProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kFillOnGui) {
        HDC dc = GetDC(hwnd);
        const RECT band{0, 0, 64, 16};
        HBRUSH brush = CreateSolidBrush(COLORREF(wParam));
        FillRect(dc, &band, brush);
        DeleteObject(brush);
        ReleaseDC(hwnd, dc);
        return 1;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

template <class Condition>
bool Pump(Condition done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        if (done()) return true;
        if (timer.elapsed() > ms) return false;
        QThread::msleep(1);
    }
}

// Fills the whole client area from the calling thread; false once the window is gone.
bool FillClient(HWND hwnd, COLORREF colour)
{
    HDC dc = GetDC(hwnd);
    if (!dc) return false;
    RECT client;
    GetClientRect(hwnd, &client);
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    ReleaseDC(hwnd, dc);
    return true;
}

// What the widget shows at a client point, painted now by its paint event.
QRgb Shown(HWND hwnd, int x, int y)
{
    platform::HostWidget* widget = platform::WindowHostWidget(hwnd);
    if (!widget) return 0;
    const QImage shot = widget->grab().toImage();
    const QPoint at = widget->clientOffset() + QPoint(x, y);
    return shot.valid(at) ? shot.pixel(at) & 0xFFFFFFu : 0;
}

class WindowPaintThreads : public testing::Test
{
protected:
    void SetUp() override
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = SurfaceProc;
        wc.lpszClassName = "WindowPaintThreads";  // no background brush: nothing erases the workers' pixels
        RegisterClassA(&wc);
        hwnd = CreateWindowExA(0, "WindowPaintThreads", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                               nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
    }
    void TearDown() override
    {
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
    HWND hwnd = nullptr;
};

TEST_F(WindowPaintThreads, WorkerDrawsWhileTheGuiPaintsAndResizes)
{
    std::atomic<bool> stop{false};
    std::atomic<int> fills{0};
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        HDC memory = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(memory, 64, 64);
        HGDIOBJ old = SelectObject(memory, bitmap);
        for (int i = 0; !stop && i < 100000; ++i) {
            FillClient(hwnd, i % 2 ? RGB(200, 30, 30) : RGB(30, 200, 30));
            HDC window = GetDC(hwnd);
            BitBlt(memory, 0, 0, 64, 64, window, 8, 8, SRCCOPY);  // reads the window's pixels
            ReleaseDC(hwnd, window);
            if (i % 4 == 0) SendMessageA(hwnd, kFillOnGui, RGB(0, 0, 200), 0);
            ++fills;
        }
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ended = true;
    });
    // The GUI thread replaces the backing image (resizes) and paints the widget from it meanwhile.
    for (int i = 0; i < 16; ++i) {
        const int grow = i % 2 ? 0 : 40;
        SetWindowPos(hwnd, nullptr, 0, 0, 600 + grow, 440 + grow, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Shown(hwnd, 10, 10);
        const int before = fills;
        Pump([&] { return fills > before; }, 60000);
    }
    stop = true;
    EXPECT_TRUE(Pump([&] { return ended.load(); }, 60000));  // it may wait in SendMessageA
    worker.join();
    EXPECT_GT(fills.load(), 0);

    // The last worker drawing is what the widget shows, in the size the window has now.
    std::thread last([&] { EXPECT_TRUE(FillClient(hwnd, RGB(10, 120, 230))); });
    last.join();
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(Shown(hwnd, client.right / 2, client.bottom / 2), 0x0A78E6u);
    EXPECT_EQ(Shown(hwnd, client.right - 1, client.bottom - 1), 0x0A78E6u);
}

TEST_F(WindowPaintThreads, WindowDestroyedUnderADrawingWorker)
{
    std::atomic<int> fills{0};
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        for (int i = 0; i < 100000 && FillClient(hwnd, i % 2 ? RGB(1, 2, 3) : RGB(4, 5, 6)); ++i) ++fills;
        ended = true;
    });
    EXPECT_TRUE(Pump([&] { return fills >= 5; }, 60000));
    Shown(hwnd, 1, 1);
    EXPECT_TRUE(DestroyWindow(hwnd));
    // The worker's next GetDC fails and its loop ends; a drawing in flight finished before the
    // image went away.
    EXPECT_TRUE(Pump([&] { return ended.load(); }, 60000));
    worker.join();
    EXPECT_EQ(GetDC(hwnd), nullptr);
}

TEST(WindowPaintThreadsPair, BlitsBetweenTwoWindowsInBothDirectionsAtOnce)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = SurfaceProc;
    wc.lpszClassName = "WindowPaintThreads";
    RegisterClassA(&wc);
    HWND a = CreateWindowExA(0, "WindowPaintThreads", "", WS_POPUP | WS_VISIBLE, 0, 0, 80, 60, nullptr, nullptr,
                             nullptr, nullptr);
    HWND b = CreateWindowExA(0, "WindowPaintThreads", "", WS_POPUP | WS_VISIBLE, 100, 0, 80, 60, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(a && b);
    std::atomic<int> finished{0};
    auto copier = [&finished](HWND to, HWND from) {
        HDC dst = GetDC(to);
        HDC src = GetDC(from);
        for (int i = 0; i < 3000; ++i) BitBlt(dst, 0, 0, 40, 30, src, 10, 10, SRCCOPY);
        ReleaseDC(from, src);
        ReleaseDC(to, dst);
        ++finished;
    };
    // Each blit locks both windows' images; the two threads ask for them in opposite order.
    std::thread one(copier, a, b);
    std::thread two(copier, b, a);
    const bool done = Pump([&] { return finished == 2; }, 60000);
    if (!done) {
        one.detach();
        two.detach();
        FAIL() << "the two blitting threads wait for each other";
    }
    one.join();
    two.join();
    DestroyWindow(a);
    DestroyWindow(b);
}

}  // namespace
