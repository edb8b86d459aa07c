// Turns an image-information record into the byte blocks a writer puts into a new file: the
// Exif APP1 payload, the Photoshop APP13 payload (IPTC datasets and the copyright flag), the
// ICC_PROFILE APP2 payload, and for Photoshop files the image resources 1058, 1028/1034 and
// 1039. It writes no files: each Build operation returns a new zero-filled block (free it with
// std::free) and its byte count, or null and 0.
//
// Every block fits one JPEG marker segment (at most 65,533 payload bytes): IPTC datasets that
// would not fit are left out, and an ICC profile too large for one chunk gives no ICC block.
// Numbers are written big-endian; values are written as exact rationals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ImageInfo;

class CJpegMetadataWriter
{
public:
    static constexpr size_t kSegmentCapacity = 32900;
    static constexpr size_t kMaxSegmentPayload = 65533;
    static constexpr size_t kMaxEntries = 128;
    static constexpr size_t kMaxEntryText = 2975;
    static constexpr size_t kMaxDatasets = 511;
    static constexpr size_t kMaxDatasetData = 3000;

    explicit CJpegMetadataWriter(ImageInfo* record);
    virtual ~CJpegMetadataWriter();

    // Exif and Photoshop payloads as complete APP1 and APP13 marker segments, for an encoder
    // that writes its own file header (to be copied right after the start-of-image marker).
    virtual uint8_t* BuildCombinedSegments(int32_t* length);
    // "Exif", two zero bytes, then a big-endian TIFF structure with one directory.
    virtual uint8_t* BuildExifSegment(int32_t* length);
    // "Photoshop 3.0", resource 1028 (IPTC) and 1034 (copyright flag); padToEven makes the
    // total length even.
    virtual uint8_t* BuildPhotoshopSegment(int32_t* length, bool padToEven);
    // "ICC_PROFILE", zero, sequence 1, count 1, profile; null without a profile.
    virtual uint8_t* BuildIccSegment(int32_t* length);
    // Resource 1039 with the profile; null without a profile.
    virtual uint8_t* BuildIccResource(int32_t* length);
    // Resource 1058 with the Exif data (the Exif payload less its first 6 bytes).
    virtual uint8_t* BuildExifResource(int32_t* length);

    // The Exif and IPTC data as two JP2 "uuid" boxes (the TIFF structure under the
    // "JpgTiffExif->JP2" id, the IPTC datasets under the IPTC id), to be put behind the other
    // top-level boxes of a JP2 file.
    virtual uint8_t* BuildJp2MetadataBoxes(int32_t* length);

    // The rational written for a value: exact for decimal values with up to five decimals,
    // 1/n for exposure-like values below one that are the reciprocal of a whole number.
    static void ToRational(double value, bool preferReciprocal, int64_t& numerator, int64_t& denominator);

private:
    struct Entry
    {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        int64_t value1;     // short value, or numerator
        int64_t value2;     // denominator
        std::string text;
    };
    struct Dataset
    {
        uint8_t record;
        uint8_t number;
        std::string data;
    };
    void AddText(uint16_t tag, const char* text);
    void AddShort(uint16_t tag, int32_t value);
    void AddRational(uint16_t tag, bool isSigned, int64_t numerator, int64_t denominator);
    void AddDataset(uint8_t number, const char* text);
    std::vector<uint8_t> SerialiseExif() const;
    std::vector<uint8_t> SerialisePhotoshop(bool padToEven) const;

    ImageInfo* record;                 // not owned
    std::vector<Entry> entries;        // the Exif directory under construction
    size_t segmentCapacity;
    std::vector<Dataset> datasets;     // the IPTC datasets under construction
};
