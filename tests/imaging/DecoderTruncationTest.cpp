// Cut and damaged files of every format fail cleanly: no rows from a picture that is not
// all there, and no reads outside the data.
#include "support/DecoderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dectest;

namespace {

struct Fixture
{
    const char* name;
    const char* command;   // {src}: a small PNG, {out}: the file
    bool pixelsLast = true; // false: tags follow the pixels, so a short cut keeps them whole
};

const Fixture kFixtures[] = {
    {"cut.jpg", "convert {src} -quality 90 {out}"},
    {"cut.png", "convert {src} PNG24:{out}"},
    {"cut.gif", "convert {src} -colors 32 {out}"},
    {"cut.bmp", "convert {src} BMP3:{out}"},
    {"cutrle.bmp", "convert {src} -colors 100 -compress RLE BMP3:{out}"},
    {"cut.pgm", "convert {src} -colorspace Gray {out}"},
    {"cut.psd", "convert {src} {out}"},
    {"cutraw.psd", "convert {src} -compress none {out}"},
    {"cut.tif", "convert {src} -compress lzw {out}", false},
    {"cutplain.tif", "convert {src} -compress none {out}", false},
    {"cut.jp2", "convert {src} {out}.ppm && opj_compress -i {out}.ppm -o {out}"},
};

TEST(DecoderTruncationTest, CutFilesFail)
{
    const std::string dir = ScratchDir("truncation");
    const std::string src = dir + "/src.png";
    ASSERT_TRUE(RunTool("convert '" TOVIX_TESTDATA_DIR "/photos/gps/DSCN0010.jpg' -resize 48x32! '" + src + "'"));
    for (const Fixture& f : kFixtures) {
        const std::string out = dir + "/" + f.name;
        std::string command = f.command;
        for (size_t at; (at = command.find("{src}")) != std::string::npos;)
            command.replace(at, 5, "'" + src + "'");
        for (size_t at; (at = command.find("{out}")) != std::string::npos;)
            command.replace(at, 5, "'" + out + "'");
        ASSERT_TRUE(RunTool(command)) << command;
        ASSERT_TRUE(DecodeWithLoader(out).ok) << f.name;   // whole, it decodes
        const std::vector<uint8_t> whole = ReadFile(out);
        for (const double part : {0.05, 0.4, 0.8}) {
            if (part > 0.5 && !f.pixelsLast)
                continue;
            const size_t keep = size_t(double(whole.size()) * part);
            WriteFile(out, std::vector<uint8_t>(whole.begin(), whole.begin() + long(keep)));
            EXPECT_FALSE(DecodeWithLoader(out).ok) << f.name << " cut to " << keep << " of " << whole.size();
        }
    }
}

} // namespace
