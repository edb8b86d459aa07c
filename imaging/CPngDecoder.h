// PNG files (type 8) through libpng: every colour type and depth is expanded to 8-bit
// R, G, B, A rows written straight into the sink (alpha 255 where the file has none). With a
// decode box, a picture without interlacing is read a row at a time and shrunk by a whole
// factor as it comes (CRowReducer), so only the reduced picture is ever held; an interlaced
// one is decoded whole.
#pragma once

#include "imaging/CImageDecoder.h"

#include <cstdio>
#include <memory>
#include <string>

class CPngDecoder : public CImageDecoder
{
public:
    CPngDecoder();
    ~CPngDecoder() override;

    bool Open(const char* path) override;
    bool GetSize(int32_t* width, int32_t* height) override;
    bool Decode(CDibBitmap* sink, bool flag, const ColorTransformSpec* colour) override;
    void SetDecodeBox(int32_t boxWidth, int32_t boxHeight) override;
    bool GetDecodeSize(int32_t* width, int32_t* height) override;
    int64_t GetBytesHeld() override;
    int64_t GetPixelsRead() override { return int64_t(width) * int64_t(height); }
    // The IDAT chunks' bytes.
    int64_t GetImageDataBytes() override;
    ImageInfo* ReadImageInfo(CStringObject* path) override;

    virtual void Close();

    const std::string& GetLastError() const { return lastError; }
    const std::string& GetLastWarning() const { return lastWarning; }

private:
    bool DecodeReduced(CDibBitmap* sink);

    struct State;
    std::string lastError;
    std::string lastWarning;
    std::unique_ptr<State> state;
    std::string openedPath;   // for the measure of its picture data
    int32_t colourType = 0;
    int32_t boxWidth = 0;
    int32_t boxHeight = 0;
    int32_t factor = 1;   // the decode's reduction (CRowReducer)
    int32_t pixelBytes = 4; // of the rows libpng delivers
};
