// JPEG decoding of a 12-megapixel photo: the program's decoder (full and scaled for a
// 1024-pixel box) beside libjpeg-turbo's own TurboJPEG decompression of the same file, like for
// like: fresh pixel block against fresh, reused against reused. The photo is made at
// start from a sample photo, scaled up and encoded.
#include "imaging/CJpegDecoder.h"
#include "ui/CDibBitmap.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

struct Photo
{
    std::vector<unsigned char> bytes;
    std::string path;
};

// A 4000 x 3000 JPEG (quality 90, 4:2:0) made from a sample photo by bilinear scaling.
const Photo& TwelveMegapixelPhoto()
{
    static const Photo photo = [] {
        std::ifstream in(TOVIX_TESTDATA_DIR "/photos/gps/DSCN0010.jpg", std::ios::binary);
        const std::vector<unsigned char> sample((std::istreambuf_iterator<char>(in)), {});
        tjhandle tj = tjInitDecompress();
        int w = 0, h = 0, subsampling = 0, colourspace = 0;
        if (sample.empty() || tjDecompressHeader3(tj, sample.data(), sample.size(), &w, &h, &subsampling, &colourspace) != 0)
            throw std::runtime_error("sample photo missing");
        std::vector<unsigned char> small(size_t(w) * size_t(h) * 3);
        tjDecompress2(tj, sample.data(), sample.size(), small.data(), w, 0, h, TJPF_RGB, 0);
        tjDestroy(tj);
        std::vector<unsigned char> large(size_t(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y) {
            const double fy = double(y) * (h - 1) / (kHeight - 1);
            const int y0 = int(fy), y1 = std::min(y0 + 1, h - 1);
            const double ty = fy - y0;
            for (int x = 0; x < kWidth; ++x) {
                const double fx = double(x) * (w - 1) / (kWidth - 1);
                const int x0 = int(fx), x1 = std::min(x0 + 1, w - 1);
                const double tx = fx - x0;
                for (int c = 0; c < 3; ++c) {
                    auto at = [&](int px, int py) { return double(small[(size_t(py) * w + px) * 3 + c]); };
                    const double v = (at(x0, y0) * (1 - tx) + at(x1, y0) * tx) * (1 - ty) +
                                     (at(x0, y1) * (1 - tx) + at(x1, y1) * tx) * ty;
                    large[(size_t(y) * kWidth + x) * 3 + c] = (unsigned char)(v + 0.5);
                }
            }
        }
        tjhandle encoder = tjInitCompress();
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        tjCompress2(encoder, large.data(), kWidth, 0, kHeight, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
        Photo result;
        result.bytes.assign(jpeg, jpeg + size);
        tjFree(jpeg);
        tjDestroy(encoder);
        result.path = (std::filesystem::temp_directory_path() / "tovix-bench-12mp.jpg").string();
        std::ofstream(result.path, std::ios::binary)
            .write(reinterpret_cast<const char*>(result.bytes.data()), std::streamsize(result.bytes.size()));
        return result;
    }();
    return photo;
}

// Each pair below does the same work on both sides: the file's bytes read from the page cache
// (the program's decoder reads the file as libjpeg asks for it; TurboJPEG's side reads it whole
// into a buffer kept across iterations, as the import's floor does), the whole picture
// decoded into blue-green-red-x rows of the same stride, and either a fresh pixel block per
// decode (allocated outside the measure, its first-touch page faults inside it, as for a new
// bitmap) or one block made and touched once and decoded into again.
enum class Target { Fresh, Reused };

void ReportMegapixels(benchmark::State& state)
{
    state.counters["megapixels/s"] =
        benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void DecodeWithProgram(benchmark::State& state, int box, Target target)
{
    const Photo& photo = TwelveMegapixelPhoto();
    std::unique_ptr<CDibBitmap> kept;
    for (auto _ : state) {
        CJpegDecoder decoder;
        if (box > 0)
            decoder.SetDecodeBox(box, box);
        if (!decoder.Open(photo.path.c_str())) {
            state.SkipWithError("open failed");
            break;
        }
        int32_t w = 0, h = 0;
        decoder.GetDecodeSize(&w, &h);
        // The caller's bitmap is made outside the measurement, as TurboJPEG's output buffer.
        state.PauseTiming();
        // The platform keeps the last two large pixel blocks freed for the next bitmaps: for a
        // fresh block, as a first picture gets, two bitmaps made first take them.
        std::unique_ptr<CDibBitmap> holders[2];
        if (target == Target::Fresh)
            for (auto& holder : holders) {
                holder = std::make_unique<CDibBitmap>(w, h, false);
                holder->Create();
            }
        if (target == Target::Fresh || !kept) {
            kept = std::make_unique<CDibBitmap>(w, h, false);
            kept->Create();
            if (target == Target::Reused)
                std::memset(kept->GetBits(), 0, size_t(kept->GetAllocWidth()) * 4 * size_t(h));
        }
        state.ResumeTiming();
        if (!decoder.Decode(kept.get(), false, nullptr)) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(kept->GetRow(h - 1));
        state.PauseTiming();
        if (target == Target::Fresh) {
            kept.reset();
            for (auto& holder : holders)
                holder.reset();
        }
        state.ResumeTiming();
    }
    ReportMegapixels(state);
}

void DecodeWithTurbo(benchmark::State& state, Target target)
{
    const Photo& photo = TwelveMegapixelPhoto();
    // The stride of the program's bitmap of this width (CDibBitmap::Create).
    const size_t pitch = size_t((kWidth / 32 + 1) * 32) * 4;
    const size_t size = pitch * kHeight;
    tjhandle tj = tjInitDecompress();
    std::vector<unsigned char> bytes;
    unsigned char* kept = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        if (target == Target::Fresh || !kept) {
            std::free(kept);
            kept = static_cast<unsigned char*>(std::calloc(size, 1));
            if (target == Target::Reused)
                std::memset(kept, 0, size);
        }
        state.ResumeTiming();
        std::FILE* in = std::fopen(photo.path.c_str(), "rb");
        if (!in) {
            state.SkipWithError("open failed");
            break;
        }
        bytes.resize(photo.bytes.size());
        const bool read = std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
        std::fclose(in);
        if (!read || tjDecompress2(tj, bytes.data(), bytes.size(), kept, kWidth, int(pitch), kHeight, TJPF_BGRX, 0) != 0) {
            state.SkipWithError("tjDecompress2 failed");
            break;
        }
        benchmark::DoNotOptimize(kept);
        state.PauseTiming();
        if (target == Target::Fresh) {
            std::free(kept);
            kept = nullptr;
        }
        state.ResumeTiming();
    }
    std::free(kept);
    tjDestroy(tj);
    ReportMegapixels(state);
}

// A first picture: a fresh pixel block on both sides.
void BM_JpegDecoderFull(benchmark::State& state)
{
    DecodeWithProgram(state, 0, Target::Fresh);
}
BENCHMARK(BM_JpegDecoderFull)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TurboJpegDecompressFreshBuffer(benchmark::State& state)
{
    DecodeWithTurbo(state, Target::Fresh);
}
BENCHMARK(BM_TurboJpegDecompressFreshBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

// A picture after another of the same size: one pixel block used again on both sides.
void BM_JpegDecoderFullReusedBitmap(benchmark::State& state)
{
    DecodeWithProgram(state, 0, Target::Reused);
}
BENCHMARK(BM_JpegDecoderFullReusedBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TurboJpegDecompressReusedBuffer(benchmark::State& state)
{
    DecodeWithTurbo(state, Target::Reused);
}
BENCHMARK(BM_TurboJpegDecompressReusedBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program alone, scaled for a 1024-pixel box (TurboJPEG's tjbench has no such box).
void BM_JpegDecoderScaledFor1024Box(benchmark::State& state)
{
    DecodeWithProgram(state, 1024, Target::Fresh);
}
BENCHMARK(BM_JpegDecoderScaledFor1024Box)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
