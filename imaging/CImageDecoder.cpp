/*
 * Supplies the default behaviour that the format decoders build on: a 32-bit picture of their own
 * filled row by row, size and memory figures, progress, and colour helpers. The figures chain
 * through virtual calls, from GetPixelsRead to GetPixelsHeld to GetDecodeSize to GetSize, so a
 * decoder that overrides one link also changes those that ask it. CreateBitmap needs width and
 * height to be set and must come before StoreRow, which otherwise only counts rows.
 */
#include "imaging/CImageDecoder.h"

#include "core/CForegroundWork.h"
#include "core/CStringObject.h"
#include "imaging/CProgressListener.h"
#include "imaging/ImageInfo.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Atomic because the limit is process-wide: one thread can set it while others check sizes against
// it.
std::atomic<int64_t> pixelLimit{CImageDecoder::kDefaultPixelLimit};
}

void CImageDecoder::SetPixelLimit(int64_t pixels)
{
    pixelLimit.store(pixels > 0 ? pixels : kDefaultPixelLimit);
}

int64_t CImageDecoder::GetPixelLimit()
{
    return pixelLimit.load();
}

bool CImageDecoder::WithinPixelLimit(int64_t w, int64_t h)
{
    // Sides are at most 2^31, so the product fits.
    const int64_t limit = pixelLimit.load();
    // The sides are tested before they are multiplied, and && stops at the first failure, so no
    // product is formed from sides that are too large. The limit itself is allowed: 20000 x 10000
    // is exactly 200,000,000 and passes the default, 20001 x 10000 does not.
    if (w >= 1 && h >= 1 && w <= INT32_MAX && h <= INT32_MAX && w * h <= limit)
        return true;
    // A refused picture is told with its reason: the size it declares and the limit.
    if (w >= 1 && h >= 1)
        std::fprintf(stderr, "tovix: picture too large: %lld x %lld is over the %.6g-megapixel limit\n",
                     static_cast<long long>(w), static_cast<long long>(h), double(limit) / 1e6);
    return false;
}

CImageDecoder::~CImageDecoder() = default;

uint8_t* CImageDecoder::GetPixels()
{
    return pixels.empty() ? nullptr : pixels.data();
}

uint8_t* CImageDecoder::GetRow(int32_t row)
{
    if (pixels.empty() || row < 0 || row >= height)
        return nullptr;
    // Widened to size_t before multiplying, so that large pictures do not overflow an int. Rows
    // have no padding: row 2 of a picture 100 pixels wide starts at byte 800.
    return pixels.data() + size_t(row) * size_t(width) * 4;
}

bool CImageDecoder::GetSize(int32_t*, int32_t*)
{
    return false;
}

bool CImageDecoder::StoreRow(const uint8_t* source, int32_t bytesPerPixel)
{
    // Null before CreateBitmap and after the last row. Such a row, or a null source, is dropped
    // but still counted, so that later rows keep their places.
    uint8_t* target = GetRow(rowCounter);
    if (target != nullptr && source != nullptr) {
        for (int32_t x = 0; x < width; ++x) {
            target[0] = source[0];
            target[1] = source[1];
            target[2] = source[2];
            target[3] = 0;
            target += 4;
            source += bytesPerPixel;
        }
    }
    ++rowCounter;
    return true;
}

// The decoder's own picture is plain memory; there is no separate handle to refresh.
void CImageDecoder::UpdateBitmap() {}

bool CImageDecoder::CreateBitmap()
{
    if (width < 1 || height < 1)
        return false;
    // An existing picture is kept as it is: a second call neither clears rows already stored nor
    // resizes the memory.
    if (pixels.empty()) {
        allocWidth = (width + 4) & ~3;
        bitmapHeight = height;
        pixels.assign(size_t(width) * size_t(height) * 4, 0);
    }
    return true;
}

void* CImageDecoder::GetBitmap()
{
    return GetPixels();
}

void CImageDecoder::SetProgress(CProgressListener* listener)
{
    progress = listener;
}

ImageInfo* CImageDecoder::ReadImageInfo(CStringObject* path)
{
    delete path;
    return nullptr;
}

int32_t CImageDecoder::GetComponentCount()
{
    return componentCount;
}

void CImageDecoder::SetReadXmpSidecar(int32_t flag)
{
    readXmpSidecar = flag;
}

void CImageDecoder::SetXmpAssignments(CXmpIptcAssignmentTable* assignments)
{
    xmpAssignments = assignments;
}

void CImageDecoder::SetDecodeBox(int32_t, int32_t) {}

int64_t CImageDecoder::GetPixelsHeld()
{
    // Starts at 0 x 0 because the base GetSize writes nothing; the result is then 0 and not an
    // undefined value.
    int32_t w = 0, h = 0;
    GetDecodeSize(&w, &h);
    return int64_t(w) * int64_t(h);
}

int64_t CImageDecoder::GetBytesHeld()
{
    int32_t w = 0, h = 0;
    GetDecodeSize(&w, &h);
    // The sink, and a few rows of the picture's width for the decoder's own work.
    return int64_t(w) * int64_t(h) * 4 + int64_t(width) * 16;
}

int64_t CImageDecoder::GetImageDataBytes()
{
    return -1;
}

int64_t CImageDecoder::GetPixelsRead()
{
    return GetPixelsHeld();
}

bool CImageDecoder::GetDecodeSize(int32_t* outWidth, int32_t* outHeight)
{
    return GetSize(outWidth, outHeight);
}

bool CImageDecoder::WriteSize(int32_t* outWidth, int32_t* outHeight) const
{
    if (outWidth)
        *outWidth = width;
    if (outHeight)
        *outHeight = height;
    return true;
}

void CImageDecoder::ReportProgress(int64_t done, int64_t total) const
{
    // Between rows a background decode (an import's reader) lets a view's step go first.
    CForegroundWork::GiveWay();
    // The test of total also guards the division. 50 rows done of 200 report 25.
    if (progress != nullptr && total > 0)
        progress->SetPercent(int32_t(done * 100 / total));
}

// A non-null result is a LittleCMS handle that the caller must release with cmsDeleteTransform;
// the profiles remain the caller's to close.
cmsHTRANSFORM CreateDecoderTransform(const ColorTransformSpec* colour, cmsUInt32Number inputFormat,
                                     cmsUInt32Number outputFormat, cmsUInt32Number flags)
{
    if (colour == nullptr || colour->enabled == 0 || colour->inputProfile == nullptr ||
        colour->outputProfile == nullptr)
        return nullptr;
    return cmsCreateTransform(colour->inputProfile, inputFormat, colour->outputProfile, outputFormat,
                              INTENT_PERCEPTUAL, flags);
}

void TransformRows(cmsHTRANSFORM transform, const std::vector<uint8_t*>& rows, int32_t width)
{
    std::vector<uint8_t> work(size_t(width) * 4);
    for (uint8_t* row : rows) {
        // Seeds the work row, so that bytes the transform does not write, such as an extra fourth
        // channel, come back unchanged when the row is copied back.
        std::memcpy(work.data(), row, work.size());
        cmsDoTransform(transform, row, work.data(), cmsUInt32Number(width));
        std::memcpy(row, work.data(), work.size());
    }
}

void CmykRowToRgb(const uint8_t* cmyk, int32_t sourceStep, uint8_t* rgb, int32_t targetStep,
                  int32_t count, bool inverted)
{
    // Each channel is what remains of white after its ink and the black ink:
    // (255 - ink) x (255 - black) / 255, rounded.
    for (int32_t x = 0; x < count; ++x) {
        // All four samples are read before rgb is written. From here on the values mean "what
        // remains after the ink", which inverted samples already are.
        int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // Adding 127, half the divisor, rounds to nearest. With 200 left after cyan and 100 after
        // black: (20000 + 127) / 255 = 78. The largest case, 255 and 255, gives 255, so the result
        // fits a byte.
        rgb[0] = uint8_t((c * k + 127) / 255);
        rgb[1] = uint8_t((m * k + 127) / 255);
        rgb[2] = uint8_t((y * k + 127) / 255);
        cmyk += sourceStep;
        rgb += targetStep;
    }
}
