/*
 * Runs picture operations that address pixels through one stored geometry and overwrite the
 * caller's buffer. The grey conversions write one value to three channels, while the later steps
 * mostly read channel 0 alone, so a colour picture should be made grey before them. TraceContour
 * expects pixels of exactly 255, which Threshold produces, and finds its way with the ring offsets
 * that SampleRings also uses. The buffer must hold height rows of width times bytesPerPixel bytes,
 * with at least three bytes per pixel for the operations that write colour.
 */
#include "search/CImageFilterSet.h"

#include "core/CHsvConverter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Three square rings around a pixel, nearest first, each walked from the right going down.
constexpr int32_t kRings[CImageFilterSet::kRingOffsets][2] = {
    {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1},
    {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {-1, 2}, {-2, 2}, {-2, 1},
    {-2, 0}, {-2, -1}, {-2, -2}, {-1, -2}, {0, -2}, {1, -2}, {2, -2}, {2, -1},
    {3, 0}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {0, 3}, {-1, 3},
    {-2, 3}, {-3, 3}, {-3, 2}, {-3, 1}, {-3, 0}, {-3, -1}, {-3, -2}, {-3, -3},
    {-2, -3}, {-1, -3}, {0, -3}, {1, -3}, {2, -3}, {3, -3}, {3, -2}, {3, -1},
};

// Indexed by column first: the first five weights belong to the leftmost column of the 5 x 5
// window. They add up to zero, so an even area gives 0. If the two left columns are one level
// brighter than the two right ones, the sum is 5 x 20 + 5 x 17 = 185; the opposite step gives
// -185, which is clamped to 0.
constexpr int32_t kEdgeWeights[25] = {
    20, 20, 20, 20, 20, 17, 17, 17, 17, 17, 0, 0, 0, 0, 0,
    -17, -17, -17, -17, -17, -20, -20, -20, -20, -20,
};

}  // namespace

CImageFilterSet::CImageFilterSet(int32_t width, int32_t height, int32_t bytesPerPixel)
    : width(width), height(height), bytesPerPixel(bytesPerPixel), rowStride(width * bytesPerPixel)
{
    for (int i = 0; i < kRingOffsets; ++i) {
        ringX[i] = kRings[i][0];
        ringY[i] = kRings[i][1];
    }
}

CImageFilterSet::~CImageFilterSet() = default;

uint8_t* CImageFilterSet::GreyAverage(uint8_t* pixels)
{
    for (int32_t i = 0; i < width * height; ++i) {
        uint8_t* p = pixels + i * bytesPerPixel;
        // The sum is formed as an int before any channel is overwritten, so it cannot overflow a
        // byte: 10, 20 and 31 give 61 / 3 = 20.
        p[0] = p[1] = p[2] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
    }
    return pixels;
}

uint8_t* CImageFilterSet::GreyWeighted(uint8_t* pixels)
{
    for (int32_t i = 0; i < width * height; ++i) {
        uint8_t* p = pixels + i * bytesPerPixel;
        // Each product is cut to a whole number before adding, so the result can fall slightly
        // short: white gives 28 + 150 + 76 = 254, not 255.
        const int32_t g = static_cast<int32_t>(0.11f * p[0]) + static_cast<int32_t>(0.59f * p[1])
                          + static_cast<int32_t>(0.3f * p[2]);
        p[0] = p[1] = p[2] = static_cast<uint8_t>(g & 0xFF);
    }
    return pixels;
}

uint32_t CImageFilterSet::MeanChannel0(const uint8_t* pixels)
{
    uint64_t sum = 0;
    for (int32_t i = 0; i < width * height; ++i)
        sum += pixels[i * bytesPerPixel];
    // The divisor is at least 1, so an empty picture yields 0 instead of a division by zero.
    return static_cast<uint32_t>(sum / uint64_t(std::max(width * height, 1)));
}

bool CImageFilterSet::Threshold(uint8_t* pixels, uint8_t threshold)
{
    // A threshold of 0 acts as 1. The comparison is strict, so a value of 1 then turns black and 2
    // turns white.
    if (threshold == 0)
        threshold = 1;
    for (int32_t i = 0; i < width * height; ++i) {
        uint8_t* p = pixels + i * bytesPerPixel;
        p[0] = p[1] = p[2] = p[0] > threshold ? 255 : 0;
    }
    return true;
}

// Compares each pixel with the one `offset` to the right and below. The last `offset` rows and
// columns have no such partner and stay unchanged. The offset must not be negative, since the loop
// limits only guard the right and bottom sides.
void CImageFilterSet::DiagonalDifference(uint8_t* pixels, int32_t offset)
{
    // Top to bottom, so each pixel reads a neighbour not yet changed.
    for (int32_t y = 0; y < height - offset; ++y)
        for (int32_t x = 0; x < width - offset; ++x) {
            const int32_t d = std::min(
                std::abs(GetChannel0(pixels, x, y) - GetChannel0(pixels, x + offset, y + offset)),
                255);
            if (d != 0) {
                uint8_t* p = pixels + y * rowStride + x * bytesPerPixel;
                p[0] = p[1] = p[2] = static_cast<uint8_t>(d);
            }
        }
}

void CImageFilterSet::EdgeKernel5(uint8_t* pixels, int32_t size)
{
    // The weight table is 5 x 5: larger sizes are taken as 5.
    const int32_t half = std::clamp(size, 1, 5) / 2;
    // The copy starts zeroed and only the inner pixels are written, so a border `half` pixels wide
    // comes back black. Reading from `pixels` while writing to the copy keeps results out of the
    // neighbouring sums.
    const size_t bytes = size_t(rowStride) * size_t(height);
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[bytes]());
    if (!copy)
        return;
    for (int32_t y = half; y < height - half; ++y)
        for (int32_t x = half; x < width - half; ++x) {
            int32_t sum = 0;
            for (int32_t k = -half; k <= half; ++k)
                for (int32_t l = -half; l <= half; ++l)
                    sum += GetChannel0(pixels, x + k, y + l)
                           * kEdgeWeights[(k + half) * 5 + (l + half)];
            uint8_t* o = copy.get() + y * rowStride + x * bytesPerPixel;
            o[0] = o[1] = o[2] = static_cast<uint8_t>(std::clamp(sum, 0, 255));
        }
    std::memcpy(pixels, copy.get(), bytes);
}

void CImageFilterSet::ProjectionMarks(uint8_t* pixels)
{
    // The limits protect both sides: the mean arrays hold 120 rows and 160 columns, and the marks
    // need columns up to 157 and rows up to 117 to exist.
    if (width > 160 || height > 120 || width < 158 || height < 118)
        return;
    const size_t bytes = size_t(rowStride) * size_t(height);
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[bytes]);
    if (!copy)
        return;
    std::memcpy(copy.get(), pixels, bytes);
    auto mark = [&](int32_t x, int32_t y, bool on) {
        uint8_t* p = copy.get() + y * rowStride + x * bytesPerPixel;
        p[0] = 0;
        p[1] = on ? 255 : 0;
        p[2] = 0;
    };
    int32_t rowMean[120] = {}, columnMean[160] = {};
    int32_t largest = 0;
    for (int32_t y = 0; y < height; ++y) {
        // Sixteen bits are enough here: the longest row adds up to at most 160 x 255 = 40800.
        uint16_t sum = 0;
        for (int32_t x = 0; x < width; ++x)
            sum = static_cast<uint16_t>(sum + GetChannel0(pixels, x, y));
        rowMean[y] = sum / width;
        largest = std::max(largest, rowMean[y]);
    }
    // Scales the largest row mean to 255, so a row is marked from about a quarter of that mean
    // upwards. With a largest mean of 100, a mean of 26 becomes 66 and is marked, while 25 becomes
    // 63 and is painted black.
    float scale = 255.0f / float(largest == 0 ? 1 : largest);
    for (int32_t y = 0; y < height; ++y) {
        const bool on = static_cast<uint8_t>(rowMean[y] * scale) >= 64;
        mark(156, y, on);
        mark(157, y, on);
    }
    // The columns get a scale of their own. Their means still come from the unmarked picture,
    // because the row marks exist only in the copy so far. Where the two bands cross, the column
    // marks overwrite the row marks.
    largest = 0;
    for (int32_t x = 0; x < width; ++x) {
        uint16_t sum = 0;
        for (int32_t y = 0; y < height; ++y)
            sum = static_cast<uint16_t>(sum + GetChannel0(pixels, x, y));
        columnMean[x] = sum / height;
        largest = std::max(largest, columnMean[x]);
    }
    scale = 255.0f / float(largest == 0 ? 1 : largest);
    for (int32_t x = 0; x < width; ++x) {
        const bool on = static_cast<uint8_t>(columnMean[x] * scale) >= 64;
        mark(x, 116, on);
        mark(x, 117, on);
    }
    std::memcpy(pixels, copy.get(), bytes);
}

// Does no range check; x and y must lie inside the picture.
uint8_t CImageFilterSet::GetChannel0(const uint8_t* pixels, int32_t x, int32_t y)
{
    return pixels[x * bytesPerPixel + y * rowStride];
}

void CImageFilterSet::SetChannel0(uint8_t* pixels, int32_t x, int32_t y, uint8_t value)
{
    pixels[x * bytesPerPixel + y * rowStride] = value;
}

void CImageFilterSet::SetChannel2(uint8_t* pixels, int32_t x, int32_t y, uint8_t value)
{
    pixels[x * bytesPerPixel + y * rowStride + 2] = value;
}

void CImageFilterSet::SampleRings(const uint8_t* pixels, uint8_t output[kRingOffsets],
                                  int32_t x, int32_t y)
{
    for (int i = 0; i < kRingOffsets; ++i)
        output[i] = GetChannel0(pixels, x + ringX[i], y + ringY[i]);
}

// Alternates between scanning for a start pixel and stepping to the first 255 in ring order.
// Marking changes channel 2 only, so a visited pixel still reads 255 and can be entered again; the
// budget of width x height rounds is what guarantees an end.
void CImageFilterSet::TraceContour(uint8_t* pixels)
{
    int32_t x = 3, y = 3;
    bool tracing = false;
    // The margin of three pixels matches the widest ring, so sampling around an inside pixel stays
    // within the buffer. Pictures under 7 pixels in either direction have no inside and are left
    // unmarked.
    auto inside = [&] { return x >= 3 && x < width - 3 && y >= 3 && y < height - 3; };
    for (int64_t budget = int64_t(width) * height; budget > 0 && inside(); --budget) {
        if (!tracing) {
            bool found = false;
            while (y < height - 3 && !found) {
                for (; x <= width - 4; ++x)
                    if (GetChannel0(pixels, x, y) == 255) {
                        found = true;
                        break;
                    }
                if (!found) {
                    x = 3;
                    ++y;
                }
            }
            if (!found)
                return;
            SetChannel2(pixels, x, y, 127);
            tracing = true;
            continue;
        }
        uint8_t ring[kRingOffsets];
        SampleRings(pixels, ring, x, y);
        const auto next = std::find(ring, ring + kRingOffsets, uint8_t(255)) - ring;
        if (next == kRingOffsets) {
            tracing = false;
            continue;
        }
        x += ringX[next];
        y += ringY[next];
        // A step of up to three pixels may land in the margin. That pixel is not marked, and the
        // loop condition then ends the whole trace.
        if (inside())
            SetChannel2(pixels, x, y, 127);
    }
}

// Paints the pixels carrying `label` in a colour whose hue is the label number, at full saturation
// and value, and returns how many were painted. `labels` needs one entry per pixel in the same row
// order.
int32_t CImageFilterSet::PaintLabel(const uint16_t* labels, uint8_t* pixels, uint16_t label,
                                    const CHsvConverter* converter)
{
    if (pixels == nullptr || labels == nullptr || converter == nullptr)
        return 0;
    int32_t painted = 0;
    for (int32_t i = 0; i < width * height; ++i) {
        if (labels[i] != label)
            continue;
        float r = 0, g = 0, b = 0;
        converter->HsvToRgb(float(label), 1.0f, 1.0f, &r, &g, &b);
        uint8_t* p = pixels + i * bytesPerPixel;
        p[0] = static_cast<uint8_t>(r);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(b);
        ++painted;
    }
    return painted;
}
