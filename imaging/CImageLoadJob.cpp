#include "imaging/CImageLoadJob.h"

#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/CImageAdjuster.h"
#include "imaging/CImageLoader.h"
#include "imaging/CImageRecord.h"
#include "imaging/CJpegWriter.h"
#include "imaging/ImageAdjustments.h"
#include "imaging/ImageInfo.h"
#include "ui/BitmapHelpers.h"
#include "ui/CBitmapPixelReader.h"
#include "ui/CDibBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

constexpr int32_t kRawBelow = 16;        // a side under this is stored as raw rows
constexpr int32_t kThumbnailBox = 128;

using InfoPtr = ImageInfoPtr;

// A picture scaled into a new bitmap of the fitted size, with the reader that drew it and
// its 32-bit copy of the result.
struct Fitted
{
    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<CBitmapPixelReader> reader;
    std::unique_ptr<CDibBitmap> target;
    std::unique_ptr<uint8_t[]> pixels;

    // A side that would fit to nothing keeps one pixel. Without `keepPixels` only the target
    // is drawn (a caller that encodes it needs no 32-bit copy of it). pool: threads that draw
    // bands of the target beside this one.
    bool Scale(CDibBitmap& source, int32_t sourceW, int32_t sourceH, int32_t fitW, int32_t fitH,
               bool keepPixels = true, CWorkerPool* pool = nullptr)
    {
        width = std::max(fitW, 1);
        height = std::max(fitH, 1);
        target = std::make_unique<CDibBitmap>(width, height, false);
        if (!target->Create())
            return false;
        if (!keepPixels) {
            StretchBitmapToBitmap(nullptr, source.GetHandle(), target->GetHandle(), 0, 0, width, height, 0, 0,
                                  sourceW, sourceH);
            return true;
        }
        reader = std::make_unique<CBitmapPixelReader>(BitmapScaleRecord{sourceW, sourceH, 0, 0, width, height});
        pixels.reset(reader->ReadScaled(&source, target.get(), false, pool));
        return pixels != nullptr;
    }

    // The target as a JPEG stream (delete[]); null unless it has bytes.
    uint8_t* Encode(int32_t quality, bool swapRedBlue, int32_t* length)
    {
        CJpegWriter writer(".jpg", quality, nullptr, false);
        writer.SetSize(width, height);
        writer.SetSource(target.get());
        writer.SetBottomUp(0);
        writer.SetSwapRedBlue(swapRedBlue ? 1 : 0);
        uint8_t* stream = writer.EncodeToMemory(length);
        if (stream != nullptr && *length <= 0) {
            delete[] stream;
            stream = nullptr;
        }
        return stream;
    }
};

} // namespace

CImageLoadJob::CImageLoadJob(CFileTypeRegistry* fileTypes, int32_t boxW, int32_t boxH, CStringObject* name,
                             int32_t jpegQuality)
    : boxWidth(boxW), boxHeight(boxH),
      quality(boxW == kThumbnailBox && boxH == kThumbnailBox ? 90 : jpegQuality), fileName(name),
      registry(fileTypes)
{
}

CImageLoadJob::~CImageLoadJob()
{
    delete fileName;
    delete[] fittedPixels;
}

void CImageLoadJob::SetXmpAssignments(CXmpIptcAssignmentTable* assignments) { xmpAssignments = assignments; }

bool CImageLoadJob::GetSourceSize(int32_t* width, int32_t* height)
{
    if (width != nullptr)
        *width = sourceWidth;
    if (height != nullptr)
        *height = sourceHeight;
    return true;
}

uint8_t* CImageLoadJob::GetFittedPixels(int32_t* size)
{
    if (size != nullptr)
        *size = fittedPixels != nullptr ? fittedPixelsSize : 0;
    return fittedPixels;
}

int32_t CImageLoadJob::GetRotation() { return rotationCode; }

void CImageLoadJob::FitInto(int32_t width, int32_t height, int32_t boxW, int32_t boxH, int32_t* outWidth,
                            int32_t* outHeight)
{
    int32_t w = boxW, h = boxH;
    CDibBitmap(width, height, false).FitSizeInto(&w, &h);
    if (outWidth != nullptr)
        *outWidth = w;
    if (outHeight != nullptr)
        *outHeight = h;
}

bool CImageLoadJob::DecoderTurnsPicture() const
{
    // Camera raw plug-ins deliver the picture already turned as its orientation says.
    const ImageFileTypeEntry* entry = registry != nullptr && fileName != nullptr && fileName->CStr() != nullptr
                                          ? registry->FindEntry(fileName->CStr())
                                          : nullptr;
    return entry != nullptr && entry->plugin != 0;
}

bool CImageLoadJob::SameShape(int32_t width, int32_t height, int32_t otherWidth, int32_t otherHeight)
{
    if (width < 1 || height < 1 || otherWidth < 1 || otherHeight < 1)
        return false;
    // Aspect ratios a / b and c / d within 2 %: |a d - b c| <= 0.02 b c.
    const double left = double(width) * double(otherHeight);
    const double right = double(height) * double(otherWidth);
    return std::abs(left - right) <= 0.02 * right;
}

int32_t CImageLoadJob::RotationForOrientation(int32_t orientation)
{
    // The mirrored orientations (2, 4, 5, 7) are mirrored left to right in the picture the job
    // returns (MirrorsForOrientation); what remains is a quarter-turn code like the others.
    switch (orientation) {
    case 6: return 1;
    case 7: return 1;
    case 3: return 2;
    case 4: return 2;
    case 8: return 3;
    case 5: return 3;
    default: return 0;
    }
}

bool CImageLoadJob::MirrorsForOrientation(int32_t orientation)
{
    return orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7;
}

void CImageLoadJob::MirrorRows(uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel)
{
    if (pixels == nullptr || width < 2 || height < 1 || bytesPerPixel < 1)
        return;
    const size_t stride = size_t(width) * size_t(bytesPerPixel);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + size_t(y) * stride;
        for (int32_t left = 0, right = width - 1; left < right; ++left, --right)
            std::swap_ranges(row + size_t(left) * bytesPerPixel, row + size_t(left + 1) * bytesPerPixel,
                             row + size_t(right) * bytesPerPixel);
    }
}

uint8_t* CImageLoadJob::FromThumbnail(const ImageInfo& record, int32_t* outWidth, int32_t* outHeight, int32_t* size)
{
    CImageRecord scratch;
    DecodeBlob(&scratch, record.ThumbnailData, record.ThumbnailSize, 0, 0, 0);
    std::unique_ptr<uint8_t[]> pixels(scratch.pixels);
    int32_t w = 0, h = 0;
    GetSize(&w, &h);
    // A damaged or cut thumbnail is no picture of the file: decode the file instead.
    if (!pixels || !LastDecodeComplete() || w < 1 || h < 1)
        return nullptr;
    const bool sourceUpright = sourceWidth < sourceHeight;
    const bool thumbUpright = w < h;
    const int32_t orientation = record.orientation;
    int32_t code = RotationForOrientation(orientation);
    if (sourceUpright == thumbUpright && MirrorsForOrientation(orientation))
        MirrorRows(pixels.get(), w, h, 3);
    if (sourceUpright != thumbUpright) {
        // A thumbnail of the other shape belongs to the picture only when the orientation
        // explains it; it is turned to the picture's shape.
        if (orientation == 1 || orientation == 0)
            return nullptr;
        int turns = 0;
        if (orientation == 3 || orientation == 4)
            turns = 2;
        else if (orientation == 5 || orientation == 6)
            turns = 1;
        else if (orientation == 7 || orientation == 8)
            turns = 3;
        if (turns != 0) {
            std::unique_ptr<uint8_t[]> turned(new (std::nothrow) uint8_t[size_t(w) * size_t(h) * 4]());
            if (!turned)
                return nullptr;
            if (turns == 2) {
                MirrorPixels(pixels.get(), turned.get(), 3, w, h, false);
            } else {
                RotatePixelsQuarter(pixels.get(), turned.get(), 3, w, h, h, w, turns, false);
                std::swap(w, h);
            }
            pixels = std::move(turned);
        }
        // The turned thumbnail already shows the picture as the orientation asks.
        code = 0;
    }
    // A thumbnail of another shape than the picture (cropped, with bars, or stale) would be
    // stored with the wrong shape: within 2 % of the picture's aspect ratio it serves.
    if (!SameShape(w, h, sourceWidth, sourceHeight))
        return nullptr;
    // Too small a thumbnail would give a smaller picture than the file can: decode the file.
    if (w < boxWidth && h < boxHeight)
        return nullptr;

    CDibBitmap bitmap(w, h, false);
    if (!bitmap.Create() || !bitmap.SetPixelsRGB(pixels.get(), 3))
        return nullptr;
    bitmap.UpdateHandle();
    int32_t fitW = 0, fitH = 0;
    FitInto(w, h, boxWidth, boxHeight, &fitW, &fitH);
    Fitted fitted;
    if (!fitted.Scale(bitmap, w, h, fitW, fitH, false))
        return nullptr;
    // The thumbnail's bytes went in as R, G, B and lie in the bitmap as B, G, R.
    int32_t length = 0;
    uint8_t* result = fitted.Encode(quality, true, &length);
    if (result == nullptr)
        return nullptr;
    *outWidth = fitted.width;
    *outHeight = fitted.height;
    *size = length;
    rotationCode = code;
    return result;
}

uint8_t* CImageLoadJob::Run(int32_t* mode, int32_t* outWidth, int32_t* outHeight, int32_t* size, ImageInfo* info,
                            bool dropPixels, const ColorTransformSpec* colour, int32_t rotation,
                            const ImageAdjustments* adjustments)
{
    int32_t ignoredW = 0, ignoredH = 0, ignoredSize = 0, ignoredMode = 0;
    if (outWidth == nullptr)
        outWidth = &ignoredW;
    if (outHeight == nullptr)
        outHeight = &ignoredH;
    if (size == nullptr)
        size = &ignoredSize;
    if (mode == nullptr)
        mode = &ignoredMode;
    *size = 0;
    rotationCode = 0;
    if (fileName == nullptr || fileName->CStr() == nullptr || registry == nullptr)
        return nullptr;
    sourceWidth = sourceHeight = 0;
    const int32_t type = registry->TypeForFileName(fileName->CStr());
    if (type == 0)
        return nullptr;

    CImageLoader loader(registry);
    loader.SetXmpAssignments(xmpAssignments);
    if (!loader.CreateDecoder(type))
        return nullptr;
    // Let the decoder deliver a smaller picture that still covers the box in either turn.
    const int32_t cover = std::max(boxWidth, boxHeight);
    loader.SetDecodeBox(cover, cover);
    loader.SetDecodePixelLimit(decodePixelLimit);
    loader.SetWorkerPool(workers);
    if (!loader.Open(fileName->CStr(), &sourceWidth, &sourceHeight))
        return nullptr;
    int32_t fitW = 0, fitH = 0;
    FitInto(sourceWidth, sourceHeight, boxWidth, boxHeight, &fitW, &fitH);
    *outWidth = fitW;
    *outHeight = fitH;

    // The record gives the orientation on every path; the caller gets a copy when it asks.
    InfoPtr record = loader.ReadImageInfo(std::string_view(fileName->CStr() ? fileName->CStr() : ""));
    int32_t orientation = 0;
    if (record) {
        orientation = record->orientation;
        if (info != nullptr) {
            std::memcpy(static_cast<void*>(info), record.get(), sizeof(ImageInfo));
            info->ThumbnailData = nullptr;
            info->ThumbnailSize = 0;
            info->IccProfileData = nullptr;
            info->IccProfileSize = 0;
        }
        // The embedded thumbnail serves only a plain thumbnail request: a caller's rotation or
        // adjustments ask for the picture itself.
        if (info != nullptr && record->ThumbnailData != nullptr && record->ThumbnailSize > 0 &&
            boxWidth == kThumbnailBox && boxHeight == kThumbnailBox && rotation == 0 && adjustments == nullptr) {
            if (uint8_t* result = FromThumbnail(*record, outWidth, outHeight, size))
                return result;
            *outWidth = fitW;
            *outHeight = fitH;
        }
    }

    // Decode the file (at the decoder's reduced size where it has one).
    rotationCode = 0;
    int32_t decodeW = sourceWidth, decodeH = sourceHeight;
    loader.GetDecodeSize(&decodeW, &decodeH);
    if (decodeW < 1 || decodeH < 1) {
        decodeW = sourceWidth;
        decodeH = sourceHeight;
    }
    CDibBitmap bitmap(decodeW, decodeH, false);
    if (!bitmap.Create() || !loader.Decode(&bitmap, false, colour))
        return nullptr;
    bitmap.UpdateHandle();

    if (adjustments != nullptr && bitmap.GetBits() != nullptr) {
        const size_t count = size_t(decodeW) * size_t(decodeH);
        std::unique_ptr<uint32_t[]> work(new (std::nothrow) uint32_t[count]);
        std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[count * 4]());
        if (!work || !packed)
            return nullptr;
        CImageAdjuster adjuster(4);
        adjuster.ApplyAdjustments(bitmap.GetBits(), work.get(), decodeW, decodeH, bitmap.GetAllocWidth(),
                                  adjustments, false);
        adjuster.PackTo24(packed.get(), work.get(), decodeW, decodeH, 4, true);
        bitmap.SetPixelsRGB(packed.get(), 4);
        bitmap.UpdateHandle();
    }

    if (rotation != 0) {
        if (bitmap.Rotate(rotation) && (rotation == 1 || rotation == 3)) {
            std::swap(decodeW, decodeH);
            std::swap(fitW, fitH);
        }
    } else if (!DecoderTurnsPicture()) {
        rotationCode = RotationForOrientation(orientation);
        if (MirrorsForOrientation(orientation)) {
            MirrorRows(bitmap.GetBits(), decodeW, decodeH, 4);
            bitmap.UpdateHandle();
        }
    }

    Fitted fitted;
    if (!fitted.Scale(bitmap, decodeW, decodeH, fitW, fitH, true, workers))
        return nullptr;
    *outWidth = fitted.width;
    *outHeight = fitted.height;

    uint8_t* result = nullptr;
    int32_t length = 0;
    if (fitted.width < kRawBelow || fitted.height < kRawBelow) {
        *mode = 1;
        result = fitted.reader->To24Bit(fitted.pixels.get(), &length, false);
        if (result != nullptr && length <= 0) {
            delete[] result;
            result = nullptr;
        }
    } else {
        *mode = 0;
        // Decoders fill bitmaps with R, G, B from the top row down: bytes and rows stay.
        result = fitted.Encode(quality, false, &length);
    }
    if (result == nullptr)
        return nullptr;
    *size = length;

    delete[] fittedPixels;
    fittedPixels = nullptr;
    fittedPixelsSize = 0;
    if (!dropPixels) {
        int32_t keptSize = 0;
        fittedPixels = fitted.reader->To24Bit(fitted.pixels.get(), &keptSize, false);
        fittedPixelsSize = fittedPixels != nullptr ? keptSize : 0;
    }
    return result;
}

uint8_t* CImageLoadJob::GetEmbeddedIccProfile(int32_t* size)
{
    if (size != nullptr)
        *size = 0;
    if (fileName == nullptr || fileName->CStr() == nullptr || registry == nullptr)
        return nullptr;
    const int32_t type = registry->TypeForFileName(fileName->CStr());
    if (type == 0)
        return nullptr;
    CImageLoader loader(registry);
    loader.SetXmpAssignments(xmpAssignments);
    loader.SetInformationOnly();
    int32_t w = 0, h = 0;
    if (!loader.CreateDecoder(type) || !loader.Open(fileName->CStr(), &w, &h))
        return nullptr;
    InfoPtr record = loader.ReadImageInfo(std::string_view(fileName->CStr() ? fileName->CStr() : ""));
    if (!record || record->IccProfileData == nullptr || record->IccProfileSize <= 0)
        return nullptr;
    auto* copy = new (std::nothrow) uint8_t[size_t(record->IccProfileSize)];
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, record->IccProfileData, size_t(record->IccProfileSize));
    if (size != nullptr)
        *size = record->IccProfileSize;
    return copy;
}
