/*
 * Prepares a rectangle feature's corner offsets and evaluates it on training samples. The offsets
 * depend on the table's stride, so EvaluateSample needs those of the 26-wide table; after a
 * RescaleFor, ResetOffsets has to run first.
 */
#include "patterns/CRectFeature.h"

#include "patterns/CCascadeStage.h"

CRectFeature::CRectFeature(const CRectangle* rects, const double* weights, int32_t count)
    : count(count < 0 ? 0 : (count > kMaxRects ? kMaxRects : count))
{
    // The loop runs to the member, which is clamped to 0..2, and not to the parameter of the same
    // name.
    for (int32_t k = 0; k < this->count; ++k) {
        rect[k] = rects[k];
        weight[k] = weights[k];
    }
    ResetOffsets();
}

void CRectFeature::ResetOffsets()
{
    for (int32_t k = 0; k < count; ++k) {
        rect[k].ComputeCornerOffsets(kTrainingStride);
        rect[k].area = double(rect[k].width) * rect[k].height;
    }
}

void CRectFeature::RescaleFor(int32_t stride, double scale)
{
    for (int32_t k = 0; k < count; ++k)
        rect[k].ScaleCornerOffsets(stride, scale);
}

double CRectFeature::EvaluateSample(const CIntegralImage& image) const
{
    const uint32_t* t = image.SumTable();
    const CRectangle& r0 = rect[0];
    const CRectangle& r1 = rect[1];
    // The base is 0 because a sample's table holds just the one window.
    const double box0 = CIntegralImage::BoxSum(t, 0, r0.cornerA, r0.cornerB, r0.cornerC, r0.cornerD);
    const double box1 = CIntegralImage::BoxSum(t, 0, r1.cornerA, r1.cornerB, r1.cornerC, r1.cornerD);
    return image.InverseStandardDeviation() * (weight[0] * box0 + weight[1] * box1);
}

double CRectFeature::EvaluateSample(const WeightedSample& sample) const
{
    return EvaluateSample(*sample.image);
}
