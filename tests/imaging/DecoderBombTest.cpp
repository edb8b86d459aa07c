// Small crafted files that declare huge pictures, and random bytes behind each signature: what
// a decoder costs in memory and time, measured in a child process through the kernel's own
// accounting (peak resident set, reset before the decode: support/PeakInChild.h).
#include "core/CStringObject.h"
#include "imaging/CDecodeBudget.h"
#include "imaging/CImageDecoder.h"
#include "imaging/CImageLoader.h"
#include "support/DecoderTestSupport.h"
#include "support/FlatPictures.h"
#include "support/PeakInChild.h"
#include "ui/CDibBitmap.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

using namespace dectest;

namespace {

using Bytes = std::vector<uint8_t>;

void Le16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Le32(Bytes& b, uint32_t v) { Le16(b, v & 0xFFFF); Le16(b, v >> 16); }
void Be16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void Be32(Bytes& b, uint32_t v) { Be16(b, v >> 16); Be16(b, v & 0xFFFF); }
void Add(Bytes& b, const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }

// A global two-colour table and one frame over the whole screen whose data end after a pixel.
Bytes Gif(uint16_t w, uint16_t h)
{
    Bytes b;
    Add(b, "GIF89a");
    Le16(b, w);
    Le16(b, h);
    b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
    b.push_back(',');
    Le16(b, 0);
    Le16(b, 0);
    Le16(b, w);
    Le16(b, h);
    b.insert(b.end(), {0, 2, 2, 0x44, 0x01, 0, ';'});
    return b;
}

void PngChunk(Bytes& b, const char* type, const Bytes& data)
{
    Be32(b, uint32_t(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    b.insert(b.end(), typed.begin(), typed.end());
    Be32(b, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
}

// RGB, 8 bits; the compressed data hold a few rows of zeros, or `rawBytes` of zeros stored
// uncompressed.
Bytes Png(uint32_t w, uint32_t h, bool interlaced = false, size_t rawBytes = 4096)
{
    Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    Be32(header, w);
    Be32(header, h);
    header.insert(header.end(), {8, 2, 0, 0, uint8_t(interlaced ? 1 : 0)});
    PngChunk(b, "IHDR", header);
    Bytes raw(rawBytes, 0);
    Bytes packed(compressBound(uLong(raw.size())));
    uLongf packedSize = uLongf(packed.size());
    compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), rawBytes > 4096 ? 0 : Z_DEFAULT_COMPRESSION);
    packed.resize(packedSize);
    PngChunk(b, "IDAT", packed);
    PngChunk(b, "IEND", {});
    return b;
}

// Intel TIFF, 8-bit grey, uncompressed; striped (one strip claiming the whole picture) or in
// 256 x 256 tiles (libtiff's RGBA reader), with a few data bytes.
Bytes Tiff(uint32_t w, uint32_t h, bool tiled)
{
    struct Entry { uint16_t tag, type; uint32_t count, value; };
    const uint32_t tilesAcross = (w + 255) / 256, tilesDown = (h + 255) / 256;
    const uint32_t tiles = tiled ? tilesAcross * tilesDown : 1;
    std::vector<Entry> entries = {{256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
                                  {277, 3, 1, 1}};
    if (tiled)
        entries.insert(entries.end(), {{322, 3, 1, 256}, {323, 3, 1, 256}, {324, 4, tiles, 0}, {325, 4, tiles, 0}});
    else
        entries.insert(entries.end(), {{273, 4, 1, 0}, {278, 4, 1, h}, {279, 4, 1, w * h}});
    const uint32_t ifdSize = 2 + 12 * uint32_t(entries.size()) + 4;
    const uint32_t tables = 8 + ifdSize;
    const uint32_t data = tables + (tiles > 1 ? 8 * tiles : 0);
    Bytes b{'I', 'I', 42, 0};
    Le32(b, 8);
    Le16(b, uint32_t(entries.size()));
    for (const Entry& e : entries) {
        Le16(b, e.tag);
        Le16(b, e.type);
        Le32(b, e.count);
        uint32_t value = e.value;
        if (e.tag == 273 || (e.tag == 324 && tiles == 1))
            value = data;
        else if (e.tag == 324)
            value = tables;
        else if (e.tag == 325)
            value = tiles == 1 ? 65536 : tables + 4 * tiles;
        if (e.type == 3 && e.count == 1)
            Le16(b, value), Le16(b, 0);
        else
            Le32(b, value);
    }
    Le32(b, 0);
    if (tiles > 1) {
        for (uint32_t i = 0; i < tiles; ++i)
            Le32(b, data);
        for (uint32_t i = 0; i < tiles; ++i)
            Le32(b, 65536);
    }
    b.resize(b.size() + 4096, 0x80);
    return b;
}

// RGB, 8 bits, run-length compressed, without the table of row lengths.
Bytes Psd(uint32_t w, uint32_t h, uint16_t channels)
{
    Bytes b;
    Add(b, "8BPS");
    Be16(b, 1);
    b.resize(b.size() + 6, 0);
    Be16(b, channels);
    Be32(b, h);
    Be32(b, w);
    Be16(b, 8);
    Be16(b, 3);
    Be32(b, 0);
    Be32(b, 0);
    Be32(b, 0);
    Be16(b, 1);
    b.resize(b.size() + 256, 0);
    return b;
}

// Baseline, three components, no Huffman tables (libjpeg takes the standard ones), a short
// scan of arbitrary bytes.
Bytes Jpeg(uint16_t w, uint16_t h)
{
    Bytes b{0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    b.resize(b.size() + 64, 1);
    b.insert(b.end(), {0xFF, 0xC0, 0, 17, 8});
    Be16(b, h);
    Be16(b, w);
    b.insert(b.end(), {3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0});
    b.insert(b.end(), {0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0});
    for (int i = 0; i < 2048; ++i)
        b.push_back(uint8_t(i * 37));
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// A stream that keeps every coefficient of the picture: progressive (one DC scan of all
// components) or baseline with one scan per component. Every component sampled 1x1; the
// Huffman tables hold one code each (DC difference 0, end of block), the scans a few zero bytes;
// a progressive stream may repeat its DC scan.
Bytes MultiScanJpeg(uint16_t w, uint16_t h, uint8_t components, bool progressive, int progressiveScans = 1)
{
    Bytes b{0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    b.resize(b.size() + 64, 1);
    b.insert(b.end(), {0xFF, uint8_t(progressive ? 0xC2 : 0xC0)});
    Be16(b, 8 + 3 * components);
    b.push_back(8);
    Be16(b, h);
    Be16(b, w);
    b.push_back(components);
    for (uint8_t c = 1; c <= components; ++c)
        b.insert(b.end(), {c, 0x11, 0});
    for (uint8_t table : {0x00, 0x10}) {   // DC 0, AC 0: one code of length 1, symbol 0
        b.insert(b.end(), {0xFF, 0xC4, 0, 20, table, 1});
        b.resize(b.size() + 15, 0);
        b.push_back(0);
    }
    auto scan = [&](std::initializer_list<uint8_t> ids, uint8_t spectralEnd) {
        b.insert(b.end(), {0xFF, 0xDA});
        Be16(b, 6 + 2 * uint32_t(ids.size()));
        b.push_back(uint8_t(ids.size()));
        for (uint8_t id : ids)
            b.insert(b.end(), {id, 0x00});
        b.insert(b.end(), {0, spectralEnd, 0});
        b.resize(b.size() + 64, 0);
    };
    if (progressive)
        for (int i = 0; i < progressiveScans; ++i)
            scan(components == 1 ? std::initializer_list<uint8_t>{1} : std::initializer_list<uint8_t>{1, 2, 3}, 0);
    else
        for (uint8_t c = 1; c <= components; ++c)
            scan({c}, 63);
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// 24 bits a pixel, bottom-up, with one row of data.
Bytes Bmp(int32_t w, int32_t h)
{
    Bytes b{'B', 'M'};
    Le32(b, 0);
    Le32(b, 0);
    Le32(b, 54);
    Le32(b, 40);
    Le32(b, uint32_t(w));
    Le32(b, uint32_t(h));
    Le16(b, 1);
    Le16(b, 24);
    b.resize(b.size() + 24, 0);
    b.resize(b.size() + size_t(w) * 3, 0x40);
    return b;
}

// 8 bits a pixel, run-length compressed: the headers, a colour table, then the commands.
Bytes RunLengthBmp(int32_t w, int32_t h, const Bytes& commands)
{
    Bytes b = Bmp(w, h);
    b.resize(54 + 1024);
    b[10] = uint8_t(b.size()), b[11] = uint8_t(b.size() >> 8);
    b[28] = 8, b[30] = 1;
    b.insert(b.end(), commands.begin(), commands.end());
    return b;
}

struct Outcome
{
    bool finished = false;   // the child ended within the time allowed
    bool opened = false;
    bool decoded = false;
    long peakKb = 0;          // peak resident set during open and decode, above the start
};

// Opens and decodes the file through the loader (the sink sized as the program sizes it) in
// a child process; kills it after `limitSeconds`. A box asks for a picture that covers it
// (a thumbnail's), as the load-and-fit job does.
Outcome MeasureInChild(const std::string& path, int32_t type, double limitSeconds, int32_t box = 0)
{
    const ChildCost cost = CostInChild(
        [&]() -> long {
            CImageLoader loader(nullptr);
            int32_t w = 0, h = 0;
            bool opened = loader.CreateDecoder(type);
            if (box > 0)
                loader.SetDecodeBox(box, box);
            opened = opened && loader.Open(path.c_str(), &w, &h);
            bool decoded = false;
            if (opened) {
                loader.GetDecoder()->GetDecodeSize(&w, &h);
                CDibBitmap sink(w, h, false);
                decoded = sink.Create() && loader.Decode(&sink, false, nullptr);
            }
            return (opened ? 1 : 0) + (decoded ? 2 : 0);
        },
        limitSeconds);
    Outcome outcome;
    outcome.finished = cost.finished;
    outcome.opened = (cost.result & 1) != 0;
    outcome.decoded = (cost.result & 2) != 0;
    outcome.peakKb = cost.peakKb;
    return outcome;
}

// The longest a child may decode: it only ends a hang.
constexpr double kHangLimitSeconds = 60;

// Loader type numbers.
constexpr int32_t kJpeg = 1, kBmp = 2, kTiff = 3, kGif = 4, kPsd = 5, kPng = 8, kJpeg2000 = 9, kPgm = 11;

struct Bomb
{
    const char* name;
    int32_t type;
    Bytes bytes;
    int64_t declaredPixels;
};

TEST(DecoderBombTest, PicturesOverThePixelLimitAreRefusedCheaply)
{
    ASSERT_EQ(CImageDecoder::GetPixelLimit(), CImageDecoder::kDefaultPixelLimit);
    const std::vector<Bomb> bombs = {
        {"GIF 65535 x 65535", kGif, Gif(65535, 65535), 65535LL * 65535},
        {"PNG 100000 x 100000", kPng, Png(100000, 100000), 100000LL * 100000},
        {"PNG 20000 x 10001", kPng, Png(20000, 10001), 20000LL * 10001},
        {"TIFF 60000 x 60000", kTiff, Tiff(60000, 60000, false), 60000LL * 60000},
        {"PSD 65535 channels", kPsd, Psd(1, 30000, 65535), 30000},   // the format allows 56
        {"PSD 57 channels", kPsd, Psd(100, 100, 57), 10000},
        {"PSD 30000 x 30000", kPsd, Psd(30000, 30000, 3), 30000LL * 30000},
        {"JPEG 65535 x 65535", kJpeg, Jpeg(65535, 65535), 65535LL * 65535},
        {"BMP 65536 x 65536", kBmp, Bmp(65536, 4), 65536LL * 65536},
    };
    const std::string dir = ScratchDir("bombs-over");
    for (Bomb bomb : bombs) {
        SCOPED_TRACE(bomb.name);
        if (std::string(bomb.name).rfind("BMP", 0) == 0) {
            // The height field says 65536; the file holds one row.
            bomb.bytes[22] = 0, bomb.bytes[23] = 0, bomb.bytes[24] = 1, bomb.bytes[25] = 0;
        }
        ASSERT_LE(bomb.bytes.size(), 1u << 20);
        const std::string path = dir + "/bomb";
        WriteFile(path, bomb.bytes);
        const Outcome outcome = MeasureInChild(path, bomb.type, kHangLimitSeconds);
        ASSERT_TRUE(outcome.finished);
        EXPECT_FALSE(outcome.opened);
        EXPECT_LT(outcome.peakKb, 50 * 1024);
    }
}

// A progressive file of a few kilobytes may declare a picture under the pixel limit whose
// coefficients alone take gigabytes, however small the thumbnail asked for.
TEST(DecoderBombTest, MultiScanJpegsCostLittleWhateverTheirSize)
{
    const std::vector<Bomb> bombs = {
        {"progressive colour 14000 x 14000", kJpeg, MultiScanJpeg(14000, 14000, 3, true), 0},
        {"progressive grey 14000 x 14000", kJpeg, MultiScanJpeg(14000, 14000, 1, true), 0},
        {"baseline, a scan per component, 14000 x 14000", kJpeg, MultiScanJpeg(14000, 14000, 3, false), 0},
    };
    const std::string dir = ScratchDir("bombs-multiscan");
    for (const Bomb& bomb : bombs) {
        SCOPED_TRACE(bomb.name);
        ASSERT_LE(bomb.bytes.size(), 4096u);
        const std::string path = dir + "/bomb.jpg";
        WriteFile(path, bomb.bytes);
        const Outcome outcome = MeasureInChild(path, bomb.type, kHangLimitSeconds, 128);
        ASSERT_TRUE(outcome.finished);
        EXPECT_LT(outcome.peakKb, 300 * 1024);
    }
}

// Under the pixel limit, a picture its format cannot shrink while reading it is decoded whole:
// asked for a thumbnail, it is refused before anything is sized once that would hold more than
// the decode budget allows a thumbnail, instead of costing 784 MB. Zeros appended after the
// picture's data (50 MB: a few hundred kilobytes in a download or a mail, compressed) are no
// picture and change nothing.
TEST(DecoderBombTest, PicturesDecodedWholeAreRefusedForAThumbnailOverTheBudget)
{
    const int32_t side = 14000;
    Bytes bmp = Bmp(side, 4);
    bmp[22] = uint8_t(side), bmp[23] = uint8_t(side >> 8), bmp[24] = 0, bmp[25] = 0;
    const std::vector<Bomb> bombs = {
        {"GIF", kGif, Gif(side, side), 0},
        {"interlaced PNG", kPng, Png(side, side, true), 0},
        {"TIFF in tiles", kTiff, Tiff(side, side, true), 0},
        {"PSD", kPsd, Psd(side, side, 3), 0},
        {"BMP", kBmp, bmp, 0},
        {"BMP run-length", kBmp, RunLengthBmp(side, side, {200, 1, 0, 0, 0, 1}), 0},
    };
    const std::string dir = ScratchDir("bombs-budget");
    for (const Bomb& bomb : bombs) {
        for (const uint64_t padding : {uint64_t(0), uint64_t(50) << 20}) {
            SCOPED_TRACE(std::string(bomb.name) + " + " + std::to_string(padding));
            ASSERT_LE(bomb.bytes.size(), 1u << 20);
            const std::string path = dir + "/bomb";
            WriteFile(path, bomb.bytes);
            std::filesystem::resize_file(path, bomb.bytes.size() + padding);
            const Outcome outcome = MeasureInChild(path, bomb.type, kHangLimitSeconds, 128);
            ASSERT_TRUE(outcome.finished);
            EXPECT_FALSE(outcome.opened);
            EXPECT_LT(outcome.peakKb, 50 * 1024);
        }
    }
}

// The cap is for pictures asked for smaller than they are, from small files: the same picture
// asked for whole (an export at its own size) is reserved in full and waits its turn instead,
// and so is its thumbnail when the file holds picture data enough for such a picture (16 bytes
// a byte of data: a camera's 100-megapixel raw file). Bytes after the picture's end buy nothing.
TEST(DecoderBombTest, APictureAskedForWholeOrFromALargeFileIsNotHeldToTheThumbnailsCap)
{
    const std::string dir = ScratchDir("bombs-whole");
    struct Case
    {
        int32_t box;
        size_t data;      // bytes of picture data
        size_t padding;   // bytes behind the picture's end
        bool opens;
    };
    for (const Case& c : {Case{128, 4096, 0, false}, Case{9000, 4096, 0, true}, Case{0, 4096, 0, true},
                          Case{128, 21u << 20, 0, true}, Case{128, 4096, 21u << 20, false},
                          Case{128, 4096, 60u << 20, false}}) {
        SCOPED_TRACE(std::to_string(c.box) + " " + std::to_string(c.data) + " " + std::to_string(c.padding));
        Bytes bytes = Png(9000, 9000, true, c.data);
        bytes.resize(bytes.size() + c.padding, 0);
        const std::string path = dir + "/interlaced.png";
        WriteFile(path, bytes);
        CImageLoader loader(nullptr);
        ASSERT_TRUE(loader.CreateDecoder(kPng));
        loader.SetDecodeBox(c.box, c.box);
        int32_t w = 0, h = 0;
        EXPECT_EQ(loader.Open(path.c_str(), &w, &h), c.opens);
        EXPECT_EQ(loader.GetBytesReserved() >= 9000LL * 9000 * 4, c.opens);
    }
    EXPECT_EQ(CDecodeBudget::HeldBytes(), 0);
}

// 8-bit grey in 256 x 256 tiles of one level, uncompressed or deflated.
std::string TiledTiff(const std::string& path, uint32_t w, uint32_t h, bool deflated)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr)
        return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, deflated ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 256);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 256);
    std::vector<uint8_t> tile(256 * 256, 90);
    bool ok = true;
    for (uint32_t y = 0; y < h && ok; y += 256)
        for (uint32_t x = 0; x < w && ok; x += 256)
            ok = TIFFWriteTile(tif, tile.data(), x, y, 0, 0) >= 0;
    TIFFClose(tif);
    return ok ? path : std::string();
}

// A tiled TIFF, decoded whole, is held to the bytes of the file its tiles cover, each once: a
// person's large uncompressed one gets its thumbnail; the same picture deflated with zeros
// appended does not, nor does one whose every tile names the same bytes.
TEST(DecoderBombTest, ATiledTiffIsHeldToTheBytesItsTilesCover)
{
    const std::string dir = ScratchDir("bombs-tiles");
    struct Case
    {
        const char* name;
        std::string path;
        uint64_t padding;
        bool opens;
    };
    WriteFile(dir + "/overlapping.tif", Tiff(9000, 9000, true));
    const std::vector<Case> cases = {
        {"uncompressed", TiledTiff(dir + "/plain.tif", 9000, 9000, false), 0, true},
        {"deflated", TiledTiff(dir + "/deflated.tif", 9000, 9000, true), 0, false},
        {"deflated and padded", TiledTiff(dir + "/padded.tif", 9000, 9000, true), 50u << 20, false},
        {"overlapping tiles, padded", dir + "/overlapping.tif", 50u << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.path.empty());
        std::filesystem::resize_file(c.path, std::filesystem::file_size(c.path) + c.padding);
        CImageLoader loader(nullptr);
        ASSERT_TRUE(loader.CreateDecoder(kTiff));
        loader.SetDecodeBox(128, 128);
        int32_t w = 0, h = 0;
        EXPECT_EQ(loader.Open(c.path.c_str(), &w, &h), c.opens);
    }
    EXPECT_EQ(CDecodeBudget::HeldBytes(), 0);
}

// A decode reserves all it holds: the index plane a GIF or a run-length bitmap paints and the
// compressed data a GIF gathers beside its sink, and libtiff's strips of every plane beside the
// RGBA reader's.
TEST(DecoderBombTest, ADecodeHoldsNoMoreThanItReserved)
{
    const std::string dir = ScratchDir("bombs-reserved");
    const int32_t side = 6000;
    Bytes commands;
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; x += 200)
            commands.insert(commands.end(), {uint8_t(std::min(200, side - x)), 1});
        commands.insert(commands.end(), {0, 0});
    }
    commands.insert(commands.end(), {0, 1});
    // CMYK in separate planes, one strip a plane: the RGBA reader's road.
    const std::string cmyk = dir + "/cmyk.tif", planes = dir + "/planes.tif";
    ASSERT_TRUE(RunTool("convert -size " + std::to_string(side) + "x" + std::to_string(side / 2) +
                        " xc:'cmyk(10%,20%,30%,5%)' -colorspace cmyk -depth 8 -compress lzw '" + cmyk + "'"));
    ASSERT_TRUE(RunTool("tiffcp -p separate -c lzw -r " + std::to_string(side / 2) + " '" + cmyk + "' '" + planes + "'"));
    struct Case
    {
        const char* name;
        int32_t type;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"GIF", kGif, FlatGif(dir + "/flat.gif", side, side, 90)},
        {"BMP run-length", kBmp, dir + "/rle.bmp"},
        {"CMYK TIFF in separate planes", kTiff, planes},
    };
    WriteFile(dir + "/rle.bmp", RunLengthBmp(side, side, commands));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.path.empty());
        long reservedKb = 0;
        const ChildCost cost = CostInChild(
            [&]() -> long {
                CImageLoader loader(nullptr);
                int32_t w = 0, h = 0;
                if (!loader.CreateDecoder(c.type) || !loader.Open(c.path.c_str(), &w, &h))
                    return -1;
                CDibBitmap sink(w, h, false);
                if (!sink.Create() || !loader.Decode(&sink, false, nullptr))
                    return -2;
                return long(loader.GetBytesReserved() >> 10);
            },
            kHangLimitSeconds);
        ASSERT_TRUE(cost.finished);
        ASSERT_GT(cost.result, 0);
        reservedKb = cost.result;
        // The sink's rows are a little wider than the picture, and the sanitizer keeps its
        // own shadow of what is allocated.
        EXPECT_LT(cost.peakKb, reservedKb + reservedKb / 8 + 24 * 1024) << "reserved " << reservedKb << " KB";
    }
}

// A TIFF of separate planes (one deflated strip a plane) is shrunk for its thumbnail as it is
// read, a plane after the other, instead of decoding the picture and every plane whole.
TEST(DecoderBombTest, ATiffOfSeparatePlanesIsShrunkAsItIsRead)
{
    const std::string path = FlatPlanarTiff(SharedPicturePath("flat-planes-7936.tif"), 7936, 7936, {200, 100, 50});
    ASSERT_FALSE(path.empty());
    ASSERT_LT(std::filesystem::file_size(path), 1u << 20);
    const Outcome outcome = MeasureInChild(path, kTiff, kHangLimitSeconds, 128);
    ASSERT_TRUE(outcome.finished);
    EXPECT_TRUE(outcome.decoded);
    EXPECT_LT(outcome.peakKb, 50 * 1024);
    const Picture thumbnail = DecodeWithLoader(path, kTiff, 128, 128);
    ASSERT_TRUE(thumbnail.ok);
    EXPECT_LT(thumbnail.width, 256);
    EXPECT_EQ(thumbnail.rgb[0], 200);
    EXPECT_EQ(thumbnail.rgb[1], 100);
    EXPECT_EQ(thumbnail.rgb[2], 50);
}

// A loader's pixel limit (the grabber's) counts what the decode holds: all of a progressive
// picture, only the scaled size of a baseline one.
TEST(DecoderBombTest, ALoadersLimitCountsAProgressivePictureWhole)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"progressive grey 6000 x 6000", MultiScanJpeg(6000, 6000, 1, true), false},
        {"baseline 6000 x 6000", Jpeg(6000, 6000), true},
        {"progressive grey 3000 x 3000", MultiScanJpeg(3000, 3000, 1, true), true},
    };
    const std::string dir = ScratchDir("bombs-loader-limit");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/picture.jpg";
        WriteFile(path, c.bytes);
        CImageLoader loader(nullptr);
        ASSERT_TRUE(loader.CreateDecoder(kJpeg));
        loader.SetDecodeBox(128, 128);
        loader.SetDecodePixelLimit(16'000'000);
        int32_t w = 0, h = 0;
        EXPECT_EQ(loader.Open(path.c_str(), &w, &h), c.opens);
    }
}

// Each scan is another pass over the whole picture: a stream of more scans than any encoder
// writes is not decoded.
TEST(DecoderBombTest, AJpegOfTooManyScansIsNotDecoded)
{
    const std::string dir = ScratchDir("bombs-scans");
    for (const auto& [scans, decodes] : {std::pair{64, true}, std::pair{65, false}, std::pair{5000, false}}) {
        SCOPED_TRACE(scans);
        const std::string path = dir + "/scans.jpg";
        WriteFile(path, MultiScanJpeg(64, 64, 3, true, scans));
        CImageLoader loader(nullptr);
        int32_t w = 0, h = 0;
        ASSERT_TRUE(loader.CreateDecoder(kJpeg) && loader.Open(path.c_str(), &w, &h));
        CDibBitmap sink(w, h, false);
        ASSERT_TRUE(sink.Create());
        EXPECT_EQ(loader.Decode(&sink, false, nullptr), decodes);
    }
}

TEST(DecoderBombTest, ARefusedPictureIsToldWithItsSizeAndTheLimit)
{
    const std::string dir = ScratchDir("bombs-told");
    const std::string path = dir + "/bomb.gif";
    WriteFile(path, Gif(40000, 40000));
    CImageLoader loader(nullptr);
    int32_t w = 0, h = 0;
    ::testing::internal::CaptureStderr();
    const bool opened = loader.CreateDecoder(kGif) && loader.Open(path.c_str(), &w, &h);
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(opened);
    EXPECT_NE(told.find("picture too large: 40000 x 40000 is over the 200-megapixel limit"), std::string::npos) << told;
}

// Under the limit a picture costs its sink (4 bytes a pixel) and at most one byte a pixel more,
// plus a fixed amount; nothing is cleared or sized before the data are there.
TEST(DecoderBombTest, PicturesUnderTheLimitCostAtMostFiveBytesAPixel)
{
    const int32_t w = 8000, h = 5000;
    const std::vector<Bomb> bombs = {
        {"GIF", kGif, Gif(w, h), 0},
        {"PNG", kPng, Png(w, h), 0},
        {"TIFF in strips", kTiff, Tiff(w, h, false), 0},
        {"TIFF in tiles", kTiff, Tiff(w, h, true), 0},
        {"PSD", kPsd, Psd(w, h, 3), 0},
        {"JPEG", kJpeg, Jpeg(w, h), 0},
        {"BMP", kBmp, Bmp(w, h), 0},
    };
    const std::string dir = ScratchDir("bombs-under");
    for (const Bomb& bomb : bombs) {
        SCOPED_TRACE(bomb.name);
        ASSERT_LE(bomb.bytes.size(), 1u << 20);
        const std::string path = dir + "/bomb";
        WriteFile(path, bomb.bytes);
        const Outcome outcome = MeasureInChild(path, bomb.type, kHangLimitSeconds);
        ASSERT_TRUE(outcome.finished);
        EXPECT_TRUE(outcome.opened);
        EXPECT_LE(outcome.peakKb, (5LL * w * h + 100LL * 1024 * 1024) / 1024);
    }
}

// A decoder that loops on bad data never ends; one that ends, however slowly a busy machine
// runs it, is fine here: the limit only ends a hang.
TEST(DecoderBombTest, RandomBytesBehindEverySignatureEndTheDecode)
{
    struct Signature
    {
        const char* name;
        int32_t type;
        Bytes head;
    };
    const std::vector<Signature> signatures = {
        {"GIF", kGif, {'G', 'I', 'F', '8', '9', 'a'}},
        {"PNG", kPng, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}},
        {"TIFF Intel", kTiff, {'I', 'I', 42, 0}},
        {"TIFF Motorola", kTiff, {'M', 'M', 0, 42}},
        {"PSD", kPsd, {'8', 'B', 'P', 'S', 0, 1}},
        {"JPEG", kJpeg, {0xFF, 0xD8, 0xFF}},
        {"BMP", kBmp, {'B', 'M'}},
        {"PGM", kPgm, {'P', '5', '\n'}},
        {"JPEG 2000", kJpeg2000, {0xFF, 0x4F, 0xFF, 0x51}},
    };
    const std::string dir = ScratchDir("bombs-random");
    for (const Signature& signature : signatures) {
        for (uint32_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(signature.name) + " seed " + std::to_string(seed));
            std::mt19937 random(seed);
            Bytes bytes = signature.head;
            for (int i = 0; i < 65536; ++i)
                bytes.push_back(uint8_t(random()));
            const std::string path = dir + "/random";
            WriteFile(path, bytes);
            const Outcome outcome = MeasureInChild(path, signature.type, kHangLimitSeconds);
            EXPECT_TRUE(outcome.finished) << "still running after " << kHangLimitSeconds << " s";
            EXPECT_FALSE(outcome.decoded);
        }
    }
}

TEST(DecoderBombTest, PixelLimitIsASetting)
{
    const std::string dir = ScratchDir("pixel-limit");
    const std::string path = dir + "/small.gif";
    WriteFile(path, Gif(100, 100));
    struct Case
    {
        int64_t limit;
        bool opens;
    };
    for (const Case& c : {Case{9999, false}, Case{10000, true}, Case{0, true}}) {
        CImageDecoder::SetPixelLimit(c.limit);
        CImageLoader loader(nullptr);
        int32_t w = 0, h = 0;
        EXPECT_EQ(loader.CreateDecoder(kGif) && loader.Open(path.c_str(), &w, &h), c.opens) << c.limit;
    }
    EXPECT_EQ(CImageDecoder::GetPixelLimit(), CImageDecoder::kDefaultPixelLimit);   // 0 restores it
}

}  // namespace
