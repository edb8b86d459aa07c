// Turns a stored thumbnail or preview blob (a JPEG stream, or raw R, G, B rows for pictures
// under 16 pixels on a side) back into 24-bit pixels in an image record's pixel buffer.
// One object per thread; it keeps only the size of the last JPEG blob decoded.
#pragma once

#include <cstdint>

class CDibBitmap;
class CImageRecord;

class CJpegBlobDecoder
{
public:
    CJpegBlobDecoder();
    virtual ~CJpegBlobDecoder();

    // mode 0: a JPEG stream of at most 25 megapixels; R, G, B rows (grey pictures as grey
    // R, G, B) are written from the start of record->pixels, which is allocated (width x
    // height x 4 bytes, zeroed, new[]) when the record has none. A buffer the caller gave is
    // filled only when the stream's picture fits the given width x height. mode 1: raw rows,
    // copied into the caller's buffer when size is exactly width x 3 x height. Returns
    // record->pixels.
    virtual uint8_t* DecodeBlob(CImageRecord* record, const uint8_t* data, int32_t size, int32_t width,
                                int32_t height, int32_t mode);
    // The blob as a new upright bitmap: decoded by DecodeBlob into a fresh pixel buffer of the
    // record, turned by record->rotation (1 and 3 swap width and height), the buffer freed.
    // Never null; a blob that does not decode leaves the bitmap black, as DecodeBlob does.
    CDibBitmap* DecodeUpright(CImageRecord* record, const uint8_t* data, int32_t size, int32_t width, int32_t height,
                              int32_t mode);
    // Width and height of the last JPEG blob decoded.
    virtual void GetSize(int32_t* width, int32_t* height);

    // A JPEG stream (colour or grey) of exactly width x height pixels as a new bottom-up
    // bitmap (CDibBitmap(width, height, true)), decoded straight into the bitmap's rows: the
    // same pixels as DecodeBlob followed by SetPixelsRGB, without the buffer between them.
    // Rows after a damaged part stay black, as there. Null, with nothing made, when the data
    // is no such stream (another size, another colour space, no JPEG header). Keeps no state:
    // safe on any thread.
    static CDibBitmap* DecodeToBitmap(const uint8_t* data, int32_t size, int32_t width, int32_t height);

protected:
    // Whether the last JPEG blob filled every row from data that was all there.
    bool LastDecodeComplete() const { return lastComplete; }

private:
    bool DecodeJpeg(CImageRecord* record, const uint8_t* data, int32_t size, int32_t width, int32_t height);

    int32_t lastWidth = 0;
    int32_t lastHeight = 0;
    bool lastComplete = false;
};
