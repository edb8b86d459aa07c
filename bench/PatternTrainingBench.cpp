// A trained pattern measured by what it finds. A sign (a white disc with a black ring and a
// black bar) is composited into pictures cut from the sample photos; a pattern is trained on
// N of them the way a person does it in the pattern view (the samples added to the category
// with the sign's rectangle, twenty background PGMs of 1024 x 768 without the sign imported
// through the view, the view's train button at its default stage count), and the model the
// view stored is run through the pattern search's filter over 150 held-back pictures with the
// sign and 150 without, cut from other photos. Reported: precision and recall (a picture with
// the sign counts as found when a hit's centre lies on the sign), the training's time and the
// detection's time per picture. Run a Release build: build/<dir>/bench/bench_PatternTraining.
#include "BenchApp.h"

#include "catalogue/CPictureRecord.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "patterns/CCategoryDatabase.h"
#include "patterns/CCategorySample.h"
#include "patterns/CPatternClassifier.h"
#include "patterns/CPatternFilter.h"
#include "patterns/CascadeStageRecord.h"
#include "patterns/USwitchableMusterkonfigurationView.h"
#include "platform/Window.h"
#include "ui/USlider.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kWidth = CCategorySample::kWidth;     // 128
constexpr int kHeight = CCategorySample::kHeight;   // 96
constexpr int kBackgrounds = 20;
constexpr int kHeldBack = 150;   // with the sign, and as many without

struct Photo
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// The sample photos, decoded; even ones feed the training, odd ones the held-back pictures.
std::vector<Photo> SamplePhotos()
{
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(TOVIX_TESTDATA_DIR "/photos"))
        if (entry.path().extension() == ".jpg")
            paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<Photo> photos;
    tjhandle tj = tjInitDecompress();
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
        Photo photo;
        int subsampling = 0, colourspace = 0;
        if (bytes.empty() ||
            tjDecompressHeader3(tj, bytes.data(), bytes.size(), &photo.width, &photo.height, &subsampling, &colourspace) != 0)
            continue;
        if (photo.width < 300 || photo.height < 200)
            continue;
        photo.rgb.resize(size_t(photo.width) * size_t(photo.height) * 3);
        if (tjDecompress2(tj, bytes.data(), bytes.size(), photo.rgb.data(), photo.width, 0, photo.height, TJPF_RGB, 0) == 0)
            photos.push_back(std::move(photo));
    }
    tjDestroy(tj);
    return photos;
}

// A width x height RGB picture cut from a random part of the photo at a random scale, with a
// random brightness.
std::vector<uint8_t> Cut(const Photo& photo, int width, int height, std::mt19937& random)
{
    const double most = std::min(double(photo.width) / width, double(photo.height) / height);
    const double scale = std::min(most, 0.5 + (random() % 1000) / 1000.0 * (most - 0.5));
    const double left = (random() % 1000) / 1000.0 * std::max(0.0, photo.width - width * scale);
    const double top = (random() % 1000) / 1000.0 * std::max(0.0, photo.height - height * scale);
    const double gain = 0.75 + (random() % 500) / 1000.0;
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int sx = std::min(photo.width - 1, int(left + x * scale));
            const int sy = std::min(photo.height - 1, int(top + y * scale));
            for (int c = 0; c < 3; ++c)
                out[(size_t(y) * width + x) * 3 + c] = uint8_t(
                    std::min(255.0, photo.rgb[(size_t(sy) * photo.width + sx) * 3 + c] * gain));
        }
    return out;
}

struct Box
{
    int left = 0, top = 0, size = 0;
};

// The sign, `size` pixels across, at a random place with a random contrast.
Box Composite(std::vector<uint8_t>& rgb, int size, std::mt19937& random)
{
    Box box{int(random() % unsigned(kWidth - size + 1)), int(random() % unsigned(kHeight - size + 1)), size};
    const double radius = size / 2.0, centre = (size - 1) / 2.0;
    const int white = 200 + int(random() % 56), black = int(random() % 60);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x - centre, y - centre) / radius;
            if (d > 1.0)
                continue;
            const bool bar = std::abs(y - centre) < size * 0.1 && std::abs(x - centre) < size * 0.3;
            const int v = d > 0.78 || bar ? black : white;
            for (int c = 0; c < 3; ++c)
                rgb[(size_t(box.top + y) * kWidth + box.left + x) * 3 + c] = uint8_t(v);
        }
    return box;
}

void WritePgm(const fs::path& path, const std::vector<uint8_t>& rgb, int width, int height)
{
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << width << " " << height << "\n255\n";
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        const uint8_t bgr[3] = {rgb[i * 3 + 2], rgb[i * 3 + 1], rgb[i * 3]};
        out.put(char(CPatternFilter::GreyOf(bgr)));
    }
}

bool Pump(const std::function<bool()>& done, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents();
        g_controler->PumpTimerTick();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Argument: the number of samples (pictures with the sign) the pattern is trained on.
void BM_TrainAndFind(benchmark::State& state)
{
    const int samples = int(state.range(0));
    const std::vector<Photo> photos = SamplePhotos();
    std::vector<const Photo*> training, heldBack;
    for (size_t i = 0; i < photos.size(); ++i)
        (i % 2 == 0 ? training : heldBack).push_back(&photos[i]);
    if (training.empty() || heldBack.empty()) {
        state.SkipWithError("no sample photos");
        return;
    }
    const fs::path folder = fs::temp_directory_path() / "tovix-pattern-training-bench";
    g_controler = new CControler();
    auto app = std::make_unique<bench::BenchApp>(bench::ScratchFolder("pattern-training-app"), true);
    HWND main = app->GetMainWindow();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::mt19937 random{uint32_t(samples)};
        CCategoryDatabase db(new CStringObject(folder.c_str()));
        CFileTypeRegistry registry(folder.c_str(), nullptr, 0);
        int64_t category = 0;
        db.AddCategory("Sign", &category);
        for (int i = 0; i < samples; ++i) {
            std::vector<uint8_t> rgb = Cut(*training[size_t(i) % training.size()], kWidth, kHeight, random);
            const Box box = Composite(rgb, 26 + int(random() % 25), random);
            int64_t id = 0;
            db.Open();
            db.AddSample(rgb.data(), int32_t(category), true, kWidth, kHeight, new CStringObject("sign"),
                         int32_t(rgb.size()), &id, nullptr);
            db.Close();
            db.SetSampleRect(int32_t(id), box.left, box.top, box.left + box.size, box.top + box.size);
        }
        std::vector<std::string> backgrounds;
        for (int i = 0; i < kBackgrounds; ++i) {
            const fs::path path = folder / ("background" + std::to_string(i) + ".pgm");
            WritePgm(path, Cut(*training[size_t(i) % training.size()], 1024, 768, random), 1024, 768);
            backgrounds.push_back(path.string());
        }
        USwitchableMusterkonfigurationView view(nullptr, main, USwitchableMusterkonfigurationView::kViewId, 0, 0, 600,
                                                900, 0, true, &db, &registry);
        view.Subclass(&view);
        view.SetSize(600, 900);
        if (!view.StartImport(category, false, backgrounds) || !Pump([&] { return !view.IsJobRunning(); }, 600)) {
            state.SkipWithError("the backgrounds were not imported");
            break;
        }
        state.ResumeTiming();

        // Training, as the train button starts it, at the view's default stage count.
        const auto trainStart = std::chrono::steady_clock::now();
        view.SetSelectedId(category);
        view.OnEvent(USwitchableMusterkonfigurationView::kTrainButton, 0, 0, 0);
        if (!Pump([&] { return !view.IsJobRunning(); }, 3600)) {
            state.SkipWithError("the training did not end within an hour");
            break;
        }
        const double trainSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - trainStart).count();
        int32_t stages = 0;
        CascadeStageRecord* model = db.LoadModel(int32_t(category), &stages);
        if (!model) {
            state.SkipWithError("no model stored");
            break;
        }
        auto classifier = std::make_unique<CPatternClassifier>(25, 25, true);
        classifier->LoadStages(model, stages);
        CascadeStageRecord::DeleteArray(model);
        CPatternFilter filter{int32_t(category)};
        filter.SetClassifier(classifier.release());

        // The held-back pictures, as the pattern search hands them to the filter.
        state.PauseTiming();
        std::mt19937 other(99);
        struct Test
        {
            std::vector<uint8_t> bgr;
            bool sign = false;
            Box box;
        };
        std::vector<Test> tests;
        for (int i = 0; i < 2 * kHeldBack; ++i) {
            Test test;
            std::vector<uint8_t> rgb = Cut(*heldBack[size_t(i) % heldBack.size()], kWidth, kHeight, other);
            test.sign = i % 2 == 0;
            if (test.sign)
                test.box = Composite(rgb, 26 + int(other() % 25), other);
            test.bgr.resize(rgb.size());
            for (size_t p = 0; p < rgb.size(); p += 3) {
                test.bgr[p] = rgb[p + 2];
                test.bgr[p + 1] = rgb[p + 1];
                test.bgr[p + 2] = rgb[p];
            }
            tests.push_back(std::move(test));
        }
        state.ResumeTiming();
        int flagged = 0, flaggedRight = 0;
        const auto findStart = std::chrono::steady_clock::now();
        for (Test& test : tests) {
            CPictureRecord record;
            record.width = kWidth;
            record.height = kHeight;
            record.pixels = test.bgr.data();
            record.pixelBytes = uint32_t(test.bgr.size());
            const bool matched = filter.Matches(&record);
            record.pixels = nullptr;
            if (!matched)
                continue;
            ++flagged;
            bool onSign = false;
            for (int h = 0; test.sign && h < record.hits.count; ++h) {
                const int cx = (record.hits.hit[h].left + record.hits.hit[h].right) / 2;
                const int cy = (record.hits.hit[h].top + record.hits.hit[h].bottom) / 2;
                onSign = onSign || (cx >= test.box.left && cx < test.box.left + test.box.size && cy >= test.box.top &&
                                    cy < test.box.top + test.box.size);
            }
            flaggedRight += onSign ? 1 : 0;
        }
        const double findSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - findStart).count();
        state.SetIterationTime(trainSeconds);
        state.counters["precision"] = flagged > 0 ? double(flaggedRight) / flagged : 0.0;
        state.counters["recall"] = double(flaggedRight) / kHeldBack;
        state.counters["flagged_of_300"] = flagged;
        state.counters["train_s"] = trainSeconds;
        state.counters["ms_per_picture"] = findSeconds * 1000.0 / double(tests.size());
        state.counters["stages"] = stages;   // fewer than asked: the backgrounds held no more negatives
        state.counters["stages_asked"] = USwitchableMusterkonfigurationView::SliderToStageCount(
            view.GetStageSlider()->GetValue());
        state.counters["samples"] = samples;
    }
    app.reset();
    delete g_controler;
    g_controler = nullptr;
    fs::remove_all(folder);
}
BENCHMARK(BM_TrainAndFind)->Arg(20)->Arg(50)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}   // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
