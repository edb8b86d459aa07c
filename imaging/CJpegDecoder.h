// JPEG files (type 1) through libjpeg(-turbo), read from the file as the decoder asks for it.
// Grey and CMYK (Adobe's inverted form included) become R, G, B; a caller's colour request
// runs each row through a LittleCMS transform. With a decode box, libjpeg-turbo's scaled
// decoding (1/2, 1/4, 1/8) delivers the smallest picture that still covers the box.
#pragma once

#include "imaging/CImageDecoder.h"

#include <memory>
#include <vector>

class CJpegDecoder : public CImageDecoder
{
public:
    CJpegDecoder();
    ~CJpegDecoder() override;

    bool Open(const char* path) override;
    bool GetSize(int32_t* width, int32_t* height) override;
    bool Decode(CDibBitmap* sink, bool flag, const ColorTransformSpec* colour) override;
    ImageInfo* ReadImageInfo(CStringObject* path) override;
    void SetDecodeBox(int32_t boxWidth, int32_t boxHeight) override;
    bool GetDecodeSize(int32_t* width, int32_t* height) override;
    int64_t GetPixelsHeld() override;
    int64_t GetBytesHeld() override;

    virtual void Close();

private:
    struct State;
    bool Start(const char* path);

    std::unique_ptr<State> state;
    int32_t boxWidth = 0;
    int32_t boxHeight = 0;
    int32_t scaleDenominator = 1;
};
