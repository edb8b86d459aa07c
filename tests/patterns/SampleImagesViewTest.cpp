// The sample images view: the grid of a category's samples, marking with mouse and keys, the
// clicked-sample message, deleting marked samples and the worker's busy mark.
#include "core/BusCodes.h"
#include "ui/UiTestEnv.h"

#include "ui/host/CAppHost.h"
#include "ui/support/TestAppHost.h"
#include "core/CBoundedCounter.h"
#include "core/CStringObject.h"
#include "ui/CApplicationBase.h"
#include "ui/UImageButton.h"
#include "ui/UScrollBar.h"
#include "ui/UControlHelpers.h"
#include "patterns/CCategoryDatabase.h"
#include "patterns/MusterBilderView.h"
#include "core/CInt64Range.h"
#include "platform/Controls.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using uitest::Environment;

namespace
{
bool WaitUntil(const std::function<bool()>& done, int seconds = 60)   // the limit only ends a hang
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Bus messages from any thread; takes the sample entry that 164 carries.
class BusLog : public CRootObject
{
public:
    struct Seen { int32_t code; int64_t sampleId; };
    bool HandleMessage(int32_t code, BusWord, BusWord, BusWord object) override
    {
        if (code != bus::kSampleChosen && code != bus::kPatternsChanged)
            return false;
        std::unique_ptr<SampleEntry> entry(reinterpret_cast<SampleEntry*>(object));
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back({code, entry ? entry->sampleId : -1});
        return true;
    }
    std::vector<Seen> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(seen, {});
    }
    std::mutex mutex;
    std::vector<Seen> seen;
};

// The application as far as the view asks it: the middle column's width and the main window.
// An application object makes the program's globals (bus, texts, theme) anew and deletes them
// when it goes; the test's own are put back afterwards.
class ColumnHost : public TestAppHost
{
public:
    explicit ColumnHost(HWND mainWindow) : mainWindow(mainWindow) {}
    HWND GetMainWindow() override { return mainWindow; }
    CBoundedCounter* GetContentColumnWidth() override { return &contentWidth; }
    CBoundedCounter contentWidth{400};
    HWND mainWindow;
};

class KeptGlobals
{
public:
    ~KeptGlobals()
    {
        g_controler = controler;
        g_languageStore = languageStore;
        g_theme = theme;
    }

private:
    CControler* controler = g_controler;
    CLanguageStore* languageStore = g_languageStore;
    CTheme* theme = g_theme;
};

class SampleImagesViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = uitest::ScratchFolder() / "db";
        std::filesystem::create_directories(folder);
        db = std::make_unique<CCategoryDatabase>(new CStringObject(folder.c_str()));
        int64_t id = 0;
        ASSERT_TRUE(db->AddCategory("Eyes", &id));
        category = int32_t(id);
        g_controler->AddListener(&log);
    }
    void TearDown() override
    {
        view.reset();
        g_controler->RemoveListener(&log);
        db.reset();
    }
    void AddSamples(int positives, int counters)
    {
        std::vector<uint8_t> pixels(CCategorySample::kColorBytes, 120);
        for (int i = 0; i < positives + counters; ++i) {
            int64_t id = 0;
            ASSERT_TRUE(db->Open() == 0);
            ASSERT_TRUE(db->AddSample(pixels.data(), category, i < positives, 128, 96,
                                      new CStringObject(("s" + std::to_string(i)).c_str()), int32_t(pixels.size()),
                                      &id, nullptr));
            db->Close();
            db->SetSampleRect(int32_t(id), 10, 20, 60, 70);
        }
    }
    void MakeView(int width, int height, CCategoryDatabase* database)
    {
        view = std::make_unique<MusterBilderView>(nullptr, env.mainWindow, MusterBilderView::kViewId, 0, 0, width, height, 0, true,
                                                  database);
        view->Subclass(view.get());
        view->Show();
    }
    // Pixels of the rendered area (x, y, w, h) that differ from the colour.
    int Differing(int x0, int y0, int w, int h, COLORREF colour)
    {
        int count = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                count += view->RenderedPixel(x, y) != colour ? 1 : 0;
        return count;
    }
    void LoadCategory(int32_t id)
    {
        view->OnEvent(bus::kSamplesLoad, 0, 0, reinterpret_cast<BusWord>(new CInt64Range(id)));
        ASSERT_TRUE(WaitUntil([&] { return !view->IsBusy() && view->IsIdle(); }));
    }
    LPARAM CellPoint(int index, int columns)
    {
        const int top = view->GetTitleBarHeight() + 1;
        return MAKELPARAM(1 + (index % columns) * 140 + 70, top + (index / columns) * 140 + 30);
    }
    void Click(int index, int columns, WPARAM keys = MK_LBUTTON)
    {
        view->OnLButtonDown(keys, CellPoint(index, columns));
        ASSERT_TRUE(WaitUntil([&] { return view->IsIdle(); }));
    }

    Environment env;
    std::filesystem::path folder;
    std::unique_ptr<CCategoryDatabase> db;
    int32_t category = 0;
    BusLog log;
    std::unique_ptr<MusterBilderView> view;
};

TEST_F(SampleImagesViewTest, GridOfFiveHundredPixelsHasThreeColumns)
{
    AddSamples(4, 1);
    MakeView(500, 600, db.get());
    LoadCategory(category);
    EXPECT_EQ(view->Columns(500), 3);
    EXPECT_EQ(view->SampleCount(), 5);
    const int top = view->GetTitleBarHeight() + 1;
    // Cells at x = 1, 141 and 281; nothing right of the third column; the fourth sample
    // starts the second row.
    for (int x : {1 + 2, 141 + 2, 281 + 2})
        EXPECT_EQ(view->RenderedPixel(x, top + 2), COLORREF(0x445044)) << x;
    EXPECT_EQ(view->RenderedPixel(421 + 2, top + 2), COLORREF(0x303030));
    EXPECT_EQ(view->RenderedPixel(3, top + 140 + 2), COLORREF(0x445044));
    EXPECT_EQ(view->RenderedPixel(143, top + 140 + 2), COLORREF(0x444450));   // the counter-example
    // The stored rectangle is framed in green over the positive sample's picture.
    const int left = 1 + 139 / 2 - 64;
    const int pictureTop = top + 120 / 2 - 48;
    EXPECT_EQ(view->RenderedPixel(left + 10, pictureTop + 40), COLORREF(0x00C800));

    // The grid as a picture for a person to look at: sample-images.png in the build folder.
    const std::string base = std::string(TOVIX_BINARY_DIR) + "/sample-images";
    {
        std::ofstream ppm(base + ".ppm", std::ios::binary);
        ppm << "P6\n500 600\n255\n";
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 500; ++x) {
                const COLORREF c = view->RenderedPixel(x, y);
                const char rgb[3] = {char(c & 0xFF), char((c >> 8) & 0xFF), char((c >> 16) & 0xFF)};
                ppm.write(rgb, 3);
            }
    }
    if (std::system("command -v convert >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("convert '" + base + ".ppm' '" + base + ".png'").c_str()), 0);
    }
    std::filesystem::remove(base + ".ppm");
}

TEST_F(SampleImagesViewTest, ClicksMarkAndReportPositiveSamples)
{
    AddSamples(6, 2);
    MakeView(500, 600, db.get());
    LoadCategory(category);
    log.Take();
    Click(0, 3);
    Click(2, 3, MK_LBUTTON | MK_CONTROL);
    EXPECT_TRUE(view->IsMarked(0));
    EXPECT_TRUE(view->IsMarked(2));
    Click(2, 3);   // a plain click on a marked sample leaves only that one marked
    EXPECT_FALSE(view->IsMarked(0));
    EXPECT_TRUE(view->IsMarked(2));
    Click(2, 3, MK_LBUTTON | MK_CONTROL);   // Ctrl-click unmarks it
    EXPECT_FALSE(view->IsMarked(2));
    Click(1, 3);
    Click(5, 3, MK_LBUTTON | MK_SHIFT);   // range 1..5, the others keep their marks
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(view->IsMarked(i), i >= 1 && i <= 5) << i;
    auto seen = log.Take();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].sampleId, view->SampleIdAt(0));
    Click(6, 3);   // a counter-example: marked, no message
    EXPECT_TRUE(view->IsMarked(6));
    EXPECT_TRUE(log.Take().empty());
    view->OnLButtonDown(MK_LBUTTON, MAKELPARAM(460, view->GetTitleBarHeight() + 20));   // beside the cells
    ASSERT_TRUE(WaitUntil([&] { return view->IsIdle(); }));
    seen = log.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].sampleId, -1);
}

TEST_F(SampleImagesViewTest, LockedCategoryIgnoresClicksButKeysMarkAll)
{
    AddSamples(3, 0);
    db->SetLocked(category, true);
    MakeView(500, 600, db.get());
    LoadCategory(category);
    Click(0, 3);
    EXPECT_FALSE(view->IsMarked(0));
    view->OnKeyUp('A', 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(view->IsMarked(i));
    view->OnKeyUp('d', 0);
    EXPECT_FALSE(view->IsMarked(1));
}

TEST_F(SampleImagesViewTest, DeletingThreeMarkedSamplesIsOneTransactionAndSends161)
{
    AddSamples(5, 0);
    MakeView(500, 600, db.get());
    LoadCategory(category);
    const int64_t kept0 = view->SampleIdAt(0), kept4 = view->SampleIdAt(4);
    Click(1, 3);
    Click(2, 3, MK_LBUTTON | MK_CONTROL);
    Click(3, 3, MK_LBUTTON | MK_CONTROL);
    log.Take();
    // A reader that watches the file sees either all five samples or two, never a state between.
    std::atomic<bool> stop{false};
    std::atomic<int> between{0};
    std::thread reader([&] {
        CCategoryDatabase other(new CStringObject(folder.c_str()));
        while (!stop) {
            const int n = other.CountSamples(category);
            if (n != 5 && n != 2 && n >= 0)
                ++between;
        }
    });
    EXPECT_EQ(view->DeleteMarkedSamples(), 3);
    stop = true;
    reader.join();
    EXPECT_EQ(between.load(), 0);
    EXPECT_EQ(db->CountSamples(category), 2);
    EXPECT_EQ(view->SampleCount(), 2);
    EXPECT_EQ(view->SampleIdAt(0), kept0);
    EXPECT_EQ(view->SampleIdAt(1), kept4);
    auto seen = log.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, bus::kPatternsChanged);
}

TEST_F(SampleImagesViewTest, ARightClickOffersToDeleteTheMarkedSamplesAndTheClickedOne)
{
    AddSamples(5, 0);
    MakeView(500, 600, db.get());
    LoadCategory(category);
    const int64_t kept0 = view->SampleIdAt(0), kept2 = view->SampleIdAt(2), kept4 = view->SampleIdAt(4);
    Click(1, 3);
    // The menu is answered with its first entry, the delete entry; what it offered is kept.
    static std::vector<std::string> offered;
    offered.clear();
    platform::SetMenuAnswer([](HMENU menu) -> UINT {
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[256] = {};
            MENUITEMINFOA info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_TYPE;
            info.dwTypeData = text;
            info.cch = sizeof text;
            GetMenuItemInfoA(menu, UINT(i), TRUE, &info);
            offered.push_back(text);
        }
        return 1400;
    });
    view->OnRButtonDown(MK_RBUTTON, CellPoint(3, 3));
    platform::SetMenuAnswer(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return view->IsIdle(); }));
    ASSERT_FALSE(offered.empty()) << "no menu was shown";
    EXPECT_EQ(offered.front(), MusterBilderView::DeleteMenuText(2));
    EXPECT_EQ(db->CountSamples(category), 3);
    ASSERT_EQ(view->SampleCount(), 3);
    EXPECT_EQ(view->SampleIdAt(0), kept0);
    EXPECT_EQ(view->SampleIdAt(1), kept2);
    EXPECT_EQ(view->SampleIdAt(2), kept4);
}

TEST_F(SampleImagesViewTest, TheDeleteEntryNamesHowManySamplesAreMarked)
{
    EXPECT_EQ(MusterBilderView::DeleteMenuText(1), ui::LanguageText(MusterBilderView::kDeleteOneText));
    std::string several = ui::LanguageText(MusterBilderView::kDeleteSomeText);
    const size_t at = several.find("%d");
    ASSERT_NE(at, std::string::npos);
    several.replace(at, 2, "3");
    EXPECT_EQ(MusterBilderView::DeleteMenuText(3), several);
    EXPECT_EQ(MusterBilderView::DeleteMenuText(3).find('%'), std::string::npos);
}

TEST_F(SampleImagesViewTest, ScrollBarBoundAndRectangleRefresh)
{
    AddSamples(10, 0);
    MakeView(500, 200, db.get());   // one visible row
    LoadCategory(category);
    EXPECT_EQ(view->ScrollUpper(), 3);   // (10 - 1) / 3
    db->SetSampleRect(int32_t(view->SampleIdAt(0)), 5, 6, 40, 41);
    view->OnEvent(bus::kSampleRectChanged, view->SampleIdAt(0), 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !view->IsBusy() && view->IsIdle(); }));
    const RECT r = view->SampleRectAt(0);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.bottom, 41);
}

TEST_F(SampleImagesViewTest, FailedLoadClearsTheBusyMarkAndEmptyCategoryShowsNoCells)
{
    AddSamples(2, 0);
    // A database whose folder is gone cannot be opened: the load fails, later requests still work.
    const auto goneFolder = folder.parent_path() / "gone";
    std::filesystem::create_directories(goneFolder);
    CCategoryDatabase gone(new CStringObject(goneFolder.c_str()));
    std::filesystem::remove_all(goneFolder);
    MakeView(500, 600, &gone);
    view->OnEvent(bus::kSamplesLoad, 0, 0, reinterpret_cast<BusWord>(new CInt64Range(category)));
    EXPECT_FALSE(view->IsBusy());
    view->OnEvent(bus::kSamplesClear, 0, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !view->IsBusy() && view->IsIdle(); }));
    EXPECT_EQ(view->SampleCount(), 0);
    EXPECT_EQ(view->RenderedPixel(3, view->GetTitleBarHeight() + 3), COLORREF(0x303030));
}
} // namespace

// The title bar's two buttons are real child windows at (width - 80, 5) and (width - 50, 5),
// shown above the caption, and a click on them marks or unmarks every sample.
TEST_F(SampleImagesViewTest, TitleBarButtonsMarkAndUnmarkAll)
{
    AddSamples(3, 1);
    MakeView(500, 600, db.get());
    view->CreateTitleBar(true);
    LoadCategory(category);
    struct Case
    {
        UImageButton* button;
        int32_t id, x;
        bool marks;
    };
    for (const Case& c : {Case{view->SelectAllButton(), 13517, 420, true}, Case{view->DeselectAllButton(), 13518, 450, false}}) {
        ASSERT_NE(c.button, nullptr);
        EXPECT_EQ(c.button->GetId(), c.id);
        EXPECT_EQ(c.button->GetX(), c.x);
        EXPECT_EQ(c.button->GetY(), 5);
        EXPECT_GT(c.button->GetWidth(), 0);
        EXPECT_GT(c.button->GetHeight(), 0);
        EXPECT_TRUE(IsWindowVisible(c.button->GetHwnd()));
        log.Take();
        SendMessageA(c.button->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        SendMessageA(c.button->GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
        ASSERT_TRUE(WaitUntil([&] { return view->IsIdle(); }));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(view->IsMarked(i), c.marks) << c.id << " sample " << i;
        const auto seen = log.Take();
        ASSERT_EQ(seen.size(), 1u) << c.id;
        EXPECT_EQ(seen[0].code, bus::kSampleChosen);
        EXPECT_EQ(seen[0].sampleId, -1);
    }
    view->SetSize(700, 600);
    EXPECT_EQ(view->SelectAllButton()->GetX(), 620);
    EXPECT_EQ(view->DeselectAllButton()->GetX(), 650);
}

// Dragging the scroll bar sideways with Ctrl held sets the middle column's width: the cursor's
// x in the view, at least 160.
TEST_F(SampleImagesViewTest, CtrlDragOfTheScrollBarSetsTheContentColumnWidth)
{
    KeptGlobals kept;
    ColumnHost host(env.mainWindow);
    view = std::make_unique<MusterBilderView>(&host, MusterBilderView::kViewId, 0, 0, 500, 600, 0, true, db.get());
    view->Subclass(view.get());
    view->Show();
    UScrollBar* bar = view->ScrollBar();
    ASSERT_NE(bar, nullptr);
    POINT barOrigin{0, 0}, viewOrigin{0, 0};
    ClientToScreen(bar->GetHwnd(), &barOrigin);
    ClientToScreen(view->GetHwnd(), &viewOrigin);
    struct Case
    {
        int viewX, stored;
    } cases[] = {{300, 300}, {100, 160}, {450, 450}};
    SendMessageA(bar->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(3, 50));
    for (const Case& c : cases) {
        const int barX = viewOrigin.x + c.viewX - barOrigin.x;
        SendMessageA(bar->GetHwnd(), WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, MAKELPARAM(barX, 60));
        EXPECT_EQ(host.contentWidth.Get(), c.stored) << c.viewX;
    }
    SendMessageA(bar->GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(3, 60));
    view.reset();
}

// Every cell of a locked category carries the lock at its bottom left; a counter-example whose
// source file is gone or empty carries the missing-file mark at its top right, one whose file
// is there does not.
TEST_F(SampleImagesViewTest, LockAndMissingFileIconsAreDrawn)
{
    AddSamples(1, 3);
    const auto present = folder / "present.jpg";
    const auto empty = folder / "empty.jpg";
    std::ofstream(present) << "not empty";
    std::ofstream{empty};
    const std::string files[3] = {present.string(), empty.string(), (folder / "gone.jpg").string()};
    ASSERT_TRUE(db->Open() == 0);
    for (int i = 0; i < 3; ++i) {
        const CStringObject file(files[i].c_str());
        ASSERT_EQ(db->SetSampleFile(2 + i, &file, nullptr), 0);
    }
    db->Close();
    MakeView(600, 600, db.get());
    LoadCategory(category);
    const int top = view->GetTitleBarHeight() + 1;
    const COLORREF counterCell = 0x444450;
    struct Case
    {
        int index;
        bool marked;
    } cases[] = {{1, false}, {2, true}, {3, true}};
    for (const Case& c : cases) {
        const int x = 1 + c.index * 140;
        EXPECT_EQ(Differing(x + 120, top + 4, 16, 16, counterCell) > 20, c.marked) << files[c.index - 1];
    }
    // Left of the label (which starts 5 pixels in, or 17 beside the lock): the lock's place.
    EXPECT_EQ(Differing(1, top + 121, 4, 18, 0x445044), 0);   // not locked: no lock

    ASSERT_TRUE(db->SetLocked(category, true));
    LoadCategory(category);
    for (int index : {0, 1, 2, 3}) {
        const COLORREF fill = index == 0 ? 0x445044 : counterCell;
        EXPECT_GT(Differing(1 + index * 140, top + 121, 16, 19, fill), 20) << index;
    }
}
