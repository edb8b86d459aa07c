// The evaluation objects of a loaded or trained cascade: a weak classifier votes with one
// rectangle feature, a stage sums its votes against a threshold, the cascade runs the stages
// until one rejects.
#pragma once

#include "core/CRectangle.h"

class CIntegralImage;

class CClassifierNode
{
public:
    virtual double Evaluate(const CIntegralImage& image, const CRectangle& window, double scale,
                            double standardDeviation)
    {
        (void)image, (void)window, (void)scale, (void)standardDeviation;
        return 0.0;
    }
    virtual int Reserved2(void*, void*) { return 0; }
    virtual void* Reserved1(void*) { return nullptr; }
    virtual ~CClassifierNode() = default;
};
