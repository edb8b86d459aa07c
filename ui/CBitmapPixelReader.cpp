/*
 * Draws a source bitmap into a target, reads the target back as raw pixels, and repacks such
 * buffers between 4 and 3 bytes per pixel. The record's target size sets every buffer size and row
 * length, so pixels passed to the converters must match it.
 */
#include "ui/CBitmapPixelReader.h"

#include "ui/BitmapHelpers.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

CBitmapPixelReader::CBitmapPixelReader() = default;

CBitmapPixelReader::CBitmapPixelReader(const BitmapScaleRecord& r) : record(r) {}

// Returns 0 for an unusable size. The product is taken in 64 bits and capped so that four bytes
// per pixel still fit an int32_t: 20000 x 30000 gives 600000000, above the limit of 536870911.
size_t CBitmapPixelReader::PixelCount() const
{
    if (record.targetWidth <= 0 || record.targetHeight <= 0) return 0;
    const uint64_t count = uint64_t(record.targetWidth) * uint64_t(record.targetHeight);
    return count > uint64_t(std::numeric_limits<int32_t>::max()) / 4 ? 0 : size_t(count);
}

uint8_t* CBitmapPixelReader::ReadScaled(CDibBitmap* source, CDibBitmap* target, bool copy, CWorkerPool* pool)
{
    const size_t count = PixelCount();
    if (count == 0) return nullptr;
    // Not cleared here: the rows GetDIBits writes are most or all of it (the import makes one
    // per file on every worker).
    lastBuffer = new (std::nothrow) uint8_t[count * 4];
    if (!lastBuffer) return nullptr;
    // Missing bitmaps give a zeroed buffer, so null means only a bad size or no memory.
    if (!source || !target || !source->GetHandle() || !target->GetHandle()) {
        std::memset(lastBuffer, 0, count * 4);
        return lastBuffer;
    }
    if (copy) {
        BlitBitmap(nullptr, source->GetHandle(), target->GetHandle(), 0, 0);
    } else {
        StretchBitmapInBands(source->GetHandle(), target->GetHandle(), pool);
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = record.targetWidth;
    info.bmiHeader.biHeight = record.targetHeight;   // rows come bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    const int rows = GetDIBits(dc, target->GetHandle(), 0, UINT(record.targetHeight), lastBuffer, &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    // Rows the target could not give stay black, as before.
    const size_t written = size_t(std::clamp(rows, 0, record.targetHeight)) * size_t(record.targetWidth) * 4;
    // For a 10 x 4 target with 3 rows read, 120 bytes stay and the last 40 are zeroed.
    std::memset(lastBuffer + written, 0, count * 4 - written);
    return lastBuffer;
}

uint8_t* CBitmapPixelReader::To24Bit(const uint8_t* pixels, int32_t* size, bool flip)
{
    const size_t count = PixelCount();
    if (size) *size = int32_t(count * 3);
    if (!pixels || count == 0) return nullptr;
    auto* out = new (std::nothrow) uint8_t[count * 3];
    if (!out) return nullptr;
    const size_t w = size_t(record.targetWidth);
    const int32_t h = record.targetHeight;
    for (int32_t i = 0; i < h; ++i) {
        // Rows carry no padding: width 3 takes 9 bytes, not a DIB's 12. With flip and height 4,
        // output row 0 comes from input row 3.
        const uint8_t* s = pixels + size_t(flip ? h - 1 - i : i) * w * 4;
        uint8_t* d = out + size_t(i) * w * 3;
        for (size_t x = 0; x < w; ++x, s += 4, d += 3) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
    return out;
}

uint8_t* CBitmapPixelReader::To32Bit(const uint8_t* pixels)
{
    const size_t count = PixelCount();
    if (!pixels || count == 0) return nullptr;
    // The parentheses zero the buffer, which leaves each fourth byte 0 after the 3-byte copies.
    auto* out = new (std::nothrow) uint8_t[count * 4]();
    if (!out) return nullptr;
    for (size_t i = 0; i < count; ++i) std::memcpy(out + i * 4, pixels + i * 3, 3);
    return out;
}

void CBitmapPixelReader::SetName(const char* text)
{
    if (!text) {
        name[0] = '\0';
        return;
    }
    std::strncpy(name, text, sizeof(name) - 1);
    // strncpy writes no terminator when the text has 511 or more characters.
    name[sizeof(name) - 1] = '\0';
}
