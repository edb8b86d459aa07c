/*
 * Darkens bright pixels by counting dark neighbours in the untouched input while writing to a
 * copy, which is copied back at the end; a pixel darkened in this pass therefore does not
 * influence the next ones.
 */
#include "core/CPixelFilter.h"

#include <cstring>
#include <new>

uint8_t* CPixelFilter::Apply(uint8_t* pixels) const
{
    const size_t bytes = size_t(rowStride) * size_t(height);
    uint8_t* copy = new (std::nothrow) uint8_t[bytes];
    if (copy == nullptr || pixels == nullptr) {
        delete[] copy;
        return pixels;
    }
    std::memcpy(copy, pixels, bytes);
    // The left and upper neighbours are not counted: the filter eats structures from the
    // lower right.
    static constexpr int kNeighbours[6][2] = {{-1, 1}, {0, 1}, {1, 1}, {-1, -1}, {1, 0}, {1, -1}};
    // The margin of two pixels keeps neighbour reads inside the buffer; an image under five pixels
    // wide or high stays unchanged.
    for (int32_t y = 2; y < height - 2; ++y)
        for (int32_t x = 2; x < width - 2; ++x) {
            // Only a pixel's first byte decides, here and for the neighbours.
            if (PixelAt(pixels, x, y) != 255)
                continue;
            int dark = 0;
            for (const auto& n : kNeighbours)
                if (PixelAt(pixels, x + n[0], y + n[1]) == 0)
                    ++dark;
            if (dark > 2) {
                uint8_t* p = copy + size_t(y) * rowStride + size_t(x) * bytesPerPixel;
                for (int c = 0; c < 3 && c < bytesPerPixel; ++c)
                    p[c] = 0;
            }
        }
    std::memcpy(pixels, copy, bytes);
    delete[] copy;
    return pixels;
}
