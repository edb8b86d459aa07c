// An image filter of the similarity search that removes thin bright structures: a bright
// pixel with more than two dark neighbours below or to the right turns dark.
#pragma once

#include <cstddef>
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

    // Works in place on a buffer of the filter's geometry (returned); the buffer is left as it
    // was when the working copy cannot be had.
    virtual uint8_t* Apply(uint8_t* pixels) const;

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
