// The flat classifier model: up to 64 stages, each with a weak count, a threshold and room for
// 512 weak classifiers. The category database fills it, training writes it, the model file
// reads and writes it, and CPatternClassifier::LoadStages turns it into evaluation objects.
#pragma once

#include "core/CRectangle.h"

#include <algorithm>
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

// The first fault in a model's numbers: a stage count outside 0..maxStages, a weak count
// outside 0..512, a rectangle of a used weak classifier that is empty or reaches outside the
// 25 x 25 window (counted from 1), or a threshold, alpha, theta or weight that is not a finite
// number. A model read from a file or the database is checked before it is used, since its
// rectangles become offsets into the summed-area tables.
enum class ModelFault { kNone, kStageCount, kWeakCount, kRectangle, kValue };
ModelFault CheckModel(const CascadeStageRecord* stages, int32_t count, int32_t maxStages);

// Sets x, y, width and height of a model rectangle (and its edges) from the stored four values.
// Values read from a file may put an edge beyond the 32-bit range: the edges are then clamped
// and the four values kept as given, so that CheckModel sees and refuses them.
inline void SetModelRect(CRectangle& rect, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const int64_t right = int64_t(x) + width, bottom = int64_t(y) + height;
    if (right >= INT32_MIN && right <= INT32_MAX && bottom >= INT32_MIN && bottom <= INT32_MAX) {
        rect = CRectangle::FromSize(x, y, width, height);
        return;
    }
    rect = CRectangle();
    rect.left = x;
    rect.top = y;
    rect.right = int32_t(std::clamp<int64_t>(right, INT32_MIN, INT32_MAX));
    rect.bottom = int32_t(std::clamp<int64_t>(bottom, INT32_MIN, INT32_MAX));
    rect.x = x;
    rect.y = y;
    rect.width = width;
    rect.height = height;
    rect.area = double(width) * double(height);
}
