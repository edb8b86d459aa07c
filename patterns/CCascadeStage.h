// One boosted stage: weak classifiers whose votes are summed and compared with the stage
// threshold (+1 at or above, else -1). Stage training adds weak classifiers one by one, each the
// feature and threshold with the lowest weighted error, until the stage rejects enough negatives.
#pragma once

#include "patterns/CClassifierNode.h"
#include "patterns/CWeakClassifier.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBoundedCounter;
class CIntegralImage;
class CRectFeature;
struct TrainingParameters;

// One training sample: its integral image (the positive flag is the label), the last feature
// value or stage sum, and its boosting weight.
struct WeightedSample
{
    CIntegralImage* image = nullptr;
    double value = 0.0;
    double weight = 0.0;
};

// One feature of the feature set with its lowest weighted error in the last search.
struct FeatureEntry
{
    CRectFeature* feature = nullptr;
    double error = 0.0;
};

class CCascadeStage : public CClassifierNode
{
public:
    CCascadeStage() = default;
    explicit CCascadeStage(double threshold) : threshold(threshold) {}
    CCascadeStage(const CCascadeStage&) = delete;
    CCascadeStage& operator=(const CCascadeStage&) = delete;
    ~CCascadeStage() override = default;

    double Evaluate(const CIntegralImage& image, const CRectangle& window, double scale,
                    double standardDeviation) override
    {
        return Sum(image, window, scale, standardDeviation) >= threshold ? 1.0 : -1.0;
    }
    // The sum of the weak votes.
    double Sum(const CIntegralImage& image, const CRectangle& window, double scale, double standardDeviation) const
    {
        double sum = 0.0;
        for (const auto& weak : weaks)
            sum += weak->Vote(image, window, scale, standardDeviation);
        return sum;
    }
    virtual void SortSamples(WeightedSample* entries, int32_t count);
    virtual void QuickSortRange(WeightedSample* entries, int32_t first, int32_t last);

    void AddWeak(std::unique_ptr<CWeakClassifier> weak) { weaks.push_back(std::move(weak)); }
    int32_t WeakCount() const { return int32_t(weaks.size()); }
    const CWeakClassifier& Weak(int32_t k) const { return *weaks[size_t(k)]; }
    double Threshold() const { return threshold; }
    void SetThreshold(double value) { threshold = value; }

    // Trains one stage over the positives and negatives (their value fields are overwritten
    // with stage sums and the positives are reordered) until the running false-positive rate
    // falls to `maxFalsePositiveRate` or `cancel` is set. The weak classifiers refer to the
    // features of the set, which stays the caller's.
    static std::unique_ptr<CCascadeStage> Train(WeightedSample* positives, int32_t positiveCount,
                                                WeightedSample* negatives, int32_t negativeCount,
                                                FeatureEntry* features, int32_t featureCount,
                                                double maxFalsePositiveRate, double* runningRate,
                                                CBoundedCounter* cancel, CBoundedCounter* featureProgress,
                                                TrainingParameters* parameters);

    // The best weak classifier for the current weights (the search spreads the features over
    // all cores; the result does not depend on their number), reweighted samples afterwards;
    // null when cancelled. Public for the boosting tests.
    std::unique_ptr<CWeakClassifier> SearchWeakThreshold();
    // Sets up the training state: own copies of the samples, weights 0.5/P and 0.5/N.
    void BeginTraining(const WeightedSample* positives, int32_t positiveCount, const WeightedSample* negatives,
                       int32_t negativeCount, FeatureEntry* features, int32_t featureCount,
                       CBoundedCounter* cancel, CBoundedCounter* featureProgress);
    const std::vector<WeightedSample>& Samples() const { return samples; }
    double PositiveWeight() const { return positiveWeight; }
    double NegativeWeight() const { return negativeWeight; }
    // The error of the last search's best weak classifier (for the boosting tests).
    double LastBestError() const { return lastBestError; }

private:
    std::vector<WeightedSample> samples;   // training only: positives first, then negatives
    FeatureEntry* features = nullptr;
    int32_t featureCount = 0;
    double positiveWeight = 0.0;
    double negativeWeight = 0.0;
    std::vector<std::unique_ptr<CWeakClassifier>> weaks;
    double threshold = 0.0;
    CBoundedCounter* cancel = nullptr;
    CBoundedCounter* featureProgress = nullptr;
    double lastBestError = 1.0;
};
