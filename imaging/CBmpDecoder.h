// Windows bitmaps (type 2), the program's own parser: 1, 4 and 8 bits with a colour table,
// 8- and 4-bit run-length compression, 16 and 32 bits (5-5-5, or the bit masks the file
// gives) and 24 bits. Rows are stored bottom-up; a top-down file (negative height) is refused.
#pragma once

#include "imaging/CImageByteSource.h"
#include "imaging/CImageDecoder.h"

#include <array>
#include <memory>

class CBmpDecoder : public CImageDecoder
{
public:
    CBmpDecoder();
    ~CBmpDecoder() override;

    bool Open(const char* path) override;
    bool GetSize(int32_t* width, int32_t* height) override;
    bool Decode(CDibBitmap* sink, bool flag, const ColorTransformSpec* colour) override;
    ImageInfo* ReadImageInfo(CStringObject* path) override;
    // Run-length data paint an index plane of the whole picture first.
    int64_t GetBytesHeld() override;
    // The rows' bytes (none when the file is cut before the last: no picture), or the
    // run-length commands up to the end of the bitmap.
    int64_t GetImageDataBytes() override;

private:
    bool ReadHeaders(CImageByteSource& source);
    bool DecodeRle(CDibBitmap* sink);
    // Follows the run-length commands from the file's position to the end of the bitmap,
    // painting the index plane (width x height, bottom row first) when one is given; the bytes
    // read, or -1 when the commands are broken or the file ends first.
    int64_t ReadRle(uint8_t* picture);
    size_t RowBytes() const { return ((size_t(width) * size_t(bitCount) + 31) / 32) * 4; }

    std::array<uint8_t, 14> fileHeader{};
    std::array<uint8_t, 40> infoHeader{};
    std::unique_ptr<CImageByteSource> file;
    int32_t bitCount = 0;
    uint32_t pixelOffset = 0;
    int32_t compression = 0;
    uint32_t headerSize = 0;
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    bool hasPalette = false;
    int32_t paletteEntries = 0;
    std::array<uint8_t, 256 * 4> palette{};    // blue, green, red, reserved as stored
};
