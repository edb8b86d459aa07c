/*
 * Checks the metadata blocks that CJpegMetadataWriter builds from an image record, as raw bytes
 * and through round trips. The tests take a fresh record, set some fields, call the writer's
 * builders and keep the returned buffers in owners that free them. ParseExif and Datasets decode
 * the payloads without the reader, so a mistake shared by writer and reader still shows. The last
 * test joins the blocks to a real picture's compressed data and has both the reader and exiftool
 * read it. ICC profiles are lent to the record by pointer, which is taken out again before the
 * record is destroyed.
 */
#include "MetadataFixtures.h"

#include "imaging/CJpegMetadataReader.h"
#include "imaging/CJpegMetadataWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

using namespace fixtures;

namespace {

// Owns one buffer returned by a builder. The destructor uses std::free, so the buffer must come
// from malloc or its relatives. Do not copy a Block: both copies would free the same pointer.
struct Block
{
    uint8_t* data = nullptr;
    int32_t length = 0;
    ~Block() { std::free(data); }
    // Copies the buffer, so the result outlives the Block; a builder that returned null gives an
    // empty vector.
    Bytes bytes() const { return data != nullptr ? Bytes(data, data + length) : Bytes{}; }
};

// Returns 32 bits although the value has 16, so that Be32 can shift it left by 16 without
// overflowing a signed int.
uint32_t Be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t Be32(const uint8_t* p) { return (Be16(p) << 16) | Be16(p + 2); }

struct ExifEntry
{
    uint16_t tag, type;
    uint32_t count;
    // Sixty-four bits hold a full unsigned 32-bit value as well as a negative one, so types 5 and
    // 10 can share these fields.
    int64_t a, b;        // short value or rational numerator and denominator
    std::string text;
};

// Reads back the single directory the writer produces.
std::vector<ExifEntry> ParseExif(const Bytes& payload)
{
    std::vector<ExifEntry> out;
    // Six bytes of Exif prefix, then the TIFF header: MM for big-endian, the number 42 and the
    // offset 8 of the first directory.
    EXPECT_EQ(std::memcmp(payload.data(), "Exif\0\0MM\0\x2a\0\0\0\x08", 14), 0);
    // TIFF offsets count from the byte-order mark, not from the start of the payload.
    const uint8_t* tiff = payload.data() + 6;
    const uint32_t n = Be16(tiff + 8);
    for (uint32_t i = 0; i < n; ++i) {
        // The two-byte entry count at offset 8 puts the first 12-byte entry at 10; entry 2, for
        // example, starts at 34.
        const uint8_t* e = tiff + 10 + 12 * i;
        ExifEntry entry{uint16_t(Be16(e)), uint16_t(Be16(e + 2)), Be32(e + 4), 0, 0, {}};
        if (entry.type == 3) {
            entry.a = Be16(e + 8);
        } else if (entry.type == 5 || entry.type == 10) {
            // A rational takes eight bytes and cannot fit the four-byte value field, which
            // therefore holds its offset.
            const uint8_t* v = tiff + Be32(e + 8);
            // The signed type goes through int32_t to get its sign back: 0xFFFFFD44 becomes -700
            // instead of 4294966596.
            entry.a = entry.type == 10 ? int64_t(int32_t(Be32(v))) : int64_t(Be32(v));
            entry.b = entry.type == 10 ? int64_t(int32_t(Be32(v + 4))) : int64_t(Be32(v + 4));
        } else if (entry.type == 2) {
            // The count includes the closing NUL. Up to four bytes sit in the entry itself; "Tovix
            // 2.8" counts ten and is found through its offset.
            const uint8_t* v = entry.count <= 4 ? e + 8 : tiff + Be32(e + 8);
            entry.text.assign(reinterpret_cast<const char*>(v), entry.count - 1);
        }
        out.push_back(entry);
    }
    // The offset of a next directory follows the last entry; 0 says that there is none.
    EXPECT_EQ(Be32(tiff + 10 + 12 * n), 0u);
    return out;
}

// Gives up the order of the entries for lookup by tag, and a repeated tag keeps its last entry.
// Reading an absent tag with [] yields zeros and an empty text, so absence has to be tested with
// count.
std::map<uint16_t, ExifEntry> ByTag(const std::vector<ExifEntry>& entries)
{
    std::map<uint16_t, ExifEntry> map;
    for (const ExifEntry& e : entries)
        map[e.tag] = e;
    return map;
}

Bytes BuildExif(ImageInfo* info)
{
    CJpegMetadataWriter writer(info);
    Block b;
    b.data = writer.BuildExifSegment(&b.length);
    return b.bytes();
}

TEST(MetadataWriterTest, EmptyRecordGivesTheFixedEntriesInOrder)
{
    InfoPtr info = NewInfo();
    std::vector<ExifEntry> entries = ParseExif(BuildExif(info.get()));
    std::vector<uint16_t> tags;
    for (const ExifEntry& e : entries)
        tags.push_back(e.tag);
    // No date original: a record without a date must not get the time of writing.
    EXPECT_EQ(tags, (std::vector<uint16_t>{305, 259, 274, 40961, 282, 283, 296, 36864}));
    // The order has been checked on the vector by now, because the map sorts by tag.
    auto map = ByTag(entries);
    EXPECT_EQ(map[305].text, "Tovix 2.8");
    EXPECT_EQ(map[259].a, 6);
    EXPECT_EQ(map[274].a, 1);
    EXPECT_EQ(map[282].a, 300);
    EXPECT_EQ(map[282].b, 1);
    EXPECT_EQ(map[36864].text, "0220");
}

TEST(MetadataWriterTest, ValuesAreWrittenAsExactRationals)
{
    struct Case
    {
        const char* name;
        float exposure, fnumber, bias, focal;
        int64_t expNum, expDen;
        // The shutter entry is expected only where -log2 of the exposure lies close to a whole
        // number: 1/125 s gives 6.97 and so 7, while 1/3 s gives 1.58 and no entry.
        int64_t shutter;          // 37377 numerator, or 99 when absent
        // The aperture is 2 * log2 of the f-number: 5.6 gives 4.97, expected as 5/1, and 3.5 gives
        // 3.61, expected as 361/100. The fractions are compared unreduced, so 56/10 must not turn
        // into 28/5.
        int64_t apertureNum, apertureDen, fNum, fDen, biasNum, focalNum, focalDen;
    };
    const Case cases[] = {
        {"1/125 s at f/5.6", 1.0f / 125, 5.6f, -0.7f, 10.8125f, 1, 125, 7, 5, 1, 56, 10, -700, 108125, 10000},
        {"1/3 s at f/3.5", 1.0f / 3, 3.5f, 0.3f, 35.0f, 1, 3, 99, 361, 100, 35, 10, 300, 35, 1},
        {"2 s at f/8", 2.0f, 8.0f, 1.0f, 5.8f, 2, 1, -1, 6, 1, 8, 1, 1000, 58, 10},
        {"2.5 s at f/2", 2.5f, 2.0f, -2.0f, 200.0f, 25, 10, 99, 2, 1, 2, 1, -2000, 200, 1},
        // As the catalogue gives them back (eight decimals): still the exact fractions.
        {"1/77 s from the catalogue", 0.01298701f, 5.5f, -0.7f, 12.8f, 1, 77, 99, 492, 100, 55, 10, -700, 128, 10},
        {"1/350 s from the catalogue", 0.00285714f, 4.0f, -0.7f, 10.8125f, 1, 350, 99, 4, 1, 4, 1, -700, 108125, 10000},
        // No short fraction: the value itself, to nine decimals.
        {"2^-6.6 s", 0.01030866f, 4.0f, -0.7f, 5.8f, 10308660, 1000000000, 99, 4, 1, 4, 1, -700, 58, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InfoPtr info = NewInfo();
        info->ExposureTime = c.exposure;
        info->ApertureFNumber = c.fnumber;
        info->ExposureBias = c.bias;
        info->FocalLength = c.focal;
        auto map = ByTag(ParseExif(BuildExif(info.get())));
        EXPECT_EQ(map[33434].a, c.expNum);
        EXPECT_EQ(map[33434].b, c.expDen);
        if (c.shutter == 99) {
            // Uses count because map[37377] would insert an empty entry and hide the difference.
            EXPECT_EQ(map.count(37377), 0u);
        } else {
            // The type must be the signed one, since exposures longer than a second give negative
            // values: 2 s is -1.
            EXPECT_EQ(map[37377].type, 10);
            EXPECT_EQ(map[37377].a, c.shutter);
            EXPECT_EQ(map[37377].b, 1);
        }
        EXPECT_EQ(map[37378].a, c.apertureNum);
        EXPECT_EQ(map[37378].b, c.apertureDen);
        EXPECT_EQ(map[33437].a, c.fNum);
        EXPECT_EQ(map[33437].b, c.fDen);
        EXPECT_EQ(map[37380].a, c.biasNum);
        EXPECT_EQ(map[37380].b, 1000);
        EXPECT_EQ(map[37386].a, c.focalNum);
        EXPECT_EQ(map[37386].b, c.focalDen);
    }
}

// The IPTC datasets of a Photoshop payload as (dataset, data) pairs.
std::vector<std::pair<int, std::string>> Datasets(const Bytes& payload)
{
    std::vector<std::pair<int, std::string>> out;
    // Fourteen bytes of signature, then the resource header: 8BIM, id 0x0404 and an empty name in
    // two bytes. The size follows at 22 and the datasets start at 26.
    EXPECT_EQ(std::memcmp(payload.data(), "Photoshop 3.0\0008BIM\x04\x04\0\0", 22), 0);
    const uint32_t size = Be32(&payload[22]);
    for (size_t p = 26; p < 26 + size;) {
        EXPECT_EQ(payload[p], 0x1C);
        const uint32_t length = Be16(&payload[p + 3]);
        if (payload[p + 1] == 2) {
            // Only the texts of record 2 are padded to an even length; the character set dataset
            // 1:90 has three bytes.
            EXPECT_EQ(length % 2, 0u);
        }
        // Record and dataset merge into one number, so 2:25 becomes 2025. The text is built with
        // its length, which keeps the padding NULs for comparison.
        out.emplace_back(payload[p + 1] * 1000 + payload[p + 2], std::string(reinterpret_cast<const char*>(&payload[p + 5]), length));
        p += 5 + length;
    }
    return out;
}

TEST(MetadataWriterTest, PhotoshopPayloadHoldsDatasetsAndCopyrightFlag)
{
    InfoPtr info = NewInfo();
    std::strcpy(info->keywords, "sea, beach , , sun");
    std::strcpy(info->object_name, "ab");
    std::strcpy(info->city, "Rome");
    // A value other than 0 and 1: the payload must hold 1, and 1 is what the reader gives back.
    info->copyrightflag = 3;
    CJpegMetadataWriter writer(info.get());
    Block b;
    b.data = writer.BuildPhotoshopSegment(&b.length, true);
    const Bytes payload = b.bytes();
    auto sets = Datasets(payload);
    // Keywords are split at commas, trimmed, and dropped when empty. A text gets a closing NUL and
    // then a pad byte if the length is still odd: "sea" takes 4 bytes, "ab" also 4, "Rome" 6.
    const std::vector<std::pair<int, std::string>> expected = {
        {1090, "\x1b%G"},                        // texts are UTF-8; no urgency set, no 2:10
        {2005, std::string("ab\0\0", 4)},
        {2025, std::string("sea\0", 4)},
        {2025, std::string("beach\0", 6)},
        {2025, std::string("sun\0", 4)},
        {2090, std::string("Rome\0\0", 6)}};
    EXPECT_EQ(sets, expected);
    const size_t flag = payload.size() - 14;
    EXPECT_EQ(std::memcmp(&payload[flag], "8BIM\x04\x0a\0\0\0\0\0\x01\x01\0", 14), 0);
    EXPECT_EQ(payload.size() % 2, 0u);

    // The reader gives back what was written.
    InfoPtr back = NewInfo();
    CJpegMetadataReader reader(back.get(), 0, nullptr);
    ASSERT_TRUE(reader.ParsePhotoshopResources(payload.data(), payload.size(), true));
    EXPECT_STREQ(back->keywords, "sea, beach, sun");
    EXPECT_STREQ(back->object_name, "ab");
    EXPECT_EQ(back->copyrightflag, 1);
}

TEST(MetadataWriterTest, OversizedTextsAndProfilesStayWithinOneSegment)
{
    InfoPtr info = NewInfo();
    std::string words;
    // Gives well over two thousand distinct keywords. Each one needs five header bytes besides its
    // text, which strains both the dataset count and the total size.
    while (words.size() < 32000)
        words += "keyword" + std::to_string(words.size()) + ", ";
    std::strncpy(info->keywords, words.c_str(), 32766);
    std::memset(info->supplemental_categories, 's', 32766);
    std::memset(info->caption_abstract, 'c', 1999);
    CJpegMetadataWriter writer(info.get());
    Block b;
    b.data = writer.BuildPhotoshopSegment(&b.length, true);
    ASSERT_NE(b.data, nullptr);
    EXPECT_LE(b.length, int32_t(CJpegMetadataWriter::kMaxSegmentPayload));
    // Datasets also checks marker bytes and even lengths, so a text shortened to fit must still be
    // well formed.
    auto sets = Datasets(b.bytes());
    EXPECT_LE(sets.size(), CJpegMetadataWriter::kMaxDatasets);
    for (const auto& set : sets)
        EXPECT_LE(set.second.size(), CJpegMetadataWriter::kMaxDatasetData);

    // A profile of more than one chunk gives no APP2 block; the resource still carries it.
    std::vector<uint8_t> profile(70000, 7);
    info->IccProfileData = profile.data();
    info->IccProfileSize = int32_t(profile.size());
    Block icc, resource;
    icc.data = writer.BuildIccSegment(&icc.length);
    resource.data = writer.BuildIccResource(&resource.length);
    EXPECT_EQ(icc.data, nullptr);
    EXPECT_EQ(icc.length, 0);
    EXPECT_EQ(resource.length, 12 + 70000);
    // The vector was declared after the record and is destroyed before it, so the record must not
    // keep this pointer.
    info->IccProfileData = nullptr;
    info->IccProfileSize = 0;
}

TEST(MetadataWriterTest, IccAndExifResources)
{
    InfoPtr info = NewInfo();
    CJpegMetadataWriter writer(info.get());
    Block none;
    none.data = writer.BuildIccSegment(&none.length);
    EXPECT_EQ(none.data, nullptr);
    uint8_t profile[15] = {1, 2, 3};
    info->IccProfileData = profile;
    info->IccProfileSize = 15;
    Block segment, resource, exif;
    segment.data = writer.BuildIccSegment(&segment.length);
    resource.data = writer.BuildIccResource(&resource.length);
    exif.data = writer.BuildExifResource(&exif.length);
    // The builders have returned their own buffers. The pointer to the local array is cleared
    // before the first ASSERT, which could leave the test early.
    info->IccProfileData = nullptr;
    info->IccProfileSize = 0;
    // Twelve bytes of "ICC_PROFILE" with its NUL, the chunk number and chunk count (1 of 1), then
    // the 15 profile bytes.
    ASSERT_EQ(segment.length, 29);
    EXPECT_EQ(std::memcmp(segment.data, "ICC_PROFILE\0\x01\x01\x01\x02\x03", 17), 0);
    ASSERT_EQ(resource.length, 12 + 16);   // odd size padded
    // The size field keeps the true size 15 although 16 bytes are stored.
    EXPECT_EQ(std::memcmp(resource.data, "8BIM\x04\x0f\0\0\0\0\0\x0f\x01", 13), 0);
    ASSERT_GT(exif.length, 12);
    EXPECT_EQ(std::memcmp(exif.data, "8BIM\x04\x22\0\0", 8), 0);
    // The Exif resource begins directly with the TIFF header, without the six-byte prefix that the
    // APP1 segment has.
    EXPECT_EQ(std::memcmp(exif.data + 12, "MM\0\x2a", 4), 0);
    EXPECT_EQ(exif.length % 2, 0);

    // For an encoder that writes its own header: complete APP1 and APP13 segments.
    Block combined;
    combined.data = writer.BuildCombinedSegments(&combined.length);
    ASSERT_GT(combined.length, 8);
    EXPECT_EQ(std::memcmp(combined.data, "\xff\xe1", 2), 0);
    // A segment length counts its own two bytes but not the marker, so the next segment starts at
    // 2 + first.
    const uint32_t first = Be16(combined.data + 2);
    EXPECT_EQ(std::memcmp(combined.data + 4, "Exif\0\0", 6), 0);
    // Must stop the test here if it fails, because the checks below read the second segment's
    // marker and length.
    ASSERT_LT(2 + first + 4, uint32_t(combined.length));
    EXPECT_EQ(std::memcmp(combined.data + 2 + first, "\xff\xed", 2), 0);
    EXPECT_EQ(2 + first + 2 + Be16(combined.data + 2 + first + 2), uint32_t(combined.length));
}

// The compressed part of a sample photo: everything from its first table segment on.
Bytes PictureWithoutMetadata(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes out;
    size_t p = 2;
    while (p + 4 <= file.size() && file[p] == 0xFF) {
        const uint8_t marker = file[p + 1];
        const size_t length = Be16(&file[p + 2]);
        // Drops APP0 to APP15 and comments; tables, frame header and scan header are kept
        // unchanged.
        if (!(marker >= 0xE0 && marker <= 0xEF) && marker != 0xFE)
            out.insert(out.end(), file.begin() + long(p), file.begin() + long(p + 2 + length));
        // Entropy-coded data follows the scan header and has no length field, so the rest of the
        // file is copied in one piece, later scans included.
        if (marker == 0xDA) {
            out.insert(out.end(), file.begin() + long(p + 2 + length), file.end());
            break;
        }
        p += 2 + length;
    }
    return out;
}


TEST(MetadataWriterTest, WrittenJpegReadsBackWithExiftoolAndOurReader)
{
    const std::string sample = std::string(TOVIX_TESTDATA_DIR) + "/photos/orientation/landscape_1.jpg";
    ASSERT_TRUE(std::filesystem::exists(sample)) << "sample photo not found: " << sample;
    ASSERT_EQ(std::system("exiftool -ver > /dev/null 2>&1"), 0) << "exiftool is not installed";

    InfoPtr info = NewInfo();
    std::strcpy(info->cameramake, "Maker");
    std::strcpy(info->cameramodel, "Model X");
    std::strcpy(info->datum, "2021:07:04 10:20:30");
    std::strcpy(info->keywords, "sea, sun");
    std::strcpy(info->city, "K\xc3\xb6ln");
    std::strcpy(info->object_name, "Title");
    std::strcpy(info->copyright_notice, "(c) Me");
    info->urgency = '2';
    info->copyrightflag = 1;
    info->ExposureTime = 2.0f;
    info->ApertureFNumber = 5.6f;
    info->FocalLength = 10.8125f;
    info->ISOequivalent = 400;
    info->flashused = 16;
    uint8_t profile[40] = {};
    std::memcpy(profile + 16, "RGB ", 4);
    info->IccProfileData = profile;
    info->IccProfileSize = 40;

    CJpegMetadataWriter writer(info.get());
    Block exif, photoshop, icc;
    exif.data = writer.BuildExifSegment(&exif.length);
    photoshop.data = writer.BuildPhotoshopSegment(&photoshop.length, true);
    icc.data = writer.BuildIccSegment(&icc.length);
    info->IccProfileData = nullptr;
    info->IccProfileSize = 0;

    // The order a JPEG writer uses: APP1, APP13, APP2, then the picture.
    Bytes file{0xFF, 0xD8};
    Append(file, Segment(0xE1, exif.bytes()));
    Append(file, Segment(0xED, photoshop.bytes()));
    Append(file, Segment(0xE2, icc.bytes()));
    Append(file, PictureWithoutMetadata(sample));
    const std::string path = TempPath("metadata-writer-roundtrip.jpg");
    WriteFile(path, file);

    InfoPtr back = NewInfo();
    {
        // The reader is gone before the record is examined, so the values must live in the record
        // itself.
        CJpegMetadataReader reader(back.get(), 0, nullptr);
        ASSERT_TRUE(reader.ReadMemory(file.data(), file.size())) << reader.GetLastError();
        ASSERT_GE(reader.GetSectionCount(), 3);
        EXPECT_EQ(reader.GetSection(0).marker, 0xE1);
        EXPECT_EQ(reader.GetSection(1).marker, 0xED);
        EXPECT_EQ(reader.GetSection(2).marker, 0xE2);
    }
    EXPECT_STREQ(back->cameramake, "Maker");
    EXPECT_STREQ(back->datum, "2021:07:04 10:20:30");
    EXPECT_FLOAT_EQ(back->ExposureTime, 2.0f);
    EXPECT_FLOAT_EQ(back->ApertureFNumber, 5.6f);
    EXPECT_FLOAT_EQ(back->FocalLength, 10.8125f);
    EXPECT_EQ(back->ISOequivalent, 400);
    EXPECT_EQ(back->flashused, 16);
    EXPECT_STREQ(back->keywords, "sea, sun");
    EXPECT_STREQ(back->city, "K\xc3\xb6ln");
    EXPECT_EQ(back->urgency, '2');
    EXPECT_EQ(back->copyrightflag, 1);
    EXPECT_EQ(back->IccProfileSize, 40);
    EXPECT_EQ(back->colorspace, 1);
    // Nothing above sets this field, so its value must come from the file that was read.
    EXPECT_GT(back->orig_breite, 0);

    const std::string tags = "-EXIF:Make -EXIF:Model -EXIF:DateTimeOriginal -EXIF:ExposureTime -EXIF:FNumber "
                             "-EXIF:FocalLength -EXIF:ISO -EXIF:Flash -EXIF:Copyright -IPTC:Keywords -IPTC:City "
                             "-IPTC:ObjectName -IPTC:Urgency -Photoshop:CopyrightFlag -ICC_Profile:ProfileClass";
    // -n prints plain numbers, -T one tab-separated row with a dash for a missing tag, and -sep
    // joins the keywords. Standard error is merged in, so a warning also breaks the comparison.
    const std::string output = RunCommand("exiftool -n -T -sep '|' " + tags + " '" + path + "' 2>&1");
    EXPECT_EQ(output, "Maker\tModel X\t2021:07:04 10:20:30\t2\t5.6\t10.8125\t400\t16\t(c) Me\tsea|sun\t"
                      "K\xc3\xb6ln\tTitle\t2\t1\t-\n");
    std::remove(path.c_str());
}

}  // namespace
