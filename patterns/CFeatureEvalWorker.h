// A thread that evaluates one feature of the feature set on a range of training samples and
// then raises its done flag. The weak-classifier search spreads its features over the cores
// itself, so training creates none of these; they are kept for a caller that splits the samples
// of one feature instead.
#pragma once

#include "core/CThreadBase.h"

#include <atomic>
#include <cstdint>

struct FeatureEntry;
struct WeightedSample;

class CFeatureEvalWorker : public CThreadBase
{
public:
    CFeatureEvalWorker() = default;
    ~CFeatureEvalWorker() override;

    // Samples first..last (inclusive) get the value of the feature at `feature`; clears the
    // done flag. Call while the thread is not running.
    virtual void SetJob(WeightedSample* samples, FeatureEntry* features, int32_t first, int32_t last, int32_t feature);
    DWORD Run() override;
    bool IsDone() const { return done.load(); }

private:
    WeightedSample* samples = nullptr;
    FeatureEntry* features = nullptr;
    std::atomic<bool> done{false};
    int32_t first = 0;
    int32_t last = -1;
    int32_t feature = 0;
};
