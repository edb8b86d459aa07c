// The own JPEG engine on 12-megapixel baseline and progressive files, beside libjpeg-turbo
// (tjDecompress2 to RGBX with the same integer transform and replicated chroma) in the same
// run. Each iteration decodes the file with both; the counter "own_vs_turbo" is the engine's
// time divided by libjpeg-turbo's.
#include "imaging/CJpegDecoderCore.h"
#include "imaging/CJpegInputStream.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// The flag turns true only when both conversions succeeded and both files were read back
// non-empty, so one check covers the two pictures.
struct TestFiles {
    Bytes baseline;
    Bytes progressive;
    bool ok = false;
};

// A file that cannot be opened yields an empty vector rather than an error; Files() tests for
// that.
Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 4000 x 3000 pictures scaled up from a sample photo into a temporary folder, made once.
const TestFiles& Files()
{
    // The lambda runs on the first call only, and its result, failure included, serves both
    // benchmarks for the rest of the run.
    static const TestFiles files = [] {
        TestFiles made;
        // The random suffix keeps runs at the same time from sharing a folder, which each deletes
        // when done.
        const fs::path dir = fs::temp_directory_path() / ("tovix-ownjpeg-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        const std::string photo = TOVIX_TESTDATA_DIR "/photos/gps/DSCN0010.jpg";
        const std::string base = (dir / "base.jpg").string();
        const std::string prog = (dir / "prog.jpg").string();
        // The exclamation mark forces exactly 4000 x 3000 whatever the photo's aspect ratio, which
        // the fixed megapixel counter relies on. Both files share size, quality and chroma
        // sampling.
        const std::string scale = "convert '" + photo + "' -resize '4000x3000!' -quality 90 -sampling-factor 2x2 ";
        if (std::system((scale + "'" + base + "'").c_str()) == 0 &&
            std::system((scale + "-interlace Plane '" + prog + "'").c_str()) == 0) {
            // Both files are held in memory before the folder goes, so no disk access falls inside
            // the timed decoding.
            made.baseline = ReadFile(base);
            made.progressive = ReadFile(prog);
            made.ok = !made.baseline.empty() && !made.progressive.empty();
        }
        fs::remove_all(dir);
        return made;
    }();
    return files;
}

// Decodes into one RGBX picture, as a sink bitmap would receive the lines.
bool DecodeOwn(const Bytes& file, Bytes& picture)
{
    // Declared before the engine, the stream is destroyed after it, so the pointer given to Open
    // stays valid for the engine's whole life.
    CJpegInputStream stream;
    stream.SetData(file.data(), static_cast<int32_t>(file.size()));
    CJpegDecoderCore engine;
    engine.Open(&stream);
    // The result of Open is checked through the error code; the dimensions are read only once
    // BeginDecoding has also succeeded.
    if (engine.GetErrorCode() || engine.BeginDecoding() != 0)
        return false;
    const size_t stride = static_cast<size_t>(engine.GetWidth()) * 4;
    // For a 4000-pixel line the stride is 16,000 bytes and the picture 48,000,000. The caller
    // reuses the vector, so only the first iteration allocates and zero-fills it.
    picture.resize(stride * static_cast<size_t>(engine.GetHeight()));
    for (int32_t y = 0; y < engine.GetHeight(); ++y) {
        uint8_t* line = nullptr;
        int32_t length = 0;
        if (engine.DecodeScanline(&line, &length) != 0)
            return false;
        // The position comes from the stride but the byte count from the engine, so a line must
        // not be longer than the stride.
        std::memcpy(picture.data() + stride * static_cast<size_t>(y), line, static_cast<size_t>(length));
    }
    return true;
}

// The header is read first to size the buffer. The pitch of 0 means tightly packed lines, width
// times 4 bytes, the same layout as DecodeOwn produces.
bool DecodeTurbo(tjhandle handle, const Bytes& file, Bytes& picture)
{
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    auto* data = const_cast<unsigned char*>(file.data());
    if (tjDecompressHeader3(handle, data, static_cast<unsigned long>(file.size()), &width, &height, &subsampling,
                            &colourspace) != 0)
        return false;
    picture.resize(static_cast<size_t>(width) * 4 * static_cast<size_t>(height));
    return tjDecompress2(handle, data, static_cast<unsigned long>(file.size()), picture.data(), width, 0, height,
                         TJPF_RGBX, TJFLAG_FASTUPSAMPLE) == 0;
}

void DecodeBoth(benchmark::State& state, const Bytes& file)
{
    if (!Files().ok) {
        state.SkipWithError("could not make the test files with ImageMagick's convert");
        return;
    }
    // One handle serves all iterations, so its creation is not timed, while DecodeOwn builds its
    // engine anew inside the timed span.
    tjhandle handle = tjInitDecompress();
    Bytes own, turbo;
    double ownSeconds = 0, turboSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool ownOk = DecodeOwn(file, own);
        const auto middle = Clock::now();
        const bool turboOk = DecodeTurbo(handle, file, turbo);
        const auto end = Clock::now();
        // Leaving by break still reaches tjDestroy, and the failed pair adds nothing to either
        // sum.
        if (!ownOk || !turboOk) {
            state.SkipWithError("decoding failed");
            break;
        }
        const double ownTime = std::chrono::duration<double>(middle - start).count();
        ownSeconds += ownTime;
        turboSeconds += std::chrono::duration<double>(end - middle).count();
        // Only the engine's share becomes the iteration time; libjpeg-turbo's shows up solely in
        // the counters.
        state.SetIterationTime(ownTime);
        benchmark::DoNotOptimize(own.data());
        benchmark::DoNotOptimize(turbo.data());
    }
    tjDestroy(handle);
    // The sum stays zero when the first iteration fails, and the division is then skipped. For
    // example, 3 s against 2 s gives 1.5, the engine being slower; 2 s over 40 iterations gives 50
    // ms.
    if (turboSeconds > 0) {
        state.counters["own_vs_turbo"] = ownSeconds / turboSeconds;
        state.counters["turbo_ms"] = 1000.0 * turboSeconds / static_cast<double>(state.iterations());
    }
    state.counters["megapixels"] = 12.0;
}

void BM_OwnJpegBaseline12MP(benchmark::State& state)
{
    DecodeBoth(state, Files().baseline);
}

void BM_OwnJpegProgressive12MP(benchmark::State& state)
{
    DecodeBoth(state, Files().progressive);
}

}  // namespace

// Manual time makes the library use the value from SetIterationTime, so the two-second minimum
// counts the engine's decoding alone and the run itself lasts longer.
BENCHMARK(BM_OwnJpegBaseline12MP)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OwnJpegProgressive12MP)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
