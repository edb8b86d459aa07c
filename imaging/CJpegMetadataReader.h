// Reads the marker segments at the head of a JPEG file up to the start of the compressed
// scan, keeps them in memory and parses those that carry metadata into an image-information
// record: the frame header, the Exif block with its GPS directory and thumbnail, the first
// comment, the chunks of an ICC profile, an XMP packet and the Photoshop segment with its
// IPTC data. The entropy-coded data are never read.
//
// Every read is bounded by the bytes present; a malformed file gives a partial record and
// false, never a read outside the segment buffers. ThumbnailData of the record points into
// the reader's buffers and is valid only while the reader exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct ImageInfo;
class CXmpIptcAssignmentTable;

class CJpegMetadataReader
{
public:
    static constexpr int kMaxSections = 80;

    struct Section
    {
        uint8_t* data;    // the two length bytes followed by the payload
        int32_t marker;
        int32_t size;     // payload + 2
    };

    // With a null record the reader allocates a zero-filled record of its own.
    CJpegMetadataReader(ImageInfo* record, int32_t readXmp, const CXmpIptcAssignmentTable* assignments);
    CJpegMetadataReader(const CJpegMetadataReader&) = delete;
    CJpegMetadataReader& operator=(const CJpegMetadataReader&) = delete;
    ~CJpegMetadataReader();

    // Reads from the file's current position (its start). True when the start of the scan
    // was reached.
    bool ReadFile(std::FILE* file);
    // The same over a file held in memory (only the header bytes are looked at).
    bool ReadMemory(const uint8_t* data, size_t size);

    // Parses one Exif payload ("Exif", two zero bytes, TIFF data) into the record.
    bool ParseExif(const uint8_t* payload, size_t length);
    // Walks a Photoshop image-resource block (with the "Photoshop 3.0" header or without).
    bool ParsePhotoshopResources(const uint8_t* data, size_t length, bool expectHeader);

    ImageInfo* GetRecord() const { return record; }
    const char* GetLastError() const { return lastError; }
    int32_t GetSectionCount() const { return sectionCount; }
    const Section& GetSection(int32_t index) const { return sections[index]; }

    // Byte-order reads: Exif numbers honour the Motorola flag; JPEG and Photoshop numbers are
    // big-endian.
    uint32_t Get16(const uint8_t* p) const;
    uint32_t Get32(const uint8_t* p) const;
    static uint32_t Get16Be(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
    static uint32_t Get32Be(const uint8_t* p)
    {
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }

    // Where the segment bytes come from (a file or a memory block).
    class Source;

private:
    bool ReadSegments(Source& source);
    void Fail(const char* message);
    void DropLastSection();
    void ParseFrameHeader(const uint8_t* payload, size_t length, int marker);
    void ParseIccChunk(const uint8_t* payload, size_t length);
    void ParseComment(const uint8_t* payload, size_t length);
    void ApplyXmpPacket(const uint8_t* packet, size_t length);
    void AppendIccProfile(const uint8_t* bytes, size_t length);

    struct ExifWalk;
    // thumbnailDirectory: a directory behind the first one, where only the thumbnail's own
    // tags (compression, offset, length) are taken.
    bool WalkDirectory(ExifWalk& walk, size_t dirOffset, int depth, bool thumbnailDirectory);
    void ReadGpsDirectory(ExifWalk& walk, size_t dirOffset);
    double ConvertNumber(const uint8_t* value, int format) const;

    ImageInfo* record;
    char lastError[256];
    int32_t exifImageWidth;
    int32_t motorola;
    Section sections[kMaxSections];
    int32_t sectionCount;
    uint8_t ownsRecord;
    int32_t readXmp;
    const CXmpIptcAssignmentTable* assignments;
    // The Exif artist and copyright (tags 315, 33432): they fill the record's by-line and
    // copyright notice when the IPTC data, read later or not at all, leave them empty.
    std::string exifArtist;
    std::string exifCopyright;
    void ApplyExifCredits();
    // Blocks the record may point into besides the sections (an Exif resource re-framed
    // for the Exif parser); they live as long as the reader.
    std::vector<std::unique_ptr<uint8_t[]>> extraBlocks;
};
