// TIFF files (type 3) through libtiff. Striped, contiguous RGB, grey and CMYK pictures of 8 or
// 16 bits a sample are read scanline by scanline (with an optional colour transform); every
// other layout libtiff knows (tiles, separate planes, palettes, white-is-zero, fewer bits,
// YCbCr ...) goes through libtiff's RGBA reader. What neither can read fails.
#pragma once

#include "imaging/CImageDecoder.h"

struct tiff;

class CTiffDecoder : public CImageDecoder
{
public:
    CTiffDecoder();
    ~CTiffDecoder() override;

    bool Open(const char* path) override;
    bool GetSize(int32_t* width, int32_t* height) override;
    bool Decode(CDibBitmap* sink, bool flag, const ColorTransformSpec* colour) override;
    ImageInfo* ReadImageInfo(CStringObject* path) override;

private:
    bool DecodeScanlines(CDibBitmap* sink, const ColorTransformSpec* colour, int samples,
                         int photometric);
    bool DecodeRgba(CDibBitmap* sink);

    tiff* handle = nullptr;
    int32_t bitsPerSample = 8;
};
