// PNG writer: 8-bit RGB, one deflated IDAT chunk, a tEXt chunk naming the program.
#pragma once

#include "imaging/CImageWriter.h"

class CPngWriter : public CImageWriter
{
public:
    explicit CPngWriter(const char* extension);
    bool Write(CStringObject* path, SECURITY_ATTRIBUTES* attributes) override;
    virtual void MakeCrcTable();
    virtual uint32_t UpdateCrc(uint32_t crc, const uint8_t* data, size_t length);
    // CRC-32 of ISO 3309 as PNG uses it.
    virtual uint32_t Crc(const uint8_t* data, size_t length);

private:
    uint32_t crcTable[256] = {};
};
