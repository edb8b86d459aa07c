// A picture scaled to fit a box, with the adjustment values applied: what the big preview and
// the side panel's preview show. Fit keeps the unadjusted pixels beside the bitmap, so new
// values are applied again without scaling again. The caller guards it with its own lock.
#pragma once

#include "imaging/CImageAdjuster.h"
#include "platform/Gdi.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class CDibBitmap;
class CGdiFont;
class CWorkerPool;
struct ImageAdjustments;

class CFittedPicture
{
public:
    // pool: threads that adjust bands of the picture side by side (null: the caller's thread).
    explicit CFittedPicture(CWorkerPool* pool = nullptr);
    ~CFittedPicture();
    CFittedPicture(const CFittedPicture&) = delete;
    CFittedPicture& operator=(const CFittedPicture&) = delete;

    // Scales the source into a box of width x height (at least 1 x 1), keeping its shape.
    // Without a source the picture is cleared. False when the scaled bitmap could not be made.
    bool Fit(CDibBitmap* source, int32_t width, int32_t height);
    void Clear();
    // Replaces the picture by a blank bitmap of width x height, without fitted pixels. False
    // when the bitmap could not be made.
    bool Blank(int32_t width, int32_t height);
    // Draws the fitted pixels with the values into the bitmap (the values off: unchanged).
    // False without fitted pixels.
    bool Adjust(const ImageAdjustments* adjustments);

    // The fitted, adjusted bitmap (null without a picture).
    CDibBitmap* Bitmap() const { return bitmap.get(); }
    // The fitted, unadjusted pixels (bottom-up rows of blue, green, red).
    const uint8_t* FittedPixels() const;
    // The adjusted pixels (top row first).
    const uint32_t* AdjustedPixels() const { return working.get(); }

    // The "no picture" text, centred in the rectangle in the previews' font and colour.
    static void DrawCentredText(HDC hdc, CGdiFont* font, RECT area, const char* text);

private:
    std::unique_ptr<CDibBitmap> bitmap;
    std::unique_ptr<uint32_t[]> working;
    size_t workingPixels = 0;
    CImageAdjuster adjuster{3};
    CWorkerPool* pool;
};
