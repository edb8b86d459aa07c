// The own JPEG engine against djpeg on files that cjpeg and ImageMagick make from real photos,
// its failure codes on damaged and hand-made streams, and its memory byte source.
#include "imaging/CJpegDecoderCore.h"
#include "imaging/CJpegInputStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// What one run of the engine reports, stage by stage. Line result and error code are kept apart
// because they can differ: a wrong restart number gives -227 for the line and -228 as the code.
struct Decoded {
    int32_t openError = 0;     // error code after Open
    int32_t beginResult = 0;   // BeginDecoding's result
    int32_t lineResult = 0;    // the first DecodeScanline result other than 0, or 0
    int32_t errorCode = 0;     // the engine's code at the end
    int32_t width = 0, height = 0, components = 0;
    int32_t lines = 0;
    std::vector<int32_t> lengths;   // of the lines given
    Bytes pixels;                   // grey, or R, G, B per pixel (the fourth byte checked to be 0)
    // Stays true for grey pictures, which have no fourth byte.
    bool fourthByteZero = true;
};

// Takes a stream through Open, BeginDecoding and DecodeScanline and stops at the first stage that
// fails. Fields of stages not reached keep their defaults, so a beginResult of 0 means something
// only if openError is 0 too.
Decoded DecodeOwn(const Bytes& bytes)
{
    Decoded result;
    // Declared before the engine and so destroyed after it, since the engine works through a
    // pointer to this stream.
    CJpegInputStream stream;
    stream.SetData(bytes.data(), static_cast<int32_t>(bytes.size()));
    CJpegDecoderCore engine;
    engine.Open(&stream);
    result.openError = engine.GetErrorCode();
    result.width = engine.GetWidth();
    result.height = engine.GetHeight();
    result.components = engine.GetComponentCount();
    if (result.openError) {
        result.errorCode = result.openError;
        return result;
    }
    result.beginResult = engine.BeginDecoding();
    if (result.beginResult == 0) {
        // One call more than there are lines, to see the end reported.
        for (int32_t i = 0; i <= result.height; ++i) {
            uint8_t* line = nullptr;
            int32_t length = 0;
            const int32_t r = engine.DecodeScanline(&line, &length);
            // 1 is the normal end and a negative value a failure. A complete picture therefore
            // ends with lines equal to height and lineResult 1.
            if (r != 0) {
                result.lineResult = r;
                break;
            }
            ++result.lines;
            result.lengths.push_back(length);
            if (result.components == 1) {
                result.pixels.insert(result.pixels.end(), line, line + length);
            } else {
                // Length counts bytes, four to a pixel. Dropping the fourth makes the pixels
                // directly comparable with PPM data.
                for (int32_t x = 0; x < length; x += 4) {
                    result.pixels.insert(result.pixels.end(), line + x, line + x + 3);
                    result.fourthByteZero = result.fourthByteZero && line[x + 3] == 0;
                }
            }
        }
    }
    result.errorCode = engine.GetErrorCode();
    return result;
}

// A file that cannot be opened gives an empty vector, which the callers notice through their later
// checks.
Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ASSERT needs a function returning void and leaves only this one: a failed command is recorded,
// but the caller carries on.
void RunTool(const std::string& command)
{
    const int status = std::system(command.c_str());
    ASSERT_EQ(status, 0) << "command failed (is the tool installed?): " << command;
}

struct Pnm {
    int32_t width = 0, height = 0, channels = 0;
    Bytes data;
};

// Binary PGM (P5) or PPM (P6) with maxval 255, as djpeg writes them.
Pnm ReadPnm(const fs::path& path)
{
    Pnm pnm;
    const Bytes bytes = ReadFile(path);
    size_t pos = 0;
    // Skips white space, then collects up to the next white space and leaves pos on it. Header
    // comments are not handled.
    auto token = [&]() {
        while (pos < bytes.size() && std::isspace(bytes[pos]))
            ++pos;
        std::string text;
        while (pos < bytes.size() && !std::isspace(bytes[pos]))
            text += static_cast<char>(bytes[pos++]);
        return text;
    };
    const std::string magic = token();
    // An unknown or empty magic gives 0 channels, which no decoded picture matches.
    pnm.channels = magic == "P5" ? 1 : magic == "P6" ? 3 : 0;
    pnm.width = std::atoi(token().c_str());
    pnm.height = std::atoi(token().c_str());
    token();   // maxval
    // Exactly one byte is skipped here: the first sample may itself have the value of a space or
    // line feed.
    ++pos;     // the single white-space byte before the samples
    // For an empty file pos is already 1, past the end, and the data stays empty.
    if (pos <= bytes.size())
        pnm.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end());
    return pnm;
}

// Compares sample by sample. The caller must make sure that b is at least as long as a. If every
// sample differs by 1 the mean square is 1 and the result about 48.1 dB; 45 dB corresponds to a
// mean square of about 2.06.
double Psnr(const Bytes& a, const Bytes& b, int* maxDifference)
{
    double squares = 0;
    int maxDiff = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int d = std::abs(int(a[i]) - int(b[i]));
        maxDiff = std::max(maxDiff, d);
        squares += double(d) * d;
    }
    *maxDifference = maxDiff;
    // Identical data would otherwise divide by zero.
    if (squares == 0)
        return INFINITY;
    return 10.0 * std::log10(255.0 * 255.0 / (squares / double(a.size())));
}

// Creates a directory with a random suffix, so that runs side by side do not share files, and
// removes it with its contents on destruction.
class TempFolder
{
public:
    TempFolder()
    {
        path = fs::temp_directory_path() / ("tovix-ownjpeg-" + std::to_string(std::random_device{}()));
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

// Joined by the preprocessor's neighbouring literals, so TOVIX_TESTDATA_DIR must be a string
// literal.
const std::string kPhotos = TOVIX_TESTDATA_DIR "/photos";

// ---------------------------------------------------------------------------------------------
// Hand-made streams: every Huffman table has one code, "0", so each symbol costs one bit.

void Append(Bytes& out, std::initializer_list<int> values)
{
    // Only the low byte of each value is kept; callers split 16-bit numbers into two values
    // themselves.
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
}

// Puts marker and big-endian length before the body. The length counts its own two bytes but not
// the marker: a body of 65 bytes gives 0x00 0x43. A body may have at most 65533 bytes, or the
// length no longer fits.
Bytes Segment(int marker, const Bytes& body)
{
    Bytes out{0xFF, static_cast<uint8_t>(marker)};
    const size_t length = body.size() + 2;
    Append(out, {int(length >> 8), int(length & 0xFF)});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Table 0 with 8-bit entries. With all steps at 1, a dequantised coefficient equals the coded one,
// which keeps the expected samples easy to work out.
Bytes QuantAllOnes()
{
    Bytes body{0x00};
    body.insert(body.end(), 64, 1);
    return Segment(0xDB, body);
}

// The high nibble of classAndId is the class (0 for DC, 1 for AC), the low nibble the slot. Of the
// sixteen counts only that for length 1 is set, so the single code is "0" and stands for symbol.
Bytes OneCodeTable(int classAndId, int symbol)
{
    Bytes body{static_cast<uint8_t>(classAndId), 1};
    body.insert(body.end(), 15, 0);
    body.push_back(static_cast<uint8_t>(symbol));
    return Segment(0xC4, body);
}

// In sampling the high nibble is the horizontal factor and the low one the vertical: 0x21 is 2x1.
struct Component {
    int id, sampling, quant;
};

// Builds a frame header with 8-bit precision. The height comes before the width in the stream, the
// reverse of the parameter order. Marker 0xC0 is baseline, 0xC2 progressive.
Bytes Frame(int marker, int width, int height, const std::vector<Component>& components)
{
    Bytes body{8};
    Append(body, {height >> 8, height & 0xFF, width >> 8, width & 0xFF, int(components.size())});
    for (const Component& c : components)
        Append(body, {c.id, c.sampling, c.quant});
    return Segment(marker, body);
}

// In a selector the high nibble names the DC table and the low nibble the AC table. A baseline
// scan uses start 0, end 63 and approximation 0; in a progressive one the approximation holds the
// previous bit position above the current one.
Bytes Scan(const std::vector<std::pair<int, int>>& idAndSelectors, int start, int end, int approximation)
{
    Bytes body{static_cast<uint8_t>(idAndSelectors.size())};
    for (const auto& [id, selectors] : idAndSelectors)
        Append(body, {id, selectors});
    Append(body, {start, end, approximation});
    return Segment(0xDA, body);
}

// Puts nothing between the parts, so raw entropy bytes can follow a scan header directly.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

const Bytes kSoi{0xFF, 0xD8};
const Bytes kEoi{0xFF, 0xD9};

// ---------------------------------------------------------------------------------------------
// Files made from real photos

class OwnJpegFiles : public ::testing::Test
{
protected:
    // Runs once for the suite, because the source pictures are the same for its tests. With
    // 16-pixel MCUs, 301 columns leave 13 in the last MCU and 203 rows leave 11.
    static void SetUpTestSuite()
    {
        folder = new TempFolder;
        const std::string dir = folder->path.string();
        // Odd sizes, so that the last MCU column and row are partly outside the picture.
        RunTool("convert '" + kPhotos + "/gps/DSCN0010.jpg' -resize '301x203!' '" + dir + "/a.ppm'");
        RunTool("convert '" + kPhotos + "/exif-org/fujifilm-dx10.jpg' -resize '250x189!' '" + dir + "/b.ppm'");
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }

    // Decodes file with the engine and with djpeg (integer transform, replicated chroma) and
    // checks that they agree to the accuracy of the transform.
    static void ExpectMatchesDjpeg(const fs::path& file)
    {
        SCOPED_TRACE(file.filename().string());
        const fs::path reference = file.string() + ".pnm";
        // The -pnm option writes PGM for grey and PPM for colour, so the channel count below also
        // checks how many components were recognised.
        RunTool("djpeg -dct int -nosmooth -pnm -outfile '" + reference.string() + "' '" + file.string() + "'");
        const Pnm expected = ReadPnm(reference);
        const Decoded own = DecodeOwn(ReadFile(file));
        ASSERT_EQ(own.errorCode, 0);
        // 1 shows that the lines were all delivered and that the end was reported after them.
        ASSERT_EQ(own.lineResult, 1);
        ASSERT_EQ(own.width, expected.width);
        ASSERT_EQ(own.height, expected.height);
        ASSERT_EQ(own.components == 1 ? 1 : 3, expected.channels);
        // Has to stop the check on a mismatch, since Psnr indexes both buffers by the length of
        // the first.
        ASSERT_EQ(own.pixels.size(), expected.data.size());
        EXPECT_TRUE(own.fourthByteZero);
        int maxDifference = 0;
        const double psnr = Psnr(own.pixels, expected.data, &maxDifference);
        EXPECT_GT(psnr, 45.0);
        // The row and column passes run in the other order than djpeg's (a rounding step of 1);
        // colour adds the rounding of the conversion.
        EXPECT_LE(maxDifference, own.components == 1 ? 1 : 3);
    }

    static inline TempFolder* folder = nullptr;
};

// Each command must contain both placeholders: if one is missing, find returns npos and replace
// throws.
struct MadeFile {
    const char* name;
    const char* command;   // %s: the source picture, %o: the output file
};

TEST_F(OwnJpegFiles, DecodesLikeDjpeg)
{
    // The rows cover sampling, optimised tables, restarts and progressive scans. "-restart 1"
    // counts MCU rows and "1B" single MCUs. Quality 3 scales the standard steps by 5000 / 3 = 1666
    // per cent, so a step of 16 becomes 267 and needs a 16-bit table.
    const MadeFile cases[] = {
        {"base444.jpg", "cjpeg -quality 90 -sample 1x1 -outfile %o %s"},
        {"base422.jpg", "cjpeg -quality 85 -sample 2x1 -outfile %o %s"},
        {"base440.jpg", "cjpeg -quality 85 -sample 1x2 -outfile %o %s"},
        {"base420.jpg", "cjpeg -quality 75 -sample 2x2 -outfile %o %s"},
        {"grey.jpg", "cjpeg -grayscale -outfile %o %s"},
        {"optimised.jpg", "cjpeg -optimize -sample 2x2 -outfile %o %s"},
        {"restart-rows.jpg", "cjpeg -sample 2x2 -restart 1 -outfile %o %s"},
        {"restart-each-mcu.jpg", "cjpeg -sample 1x1 -restart 1B -outfile %o %s"},
        {"wide-tables.jpg", "cjpeg -quality 3 -outfile %o %s"},
        {"full-quality.jpg", "cjpeg -quality 100 -sample 1x1 -outfile %o %s"},
        {"prog420.jpg", "cjpeg -progressive -sample 2x2 -outfile %o %s"},
        {"prog444.jpg", "cjpeg -progressive -sample 1x1 -quality 95 -outfile %o %s"},
        {"prog-grey.jpg", "cjpeg -progressive -grayscale -outfile %o %s"},
        {"prog-restart.jpg", "cjpeg -progressive -sample 2x1 -restart 2B -outfile %o %s"},
        {"im-base420.jpg", "convert %s -quality 80 -sampling-factor 2x2 %o"},
        {"im-prog422.jpg", "convert %s -quality 85 -sampling-factor 2x1 -interlace Plane %o"},
        {"im-prog-grey.jpg", "convert %s -colorspace Gray -interlace Plane %o"},
    };
    for (const char* source : {"a.ppm", "b.ppm"}) {
        for (const MadeFile& made : cases) {
            // The source name is part of the output name, so the two pictures do not overwrite
            // each other's files.
            const fs::path output = folder->path / (std::string(source) + "-" + made.name);
            std::string command = made.command;
            command.replace(command.find("%o"), 2, "'" + output.string() + "'");
            command.replace(command.find("%s"), 2, "'" + (folder->path / source).string() + "'");
            RunTool(command);
            ExpectMatchesDjpeg(output);
        }
    }
}

TEST_F(OwnJpegFiles, DecodesCameraFilesLikeDjpeg)
{
    for (const char* photo : {"/gps/DSCN0010.jpg", "/exif-org/fujifilm-dx10.jpg", "/exif-org/kodak-dc210.jpg",
                              "/orientation/landscape_1.jpg"}) {
        const fs::path copy = folder->path / fs::path(photo).filename();
        // Works on a copy because ExpectMatchesDjpeg writes its reference picture beside the file
        // it is given.
        fs::copy_file(kPhotos + photo, copy, fs::copy_options::overwrite_existing);
        ExpectMatchesDjpeg(copy);
    }
}

TEST_F(OwnJpegFiles, DecodesTheWidestFrame)
{
    const std::string dir = folder->path.string();
    // 8192 is the largest width accepted; the header tests show 8193 refused with -207.
    RunTool("convert '" + dir + "/a.ppm' -resize '8192x20!' '" + dir + "/wide.ppm'");
    for (const char* options : {"-sample 2x2", "-progressive -sample 1x1"}) {
        // The second character tells the options apart: 'p' in "-progressive", 's' in "-sample".
        const fs::path file = folder->path / (std::string("wide") + (options[1] == 'p' ? "-prog" : "") + ".jpg");
        RunTool(std::string("cjpeg ") + options + " -outfile '" + file.string() + "' '" + dir + "/wide.ppm'");
        ExpectMatchesDjpeg(file);
    }
}

// Coefficients too large for the 32-bit transform (only damaged or odd streams carry them) take
// the 64-bit one, which must give the same samples.
TEST_F(OwnJpegFiles, LargeCoefficientsMatchDjpeg)
{
    // The first byte 0x10 means 16-bit entries for table 0. The two bytes 0x07 0xD0 appended below
    // are 2000.
    Bytes quant{0x10, 0x00, 0x01};   // 16-bit table: DC step 1, every AC step 2000
    for (int i = 1; i < 64; ++i)
        Append(quant, {0x07, 0xD0});
    // The entropy byte 0x37 is 00110111: DC "0", AC "0", value bit "1", end of block "10", and
    // three 1 bits as padding.
    Bytes acTable{0x10, 1, 1};   // "0" = run 0 size 1, "10" = end of block
    acTable.insert(acTable.end(), 14, 0);
    Append(acTable, {0x01, 0x00});
    // DC "0"; AC "0" with value bit 1 (coefficient 1 at zigzag 1, 2000 after dequantising); "10".
    const Bytes stream = Join({kSoi, Segment(0xDB, quant), Frame(0xC0, 8, 8, {{1, 0x11, 0}}), OneCodeTable(0x00, 0),
                               Segment(0xC4, acTable), Scan({{1, 0x00}}, 0, 63, 0), {0x37}, kEoi});
    const fs::path file = folder->path / "large-coefficients.jpg";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                                static_cast<std::streamsize>(stream.size()));
    ExpectMatchesDjpeg(file);
    const Decoded own = DecodeOwn(stream);
    // A coefficient of 2000 swings the samples by about 347 around 128, so both ends of the range
    // must be clamped.
    EXPECT_EQ(*std::max_element(own.pixels.begin(), own.pixels.end()), 255);
    EXPECT_EQ(*std::min_element(own.pixels.begin(), own.pixels.end()), 0);
}

TEST_F(OwnJpegFiles, TruncatedEntropyDataReadsOnToTheLastLine)
{
    for (const char* options : {"-sample 2x2", "-progressive -sample 2x2", "-grayscale -progressive"}) {
        SCOPED_TRACE(options);
        const fs::path file = folder->path / "cut.jpg";
        RunTool(std::string("cjpeg ") + options + " -outfile '" + file.string() + "' '" + (folder->path / "a.ppm").string() + "'");
        Bytes bytes = ReadFile(file);
        // Two thirds leave the headers whole and cut into the coded data, in the progressive files
        // perhaps losing later scans completely.
        bytes.resize(bytes.size() * 2 / 3);
        const Decoded own = DecodeOwn(bytes);
        EXPECT_EQ(own.errorCode, 0);
        // Missing data is no error: the full 203 lines of a.ppm still come, and then the normal
        // end.
        EXPECT_EQ(own.lines, 203);
        EXPECT_EQ(own.lineResult, 1);
    }
}

// Every prefix of a small file: each either decodes or fails with one of the engine's codes,
// and (under the address sanitizer) nothing is read or written out of bounds.
TEST_F(OwnJpegFiles, EveryPrefixDecodesOrFailsCleanly)
{
    const std::string dir = folder->path.string();
    RunTool("convert '" + dir + "/a.ppm' -resize '37x21!' '" + dir + "/small.ppm'");
    for (const char* options : {"-sample 2x2 -restart 1B", "-progressive -sample 2x1"}) {
        SCOPED_TRACE(options);
        RunTool(std::string("cjpeg ") + options + " -outfile '" + dir + "/small.jpg' '" + dir + "/small.ppm'");
        const Bytes whole = ReadFile(folder->path / "small.jpg");
        for (size_t size = 0; size <= whole.size(); ++size) {
            // The vector holds exactly size bytes, so the sanitizer can notice a read even one
            // byte past the prefix. Size 0 and the whole file are both included.
            const Decoded own = DecodeOwn(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
            if (own.errorCode == 0) {
                EXPECT_EQ(own.lines, 21) << size;
            } else {
                // The code for too many scans, -234, lies outside this range; these files have few
                // scans.
                EXPECT_LE(own.errorCode, -200) << size;
                EXPECT_GE(own.errorCode, -233) << size;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Header failures, made by changing one field of a real file

class OwnJpegHeaders : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The folder is local and vanishes at the end of this function, so the files are read into
        // memory first.
        TempFolder folder;
        const std::string dir = folder.path.string();
        RunTool("convert '" + kPhotos + "/gps/DSCN0010.jpg' -resize '40x30!' '" + dir + "/s.ppm'");
        RunTool("cjpeg -sample 2x2 -outfile '" + dir + "/s.jpg' '" + dir + "/s.ppm'");
        RunTool("cjpeg -sample 1x1 -restart 1B -outfile '" + dir + "/r.jpg' '" + dir + "/s.ppm'");
        RunTool("cjpeg -progressive -outfile '" + dir + "/p.jpg' '" + dir + "/s.ppm'");
        baseline = ReadFile(folder.path / "s.jpg");
        restarts = ReadFile(folder.path / "r.jpg");
        progressiveFile = ReadFile(folder.path / "p.jpg");
    }

    // Returns the offset of the first match at or after from. A miss is recorded as a failure and
    // gives 0, because ADD_FAILURE does not stop the test.
    static size_t Find(const Bytes& bytes, std::initializer_list<uint8_t> pattern, size_t from = 0)
    {
        const Bytes p(pattern);
        for (size_t i = from; i + p.size() <= bytes.size(); ++i)
            if (std::equal(p.begin(), p.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i)))
                return i;
        ADD_FAILURE() << "pattern not found";
        return 0;
    }

    // The file with extra bytes right behind SOI.
    static Bytes AfterSoi(const Bytes& file, const Bytes& extra)
    {
        Bytes out(file.begin(), file.begin() + 2);
        out.insert(out.end(), extra.begin(), extra.end());
        out.insert(out.end(), file.begin() + 2, file.end());
        return out;
    }

    // Shared by the tests of this suite, which change copies and leave these as they are.
    static inline Bytes baseline, restarts, progressiveFile;
};

TEST_F(OwnJpegHeaders, FailuresGiveTheirCodes)
{
    // sof points at the 0xFF, which puts the length at +2, the precision at +4, the height at +5,
    // the width at +7 and the count at +9. A width of 0x20 0x01 is 8193; three components need the
    // length 8 + 3 * 3 = 17, so 18 is wrong.
    const size_t sof = Find(baseline, {0xFF, 0xC0});
    // Overwrites bytes in a copy and never changes the file's size. The offset is passed by value,
    // so sof stays usable for the next case.
    auto patched = [&](size_t offset, std::initializer_list<uint8_t> values) {
        Bytes b = baseline;
        for (uint8_t v : values)
            b[offset++] = v;
        return b;
    };
    // 600 bytes are more than the search for SOI accepts; a later test shows that 300 are skipped.
    Bytes junk600(600, 0x5A);
    junk600.insert(junk600.end(), baseline.begin(), baseline.end());

    struct Case {
        const char* what;
        Bytes bytes;
        int32_t code;
    } cases[] = {
        {"600 bytes of junk before SOI", junk600, -217},
        {"SOI not followed by a marker", AfterSoi(baseline, {0x00}), -217},
        {"12-bit precision", patched(sof + 4, {12}), -205},
        {"height 0", patched(sof + 5, {0, 0}), -206},
        {"width 8193", patched(sof + 7, {0x20, 0x01}), -207},
        {"five components", patched(sof + 9, {5}), -208},
        {"frame length", patched(sof + 3, {18}), -209},
        {"SOF9 arithmetic frame", patched(sof + 1, {0xC9}), -215},
        {"SOF3 lossless frame", patched(sof + 1, {0xC3}), -218},
        {"APP1 of length 1", AfterSoi(baseline, {0xFF, 0xE1, 0x00, 0x01}), -210},
        {"DAC segment", AfterSoi(baseline, {0xFF, 0xCC, 0x00, 0x04, 0x00, 0x00}), -215},
        {"RST0 among the headers", AfterSoi(baseline, {0xFF, 0xD0}), -216},
        {"TEM among the headers", AfterSoi(baseline, {0xFF, 0x01}), -216},
        {"DRI of length 5", AfterSoi(baseline, {0xFF, 0xDD, 0x00, 0x05, 0x00, 0x01, 0x00}), -211},
        {"DHT length 1", AfterSoi(baseline, {0xFF, 0xC4, 0x00, 0x01}), -202},
        {"DHT table id 8", AfterSoi(baseline, OneCodeTable(0x08, 0)), -201},
        {"DHT 256 codes", AfterSoi(baseline, Segment(0xC4, [] {
             // The sixteen counts are seven zeros, 255, 1 and seven zeros again. These 256 codes
             // would fit the code space, so it is their number that is refused.
             Bytes body{0x00};
             body.insert(body.end(), 7, 0);
             Append(body, {255, 1});   // 255 codes of length 8 and one of length 9
             body.insert(body.end(), 7, 0);
             body.insert(body.end(), 256, 0);
             return body;
         }())), -200},
        {"DHT codes that do not fit", AfterSoi(baseline, Segment(0xC4, {0x00, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3})), -200},
        {"DHT table past its segment", AfterSoi(baseline, Segment(0xC4, {0x00, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})), -202},
        {"DQT length 1", AfterSoi(baseline, {0xFF, 0xDB, 0x00, 0x01}), -203},
        {"DQT table 4", AfterSoi(baseline, [] { Bytes q = QuantAllOnes(); q[4] = 0x04; return q; }()), -204},
        {"DQT shorter than its table", AfterSoi(baseline, {0xFF, 0xDB, 0x00, 0x05, 0x00, 1, 2}), -219},
        {"cut before the frame header", Bytes(baseline.begin(), baseline.begin() + static_cast<std::ptrdiff_t>(sof)), -218},
    };
    for (const Case& c : cases) {
        // DecodeOwn returns right after Open here, so the code comes from reading the headers
        // alone.
        const Decoded own = DecodeOwn(c.bytes);
        EXPECT_EQ(own.openError, c.code) << c.what;
    }
}

TEST_F(OwnJpegHeaders, FailuresWhenDecodingBeginsGiveTheirCodes)
{
    const size_t sof = Find(baseline, {0xFF, 0xC0});
    // From the 0xFF of a scan header, +3 is the low length byte, +5 the first component id and +6
    // its table selectors. Three components need the length 6 + 2 * 3 = 12, so 13 is wrong.
    const size_t sos = Find(baseline, {0xFF, 0xDA});
    const size_t progressiveSos = Find(progressiveFile, {0xFF, 0xDA});
    // Unlike the helper of the test before, this one takes the file as well, because progressive
    // headers are patched too.
    auto patched = [](const Bytes& file, size_t offset, std::initializer_list<uint8_t> values) {
        Bytes b = file;
        for (uint8_t v : values)
            b[offset++] = v;
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        int32_t code;
    } cases[] = {
        // SOF: FF C0 len(2) precision height(2) width(2) count, then id, sampling, table.
        {"two components", patched(baseline, sof + 2, {0, 14, 8, 0, 30, 0, 40, 2}), -225},
        {"chroma sampled 2x1", patched(baseline, sof + 10 + 3 + 1, {0x21}), -226},
        {"luminance sampled 3x1", patched(baseline, sof + 10 + 1, {0x31}), -226},
        {"undefined quantisation table", patched(baseline, sof + 10 + 2, {3}), -222},
        {"undefined Huffman table", patched(baseline, sos + 6, {0x33}), -223},
        {"scan component the frame lacks", patched(baseline, sos + 5, {9}), -213},
        {"scan length", patched(baseline, sos + 3, {13}), -212},
        {"no scan", Join({Bytes(baseline.begin(), baseline.begin() + static_cast<std::ptrdiff_t>(sos)), kEoi}), -216},
        // The first progressive scan is the DC scan: FF DA len(2) count (id sel)x3 Ss Se AhAl.
        {"DC scan whose end lies before its start", patched(progressiveFile, progressiveSos + 11, {5}), -230},
        {"approximation high 3, low 1", patched(progressiveFile, progressiveSos + 13, {0x31}), -231},
    };
    for (const Case& c : cases) {
        const Decoded own = DecodeOwn(c.bytes);
        // Open accepts these files, since the faults concern the scan or how the frame's tables
        // and sampling are used. BeginDecoding then returns just -1, and the reason is in the
        // error code.
        EXPECT_EQ(own.openError, 0) << c.what;
        EXPECT_EQ(own.beginResult, -1) << c.what;
        EXPECT_EQ(own.errorCode, c.code) << c.what;
        EXPECT_EQ(own.lines, 0) << c.what;
    }
}

TEST_F(OwnJpegHeaders, SkipsJunkAndSegmentsBeforeTheFrame)
{
    Bytes junk300(300, 0x5A);
    junk300.insert(junk300.end(), baseline.begin(), baseline.end());
    // A comment of two bytes and an APP5 segment whose body has 70000 % 65000 = 5000 bytes.
    const Bytes withComment = AfterSoi(baseline, Join({Segment(0xFE, {'h', 'i'}), Segment(0xE5, Bytes(70000 % 65000, 7))}));
    for (const Bytes& bytes : {junk300, withComment}) {
        const Decoded own = DecodeOwn(bytes);
        const Decoded plain = DecodeOwn(baseline);
        EXPECT_EQ(own.errorCode, 0);
        EXPECT_EQ(own.lines, 30);
        // Skipping must leave no trace: the pixels equal those of the untouched file.
        EXPECT_EQ(own.pixels, plain.pixels);
    }
}

TEST_F(OwnJpegHeaders, WrongRestartNumberFailsTheRow)
{
    Bytes bytes = restarts;
    // This file has a restart marker after each MCU, so the first one already falls within the
    // first row of MCUs.
    const size_t rst0 = Find(bytes, {0xFF, 0xD0});
    bytes[rst0 + 1] = 0xD1;
    const Decoded own = DecodeOwn(bytes);
    EXPECT_EQ(own.beginResult, 0);
    EXPECT_EQ(own.lines, 0);
    // The line call gives the general code for a failed row, while the engine keeps the more
    // precise -228. No line of the damaged row is handed out.
    EXPECT_EQ(own.lineResult, -227);
    EXPECT_EQ(own.errorCode, -228);

    // Once failed, the engine stays failed.
    CJpegInputStream stream;
    // DecodeOwn does not expose its engine, so the repeated calls need one of their own.
    stream.SetData(bytes.data(), static_cast<int32_t>(bytes.size()));
    CJpegDecoderCore engine;
    engine.Open(&stream);
    ASSERT_EQ(engine.BeginDecoding(), 0);
    uint8_t* line = nullptr;
    int32_t length = 0;
    EXPECT_EQ(engine.DecodeScanline(&line, &length), -227);
    EXPECT_EQ(engine.DecodeScanline(&line, &length), -1);
    EXPECT_EQ(engine.BeginDecoding(), 0);   // it had begun; the failure shows in the lines
    EXPECT_EQ(engine.DecodeScanline(&line, &length), -1);
}

// ---------------------------------------------------------------------------------------------
// Hand-made streams

TEST(OwnJpegStreams, SmallestPicturesAndFlatBlocks)
{
    // Grey 1 x 1: DC difference 0 and end of block give sample 128.
    const Bytes grey = Join({kSoi, QuantAllOnes(), Frame(0xC0, 1, 1, {{1, 0x11, 0}}), OneCodeTable(0x00, 0),
                             OneCodeTable(0x10, 0x00), Scan({{1, 0x00}}, 0, 63, 0), {0x3F}, kEoi});
    // 0x3F is 00111111: "0" for the DC symbol of size 0, "0" for end of block, then padding.
    Decoded own = DecodeOwn(grey);
    ASSERT_EQ(own.errorCode, 0);
    EXPECT_EQ(own.lengths, std::vector<int32_t>{1});
    EXPECT_EQ(own.pixels, Bytes{128});
    EXPECT_EQ(own.lineResult, 1);

    // Colour 1 x 1: Y = Cb = 128 and Cr = 255 (a DC difference of 1016 from its own table)
    // give R 255, G 37, B 128 and a fourth byte 0.
    const Bytes colour = Join({kSoi, QuantAllOnes(),
                               Frame(0xC0, 1, 1, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}}),
                               OneCodeTable(0x00, 0), OneCodeTable(0x01, 10), OneCodeTable(0x10, 0x00),
                               Scan({{1, 0x00}, {2, 0x00}, {3, 0x10}}, 0, 63, 0), {0x07, 0xF0}, kEoi});
    // Five 0 bits cover both symbols of Y and Cb and the DC symbol of Cr. Its ten value bits
    // 1111111000 are 1016, and the last 0 ends the block. 1016 / 8 = 127 lifts the flat block from
    // 128 to 255.
    own = DecodeOwn(colour);
    ASSERT_EQ(own.errorCode, 0);
    EXPECT_EQ(own.lengths, std::vector<int32_t>{4});
    EXPECT_EQ(own.pixels, (Bytes{255, 37, 128}));
    EXPECT_TRUE(own.fourthByteZero);

    // 4:2:0, 17 pixels wide: two MCUs a row, 68-byte lines, all blocks flat 128.
    const Bytes wide = Join({kSoi, QuantAllOnes(), Frame(0xC0, 17, 3, {{1, 0x22, 0}, {2, 0x11, 0}, {3, 0x11, 0}}),
                             OneCodeTable(0x00, 0), OneCodeTable(0x10, 0x00),
                             Scan({{1, 0x00}, {2, 0x00}, {3, 0x00}}, 0, 63, 0), Bytes(4, 0x00), kEoi});
    // A 4:2:0 MCU has six blocks of two bits each, so the two MCUs take 24 bits and four zero
    // bytes are enough.
    own = DecodeOwn(wide);
    ASSERT_EQ(own.errorCode, 0);
    EXPECT_EQ(own.lengths, std::vector<int32_t>(3, 68));
    EXPECT_EQ(own.pixels, Bytes(17 * 3 * 3, 128));
}

TEST(OwnJpegStreams, CorruptCoefficientPositionsFail)
{
    // Four zero runs of 16 from position 1 pass 63: corrupt.
    const Bytes zeroRuns = Join({kSoi, QuantAllOnes(), Frame(0xC0, 8, 8, {{1, 0x11, 0}}), OneCodeTable(0x00, 0),
                                 OneCodeTable(0x10, 0xF0), Scan({{1, 0x00}}, 0, 63, 0), {0x07}, kEoi});
    // 0x07 is one 0 for DC and four more for the zero runs, which lead from position 1 to 1 + 4 *
    // 16 = 65.
    Decoded own = DecodeOwn(zeroRuns);
    // Baseline data is decoded as lines are asked for, so the fault appears in the first line and
    // not in BeginDecoding.
    EXPECT_EQ(own.beginResult, 0);
    EXPECT_EQ(own.lineResult, -227);
    EXPECT_EQ(own.errorCode, -227);

    // A DC size above 16 bits cannot be a difference.
    const Bytes hugeDc = Join({kSoi, QuantAllOnes(), Frame(0xC0, 8, 8, {{1, 0x11, 0}}), OneCodeTable(0x00, 0x20),
                               OneCodeTable(0x10, 0x00), Scan({{1, 0x00}}, 0, 63, 0), {0x00, 0x00, 0x00}, kEoi});
    own = DecodeOwn(hugeDc);
    EXPECT_EQ(own.errorCode, -227);

    // A refinement value of size 2.
    const Bytes refine = Join({kSoi, QuantAllOnes(), Frame(0xC2, 8, 8, {{1, 0x11, 0}}), OneCodeTable(0x10, 0x12),
                               Scan({{1, 0x00}}, 1, 63, 0x10), {0x00, 0x00}, kEoi});
    // Symbol 0x12 means run 1, size 2. The approximation 0x10 makes this a refinement scan, where
    // a newly set coefficient can only have size 1.
    own = DecodeOwn(refine);
    // Progressive scans are decoded in BeginDecoding, before the first line, so the failure
    // already shows there.
    EXPECT_EQ(own.beginResult, -1);
    EXPECT_EQ(own.errorCode, -227);
}

TEST(OwnJpegStreams, ProgressiveScanNeedsOnlyTheTablesItUses)
{
    // Contains an AC table but no DC table; the cases below add their scans to it.
    const Bytes head = Join({kSoi, QuantAllOnes(), Frame(0xC2, 8, 8, {{1, 0x11, 0}}), OneCodeTable(0x10, 0x00)});
    // An AC scan without any DC table decodes.
    const Bytes acOnly = Join({head, Scan({{1, 0x00}}, 1, 63, 0), {0x7F}, kEoi});
    // The leading 0 bit of 0x7F ends the only block. With no coefficients, the samples are a flat
    // 128.
    Decoded own = DecodeOwn(acOnly);
    EXPECT_EQ(own.errorCode, 0);
    EXPECT_EQ(own.pixels, Bytes(64, 128));
    // A DC scan needs one.
    const Bytes withDc = Join({head, Scan({{1, 0x00}}, 1, 63, 0), {0x7F}, Scan({{1, 0x00}}, 0, 0, 0), {0x7F}, kEoi});
    // The first scan is the one accepted above, so the code belongs to the second, which looks for
    // DC table 0.
    own = DecodeOwn(withDc);
    EXPECT_EQ(own.errorCode, -223);
    // A scan listing the same component twice cannot overrun the MCU.
    const Bytes twice = Join({kSoi, QuantAllOnes(), Frame(0xC2, 8, 8, {{1, 0xFF, 0}}), OneCodeTable(0x00, 0),
                              Scan({{1, 0x00}, {1, 0x00}}, 0, 0, 0), {0x7F}, kEoi});
    // Sampling 0xFF means 15 x 15 = 225 blocks per MCU, and listing the component twice would make
    // it 450.
    own = DecodeOwn(twice);
    EXPECT_EQ(own.errorCode, -229);
}

// A few bytes may declare a progressive picture whose coefficients take hundreds of megabytes,
// or repeat a scan without end: both are refused before the work is done.
TEST(OwnJpegStreams, ProgressiveFramesKeepToTheMemoryAndScanLimits)
{
    const Bytes dcTable = OneCodeTable(0x00, 0);
    // Builds a picture with the given number of identical DC scans, each followed by one zero
    // byte. One byte is enough for a single block; larger pictures run out of data, which the
    // engine does not treat as an error.
    auto progressive = [&](int width, int height, std::vector<Component> components, int scans) {
        std::vector<std::pair<int, int>> ids;
        for (const Component& c : components)
            ids.push_back({c.id, 0x00});
        Bytes b = Join({kSoi, QuantAllOnes(), Frame(0xC2, width, height, components), dcTable});
        for (int i = 0; i < scans; ++i)
            b = Join({b, Scan(ids, 0, 0, 0), {0x00}});
        return Join({b, kEoi});
    };
    // Three full components at 8192 x 8192 have about 201 million coefficients, while 4:2:0 at
    // 2048 x 2048 has about 6.3 million. 64 scans are the most accepted, and the 65th gives -234.
    struct Case {
        const char* what;
        Bytes bytes;
        int32_t code;
    } cases[] = {
        {"colour 8192 x 8192", progressive(8192, 8192, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}}, 1), -233},
        {"4:2:0 colour 2048 x 2048", progressive(2048, 2048, {{1, 0x22, 0}, {2, 0x11, 0}, {3, 0x11, 0}}, 1), 0},
        {"64 scans", progressive(8, 8, {{1, 0x11, 0}}, 64), 0},
        {"65 scans", progressive(8, 8, {{1, 0x11, 0}}, 65), -234},
    };
    for (const Case& c : cases) {
        const Decoded own = DecodeOwn(c.bytes);
        EXPECT_EQ(own.openError, 0) << c.what;
        EXPECT_EQ(own.errorCode, c.code) << c.what;
        // Both limits take effect in BeginDecoding, since Open has succeeded by then.
        EXPECT_EQ(own.beginResult, c.code == 0 ? 0 : -1) << c.what;
    }
}

TEST(OwnJpegStreams, LongestEndOfBandRunSkipsItsBlocks)
{
    // 1024 x 32 blocks. The first block's end-of-band symbol has run 14 and bits 0x3FFF: it and
    // 16384 + 16383 - 1 further blocks end at once, so the next symbol belongs to the last block.
    Bytes acTable{0x10, 2};   // two codes of length 1: "0" = EOB run 14, "1" = run 0, size 8
    // The sixteen counts are 2 and fifteen zeros, so the whole code space of length 1 is used.
    acTable.insert(acTable.end(), 15, 0);
    Append(acTable, {0xE0, 0x08});
    // 0, 14 x 1, then 1 and eight 1-bits (value 255): 0x7F 0xFF 0xFF, with 0xFF stuffed.
    const Bytes stream = Join({kSoi, QuantAllOnes(), Frame(0xC2, 8192, 256, {{1, 0x11, 0}}), Segment(0xC4, acTable),
                               Scan({{1, 0x00}}, 1, 1, 0), {0x7F, 0xFF, 0x00, 0xFF, 0x00}, kEoi});
    const Decoded own = DecodeOwn(stream);
    ASSERT_EQ(own.errorCode, 0);
    ASSERT_EQ(own.lines, 256);
    // Block coordinates count from 0. The pixel index relies on the picture being grey, with one
    // byte per pixel and 8192 per line.
    auto blockIsFlat = [&](int bx, int by) {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (own.pixels[size_t(by * 8 + y) * 8192 + size_t(bx * 8 + x)] != 128)
                    return false;
        return true;
    };
    // The run covers 16384 + 16383 = 32767 blocks, which leaves the last of the 1024 * 32 = 32768.
    // A run one block too short would put the pattern into block 1022 instead.
    EXPECT_FALSE(blockIsFlat(1023, 31));
    EXPECT_TRUE(blockIsFlat(1022, 31));
    EXPECT_TRUE(blockIsFlat(0, 0));
    EXPECT_TRUE(blockIsFlat(1, 0));
}

TEST(OwnJpegStreams, TableClassAndIdChooseTheSlot)
{
    // Class 1, id 2 is AC table 2, which the scan selects with its low nibble 2.
    const auto stream = [](int acSelector) {
        // The DC selector is 0 in these calls, because acSelector fills the whole byte and its
        // high nibble stays 0.
        return Join({kSoi, QuantAllOnes(), Frame(0xC0, 8, 8, {{1, 0x11, 0}}), OneCodeTable(0x00, 0),
                     OneCodeTable(0x12, 0x00), Scan({{1, acSelector}}, 0, 63, 0), {0x3F}, kEoi});
    };
    // Only the slot that was filled works. An empty slot and a slot number out of range give the
    // same code as an undefined table.
    EXPECT_EQ(DecodeOwn(stream(0x02)).errorCode, 0);
    EXPECT_EQ(DecodeOwn(stream(0x00)).errorCode, -223);
    EXPECT_EQ(DecodeOwn(stream(0x0A)).errorCode, -223);   // no such slot
}

// A source that fails, or one that delivers nothing without ever saying it has ended.
class TestSource : public CJpegStreamSource
{
public:
    // Keeps a reference to bytes, so the vector must outlive the source. failAfter is a number of
    // delivered bytes, not of calls.
    TestSource(const Bytes& bytes, int32_t failAfter, bool stall) : bytes(bytes), failAfter(failAfter), stall(stall) {}
    int32_t Read(uint8_t* buffer, int32_t count, uint8_t* endFlag) override
    {
        // Checked before the end of the data, and only between blocks: with failAfter 50, a first
        // block of 100 bytes still goes out and the following call fails.
        if (position >= failAfter)
            return -1;
        if (position >= static_cast<int32_t>(bytes.size())) {
            // When stalling, the flag is left untouched and 0 bytes are returned, so the caller
            // sees neither data nor an end.
            if (!stall)
                *endFlag = 1;
            return 0;
        }
        // At most 100 bytes per call, so the engine has to cope with reads shorter than it asked
        // for.
        const int32_t n = std::min<int32_t>({count, 100, static_cast<int32_t>(bytes.size()) - position});
        std::copy(bytes.begin() + position, bytes.begin() + position + n, buffer);
        position += n;
        return n;
    }
    void Release() override { ++releases; }
    int32_t releases = 0;

private:
    const Bytes& bytes;
    int32_t failAfter;
    bool stall;
    int32_t position = 0;
};

TEST(OwnJpegStreams, SourceFailuresAndStalls)
{
    const Bytes grey = Join({kSoi, QuantAllOnes(), Frame(0xC0, 8, 8, {{1, 0x11, 0}}), OneCodeTable(0x00, 0),
                             OneCodeTable(0x10, 0x00), Scan({{1, 0x00}}, 0, 63, 0), {0x3F}, kEoi});
    {
        // The stream has 141 bytes, so the failure comes before it has been delivered completely.
        TestSource failing(grey, 50, false);
        CJpegDecoderCore engine;
        engine.Open(&failing);
        EXPECT_EQ(engine.GetErrorCode(), -232);
        EXPECT_EQ(failing.releases, 1);   // released on failure, not again by the destructor
    }
    // Bytes arrive 100 at a time; the stream stalls at its end instead of ending: the engine
    // takes that as the end and still decodes the picture.
    TestSource stalling(grey, 1 << 30, true);
    CJpegDecoderCore engine;
    engine.Open(&stalling);
    ASSERT_EQ(engine.GetErrorCode(), 0);
    ASSERT_EQ(engine.BeginDecoding(), 0);
    uint8_t* line = nullptr;
    int32_t length = 0;
    EXPECT_EQ(engine.DecodeScanline(&line, &length), 0);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(line[0], 128);
}

TEST(OwnJpegStreams, EndAndMisuseOfTheLineInterface)
{
    const Bytes grey = Join({kSoi, QuantAllOnes(), Frame(0xC0, 8, 2, {{1, 0x11, 0}}), OneCodeTable(0x00, 0),
                             OneCodeTable(0x10, 0x00), Scan({{1, 0x00}}, 0, 63, 0), {0x3F}, kEoi});
    CJpegInputStream stream;
    stream.SetData(grey.data(), static_cast<int32_t>(grey.size()));
    CJpegDecoderCore engine;
    uint8_t* line = nullptr;
    int32_t length = 0;
    // Calls in the wrong order return -1 and do no lasting harm: the same engine goes on to open
    // and decode the picture.
    EXPECT_EQ(engine.BeginDecoding(), -1);   // not opened
    engine.Open(&stream);
    EXPECT_EQ(engine.DecodeScanline(&line, &length), -1);   // not begun
    ASSERT_EQ(engine.BeginDecoding(), 0);
    // A second call succeeds as well and uses up no line; both lines of the picture still follow.
    EXPECT_EQ(engine.BeginDecoding(), 0);
    EXPECT_EQ(engine.DecodeScanline(&line, &length), 0);
    EXPECT_EQ(engine.DecodeScanline(&line, &length), 0);
    // The end can be asked for repeatedly and stays 1, whereas a failed engine keeps answering -1.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(engine.DecodeScanline(&line, &length), 1);
}

TEST(OwnJpegInputStream, DeliversItsLastBlockOnceThenReportsTheEnd)
{
    Bytes data(8192);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    CJpegInputStream stream;
    stream.SetData(data.data(), static_cast<int32_t>(data.size()));
    Bytes buffer(8192);
    uint8_t end = 0;
    EXPECT_EQ(stream.Read(buffer.data(), 4096, &end), 4096);
    EXPECT_EQ(end, 0);
    // This read takes exactly what is left, yet the flag stays 0; the end is reported by the next
    // call, which delivers nothing.
    EXPECT_EQ(stream.Read(buffer.data(), 4096, &end), 4096);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(buffer[4095], data[8191]);
    EXPECT_EQ(stream.Read(buffer.data(), 4096, &end), 0);
    EXPECT_EQ(end, 1);

    // A short read copies what is left and ends the stream; Rewind starts over.
    EXPECT_FALSE(stream.Rewind());
    // The flag still holds 1 from the read above and is cleared so that the check below sees what
    // the short read sets.
    end = 0;
    EXPECT_EQ(stream.Read(buffer.data(), 3000, &end), 3000);
    // 8192 - 3000 leaves 5192 bytes of the 6000 asked for. Here the end is reported together with
    // the data, unlike after an exact fit.
    EXPECT_EQ(stream.Read(buffer.data(), 6000, &end), 5192);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(buffer[5191], data[8191]);
    EXPECT_EQ(stream.Read(buffer.data(), 10, &end), 0);
}

}  // namespace
