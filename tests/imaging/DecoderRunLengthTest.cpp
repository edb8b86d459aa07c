// The run-length codecs every decoder and writer shares.
#include "core/CBinaryFile.h"
#include "imaging/CImageFileBase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Output and consumed input are both checked, because a decoder that gets the pixels right but
// miscounts its source would start the next row at the wrong byte.
TEST(DecoderRunLengthTest, UnpackBitsReadsLiteralsRunsAndSkipsTheNoOpHeader)
{
    // A header below 0x80 announces header + 1 literal bytes, one above 0x80 a run of 257 -
    // header. So 0xFE (254) repeats the next byte 257 - 254 = 3 times, and the output is 2 + 3 + 1
    // = 6 bytes.
    CImageFileBase codec;
    // literal of 2, no-op 0x80, run of 3 x 0x07, literal of 1
    const Bytes source = {0x01, 'a', 'b', 0x80, 0xFE, 0x07, 0x00, 'z'};
    Bytes out(6, 0);
    const uint8_t* end = codec.UnpackBitsFromMemory(source.data(), out.data(), out.size());
    EXPECT_EQ(out, (Bytes{'a', 'b', 7, 7, 7, 'z'}));
    EXPECT_EQ(end, source.data() + source.size());
    // The checked form is also given the source length and returns the number of source bytes
    // used, here all 8, instead of a pointer.
    EXPECT_EQ(CImageFileBase::UnpackBitsChecked(source.data(), source.size(), out.data(), out.size()),
              ptrdiff_t(source.size()));
}

TEST(DecoderRunLengthTest, UnpackStopsExactlyAtTheRequestedLength)
{
    CImageFileBase codec;
    const Bytes source = {0x81, 0x55};   // a run of 128
    Bytes out(10, 0);
    out.push_back(0xEE);                 // guard byte behind the requested length
    // The length passed is 10 although out holds 11 bytes, so the run has to be cut after ten
    // copies.
    codec.UnpackBitsFromMemory(source.data(), out.data(), 10);
    EXPECT_EQ(out[9], 0x55);
    EXPECT_EQ(out[10], 0xEE);
}

TEST(DecoderRunLengthTest, CheckedUnpackRefusesSourcesThatEndTooEarly)
{
    Bytes out(8, 0);
    // In order: no header at all, a literal of 6 with only 2 bytes behind it, a run without its
    // value byte, and no-ops that never fill the output.
    const Bytes cases[] = {{}, {0x05, 'a', 'b'}, {0xFE}, {0x80, 0x80}};
    for (const Bytes& source : cases)
        EXPECT_EQ(CImageFileBase::UnpackBitsChecked(source.data(), source.size(), out.data(), out.size()), -1);
}

TEST(DecoderRunLengthTest, PackBitsWritesLongRunsAndLiteralStretches)
{
    CImageFileBase codec;
    Bytes out(400, 0);
    const Bytes equal(300, 0x42);
    // 300 equal bytes are split into runs of 128, 128 and 44. The run header written is 127 +
    // count: 255 for 128, and 171 (0xAB) for 44.
    size_t n = codec.PackBitsToMemory(equal.data(), equal.size(), out.data());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + long(n)), (Bytes{0xFF, 0x42, 0xFF, 0x42, 0xAB, 0x42}));

    const Bytes three = {1, 2, 3};
    n = codec.PackBitsToMemory(three.data(), three.size(), out.data());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + long(n)), (Bytes{2, 1, 2, 3}));

    // 200 different bytes: one full literal packet of 128, then one of 72.
    Bytes ramp(200);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = uint8_t(i);
    n = codec.PackBitsToMemory(ramp.data(), ramp.size(), out.data());
    // Each packet costs one header byte: (1 + 128) + (1 + 72) = 202. The second header is
    // therefore out[129], and out[130] is already data, the ramp's value 128.
    ASSERT_EQ(n, 202u);
    EXPECT_EQ(out[0], 127);
    EXPECT_EQ(out[129], 71);
    EXPECT_EQ(out[130], 128);
}

TEST(DecoderRunLengthTest, SimpleRunLengthRoundTrips)
{
    CImageFileBase codec;
    Bytes mixed;
    for (int i = 0; i < 50; ++i)
        mixed.push_back(uint8_t(i * 7));
    // The 300 equal bytes follow 50 without equal neighbours, and short runs of two and three come
    // next, so the encoder has to switch between packet kinds many times.
    mixed.insert(mixed.end(), 300, 9);
    mixed.insert(mixed.end(), {1, 1, 2, 3, 3, 3, 4, 5, 5});
    for (int i = 0; i < 200; ++i)
        mixed.push_back(uint8_t(i % 3 == 0 ? 8 : i));
    Bytes packed(mixed.size() * 2 + 4, 0);
    const size_t n = codec.RleEncode(mixed.data(), packed.data(), mixed.size());
    Bytes back(mixed.size(), 0);
    // RleDecode is told only the output length; what it returns is the packed bytes it used, which
    // must equal what RleEncode wrote.
    EXPECT_EQ(codec.RleDecode(packed.data(), back.data(), back.size()), n);
    EXPECT_EQ(back, mixed);
    EXPECT_EQ(CImageFileBase::RleDecodeChecked(packed.data(), n, back.data(), back.size()), ptrdiff_t(n));
    // One packed byte less must give -1, not a shorter picture.
    EXPECT_EQ(CImageFileBase::RleDecodeChecked(packed.data(), n - 1, back.data(), back.size()), -1);
}

TEST(DecoderRunLengthTest, StreamFormsWriteAndReadTheSamePackets)
{
    CImageFileBase codec;
    const std::string path =
        (std::filesystem::temp_directory_path() / "tovix-runlength-stream.bin").string();
    Bytes data(300, 0x42);
    data.insert(data.end(), {1, 2, 3, 4, 4});
    Bytes expected(400, 0);
    expected.resize(codec.PackBitsToMemory(data.data(), data.size(), expected.data()));
    {
        // The inner scope destroys the writing file before the same path is opened for reading.
        CBinaryFile file(path.c_str(), 2, nullptr);
        codec.PackBitsToStream(data.data(), data.size(), &file);
    }
    {
        CBinaryFile file(path.c_str(), 1, nullptr);
        // One byte more than expected is asked for, so a stream form that writes too much is
        // noticed too.
        Bytes written(expected.size() + 1, 0);
        int32_t got = 0;
        file.ReadInto(written.data(), int32_t(written.size()), &got);
        written.resize(size_t(got));
        EXPECT_EQ(written, expected);
    }
    // Unpacking from a file: literal, no-op and run packets; a cut literal fails.
    {
        CBinaryFile file(path.c_str(), 2, nullptr);
        const Bytes packets = {0x01, 'a', 'b', 0x80, 0xFE, 0x07, 0x03, 'x'};
        file.Write(packets.data(), int32_t(packets.size()));
    }
    CBinaryFile file(path.c_str(), 1, nullptr);
    Bytes out(5, 0);
    EXPECT_TRUE(codec.UnpackBitsFromStream(&file, out.data(), out.size()));
    EXPECT_EQ(out, (Bytes{'a', 'b', 7, 7, 7}));
    // Reading goes on where the first call stopped, at 0x03, which announces four literals while
    // only 'x' is left.
    EXPECT_FALSE(codec.UnpackBitsFromStream(&file, out.data(), 4));
    std::filesystem::remove(path);
}

} // namespace
