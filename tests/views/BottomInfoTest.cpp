// The bottom information strip: stars and colour labels of the marked pictures are written in
// one transaction (a failure keeps the old value on screen and says so), the shown values come
// from the selection, and the sort choices and direction switches set the sort selectors.
#include "views/browse/preview/CBottomInfoView.h"
#include "core/BusCodes.h"
#include "views/browse/grid/CPictureList.h"
#include "views/browse/grid/FolderContentView.h"
#include "views/browse/preview/CMarkedSummary.h"

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "platform/Window.h"
#include "ui/CNotification.h"
#include "ui/UChoiceBox.h"
#include "ui/UImageButton.h"
#include "ui/UiTestEnv.h"
#include "views/support/ViewsTestApp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using viewstest::Recorder;
using viewstest::TestApp;
using viewstest::WaitFor;

// One record of a selection. rating runs from 0 to 5 and label counts from 1, with 0 for none in
// both. The buttons count from 0, so rating 3 is star button 2 and label 4 is colour button 3.
struct Pick {
    int64_t key;
    int marked;
    int rating;
    int label;
};

// bus listens on the controller, while grid stands in as the sender of each selection and gets the
// refresh after a write. Neither is cleared between steps, so the counts that the tests check are
// running totals.
class BottomInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        strip = std::make_unique<CBottomInfoView>(&app, app.mainWindow, 30210, 0, 0, 900, 67, 0, true);
        strip->ShowTitleBarWithSwitch(true);
        g_controler->AddListener(&bus);
    }
    void TearDown() override
    {
        // The controller still refers to bus, which is a member of the fixture, so it has to be
        // taken off the list before the fixture goes.
        g_controler->RemoveListener(&bus);
        strip.reset();
    }
    // A selection as the grid hands it over: a notification for the grid (145) with a copy
    // of the records.
    void Select(const std::vector<Pick>& picks, int32_t listTag)
    {
        auto* list = new CPtrList(true, new CImageRecordDeleter());
        for (const Pick& p : picks) {
            auto* r = new CImageRecord();
            r->sourceKind = listTag;
            (listTag ? r->folderId : r->fileId) = p.key;
            r->marked = p.marked;
            r->rating = p.rating;
            r->colorLabel = p.label;
            list->Add(r);
        }
        auto* n = new CNotification(&grid);
        // Refreshes() counts kGridsReloadPreviews at the grid, so the tests that expect a refresh
        // after Select need this number to be that code.
        n->SetMessageId(145);
        n->SetValues(listTag, 0);
        n->SetPayload(list);
        // The pointer travels as a plain bus word. The test doesn't touch the notification or its
        // list again after this call.
        strip->HandleMessage(bus::kBottomInfoSelection, listTag, 0, reinterpret_cast<BusWord>(n));
        // The strip works on after HandleMessage returns, so the shown values may be read only
        // once it is idle. A failed assertion here leaves just this helper, not the calling test.
        ASSERT_TRUE(WaitFor([&] { return strip->IsIdle(); }));
    }
    void Click(UImageButton* button)
    {
        uitest::Click(button->GetHwnd());
        // The catalogue and the buttons are checked right after a click, so the write has to be
        // over first.
        ASSERT_TRUE(WaitFor([&] { return strip->IsIdle(); }));
    }
    int64_t Column(const std::string& sql, int64_t key)
    {
        DbConnection c{};
        CRowCollector collector(&c);
        c.collector = &collector;
        // -1 is neither a rating nor a label, so a query that sets nothing can't be mistaken for a
        // stored 0.
        int64_t value = -1;
        app.catalogue->OpenConnection(&c);
        app.catalogue->QueryInt64(&c, sql, &value, {key});
        app.catalogue->CloseConnection(&c);
        return value;
    }
    int64_t Rating(int64_t file) { return Column("select rating from exifiptc where files_id=?", file); }
    int64_t Label(int64_t file) { return Column("select farblabel from exifiptc where files_id=?", file); }
    std::vector<bool> Stars()
    {
        // Goes from the first star to the last, so rating 3 reads true, true, true, false, false.
        std::vector<bool> lit;
        for (int i = 0; i < 5; ++i) lit.push_back(strip->GetStarButton(i)->IsChecked());
        return lit;
    }
    int Refreshes()
    {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (int32_t code : grid.Codes()) n += code == bus::kGridsReloadPreviews;
        return n;
    }
    std::vector<int32_t> BusCodes(int32_t code)
    {
        std::vector<int32_t> codes;
        for (int32_t c : bus.Codes())
            if (c == code) codes.push_back(c);
        return codes;
    }

    // Members are destroyed in reverse order, so app outlives the recorders and the strip that was
    // built on it.
    TestApp app;
    Recorder bus, grid;
    std::unique_ptr<CBottomInfoView> strip;
};

TEST_F(BottomInfoTest, StarsSetTheRatingOfTheMarkedPicturesAndASecondClickClearsIt)
{
    const int64_t a = app.AddImage(1, "a.jpg", "", ""), b = app.AddImage(1, "b.jpg", "", ""),
                  c = app.AddImage(1, "c.jpg", "", "");
    // c is in the list but not marked, so its rating has to stay 0 when the star is clicked.
    Select({{a, 1, 0, 0}, {b, 1, 0, 0}, {c, 0, 0, 0}}, 0);
    Click(strip->GetStarButton(2));
    EXPECT_EQ(Stars(), (std::vector<bool>{true, true, true, false, false}));
    EXPECT_EQ((std::vector<int64_t>{Rating(a), Rating(b), Rating(c)}), (std::vector<int64_t>{3, 3, 0}));
    EXPECT_EQ(Refreshes(), 1);   // the grid is told to refresh its cells

    // The rating is 3 by now and this button stands for 3 again, so the click writes 0 instead of
    // the same value.
    Click(strip->GetStarButton(2));
    EXPECT_EQ(Stars(), (std::vector<bool>(5, false)));
    EXPECT_EQ((std::vector<int64_t>{Rating(a), Rating(b)}), (std::vector<int64_t>{0, 0}));
    EXPECT_EQ(Refreshes(), 2);
}

TEST_F(BottomInfoTest, TheGridsKeysShowTheirValuesAndAStarIsWrittenToEveryKey)
{
    // The library grid hands over keys with the values to show, and the strip as second receiver.
    std::vector<int64_t> files;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) files.push_back(app.AddImage(1, name, "", ""));
    Recorder smallStrip;
    // The summary names three of the four files by key and carries no records. files[1] is left
    // out to show that the write stops at the keys.
    auto* summary = new CMarkedSummary(CMarkedKeys(0, {files[0], files[2], files[3]}));
    summary->rating = 2;
    summary->colorLabel = 4;
    auto* n = new CNotification(&grid);
    n->SetMessageId(bus::kGridsReloadPreviews);
    // A second receiver gets its own code after the write, beside the message id meant for the
    // grid.
    n->SetSecondReceiver(&smallStrip, bus::kGridsReloadFolder);
    n->SetValues(0, 0);
    n->SetPayload(summary);
    strip->HandleMessage(bus::kBottomInfoSelection, 0, 0, reinterpret_cast<BusWord>(n));
    ASSERT_TRUE(WaitFor([&] { return strip->IsIdle(); }));
    // Rating 2 from the summary lights two stars. Label 4 checks colour button 3. The rows in the
    // catalogue aren't changed before the click, so these values can come only from the summary.
    EXPECT_EQ(Stars(), (std::vector<bool>{true, true, false, false, false}));
    EXPECT_TRUE(strip->GetColourButton(3)->IsChecked());

    Click(strip->GetStarButton(4));
    EXPECT_EQ(Stars(), (std::vector<bool>(5, true)));
    EXPECT_EQ((std::vector<int64_t>{Rating(files[0]), Rating(files[1]), Rating(files[2]), Rating(files[3])}),
              (std::vector<int64_t>{5, 0, 5, 5}));
    EXPECT_EQ(Refreshes(), 1);
    // The whole list is compared, so the second receiver must have heard nothing on the selection
    // and exactly one message after the write.
    EXPECT_EQ(smallStrip.Codes(), (std::vector<int32_t>{bus::kGridsReloadFolder}));
}

TEST_F(BottomInfoTest, ColourLabelsAreSetAndClearedPerTableOfTheList)
{
    const int64_t file = app.AddImage(1, "a.jpg", "", "");
    // The label is written to a row with this key, so the row has to exist before the second case
    // selects 77.
    app.Sql("insert into vfolderexifiptc (vfolderdata_id) values (77)");
    struct Case {
        int32_t listTag;
        int64_t key;
        std::string sql;
    };
    // The list tag decides the table: 0 writes to exifiptc by files_id, 1 to vfolderexifiptc by
    // vfolderdata_id. Both cases go through the same strip.
    for (const Case& k : {Case{0, file, "select farblabel from exifiptc where files_id=?"},
                          Case{1, 77, "select farblabel from vfolderexifiptc where vfolderdata_id=?"}}) {
        Select({{k.key, 1, 0, 0}}, k.listTag);
        Click(strip->GetColourButton(3));
        // Button 3 stores 4, because 0 is kept for no label. GetColourIndex gives the button's
        // index again, or -1 when there is none.
        EXPECT_EQ(Column(k.sql, k.key), 4) << k.listTag;
        EXPECT_EQ(strip->GetColourIndex(), 3);
        Click(strip->GetColourButton(3));   // the label already set clears it
        EXPECT_EQ(Column(k.sql, k.key), 0) << k.listTag;
        EXPECT_EQ(strip->GetColourIndex(), -1);
    }
    EXPECT_EQ(Label(file), 0);
}

TEST_F(BottomInfoTest, AFailedWriteKeepsEveryOldValueAndSaysSo)
{
    const int64_t a = app.AddImage(1, "a.jpg", "", ""), b = app.AddImage(1, "b.jpg", "", "");
    app.Sql("update exifiptc set rating=2");
    // The second picture's row refuses the change: the first one's must be rolled back too.
    app.Sql("create trigger refuse before update of rating on exifiptc when old.files_id=" + std::to_string(b) +
            " begin select raise(abort,'refused'); end");
    // Both records are marked with the rating they have in the catalogue, so the strip has a value
    // of 2 to fall back on.
    Select({{a, 1, 2, 0}, {b, 1, 2, 0}}, 0);
    EXPECT_EQ(Stars(), (std::vector<bool>{true, true, false, false, false}));
    // Without the trigger this click would store 5 in both rows and light all the stars.
    Click(strip->GetStarButton(4));
    EXPECT_EQ((std::vector<int64_t>{Rating(a), Rating(b)}), (std::vector<int64_t>{2, 2}));
    EXPECT_EQ(Stars(), (std::vector<bool>{true, true, false, false, false}));
    EXPECT_EQ(strip->GetStarIndex(), 1);
    // The message about the failure arrives through the controller's queue, which moves only when
    // it is dispatched, so the wait empties it on each try. One failed write must give one message
    // 64, although two pictures were marked.
    ASSERT_TRUE(WaitFor([&] {
        while (g_controler->HasPending()) g_controler->DispatchOne();
        return BusCodes(64).size() == 1;
    }));
}

TEST_F(BottomInfoTest, TheSelectionDecidesWhatIsShownAndWhetherTheGroupsWork)
{
    struct Case {
        std::vector<Pick> picks;
        int star, colour;
        bool enabled;
    };
    // Index is value minus 1. In the first case the ratings are 0, 4, 1 and the labels 0, 2, 5, so
    // the first non-zero ones, 4 and 2, give star 3 and colour 1.
    const Case cases[] = {
        {{{1, 1, 0, 0}, {2, 1, 4, 2}, {3, 1, 1, 5}}, 3, 1, true},   // the first rated, the first labelled
        {{{1, 1, 0, 0}}, -1, -1, true},
        {{{1, 0, 5, 5}}, 4, 4, false},   // nothing marked: shown but greyed
    };
    // One strip goes through all the cases, so each selection must also wipe what the one before
    // it showed: the second has to bring star 3 back to -1.
    for (const Case& c : cases) {
        Select(c.picks, 0);
        EXPECT_EQ(strip->GetStarIndex(), c.star);
        EXPECT_EQ(strip->GetColourIndex(), c.colour);
        // The first button of each group stands for its whole group.
        EXPECT_EQ(!strip->GetStarButton(0)->IsGreyed() && !strip->GetColourButton(0)->IsGreyed(), c.enabled);
    }
    strip->HandleMessage(bus::kBottomInfoCleared, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return strip->IsIdle(); }));
    EXPECT_EQ(strip->GetStarIndex(), -1);
    EXPECT_TRUE(strip->GetStarButton(0)->IsGreyed());
}

TEST_F(BottomInfoTest, SortChoicesKeepTheDirectionAndSwitchesOfAnUnsortedSelectorStayQuiet)
{
    // A sort selector holds the chosen field and the direction in one number, with kDescending as
    // a flag on top of the field.
    app.sortFirst.Set(2 | CBottomInfoView::kDescending);
    // The choice is the third argument. It replaces field 2 by 5 and must leave the flag set.
    strip->HandleMessage(CBottomInfoView::kFirstSortChoiceId, 1, 5, 0);
    EXPECT_EQ(app.sortFirst.Get(), 5 | CBottomInfoView::kDescending);
    EXPECT_EQ(BusCodes(256).size(), 1u);

    // Value 0 takes the descending flag away and leaves field 5, and the change is announced with
    // another 256.
    strip->HandleMessage(CBottomInfoView::kFirstDirectionId, 0, 0, 0);
    EXPECT_EQ(app.sortFirst.Get(), 5);
    EXPECT_EQ(BusCodes(256).size(), 2u);

    // Field 0 means unsorted. The switch still stores the direction for later, but the order of
    // the pictures doesn't change, so no third 256 may follow.
    app.sortSecond.Set(0);
    strip->HandleMessage(CBottomInfoView::kFirstDirectionId + 1, 1, 0, 0);
    EXPECT_EQ(app.sortSecond.Get(), CBottomInfoView::kDescending);
    EXPECT_EQ(BusCodes(256).size(), 2u);
}

// The whole road: a click in the grid marks a picture, the strip gets the selection, a colour
// click stores the label and the grid shows it on its cell.
TEST(BottomInfoWithGrid, TheLabelIsStoredAndShownInTheGrid)
{
    TestApp app;
    Recorder keywords, entry, bus;   // the bus takes the clicked image's messages (131, 154)
    g_controler->AddListener(&bus);
    const int64_t a = app.AddImage(1, "a.jpg", "", ""), b = app.AddImage(1, "b.jpg", "", "");
    auto grid = std::make_unique<FolderContentView>(&app, FolderContentView::kViewId, 0, 0, 700, 500, 0, true);
    grid->Subclass(grid.get());
    grid->SetSize(700, 500);
    grid->SetKeywordDataAdapter(&keywords);
    grid->SetKeywordEntryView(&entry);
    auto strip = std::make_unique<CBottomInfoView>(&app, app.mainWindow, 30210, 0, 0, 900, 67, 0, true);
    grid->SetBottomInfoView(strip.get());

    auto* list = new CPtrList(true, new CImageRecordDeleter());
    for (int64_t id : {a, b}) {
        auto* r = new CImageRecord();
        r->fileId = id;
        r->folderId = 1;
        list->Add(r);
    }
    grid->HandleMessage(bus::kGridClear, 0, 0, 0);
    grid->HandleMessage(bus::kGridInstall, 0, 0, reinterpret_cast<BusWord>(new CPictureList(*list)));
    // The grid gets the CPictureList. The test deletes just the plain list it was built from.
    delete list;
    // The cell rectangles are read next, so the grid has to have finished its layout.
    ASSERT_TRUE(WaitFor([&] { return grid->GetImageCount() == 2 && grid->IsIdle(); }));
    LPARAM point = 0;
    grid->WithList([&](CPictureList* l) {
        auto* r = l->At(1);
        // The middle of the second cell, so the click marks b and a stays as the control.
        point = MAKELPARAM((r->cellLeft + r->cellRight) / 2, (r->cellTop + r->cellBottom) / 2);
    });
    SendMessageA(grid->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, point);
    // The strip is greyed until a marked picture reaches it, so ungreyed stars show that the
    // grid's selection has arrived.
    ASSERT_TRUE(WaitFor([&] { return !strip->GetStarButton(0)->IsGreyed() && strip->IsIdle(); }));

    uitest::Click(strip->GetColourButton(1)->GetHwnd());
    ASSERT_TRUE(WaitFor([&] { return strip->IsIdle(); }));
    DbConnection c{};
    CRowCollector collector(&c);
    c.collector = &collector;
    int64_t stored = -1, other = -1;
    app.catalogue->OpenConnection(&c);
    app.catalogue->QueryInt64(&c, "select farblabel from exifiptc where files_id=?", &stored, {b});
    app.catalogue->QueryInt64(&c, "select farblabel from exifiptc where files_id=?", &other, {a});
    app.catalogue->CloseConnection(&c);
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(other, 0);
    int32_t shown = -1;
    // The refresh for the grid may still be queued, so the wait dispatches messages until the
    // cell's record carries label 2.
    ASSERT_TRUE(WaitFor([&] {
        while (g_controler->HasPending()) g_controler->DispatchOne();
        grid->WithList([&](CPictureList* l) { shown = l->At(1)->colorLabel; });
        return shown == 2 && grid->IsIdle();
    })) << shown;
    // The views go while app and bus still exist, and bus leaves the controller before it goes out
    // of scope.
    strip.reset();
    grid.reset();
    g_controler->RemoveListener(&bus);
}

}  // namespace

namespace {

TEST_F(BottomInfoTest, StarColourAndSwitchButtonsShowOnlyTheirPictures)
{
    // A caption would be drawn across the colour of the label buttons.
    std::vector<UImageButton*> buttons{strip->GetTitleSwitch(), strip->GetDirectionSwitch(0),
                                       strip->GetDirectionSwitch(1)};
    // With the title switch and the two direction switches this makes 13 buttons.
    for (int32_t i = 0; i < 5; ++i) {
        buttons.push_back(strip->GetStarButton(i));
        buttons.push_back(strip->GetColourButton(i));
    }
    for (UImageButton* button : buttons) {
        ASSERT_NE(nullptr, button);
        EXPECT_STREQ("", button->GetText());
    }
}

}  // namespace

namespace {

TEST_F(BottomInfoTest, ASortGroupThatWouldCoverTheColoursIsLeftOutOfANarrowStrip)
{
    struct Case {
        int width;
        bool first, second;
    };
    // As the strip narrows the first group goes before the second: at 600 only the second is left,
    // at 400 neither. Each direction switch stands for its sort group.
    for (const Case& c : {Case{900, true, true}, Case{600, false, true}, Case{400, false, false}}) {
        strip->SetSize(c.width, 67);
        EXPECT_EQ(c.first, strip->GetDirectionSwitch(0)->IsShown()) << c.width;
        EXPECT_EQ(c.second, strip->GetDirectionSwitch(1)->IsShown()) << c.width;
    }
}

}  // namespace
