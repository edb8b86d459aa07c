// Shrinks a picture by a whole factor while its rows arrive, top row first: each pixel of the
// target is the mean of a factor x factor square of the picture (smaller at the right and bottom
// edges). A decoder that reads its file row by row (PNG without interlacing, TIFF in scanlines)
// hands each row here instead of to its sink, so a picture far larger than the box it is shown
// in never exists whole: only one row of the picture and one row of sums are held.
#pragma once

#include <cstdint>
#include <vector>

class CDibBitmap;

class CRowReducer
{
public:
    // The largest factor whose reduced picture still covers the box (1 without a box).
    static int32_t FactorForBox(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight);
    // The side of the reduced picture.
    static int32_t Reduced(int32_t side, int32_t factor) { return int32_t((int64_t(side) + factor - 1) / factor); }
    // A decoder's GetDecodeSize: the picture's size once shrunk by `factor` (0 while unknown).
    static bool WriteReducedSize(int32_t width, int32_t height, int32_t factor, int32_t* outWidth, int32_t* outHeight)
    {
        if (outWidth) *outWidth = width > 0 ? Reduced(width, factor) : 0;
        if (outHeight) *outHeight = height > 0 ? Reduced(height, factor) : 0;
        return true;
    }

    // sink: a bitmap of Reduced(width) x Reduced(height). A channel (0 to 3) makes the rows
    // one plane of a picture stored plane after plane (a TIFF's separate planes), one byte a
    // pixel, that fills only that byte of the sink's pixels and leaves the others as they are.
    CRowReducer(CDibBitmap* sink, int32_t width, int32_t height, int32_t factor, int32_t channel = -1);

    // Adds the next row of the picture: R, G, B in the first three bytes of each pixel (a fourth
    // byte, alpha, is kept too when step is 4; 0 otherwise), pixels `step` bytes apart; with a
    // step under 3 the first byte is a grey level, as the sink's rows take it.
    void AddRow(const uint8_t* row, int32_t step);
    // The bytes the reducer itself holds for a picture this wide.
    static int64_t BytesHeld(int32_t width, int32_t factor);

private:
    void Flush();

    CDibBitmap* sink;
    int32_t width;
    int32_t height;
    int32_t factor;
    int32_t targetWidth;
    int32_t channel;
    int32_t row = 0;            // rows of the picture added so far
    int32_t rowsInBand = 0;
    std::vector<uint64_t> sums; // four sums a target pixel
};
