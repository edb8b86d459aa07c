/*
 * Checks how pictures are measured, filtered and queued for the visual sort. The first tests hand
 * raw pixel buffers straight to the collector, with no catalogue behind it, to pin down the mean
 * colour, the size limits and the two ways a collection ends: a full run and a set cancel flag.
 * The fixture tests then store JPEG thumbnails in a temporary catalogue and let the collector read
 * them back. In both groups accepted pictures land in a VisualSortRun, which the tests empty to
 * inspect the entries and their last flag.
 */
#include "catalogue/CMainCatalog.h"
#include "core/CBoundedCounter.h"
#include "core/CHsvConverter.h"
#include "core/CStringObject.h"
#include "search/CVisualSortCollector.h"
#include "search/VisualSortRun.h"

#include <gtest/gtest.h>
#include "search/support/VisualSortTestSupport.h"

#include <filesystem>
#include <random>
#include <vector>

namespace {

// Returns a buffer with room for four bytes per pixel, but packs the colour at three. At 26 x 26
// that is 2704 bytes, of which the first 2028 are filled and the rest stay zero.
std::unique_ptr<uint8_t[]> Uniform(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b)
{
    auto pixels = std::make_unique<uint8_t[]>(size_t(w) * h * 4);
    for (int32_t i = 0; i < w * h; ++i) {
        pixels[i * 3] = r;
        pixels[i * 3 + 1] = g;
        pixels[i * 3 + 2] = b;
    }
    return pixels;
}

// Carries only the description of a picture. The pixels travel separately, so a test can pair any
// size with any buffer or with none.
VisualSortPicture Picture(int64_t id, int32_t w, int32_t h)
{
    VisualSortPicture picture;
    picture.fileId = id;
    picture.width = w;
    picture.height = h;
    picture.fileName = "/m/p" + std::to_string(id) + ".jpg";
    return picture;
}

// Passing true hands over the newest entry too; the tests that add a single picture and expect it
// back depend on that.
std::vector<VisualSortItem*> TakeAll(VisualSortRun& run)
{
    std::vector<VisualSortItem*> taken;
    run.Take(true, taken);
    return taken;
}

}  // namespace

TEST(CVisualSortCollector, MeanCentreColourLeavesOutTheBorderAndDarkPixels)
{
    CHsvConverter converter(0);
    // 26 x 26: the inner area is rows and columns 10..15; the border is pure red.
    auto pixels = Uniform(26, 26, 255, 0, 0);
    // Paints the 36 inner pixels blue. Had the red border leaked into the mean, the hue would move
    // away from 240.
    for (int32_t y = 10; y <= 15; ++y)
        for (int32_t x = 10; x <= 15; ++x) {
            uint8_t* p = &pixels[(y * 26 + x) * 3];
            p[0] = 20; p[1] = 20; p[2] = 200;
        }
    pixels[(10 * 26 + 10) * 3] = 5;   // one pixel with a byte of 10 or less does not count
    int32_t hue = -1, brightness = -1;
    ASSERT_TRUE(CVisualSortCollector::MeanCentreColour(converter, pixels.get(), 3, 26, 26, &hue,
                                                       &brightness));
    // Red and green are equal and blue leads, which gives hue 240; brightness is the largest
    // channel, 200.
    EXPECT_EQ(hue, 240);
    EXPECT_EQ(brightness, 200);

    // Red is exactly 10, so no pixel counts even though green and blue are bright. One low channel
    // is enough to rule a pixel out.
    auto dark = Uniform(40, 40, 10, 200, 200);
    EXPECT_FALSE(CVisualSortCollector::MeanCentreColour(converter, dark.get(), 3, 40, 40, &hue,
                                                        &brightness));
}

TEST(CVisualSortCollector, SizesDarknessAndMissingThumbnails)
{
    struct Case { int32_t w, h; bool dark, withPixels, added; };
    // 26 is the smallest side accepted, and either side being 25 is enough to reject the picture.
    const Case cases[] = {
        {26, 26, false, true, true},
        {25, 40, false, true, false},
        {40, 25, false, true, false},
        {40, 40, true, true, false},    // no mean colour: skipped, not given NaN
        {40, 40, false, false, false},  // no stored thumbnail
    };
    for (const auto& c : cases) {
        CVisualSortCollector collector(nullptr, nullptr);
        VisualSortRun run(0.25f);
        int32_t count = 0;
        auto pixels = c.withPixels ? Uniform(c.w, c.h, c.dark ? 3 : 90, 200, 90) : nullptr;
        // The count is the caller's variable and goes up only when the picture is really added.
        EXPECT_EQ(collector.AddPicture(&run, Picture(1, c.w, c.h), 7, std::move(pixels), false, count),
                  c.added) << c.w << "x" << c.h;
        EXPECT_EQ(count, c.added ? 1 : 0);
        EXPECT_EQ(TakeAll(run).size(), c.added ? 1u : 0u);
    }
}

TEST(CVisualSortCollector, MoreThanTheLimitEndsWith8002EntriesTheLastFlagged)
{
    CBoundedCounter cancel(0);
    CVisualSortCollector collector(nullptr, &cancel);
    VisualSortRun run(0.25f);
    int32_t count = 0;
    int64_t offered = 0;
    // The offer that returns true has still added its picture but skips the increment, so offered
    // stops at 8001 while count reaches 8002.
    while (!collector.OfferPicture(&run, Picture(offered, 26, 26), 1,
                                   Uniform(26, 26, 200, 100, 50), count))
        ++offered;
    EXPECT_EQ(count, 8002);
    // Nothing in the test sets the flag: the collector raises it itself on reaching the limit.
    EXPECT_EQ(cancel.Get(), 1);
    const auto taken = TakeAll(run);
    // Must be fatal, because the checks below index entry 8000 directly.
    ASSERT_EQ(taken.size(), 8002u);
    EXPECT_EQ(taken.back()->last, 1);
    EXPECT_EQ(taken[8000]->last, 0);
    EXPECT_EQ(taken.back()->fileId, 8001);

    // Without a cancel flag the limit holds all the same.
    CVisualSortCollector unguarded(nullptr, nullptr);
    VisualSortRun second(0.25f);
    count = 0;
    offered = 0;
    while (!unguarded.OfferPicture(&second, Picture(offered, 26, 26), 1, Uniform(26, 26, 200, 100, 50), count))
        ++offered;
    EXPECT_EQ(count, 8002);
}

TEST(CVisualSortCollector, StopAddsThePictureAtHandAsTheLast)
{
    CBoundedCounter cancel(0);
    CVisualSortCollector collector(nullptr, &cancel);
    VisualSortRun run(0.25f);
    int32_t count = 0;
    EXPECT_FALSE(collector.OfferPicture(&run, Picture(1, 30, 30), 1, Uniform(30, 30, 90, 90, 200), count));
    // Set between two offers, so the first entry is already queued and keeps last at 0, while the
    // second is still added and carries the flag.
    cancel.Set(1);
    EXPECT_TRUE(collector.OfferPicture(&run, Picture(2, 30, 30), 1, Uniform(30, 30, 90, 90, 200), count));
    const auto taken = TakeAll(run);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0]->last, 0);
    EXPECT_EQ(taken[1]->last, 1);
}

// Gives each test an empty catalogue in its own folder, with one open connection.
class VisualSortCatalogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device random;
        // Two random numbers in the name keep test processes running at the same time out of each
        // other's folder.
        folder = std::filesystem::temp_directory_path()
                 / ("tovix-vsort-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(folder);
        catalog = std::make_unique<CMainCatalog>(new CStringObject(folder.string().c_str()), false);
        collector = std::make_unique<CRowCollector>(&conn);
        conn.collector = collector.get();
        ASSERT_EQ(catalog->OpenConnection(&conn), 0);
    }
    void TearDown() override
    {
        // The connection closes while the catalogue and the row collector still exist, and the
        // folder goes last, once the catalogue has been released. The error code keeps a failed
        // removal from throwing.
        catalog->CloseConnection(&conn);
        catalog.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // A file with a JPEG thumbnail of one colour (no thumbnail when w is 0).
    FileKey AddPicture(MediumKey medium, FolderKey folderId, const std::string& name, int32_t w,
                       int32_t h, uint8_t r, uint8_t g, uint8_t b)
    {
        bool changed = false, existed = false;
        FileKey id = catalog->AddFile(medium, folderId, new CStringObject(name.c_str()), 1, nullptr,
                                      &conn, &changed, &existed);
        if (w == 0)
            return id;
        const auto jpeg = visualsorttest::UniformJpeg(w, h, r, g, b);
        EXPECT_FALSE(jpeg.empty());
        catalog->StoreThumbnail(id, &conn, jpeg.data(), int32_t(jpeg.size()), w, h, 0, 100);
        return id;
    }

    std::filesystem::path folder;
    std::unique_ptr<CMainCatalog> catalog;
    DbConnection conn{};
    std::unique_ptr<CRowCollector> collector;
};

TEST_F(VisualSortCatalogTest, CollectsQualifyingThumbnailsOfActiveMedia)
{
    MediumKey medium = catalog->AddMedium(new CStringObject("/media/a"), &conn);
    FolderKey folderId = catalog->AddFolder(medium, 1, new CStringObject("/media/a/f"), &conn);
    const FileKey added = AddPicture(medium, folderId, "/media/a/f/ok.jpg", 26, 26, 40, 40, 220);
    AddPicture(medium, folderId, "/media/a/f/narrow.jpg", 25, 40, 40, 40, 220);
    AddPicture(medium, folderId, "/media/a/f/tiny.jpg", 24, 40, 40, 40, 220);
    AddPicture(medium, folderId, "/media/a/f/dark.jpg", 40, 40, 0, 0, 0);
    AddPicture(medium, folderId, "/media/a/f/none.jpg", 0, 0, 0, 0, 0);
    MediumKey off = catalog->AddMedium(new CStringObject("/media/off"), &conn);
    FolderKey offFolder = catalog->AddFolder(off, 1, new CStringObject("/media/off/f"), &conn);
    AddPicture(off, offFolder, "/media/off/f/x.jpg", 30, 30, 200, 30, 30);
    // A new medium starts active, so this toggle switches it off. Its 30 x 30 picture would
    // otherwise qualify, which leaves the medium's state as the only reason for its absence.
    catalog->ToggleMediumActive(off, &conn);

    for (bool newestFirst : {false, true}) {
        CBoundedCounter cancel(0);
        CVisualSortCollector sorter(catalog.get(), &cancel);
        VisualSortRun run(0.25f);
        EXPECT_EQ(sorter.CollectPictures(&run, newestFirst), 1) << newestFirst;
        const auto taken = TakeAll(run);
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(taken[0]->fileId, added);
        EXPECT_EQ(taken[0]->mediumId, medium);
        EXPECT_EQ(taken[0]->fileName, "/media/a/f/ok.jpg");
        // The tolerances allow for JPEG loss; the stored colour 40, 40, 220 has hue 240 and
        // brightness 220.
        EXPECT_NEAR(taken[0]->hue, 240, 1);
        EXPECT_NEAR(taken[0]->brightness, 220, 2);
        EXPECT_EQ(taken[0]->width, 26);
        // A collection that simply runs out of pictures leaves the flag at 0.
        EXPECT_EQ(taken[0]->last, 0);
        ASSERT_TRUE(taken[0]->pixels);
        // Byte 2 is the first pixel's blue; with the channels in reverse order it would be near
        // 40.
        EXPECT_NEAR(taken[0]->pixels[2], 220, 3);   // decoded red, green, blue rows
    }
}

TEST_F(VisualSortCatalogTest, StopBeforeTheRunStillAddsTheFirstPictureAsTheLast)
{
    MediumKey medium = catalog->AddMedium(new CStringObject("/media/a"), &conn);
    FolderKey folderId = catalog->AddFolder(medium, 1, new CStringObject("/media/a/f"), &conn);
    AddPicture(medium, folderId, "/media/a/f/1.jpg", 30, 30, 200, 30, 30);
    AddPicture(medium, folderId, "/media/a/f/2.jpg", 30, 30, 200, 30, 30);
    // The flag is already set when collecting starts. The first picture is still added, marked as
    // the last, and the second is not reached.
    CBoundedCounter cancel(1);
    CVisualSortCollector sorter(catalog.get(), &cancel);
    VisualSortRun run(0.25f);
    EXPECT_EQ(sorter.CollectPictures(&run, false), 1);
    const auto taken = TakeAll(run);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0]->last, 1);
}
