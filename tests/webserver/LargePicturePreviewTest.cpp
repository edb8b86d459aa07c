// The web server making the preview of a picture that is a small file and a huge picture: a
// flat 14,000 x 14,000 PNG and TIFF (196 megapixels, under a megabyte each) asked for with
// action=bigimage&createimage=1. The server runs in this process: its peak resident set is
// reset before each request (5 into /proc/self/clear_refs) and read after it.
#include "support/ServerFixture.h"

#include "catalogue/CScopedConnection.h"
#include "core/CStringObject.h"
#include "imaging/support/FlatPictures.h"
#include "imaging/support/PeakInChild.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

class LargePicturePreviewTest : public ServerTest
{
protected:
    // Copies the picture into the catalogue's folder and adds it there.
    FileKey AddPicture(const std::string& source)
    {
        const std::string path = folder + "/pictures/" + std::filesystem::path(source).filename().string();
        std::filesystem::copy_file(source, path);
        CScopedConnection conn(catalogue.get(), true);
        bool changed = false, existed = false;
        return catalogue->AddFile(temp, pictures, new CStringObject(path.c_str()), 1, nullptr, conn.get(), &changed,
                                  &existed);
    }

    // The preview the server makes of the file, and the peak resident set the request took.
    std::string Preview(FileKey file, long& peakKb)
    {
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        const long start = dectest::StatusKb("VmRSS:");
        const std::string preview =
            BodyOf(PostWithToken("/b.jpg?action=bigimage&filesid=" + std::to_string(file), "createimage=1"));
        peakKb = dectest::StatusKb("VmHWM:") - start;
        return preview;
    }
};

TEST_F(LargePicturePreviewTest, AFlatPictureNearTheLimitIsPreviewedWithinThreeHundredMegabytes)
{
    const std::vector<std::string> sources = {dectest::FlatPng(dectest::SharedPicturePath("flat-14000.png"), 14000, 14000, 255),
                                              dectest::FlatTiff(dectest::SharedPicturePath("flat-14000.tif"), 14000, 14000, 255)};
    std::vector<FileKey> files;
    for (const std::string& source : sources) {
        ASSERT_FALSE(source.empty());
        files.push_back(AddPicture(source));
    }
    StartServer(*server);
    ASSERT_NE(std::string::npos, Login("anna", kAnnaPassword).find("\"status\":\"1\""));
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(sources[i]);
        long peak = 0;
        const std::string preview = Preview(files[i], peak);
        const std::string served = folder + "/served.jpg";
        std::ofstream(served, std::ios::binary) << preview;
        EXPECT_EQ("1024x1024 255", RunCommand("identify -format '%wx%h %[fx:int(255*p{512,512}.r+0.5)]' " + served));
        EXPECT_LT(peak, 300 * 1024);
    }
}

// Zeros appended after a picture's data are no picture: a padded flat 14,000 x 14,000 GIF and
// interlaced PNG (decoded whole) are refused their preview as they are without the zeros, within
// 300 MB; a TIFF of separate planes, one deflated strip a plane, is previewed from its planes
// shrunk as they are read.
TEST_F(LargePicturePreviewTest, PaddedAndPlanarPicturesArePreviewedWithinThreeHundredMegabytes)
{
    const std::string gif = dectest::FlatGif(dectest::SharedPicturePath("flat-14000.gif"), 14000, 14000, 128);
    const std::string png =
        dectest::FlatPng(dectest::SharedPicturePath("flat-interlaced-14000.png"), 14000, 14000, 128, true);
    ASSERT_FALSE(gif.empty());
    ASSERT_FALSE(png.empty());
    struct Case
    {
        std::string source;
        int red;   // the preview's red level (a 1024 x 1024 one), or -1 for none
    };
    const std::vector<Case> cases = {
        {dectest::PaddedCopy(gif, dectest::SharedPicturePath("flat-14000-padded.gif"), 50u << 20), -1},
        {dectest::PaddedCopy(png, dectest::SharedPicturePath("flat-interlaced-14000-padded.png"), 50u << 20), -1},
        {dectest::FlatPlanarTiff(dectest::SharedPicturePath("flat-planes-7936.tif"), 7936, 7936, {200, 100, 50}),
         200},
    };
    std::vector<FileKey> files;
    for (const Case& c : cases) {
        ASSERT_FALSE(c.source.empty());
        files.push_back(AddPicture(c.source));
    }
    StartServer(*server);
    ASSERT_NE(std::string::npos, Login("anna", kAnnaPassword).find("\"status\":\"1\""));
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(cases[i].source);
        long peak = 0;
        const std::string preview = Preview(files[i], peak);
        EXPECT_LT(peak, 300 * 1024);
        if (cases[i].red < 0)
            continue;
        const std::string served = folder + "/served.jpg";
        std::ofstream(served, std::ios::binary) << preview;
        std::istringstream told(RunCommand("identify -format '%wx%h %[fx:int(255*p{512,512}.r+0.5)]' " + served));
        std::string size;
        int red = -1;
        told >> size >> red;
        EXPECT_EQ(size, "1024x1024");
        EXPECT_NEAR(red, cases[i].red, 3);   // JPEG's rounding
    }
}

} // namespace
