// One weak classifier: a rectangle feature, a threshold theta, a parity and a vote alpha.
// With parity clear, feature values at or above theta vote for the pattern (+alpha); with
// parity set, values below theta do.
#pragma once

#include "patterns/CClassifierNode.h"
#include "patterns/CRectFeature.h"

#include <cstdint>

class CWeakClassifier : public CClassifierNode
{
public:
    // A loaded model's weak classifier owns its feature; during training the feature belongs
    // to the trainer's feature set and `ownsFeature` is false.
    CWeakClassifier(CRectFeature* feature, double theta, double alpha, bool parity, bool ownsFeature);
    CWeakClassifier(const CWeakClassifier&) = delete;
    CWeakClassifier& operator=(const CWeakClassifier&) = delete;
    ~CWeakClassifier() override;

    double Evaluate(const CIntegralImage& image, const CRectangle& window, double scale,
                    double standardDeviation) override
    {
        return Vote(image, window, scale, standardDeviation);
    }
    double Vote(const CIntegralImage& image, const CRectangle& window, double scale, double standardDeviation) const
    {
        const double v = feature->EvaluateWindow(image, window, scale, standardDeviation);
        return ((v >= theta) != (parity != 0)) ? alpha : -alpha;
    }

    uint8_t parity;
    double theta;
    double alpha;
    CRectFeature* feature;

private:
    bool ownsFeature;
};
