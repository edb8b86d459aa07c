/*
 * Collects drawing in an off-screen bitmap and copies it to the target from the destructor, so the
 * target context must outlive this object.
 */
#include "ui/CMemoryDCBitmap.h"

#include "ui/BitmapHelpers.h"

CMemoryDCBitmap::CMemoryDCBitmap(HDC target, int32_t w, int32_t h, int32_t offset)
    : CDibBitmap(w, h, false), targetDC(target), horizontalOffset(offset)
{
    Create();
}

CMemoryDCBitmap::~CMemoryDCBitmap()
{
    // GDI lets a bitmap be selected into one device context at a time, so it leaves memoryDC
    // before the copy.
    ReleaseDC();
    if (bitmap) BitBltBitmap(targetDC, bitmap, int16_t(-horizontalOffset), 0, SRCCOPY);
}

HDC CMemoryDCBitmap::GetDC()
{
    if (!bitmap) return nullptr;
    if (memoryDC) return memoryDC;   // one context per paint, however often it is asked for
    memoryDC = CreateCompatibleDC(targetDC);
    if (memoryDC) previousObject = SelectObject(memoryDC, bitmap);
    return memoryDC;
}

bool CMemoryDCBitmap::ReleaseDC()
{
    if (memoryDC) {
        if (previousObject) SelectObject(memoryDC, previousObject);
        DeleteDC(memoryDC);
    }
    memoryDC = nullptr;
    previousObject = nullptr;
    return true;
}
