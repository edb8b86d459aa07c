// Feature set, stage boosting and cascade training.
#include "core/CBoundedCounter.h"
#include "core/CStringObject.h"
#include "patterns/CCascadeStage.h"
#include "patterns/CCascadeTrainer.h"
#include "patterns/CFeatureEvalWorker.h"
#include "patterns/CIntegralImage.h"
#include "patterns/CPatternClassifier.h"
#include "ui/CFloatRange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
// A 25 x 25 sample, uniform 100 but for one dark pixel: at (1, 1) the 2 x 1 feature at (1, 1)
// is positive, at (2, 1) negative, and without it the sample is uniform (value 0).
enum class Dark { None, First, Second };

// Builds the 26 x 26 plane that belongs to a 25 x 25 sample: row 0 and column 0 stay zero, and
// pixels count from 1. Pixel (x, y) is at y * 26 + x, so (1, 1) is cell 27 and (2, 1) is cell 28.
std::unique_ptr<CIntegralImage> Sample(Dark dark, bool positive)
{
    std::vector<uint8_t> plane(26 * 26, 0);
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 25; ++x)
            plane[size_t(y * 26 + x)] = 100;
    if (dark == Dark::First)
        plane[26 + 1] = 10;
    if (dark == Dark::Second)
        plane[26 + 2] = 10;
    return std::make_unique<CIntegralImage>(25, 25, plane.data(), positive);
}

// With pixels a at (1, 1) and b at (2, 1) the weighted sum is -(a + b) + 2b = b - a. That is 100 -
// 10 = 90 for Dark::First, -90 for Dark::Second and 0 for a uniform sample.
std::unique_ptr<CRectFeature> TwoByOneAtOrigin()
{
    const CRectangle rects[2] = {CRectangle::FromSize(1, 1, 2, 1), CRectangle::FromSize(2, 1, 1, 1)};
    const double weights[2] = {-1.0, 2.0};
    return std::make_unique<CRectFeature>(rects, weights, 2);
}

// The training pattern: a bright square of 9 to 13 pixels near the middle of a dark 25 x 25
// patch, with varying contrast and pixel noise.
std::vector<uint8_t> PatternPatch(std::mt19937& random)
{
    // The ranges leave a dark border on each side: the square starts at 6 to 8 and is at most 13
    // wide, so it ends before column 21 of 25.
    const int size = 9 + int(random() % 5);
    const int left = 6 + int(random() % 3), top = 6 + int(random() % 3);
    const int dark = 30 + int(random() % 40), bright = 170 + int(random() % 60);
    std::vector<uint8_t> patch(25 * 25);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x) {
            const bool inside = x >= left && x < left + size && y >= top && y < top + size;
            // Noise runs from -15 to 15. With dark from 30 and bright up to 229 the values stay
            // within 15 to 244, so the clamp matters only if these ranges grow.
            patch[size_t(y * 25 + x)] = uint8_t(std::clamp((inside ? bright : dark) + int(random() % 31) - 15, 0, 255));
        }
    return patch;
}

// Background: a smooth gradient in a random direction with pixel noise and a few dark lines.
std::vector<uint32_t> Background(int w, int h, std::mt19937& random)
{
    // Each slope is between -1.00 and 1.00 and is halved below, so over 160 columns the grey
    // changes by up to about 80.
    const double gx = (int(random() % 201) - 100) / 100.0, gy = (int(random() % 201) - 100) / 100.0;
    const int base = 60 + int(random() % 80);
    const int lineRow = int(random() % unsigned(h)), lineColumn = int(random() % unsigned(w));
    std::vector<uint32_t> cells(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = base + int(gx * x * 0.5 + gy * y * 0.5) + int(random() % 31) - 15;
            // One row and one column are darker by 30; where they cross, the 30 is taken off only
            // once.
            if (y == lineRow || x == lineColumn)
                v -= 30;
            // The clamp is needed here: a base of 60 with a falling gradient goes below zero, and
            // a negative value would become a huge unsigned cell.
            cells[size_t(y * w + x)] = uint32_t(std::clamp(v, 0, 255));
        }
    return cells;
}

// Overwrites the 25 x 25 cells from (px, py) on. Nothing is checked, so the caller must keep the
// whole patch inside the picture.
void Plant(std::vector<uint32_t>& cells, int w, int px, int py, std::mt19937& random)
{
    const auto patch = PatternPatch(random);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x)
            cells[size_t((py + y) * w + px + x)] = patch[size_t(y * 25 + x)];
}

// Pictures and the sample records that point into them. The samples hold bare pointers to the
// inner vectors, so cells must outlive them. Moving the set keeps those buffers, while a copy's
// samples would still point into the original.
struct TrainingSet
{
    std::vector<std::vector<uint32_t>> cells;
    std::vector<TrainingSample> samples;
};

// The order is fixed, and the tests cut the list by it: positives first, then backgrounds, and one
// 20 x 20 picture last. The same seed gives the same pictures, since all draws come from one
// generator in a fixed order.
TrainingSet MakeTrainingSet(int positives, int negativePictures, uint32_t seed)
{
    std::mt19937 random(seed);
    TrainingSet set;
    for (int i = 0; i < positives; ++i) {
        const auto patch = PatternPatch(random);
        // Widens the patch bytes to the 32-bit cells that a TrainingSample points to.
        std::vector<uint32_t> cells(patch.begin(), patch.end());
        set.cells.push_back(std::move(cells));
    }
    for (int i = 0; i < negativePictures; ++i)
        set.cells.push_back(Background(160, 120, random));
    // A picture too small for a window is left out rather than drawn from forever.
    set.cells.push_back(std::vector<uint32_t>(20 * 20, 90));
    for (size_t i = 0; i < set.cells.size(); ++i) {
        TrainingSample s;
        s.cells = set.cells[i].data();
        s.label = int(i) < positives ? 1 : 0;
        // Sizes follow from the index. For 10 positives and 2 backgrounds, samples 0 to 9 are 25 x
        // 25, samples 10 and 11 are 160 x 120, and sample 12 is 20 x 20.
        s.width = int(i) < positives ? 25 : (i + 1 == set.cells.size() ? 20 : 160);
        s.height = int(i) < positives ? 25 : (i + 1 == set.cells.size() ? 20 : 120);
        set.samples.push_back(s);
    }
    return set;
}

// The counters and parameters of one training run, kept together so that a test can read them
// during and after Train. The parameters point at members of the same object, so it must not be
// copied or moved once built.
struct Training
{
    CBoundedCounter cancel, progress, phase, stage, phaseProgress, phaseResult, failure;
    CFloatRange display;
    TrainingParameters parameters;

    Training(uint32_t seed)
    {
        parameters.falsePositiveDisplay = &display;
        parameters.phase = &phase;
        parameters.stage = &stage;
        parameters.phaseProgress = &phaseProgress;
        parameters.phaseResult = &phaseResult;
        parameters.failure = &failure;
        parameters.randomSeed = seed;
    }
    // Hands the classifier pointers into this object, which therefore has to stay alive while the
    // classifier trains. Cancel and feature progress go in through setters of their own, the other
    // counters through the parameters.
    void Attach(CPatternClassifier& classifier, int stages)
    {
        classifier.SetCancelCounter(&cancel);
        classifier.SetFeatureProgress(&progress);
        classifier.SetTrainingParameters(&parameters);
        classifier.SetStageCount(stages);
    }
};

// Compares doubles by their bytes, so even a difference in the last bit counts. Of the rectangles
// only the x of the first and the width of the second are compared.
bool SameRecords(const CascadeStageRecord* a, const CascadeStageRecord* b, int stages)
{
    for (int s = 0; s < stages; ++s) {
        // The counts are compared first, so the loop below reads no further than both stages are
        // filled.
        if (a[s].weakCount != b[s].weakCount || std::memcmp(&a[s].threshold, &b[s].threshold, 8) != 0)
            return false;
        for (int k = 0; k < a[s].weakCount; ++k) {
            const WeakClassifierRecord &x = a[s].weak[k], &y = b[s].weak[k];
            if (std::memcmp(&x.theta, &y.theta, 8) || std::memcmp(&x.alpha, &y.alpha, 8) || x.parity != y.parity ||
                x.rect[0].x != y.rect[0].x || x.rect[1].width != y.rect[1].width)
                return false;
        }
    }
    return true;
}
}   // namespace

TEST(FeatureSet, HasAllPlacementsInTemplateOrder)
{
    struct Case
    {
        int tw, th, placements;
    };
    const Case cases[] = {{2, 1, 50700}, {1, 2, 50700}, {3, 1, 32500}, {1, 3, 32500}, {3, 3, 10000}};
    // A count is the product of the placements along both axes. For 2 x 1 the widths 2, 4, ... 24
    // leave 24 + 22 + ... + 2 = 156 positions and the heights 1 to 25 leave 325, and 156 x 325 =
    // 50700. For 3 x 3 each axis gives 23 + 20 + ... + 2 = 100, hence 10000.
    for (const Case& c : cases)
        EXPECT_EQ(CCascadeTrainer::CountPlacements(c.tw, c.th), c.placements) << c.tw << "x" << c.th;

    auto set = CCascadeTrainer::BuildFeatureSet();
    // The sum of the five templates: 2 x 50700 + 2 x 32500 + 10000. It is an ASSERT because the
    // table below indexes up to the last entry.
    ASSERT_EQ(set.size(), 176400u);
    struct Expected
    {
        size_t index;
        int x0, y0, w0, h0, x1, y1, w1, h1;
        // Balances the -1 of the whole rectangle on a uniform area. The largest 3 x 3 has 24 x 24
        // = 576 cells against 9 x 64 = 576.
        double weight1;
    };
    // Where a template starts is the sum of the counts before it, so 3 x 1 begins at 50700 + 50700
    // = 101400. These entries pin the order of the set as well as its content.
    const Expected expected[] = {
        {0, 1, 1, 2, 1, 2, 1, 1, 1, 2.0},             // 2 x 1, smallest scale, first place
        {1, 2, 1, 2, 1, 3, 1, 1, 1, 2.0},             // next column
        {24, 1, 2, 2, 1, 2, 2, 1, 1, 2.0},            // 24 columns fit, then the next row
        {50700, 1, 1, 1, 2, 1, 2, 1, 1, 2.0},         // 1 x 2 starts
        {101400, 1, 1, 3, 1, 2, 1, 1, 1, 3.0},        // 3 x 1 starts
        {176399, 2, 2, 24, 24, 10, 10, 8, 8, 9.0},    // the largest 3 x 3, last place
    };
    for (const Expected& e : expected) {
        const CRectFeature& f = *set[e.index];
        EXPECT_EQ(f.Rect(0).x, e.x0) << e.index;
        EXPECT_EQ(f.Rect(0).y, e.y0) << e.index;
        EXPECT_EQ(f.Rect(0).width, e.w0) << e.index;
        EXPECT_EQ(f.Rect(0).height, e.h0) << e.index;
        EXPECT_EQ(f.Rect(1).x, e.x1) << e.index;
        EXPECT_EQ(f.Rect(1).y, e.y1) << e.index;
        EXPECT_EQ(f.Rect(1).width, e.w1) << e.index;
        EXPECT_EQ(f.Rect(1).height, e.h1) << e.index;
        EXPECT_EQ(f.Weight(0), -1.0);
        EXPECT_EQ(f.Weight(1), e.weight1);
    }
}

TEST(StageBoosting, ErrorOfOneQuarterGivesAlphaLnThreeAndWeightsSumToOne)
{
    // Feature values: positives +X and 0, negatives 0 and -X: one negative cannot be split
    // from a positive, so the best error is 0.25.
    auto p1 = Sample(Dark::First, true), p2 = Sample(Dark::None, true);
    auto n1 = Sample(Dark::None, false), n2 = Sample(Dark::Second, false);
    // The fields are picture, feature value and weight; value and weight start at 0 and are filled
    // in by the stage.
    WeightedSample positives[2] = {{p1.get(), 0, 0}, {p2.get(), 0, 0}};
    WeightedSample negatives[2] = {{n1.get(), 0, 0}, {n2.get(), 0, 0}};
    auto feature = TwoByOneAtOrigin();
    FeatureEntry entries[1] = {{feature.get(), 0.0}};

    CCascadeStage stage;
    stage.BeginTraining(positives, 2, negatives, 2, entries, 1, nullptr, nullptr);
    // Two positives and two negatives get a quarter each, so either class holds half. A quarter
    // and a half are exact in binary, which allows EXPECT_EQ.
    for (const WeightedSample& s : stage.Samples())
        EXPECT_EQ(s.weight, 0.25);
    EXPECT_EQ(stage.PositiveWeight(), 0.5);
    EXPECT_EQ(stage.NegativeWeight(), 0.5);

    // The cut at 0 gets p1, p2 and n2 right and n1 wrong, an error of 0.25, and alpha is ln(0.75 /
    // 0.25) = ln 3. The search also updates the weights: the three correct samples shrink to a
    // third, and all are then scaled to a sum of 1. That gives 0.5 for n1 and 1/6 for each of the
    // others.
    auto weak = stage.SearchWeakThreshold();
    ASSERT_NE(weak, nullptr);
    EXPECT_DOUBLE_EQ(stage.LastBestError(), 0.25);
    EXPECT_DOUBLE_EQ(entries[0].error, 0.25);
    EXPECT_DOUBLE_EQ(weak->alpha, std::log(3.0));
    EXPECT_EQ(weak->parity, 0) << "values at or above theta vote for the pattern";
    EXPECT_EQ(weak->theta, 0.0);
    double sum = 0;
    for (const WeightedSample& s : stage.Samples())
        sum += s.weight;
    // Thirds are not exact in binary, so from here on the sums are compared with a tolerance.
    EXPECT_DOUBLE_EQ(sum, 1.0);
    EXPECT_DOUBLE_EQ(stage.PositiveWeight() + stage.NegativeWeight(), 1.0);
    // The misclassified negative (value 0) keeps the largest weight: 0.25 / (0.25 + 3 x 0.25/3).
    EXPECT_DOUBLE_EQ(stage.Samples()[2].weight, 0.5);
}

// The positive and the negative have the same feature value, so a threshold puts both on the same
// side and one of them is wrong. With weights of 0.5 each, the best error is 0.5.
TEST(StageBoosting, EqualValuesAreNeverSplit)
{
    auto p = Sample(Dark::None, true), n = Sample(Dark::None, false);
    WeightedSample positives[1] = {{p.get(), 0, 0}};
    WeightedSample negatives[1] = {{n.get(), 0, 0}};
    auto feature = TwoByOneAtOrigin();
    FeatureEntry entries[1] = {{feature.get(), 0.0}};
    CCascadeStage stage;
    stage.BeginTraining(positives, 1, negatives, 1, entries, 1, nullptr, nullptr);
    auto weak = stage.SearchWeakThreshold();
    ASSERT_NE(weak, nullptr);
    EXPECT_EQ(entries[0].error, 0.5);
    EXPECT_EQ(weak->theta, 0.0);
    // The opposite direction to the parity of 0 in the test above. Which one wins a tie is fixed
    // here, so a changed tie rule shows up.
    EXPECT_EQ(weak->parity, 1);
}

TEST(StageBoosting, SeparableSamplesNeedOneWeakClassifier)
{
    auto p1 = Sample(Dark::First, true), p2 = Sample(Dark::First, true);
    auto n1 = Sample(Dark::Second, false), n2 = Sample(Dark::Second, false);
    WeightedSample positives[2] = {{p1.get(), 0, 0}, {p2.get(), 0, 0}};
    WeightedSample negatives[2] = {{n1.get(), 0, 0}, {n2.get(), 0, 0}};
    auto set = CCascadeTrainer::BuildFeatureSet();
    // The entries borrow the features, so the set has to live as long as they are used.
    std::vector<FeatureEntry> entries;
    for (auto& f : set)
        entries.push_back({f.get(), 0.0});
    // Starts at 1.0 so that the 0.0 expected below must have been written by Train.
    double rate = 1.0;
    CFloatRange display;
    TrainingParameters parameters;
    parameters.falsePositiveDisplay = &display;
    auto stage = CCascadeStage::Train(positives, 2, negatives, 2, entries.data(), int(entries.size()), 0.5, &rate,
                                      nullptr, nullptr, &parameters);
    // One feature already separates the two classes, so the goal of 0.5 is passed with the first
    // weak classifier and no second one is added.
    EXPECT_EQ(stage->WeakCount(), 1);
    EXPECT_EQ(rate, 0.0);
    EXPECT_EQ(display.GetValue(), 0.0f);
    EXPECT_TRUE(std::isfinite(stage->Weak(0).alpha)) << "a perfect feature still gets a finite vote";
    // Both positives are the same picture and so get the same value; comparing with the first
    // covers both.
    EXPECT_EQ(stage->Threshold(), positives[0].value);
}

TEST(StageBoosting, FeatureWorkersEvaluateTheirRangeOfSamples)
{
    auto p1 = Sample(Dark::First, true), p2 = Sample(Dark::None, true), n1 = Sample(Dark::Second, false);
    auto n2 = Sample(Dark::First, false);
    // The value -7 marks a sample no worker has written. The uniform sample p2 evaluates to 0, so
    // a start value of 0 would not show whether it was visited.
    WeightedSample samples[4] = {{p1.get(), -7, 0}, {p2.get(), -7, 0}, {n1.get(), -7, 0}, {n2.get(), -7, 0}};
    auto other = TwoByOneAtOrigin();
    auto feature = TwoByOneAtOrigin();
    FeatureEntry entries[2] = {{other.get(), 0.0}, {feature.get(), 0.0}};
    // Two workers share samples 0..2 of the second feature; sample 3 is nobody's.
    CFeatureEvalWorker workers[2];
    // The arguments after the arrays are first sample, last sample and feature index. The last
    // sample is included: 0 to 1 for this worker, 2 to 2 for the next.
    workers[0].SetJob(samples, entries, 0, 1, 1);
    workers[1].SetJob(samples, entries, 2, 2, 1);
    // Both workers are started before either is waited for, so their ranges may be written at the
    // same time; this works because the ranges do not overlap.
    for (CFeatureEvalWorker& worker : workers) {
        EXPECT_FALSE(worker.IsDone());
        ASSERT_TRUE(worker.Start());
    }
    for (CFeatureEvalWorker& worker : workers) {
        ASSERT_TRUE(worker.Wait());
        EXPECT_TRUE(worker.IsDone());
    }
    // The reference is computed directly on this thread by the same function, so the values must
    // match exactly.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(samples[i].value, feature->EvaluateSample(samples[i])) << i;
    EXPECT_GT(samples[0].value, 0.0);
    EXPECT_LT(samples[2].value, 0.0);
    EXPECT_EQ(samples[3].value, -7) << "outside every range";
    // A new job clears the flag until the thread has run it.
    workers[0].SetJob(samples, entries, 3, 3, 1);
    EXPECT_FALSE(workers[0].IsDone());
    // The same worker object is started a second time, which is possible once Wait has returned
    // for the first run.
    ASSERT_TRUE(workers[0].Start());
    ASSERT_TRUE(workers[0].Wait());
    EXPECT_EQ(samples[3].value, feature->EvaluateSample(samples[3]));
}

// The input has a repeated value, negative values and the smallest one last. The pictures are
// null, so the sort may look only at the values.
TEST(StageBoosting, QuickSortOrdersByValue)
{
    std::vector<WeightedSample> entries;
    for (double v : {5.0, -1.0, 3.0, 3.0, 0.0, 9.0, -7.0})
        entries.push_back({nullptr, v, 0.0});
    CCascadeStage stage;
    stage.SortSamples(entries.data(), int(entries.size()));
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_LE(entries[i - 1].value, entries[i].value);
}

TEST(CascadeTraining, RefusesMissingPositivesOrNegatives)
{
    // Gives samples 0 to 2 as positives, 3 as a background and 4 as the small picture.
    TrainingSet set = MakeTrainingSet(3, 1, 1);
    CPatternClassifier classifier(25, 25, false);
    Training training(1);
    training.Attach(classifier, 1);
    // Starts at -1 so that the expected 0 proves that a refused training still sets the total.
    int total = -1, stages = 0, stages2 = 0;
    EXPECT_FALSE(classifier.Train(set.samples.data(), 3, &total, &stages, &stages2)) << "positives only";
    EXPECT_EQ(total, 0);
    // Only the picture too small for a window as negative.
    std::vector<TrainingSample> tooSmall(set.samples.begin(), set.samples.begin() + 3);
    // The last sample is the 20 x 20 picture. It is labelled negative but has no room for a 25 x
    // 25 window, so it must not count as a source of negatives.
    tooSmall.push_back(set.samples.back());
    EXPECT_FALSE(classifier.Train(tooSmall.data(), 4, &total, &stages, &stages2));
}

TEST(CascadeTraining, SameSeedGivesTheSameModelAndTilesWrap)
{
    const auto folder = std::filesystem::temp_directory_path() / ("tovix-tiles-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    TrainingSet set = MakeTrainingSet(10, 2, 5);
    CPatternClassifier first(25, 25, false), second(25, 25, false);
    // Two parameter sets with the same seed. Only the first saves its false positives, so equal
    // models also show that writing tiles does not disturb the random draws.
    Training a(42), b(42);
    // The file name is appended directly to this prefix, so it has to end with the separator.
    CStringObject prefix((folder.string() + "/").c_str());
    a.parameters.saveFalsePositives = 1;
    a.parameters.tileFolder = &prefix;
    a.parameters.mosaicWidth = 100;
    a.parameters.mosaicHeight = 60;
    a.Attach(first, 1);
    b.Attach(second, 1);
    int total = 0, stages = 0, stages2 = 0;
    ASSERT_TRUE(first.Train(set.samples.data(), int(set.samples.size()), &total, &stages, &stages2));
    EXPECT_EQ(stages, 1);
    EXPECT_GE(total, 1);
    EXPECT_EQ(a.phaseProgress.GetUpper(), 8) << "10 positives x 0.8 negatives each";
    ASSERT_TRUE(second.Train(set.samples.data(), int(set.samples.size()), &total, &stages, &stages2));
    // Compares the one trained stage; the next check shows that the record after it is empty.
    EXPECT_TRUE(SameRecords(first.GetStages(), second.GetStages(), 1));
    EXPECT_EQ(first.GetStages()[0].falsePositiveGoal, 0.5);
    EXPECT_EQ(first.GetStages()[1].weakCount, 0);
    EXPECT_EQ(a.parameters.backgroundsExhausted, 0) << "a training that found its negatives ends as before";

    // 8 windows on a 100 x 60 mosaic: 3 per row, 2 rows per file, so file 1 holds 2 tiles.
    EXPECT_EQ(a.parameters.tileFile, 1);
    // The position is that of the next free tile: after two tiles of 25 pixels in the second file,
    // x is 50 and y is still 0.
    EXPECT_EQ(a.parameters.tileX, 50);
    EXPECT_EQ(a.parameters.tileY, 0);
    for (int file = 0; file < 2; ++file) {
        const auto path = folder / ("falsepositives_" + std::to_string(file) + ".raw");
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        // One byte per pixel, 100 x 60 = 6000. The second file has full size too, although it
        // holds only two tiles.
        EXPECT_EQ(std::filesystem::file_size(path), 6000u);
    }
    std::filesystem::remove_all(folder);
}

// A background that offers one window only (a 25 x 25 picture of a dark disc, the same under
// every quarter turn): once the first stage rejects it, no draw finds a negative the stages
// still take. Training ends there with that stage instead of drawing forever.
TEST(CascadeTraining, EndsWithTheStagesItHasWhenTheBackgroundsHoldNoMoreNegatives)
{
    TrainingSet set = MakeTrainingSet(10, 0, 11);
    // The samples are rebuilt below because the list of pictures changes: the small one goes and
    // the disc takes its place as the only negative.
    set.samples.clear();
    set.cells.pop_back();   // the picture too small for a window
    std::vector<uint32_t> disc(25 * 25);
    // Cells less than 6 from the centre (12, 12) are dark and the rest bright, the reverse of the
    // training pattern, so the first stage can reject it.
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x)
            disc[size_t(y * 25 + x)] = (x - 12) * (x - 12) + (y - 12) * (y - 12) < 36 ? 40 : 200;
    set.cells.push_back(disc);
    for (size_t i = 0; i < set.cells.size(); ++i) {
        TrainingSample s;
        s.cells = set.cells[i].data();
        s.label = i < 10 ? 1 : 0;
        s.width = s.height = 25;
        set.samples.push_back(s);
    }
    CPatternClassifier classifier(25, 25, false);
    Training training(7);
    training.Attach(classifier, 4);
    int total = 0, stages = 0, stages2 = 0;
    // Running out of negatives counts as success, not as a refusal; backgroundsExhausted tells the
    // two endings apart.
    ASSERT_TRUE(classifier.Train(set.samples.data(), int(set.samples.size()), &total, &stages, &stages2));
    EXPECT_EQ(training.parameters.backgroundsExhausted, 1);
    // The stage count stays at the 4 requested, so the real end of the model is the first record
    // with a weakCount of 0. The total counts only what was trained.
    EXPECT_EQ(stages, 4) << "asked for";
    ASSERT_GT(classifier.GetStages()[0].weakCount, 0);
    EXPECT_EQ(classifier.GetStages()[1].weakCount, 0) << "no stage past the last one that had negatives";
    EXPECT_EQ(total, classifier.GetStages()[0].weakCount);
    EXPECT_EQ(training.stage.Get(), 0) << "the stage counter stays at the last stage trained";
}

TEST(CascadeTraining, CancelStopsTrainingCooperatively)
{
    TrainingSet set = MakeTrainingSet(20, 2, 9);
    CPatternClassifier classifier(25, 25, false);
    Training training(3);
    training.Attach(classifier, 10);
    int total = 0, stages = 0, stages2 = 0;
    bool result = false;
    // Train runs on its own thread so that this one can set the flag meanwhile. Its results are
    // read only after join, so they need no lock.
    std::thread worker([&] { result = classifier.Train(set.samples.data(), int(set.samples.size()), &total, &stages, &stages2); });
    // Waits until features are being evaluated; a flag set earlier would only test a training that
    // never began.
    while (training.progress.Get() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    training.cancel.Set(1);
    worker.join();   // a training that never looked at the flag would run all nine stages
    EXPECT_TRUE(result);
    // Ten stages were asked for and the counter starts at 0, so a full run would end at 9.
    EXPECT_LT(training.stage.Get(), 9);
}

TEST(CascadeTraining, TrainedModelFindsThePatternInHeldBackPictures)
{
    TrainingSet set = MakeTrainingSet(100, 6, 11);
    auto classifier = std::make_unique<CPatternClassifier>(25, 25, false);
    Training training(2024);
    training.parameters.tryRotatedVariants = 0;   // the pattern is symmetric; keeps bootstrapping short
    training.Attach(*classifier, 2);
    int total = 0, stages = 0, stages2 = 0;
    ASSERT_TRUE(classifier->Train(set.samples.data(), int(set.samples.size()), &total, &stages, &stages2));
    EXPECT_EQ(training.failure.Get(), 0);
    ASSERT_GT(classifier->GetStages()[0].weakCount, 0);

    CPatternClassifier detector(25, 25, true);
    // The detector is a separate object that gets only the stage records, so nothing else learned
    // in training can help it.
    ASSERT_TRUE(detector.LoadStages(classifier->GetStages(), stages));
    std::mt19937 random(99);   // pictures the training never saw
    int found = 0, rejected = 0;
    const int pictures = 20;
    for (int i = 0; i < pictures; ++i) {
        auto cells = Background(128, 96, random);
        // The corner is at most (102, 70), which keeps the 25 x 25 patch inside the 128 x 96
        // picture, as Plant requires.
        const int px = int(random() % (128 - 25)), py = int(random() % (96 - 25));
        Plant(cells, 128, px, py, random);
        PatternHitList list;
        if (detector.Detect(cells.data(), 128, 96, 70, &list)) {
            // A picture counts as found once a hit box contains the middle of the planted patch.
            // The break keeps several hits on one patch from counting more than once.
            for (int k = 0; k < list.count; ++k) {
                const HitEdges& h = list.hit[k];
                const int cx = px + 13, cy = py + 13;
                if (h.left <= cx && cx <= h.right && h.top <= cy && cy <= h.bottom) {
                    ++found;
                    break;
                }
            }
        }
        // A second background without a patch; the picture counts as rejected only if Detect
        // reports no hit in it at all.
        auto plain = Background(128, 96, random);
        PatternHitList none;
        if (!detector.Detect(plain.data(), 128, 96, 70, &none))
            ++rejected;
    }
    std::printf("trained %d weak classifiers in %d stages; found %d of %d planted patterns, rejected %d of %d plain pictures\n",
                total, stages, found, pictures, rejected, pictures);
    // At least 15 of 20 patterns must be found and at least 11 of 20 plain pictures rejected. The
    // limits leave room for a model of two stages that is not perfect.
    EXPECT_GE(found, pictures * 3 / 4);
    EXPECT_GT(rejected, pictures / 2);
}
