// Pattern classifier hot paths: detection over 10,000 thumbnails of 128 x 96, when OpenCV is
// present beside its cascade classifier twice: made to take exactly the same decisions (same
// windows, same passing windows, same merged hits: the proof that both evaluate the same
// cascade), and as the speed peer, its own detectMultiScale once per picture with its own
// pyramid over the same cascade (its hits reported beside ours); and one weak-classifier
// search over the 176,400 features of the 25 x 25 window.
#include "patterns/CCascade.h"
#include "patterns/CCascadeStage.h"
#include "patterns/CCascadeTrainer.h"
#include "patterns/CIntegralImage.h"
#include "patterns/CPatternClassifier.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifdef TOVIX_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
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

// The pictures as the cells Detect takes (one grey value each).
std::vector<std::vector<uint32_t>> Cells(const std::vector<std::vector<uint8_t>>& pictures)
{
    std::vector<std::vector<uint32_t>> cells;
    for (const auto& grey : pictures)
        cells.emplace_back(grey.begin(), grey.end());
    return cells;
}

void BM_PatternDetect(benchmark::State& state)
{
    const auto pictures = Pictures();
    const auto cells = Cells(pictures);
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
// OpenCV's detector made to take Detect's decisions. Detect rescales the features for each
// scale s (1, 1.2, 1.44, ...; window n = trunc(25 s + 0.5), step trunc(1.2 s + 0.5)) on one
// equalised picture, and measures each window's deviation over the whole n x n window; OpenCV
// resizes the picture, measures the deviation over the window less a one-pixel frame and steps
// 2 pixels below factor 2, 1 from factor 2 on. So OpenCV gets, per scale:
// - a cascade of window n + 2 whose features are Detect's rescaled rectangles one pixel in, so
//   that its inner window (the deviation's) is Detect's window; weights w0 and area0 / area1 and
//   threshold theta / 625, which is Detect's test w0 box0 + box1 area0 / area1 >= theta dev
//   (n / 25)^2 divided by n^2 dev;
// - Detect's equalised picture framed by one pixel (the frame lies outside every feature), at
//   factor 1 for step 2, or doubled pixel by pixel and scanned at factor 2 (which halves it back
//   exactly) for step 1;
// - a first stage that always passes: OpenCV skips the window after one that fails its first
//   stage, Detect does not.
// Steps 3 and 4 (the two largest scales) OpenCV cannot take: it scans those at steps 1 and 2 and
// the hits off Detect's grid are dropped, so it visits more windows there (counted below).
struct OpenCvScale
{
    int n = 0;
    int step = 0;
    bool doubled = false;   // scanned on the doubled picture at factor 2 (step 1)
    cv::CascadeClassifier cascade;
};

std::string Number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// A cascade in OpenCV's HAAR format from Detect's rescaled features, of window n + 2 * frame:
// the rectangles moved `frame` pixels in, the thresholds divided by `normalArea` (OpenCV divides
// a feature by its window's area less the outer pixel frame times the deviation there), and,
// when asked, a first stage that always passes.
std::string OpenCvCascade(const CCascade& cascade, int n, int stride, int frame, double normalArea, bool alwaysFirst)
{
    const int window = n + 2 * frame;
    std::string stages;
    std::string features;
    int featureIndex = 0;
    for (int s = 0; s < cascade.StageCount(); ++s) {
        const CCascadeStage& stage = cascade.Stage(s);
        stages += "<_><maxWeakCount>" + std::to_string(stage.WeakCount()) + "</maxWeakCount><stageThreshold>" +
                  Number(stage.Threshold()) + "</stageThreshold><weakClassifiers>\n";
        for (int w = 0; w < stage.WeakCount(); ++w) {
            const CWeakClassifier& weak = stage.Weak(w);
            const double below = weak.parity != 0 ? weak.alpha : -weak.alpha;   // value < threshold
            stages += "<_><internalNodes>0 -1 " + std::to_string(featureIndex++) + " " +
                      Number(weak.theta / normalArea) + "</internalNodes><leafValues>" + Number(below) + " " +
                      Number(-below) + "</leafValues></_>\n";
            const CRectangle& r0 = weak.feature->Rect(0);
            const CRectangle& r1 = weak.feature->Rect(1);
            const double weights[2] = {weak.feature->Weight(0), r0.area / r1.area};
            features += "<_><rects>";
            for (int k = 0; k < 2; ++k) {
                // The rescaled rectangle as RescaleFor made it: origin trunc((x - 1) s), size trunc(w s).
                const CRectangle& r = weak.feature->Rect(k);
                const int x = r.cornerA % stride, y = r.cornerA / stride;
                const int w = r.cornerB - r.cornerA, h = (r.cornerC - r.cornerA) / stride;
                features += "<_>" + std::to_string(x + frame) + " " + std::to_string(y + frame) + " " +
                            std::to_string(w) + " " + std::to_string(h) + " " + Number(weights[k]) + "</_>";
            }
            features += "</rects></_>\n";
        }
        stages += "</weakClassifiers></_>\n";
    }
    std::string always;
    if (alwaysFirst) {
        // One single-pixel stump whose leaves both pass.
        always = "<_><maxWeakCount>1</maxWeakCount><stageThreshold>0</stageThreshold><weakClassifiers>"
                 "<_><internalNodes>0 -1 " +
                 std::to_string(featureIndex) + " 0</internalNodes><leafValues>1 1</leafValues></_>"
                                                "</weakClassifiers></_>\n";
        features += "<_><rects><_>1 1 1 1 1.</_></rects></_>\n";
    }
    return "<?xml version=\"1.0\"?>\n<opencv_storage>\n<cascade>\n<stageType>BOOST</stageType>\n"
           "<featureType>HAAR</featureType>\n<height>" +
           std::to_string(window) + "</height>\n<width>" + std::to_string(window) +
           "</width>\n<stageParams><maxWeakCount>20</maxWeakCount></stageParams>\n"
           "<featureParams><maxCatCount>0</maxCatCount></featureParams>\n<stageNum>" +
           std::to_string(cascade.StageCount() + (alwaysFirst ? 1 : 0)) + "</stageNum>\n<stages>\n" + always +
           stages + "</stages>\n<features>\n" + features + "</features>\n</cascade>\n</opencv_storage>\n";
}

// OpenCV's side of the comparison: one cascade per scale of Detect, and each picture equalised
// as Detect equalises it, framed, and doubled.
struct OpenCvDetector
{
    std::vector<std::unique_ptr<OpenCvScale>> scales;
    std::vector<std::vector<uint8_t>> framed, doubled;
    std::vector<cv::Mat> framedMats, doubledMats;
    bool loaded = true;

    OpenCvDetector(const CascadeStageRecord* model, int stageCount, const std::vector<std::vector<uint8_t>>& pictures)
    {
        CPatternClassifier classifier(25, 25, true);
        classifier.LoadStages(model, stageCount);
        CCascade& cascade = *classifier.Cascade();
        const int stride = kWidth + 1;
        const auto path = std::filesystem::temp_directory_path() / "tovix-pattern-bench-cascade.xml";
        const int largest = std::min(kWidth / 25, kHeight / 25);
        for (double s = 1.0; s <= largest; s *= 1.2) {
            auto scale = std::make_unique<OpenCvScale>();
            cascade.RescaleFor(stride, s);
            scale->n = int(25.0 * s + 0.5);
            scale->step = std::max(1, int(s * 1.2 + 0.5));
            scale->doubled = scale->step % 2 == 1;
            std::ofstream(path) << OpenCvCascade(cascade, scale->n, stride, 1, 625.0, true);
            loaded = scale->cascade.load(path.string()) && loaded;
            scales.push_back(std::move(scale));
        }
        std::filesystem::remove(path);
        // The framed picture has one more frame row at the bottom than the doubled one: at step
        // 2, OpenCV splits the rows into stripes of a rounded-down size and would never reach the
        // last row of some scales (n = 36 on these thumbnails); rows past Detect's are dropped.
        const int fw = kWidth + 2, fh = kHeight + 3;
        for (const auto& grey : pictures) {
            std::vector<uint8_t> plane(size_t(stride) * (kHeight + 1), 0);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    plane[size_t((y + 1) * stride + x + 1)] = grey[size_t(y * kWidth + x)];
            const CIntegralImage image(kWidth, kHeight, plane.data(), true);
            std::vector<uint8_t> f(size_t(fw) * fh, 0), d(size_t(fw) * (fh - 1) * 4, 0);
            for (int y = 1; y <= kHeight; ++y)
                for (int x = 1; x <= kWidth; ++x)
                    f[size_t(y * fw + x)] = image.GetPixel(x, y);
            for (int y = 0; y < 2 * (fh - 1); ++y)
                for (int x = 0; x < 2 * fw; ++x)
                    d[size_t(y * 2 * fw + x)] = f[size_t((y / 2) * fw + x / 2)];
            framed.push_back(std::move(f));
            doubled.push_back(std::move(d));
        }
        for (size_t i = 0; i < pictures.size(); ++i) {
            framedMats.emplace_back(fh, fw, CV_8UC1, framed[i].data());
            doubledMats.emplace_back(2 * (fh - 1), 2 * fw, CV_8UC1, doubled[i].data());
        }
    }

    // Detect's stored hits (x, y from 1, in Detect's order: scale, column, row) for picture i.
    std::vector<DetectionHit> Run(size_t i, std::vector<cv::Rect>& found) const
    {
        std::vector<DetectionHit> hits;
        for (const auto& scale : scales) {
            const int window = scale->n + 2;
            if (scale->doubled)
                scale->cascade.detectMultiScale(doubledMats[i], found, 2.0, 0, 0, cv::Size(2 * window, 2 * window),
                                                cv::Size(2 * window, 2 * window));
            else
                scale->cascade.detectMultiScale(framedMats[i], found, 1.2, 0, 0, cv::Size(window, window),
                                                cv::Size(window, window));
            const size_t first = hits.size();
            for (const cv::Rect& r : found) {
                const int x = scale->doubled ? r.x / 2 : r.x, y = scale->doubled ? r.y / 2 : r.y;
                if (x % scale->step == 0 && y % scale->step == 0 && y <= kHeight - scale->n)
                    hits.push_back({x + 1, y + 1, scale->n, scale->n, nullptr});
            }
            std::sort(hits.begin() + std::ptrdiff_t(first), hits.end(), [](const DetectionHit& a, const DetectionHit& b) {
                return a.x != b.x ? a.x < b.x : a.y < b.y;
            });
        }
        return hits;
    }

    // Windows OpenCV evaluates per picture, against Detect's.
    void CountWindows(int64_t* opencv, int64_t* detect) const
    {
        *opencv = *detect = 0;
        for (const auto& scale : scales) {
            const int positionsX = kWidth - scale->n + 1, positionsY = kHeight - scale->n + 1;
            if (scale->doubled)
                *opencv += int64_t(positionsX) * positionsY;
            else   // every second position, on the framed picture with its extra row
                *opencv += int64_t((positionsX + 1) / 2) * ((positionsY + 2) / 2);
            *detect += int64_t((positionsX + scale->step - 1) / scale->step) * ((positionsY + scale->step - 1) / scale->step);
        }
    }
};

// Detect and the converted OpenCV cascade over the 200 pictures: the pictures where both find
// the same passing windows (count and every position) and, merged as Detect merges, the same
// hits. Returns the number of pictures that differ.
int CompareWithOpenCv(CPatternClassifier& classifier, const OpenCvDetector& opencv,
                      const std::vector<std::vector<uint32_t>>& cells, int64_t* windowsPassed, int64_t* hitsFound)
{
    int differing = 0;
    *windowsPassed = *hitsFound = 0;
    std::vector<cv::Rect> found;
    for (size_t i = 0; i < cells.size(); ++i) {
        PatternHitList mine;
        classifier.Detect(cells[i].data(), kWidth, kHeight, 70, &mine);
        std::vector<DetectionHit> theirs = opencv.Run(i, found);
        PatternHitList merged;
        CPatternClassifier::MergeIntoList(theirs.data(), int32_t(theirs.size()), &merged);
        bool same = classifier.StoredHitCount() == int32_t(theirs.size()) && mine.count == merged.count;
        for (int h = 0; same && h < mine.count; ++h)
            same = mine.hit[h].left == merged.hit[h].left && mine.hit[h].top == merged.hit[h].top &&
                   mine.hit[h].right == merged.hit[h].right && mine.hit[h].bottom == merged.hit[h].bottom;
        differing += same ? 0 : 1;
        *windowsPassed += classifier.StoredHitCount();
        *hitsFound += mine.count;
    }
    return differing;
}

void BM_OpenCvSameDecisions(benchmark::State& state)
{
    cv::setNumThreads(1);
    const auto pictures = Pictures();
    const auto cells = Cells(pictures);
    std::vector<int> features;
    const auto model = Model(&features);
    const int stages = int(std::size(kWeakCounts));
    // The full cascade lets few windows through; its first stages alone let many more, so the
    // same comparison over every prefix of the cascade tests thousands of decisions.
    for (int k = 1; k < stages; ++k) {
        const OpenCvDetector prefix(model.get(), k, pictures);
        CPatternClassifier classifier(25, 25, true);
        classifier.LoadStages(model.get(), k);
        int64_t passed = 0, merged = 0;
        const std::string name = "stages_" + std::to_string(k);
        state.counters[name + "_differing"] = CompareWithOpenCv(classifier, prefix, cells, &passed, &merged);
        state.counters[name + "_passing_windows"] = double(passed);
    }
    const OpenCvDetector opencv(model.get(), stages, pictures);
    if (!opencv.loaded) {
        state.SkipWithError("OpenCV did not load the converted cascades");
        return;
    }
    CPatternClassifier classifier(25, 25, true);
    classifier.LoadStages(model.get(), stages);
    int64_t windowsPassed = 0, hitsFound = 0;
    const int differing = CompareWithOpenCv(classifier, opencv, cells, &windowsPassed, &hitsFound);
    int64_t opencvWindows = 0, detectWindows = 0;
    opencv.CountWindows(&opencvWindows, &detectWindows);

    int64_t found = 0;
    std::vector<cv::Rect> rects;
    for (auto _ : state) {
        for (int i = 0; i < kDetections; ++i)
            found += opencv.Run(size_t(i % kPictures), rects).empty() ? 0 : 1;
    }
    state.counters["pictures_with_hits"] = double(found) / double(state.iterations());
    state.counters["pictures_differing"] = differing;
    state.counters["passing_windows_200"] = double(windowsPassed);
    state.counters["merged_hits_200"] = double(hitsFound);
    state.counters["windows_opencv"] = double(opencvWindows);
    state.counters["windows_detect"] = double(detectWindows);
    state.counters["thumbnails_per_s"] = benchmark::Counter(double(kDetections) * double(state.iterations()),
                                                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenCvSameDecisions)->Unit(benchmark::kMillisecond)->UseRealTime();

// The speed peer: OpenCV's detector as its users call it, once per picture: the picture's
// histogram equalised (Detect equalises too), then detectMultiScale with its own pyramid
// (factor 1.2, as Detect's scales; windows from 25 pixels up, 2-pixel steps below factor 2 and
// 1 from there, where Detect steps trunc(1.2 s + 0.5)), no grouping (Detect merges its hits
// itself; here they are merged the same way afterwards, outside the time). What differs from
// Detect is OpenCV's own: it resizes the picture instead of the features, measures the
// deviation without the window's frame and refuses windows of deviation 10 or less, and skips
// the next window after one that failed the first stage.
void BM_OpenCvOwnScan(benchmark::State& state)
{
    cv::setNumThreads(1);
    const auto pictures = Pictures();
    const auto cells = Cells(pictures);
    std::vector<int> features;
    const auto model = Model(&features);
    const int stages = int(std::size(kWeakCounts));
    CPatternClassifier classifier(25, 25, true);
    classifier.LoadStages(model.get(), stages);
    CCascade& cascade = *classifier.Cascade();
    const int stride = 26;
    cascade.RescaleFor(stride, 1.0);
    const auto path = std::filesystem::temp_directory_path() / "tovix-pattern-bench-own.xml";
    // The training window as it is (OpenCV's deviation is over its 23 x 23 inside), no
    // added stage.
    std::ofstream(path) << OpenCvCascade(cascade, 25, stride, 0, 529.0, false);
    cv::CascadeClassifier opencv;
    const bool loaded = opencv.load(path.string());
    std::filesystem::remove(path);
    if (!loaded) {
        state.SkipWithError("OpenCV did not load the cascade");
        return;
    }
    std::vector<cv::Mat> mats;
    for (const auto& grey : pictures)
        mats.emplace_back(kHeight, kWidth, CV_8UC1, const_cast<uint8_t*>(grey.data()));

    // Hits on the 200 pictures, each side's merged as Detect merges them.
    CPatternClassifier detector(25, 25, true);
    detector.LoadStages(model.get(), stages);
    int oursPictures = 0, theirsPictures = 0, both = 0;
    int64_t oursHits = 0, theirsHits = 0, theirsWindows = 0;
    cv::Mat equalised;
    std::vector<cv::Rect> found;
    for (size_t i = 0; i < mats.size(); ++i) {
        PatternHitList mine;
        detector.Detect(cells[i].data(), kWidth, kHeight, 70, &mine);
        cv::equalizeHist(mats[i], equalised);
        opencv.detectMultiScale(equalised, found, 1.2, 0, 0, cv::Size(25, 25));
        std::vector<DetectionHit> theirs;
        for (const cv::Rect& r : found)
            theirs.push_back({r.x + 1, r.y + 1, r.width, r.height, nullptr});
        PatternHitList merged;
        CPatternClassifier::MergeIntoList(theirs.data(), int32_t(theirs.size()), &merged);
        oursPictures += mine.count > 0 ? 1 : 0;
        theirsPictures += merged.count > 0 ? 1 : 0;
        both += mine.count > 0 && merged.count > 0 ? 1 : 0;
        oursHits += mine.count;
        theirsHits += merged.count;
        theirsWindows += int64_t(found.size());
    }

    int64_t withHits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kDetections; ++i) {
            cv::equalizeHist(mats[size_t(i % kPictures)], equalised);
            opencv.detectMultiScale(equalised, found, 1.2, 0, 0, cv::Size(25, 25));
            withHits += found.empty() ? 0 : 1;
        }
    }
    state.counters["pictures_with_hits"] = double(withHits) / double(state.iterations());
    state.counters["hits_200_opencv"] = double(theirsHits);
    state.counters["hits_200_detect"] = double(oursHits);
    state.counters["passing_windows_200_opencv"] = double(theirsWindows);
    state.counters["pictures_with_hits_200_opencv"] = theirsPictures;
    state.counters["pictures_with_hits_200_detect"] = oursPictures;
    state.counters["pictures_with_hits_200_both"] = both;
    state.counters["thumbnails_per_s"] = benchmark::Counter(double(kDetections) * double(state.iterations()),
                                                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenCvOwnScan)->Unit(benchmark::kMillisecond)->UseRealTime();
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
