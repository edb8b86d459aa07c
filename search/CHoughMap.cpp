#include "search/CHoughMap.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

CHoughMap::CHoughMap(int32_t width, int32_t height, int32_t bytesPerPixel)
    : width(width), height(height), bytesPerPixel(bytesPerPixel), rowStride(width * bytesPerPixel)
{
}

CHoughMap::~CHoughMap() = default;

void CHoughMap::SetPoint(uint8_t* map, int32_t column, int32_t row) const
{
    // Points are addressed as 4-byte pixels; one that would not fit its row (narrow or 3-byte
    // pictures) is left out rather than written into the next row or past the buffer.
    if (column < 0 || row < 0 || row >= height || column * 4 + 3 >= rowStride)
        return;
    uint8_t* p = map + row * rowStride + column * 4;
    p[0] = p[1] = p[2] = 255;
}

uint8_t* CHoughMap::AngleRadiusMap(uint8_t* pixels)
{
    const size_t bytes = size_t(rowStride) * size_t(height);
    std::unique_ptr<uint8_t[]> map(new (std::nothrow) uint8_t[bytes]());
    if (!map || pixels == nullptr)
        return pixels;
    const double pi = 3.141592653589793;
    for (int32_t y = 1; y <= height - 2; ++y)
        for (int32_t x = 1; x <= width - 2; ++x) {
            if (pixels[y * rowStride + x * bytesPerPixel] == 0)
                continue;
            double angle = std::atan(double(y) / double(x)) / (pi / 2.0) * 90.0;
            if (angle == 0.0)
                angle = 1.0;
            if (angle > 90.0)
                angle = 90.0;
            double radius = std::sqrt(double(x) * x + double(height - y) * (height - y));
            if (radius > height - 1)
                radius = height - 1;
            double column = angle * 1.7777777777777777;
            if (column > 159.0)
                column = 159.0;
            SetPoint(map.get(), static_cast<int32_t>(column), static_cast<int32_t>(radius));
        }
    std::memcpy(pixels, map.get(), bytes);
    return pixels;
}

uint8_t* CHoughMap::SinusoidMap(uint8_t* pixels)
{
    const size_t bytes = size_t(rowStride) * size_t(height);
    std::unique_ptr<uint8_t[]> map(new (std::nothrow) uint8_t[bytes]());
    if (!map || pixels == nullptr)
        return pixels;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const double theta = x;
            const int32_t r = RoundHalfAway(std::cos(theta) + y * std::sin(theta) + width);
            if (r >= 0 && r < height)
                SetPoint(map.get(), x, r);
        }
    std::memcpy(pixels, map.get(), bytes);
    return pixels;
}

int32_t CHoughMap::RoundHalfAway(double value)
{
    const double magnitude = std::fabs(value);
    const double rounded = magnitude - std::trunc(magnitude) < 0.5 ? std::floor(magnitude)
                                                                   : std::ceil(magnitude);
    return static_cast<int32_t>(value < 0 ? -rounded : rounded);
}
