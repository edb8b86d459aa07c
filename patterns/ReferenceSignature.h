// A stored reference a picture's signatures are compared with: the kind in the top bit of its
// first word, then 280 16-bit values and 280 grey bytes, each a 20 x 14 grid, row-major (the
// layout of a picture record's two signatures).
#pragma once

#include "catalogue/CPictureRecord.h"

#include <cstdint>

struct ReferenceSignature
{
    static constexpr uint32_t kKindBit = 0x80000000u;

    uint32_t kindWord = 0;
    uint16_t values[CPictureRecord::kSignatureEntries] = {};
    uint8_t bytes[CPictureRecord::kSignatureEntries] = {};

    bool Kind() const { return (kindWord & kKindBit) != 0; }
};
