// The GIF decoder's own LZW and screen handling.
#include "support/DecoderTestSupport.h"

#include "imaging/CGifDecoder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dectest;

namespace {

using Bytes = std::vector<uint8_t>;

// Packs codes least significant bit first, each with its given width.
Bytes PackCodes(const std::vector<std::pair<int, int>>& codes)
{
    Bytes out;
    uint64_t bits = 0;
    int count = 0;
    for (auto [code, width] : codes) {
        // New codes go above the count bits still waiting, and whole bytes leave from the bottom:
        // {4, 3}, {0, 3}, {1, 3} make 4 | 1 << 6 = 0x44, written with one zero bit left over.
        bits |= uint64_t(code) << count;
        count += width;
        while (count >= 8) {
            out.push_back(uint8_t(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0)
        out.push_back(uint8_t(bits & 0xFF));
    return out;
}

// Codes of single roots after a clear, widths following the decoder's growth rule.
std::vector<std::pair<int, int>> RootCodes(int minimum, const Bytes& pixels, bool withEnd)
{
    std::vector<std::pair<int, int>> codes;
    const int clear = 1 << minimum;
    int width = minimum + 1;
    int next = clear + 2;
    codes.push_back({clear, width});
    for (size_t i = 0; i < pixels.size(); ++i) {
        codes.push_back({pixels[i], width});
        // The first root after a clear defines no entry; later ones add one until the table is
        // full. With minimum 2, next starts at 6 (5 is the end code), pixels 1 and 2 bring it to
        // 8, and pixel 3 is the first written with 4 bits. Growing at another moment would
        // misalign the codes that follow.
        if (i > 0 && next < 4096) {
            ++next;
            if (next == (1 << width) && width < 12)
                ++width;
        }
    }
    if (withEnd)
        codes.push_back({clear + 1, width});
    return codes;
}

TEST(DecoderGifTest, CodeOfTheEntryBeingDefinedRepeatsThePreviousStringsFirstByte)
{
    CGifDecoder decoder;
    // clear, A, B, "AB" (defines "BA"), then the code being defined: "AB" + "A".
    const Bytes data = PackCodes({{4, 3}, {0, 3}, {1, 3}, {6, 3}, {8, 4}, {5, 4}});
    // The codes yield A, B, AB and ABA, so 1 + 1 + 2 + 3 = 7 pixels. The 0xEE fill makes an
    // unwritten pixel visible.
    Bytes indices(7, 0xEE);
    EXPECT_NE(decoder.DecodeLzw(data.data(), data.size(), indices.data(), 2, 7, 7, 1, false), 0u);
    EXPECT_EQ(indices, (Bytes{0, 1, 0, 1, 0, 1, 0}));
}

TEST(DecoderGifTest, FullCodeTableIsLegalWithoutAClearCode)
{
    CGifDecoder decoder;
    // Free entries start at 258, so pixels 1 to 3838 fill the table to 4096. The remaining 1161
    // codes stay 12 bits wide and define nothing.
    Bytes pixels(5000);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t((i * 31 + i / 7) & 0xFF);
    const Bytes data = PackCodes(RootCodes(8, pixels, true));
    Bytes indices(pixels.size(), 0);
    EXPECT_NE(decoder.DecodeLzw(data.data(), data.size(), indices.data(), 8, 5000, 5000, 1, false), 0u);
    EXPECT_EQ(indices, pixels);
}

TEST(DecoderGifTest, InterlacedRowsLandInGifOrder)
{
    CGifDecoder decoder;
    // GIF passes send rows 0, 8, ... then 4, 12, ... then 2, 6, ... then 1, 3, .... For three rows
    // that is 0, 2, 1, so 20 lands in row 2.
    const Bytes data = PackCodes(RootCodes(5, {10, 20, 30}, true));
    Bytes indices(3, 0);
    ASSERT_NE(decoder.DecodeLzw(data.data(), data.size(), indices.data(), 5, 1, 1, 3, true), 0u);
    EXPECT_EQ(indices, (Bytes{10, 30, 20}));
}

TEST(DecoderGifTest, CorruptOrShortStreamsFail)
{
    CGifDecoder decoder;
    Bytes indices(16, 0);
    struct Case { const char* what; Bytes data; };
    // With minimum 2, the first free entry is 6. After one root, 6 is the entry being defined and
    // 7 is out of reach; right after a clear even 6 has no previous string to build on. The two
    // short streams hold 2 and 1 of the 16 pixels.
    const Case cases[] = {
        {"code beyond the next free entry", PackCodes({{4, 3}, {0, 3}, {7, 3}})},
        {"code not a root right after a clear", PackCodes({{4, 3}, {6, 3}})},
        {"data ends before the picture", PackCodes({{4, 3}, {1, 3}, {2, 3}})},
        {"end code before the picture", PackCodes({{4, 3}, {1, 3}, {5, 3}})},
        {"nothing at all", Bytes{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decoder.DecodeLzw(c.data.data(), c.data.size(), indices.data(), 2, 4, 4, 4, false), 0u)
            << c.what;
}

// A GIF with an 8 x 6 screen whose one frame (3 x 2, local colour table) sits at (2, 1).
Bytes OffsetGif()
{
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 8, 0, 6, 0, 0x81, 1, 0};
    const Bytes global = {0, 0, 0, 10, 20, 30, 0, 0, 0, 0, 0, 0};   // 4 entries, background 1
    gif.insert(gif.end(), global.begin(), global.end());
    const Bytes frame = {',', 2, 0, 1, 0, 3, 0, 2, 0, 0x81};
    gif.insert(gif.end(), frame.begin(), frame.end());
    const Bytes local = {200, 0, 0, 0, 200, 0, 0, 0, 200, 9, 9, 9};
    gif.insert(gif.end(), local.begin(), local.end());
    gif.push_back(2);   // minimum code size
    const Bytes data = PackCodes(RootCodes(2, {0, 1, 2, 2, 1, 0}, true));
    // One length byte covers a block of up to 255 bytes. Here the codes take 4 * 3 + 4 * 4 = 28
    // bits, so the block has 4 bytes.
    gif.push_back(uint8_t(data.size()));
    gif.insert(gif.end(), data.begin(), data.end());
    gif.insert(gif.end(), {0, ';'});
    return gif;
}

TEST(DecoderGifTest, FrameIsPlacedAtItsOffsetOnTheClearedScreenWithItsOwnColours)
{
    const std::string dir = ScratchDir("gif");
    const std::string path = dir + "/offset.gif";
    WriteFile(path, OffsetGif());
    const Picture picture = DecodeWithLoader(path);
    ASSERT_TRUE(picture.ok);
    ASSERT_EQ(picture.width, 8);
    ASSERT_EQ(picture.height, 6);
    auto at = [&](int x, int y) {
        const uint8_t* p = &picture.rgb[size_t(y * 8 + x) * 3];
        return Bytes{p[0], p[1], p[2]};
    };
    const Bytes red{200, 0, 0}, green{0, 200, 0}, blue{0, 0, 200}, background{10, 20, 30};
    EXPECT_EQ(at(2, 1), red);
    EXPECT_EQ(at(3, 1), green);
    EXPECT_EQ(at(4, 1), blue);
    EXPECT_EQ(at(2, 2), blue);
    EXPECT_EQ(at(4, 2), red);
    // The frame covers x 2 to 4 and y 1 to 2, so (1, 1), (5, 1) and (2, 3) touch its left, right
    // and lower edges.
    for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {5, 1}, {2, 3}, {7, 5}})
        EXPECT_EQ(at(x, y), background) << x << "," << y;
}

TEST(DecoderGifTest, WithoutAnyColourTableIndicesAreGreyLevels)
{
    // Both flag bytes are 0x00, so neither the screen nor the frame has a table. Index 127 must
    // stay 127 and not be stretched to 255.
    Bytes gif = {'G', 'I', 'F', '8', '7', 'a', 3, 0, 1, 0, 0x00, 0, 0, ',', 0, 0, 0, 0, 3, 0, 1, 0, 0x00, 7};
    const Bytes data = PackCodes(RootCodes(7, {0, 64, 127}, true));
    gif.push_back(uint8_t(data.size()));
    gif.insert(gif.end(), data.begin(), data.end());
    gif.insert(gif.end(), {0, ';'});
    const std::string path = ScratchDir("gifgrey") + "/grey.gif";
    WriteFile(path, gif);
    const Picture picture = DecodeWithLoader(path);
    ASSERT_TRUE(picture.ok);
    EXPECT_EQ(picture.rgb, (Bytes{0, 0, 0, 64, 64, 64, 127, 127, 127}));
}

TEST(DecoderGifTest, TruncatedAndForeignFilesFailCleanly)
{
    const std::string dir = ScratchDir("gifbad");
    const Bytes whole = OffsetGif();
    // The cuts fall in the signature, in the global table, right after the block's length byte,
    // and before its last data byte. That last cut still holds the clear code and all six pixels
    // (24 bits), so the failure has to come from the block being shorter than its stated 4 bytes.
    for (size_t cut : {size_t(5), size_t(20), whole.size() - 6, whole.size() - 3}) {
        const std::string path = dir + "/cut" + std::to_string(cut) + ".gif";
        WriteFile(path, Bytes(whole.begin(), whole.begin() + long(cut)));
        EXPECT_FALSE(DecodeWithLoader(path).ok) << cut;
    }
    const std::string png = dir + "/photo.gif";
    WriteFile(png, {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(DecodeWithLoader(png).ok);
}

} // namespace
