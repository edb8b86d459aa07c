// Pattern classifier hot paths: detection over 10,000 thumbnails of 128 x 96 (against OpenCV's
// cascade classifier with the same stages, weak classifiers and features when OpenCV is
// present), and one weak-classifier search over the 176,400 features of the 25 x 25 window.
#include "patterns/CCascadeStage.h"
#include "patterns/CCascadeTrainer.h"
#include "patterns/CIntegralImage.h"
#include "patterns/CPatternClassifier.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifdef TOVIX_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>
#endif

namespace
{
constexpr int kWidth = 128;
constexpr int kHeight = 96;
constexpr int kPictures = 200;       // distinct pictures, cycled
constexpr int kDetections = 10000;   // thumbnails per iteration
const int kWeakCounts[] = {3, 6, 10, 15, 20};   // per stage

// Thumbnails: a gradient, noise, a few bright and dark rectangles, some with the pattern of
// the training tests (a bright square in a dark patch).
std::vector<std::vector<uint8_t>> Pictures()
{
    std::mt19937 random(5);
    std::vector<std::vector<uint8_t>> pictures;
    for (int p = 0; p < kPictures; ++p) {
        std::vector<uint8_t> grey(kWidth * kHeight);
        const int base = 40 + int(random() % 120);
        const double gx = (int(random() % 101) - 50) / 100.0, gy = (int(random() % 101) - 50) / 100.0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                grey[size_t(y * kWidth + x)] =
                    uint8_t(std::clamp(base + int(gx * x + gy * y) + int(random() % 41) - 20, 0, 255));
        for (int r = 0; r < 4; ++r) {
            const int w = 5 + int(random() % 30), h = 5 + int(random() % 30);
            const int x0 = int(random() % (kWidth - w)), y0 = int(random() % (kHeight - h));
            const int v = int(random() % 256);
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x)
                    grey[size_t(y * kWidth + x)] = uint8_t(v);
        }
        pictures.push_back(std::move(grey));
    }
    return pictures;
}

// Stages of 3, 6, 10, 15 and 20 weak classifiers over features spread through the set; every
// weak classifier votes +1 for a positive feature value, and a stage passes when at least three
// quarters of its votes are for the pattern (a sum of half its weak count), so that, as with a
// trained cascade, few windows of a picture pass every stage.
std::unique_ptr<CascadeStageRecord[]> Model(std::vector<int>* featureIndexes)
{
    const auto set = CCascadeTrainer::BuildFeatureSet();
    const int stages = int(std::size(kWeakCounts));
    std::unique_ptr<CascadeStageRecord[]> model(new CascadeStageRecord[size_t(stages)]);
    std::mt19937 random(11);
    for (int s = 0; s < stages; ++s) {
        model[s].weakCount = kWeakCounts[s];
        model[s].threshold = kWeakCounts[s] / 2.0;
        for (int w = 0; w < kWeakCounts[s]; ++w) {
            const int index = int(random() % set.size());
            featureIndexes->push_back(index);
            const CRectFeature& f = *set[size_t(index)];
            WeakClassifierRecord& weak = model[s].weak[w];
            weak.theta = 1.0;   // a flat window (value 0) votes against the pattern
            weak.alpha = 1.0;
            weak.parity = -1;
            for (int k = 0; k < 2; ++k) {
                weak.weight[k] = f.Weight(k);
                SetModelRect(weak.rect[k], f.Rect(k).x, f.Rect(k).y, f.Rect(k).width, f.Rect(k).height);
            }
        }
    }
    return model;
}

void BM_PatternDetect(benchmark::State& state)
{
    const auto pictures = Pictures();
    std::vector<std::vector<uint32_t>> cells;
    for (const auto& grey : pictures)
        cells.emplace_back(grey.begin(), grey.end());
    std::vector<int> features;
    const auto model = Model(&features);
    CPatternClassifier classifier(25, 25, true);
    classifier.LoadStages(model.get(), int(std::size(kWeakCounts)));
    int64_t found = 0;
    int64_t coordinates = 0;   // sum over all hits' corners: equal figures mean equal output
    for (auto _ : state) {
        for (int i = 0; i < kDetections; ++i) {
            PatternHitList list;
            found += classifier.Detect(cells[size_t(i % kPictures)].data(), kWidth, kHeight, 70, &list) ? 1 : 0;
            for (int h = 0; h < list.count; ++h)
                coordinates += list.hit[h].left + 3 * list.hit[h].top + 5 * list.hit[h].right + 7 * list.hit[h].bottom;
        }
    }
    state.counters["pictures_with_hits"] = double(found) / double(state.iterations());
    state.counters["hit_checksum"] = double(coordinates) / double(state.iterations());
    state.counters["thumbnails_per_s"] = benchmark::Counter(double(kDetections) * double(state.iterations()),
                                                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PatternDetect)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef TOVIX_WITH_OPENCV
// The same cascade as OpenCV's HAAR cascade file: 0-based rectangles, stumps with the leaf of
// the voting side, thresholds in OpenCV's normalisation (0 stays 0).
std::string OpenCvCascade(const CascadeStageRecord* model, int stages)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<opencv_storage>\n<cascade>\n<stageType>BOOST</stageType>\n"
                      "<featureType>HAAR</featureType>\n<height>25</height>\n<width>25</width>\n"
                      "<stageParams><maxWeakCount>20</maxWeakCount></stageParams>\n"
                      "<featureParams><maxCatCount>0</maxCatCount></featureParams>\n<stageNum>" +
                      std::to_string(stages) + "</stageNum>\n<stages>\n";
    std::string features;
    int featureIndex = 0;
    for (int s = 0; s < stages; ++s) {
        xml += "<_>\n<maxWeakCount>" + std::to_string(model[s].weakCount) + "</maxWeakCount>\n<stageThreshold>" +
               std::to_string(model[s].threshold) + "</stageThreshold>\n<weakClassifiers>\n";
        for (int w = 0; w < model[s].weakCount; ++w) {
            const WeakClassifierRecord& weak = model[s].weak[w];
            const double below = weak.parity == 1 ? weak.alpha : -weak.alpha;
            xml += "<_><internalNodes>0 -1 " + std::to_string(featureIndex++) + " " + std::to_string(weak.theta / 529.0) + "</internalNodes><leafValues>" +
                   std::to_string(below) + " " + std::to_string(-below) + "</leafValues></_>\n";
            features += "<_><rects>";
            for (int k = 0; k < 2; ++k) {
                const CRectangle& r = weak.rect[k];
                features += "<_>" + std::to_string(r.x - 1) + " " + std::to_string(r.y - 1) + " " +
                            std::to_string(r.width) + " " + std::to_string(r.height) + " " +
                            std::to_string(weak.weight[k]) + "</_>";
            }
            features += "</rects></_>\n";
        }
        xml += "</weakClassifiers></_>\n";
    }
    xml += "</stages>\n<features>\n" + features + "</features>\n</cascade>\n</opencv_storage>\n";
    return xml;
}

void BM_OpenCvDetectMultiScale(benchmark::State& state)
{
    cv::setNumThreads(int(state.range(0)));
    const auto pictures = Pictures();
    std::vector<int> features;
    const auto model = Model(&features);
    const auto path = std::filesystem::temp_directory_path() / "tovix-pattern-bench-cascade.xml";
    std::ofstream(path) << OpenCvCascade(model.get(), int(std::size(kWeakCounts)));
    cv::CascadeClassifier cascade;
    if (!cascade.load(path.string())) {
        state.SkipWithError("OpenCV did not load the cascade");
        return;
    }
    std::vector<cv::Mat> mats;
    for (const auto& grey : pictures)
        mats.emplace_back(kHeight, kWidth, CV_8UC1, const_cast<uint8_t*>(grey.data()));
    int64_t found = 0;
    std::vector<cv::Rect> hits;
    for (auto _ : state) {
        for (int i = 0; i < kDetections; ++i) {
            cascade.detectMultiScale(mats[size_t(i % kPictures)], hits, 1.2, 3, 0, cv::Size(25, 25));
            found += hits.empty() ? 0 : 1;
        }
    }
    state.counters["pictures_with_hits"] = double(found) / double(state.iterations());
    state.counters["thumbnails_per_s"] = benchmark::Counter(double(kDetections) * double(state.iterations()),
                                                           benchmark::Counter::kIsRate);
}
// 1: one thread, as the pattern search runs (and as BM_PatternDetect); -1: OpenCV's own
// thread pool (0 would switch OpenCV's threading off, which is the one-thread case again).
BENCHMARK(BM_OpenCvDetectMultiScale)->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// One weak-classifier search: every feature of the set over 100 positive and 80 negative
// samples. Real time against process CPU time shows how many cores the search keeps busy.
void BM_WeakClassifierSearch(benchmark::State& state)
{
    std::mt19937 random(3);
    std::vector<std::unique_ptr<CIntegralImage>> images;
    std::vector<uint8_t> plane(26 * 26, 0);
    for (int i = 0; i < 180; ++i) {
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 25; ++x) {
                const bool square = i < 100 && x > 7 && x < 19 && y > 7 && y < 19;
                plane[size_t(y * 26 + x)] = uint8_t((square ? 180 : 60) + random() % 50);
            }
        images.push_back(std::make_unique<CIntegralImage>(25, 25, plane.data(), i < 100));
    }
    std::vector<WeightedSample> positives, negatives;
    for (int i = 0; i < 180; ++i)
        (i < 100 ? positives : negatives).push_back({images[size_t(i)].get(), 0.0, 0.0});
    auto set = CCascadeTrainer::BuildFeatureSet();
    std::vector<FeatureEntry> entries;
    for (auto& f : set)
        entries.push_back({f.get(), 0.0});
    for (auto _ : state) {
        CCascadeStage stage;
        stage.BeginTraining(positives.data(), 100, negatives.data(), 80, entries.data(), int(entries.size()), nullptr,
                            nullptr);
        benchmark::DoNotOptimize(stage.SearchWeakThreshold());
    }
    state.counters["features"] = double(entries.size());
}
BENCHMARK(BM_WeakClassifierSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}   // namespace

BENCHMARK_MAIN();
