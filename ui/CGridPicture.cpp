/*
 * Exchanges two bitmaps between a drawing thread and its readers. Begin takes the drawer lock and
 * End gives it back; End takes the picture lock while holding it, whereas the readers take the
 * picture lock alone, so the two cannot deadlock.
 */
#include "ui/CGridPicture.h"

#include "core/CNamedMutexLock.h"
#include "core/CRectangle.h"
#include "platform/Window.h"
#include "ui/CDibBitmap.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/CPainter.h"

CGridPicture::CGridPicture() = default;

CGridPicture::~CGridPicture()
{
    if (drawing) End();
}

HDC CGridPicture::Begin(int32_t width, int32_t height)
{
    if (drawer.Lock(kLockWait) != 1) return nullptr;
    // After a swap the back picture is the one shown before, with its old size and content:
    // growing from 800 to 1000 wide makes a new bitmap in each of the next two passes.
    if (!back || width != backWidth || height != backHeight) {
        back = std::make_unique<CDibBitmap>(width, height, false);
        if (!back->Create() || !back->GetHandle()) {
            back.reset();
            backWidth = backHeight = 0;
            // No End follows a null result, so the lock is given back here.
            drawer.Unlock();
            return nullptr;
        }
        backWidth = width;
        backHeight = height;
    }
    drawing = CreateCompatibleDC(nullptr);
    if (!drawing) {
        drawer.Unlock();
        return nullptr;
    }
    previous = SelectObject(drawing, back->GetHandle());
    return drawing;
}

bool CGridPicture::End()
{
    if (!drawing) return false;
    // GDI lets a bitmap be selected into only one context at a time, so it leaves this one before
    // readers get it.
    SelectObject(drawing, previous);
    DeleteDC(drawing);
    drawing = nullptr;
    bool swapped = false;
    {
        CNamedMutexLock held(lock, kLockWait);
        if (held) {
            std::swap(shown, back);
            std::swap(shownWidth, backWidth);
            std::swap(shownHeight, backHeight);
            swapped = true;
        }
    }
    drawer.Unlock();
    return swapped;
}

bool CGridPicture::Paint(HDC dc, int32_t width, int32_t height, COLORREF fill)
{
    CNamedMutexLock held(lock, kLockWait);
    if (!held) return false;
    // The fill comes first and the picture covers its part, so no stale strip remains.
    if (!shown || shownWidth < width || shownHeight < height) {
        HBRUSH brush = CreateSolidBrush(fill);
        const RECT area{0, 0, width, height};
        ::FillRect(dc, &area, brush);
        DeleteObject(brush);
    }
    if (shown) shown->Draw(dc, 0, 0);
    return true;
}

void CGridPicture::PaintFramed(HWND window, PAINTSTRUCT* paint, COLORREF fill)
{
    if (!paint || !paint->hdc) return;
    RECT client{};
    GetClientRect(window, &client);
    const int32_t w = client.right - client.left;
    const int32_t h = client.bottom - client.top;
    CMemoryDCBitmap buffer(paint->hdc, w, h, 0);
    HDC dc = buffer.GetDC();
    if (!dc || !Paint(dc, w, h, fill)) return;
    // Drawn last to stay on top; a 400 x 300 client gives 0, 26, 394, 299.
    CPainter().Bevel(dc, kBevelLight, kBevelDark, CRectangle(0, kCaptionHeight, w - kBarWidth, h - 1));
}

int32_t CGridPicture::Width()
{
    // Width and Height lock separately, so a swap between the two calls can pair sizes of
    // different pictures.
    CNamedMutexLock held(lock, kLockWait);
    return held ? shownWidth : 0;
}

int32_t CGridPicture::Height()
{
    CNamedMutexLock held(lock, kLockWait);
    return held ? shownHeight : 0;
}

COLORREF CGridPicture::Pixel(int32_t x, int32_t y)
{
    CNamedMutexLock held(lock, kLockWait);
    if (!held || !shown || x < 0 || y < 0 || x >= shownWidth || y >= shownHeight) return kNoPixel;
    return shown->GetPixel(x, y);
}
