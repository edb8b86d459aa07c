// The flat classifier model: up to 64 stages, each with a weak count, a threshold and room for
// 512 weak classifiers. The category database fills it, training writes it, the model file
// reads and writes it, and CPatternClassifier::LoadStages turns it into evaluation objects.
#pragma once

#include "core/CRectangle.h"

#include <cstdint>

struct WeakClassifierRecord
{
    double theta = 0.0;
    double alpha = 0.0;
    uint8_t reserved[8] = {};
    int32_t parity = 0;        // 1: values below theta vote for the pattern; else at or above
    int32_t reserved2 = 0;
    double weight[2] = {0.0, 0.0};
    CRectangle rect[2];        // only x, y, width and height carry the model (1-based, 25 x 25)

    void Reset();
};

struct CascadeStageRecord
{
    static constexpr int32_t kMaxWeak = 512;
    static constexpr int32_t kMaxStages = 64;

    double reserved0 = 0.0;
    double reserved1 = 0.0;
    double threshold = 0.0;
    double falsePositiveGoal = 0.0;
    int32_t reservedWords[2] = {0, 0};
    int32_t weakCount = 0;     // 0..512
    int32_t reserved2 = 0;
    WeakClassifierRecord weak[kMaxWeak];

    // The state training starts from.
    void Reset();

    // A new array of `count` constructed records (null when count < 1 or memory is short),
    // freed with DeleteArray.
    static CascadeStageRecord* NewArray(int32_t count);
    static void DeleteArray(CascadeStageRecord* records);
};

// Sets x, y, width and height of a model rectangle (and its edges) from the stored four values.
inline void SetModelRect(CRectangle& rect, int32_t x, int32_t y, int32_t width, int32_t height)
{
    rect = CRectangle::FromSize(x, y, width, height);
}
