// Grey, threshold, edge, projection, contour and labelling operations that work in place on
// a caller's pixel buffer of the geometry given at construction (packed rows, top row first,
// channel 0 the first byte of a pixel). An operation that builds a new picture builds it in a
// working copy and leaves the buffer as it was when the copy cannot be had.
#pragma once

#include <cstdint>

class CHsvConverter;

class CImageFilterSet
{
public:
    static constexpr int32_t kRingOffsets = 48;

    CImageFilterSet(int32_t width, int32_t height, int32_t bytesPerPixel);
    virtual ~CImageFilterSet();

    virtual uint8_t* GreyAverage(uint8_t* pixels);
    virtual uint32_t MeanChannel0(const uint8_t* pixels);
    virtual bool Threshold(uint8_t* pixels, uint8_t threshold);
    virtual void DiagonalDifference(uint8_t* pixels, int32_t offset);
    virtual void EdgeKernel5(uint8_t* pixels, int32_t size);
    // For 160 x 120 pictures: green marks in columns 156-157 and rows 116-117 where the row
    // and column means of channel 0 are high.
    virtual void ProjectionMarks(uint8_t* pixels);
    virtual uint8_t GetChannel0(const uint8_t* pixels, int32_t x, int32_t y);
    virtual void SetChannel0(uint8_t* pixels, int32_t x, int32_t y, uint8_t value);
    virtual void SetChannel2(uint8_t* pixels, int32_t x, int32_t y, uint8_t value);
    // Follows chains of bright pixels (channel 0 = 255) and marks them with channel 2 = 127.
    virtual void TraceContour(uint8_t* pixels);
    virtual void SampleRings(const uint8_t* pixels, uint8_t output[kRingOffsets], int32_t x,
                             int32_t y);
    virtual int32_t PaintLabel(const uint16_t* labels, uint8_t* pixels, uint16_t label,
                               const CHsvConverter* converter);
    virtual uint8_t* GreyWeighted(uint8_t* pixels);

private:
    int32_t width;
    int32_t height;
    int32_t bytesPerPixel;
    int32_t rowStride;
    int32_t ringX[kRingOffsets];
    int32_t ringY[kRingOffsets];
};
