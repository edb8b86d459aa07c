// TIFF files (type 3) through libtiff. Striped RGB, grey and CMYK pictures of 8 or 16 bits a
// sample are read scanline by scanline (with an optional colour transform), RGB and grey ones
// stored in separate planes too, a plane after the other; every other layout libtiff knows
// (tiles, separate CMYK planes, palettes, white-is-zero, fewer bits, YCbCr ...) goes through
// libtiff's RGBA reader. What neither can read fails. With a decode box, scanlines are shrunk by
// a whole factor as they are read (CRowReducer), so only the reduced picture is held; the RGBA
// reader's pictures are decoded whole.
#pragma once

#include "imaging/CImageDecoder.h"

#include <vector>

struct tiff;

class CTiffDecoder : public CImageDecoder
{
public:
    CTiffDecoder();
    ~CTiffDecoder() override;

    bool Open(const char* path) override;
    bool GetSize(int32_t* width, int32_t* height) override;
    bool Decode(CDibBitmap* sink, bool flag, const ColorTransformSpec* colour) override;
    void SetDecodeBox(int32_t boxWidth, int32_t boxHeight) override;
    bool GetDecodeSize(int32_t* width, int32_t* height) override;
    int64_t GetBytesHeld() override;
    int64_t GetPixelsRead() override { return int64_t(width) * int64_t(height); }
    // The bytes of the file its strips or tiles cover.
    int64_t GetImageDataBytes() override;
    ImageInfo* ReadImageInfo(CStringObject* path) override;

private:
    // The fields Decode reads the picture by; scanlines tells whether it is read a scanline at
    // a time, planes whether its samples are stored a plane after the other.
    struct Layout
    {
        uint16_t samples = 1;
        uint16_t photometric = 0;
        bool known = false;   // the photometric field is there
        bool scanlines = false;
        bool planes = false;
    };
    Layout ReadLayout() const;
    bool DecodeScanlines(CDibBitmap* sink, const ColorTransformSpec* colour, int samples,
                         int photometric);
    // Separate planes: each colour plane's scanlines go to their byte of the sink's pixels.
    bool DecodePlanes(CDibBitmap* sink, const ColorTransformSpec* colour, int colours);
    // A scanline's samples cut to 8 bits (the most significant byte of 16-bit ones).
    const uint8_t* EightBits(const std::vector<uint8_t>& line, std::vector<uint8_t>& samples8) const;
    bool DecodeRgba(CDibBitmap* sink);

    tiff* handle = nullptr;
    int32_t bitsPerSample = 8;
    int32_t boxWidth = 0;
    int32_t boxHeight = 0;
    int32_t factor = 1;   // the decode's reduction (CRowReducer)
};
