// The image information of a sample photo on the real program's screen: imported through the
// import dialog, the photo chosen in the grid fills the side panel's information form, and
// after the switch to the preview mode the big preview shows the photo while the form keeps
// its information. Screenshots go to build/test/artifacts/information/.
#include "ProgramFixture.h"

#include "core/CPrefsStore.h"

namespace {

using namespace apptest;

class Information : public ProgramOnDisplay
{
protected:
    fs::path Shot(const std::string& name) { return ProgramOnDisplay::Shot("information", name); }
};

TEST_F(Information, TheSidePanelShowsThePhotosInformationBesideItsBigPreview)
{
    const std::string photos = fs::canonical(fs::path(TOVIX_TESTDATA_DIR) / "photos").string();
    {
        // The user left the side panel's small preview and keyword views collapsed, so the
        // information form has room below the adjustments.
        fs::create_directories(DataFolder());
        CPrefsStore prefs((DataFolder().string() + "/").c_str());
        for (const char* key : {"imagepreviewview.shrinked", "exifeditkeywordsview.shrinked",
                                "exifkeywordsview.shrinked", "imagecontrolview.shrinked"})
            prefs.SetInt(key, 1, 0);
    }

    std::array<int, 4> main{};
    ASSERT_NO_FATAL_FAILURE(StartToMainWindow(main));
    const int top = main[1] + 19;   // the client area below the menu bar
    const int left = main[0];
    const int treeTop = top + 32 + 26;
    auto rowY = [&](int row) { return treeTop + 20 * row + 10; };

    // Import the sample photos as the main road does.
    ASSERT_NO_FATAL_FAILURE(ImportSamplePhotos(main));

    // The medium, then its "gps" folder (rows: medium, exif-org, gps, ...); the grid's first photo.
    ASSERT_TRUE(ExpandMedium(left + 27, rowY(0)));
    Click(left + 120, rowY(2));
    const auto grid = [&](const fs::path& s) { return GridShowsPicture(s, main); };
    ASSERT_TRUE(grid(ShotUntil("information", "0-folder", grid))) << "the grid shows no picture";
    // One click: the side panel shows the photo's information (its small preview stays collapsed).
    Click(left + 200 + 82, top + 195);

    // The information form in the side panel (right of the first third of the screen), found
    // by its first group box: a 0x444444 line of 300 pixels or more, the box's 0x303030 below
    // it (its top at y = 32 in the form) or above it (its bottom at y = 570).
    const int third = main[2] / 3;
    const int areaWidth = main[2] - third, areaHeight = main[3] - 19 - 110;
    auto findForm = [&](const fs::path& s) {
        const std::vector<int> area =
            PixelsOf("convert '" + s.string() + "' -crop " + std::to_string(areaWidth) + "x" +
                     std::to_string(areaHeight) + "+" + std::to_string(left + third) + "+" + std::to_string(top) +
                     " +repage");
        std::array<int, 2> form{-1, -1};
        if (area.size() != size_t(areaWidth) * size_t(areaHeight) * 3) return form;
        auto is = [&](int x, int y, int v) {
            const size_t i = (size_t(y) * size_t(areaWidth) + size_t(x)) * 3;
            return area[i] == v && area[i + 1] == v && area[i + 2] == v;
        };
        for (int y = 1; y + 1 < areaHeight && form[1] < 0; ++y) {
            int run = 0;
            for (int x = 0; x < areaWidth; ++x) {
                const bool boxTop = is(x, y, 0x44) && is(x, y + 1, 0x30) && is(x, y - 1, 0x37);
                const bool boxBottom = is(x, y, 0x44) && is(x, y - 1, 0x30) && is(x, y + 1, 0x37);
                run = boxTop || boxBottom ? run + 1 : 0;
                if (run == 300) {
                    form = {left + third + x - 299 - 6, top + y - (boxTop ? 32 : 570)};
                    break;
                }
            }
        }
        return form;
    };
    // Rows from y = 66 in the form, 23 apart; the value fields at x = 145.
    auto fieldDeviation = [&](const fs::path& s, const std::array<int, 2>& form, int row) {
        return Deviation(s, form[0] + 147, form[1] + 66 + 23 * row + 2, 200, 14);
    };
    std::array<int, 2> form{-1, -1};
    fs::path shot = ShotUntil("information", "1-library", [&](const fs::path& s) {
        // The form's fields are filled one after another: the shot is taken once the camera
        // model, the exposure time and the aperture are all there.
        form = findForm(s);
        return form[1] > 0 && fieldDeviation(s, form, 2) > 0.05 && fieldDeviation(s, form, 11) > 0.05 &&
               fieldDeviation(s, form, 13) > 0.05;
    });
    ASSERT_GT(form[1], 0) << "no information form in the side panel";
    EXPECT_GT(fieldDeviation(shot, form, 2), 0.05) << "the camera model is written in its field";

    EXPECT_GT(fieldDeviation(shot, form, 11), 0.05) << "the exposure time is written in its field";
    EXPECT_GT(fieldDeviation(shot, form, 13), 0.05) << "the aperture is written in its field";
    EXPECT_LT(fieldDeviation(shot, form, 4), 0.02) << "the photo has no IPTC date: its field stays plain";
    EXPECT_EQ("COOLPIX P6000", Sql("select cameramodel from exifiptc e, files f where e.files_id=f.id and "
                                   "f.filename like '%DSCN0029.jpg';"));

    // The wheel over the form scrolls the side panel's information up.
    Xdo("mousemove " + std::to_string(form[0] + 60) + " " + std::to_string(form[1] + 300) +
        " click --repeat 2 --delay 150 5");
    std::array<int, 2> scrolled{-1, -1};
    ShotUntil("information", "2-information-scrolled", [&](const fs::path& s) {
        scrolled = findForm(s);
        return scrolled[1] > 0 && scrolled[1] < form[1];
    });
    ASSERT_GT(scrolled[1], 0);
    EXPECT_LT(scrolled[1], form[1]) << "the form moved up";

    // The preview mode (second tab); a double click on the strip's first photo shows it big.
    // The big preview replaces the grid, empty until a photo is chosen. A tab click lost on a
    // busy machine is given again (a second one on the chosen tab is harmless).
    // The strip's top edge: its bevel's light line, found from the bottom up.
    auto findStripTop = [&](const fs::path& s) {
        for (int y = main[1] + main[3] - 1; y > top + 300; --y)
            if (Pixel(s, left + 640, y) == std::array<int, 3>{0x5E, 0x5E, 0x5E}) return y;
        return -1;
    };
    bool previewMode = false;
    int stripTop = -1;
    for (int attempt = 0; attempt < 3 && !previewMode; ++attempt) {
        Click(left + 229, top + 16);
        previewMode = WaitUntil(
            [&] {
                shot = Shot("3-preview-mode");
                return !grid(shot) && (stripTop = findStripTop(shot)) > 0;
            },
            60);
    }
    ASSERT_TRUE(previewMode) << "the grid stays or the strip is not drawn";
    // At a person's pace: the strip takes no click while it still draws after the first one.
    Xdo("mousemove " + std::to_string(left + 1 + 46) + " " + std::to_string(stripTop + 48) +
        " sleep 1 click --repeat 2 --delay 250 1");
    // The big preview is the middle column: the photo is drawn centred in it.
    shot = ShotUntil("information", "4-big-preview", [&](const fs::path& s) {
        const auto beside = findForm(s);
        return Deviation(s, left + 240, top + 450, 180, 100) > 0.05 && beside[1] > 0 && fieldDeviation(s, beside, 2) > 0.05;
    });
    EXPECT_GT(Deviation(shot, left + 240, top + 450, 180, 100), 0.05) << "the big preview shows the photo";
    form = findForm(shot);
    ASSERT_GT(form[1], 0) << "the information form stays beside the big preview";
    EXPECT_GT(fieldDeviation(shot, form, 2), 0.05) << "the information form shows the photo's camera";

    StopProgram();
}

}  // namespace
