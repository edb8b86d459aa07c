// The import's hot path: one 12-megapixel JPEG into a 128-pixel box through the load-and-fit
// job, from the embedded Exif thumbnail and by libjpeg-turbo's scaled decoding, beside a full
// decode plus resize of the same file. The two files are made at start (from a sample photo,
// enlarged) and left in the temporary folder for bench/vipsthumbnail.sh.
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/CImageLoadJob.h"
#include "imaging/CImageLoader.h"
#include "imaging/ImageInfo.h"
#include "ui/CBitmapPixelReader.h"
#include "ui/CDibBitmap.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Two JPEGs with the same compressed picture are prepared first, one of them with a small Exif
// preview spliced in. The job benchmarks share one runner that also checks which route the job
// took, while the third benchmark does the decode and the scaling as separate steps. The files
// must exist before any benchmark runs, so the entry point writes them before it starts the
// library.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
// A 4:3 picture fits this box at 128 x 96, so the 160 x 120 preview is still larger than the
// result.
constexpr int kBox = 128;

std::filesystem::path Folder()
{
    return std::filesystem::temp_directory_path() / "tovix-loadjob-bench";
}

std::string PlainPath() { return (Folder() / "photo-12mp.jpg").string(); }
std::string ThumbnailPath() { return (Folder() / "photo-12mp-thumb.jpg").string(); }

std::vector<unsigned char> Compress(tjhandle tj, const std::vector<unsigned char>& rgb, int w, int h, int quality)
{
    // With a null pointer and size 0 the library allocates the output itself. It must go back
    // through tjFree, so the bytes are copied into a vector first.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, quality, 0) != 0)
        throw std::runtime_error("compression failed");
    std::vector<unsigned char> bytes(out, out + size);
    tjFree(out);
    return bytes;
}

void Put16(std::vector<unsigned char>& b, unsigned v)
{
    // High byte first, to match the 'MM' byte order mark of the Exif block: 0x0112 becomes 01 12.
    // Bits above the sixteenth are dropped.
    b.push_back((unsigned char)(v >> 8));
    b.push_back((unsigned char)v);
}

void Put32(std::vector<unsigned char>& b, unsigned v)
{
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}

// An APP1 Exif segment with orientation 1 and the thumbnail in IFD1.
std::vector<unsigned char> ExifWithThumbnail(const std::vector<unsigned char>& thumbnail)
{
    // Offsets count from this first byte. The header takes 8 bytes, so IFD0 starts at 8. It needs
    // 2 for its count, 12 for one entry and 4 for the link, which puts IFD1 at 26. IFD1 with two
    // entries takes 2 + 24 + 4 = 30, so the thumbnail starts at 56. Adding an entry shifts the
    // later offsets.
    std::vector<unsigned char> tiff = {'M', 'M', 0, 42};
    Put32(tiff, 8);
    Put16(tiff, 1);                         // IFD0: orientation
    // A 16-bit value sits in the first half of the four-byte value field, so the 1 is followed by
    // two bytes of padding.
    Put16(tiff, 0x0112); Put16(tiff, 3); Put32(tiff, 1); Put16(tiff, 1); Put16(tiff, 0);
    Put32(tiff, 26);                        // IFD1
    Put16(tiff, 2);
    // This pair of entries gives the thumbnail's offset and then its length in bytes.
    Put16(tiff, 0x0201); Put16(tiff, 4); Put32(tiff, 1); Put32(tiff, 56);
    Put16(tiff, 0x0202); Put16(tiff, 4); Put32(tiff, 1); Put32(tiff, unsigned(thumbnail.size()));
    // A zero link ends the chain of directories.
    Put32(tiff, 0);
    tiff.insert(tiff.end(), thumbnail.begin(), thumbnail.end());
    std::vector<unsigned char> segment = {0xFF, 0xE1};
    // The length counts its own 2 bytes and the 6 of the Exif signature, but not the marker. It
    // has to fit 16 bits, which leaves at most 65,527 bytes for the block and 65,471 for the
    // thumbnail.
    Put16(segment, unsigned(tiff.size() + 8));
    const char exif[6] = {'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), exif, exif + 6);
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    return segment;
}

void MakeFiles()
{
    std::ifstream in(TOVIX_TESTDATA_DIR "/photos/gps/DSCN0010.jpg", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. A file that
    // cannot be opened gives an empty vector, which the check below turns into an exception.
    const std::vector<unsigned char> sample((std::istreambuf_iterator<char>(in)), {});
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, subsampling = 0, colourspace = 0;
    if (sample.empty() || tjDecompressHeader3(tj, sample.data(), sample.size(), &w, &h, &subsampling, &colourspace))
        throw std::runtime_error("sample photo missing");
    std::vector<unsigned char> small(size_t(w) * h * 3);
    tjDecompress2(tj, sample.data(), sample.size(), small.data(), w, 0, h, TJPF_RGB, 0);
    tjDestroy(tj);
    // Nearest-neighbour enlargement keeps the photo's detail per block.
    std::vector<unsigned char> large(size_t(kWidth) * kHeight * 3);
    // Multiplying before dividing keeps the integer mapping exact and inside the source: with a
    // source 640 wide, x = 3999 reads column 3999 * 640 / 4000 = 639. Dividing first would always
    // give column 0.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                large[(size_t(y) * kWidth + x) * 3 + c] =
                    small[(size_t(y * h / kHeight) * w + size_t(x * w / kWidth)) * 3 + c];
    // Sampled from the same source at the same 4:3 shape, so the preview shows what the large
    // picture shows.
    std::vector<unsigned char> thumb(160 * 120 * 3);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            for (int c = 0; c < 3; ++c)
                thumb[(size_t(y) * 160 + x) * 3 + c] = small[(size_t(y * h / 120) * w + size_t(x * w / 160)) * 3 + c];

    tjhandle encoder = tjInitCompress();
    const std::vector<unsigned char> photo = Compress(encoder, large, kWidth, kHeight, 90);
    const std::vector<unsigned char> thumbnail = Compress(encoder, thumb, 160, 120, 90);
    tjDestroy(encoder);

    std::filesystem::create_directories(Folder());
    // The temporary stream closes at the end of the statement, so the file is flushed before
    // anything reads it.
    std::ofstream(PlainPath(), std::ios::binary).write(reinterpret_cast<const char*>(photo.data()),
                                                       std::streamsize(photo.size()));
    // The first two bytes are the JPEG start marker. The Exif segment goes straight after it, and
    // the rest of the photo follows unchanged.
    std::vector<unsigned char> withThumb(photo.begin(), photo.begin() + 2);
    const std::vector<unsigned char> app1 = ExifWithThumbnail(thumbnail);
    withThumb.insert(withThumb.end(), app1.begin(), app1.end());
    withThumb.insert(withThumb.end(), photo.begin() + 2, photo.end());
    std::ofstream(ThumbnailPath(), std::ios::binary).write(reinterpret_cast<const char*>(withThumb.data()),
                                                           std::streamsize(withThumb.size()));
}

void RunJob(benchmark::State& state, const std::string& path, bool expectThumbnail)
{
    CFileTypeRegistry registry("", nullptr, 0);
    std::unique_ptr<ImageInfo, void (*)(ImageInfo*)> info(NewImageInfo(), [](ImageInfo* i) { std::free(i); });
    for (auto _ : state) {
        // A new job for each pass keeps fitted pixels of an earlier pass from deciding the path
        // check. Its construction is part of the measured time.
        CImageLoadJob job(&registry, kBox, kBox, new CStringObject(path.c_str()), 90);
        int32_t mode = 0, w = 0, h = 0, size = 0;
        std::unique_ptr<uint8_t[]> result(job.Run(&mode, &w, &h, &size, info.get(), false, nullptr, 0, nullptr));
        // Only a decode of the file keeps the fitted pixels: that tells the paths apart.
        const bool fromThumbnail = job.GetFittedPixels(nullptr) == nullptr;
        // Without this check a job that silently took the other route would report its time under
        // the wrong name.
        if (!result || fromThumbnail != expectThumbnail) {
            state.SkipWithError("load-and-fit failed or took the other path");
            return;
        }
        benchmark::DoNotOptimize(result.get());
    }
}

void BM_LoadJobEmbeddedThumbnail(benchmark::State& state) { RunJob(state, ThumbnailPath(), true); }
void BM_LoadJobScaledDecode(benchmark::State& state) { RunJob(state, PlainPath(), false); }

// What the job would cost without either: decode all 12 megapixels, then scale to the box.
void BM_FullDecodeAndResize(benchmark::State& state)
{
    CFileTypeRegistry registry("", nullptr, 0);
    for (auto _ : state) {
        CImageLoader loader(&registry);
        int32_t w = 0, h = 0;
        // Open fills in the width and height that size the bitmap below, so it has to succeed
        // first.
        if (!loader.CreateDecoder(1) || !loader.Open(PlainPath().c_str(), &w, &h)) {
            state.SkipWithError("open failed");
            return;
        }
        CDibBitmap bitmap(w, h, false);
        if (!bitmap.Create() || !loader.Decode(&bitmap, false, nullptr)) {
            state.SkipWithError("decode failed");
            return;
        }
        bitmap.UpdateHandle();
        int32_t fitW = 0, fitH = 0;
        // The fitted size goes into both the scale record and the target bitmap, so the two agree.
        CImageLoadJob::FitInto(w, h, kBox, kBox, &fitW, &fitH);
        CBitmapPixelReader reader(BitmapScaleRecord{w, h, 0, 0, fitW, fitH});
        CDibBitmap target(fitW, fitH, false);
        target.Create();
        std::unique_ptr<uint8_t[]> scaled(reader.ReadScaled(&bitmap, &target, false));
        benchmark::DoNotOptimize(scaled.get());
    }
}

BENCHMARK(BM_LoadJobEmbeddedThumbnail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJobScaledDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullDecodeAndResize)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // An exception here is not caught and ends the program before any benchmark runs.
    MakeFiles();
    std::printf("files: %s %s\n", PlainPath().c_str(), ThumbnailPath().c_str());
    benchmark::Initialize(&argc, argv);
    // A mistyped option ends the run with status 1 instead of being ignored.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
