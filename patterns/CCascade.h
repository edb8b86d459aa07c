// The cascade: stages run in order, and a window is the pattern only when every stage passes
// it. Detection rescales every feature once per scale; training builds the stages one by one
// with bootstrapped negatives and writes them into the classifier's flat records.
#pragma once

#include "patterns/CCascadeStage.h"
#include "patterns/CClassifierNode.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBoundedCounter;
class CIntegralImage;
struct CascadeStageRecord;
struct TrainingParameters;

class CCascade : public CClassifierNode
{
public:
    CCascade() = default;
    CCascade(const CCascade&) = delete;
    CCascade& operator=(const CCascade&) = delete;
    ~CCascade() override = default;

    // -1 at the first stage below the pass level, else 1.
    double Evaluate(const CIntegralImage& image, const CRectangle& window, double scale,
                    double standardDeviation) override
    {
        for (const auto& stage : stages)
            if (stage->Evaluate(image, window, scale, standardDeviation) < passLevel)
                return -1.0;
        return 1.0;
    }
    // Whether a training-size window passes stages 0..count-1 (whole sample, scale 1).
    bool PassesStages(const CIntegralImage& image, int32_t count) const;

    void AddStage(std::unique_ptr<CCascadeStage> stage) { stages.push_back(std::move(stage)); }
    int32_t StageCount() const { return int32_t(stages.size()); }
    const CCascadeStage& Stage(int32_t k) const { return *stages[size_t(k)]; }
    // Rescales the rectangles of every weak classifier's feature for a table stride and scale.
    void RescaleFor(int32_t stride, double scale);

    // When this many window draws in a row find no negative that the stages so far still take,
    // the background pictures hold nothing more the pattern mistakes: training ends there.
    static constexpr int32_t kFruitlessDraws = 200000;

    // Trains `stageCount` stages over the positive and negative images and writes each stage
    // with at least one weak classifier into `records`. Stops at a non-zero cancel counter, and
    // before a stage for which kFruitlessDraws draws in a row found no new negative (with the
    // stages it has; `parameters->backgroundsExhausted` set).
    void Train(CIntegralImage* const* positives, int32_t positiveCount, CIntegralImage* const* negativeImages,
               int32_t negativeImageCount, FeatureEntry* features, int32_t featureCount, int32_t stageCount,
               int32_t positivesPerStage, int32_t negativesPerStage, double maxFalsePositiveRate,
               CascadeStageRecord* records, CBoundedCounter* cancel, CBoundedCounter* featureProgress,
               TrainingParameters* parameters);

    // The 25 x 25 window plane at (x, y) of a picture, turned by `quarterTurns` clockwise
    // quarter turns, as a 26 x 26 plane with a zero border.
    static void CutWindow(const CIntegralImage& picture, int32_t x, int32_t y, int32_t quarterTurns, uint8_t* plane);

private:
    // Stores a taken window as the next tile of the false-positive mosaic files.
    static void SaveTile(TrainingParameters& parameters, const uint8_t* plane);
    // Writes stage g into its flat record; false when an alpha is not a number.
    bool WriteRecord(const CCascadeStage& stage, CascadeStageRecord& record, double falsePositiveGoal) const;

    std::vector<std::unique_ptr<CCascadeStage>> stages;
    double passLevel = 0.0;
};
