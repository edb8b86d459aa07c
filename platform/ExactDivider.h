// Division of many numbers below a known limit by one fixed divisor, exact, as a multiply and a
// shift: a picture's area average divides four sums per pixel by the same divisor, and a
// hardware division (or a floating-point one with its correction) was most of its time.
//
// With m = ceil(2^s / d) and 2^s >= limit * d, floor(n * m / 2^s) = floor(n / d) for every
// n < limit: the error m * d - 2^s is below d, so n * m / 2^s exceeds n / d by less than 1 / d.
#pragma once

#include <bit>
#include <cstdint>

namespace platform {

class ExactDivider
{
public:
    // divisor > 0; limit * divisor must fit in 64 bits.
    ExactDivider(uint64_t divisor, uint64_t limit)
        : shift(unsigned(std::bit_width(limit * divisor))),
          multiplier(uint64_t(((unsigned __int128)1 << shift) / divisor +
                              (((unsigned __int128)1 << shift) % divisor != 0 ? 1 : 0)))
    {
    }

    // floor(n / divisor) for n below the limit.
    uint64_t operator()(uint64_t n) const { return uint64_t(((unsigned __int128)n * multiplier) >> shift); }

private:
    unsigned shift;
    uint64_t multiplier;
};

}  // namespace platform
