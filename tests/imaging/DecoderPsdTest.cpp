// Photoshop documents made by hand: versions, colour modes, channels beyond the colours,
// 16-bit run-length rows and compressions that are not read.
#include "support/DecoderTestSupport.h"

#include "imaging/CPsdDecoder.h"
#include "ui/CDibBitmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dectest;

namespace {

using Bytes = std::vector<uint8_t>;

void Be(Bytes& b, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// channelRows: one entry per channel, each height rows of stored row bytes (raw samples, or
// PackBits packets for compression 1).
Bytes MakePsd(uint16_t version, uint16_t mode, uint16_t depth, uint32_t width, uint32_t height,
              uint16_t compression, const std::vector<std::vector<Bytes>>& channelRows)
{
    Bytes b = {'8', 'B', 'P', 'S'};
    Be(b, version, 2);
    b.insert(b.end(), 6, 0);
    Be(b, channelRows.size(), 2);
    Be(b, height, 4);
    Be(b, width, 4);
    Be(b, depth, 2);
    Be(b, mode, 2);
    Be(b, 0, 4);                       // colour mode data
    Be(b, 0, 4);                       // image resources
    Be(b, 0, version == 1 ? 4 : 8);    // layers and masks
    Be(b, compression, 2);
    if (compression == 1)
        for (const auto& rows : channelRows)
            for (const Bytes& row : rows)
                Be(b, row.size(), version == 1 ? 2 : 4);
    for (const auto& rows : channelRows)
        for (const Bytes& row : rows)
            b.insert(b.end(), row.begin(), row.end());
    return b;
}

class DecoderPsdTest : public ::testing::Test
{
protected:
    void SetUp() override { dir = ScratchDir("psd"); }

    // Decodes with the given decoder into 4-byte pixels (alpha kept); empty when it fails.
    Bytes Decode(CPsdDecoder& decoder, const Bytes& file, int32_t& width, int32_t& height)
    {
        const std::string path = dir + "/doc.psd";
        WriteFile(path, file);
        width = height = 0;
        if (!decoder.Open(path.c_str()))
            return {};
        decoder.GetSize(&width, &height);
        CDibBitmap sink(width, height, false);
        if (!sink.Create() || !decoder.Decode(&sink, false, nullptr))
            return {};
        Bytes pixels;
        for (int32_t y = 0; y < height; ++y)
            pixels.insert(pixels.end(), sink.GetRow(y), sink.GetRow(y) + width * 4);
        return pixels;
    }
    std::string dir;
};

TEST_F(DecoderPsdTest, VersionsBelongToTheirDecoders)
{
    const Bytes v1 = MakePsd(1, 3, 8, 1, 1, 0, {{{1}}, {{2}}, {{3}}});
    const Bytes v2 = MakePsd(2, 3, 8, 1, 1, 0, {{{1}}, {{2}}, {{3}}});
    int32_t w, h;
    CPsdDecoder small1, small2;
    CPsdReader large1, large2;
    EXPECT_EQ(Decode(small1, v1, w, h), (Bytes{1, 2, 3, 0}));
    EXPECT_TRUE(Decode(small2, v2, w, h).empty());
    EXPECT_TRUE(Decode(large1, v1, w, h).empty());
    EXPECT_EQ(Decode(large2, v2, w, h), (Bytes{1, 2, 3, 0}));
}

TEST_F(DecoderPsdTest, ModesWithoutAReaderAreRefused)
{
    int32_t w, h;
    for (uint16_t mode : {uint16_t(0), uint16_t(7), uint16_t(8), uint16_t(9)}) {
        CPsdDecoder decoder;
        EXPECT_TRUE(Decode(decoder, MakePsd(1, mode, 8, 1, 1, 0, {{{1}}, {{2}}, {{3}}}), w, h).empty()) << mode;
    }
    CPsdDecoder twoChannelRgb;
    EXPECT_TRUE(Decode(twoChannelRgb, MakePsd(1, 3, 8, 1, 1, 0, {{{1}}, {{2}}}), w, h).empty());
}

TEST_F(DecoderPsdTest, AlphaGoesToTheFourthByteAndAFifthChannelIsNotRead)
{
    int32_t w, h;
    CPsdDecoder decoder;
    const Bytes pixels = Decode(decoder, MakePsd(1, 3, 8, 2, 1, 0,
                                                 {{{10, 11}}, {{20, 21}}, {{30, 31}}, {{40, 41}}, {{99, 99}}}),
                                w, h);
    EXPECT_EQ(pixels, (Bytes{10, 20, 30, 40, 11, 21, 31, 41}));
}

TEST_F(DecoderPsdTest, SixteenBitRunLengthRowsGiveTheHighBytes)
{
    // Each row of 2 samples is 4 bytes, packed as one literal packet.
    auto row = [](uint8_t hi1, uint8_t hi2) { return Bytes{3, hi1, 0xEE, hi2, 0xEE}; };
    int32_t w, h;
    CPsdDecoder decoder;
    const Bytes pixels =
        Decode(decoder, MakePsd(1, 3, 16, 2, 1, 1, {{row(1, 2)}, {row(3, 4)}, {row(5, 6)}}), w, h);
    EXPECT_EQ(pixels, (Bytes{1, 3, 5, 0, 2, 4, 6, 0}));
}

TEST_F(DecoderPsdTest, RunLengthCmykTurnsInkIntoColour)
{
    // Stored c = 255 (no cyan), m = 0, y = 0 (full), k = 255 (no black): red.
    auto run = [](uint8_t v) { return Bytes{0xFF, v}; };   // a run of 2
    int32_t w, h;
    CPsdDecoder decoder;
    const Bytes pixels =
        Decode(decoder, MakePsd(1, 4, 8, 2, 1, 1, {{run(255)}, {run(0)}, {run(0)}, {run(255)}}), w, h);
    EXPECT_EQ(pixels, (Bytes{255, 0, 0, 0, 255, 0, 0, 0}));
}

TEST_F(DecoderPsdTest, UnreadableDataFails)
{
    int32_t w, h;
    CPsdDecoder zip;
    EXPECT_TRUE(Decode(zip, MakePsd(1, 3, 8, 1, 1, 2, {{{1}}, {{2}}, {{3}}}), w, h).empty());
    EXPECT_EQ(w, 1);   // it opened; the data cannot be read
    // Packets that run past their row's byte count.
    CPsdDecoder overrun;
    EXPECT_TRUE(Decode(overrun, MakePsd(1, 1, 8, 4, 1, 1, {{{5, 1, 2}}}), w, h).empty());
}

} // namespace
