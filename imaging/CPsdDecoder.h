// Photoshop documents: the merged picture behind the header sections, in grey, indexed, RGB
// and CMYK at 8 or 16 bits a channel, raw or PackBits compressed. CPsdDecoder reads version 1
// (".psd", type 5); CPsdReader the large-document version 2 (type 12). Channels go straight
// into the sink's 4-byte pixels: red, green, blue and a fourth channel (alpha) in byte 3.
#pragma once

#include "imaging/CImageByteSource.h"
#include "imaging/CImageDecoder.h"

#include <array>
#include <memory>
#include <vector>

class CPsdDecoder : public CImageDecoder
{
public:
    CPsdDecoder();
    ~CPsdDecoder() override;

    bool Open(const char* path) override;
    bool GetSize(int32_t* width, int32_t* height) override;
    bool Decode(CDibBitmap* sink, bool flag, const ColorTransformSpec* colour) override;
    ImageInfo* ReadImageInfo(CStringObject* path) override;
    // The sink's row pointers and the packed rows' table of lengths beside the sink.
    int64_t GetBytesHeld() override;
    // The channels' rows (their table of lengths and the packed rows it counts).
    int64_t GetImageDataBytes() override;

    virtual bool DecodeRgb(const int32_t* offsets, const ColorTransformSpec* colour);
    virtual bool DecodeCmyk(const int32_t* offsets, const ColorTransformSpec* colour);
    virtual bool DecodeGrey(const int32_t* offsets, const ColorTransformSpec* colour);
    virtual bool DecodeIndexed(const int32_t* offsets);

protected:
    explicit CPsdDecoder(uint16_t fileVersion);

private:
    struct Header
    {
        uint16_t version = 0;
        uint16_t channels = 0;
        uint32_t height = 0;
        uint32_t width = 0;
        uint16_t depth = 0;
        uint16_t mode = 0;
    };
    bool ReadHeader(CImageByteSource& source, Header& header) const;
    bool HeaderUsable(const Header& header) const;
    // Reads channel rows 0..count-1 into byte offsets[k] of each sink pixel.
    bool ReadChannels(int32_t count, const int32_t* offsets);
    void ReadResources(const std::vector<uint8_t>& resources, ImageInfo* info) const;

    std::array<uint8_t, 256> red{}, green{}, blue{};
    std::unique_ptr<CImageByteSource> file;
    uint16_t version;
    std::vector<uint8_t*> rows;
    uint16_t channels = 0, depth = 0, colourMode = 0, compression = 0;
};

class CPsdReader : public CPsdDecoder
{
public:
    CPsdReader();
    ~CPsdReader() override;
};
