// A two-rectangle feature over the 25 x 25 base window: rectangle 0 is the whole feature area
// with weight -1, rectangle 1 its inner part with weight 2, 3 or 9. Coordinates count from 1.
#pragma once

#include "core/CRectangle.h"
#include "patterns/CIntegralImage.h"

#include <cstdint>

struct WeightedSample;

class CFeatureBase
{
public:
    virtual double Value() const { return 0.0; }
    virtual ~CFeatureBase() = default;
};

class CRectFeature : public CFeatureBase
{
public:
    static constexpr int32_t kMaxRects = 2;
    static constexpr int32_t kTrainingStride = 26;   // 25 x 25 samples with their border

    CRectFeature() = default;
    // Copies up to two rectangles and their weights; the corner offsets are made for the
    // 26-wide table of a training sample.
    CRectFeature(const CRectangle* rects, const double* weights, int32_t count);

    // inverse deviation x (w0 x box0 + w1 x box1) over a training sample's own table.
    double EvaluateSample(const WeightedSample& sample) const;
    double EvaluateSample(const CIntegralImage& image) const;
    // (w0 x box0 + box1 x area0 / area1) / (deviation x scale^2) at the window's corner,
    // with the rectangles' corner offsets as last rescaled (RescaleFor).
    double EvaluateWindow(const CIntegralImage& image, const CRectangle& window, double scale,
                          double standardDeviation) const
    {
        const uint32_t* t = image.SumTable();
        const int32_t b = window.cornerA;
        const CRectangle& r0 = rect[0];
        const CRectangle& r1 = rect[1];
        const double box0 = CIntegralImage::BoxSum(t, b, r0.cornerA, r0.cornerB, r0.cornerC, r0.cornerD);
        const double box1 = CIntegralImage::BoxSum(t, b, r1.cornerA, r1.cornerB, r1.cornerC, r1.cornerD);
        return (weight[0] * box0 + box1 * r0.area / r1.area) / (standardDeviation * scale * scale);
    }
    // Rescales both rectangles' corner offsets and areas for a table stride and scale.
    void RescaleFor(int32_t stride, double scale);
    // Restores the offsets and areas of the 26-wide training table.
    void ResetOffsets();

    const CRectangle& Rect(int32_t k) const { return rect[k]; }
    double Weight(int32_t k) const { return weight[k]; }
    int32_t Count() const { return count; }

private:
    double weight[kMaxRects] = {0.0, 0.0};
    CRectangle rect[kMaxRects];
    int32_t count = 0;
};
