// The image-information record: everything the program knows about the metadata of one
// image file (Exif camera data, the embedded thumbnail, IPTC texts, GPS texts, software,
// colour space and ICC profile).
//
// The record is plain data with a fixed layout: the camdecode plug-in hands the program a
// pointer to a record it owns and the program copies it byte for byte, so the field order,
// types and sizes below are part of the plug-in interface. Both sides are built by the same
// compiler from this one header. The field names are the column names of the catalogue's
// exifiptc tables.
//
// Layout on a 32-bit build: 69,660 bytes, offsets as in the right-hand column of the
// assertions below. On a 64-bit build the two pointers are 8 bytes wide and 8-aligned, which
// moves these offsets (kImageInfoPointerGrowth is 4 there, 0 on 32-bit):
//   ThumbnailData            396 -> 400   (+4: alignment padding after `comments`)
//   ThumbnailSize ... GpsAlt       +8     (padding + the wider pointer)
//   IccProfileData         69652 -> 69664 (+12: one more alignment pad)
//   IccProfileSize         69656 -> 69672 (+16)
//   size                   69660 -> 69680 (+20: tail padding to 8)
// Every other field keeps its offset.
//
// Texts are zero-terminated UTF-8 byte strings in fixed areas; a text is at most one byte
// shorter than its area (the readers cut where a field has a smaller maximum). Padding is
// zero in a new record, and a new record is always allocated zero-filled (NewImageInfo).
//
// Ownership: the holder owns the record, the ThumbnailData heap copy and the IccProfileData
// block; both blocks come from std::malloc. While a metadata reader runs, ThumbnailData may
// point into that reader's segment buffers instead; whoever keeps the record beyond the
// reader copies the thumbnail first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>

struct ImageInfo
{
    char version[5];                    // Exif version, 4 characters (tag 36864), e.g. "0220"
    char cameramake[32];                // tag 271, at most 31 characters
    char cameramodel[40];               // tag 272, at most 39 characters
    char datum[20];                     // tag 36867, "YYYY:MM:DD HH:MM:SS"
    int32_t orig_hoehe;                 // image height in pixels
    int32_t orig_breite;                // image width in pixels
    int32_t orientation;                // Exif orientation 1..8, 0 when absent or out of range
    int32_t iscolor;                    // 1 when the JPEG frame has 3 components
    int32_t process;                    // the JPEG start-of-frame marker code (192..207)
    int32_t flashused;                  // tag 37385 masked with 0x7F
    float FocalLength;                  // millimetres (tag 37386)
    float ExposureTime;                 // seconds (tag 33434 or derived from 37377)
    float ApertureFNumber;              // tag 33437 or derived from 37378/37381
    float Distance;                     // tag 37382
    float CCDWidth;                     // sensor width in inches, computed
    float ExposureBias;                 // EV (tag 37380)
    int32_t Whitebalance;               // light source (tag 37384)
    int32_t MeteringMode;               // tag 37383
    int32_t ExposureProgram;            // tag 34850
    int32_t ISOequivalent;              // tag 34855
    int32_t CompressionLevel;           // tag 37122, truncated
    float FocalplaneXRes;               // tag 41486
    float FocalplaneYRes;               // tag 41487
    float FocalplaneUnits;              // length of the focal-plane unit in inches (tag 41488)
    float Xresolution;                  // tag 282
    float Yresolution;                  // tag 283
    float ResolutionUnit;               // length of the resolution unit in inches (tag 296)
    float Brightness;                   // tag 37379
    char comments[200];                 // Exif user comment or the first JPEG comment
    uint8_t* ThumbnailData;             // embedded JPEG thumbnail (see Ownership above)
    int32_t ThumbnailSize;              // bytes; 0 for none
    uint8_t IsExif;                     // 1 when Exif was parsed or an IPTC resource was found
    int32_t jpgformat;                  // Exif compression (tag 259)
    char object_name[68];               // IPTC 2:05, at most 63
    char caption_abstract[2004];        // IPTC 2:120, at most 1999
    char copyright_notice[132];         // IPTC 2:116, at most 127
    char author_creator[36];            // IPTC 2:80, at most 31
    char ReservedText[36];              // no reader fills it; cleared, converted, copied with IPTC
    int32_t copyrightflag;              // 1 when marked as copyrighted
    char writer_editor[37];             // IPTC 2:122, at most 32
    char headline[261];                 // IPTC 2:105, at most 256
    char special_instructions[261];     // IPTC 2:40, at most 256
    char author_title[37];              // IPTC 2:85, at most 32
    char credit_provider[37];           // IPTC 2:110, at most 32
    char source[37];                    // IPTC 2:115, at most 32
    char date_created[13];              // IPTC 2:55, 8 digits YYYYMMDD
    char city[37];                      // IPTC 2:90, at most 32
    char state_province[37];            // IPTC 2:95, at most 32
    char country[69];                   // IPTC 2:101, at most 64
    char original_transmission_reference[37];   // IPTC 2:103, at most 32
    char category[69];                  // IPTC 2:15, at most 64
    char supplemental_categories[32771];        // IPTC 2:20 joined with ", ", at most 32766
    uint8_t urgency;                    // IPTC 2:10 character, 0 when none
    char keywords[32772];               // IPTC 2:25 joined with ", ", at most 32766
    int16_t colorspace;                 // 0 other, 1 RGB, 2 CMYK, 3 grey
    char software[69];                  // Exif tag 305 or XMP xap:CreatorTool
    char edit_status[37];               // IPTC 2:07, at most 32
    char fixture_identifier[37];        // IPTC 2:22, at most 32
    char content_location_name[69];     // IPTC 2:27, at most 64
    char contact[134];                  // IPTC 2:118, at most 128
    int32_t GpsInfoPresent;             // 1 when a GPS directory with entries was read
    char GpsLat[44];                    // "N 48d 51m 23.45s" and the like
    char GpsLong[44];                   // same form
    char GpsAlt[44];                    // '-' or ' ', then "%.2fm"
    uint8_t* IccProfileData;            // embedded ICC profile (malloc block) or null
    int32_t IccProfileSize;             // bytes
};

// 0 on a 32-bit build, 4 on a 64-bit build: how much wider a pointer is than its 4-byte slot.
inline constexpr size_t kImageInfoPointerGrowth = sizeof(void*) - 4;
inline constexpr size_t kImageInfoSize32 = 69660;

// Offsets of the 32-bit layout; the second argument says how many pointer growths lie before
// the field on a 64-bit build (see the table at the top).
#define TOVIX_IMAGEINFO_AT(field, offset32, growths) \
    static_assert(offsetof(ImageInfo, field) == (offset32) + (growths) * kImageInfoPointerGrowth, \
                  "ImageInfo." #field " moved")
TOVIX_IMAGEINFO_AT(version, 0, 0);
TOVIX_IMAGEINFO_AT(cameramake, 5, 0);
TOVIX_IMAGEINFO_AT(cameramodel, 37, 0);
TOVIX_IMAGEINFO_AT(datum, 77, 0);
TOVIX_IMAGEINFO_AT(orig_hoehe, 100, 0);
TOVIX_IMAGEINFO_AT(orig_breite, 104, 0);
TOVIX_IMAGEINFO_AT(orientation, 108, 0);
TOVIX_IMAGEINFO_AT(iscolor, 112, 0);
TOVIX_IMAGEINFO_AT(process, 116, 0);
TOVIX_IMAGEINFO_AT(flashused, 120, 0);
TOVIX_IMAGEINFO_AT(FocalLength, 124, 0);
TOVIX_IMAGEINFO_AT(ExposureTime, 128, 0);
TOVIX_IMAGEINFO_AT(ApertureFNumber, 132, 0);
TOVIX_IMAGEINFO_AT(Distance, 136, 0);
TOVIX_IMAGEINFO_AT(CCDWidth, 140, 0);
TOVIX_IMAGEINFO_AT(ExposureBias, 144, 0);
TOVIX_IMAGEINFO_AT(Whitebalance, 148, 0);
TOVIX_IMAGEINFO_AT(MeteringMode, 152, 0);
TOVIX_IMAGEINFO_AT(ExposureProgram, 156, 0);
TOVIX_IMAGEINFO_AT(ISOequivalent, 160, 0);
TOVIX_IMAGEINFO_AT(CompressionLevel, 164, 0);
TOVIX_IMAGEINFO_AT(FocalplaneXRes, 168, 0);
TOVIX_IMAGEINFO_AT(FocalplaneYRes, 172, 0);
TOVIX_IMAGEINFO_AT(FocalplaneUnits, 176, 0);
TOVIX_IMAGEINFO_AT(Xresolution, 180, 0);
TOVIX_IMAGEINFO_AT(Yresolution, 184, 0);
TOVIX_IMAGEINFO_AT(ResolutionUnit, 188, 0);
TOVIX_IMAGEINFO_AT(Brightness, 192, 0);
TOVIX_IMAGEINFO_AT(comments, 196, 0);
TOVIX_IMAGEINFO_AT(ThumbnailData, 396, 1);
TOVIX_IMAGEINFO_AT(ThumbnailSize, 400, 2);
TOVIX_IMAGEINFO_AT(IsExif, 404, 2);
TOVIX_IMAGEINFO_AT(jpgformat, 408, 2);
TOVIX_IMAGEINFO_AT(object_name, 412, 2);
TOVIX_IMAGEINFO_AT(caption_abstract, 480, 2);
TOVIX_IMAGEINFO_AT(copyright_notice, 2484, 2);
TOVIX_IMAGEINFO_AT(author_creator, 2616, 2);
TOVIX_IMAGEINFO_AT(ReservedText, 2652, 2);
TOVIX_IMAGEINFO_AT(copyrightflag, 2688, 2);
TOVIX_IMAGEINFO_AT(writer_editor, 2692, 2);
TOVIX_IMAGEINFO_AT(headline, 2729, 2);
TOVIX_IMAGEINFO_AT(special_instructions, 2990, 2);
TOVIX_IMAGEINFO_AT(author_title, 3251, 2);
TOVIX_IMAGEINFO_AT(credit_provider, 3288, 2);
TOVIX_IMAGEINFO_AT(source, 3325, 2);
TOVIX_IMAGEINFO_AT(date_created, 3362, 2);
TOVIX_IMAGEINFO_AT(city, 3375, 2);
TOVIX_IMAGEINFO_AT(state_province, 3412, 2);
TOVIX_IMAGEINFO_AT(country, 3449, 2);
TOVIX_IMAGEINFO_AT(original_transmission_reference, 3518, 2);
TOVIX_IMAGEINFO_AT(category, 3555, 2);
TOVIX_IMAGEINFO_AT(supplemental_categories, 3624, 2);
TOVIX_IMAGEINFO_AT(urgency, 36395, 2);
TOVIX_IMAGEINFO_AT(keywords, 36396, 2);
TOVIX_IMAGEINFO_AT(colorspace, 69168, 2);
TOVIX_IMAGEINFO_AT(software, 69170, 2);
TOVIX_IMAGEINFO_AT(edit_status, 69239, 2);
TOVIX_IMAGEINFO_AT(fixture_identifier, 69276, 2);
TOVIX_IMAGEINFO_AT(content_location_name, 69313, 2);
TOVIX_IMAGEINFO_AT(contact, 69382, 2);
TOVIX_IMAGEINFO_AT(GpsInfoPresent, 69516, 2);
TOVIX_IMAGEINFO_AT(GpsLat, 69520, 2);
TOVIX_IMAGEINFO_AT(GpsLong, 69564, 2);
TOVIX_IMAGEINFO_AT(GpsAlt, 69608, 2);
TOVIX_IMAGEINFO_AT(IccProfileData, 69652, 3);
TOVIX_IMAGEINFO_AT(IccProfileSize, 69656, 4);
#undef TOVIX_IMAGEINFO_AT
static_assert(sizeof(ImageInfo) == kImageInfoSize32 + 5 * kImageInfoPointerGrowth, "ImageInfo size");
static_assert(sizeof(float) == 4 && sizeof(int32_t) == 4, "ImageInfo needs 32-bit floats");
// Copied byte for byte between the plug-in and the program.
static_assert(std::is_standard_layout_v<ImageInfo> && std::is_trivially_copyable_v<ImageInfo>,
              "ImageInfo must stay plain data");

// A new zero-filled record (std::calloc), or null when memory is short.
inline ImageInfo* NewImageInfo()
{
    return static_cast<ImageInfo*>(std::calloc(1, sizeof(ImageInfo)));
}

// Frees the record's thumbnail copy and ICC profile block and clears their pointers and sizes.
// Only for a record whose ThumbnailData is its own heap copy (not a reader's buffer).
inline void ReleaseImageInfoBlocks(ImageInfo* info)
{
    if (info == nullptr)
        return;
    std::free(info->ThumbnailData);
    std::free(info->IccProfileData);
    info->ThumbnailData = nullptr;
    info->ThumbnailSize = 0;
    info->IccProfileData = nullptr;
    info->IccProfileSize = 0;
}

// Discards a record the caller holds: its blocks, then the record itself.
inline void DiscardImageInfo(ImageInfo* info)
{
    ReleaseImageInfoBlocks(info);
    std::free(info);
}

struct ImageInfoDeleter
{
    void operator()(ImageInfo* info) const { DiscardImageInfo(info); }
};
// A record that its holder discards.
using ImageInfoPtr = std::unique_ptr<ImageInfo, ImageInfoDeleter>;

// The record's scalar and text fields by name (the catalogue's column names), for code that
// stores, prints or compares records field by field. The two blocks and padding are not
// listed.
enum class ImageInfoFieldKind : uint8_t { Text, Int32, Int16, Byte, Float };

struct ImageInfoField
{
    const char* name;
    size_t offset;
    size_t size;                        // area size for texts
    ImageInfoFieldKind kind;
};

#define TOVIX_IMAGEINFO_FIELD(field, kind) \
    ImageInfoField{#field, offsetof(ImageInfo, field), sizeof(ImageInfo::field), ImageInfoFieldKind::kind}
inline constexpr ImageInfoField kImageInfoFields[] = {
    TOVIX_IMAGEINFO_FIELD(version, Text),
    TOVIX_IMAGEINFO_FIELD(cameramake, Text),
    TOVIX_IMAGEINFO_FIELD(cameramodel, Text),
    TOVIX_IMAGEINFO_FIELD(datum, Text),
    TOVIX_IMAGEINFO_FIELD(orig_hoehe, Int32),
    TOVIX_IMAGEINFO_FIELD(orig_breite, Int32),
    TOVIX_IMAGEINFO_FIELD(orientation, Int32),
    TOVIX_IMAGEINFO_FIELD(iscolor, Int32),
    TOVIX_IMAGEINFO_FIELD(process, Int32),
    TOVIX_IMAGEINFO_FIELD(flashused, Int32),
    TOVIX_IMAGEINFO_FIELD(FocalLength, Float),
    TOVIX_IMAGEINFO_FIELD(ExposureTime, Float),
    TOVIX_IMAGEINFO_FIELD(ApertureFNumber, Float),
    TOVIX_IMAGEINFO_FIELD(Distance, Float),
    TOVIX_IMAGEINFO_FIELD(CCDWidth, Float),
    TOVIX_IMAGEINFO_FIELD(ExposureBias, Float),
    TOVIX_IMAGEINFO_FIELD(Whitebalance, Int32),
    TOVIX_IMAGEINFO_FIELD(MeteringMode, Int32),
    TOVIX_IMAGEINFO_FIELD(ExposureProgram, Int32),
    TOVIX_IMAGEINFO_FIELD(ISOequivalent, Int32),
    TOVIX_IMAGEINFO_FIELD(CompressionLevel, Int32),
    TOVIX_IMAGEINFO_FIELD(FocalplaneXRes, Float),
    TOVIX_IMAGEINFO_FIELD(FocalplaneYRes, Float),
    TOVIX_IMAGEINFO_FIELD(FocalplaneUnits, Float),
    TOVIX_IMAGEINFO_FIELD(Xresolution, Float),
    TOVIX_IMAGEINFO_FIELD(Yresolution, Float),
    TOVIX_IMAGEINFO_FIELD(ResolutionUnit, Float),
    TOVIX_IMAGEINFO_FIELD(Brightness, Float),
    TOVIX_IMAGEINFO_FIELD(comments, Text),
    TOVIX_IMAGEINFO_FIELD(ThumbnailSize, Int32),
    TOVIX_IMAGEINFO_FIELD(IsExif, Byte),
    TOVIX_IMAGEINFO_FIELD(jpgformat, Int32),
    TOVIX_IMAGEINFO_FIELD(object_name, Text),
    TOVIX_IMAGEINFO_FIELD(caption_abstract, Text),
    TOVIX_IMAGEINFO_FIELD(copyright_notice, Text),
    TOVIX_IMAGEINFO_FIELD(author_creator, Text),
    TOVIX_IMAGEINFO_FIELD(ReservedText, Text),
    TOVIX_IMAGEINFO_FIELD(copyrightflag, Int32),
    TOVIX_IMAGEINFO_FIELD(writer_editor, Text),
    TOVIX_IMAGEINFO_FIELD(headline, Text),
    TOVIX_IMAGEINFO_FIELD(special_instructions, Text),
    TOVIX_IMAGEINFO_FIELD(author_title, Text),
    TOVIX_IMAGEINFO_FIELD(credit_provider, Text),
    TOVIX_IMAGEINFO_FIELD(source, Text),
    TOVIX_IMAGEINFO_FIELD(date_created, Text),
    TOVIX_IMAGEINFO_FIELD(city, Text),
    TOVIX_IMAGEINFO_FIELD(state_province, Text),
    TOVIX_IMAGEINFO_FIELD(country, Text),
    TOVIX_IMAGEINFO_FIELD(original_transmission_reference, Text),
    TOVIX_IMAGEINFO_FIELD(category, Text),
    TOVIX_IMAGEINFO_FIELD(supplemental_categories, Text),
    TOVIX_IMAGEINFO_FIELD(urgency, Byte),
    TOVIX_IMAGEINFO_FIELD(keywords, Text),
    TOVIX_IMAGEINFO_FIELD(colorspace, Int16),
    TOVIX_IMAGEINFO_FIELD(software, Text),
    TOVIX_IMAGEINFO_FIELD(edit_status, Text),
    TOVIX_IMAGEINFO_FIELD(fixture_identifier, Text),
    TOVIX_IMAGEINFO_FIELD(content_location_name, Text),
    TOVIX_IMAGEINFO_FIELD(contact, Text),
    TOVIX_IMAGEINFO_FIELD(GpsInfoPresent, Int32),
    TOVIX_IMAGEINFO_FIELD(GpsLat, Text),
    TOVIX_IMAGEINFO_FIELD(GpsLong, Text),
    TOVIX_IMAGEINFO_FIELD(GpsAlt, Text),
    TOVIX_IMAGEINFO_FIELD(IccProfileSize, Int32),
};
#undef TOVIX_IMAGEINFO_FIELD
