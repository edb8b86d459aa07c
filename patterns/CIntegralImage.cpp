#include "patterns/CIntegralImage.h"

#include <cmath>
#include <cstring>

CIntegralImage::CIntegralImage(int32_t width, int32_t height, const uint8_t* borderedPlane, bool positive)
    : positive(positive), width(width > 0 ? width : 0), height(height > 0 ? height : 0)
{
    cellCount = (this->width + 1) * (this->height + 1);
    plane.assign(size_t(cellCount), 0);
    if (borderedPlane)
        std::memcpy(plane.data(), borderedPlane, plane.size());
    sum.assign(size_t(cellCount), 0);
    squaredSum.assign(size_t(cellCount), 0);
    Equalise();
    BuildTables();
}

void CIntegralImage::Equalise()
{
    if (width == 0 || height == 0)
        return;
    uint32_t histogram[256] = {};
    for (int32_t y = 1; y <= height; ++y)
        for (int32_t x = 1; x <= width; ++x)
            ++histogram[plane[Index(x, y)]];
    uint8_t map[256];
    double running = 0.0;
    const double pixels = double(width) * double(height);
    for (int i = 0; i < 256; ++i) {
        running += histogram[i];
        map[i] = uint8_t(int64_t(running / pixels * 255.0 + 0.5));
    }
    for (int32_t y = 1; y <= height; ++y)
        for (int32_t x = 1; x <= width; ++x)
            plane[Index(x, y)] = map[plane[Index(x, y)]];
}

void CIntegralImage::BuildTables()
{
    const size_t s = size_t(width) + 1;
    for (int32_t y = 1; y <= height; ++y) {
        for (int32_t x = 1; x <= width; ++x) {
            const size_t i = Index(x, y);
            const uint32_t p = plane[i];
            sum[i] = sum[i - s] + sum[i - 1] + p - sum[i - s - 1];
            squaredSum[i] = squaredSum[i - s] + squaredSum[i - 1] + p * p - squaredSum[i - s - 1];
        }
    }
    standardDeviation = 1.0;
    if (width > 0 && height > 0) {
        const int32_t c3 = int32_t(Index(width, height));
        const double pixels = double(width) * double(height);
        const double mean = BoxSum(sum.data(), 0, 0, width, height * (width + 1), c3) / pixels;
        const double meanSquares = BoxSum(squaredSum.data(), 0, 0, width, height * (width + 1), c3) / pixels;
        const double variance = meanSquares - mean * mean;
        if (variance > 0)
            standardDeviation = std::sqrt(variance);
    }
    inverseStandardDeviation = 1.0 / standardDeviation;
}
