// JPEG writer: compresses the source bitmap through libjpeg-turbo into memory with the
// metadata segments of an image-information record (JFIF, Adobe, then Exif, IPTC and ICC),
// and writes the stream to a file or hands it to the caller. It also carries a small
// self-contained baseline encoder (standard tables, no subsampling) that needs no library.
#pragma once

#include "imaging/CImageWriter.h"

#include <cstddef>
#include <cstdint>

class CJpegWriter : public CImageWriter
{
public:
    CJpegWriter(const char* extension, int32_t quality, ImageInfo* info, bool writeMetadata);

    // True only when the whole compressed stream reached the file.
    bool Write(CStringObject* path, SECURITY_ATTRIBUTES* attributes) override;
    // Source rows as R, G, B (turned over with bottomUp, bytes 0 and 2 traded with
    // swapRedBlue): a new buffer of width x height x 3 bytes (delete[]), or null.
    virtual uint8_t* PackRgb24(const uint8_t* pixels);
    // A new buffer with the JPEG stream (delete[]) and its size, or null (size untouched).
    virtual uint8_t* EncodeToMemory(int32_t* size);

    // Compresses width x height R, G, B rows (top row first) into output; *size holds the
    // capacity on entry and the stream length on return (also the result). When the stream
    // outgrows the capacity, *output is replaced by a new[] buffer holding it (the old one
    // is freed). 0 when the library failed.
    int32_t EncodeWithLibrary(const uint8_t* input, uint8_t** output, int32_t* size, int32_t quality, int32_t width,
                              int32_t height, int32_t smoothing);
    // The library-free baseline encoder: width x height R, G, B pixels (top row first) into
    // output at the quality scale (1024 keeps the standard tables); returns the address
    // behind the last byte written, or null when the stream would not fit capacity bytes.
    uint8_t* EncodeBaseline(const uint8_t* rgb, uint8_t* output, size_t capacity, int32_t scale, int32_t width,
                            int32_t height);

    // The scaled quantisation tables of the last baseline run, 64 bytes each in zigzag order
    // (luminance first): the payload of its DQT segment.
    const uint8_t* QuantTables() const { return &quantTables[0][0]; }

private:
    int32_t quality;
    uint8_t writeMetadata;
    uint8_t quantTables[2][64] = {};
    uint16_t reciprocals[2][64] = {};
    int16_t samples[6][64] = {};
    int16_t quantised[64] = {};
    uint32_t bitBuffer = 0;
    uint16_t bitCount = 0;
};
