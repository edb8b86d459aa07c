// The image search view on the offscreen platform with a real catalogue: the form's controls
// and their rules, the preferences that keep the form across a restart, criteria searches run
// from the form whose result reaches the search result view, and a pattern search with a
// trained category whose hits arrive live and which the cancel button stops.
#include "core/BusCodes.h"
#include "search/SwitchableSuchergebnisView.h"
#include "search/USwitchableBildersucheView.h"

#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CNameCounterTable.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "patterns/CCategoryDatabase.h"
#include "patterns/CascadeStageRecord.h"
#include "patterns/support/CentreModel.h"
#include "platform/Window.h"
#include "search/LiveHitList.h"
#include "search/support/SearchViewsApp.h"
#include "views/browse/grid/CPictureList.h"
#include "views/browse/grid/FolderContentSmallView.h"
#include "search/support/VisualSortTestSupport.h"
#include "ui/CDibBitmap.h"
#include "ui/UButton.h"
#include "ui/UCheckBox.h"
#include "ui/UChoiceBox.h"
#include "ui/UControlHelpers.h"
#include "ui/UDatePicker.h"
#include "ui/UImageButton.h"
#include "ui/UTextView.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using searchtest::SearchApp;
using viewstest::WaitFor;
using View = USwitchableBildersucheView;

namespace {

// What the views tell the others: the busy state, the alerts' texts and the copies for the small
// strip (taken and freed here, as the strip would).
class Log : public CRootObject
{
public:
    bool HandleMessage(int32_t code, BusWord a, BusWord, BusWord c) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (code == bus::kImageSearchBusy)
            busy.push_back(int32_t(a));
        if (code == bus::kAlert && c) {
            std::unique_ptr<CStringObject> text(reinterpret_cast<CStringObject*>(c));
            alerts.push_back(text->CStr() ? text->CStr() : "");
            return true;
        }
        if (code == bus::kStripResults && c && takeStripLists) {
            ++stripLists;
            delete reinterpret_cast<CPictureList*>(c);
            return true;
        }
        // What the strip opens and hands to a command.
        if (code == bus::kBigPreviewShow && c) {
            std::unique_ptr<CImageRecord> record(reinterpret_cast<CImageRecord*>(c));
            opened.push_back(record->filename);
            return true;
        }
        if (code == bus::kMetadata && c) {
            std::unique_ptr<CPtrList> records(reinterpret_cast<CPtrList*>(c));
            for (void* item = records->Iterate(true); item; item = records->Iterate(false))
                commanded.push_back(static_cast<CImageRecord*>(item)->filename);
            return true;
        }
        return false;
    }
    std::vector<std::string> Opened()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return opened;
    }
    std::vector<std::string> Commanded()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return commanded;
    }
    int32_t LastBusy()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return busy.empty() ? 0 : busy.back();
    }
    std::vector<std::string> Alerts()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return alerts;
    }
    int StripLists()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return stripLists;
    }

private:
    std::mutex mutex;
    std::vector<int32_t> busy;
    std::vector<std::string> alerts;
    int stripLists = 0;
    std::vector<std::string> opened, commanded;

public:
    bool takeStripLists = true;   // false: a strip listening behind takes them
};

// A click on a control as the user makes it.
void Click(UControl* control)
{
    SendMessageA(control->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageA(control->GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
}

class ImageSearchViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        categories = std::make_unique<CCategoryDatabase>(new CStringObject((app.folder + "/").c_str()));
        results = std::make_unique<SwitchableSuchergebnisView>(&app, SwitchableSuchergebnisView::kViewId, 0, 0, 700,
                                                               500, 0, true);
        results->Subclass(results.get());
        results->SetupTitleBar(true);
        g_controler->AddListener(results.get());
        g_controler->AddListener(&bus);
        MakeView();
    }
    void TearDown() override
    {
        g_controler->RemoveListener(&bus);
        g_controler->RemoveListener(results.get());
        // As the application does: the result view goes first, it reads the search's hits.
        results.reset();
        view.reset();
        categories.reset();
    }
    void MakeView()
    {
        view = std::make_unique<View>(&app, View::kViewId, 0, 0, 400, 700, 0, true, categories.get());
        view->Subclass(view.get());
        view->SetSize(400, 700);
    }
    void Restart()
    {
        view.reset();
        app.ReopenPrefs();
        MakeView();
    }
    void AddPicture(int id, int rating, const char* fileDate, const char* taken, int label = 0)
    {
        app.Sql("insert into files (id,medien_id,folder_id,filename,lastwritedatum) values (?,1,1,?,?)",
                {id, "/media/" + std::to_string(id) + ".jpg", std::string(fileDate)});
        app.Sql("insert into exifiptc (files_id,datum,rating,farblabel) values (?,?,?,?)",
                {id, std::string(taken), rating, label});
    }
    // Runs a criteria search from the search button and waits for the view to finish it.
    void Search()
    {
        results->HandleMessage(bus::kClearSearchResults, 0, 0, 0);
        Click(view->SearchButton());
        ASSERT_TRUE(WaitFor([&] { return view->Mode() == 0 && results->GetState() == SwitchableSuchergebnisView::State::kIdle && !Busy(); }));
    }
    bool Busy() { return bus.LastBusy() != 0; }
    std::set<int64_t> Shown()
    {
        std::set<int64_t> ids;
        results->WithList([&](CPictureList* list) {
            for (int i = 0; list && i < list->Count(); ++i)
                ids.insert(list->KeyAt(i));
        });
        return ids;
    }
    void SelectRelation(UChoiceBox* box, int index)
    {
        box->Select(index);
        view->HandleMessage(box->GetId(), UChoiceBox::kPicked, index, reinterpret_cast<BusWord>(box));
    }

    SearchApp app;
    Log bus;
    std::unique_ptr<CCategoryDatabase> categories;
    std::unique_ptr<SwitchableSuchergebnisView> results;
    std::unique_ptr<View> view;
};

}  // namespace

TEST_F(ImageSearchViewTest, FormStartsAsDesignedAndKeepsItsChoicesOverARestart)
{
    // The field rows start on the first eight columns; the last entry searches the file name.
    for (int row = 0; row < View::kRows; ++row)
        EXPECT_EQ(view->FieldChoice(row)->GetSelectedIndex(), row);
    EXPECT_STREQ(view->Field(21).column, "f.filename");
    EXPECT_STREQ(view->Field(9).column, "e.keywords");
    EXPECT_STREQ(view->Field(21).label, ui::LanguageText(52));
    EXPECT_EQ(view->WidthRelationBox()->GetSelectedIndex(), 1);
    EXPECT_EQ(view->HeightRelationBox()->GetSelectedIndex(), 1);
    EXPECT_EQ(view->RatingRelationBox()->GetSelectedIndex(), 0);
    EXPECT_TRUE(view->Star(0)->IsGreyed());
    EXPECT_TRUE(view->LabelButton(4)->IsGreyed());
    EXPECT_FALSE(view->FileDateBox()->IsChecked());
    int y = 0, m = 0, d = 0;
    ASSERT_TRUE(view->StartDatePicker()->GetDate(&y, &m, &d));
    EXPECT_GE(y, 2024);   // today

    view->FieldChoice(0)->Select(21);
    view->FieldChoice(7)->Select(3);
    view->NewestFirstButton()->SetToggleState(true);
    view->FileDateBox()->SetChecked(true);
    view->StartDatePicker()->SetDate(2013, 7, 6, 6);
    view->EndDatePicker()->SetDate(1969, 2, 30, 30);
    Restart();
    EXPECT_EQ(view->FieldChoice(0)->GetSelectedIndex(), 21);
    EXPECT_EQ(view->FieldChoice(7)->GetSelectedIndex(), 3);
    EXPECT_EQ(view->FieldChoice(3)->GetSelectedIndex(), 3);
    EXPECT_TRUE(view->NewestFirstButton()->IsChecked());
    EXPECT_TRUE(view->FileDateBox()->IsChecked());
    ASSERT_TRUE(view->StartDatePicker()->GetDate(&y, &m, &d));
    EXPECT_EQ(std::vector<int>({y, m, d}), std::vector<int>({2013, 7, 6}));
    // A stored year before 1970 comes back as 1970.
    ASSERT_TRUE(view->EndDatePicker()->GetDate(&y, &m, &d));
    EXPECT_EQ(y, 1970);

    // A stored selection outside the 22 fields is brought back into them.
    view.reset();
    app.prefs->SetInt("imagesearchcombosel.b", 99, 1);
    MakeView();
    EXPECT_EQ(view->FieldChoice(1)->GetSelectedIndex(), 21);
}

TEST_F(ImageSearchViewTest, MarkButtonsCalendarAndFileDateLabel)
{
    SelectRelation(view->RatingRelationBox(), 1);
    for (int k = 0; k < 5; ++k) {
        EXPECT_FALSE(view->Star(k)->IsGreyed());
        EXPECT_FALSE(view->Star(k)->IsChecked());
    }
    EXPECT_TRUE(view->LabelButton(0)->IsGreyed());   // the other group keeps its relation
    Click(view->Star(1));
    Click(view->Star(3));
    EXPECT_FALSE(view->Star(1)->IsChecked());
    EXPECT_TRUE(view->Star(3)->IsChecked());
    EXPECT_EQ(view->GetPressedMark("stern"), 4);
    EXPECT_EQ(view->GetPressedMark("farblabel"), 0);
    EXPECT_EQ(view->GetPressedMark("other"), 0);
    SelectRelation(view->RatingRelationBox(), 0);
    EXPECT_TRUE(view->Star(3)->IsGreyed());

    // The open calendar covers the search button (and, from the start date, the end date):
    // both are hidden and disabled until it closes.
    struct Case
    {
        int32_t picker;
        bool endDateCovered;
    } cases[] = {{View::kStartDate, true}, {View::kEndDate, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picker);
        view->HandleMessage(c.picker, UDatePicker::kOpened, 0, 0);
        EXPECT_FALSE(IsWindowVisible(view->SearchButton()->GetHwnd()));
        EXPECT_FALSE(view->SearchButton()->IsEnabled());
        EXPECT_EQ(!c.endDateCovered, IsWindowVisible(view->EndDatePicker()->GetHwnd()) != FALSE);
        EXPECT_EQ(!c.endDateCovered, view->EndDatePicker()->IsEnabled());
        view->HandleMessage(c.picker, UDatePicker::kClosed, 0, 0);
        EXPECT_TRUE(IsWindowVisible(view->SearchButton()->GetHwnd()));
        EXPECT_TRUE(view->SearchButton()->IsEnabled());
        EXPECT_TRUE(IsWindowVisible(view->EndDatePicker()->GetHwnd()));
        EXPECT_TRUE(view->EndDatePicker()->IsEnabled());
    }

    view->HandleMessage(View::kFileDateLabel, 0, 0, 0);
    EXPECT_TRUE(view->FileDateBox()->IsChecked());
    view->HandleMessage(View::kFileDateLabel, 0, 0, 0);
    EXPECT_FALSE(view->FileDateBox()->IsChecked());
}

TEST_F(ImageSearchViewTest, CriteriaFromTheFormReachTheResultGrid)
{
    AddPicture(1, 0, "2013-07-01 09:00:00", "2013:07:01 10:00:00");
    AddPicture(2, 1, "2013-07-06 09:00:00", "2013:07:01 10:00:00", 2);
    AddPicture(3, 2, "2013-07-01 09:00:00", "2013:07:06 10:00:00");
    AddPicture(4, 3, "2013-07-01 09:00:00", "2013:07:01 10:00:00");
    app.Sql("update exifiptc set keywords='sea' where files_id=1");
    app.Sql("update exifiptc set keywords='O''Neil' where files_id=4");

    struct Case
    {
        const char* what;
        std::function<void()> fill;
        std::set<int64_t> found;
    };
    auto reset = [&] {
        SelectRelation(view->RatingRelationBox(), 0);
        SelectRelation(view->LabelRelationBox(), 0);
        for (int k = 0; k < 5; ++k) {
            view->Star(k)->SetToggleState(false);
            view->LabelButton(k)->SetToggleState(false);
        }
        view->StartRelationBox()->Select(0);
        view->FileDateBox()->SetChecked(false);
        for (int row = 0; row < View::kRows; ++row)
            view->ValueField(row)->SetText(new CStringObject(""));
    };
    const Case cases[] = {
        {"exactly the third star",
         [&] {
             SelectRelation(view->RatingRelationBox(), 2);
             Click(view->Star(2));
         },
         {4}},
        {"at most the second star",
         [&] {
             SelectRelation(view->RatingRelationBox(), 1);
             Click(view->Star(1));
         },
         {2, 3}},
        {"a relation without a pressed star is no condition, the label is", 
         [&] {
             SelectRelation(view->RatingRelationBox(), 3);
             SelectRelation(view->LabelRelationBox(), 2);
             Click(view->LabelButton(1));
         },
         {2}},
        {"file date 2013-07-06 on or after",
         [&] {
             view->FileDateBox()->SetChecked(true);
             view->StartRelationBox()->Select(2);
             view->StartDatePicker()->SetDate(2013, 7, 6, 6);
         },
         {2}},
        {"recording date 2013:07:06 on or after",
         [&] {
             view->StartRelationBox()->Select(2);
             view->StartDatePicker()->SetDate(2013, 7, 6, 6);
         },
         {3}},
        {"keywords on the chosen row, apostrophe as itself",
         [&] {
             view->FieldChoice(2)->Select(9);
             view->ValueField(2)->SetText(new CStringObject("O'Neil"));
         },
         {4}},
        {"nothing given finds nothing", [] {}, {}},
    };
    for (const Case& c : cases) {
        reset();
        c.fill();
        Search();
        EXPECT_EQ(Shown(), c.found) << c.what;
        EXPECT_EQ(results->GetCount(), int(c.found.size())) << c.what;
    }
    // The empty result says so across the middle of the grid, and the title counts 0.
    bool text = false;
    for (int x = 0; x < 690 && !text; ++x)
        for (int yy = 200; yy < 300 && !text; ++yy)
            text = results->GetPicture().Pixel(x, yy) == COLORREF(0xDCDCDC);
    EXPECT_TRUE(text);
    EXPECT_TRUE(WaitFor([&] {
        return results->GetTitle() && std::string(results->GetTitle()->CStr()) ==
                                          std::string(ui::LanguageText(616)) + " 0";
    }));
    // The busy state went to the view selector around every search, and the name-value table
    // holds 0 again.
    EXPECT_FALSE(Busy());
    EXPECT_EQ(app.GetNameCounterTable()->GetNamedValue(new CStringObject(View::kBusyName)), 0);
}

TEST_F(ImageSearchViewTest, EnterInAFieldSearchesAndNegativeSizesBecomeZero)
{
    AddPicture(1, 0, "2013-07-01", "2013:07:01");
    app.Sql("update files set orig_breite=3000, orig_hoehe=2000");
    view->WidthField()->SetText(new CStringObject("-5"));
    view->HeightField()->SetText(new CStringObject("1000"));
    view->HeightRelationBox()->Select(2);
    results->HandleMessage(bus::kClearSearchResults, 0, 0, 0);
    // Enter hands a copy of the field's text over; the view deletes it.
    view->HandleMessage(View::kHeightField, 0, 0, reinterpret_cast<BusWord>(new CStringObject("1000")));
    ASSERT_TRUE(WaitFor([&] { return view->Mode() == 0 && results->GetCount() == 1; }));
    EXPECT_STREQ(view->WidthField()->GetText(), "0");
    // A null object (no text) starts nothing.
    EXPECT_TRUE(view->HandleMessage(View::kFirstValueField, 0, 0, 0));
    EXPECT_EQ(view->Mode(), 0);
}

TEST_F(ImageSearchViewTest, PatternSearchShowsLiveHitsCancelsAndReportsAMissingModel)
{
    int64_t trained = 0, untrained = 0;
    ASSERT_TRUE(categories->AddCategory("squares", &trained));
    ASSERT_TRUE(categories->AddCategory("untrained", &untrained));
    CascadeStageRecord model[1];
    CentreModel(model[0]);
    ASSERT_TRUE(categories->StoreModel(int32_t(trained), model, 1, 1));
    // Training's end refreshes the list and leaves the message to the others.
    EXPECT_FALSE(view->HandleMessage(bus::kCategoriesChanged, 0, 0, 0));
    ASSERT_EQ(view->CategoryBox()->GetItems()->Count(), 1);
    EXPECT_EQ(view->CategoryBox()->GetSelectedValue(), int32_t(trained));

    DbConnection conn{};
    CRowCollector collector(&conn);
    conn.collector = &collector;
    conn.beginOnOpen = 1;
    conn.commitOnClose = 1;
    ASSERT_EQ(0, app.catalogue->OpenConnection(&conn));
    const auto hit = visualsorttest::SquareThumbnail(true), plain = visualsorttest::SquareThumbnail(false);
    std::set<int64_t> squares;
    constexpr int kPictures = 600;
    for (int i = 0; i < kPictures; ++i) {
        bool changed = false, existed = false;
        const std::string name = "/media/p" + std::to_string(i) + ".jpg";
        const FileKey id = app.catalogue->AddFile(1, 1, new CStringObject(name.c_str()), 1, nullptr, &conn, &changed, &existed);
        const auto& jpeg = i % 3 == 0 ? hit : plain;
        app.catalogue->StoreThumbnail(id, &conn, jpeg.data(), int32_t(jpeg.size()), 40, 40, 0, 100);
        app.catalogue->Query("insert or ignore into exifiptc (files_id,rating) values (?,2)", {id}, &conn);
        if (i % 3 == 0)
            squares.insert(id);
    }
    app.catalogue->CloseConnection(&conn);

    // Cancel while nothing runs only raises the flag; the next search clears it.
    Click(view->CancelButton());
    EXPECT_EQ(view->Mode(), 0);
    // A whole search: every square arrives in the grid, live while the search runs.
    Click(view->PatternButton());
    EXPECT_TRUE(view->SearchButton()->IsGreyed());
    ASSERT_TRUE(WaitFor([&] { return view->Mode() == 2 || Shown().size() == squares.size(); }));
    ASSERT_TRUE(WaitFor([&] { return view->Mode() == 0 && results->GetState() == SwitchableSuchergebnisView::State::kIdle; }));
    EXPECT_EQ(Shown(), squares);
    EXPECT_FALSE(results->IsBusy());
    EXPECT_FALSE(view->SearchButton()->IsGreyed());
    ASSERT_NE(view->CurrentHits(), nullptr);
    EXPECT_EQ(view->CurrentHits()->Consumed(), int32_t(squares.size()));
    // The small strip was offered a copy of the result.
    EXPECT_TRUE(WaitFor([&] { return bus.StripLists() > 0; }));

    // Cancelled right after it started: it stops at its next picture, the grid keeps what came.
    Click(view->PatternButton());
    ASSERT_TRUE(WaitFor([&] { return view->Mode() == 2; }));
    Click(view->CancelButton());
    ASSERT_TRUE(WaitFor([&] { return view->Mode() == 0 && results->GetState() == SwitchableSuchergebnisView::State::kIdle; }));
    EXPECT_LT(Shown().size(), squares.size());
    EXPECT_EQ(results->GetCount(), int(Shown().size()));

    // A category without a model ends at once with an alert, and the grid is not left busy.
    view->CategoryBox()->SetItems([&] {
        auto* items = new CObjectList();
        items->Add(new CStringObject("untrained"), int32_t(untrained), 0);
        return items;
    }());
    view->CategoryBox()->Select(0);
    Click(view->PatternButton());
    ASSERT_TRUE(WaitFor([&] {
        const auto alerts = bus.Alerts();
        return !alerts.empty() && alerts.back() == ui::LanguageText(276);
    }));
    ASSERT_TRUE(WaitFor([&] { return view->Mode() == 0 && results->GetState() == SwitchableSuchergebnisView::State::kIdle; }));
    EXPECT_EQ(results->GetCount(), 0);
    EXPECT_FALSE(results->IsBusy());
}

// The strip holds a criteria search's hits by their keys, in the results' order: with the result
// list cleared and the search's records gone, a double click and a command on the strip still
// reach the hits' own pictures, read from the catalogue.
TEST_F(ImageSearchViewTest, TheStripHoldsTheHitsByKeyAndOpensThemAfterTheResultsAreGone)
{
    for (int id = 1; id <= 6; ++id)
        AddPicture(id, id == 2 || id == 3 || id == 5 ? 4 : 1, "2014-01-01", "2014:01:01 10:00:00");
    FolderContentSmallView strip(&app, 30020, 0, 0, 400, 100, 0, true);
    strip.SetSize(400, 100);
    bus.takeStripLists = false;
    g_controler->AddListener(&strip);

    SelectRelation(view->RatingRelationBox(), 2);   // exactly four stars
    Click(view->Star(3));
    Search();
    std::vector<std::string> resultNames;
    results->WithList([&](CPictureList* list) {
        for (int i = 0; list && i < list->Count(); ++i)
            resultNames.push_back("/media/" + std::to_string(list->KeyAt(i)) + ".jpg");
    });
    ASSERT_EQ(3u, resultNames.size());
    ASSERT_TRUE(WaitFor([&] { return strip.GetImageCount() == 3 && strip.IsIdle(); }));
    results->HandleMessage(bus::kClearSearchResults, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return results->GetCount() == 0 && results->GetState() == SwitchableSuchergebnisView::State::kIdle; }));

    std::vector<std::string> stripNames;
    for (int i = 0; i < 3; ++i)
        stripNames.push_back(strip.GetRecord(i) ? strip.GetRecord(i)->filename : "");
    EXPECT_EQ(resultNames, stripNames);

    auto cell = [](int index, int y) { return MAKELPARAM(1 + index * FolderContentSmallView::kCell + 45, y); };
    strip.OnLButtonDblClk(0, cell(1, 10));
    ASSERT_TRUE(WaitFor([&] { return !bus.Opened().empty() && strip.IsIdle(); }));
    EXPECT_EQ((std::vector<std::string>{resultNames[1]}), bus.Opened());

    strip.OnLButtonDown(0, cell(0, 40));
    ASSERT_TRUE(WaitFor([&] { return strip.IsIdle(); }));
    strip.OnLButtonDown(MK_CONTROL, cell(2, 40));
    ASSERT_TRUE(WaitFor([&] { return strip.IsIdle(); }));
    strip.RunMenuItem(1408);   // the metadata dialog takes the marked pictures
    ASSERT_TRUE(WaitFor([&] { return !bus.Commanded().empty(); }));
    EXPECT_EQ((std::vector<std::string>{resultNames[0], resultNames[2]}), bus.Commanded());
    g_controler->RemoveListener(&strip);
}
