// JPEG decoding of a 12-megapixel photo: the program's decoder (full and scaled for a
// 1024-pixel box) beside libjpeg-turbo's own TurboJPEG decompression of the same bytes, as its
// tjbench measures it, into a buffer used again and into a fresh one. The photo is made at
// start from a sample photo, scaled up and encoded.
#include "imaging/CJpegDecoder.h"
#include "ui/CDibBitmap.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdio>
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

void DecodeWithProgram(benchmark::State& state, int box)
{
    const Photo& photo = TwelveMegapixelPhoto();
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
        auto sink = std::make_unique<CDibBitmap>(w, h, false);
        sink->Create();
        state.ResumeTiming();
        if (!decoder.Decode(sink.get(), false, nullptr)) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(sink->GetRow(h - 1));
        state.PauseTiming();
        sink.reset();
        state.ResumeTiming();
    }
    state.counters["megapixels/s"] =
        benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_JpegDecoderFull(benchmark::State& state)
{
    DecodeWithProgram(state, 0);
}
BENCHMARK(BM_JpegDecoderFull)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TurboJpegDecompress(benchmark::State& state)
{
    const Photo& photo = TwelveMegapixelPhoto();
    std::vector<unsigned char> out(size_t(kWidth) * kHeight * 3);
    tjhandle tj = tjInitDecompress();
    for (auto _ : state) {
        if (tjDecompress2(tj, photo.bytes.data(), photo.bytes.size(), out.data(), kWidth, 0, kHeight,
                          TJPF_RGB, 0) != 0) {
            state.SkipWithError("tjDecompress2 failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(tj);
    state.counters["megapixels/s"] =
        benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TurboJpegDecompress)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program's peer for a first picture: TurboJPEG into a fresh buffer of the program's pixel
// layout (blue, green, red, x; 48 MB), allocated before and freed after each measured decode,
// so that its first-touch page faults are in the measure, as they are for a fresh bitmap.
void BM_TurboJpegDecompressFreshBuffer(benchmark::State& state)
{
    const Photo& photo = TwelveMegapixelPhoto();
    tjhandle tj = tjInitDecompress();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<unsigned char[]> out(new unsigned char[size_t(kWidth) * kHeight * 4]);
        state.ResumeTiming();
        if (tjDecompress2(tj, photo.bytes.data(), photo.bytes.size(), out.get(), kWidth, 0, kHeight,
                          TJPF_BGRX, 0) != 0) {
            state.SkipWithError("tjDecompress2 failed");
            break;
        }
        benchmark::DoNotOptimize(out.get());
        state.PauseTiming();
        out.reset();
        state.ResumeTiming();
    }
    tjDestroy(tj);
    state.counters["megapixels/s"] =
        benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TurboJpegDecompressFreshBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegDecoderScaledFor1024Box(benchmark::State& state)
{
    DecodeWithProgram(state, 1024);
}
BENCHMARK(BM_JpegDecoderScaledFor1024Box)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
