/*
 * Builds a 256-entry table in the constructor and uses it to checksum a buffer one byte at a time.
 */
#include "core/CCrc32.h"

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7u;

}  // namespace

CCrc32::CCrc32()
{
    // Entry 1 starts as 0x01000000, reaches the top bit after seven shifts and ends as
    // kPolynomial.
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t entry = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            entry = (entry & 0x80000000u) ? (entry << 1) ^ kPolynomial : entry << 1;
        table[i] = entry;
    }
}

CCrc32::~CCrc32() = default;

uint32_t CCrc32::Compute(const void* bytes, int32_t length) const
{
    if (bytes == nullptr || length <= 0)
        return 0;
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint32_t crc = 0xFFFFFFFFu;
    for (int32_t i = 0; i < length; ++i)
        crc = (crc << 8) ^ table[(crc >> 24) ^ p[i]];
    return crc ^ 0xFFFFFFFFu;
}
