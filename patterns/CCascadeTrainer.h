// Turns labelled samples into trained stages: integral images of the positive 25 x 25 samples
// and of the whole negative pictures, the set of all two-rectangle features of the 25 x 25
// window, and the cascade trained over them, written into the classifier's flat records.
#pragma once

#include "patterns/CCascade.h"
#include "patterns/CRectFeature.h"
#include "patterns/TrainingParameters.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBoundedCounter;
class CIntegralImage;
struct CascadeStageRecord;

class CTrainerBase
{
public:
    virtual void* GetBuffer() { return nullptr; }
    virtual bool Train(const TrainingSample*, int32_t, int32_t, int32_t) { return false; }
    virtual int32_t GetStageCount() const { return 0; }
    virtual CCascade* GetCascade() { return nullptr; }
    virtual ~CTrainerBase() = default;
};

class CCascadeTrainer : public CTrainerBase
{
public:
    static constexpr int32_t kWindow = 25;

    CCascadeTrainer(CascadeStageRecord* records, CBoundedCounter* cancel, CBoundedCounter* featureProgress,
                    TrainingParameters* parameters);
    CCascadeTrainer(const CCascadeTrainer&) = delete;
    CCascadeTrainer& operator=(const CCascadeTrainer&) = delete;
    ~CCascadeTrainer() override;

    // Samples labelled +1 (25 x 25 cells) and -1 (whole pictures); false when either kind is
    // missing (negative pictures below 25 x 25 cannot supply a window and do not count).
    bool Train(const TrainingSample* samples, int32_t positiveCount, int32_t negativeCount, int32_t stageCount) override;
    int32_t GetStageCount() const override { return stageCount; }
    CCascade* GetCascade() override { return cascade.get(); }

    // All two-rectangle features of the window in template order (2 x 1, 1 x 2, 3 x 1, 1 x 3,
    // 3 x 3; smallest scale first, then rows, then columns).
    static std::vector<std::unique_ptr<CRectFeature>> BuildFeatureSet();
    // Placements of a template of tw x th units in the window.
    static int32_t CountPlacements(int32_t templateWidth, int32_t templateHeight);

private:
    void BuildPositiveImages(const TrainingSample* samples, int32_t count);
    void BuildNegativeImages(const TrainingSample* samples, int32_t count);

    std::vector<std::unique_ptr<CIntegralImage>> positives;
    std::vector<std::unique_ptr<CIntegralImage>> negatives;
    std::vector<std::unique_ptr<CRectFeature>> features;
    std::unique_ptr<CCascade> cascade;
    int32_t stageCount = 0;
    int32_t positivesPerStage = 0;
    int32_t negativesPerStage = 0;
    CascadeStageRecord* records;
    TrainingParameters* parameters;
    CBoundedCounter* cancel;
    CBoundedCounter* featureProgress;
};
