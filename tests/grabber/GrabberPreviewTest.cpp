// The grabber's preview window (showing, placing and publishing pictures), the grab result
// list shared between two threads, and the address list adapter.
#include "grabber/CUrlDatabase.h"
#include "core/BusCodes.h"
#include "grabber/CUrlListAdapter.h"
#include "grabber/GrabResultList.h"
#include "grabber/UUrlGrabberPreviewView.h"

#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "ui/UControlHelpers.h"
#include "ui/UiTestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives each test a shown 600 by 400 preview over a real main window. The view is handed the
// address of the registry and the window of env, so it must be destroyed first: TearDown resets it
// while both still exist, and the member order below gives the same result.
class GrabberPreview : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body but not TearDown, which then resets a pointer
        // that is still null.
        ASSERT_EQ(std::system("command -v convert >/dev/null 2>&1"), 0) << "ImageMagick's convert is needed";
        view = std::make_unique<UUrlGrabberPreviewView>(nullptr, env.mainWindow, 13295, 0, 0, 600, 400, 0, true);
        view->SetFileTypeRegistry(&registry);
        view->Show();
    }
    void TearDown() override { view.reset(); }

    std::string Picture(const std::string& name, const std::string& arguments)
    {
        // The path is quoted for the shell, while the arguments are pasted in bare so that the
        // shell splits them into separate options.
        const std::string path = (env.folder / name).string();
        EXPECT_EQ(std::system(("convert " + arguments + " '" + path + "'").c_str()), 0);
        return path;
    }
    void Arrive(const std::string& path)
    {
        // The path travels as a heap-made string object whose address is packed into the last
        // message parameter. The fixture keeps no pointer to it and does not delete it.
        view->HandleMessage(bus::kGrabImageArrived, 0, 0, reinterpret_cast<BusWord>(new CStringObject(path.c_str())));
    }
    static std::vector<std::string> TakeAll(GrabResultList& list)
    {
        std::vector<std::string> paths;
        // Take gives null once nothing is left, and a taken entry does not come back. A second
        // call on the same list therefore returns just what was published in between.
        while (const GrabResultEntry* entry = list.Take())
            paths.push_back(entry->path);
        return paths;
    }

    uitest::Environment env;
    CFileTypeRegistry registry{"", nullptr, 0};
    std::unique_ptr<UUrlGrabberPreviewView> view;
};

using Paths = std::vector<std::string>;

TEST_F(GrabberPreview, PublishesEveryShownPictureOncePerGrab)
{
    const std::string a = Picture("a.png", "-size 40x30 xc:red");
    const std::string b = Picture("b.jpg", "-size 30x40 xc:blue");
    const std::string c = Picture("c.gif", "-size 20x20 xc:green");
    GrabResultList list;
    view->HandleMessage(bus::kGrabListStart, 0, 0, reinterpret_cast<BusWord>(&list));
    Arrive(a);
    EXPECT_EQ(list.Count(), 1) << "a grab's only picture is published too";
    std::string upper = a;
    // The last five characters are the whole file name "a.png", so the folder part keeps its
    // letters.
    upper.replace(upper.size() - 5, 5, "A.PNG");
    Arrive(upper);   // the same name in other letters: already seen
    Arrive(b);
    Arrive(c);
    EXPECT_EQ(TakeAll(list), (Paths{a, b, c})) << "the last picture of the grab included";
    EXPECT_STREQ(view->GetCurrentPath(), c.c_str());

    GrabResultList next;
    view->HandleMessage(bus::kGrabListStart, 0, 0, reinterpret_cast<BusWord>(&next));
    Arrive(a);
    EXPECT_EQ(TakeAll(next), (Paths{a})) << "a new grab shows the same file again";

    std::ofstream(env.folder / "broken.jpg") << "<html>no picture</html>";
    // The picture shown now is a.png, 40 by 30, centred at 280..320 by 185..215. Pixel (300, 200)
    // lies inside it, so an erased or repainted canvas would show here.
    const COLORREF before = view->CanvasPixel(300, 200);
    Arrive((env.folder / "broken.jpg").string());
    EXPECT_EQ(TakeAll(next), Paths{}) << "a file no decoder reads is not published";
    EXPECT_EQ(view->CanvasPixel(300, 200), before);
}

TEST_F(GrabberPreview, PlacesPicturesUnscaledOrShrunkAndCentred)
{
    GrabResultList list;
    view->HandleMessage(bus::kGrabListStart, 0, 0, reinterpret_cast<BusWord>(&list));
    // Red above blue, as wide as the window and less high: copied unscaled, centred vertically.
    Arrive(Picture("wide.png", "-size 600x50 xc:red -size 600x50 xc:blue -append"));
    // The two halves make 600 by 100, so the top edge is (400 - 100) / 2 = 150. Red fills rows 150
    // to 199 and blue 200 to 249; rows 149 and 250 are the first ones outside.
    EXPECT_EQ(view->CanvasPixel(0, 150), RGB(255, 0, 0));
    EXPECT_EQ(view->CanvasPixel(599, 249), RGB(0, 0, 255));
    EXPECT_EQ(view->CanvasPixel(0, 149), UUrlGrabberPreviewView::kCanvasColor);
    EXPECT_EQ(view->CanvasPixel(0, 250), UUrlGrabberPreviewView::kCanvasColor);
    // Twice as wide as the window: halved both ways.
    Arrive(Picture("twice.png", "-size 1200x200 xc:lime"));
    EXPECT_EQ(view->CanvasPixel(10, 150), RGB(0, 255, 0));
    EXPECT_EQ(view->CanvasPixel(599, 249), RGB(0, 255, 0));
    EXPECT_EQ(view->CanvasPixel(10, 149), UUrlGrabberPreviewView::kCanvasColor);
    EXPECT_EQ(view->CanvasPixel(10, 250), UUrlGrabberPreviewView::kCanvasColor);

    struct Case
    {
        int32_t w, h, cw, ch;
        RECT place;
    };
    // The scale is the smaller of the two side ratios and never above 1. 100x800 is halved to
    // 50x400 with left edge (600 - 50) / 2 = 275, 2000x2000 takes 0.2 from the height and becomes
    // 400x400, and 10x10 keeps its size. Right and bottom are exclusive.
    for (const Case& c : {Case{600, 100, 600, 400, {0, 150, 600, 250}}, Case{1200, 200, 600, 400, {0, 150, 600, 250}},
                          Case{100, 800, 600, 400, {275, 0, 325, 400}}, Case{10, 10, 600, 400, {295, 195, 305, 205}},
                          Case{2000, 2000, 600, 400, {100, 0, 500, 400}}}) {
        const RECT r = UUrlGrabberPreviewView::PlacePicture(c.w, c.h, c.cw, c.ch);
        EXPECT_EQ(std::vector<LONG>({r.left, r.top, r.right, r.bottom}),
                  std::vector<LONG>({c.place.left, c.place.top, c.place.right, c.place.bottom}))
            << c.w << "x" << c.h;
    }
}

TEST(GrabResultListThreads, ConsumerTakesEveryEntryInOrderWhileTheProducerAppends)
{
    GrabResultList list;
    std::thread producer([&] {
        for (int i = 0; i < 2000; ++i)
            list.Append(("/g/" + std::to_string(i)).c_str());
    });
    std::vector<std::string> taken;
    // Null only means that the producer has not caught up yet, so the consumer polls again until
    // it has counted 2000 entries.
    while (taken.size() < 2000)
        if (const GrabResultEntry* entry = list.Take())
            taken.push_back(entry->path);
    // Joining first makes the next Take conclusive: nobody can append any more, so null means the
    // list is really empty.
    producer.join();
    EXPECT_EQ(list.Take(), nullptr);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(taken[size_t(i)], "/g/" + std::to_string(i));
    EXPECT_FALSE(list.Append(std::string(600, 'x').c_str())) << "a path longer than an entry holds is refused";
}

TEST(UrlListAdapter, CellsColoursAndToggles)
{
    struct Size
    {
        int64_t bytes;
        const char* text;
    };
    // The limits differ by step: 1024 bytes already count as KB, but 1048576 still reads as
    // 1024.00 KB and one byte more is needed for MB.
    for (const Size& s : {Size{0, "0"}, Size{1023, "1023"}, Size{1024, "1.00 KB"}, Size{1536, "1.50 KB"},
                          Size{1048576, "1024.00 KB"}, Size{1048577, "1.00 MB"}, Size{int64_t(5) << 40, "5.00 TB"}})
        EXPECT_EQ(CUrlListAdapter::SizeText(s.bytes), s.text) << s.bytes;

    uitest::Environment env;   // the language texts
    CUrlListAdapter adapter;
    auto* rows = new CPtrList(true);
    auto* user = new UrlRecord{};
    std::strcpy(user->urlname, "http://a/");
    user->aktiviert = 1;
    user->reserved1 = 1536;
    user->grabbedImages = 3;
    user->scanDay = 2;
    user->scanMonth = 3;
    user->scanYear = 2024;
    auto* added = new UrlRecord{};
    std::strcpy(added->urlname, "http://b/");
    added->autoAdded = 1;
    // The top bit makes this negative as int32_t; the cell must still show the eight hex digits of
    // the unsigned value.
    added->crc = int32_t(0xBEEF12AB);
    added->aktiviert = 2;
    rows->Add(user);
    rows->Add(added);
    adapter.SetRows(rows);

    auto cell = [&](int32_t row, int32_t column) {
        // The preset text reveals whether the adapter wrote anything, which is how a column or row
        // out of range is recognised below.
        char text[1024] = "untouched";
        adapter.GetCellText(text, row, column);
        return std::string(text);
    };
    EXPECT_EQ(cell(0, 0), "http://a/");
    EXPECT_EQ(cell(0, 1), "3");
    EXPECT_EQ(cell(0, 2), "1.50 KB");
    EXPECT_EQ(cell(0, 3), "02.03.2024");
    EXPECT_EQ(cell(0, 5), "0");
    EXPECT_EQ(cell(1, 5), "beef12ab");
    EXPECT_EQ(cell(0, 4), ui::LanguageText(584));
    EXPECT_EQ(cell(1, 4), ui::LanguageText(585));
    EXPECT_NE(cell(0, 4), cell(1, 4)) << "user-added and auto-added rows name their origin apart";
    EXPECT_EQ(cell(0, 6), "untouched");
    EXPECT_EQ(cell(5, 0), "untouched");

    // An address longer than a cell is cut at a character, never inside one.
    std::string accents;
    for (int i = 0; i < 700; ++i)
        accents += "\xC3\xA9";
    // The adapter holds the same record, so changing it here changes the cell without another
    // SetRows.
    std::strcpy(user->urlname, ("http://cc/" + accents).c_str());
    // Ten ASCII bytes and 506 two-byte characters make 1022 bytes, 1023 with the terminator.
    // Another character would need 1025 and overrun the 1024-byte cell, so one byte stays unused.
    EXPECT_EQ(cell(0, 0), "http://cc/" + accents.substr(0, 2 * 506));
    EXPECT_EQ(adapter.GetColumnCount(), 6);

    EXPECT_EQ(adapter.GetRowTextColor(user), COLORREF(0xDCDCDC));
    EXPECT_TRUE(adapter.IsRowMarked(user));
    EXPECT_FALSE(adapter.IsRowMarked(added)) << "only the value 1 is active";
    // The result tells that a row was toggled, not its new state: it is 1 here although the flag
    // becomes 0, and 0 for a null row.
    EXPECT_EQ(adapter.ToggleRowMark(added), 1);
    EXPECT_EQ(added->aktiviert, 0) << "a flag of 2 toggles to 0";
    EXPECT_EQ(adapter.GetRowTextColor(added), CUrlListAdapter::kInactiveColor);
    adapter.ToggleRowMark(added);
    EXPECT_EQ(added->aktiviert, 1);
    EXPECT_EQ(adapter.ToggleRowMark(nullptr), 0);
}

}  // namespace
