// The BMP and grey-level decoders' own parsers on small hand-made files.
#include "support/DecoderTestSupport.h"

#include "imaging/CPgmDecoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace dectest;

namespace {

using Bytes = std::vector<uint8_t>;

// Overwrites four bytes, lowest first, as BMP fields are stored: 118 becomes 0x76, 0, 0, 0. It
// neither grows the vector nor checks the range, so at + 3 must already lie inside it.
void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A BMP with a 40-byte info header, an optional colour table and the given pixel bytes.
Bytes MakeBmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
              const Bytes& palette, const Bytes& pixels, uint32_t coloursUsed = 0)
{
    // 14 bytes of file header and 40 of info header, zeroed so that fields not set below read as
    // 0.
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    // Pixels start right after the colour table: a table of 16 entries is 64 bytes, which gives
    // 118.
    Put32(b, 10, uint32_t(54 + palette.size()));
    Put32(b, 14, 40);
    Put32(b, 18, uint32_t(width));
    // A negative height keeps its bit pattern, so -1 is stored as 0xFFFFFFFF, the BMP mark for
    // rows stored top first.
    Put32(b, 22, uint32_t(height));
    b[26] = 1;
    b[28] = uint8_t(bits);
    Put32(b, 30, compression);
    // In a BMP, 0 here stands for the full table of the bit depth, 256 entries at 8 bits.
    Put32(b, 46, coloursUsed);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    // Comes last because the total size is known only once the table and pixels are appended.
    Put32(b, 2, uint32_t(b.size()));
    return b;
}

// Rows are packed without padding and row 0 is the top one. In a picture 5 wide, pixel (4, 1)
// starts at byte (1 * 5 + 4) * 3 = 27. Coordinates are not checked, so the decode must have
// succeeded first.
Bytes Pixel(const Picture& p, int x, int y)
{
    const uint8_t* q = &p.rgb[size_t(y * p.width + x) * 3];
    return {q[0], q[1], q[2]};
}

class DecoderBmpPgmTest : public ::testing::Test
{
protected:
    void SetUp() override { dir = ScratchDir("bmppgm"); }
    // The loader takes a path, so the bytes go through a real file in the scratch folder.
    Picture Decode(const std::string& name, const Bytes& bytes)
    {
        const std::string path = dir + "/" + name;
        WriteFile(path, bytes);
        return DecodeWithLoader(path);
    }
    std::string dir;
};

TEST_F(DecoderBmpPgmTest, SixteenBitPixelsUseTheFiveBitLayout)
{
    // Width 1: each row is 2 bytes of pixel and 2 of padding; bottom row first.
    const Picture p = Decode("p16.bmp", MakeBmp(1, 2, 16, 0, {}, {0x00, 0x7C, 0, 0, 0x1F, 0x00, 0, 0}));
    ASSERT_TRUE(p.ok);
    // The bytes 0x00, 0x7C form 0x7C00, which is red 31 with green and blue 0. Five bits are
    // widened by a shift of three, so 31 becomes 248 and not 255.
    EXPECT_EQ(Pixel(p, 0, 1), (Bytes{248, 0, 0}));
    EXPECT_EQ(Pixel(p, 0, 0), (Bytes{0, 0, 248}));
}

TEST_F(DecoderBmpPgmTest, ShortColourTableIsUsedAsGiven)
{
    Bytes palette(16 * 4, 0);
    palette[15 * 4 + 2] = 0xAA;   // entry 15: red 0xAA (stored blue, green, red, 0)
    // Two one-byte pixels, index 15 and index 0, then two bytes of padding. The count of 16 tells
    // the reader that the table is 64 bytes and not 1024.
    const Picture p = Decode("p8.bmp", MakeBmp(2, 1, 8, 0, palette, {15, 0, 0, 0}, 16));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(Pixel(p, 0, 0), (Bytes{0xAA, 0, 0}));
    EXPECT_EQ(Pixel(p, 1, 0), (Bytes{0, 0, 0}));
}

TEST_F(DecoderBmpPgmTest, FourBitRunLengthPaintsAlternatingNibbles)
{
    Bytes palette(16 * 4, 0);
    palette[1 * 4 + 1] = 100;     // entry 1 green
    palette[2 * 4 + 0] = 50;      // entry 2 blue
    // 5 pixels of nibbles 1,2,1,2,1; end of line; absolute run of 3: 2,1,2; end of bitmap.
    const Bytes rle = {5, 0x12, 0, 0, 0, 3, 0x21, 0x20, 0, 1};
    const Picture p = Decode("rle4.bmp", MakeBmp(5, 2, 4, 2, palette, rle, 16));
    ASSERT_TRUE(p.ok);
    const Bytes g{0, 100, 0}, b{0, 0, 50}, black{0, 0, 0};
    EXPECT_EQ(Pixel(p, 0, 1), g);   // the first file row is the bottom row
    EXPECT_EQ(Pixel(p, 1, 1), b);
    EXPECT_EQ(Pixel(p, 4, 1), g);
    EXPECT_EQ(Pixel(p, 0, 0), b);
    EXPECT_EQ(Pixel(p, 2, 0), b);
    EXPECT_EQ(Pixel(p, 3, 0), black);   // pixels the data skips keep index 0
}

TEST_F(DecoderBmpPgmTest, MalformedBitmapsFail)
{
    // One row of three 24-bit pixels: 9 bytes and 3 of padding.
    const Bytes row24(12, 0x80);
    struct Case { const char* name; Bytes bytes; };
    Bytes noSignature = MakeBmp(3, 1, 24, 0, {}, row24);
    noSignature[0] = 'X';
    // The run of four fills the only row; two end-of-line codes follow and no end-of-bitmap code.
    Bytes runPastEnd = MakeBmp(4, 1, 8, 1, Bytes(1024, 0), {4, 1, 0, 0, 0, 0});
    // Most cases spoil one thing in a 3 x 1 bitmap of 24 bits. "short.bmp" declares two rows, 24
    // bytes, but carries 12.
    const Case cases[] = {
        {"topdown.bmp", MakeBmp(3, -1, 24, 0, {}, row24)},
        {"nosig.bmp", noSignature},
        {"short.bmp", MakeBmp(3, 2, 24, 0, {}, row24)},
        {"bits7.bmp", MakeBmp(3, 1, 7, 0, {}, row24)},
        {"jpegcomp.bmp", MakeBmp(3, 1, 24, 4, {}, row24)},
        {"rlepast.bmp", runPastEnd},
        {"tiny.bmp", Bytes{'B', 'M', 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Decode(c.name, c.bytes).ok) << c.name;
}

TEST_F(DecoderBmpPgmTest, GreyLevelHeaders)
{
    struct Case { const char* header; bool accepted; int64_t width, height; };
    // The accepted cases show that a comment line, a lower-case "p5" and spaces between the
    // numbers are all allowed. The longest side taken is 32768, and "1x" fails because a number
    // must be digits to its end.
    const Case cases[] = {
        {"P5\n# made by hand\n640 480\n255\n", true, 640, 480},
        {"p5 2 3 255\n", true, 2, 3},
        {"P5\r\n640 480\n255\n", false, 0, 0},     // CR LF leaves an empty width token
        {"P5\n640 480\n65535\n", false, 0, 0},
        {"P2\n640 480\n255\n", false, 0, 0},
        {"P5\n32768 1\n255\n", true, 32768, 1},
        {"P5\n32769 1\n255\n", false, 0, 0},
        {"P5\n0 1\n255\n", false, 0, 0},
        {"P5\n1x 1\n255\n", false, 0, 0},
    };
    for (const Case& c : cases) {
        CPgmDecoder::Header header;
        const size_t length = std::strlen(c.header);
        const int32_t used = CPgmDecoder::ParseHeader(reinterpret_cast<const uint8_t*>(c.header), length, header);
        if (c.accepted) {
            // The return value is the number of bytes the header takes, which is where the pixels
            // begin. Here the text is nothing but header, so it equals the whole length.
            EXPECT_EQ(used, int32_t(length)) << c.header;
        }
        const std::string path = dir + "/h.pgm";
        Bytes file(c.header, c.header + length);
        // Adds one byte per pixel, 307200 for 640 x 480, since a file with too few pixels is
        // refused.
        file.resize(length + size_t(c.width * c.height), 7);
        WriteFile(path, file);
        CPgmDecoder decoder;
        EXPECT_EQ(decoder.Open(path.c_str()), c.accepted) << c.header;
        int32_t w = -1, h = -1;
        // GetSize succeeds even after a refused Open and then gives 0 x 0; starting from -1 proves
        // that both values were written.
        EXPECT_TRUE(decoder.GetSize(&w, &h));
        EXPECT_EQ(w, c.accepted ? c.width : 0) << c.header;
        EXPECT_EQ(h, c.accepted ? c.height : 0) << c.header;
    }
}

TEST_F(DecoderBmpPgmTest, GreyLevelPixelsAndCutFiles)
{
    const std::string header = "P5\n3 2\n255\n";
    Bytes file(header.begin(), header.end());
    // Rows run from the top and have no padding, unlike a BMP's: pixel (2, 1) is byte 1 * 3 + 2 =
    // 5, the value 3.
    file.insert(file.end(), {0, 128, 255, 1, 2, 3});
    const Picture p = Decode("g.pgm", file);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(Pixel(p, 1, 0), (Bytes{128, 128, 128}));
    EXPECT_EQ(Pixel(p, 2, 1), (Bytes{3, 3, 3}));
    // Five bytes are left of the six needed, and the whole decode fails instead of giving a
    // partial picture.
    file.pop_back();
    EXPECT_FALSE(Decode("cut.pgm", file).ok);
}

} // namespace
