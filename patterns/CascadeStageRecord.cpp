/*
 * Creates, resets and frees flat stage records and checks a model's numbers. CheckModel tests a
 * stage's weak count before it indexes the weak array with it, and returns at the first fault.
 * Slots from weakCount on are not examined.
 */
#include "patterns/CascadeStageRecord.h"

#include <cmath>
#include <cstddef>
#include <new>

void WeakClassifierRecord::Reset()
{
    theta = 0.0;
    alpha = 0.0;
    for (uint8_t& b : reserved)
        b = 0;
    parity = 0;
}

void CascadeStageRecord::Reset()
{
    // A newly constructed record has 0.0 in these two, so construction alone does not give the
    // state that Reset leaves.
    reserved0 = 1.0;
    reserved1 = 1.0;
    threshold = 0.0;
    falsePositiveGoal = 0.0;
    reservedWords[0] = reservedWords[1] = 0;
    weakCount = 0;
    reserved2 = 0;
    for (WeakClassifierRecord& w : weak)
        w.Reset();
}

CascadeStageRecord* CascadeStageRecord::NewArray(int32_t count)
{
    if (count < 1)
        return nullptr;
    return new (std::nothrow) CascadeStageRecord[size_t(count)];
}

void CascadeStageRecord::DeleteArray(CascadeStageRecord* records)
{
    // Null is allowed, so the result of a failed NewArray can be passed as well.
    delete[] records;
}

namespace
{
constexpr int64_t kModelWindow = 25;

// In 64 bits: the stored values are whatever a file held, and their sums must not overflow.
bool InsideWindow(const CRectangle& r)
{
    const int64_t x = r.x, y = r.y, width = r.width, height = r.height;
    // Both ends count: x 16 with width 10 ends in column 25 and passes, x 17 ends in column 26 and
    // fails.
    return x >= 1 && y >= 1 && width >= 1 && height >= 1 && x + width - 1 <= kModelWindow &&
           y + height - 1 <= kModelWindow;
}
}   // namespace

ModelFault CheckModel(const CascadeStageRecord* stages, int32_t count, int32_t maxStages)
{
    // A count of 0 passes even with a null array.
    if (count < 0 || count > maxStages || (count > 0 && !stages))
        return ModelFault::kStageCount;
    for (int32_t s = 0; s < count; ++s) {
        const CascadeStageRecord& stage = stages[s];
        if (stage.weakCount < 0 || stage.weakCount > CascadeStageRecord::kMaxWeak)
            return ModelFault::kWeakCount;
        if (!std::isfinite(stage.threshold))
            return ModelFault::kValue;
        for (int32_t w = 0; w < stage.weakCount; ++w) {
            const WeakClassifierRecord& weak = stage.weak[w];
            if (!InsideWindow(weak.rect[0]) || !InsideWindow(weak.rect[1]))
                return ModelFault::kRectangle;
            if (!std::isfinite(weak.alpha) || !std::isfinite(weak.theta) || !std::isfinite(weak.weight[0]) ||
                !std::isfinite(weak.weight[1]))
                return ModelFault::kValue;
        }
    }
    return ModelFault::kNone;
}
