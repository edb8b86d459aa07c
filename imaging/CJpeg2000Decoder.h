// JPEG 2000 files (type 9: JP2 boxes or a bare codestream) through OpenJPEG. Open decodes the
// whole picture; Decode scales each sample from its precision to 8 bits and hands R, G, B rows
// to the sink. Grey, grey with alpha, RGB(A) and CMYK are understood; anything else fails.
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

    virtual void Close();

    // Decodes a file (or only its header) into an OpenJPEG image, which the caller destroys
    // with opj_image_destroy; null when the file is not JPEG 2000 or cannot be decoded.
    static opj_image* DecodeFile(const char* path, bool headerOnly);

private:
    opj_image* image = nullptr;
    int32_t components = 0;
    int32_t precision = 0;
    std::string path;
};
