// Encodes interleaved R, G, B rows as JP2 (to a file or to memory) and decodes JPEG 2000
// data (JP2 or a bare codestream) into R, G, B rows, through OpenJPEG.
//
// Row order: the buffer's first row is the image's bottom row, both ways, which suits the
// bottom-up order of bitmap memory.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>

class CStringObject;

struct Jpeg2000CoderParams
{
    int32_t width;
    int32_t height;
    int32_t reserved;
    const uint8_t* rgb;     // width x height x 3 bytes, not owned
    int32_t width2;
    int32_t height2;
};

class CJpeg2000Coder : public CRootObject
{
public:
    // mode 0 encodes JP2; mode 1 encodes a JPEG (quality 90) of the same rows.
    CJpeg2000Coder(const Jpeg2000CoderParams& params, float rate, int32_t mode);
    CJpeg2000Coder();   // for decoding
    ~CJpeg2000Coder() override;
    CJpeg2000Coder(const CJpeg2000Coder&) = delete;
    CJpeg2000Coder& operator=(const CJpeg2000Coder&) = delete;

    // With an output path the file is written and output is not touched (but must not be
    // null); without one the stream is copied into output when capacity allows, and *size
    // receives its length in any case. False when nothing could be encoded or written.
    virtual bool Encode(uint8_t* output, int32_t* size, int32_t capacity);
    // A new buffer of width x height x 3 bytes (delete[]), zeroed where the data gives no
    // pixels, or null without data or memory.
    virtual uint8_t* Decode(const uint8_t* data, int32_t width, int32_t height, int32_t length);
    // Takes over path.
    virtual void SetOutputPath(CStringObject* path);

    // "rate=%.3f" of the coder's rate, as the encoder options read.
    void FormatRateOption(char* buffer, int32_t capacity) const;

private:
    Jpeg2000CoderParams params{};
    float rate = 0.0f;
    CStringObject* outputPath = nullptr;
    int32_t mode = 0;
};
