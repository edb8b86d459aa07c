/*
 * Turns a bordered grey plane into the tables from which any rectangle's pixel sum is read with
 * four lookups. The constructor copies the plane, then Equalise spreads its grey values and
 * BuildTables sums the result, in that order, because the tables and the deviation must describe
 * the equalised pixels.
 */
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
    // An empty image would divide by zero pixels below.
    if (width == 0 || height == 0)
        return;
    // Four partial histograms, so that runs of equal pixels do not wait on one counter.
    uint32_t partial[4][256] = {};
    for (int32_t y = 1; y <= height; ++y) {
        const uint8_t* row = &plane[Index(1, y)];
        int32_t x = 0;
        for (; x + 4 <= width; x += 4) {
            ++partial[0][row[x]];
            ++partial[1][row[x + 1]];
            ++partial[2][row[x + 2]];
            ++partial[3][row[x + 3]];
        }
        for (; x < width; ++x)
            ++partial[0][row[x]];
    }
    uint32_t histogram[256];
    for (int i = 0; i < 256; ++i)
        histogram[i] = partial[0][i] + partial[1][i] + partial[2][i] + partial[3][i];
    uint8_t map[256];
    double running = 0.0;
    const double pixels = double(width) * double(height);
    for (int i = 0; i < 256; ++i) {
        running += histogram[i];
        // A grey value maps to the rounded share of pixels at or below it: if half the pixels are
        // that dark, 0.5 * 255 + 0.5 gives 128. The full share gives 255.5, cut to 255, so the
        // byte cannot overflow.
        map[i] = uint8_t(int64_t(running / pixels * 255.0 + 0.5));
    }
    for (int32_t y = 1; y <= height; ++y)
        for (int32_t x = 1; x <= width; ++x)
            plane[Index(x, y)] = map[plane[Index(x, y)]];
}

void CIntegralImage::BuildTables()
{
    const size_t s = size_t(width) + 1;
    // S(x, y) = S(x, y - 1) + S(x - 1, y) + p - S(x - 1, y - 1) is the entry above plus the
    // running sum of the row so far; the same value in 32-bit modular arithmetic, without a
    // dependency on the entry just written.
    for (int32_t y = 1; y <= height; ++y) {
        uint32_t rowSum = 0, rowSquares = 0;
        for (int32_t x = 1; x <= width; ++x) {
            const size_t i = Index(x, y);
            const uint32_t p = plane[i];
            rowSum += p;
            rowSquares += p * p;
            sum[i] = sum[i - s] + rowSum;
            squaredSum[i] = squaredSum[i - s] + rowSquares;
        }
    }
    // An image of one grey value has variance 0 and keeps the deviation 1, so the inverse below
    // stays finite.
    standardDeviation = 1.0;
    if (width > 0 && height > 0) {
        const int32_t c3 = int32_t(Index(width, height));
        const double pixels = double(width) * double(height);
        // The corners are the border entry 0, the end of row 0, the start of the last row and the
        // last entry.
        const double mean = BoxSum(sum.data(), 0, 0, width, height * (width + 1), c3) / pixels;
        const double meanSquares = BoxSum(squaredSum.data(), 0, 0, width, height * (width + 1), c3) / pixels;
        const double variance = meanSquares - mean * mean;
        if (variance > 0)
            standardDeviation = std::sqrt(variance);
    }
    inverseStandardDeviation = 1.0 / standardDeviation;
}
