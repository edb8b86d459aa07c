// Image writers against the reference tools: ImageMagick, djpeg, exiftool, pngcheck and
// opj_decompress read what the writers wrote, and give back the source picture.
#include "core/CStringObject.h"
#include "imaging/CJpeg2000Coder.h"
#include "imaging/CJpeg2000Writer.h"
#include "imaging/CImageWriter.h"
#include "imaging/CJpegWriter.h"
#include "imaging/CPngWriter.h"
#include "imaging/CPsdWriter.h"
#include "imaging/CProgressListener.h"
#include "imaging/ImageInfo.h"
#include "support/DecoderTestSupport.h"
#include "ui/CDibBitmap.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace dectest;

namespace {

// A bitmap filled with a pattern as bitmap memory holds it (B, G, R, 0; memory row 0 the
// bottom of the picture), and the same picture as top-down R, G, B.
struct Source
{
    // Owns the bitmap. Writers get only a plain pointer through SetSource, so a Source has to
    // outlive each Write or EncodeToMemory call that reads from it.
    std::unique_ptr<CDibBitmap> bitmap;
    Picture expected;
};

Source MakeSource(int32_t w, int32_t h)
{
    Source s;
    s.bitmap = std::make_unique<CDibBitmap>(w, h, false);
    // A gtest ASSERT can only be used in a function returning void, so a failed Create is recorded
    // here without stopping the test.
    EXPECT_TRUE(s.bitmap->Create());
    s.expected.width = w;
    s.expected.height = h;
    s.expected.rgb.resize(size_t(w) * h * 3);
    s.expected.ok = true;
    for (int32_t row = 0; row < h; ++row) {
        uint8_t* p = s.bitmap->GetRow(row);
        for (int32_t x = 0; x < w; ++x, p += 4) {
            // Smooth ramps (no wrap-around edges) up to 45 x 31 pixels.
            p[0] = uint8_t(x * 3 + row * 2);         // B
            // The far corner of 45 x 31 (x = 44, row = 30) gives B = 132 + 60 = 192, G = 200 - 176
            // = 24 and R = 40 + 180 = 220. Green would wrap from x = 51 and red from row 36, and
            // the jump would spoil the tolerances of the lossy tests.
            p[1] = uint8_t(200 - x * 4);             // G
            p[2] = uint8_t(40 + row * 6);            // R
            p[3] = 0;
            // Turns the rows over: with h = 31, memory row 0 becomes picture row 30. The size_t
            // cast comes first so that the whole index is computed in the wider type.
            uint8_t* e = &s.expected.rgb[(size_t(h - 1 - row) * w + x) * 3];
            e[0] = p[2];
            e[1] = p[1];
            e[2] = p[0];
        }
    }
    return s;
}

// Writes with the writer and returns the path of the file it made.
std::string WriteWith(CImageWriter& writer, CDibBitmap& bitmap, int32_t w, int32_t h, const std::string& base,
                      const char* extension, bool* result = nullptr)
{
    // Size and source have to be set before Write, which takes only the path and a second argument
    // left null here.
    writer.SetSize(w, h);
    writer.SetSource(&bitmap);
    // The path goes in without its extension, which the writer appends itself. The writer also
    // takes over the string object, so it must not be deleted here.
    const bool ok = writer.Write(new CStringObject(base.c_str()), nullptr);
    if (result != nullptr)
        *result = ok;
    // Only right if the extension is the one given to the writer's constructor; otherwise the
    // tests would read a file that was not written.
    return base + extension;
}

Picture Magick(const std::string& path)
{
    bool ok = false;
    // "[0]" picks the first image, so a format that can hold several still yields a single PPM,
    // and -depth 8 keeps one byte per sample. The single quotes stop the shell from expanding the
    // brackets, so the path itself must not contain a single quote.
    Picture p = ParseNetpbm(Capture("/usr/bin/convert '" + path + "[0]' -depth 8 ppm:-", &ok));
    // Both the command and the parsing have to succeed, so half an output from a failing tool does
    // not count as a picture.
    p.ok = p.ok && ok;
    return p;
}

// Keeps the percentages in the order they arrive, so a test can check both their number and their
// values.
struct RecordingListener : CProgressListener
{
    std::vector<int32_t> seen;
    void SetPercent(int32_t percent) override { seen.push_back(percent); }
};

uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    // Each byte is widened before the shift, because a byte of 0x80 or more shifted by 24 would
    // not fit a signed int. The caller has to make sure that four bytes exist from the given
    // offset. Example: 36 00 00 00 gives 54.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

uint32_t Be32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}

// The marker codes of a JPEG stream's segments up to the first scan.
std::vector<int> Markers(const std::vector<uint8_t>& jpeg)
{
    std::vector<int> out;
    // Skips the two bytes of the SOI marker, which has no length field.
    size_t at = 2;
    // Marker and length field together need four bytes, so a short or empty stream ends the walk
    // without a read past its end.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const int marker = jpeg[at + 1];
        out.push_back(marker);
        // After the start of scan comes entropy-coded data that cannot be stepped over by segment
        // lengths, so the walk ends here with 0xDA as the last entry.
        if (marker == 0xDA)
            break;
        // The stored length counts its own two bytes but not the marker's two. A segment at 2 with
        // length 16 is therefore followed by one at 2 + 2 + 16 = 20.
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    return out;
}

std::vector<uint8_t> SrgbProfile()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number length = 0;
    // The first call, with no buffer, only reports the size needed; the second fills a vector of
    // that size.
    cmsSaveProfileToMem(profile, nullptr, &length);
    std::vector<uint8_t> bytes(length);
    cmsSaveProfileToMem(profile, bytes.data(), &length);
    cmsCloseProfile(profile);
    return bytes;
}

} // namespace

TEST(WriterBmpTest, HeaderRowsAndPaddingForSeveralWidths)
{
    const std::string dir = ScratchDir("bmp-widths");
    // rowSize is three bytes per pixel rounded up to a multiple of four, as BMP demands: width 1
    // gives 3 -> 4, width 2 gives 6 -> 8, width 4 gives 12 with no padding, width 5 gives 15 ->
    // 16.
    struct Case { int32_t w, h; uint32_t rowSize; };
    for (const Case c : {Case{1, 3, 4}, Case{2, 2, 8}, Case{3, 1, 12}, Case{4, 5, 12}, Case{5, 2, 16}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Source s = MakeSource(c.w, c.h);
        CBmpWriter writer(".bmp");
        writer.SetBottomUp(0);       // ignored by the BMP writer
        writer.SetSwapRedBlue(0);
        bool ok = false;
        const std::string path =
            WriteWith(writer, *s.bitmap, c.w, c.h, dir + "/p" + std::to_string(c.w), ".bmp", &ok);
        EXPECT_TRUE(ok);
        const std::vector<uint8_t> file = ReadFile(path);
        // Fatal on a mismatch, because the header checks below read at fixed offsets. For 5 x 2
        // the size is 54 + 16 * 2 = 86.
        ASSERT_EQ(file.size(), 54 + c.rowSize * c.h);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(Le32(file, 2), file.size());
        EXPECT_EQ(Le32(file, 10), 54u);
        EXPECT_EQ(Le32(file, 18), uint32_t(c.w));
        // A positive height tells readers that the rows are stored bottom-up, which matches bitmap
        // memory, where row 0 is the bottom.
        EXPECT_EQ(Le32(file, 22), uint32_t(c.h));
        EXPECT_EQ(Le32(file, 34), c.rowSize * c.h);
        // Horizontal resolution in pixels per metre: 11810 * 0.0254 is just under 300 per inch.
        EXPECT_EQ(Le32(file, 38), 11810u);
        Picture read = Magick(path);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(MaxDifference(read, s.expected), 0);
    }
}

TEST(WriterBmpTest, TwoByTwoIsSeventyBytesBottomRowFirst)
{
    const std::string dir = ScratchDir("bmp-2x2");
    CDibBitmap bitmap(2, 2, false);
    ASSERT_TRUE(bitmap.Create());
    const uint8_t red[4] = {0, 0, 255, 0}, blue[4] = {255, 0, 0, 0};
    for (int x = 0; x < 2; ++x) {
        std::memcpy(bitmap.GetRow(0) + x * 4, red, 4);
        std::memcpy(bitmap.GetRow(1) + x * 4, blue, 4);
    }
    CBmpWriter writer(".bmp");
    const std::string path = WriteWith(writer, bitmap, 2, 2, dir + "/img", ".bmp");
    const std::vector<uint8_t> file = ReadFile(path);
    ASSERT_EQ(file.size(), 70u);
    // The 54 header bytes are followed by the first stored row: two pixels of three bytes and two
    // bytes of padding. It has to be the red one, since red was put in memory row 0.
    const std::vector<uint8_t> firstRow(file.begin() + 54, file.begin() + 62);
    EXPECT_EQ(firstRow, (std::vector<uint8_t>{0, 0, 255, 0, 0, 255, 0, 0}));
}

TEST(WriterBmpTest, OneRowReportsWithoutDividingByZeroAndSecondWriteReplacesPath)
{
    const std::string dir = ScratchDir("bmp-one-row");
    Source s = MakeSource(7, 1);
    RecordingListener listener;
    CBmpWriter writer(".bmp");
    // The writer holds a pointer to the listener. The listener is declared first and so is
    // destroyed after the writer.
    writer.SetProgress(&listener);
    bool ok = false;
    WriteWith(writer, *s.bitmap, 7, 1, dir + "/first", ".bmp", &ok);
    EXPECT_TRUE(ok);
    // With one row the index of the last row is 0, so a percentage taken over that index would
    // divide by zero. Exactly one report of 0 is expected.
    EXPECT_EQ(listener.seen, std::vector<int32_t>{0});
    // The writer keeps only the last path object (the sanitiser sees a leak otherwise).
    const std::string second = WriteWith(writer, *s.bitmap, 7, 1, dir + "/second", ".bmp", &ok);
    EXPECT_TRUE(ok);
    // Seven pixels take 21 bytes, padded to 24, for the single row.
    EXPECT_EQ(ReadFile(second).size(), 54u + 24u);
}

TEST(WriterBmpTest, FailuresAreReported)
{
    const std::string dir = ScratchDir("bmp-fail");
    Source s = MakeSource(4, 4);
    CBmpWriter unopenable(".bmp");
    // Starts as true, so the false checked below can only come from the writer.
    bool ok = true;
    WriteWith(unopenable, *s.bitmap, 4, 4, dir + "/no/such/folder/img", ".bmp", &ok);
    EXPECT_FALSE(ok);
    CBmpWriter noPixels(".bmp");
    CDibBitmap empty(4, 4, false);   // never created: no rows
    WriteWith(noPixels, empty, 4, 4, dir + "/empty", ".bmp", &ok);
    EXPECT_FALSE(ok);
}

TEST(WriterPgmTest, GreyLevelFileReadsBackThroughImageMagickAndOurDecoder)
{
    const std::string dir = ScratchDir("pgm");
    CDibBitmap bitmap(3, 2, false);
    ASSERT_TRUE(bitmap.Create());
    // Grey pixels stay their own value; memory row 1 is the top.
    const uint8_t values[2][3] = {{10, 20, 30}, {200, 150, 100}};
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 3; ++x)
            std::memset(bitmap.GetRow(row) + x * 4, values[row][x], 3);
    CPgmWriter writer(".pgm");
    bool ok = false;
    const std::string path = WriteWith(writer, bitmap, 3, 2, dir + "/grey", ".pgm", &ok);
    EXPECT_TRUE(ok);
    const std::vector<uint8_t> file = ReadFile(path);
    ASSERT_GE(file.size(), 2u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 2), "P5");
    // Listed from the top, so memory row 1 comes first, and each grey value appears three times
    // because a Picture holds R, G, B.
    Picture expected{3, 2, {200, 200, 200, 150, 150, 150, 100, 100, 100, 10, 10, 10, 20, 20, 20, 30, 30, 30}, true};
    EXPECT_EQ(MaxDifference(Magick(path), expected), 0);
    // The second reading goes through the program's own loader, so writer and loader have to agree
    // with each other as well as with ImageMagick.
    EXPECT_EQ(MaxDifference(DecodeWithLoader(path), expected), 0);
}

TEST(WriterJpegTest, MetadataSegmentsInOrderAndReadBack)
{
    ASSERT_TRUE(HaveTool("exiftool"));
    ASSERT_TRUE(HaveTool("djpeg"));
    const std::string dir = ScratchDir("jpeg-metadata");
    Source s = MakeSource(40, 30);
    // The record is released with std::free rather than delete, so the smart pointer needs its own
    // deleter.
    std::unique_ptr<ImageInfo, void (*)(ImageInfo*)> info(NewImageInfo(), [](ImageInfo* i) { std::free(i); });
    std::strcpy(info->cameramake, "Tovix Test Camera");
    std::strcpy(info->caption_abstract, "A harbour at dusk");
    std::vector<uint8_t> profile = SrgbProfile();
    // The record only points into the vector, which therefore has to stay alive and unresized
    // while the writer uses it.
    info->IccProfileData = profile.data();
    info->IccProfileSize = int32_t(profile.size());

    CJpegWriter writer(".jpg", 90, info.get(), true);
    bool ok = false;
    const std::string path = WriteWith(writer, *s.bitmap, 40, 30, dir + "/meta", ".jpg", &ok);
    // The vector is destroyed before the record, so the pointer is cleared as soon as the write is
    // over.
    info->IccProfileData = nullptr;
    info->IccProfileSize = 0;
    EXPECT_TRUE(ok);
    const std::vector<uint8_t> file = ReadFile(path);
    const std::vector<int> markers = Markers(file);
    ASSERT_GE(markers.size(), 6u);
    // In order: JFIF, Adobe, Exif, the Photoshop block with the IPTC data, the ICC profile, and
    // then the first quantisation table. The size check above makes begin() + 6 valid.
    EXPECT_EQ(std::vector<int>(markers.begin(), markers.begin() + 6),
              (std::vector<int>{0xE0, 0xEE, 0xE1, 0xED, 0xE2, 0xDB}));
    // The record now carries the written size and the program's name.
    EXPECT_EQ(info->orig_breite, 40);
    EXPECT_EQ(info->orig_hoehe, 30);
    EXPECT_STREQ(info->software, "Tovix 2.8");

    bool ran = false;
    // Three -s options make exiftool print bare values without tag names. The searches below
    // therefore look for the values anywhere in the text and do not depend on their order.
    const std::vector<uint8_t> tags = Capture(
        "exiftool -s -s -s -JFIFVersion -XResolution -Make -Software -Caption-Abstract -ProfileDescription '" + path +
            "'",
        &ran);
    ASSERT_TRUE(ran);
    const std::string text(tags.begin(), tags.end());
    EXPECT_NE(text.find("1.01"), std::string::npos) << text;
    EXPECT_NE(text.find("300"), std::string::npos) << text;
    EXPECT_NE(text.find("Tovix Test Camera"), std::string::npos) << text;
    EXPECT_NE(text.find("Tovix 2.8"), std::string::npos) << text;
    EXPECT_NE(text.find("A harbour at dusk"), std::string::npos) << text;
    EXPECT_NE(text.find("sRGB"), std::string::npos) << text;

    Picture decoded = ParseNetpbm(Capture("djpeg -pnm '" + path + "'"));
    const int difference = MaxDifference(decoded, s.expected);
    // A negative result has to fail as well; the upper bound alone would let it pass.
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 24);
}

TEST(WriterJpegTest, SegmentsWithoutRecordOrWithoutMetadata)
{
    Source s = MakeSource(16, 16);
    CJpegWriter plain(".jpg", 75, nullptr, true);
    plain.SetSize(16, 16);
    plain.SetSource(s.bitmap.get());
    int32_t size = 0;
    // The caller owns the returned array and releases it with delete[], hence the array form of
    // unique_ptr.
    std::unique_ptr<uint8_t[]> stream(plain.EncodeToMemory(&size));
    ASSERT_TRUE(stream);
    // With no record there is no 0xE1, 0xED or 0xE2 segment, even though metadata is switched on.
    // The rest is two quantisation tables, the baseline frame and four Huffman tables (DC and AC
    // for luma and chroma), each table in a segment of its own.
    EXPECT_EQ(Markers(std::vector<uint8_t>(stream.get(), stream.get() + size)),
              (std::vector<int>{0xE0, 0xEE, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA}));

    // A record with metadata off adds only the profile, and only when there is one.
    std::unique_ptr<ImageInfo, void (*)(ImageInfo*)> info(NewImageInfo(), [](ImageInfo* i) { std::free(i); });
    std::strcpy(info->caption_abstract, "left out");
    CJpegWriter noMetadata(".jpg", 75, info.get(), false);
    noMetadata.SetSize(16, 16);
    noMetadata.SetSource(s.bitmap.get());
    stream.reset(noMetadata.EncodeToMemory(&size));
    std::vector<int> markers = Markers(std::vector<uint8_t>(stream.get(), stream.get() + size));
    // Entries 0 and 1 are the JFIF and Adobe segments, so a quantisation table at entry 2 shows
    // that the caption added nothing.
    EXPECT_EQ(markers[2], 0xDB);
    std::vector<uint8_t> profile = SrgbProfile();
    info->IccProfileData = profile.data();
    info->IccProfileSize = int32_t(profile.size());
    // The same writer encodes again after the record has changed. The profile has to appear, so
    // the record must be read at each encode and not only in the constructor.
    stream.reset(noMetadata.EncodeToMemory(&size));
    info->IccProfileData = nullptr;
    info->IccProfileSize = 0;
    markers = Markers(std::vector<uint8_t>(stream.get(), stream.get() + size));
    EXPECT_EQ(std::vector<int>(markers.begin(), markers.begin() + 4), (std::vector<int>{0xE0, 0xEE, 0xE2, 0xDB}));
}

TEST(WriterJpegTest, QualityLimitsFlagsAndTinyPictures)
{
    Source s = MakeSource(20, 10);
    // Makes a new writer for each call, so no setting carries over from one stream to the next. A
    // null stream becomes an empty vector.
    auto encode = [&](int32_t quality, uint8_t bottomUp, uint8_t swap, int32_t w, int32_t h) {
        CJpegWriter writer(".jpg", quality, nullptr, false);
        writer.SetSize(w, h);
        writer.SetSource(s.bitmap.get());
        writer.SetBottomUp(bottomUp);
        writer.SetSwapRedBlue(swap);
        int32_t size = 0;
        std::unique_ptr<uint8_t[]> stream(writer.EncodeToMemory(&size));
        return stream ? std::vector<uint8_t>(stream.get(), stream.get() + size) : std::vector<uint8_t>{};
    };
    // Quality is held to 1..100: 300 must give the same bytes as 100, and 0 the same bytes as 1.
    EXPECT_EQ(encode(300, 1, 1, 20, 10), encode(100, 1, 1, 20, 10));
    EXPECT_EQ(encode(0, 1, 1, 20, 10), encode(1, 1, 1, 20, 10));
    // One pixel is far less than the 8 x 8 block JPEG works in. The size set on the writer counts
    // here, not that of the 20 x 10 bitmap.
    EXPECT_GT(encode(1, 1, 1, 1, 1).size(), 100u);

    // With both flags cleared, memory row 0 is the top and bytes keep their order.
    const std::string dir = ScratchDir("jpeg-flags");
    WriteFile(dir + "/raw.jpg", encode(100, 0, 0, 20, 10));
    Picture decoded = ParseNetpbm(Capture("djpeg -pnm '" + dir + "/raw.jpg'"));
    // Built straight from memory, so its "red" is really the blue byte: the first pixel is 0, 200,
    // 40, where the usual picture would have 40, 200, 0 on its bottom row.
    Picture memoryOrder{20, 10, {}, true};
    for (int row = 0; row < 10; ++row)
        for (int x = 0; x < 20; ++x)
            for (int c = 0; c < 3; ++c)
                memoryOrder.rgb.push_back(s.bitmap->GetRow(row)[x * 4 + c]);
    const int difference = MaxDifference(decoded, memoryOrder);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 12);
}

TEST(WriterJpegTest, WriteFailsWhenFileCannotBeMadeOrSourceIsEmpty)
{
    const std::string dir = ScratchDir("jpeg-fail");
    Source s = MakeSource(8, 8);
    CJpegWriter writer(".jpg", 80, nullptr, false);
    bool ok = true;
    WriteWith(writer, *s.bitmap, 8, 8, dir + "/missing/folder/x", ".jpg", &ok);
    EXPECT_FALSE(ok);
    // Create is not called, so the bitmap has no rows and the write has to fail although the
    // folder exists.
    CDibBitmap empty(8, 8, false);
    WriteWith(writer, empty, 8, 8, dir + "/empty", ".jpg", &ok);
    EXPECT_FALSE(ok);
}

TEST(WriterJpegTest, BaselineEncoderWritesStandardTablesAndDecodes)
{
    ASSERT_TRUE(HaveTool("djpeg"));
    const std::string dir = ScratchDir("jpeg-baseline");
    // Neither width nor the height of 11 is a multiple of 8, so the right and bottom blocks are
    // only partly covered by the picture.
    for (const int32_t w : {9, 33}) {
        SCOPED_TRACE(w);
        const int32_t h = 11;
        std::vector<uint8_t> rgb(size_t(w) * h * 3);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
                // No channel wraps at the larger width: at x = 32, y = 10 they are 60 + 128 = 188,
                // 120 + 50 = 170 and 200 - 64 - 10 = 126.
                p[0] = uint8_t(60 + x * 4);
                p[1] = uint8_t(120 + y * 5);
                p[2] = uint8_t(200 - x * 2 - y);
            }
        const Picture expected{w, h, rgb, true};
        CJpegWriter writer(".jpg", 90, nullptr, false);
        std::vector<uint8_t> out(rgb.size() + 4096);
        // This path takes top-down R, G, B from the caller and needs neither SetSize nor
        // SetSource. It returns the position just past the last byte written, or null when it
        // refuses.
        const uint8_t* end = writer.EncodeBaseline(rgb.data(), out.data(), out.size(), 1024, w, h);
        ASSERT_NE(end, nullptr);
        out.resize(size_t(end - out.data()));
        // DQT: Annex K tables in zigzag order (first entries 16 11 12 14 12 10 ...).
        const uint8_t* dqt = writer.QuantTables();
        // The writer was made with quality 90, yet the table values are expected unscaled.
        EXPECT_EQ(std::vector<uint8_t>(dqt, dqt + 6), (std::vector<uint8_t>{16, 11, 12, 14, 12, 10}));
        // The second table, for chroma, starts 64 entries after the first.
        EXPECT_EQ(std::vector<uint8_t>(dqt + 64, dqt + 70), (std::vector<uint8_t>{17, 18, 18, 24, 21, 24}));
        // Here the tables share one DQT and one DHT segment, and there is no JFIF or Adobe
        // segment, unlike the streams from EncodeToMemory.
        EXPECT_EQ(Markers(out), (std::vector<int>{0xDB, 0xC4, 0xC0, 0xDA}));
        WriteFile(dir + "/own.jpg", out);
        Picture decoded = ParseNetpbm(Capture("djpeg -pnm '" + dir + "/own.jpg'"));
        const int difference = MaxDifference(decoded, expected);
        EXPECT_GE(difference, 0);
        EXPECT_LE(difference, 16);
        // With a record, the Exif and IPTC segments come right after SOI.
        std::unique_ptr<ImageInfo, void (*)(ImageInfo*)> info(NewImageInfo(), [](ImageInfo* i) { std::free(i); });
        std::strcpy(info->caption_abstract, "Baseline");
        CJpegWriter withRecord(".jpg", 90, info.get(), true);
        // The larger reserve leaves room for the Exif and IPTC segments.
        std::vector<uint8_t> tagged(rgb.size() + 70000);
        const uint8_t* taggedEnd = withRecord.EncodeBaseline(rgb.data(), tagged.data(), tagged.size(), 1024, w, h);
        ASSERT_NE(taggedEnd, nullptr);
        tagged.resize(size_t(taggedEnd - tagged.data()));
        EXPECT_EQ(Markers(tagged), (std::vector<int>{0xE1, 0xED, 0xDB, 0xC4, 0xC0, 0xDA}));
        WriteFile(dir + "/tagged.jpg", tagged);
        const std::vector<uint8_t> caption = Capture("exiftool -s -s -s -Caption-Abstract -Software '" + dir + "/tagged.jpg'");
        // The values come in the order the tags are asked for. Only the caption was set here; the
        // program's name was filled in by the encoder.
        EXPECT_EQ(std::string(caption.begin(), caption.end()), "Baseline\nTovix 2.8\n");
        // Compared with the untagged stream's decoded picture, not with the source: metadata must
        // not change the coded pixels at all, so even a lossy format has to give 0.
        EXPECT_EQ(MaxDifference(ParseNetpbm(Capture("djpeg -pnm '" + dir + "/tagged.jpg'")), decoded), 0);
        // A buffer too small for the stream is refused, not overrun.
        std::vector<uint8_t> small(64);
        // The two quantisation tables alone take 2 * 65 = 130 bytes, so 64 cannot hold even the
        // first segment.
        EXPECT_EQ(writer.EncodeBaseline(rgb.data(), small.data(), small.size(), 1024, w, h), nullptr);
    }
}

TEST(WriterPngTest, PassesPngcheckWithTextChunkAndSamePixels)
{
    ASSERT_TRUE(HaveTool("pngcheck"));
    const std::string dir = ScratchDir("png");
    Source s = MakeSource(37, 21);
    CPngWriter writer(".png");
    bool ok = false;
    const std::string path = WriteWith(writer, *s.bitmap, 37, 21, dir + "/out", ".png", &ok);
    EXPECT_TRUE(ok);
    bool ran = false;
    // With -t, pngcheck also prints the contents of text chunks, which the search below needs.
    const std::vector<uint8_t> report = Capture("pngcheck -t '" + path + "'", &ran);
    const std::string text(report.begin(), report.end());
    EXPECT_TRUE(ran) << text;
    EXPECT_NE(text.find("Exported By Tovix"), std::string::npos) << text;
    EXPECT_EQ(MaxDifference(Magick(path), s.expected), 0);

    // A 1 x 1 picture: IEND's CRC is the well-known AE 42 60 82.
    CDibBitmap one(1, 1, false);
    ASSERT_TRUE(one.Create());
    const uint8_t pixel[4] = {10, 20, 30, 0};
    std::memcpy(one.GetBits(), pixel, 4);
    CPngWriter single(".png");
    const std::vector<uint8_t> file = ReadFile(WriteWith(single, one, 1, 1, dir + "/one", ".png"));
    // The closing IEND chunk is 12 bytes: length, type and CRC of four bytes each. It has no data,
    // so its CRC is the same in every PNG file.
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(Be32(file, file.size() - 4), 0xAE426082u);
    EXPECT_EQ(MaxDifference(Magick(dir + "/one.png"), Picture{1, 1, {30, 20, 10}, true}), 0);
}

TEST(WriterPsdTest, OpensInImageMagickWithSamePixelsAndPlaneOrder)
{
    const std::string dir = ScratchDir("psd");
    Source s = MakeSource(23, 17);
    CPsdWriter writer(".psd", nullptr, true);
    bool ok = false;
    const std::string path = WriteWith(writer, *s.bitmap, 23, 17, dir + "/doc", ".psd", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(MaxDifference(Magick(path), s.expected), 0);

    // 2 x 1: no resources, so the planes start at 40 as R0 R1 G0 G1 B0 B1.
    CDibBitmap pair(2, 1, false);
    ASSERT_TRUE(pair.Create());
    // In B, G, R, 0 order this is pixel 0 with R, G, B = 1, 2, 3 and pixel 1 with 4, 5, 6.
    const uint8_t pixels[8] = {3, 2, 1, 0, 6, 5, 4, 0};
    std::memcpy(pair.GetBits(), pixels, 8);
    CPsdWriter small(".psd", nullptr, false);
    const std::vector<uint8_t> file = ReadFile(WriteWith(small, pair, 2, 1, dir + "/pair", ".psd"));
    // 26 bytes of header, three empty sections of a four-byte length each and two bytes for the
    // compression kind make 40; three planes of two bytes make 46.
    ASSERT_EQ(file.size(), 46u);
    EXPECT_EQ(Be32(file, 30), 0u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 40, file.end()), (std::vector<uint8_t>{1, 4, 2, 5, 3, 6}));
}

TEST(WriterPsdTest, RecordResourcesAndProfileOnly)
{
    const std::string dir = ScratchDir("psd-record");
    Source s = MakeSource(8, 8);
    std::unique_ptr<ImageInfo, void (*)(ImageInfo*)> info(NewImageInfo(), [](ImageInfo* i) { std::free(i); });
    std::strcpy(info->caption_abstract, "Quay");
    std::vector<uint8_t> profile = SrgbProfile();
    info->IccProfileData = profile.data();
    info->IccProfileSize = int32_t(profile.size());
    auto resourceIds = [&](bool metadata, const char* name) {
        CPsdWriter writer(".psd", info.get(), metadata);
        const std::vector<uint8_t> file = ReadFile(WriteWith(writer, *s.bitmap, 8, 8, dir + "/" + name, ".psd"));
        std::vector<int> ids;
        // The length of the resource section is at 30, after the header and the empty colour mode
        // section, and its blocks start at 34.
        const size_t end = 34 + Be32(file, 30);
        // The smallest block is 12 bytes: signature 4, id 2, empty name 2 and data length 4.
        for (size_t at = 34; at + 12 <= end;) {
            EXPECT_EQ(std::memcmp(&file[at], "8BIM", 4), 0);
            ids.push_back(file[at + 4] << 8 | file[at + 5]);
            // The name is a length byte plus its characters, padded to an even total: length 0
            // takes 2 bytes, length 3 takes 4 and length 4 takes 6.
            const size_t nameLength = (size_t(file[at + 6]) + 2) & ~size_t(1);
            const size_t dataLength = Be32(file, at + 6 + nameLength);
            // The stored data length leaves out the padding byte, so an odd length such as 5 has
            // to be rounded up to 6 to reach the next block.
            at += 6 + nameLength + 4 + ((dataLength + 1) & ~size_t(1));
        }
        EXPECT_EQ(MaxDifference(Magick(dir + "/" + name + ".psd"), s.expected), 0);
        return ids;
    };
    EXPECT_EQ(resourceIds(true, "all"), (std::vector<int>{1058, 1028, 1034, 1039}));
    // With metadata off the profile stays, because readers need it to interpret the colours.
    EXPECT_EQ(resourceIds(false, "icc"), (std::vector<int>{1039}));
    info->IccProfileData = nullptr;
    info->IccProfileSize = 0;
}

TEST(WriterJpeg2000Test, LosslessFileDecodesToSamePixelsInOpenJpegAndImageMagick)
{
    ASSERT_TRUE(HaveTool("opj_decompress"));
    const std::string dir = ScratchDir("jp2");
    Source s = MakeSource(45, 31);
    CJpeg2000Writer writer(".jp2", 100);
    bool ok = false;
    const std::string path = WriteWith(writer, *s.bitmap, 45, 31, dir + "/pic", ".jp2", &ok);
    EXPECT_TRUE(ok);
    ASSERT_TRUE(RunTool("opj_decompress -i '" + path + "' -o '" + dir + "/back.ppm'"));
    // Quality 100 has to be lossless, so no difference is allowed in either decoder.
    EXPECT_EQ(MaxDifference(ParseNetpbm(ReadFile(dir + "/back.ppm")), s.expected), 0);
    EXPECT_EQ(MaxDifference(Magick(path), s.expected), 0);

    // A lossy quality keeps the picture close.
    CJpeg2000Writer lossy(".jp2", 90);
    const std::string lossyPath = WriteWith(lossy, *s.bitmap, 45, 31, dir + "/lossy", ".jp2", &ok);
    EXPECT_TRUE(ok);
    EXPECT_LT(ReadFile(lossyPath).size(), ReadFile(path).size());
    ASSERT_TRUE(RunTool("opj_decompress -i '" + lossyPath + "' -o '" + dir + "/lossy.ppm'"));
    const Picture back = ParseNetpbm(ReadFile(dir + "/lossy.ppm"));
    // The loop below indexes both pictures with one counter, so unequal sizes have to stop the
    // test.
    ASSERT_EQ(back.rgb.size(), s.expected.rgb.size());
    double total = 0;
    for (size_t i = 0; i < back.rgb.size(); ++i)
        total += std::abs(int(back.rgb[i]) - int(s.expected.rgb[i]));
    // The mean error is checked rather than the largest, so a few strongly changed samples at
    // edges do not fail the test.
    EXPECT_LT(total / double(back.rgb.size()), 12.0);
}

TEST(WriterJpeg2000Test, QualityIsLimitedAndGivesTheRate)
{
    const std::string dir = ScratchDir("jp2-quality");
    Source s = MakeSource(8, 8);
    struct Case { int32_t quality; int32_t limited; const char* option; };
    // The expected rates fit 1 / (101 - quality) after limiting: 1 gives 1/100 = 0.010, 50 gives
    // 1/51 = 0.020, 90 gives 1/11 = 0.091 and 100 gives 1.
    for (const Case c : {Case{0, 1, "rate=0.010"}, Case{150, 100, "rate=1.000"}, Case{90, 90, "rate=0.091"},
                         Case{50, 50, "rate=0.020"}}) {
        CJpeg2000Writer writer(".jp2", c.quality);
        WriteWith(writer, *s.bitmap, 8, 8, dir + "/q" + std::to_string(c.quality), ".jp2");
        EXPECT_EQ(writer.Quality(), c.limited);
        const Jpeg2000CoderParams params{8, 8, 0, nullptr, 8, 8};
        // RateForQuality gets the unlimited number, so it has to apply the limits itself: 150 put
        // straight into that formula would give a negative rate.
        CJpeg2000Coder coder(params, CJpeg2000Writer::RateForQuality(c.quality), 0);
        char option[32];
        coder.FormatRateOption(option, sizeof(option));
        EXPECT_STREQ(option, c.option);
    }
}

TEST(WriterJpeg2000Test, CoderRoundTripInMemoryAndForeignData)
{
    const int32_t w = 19, h = 13;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    // Neighbouring values jump, for example from 222 at i = 6 to 8 at i = 7, which compresses
    // badly. The output buffer is therefore larger than the raw picture.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 37 % 251);
    const Jpeg2000CoderParams params{w, h, 0, rgb.data(), w, h};
    CJpeg2000Coder coder(params, 1.0f, 0);
    std::vector<uint8_t> out(rgb.size() * 2 + 4096);
    int32_t size = 0;
    ASSERT_TRUE(coder.Encode(out.data(), &size, int32_t(out.size())));
    ASSERT_GT(size, 0);
    // Too small a buffer: the size is reported and the buffer left alone.
    std::vector<uint8_t> tiny(8, 0xAB);
    int32_t needed = 0;
    // The call succeeds although nothing was stored, so a caller has to compare the reported size
    // with its capacity before using the buffer.
    EXPECT_TRUE(coder.Encode(tiny.data(), &needed, 8));
    EXPECT_EQ(needed, size);
    EXPECT_EQ(tiny, std::vector<uint8_t>(8, 0xAB));
    // Starts at a value other than 0 to show that a refused call resets the size.
    int32_t none = 5;
    EXPECT_FALSE(coder.Encode(nullptr, &none, 100));
    EXPECT_EQ(none, 0);

    CJpeg2000Coder decoder;
    // A coder made without parameters is enough for decoding; the picture size comes with the
    // call. The caller owns the returned array.
    std::unique_ptr<uint8_t[]> back(decoder.Decode(out.data(), w, h, size));
    ASSERT_TRUE(back);
    EXPECT_EQ(std::vector<uint8_t>(back.get(), back.get() + rgb.size()), rgb);

    const uint8_t notJpeg2000[64] = {'n', 'o', 't'};
    std::unique_ptr<uint8_t[]> foreign(decoder.Decode(notJpeg2000, 4, 4, sizeof(notJpeg2000)));
    // Data that is not JPEG 2000 gives a zeroed picture of 4 * 4 * 3 = 48 bytes and not null, so a
    // caller cannot detect undecodable data by testing for null.
    ASSERT_TRUE(foreign);
    EXPECT_EQ(std::vector<uint8_t>(foreign.get(), foreign.get() + 48), std::vector<uint8_t>(48, 0));
    EXPECT_EQ(decoder.Decode(nullptr, 4, 4, 10), nullptr);
}
