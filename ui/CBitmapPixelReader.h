// Scales one bitmap into another through GDI and reads the result back as 32-bit pixels;
// converts pixel buffers between 32 and 24 bits per pixel. Every buffer it returns belongs to
// the caller (free with delete[]).
#pragma once

#include "core/CRootObject.h"
#include "ui/CDibBitmap.h"

#include <cstdint>

class CWorkerPool;

// Filled by callers on the stack; the reader uses only the target size.
struct BitmapScaleRecord {
    int32_t sourceWidth;
    int32_t sourceHeight;
    int32_t reserved1;
    int32_t reserved2;
    int32_t targetWidth;
    int32_t targetHeight;
};
static_assert(sizeof(BitmapScaleRecord) == 24, "six int32 values");

class CBitmapPixelReader : public CRootObject
{
public:
    CBitmapPixelReader();
    explicit CBitmapPixelReader(const BitmapScaleRecord& record);

    // Copies (copy flag) or HALFTONE-stretches the source bitmap into the target bitmap and
    // reads the target as bottom-up 32-bit rows of the record's target size. Null when the
    // record's size is unusable or no memory is left. pool: threads that stretch bands of the
    // target beside the calling thread (StretchBitmapInBands).
    virtual uint8_t* ReadScaled(CDibBitmap* source, CDibBitmap* target, bool copy, CWorkerPool* pool = nullptr);
    // Bytes 0, 1, 2 of every pixel, packed; rows reversed with the flip flag.
    virtual uint8_t* To24Bit(const uint8_t* pixels, int32_t* size, bool flip);
    // Packed 3-byte pixels widened to 4 bytes (the fourth byte 0).
    virtual uint8_t* To32Bit(const uint8_t* pixels);
    virtual void SetName(const char* text);

protected:
    size_t PixelCount() const;

    BitmapScaleRecord record{};
    uint8_t* lastBuffer = nullptr;   // the caller's
    char name[512] = {};
};
