#include "imaging/CImageAdjuster.h"

#include "imaging/CImageRecord.h"
#include "imaging/CJpegBlobDecoder.h"
#include "imaging/CJpegWriter.h"
#include "imaging/ImageAdjustments.h"
#include "ui/CDibBitmap.h"
#include "core/CWorkerPool.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

CImageAdjuster::CImageAdjuster(int32_t bytesPerSourcePixel) : bytesPerPixel(bytesPerSourcePixel) {}

void CImageAdjuster::BuildContrastTable(int32_t k)
{
    // Arithmetic shifts of signed values round toward minus infinity.
    for (int i = 0; i < 128; ++i)
        contrastTable[i] = uint8_t(std::clamp(i - (((128 - i) * k) >> 8), 0, 255));
    for (int i = 128; i < 256; ++i)
        contrastTable[i] = uint8_t(std::clamp(i + ((k * (i - 128)) >> 8), 0, 255));
    tableAmount = k;
    ++tableBuilds;
}

namespace {

// A channel value 0..1 (or beyond) to a byte: x 255, clamped, truncated.
inline int ToByte(float channel)
{
    const float scaled = channel * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    if (scaled > 255.0f)
        return 255;
    return int(scaled);
}

} // namespace

void CImageAdjuster::ApplyAdjustments(const uint8_t* source, uint32_t* destination, int32_t width, int32_t height,
                                      int32_t, const ImageAdjustments* adjustments, bool swapRedBlue, CWorkerPool* pool)
{
    if (source == nullptr || destination == nullptr || adjustments == nullptr || width <= 0 || height <= 0)
        return;
    const int32_t k = 4 * adjustments->contrast - 200;
    if (k != tableAmount)
        BuildContrastTable(k);
    // Every pixel stands alone: bands of rows on the pool give the same pixels as one pass.
    // The calling thread makes the last band itself.
    const int32_t bands = pool ? std::min(pool->GetThreadCount() + 1, height / kRowsPerBand) : 0;
    if (bands < 2) {
        AdjustRows(source, destination, width, height, 0, height, adjustments, swapRedBlue);
        return;
    }
    std::vector<uint64_t> tickets;
    for (int32_t b = 0; b < bands - 1; ++b) {
        const int32_t first = int32_t(int64_t(height) * b / bands);
        const int32_t end = int32_t(int64_t(height) * (b + 1) / bands);
        const uint64_t ticket = pool->Submit([=, this] {
            AdjustRows(source, destination, width, height, first, end, adjustments, swapRedBlue);
        });
        // A pool that stops takes no task: those rows are made here.
        if (ticket == 0)
            AdjustRows(source, destination, width, height, first, end, adjustments, swapRedBlue);
        else
            tickets.push_back(ticket);
    }
    AdjustRows(source, destination, width, height, int32_t(int64_t(height) * (bands - 1) / bands), height,
               adjustments, swapRedBlue);
    for (uint64_t ticket : tickets)
        pool->WaitFor(ticket);
}

void CImageAdjuster::AdjustRows(const uint8_t* source, uint32_t* destination, int32_t width, int32_t height,
                                int32_t firstRow, int32_t endRow, const ImageAdjustments* adjustments,
                                bool swapRedBlue) const
{
    const float valueFactor = float(adjustments->brightness) * 0.02f;
    const float hueShift = (float(adjustments->hue) * 0.02f) * 90.0f - 90.0f;
    const float saturationFactor = float(adjustments->saturation) * 0.02f;
    float o0 = float(adjustments->red - 50);
    const float o1 = float(adjustments->green - 50);
    float o2 = float(adjustments->blue - 50);
    if (swapRedBlue)
        std::swap(o0, o2);

    const size_t stride = size_t(width) * size_t(bytesPerPixel);
    for (int32_t j = firstRow; j < endRow; ++j) {
        const uint8_t* s = source + size_t(height - 1 - j) * stride;
        uint32_t* d = destination + size_t(j) * size_t(width);
        for (int32_t x = 0; x < width; ++x, s += bytesPerPixel) {
            const float x0 = float(s[0]) + o0;
            const float x1 = float(s[1]) + o1;
            const float x2 = float(s[2]) + o2;

            // To hue, saturation and value, x0 in the role of red.
            float maximum, minimum, hue = 0.0f, saturation = 0.0f, value = 0.0f;
            int strongest;
            if (x2 > x1 && x2 > x0) {
                maximum = x2; minimum = std::min(x0, x1); strongest = 2;
            } else if (x1 > x0) {
                maximum = x1; minimum = std::min(x0, x2); strongest = 1;
            } else {
                maximum = x0; minimum = std::min(x1, x2); strongest = 0;
            }
            const float d0 = maximum - minimum;
            if (maximum != 0.0f) {
                saturation = d0 != 0.0f ? d0 / maximum : 0.0f;
                value = maximum / 255.0f;
                float h;
                if (strongest == 0)
                    h = d0 != 0.0f ? (x1 - x2) / d0 : 0.0f;
                else if (strongest == 1)
                    h = (d0 != 0.0f ? (x2 - x0) / d0 : 0.0f) + 2.0f;
                else
                    h = (d0 != 0.0f ? (x0 - x1) / d0 : 0.0f) + 4.0f;
                hue = 60.0f * h;
                if (hue < 0.0f)
                    hue += 360.0f;
            }

            hue += hueShift;
            if (hue > 360.0f)
                hue -= 360.0f;
            if (hue < 0.0f)
                hue += 360.0f;
            value *= valueFactor;
            saturation *= saturationFactor;

            float c0, c1, c2;
            if (value == 0.0f) {
                c0 = c1 = c2 = 0.0f;
            } else if (saturation == 0.0f) {
                c0 = c1 = c2 = value;
            } else {
                const float hh = hue / 60.0f;
                const int i = int(std::floor(hh));
                const float f = hh - float(i);
                const float p = value * (1.0f - saturation);
                const float q = value * (1.0f - saturation * f);
                const float t = value * (1.0f - saturation * (1.0f - f));
                switch (i) {
                case 0: case 6: c0 = value; c1 = t; c2 = p; break;
                case 1: c0 = q; c1 = value; c2 = p; break;
                case 2: c0 = p; c1 = value; c2 = t; break;
                case 3: c0 = p; c1 = q; c2 = value; break;
                case 4: c0 = t; c1 = p; c2 = value; break;
                default: c0 = value; c1 = p; c2 = q; break;   // 5 or -1
                }
            }
            d[x] = uint32_t(contrastTable[ToByte(c2)]) << 16 | uint32_t(contrastTable[ToByte(c1)]) << 8 |
                   uint32_t(contrastTable[ToByte(c0)]);
        }
    }
}

void CImageAdjuster::ConvertToTopDown32(const uint8_t* source, uint32_t* destination, int32_t width, int32_t height)
{
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0)
        return;
    const size_t stride = size_t(width) * size_t(bytesPerPixel);
    for (int32_t j = 0; j < height; ++j) {
        const uint8_t* s = source + size_t(height - 1 - j) * stride;
        uint32_t* d = destination + size_t(j) * size_t(width);
        for (int32_t x = 0; x < width; ++x, s += bytesPerPixel)
            d[x] = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16;
    }
}

void CImageAdjuster::PackTo24(uint8_t* destination, const uint32_t* source, int32_t width, int32_t height,
                              int32_t bytesPerDestinationPixel, bool bottomUp)
{
    if (destination == nullptr || source == nullptr || width <= 0 || height <= 0)
        return;
    const size_t stride = size_t(width) * size_t(bytesPerDestinationPixel);
    for (int32_t i = 0; i < height; ++i) {
        const uint32_t* s = source + size_t(i) * size_t(width);
        uint8_t* d = destination + size_t(bottomUp ? height - 1 - i : i) * stride;
        for (int32_t x = 0; x < width; ++x, d += bytesPerDestinationPixel) {
            d[0] = uint8_t(s[x] >> 16);
            d[1] = uint8_t(s[x] >> 8);
            d[2] = uint8_t(s[x]);
        }
    }
}

void CImageAdjuster::CopyPixels24(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                                  int32_t sourceStep, int32_t destinationStep)
{
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0)
        return;
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i, source += sourceStep, destination += destinationStep) {
        destination[0] = source[0];
        destination[1] = source[1];
        destination[2] = source[2];
    }
}

CAdjustedJpegEncoder::CAdjustedJpegEncoder(int32_t jpegQuality)
    : quality(jpegQuality), decoder(new CJpegBlobDecoder())
{
}

CAdjustedJpegEncoder::~CAdjustedJpegEncoder()
{
    delete decoder;
}

uint8_t* CAdjustedJpegEncoder::Encode(const uint8_t* data, int32_t size, int32_t width, int32_t height,
                                      int32_t encoding, const ImageAdjustments* adjustments, int32_t* outSize)
{
    if (outSize != nullptr)
        *outSize = 0;
    if (adjustments == nullptr || data == nullptr || width <= 16 || height <= 16)
        return nullptr;
    const size_t count = size_t(width) * size_t(height);
    CImageRecord record;
    // The raw form needs the caller's buffer; a JPEG blob gets one here.
    std::unique_ptr<uint8_t[]> raw;
    if (encoding == 1) {
        raw.reset(new (std::nothrow) uint8_t[count * 3]());
        if (!raw)
            return nullptr;
        record.pixels = raw.get();
    }
    uint8_t* pixels = decoder->DecodeBlob(&record, data, size, width, height, encoding);
    std::unique_ptr<uint8_t[]> owned(encoding == 1 ? nullptr : pixels);
    if (pixels == nullptr)
        return nullptr;
    // A JPEG blob whose real size differs from the stored one is taken at its real size.
    if (encoding == 0) {
        int32_t w = 0, h = 0;
        decoder->GetSize(&w, &h);
        if (w != width || h != height)
            return nullptr;
    }

    std::unique_ptr<uint32_t[]> adjusted(new (std::nothrow) uint32_t[count]);
    std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[count * 4]());
    if (!adjusted || !packed)
        return nullptr;
    CImageAdjuster adjuster(3);
    adjuster.ApplyAdjustments(pixels, adjusted.get(), width, height, 0, adjustments, false);
    adjuster.PackTo24(packed.get(), adjusted.get(), width, height, 4, true);

    CDibBitmap bitmap(width, height, false);
    if (!bitmap.Create() || !bitmap.SetPixelsRGB(packed.get(), 4))
        return nullptr;
    CJpegWriter writer(".jpg", quality, nullptr, false);
    writer.SetSize(width, height);
    writer.SetSource(&bitmap);
    writer.SetBottomUp(0);
    writer.SetSwapRedBlue(0);
    return writer.EncodeToMemory(outSize);
}
