// Device contexts on windows: GetDC/ReleaseDC and BeginPaint/EndPaint over the window's
// backing image (see WindowSurface.h), and the screen context.
#include "platform/GdiPrivate.h"
#include "platform/Window.h"
#include "platform/WindowMessages.h"
#include "platform/WindowSurface.h"

namespace {

using namespace platform::gdi;

const WindowHooks hooks{
    &platform::WindowBackingImage,
    &platform::WindowSurfaceMutex,
    &platform::WindowSurfaceChanged,
};

HDC NewWindowDC(HWND hwnd, std::optional<QRegion> systemClip)
{
    SetWindowHooks(&hooks);
    // The image is made or resized when the context is first drawn into: a context taken only
    // to measure text (menus, layouts of hidden windows) costs no image of the window's size.
    if (!platform::WindowHasSurface(hwnd)) return nullptr;
    auto* dc = new DeviceContext;
    dc->kind = DcKind::Window;
    dc->hwnd = hwnd;
    dc->paintContext = systemClip.has_value();
    dc->systemClip = std::move(systemClip);
    InitDefaultState(dc->state);
    return RegisterDC(dc);
}

}  // namespace

HDC GetDC(HWND hwnd)
{
    if (!hwnd) {
        // The screen: a context without pixels that memory contexts and bitmaps can match.
        auto* dc = new DeviceContext;
        dc->kind = DcKind::Screen;
        InitDefaultState(dc->state);
        return RegisterDC(dc);
    }
    return NewWindowDC(hwnd, std::nullopt);
}

int ReleaseDC(HWND hwnd, HDC hdc)
{
    DeviceContext* dc = FindDC(hdc);
    if (!dc || dc->paintContext || dc->hwnd != hwnd || (dc->kind != DcKind::Window && dc->kind != DcKind::Screen))
        return 0;
    FlushWindow(dc);
    UnregisterDC(dc);
    return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    if (!hwnd || !paint) return nullptr;
    *paint = PAINTSTRUCT{};
    bool erase = false;
    const QRegion update = platform::WindowTakeUpdateRegion(hwnd, &erase);
    HDC hdc = NewWindowDC(hwnd, update);
    if (!hdc) return nullptr;
    paint->hdc = hdc;
    const QRect box = update.boundingRect();
    paint->rcPaint = update.isEmpty() ? RECT{0, 0, 0, 0} : RECT{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
    // The window erases its background first; when it does not, the painter must.
    paint->fErase = erase ? (SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0) : FALSE;
    return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
    if (!paint) return FALSE;
    DeviceContext* dc = FindDC(paint->hdc);
    if (!dc || !dc->paintContext || dc->hwnd != hwnd) return FALSE;
    FlushWindow(dc);
    UnregisterDC(dc);
    return TRUE;
}
