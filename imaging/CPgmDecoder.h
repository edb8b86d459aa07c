// Binary grey-level portable graymaps (type 11): magic "P5", maximum value 255, sides up to
// 32768. Each grey value becomes three equal bytes of the sink's pixel.
#pragma once

#include "imaging/CImageByteSource.h"
#include "imaging/CImageDecoder.h"

#include <memory>

class CPgmDecoder : public CImageDecoder
{
public:
    CPgmDecoder();
    ~CPgmDecoder() override;

    bool Open(const char* path) override;
    bool GetSize(int32_t* width, int32_t* height) override;
    bool Decode(CDibBitmap* sink, bool flag, const ColorTransformSpec* colour) override;
    // The pixel block (the rest of the file is no picture).
    int64_t GetImageDataBytes() override;

    // Header tokens of a PGM file: magic, width, height and maximum value.
    struct Header
    {
        char magic[12] = {};
        int64_t width = 0;
        int64_t height = 0;
        int64_t maximum = 0;
    };
    // Reads the header from at most the first 512 bytes; returns the bytes it used, or -1
    // when the four tokens are not all there.
    static int32_t ParseHeader(const uint8_t* bytes, size_t length, Header& header);

private:
    std::unique_ptr<CImageByteSource> file;
};
