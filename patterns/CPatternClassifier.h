// The engine of the pattern search: one cascade model over a 25 x 25 base window, detection of
// its pattern in grey pictures with overlapping hits merged, training into 64 flat stage
// records, and the cut-out of training samples from the 128 x 96 sample pictures.
//
// Use for detection: construct, LoadStages (the records stay the caller's), then Detect as often
// as needed. Use for training: construct, SetCancelCounter, SetFeatureProgress,
// SetTrainingParameters, SetStageCount, Train, then GetStages. One thread at a time.
#pragma once

#include "imaging/CImageRecord.h"
#include "patterns/CCascade.h"
#include "patterns/CascadeStageRecord.h"
#include "patterns/TrainingParameters.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CBoundedCounter;

struct DetectionHit
{
    int32_t x = 0;   // from 1
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    DetectionHit* group = nullptr;   // the hit itself while it leads its group
};

class CPatternClassifier
{
public:
    static constexpr int32_t kMaxHits = 20000;
    static constexpr int32_t kSampleBoxWidth = 128;
    static constexpr int32_t kSampleBoxHeight = 96;

    // The window is 25 x 25 for every caller. `ownsFeatures` is kept for the callers' sake:
    // loaded models always own their features and training's features belong to the trainer.
    CPatternClassifier(int32_t windowWidth, int32_t windowHeight, bool ownsFeatures);
    CPatternClassifier(const CPatternClassifier&) = delete;
    CPatternClassifier& operator=(const CPatternClassifier&) = delete;
    virtual ~CPatternClassifier();

    // 625 values (25 x 25, row-major, 0..255/256) cut from the region of a 128-byte-wide sample
    // picture; null for a null picture. The region is clamped into the fitted picture.
    virtual std::unique_ptr<double[]> ExtractSample(const uint8_t* picture, int32_t left, int32_t top, int32_t right,
                                                    int32_t bottom, int32_t width, int32_t height);
    // Trains the cascade (see TrainCascade); the total weak count is set to 0 first.
    virtual bool Train(const TrainingSample* samples, int32_t count, int32_t* totalWeakCount, int32_t* stageCount,
                       int32_t* stageCount2);
    // Finds the pattern in W x H 32-bit cells (the first byte of each is the grey value); true
    // with the merged hits in `list`, else false and the list untouched. `sizeParameter` is
    // not used.
    virtual bool Detect(const uint32_t* cells, int32_t width, int32_t height, int32_t sizeParameter,
                        PatternHitList* list);
    virtual void SetContext(void* pointer) { context = pointer; }
    virtual void SetCancelCounter(CBoundedCounter* counter) { cancel = counter; }
    virtual void SetFeatureProgress(CBoundedCounter* counter) { featureProgress = counter; }
    // value x 256, capped at 255, truncated; the caller frees the arrays.
    virtual std::unique_ptr<int32_t[]> ToIntValues(const double* values, int32_t width, int32_t height);
    virtual std::unique_ptr<int32_t[]> ToIntBytes(const uint8_t* bytes, int32_t width, int32_t height);
    virtual CascadeStageRecord* GetStages() { return stages.get(); }
    // Builds the cascade from `count` records (at most 64), replacing one held before. False,
    // with no cascade held, when CheckModel finds a fault: a rectangle outside the window
    // would read outside the picture's tables.
    virtual bool LoadStages(const CascadeStageRecord* records, int32_t count);
    virtual void SetTrainingParameters(TrainingParameters* record) { parameters = record; }
    virtual void SetStageCount(int32_t count) { stageCountToTrain = count; }

    // Resets the 64 records, trains with the set stage count and sums the weak counts.
    bool TrainCascade(const TrainingSample* samples, int32_t count, int32_t* totalWeakCount, int32_t* stageCount,
                      int32_t* stageCount2);
    // Tools for looking at samples, over the 128 x 96 sample box of 32-bit cells (the first
    // byte of each is the grey value, the box width the row stride). Each reads only inside the
    // box and answers false, writing nothing, for a window that would leave it.
    //
    // The 25 x 25 window at (x, y) as 625 values (grey / 256), row-major.
    bool WindowToValues(const uint32_t* cells, int32_t x, int32_t y, double* values) const;
    // 625 grey bytes: the 25 x 25 window at (x, y) when the source and target sizes are equal,
    // else for target (c, r) the cell at column x + c x sourceWidth / targetWidth and row
    // y + r x sourceHeight / targetHeight (truncated), so a source region is scaled to 25 x 25.
    bool CopyWindowBytes(const uint32_t* cells, uint8_t* bytes, int32_t x, int32_t y, int32_t sourceWidth,
                         int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight) const;
    // Clamps the bytes to [low, high] and stretches the clamped range over 0..255 in place.
    static void StretchContrast(uint8_t* bytes, int32_t width, int32_t height, uint8_t low, uint8_t high);
    // Writes the grey bytes (row stride = width, top row first) as a binary PGM file; 0, or -1
    // when the file cannot be written.
    static int32_t WritePgm(const char* path, const uint8_t* bytes, int32_t width, int32_t height);

    bool HasModel() const { return cascade != nullptr; }
    // How many windows passed in the last detection (before merging).
    int32_t StoredHitCount() const { return hitCount; }
    // The loaded cascade's evaluation objects (null before LoadStages).
    CCascade* Cascade() const { return cascade.get(); }

    // Merges overlapping hits in place (each group's leader moves to the mean of what it
    // absorbs) and returns the leaders in index order. Exposed for the merging tests.
    static void MergeHits(DetectionHit* hits, int32_t count);
    static DetectionHit* GroupLeader(DetectionHit* hit);
    // Makes every hit its own group, merges them and puts the leaders, in index order, into the
    // list (which is emptied first; at most 15 are kept).
    static void MergeIntoList(DetectionHit* hits, int32_t count, PatternHitList* list);

    // Detection's working layout, public for the scan's row functions.
    // The cascade laid out flat for one scale: the weak classifiers' rescaled corner offsets,
    // areas, weights and votes in stage order, so that a window costs only table reads.
    struct FlatWeak
    {
        int32_t corner[8];
        double weight0;
        double ratio;   // area0 / area1 at this scale
        double theta;
        double vote[2];   // [0] when the value falls on the non-voting side: -alpha; [1]: +alpha
        int32_t parity;
    };
    struct FlatStage
    {
        int32_t first;
        int32_t count;
        double threshold;
    };
    static constexpr uint8_t kFailed = 0xff;
    // One row of windows at one scale: x = 1, 1 + step, ... (count windows of n x n) with the
    // table offset rowBase of the row's first top-left corner.
    struct RowScan
    {
        const uint32_t* sum;
        const uint32_t* squares;
        int32_t rowBase;
        int32_t step;
        int32_t count;
        int32_t n;
        int32_t stride;
        double perPixel;   // 1 / n^2
        double k;          // n / 25
    };

private:
    int32_t windowWidth;
    int32_t windowHeight;
    int32_t sampleBoxWidth = kSampleBoxWidth;
    int32_t sampleBoxHeight = kSampleBoxHeight;
    CBoundedCounter* cancel = nullptr;
    CBoundedCounter* featureProgress = nullptr;
    void* context = nullptr;
    std::unique_ptr<CascadeStageRecord[]> stages;
    int32_t stageCountToTrain = 0;
    int32_t hitCount = 0;
    std::vector<DetectionHit> hits;
    std::unique_ptr<CCascade> cascade;
    TrainingParameters* parameters = nullptr;
    void FlattenCascade();
    // The cascade's answer for one window from stage `firstStage` on: CCascade::Evaluate's
    // decisions, with each feature value compared as (w0 x box0 + box1 x area0 / area1) >=
    // theta x deviation x k^2, which saves two divisions per weak classifier (equal up to
    // rounding at the threshold itself).
    bool PassesCascade(const uint32_t* sum, int32_t base, double deviationScale, size_t firstStage) const;

    // The scan of one row: every window's deviation scale (deviation x k^2) and the stages
    // already decided for it (next: the stage PassesCascade continues with, kFailed when one
    // failed). Most windows fail the first stage; deciding it for the whole row in straight
    // loops, and with AVX2 for four windows per instruction (plus the second stage for groups
    // that pass the first), avoids a mispredicted branch per window. The decisions are
    // PassesCascade's bit for bit. ScoreRow is the plain form (first stage only) for any step.
    void ScoreRowFast(const RowScan& row, double* scale, double* votes, uint8_t* next) const;
    void ScoreRow(const RowScan& row, double* scale, double* votes, uint8_t* next) const;
    static double DeviationScale(const RowScan& row, int32_t base);

    // Detection's working memory, kept between calls.
    std::vector<uint8_t> plane;
    std::vector<FlatWeak> flatWeaks;
    std::vector<FlatStage> flatStages;
    std::vector<std::pair<int32_t, int32_t>> passing;   // windows of one scale that passed
    std::vector<double> rowScale;                         // per window of a row: deviation x k^2
    std::vector<double> rowVotes;                         // per window of a row: first stage's votes
    std::vector<uint8_t> rowNext;                         // per window of a row: next stage or kFailed
};
