/*
 * Builds small JPEG files in memory, byte by byte, and checks what the metadata reader puts into
 * the image record and which error text it leaves. The Tiff builder lays out directories at chosen
 * offsets, ExifPayload and Segment wrap them, and Jpeg adds the frame and scan headers that let a
 * read succeed. Most tests then go through Read, which runs a short-lived reader over the bytes
 * and returns its result and error. Thumbnail pointers in the record lead into the reader's
 * buffers, so a test that looks at thumbnail bytes keeps its own reader alive and clears the
 * pointer before the record is discarded.
 */
#include "MetadataFixtures.h"

#include "imaging/CJpegMetadataReader.h"
#include "imaging/CXmpIptcAssignmentTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>

using namespace fixtures;

namespace {

// The two members are independent: a read can succeed and still leave an error text, as with a bad
// Exif block in an otherwise readable file, and it can fail with an empty one.
struct ReadResult
{
    bool ok;
    std::string error;
};

ReadResult Read(const Bytes& file, ImageInfo* info, int readXmp = 0)
{
    // The reader lives only for this call. The error is therefore returned as a string of its own,
    // and callers can use the thumbnail size afterwards but not its bytes.
    CJpegMetadataReader reader(info, readXmp, nullptr);
    bool ok = reader.ReadMemory(file.data(), file.size());
    info->ThumbnailData = nullptr;   // points into the reader's buffers
    return {ok, reader.GetLastError()};
}

// Motorola Exif: IFD0 (make, orientation, resolution unit, Exif link, GPS link) -> next IFD
// with a thumbnail; Exif sub-directory with ISO 2, focal-plane unit 3 and pixel sizes.
Bytes MotorolaExif()
{
    // Offsets count from the TIFF header, not from the "Exif" prefix that is added last. The fixed
    // places leave room: IFD0 with its five entries and the text "Maker" ends at 80, the Exif
    // directory at 294, the GPS directory at 534 and IFD1 at 630. A longer directory must not
    // reach the next place, because Directory() writes over what is there.
    Tiff t(true);
    Bytes tiff = t.Header();
    const Bytes thumb{0xFF, 0xD8, 1, 2, 3, 4, 0xFF, 0xD9};
    // Fixed places: IFD0 at 8, Exif IFD at 200, GPS IFD at 400, IFD1 at 600, thumbnail at 700.
    t.Directory(tiff, 8, {t.Ascii(271, "Maker"), t.Short(274, 6), t.Short(296, 3), t.Long(34665, 200),
                          t.Long(34853, 400)}, 600);
    t.Directory(tiff, 200, {t.Short(34855, 2), t.Rational(41486, 1000, 1), t.Short(41488, 3),
                            t.Short(40962, 2000), t.Short(40963, 1500), t.Rational(33434, 1, 125)}, 0);
    // Tags 1 to 4 are latitude and longitude with their letters, each as degrees, minutes and
    // seconds; 2345/100 gives 23.45 seconds. Tag 5 with value 1 puts the altitude of tag 6 below
    // sea level, so 12345/100 is read as -123.45.
    t.Directory(tiff, 400, {{1, 2, 2, Bytes{'N', 0, 0, 0}},
                            {2, 5, 3, t.Rationals({{48, 1}, {51, 1}, {2345, 100}})},
                            {3, 2, 2, Bytes{'W', 0, 0, 0}},
                            {4, 5, 3, t.Rationals({{2, 1}, {21, 1}, {792, 100}})},
                            {5, 1, 1, Bytes{1, 0, 0, 0}},
                            {6, 5, 1, t.Rationals({{12345, 100}})}}, 0);
    t.Directory(tiff, 600, {t.Long(513, 700), t.Long(514, uint32_t(thumb.size()))}, 0);
    // Filling up to 700 puts the thumbnail exactly where tag 513 of IFD1 points.
    tiff.resize(700);
    Append(tiff, thumb);
    return ExifPayload(tiff);
}

TEST(MetadataJpegReaderTest, NonJpegLeavesRecordUntouched)
{
    InfoPtr info = NewInfo();
    // A value set beforehand shows that the reader does not clear the record when the start of the
    // file is not a JPEG.
    std::strcpy(info->city, "kept");
    Bytes png{0x89, 'P', 'N', 'G', 0, 0, 0, 0};
    ReadResult r = Read(png, info.get());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "");
    EXPECT_STREQ(info->city, "kept");
}

TEST(MetadataJpegReaderTest, FrameExifGpsAndThumbnailFromMotorolaBlock)
{
    InfoPtr info = NewInfo();
    // This test uses its own reader instead of Read() because the thumbnail bytes checked below
    // live in the reader's buffers.
    CJpegMetadataReader reader(info.get(), 0, nullptr);
    Bytes file = Jpeg({Segment(0xE1, MotorolaExif())});
    ASSERT_TRUE(reader.ReadMemory(file.data(), file.size())) << reader.GetLastError();
    EXPECT_EQ(info->IsExif, 1);
    EXPECT_EQ(info->orig_breite, 64);
    EXPECT_EQ(info->orig_hoehe, 48);
    EXPECT_EQ(info->iscolor, 1);
    EXPECT_EQ(info->process, 0xC0);
    EXPECT_STREQ(info->cameramake, "Maker");
    EXPECT_EQ(info->orientation, 6);
    EXPECT_EQ(info->ISOequivalent, 400);   // values below 50 count in steps of 200
    EXPECT_FLOAT_EQ(info->ExposureTime, 1.0f / 125);
    // Unit code 3 is the centimetre, held as its length in inches: 1 / 2.54 = 0.3937008.
    EXPECT_FLOAT_EQ(info->ResolutionUnit, 0.3937008f);
    EXPECT_FLOAT_EQ(info->FocalplaneUnits, 0.3937008f);
    // The sensor width is the Exif pixel width times the unit over the focal-plane resolution:
    // 2000 * 0.3937008 / 1000 = 0.787 inches. It uses the 2000 of tag 40962, not the frame's 64.
    EXPECT_FLOAT_EQ(info->CCDWidth, 2000 * 0.3937008f / 1000);
    EXPECT_EQ(info->GpsInfoPresent, 1);
    EXPECT_STREQ(info->GpsLat, "N 48d 51m 23.45s");
    EXPECT_STREQ(info->GpsLong, "W  2d 21m  7.92s");
    EXPECT_STREQ(info->GpsAlt, "-123.45m");
    ASSERT_EQ(info->ThumbnailSize, 8);
    ASSERT_NE(info->ThumbnailData, nullptr);
    EXPECT_EQ(info->ThumbnailData[0], 0xFF);
    EXPECT_EQ(info->ThumbnailData[7], 0xD9);
    // Locals are destroyed in reverse order, so the reader goes before the record; without this
    // the record would be discarded with a pointer into freed buffers.
    info->ThumbnailData = nullptr;
}

TEST(MetadataJpegReaderTest, FileWithoutMetadataGivesOnlyFrameFields)
{
    InfoPtr info = NewInfo();
    // An APP0 and a quantization table segment stand before the frame, and neither may leave a
    // trace in the record.
    ReadResult r = Read(Jpeg({Segment(0xE0, Text("JFIF")), Segment(0xDB, Bytes(65, 1))}), info.get());
    EXPECT_TRUE(r.ok);
    InfoPtr expected = NewInfo();
    expected->orig_breite = 64;
    expected->orig_hoehe = 48;
    expected->iscolor = 1;
    expected->process = 0xC0;
    // Comparing the raw bytes catches a change in any field, also in ones added later. It relies
    // on two fresh records being alike byte for byte, padding included.
    EXPECT_EQ(std::memcmp(info.get(), expected.get(), sizeof(ImageInfo)), 0);
}

TEST(MetadataJpegReaderTest, UnitCodesApexValuesAndOrientationOutOfRange)
{
    Tiff t(false);
    Bytes tiff = t.Header();
    // Each entry takes a special path: unit code 7 is unknown, orientation 9 is out of range,
    // focal-plane code 4 is the millimetre, and 37377 and 37378 give shutter speed and aperture as
    // APEX values. Type 10 is the signed rational, which has the same bytes as the unsigned one
    // for 7/1.
    t.Directory(tiff, 8, {t.Short(296, 7), t.Short(274, 9), t.Short(41488, 4), {37377, 10, 1, t.Rationals({{7, 1}})},
                          t.Rational(37378, 5, 1)}, 0);
    InfoPtr info = NewInfo();
    // Preset so that an untouched field can be told from one that was reset.
    info->ResolutionUnit = 2.5f;
    ReadResult r = Read(Jpeg({Segment(0xE1, ExifPayload(tiff))}), info.get());
    EXPECT_TRUE(r.ok);
    // A bad orientation leaves an error text but does not stop the block: the fields after it are
    // still read and the file counts as good.
    EXPECT_EQ(r.error, "Undefined rotation value");
    EXPECT_EQ(info->orientation, 0);
    EXPECT_FLOAT_EQ(info->ResolutionUnit, 2.5f);   // code 7 leaves it
    EXPECT_FLOAT_EQ(info->FocalplaneUnits, 0.03937008f);
    // APEX values are powers of two: the time is 2^-7 = 1/128 s, and the f-number below is 2^(5/2)
    // = 5.657.
    EXPECT_FLOAT_EQ(info->ExposureTime, 1.0f / 128);          // APEX shutter speed 7
    EXPECT_NEAR(info->ApertureFNumber, 5.657f, 0.001f);       // APEX aperture 5
    EXPECT_EQ(info->IsExif, 1);
}

TEST(MetadataJpegReaderTest, LoopingDirectoryLinksEndCleanly)
{
    Tiff t(true);
    Bytes tiff = t.Header();
    // IFD0 links to itself as next directory and to a sub-directory that links back to IFD0.
    t.Directory(tiff, 8, {t.Ascii(272, "Loop"), t.Long(34665, 100)}, 8);
    // This directory points back to IFD0 through tag 40965 and names itself as the next one, so
    // there are loops both down and along the chain. A reader that followed them without a limit
    // would never return.
    t.Directory(tiff, 100, {t.Long(40965, 8), t.Short(37385, 0x99)}, 100);
    InfoPtr info = NewInfo();
    ReadResult r = Read(Jpeg({Segment(0xE1, ExifPayload(tiff))}), info.get());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(info->IsExif, 1);
    EXPECT_STREQ(info->cameramodel, "Loop");
    // 0x99 & 0x7F = 0x19; the entry stands behind the backward link, so the loop did not cut off
    // the rest of its directory.
    EXPECT_EQ(info->flashused, 0x19);
}

TEST(MetadataJpegReaderTest, MalformedExifKeepsEarlierFieldsAndReadingGoesOn)
{
    struct Case
    {
        const char* name;
        Bytes tiff;
        const char* error;
    };
    // Big-endian, so byte 8 is the high byte of the first directory's entry count and byte 7 the
    // low byte of its offset.
    Tiff t(true);
    std::vector<Case> cases;
    {
        Bytes tiff = t.Header();
        tiff.resize(12);
        Put16(tiff, 0, true);
        // 0x7F00 is 32512 entries of 12 bytes, about 390000 bytes, while the whole block has 14.
        tiff[8] = 0x7F;   // 0x7F00 entries in a few bytes
        cases.push_back({"entry count beyond data", tiff, "Illegally sized directory"});
    }
    {
        Bytes tiff = t.Header();
        // The four value bytes serve as an offset here: 4000 characters from 20 on, in a block of
        // 45 bytes.
        t.Directory(tiff, 8, {t.Ascii(271, "Before"), {272, 2, 4000, t.U32(20)}}, 0);
        cases.push_back({"value beyond data", tiff, "Illegal pointer offset value in EXIF."});
    }
    {
        Bytes tiff = t.Header();
        // TIFF's classic format codes run from 1 to 12, so 13 has no element size to compute a
        // length from.
        t.Directory(tiff, 8, {t.Ascii(271, "Before"), {272, 13, 1, t.U32(0)}}, 0);
        cases.push_back({"format code 13", tiff, "Illegal format code in EXIF dir"});
    }
    {
        Bytes tiff = t.Header();
        t.Directory(tiff, 8, {t.Ascii(271, "Before"), t.Long(34665, 0x7FFFFFF0)}, 0);
        cases.push_back({"sub-directory beyond data", tiff, "Illegal subdirectory link"});
    }
    {
        Bytes tiff = t.Header();
        // The block consists of the 8-byte header alone, so offset 40 lies behind its end.
        tiff[7] = 40;
        cases.push_back({"first directory far away", tiff, "Suspicious offset of first IFD value"});
    }
    {
        Bytes tiff{'X', 'X', 0, 42, 0, 0, 0, 8};
        cases.push_back({"byte order", tiff, "Invalid Exif alignment marker."});
    }
    {
        Bytes tiff = t.Header();
        tiff.resize(5);
        cases.push_back({"cut header", tiff, "Invalid Exif start (1)"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InfoPtr info = NewInfo();
        Bytes comment = Text("after");
        // The comment segment behind the Exif block shows that one bad block costs only itself.
        ReadResult r = Read(Jpeg({Segment(0xE1, ExifPayload(c.tiff)), Segment(0xFE, comment)}), info.get());
        EXPECT_TRUE(r.ok);   // the scan is still reached
        // A block that failed does not count as Exif, even when some of its fields were already
        // taken over.
        EXPECT_EQ(info->IsExif, 0);
        EXPECT_EQ(r.error, c.error);
        EXPECT_STREQ(info->comments, "after");
        // Both cases put a good entry in front of the bad one, and what was read before the error
        // stays in the record.
        if (std::string(c.name) == "value beyond data" || std::string(c.name) == "format code 13") {
            EXPECT_STREQ(info->cameramake, "Before");
        }
    }
}

TEST(MetadataJpegReaderTest, TruncatedAndBrokenSegmentsFail)
{
    const Bytes exif = Segment(0xE1, MotorolaExif());
    Bytes full = Jpeg({exif});
    struct Case
    {
        const char* name;
        Bytes file;
        const char* error;
    };
    // These files break the segment chain itself, so the read as a whole fails. A length counts
    // its own two bytes, which makes 2 the smallest valid one. The early end of image and the run
    // of seven fill bytes fail without an error text.
    std::vector<Case> cases = {
        {"cut inside the Exif segment", Bytes(full.begin(), full.begin() + 300), "Premature end of file?"},
        {"cut inside a length", Bytes(full.begin(), full.begin() + 3), "Premature end of file?"},
        {"length below two", Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01}, "invalid marker"},
        {"oversized length", Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 'E', 'x'}, "Premature end of file?"},
        {"end of image before scan", Bytes{0xFF, 0xD8, 0xFF, 0xD9, 0x00, 0x02}, ""},
        {"seven fill bytes", Bytes{0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE1}, ""},
    };
    // Built by hand without a frame or scan header. The expected error shows that the reader stops
    // at the segment limit and not at the end of the data.
    Bytes many{0xFF, 0xD8};
    for (int i = 0; i < 80; ++i)
        Append(many, Segment(0xE5, Bytes{1, 2}));
    Append(many, Segment(0xE5, Bytes{1, 2}));
    cases.push_back({"81 segments", many, "Too many sections in jpg file"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InfoPtr info = NewInfo();
        ReadResult r = Read(c.file, info.get());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
    }
}

TEST(MetadataJpegReaderTest, IccChunksJoinAndColourSpaceComesFromTheFirst)
{
    // The ICC header has 128 bytes and holds the colour space as four letters at offset 16.
    Bytes profile(128, 0);
    std::memcpy(&profile[16], "CMYK", 4);
    // An APP2 chunk starts with the name and its zero byte, then its number and the total of
    // chunks, here 2. Those 14 bytes are not part of the profile.
    auto chunk = [](uint8_t seq, const Bytes& bytes) {
        Bytes p = Text("ICC_PROFILE");
        p.push_back(0);
        p.push_back(seq);
        p.push_back(2);
        Append(p, bytes);
        return Segment(0xE2, p);
    };
    Bytes second(50, 0);
    // The same offset in the second chunk holds other letters. Joined, they lie at 128 + 16 = 144,
    // inside the profile body, and must not be taken for the colour space.
    std::memcpy(&second[16], "RGB ", 4);
    InfoPtr info = NewInfo();
    ReadResult r = Read(Jpeg({chunk(1, profile), chunk(2, second)}), info.get());
    EXPECT_TRUE(r.ok);
    // 128 + 50 bytes: the chunks are joined without their 14-byte heads.
    ASSERT_EQ(info->IccProfileSize, 178);
    EXPECT_EQ(info->colorspace, 2);
    EXPECT_EQ(std::memcmp(info->IccProfileData + 16, "CMYK", 4), 0);
    EXPECT_EQ(std::memcmp(info->IccProfileData + 128 + 16, "RGB ", 4), 0);

    // A later Photoshop ICC resource keeps the APP2 profile but sets the colour space.
    Bytes resource(40, 0);
    std::memcpy(&resource[16], "GRAY", 4);
    InfoPtr both = NewInfo();
    // Only the first of the two announced chunks is present, and its 128 bytes are still kept.
    r = Read(Jpeg({chunk(1, profile), Segment(0xED, PhotoshopPayload({Resource(1039, resource)}))}), both.get());
    EXPECT_EQ(both->IccProfileSize, 128);
    EXPECT_EQ(both->colorspace, 3);
}

TEST(MetadataJpegReaderTest, CommentsFirstSegmentThenExifUserComment)
{
    Tiff t(false);
    Bytes tiff = t.Header();
    // The length is passed because the text contains zero bytes: 8 for the character code, 10 for
    // the words and 3 blanks make 21.
    Bytes user = Text(std::string("ASCII\0\0\0user words   ", 21));
    t.Directory(tiff, 8, {{37510, 7, uint32_t(user.size()), user}}, 0);
    InfoPtr info = NewInfo();
    ReadResult r = Read(Jpeg({Segment(0xFE, Text("first\r\nline\x01")), Segment(0xFE, Text("second"))}), info.get());
    // CR LF becomes a single LF, the control character 01 becomes a question mark, and the second
    // comment segment is ignored.
    EXPECT_STREQ(info->comments, "first\nline?");
    r = Read(Jpeg({Segment(0xFE, Text("first")), Segment(0xFE, Text("second")),
                   Segment(0xE1, ExifPayload(tiff))}), info.get());
    // The record still holds the comment of the read before. The Exif user comment replaces a
    // segment comment, and its trailing blanks are cut.
    EXPECT_STREQ(info->comments, "user words");

    // A UTF-16 user comment in either byte order.
    for (bool big : {false, true}) {
        Tiff u(big);
        Bytes unicode = Text(std::string("UNICODE\0", 8));
        // The units D83D and DCF7 form a surrogate pair: 0x10000 + (0x3D << 10) + 0xF7 = 0x1F4F7,
        // in UTF-8 F0 9F 93 B7. The blank and the zero at the end must disappear.
        for (uint16_t unit : {uint16_t('K'), uint16_t(0xF6), uint16_t('l'), uint16_t('n'), uint16_t(0xD83D),
                              uint16_t(0xDCF7), uint16_t(' '), uint16_t(0)})
            Append(unicode, u.U16(unit));
        Bytes block = u.Header();
        u.Directory(block, 8, {{37510, 7, uint32_t(unicode.size()), unicode}}, 0);
        InfoPtr wide = NewInfo();
        Read(Jpeg({Segment(0xE1, ExifPayload(block))}), wide.get());
        EXPECT_STREQ(wide->comments, "K\xc3\xb6ln\xf0\x9f\x93\xb7") << (big ? "big-endian" : "little-endian");
    }
}

TEST(MetadataJpegReaderTest, XmpPacketOnlyWhenAskedAndThroughAssignments)
{
    Bytes payload = Text("http://ns.adobe.com/xap/1.0/");
    // The zero byte ends the XMP identifier; the packet starts right behind it.
    payload.push_back(0);
    Append(payload, Text("<?xpacket begin=''?><x:xmpmeta><rdf:RDF><rdf:Description>"
                         "<photoshop:City>Berlin</photoshop:City><xmp:Label>Rot</xmp:Label>"
                         "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>"));
    Bytes file = Jpeg({Segment(0xE1, payload)});
    InfoPtr off = NewInfo();
    Read(file, off.get(), 0);
    EXPECT_STREQ(off->city, "");
    InfoPtr on = NewInfo();
    Read(file, on.get(), 1);
    EXPECT_STREQ(on->city, "Berlin");

    // The packet's label has no place in the headline by itself; the table entry links the two.
    // The table is declared before the reader and so outlives it.
    CXmpIptcAssignmentTable table;
    table.Add("headline", "xmp:Label", 0);
    InfoPtr assigned = NewInfo();
    CJpegMetadataReader reader(assigned.get(), 1, &table);
    ASSERT_TRUE(reader.ReadMemory(file.data(), file.size()));
    EXPECT_STREQ(assigned->headline, "Rot");
}

TEST(MetadataJpegReaderTest, ReadsOnlyTheHeaderSegmentsOfAFile)
{
    Bytes file = Jpeg({Segment(0xE1, MotorolaExif())});
    // Jpeg() ends with three scan bytes and the two of the end marker, so the scan data starts 5
    // bytes before the end. The place is taken before the insertion below, which goes in behind it
    // and leaves it valid.
    const size_t scanData = file.size() - 5;   // behind the scan header
    file.insert(file.end() - 2, 100000, 0x55);
    const std::string path = TempPath("metadata-header-only.jpg");
    WriteFile(path, file);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    InfoPtr info = NewInfo();
    {
        CJpegMetadataReader reader(info.get(), 0, nullptr);
        EXPECT_TRUE(reader.ReadFile(f));
    }
    // stdio may have buffered ahead, but the reader consumed nothing behind the scan header.
    EXPECT_EQ(size_t(std::ftell(f)), scanData);
    std::fclose(f);
    std::remove(path.c_str());
    EXPECT_STREQ(info->cameramake, "Maker");
    // The reader is already gone, so the pointer must not be followed any more; it is only
    // overwritten before the record is discarded.
    info->ThumbnailData = nullptr;
}

TEST(MetadataJpegReaderTest, OwnRecordWhenGivenNone)
{
    // The reader frees its own record, whose thumbnail points into the reader's buffers.
    CJpegMetadataReader reader(nullptr, 0, nullptr);
    Bytes file = Jpeg({Segment(0xE1, MotorolaExif())});
    EXPECT_TRUE(reader.ReadMemory(file.data(), file.size()));
    // This record belongs to the reader: look at it only while the reader lives, and do not put it
    // into an InfoPtr, which would discard it a second time.
    ASSERT_NE(reader.GetRecord(), nullptr);
    EXPECT_EQ(reader.GetRecord()->orig_breite, 64);
    EXPECT_EQ(reader.GetRecord()->ThumbnailSize, 8);
}

}  // namespace

// A camera file whose thumbnail directory describes a turned, smaller thumbnail: the picture's
// fields come only from the first directory and its Exif directory.
TEST(MetadataJpegReaderTest, ThumbnailDirectoryKeepsOnlyItsOwnTags)
{
    for (bool big : {true, false}) {
        SCOPED_TRACE(big ? "Motorola" : "Intel");
        Tiff t(big);
        Bytes tiff = t.Header();
        const Bytes thumb{0xFF, 0xD8, 9, 9, 0xFF, 0xD9};
        t.Directory(tiff, 8, {t.Ascii(271, "Maker"), t.Short(274, 1), t.Rational(282, 300, 1), t.Long(34665, 200)},
                    400);
        t.Directory(tiff, 200, {t.Short(34855, 200)}, 0);
        // The second directory contradicts the first in make, orientation and resolution, and
        // links to an Exif directory with ISO 3200. Only its compression and the thumbnail's place
        // and length may reach the record; if its other tags counted, the checks below would see
        // "Thumb", 8, 72 and 3200.
        t.Directory(tiff, 400, {t.Short(259, 6), t.Ascii(271, "Thumb"), t.Short(274, 8), t.Rational(282, 72, 1),
                                t.Long(34665, 600), t.Long(513, 700), t.Long(514, uint32_t(thumb.size()))}, 0);
        t.Directory(tiff, 600, {t.Short(34855, 3200)}, 0);
        tiff.resize(700);
        Append(tiff, thumb);
        const Bytes file = Jpeg({Segment(0xE1, ExifPayload(tiff))});

        InfoPtr info = NewInfo();
        ReadResult r = Read(file, info.get());
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(info->orientation, 1);
        EXPECT_STREQ(info->cameramake, "Maker");
        EXPECT_FLOAT_EQ(info->Xresolution, 300.0f);
        EXPECT_EQ(info->ISOequivalent, 200);
        EXPECT_EQ(info->jpgformat, 6);   // the thumbnail's compression
        EXPECT_EQ(info->ThumbnailSize, int32_t(thumb.size()));

        // exiftool reads the picture's orientation from the first directory too.
        const std::string path = TempPath(big ? "thumbnail-dir-mm.jpg" : "thumbnail-dir-ii.jpg");
        WriteFile(path, file);
        // With -s3 exiftool prints the bare value without a tag name, so the output is just the
        // number and a newline.
        EXPECT_EQ(RunCommand("exiftool -n -s3 -Orientation '" + path + "'"), "1\n");
        std::remove(path.c_str());
    }
}

TEST(MetadataJpegReaderTest, FirstDirectoryAnywhereInsideTheBlock)
{
    struct Case
    {
        uint32_t firstOffset;
        bool read;
    };
    // Offset 4 lies inside the 8-byte header. 0xFFFFFFF0 lies far behind the block and so near the
    // top of 32 bits that adding a directory's size to it would wrap around.
    const Case cases[] = {{8, true}, {16, true}, {40, true}, {300, true}, {4, false}, {0xFFFFFFF0u, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstOffset);
        Tiff t(false);
        Bytes tiff = t.Header();
        // The offset is written low byte first to match the Intel header: 300 is 0x012C and
        // becomes 2C 01 00 00.
        tiff[4] = uint8_t(c.firstOffset);
        tiff[5] = uint8_t(c.firstOffset >> 8);
        tiff[6] = uint8_t(c.firstOffset >> 16);
        tiff[7] = uint8_t(c.firstOffset >> 24);
        // Editing programs leave other data between the header and the directory.
        tiff.resize(400, 0xEE);
        // For a bad offset the directory still stands at the usual place 8. A reader that fell
        // back to it would find "Far" and fail the test.
        t.Directory(tiff, c.read ? c.firstOffset : 8, {t.Ascii(272, "Far"), t.Short(274, 6)}, 0);
        InfoPtr info = NewInfo();
        ReadResult r = Read(Jpeg({Segment(0xE1, ExifPayload(tiff))}), info.get());
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(info->IsExif, c.read ? 1 : 0) << r.error;
        EXPECT_STREQ(info->cameramodel, c.read ? "Far" : "");
        EXPECT_EQ(info->orientation, c.read ? 6 : 0);
    }
}

TEST(MetadataJpegReaderTest, IsoSpeedCodesOnlyBelowTen)
{
    // The pairs surround the border: 9 is still a code and gives 9 * 200 = 1800, while 10 and
    // above are taken as stored.
    const std::pair<uint32_t, int32_t> cases[] = {{1, 200}, {2, 400}, {9, 1800}, {10, 10},
                                                  {25, 25}, {32, 32}, {49, 49}, {6400, 6400}};
    for (auto [stored, shown] : cases) {
        Tiff t(true);
        Bytes tiff = t.Header();
        t.Directory(tiff, 8, {t.Short(34855, stored)}, 0);
        InfoPtr info = NewInfo();
        Read(Jpeg({Segment(0xE1, ExifPayload(tiff))}), info.get());
        EXPECT_EQ(info->ISOequivalent, shown) << "stored " << stored;
    }
}

// Thumbnail place and length as 32-bit floats: NaN and out-of-range values give no thumbnail
// instead of an undefined conversion.
TEST(MetadataJpegReaderTest, FloatThumbnailPlaceThatIsNotANumberIsIgnored)
{
    // memcpy takes over the float's bit pattern without a conversion, and U32 then writes it in
    // the byte order of the block.
    auto floatBytes = [](const Tiff& t, float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return t.U32(bits);
    };
    // One case each for a place that is not a number, a length that is not a number, a negative
    // place, and a place beyond the range of 32-bit integers.
    const float cases[][2] = {{std::nanf(""), 4.0f}, {100.0f, std::nanf("")}, {-5.0f, 4.0f}, {1e30f, 4.0f}};
    for (const auto& c : cases) {
        Tiff t(false);
        Bytes tiff = t.Header();
        t.Directory(tiff, 8, {t.Ascii(271, "Maker"), {513, 11, 1, floatBytes(t, c[0])}, {514, 11, 1, floatBytes(t, c[1])}},
                    0);
        // With 120 bytes, a thumbnail of 4 bytes at 100 would fit. The second case can therefore
        // be refused only for its length.
        tiff.resize(120, 0xFF);
        InfoPtr info = NewInfo();
        ReadResult r = Read(Jpeg({Segment(0xE1, ExifPayload(tiff))}), info.get());
        EXPECT_TRUE(r.ok);
        EXPECT_STREQ(info->cameramake, "Maker");
        EXPECT_EQ(info->ThumbnailSize, 0);
    }
}
