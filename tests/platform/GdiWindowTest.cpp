// Device contexts on windows: what BeginPaint and GetDC draw shows in the window's backing
// image, BeginPaint erases through WM_ERASEBKGND and clips to the invalid area; on the screen a
// window's picture stays out of its children's place.
#include "platform/Gdi.h"
#include "platform/HostWidget.h"
#include "WindowTestUtil.h"
#include "platform/Window.h"
#include "platform/WindowInternal.h"
#include "platform/WindowMessages.h"
#include "platform/WindowSurface.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <malloc.h>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();   // the sanitizer's run-time library
#endif

namespace {

// A window class of the tests' own (registering it again, as a later test does, changes nothing).
void RegisterTestClass(const char* name, WNDPROC proc)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

std::atomic<int> paints{0};
std::atomic<int> erases{0};
std::mutex paintedMutex;
std::set<HWND> painted;   // the windows that had a WM_PAINT
COLORREF paintColour = RGB(0, 200, 0);

LRESULT PainterProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_ERASEBKGND: {
        ++erases;
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, GetStockObject(BLACK_BRUSH));
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        EXPECT_NE(dc, nullptr);
        EXPECT_FALSE(ps.fErase) << "the window erased its background itself";
        // Paint the whole client area: only the invalid part may change.
        RECT client;
        GetClientRect(hwnd, &client);
        HBRUSH brush = CreateSolidBrush(paintColour);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, 2, 2, nullptr);
        LineTo(dc, 8, 2);
        SelectObject(dc, old);
        DeleteObject(pen);
        EndPaint(hwnd, &ps);
        {
            std::lock_guard lock(paintedMutex);
            painted.insert(hwnd);
        }
        ++paints;
        return 0;
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

template <class Condition>
bool PumpUntil(Condition done, int ms = 60000)   // the limit only ends a hang
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        if (done()) break;
        if (timer.elapsed() > ms) return false;
        QThread::msleep(1);
    }
    return true;
}

COLORREF Backing(HWND hwnd, int x, int y)
{
    std::lock_guard lock(platform::WindowSurfaceMutex(hwnd));
    const QImage* image = platform::WindowBackingImage(hwnd);
    if (!image || x >= image->width() || y >= image->height()) return CLR_INVALID;
    const QRgb p = image->pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

class GdiWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterTestClass("GdiWindowTestPainter", PainterProc);
        const int before = paints;
        hwnd = CreateWindowExA(0, "GdiWindowTestPainter", "paint", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr,
                               nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        paintColour = RGB(0, 200, 0);
        ASSERT_TRUE(PumpUntil([before] { return paints > before; })) << "the first WM_PAINT";
    }
    void TearDown() override { DestroyWindow(hwnd); }
    HWND hwnd = nullptr;
};

TEST_F(GdiWindow, BeginPaintDrawsIntoTheBackingImage)
{
    EXPECT_GT(erases.load(), 0);
    EXPECT_EQ(Backing(hwnd, 20, 20), RGB(0, 200, 0));
    EXPECT_EQ(Backing(hwnd, 2, 2), RGB(255, 0, 0));
    EXPECT_EQ(Backing(hwnd, 7, 2), RGB(255, 0, 0));
    EXPECT_EQ(Backing(hwnd, 8, 2), RGB(0, 200, 0)) << "the line leaves out its last point";

    // Only the invalidated area is repainted.
    const int before = paints;
    paintColour = RGB(0, 0, 250);
    const RECT area{10, 10, 20, 15};
    InvalidateRect(hwnd, &area, FALSE);
    ASSERT_TRUE(PumpUntil([&] { return paints > before; }));
    EXPECT_EQ(Backing(hwnd, 10, 10), RGB(0, 0, 250));
    EXPECT_EQ(Backing(hwnd, 19, 14), RGB(0, 0, 250));
    EXPECT_EQ(Backing(hwnd, 20, 14), RGB(0, 200, 0));
    EXPECT_EQ(Backing(hwnd, 9, 10), RGB(0, 200, 0));
}

TEST_F(GdiWindow, GetDCDrawsOutsidePaintFromAnyThread)
{
    HDC dc = GetDC(hwnd);
    ASSERT_NE(dc, nullptr);
    const RECT area{30, 20, 35, 25};
    HBRUSH brush = CreateSolidBrush(RGB(250, 250, 0));
    FillRect(dc, &area, brush);
    DeleteObject(brush);
    EXPECT_EQ(ReleaseDC(hwnd, dc), 1);
    EXPECT_EQ(Backing(hwnd, 32, 22), RGB(250, 250, 0));
    EXPECT_EQ(Backing(hwnd, 29, 22), RGB(0, 200, 0));

    std::thread worker([this] {
        HDC wdc = GetDC(hwnd);
        const RECT r{0, 25, 5, 30};
        FillRect(wdc, &r, GetStockObject(WHITE_BRUSH));
        ReleaseDC(hwnd, wdc);
    });
    while (!PumpUntil([] { return true; }, 10)) {}
    worker.join();
    EXPECT_EQ(Backing(hwnd, 2, 27), RGB(255, 255, 255));

    // A memory bitmap blitted onto the window.
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(memory, 4, 4);
    HGDIOBJ old = SelectObject(memory, bitmap);
    PatBlt(memory, 0, 0, 4, 4, WHITENESS);
    HDC window = GetDC(hwnd);
    EXPECT_TRUE(BitBlt(window, 36, 0, 4, 4, memory, 0, 0, SRCCOPY));
    ReleaseDC(hwnd, window);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EXPECT_EQ(Backing(hwnd, 39, 3), RGB(255, 255, 255));
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x4321)), nullptr) << "unknown windows get no context";
}

// Bytes the process holds from the heap and in mapped blocks.
size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();   // the sanitizer's allocator replaces malloc's
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// A context taken from a hidden window only to measure text makes no back-buffer (a large
// window's would be tens of megabytes); the first drawing makes it, at the window's size then.
TEST_F(GdiWindow, ContextOfAHiddenWindowMakesItsImageOnlyWhenDrawnInto)
{
    HWND big = CreateWindowExA(0, "GdiWindowTestPainter", "big", WS_POPUP, 0, 0, 3000, 2000, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(big, nullptr);
    const size_t before = HeapInUse();
    for (int i = 0; i < 3; ++i) {
        HDC dc = GetDC(big);
        ASSERT_NE(dc, nullptr);
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32A(dc, "Datei", 5, &size));
        EXPECT_GT(size.cx, 0);
        EXPECT_EQ(ReleaseDC(big, dc), 1);
    }
    EXPECT_LT(HeapInUse(), before + 4u * 1024 * 1024) << "measuring made an image of 3000 x 2000";

    HDC dc = GetDC(big);
    ASSERT_NE(dc, nullptr);
    MoveWindow(big, 0, 0, 300, 200, FALSE);   // resized between the context and the drawing
    const RECT area{290, 190, 300, 200};
    HBRUSH brush = CreateSolidBrush(RGB(0, 120, 240));
    FillRect(dc, &area, brush);
    DeleteObject(brush);
    EXPECT_EQ(ReleaseDC(big, dc), 1);
    EXPECT_EQ(Backing(big, 299, 199), RGB(0, 120, 240));
    EXPECT_EQ(Backing(big, 300, 199), CLR_INVALID) << "the image has the window's size at the drawing";
    DestroyWindow(big);
}

// Images of large windows (2 MB and more) live in memory of their own: drawing into them, and
// their content across a resize that keeps or crosses that size, work as for small ones.
TEST_F(GdiWindow, LargeWindowImagesKeepTheirContentAcrossResizes)
{
    struct Step {
        int width, height;
    };
    const Step steps[] = {{1200, 900}, {1300, 1000}, {1100, 800}, {300, 200}, {1400, 1100}};
    HWND big = CreateWindowExA(0, "GdiWindowTestPainter", "large", WS_POPUP, 0, 0, 1200, 900, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(big, nullptr);
    HDC dc = GetDC(big);
    const RECT corner{0, 0, 100, 100};
    HBRUSH brush = CreateSolidBrush(RGB(10, 200, 30));
    FillRect(dc, &corner, brush);
    DeleteObject(brush);
    ReleaseDC(big, dc);
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.width) + " x " + std::to_string(step.height));
        MoveWindow(big, 0, 0, step.width, step.height, FALSE);
        EXPECT_EQ(Backing(big, 99, 99), RGB(10, 200, 30)) << "the drawing stays";
        EXPECT_EQ(Backing(big, step.width - 1, step.height - 1), RGB(0, 0, 0)) << "new room is black";
        EXPECT_EQ(Backing(big, step.width, step.height - 1), CLR_INVALID);
        HDC again = GetDC(big);
        const RECT far{step.width - 10, step.height - 10, step.width, step.height};
        HBRUSH other = CreateSolidBrush(RGB(200, 0, 100));
        FillRect(again, &far, other);
        DeleteObject(other);
        ReleaseDC(big, again);
        EXPECT_EQ(Backing(big, step.width - 1, step.height - 1), RGB(200, 0, 100));
        // Cover the far corner again so that the next size finds black beyond the first drawing.
        HDC cover = GetDC(big);
        FillRect(cover, &far, GetStockObject(BLACK_BRUSH));
        ReleaseDC(big, cover);
    }
    DestroyWindow(big);
}

// What the window shows on the screen at a client point (its widget painted now).
COLORREF Shown(HWND hwnd, int x, int y)
{
    platform::HostWidget* widget = platform::WindowHostWidget(hwnd);
    if (!widget) return CLR_INVALID;
    const QImage shot = widget->grab().toImage();
    const QPoint at = widget->clientOffset() + QPoint(x, y);
    if (!shot.valid(at)) return CLR_INVALID;
    const QRgb p = shot.pixel(at);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

// Controls inside a hidden window (each visible itself) get their back-buffers only once they
// are on the screen: then they show all of their area as painted, at the size they were given
// while hidden, whether the parent is shown or the control is shown in a shown parent.
TEST_F(GdiWindow, ControlsOfAHiddenWindowShowAtTheirSizeOnceOnTheScreen)
{
    enum class Reveal { ShowParent, ShowControl };
    for (const Reveal reveal : {Reveal::ShowParent, Reveal::ShowControl}) {
        SCOPED_TRACE(reveal == Reveal::ShowParent ? "parent shown" : "control shown");
        HWND parent = CreateWindowExA(0, "GdiWindowTestPainter", "parent", WS_POPUP, 0, 0, 120, 90, nullptr,
                                      nullptr, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        const DWORD controlStyle = WS_CHILD | (reveal == Reveal::ShowParent ? WS_VISIBLE : 0);
        HWND control = CreateWindowExA(0, "GdiWindowTestPainter", "", controlStyle, 10, 10, 30, 20, parent, nullptr,
                                       nullptr, nullptr);
        ASSERT_NE(control, nullptr);
        paintColour = RGB(0, 0, 240);
        MoveWindow(control, 10, 10, 90, 60, TRUE);   // resized while nothing of it is on the screen
        if (reveal == Reveal::ShowControl) {
            ShowWindow(parent, SW_SHOW);
            PumpUntil([] { return true; }, 10);
            paintColour = RGB(240, 0, 240);
        }
        const int before = paints;
        ShowWindow(reveal == Reveal::ShowParent ? parent : control, SW_SHOW);
        ASSERT_TRUE(PumpUntil([&] { return paints > before && Shown(control, 85, 55) == paintColour; }))
            << "the control's far corner shows " << std::hex << Shown(control, 85, 55);
        EXPECT_EQ(Shown(control, 5, 5), paintColour);
        EXPECT_EQ(Backing(control, 89, 59), paintColour);
        EXPECT_EQ(Backing(control, 90, 60), CLR_INVALID) << "the back-buffer has the control's size";
        DestroyWindow(parent);
    }
}

// A control that lies outside its parent's client area (below a panel's room, as the side
// panel's lower boxes) is neither painted nor given a back-buffer while nothing of it can be
// seen; once its column is moved so that it comes into view, it is painted and shows.
TEST_F(GdiWindow, AControlOutOfItsPanelsRoomIsPaintedWhenItComesIntoView)
{
    auto wasPainted = [](HWND window) {
        std::lock_guard lock(paintedMutex);
        return painted.count(window) > 0;
    };
    HWND room = CreateWindowExA(0, "GdiWindowTestPainter", "room", WS_POPUP | WS_VISIBLE, 0, 0, 120, 90, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(room, nullptr);
    HWND column = CreateWindowExA(0, "GdiWindowTestPainter", "", WS_CHILD | WS_VISIBLE, 0, 0, 120, 400, room,
                                  nullptr, nullptr, nullptr);
    HWND above = CreateWindowExA(0, "GdiWindowTestPainter", "", WS_CHILD | WS_VISIBLE, 0, 40, 100, 60, column,
                                 nullptr, nullptr, nullptr);
    HWND below = CreateWindowExA(0, "GdiWindowTestPainter", "", WS_CHILD | WS_VISIBLE, 0, 300, 100, 60, column,
                                 nullptr, nullptr, nullptr);
    ASSERT_TRUE(column && above && below);
    paintColour = RGB(0, 0, 240);
    ASSERT_TRUE(PumpUntil([&] { return wasPainted(above); })) << "the control that reaches into the room";
    PumpUntil([] { return false; }, 300);   // every paint that is due
    EXPECT_FALSE(wasPainted(below)) << "a control wholly below the room was painted";

    MoveWindow(column, 0, -280, 120, 400, FALSE);   // scrolled down, as a scroll bar moves a column
    ASSERT_TRUE(PumpUntil([&] { return wasPainted(below) && Shown(below, 50, 5) == paintColour; }))
        << "the control in view shows " << std::hex << Shown(below, 50, 5);
    EXPECT_EQ(Backing(below, 99, 59), paintColour);
    DestroyWindow(room);
}

// A window that paints its client area in bands of 30 rows, each band its own colour: where a
// part of it shows, the colour tells which rows of the window it is.
constexpr int kBand = 30;
COLORREF BandColour(int y)
{
    const int band = y / kBand;
    return RGB(20 * (band % 12), 250 - 20 * (band % 12), band >= 12 ? 200 : 60);
}

void FillColour(HDC dc, const RECT& area, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &area, brush);
    DeleteObject(brush);
}

LRESULT BandProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_ERASEBKGND: return 1;   // every pixel is painted below
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        for (int top = 0; top < client.bottom; top += kBand)
            FillColour(dc, RECT{0, top, client.right, top + kBand}, BandColour(top));
        EndPaint(hwnd, &ps);
        return 0;
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// Where a window's image lies in its client area.
QRect ImageArea(HWND hwnd)
{
    std::lock_guard lock(platform::WindowSurfaceMutex(hwnd));
    QPoint origin;
    const QImage* image = platform::WindowBackingImage(hwnd, &origin);
    return image && !image->isNull() ? QRect(origin, image->size()) : QRect();
}

// Where a window's image lies now, as it is kept (looking does not fit it, as drawing does).
QRect HeldArea(HWND hwnd)
{
    auto w = platform::detail::find(hwnd);
    if (!w || !w->surface) return QRect();
    std::lock_guard lock(w->surface->mutex);
    const QImage& image = w->surface->image;
    return image.isNull() ? QRect() : QRect(w->surface->origin, image.size());
}

// A column far taller than its room (a side panel's inner window), with a box in it (a form
// standing in the column), scrolled to and fro as a scroll bar moves it: each window's image
// holds no more than what its room shows, less what its child windows cover, and every row
// that shows is the window's own row there, whether it was kept from before the move or laid
// bare by it. What is drawn outside paint into the lower part lands where it belongs and reads
// back from there.
TEST_F(GdiWindow, AScrolledInnerWindowDrawsThroughAnImageOfItsRoom)
{
    RegisterTestClass("GdiWindowTestBands", BandProc);
    constexpr int kRoomWidth = 120, kRoomHeight = 90;
    HWND room = CreateWindowExA(0, "GdiWindowTestBands", "room", WS_POPUP | WS_VISIBLE, 0, 0, kRoomWidth,
                                kRoomHeight, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(room, nullptr);
    HWND column = CreateWindowExA(0, "GdiWindowTestBands", "", WS_CHILD | WS_VISIBLE, 0, 0, kRoomWidth, 600, room,
                                  nullptr, nullptr, nullptr);
    // The box covers the column's left half from row 280 to 400.
    const QRect boxInColumn(0, 280, 60, 120);
    HWND box = CreateWindowExA(0, "GdiWindowTestBands", "", WS_CHILD | WS_VISIBLE, boxInColumn.x(), boxInColumn.y(),
                               boxInColumn.width(), boxInColumn.height(), column, nullptr, nullptr, nullptr);
    ASSERT_TRUE(column && box);

    // Scroll positions: the top, far down (all new), a little back (part kept), into the box's
    // middle, and back to the top.
    for (const int top : {0, 250, 220, 310, 0}) {
        SCOPED_TRACE("column scrolled to " + std::to_string(top));
        MoveWindow(column, 0, -top, kRoomWidth, 600, FALSE);
        const QRect shown(0, top, kRoomWidth, kRoomHeight);
        // The rows of the column beside the box, and those of the box, that the room shows.
        auto columnRight = [&] {
            for (int y = top; y < top + kRoomHeight; y += 7)
                if (Shown(column, 100, y) != BandColour(y)) return false;
            return Shown(column, 100, top + kRoomHeight - 1) == BandColour(top + kRoomHeight - 1);
        };
        const QRect overlap = shown.intersected(boxInColumn);
        const QRect boxShown = overlap.isEmpty() ? QRect() : overlap.translated(-boxInColumn.topLeft());
        auto boxRight = [&] {
            for (int y = boxShown.top(); y <= boxShown.bottom(); y += 5)
                if (Shown(box, 30, y) != BandColour(y)) return false;
            return true;
        };
        ASSERT_TRUE(PumpUntil([&] { return columnRight() && boxRight(); }))
            << "the column's row " << top + kRoomHeight - 1 << " shows " << std::hex
            << Shown(column, 100, top + kRoomHeight - 1);
        // The box shows its own picture over the column: the column's image leaves it out.
        EXPECT_EQ(ImageArea(column), (QRegion(shown) - QRegion(boxInColumn)).boundingRect())
            << "the column's image is its room's worth, less the box";
        EXPECT_EQ(ImageArea(box), boxShown) << "the box's image is what the room shows of it";
    }

    // Drawn outside paint into the column scrolled down: in place, read back, nothing beyond.
    MoveWindow(column, 0, -400, kRoomWidth, 600, FALSE);
    ASSERT_TRUE(PumpUntil([&] { return Shown(column, 100, 480) == BandColour(480); }));
    HDC dc = GetDC(column);
    ASSERT_NE(dc, nullptr);
    FillColour(dc, RECT{70, 450, 80, 460}, RGB(255, 0, 255));
    EXPECT_EQ(GetPixel(dc, 75, 455), RGB(255, 0, 255));
    EXPECT_EQ(GetPixel(dc, 75, 445), BandColour(445));
    EXPECT_EQ(GetPixel(dc, 75, 300), CLR_INVALID) << "a row above the room has no pixels";
    // Copied from the lower part through a memory context.
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 20, 20);
    HGDIOBJ old = SelectObject(memory, bitmap);
    EXPECT_TRUE(BitBlt(memory, 0, 0, 20, 20, dc, 65, 445, SRCCOPY));
    EXPECT_EQ(GetPixel(memory, 10, 10), RGB(255, 0, 255));
    EXPECT_EQ(GetPixel(memory, 2, 2), BandColour(447));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EXPECT_EQ(ReleaseDC(column, dc), 1);
    ASSERT_TRUE(PumpUntil([&] { return Shown(column, 75, 455) == RGB(255, 0, 255); }));
    EXPECT_EQ(Shown(column, 75, 445), BandColour(445));
    DestroyWindow(room);
}

// A shown band window: a top-level one without a parent, else a child of it.
HWND BandWindow(HWND parent, int x, int y, int width, int height)
{
    RegisterTestClass("GdiWindowTestBands", BandProc);
    return CreateWindowExA(0, "GdiWindowTestBands", parent ? "" : "room", (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE,
                           x, y, width, height, parent, nullptr, nullptr, nullptr);
}

// A window its child windows fill (a view's frame, a panel of panels) keeps no image of its
// own: each child shows its own picture there. Hidden, moved aside or destroyed, a child leaves
// its rows to the parent, which paints them; shown again over them, it takes them back.
TEST_F(GdiWindow, AParentKeepsAnImageOnlyOfWhatItsChildrenLeave)
{
    HWND room = BandWindow(nullptr, 0, 0, 120, 90);
    ASSERT_NE(room, nullptr);
    HWND upper = BandWindow(room, 0, 0, 120, 45);
    HWND lower = BandWindow(room, 0, 45, 120, 45);
    ASSERT_TRUE(upper && lower);
    // Each child shows its own bands: its row 10 is the colour of the bands' row 10.
    ASSERT_TRUE(PumpUntil([&] { return Shown(room, 50, 10) == BandColour(10) && Shown(room, 50, 55) == BandColour(10); }));
    EXPECT_EQ(ImageArea(room), QRect()) << "a room its children fill has an image";

    ShowWindow(lower, SW_HIDE);
    ASSERT_TRUE(PumpUntil([&] { return Shown(room, 50, 80) == BandColour(80); }))
        << "the rows the hidden child left show " << std::hex << Shown(room, 50, 80);
    EXPECT_EQ(Shown(room, 50, 50), BandColour(50));
    EXPECT_EQ(ImageArea(room), QRect(0, 45, 120, 45));
    ShowWindow(lower, SW_SHOWNA);
    ASSERT_TRUE(PumpUntil([&] { return Shown(room, 50, 55) == BandColour(10); }));
    EXPECT_EQ(ImageArea(room), QRect()) << "the room filled again kept its image";

    MoveWindow(upper, 60, 0, 60, 45, TRUE);   // laid aside: the room's upper left is its own
    ASSERT_TRUE(PumpUntil([&] { return Shown(room, 30, 20) == BandColour(20); }))
        << "the rows the moved child left show " << std::hex << Shown(room, 30, 20);
    DestroyWindow(upper);
    ASSERT_TRUE(PumpUntil([&] { return Shown(room, 100, 20) == BandColour(20); }))
        << "the rows the destroyed child left show " << std::hex << Shown(room, 100, 20);
    EXPECT_TRUE(ImageArea(room).contains(QRect(0, 0, 120, 45)));
    DestroyWindow(room);
}

// A layout sizes a panel before its children: the room the panel seems to gain is theirs a
// moment later. Its image is not made for that room then, but when the panel paints, for what
// its child leaves it by that time; every row shows the panel's or the child's own picture.
TEST_F(GdiWindow, AResizedPanelMakesItsImageWhenItPaintsForWhatItsChildLeavesIt)
{
    HWND room = BandWindow(nullptr, 0, 0, 120, 200);
    ASSERT_NE(room, nullptr);
    HWND panel = BandWindow(room, 0, 0, 120, 90);
    HWND leaf = BandWindow(panel, 0, 0, 120, 60);
    ASSERT_TRUE(panel && leaf);
    ASSERT_TRUE(PumpUntil([&] { return Shown(panel, 50, 75) == BandColour(75) && Shown(leaf, 50, 10) == BandColour(10); }));
    EXPECT_EQ(HeldArea(panel), QRect(0, 60, 120, 30));

    SetWindowPos(panel, nullptr, 0, 0, 120, 180, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(HeldArea(panel), QRect(0, 60, 120, 30)) << "the panel's image grew over the room its child takes next";
    SetWindowPos(leaf, nullptr, 0, 0, 120, 170, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(PumpUntil([&] {
        return Shown(panel, 50, 175) == BandColour(175) && Shown(leaf, 50, 150) == BandColour(150);
    })) << "the rows the child leaves show " << std::hex << Shown(panel, 50, 175);
    EXPECT_EQ(HeldArea(panel), QRect(0, 170, 120, 10));
    EXPECT_EQ(Shown(room, 50, 190), BandColour(190));
    DestroyWindow(room);
}

// What a band window does once in its next paint, after drawing and before EndPaint (as a
// view that lays itself out while it paints): set by a test, cleared when done.
HWND g_actsWhilePainting = nullptr;
std::function<void()> g_whilePainting;

LRESULT ActingBandProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_PAINT) return BandProc(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    for (int top = 0; top < client.bottom; top += kBand)
        FillColour(dc, RECT{0, top, client.right, top + kBand}, BandColour(top));
    if (hwnd == g_actsWhilePainting && g_whilePainting) {
        g_actsWhilePainting = nullptr;
        std::exchange(g_whilePainting, nullptr)();
    }
    EndPaint(hwnd, &ps);
    return 0;
}

// A window's room grows, or the window moves in it, while the window (or the room) paints: the
// part that comes into view was asked to be painted during that paint, and that request is
// kept: every row the window shows afterwards is its own, none is left unpainted.
TEST_F(GdiWindow, AChildWhoseRoomGrowsShowsAllOfItsNewPartPainted)
{
    RegisterTestClass("GdiWindowTestActingBands", ActingBandProc);
    enum class Painter { Child, Room };
    struct Case {
        const char* name;
        Painter painter;                  // whose paint makes the change
        RECT roomAfter, childAfter;       // left, top, width, height
        QPoint childProbe, roomProbe;     // client points that come into view
    };
    constexpr int kWidth = 120;
    const Case cases[] = {
        {"the room grows while the child paints", Painter::Child, {0, 0, kWidth, 150}, {0, 0, 100, 300},
         {50, 140}, {110, 140}},
        {"the child is scrolled down while it paints", Painter::Child, {0, 0, kWidth, 60}, {0, -150, 100, 300},
         {50, 205}, {110, 50}},
        {"the room grows while it paints itself", Painter::Room, {0, 0, kWidth + 40, 150}, {0, 0, 100, 300},
         {50, 140}, {150, 140}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND room = CreateWindowExA(0, "GdiWindowTestActingBands", "room", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, 60,
                                    nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(room, nullptr);
        HWND child = CreateWindowExA(0, "GdiWindowTestActingBands", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 300, room,
                                     nullptr, nullptr, nullptr);
        ASSERT_NE(child, nullptr);
        ASSERT_TRUE(PumpUntil([&] {
            return Shown(child, 50, 55) == BandColour(55) && Shown(room, 110, 55) == BandColour(55);
        })) << "the first paint";

        bool acted = false;
        g_actsWhilePainting = c.painter == Painter::Child ? child : room;
        g_whilePainting = [&] {
            acted = true;
            MoveWindow(room, c.roomAfter.left, c.roomAfter.top, c.roomAfter.right, c.roomAfter.bottom, TRUE);
            MoveWindow(child, c.childAfter.left, c.childAfter.top, c.childAfter.right, c.childAfter.bottom, FALSE);
        };
        InvalidateRect(g_actsWhilePainting, nullptr, FALSE);
        ASSERT_TRUE(PumpUntil([&] { return acted; })) << "the paint that makes the change";
        const QPoint cp = c.childProbe, rp = c.roomProbe;
        EXPECT_TRUE(PumpUntil([&] { return Shown(child, cp.x(), cp.y()) == BandColour(cp.y()); }))
            << "the child's row " << cp.y() << " shows " << std::hex << Shown(child, cp.x(), cp.y());
        EXPECT_TRUE(PumpUntil([&] { return Shown(room, rp.x(), rp.y()) == BandColour(rp.y()); }))
            << "the room's row " << rp.y() << " shows " << std::hex << Shown(room, rp.x(), rp.y());
        // Every row of the child that the room shows is the child's own.
        const int top = -c.childAfter.top, bottom = std::min(top + c.roomAfter.bottom, c.childAfter.bottom);
        for (int y = top; y < bottom; y += 9)
            EXPECT_EQ(Shown(child, 50, y), BandColour(y)) << "row " << y;
        g_actsWhilePainting = nullptr;
        g_whilePainting = nullptr;
        DestroyWindow(room);
    }
}

// A window with something to paint that cannot be seen waits without being looked at again
// until something that decides what can be seen changes: each such change brings its paint.
TEST_F(GdiWindow, AWindowThatWaitedOutOfSightIsPaintedWhenItComesIntoSight)
{
    RegisterTestClass("GdiWindowTestWaitingBands", ActingBandProc);
    struct Case {
        const char* name;
        bool panelShown;   // the child's panel at the start
        RECT child;        // left, top, width, height in the panel at the start
        std::function<void(HWND room, HWND panel, HWND child)> bringIntoSight;
    };
    const Case cases[] = {
        {"its panel is shown", false, {0, 0, 100, 60}, [](HWND, HWND panel, HWND) { ShowWindow(panel, SW_SHOW); }},
        {"its panel's style is made visible", false, {0, 0, 100, 60},
         [](HWND, HWND panel, HWND) {
             SetWindowLongA(panel, GWL_STYLE, GetWindowLongA(panel, GWL_STYLE) | WS_VISIBLE);
         }},
        {"it is moved into its panel's room", true, {0, 200, 100, 60},
         [](HWND, HWND, HWND child) { MoveWindow(child, 0, 0, 100, 60, FALSE); }},
        {"its panel grows to reach it", true, {0, 130, 100, 60},
         [](HWND, HWND panel, HWND) { MoveWindow(panel, 0, 0, 120, 200, TRUE); }},
        {"it is given a shown parent", false, {0, 0, 100, 60},
         [](HWND room, HWND, HWND child) { SetParent(child, room); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND room = CreateWindowExA(0, "GdiWindowTestWaitingBands", "room", WS_POPUP | WS_VISIBLE, 0, 0, 120, 200,
                                    nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(room, nullptr);
        HWND panel = CreateWindowExA(0, "GdiWindowTestWaitingBands", "", WS_CHILD | (c.panelShown ? WS_VISIBLE : 0),
                                     0, 0, 120, 120, room, nullptr, nullptr, nullptr);
        HWND child = CreateWindowExA(0, "GdiWindowTestWaitingBands", "", WS_CHILD | WS_VISIBLE, c.child.left,
                                     c.child.top, c.child.right, c.child.bottom, panel, nullptr, nullptr, nullptr);
        ASSERT_NE(child, nullptr);
        // The room paints; the child, out of sight, is passed over.
        ASSERT_TRUE(PumpUntil([&] { return Shown(room, 110, 190) == BandColour(190); }));
        PumpUntil([] { return false; }, 50);
        c.bringIntoSight(room, panel, child);
        EXPECT_TRUE(PumpUntil([&] { return Shown(child, 50, 55) == BandColour(55); }))
            << "the child shows " << std::hex << Shown(child, 50, 55);
        DestroyWindow(room);
    }
}

}  // namespace

namespace {

// Fills its client area with the colour kept in its user data.
LRESULT OwnColourProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_ERASEBKGND) return 1;
    if (msg != WM_PAINT) return DefWindowProcA(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    HBRUSH brush = CreateSolidBrush(COLORREF(GetWindowLongPtrA(hwnd, GWLP_USERDATA)));
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    return 0;
}

}  // namespace

// A window hidden again, given a panel with a child and pictured while hidden (as before a map
// on a display), then shown: the panel painted alone afterwards never covers its child on the
// screen.
TEST(WindowScreen, APanelPaintedAloneLeavesItsChildOnTheScreen)
{
    RegisterTestClass("GdiWindowTestOwnColour", OwnColourProc);
    HWND room = CreateWindowExA(0, "GdiWindowTestOwnColour", "room", WS_POPUP | WS_VISIBLE, 0, 0, 200, 120, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(room, nullptr);
    SetWindowLongPtrA(room, GWLP_USERDATA, LONG_PTR(RGB(90, 90, 90)));
    ASSERT_TRUE(PumpUntil([&] { return wintest::OnScreen(room, 5, 5) == RGB(90, 90, 90); }));
    ShowWindow(room, SW_HIDE);
    HWND panel = CreateWindowExA(0, "GdiWindowTestOwnColour", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 10, 10, 180,
                                 100, room, nullptr, nullptr, nullptr);
    HWND child = CreateWindowExA(0, "GdiWindowTestOwnColour", "", WS_CHILD | WS_VISIBLE, 0, 0, 180, 20, panel,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    SetWindowLongPtrA(panel, GWLP_USERDATA, LONG_PTR(RGB(0, 0, 200)));
    SetWindowLongPtrA(child, GWLP_USERDATA, LONG_PTR(RGB(200, 0, 0)));
    platform::WindowHostWidget(room)->grab();
    ShowWindow(room, SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return wintest::OnScreen(child, 90, 10) == RGB(200, 0, 0); }));
    ASSERT_TRUE(PumpUntil([&] { return wintest::OnScreen(panel, 90, 60) == RGB(0, 0, 200); }));

    SetWindowLongPtrA(panel, GWLP_USERDATA, LONG_PTR(RGB(0, 200, 0)));
    InvalidateRect(panel, nullptr, FALSE);   // the panel clips its children: it alone paints
    ASSERT_TRUE(PumpUntil([&] { return wintest::OnScreen(panel, 90, 60) == RGB(0, 200, 0); }));
    EXPECT_EQ(wintest::OnScreen(child, 90, 10), RGB(200, 0, 0));
    DestroyWindow(room);
}
