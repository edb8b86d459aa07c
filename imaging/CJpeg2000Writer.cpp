/*
 * Saves a bitmap as JP2 by packing its pixels to R, G, B and letting the coder write the file.
 * Metadata boxes are then appended to the finished file, so that step must follow a successful
 * encode.
 */
#include "imaging/CJpeg2000Writer.h"

#include "core/CBinaryFile.h"
#include "core/CStringObject.h"
#include "imaging/CJpeg2000Coder.h"
#include "imaging/CJpegMetadataWriter.h"
#include "ui/CDibBitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

CJpeg2000Writer::CJpeg2000Writer(const char* ext, int32_t jpegQuality, ImageInfo* info, bool metadata)
    : CImageWriter(ext), quality(jpegQuality), writeMetadata(metadata)
{
    imageInfo = info;
}

bool CJpeg2000Writer::AppendMetadata(const char* file)
{
    StoreSoftwareText(imageInfo);
    CJpegMetadataWriter metadata(imageInfo);
    int32_t length = 0;
    // The boxes are released with free, not delete.
    std::unique_ptr<uint8_t, decltype(&std::free)> boxes(metadata.BuildJp2MetadataBoxes(&length), &std::free);
    // Nothing to add is a success: the picture is already complete.
    if (!boxes || length <= 0)
        return true;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file, "ab"), std::fclose);
    if (!out)
        return false;
    const bool written = std::fwrite(boxes.get(), 1, size_t(length), out.get()) == size_t(length);
    // fclose comes first in the test so that the file is closed even after a short write, and a
    // failed flush counts as failure. release keeps the deleter from closing it twice.
    return std::fclose(out.release()) == 0 && written;
}

uint8_t* CJpeg2000Writer::PackImageRgb(const uint8_t* pixels)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return nullptr;
    const size_t count = size_t(width) * size_t(height);
    auto* out = new (std::nothrow) uint8_t[count * 3];
    if (out == nullptr)
        return nullptr;
    for (size_t i = 0; i < count; ++i) {
        // The bitmap holds B, G, R and a fourth byte, which is dropped.
        out[i * 3] = pixels[i * 4 + 2];
        out[i * 3 + 1] = pixels[i * 4 + 1];
        out[i * 3 + 2] = pixels[i * 4];
    }
    return out;
}

float CJpeg2000Writer::RateForQuality(int32_t q)
{
    // Quality 100 gives 1, 90 gives 1/11 and 1 gives 1/100.
    return 1.0f / float(101 - std::clamp(q, 1, 100));
}

bool CJpeg2000Writer::Write(CStringObject* newPath, SECURITY_ATTRIBUTES*)
{
    // The writer owns the path it is given and frees the previous one.
    delete path;
    path = newPath;
    if (path == nullptr || path->CStr() == nullptr || sourceBitmap == nullptr)
        return false;
    // Declared before the coder, which only points to these pixels, so they outlive it.
    std::unique_ptr<uint8_t[]> rgb(PackImageRgb(sourceBitmap->GetBits()));
    if (!rgb)
        return false;
    quality = std::clamp(quality, 1, 100);
    const Jpeg2000CoderParams params{width, height, 0, rgb.get(), width, height};
    CJpeg2000Coder coder(params, RateForQuality(quality), 0);
    const std::string file = std::string(path->CStr()) + extension;
    coder.SetOutputPath(new CStringObject(file.c_str()));
    int32_t size = 0;
    // The file goes to the output path; the pixel buffer serves only as the non-null output that
    // Encode requires.
    if (!coder.Encode(rgb.get(), &size, int32_t(std::min<int64_t>(int64_t(width) * height * 3, 0x7FFFFFFF))))
        return false;
    return imageInfo == nullptr || !writeMetadata || AppendMetadata(file.c_str());
}
