/*
 * Scales a source bitmap into a box once and keeps the scaled bytes beside the result, so that
 * changed adjustment values need only the second, cheaper step. Fit must come before Adjust: it
 * makes the bitmap and stores the bytes that Adjust reads. Adjust starts from those stored bytes
 * on every call, so values never pile up on an already adjusted picture.
 */
#include "views/browse/preview/CFittedPicture.h"

#include "imaging/ImageAdjustments.h"
#include "ui/CBitmapPixelReader.h"
#include "ui/CDibBitmap.h"
#include "ui/CGdiFont.h"

#include <algorithm>

CFittedPicture::CFittedPicture(CWorkerPool* pool) : pool(pool) {}

CFittedPicture::~CFittedPicture() = default;

void CFittedPicture::Clear() { bitmap.reset(); }

bool CFittedPicture::Blank(int32_t width, int32_t height)
{
    bitmap = std::make_unique<CDibBitmap>(width, height, true);
    return bitmap->Create();
}

bool CFittedPicture::Fit(CDibBitmap* source, int32_t width, int32_t height)
{
    bitmap.reset();
    if (!source) return true;
    int32_t sw = 0, sh = 0;
    source->GetSize(&sw, &sh);
    int32_t fw = std::max(width, 1), fh = std::max(height, 1);
    source->FitSizeInto(&fw, &fh);
    // A very long, thin picture can shrink to nothing on its short side; one pixel is kept so that
    // the bitmap can be created.
    fw = std::max(fw, 1);
    fh = std::max(fh, 1);
    bitmap = std::make_unique<CDibBitmap>(fw, fh, true);
    if (!bitmap->Create()) return false;
    const BitmapScaleRecord scale{sw, sh, 0, 0, fw, fh};
    CBitmapPixelReader reader(scale);
    std::unique_ptr<uint8_t[]> scaled(reader.ReadScaled(source, bitmap.get(), false));
    // The new bitmap stays, but without stored bytes, so a later Adjust finds nothing to work on
    // and returns false.
    if (!scaled) return true;
    int32_t size = 0;
    // Bottom-up rows of blue, green, red: what the adjuster reads.
    std::unique_ptr<uint8_t[]> packed(reader.To24Bit(scaled.get(), &size, false));
    if (packed) bitmap->SetExtraData(packed.get(), size);
    bitmap->UpdateHandle();
    return true;
}

const uint8_t* CFittedPicture::FittedPixels() const { return bitmap ? bitmap->GetExtraData() : nullptr; }

bool CFittedPicture::Adjust(const ImageAdjustments* adjustments)
{
    const uint8_t* pixels = FittedPixels();
    if (!pixels || !adjustments) return false;
    int32_t w = 0, h = 0;
    bitmap->GetSize(&w, &h);
    // Every pixel is written below: a buffer of the same size is used again, without the
    // clearing and fresh pages of a new one.
    if (!working || workingPixels != size_t(w) * size_t(h)) {
        workingPixels = size_t(w) * size_t(h);
        working = std::make_unique_for_overwrite<uint32_t[]>(workingPixels);
    }
    // Even with the values switched off the pixels must be converted, because the stored rows run
    // bottom-up and the bitmap is filled from the top row down.
    if (adjustments->enabled != 0)
        adjuster.ApplyAdjustments(pixels, working.get(), w, h, w, adjustments, true, pool);
    else
        adjuster.ConvertToTopDown32(pixels, working.get(), w, h);
    bitmap->SetPixelsBGR(reinterpret_cast<uint8_t*>(working.get()), 4);
    bitmap->UpdateHandle();
    return true;
}

void CFittedPicture::DrawCentredText(HDC hdc, CGdiFont* font, RECT area, const char* text)
{
    // The device context belongs to the caller, so its own font is put back at the end.
    HGDIOBJ previous = SelectObject(hdc, font->GetHandle());
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, 0xDCDCDC);
    DrawTextA(hdc, const_cast<char*>(text ? text : ""), -1, &area,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS);
    SelectObject(hdc, previous);
}
