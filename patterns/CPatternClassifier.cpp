#include "patterns/CPatternClassifier.h"

#include "core/CBoundedCounter.h"
#include "patterns/CCascadeTrainer.h"
#include "patterns/CIntegralImage.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
constexpr int32_t kWindow = 25;

bool InsideWindow(const CRectangle& r)
{
    return r.x >= 1 && r.y >= 1 && r.width >= 1 && r.height >= 1 && r.x + r.width - 1 <= kWindow &&
           r.y + r.height - 1 <= kWindow;
}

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
    for (DetectionHit& hit : hits)
        hit.group = &hit;
}

CPatternClassifier::~CPatternClassifier() = default;

std::unique_ptr<double[]> CPatternClassifier::ExtractSample(const uint8_t* picture, int32_t x0, int32_t y0, int32_t x1,
                                                            int32_t y1, int32_t w, int32_t h)
{
    if (!picture || w < 1 || h < 1)
        return nullptr;
    if (w > sampleBoxWidth) {
        float r = float(w) / float(h);
        if (r == 0.0f)
            r = 1.0f;
        w = sampleBoxWidth;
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
            const int32_t column = std::min(sampleBoxWidth - 1, int32_t(float(j) * float(sampleBoxWidth) / float(w)));
            const int32_t row = std::min(sampleBoxHeight - 1, int32_t(float(i) * float(sampleBoxHeight) / float(h)));
            fitted[size_t(i) * size_t(w) + size_t(j)] = picture[row * sampleBoxWidth + column];
        }
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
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
    if (positives == 0 || negatives == 0)
        return false;
    for (int32_t s = 0; s < CascadeStageRecord::kMaxStages; ++s)
        stages[s].Reset();
    std::vector<TrainingSample> labelled(samples, samples + count);
    for (TrainingSample& s : labelled)
        s.label = s.label == 1 ? 1 : -1;
    const int32_t stagesToTrain = std::clamp(stageCountToTrain, 0, CascadeStageRecord::kMaxStages);
    if (stageCount)
        *stageCount = stagesToTrain;
    if (stageCount2)
        *stageCount2 = stagesToTrain;
    TrainingParameters defaults;
    TrainingParameters* p = parameters ? parameters : &defaults;
    if (p->stage) {
        p->stage->Set(0);
        p->stage->SetUpper(stagesToTrain);
    }
    {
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
    cascade.reset();
    if (!records || count < 0 || count > CascadeStageRecord::kMaxStages)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        const CascadeStageRecord& r = records[i];
        if (r.weakCount < 0 || r.weakCount > CascadeStageRecord::kMaxWeak)
            return false;
        for (int32_t j = 0; j < r.weakCount; ++j)
            if (!InsideWindow(r.weak[j].rect[0]) || !InsideWindow(r.weak[j].rect[1]))
                return false;
    }
    auto built = std::make_unique<CCascade>();
    for (int32_t i = 0; i < count; ++i) {
        const CascadeStageRecord& r = records[i];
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
    cascade = std::move(built);
    return true;
}

DetectionHit* CPatternClassifier::GroupLeader(DetectionHit* hit)
{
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
    flatWeaks.clear();
    flatStages.clear();
    for (int32_t s = 0; s < cascade->StageCount(); ++s) {
        const CCascadeStage& stage = cascade->Stage(s);
        flatStages.push_back({int32_t(flatWeaks.size()), stage.WeakCount(), stage.Threshold()});
        for (int32_t k = 0; k < stage.WeakCount(); ++k) {
            const CWeakClassifier& weak = stage.Weak(k);
            const CRectangle& r0 = weak.feature->Rect(0);
            const CRectangle& r1 = weak.feature->Rect(1);
            flatWeaks.push_back({{r0.cornerA, r0.cornerB, r0.cornerC, r0.cornerD, r1.cornerA, r1.cornerB, r1.cornerC,
                                  r1.cornerD},
                                 weak.feature->Weight(0), r0.area / r1.area, weak.theta, {-weak.alpha, weak.alpha},
                                 weak.parity != 0 ? 1 : 0});
        }
    }
}

inline bool CPatternClassifier::PassesCascade(const uint32_t* t, int32_t b, double deviationScale) const
{
    for (const FlatStage& stage : flatStages) {
        double sum = 0.0;
        const FlatWeak* weak = flatWeaks.data() + stage.first;
        for (int32_t k = 0; k < stage.count; ++k, ++weak) {
            const int32_t* c = weak->corner;
            const double box0 = CIntegralImage::BoxSum(t, b, c[0], c[1], c[2], c[3]);
            const double box1 = CIntegralImage::BoxSum(t, b, c[4], c[5], c[6], c[7]);
            const bool atOrAbove = weak->weight0 * box0 + box1 * weak->ratio >= weak->theta * deviationScale;
            sum += weak->vote[int32_t(atOrAbove) ^ weak->parity];
        }
        if (sum < stage.threshold)
            return false;
    }
    return true;
}

bool CPatternClassifier::Detect(const uint32_t* cells, int32_t W, int32_t H, int32_t sizeParameter,
                                PatternHitList* list)
{
    (void)sizeParameter;
    if (!cells || !cascade || W < 1 || H < 1)
        return false;
    const size_t pixels = size_t(W) * size_t(H);
    uint64_t brightness = 0;
    for (size_t i = 0; i < pixels; ++i)
        brightness += cells[i] & 0xff;
    if (brightness < uint64_t(pixels) * 10)
        return false;
    const int32_t largest = std::min(W / windowWidth, H / windowHeight);
    if (largest < 1)
        return false;

    const int32_t stride = W + 1;
    plane.assign(size_t(stride) * size_t(H + 1), 0);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            plane[size_t(y + 1) * size_t(stride) + size_t(x + 1)] = uint8_t(cells[size_t(y) * size_t(W) + size_t(x)] & 0xff);
    const CIntegralImage image(W, H, plane.data(), true);
    const uint32_t* sum = image.SumTable();
    const uint32_t* squares = image.SquaredSumTable();

    hitCount = 0;
    CRectangle window;
    for (double s = 1.0; s <= largest; s *= 1.2) {
        cascade->RescaleFor(stride, s);
        FlattenCascade();
        const int32_t n = int32_t(25.0 * s + 0.5);
        const double area = double(n) * n;
        const double perPixel = 1.0 / area;
        const double k = n / 25.0;
        const int32_t step = std::max(1, int32_t(s * 1.2 + 0.5));
        // The last position x = W - n + 1 is scanned too, so a window flush with the right or
        // bottom edge (and a picture exactly one window large) can match. Rows are scanned
        // outside for the tables' cache lines; the hits are then put into column order, the
        // order in which they are numbered and merged.
        passing.clear();
        for (int32_t y = 1; y <= H - n + 1; y += step) {
            for (int32_t x = 1; x <= W - n + 1; x += step) {
                window.cornerA = (x - 1) + (y - 1) * stride;
                window.cornerB = window.cornerA + n;
                window.cornerC = window.cornerA + n * stride;
                window.cornerD = window.cornerC + n;
                const double mean =
                    CIntegralImage::BoxSum(sum, 0, window.cornerA, window.cornerB, window.cornerC, window.cornerD) * perPixel;
                const double meanSquares =
                    CIntegralImage::BoxSum(squares, 0, window.cornerA, window.cornerB, window.cornerC, window.cornerD) *
                    perPixel;
                const double variance = meanSquares - mean * mean;
                const double deviation = variance > 0 ? std::sqrt(variance) : 1.0;
                if (PassesCascade(sum, window.cornerA, deviation * k * k))
                    passing.push_back({x, y});
            }
        }
        std::sort(passing.begin(), passing.end(),
                  [](const auto& a, const auto& b) { return a.first != b.first ? a.first < b.first : a.second < b.second; });
        for (const auto& [x, y] : passing) {
            if (hitCount >= kMaxHits - 1)
                break;
            DetectionHit& hit = hits[size_t(hitCount++)];
            hit.x = x;
            hit.y = y;
            hit.width = n;
            hit.height = n;
            hit.group = &hit;
        }
    }
    MergeHits(hits.data(), hitCount);
    list->count = 0;
    for (int32_t i = 0; i < hitCount; ++i)
        if (hits[size_t(i)].group == &hits[size_t(i)])
            list->AddHit(hits[size_t(i)].x, hits[size_t(i)].y, hits[size_t(i)].width, hits[size_t(i)].height);
    return list->count > 0;
}

std::unique_ptr<int32_t[]> CPatternClassifier::ToIntValues(const double* values, int32_t width, int32_t height)
{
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
    if (!bytes || width < 1 || height < 1)
        return nullptr;
    const size_t n = size_t(width) * size_t(height);
    std::unique_ptr<int32_t[]> result(new (std::nothrow) int32_t[n]);
    if (result)
        for (size_t i = 0; i < n; ++i)
            result[i] = bytes[i];
    return result;
}
