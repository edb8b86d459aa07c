// The pixel accessor of an image filter of the similarity search.
#pragma once

#include <cstdint>

class CPixelFilter
{
public:
    CPixelFilter(int32_t width, int32_t height, int32_t bytesPerPixel)
        : width(width), height(height), bytesPerPixel(bytesPerPixel),
          rowStride(width * bytesPerPixel)
    {
    }
    virtual ~CPixelFilter() = default;

    // The byte of pixel (x, y) in a buffer laid out with this filter's stride.
    uint8_t PixelAt(const uint8_t* pixels, int32_t x, int32_t y) const
    {
        return pixels[static_cast<ptrdiff_t>(x) * bytesPerPixel +
                      static_cast<ptrdiff_t>(y) * rowStride];
    }

private:
    int32_t width;
    int32_t height;
    int32_t bytesPerPixel;
    int32_t rowStride;
};
