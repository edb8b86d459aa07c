// The integral image of one grey sample or picture: the bordered grey plane after histogram
// equalisation, its summed-area and squared-sum tables and its standard deviation. Pixel (x, y)
// counted from 1 lies at index x + y * (width + 1); row 0 and column 0 are a border of zeros in
// both tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The abstract grey image the classifier reads; every accessor of the base answers 0 or null.
class CGreyImageBase
{
public:
    virtual int32_t GetWidth() const { return 0; }
    virtual int32_t GetHeight() const { return 0; }
    virtual int32_t GetCellCount() const { return 0; }
    virtual bool IsPositive() const { return false; }
    virtual const uint8_t* GetPlane() const { return nullptr; }
    virtual uint8_t GetPixel(int32_t, int32_t) const { return 0; }
    virtual uint32_t GetSum(int32_t, int32_t) const { return 0; }
    virtual uint32_t GetSquaredSum(int32_t, int32_t) const { return 0; }
    virtual ~CGreyImageBase() = default;
};

class CIntegralImage : public CGreyImageBase
{
public:
    CIntegralImage() = default;
    // Copies the (width + 1) x (height + 1) plane (its row 0 and column 0 are never read),
    // equalises it and builds the tables. The caller keeps its plane.
    CIntegralImage(int32_t width, int32_t height, const uint8_t* borderedPlane, bool positive);
    CIntegralImage(const CIntegralImage&) = delete;
    CIntegralImage& operator=(const CIntegralImage&) = delete;

    int32_t GetWidth() const override { return width; }
    int32_t GetHeight() const override { return height; }
    int32_t GetCellCount() const override { return cellCount; }
    bool IsPositive() const override { return positive; }
    const uint8_t* GetPlane() const override { return plane.data(); }
    uint8_t GetPixel(int32_t x, int32_t y) const override { return plane[Index(x, y)]; }
    uint32_t GetSum(int32_t x, int32_t y) const override { return sum[Index(x, y)]; }
    uint32_t GetSquaredSum(int32_t x, int32_t y) const override { return squaredSum[Index(x, y)]; }

    const uint32_t* SumTable() const { return sum.data(); }
    const uint32_t* SquaredSumTable() const { return squaredSum.data(); }
    double StandardDeviation() const { return standardDeviation; }
    double InverseStandardDeviation() const { return inverseStandardDeviation; }
    int32_t Stride() const { return width + 1; }

    // T[b + c0] + T[b + c3] - T[b + c1] - T[b + c2] in unsigned 32-bit arithmetic.
    static uint32_t BoxSum(const uint32_t* table, int32_t base, int32_t c0, int32_t c1, int32_t c2, int32_t c3)
    {
        return table[base + c0] + table[base + c3] - table[base + c1] - table[base + c2];
    }

private:
    size_t Index(int32_t x, int32_t y) const { return size_t(x) + size_t(y) * size_t(width + 1); }
    void Equalise();
    void BuildTables();

    // The squared-sum table stays 32 bits: only windows of thumbnails and 25 x 25 training
    // windows are evaluated, far below the 66,051 pixels at which it could wrap.
    std::vector<uint32_t> sum;
    std::vector<uint32_t> squaredSum;
    bool positive = false;
    double standardDeviation = 0.0;
    double inverseStandardDeviation = 0.0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t cellCount = 0;
    std::vector<uint8_t> plane;
};
