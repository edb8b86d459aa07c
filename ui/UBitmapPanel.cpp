/*
 * Remembers the last size it was given and paints at that or the present one, whichever is larger.
 * SetLock has to come before the first paint that should show something, since DrawItem paints
 * nothing without a lock.
 */
#include "ui/UBitmapPanel.h"

#include "core/CNamedMutex.h"
#include "core/CRectangle.h"
#include "ui/BitmapHelpers.h"
#include "ui/CMemoryDCBitmap.h"

#include <algorithm>

void UBitmapPanel::SetSize(int32_t newWidth, int32_t newHeight)
{
    UPanel::SetSize(newWidth, newHeight);
    rememberedWidth = newWidth;
    rememberedHeight = newHeight;
}

void UBitmapPanel::SetLock(CNamedMutex* mutex) { lock = mutex; }
void UBitmapPanel::SetBitmap(HBITMAP handle) { bitmap = handle; }

bool UBitmapPanel::DrawItem(HDC target)
{
    const int32_t w = std::max(GetWidth(), rememberedWidth);
    const int32_t h = std::max(GetHeight(), rememberedHeight);
    CMemoryDCBitmap buffer(target, w, h, 0);
    HDC dc = buffer.GetDC();
    if (!dc || !lock || !lock->Lock(kLockMs)) return true;   // copied unpainted
    // The handle is read and copied before Unlock, so whoever replaces the picture must hold the
    // same mutex.
    if (bitmap) {
        FillRect(dc, 0x303094, CRectangle(0, 0, w, h));
        BitBltBitmap(dc, bitmap, 0, kBitmapTop, SRCCOPY);
    } else {
        FillRect(dc, 0x303030, CRectangle(0, 0, w, h));
    }
    lock->Unlock();
    return true;
}

bool UBitmapPanel::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (paint) DrawItem(paint->hdc);
    return true;
}
