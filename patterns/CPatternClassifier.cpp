/*
 * Finds a trained pattern in grey pictures and trains the stage records for it. LoadStages has to
 * build the cascade before Detect can run; training only fills `stages` and leaves the cascade as
 * it was. Detect makes one integral image and, for each window size, rescales and flattens the
 * cascade, scores whole rows on the first stages, runs the survivors through the remaining stages
 * and finally merges overlapping hits. Its buffers and the rescaled cascade are members, so one
 * object serves one Detect at a time. The remaining helpers cut, convert and save 25 x 25 samples.
 */
#include "patterns/CPatternClassifier.h"

#include "core/CpuFeatures.h"
#include "core/CBoundedCounter.h"
#include "patterns/CCascadeTrainer.h"
#include "patterns/CIntegralImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace
{
// ExtractSample and Detect also use the side as the literal 25.0, so a new value has to go there
// as well.
constexpr int32_t kWindow = 25;

// Touching rectangles count as overlapping: x = 1 with width 25 reaches 26, so a neighbour at x =
// 26 matches and one at x = 27 does not.
bool Overlap(const DetectionHit& a, const DetectionHit& b)
{
    return b.x + b.width >= a.x && b.y + b.height >= a.y && a.x + a.width >= b.x && a.y + a.height >= b.y;
}
}   // namespace

CPatternClassifier::CPatternClassifier(int32_t windowWidth, int32_t windowHeight, bool ownsFeatures)
    : windowWidth(windowWidth), windowHeight(windowHeight),
      stages(new CascadeStageRecord[CascadeStageRecord::kMaxStages]), hits(kMaxHits)
{
    (void)ownsFeatures;
    // A hit that points to itself leads its own group. The pointers refer to elements of `hits`,
    // which therefore must keep its size.
    for (DetectionHit& hit : hits)
        hit.group = &hit;
}

CPatternClassifier::~CPatternClassifier() = default;

std::unique_ptr<double[]> CPatternClassifier::ExtractSample(const uint8_t* picture, int32_t x0, int32_t y0, int32_t x1,
                                                            int32_t y1, int32_t w, int32_t h)
{
    // `picture` is a full sample box of sampleBoxWidth x sampleBoxHeight bytes. It is first
    // resampled to the w x h that fits the box at the given proportions, and the region x0, y0 to
    // x1, y1 refers to that fitted picture.
    if (!picture || w < 1 || h < 1)
        return nullptr;
    // Width first, then height: with a box 128 wide, 256 x 128 becomes 128 x 64. If the height is
    // still too large, the next step shrinks both sides, so the width limit keeps holding.
    if (w > sampleBoxWidth) {
        float r = float(w) / float(h);
        if (r == 0.0f)
            r = 1.0f;
        w = sampleBoxWidth;
        // A very flat picture would otherwise round to a height of 0.
        h = std::max(1, int32_t(float(sampleBoxWidth) / r));
    }
    if (h > sampleBoxHeight) {
        float r = float(h) / float(w);
        if (r == 0.0f)
            r = 1.0f;
        w = std::max(1, int32_t(float(sampleBoxHeight) / r));
        h = sampleBoxHeight;
    }
    std::vector<uint8_t> fitted(size_t(w) * size_t(h));
    for (int32_t i = 0; i < h; ++i)
        for (int32_t j = 0; j < w; ++j) {
            // The limit catches float rounding that would land one column past the box.
            const int32_t column = std::min(sampleBoxWidth - 1, int32_t(float(j) * float(sampleBoxWidth) / float(w)));
            const int32_t row = std::min(sampleBoxHeight - 1, int32_t(float(i) * float(sampleBoxHeight) / float(h)));
            fitted[size_t(i) * size_t(w) + size_t(j)] = picture[row * sampleBoxWidth + column];
        }
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    // The steps may be fractional. A region 50 wide has step 2 and its last column reads x0 + 48,
    // so x1 itself is excluded; a region narrower than 25 repeats columns.
    const double sx = (x1 - x0) / 25.0;
    const double sy = (y1 - y0) / 25.0;
    std::unique_ptr<double[]> values(new (std::nothrow) double[kWindow * kWindow]);
    if (!values)
        return nullptr;
    auto at = [&](int32_t c, int32_t r) { return int32_t(fitted[size_t(r) * size_t(w) + size_t(c)]); };
    for (int32_t r = 0; r < kWindow; ++r)
        for (int32_t c = 0; c < kWindow; ++c) {
            // The caller keeps the region inside the fitted picture; clamping keeps a stray
            // region from reading outside it.
            const int32_t row = std::clamp(y0 + int32_t(r * sy), 0, h - 1);
            const int32_t column = std::clamp(x0 + int32_t(c * sx), 0, w - 1);
            // Each value is the mean of the pixel and its direct neighbours. `n` counts those that
            // exist, so a pixel in a picture's corner is divided by 3 rather than 5 and does not
            // come out darker. Dividing by 256 keeps the result below 1.
            int32_t sum = at(column, row);
            int32_t n = 1;
            if (column > 0)
                sum += at(column - 1, row), ++n;
            if (column < w - 1)
                sum += at(column + 1, row), ++n;
            if (row > 0)
                sum += at(column, row - 1), ++n;
            if (row < h - 1)
                sum += at(column, row + 1), ++n;
            values[r * kWindow + c] = double(sum) / n / 256.0;
        }
    return values;
}

bool CPatternClassifier::Train(const TrainingSample* samples, int32_t count, int32_t* totalWeakCount,
                               int32_t* stageCount, int32_t* stageCount2)
{
    // Cleared here already, so the caller reads 0 when TrainCascade refuses the samples or fails.
    if (totalWeakCount)
        *totalWeakCount = 0;
    return TrainCascade(samples, count, totalWeakCount, stageCount, stageCount2);
}

bool CPatternClassifier::TrainCascade(const TrainingSample* samples, int32_t count, int32_t* totalWeakCount,
                                      int32_t* stageCount, int32_t* stageCount2)
{
    if (!samples || count < 1)
        return false;
    int32_t positives = 0;
    for (int32_t i = 0; i < count; ++i)
        positives += samples[i].label == 1 ? 1 : 0;
    const int32_t negatives = count - positives;
    // Training needs both classes; with one of them missing there is nothing to separate.
    if (positives == 0 || negatives == 0)
        return false;
    // All records are reset, not just those about to be trained, so no stage of an earlier, longer
    // model remains behind the new ones.
    for (int32_t s = 0; s < CascadeStageRecord::kMaxStages; ++s)
        stages[s].Reset();
    std::vector<TrainingSample> labelled(samples, samples + count);
    // Labels are brought to 1 and -1 in a copy, since the caller's samples are const: a label of 0
    // becomes -1, in line with the count of negatives above.
    for (TrainingSample& s : labelled)
        s.label = s.label == 1 ? 1 : -1;
    const int32_t stagesToTrain = std::clamp(stageCountToTrain, 0, CascadeStageRecord::kMaxStages);
    // The stage counts are reported before training starts and keep the planned number even if
    // training then fails.
    if (stageCount)
        *stageCount = stagesToTrain;
    if (stageCount2)
        *stageCount2 = stagesToTrain;
    // `defaults` stands outside the trainer's block because the trainer gets a pointer to it.
    TrainingParameters defaults;
    TrainingParameters* p = parameters ? parameters : &defaults;
    if (p->stage) {
        p->stage->Set(0);
        p->stage->SetUpper(stagesToTrain);
    }
    {
        // The trainer writes straight into `stages`, so after a failure these may hold part of a
        // model.
        CCascadeTrainer trainer(stages.get(), cancel, featureProgress, p);
        if (!trainer.Train(labelled.data(), positives, negatives, stagesToTrain))
            return false;
    }
    if (totalWeakCount) {
        *totalWeakCount = 0;
        for (int32_t s = 0; s < stagesToTrain; ++s)
            *totalWeakCount += stages[s].weakCount;
    }
    return true;
}

bool CPatternClassifier::LoadStages(const CascadeStageRecord* records, int32_t count)
{
    // The old cascade goes first, so after a refused model Detect returns false instead of using
    // the previous one.
    cascade.reset();
    if (!records || CheckModel(records, count, CascadeStageRecord::kMaxStages) != ModelFault::kNone)
        return false;
    auto built = std::make_unique<CCascade>();
    for (int32_t i = 0; i < count; ++i) {
        const CascadeStageRecord& r = records[i];
        // CheckModel has limited `count` to kMaxStages, which keeps this index inside `stages`.
        stages[i].weakCount = r.weakCount;
        auto stage = std::make_unique<CCascadeStage>(r.threshold);
        for (int32_t j = 0; j < r.weakCount; ++j) {
            const WeakClassifierRecord& w = r.weak[j];
            const CRectangle rects[2] = {CRectangle::FromSize(w.rect[0].x, w.rect[0].y, w.rect[0].width, w.rect[0].height),
                                         CRectangle::FromSize(w.rect[1].x, w.rect[1].y, w.rect[1].width, w.rect[1].height)};
            auto* feature = new CRectFeature(rects, w.weight, 2);
            stage->AddWeak(std::make_unique<CWeakClassifier>(feature, w.theta, w.alpha, w.parity == 1, true));
        }
        built->AddStage(std::move(stage));
    }
    // The new cascade is put in place only once it is complete.
    cascade = std::move(built);
    return true;
}

DetectionHit* CPatternClassifier::GroupLeader(DetectionHit* hit)
{
    // A leader is the hit that points to itself. The second loop then points each hit on the way
    // straight at it: a chain a to b to c leaves a and b both pointing to c, so later lookups take
    // one step.
    DetectionHit* leader = hit;
    while (leader->group != leader)
        leader = leader->group;
    while (hit != leader) {
        DetectionHit* next = hit->group;
        hit->group = leader;
        hit = next;
    }
    return leader;
}

void CPatternClassifier::MergeHits(DetectionHit* list, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        DetectionHit* leader = GroupLeader(&list[i]);
        for (int32_t j = 0; j < count; ++j) {
            DetectionHit* other = GroupLeader(&list[j]);
            if (other != leader && Overlap(*leader, *other)) {
                other->group = leader;
                // Each merge takes the mean of the two boxes so far, not of all members: x values
                // 10, 20 and 40 give 15 and then 27, where a common mean would be 23. The result
                // therefore depends on the order of the hits.
                leader->x = (leader->x + other->x) / 2;
                leader->y = (leader->y + other->y) / 2;
                leader->width = (leader->width + other->width) / 2;
                leader->height = (leader->height + other->height) / 2;
            }
        }
    }
}

void CPatternClassifier::FlattenCascade()
{
    // Copies the cascade into two contiguous arrays for the scan. RescaleFor must have run for the
    // current stride and scale, since the corner offsets copied here depend on both.
    flatWeaks.clear();
    flatStages.clear();
    for (int32_t s = 0; s < cascade->StageCount(); ++s) {
        const CCascadeStage& stage = cascade->Stage(s);
        // `first` is the index of the stage's first weak classifier; the weak classifiers of one
        // stage lie next to each other, stage after stage.
        flatStages.push_back({int32_t(flatWeaks.size()), stage.WeakCount(), stage.Threshold()});
        for (int32_t k = 0; k < stage.WeakCount(); ++k) {
            const CWeakClassifier& weak = stage.Weak(k);
            const CRectangle& r0 = weak.feature->Rect(0);
            const CRectangle& r1 = weak.feature->Rect(1);
            // The second rectangle is weighted by the ratio of the areas instead of its stored
            // weight: areas 200 and 100 give 2. The votes are stored as the pair -alpha, +alpha,
            // so that an index replaces a branch.
            flatWeaks.push_back({{r0.cornerA, r0.cornerB, r0.cornerC, r0.cornerD, r1.cornerA, r1.cornerB, r1.cornerC,
                                  r1.cornerD},
                                 weak.feature->Weight(0), r0.area / r1.area, weak.theta, {-weak.alpha, weak.alpha},
                                 weak.parity != 0 ? 1 : 0});
        }
    }
}

inline bool CPatternClassifier::PassesCascade(const uint32_t* t, int32_t b, double deviationScale,
                                              size_t firstStage) const
{
    // Starts at `firstStage` because the row scoring has already decided the stages before it; the
    // first stage below its threshold rejects the window.
    for (size_t s = firstStage; s < flatStages.size(); ++s) {
        const FlatStage& stage = flatStages[s];
        double sum = 0.0;
        const FlatWeak* weak = flatWeaks.data() + stage.first;
        for (int32_t k = 0; k < stage.count; ++k, ++weak) {
            const int32_t* c = weak->corner;
            const double box0 = CIntegralImage::BoxSum(t, b, c[0], c[1], c[2], c[3]);
            const double box1 = CIntegralImage::BoxSum(t, b, c[4], c[5], c[6], c[7]);
            // The threshold is multiplied by the window's deviation instead of dividing both box
            // sums by it.
            const bool atOrAbove = weak->weight0 * box0 + box1 * weak->ratio >= weak->theta * deviationScale;
            // With parity 0 a value at or above theta picks vote[1], which is +alpha; parity 1
            // turns the choice round.
            sum += weak->vote[int32_t(atOrAbove) ^ weak->parity];
        }
        if (sum < stage.threshold)
            return false;
    }
    return true;
}

double CPatternClassifier::DeviationScale(const RowScan& row, int32_t a)
{
    // `a` is the table entry diagonally above the window's first pixel, so the corners lie n
    // columns to the right and n rows down.
    const int32_t cornerC = row.n * row.stride;
    const double mean = CIntegralImage::BoxSum(row.sum, a, 0, row.n, cornerC, cornerC + row.n) * row.perPixel;
    const double meanSquares =
        CIntegralImage::BoxSum(row.squares, a, 0, row.n, cornerC, cornerC + row.n) * row.perPixel;
    const double variance = meanSquares - mean * mean;
    // A window of one grey value, or a variance rounded below zero, counts as deviation 1 and
    // never reaches the square root.
    const double deviation = variance > 0 ? std::sqrt(variance) : 1.0;
    // The factor k * k follows the window's area: n = 50 gives k = 2 and a factor of 4.
    return deviation * row.k * row.k;
}

void CPatternClassifier::ScoreRow(const RowScan& row, double* scale, double* votes, uint8_t* next) const
{
    // Scores a row on the first stage, one weak classifier at a time over all windows. `next`
    // receives the stage at which PassesCascade goes on, or kFailed, and `scale` keeps each
    // window's deviation for that call.
    for (int32_t i = 0; i < row.count; ++i) {
        scale[i] = DeviationScale(row, row.rowBase + i * row.step);
        votes[i] = 0.0;
    }
    // Without stages `next` is 0 and PassesCascade, with nothing to test, lets the window pass.
    if (flatStages.empty()) {
        std::fill(next, next + row.count, uint8_t(0));
        return;
    }
    const FlatStage& stage = flatStages.front();
    // The first stage's weak classifiers open the flat array, so no offset is needed.
    for (const FlatWeak* weak = flatWeaks.data(); weak != flatWeaks.data() + stage.count; ++weak) {
        const int32_t* c = weak->corner;
        for (int32_t i = 0; i < row.count; ++i) {
            const int32_t a = row.rowBase + i * row.step;
            const double box0 = CIntegralImage::BoxSum(row.sum, a, c[0], c[1], c[2], c[3]);
            const double box1 = CIntegralImage::BoxSum(row.sum, a, c[4], c[5], c[6], c[7]);
            const bool atOrAbove = weak->weight0 * box0 + box1 * weak->ratio >= weak->theta * scale[i];
            votes[i] += weak->vote[int32_t(atOrAbove) ^ weak->parity];
        }
    }
    // A sum equal to the threshold passes, as in PassesCascade.
    for (int32_t i = 0; i < row.count; ++i)
        next[i] = votes[i] >= stage.threshold ? 1 : kFailed;
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace
{
// Table entries p, p + step, ..., p + 7 step (step 1 or 2).
template <int32_t kStep>
__attribute__((target("avx2"))) inline __m256i Load8(const uint32_t* p)
{
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if constexpr (kStep == 1)
        return first;
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8));
    // The shuffle works within each 128-bit half and yields entries 0 2 8 10 | 4 6 12 14; the
    // permute then swaps the middle pairs to give 0 2 4 6 8 10 12 14. Entry 15 is loaded but not
    // used.
    const __m256 even = _mm256_shuffle_ps(_mm256_castsi256_ps(first), _mm256_castsi256_ps(second), _MM_SHUFFLE(2, 0, 2, 0));
    return _mm256_permute4x64_epi64(_mm256_castps_si256(even), _MM_SHUFFLE(3, 1, 2, 0));
}

// Eight doubles in two registers: windows 0..3 and 4..7 of a group.
struct Wide8
{
    __m256d low;
    __m256d high;
};

// The box sums of the eight windows a, a + step, ..., a + 7 step as doubles. The sums are taken
// in unsigned 32-bit arithmetic like CIntegralImage::BoxSum and read as signed, which gives
// the same double while a box sum stays below 2^31 (the caller checks the window size).
template <int32_t kStep>
__attribute__((target("avx2"))) inline Wide8 BoxSums8(const uint32_t* t, int32_t a, int32_t c0, int32_t c1, int32_t c2,
                                                      int32_t c3)
{
    const __m256i box = _mm256_sub_epi32(
        _mm256_sub_epi32(_mm256_add_epi32(Load8<kStep>(t + a + c0), Load8<kStep>(t + a + c3)), Load8<kStep>(t + a + c1)),
        Load8<kStep>(t + a + c2));
    // The lower four sums belong to windows 0 to 3, the upper four to windows 4 to 7.
    return {_mm256_cvtepi32_pd(_mm256_castsi256_si128(box)), _mm256_cvtepi32_pd(_mm256_extracti128_si256(box, 1))};
}

// One weak classifier's votes for four windows: vote[1 ^ parity] at or above theta,
// vote[parity] below it, as PassesCascade decides.
__attribute__((target("avx2"))) inline __m256d Votes4(const CPatternClassifier::FlatWeak& weak, __m256d box0,
                                                      __m256d box1, __m256d deviationScale)
{
    const __m256d value =
        _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(weak.weight0), box0), _mm256_mul_pd(box1, _mm256_set1_pd(weak.ratio)));
    const __m256d atOrAbove = _mm256_cmp_pd(value, _mm256_mul_pd(_mm256_set1_pd(weak.theta), deviationScale), _CMP_GE_OQ);
    // The blend takes its second operand where the comparison holds, so the vote for "at or above"
    // must stand there.
    return _mm256_blendv_pd(_mm256_set1_pd(weak.vote[weak.parity]), _mm256_set1_pd(weak.vote[1 ^ weak.parity]), atOrAbove);
}

template <int32_t kStep>
__attribute__((target("avx2"))) inline Wide8 Votes8(const CPatternClassifier::FlatWeak& weak, const uint32_t* sum,
                                                    int32_t a, const Wide8& deviationScale)
{
    const int32_t* c = weak.corner;
    const Wide8 box0 = BoxSums8<kStep>(sum, a, c[0], c[1], c[2], c[3]);
    const Wide8 box1 = BoxSums8<kStep>(sum, a, c[4], c[5], c[6], c[7]);
    return {Votes4(weak, box0.low, box1.low, deviationScale.low), Votes4(weak, box0.high, box1.high, deviationScale.high)};
}

// The four-window form of DeviationScale. Negative variances are raised to 0 before the square
// root to avoid NaN, and the blend then replaces the result by 1 wherever the variance was not
// positive.
__attribute__((target("avx2"))) inline __m256d DeviationScale4(__m256d sum, __m256d squares, __m256d perPixel,
                                                               __m256d k)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d mean = _mm256_mul_pd(sum, perPixel);
    const __m256d variance = _mm256_sub_pd(_mm256_mul_pd(squares, perPixel), _mm256_mul_pd(mean, mean));
    const __m256d positive = _mm256_cmp_pd(variance, zero, _CMP_GT_OQ);
    const __m256d deviation =
        _mm256_blendv_pd(_mm256_set1_pd(1.0), _mm256_sqrt_pd(_mm256_max_pd(variance, zero)), positive);
    return _mm256_mul_pd(_mm256_mul_pd(deviation, k), k);
}

// Returns one bit per window: bits 0 to 3 from the low half, bits 4 to 7 from the high half, set
// where the votes reach the threshold.
__attribute__((target("avx2"))) inline int32_t Passed8(const Wide8& votes, double threshold)
{
    const __m256d t = _mm256_set1_pd(threshold);
    return _mm256_movemask_pd(_mm256_cmp_pd(votes.low, t, _CMP_GE_OQ)) |
           (_mm256_movemask_pd(_mm256_cmp_pd(votes.high, t, _CMP_GE_OQ)) << 4);
}

// ScoreRow's work for the windows of a row with step 1 or 2, eight at a time, with the same
// operations in the same order (no fused multiply-add, so every product and sum rounds as in
// the scalar form); the groups that pass the first stage also get the second. Returns how many
// windows it scored (a multiple of eight).
template <int32_t kStep>
__attribute__((target("avx2"))) int32_t ScoreGroups(const CPatternClassifier::RowScan& row,
                                                    const CPatternClassifier::FlatWeak* weaks,
                                                    const CPatternClassifier::FlatStage* stages, int32_t stageCount,
                                                    double* scale, double* votes, uint8_t* next)
{
    // With step 2 a group reads one entry past its last window's corners, which lies inside the
    // table while that window does not end in the last column.
    const int32_t groups = (kStep == 1 ? row.count : row.count - 1) / 8 * 8;
    // The offsets of the window's own corners, the same ones DeviationScale uses.
    const int32_t cornerB = row.n, cornerC = row.n * row.stride, cornerD = cornerC + row.n;
    const __m256d perPixel = _mm256_set1_pd(row.perPixel), k = _mm256_set1_pd(row.k);
    const __m256d zero = _mm256_setzero_pd();
    // Deviations first, in a loop of their own, so that the square roots overlap.
    for (int32_t i = 0; i < groups; i += 8) {
        const int32_t a = row.rowBase + i * kStep;
        const Wide8 sums = BoxSums8<kStep>(row.sum, a, 0, cornerB, cornerC, cornerD);
        const Wide8 squares = BoxSums8<kStep>(row.squares, a, 0, cornerB, cornerC, cornerD);
        _mm256_storeu_pd(scale + i, DeviationScale4(sums.low, squares.low, perPixel, k));
        _mm256_storeu_pd(scale + i + 4, DeviationScale4(sums.high, squares.high, perPixel, k));
        _mm256_storeu_pd(votes + i, zero);
        _mm256_storeu_pd(votes + i + 4, zero);
    }
    if (stageCount == 0) {
        std::fill(next, next + groups, uint8_t(0));
        return groups;
    }
    // As in ScoreRow, the weak classifier is the outer loop; the running votes of each group are
    // loaded, increased and stored again.
    for (int32_t w = 0; w < stages[0].count; ++w)
        for (int32_t i = 0; i < groups; i += 8) {
            const Wide8 vote = Votes8<kStep>(weaks[w], row.sum, row.rowBase + i * kStep,
                                             {_mm256_loadu_pd(scale + i), _mm256_loadu_pd(scale + i + 4)});
            _mm256_storeu_pd(votes + i, _mm256_add_pd(_mm256_loadu_pd(votes + i), vote.low));
            _mm256_storeu_pd(votes + i + 4, _mm256_add_pd(_mm256_loadu_pd(votes + i + 4), vote.high));
        }
    // The second stage's weak classifiers follow directly behind the first stage's.
    const CPatternClassifier::FlatWeak* second = weaks + stages[0].count;
    for (int32_t i = 0; i < groups; i += 8) {
        int32_t passed = Passed8({_mm256_loadu_pd(votes + i), _mm256_loadu_pd(votes + i + 4)}, stages[0].threshold);
        int32_t decided = 1;
        // A group in which no window passed the first stage skips the second.
        if (passed && stageCount > 1) {
            const Wide8 deviationScale{_mm256_loadu_pd(scale + i), _mm256_loadu_pd(scale + i + 4)};
            Wide8 sum{zero, zero};
            for (int32_t w = 0; w < stages[1].count; ++w) {
                const Wide8 vote = Votes8<kStep>(second[w], row.sum, row.rowBase + i * kStep, deviationScale);
                sum = {_mm256_add_pd(sum.low, vote.low), _mm256_add_pd(sum.high, vote.high)};
            }
            // A window keeps its bit only if it passed both stages. With 00001010 from the first
            // and 00000010 from the second, only window 1 goes on.
            passed &= Passed8(sum, stages[1].threshold);
            decided = 2;
        }
        for (int32_t j = 0; j < 8; ++j)
            next[i + j] = (passed >> j) & 1 ? uint8_t(decided) : CPatternClassifier::kFailed;
    }
    return groups;
}
}   // namespace
#endif

void CPatternClassifier::ScoreRowFast(const RowScan& row, double* scale, double* votes, uint8_t* next) const
{
    // Stays 0 where the wide form cannot run, and ScoreRow below then takes the whole row.
    int32_t scored = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    // The wide form reads box sums as signed 32-bit: windows up to 181 x 181 pixels.
    if (row.step <= 2 && int64_t(row.n) * row.n * 255 * 255 <= INT32_MAX && HasAvx2())
        scored = (row.step == 1 ? ScoreGroups<1> : ScoreGroups<2>)(row, flatWeaks.data(), flatStages.data(),
                                                                   int32_t(flatStages.size()), scale, votes, next);
#endif
    if (scored < row.count) {
        // The windows left over are scored singly. With step 2 and 16 windows the wide form takes
        // (16 - 1) / 8 * 8 = 8, so the base moves on by 8 * 2 entries, the output arrays by 8, and
        // ScoreRow does the other 8.
        RowScan rest = row;
        rest.rowBase += scored * row.step;
        rest.count -= scored;
        ScoreRow(rest, scale + scored, votes + scored, next + scored);
    }
}

bool CPatternClassifier::Detect(const uint32_t* cells, int32_t W, int32_t H, int32_t sizeParameter,
                                PatternHitList* list)
{
    (void)sizeParameter;
    // The early returns down to the size check leave `list` as the caller passed it; only
    // MergeIntoList resets it.
    if (!cells || !cascade || W < 1 || H < 1)
        return false;
    const size_t pixels = size_t(W) * size_t(H);
    uint64_t brightness = 0;
    for (size_t i = 0; i < pixels; ++i)
        brightness += cells[i] & 0xff;
    // A picture whose low bytes average less than 10 is not searched: 100 x 100 pixels need a
    // total of 100,000.
    if (brightness < uint64_t(pixels) * 10)
        return false;
    // The largest whole factor by which the window still fits: 320 x 240 with a 25 x 25 window
    // gives min(12, 9) = 9.
    const int32_t largest = std::min(W / windowWidth, H / windowHeight);
    if (largest < 1)
        return false;

    // One extra column and row form the zero border that the integral image expects.
    const int32_t stride = W + 1;
    plane.assign(size_t(stride) * size_t(H + 1), 0);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            plane[size_t(y + 1) * size_t(stride) + size_t(x + 1)] = uint8_t(cells[size_t(y) * size_t(W) + size_t(x)] & 0xff);
    const CIntegralImage image(W, H, plane.data(), true);
    const uint32_t* sum = image.SumTable();
    const uint32_t* squares = image.SquaredSumTable();

    hitCount = 0;
    // The scales 1, 1.2, 1.44 and 1.728 give windows of 25, 30, 36 and 43 pixels, moved in steps
    // of 1, 1, 1 and 2.
    for (double s = 1.0; s <= largest; s *= 1.2) {
        // Rescaling comes before flattening, because the flat arrays are copies and would
        // otherwise keep the previous scale's corners.
        cascade->RescaleFor(stride, s);
        FlattenCascade();
        const int32_t n = int32_t(25.0 * s + 0.5);
        const double area = double(n) * n;
        const double perPixel = 1.0 / area;
        // Taken from the rounded side n rather than from s, so the factor matches the window
        // really scanned.
        const double k = n / 25.0;
        const int32_t step = std::max(1, int32_t(s * 1.2 + 0.5));
        // The last position x = W - n + 1 is scanned too, so a window flush with the right or
        // bottom edge (and a picture exactly one window large) can match. Rows are scanned
        // outside for the tables' cache lines; the hits are then put into column order, the
        // order in which they are numbered and merged.
        passing.clear();
        // For W = 100, n = 43 and step 2 this is 57 / 2 + 1 = 29 positions, x = 1 to 57.
        const int32_t columns = (W - n) / step + 1;
        rowScale.resize(size_t(columns));
        rowVotes.resize(size_t(columns));
        rowNext.resize(size_t(columns));
        for (int32_t y = 1; y <= H - n + 1; y += step) {
            // The row's base is the entry diagonally above the window at x = 1, which lies in the
            // border column of table row y - 1.
            const RowScan row{sum, squares, (y - 1) * stride, step, columns, n, stride, perPixel, k};
            ScoreRowFast(row, rowScale.data(), rowVotes.data(), rowNext.data());
            for (int32_t i = 0; i < columns; ++i)
                if (rowNext[size_t(i)] != kFailed &&
                    PassesCascade(sum, row.rowBase + i * step, rowScale[size_t(i)], rowNext[size_t(i)]))
                    passing.push_back({1 + i * step, y});
        }
        std::sort(passing.begin(), passing.end(),
                  [](const auto& a, const auto& b) { return a.first != b.first ? a.first < b.first : a.second < b.second; });
        for (const auto& [x, y] : passing) {
            // Once kMaxHits - 1 hits are stored, further ones are dropped. Sizes are scanned from
            // small to large, so the smaller windows keep their places.
            if (hitCount >= kMaxHits - 1)
                break;
            DetectionHit& hit = hits[size_t(hitCount++)];
            hit.x = x;
            hit.y = y;
            hit.width = n;
            hit.height = n;
        }
    }
    MergeIntoList(hits.data(), hitCount, list);
    return list->count > 0;
}

void CPatternClassifier::MergeIntoList(DetectionHit* hits, int32_t count, PatternHitList* list)
{
    // An earlier merge left pointers to other leaders here, so every hit becomes its own leader
    // again before the new merge.
    for (int32_t i = 0; i < count; ++i)
        hits[i].group = &hits[i];
    MergeHits(hits, count);
    list->count = 0;
    // Only leaders are reported; the other members of a group live on in the leader's averaged
    // box.
    for (int32_t i = 0; i < count; ++i)
        if (hits[i].group == &hits[i])
            list->AddHit(hits[i].x, hits[i].y, hits[i].width, hits[i].height);
}

bool CPatternClassifier::WindowToValues(const uint32_t* cells, int32_t x, int32_t y, double* values) const
{
    // The last position allowed is sampleBoxWidth - 25 across and sampleBoxHeight - 25 down, which
    // keeps all 25 x 25 reads inside the box.
    if (!cells || !values || x < 0 || y < 0 || x + kWindow > sampleBoxWidth || y + kWindow > sampleBoxHeight)
        return false;
    for (int32_t r = 0; r < kWindow; ++r)
        for (int32_t c = 0; c < kWindow; ++c)
            values[r * kWindow + c] = double(cells[(y + r) * sampleBoxWidth + x + c] & 0xFF) / 256.0;
    return true;
}

bool CPatternClassifier::CopyWindowBytes(const uint32_t* cells, uint8_t* bytes, int32_t x, int32_t y,
                                         int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth,
                                         int32_t targetHeight) const
{
    if (!cells || !bytes || x < 0 || y < 0)
        return false;
    const bool same = sourceWidth == targetWidth && sourceHeight == targetHeight;
    if (!same && (targetWidth < 1 || targetHeight < 1))
        return false;
    // Maps a target column to its source column: a source width of 50 and a target width of 25
    // send c = 24 to x + 48. With equal sizes the offset is c itself, so no division takes place
    // and the sizes may even be 0. The product is formed in 64 bits so that it cannot overflow.
    auto column = [&](int32_t c) { return same ? x + c : x + int32_t(int64_t(c) * sourceWidth / targetWidth); };
    auto row = [&](int32_t r) { return same ? y + r : y + int32_t(int64_t(r) * sourceHeight / targetHeight); };
    // The cells read grow with c and r (for non-negative sizes), so the last ones bound them all.
    if (column(kWindow - 1) >= sampleBoxWidth || row(kWindow - 1) >= sampleBoxHeight || column(0) < 0 ||
        column(kWindow - 1) < column(0) || row(kWindow - 1) < row(0))
        return false;
    for (int32_t r = 0; r < kWindow; ++r)
        for (int32_t c = 0; c < kWindow; ++c)
            bytes[r * kWindow + c] = uint8_t(cells[row(r) * sampleBoxWidth + column(c)] & 0xFF);
    return true;
}

void CPatternClassifier::StretchContrast(uint8_t* bytes, int32_t width, int32_t height, uint8_t low, uint8_t high)
{
    if (!bytes || width < 1 || height < 1)
        return;
    const size_t n = size_t(width) * size_t(height);
    uint8_t smallest = 255;
    uint8_t largest = 0;
    for (size_t i = 0; i < n; ++i) {
        // First pass: limits each byte to the span between `low` and `high`, given in either
        // order, and finds the extremes of the limited bytes.
        bytes[i] = std::clamp(bytes[i], std::min(low, high), std::max(low, high));
        smallest = std::min(smallest, bytes[i]);
        largest = std::max(largest, bytes[i]);
    }
    // If all bytes are equal the range would be 0; 1 avoids the division by zero and they all
    // become 0.
    const int32_t range = largest > smallest ? largest - smallest : 1;
    // With limits 50 and 150 the bytes 10, 100 and 200 become 50, 100 and 150, and then 0, 127 and
    // 255.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(double(bytes[i] - smallest) / range * 255.0);
}

int32_t CPatternClassifier::WritePgm(const char* path, const uint8_t* bytes, int32_t width, int32_t height)
{
    if (!path || !bytes || width < 1 || height < 1)
        return -1;
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return -1;
    // A binary PGM: the text header with width, height and largest value 255, then one byte per
    // pixel.
    std::fprintf(file, "P5\n%d %d\n255\n", int(width), int(height));
    const size_t n = size_t(width) * size_t(height);
    const bool written = std::fwrite(bytes, 1, n, file) == n;
    // fclose comes first in the condition, so the file is closed after a short write as well, and
    // an error while flushing also gives -1.
    return std::fclose(file) == 0 && written ? 0 : -1;
}

std::unique_ptr<int32_t[]> CPatternClassifier::ToIntValues(const double* values, int32_t width, int32_t height)
{
    // Brings values in 256ths back to whole grey levels: 0.5 becomes 128, and the cap turns 1.0,
    // which would give 256, into 255. The result is null for bad arguments or when memory runs
    // out.
    if (!values || width < 1 || height < 1)
        return nullptr;
    const size_t n = size_t(width) * size_t(height);
    std::unique_ptr<int32_t[]> result(new (std::nothrow) int32_t[n]);
    if (result)
        for (size_t i = 0; i < n; ++i)
            result[i] = int32_t(std::min(values[i] * 256.0, 255.0));
    return result;
}

std::unique_ptr<int32_t[]> CPatternClassifier::ToIntBytes(const uint8_t* bytes, int32_t width, int32_t height)
{
    // Widens bytes to integers without rescaling, with the same null results as ToIntValues.
    if (!bytes || width < 1 || height < 1)
        return nullptr;
    const size_t n = size_t(width) * size_t(height);
    std::unique_ptr<int32_t[]> result(new (std::nothrow) int32_t[n]);
    if (result)
        for (size_t i = 0; i < n; ++i)
            result[i] = bytes[i];
    return result;
}
