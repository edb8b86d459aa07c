/*
 * Grows a cascade of boosted stages and applies it to windows. Train fills a set of negative
 * windows cut at random from the background pictures, hands it with the positives to
 * CCascadeStage::Train, appends the result and copies it into a flat record. Before each later
 * stage the set is thinned with PassesStages, so the new stage learns from windows that the
 * earlier ones wrongly accept. The same test admits new windows, so a stage has to be in the list
 * before the next round starts. The negative windows belong to Train, while features and positive
 * images stay the caller's.
 */
#include "patterns/CCascade.h"

#include "core/CBinaryFile.h"
#include "core/CBoundedCounter.h"
#include "core/CStringObject.h"
#include "patterns/CIntegralImage.h"
#include "patterns/CascadeStageRecord.h"
#include "patterns/TrainingParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int32_t kWindow = 25;
constexpr int32_t kPlane = kWindow + 1;

// The window draws: a linear congruential generator giving 0..32767, seeded per training so
// that a seed reproduces a model.
class CWindowDraws
{
public:
    explicit CWindowDraws(uint32_t seed) : state(seed) {}
    int32_t Next()
    {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The result is
        // taken from bits 16 to 30, since the low bits of such a generator repeat with short
        // periods.
        state = state * 214013u + 2531011u;
        return int32_t((state >> 16) & 0x7fff);
    }

private:
    uint32_t state;
};
}   // namespace

bool CCascade::PassesStages(const CIntegralImage& image, int32_t count) const
{
    const CRectangle wholeSample;
    // The clamp lets a caller ask for more stages than exist. With a count of 0 the loop is
    // skipped and the window passes, so the first stage gets its negatives unfiltered.
    count = std::min(count, StageCount());
    for (int32_t g = 0; g < count; ++g)
        if (stages[size_t(g)]->Evaluate(image, wholeSample, 1.0, image.StandardDeviation()) < passLevel)
            return false;
    return true;
}

void CCascade::RescaleFor(int32_t stride, double scale)
{
    // The features are changed in place through the pointers held by the weak classifiers, so
    // other users of the same feature objects see the new scale too.
    for (const auto& stage : stages)
        for (int32_t k = 0; k < stage->WeakCount(); ++k)
            stage->Weak(k).feature->RescaleFor(stride, scale);
}

void CCascade::CutWindow(const CIntegralImage& picture, int32_t x, int32_t y, int32_t quarterTurns, uint8_t* plane)
{
    std::memset(plane, 0, kPlane * kPlane);
    uint8_t area[kWindow][kWindow];
    for (int32_t r = 0; r < kWindow; ++r)
        for (int32_t c = 0; c < kWindow; ++c)
            area[r][c] = picture.GetPixel(x + c + 1, y + r + 1);
    for (int32_t turn = 0; turn < quarterTurns; ++turn) {
        uint8_t turned[kWindow][kWindow];
        // Row i becomes column 24 - i, which is one clockwise turn: the pixel at row 0, column 3
        // moves to row 3, column 24. The second buffer keeps source cells from being overwritten
        // before they are read.
        for (int32_t i = 0; i < kWindow; ++i)
            for (int32_t j = 0; j < kWindow; ++j)
                turned[j][kWindow - 1 - i] = area[i][j];
        std::memcpy(area, turned, sizeof area);
    }
    for (int32_t r = 0; r < kWindow; ++r)
        for (int32_t c = 0; c < kWindow; ++c)
            plane[(r + 1) * kPlane + c + 1] = area[r][c];
}

void CCascade::SaveTile(TrainingParameters& p, const uint8_t* plane)
{
    // A mosaic no larger than one window in either direction takes no tile, and the position then
    // stays where it is.
    if (!(p.tileX < p.mosaicWidth - kWindow && p.tileY < p.mosaicHeight - kWindow))
        return;
    char name[1200];
    std::snprintf(name, sizeof name, "%sfalsepositives_%d.raw", p.tileFolder && p.tileFolder->CStr() ? p.tileFolder->CStr() : "",
                  p.tileFile);
    {
        CBinaryFile file(nullptr);
        if (file.Open(name, 3, nullptr)) {
            // The first tile of a mosaic writes the very last byte, which brings the file to its
            // full width times height; later tiles are then placed inside it by seeking.
            if (p.tileX == 0 && p.tileY == 0) {
                file.Seek(p.mosaicWidth * p.mosaicHeight - 1, true);
                file.WriteByte(255);
            }
            for (int32_t r = 0; r < kWindow; ++r) {
                // The rows of a tile lie one mosaic width apart in the file. With a width of 100,
                // row 2 of the tile at (25, 0) starts at byte 225.
                file.Seek((p.tileY + r) * p.mosaicWidth + p.tileX, true);
                file.Write(plane + (r + 1) * kPlane + 1, kWindow);
            }
            file.Close();
        }
    }
    // The position advances even when the file could not be opened. With a width of 100 the tiles
    // start at 0, 25 and 50; reaching 75 wraps to the next row, and a full mosaic moves on to the
    // next file number.
    p.tileX += kWindow;
    if (p.tileX >= p.mosaicWidth - kWindow) {
        p.tileX = 0;
        p.tileY += kWindow;
    }
    if (p.tileY >= p.mosaicHeight - kWindow) {
        ++p.tileFile;
        p.tileX = p.tileY = 0;
    }
}

bool CCascade::WriteRecord(const CCascadeStage& stage, CascadeStageRecord& record, double falsePositiveGoal) const
{
    record.weakCount = std::min(stage.WeakCount(), CascadeStageRecord::kMaxWeak);
    record.falsePositiveGoal = falsePositiveGoal;
    record.threshold = stage.Threshold();
    for (int32_t k = 0; k < record.weakCount; ++k) {
        const CWeakClassifier& weak = stage.Weak(k);
        WeakClassifierRecord& w = record.weak[k];
        w.parity = weak.parity ? 1 : -1;
        w.theta = weak.theta;
        w.alpha = weak.alpha;
        for (int32_t r = 0; r < 2; ++r) {
            const CRectangle& rect = weak.feature->Rect(r);
            w.weight[r] = weak.feature->Weight(r);
            SetModelRect(w.rect[r], rect.x, rect.y, rect.width, rect.height);
        }
        // The test comes after the entry is stored, so on false the record is already partly
        // filled. Train answers by setting the failure and cancel counters.
        if (std::isnan(weak.alpha))
            return false;
    }
    return true;
}

void CCascade::Train(CIntegralImage* const* positives, int32_t positiveCount, CIntegralImage* const* negativeImages,
                     int32_t negativeImageCount, FeatureEntry* features, int32_t featureCount, int32_t stageCount,
                     int32_t positivesPerStage, int32_t negativesPerStage, double maxFalsePositiveRate,
                     CascadeStageRecord* records, CBoundedCounter* cancel, CBoundedCounter* featureProgress,
                     TrainingParameters* parameters)
{
    if (positiveCount < 1 || negativeImageCount < 1 || !parameters)
        return;
    TrainingParameters& p = *parameters;
    p.backgroundsExhausted = 0;
    auto cancelled = [cancel] { return cancel && cancel->Get() != 0; };
    stages.clear();
    passLevel = 0.0;

    std::vector<WeightedSample> positiveEntries;
    for (int32_t i = 0; i < std::min(positiveCount, positivesPerStage); ++i)
        positiveEntries.push_back({positives[i], 0.0, 0.0});
    const int32_t needed = std::max(negativesPerStage, 1);
    std::vector<WeightedSample> negatives;   // images owned, deleted when they leave the set
    // With room for the full set, push_back below never reallocates, so a window released from its
    // unique_ptr cannot be lost to a failed allocation.
    negatives.reserve(size_t(needed));
    auto dropNegative = [](WeightedSample& s) {
        delete s.image;
        s.image = nullptr;
    };

    CWindowDraws draws(p.randomSeed);
    double runningRate = 1.0;
    uint8_t plane[kPlane * kPlane];
    for (int32_t g = 0; g < stageCount; ++g) {
        // a. Keep only the negatives that the stages so far still accept.
        if (g > 0) {
            size_t kept = 0;
            // Survivors move down in place. The old slot still points to the same image, but kept
            // never overtakes the read position, so such slots are overwritten or cut off by the
            // resize without a second delete.
            for (WeightedSample& s : negatives) {
                if (PassesStages(*s.image, g))
                    negatives[kept++] = s;
                else
                    dropNegative(s);
            }
            negatives.resize(kept);
        }
        // b, c. Bootstrap new windows until the set is full again.
        const int32_t previousPhase = p.phase ? p.phase->Get() : 0;
        if (p.phase && int32_t(negatives.size()) < needed)
            p.phase->Set(1);
        int32_t rejected = 0;
        int32_t fruitless = 0;   // draws in a row that gave no negative
        while (int32_t(negatives.size()) < needed && !cancelled()) {
            if (fruitless >= kFruitlessDraws) {
                p.backgroundsExhausted = 1;
                break;
            }
            if (p.phaseProgress) {
                p.phaseProgress->Set(int32_t(negatives.size()));
                p.phaseProgress->SetUpper(needed);
            }
            // A draw divided by 32768 is below 1, so the index stays below the image count: with
            // 10 images the largest draw, 32767, gives 9.
            const CIntegralImage& picture =
                *negativeImages[int32_t(draws.Next() / 32768.0 * negativeImageCount)];
            const int32_t x = int32_t(draws.Next() / 32768.0 * picture.GetWidth());
            const int32_t y = int32_t(draws.Next() / 32768.0 * picture.GetHeight());
            // Counted before the fit test, so draws that run over the picture's edge also lead
            // towards the limit. A taken window sets the count back to 0.
            ++fruitless;
            if (!(x + kWindow <= picture.GetWidth() && y + kWindow <= picture.GetHeight()))
                continue;
            const int32_t variants = p.tryRotatedVariants ? 4 : 1;
            bool taken = false;
            // The unturned window comes first and the first accepted turn ends the loop, so one
            // draw adds at most one negative.
            for (int32_t v = 0; v < variants && !taken; ++v) {
                CutWindow(picture, x, y, v, plane);
                auto window = std::make_unique<CIntegralImage>(kWindow, kWindow, plane, false);
                if (p.phaseResult) {
                    p.phaseResult->Set(rejected);
                    p.phaseResult->SetUpper(y);
                }
                if (p.phaseProgress)
                    p.phaseProgress->Set(int32_t(negatives.size()));
                if (PassesStages(*window, g)) {
                    negatives.push_back({window.release(), 0.0, 0.0});
                    taken = true;
                    fruitless = 0;
                    if (p.saveFalsePositives)
                        SaveTile(p, plane);
                } else {
                    ++rejected;
                }
            }
            if (!taken)
                ++rejected;
        }
        // d.
        if (p.phase)
            p.phase->Set(previousPhase);
        // Negatives already gathered for this round are not trained on; they are released after
        // the loop.
        if (p.backgroundsExhausted)
            break;   // with the stages trained so far
        if (p.stage)
            p.stage->Set(g);
        // e. Train and write the stage.
        if (!cancelled() && !negatives.empty()) {
            std::unique_ptr<CCascadeStage> stage = CCascadeStage::Train(
                positiveEntries.data(), int32_t(positiveEntries.size()), negatives.data(), int32_t(negatives.size()),
                features, featureCount, maxFalsePositiveRate, &runningRate, cancel, featureProgress, parameters);
            // Moving the unique_ptr leaves the stage object where it is, so this reference stays
            // valid after the push_back.
            const CCascadeStage& trained = *stage;
            stages.push_back(std::move(stage));
            // A stage without weak classifiers, as a cancelled first search leaves it, stays in
            // the list but its record is not touched. Its sum and threshold are both 0, so it
            // passes every window.
            if (trained.WeakCount() > 0 && g < CascadeStageRecord::kMaxStages &&
                !WriteRecord(trained, records[g], p.maxFalsePositiveRate)) {
                if (p.failure)
                    p.failure->Set(1);
                if (cancel)
                    cancel->Set(1);
            }
        }
        if (cancelled())
            break;
    }
    for (WeightedSample& s : negatives)
        dropNegative(s);
}
