// For every row of a picture, a radix-2 fast Fourier transform of channel 0; the row-averaged
// real parts of the lower half of the spectrum are drawn as bars hanging from the top row.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>
#include <memory>

class CFft : public CRootObject
{
public:
    CFft(int32_t width, int32_t height);
    ~CFft() override;

    // Reads 4-byte pixels; the result has width x height x bytesPerResultPixel bytes (the bars
    // are written as 4-byte pixels, so 4 is what callers pass). Null for null pixels.
    virtual std::unique_ptr<uint8_t[]> RowSpectrum(const uint8_t* pixels,
                                                   int32_t bytesPerResultPixel);

    // The index of the lowest set bit (n non-zero).
    static int32_t Log2(uint32_t n);
    // The lowest `bits` bits of value in reverse order.
    static uint32_t BitReverse(uint32_t value, int32_t bits);

private:
    int32_t width;
    int32_t height;
};
