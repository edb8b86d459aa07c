#include "search/CFft.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

CFft::CFft(int32_t width, int32_t height) : width(width), height(height)
{
}

CFft::~CFft() = default;

int32_t CFft::Log2(uint32_t n)
{
    int32_t bit = 0;
    while (n != 0 && (n & 1u) == 0) {
        n >>= 1;
        ++bit;
    }
    return bit;
}

uint32_t CFft::BitReverse(uint32_t value, int32_t bits)
{
    uint32_t reversed = 0;
    for (int32_t i = 0; i < bits; ++i) {
        reversed = (reversed << 1) | (value & 1u);
        value >>= 1;
    }
    return reversed;
}

std::unique_ptr<uint8_t[]> CFft::RowSpectrum(const uint8_t* pixels, int32_t bytesPerResultPixel)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return nullptr;
    // The bars are 4-byte pixels whatever the caller asks for.
    const size_t resultBytes = size_t(width) * height * std::max(bytesPerResultPixel, 4);
    std::unique_ptr<uint8_t[]> result(new (std::nothrow) uint8_t[resultBytes]());
    if (!result)
        return nullptr;
    std::vector<int32_t> sums(width, 0);
    std::vector<float> re(width), im(width);
    const int32_t bits = Log2(uint32_t(width));
    for (int32_t y = 0; y < height; ++y) {
        std::fill(re.begin(), re.end(), 0.0f);
        std::fill(im.begin(), im.end(), 0.0f);
        for (int32_t x = 0; x < width; ++x)
            re[BitReverse(uint32_t(x), bits)] = pixels[(size_t(y) * width + x) * 4];
        int32_t half = 1;
        for (int32_t span = 2; span <= width; span *= 2) {
            const float delta = 6.2831852f / float(span);
            const float alpha = 2.0f * std::sin(delta / 2.0f) * std::sin(delta / 2.0f);
            const float beta = std::sin(delta);
            // Only whole groups: a width that is not a power of two leaves the tail alone.
            for (int32_t g = 0; g + span <= width; g += span) {
                float wr = 1.0f, wi = 0.0f;
                for (int32_t k = 0; k < half; ++k) {
                    const int32_t i = g + k, m = i + half;
                    const float tr = re[m] * wr - im[m] * wi;
                    const float ti = im[m] * wr + re[m] * wi;
                    re[m] = re[i] - tr;
                    im[m] = im[i] - ti;
                    re[i] += tr;
                    im[i] += ti;
                    const float t = alpha * wr + beta * wi;
                    wi = wi - (alpha * wi - beta * wr);
                    wr = wr - t;
                }
            }
            half = span;
        }
        for (int32_t x = 0; x < width / 2; ++x)
            sums[x] += static_cast<int32_t>(re[x]);
    }
    const int32_t stride = width * 4;
    for (int32_t x = 0; x < width / 2; ++x) {
        const int32_t bar = std::min(std::abs(sums[x] / height), height);
        for (int32_t y = 0; y < bar; ++y) {
            uint8_t* p = result.get() + size_t(y) * stride + size_t(x) * 4;
            p[0] = p[1] = p[2] = 255;
        }
    }
    return result;
}
