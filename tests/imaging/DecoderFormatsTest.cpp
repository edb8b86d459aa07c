// Every decoder against the reference readers: fixtures are made at test time from a sample
// photo with ImageMagick, libtiff's tools and OpenJPEG's tools, decoded through the loader,
// and compared pixel by pixel with what ImageMagick (OpenJPEG for JPEG 2000) reads.
#include "support/DecoderTestSupport.h"


#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace dectest;

namespace {

// Intermediate: ImageMagick's reading of the {tmp}.png the command made first (for files
// ImageMagick writes but cannot read back).
enum class Reference { ImageMagick, OpenJpeg, Intermediate };

// One row of the format table: a shell command that makes a fixture, and how its decoded pixels
// are judged. SetUpTestSuite makes the 8-bit and 16-bit source pictures, the parameterised test
// fills the command's placeholders, runs it, and has both a reference reader and the loader read
// the resulting file. The two pictures must agree in size and, byte for byte, within the row's
// tolerance.
struct FormatCase
{
    // Names the fixture, its temporary files and the generated test, so it must be unique and hold
    // only letters, digits and underscores.
    const char* name;
    // Also picks the format ImageMagick writes when the command gives {out} no prefix such as
    // BMP3:, and the decoder when typeId is 0.
    const char* extension;
    const char* command;        // {src}: 8-bit PNG, {src16}: 16-bit PNG, {out}: the fixture
    int32_t typeId;             // 0: from the registry by extension
    int tolerance;              // largest difference allowed per byte
    // The default lets a row stop after the tolerance; only rows that need another reader spell it
    // out.
    Reference reference = Reference::ImageMagick;
};

// Replaces every occurrence of the key. Each search starts again at the front of the text, so a
// value that contained its own key would never let the loop end.
std::string Expand(std::string text, const std::string& key, const std::string& value)
{
    // "{src}" does not match inside "{src16}", because the closing brace is part of the key; the
    // order of the calls therefore does not matter for these two.
    for (size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), value);
    return text;
}

class DecoderFormatsTest : public ::testing::TestWithParam<FormatCase>
{
protected:
    // GoogleTest calls this once per suite, and the TEST_F below and the instantiated TEST_P form
    // two suites, so a full run makes the sources twice. The "!" forces exactly 67 x 45 whatever
    // the photo's proportions. At 24 bits a row is 67 * 3 = 201 bytes, which a BMP pads to 204, so
    // a decoder that forgets the padding skews the picture.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(HaveTool("convert")) << "ImageMagick's convert is needed";
        dir = ScratchDir("formats");
        // An odd-sized crop of a real photo, so that padding and row order matter.
        ASSERT_TRUE(RunTool("convert '" TOVIX_TESTDATA_DIR "/photos/gps/DSCN0010.jpg' -resize 67x45! '" +
                        dir + "/src.png'"));
        // Scaling by 0.999 makes the two bytes of a sample differ. A value of 200 widens to 200 *
        // 257 = 51400 (0xC8C8) and becomes about 51349 (0xC895): a decoder that took the low byte
        // would give 149 instead of 200, far over the tolerance of 1. Unscaled, both bytes would
        // be equal and the mistake would pass.
        ASSERT_TRUE(RunTool("convert '" + dir + "/src.png' -depth 16 -evaluate multiply 0.999 '" + dir +
                        "/src16.png'"));
    }
    // Static because SetUpTestSuite runs before any fixture object exists; the tests only read it.
    static std::string dir;
};
std::string DecoderFormatsTest::dir;

TEST_P(DecoderFormatsTest, DecodesLikeTheReferenceReader)
{
    const FormatCase& c = GetParam();
    const std::string out = dir + "/" + c.name + c.extension;
    std::string command = Expand(c.command, "{src}", "'" + dir + "/src.png'");
    command = Expand(command, "{src16}", "'" + dir + "/src16.png'");
    command = Expand(command, "{out}", "'" + out + "'");
    // Unlike the other values this one opens a quote and does not close it, so that a command can
    // add its own ending: {tmp}.tif' in the tiff_lzw row becomes '<dir>/tiff_lzw.tmp.tif'. A row
    // that leaves out the closing quote breaks the shell command.
    command = Expand(command, "{tmp}", "'" + dir + "/" + c.name + ".tmp");
    // Steps joined with && stop at the first that fails, so a failed conversion is reported here
    // and not as a decoder's error.
    ASSERT_TRUE(RunTool(command)) << "fixture command failed: " << command;

    Picture expected;
    if (c.reference == Reference::OpenJpeg) {
        ASSERT_TRUE(HaveTool("opj_decompress"));
        const std::string ref = dir + "/" + c.name + ".ref.pnm";
        ASSERT_TRUE(RunTool("opj_decompress -i '" + out + "' -o '" + ref + "'"));
        expected = ParseNetpbm(ReadFile(ref));
    } else if (c.reference == Reference::Intermediate) {
        // The path is fixed, so a row with this reference must write {tmp}.png' itself, as
        // psd_indexed does.
        expected = ImageMagickRgb(dir + "/" + c.name + ".tmp.png");
    } else {
        expected = ImageMagickRgb(out);
    }
    // Checked before the loader runs, to tell a reference tool's failure from a decoder's.
    ASSERT_TRUE(expected.ok) << "reference reader failed on " << out;

    const Picture actual = DecodeWithLoader(out, c.typeId);
    ASSERT_TRUE(actual.ok) << "decoder failed on " << out;
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
    const int difference = MaxDifference(actual, expected);
    // A negative result would satisfy the upper bound below, so it has to be ruled out separately.
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, c.tolerance) << c.name;
}

// The imgdecode tool writes what the loader decodes as a PAM and prints the size fields.
TEST_F(DecoderFormatsTest, ImgdecodeToolWritesThePictureAsPam)
{
    const std::string tool = std::string(TOVIX_BINARY_DIR) + "/tools/imgdecode";
    ASSERT_TRUE(std::filesystem::exists(tool)) << "build the imgdecode target first";
    const std::string png = dir + "/tool.png";
    // PNG24 forces 8-bit RGB, so the exact comparison at the end involves no rounding from deeper
    // samples.
    ASSERT_TRUE(RunTool("convert '" + dir + "/src.png' PNG24:'" + png + "'"));
    bool ok = false;
    const std::vector<uint8_t> printed = Capture("'" + tool + "' '" + png + "' '" + dir + "/tool.pam'", &ok);
    ASSERT_TRUE(ok);
    const std::string text(printed.begin(), printed.end());
    EXPECT_NE(text.find("orig_breite 67"), std::string::npos) << text;
    EXPECT_NE(text.find("orig_hoehe 45"), std::string::npos) << text;
    bool converted = false;
    // ImageMagick reads the PAM and passes it on as PPM, which also shows that a reader other than
    // the project's own accepts the tool's header.
    const Picture fromPam = ParseNetpbm(Capture("convert '" + dir + "/tool.pam' -depth 8 ppm:-", &converted));
    ASSERT_TRUE(converted && fromPam.ok);
    EXPECT_EQ(MaxDifference(fromPam, ImageMagickRgb(png)), 0);
    // A missing input must make the tool exit with a failure status, not just print a message.
    EXPECT_FALSE(RunTool("'" + tool + "' '" + dir + "/missing.png' '" + dir + "/x.pam'"));
}

// Tolerance is 0 where samples can be copied exactly, and 1 where readers may round differently:
// JPEG, CMYK and 16-bit samples brought down to 8. jp2_lossy still asks for 0, since its loss
// happens in encoding, before either reader sees the file. tiff_miniswhite ends with negated grey
// whose tag 262 is set to 0 (zero is white), so the picture reads as the unnegated one.
const FormatCase kCases[] = {
    {"jpeg_rgb", ".jpg", "convert {src} -quality 90 {out}", 0, 1},
    {"jpeg_grey", ".jpg", "convert {src} -colorspace Gray -quality 90 {out}", 0, 1},
    {"jpeg_progressive", ".jpeg", "convert {src} -interlace JPEG {out}", 0, 1},
    {"bmp_1bit", ".bmp", "convert {src} -monochrome BMP3:{out}", 0, 0},
    {"bmp_4bit", ".bmp", "convert {src} -colors 16 BMP3:{out}", 0, 0},
    {"bmp_8bit", ".bmp", "convert {src} -colors 200 -compress none BMP3:{out}", 0, 0},
    {"bmp_24bit", ".bmp", "convert {src} -type TrueColor BMP3:{out}", 0, 0},
    {"bmp_32bit", ".bmp", "convert {src} -alpha set -channel A -evaluate set 100% +channel BMP:{out}", 0, 0},
    {"bmp_rle8", ".bmp", "convert {src} -colors 200 -compress RLE BMP3:{out}", 0, 0},
    {"pgm", ".pgm", "convert {src} -colorspace Gray -depth 8 {out}", 0, 0},
    {"gif", ".gif", "convert {src} -colors 64 {out}", 0, 0},
    {"gif_interlaced", ".gif", "convert {src} -colors 64 -interlace GIF {out}", 0, 0},
    {"gif_two_colours", ".gif", "convert {src} -monochrome {out}", 0, 0},
    {"png_grey1", ".png", "convert {src} -monochrome -define png:bit-depth=1 -define png:color-type=0 {out}", 0, 0},
    {"png_grey2", ".png", "convert {src} -colorspace Gray -depth 2 -define png:bit-depth=2 -define png:color-type=0 {out}", 0, 0},
    {"png_grey4", ".png", "convert {src} -colorspace Gray -depth 4 -define png:bit-depth=4 -define png:color-type=0 {out}", 0, 0},
    {"png_grey8", ".png", "convert {src} -colorspace Gray -define png:color-type=0 {out}", 0, 0},
    {"png_grey16", ".png", "convert {src16} -colorspace Gray -define png:color-type=0 {out}", 0, 1},
    {"png_rgb8", ".png", "convert {src} PNG24:{out}", 0, 0},
    {"png_rgb16", ".png", "convert {src16} PNG48:{out}", 0, 1},
    {"png_palette", ".png", "convert {src} -colors 100 PNG8:{out}", 0, 0},
    {"png_alpha", ".png", "convert {src} -alpha set -channel A -fx 'i/w' +channel PNG32:{out}", 0, 0},
    {"png_interlaced", ".png", "convert {src} -interlace PNG PNG24:{out}", 0, 0},
    {"tiff_rgb8", ".tif", "convert {src} -compress none {out}", 0, 0},
    {"tiff_rgb16", ".tiff", "convert {src16} -compress none {out}", 0, 1},
    {"tiff_grey8", ".tif", "convert {src} -colorspace Gray -compress none {out}", 0, 0},
    {"tiff_grey16", ".tif", "convert {src16} -colorspace Gray -compress none {out}", 0, 1},
    // 16-bit colour maps: libtiff keeps the high byte, ImageMagick rounds.
    {"tiff_palette", ".tif", "convert {src} -colors 64 -type Palette -compress none {out}", 0, 1},
    {"tiff_cmyk", ".tif", "convert {src} -colorspace CMYK -compress none {out}", 0, 1},
    {"tiff_cmyk16", ".tif", "convert {src16} -colorspace CMYK -compress none {out}", 0, 1},
    {"tiff_lzw", ".tif", "convert {src} -compress none {tmp}.tif' && tiffcp -c lzw {tmp}.tif' {out}", 0, 0},
    {"tiff_deflate", ".tif", "convert {src} -compress none {tmp}.tif' && tiffcp -c zip {tmp}.tif' {out}", 0, 0},
    {"tiff_packbits", ".tif", "convert {src} -compress none {tmp}.tif' && tiffcp -c packbits {tmp}.tif' {out}", 0, 0},
    {"tiff_tiled", ".tif", "convert {src} -compress none {tmp}.tif' && tiffcp -t -w 16 -l 16 {tmp}.tif' {out}", 0, 0},
    // Rows come in stored order whatever the orientation tag says (as on the scanline road).
    {"tiff_tiled_turned", ".tif", "convert {src} -compress none {tmp}.tif' && tiffcp -t -w 16 -l 16 {tmp}.tif' {out} && tiffset -s 274 3 {out}", 0, 0},
    {"tiff_planar", ".tif", "convert {src} -compress none {tmp}.tif' && tiffcp -p separate {tmp}.tif' {out}", 0, 0},
    {"tiff_tiled16_lzw", ".tif", "convert {src16} -compress none {tmp}.tif' && tiffcp -c lzw -t -w 32 -l 32 {tmp}.tif' {out}", 0, 1},
    {"tiff_miniswhite", ".tif", "convert {src} -colorspace Gray -compress none {tmp}.tif' && tiffcp -c none {tmp}.tif' {out} && tiffset -s 262 0 {out} && convert {tmp}.tif' -negate -colorspace Gray -compress none {tmp}2.tif' && tiffcp {tmp}2.tif' {out} && tiffset -s 262 0 {out}", 0, 0},
    {"psd_rgb_rle", ".psd", "convert {src} {out}", 0, 0},
    {"psd_rgb_raw", ".psd", "convert {src} -compress none {out}", 0, 0},
    {"psd_rgb16", ".psd", "convert {src16} -compress none {out}", 0, 1},
    {"psd_grey", ".psd", "convert {src} -colorspace Gray {out}", 0, 0},
    {"psd_cmyk_rle", ".psd", "convert {src} -colorspace CMYK {out}", 0, 1},
    {"psd_cmyk_raw", ".psd", "convert {src} -colorspace CMYK -compress none {out}", 0, 1},
    {"psd_cmyk16", ".psd", "convert {src16} -colorspace CMYK -compress none {out}", 0, 1},
    {"psd_indexed", ".psd", "convert {src} -colors 50 PNG8:{tmp}.png' && convert {tmp}.png' -type Palette {out}", 0, 0, Reference::Intermediate},
    {"psb_rgb", ".psb", "convert {src} PSB:{out}", 12, 0},
    {"jp2_rgb8", ".jp2", "convert {src} {tmp}.ppm' && opj_compress -i {tmp}.ppm' -o {out}", 0, 0, Reference::OpenJpeg},
    {"jp2_grey8", ".jp2", "convert {src} -colorspace Gray {tmp}.pgm' && opj_compress -i {tmp}.pgm' -o {out}", 0, 0, Reference::OpenJpeg},
    {"jp2_rgb16", ".jp2", "convert {src16} -depth 16 {tmp}.ppm' && opj_compress -i {tmp}.ppm' -o {out}", 0, 1, Reference::OpenJpeg},
    {"jp2_lossy", ".jp2", "convert {src} {tmp}.ppm' && opj_compress -r 20 -i {tmp}.ppm' -o {out}", 0, 0, Reference::OpenJpeg},
};

// The generator puts the row's name in place of an index, so one format can be run alone with a
// filter such as AllFormats/DecoderFormatsTest.DecodesLikeTheReferenceReader/tiff_lzw.
INSTANTIATE_TEST_SUITE_P(AllFormats, DecoderFormatsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
