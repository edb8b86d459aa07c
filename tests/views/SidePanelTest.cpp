// The side panel's preview loader and the small preview: the first view of an image decodes
// the file (at most 1024 pixels, its ICC profile converted to sRGB), stores the preview at the
// quality set and posts 142; the second view reads the stored preview; selections that come
// while one loads are loaded next; the preview view scales and shows the picture.
#include "views/browse/sidepanel/CPreviewJpegQuality.h"
#include "core/BusCodes.h"
#include "views/browse/sidepanel/SwitchablePreviewView.h"
#include "views/browse/sidepanel/USidePanelView.h"
#include "views/browse/sidepanel/UExifControlView.h"
#include "views/browse/sidepanel/UImageControlView.h"
#include "ui/UScrollBar.h"
#include "ui/UScrollColumn.h"
#include "views/organise/keywords/CKeyWordsStructureView.h"
#include "ui/ULabel.h"
#include "ui/USlider.h"
#include "ui/UControlHelpers.h"
#include "imaging/ImageAdjustments.h"

#include "catalogue/CMainCatalog.h"
#include "core/CBoundedCounter.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/CImageRecord.h"
#include "imaging/PreviewQuality.h"
#include "ui/CDibBitmap.h"
#include "core/CInt64Range.h"
#include "ui/UiTestEnv.h"
#include "views/support/PreviewFixture.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kPhotos = TOVIX_TESTDATA_DIR "/photos";

// A binary PPM (P6) read into its size and R, G, B bytes.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

Picture ReadPpm(const std::string& path)
{
    Picture picture;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> picture.width >> picture.height >> maximum;
    in.get();
    picture.rgb.resize(size_t(picture.width) * size_t(picture.height) * 3);
    in.read(reinterpret_cast<char*>(picture.rgb.data()), std::streamsize(picture.rgb.size()));
    return picture;
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

// Mean colour of each cell of a 6 x 6 grid (robust against JPEG noise and resampling).
std::vector<std::array<double, 3>> CellMeans(const Picture& p)
{
    constexpr int kCells = 6;
    std::vector<std::array<double, 3>> means(kCells * kCells, {0, 0, 0});
    std::vector<int> counts(kCells * kCells, 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const int cell = (y * kCells / p.height) * kCells + x * kCells / p.width;
            for (int c = 0; c < 3; ++c) means[size_t(cell)][size_t(c)] += p.rgb[(size_t(y) * p.width + x) * 3 + c];
            ++counts[size_t(cell)];
        }
    for (size_t i = 0; i < means.size(); ++i)
        for (double& v : means[i]) v /= counts[i];
    return means;
}

double LargestDifference(const Picture& a, const Picture& b)
{
    const auto ma = CellMeans(a), mb = CellMeans(b);
    double largest = 0;
    for (size_t i = 0; i < ma.size(); ++i)
        for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(ma[i][size_t(c)] - mb[i][size_t(c)]));
    return largest;
}

class BusRecorder : public CRootObject
{
public:
    bool HandleMessage(int32_t code, BusWord value, BusWord, BusWord object) override
    {
        if (code != 142 && code != 141) return false;
        auto* range = reinterpret_cast<CInt64Range*>(object);
        posted.push_back({code, int32_t(value), range->GetValue()});
        delete range;
        return true;
    }
    struct Post {
        int32_t code;
        int32_t value;
        int64_t id;
    };
    std::vector<Post> posted;
};

// The small preview on its own: how it scales a picture into a short view and when it applies
// the adjustment values.
class PreviewViewAlone : public PreviewFixture
{
protected:
    // A uniform picture of the size in one colour (r, g, b).
    static std::unique_ptr<CDibBitmap> Uniform(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b)
    {
        auto bitmap = std::make_unique<CDibBitmap>(width, height, true);
        EXPECT_TRUE(bitmap->Create());
        std::vector<uint8_t> pixels;
        for (int32_t i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {b, g, r});
        bitmap->SetPixelsBGR(pixels.data(), 3);
        return bitmap;
    }
    void WaitDrawn(SwitchablePreviewView& view)
    {
        int32_t w = 0, h = 0;
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
             std::chrono::steady_clock::now() < end; Sleep(10)) {
            view.GetDisplaySize(&w, &h);
            if (w > 0 && view.IsIdle()) return;
        }
        ADD_FAILURE() << "the preview drew nothing";
    }
};

TEST_F(PreviewViewAlone, AShortViewKeepsTwoRowsAndTheValuesApplyOnlyWhenSwitchedOn)
{
    ImageAdjustments adjustments = ImageAdjustments::Neutral();
    adjustments.brightness = 0;   // black when applied
    adjustments.enabled = 0;
    SwitchablePreviewView view(app.get(), env.mainWindow, 30192, 0, 0, 200, 20, nullptr, &adjustments);
    auto picture = Uniform(100, 80, 200, 40, 40);
    view.SetImage(picture.get(), 100, 80);
    WaitDrawn(view);
    // Below the title bar there is no room at all: the box is still two rows high.
    int32_t w = 0, h = 0;
    view.GetDisplaySize(&w, &h);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(w, 2);   // 100 x 80 fitted into 200 x 2
    // Switched off, the values are not applied: the picture keeps its colour.
    EXPECT_GT(GetRValue(view.GetDisplayPixel(0, 0)), 150);

    view.SetSize(200, 126);   // room for the whole height of the picture
    adjustments.enabled = 1;
    view.RequestRender();
    WaitDrawn(view);
    view.GetDisplaySize(&w, &h);
    EXPECT_EQ(h, 80);   // never enlarged
    EXPECT_EQ(w, 100);
    EXPECT_LT(GetRValue(view.GetDisplayPixel(50, 40)), 20);   // brightness 0 applied

    // What each display mode paints below the title bar: the picture, the missing-picture
    // text although a picture is loaded, or nothing but the background.
    view.Show();
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, 200, 126);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, canvas);
    struct Seen {
        int dark = 0, light = 0, other = 0;
    };
    auto paint = [&](int32_t mode) {
        view.SetDisplayMode(mode);
        PAINTSTRUCT ps{};
        ps.hdc = dc;
        view.OnPaint(view.GetHwnd(), &ps);
        Seen seen;
        for (int y = 30; y < 120; ++y)
            for (int x = 4; x < 196; ++x) {
                const COLORREF c = GetPixel(dc, x, y);
                if (c == 0x373737) continue;
                if (GetRValue(c) < 20 && GetGValue(c) < 20 && GetBValue(c) < 20) ++seen.dark;
                else if (GetRValue(c) > 0xB0) ++seen.light;
                else ++seen.other;
            }
        return seen;
    };
    const Seen shown = paint(SwitchablePreviewView::kPicture);
    EXPECT_GT(shown.dark, 100 * 80 / 2);
    const Seen missing = paint(SwitchablePreviewView::kMissingText);
    EXPECT_EQ(missing.dark, 0);
    EXPECT_GT(missing.light, 0);
    const Seen nothing = paint(SwitchablePreviewView::kNothing);
    EXPECT_EQ(nothing.dark + nothing.light + nothing.other, 0);
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
}

// A relayout (a view mode switch sizes the side panel again) that comes after the loader handed
// over a picture but before the view's worker took it: the picture is still shown and the busy
// wheel stops.
TEST_F(PreviewViewAlone, APictureHandedOverJustBeforeAResizeIsShown)
{
    ImageAdjustments adjustments = ImageAdjustments::Neutral();
    SwitchablePreviewView view(app.get(), env.mainWindow, 30192, 0, 0, 200, 126, nullptr, &adjustments);
    auto picture = Uniform(100, 80, 200, 40, 40);
    // The view's lock, held here, keeps its worker from taking the picture before the resize.
    ASSERT_TRUE(view.Lock(1000));
    view.SetImage(picture.get(), 100, 80);
    view.SetSize(200, 126);
    view.Unlock();
    WaitDrawn(view);
    int32_t w = 0, h = 0;
    view.GetDisplaySize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 80);
    EXPECT_GT(GetRValue(view.GetDisplayPixel(50, 40)), 150);
    // The wheel the hand-over started stops once the worker has drawn the picture.
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         (view.OnTick(), view.IsAnimating()) && std::chrono::steady_clock::now() < end;)
        Sleep(10);
    EXPECT_FALSE(view.IsAnimating());
}

// A back buffer of a new size replaces the display by a blank bitmap; the same size again
// keeps what is shown.
TEST_F(PreviewViewAlone, ABackBufferOfANewSizeBlanksTheDisplayAndTheSameSizeKeepsIt)
{
    ImageAdjustments adjustments = ImageAdjustments::Neutral();
    SwitchablePreviewView view(app.get(), env.mainWindow, 30192, 0, 0, 200, 126, nullptr, &adjustments);
    auto picture = Uniform(100, 80, 200, 40, 40);
    view.SetImage(picture.get(), 100, 80);
    WaitDrawn(view);
    int32_t w = 0, h = 0;
    EXPECT_TRUE(view.CreateBackBuffer(60, 30));
    view.GetDisplaySize(&w, &h);
    EXPECT_EQ(w, 60);
    EXPECT_EQ(h, 30);
    EXPECT_LT(GetRValue(view.GetDisplayPixel(10, 10)), 20);   // blank, not the red picture
    view.RequestRender();   // the picture again, at the view's size
    WaitDrawn(view);
    EXPECT_GT(GetRValue(view.GetDisplayPixel(50, 40)), 150);
    EXPECT_TRUE(view.CreateBackBuffer(60, 30));   // the size last given: nothing changes
    view.GetDisplaySize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_GT(GetRValue(view.GetDisplayPixel(50, 40)), 150);
    EXPECT_FALSE(view.CreateBackBuffer(0, 0));   // no bitmap of no size
}

class SidePanel : public PreviewFixture
{
protected:
    void SetUp() override
    {
        PreviewFixture::SetUp();
        panel = std::make_unique<USidePanelView>(app.get(), 30190, 0, 0, 300, 700);
        panel->SetSize(300, 700);
        g_controler->AddListener(panel.get());   // as the application registers it
        g_controler->AddListener(&bus);
    }
    void TearDown() override
    {
        g_controler->RemoveListener(&bus);
        g_controler->RemoveListener(panel.get());
        panel.reset();
        PreviewFixture::TearDown();
    }

    // Sends the image as a grid does (kind 0: also the picture) and waits for the panel.
    void Show(FileKey file, const std::string& path, int32_t kind = 0, bool wait = true)
    {
        auto* record = new CImageRecord();
        record->fileId = file;
        std::snprintf(record->filename, sizeof record->filename, "%s", path.c_str());
        g_controler->Send(bus::kCurrentImage, kind, 0, reinterpret_cast<BusWord>(record));
        if (wait) WaitIdle();
    }

    void WaitIdle()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (panel->IsLoading() && std::chrono::steady_clock::now() < end) Sleep(10);
        ASSERT_FALSE(panel->IsLoading());
        while (!panel->GetPreviewView()->IsIdle() && std::chrono::steady_clock::now() < end) Sleep(10);
        while (g_controler->HasPending()) g_controler->DispatchOne();
    }

    std::string Scalar(const std::string& sql)
    {
        DbConnection conn{};
        catalogue->OpenConnection(&conn);
        int64_t value = -1;
        catalogue->QueryInt64(&conn, sql, &value);
        catalogue->CloseConnection(&conn);
        return std::to_string(value);
    }

    // The stored preview of the file, written to a JPEG file; its width and height.
    std::string StoredPreview(FileKey file, int32_t* width, int32_t* height)
    {
        DbConnection conn{};
        catalogue->OpenConnection(&conn);
        int32_t size = 0, algo = 0;
        std::unique_ptr<uint8_t[]> data(catalogue->LoadPreview(file, &conn, &size, width, height, &algo, nullptr));
        catalogue->CloseConnection(&conn);
        const std::string out = (env.folder / ("preview" + std::to_string(file) + ".jpg")).string();
        std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(data.get()), size);
        return out;
    }

    std::unique_ptr<USidePanelView> panel;
    BusRecorder bus;
};

TEST_F(SidePanel, TheFirstViewDecodesAndStoresTheSecondReadsTheStoredPreview)
{
    // A 12-megapixel picture: the preview is at most 1024 pixels on its longer side.
    const std::string big = (env.folder / "big.jpg").string();
    ASSERT_EQ(Shell("convert -size 4000x3000 gradient:red-blue '" + big + "'"), 0) << "ImageMagick is needed";
    const FileKey file = AddFile(big);

    Show(file, big);
    EXPECT_EQ(panel->GetDecodeCount(), 1);
    ASSERT_EQ(bus.posted.size(), 1u);
    EXPECT_EQ(bus.posted[0].code, 142);
    EXPECT_EQ(bus.posted[0].value, 0);
    EXPECT_EQ(bus.posted[0].id, file);
    int32_t width = 0, height = 0;
    StoredPreview(file, &width, &height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    EXPECT_EQ(Scalar("select quality from previewimage where files_id=" + std::to_string(file)), "90");
    SwitchablePreviewView* view = panel->GetPreviewView();
    // The preview view draws the picture on its own worker.
    int32_t dw = 0, dh = 0;
    const auto drawn = [&] {
        view->GetDisplaySize(&dw, &dh);
        return view->GetDisplayMode() == SwitchablePreviewView::kPicture && dw == view->GetWidth();
    };
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         !drawn() && std::chrono::steady_clock::now() < end;)
        Sleep(10);
    EXPECT_EQ(dw, view->GetWidth());   // fitted into the view, aspect kept
    EXPECT_NEAR(double(dh) / dw, 0.75, 0.02);
    // Red on the left, blue on the right of the gradient... top to bottom: red at the top.
    const COLORREF top = view->GetDisplayPixel(dw / 2, 1);
    const COLORREF bottom = view->GetDisplayPixel(dw / 2, dh - 2);
    EXPECT_GT(GetRValue(top), 200);
    EXPECT_GT(GetBValue(bottom), 200);

    bus.posted.clear();
    Show(file, big);
    EXPECT_EQ(panel->GetDecodeCount(), 1);   // the stored preview, no decode
    EXPECT_TRUE(bus.posted.empty());
    EXPECT_EQ(Scalar("select count(*) from previewimage where files_id=" + std::to_string(file)), "1");
}

// The view of a stored preview is counted once no selection waits, and a view not yet
// written when the panel goes is written as its worker ends; a decoded preview is no view of
// a stored one.
TEST_F(SidePanel, TheViewsOfStoredPreviewsAreCountedWhenThePanelIsIdleAndWhenItGoes)
{
    const std::string path = (env.folder / "counted.jpg").string();
    ASSERT_EQ(Shell("convert -size 400x300 gradient:red-blue '" + path + "'"), 0) << "ImageMagick is needed";
    const FileKey file = AddFile(path);
    const std::string viewed = "select viewed from previewimage where files_id=" + std::to_string(file);
    const auto waitFor = [&](const std::string& value) {
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             Scalar(viewed) != value && std::chrono::steady_clock::now() < end;)
            Sleep(10);
        return Scalar(viewed);
    };
    Show(file, path);
    EXPECT_EQ(panel->GetDecodeCount(), 1);
    Show(file, path, 0, false);
    Show(file, path);
    EXPECT_EQ(panel->GetDecodeCount(), 1);
    EXPECT_EQ(waitFor("2"), "2");
    Show(file, path);
    g_controler->RemoveListener(panel.get());   // as the application does before deleting a view
    panel.reset();   // its worker ends with the view still to be written
    EXPECT_EQ(Scalar(viewed), "3");
}

// Reading every keyword link grows with the catalogue: the panel's worker loads the keyword
// structure once it comes into sight (not at the start, where it lies below the fold, nor while
// the panel is hidden), and the structure shows its rows once loaded.
TEST_F(SidePanel, TheWorkerLoadsTheKeywordStructureOnceItComesIntoSight)
{
    const FileKey file = AddFile(kPhotos + "/exif-org/canon-ixus.jpg");
    {
        DbConnection conn{};
        CRowCollector collector(&conn);
        conn.collector = &collector;
        catalogue->OpenConnection(&conn);
        catalogue->AddImageKeyword(&conn, 0, file, new CStringObject("Sea, Sun"));
        catalogue->CloseConnection(&conn);
    }
    USidePanelView second(app.get(), 30290, 0, 0, 300, 200);
    second.SetSize(300, 200);
    CKeyWordsStructureView* structure = second.GetKeywordStructureView();
    UScrollColumn* column = second.GetColumn();
    ASSERT_GE(structure->GetY(), column->GetTop() + column->GetHeight()) << "the structure starts below the fold";

    const auto tickAWhile = [&] {
        for (int tick = 0; tick < 10; ++tick) {
            second.OnTick();
            Sleep(20);
        }
    };
    second.Show();
    tickAWhile();
    EXPECT_EQ(structure->GetRowCount(), 0) << "read while out of sight";
    second.Hide();
    column->ScrollTo(structure->GetY());
    tickAWhile();
    EXPECT_EQ(structure->GetRowCount(), 0) << "read while the panel is hidden";

    second.Show();
    second.OnTick();
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         structure->GetRowCount() == 0 && std::chrono::steady_clock::now() < end;)
        Sleep(10);
    ASSERT_EQ(structure->GetRowCount(), 2);
    EXPECT_STREQ(structure->GetRow(0)->text, "Sea");
    EXPECT_EQ(structure->GetRow(0)->fileCount, 1);
}

TEST_F(SidePanel, PreviewsAreStoredAtTheQualityOfTheLevelSet)
{
    const std::pair<int32_t, const char*> levels[] = {{0, "60"}, {1, "75"}, {2, "90"}};
    for (const auto& [level, quality] : levels) {
        preview_quality::SetLevel(level);
        EXPECT_EQ(std::to_string(CPreviewJpegQuality().GetValue()), quality);
        const std::string copy = (env.folder / ("q" + std::to_string(level) + ".jpg")).string();
        std::filesystem::copy_file(kPhotos + "/exif-org/canon-ixus.jpg", copy);
        const FileKey file = AddFile(copy);
        Show(file, copy);
        EXPECT_EQ(Scalar("select quality from previewimage where files_id=" + std::to_string(file)), quality);
    }
}

TEST_F(SidePanel, AnEmbeddedProfileIsConvertedToSrgbAsJpgiccDoes)
{
    // A sample tagged with a linear-light profile (sRGB primaries, gamma 1.0): its colours
    // change clearly on the way to sRGB.
    const std::string dir = env.folder.string();
    {
        cmsCIExyY white;
        cmsWhitePointFromTemp(&white, 6504);
        const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
        cmsToneCurve* curves[3] = {linear, linear, linear};
        cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
        ASSERT_TRUE(cmsSaveProfileToFile(profile, (dir + "/linear.icc").c_str()));
        cmsCloseProfile(profile);
        cmsFreeToneCurve(linear);
    }
    const std::string sample = dir + "/tagged.jpg";
    ASSERT_EQ(Shell("cp '" + kPhotos + "/exif-org/canon-ixus.jpg' '" + sample + "' && exiftool -q -overwrite_original "
                    "'-ICC_Profile<=" + dir + "/linear.icc' '" + sample + "'"),
              0)
        << "exiftool is needed";
    const FileKey file = AddFile(sample);
    Show(file, sample);
    int32_t width = 0, height = 0;
    const std::string stored = StoredPreview(file, &width, &height);

    ASSERT_EQ(Shell("jpgicc -q 95 '" + sample + "' '" + dir + "/ref.jpg' >/dev/null"), 0) << "jpgicc is needed";
    ASSERT_EQ(Shell("djpeg -ppm -outfile '" + dir + "/ref.ppm' '" + dir + "/ref.jpg'"), 0);
    ASSERT_EQ(Shell("djpeg -ppm -outfile '" + dir + "/plain.ppm' '" + sample + "'"), 0);
    ASSERT_EQ(Shell("djpeg -ppm -outfile '" + dir + "/ours.ppm' '" + stored + "'"), 0);
    const Picture reference = ReadPpm(dir + "/ref.ppm");
    const Picture plain = ReadPpm(dir + "/plain.ppm");
    const Picture ours = ReadPpm(dir + "/ours.ppm");
    ASSERT_EQ(ours.width, reference.width);
    ASSERT_EQ(ours.height, reference.height);
    EXPECT_LE(LargestDifference(ours, reference), 2.0);
    // The comparison can tell: unconverted, the colours are far off.
    EXPECT_GT(LargestDifference(plain, reference), 20.0);
}

TEST_F(SidePanel, SelectionsThatArriveWhileOneLoadsAreLoadedNext)
{
    std::vector<std::pair<FileKey, std::string>> files;
    for (const char* name : {"canon-ixus.jpg", "nikon-e950.jpg", "sony-d700.jpg"}) {
        const std::string path = kPhotos + "/exif-org/" + name;
        files.emplace_back(AddFile(path), path);
    }
    for (const auto& [file, path] : files) Show(file, path, 0, false);
    WaitIdle();
    EXPECT_EQ(panel->GetDecodeCount(), 3);
    ASSERT_EQ(bus.posted.size(), 3u);
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(bus.posted[i].id, files[i].first);
    EXPECT_EQ(Scalar("select count(*) from previewimage"), "3");
    EXPECT_STREQ(panel->GetTitle()->CStr(), "sony-d700.jpg");
}

TEST_F(SidePanel, InformationOnlyAndNoImageClearThePreview)
{
    const std::string path = kPhotos + "/exif-org/canon-ixus.jpg";
    const FileKey file = AddFile(path);
    Show(file, path, 1);
    EXPECT_EQ(panel->GetDecodeCount(), 0);
    EXPECT_EQ(Scalar("select count(*) from previewimage"), "0");
    EXPECT_EQ(panel->GetPreviewView()->GetDisplayMode(), SwitchablePreviewView::kNothing);

    g_controler->Send(bus::kCurrentImage, 0, 0, 0);
    WaitIdle();
    EXPECT_STREQ(panel->GetTitle()->CStr(), g_languageStore->GetText(593));

    // A file that cannot be decoded shows the missing-picture text and still posts 142.
    const std::string broken = (env.folder / "broken.jpg").string();
    std::ofstream(broken) << "not a picture";
    const FileKey bad = AddFile(broken);
    Show(bad, broken);
    EXPECT_EQ(panel->GetPreviewView()->GetDisplayMode(), SwitchablePreviewView::kMissingText);
    ASSERT_EQ(bus.posted.size(), 1u);
    EXPECT_EQ(bus.posted[0].id, bad);
}

// A view mode switch hides the panel and lays it out again while the picture of a double click
// still loads, and shows it again: the preview then shows the picture.
TEST_F(SidePanel, APictureThatLoadsWhileThePanelIsHiddenAndLaidOutShowsWhenShownAgain)
{
    const std::string path = kPhotos + "/exif-org/canon-ixus.jpg";
    const FileKey file = AddFile(path);
    panel->Show();
    Show(file, path, 1);   // the first click: information only, the preview empty
    panel->Hide();
    Show(file, path, 0, false);
    SwitchablePreviewView* view = panel->GetPreviewView();
    // Laid out again and again while the picture loads and is handed to the preview.
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         (panel->IsLoading() || !view->IsIdle()) && std::chrono::steady_clock::now() < end; Sleep(1))
        panel->SetSize(300, 700);   // the sleep lets the user-interface thread serve the loader
    panel->Show();
    int32_t w = 0, h = 0;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         (view->GetDisplaySize(&w, &h), w == 0) && std::chrono::steady_clock::now() < end;)
        Sleep(10);
    EXPECT_GT(w, 0) << "the preview lost the picture";
    EXPECT_EQ(view->GetDisplayMode(), SwitchablePreviewView::kPicture);
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         (view->OnTick(), view->IsAnimating()) && std::chrono::steady_clock::now() < end;)
        Sleep(10);
    EXPECT_FALSE(view->IsAnimating());
    EXPECT_STREQ(panel->GetTitle()->CStr(), "canon-ixus.jpg");
    while (g_controler->HasPending()) g_controler->DispatchOne();
}

TEST_F(SidePanel, TheDragBarKeepsThePreviewWithinSeventyPercent)
{
    panel->SetSize(300, 1000);
    EXPECT_EQ(panel->GetSplitterModel()->GetUpper(), 699);   // 1000 x 0.7f truncated
    panel->HandleMessage(bus::kPreviewResized, 0, 300, 0);   // the preview reports its new height
    EXPECT_EQ(panel->GetSplitterModel()->Get(), 300);
    EXPECT_EQ(panel->GetPreviewView()->GetHeight(), 300);
    panel->GetSplitterModel()->Set(900);    // dragged beyond the limit
    panel->HandleMessage(82, 0, 0, 0);
    EXPECT_EQ(panel->GetSplitterModel()->Get(), 699);
    EXPECT_EQ(panel->GetPreviewView()->GetHeight(), 699);
}

TEST_F(SidePanel, ResettingTheSlidersStoresNeutralValues)
{
    const std::string path = kPhotos + "/exif-org/canon-ixus.jpg";
    const FileKey file = AddFile(path);
    Show(file, path);
    bus.posted.clear();
    panel->HandleMessage(13041, 2, 80, 0);   // brightness released at 80
    EXPECT_EQ(Scalar("select brightness from previewimage where files_id=" + std::to_string(file)), "80");
    panel->HandleMessage(13051, 0, 0, 0);
    EXPECT_EQ(Scalar("select brightness from previewimage where files_id=" + std::to_string(file)), "50");
    while (g_controler->HasPending()) g_controler->DispatchOne();
    ASSERT_EQ(bus.posted.size(), 2u);
    EXPECT_EQ(bus.posted[1].code, 141);
    EXPECT_EQ(bus.posted[1].id, file);
}

TEST_F(SidePanel, SliderChangesGoIntoTheRecordAndResetStoresFiftyForAllSeven)
{
    const std::string copy = (env.folder / "adjust.jpg").string();
    std::filesystem::copy_file(kPhotos + "/exif-org/canon-ixus.jpg", copy);
    const FileKey file = AddFile(copy);
    Show(file, copy);
    UImageControlView* controls = panel->GetAdjustmentView();
    ASSERT_NE(controls, nullptr);
    // Released sliders (value 2) store their new value for the picture.
    const int32_t moved[] = {80, 20, 50, 70, 55, 45, 90};
    for (int i = 0; i < UImageControlView::kSliderCount; ++i) {
        controls->GetSlider(i)->SetValue(moved[i]);
        panel->HandleMessage(UImageControlView::kFirstSliderId + i, 2, moved[i], 0);
    }
    EXPECT_EQ(controls->GetLabel(0)->GetText(), std::string(ui::LanguageText(662)) + "   30");
    DbConnection conn{};
    catalogue->OpenConnection(&conn);
    ImageAdjustments stored{};
    ASSERT_TRUE(catalogue->LoadAdjustments(file, &conn, &stored));
    for (int i = 0; i < UImageControlView::kSliderCount; ++i) EXPECT_EQ(*UImageControlView::ValueOf(&stored, i), moved[i]);

    panel->HandleMessage(UImageControlView::kFirstButtonId, 1, 0, 0);   // reset
    ASSERT_TRUE(catalogue->LoadAdjustments(file, &conn, &stored));
    catalogue->CloseConnection(&conn);
    for (int i = 0; i < UImageControlView::kSliderCount; ++i) {
        EXPECT_EQ(*UImageControlView::ValueOf(&stored, i), 50) << i;
        EXPECT_EQ(controls->GetSlider(i)->GetValue(), 50) << i;
    }
    // Showing the picture again puts its stored values on the sliders.
    Show(file, copy);
    EXPECT_EQ(controls->GetSlider(6)->GetValue(), 50);
}

}  // namespace

// A notch of the wheel moves the side panel's column down wherever the pointer stands over it:
// over the small preview and the sliders (which have nothing to scroll), and while the keyword
// structure's bar holds the focus that the pointer's pass over the structure gave it (the wheel
// then comes to that bar first), when the column has moved the structure away from under the
// pointer, or the structure has nothing to scroll.
TEST_F(SidePanel, TheWheelScrollsTheColumnWhereverThePointerIs)
{
    ShowWindow(panel->GetHwnd(), SW_SHOW);
    UScrollColumn* column = panel->GetColumn();
    UScrollBar* structureBar = panel->GetKeywordStructureView()->GetScrollBar();
    ASSERT_NE(structureBar, nullptr);
    struct Case {
        const char* name;
        UControl* under;        // the view the pointer stands over, in the middle of its shown part
        bool structureFocused;  // the wheel comes by the focus, to the structure's bar
    };
    const Case cases[] = {
        {"over the preview", panel->GetPreviewView(), false},
        {"over the sliders", panel->GetAdjustmentView(), false},
        {"over the information form, the structure's bar focused", panel->GetInfoView(), true},
        {"over the structure with nothing to scroll, its bar focused", panel->GetKeywordStructureView(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The view's top a little below the panel's caption, so that the column can still move down.
        const int32_t viewTop = [&] {
            RECT inColumn{};
            GetWindowRect(c.under->GetHwnd(), &inColumn);
            RECT columnArea{};
            GetWindowRect(column->GetClientWindow()->GetHwnd(), &columnArea);
            return int32_t(inColumn.top - columnArea.top);
        }();
        column->ScrollTo(std::max(viewTop - 40, 0));
        RECT shown{};
        GetWindowRect(c.under->GetHwnd(), &shown);
        RECT panelArea{};
        GetWindowRect(panel->GetHwnd(), &panelArea);
        const POINT pointer{(shown.left + shown.right) / 2, std::min<LONG>(shown.top + 20, panelArea.bottom - 5)};
        SetCursorPos(pointer.x, pointer.y);
        ASSERT_TRUE(c.under->GetHwnd() == WindowFromPoint(pointer) || IsChild(c.under->GetHwnd(), WindowFromPoint(pointer)));
        HWND receiver = WindowFromPoint(pointer);
        if (c.structureFocused) {
            structureBar->Focus();
            ASSERT_EQ(GetFocus(), structureBar->GetHwnd());
            receiver = structureBar->GetHwnd();
        }
        const int32_t before = column->GetTop();
        SendMessageA(receiver, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(SHORT(-120))), MAKELPARAM(pointer.x, pointer.y));
        EXPECT_GT(column->GetTop(), before);
    }
}
