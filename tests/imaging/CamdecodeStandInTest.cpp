// The camera-raw plug-in's own handling of what LibRaw reports, with values the real library
// cannot be made to give: an ISO speed with a fraction, a camera list with an empty name before
// its end, a progress stage without an expected count, every flip value. The plug-in is built
// into this program and binds the fuzz target's stand-in LibRaw (tests/fuzz/fakeraw), which
// answers from the script each case hands it.
#include "fuzz/fakeraw/CamdecodeExports.h"
#include "fuzz/fakeraw/FakeLibRaw.h"

#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "imaging/CProgressListener.h"
#include "imaging/ImageInfo.h"
#include "ui/CDibBitmap.h"

#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Percentages : CProgressListener
{
    std::vector<int32_t> seen;
    void SetPercent(int32_t percent) override { seen.push_back(percent); }
};

FakeRawScript Picture(int32_t flip)
{
    FakeRawScript script;
    script.width = 40;
    script.height = 30;
    script.iwidth = 20;
    script.iheight = 15;
    script.flip = flip;
    std::strcpy(script.make, "Tovix");
    std::strcpy(script.model, "StandIn");
    script.isoSpeed = 99.9f;
    script.thumbDataSize = 10;
    return script;
}

}  // namespace

TEST(CamdecodeStandIn, LibRawIsBoundOnceAndItsVersionAndCameraListPassedOn)
{
    EXPECT_EQ(load_dll("/nowhere/"), 2) << "bound when the plug-in was loaded";
    const std::string version = getVersionString();
    EXPECT_EQ(version.substr(version.size() - 5), "-fuzz") << "the stand-in's own version text";

    FakeRawScript script;
    script.cameraCount = 4;   // the list holds two names, then an empty one
    fakeraw_use(&script);
    std::unique_ptr<CObjectList> cameras(getCameraList());
    ASSERT_NE(cameras, nullptr);
    ASSERT_EQ(cameras->Count(), 2) << "the list ends at the first empty name";
    int32_t value = -1, extra = -1;
    EXPECT_STREQ(static_cast<CStringObject*>(cameras->GetBySequenceWithValue(1, &value, &extra))->CStr(),
                 "Tovix TestCam 2");
    EXPECT_EQ(value, 0);
    script.cameraCount = 0;
    fakeraw_use(&script);
    EXPECT_EQ(getCameraList(), nullptr);
}

TEST(CamdecodeStandIn, FlipDecidesSizeAndOrientationAndTheIsoIsTruncated)
{
    struct Case
    {
        int32_t flip;
        int32_t width, height;   // from openImage
        int32_t orientation;
        int32_t infoWidth;       // from hasExif
    };
    for (const Case& c : {Case{6, 20, 15, 6, 20}, Case{5, 20, 15, 8, 20}, Case{3, 40, 30, 3, 20}, Case{1, 40, 30, 0, 40},
                          Case{0, 40, 30, 0, 40}}) {
        const FakeRawScript script = Picture(c.flip);
        fakeraw_use(&script);
        ASSERT_TRUE(openImage("/stand-in/shot.dng")) << c.flip;
        int32_t width = 0, height = 0;
        ASSERT_TRUE(getInfo(&width, &height));
        EXPECT_EQ(width, c.width) << c.flip;
        EXPECT_EQ(height, c.height) << c.flip;
        uint8_t buffer[16] = {};
        const ImageInfo* info = hasExif("/stand-in/shot.dng", buffer, sizeof buffer);
        ASSERT_NE(info, nullptr) << c.flip;
        EXPECT_EQ(info->orientation, c.orientation) << c.flip;
        EXPECT_EQ(info->orig_breite, c.infoWidth) << c.flip;
        EXPECT_EQ(info->ISOequivalent, 99) << "99.9 is cut toward zero";
        EXPECT_STREQ(info->cameramodel, "StandIn");
    }
}

TEST(CamdecodeStandIn, ProgressWithoutAnExpectedCountAndBeforeEachRow)
{
    FakeRawScript script = Picture(0);
    script.width = 2;
    script.height = 4;
    script.imageType = 0;   // a bitmap of 8-bit R, G, B rows
    script.imageHeight = 4;
    script.imageWidth = 2;
    script.imageColors = 3;
    script.imageBits = 8;
    script.imageDataSize = 2 * 4 * 3;
    script.progressIteration = 3;
    script.progressExpected = 0;   // counts as 1
    fakeraw_use(&script);
    ASSERT_TRUE(openImage("/stand-in/rows.dng"));
    Percentages progress;
    setProgressValue(&progress);
    CDibBitmap sink(2, 4, false);
    ASSERT_TRUE(sink.Create());
    EXPECT_TRUE(decode(&sink, false, nullptr));
    setProgressValue(nullptr);
    // Unpacking and processing each report iteration x 100, then one report before each row.
    EXPECT_EQ(progress.seen, (std::vector<int32_t>{300, 300, 0, 25, 50, 75}));
}
