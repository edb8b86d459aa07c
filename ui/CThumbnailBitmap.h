// A DIB bitmap that also carries a position pair, a flag, an index and a marked rectangle:
// the contact-sheet renderer makes its thumbnails with it and keeps its layout in these
// fields; a framed cell outlines the marked rectangle.
#pragma once

#include "ui/CDibBitmap.h"

#include <cstdint>

class CThumbnailBitmap : public CDibBitmap
{
public:
    CThumbnailBitmap(int32_t width, int32_t height, bool flip);

    virtual void SetPair(int32_t a, int32_t b);
    virtual void GetPair(int32_t* a, int32_t* b);
    virtual void SetFlag(uint8_t value);
    virtual uint8_t GetFlag();
    virtual void SetIndex(int32_t value);
    virtual int32_t GetIndex();
    // A part of the picture to mark, relative to the thumbnail's top-left corner; all zero
    // (the default) marks nothing.
    void SetMarkedRect(const RECT& rect) { markedRect = rect; }
    RECT GetMarkedRect() const { return markedRect; }

private:
    int32_t pair[2] = {0, 0};
    uint8_t flag = 0;
    int32_t index = -1;
    RECT markedRect{0, 0, 0, 0};
};
