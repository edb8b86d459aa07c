// PNG files (type 8) through libpng: every colour type and depth is expanded to 8-bit
// R, G, B, A rows written straight into the sink (alpha 255 where the file has none).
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
    ImageInfo* ReadImageInfo(CStringObject* path) override;

    virtual void Close();

    const std::string& GetLastError() const { return lastError; }
    const std::string& GetLastWarning() const { return lastWarning; }

private:
    struct State;
    std::string lastError;
    std::string lastWarning;
    std::unique_ptr<State> state;
    int32_t colourType = 0;
};
