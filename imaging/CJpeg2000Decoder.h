// JPEG 2000 files (type 9: JP2 boxes or a bare codestream) through OpenJPEG. Open reads the
// header; Decode decodes the picture (OpenJPEG holds all of it, 4 bytes a sample), scales each
// sample from its precision to 8 bits and hands R, G, B rows to the sink. With a decode box,
// only the resolution levels that still cover the box are decoded (each halves the sides).
// Grey, grey with alpha, RGB(A) and CMYK are understood; anything else fails.
#pragma once

#include "imaging/CImageDecoder.h"

#include <string>

struct opj_image;

class CJpeg2000Decoder : public CImageDecoder
{
public:
    CJpeg2000Decoder();
    ~CJpeg2000Decoder() override;

    bool Open(const char* path) override;
    bool GetSize(int32_t* width, int32_t* height) override;
    bool Decode(CDibBitmap* sink, bool flag, const ColorTransformSpec* colour) override;
    ImageInfo* ReadImageInfo(CStringObject* path) override;
    void SetDecodeBox(int32_t boxWidth, int32_t boxHeight) override;
    bool GetDecodeSize(int32_t* width, int32_t* height) override;
    int64_t GetBytesHeld() override;

    virtual void Close();

    // Decodes a file (or only its header) into an OpenJPEG image, which the caller destroys
    // with opj_image_destroy; null when the file is not JPEG 2000 or cannot be decoded.
    // reduction: resolution levels left out (each halves the sides); resolutions, when given,
    // receives the levels the codestream has.
    static opj_image* DecodeFile(const char* path, bool headerOnly, int32_t reduction = 0,
                                 int32_t* resolutions = nullptr);

private:
    opj_image* image = nullptr;
    int32_t components = 0;
    int32_t precision = 0;
    int32_t boxWidth = 0;
    int32_t boxHeight = 0;
    int32_t reduction = 0;
    std::string path;
};
