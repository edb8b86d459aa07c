#include "imaging/CJpegBlobDecoder.h"

#include "imaging/CImageRecord.h"
#include "ui/CDibBitmap.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "imaging/JpegDecodeLimits.h"
#include "imaging/JpegErrorExit.h"

namespace {
constexpr int64_t kMaxPixels = 25'000'000;
}

CJpegBlobDecoder::CJpegBlobDecoder() = default;

CJpegBlobDecoder::~CJpegBlobDecoder()
{
    lastWidth = lastHeight = 0;
}

void CJpegBlobDecoder::GetSize(int32_t* width, int32_t* height)
{
    if (width != nullptr)
        *width = lastWidth;
    if (height != nullptr)
        *height = lastHeight;
}

uint8_t* CJpegBlobDecoder::DecodeBlob(CImageRecord* record, const uint8_t* data, int32_t size, int32_t width,
                                      int32_t height, int32_t mode)
{
    if (record == nullptr)
        return nullptr;
    lastComplete = false;
    if (data == nullptr || size <= 0)
        return record->pixels;
    if (mode == 0) {
        lastComplete = DecodeJpeg(record, data, size, width, height);
    } else if (mode == 1) {
        if (record->pixels != nullptr && width > 0 && height > 0 &&
            int64_t(size) == int64_t(width) * 3 * int64_t(height))
            std::memcpy(record->pixels, data, size_t(size));
    }
    return record->pixels;
}

bool CJpegBlobDecoder::DecodeJpeg(CImageRecord* record, const uint8_t* data, int32_t size, int32_t givenWidth,
                                  int32_t givenHeight)
{
    jpeg_decompress_struct info{};
    JpegErrorExit errors{};
    JpegDecodeLimits limits;
    info.err = errors.Install();
    if (setjmp(errors.jump)) {
        // Rows already written stay; the rest of the buffer keeps what it held.
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    limits.Install(info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    lastWidth = int32_t(info.image_width);
    lastHeight = int32_t(info.image_height);
    // Colour and grey streams both come out as R, G, B; other colour spaces are not stored
    // by the program and are left undecoded.
    const bool convertible = info.num_components == 3 || info.num_components == 1;
    info.out_color_space = JCS_RGB;
    // A damaged header may claim any size: stored pictures are far below this bound.
    if (int64_t(lastWidth) * lastHeight > kMaxPixels || !JpegDecodeLimits::WithinMemoryLimit(info)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const size_t rowBytes = size_t(lastWidth) * 3;
    const size_t needed = rowBytes * size_t(lastHeight);
    if (record->pixels == nullptr) {
        record->pixels = new (std::nothrow) uint8_t[needed / 3 * 4]();
    } else if (givenWidth <= 0 || givenHeight <= 0 || needed > size_t(givenWidth) * size_t(givenHeight) * 3) {
        // A buffer sized for another picture would be overrun.
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (record->pixels == nullptr || !convertible) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * JDIMENSION(info.output_components), 1);
    uint8_t* target = record->pixels;
    while (info.output_scanline < info.output_height) {
        if (jpeg_read_scanlines(&info, row, 1) != 1)
            break;
        std::memcpy(target, row[0], rowBytes);
        target += rowBytes;
    }
    const bool allRows = info.output_scanline == info.output_height;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return allRows && !errors.cutShort;
}

CDibBitmap* CJpegBlobDecoder::DecodeUpright(CImageRecord* record, const uint8_t* data, int32_t size, int32_t width,
                                            int32_t height, int32_t mode)
{
    delete[] record->pixels;
    record->pixels = new uint8_t[std::max<size_t>(size_t(width) * size_t(height) * 4, 5000)]();
    DecodeBlob(record, data, size, width, height, mode);
    auto* bitmap = new CDibBitmap(width, height, true);   // the decoded rows come top row first
    bitmap->Create();
    bitmap->SetPixelsRGB(record->pixels, 3);
    if (record->rotation >= 1 && record->rotation <= 3) {
        const bool swapped = record->rotation != 2;
        const int32_t nw = swapped ? height : width;
        const int32_t nh = swapped ? width : height;
        std::unique_ptr<uint8_t[]> turned(bitmap->RotateOwnPixels(record->pixels, 3, record->rotation, nw, nh, false));
        if (turned) {
            delete bitmap;
            bitmap = new CDibBitmap(nw, nh, true);
            bitmap->Create();
            bitmap->SetPixelsRGB(turned.get(), 3);
        }
    }
    bitmap->UpdateHandle();
    delete[] record->pixels;
    record->pixels = nullptr;
    return bitmap;
}

CDibBitmap* CJpegBlobDecoder::DecodeToBitmap(const uint8_t* data, int32_t size, int32_t width, int32_t height)
{
    if (data == nullptr || size <= 0 || width <= 0 || height <= 0 || int64_t(width) * height > kMaxPixels)
        return nullptr;
    // Made before the jump point: after a jump only objects not changed since setjmp are sure.
    CDibBitmap* const bitmap = new (std::nothrow) CDibBitmap(width, height, true);
    if (bitmap == nullptr)
        return nullptr;
    if (!bitmap->Create() || bitmap->GetBits() == nullptr) {
        delete bitmap;
        return nullptr;
    }
    uint8_t* const bits = bitmap->GetBits();
    const size_t stride = size_t(width) * 4;
    jpeg_decompress_struct info{};
    JpegErrorExit errors{};
    JpegDecodeLimits limits;
    info.err = errors.Install();
    if (setjmp(errors.jump)) {
        // A header that could not be read made no rows: that is not a stream of this kind.
        const bool pastHeader = info.global_state > 201;   // DSTATE_INHEADER
        jpeg_destroy_decompress(&info);
        if (!pastHeader) {
            delete bitmap;
            return nullptr;
        }
        // A damaged picture keeps the rows decoded before the damage (the rest stays black).
        return bitmap;
    }
    jpeg_create_decompress(&info);
    limits.Install(info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !JpegDecodeLimits::WithinMemoryLimit(info) ||
        int32_t(info.image_width) != width ||
        int32_t(info.image_height) != height || (info.num_components != 3 && info.num_components != 1) ||
        (info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_RGB &&
         info.jpeg_color_space != JCS_GRAYSCALE)) {
        jpeg_destroy_decompress(&info);
        delete bitmap;
        return nullptr;
    }
    // libjpeg-turbo writes blue, green, red and a fourth byte, the bitmap's order; the same
    // colour conversion and upsampling as the R, G, B rows of DecodeBlob.
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        // Picture row r is memory row height - 1 - r of the bottom-up bitmap.
        JSAMPROW rows[16];
        const JDIMENSION first = info.output_scanline;
        const JDIMENSION wanted = std::min<JDIMENSION>(16, info.output_height - first);
        for (JDIMENSION k = 0; k < wanted; ++k)
            rows[k] = bits + size_t(height - 1 - int32_t(first + k)) * stride;
        // libjpeg-turbo's fourth byte (255) stays: no reader of a picture's pixels looks at it.
        if (jpeg_read_scanlines(&info, rows, wanted) == 0)
            break;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return bitmap;
}
