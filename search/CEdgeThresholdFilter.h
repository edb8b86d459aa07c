// Thresholds the product of horizontally adjacent channel-0 values: a pixel turns white where
// it and its right neighbour are both clearly lit.
#pragma once

#include <cstdint>

class CEdgeThresholdFilter
{
public:
    CEdgeThresholdFilter(int32_t width, int32_t height, int32_t bytesPerPixel);
    virtual ~CEdgeThresholdFilter();

    // In place (returned); columns within the margin (at least 1) of either side end up 0.
    virtual uint8_t* Apply(uint8_t* pixels, int32_t margin);
    virtual int32_t Identity(int32_t value);

private:
    int32_t width;
    int32_t height;
    int32_t bytesPerPixel;
    int32_t rowStride;
};
