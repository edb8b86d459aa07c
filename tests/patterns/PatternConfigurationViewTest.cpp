// The pattern configuration view: stage counts, the checks before training, jobs on its worker
// (one at a time), the picker's rectangle, sample import and RAW export, PGM training pictures
// and a whole training pass through the view.
#include "core/BusCodes.h"
#include "ui/UiTestEnv.h"
#include "ui/ListCellInk.h"

#include "core/CBinaryFile.h"
#include "core/CBoundedCounter.h"
#include "core/CLanguageStore.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "patterns/CCategoryDatabase.h"
#include "patterns/support/CentreModel.h"
#include "patterns/CCategoryListAdapter.h"
#include "patterns/CCategorySample.h"
#include "patterns/CascadeStageRecord.h"
#include "patterns/USamplePicker.h"
#include "patterns/USwitchableMusterkonfigurationView.h"
#include "ui/CDibBitmap.h"
#include "ui/UButton.h"
#include "ui/UListView.h"
#include "ui/UControlHelpers.h"
#include "ui/ULabel.h"
#include "ui/USlider.h"
#include "ui/UTextView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using uitest::Environment;
using uitest::Recorder;

namespace
{
bool WaitUntil(const std::function<bool()>& done, int seconds = 60)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents();
        if (g_controler)
            g_controler->PumpTimerTick();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The view with its alerts recorded instead of shown.
class TestView : public USwitchableMusterkonfigurationView
{
public:
    using USwitchableMusterkonfigurationView::USwitchableMusterkonfigurationView;
    // A job still running calls this class's overrides: it ends before they go.
    ~TestView() override { Wait(); }
    std::vector<int32_t> alerts;
    std::vector<std::string> questions;

protected:
    void Alert(int32_t textId) override { alerts.push_back(textId); }
    bool Ask(const std::string& text) override
    {
        questions.push_back(text);
        return false;
    }
};

// A binary PGM of the given size whose pixels come from `value(x, y)`.
void WritePgm(const std::filesystem::path& path, int width, int height, const std::function<uint8_t(int, int)>& value)
{
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << width << " " << height << "\n255\n";
    std::vector<uint8_t> row(static_cast<size_t>(width), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            row[size_t(x)] = value(x, y);
        out.write(reinterpret_cast<const char*>(row.data()), width);
    }
}

class PatternConfigurationViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = uitest::ScratchFolder() / "cfg";
        std::filesystem::create_directories(folder);
        db = std::make_unique<CCategoryDatabase>(new CStringObject(folder.c_str()));
        registry = std::make_unique<CFileTypeRegistry>(folder.c_str(), nullptr, 0);
        int64_t id = 0;
        ASSERT_TRUE(db->AddCategory("Rings", &id));
        category = id;
        view = std::make_unique<TestView>(nullptr, env.mainWindow, TestView::kViewId, 0, 0, 600, 900, 0, true,
                                          db.get(), registry.get());
        view->Subclass(view.get());
        view->SetSize(600, 900);
        g_controler->AddListener(&recorder);
    }
    void TearDown() override
    {
        g_controler->RemoveListener(&recorder);
        view.reset();
        registry.reset();
        db.reset();
    }
    // A 128 x 96 sample with a bright ring on dark ground inside (20,20)-(70,70).
    void AddPositive(int variant)
    {
        std::vector<uint8_t> pixels(CCategorySample::kColorBytes);
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 128; ++x) {
                const int dx = x - 45, dy = y - 45;
                const int r2 = dx * dx + dy * dy;
                const uint8_t v = (r2 > 100 && r2 < 400) ? uint8_t(220 - variant) : uint8_t(30 + variant);
                for (int c = 0; c < 3; ++c)
                    pixels[size_t((y * 128 + x) * 3 + c)] = v;
            }
        int64_t id = 0;
        ASSERT_EQ(db->Open(), 0);
        ASSERT_TRUE(db->AddSample(pixels.data(), int32_t(category), true, 128, 96, new CStringObject("ring"),
                                  int32_t(pixels.size()), &id, nullptr));
        db->Close();
        db->SetSampleRect(int32_t(id), 20, 20, 70, 70);
    }
    std::filesystem::path Background(const char* name, int width = 1024, int height = 768)
    {
        const auto path = folder / name;
        std::mt19937 random(7);
        WritePgm(path, width, height, [&](int, int) { return uint8_t(random() % 256); });
        return path;
    }
    // Ten pattern samples and a background picture (its file removed again after the import
    // when `dropBackground`), then the train button with the slider at `slider`.
    void TrainWithSlider(int slider, bool dropBackground = false)
    {
        for (int i = 0; i < 10; ++i)
            AddPositive(i);
        const auto background = Background("bg.pgm");
        ASSERT_TRUE(view->StartImport(category, false, {background.string()}));
        ASSERT_TRUE(JobsDone());
        if (dropBackground)
            std::filesystem::remove(background);
        recorder.reports.clear();
        view->GetStageSlider()->SetValue(slider);
        view->SetSelectedId(category);
        view->OnEvent(TestView::kTrainButton, 0, 0, 0);
        ASSERT_TRUE(view->IsJobRunning());
    }
    bool JobsDone()
    {
        return WaitUntil([&] { return !view->IsJobRunning(); });
    }
    int Count(int32_t code)
    {
        int n = 0;
        for (const auto& r : recorder.reports)
            n += r.code == code ? 1 : 0;
        return n;
    }

    Environment env;
    std::filesystem::path folder;
    std::unique_ptr<CCategoryDatabase> db;
    std::unique_ptr<CFileTypeRegistry> registry;
    int64_t category = 0;
    std::unique_ptr<TestView> view;
    Recorder recorder;
};

TEST(PatternStages, SliderGivesTwoToThirtyStages)
{
    struct Case { int slider, stages; };
    for (const Case& c : {Case{15, 6}, Case{0, 2}, Case{100, 30}, Case{4, 3}, Case{50, 16}, Case{96, 28},
                          Case{97, 29}, Case{-5, 2}, Case{300, 30}})
        EXPECT_EQ(USwitchableMusterkonfigurationView::SliderToStageCount(c.slider), c.stages) << c.slider;
    EXPECT_EQ(USwitchableMusterkonfigurationView::StageCountToSlider(6), 14);
    EXPECT_EQ(USwitchableMusterkonfigurationView::StageCountToSlider(30), 100);
}

// The category list's cells and row colours.
TEST(CategoryListAdapter, CellsShowCountsImportedModelsTimesAndLockedRows)
{
    uitest::Environment env;
    CategoryListEntry entries[3];
    std::snprintf(entries[0].name, sizeof entries[0].name, "%s", "Eyes");
    entries[0].sampleCount = 15;   // 3 pattern samples, 12 background pictures
    entries[0].counterExampleCount = 12;
    entries[0].trainingTime = 86400 + 3600 + 60 + 1;
    entries[0].stageCount = 4;
    entries[0].featureCount = 88;
    std::snprintf(entries[0].trainingDate, sizeof entries[0].trainingDate, "%s", "14:05 06.07.2013");
    std::snprintf(entries[1].name, sizeof entries[1].name, "%s", "Imported");
    entries[1].trained = 1;        // from a model file, without samples
    entries[1].featureCount = 2;
    entries[1].locked = 1;
    entries[2].trained = 1;        // trained but no feature: the counts stay
    auto* rows = new CPtrList(false);
    for (auto& entry : entries)
        rows->Add(&entry);
    CCategoryListAdapter adapter;
    adapter.SetRows(rows);
    struct Case
    {
        int32_t row, column;
        std::string text;
    };
    const Case cases[] = {
        {0, 0, "Eyes"},  {0, 1, "3 + 12"}, {0, 2, ui::LanguageText(0)}, {0, 3, "88"}, {0, 4, "01:01:01:01"},
        {0, 5, "14:05 06.07.2013"}, {0, 6, "4"}, {1, 1, ui::LanguageText(95)}, {1, 2, ui::LanguageText(1)},
        {1, 4, "-"}, {2, 1, "0 + 0"},
    };
    for (const Case& c : cases) {
        char cell[256] = "unchanged";
        EXPECT_TRUE(adapter.GetCellText(cell, c.row, c.column));
        EXPECT_EQ(std::string(cell), c.text) << c.row << "," << c.column;
    }
    for (auto [row, column] : {std::pair{3, 0}, std::pair{0, 7}}) {
        char cell[256] = "unchanged";
        adapter.GetCellText(cell, row, column);
        EXPECT_STREQ(cell, "unchanged") << row << "," << column;
    }
    EXPECT_EQ(adapter.GetRowTextColor(&entries[0]), COLORREF(0xDCDCDC));
    EXPECT_EQ(adapter.GetRowTextColor(&entries[1]), COLORREF(0x1168DE));
    EXPECT_EQ(adapter.GetRowFillColor(&entries[1]), adapter.GetBackgroundColor());
    EXPECT_EQ(adapter.GetColumnCount(), 7);
}

// The category list's measuring: one width per row appended to the caller's list, in row
// order, each that of the name in the given (or a made) device context; the sum returned.
TEST(CategoryListAdapter, MeasureColumnsAppendsTheWidthOfEveryName)
{
    uitest::Environment env;
    CategoryListEntry entries[3];
    std::snprintf(entries[0].name, sizeof entries[0].name, "%s", "Eyes");
    std::snprintf(entries[1].name, sizeof entries[1].name, "%s", "A much longer category name");
    auto* rows = new CPtrList(false);
    for (auto& entry : entries)
        rows->Add(&entry);
    CCategoryListAdapter adapter;
    EXPECT_EQ(adapter.MeasureColumns(nullptr, nullptr), 0);   // no rows yet
    adapter.SetRows(rows);
    HDC dc = CreateCompatibleDC(nullptr);
    for (HDC given : {dc, HDC(nullptr)}) {
        CPtrList widths(true);
        const int32_t sum = adapter.MeasureColumns(&widths, given);
        ASSERT_EQ(widths.Count(), 3);
        int32_t total = 0;
        for (int i = 0; i < 3; ++i) {
            SIZE size{};
            GetTextExtentPoint32A(dc, entries[i].name, int(std::strlen(entries[i].name)), &size);
            const int32_t width = static_cast<CBoundedCounter*>(widths.GetAt(i))->Get();
            EXPECT_EQ(width, size.cx) << i;
            total += width;
        }
        EXPECT_GT(static_cast<CBoundedCounter*>(widths.GetAt(1))->Get(), static_cast<CBoundedCounter*>(widths.GetAt(0))->Get());
        EXPECT_EQ(static_cast<CBoundedCounter*>(widths.GetAt(2))->Get(), 0);   // an empty name
        EXPECT_EQ(sum, total);
    }
    EXPECT_EQ(adapter.MeasureColumns(nullptr, dc), adapter.MeasureColumns(nullptr, nullptr));   // no list: only the sum
    DeleteDC(dc);
}

TEST_F(PatternConfigurationViewTest, StartShowsSixStagesAndTheSliderUpdatesTheLabel)
{
    EXPECT_STREQ(view->GetStageLabel()->GetText(), "6");
    view->OnEvent(TestView::kStageSlider, 1, 100, 0);
    EXPECT_STREQ(view->GetStageLabel()->GetText(), "30");
    view->OnEvent(TestView::kStageSlider, 1, 0, 0);
    EXPECT_STREQ(view->GetStageLabel()->GetText(), "2");

    // The slider is drawn as a horizontal bar with its thumb (a vertical one draws nothing at
    // this size and leaves a black box in the panel).
    USlider* slider = view->GetStageSlider();
    ASSERT_EQ(slider->GetWidth(), 264);
    CDibBitmap picture(264, 22, false);
    ASSERT_TRUE(picture.Create());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, picture.GetHandle());
    slider->DrawItem(dc);
    SelectObject(dc, previous);
    DeleteDC(dc);
    int coloured = 0;
    for (int x = 0; x < 264; x += 4)
        coloured += picture.GetPixel(x, 11) != 0 ? 1 : 0;
    EXPECT_GT(coloured, 50);
}

// The pattern list leaves the settings below it whole at every height (the train and cancel
// buttons end above the bottom scroll bar), keeps 150 pixels in a low view, and gets its height
// back when the view grows again: the window's first layout is a small one.
TEST_F(PatternConfigurationViewTest, TrainAndCancelStayWholeAndTheListGetsItsHeightBack)
{
    for (int i = 0; i < 60; ++i) {   // a list taller than any window
        int64_t id = 0;
        ASSERT_TRUE(db->AddCategory(("Pattern " + std::to_string(i)).c_str(), &id));
    }
    view->RefreshCategoryList();
    struct Case {
        int height;
        int list;   // the list's height after it
    };
    // 930: the view of a 1600 x 1000 screen; 586: of the first start's 1024 x 768 window.
    for (const Case& c : {Case{586, 150}, Case{930, 418}, Case{700, 188}, Case{1200, 500}, Case{860, 348}}) {
        view->SetSize(1100, c.height);
        RECT viewRect{}, train{};
        GetWindowRect(view->GetHwnd(), &viewRect);
        GetWindowRect(view->GetTrainButton()->GetHwnd(), &train);
        EXPECT_EQ(view->GetCategoryList()->GetHeight(), c.list) << c.height;
        if (c.list > 150) {
            EXPECT_LE(train.bottom - viewRect.top, c.height - 6) << c.height << ": under the scroll bar or beyond";
        }
    }
    // A height the person gave the list by dragging its edge is the one it comes back to.
    view->GetCategoryList()->SetSize(1100, 300);
    view->SetSize(1100, 860);
    EXPECT_EQ(view->GetCategoryList()->GetHeight(), 300);
    view->SetSize(1100, 586);
    EXPECT_EQ(view->GetCategoryList()->GetHeight(), 150);
    view->SetSize(1100, 1200);
    EXPECT_EQ(view->GetCategoryList()->GetHeight(), 300);
}

TEST_F(PatternConfigurationViewTest, TheTrainingDateAndEveryTitleAreWholeInTheirColumns)
{
    // The columns start at their default width (no stored one): the date and the titles widen
    // them where they need it, in either language.
    for (const char* language : {"en", "de"}) {
        ASSERT_TRUE(g_languageStore->SelectLanguageByKey(language));
        CategoryListEntry entry;   // outlives the view's list, which holds it
        auto shown = std::make_unique<TestView>(nullptr, env.mainWindow, TestView::kViewId + 10, 0, 0, 600, 900, 0,
                                                true, db.get(), registry.get());
        shown->Subclass(shown.get());
        shown->SetSize(600, 900);
        UListView* list = shown->GetCategoryList();
        ASSERT_NE(list, nullptr);
        std::snprintf(entry.name, sizeof entry.name, "%s", "Rings");
        std::snprintf(entry.trainingDate, sizeof entry.trainingDate, "%s", "20:08 28.08.2026");
        auto* rows = new CPtrList(false);
        rows->Add(&entry);
        auto* adapter = new CCategoryListAdapter();
        adapter->SetRows(rows);
        list->SetAdapter(adapter, true);
        list->Render();   // the adapter becomes current
        const int32_t date = CCategoryListAdapter::kTrainingDateColumn;
        // A cell's text room ends two margins of 2 pixels before the column's edge.
        EXPECT_GT(RightmostCellInk(*list, 0, date), 20) << language;
        EXPECT_LT(RightmostCellInk(*list, 0, date), list->GetColumnWidth(date) - 4) << language << ": the date is cut";
        for (int32_t column = 0; column < CCategoryListAdapter::kColumns; ++column) {
            if (CCategoryListAdapter::kAlignments[column] != 0) continue;   // the helper draws left-aligned texts
            EXPECT_LT(RightmostCellInk(*list, -1, column), list->GetColumnWidth(column) - 4)
                << language << ": the title of column " << column << " is cut";
        }
        shown.reset();
    }
    g_languageStore->SelectLanguageByKey("en");
}

TEST_F(PatternConfigurationViewTest, TrainingNeedsASelectionTenPositivesAndABackground)
{
    view->StartTraining();
    for (int i = 0; i < 9; ++i)
        AddPositive(i);
    view->SetSelectedId(category);
    view->StartTraining();
    AddPositive(9);
    view->StartTraining();
    EXPECT_EQ(view->alerts, (std::vector<int32_t>{275, 439, 440}));
    EXPECT_FALSE(view->IsJobRunning());
}

TEST_F(PatternConfigurationViewTest, PickerSquareIsStoredRelativeToThePictureAndAnnounced)
{
    AddPositive(0);
    CPtrList ids;
    ASSERT_EQ(db->Open(), 0);
    ASSERT_TRUE(db->ListSampleIds(category, nullptr, nullptr, &ids));
    db->Close();
    auto* entry = static_cast<SampleEntry*>(ids.GetAt(0));
    const int32_t id = int32_t(entry->sampleId);
    delete entry;
    auto* chosen = new SampleEntry();
    chosen->sampleId = id;
    chosen->categoryId = category;
    chosen->width = 128;
    chosen->height = 96;
    chosen->left = 20, chosen->top = 20, chosen->right = 70, chosen->bottom = 70;
    view->OnEvent(bus::kSampleChosen, 0, 0, reinterpret_cast<BusWord>(chosen));
    EXPECT_EQ(view->GetPicker()->GetSampleId(), id);
    view->GetPicker()->Grow();   // square (19,35)-(73,89) over origin (1,17): 54 wide
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    db->Open();
    db->GetSampleRect(nullptr, id, &left, &top, &right, &bottom);
    db->Close();
    EXPECT_EQ(left, 18);
    EXPECT_EQ(top, 18);
    EXPECT_EQ(right, 72);
    EXPECT_EQ(bottom, 72);
    EXPECT_EQ(Count(bus::kSampleRectChanged), 1);
}

TEST_F(PatternConfigurationViewTest, RefreshWhileAJobRunsWaitsForItsEnd)
{
    view->OnEvent(TestView::kNameField, 0, 0, reinterpret_cast<BusWord>(new CStringObject("Stars")));
    ASSERT_TRUE(view->IsJobRunning());
    // A second job is not started beside the first: the refresh runs after 159.
    view->OnEvent(bus::kPatternsChanged, 0, 0, 0);
    view->OnEvent(TestView::kNameField, 0, 0, reinterpret_cast<BusWord>(new CStringObject("Moons")));
    ASSERT_TRUE(JobsDone());
    EXPECT_EQ(view->GetJob(), TestView::kRefreshList);
    EXPECT_EQ(db->CountCategories(), 2);   // "Moons" came while a job ran and was refused
    EXPECT_STREQ(view->GetStatusLabel()->GetText(), "Ready");
    // An empty name starts nothing.
    view->OnEvent(TestView::kNameField, 0, 0, reinterpret_cast<BusWord>(new CStringObject("")));
    EXPECT_FALSE(view->IsJobRunning());
}

TEST_F(PatternConfigurationViewTest, LockTogglesBackAndAddingEmptiesTheNameFieldWithOrWithoutADatabase)
{
    const bool before = db->IsLocked(int32_t(category));
    view->RunMenuCommand(1413, category);
    ASSERT_TRUE(JobsDone());
    EXPECT_NE(db->IsLocked(int32_t(category)), before);
    view->RunMenuCommand(1413, category);
    ASSERT_TRUE(JobsDone());
    EXPECT_EQ(db->IsLocked(int32_t(category)), before);

    view->GetNameField()->SetText(new CStringObject("Stars"));
    view->OnEvent(TestView::kNameField, 0, 0, reinterpret_cast<BusWord>(new CStringObject("Stars")));
    ASSERT_TRUE(JobsDone());
    EXPECT_EQ(db->CountCategories(), 2);
    EXPECT_STREQ(view->GetNameField()->GetText(), "");

    view.reset();
    view = std::make_unique<TestView>(nullptr, env.mainWindow, TestView::kViewId, 0, 0, 600, 900, 0, true, nullptr,
                                      registry.get());
    view->Subclass(view.get());
    view->GetNameField()->SetText(new CStringObject("Moons"));
    view->OnEvent(TestView::kNameField, 0, 0, reinterpret_cast<BusWord>(new CStringObject("Moons")));
    ASSERT_TRUE(JobsDone());
    EXPECT_STREQ(view->GetNameField()->GetText(), "");
    EXPECT_EQ(db->CountCategories(), 2);
}

TEST_F(PatternConfigurationViewTest, ImportsAndExportsRawPatternFiles)
{
    const auto raw = folder / "ten.raw";
    {
        std::vector<char> bytes(5760);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i % 576 < 288 ? 20 : 200);
        std::ofstream(raw, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    ASSERT_TRUE(view->StartImport(category, true, {raw.string()}));
    ASSERT_TRUE(JobsDone());
    EXPECT_EQ(db->CountSamplesByState(int32_t(category), true), 10);
    // An import that took everything in ends with "Ready"; one that fell short says so.
    EXPECT_STREQ(view->GetStatusLabel()->GetText(), ui::LanguageText(409));

    // Three positives of 128 x 96 from the picker plus the ten of the file; two backgrounds.
    int64_t other = 0;
    db->AddCategory("Three", &other);
    std::swap(category, other);
    for (int i = 0; i < 3; ++i)
        AddPositive(i);
    std::swap(category, other);
    const auto a = Background("a.pgm"), b = Background("b.pgm");
    ASSERT_TRUE(view->StartImport(other, false, {a.string(), b.string(), a.string()}));
    ASSERT_TRUE(JobsDone());
    EXPECT_EQ(db->CountSamplesByState(int32_t(other), false), 2);   // the same picture once
    EXPECT_STREQ(view->GetStatusLabel()->GetText(), "2 of 3 background pictures imported: 1 already there");
    // Pictures not taken are named with their reason: too small, not readable.
    const auto small = folder / "small.pgm", broken = folder / "broken.pgm";
    {
        std::ofstream out(small, std::ios::binary);
        out << "P5\n320 240\n255\n" << std::string(320 * 240, char(90));
        std::ofstream(broken, std::ios::binary) << "P5\nnot a picture";
    }
    ASSERT_TRUE(view->StartImport(other, false, {small.string(), broken.string()}));
    ASSERT_TRUE(JobsDone());
    EXPECT_STREQ(view->GetStatusLabel()->GetText(), "0 of 2 background pictures imported: 1 too small (at least "
                                                    "1024 x 768 pixels); 1 not readable as PGM");
    const auto out = folder / "exported.raw";
    view->ExportPatternRaw(other, new CStringObject(out.c_str()));
    EXPECT_EQ(std::filesystem::file_size(out), 1728u);
}

TEST_F(PatternConfigurationViewTest, DeletingACategoryAsksWithItsName)
{
    std::string expected = ui::LanguageText(607);
    const size_t at = expected.find("%s");
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, 2, "Rings");
    view->RunMenuCommand(1415, category);
    ASSERT_EQ(view->questions.size(), 1u);
    EXPECT_EQ(view->questions[0], expected);
    ASSERT_TRUE(JobsDone());
    std::unique_ptr<CStringObject> name(db->GetCategoryName(int32_t(category)));
    ASSERT_NE(name, nullptr) << "answered no: the category stays";
    EXPECT_STREQ(name->CStr(), "Rings");
}

TEST_F(PatternConfigurationViewTest, TrainingPicturesArePgmOfAtLeast1024By768)
{
    struct Case { const char* name; int width, height, code; bool buffer; };
    for (const Case& c : {Case{"small.pgm", 1023, 768, -4, false}, Case{"low.pgm", 1024, 767, -4, false},
                          Case{"ok.pgm", 1024, 768, 0, true}}) {
        const auto path = Background(c.name, c.width, c.height);
        int32_t w = 0, h = 0, code = 99;
        std::unique_ptr<uint8_t[]> grey(view->LoadTrainingImage(new CStringObject(path.c_str()), &w, &h, &code));
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(grey != nullptr, c.buffer) << c.name;
    }
    const auto jpeg = folder / "x.jpg";
    std::ofstream(jpeg) << "x";
    int32_t w = 0, h = 0, code = 99;
    EXPECT_EQ(view->LoadTrainingImage(new CStringObject(jpeg.c_str()), &w, &h, &code), nullptr);
    EXPECT_EQ(code, -4);
    // The pixels arrive unchanged, row by row.
    const auto path = folder / "ramp.pgm";
    WritePgm(path, 1024, 768, [](int x, int y) { return uint8_t((x + 3 * y) & 0xff); });
    std::unique_ptr<uint8_t[]> grey(view->LoadTrainingImage(new CStringObject(path.c_str()), &w, &h, &code));
    ASSERT_TRUE(grey);
    for (int y : {0, 1, 500, 767})
        for (int x : {0, 7, 1023})
            EXPECT_EQ(grey[size_t(y) * 1024 + x], uint8_t((x + 3 * y) & 0xff));
}

TEST_F(PatternConfigurationViewTest, CancelledTrainingSaysSoUntilTheJobHasEnded)
{
    TrainWithSlider(100);   // thirty stages: far longer than the test
    // The training clears the counter when it starts, so cancel on every pass until the job
    // has ended, and read the status as the bus timer would.
    const std::string cancelling = ui::LanguageText(436);
    bool said = false;
    ASSERT_TRUE(WaitUntil([&] {
        if (!view->IsJobRunning())
            return true;
        view->OnEvent(TestView::kCancelButton, 0, 0, 0);
        view->OnTick();
        said = said || std::string(view->GetStatusLabel()->GetText()).rfind(cancelling + " (", 0) == 0;
        return false;
    }, 300));
    EXPECT_TRUE(said);
    EXPECT_EQ(std::string(view->GetStatusLabel()->GetText()).find(cancelling), std::string::npos)
        << view->GetStatusLabel()->GetText();
}

TEST_F(PatternConfigurationViewTest, TrainingWithoutNegativesLeavesTheCategoryUntrainedWithAnAlert)
{
    // A model from before stays only until a pass stores its result.
    CascadeStageRecord model[1];
    CentreModel(model[0]);
    ASSERT_TRUE(db->StoreModel(int32_t(category), model, 1, 1));
    ASSERT_TRUE(db->IsTrained(int32_t(category)));
    // The application shows the alert and frees its text.
    struct AlertTaker : CRootObject
    {
        std::vector<std::string> texts;
        bool HandleMessage(int32_t code, BusWord, BusWord, BusWord object) override
        {
            if (code != bus::kAlert)
                return false;
            std::unique_ptr<CStringObject> text(reinterpret_cast<CStringObject*>(object));
            texts.push_back(text && text->CStr() ? text->CStr() : "");
            return true;
        }
    } alerts;
    g_controler->AddListener(&alerts);
    // The background picture's file is gone when the training loads it: no negative at all.
    TrainWithSlider(0, true);
    ASSERT_TRUE(JobsDone());
    g_controler->RemoveListener(&alerts);
    EXPECT_EQ(alerts.texts, std::vector<std::string>{ui::LanguageText(412)});
    EXPECT_FALSE(db->IsTrained(int32_t(category)));
    EXPECT_EQ(db->GetStageCount(int32_t(category)), 0);
    std::unique_ptr<CPtrList> rows(db->ListCategories());
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(static_cast<CategoryRecord*>(rows->GetAt(0))->featureCount, 0);
}

TEST_F(PatternConfigurationViewTest, TrainsAModelThroughTheView)
{
    TrainWithSlider(0);   // two stages
    ASSERT_TRUE(WaitUntil([&] { return !view->IsJobRunning(); }, 600));
    EXPECT_TRUE(view->alerts.empty());
    EXPECT_EQ(Count(bus::kCategoriesChanged), 1);
    EXPECT_TRUE(db->IsTrained(int32_t(category)));
    int32_t stages = 0;
    CascadeStageRecord* model = db->LoadModel(int32_t(category), &stages);
    ASSERT_NE(model, nullptr);
    EXPECT_GE(stages, 1);
    EXPECT_LE(stages, 2);
    EXPECT_EQ(stages, view->LastTrainedStages());
    // A training that made every stage asked for ends with "Ready"; one that ran out of
    // background windows first says how far it came.
    const std::string status = view->GetStatusLabel()->GetText();
    if (stages == 2)
        EXPECT_EQ(status, ui::LanguageText(409));
    else
        EXPECT_EQ(status.rfind("Pattern “Rings” trained: 1 of 2 stages", 0), 0u) << status;
    CascadeStageRecord::DeleteArray(model);
}
} // namespace

// The model file's leading blanks, written to a file a byte at a time or to a C stream.
TEST(PatternConfigurationViewIndent, WritesBlanksToAFileAndToAStream)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("tovix-indent-" + std::to_string(getpid()) + ".txt")).string();
    for (int32_t count : {0, 1, 5, -2}) {
        SCOPED_TRACE(count);
        const std::string expected = "x" + std::string(size_t(std::max(count, 0)), ' ') + "y";

        std::FILE* stream = std::tmpfile();
        ASSERT_NE(nullptr, stream);
        std::fputc('x', stream);
        USwitchableMusterkonfigurationView::WriteIndentToStream(stream, count);
        std::fputc('y', stream);
        std::rewind(stream);
        char text[16] = {};
        const size_t read = std::fread(text, 1, sizeof text - 1, stream);
        std::fclose(stream);
        EXPECT_EQ(expected, std::string(text, read));

        {
            CBinaryFile file(nullptr);
            ASSERT_TRUE(file.Open(path.c_str(), 2, nullptr));
            file.WriteByte('x');
            USwitchableMusterkonfigurationView::WriteIndent(&file, count);
            file.WriteByte('y');
        }
        std::ifstream written(path, std::ios::binary);
        EXPECT_EQ(expected, std::string(std::istreambuf_iterator<char>(written), {}));
    }
    std::filesystem::remove(path);
    USwitchableMusterkonfigurationView::WriteIndentToStream(nullptr, 3);   // nothing, no crash
    USwitchableMusterkonfigurationView::WriteIndent(nullptr, 3);
}
