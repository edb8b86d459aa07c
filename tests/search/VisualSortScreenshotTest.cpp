// The visual sort of the sample photos, drawn: their thumbnails go into a catalogue, the
// control panel starts a run, and the result map's picture is written as visual-sort-map.png
// into the build folder (for a person to look at; run under xvfb-run with QT_QPA_PLATFORM=xcb
// to watch it on a screen). The checks: every photo got a cell by its colour, and the cells on
// screen show pictures while empty cells keep the background.
#include "ui/UiTestEnv.h"

#include "catalogue/CMainCatalog.h"
#include "core/CNameCounterTable.h"
#include "search/CVisualSortZoom.h"
#include "search/SwitchableVisualSortErgebnisView.h"
#include "search/USwitchableVisualSortView.h"
#include "ui/CFloatRange.h"
#include "ui/UButton.h"

#include "search/support/VisualSortTestSupport.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

using uitest::Environment;
using visualsorttest::WaitUntil;

namespace {

struct Thumbnail
{
    std::vector<uint8_t> jpeg;
    std::vector<uint8_t> rgb;
    int32_t width = 0;
    int32_t height = 0;
};

// The photo scaled down (by libjpeg-turbo's scaled decoding) to at most 128 pixels a side.
Thumbnail MakeThumbnail(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Thumbnail t;
    tjhandle decoder = tjInitDecompress();
    int w = 0, h = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(decoder, data.data(), data.size(), &w, &h, &subsampling, &colourspace) == 0) {
        int count = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&count);
        for (int i = 0; i < count; ++i) {
            const int sw = TJSCALED(w, factors[i]), sh = TJSCALED(h, factors[i]);
            if (sw <= 128 && sh <= 128 && sw > t.width) {
                t.width = sw;
                t.height = sh;
            }
        }
        t.rgb.resize(size_t(t.width) * t.height * 3);
        if (tjDecompress2(decoder, data.data(), data.size(), t.rgb.data(), t.width, 0, t.height, TJPF_RGB, 0) != 0)
            t.width = t.height = 0;
    }
    tjDestroy(decoder);
    if (t.width == 0)
        return t;
    t.jpeg = visualsorttest::EncodeJpeg(t.rgb.data(), t.width, t.height, 90);
    return t;
}


// The output of a shell command.
std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// The map cell of a thumbnail, found with ImageMagick alone: the mean colour of the pixels at
// least 10 from the edge whose three channels are all above 10, its hue (degrees) and
// brightness (the largest channel) from ImageMagick's HSB, on a 32 x 32 map of hue across and
// brightness down. False when no pixel counts.
bool CellByImageMagick(const std::filesystem::path& jpeg, int32_t width, int32_t height, std::pair<int32_t, int32_t>* cell)
{
    constexpr int32_t kBorder = 10, kSide = 32;
    const std::string inner = "convert '" + jpeg.string() + "' -crop " + std::to_string(width - 2 * kBorder) + "x" +
                              std::to_string(height - 2 * kBorder) + "+" + std::to_string(kBorder) + "+" +
                              std::to_string(kBorder) + " +repage -fx '(r*255>10.5&&g*255>10.5&&b*255>10.5)?";
    // The share of the pixels that count, and the channels' means with the others taken as 0.
    double share = 0, mean[3] = {};
    if (std::sscanf(Output(inner + "1:0' -format '%[fx:mean]' info:").c_str(), "%lf", &share) != 1 || share <= 0)
        return false;
    if (std::sscanf(Output(inner + "u:0' -format '%[fx:255*mean.r] %[fx:255*mean.g] %[fx:255*mean.b]' info:").c_str(),
                    "%lf %lf %lf", &mean[0], &mean[1], &mean[2]) != 3)
        return false;
    const double counted[3] = {mean[0] / share, mean[1] / share, mean[2] / share};   // over the pixels that count
    char colour[128];
    std::snprintf(colour, sizeof colour, "rgb(%.4f,%.4f,%.4f)", counted[0], counted[1], counted[2]);
    double hue = 0, brightness = 0;
    if (std::sscanf(Output(std::string("convert xc:'") + colour +
                           "' -colorspace HSB -format '%[fx:360*u.r] %[fx:255*u.b]' info:")
                        .c_str(),
                    "%lf %lf", &hue, &brightness) != 2)
        return false;
    cell->first = std::clamp(int32_t(hue * kSide / 360.0), 0, kSide - 1);
    cell->second = std::clamp(int32_t(brightness * kSide / 255.0), 0, kSide - 1);
    return true;
}

}  // namespace

TEST(VisualSortScreenshot, SamplePhotosOnTheMap)
{
    Environment env;
    auto catalog = std::make_unique<CMainCatalog>(new CStringObject(env.folder.string().c_str()), false);
    DbConnection conn{};
    auto rows = std::make_unique<CRowCollector>(&conn);
    conn.collector = rows.get();
    ASSERT_EQ(catalog->OpenConnection(&conn), 0);
    const MediumKey medium = catalog->AddMedium(new CStringObject("/photos"), &conn);
    const FolderKey folder = catalog->AddFolder(medium, 1, new CStringObject("/photos/exif-org"), &conn);

    // Where each photo belongs: its cell by the mean colour of its thumbnail's inner area, as
    // ImageMagick sees the stored thumbnail.
    ASSERT_EQ(std::system("command -v convert >/dev/null 2>&1"), 0) << "ImageMagick's convert is not installed";
    std::set<std::pair<int32_t, int32_t>> expectedCells;
    int photos = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TOVIX_TEST_DATA "/photos/exif-org")) {
        if (entry.path().extension() != ".jpg")
            continue;
        const Thumbnail t = MakeThumbnail(entry.path());
        ASSERT_GT(t.width, 25) << entry.path();
        bool changed = false, existed = false;
        const FileKey id = catalog->AddFile(medium, folder, new CStringObject(entry.path().string().c_str()), 1,
                                            nullptr, &conn, &changed, &existed);
        catalog->StoreThumbnail(id, &conn, t.jpeg.data(), int32_t(t.jpeg.size()), t.width, t.height, 0, 90);
        ++photos;
        const std::filesystem::path stored = env.folder / ("thumbnail-" + entry.path().filename().string());
        std::ofstream(stored, std::ios::binary).write(reinterpret_cast<const char*>(t.jpeg.data()),
                                                      std::streamsize(t.jpeg.size()));
        std::pair<int32_t, int32_t> cell;
        if (CellByImageMagick(stored, t.width, t.height, &cell))
            expectedCells.insert(cell);
    }
    ASSERT_EQ(photos, 15);

    CFloatRange zoom(0.25f);
    auto names = std::make_unique<CNameCounterTable>(nullptr);
    SwitchableVisualSortErgebnisView map(nullptr, env.mainWindow, SwitchableVisualSortErgebnisView::kViewId, 0, 0,
                                         32 * 34 + 6, 32 * 34 + 34, 0, false, &zoom);
    map.Subclass(&map);
    map.SetupTitleBar(true);
    g_controler->AddListener(&map);
    {
        VisualSortServices services{catalog.get(), env.prefs.get(), &zoom, names.get()};
        USwitchableVisualSortView panel(nullptr, env.mainWindow, USwitchableVisualSortView::kViewId, 0, 32, 500, 600,
                                        0, false, services);
        panel.Subclass(&panel);
        uitest::Click(panel.StartButton()->GetHwnd());
        ASSERT_TRUE(WaitUntil([&] { return panel.Mode() == 0 && panel.StartButton()->IsEnabled() && map.State() == -1
                                           && !map.IsBusy() && map.EntryCount() == photos; },
                              30));
    }
    EXPECT_EQ(map.PlacedCount(), int32_t(expectedCells.size()));

    // The picture for a person to look at.
    RECT client{};
    GetClientRect(map.GetHwnd(), &client);
    const int32_t w = client.right, h = client.bottom;
    const std::string base = std::string(TOVIX_BINARY_DIR) + "/visual-sort-map";
    {
        std::ofstream ppm(base + ".ppm", std::ios::binary);
        ppm << "P6\n" << w << " " << h << "\n255\n";
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const COLORREF c = map.DisplayPixel(x, y);
                const char rgb[3] = {char(c & 0xFF), char((c >> 8) & 0xFF), char((c >> 16) & 0xFF)};
                ppm.write(rgb, 3);
            }
    }
    const std::string convert = "convert '" + base + ".ppm' '" + base + ".png'";
    EXPECT_EQ(std::system(convert.c_str()), 0) << convert;
    std::filesystem::remove(base + ".ppm");

    // At zoom 0.25 the whole 32 x 32 map fits: an occupied cell's centre shows its picture,
    // an empty cell's centre the background.
    const int32_t pitch = CVisualSortZoom::Pitch(0.25f);
    const int32_t top = map.GetTitleBarHeight() + 1;
    for (int32_t row = 0; row < 32; ++row)
        for (int32_t column = 0; column < 32; ++column) {
            const COLORREF centre = map.DisplayPixel(column * pitch + pitch / 2, top + row * pitch + pitch / 2);
            const bool occupied = expectedCells.count({column, row}) != 0;
            EXPECT_EQ(centre != 0x303030u, occupied) << "cell " << column << ", " << row;
        }
    g_controler->RemoveListener(&map);
    catalog->CloseConnection(&conn);
}
