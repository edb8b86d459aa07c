// CRC-32 with the parameters of CRC-32/BZIP2: polynomial 0x04C11DB7 processed most
// significant bit first, initial value 0xFFFFFFFF, result complemented. The URL store
// keeps these values, so the parameters must not change.
#pragma once

#include <cstdint>

class CCrc32
{
public:
    CCrc32();
    virtual ~CCrc32();

    // The CRC of the bytes; 0 for a length of 0 or less. Keeps no state between calls.
    virtual uint32_t Compute(const void* bytes, int32_t length) const;

private:
    uint32_t table[256];
};
