// The off-screen paint buffer: a CDibBitmap selected into a memory device context that copies
// itself onto the target device context when it is destroyed. A paint handler makes one on
// its stack, draws into GetDC and the picture reaches the window at the end of the scope.
#pragma once

#include "ui/CDibBitmap.h"

class CMemoryDCBitmap : public CDibBitmap
{
public:
    CMemoryDCBitmap(HDC target, int32_t width, int32_t height, int32_t horizontalOffset);
    ~CMemoryDCBitmap() override;

    // The memory device context with the bitmap selected (made on first call); null when the
    // bitmap could not be created.
    virtual HDC GetDC();
    virtual bool ReleaseDC();

protected:
    HDC targetDC;
    HDC memoryDC = nullptr;
    HGDIOBJ previousObject = nullptr;
    int32_t horizontalOffset;
};
