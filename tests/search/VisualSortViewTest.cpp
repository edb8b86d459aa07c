// The visual sort end to end on the offscreen platform: the control panel starts a run over a
// catalogue of stored thumbnails, the result map places them, the overview draws the map,
// the slider sets the shared zoom, stop ends a run and the newest-first toggle is kept.
#include "ui/UiTestEnv.h"
#include "core/BusCodes.h"

#include "catalogue/CMainCatalog.h"
#include "core/CBoundedCounter.h"
#include "core/CNameCounterTable.h"
#include "core/CPrefsStore.h"
#include "ui/CBitmapPixelReader.h"
#include "search/SwitchableVisualSortErgebnisView.h"
#include "search/USwitchableVisualSortView.h"
#include "search/VisualSortZoomArea.h"
#include "ui/CDibBitmap.h"
#include "ui/CFloatRange.h"
#include "ui/UButton.h"
#include "ui/USlider.h"

#include "search/support/VisualSortTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

using uitest::Environment;
using visualsorttest::WaitUntil;

namespace {

// Records what the views report on the bus. One lock covers both the writing and the copy made by
// Busy(), so the list can be read while messages still come in. Every message gets false, recorded
// or not.
class BusyLog : public CRootObject
{
public:
    bool HandleMessage(int32_t code, BusWord a, BusWord, BusWord) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (code == bus::kVisualSortBusy)
            busy.push_back(int32_t(a));
        if (code == bus::kMapPosition)
            ++positions;
        return false;
    }
    std::vector<int32_t> Busy()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return busy;
    }
    std::mutex mutex;
    std::vector<int32_t> busy;
    int positions = 0;
};


// Holds a scratch catalogue with one medium and one folder, and the result map; a test adds its
// pictures first and then calls MakeView(). env is the first member, so it exists before the
// constructor body uses its folder and window, and it is destroyed last.
class VisualSortViewTest : public ::testing::Test
{
protected:
    VisualSortViewTest()
    {
        catalog = std::make_unique<CMainCatalog>(new CStringObject(env.folder.string().c_str()), false);
        conn.collector = new CRowCollector(&conn);
        catalog->OpenConnection(&conn);
        medium = catalog->AddMedium(new CStringObject("/media/a"), &conn);
        folder = catalog->AddFolder(medium, 1, new CStringObject("/media/a/f"), &conn);
        names = std::make_unique<CNameCounterTable>(nullptr);
        map = std::make_unique<SwitchableVisualSortErgebnisView>(
            nullptr, env.mainWindow, SwitchableVisualSortErgebnisView::kViewId, 0, 0, 700, 500, 0, false, &zoom);
        map->Subclass(map.get());
        map->SetupTitleBar(true);
        g_controler->AddListener(map.get());
        g_controler->AddListener(&log);
    }
    ~VisualSortViewTest() override
    {
        // The view goes first because it was given plain pointers to the catalogue, the
        // preferences, the zoom and the names. The map leaves the listener list before it is
        // destroyed, so that no message reaches a dead object, and the collector is deleted only
        // after the connection that points to it is closed.
        view.reset();
        g_controler->RemoveListener(&log);
        g_controler->RemoveListener(map.get());
        map.reset();
        catalog->CloseConnection(&conn);
        delete conn.collector;
    }

    void MakeView()
    {
        VisualSortServices services{catalog.get(), env.prefs.get(), &zoom, names.get()};
        view = std::make_unique<USwitchableVisualSortView>(nullptr, env.mainWindow, USwitchableVisualSortView::kViewId,
                                                           0, 32, 500, 600, 0, false, services);
        view->Subclass(view.get());
    }

    // One colour over the whole picture gives it a hue and brightness that can be worked out by
    // hand.
    void AddPicture(const std::string& name, int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b)
    {
        bool changed = false, existed = false;
        FileKey id = catalog->AddFile(medium, folder, new CStringObject(name.c_str()), 1, nullptr, &conn, &changed,
                                      &existed);
        const auto jpeg = visualsorttest::UniformJpeg(w, h, r, g, b);
        catalog->StoreThumbnail(id, &conn, jpeg.data(), int32_t(jpeg.size()), w, h, 0, 100);
    }

    // Gives the first column of the last row read, as text. With no row it is empty, and the
    // std::stoi used on a result below would then throw.
    std::string Scalar(const char* sql)
    {
        std::string value;
        catalog->ForEachRow(sql, {}, &conn, [&](const SqlRowView& row) { value = row.Text(0); });
        return value;
    }

    int32_t BusyName() { return names->GetNamedValue(new CStringObject("USwitchableVisualSortView")); }

    Environment env;
    std::unique_ptr<CMainCatalog> catalog;
    DbConnection conn{};
    MediumKey medium = 0;
    FolderKey folder = 0;
    std::unique_ptr<CNameCounterTable> names;
    CFloatRange zoom{0.25f};
    BusyLog log;
    std::unique_ptr<SwitchableVisualSortErgebnisView> map;
    std::unique_ptr<USwitchableVisualSortView> view;
};

}  // namespace

TEST_F(VisualSortViewTest, StartCollectsTheCatalogueOntoTheMapAndTheOverview)
{
    AddPicture("/media/a/f/red.jpg", 40, 30, 220, 30, 30);
    AddPicture("/media/a/f/blue.jpg", 30, 40, 30, 30, 220);
    AddPicture("/media/a/f/small.jpg", 25, 40, 30, 220, 30);
    MakeView();
    EXPECT_TRUE(view->StartButton()->IsEnabled());
    EXPECT_FALSE(view->StopButton()->IsEnabled());

    uitest::Click(view->StartButton()->GetHwnd());
    // The final 0 on the bus is not enough to wait for: the map has a state and a busy flag of its
    // own, and the counts below are read only once both have come to rest.
    ASSERT_TRUE(WaitUntil([&] { return log.Busy().size() == 2 && map->State() == -1 && !map->IsBusy(); }));
    EXPECT_EQ(log.Busy(), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(view->Mode(), 0);
    EXPECT_EQ(BusyName(), 0);
    EXPECT_TRUE(view->StartButton()->IsEnabled());
    // Three pictures are stored and two arrive. The blue one shows that 30 px on the short side is
    // enough; small.jpg has 25.
    EXPECT_EQ(map->EntryCount(), 2);
    EXPECT_EQ(map->PlacedCount(), 2);

    // The overview got the map: the blue picture (hue 240, brightness 220) is drawn in its cell.
    ASSERT_TRUE(WaitUntil([&] {
        // Hue 240 gives column 240 x 32 / 360 = 21.3 and brightness 220 gives row 220 x 32 / 256 =
        // 27.5, so cell (21, 27). The limits are wide because JPEG and the colour conversion do
        // not keep exact values. A COLORREF has red in its lowest byte and blue in the third.
        int32_t x = 0, y = 0;
        view->ZoomArea()->Overview().CellOrigin(21, 27, &x, &y);
        const COLORREF c = view->ZoomArea()->GetBitmap()->GetPixel(x + 1, y + 1);
        return (c & 0xFF) < 0x80 && ((c >> 16) & 0xFF) > 0x80;   // blue
    }));

    // The slider sets the shared zoom and the map reports its new position.
    const int before = log.positions;
    view->ZoomSlider()->SetValue(50);
    // The slider's message is sent by hand after its value is set; 50 stands for 0.25 + 50 x
    // 0.0075 = 0.625.
    view->HandleMessage(USwitchableVisualSortView::kSliderId, 1, 50, 0);
    EXPECT_FLOAT_EQ(zoom.GetValue(), 0.625f);
    EXPECT_GT(log.positions, before);
}

TEST_F(VisualSortViewTest, StopEndsTheRunAndTheToggleIsKept)
{
    for (int i = 0; i < 30; ++i)
        AddPicture("/media/a/f/" + std::to_string(i) + ".jpg", 30, 30, uint8_t(40 + 6 * i), 200, 60);
    MakeView();
    view->NewestFirstButton()->SetToggleState(true);
    view->HandleMessage(USwitchableVisualSortView::kStartId, 0, 0, 0);
    // Start and stop follow each other without the test running the event loop in between, so how
    // many pictures get through depends on timing, and the count can only be bounded to 1 to 30. A
    // stopped run still makes two busy reports.
    view->HandleMessage(USwitchableVisualSortView::kStopId, 0, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return log.Busy().size() == 2 && map->State() == -1 && !map->IsBusy(); }));
    EXPECT_GE(map->EntryCount(), 1);
    EXPECT_LE(map->EntryCount(), 30);
    // The toggle has to be in the preferences once the view is destroyed; the second view then
    // starts from the stored value.
    view.reset();
    EXPECT_EQ(env.prefs->GetInt(USwitchableVisualSortView::kNewestFirstPref, 0), 1);
    MakeView();
    EXPECT_TRUE(view->NewestFirstButton()->IsChecked());
}

TEST_F(VisualSortViewTest, FeatureRequestStoresTheColourSignatureOfPicturesWithoutOne)
{
    AddPicture("/media/a/f/red.jpg", 40, 30, 220, 30, 30);
    AddPicture("/media/a/f/blue.jpg", 16, 16, 30, 30, 220);
    AddPicture("/media/a/f/tiny.jpg", 15, 40, 30, 220, 30);   // too small for a signature
    MakeView();

    EXPECT_TRUE(view->HandleMessage(USwitchableVisualSortView::kComputeFeatures, 0, 0, 0));
    EXPECT_FALSE(view->StartButton()->IsEnabled());
    // The signature pass makes the same busy reports as a sort run, 1 at the start and 0 at the
    // end, and Start stays disabled meanwhile.
    ASSERT_TRUE(WaitUntil([&] { return log.Busy().size() == 2 && view->Mode() == 0; }));
    EXPECT_EQ(log.Busy(), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(BusyName(), 0);
    EXPECT_TRUE(view->StartButton()->IsEnabled());
    EXPECT_EQ("2", Scalar("select count(*) from huesort"));
    EXPECT_EQ("0", Scalar("select h.rect_alle_hue from huesort h, files f where h.fk_files_id=f.id and "
                          "f.filename like '%red.jpg'"));
    const int blueHue = std::stoi(Scalar("select h.rect_alle_hue from huesort h, files f where "
                                         "h.fk_files_id=f.id and f.filename like '%blue.jpg'"));
    // The hue of (30, 30, 220) is exactly 240; two degrees are allowed for what JPEG changes.
    EXPECT_NEAR(240, blueHue, 2);

    // A second pass finds nothing new; the map was not touched by either.
    EXPECT_TRUE(view->HandleMessage(USwitchableVisualSortView::kComputeFeatures, 0, 0, 0));
    // The log is not cleared between passes, so the second pair of reports brings it to four.
    ASSERT_TRUE(WaitUntil([&] { return log.Busy().size() == 4 && view->Mode() == 0; }));
    EXPECT_EQ("2", Scalar("select count(*) from huesort"));
    EXPECT_EQ(0, map->EntryCount());
}

TEST(VisualSortSaveAsPsd, ScalesTheBitmapAndWritesAPhotoshopFileBesideTheGivenName)
{
    Environment env;
    CDibBitmap source(20, 10, false);
    ASSERT_TRUE(source.Create());
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            source.SetPixel(x, y, RGB(200, 40, 10));
    BitmapScaleRecord size{20, 10, 0, 0, 10, 5};
    const std::string stem = (env.folder / "map").string();
    ASSERT_TRUE(USwitchableVisualSortView::SaveAsPsd(&size, &source, new CStringObject((stem + ".jpg").c_str()),
                                                     new CStringObject("unused"), nullptr, false));
    ASSERT_TRUE(std::filesystem::exists(stem + ".psd"));
    // ImageMagick reads it as a 10 x 5 picture of the source's colour.
    const std::string command = "identify -format '%w %h %[pixel:p{5,2}]' '" + stem + ".psd' 2>/dev/null";
    // Without the identify tool the error text is discarded, the output stays empty and the
    // comparison below fails.
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char output[128] = {};
    const size_t read = fread(output, 1, sizeof(output) - 1, pipe);
    pclose(pipe);
    EXPECT_EQ(std::string(output, read), "10 5 srgb(200,40,10)");

    EXPECT_FALSE(USwitchableVisualSortView::SaveAsPsd(nullptr, &source, new CStringObject("x"), nullptr, nullptr,
                                                      false));
}
