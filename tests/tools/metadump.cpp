// metadump FILE...: prints, per file, one JSON object with the image-information record as
// the metadata readers fill it (texts UTF-8, numbers as read, GPS texts as formatted).
// JPEG files go through the JPEG metadata reader (in-file XMP applied); TIFF-structured files
// through the TIFF metadata reader (XMP packet and GPS position).
#include "core/CStringObject.h"
#include "imaging/CJpegMetadataReader.h"
#include "imaging/CTiffMetadataReader.h"
#include "imaging/CXmpMetadata.h"
#include "imaging/ImageInfo.h"
#include "imaging/MetadataText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

void PrintJsonString(const char* text, size_t length)
{
    std::putchar('"');
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': std::fputs("\\\"", stdout); break;
        case '\\': std::fputs("\\\\", stdout); break;
        case '\n': std::fputs("\\n", stdout); break;
        case '\r': std::fputs("\\r", stdout); break;
        case '\t': std::fputs("\\t", stdout); break;
        default:
            if (c < 0x20)
                std::printf("\\u%04x", c);
            else
                std::putchar(c);
        }
    }
    std::putchar('"');
}

void PrintRecord(const char* path, const ImageInfo& info, bool ok)
{
    std::printf("{\"file\":");
    PrintJsonString(path, std::strlen(path));
    std::printf(",\"read\":%s", ok ? "true" : "false");
    // Fields are read through the offset table, each by its kind, and printed in the table's
    // order. The numbers are copied out with memcpy, so no typed access to the raw bytes is
    // needed.
    const auto* base = reinterpret_cast<const char*>(&info);
    for (const ImageInfoField& field : kImageInfoFields) {
        std::printf(",\"%s\":", field.name);
        const char* at = base + field.offset;
        switch (field.kind) {
        case ImageInfoFieldKind::Text:
            PrintJsonString(at, MetadataText::AreaLength(at, field.size));
            break;
        case ImageInfoFieldKind::Int32: {
            int32_t v;
            std::memcpy(&v, at, 4);
            std::printf("%d", v);
            break;
        }
        case ImageInfoFieldKind::Int16: {
            int16_t v;
            std::memcpy(&v, at, 2);
            std::printf("%d", v);
            break;
        }
        case ImageInfoFieldKind::Byte:
            std::printf("%u", unsigned(static_cast<unsigned char>(*at)));
            break;
        case ImageInfoFieldKind::Float: {
            float v;
            std::memcpy(&v, at, 4);
            // JSON has no infinity or NaN, so these become null. Nine significant digits are
            // enough to get the same float back.
            if (std::isfinite(v))
                std::printf("%.9g", double(v));
            else
                std::printf("null");
            break;
        }
        }
    }
    std::printf("}\n");
}

// The reader is given the record when it is built and fills it in ReadFile. The thumbnail pointer
// is cleared before the reader goes out of scope, or the record would keep pointing into buffers
// that end with it.
bool ReadJpeg(const char* path, ImageInfo* info)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    CJpegMetadataReader reader(info, 1, nullptr);
    const bool ok = reader.ReadFile(file);
    std::fclose(file);
    // The thumbnail lives in the reader's buffers; only its size is printed.
    info->ThumbnailData = nullptr;
    return ok;
}

bool ReadTiff(const char* path, ImageInfo* info)
{
    CTiffMetadataReader reader;
    int32_t length = 0;
    // The packet is optional: without one, only the GPS texts are set here. It belongs to the
    // caller and is freed once its values have been applied.
    uint8_t* packet = reader.ReadXmpPacket(new CStringObject(path), &length);
    if (packet != nullptr) {
        CXmpMetadata xmp(nullptr, nullptr);
        xmp.ParsePacket(reinterpret_cast<const char*>(packet), length);
        xmp.ApplyToImageInfo(info);
        std::free(packet);
    }
    std::unique_ptr<CStringObject> latitude(reader.FormatGps(0));
    std::unique_ptr<CStringObject> longitude(reader.FormatGps(1));
    // The limit is one less than the field, leaving room for the terminating zero.
    MetadataText::CopyBounded(info->GpsLat, sizeof info->GpsLat - 1, latitude->CStr());
    MetadataText::CopyBounded(info->GpsLong, sizeof info->GpsLong - 1, longitude->CStr());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: metadump FILE...\n");
        return 2;
    }
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        // The deleter releases the record on every way out of the loop body, the continue below
        // included.
        std::unique_ptr<ImageInfo, void (*)(ImageInfo*)> info(NewImageInfo(), DiscardImageInfo);
        unsigned char magic[4] = {0, 0, 0, 0};
        if (std::FILE* f = std::fopen(argv[i], "rb")) {
            // A file shorter than four bytes must not match by its first two, so FF D8 alone is
            // not taken for a JPEG.
            if (std::fread(magic, 1, 4, f) != 4)
                magic[0] = 0;
            std::fclose(f);
        } else {
            std::fprintf(stderr, "metadump: cannot open %s\n", argv[i]);
            ++failures;
            continue;
        }
        bool ok;
        if (magic[0] == 0xFF && magic[1] == 0xD8)
            ok = ReadJpeg(argv[i], info.get());
        else if ((magic[0] == 'I' && magic[1] == 'I') || (magic[0] == 'M' && magic[1] == 'M'))
            ok = ReadTiff(argv[i], info.get());
        else
            ok = false;
        // A file of unknown type still gets its line, with "read":false and the fields as
        // NewImageInfo left them. Only a file that cannot be opened counts as a failure for the
        // exit code.
        PrintRecord(argv[i], *info, ok);
    }
    return failures == 0 ? 0 : 1;
}
