#include "search/CEdgeThresholdFilter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

CEdgeThresholdFilter::CEdgeThresholdFilter(int32_t width, int32_t height, int32_t bytesPerPixel)
    : width(width), height(height), bytesPerPixel(bytesPerPixel), rowStride(width * bytesPerPixel)
{
}

CEdgeThresholdFilter::~CEdgeThresholdFilter() = default;

uint8_t* CEdgeThresholdFilter::Apply(uint8_t* pixels, int32_t margin)
{
    const size_t bytes = size_t(rowStride) * size_t(height);
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[bytes]());
    if (!copy || pixels == nullptr)
        return pixels;
    margin = std::max(margin, 1);
    // Pixels are read 4 bytes apart; the pixels that fit the row that way are the ones used.
    const int32_t columns = std::min(width, rowStride / 4);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = margin; x < columns - margin; ++x) {
            const uint8_t* p = pixels + size_t(y) * rowStride + size_t(x) * 4;
            const uint8_t value = int32_t(p[0]) * int32_t(p[4]) > 50 ? 255 : 0;
            uint8_t* o = copy.get() + size_t(y) * rowStride + size_t(x) * 4;
            o[0] = o[1] = o[2] = value;
        }
    std::memcpy(pixels, copy.get(), bytes);
    return pixels;
}

int32_t CEdgeThresholdFilter::Identity(int32_t value)
{
    return value;
}
