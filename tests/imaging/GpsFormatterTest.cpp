/*
 * Checks how GPS positions travel between decimal degrees, degree-minute-second text and the
 * rationals in a TIFF's GPS directory. CGpsFormatter is tested in both directions, ending with a
 * round trip. CTiffMetadataReader is run on small files built in memory by RawFile: one
 * ReadXmpPacket call returns the XMP packet and also collects the position, which FormatGps then
 * turns into text, so that order of calls matters. Cut and missing files must give no packet and a
 * length of 0.
 */
#include "MetadataFixtures.h"

#include "core/CStringObject.h"
#include "imaging/CGpsFormatter.h"
#include "imaging/CTiffMetadataReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace fixtures;

namespace {

TEST(GpsFormatterTest, FormatsDecimalDegrees)
{
    struct Case
    {
        const char* text;
        int latitude;
        const char* expected;
    };
    // Parts are truncated, not rounded: 48.8566 leaves 0.8566 * 60 = 51.396 minutes, then 0.396 *
    // 60 = 23.76 seconds, written as 23. Only values above zero get N or E, so 0 and text that is
    // no number come out as S or W.
    const Case cases[] = {
        {"48.8566", 1, "N 48d 51m 23s"},
        {"-2.3522", 0, "W 2d 21m 7s"},
        {"0", 1, "S 0d 0m 0s"},
        {"-33.8678", 1, "S 33d 52m 4s"},
        {"151.2093", 0, "E 151d 12m 33s"},
        {"not a number", 0, "W 0d 0m 0s"},
    };
    // 300 nines are still a finite double but far beyond an int, so degrees and minutes must stop
    // at 2147483647.
    const std::string huge(300, '9');
    CGpsFormatter gps;
    for (const Case& c : cases)
        EXPECT_STREQ(gps.Format(c.text, c.latitude), c.expected) << c.text;
    EXPECT_STREQ(gps.Format(huge.c_str(), 1), "N 2147483647d 2147483647m 0s");
    EXPECT_STREQ(gps.Format(("-" + huge).c_str(), 1), "S 2147483647d 2147483647m 0s");
}

TEST(GpsFormatterTest, ParsesDegreesMinutesSeconds)
{
    CGpsFormatter gps;
    // The -1 values show that ParseDms really writes its outputs. The calls further down pass null
    // for all four, which is allowed.
    int d = -1, m = -1, s = -1;
    char hemisphere = 0;
    EXPECT_NEAR(gps.ParseDms("S 33d 52m 4s", 1, &d, &m, &s, &hemisphere), -33.8678, 1e-4);
    EXPECT_EQ(d, 33);
    EXPECT_EQ(m, 52);
    EXPECT_EQ(s, 4);
    EXPECT_EQ(hemisphere, 'S');
    // Fractions of a second count: 48 + 51 / 60 + 23.45 / 3600 = 48.856514.
    EXPECT_NEAR(gps.ParseDms("N 48d 51m 23.45s", 1, nullptr, nullptr, nullptr, nullptr), 48.856514, 1e-6);
    EXPECT_NEAR(gps.ParseDms("w 2d 21m  7.920s", 0, nullptr, nullptr, nullptr, nullptr), -2.3522, 1e-6);
    EXPECT_NEAR(gps.ParseDms("W 2d", 1, nullptr, nullptr, nullptr, nullptr), 2.0, 1e-9);   // W is no latitude sign
    // The number must stand directly before its letter: "48 d" adds nothing, and only 30 / 60 =
    // 0.5 remains.
    EXPECT_NEAR(gps.ParseDms("N 48 d 30m", 1, nullptr, nullptr, nullptr, nullptr), 0.5, 1e-9);
    EXPECT_EQ(gps.ParseDms("", 1, nullptr, nullptr, nullptr, nullptr), 0.0);
    EXPECT_EQ(gps.ParseDms(nullptr, 1, nullptr, nullptr, nullptr, nullptr), 0.0);
    // What Format writes, ParseDms reads back to the second.
    EXPECT_NEAR(gps.ParseDms(gps.Format("-33.8678", 1), 1, nullptr, nullptr, nullptr, nullptr), -33.8678, 1.0 / 3600);
}

// A big-endian TIFF: IFD0 at 8 with an XMP packet (tag 700, bytes) and a GPS link.
Bytes RawFile(bool withPacket, size_t packetSize, bool bigEndian = true)
{
    Tiff t(bigEndian);
    Bytes file = t.Header();
    // Entries are added in ascending tag order, as TIFF demands: 274, 700, 34853. The last one
    // points to the GPS directory at offset 300.
    std::vector<TiffEntry> entries{t.Short(274, 1)};
    if (withPacket)
        entries.push_back({700, 1, uint32_t(packetSize), t.U32(2000)});
    entries.push_back(t.Long(34853, 300));
    t.Directory(file, 8, entries, 0);
    // Tags 1 to 4 are the latitude's letter and value, then the longitude's. 2345 / 100 stores
    // 23.45 seconds, and the 0 / 0 is there on purpose to test a zero denominator.
    t.Directory(file, 300, {{0, 1, 4, Bytes{2, 3, 0, 0}},
                            {1, 2, 2, Bytes{'N', 0, 0, 0}},
                            {2, 5, 3, t.Rationals({{48, 1}, {51, 1}, {2345, 100}})},
                            {3, 2, 2, Bytes{'W', 0, 0, 0}},
                            {4, 5, 3, t.Rationals({{2, 1}, {21, 1}, {0, 0}})},
                            {5, 1, 1, Bytes{0, 0, 0, 0}}}, 0);
    // Pads up to the offset that the packet's entry names, so the first byte pushed lands exactly
    // at 2000.
    file.resize(2000, 0);
    for (size_t i = 0; i < packetSize; ++i)
        file.push_back(uint8_t('a' + i % 26));
    return file;
}

TEST(GpsFormatterTest, TiffReaderReturnsPacketAndFillsGps)
{
    const std::string path = TempPath("gps-raw-test.nef");
    struct Case
    {
        const char* name;
        Bytes file;
        int32_t length;
    };
    const Case cases[] = {
        {"big-endian with packet", RawFile(true, 5000), 5000},
        {"little-endian with packet", RawFile(true, 5000, false), 5000},
        {"no packet", RawFile(false, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, c.file);
        CTiffMetadataReader reader;
        int32_t length = -1;
        uint8_t* packet = reader.ReadXmpPacket(new CStringObject(path.c_str()), &length);
        EXPECT_EQ(length, c.length);
        if (c.length > 0) {
            ASSERT_NE(packet, nullptr);
            EXPECT_EQ(packet[0], 'a');
            EXPECT_EQ(packet[4999], uint8_t('a' + 4999 % 26));
            // A zero byte follows the 5000 packet bytes and is not part of the reported length, so
            // the packet can be read as text.
            EXPECT_EQ(packet[5000], 0);
        } else {
            EXPECT_EQ(packet, nullptr);
        }
        // The caller owns the packet and releases it with free, not delete; after the case without
        // a packet this is a harmless free of null.
        std::free(packet);
        // 0 asks for the latitude and 1 for the longitude. Both are there even when the file has
        // no packet.
        std::unique_ptr<CStringObject> latitude(reader.FormatGps(0));
        std::unique_ptr<CStringObject> longitude(reader.FormatGps(1));
        EXPECT_STREQ(latitude->CStr(), "N 48d 51m 23.450s");
        EXPECT_STREQ(longitude->CStr(), "W 2d 21m 0.000s");   // a zero denominator reads as 0
    }
    std::remove(path.c_str());
}

TEST(GpsFormatterTest, TiffReaderSurvivesMissingAndCutFiles)
{
    CTiffMetadataReader reader;
    int32_t length = -1;
    EXPECT_EQ(reader.ReadXmpPacket(new CStringObject("/nonexistent/file.nef"), &length), nullptr);
    EXPECT_EQ(length, 0);
    // With nothing read, FormatGps returns an empty string object, not null.
    std::unique_ptr<CStringObject> empty(reader.FormatGps(0));
    EXPECT_STREQ(empty->CStr(), "");

    // The packet and GPS offsets point past the end of a cut file.
    const std::string path = TempPath("gps-raw-cut.nef");
    Bytes file = RawFile(true, 5000);
    // The cuts fall inside IFD0's first entry (12), its third entry (40), the GPS directory's
    // first entry (310), and the packet, of which 100 of 5000 bytes remain (2100). Even then no
    // partial packet is returned.
    for (size_t cut : {size_t(12), size_t(40), size_t(310), size_t(2100)}) {
        SCOPED_TRACE(cut);
        WriteFile(path, Bytes(file.begin(), file.begin() + long(cut)));
        CTiffMetadataReader cutReader;
        length = -1;
        uint8_t* packet = cutReader.ReadXmpPacket(new CStringObject(path.c_str()), &length);
        EXPECT_EQ(packet, nullptr);
        EXPECT_EQ(length, 0);
    }
    std::remove(path.c_str());
}

}  // namespace
