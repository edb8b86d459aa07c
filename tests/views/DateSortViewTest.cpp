// The list of shooting days: how a day is shown, the refill from the catalogue (days without
// a date left out), the messages and the lazy count of a click, and a comment stored as typed.
#include "core/BusCodes.h"
#include "views/organise/dates/CDateSortListAdapter.h"
#include "views/organise/dates/USwitchableDatumSortView.h"

#include "catalogue/DateSortDay.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CLanguageStore.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "ui/RenameRequest.h"
#include "ui/UControlHelpers.h"
#include "ui/UListView.h"
#include "views/support/ViewsTestApp.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using viewstest::TestApp;
using viewstest::WaitFor;

namespace {

// The buffer starts as "unchanged", so a cell the adapter did not write can be told from one it
// wrote as a blank; the row past the end in the adapter test relies on this.
std::string Cell(CListViewAdapter* adapter, int row, int column)
{
    char buffer[1024] = "unchanged";
    adapter->GetCellText(buffer, row, column);
    return buffer;
}

class DayApp : public TestApp
{
public:
    // AddImage makes the catalogue rows, then the date is overwritten through the returned id, so
    // a test chooses the shooting day itself. Pictures added after a refill need another refill
    // before the list can show them.
    void AddPicture(const std::string& name, const std::string& datum)
    {
        const int64_t id = AddImage(1, "/media/f1/" + name, "cam", "");
        Sql("update exifiptc set datum=? where files_id=?", {datum, id});
    }
    // Reads one number straight from the catalogue, past the view, so a test can compare what was
    // stored with what the list shows.
    int64_t Scalar(const std::string& sql)
    {
        DbConnection conn{};
        CRowCollector collector(&conn);
        conn.collector = &collector;
        catalogue->OpenConnection(&conn);
        int64_t value = -1;
        catalogue->QueryInt64(&conn, sql, &value);
        catalogue->CloseConnection(&conn);
        return value;
    }
};

// The codes sent on the bus, with the day of 254 and the index of 280 read on delivery.
class BusLog : public CRootObject
{
public:
    // The log is on the bus exactly as long as the object lives, so the scope of a variable
    // decides which messages it records.
    BusLog() { g_controler->AddListener(this); }
    ~BusLog() override { g_controler->RemoveListener(this); }
    // Answers true just for a day it has taken over and freed; codes that are merely noted answer
    // false.
    bool HandleMessage(int32_t code, BusWord value, BusWord, BusWord extra) override
    {
        // Codes outside 150 to 300 are not recorded, so other bus traffic cannot upset a test that
        // compares the whole list.
        if (code < 150 || code > 300) return false;
        codes.push_back(code);
        if (code == bus::kSelectInTimeline) timelineIndex = static_cast<int32_t>(value);
        if (code == bus::kDayChosen && extra) {
            auto* day = reinterpret_cast<DateSortDay*>(extra);
            // The day is copied before the delete, so a test can still read it once the message is
            // gone.
            sentDay = *day;
            delete day;   // the receiver owns the copy
            return true;
        }
        return false;
    }
    std::vector<int32_t> codes;
    int32_t timelineIndex = -1;
    DateSortDay sentDay{};
};

struct Fixture {
    // By the end of the constructor the first refill has finished, so a test may read rows and
    // caption at once. Pictures must therefore be in the catalogue before the fixture is made.
    explicit Fixture(DayApp& app)
        : view(new USwitchableDatumSortView(&app, USwitchableDatumSortView::kViewId, 0, 0, 300, 400, 0, true))
    {
        view->CreateTitleControls(true);
        // The view joins the bus before the refill starts, so messages sent while it runs can
        // reach the view.
        g_controler->AddListener(view);
        view->StartRefill();
        Settle();
    }
    ~Fixture()
    {
        // Off the bus first, then deleted: otherwise the controller would keep a pointer to a
        // freed view.
        g_controler->RemoveListener(view);
        delete view;
    }
    // Waits for both signs, the refill flag cleared and the list enabled again. A failed ASSERT
    // leaves just this function, so the calling test goes on after a timeout, already marked as
    // failed.
    void Settle()
    {
        ASSERT_TRUE(WaitFor([&] { return !view->IsRefilling() && view->GetList()->IsEnabled(); }));
    }
    CListViewAdapter* Adapter() { return view->GetList()->GetAdapter(); }
    // Hands out the adapter's own row, not a copy; the same pointer serves as the payload of a
    // simulated click.
    DateSortDay* Row(int i) { return static_cast<DateSortDay*>(Adapter()->GetRow(i)); }
    std::string Title() { return view->GetTitle() ? view->GetTitle()->CStr() : ""; }
    USwitchableDatumSortView* view;
};

// Uses the plural word, so it fits none or several days: 2 gives "Dates (2 days)" in English. One
// day needs the literal captions of the singular test.
std::string TitleWith(int days)
{
    return std::string(ui::LanguageText(1114)) + " (" + std::to_string(days) + " " + ui::LanguageText(1118) + ")";
}

}  // namespace

TEST(DateSortListAdapter, ShowsDayMonthYearCountAndComment)
{
    TestApp app;
    auto* rows = new CPtrList(true);
    // The third to fifth values are day, month and year, the seventh is the count, as the expected
    // cells show. In the second day the count is -1, not yet counted, and the comment is empty;
    // both cells then hold a single blank instead of "-1" or an empty text.
    auto* counted = new DateSortDay{7, 0, 5, 3, 2013, 0, 12, "Mum's birthday"};
    auto* uncounted = new DateSortDay{-1, 1, 24, 12, 2021, 1, -1, ""};
    rows->Add(counted);
    rows->Add(uncounted);
    CDateSortListAdapter adapter(rows);
    const char* expected[2][5] = {{"5", "3", "2013", "12", "Mum's birthday"}, {"24", "12", "2021", " ", " "}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(Cell(&adapter, r, c), expected[r][c]) << r << "," << c;
    // Row 2 is one past the last; the adapter has to leave the buffer alone rather than read
    // beyond its rows.
    EXPECT_EQ(Cell(&adapter, 2, 0), "unchanged");
    EXPECT_EQ(adapter.GetColumnCount(), 5);
    EXPECT_EQ(adapter.GetRowTextColor(counted), CDateSortListAdapter::kCatalogueDayColor);
    EXPECT_EQ(adapter.GetRowTextColor(uncounted), COLORREF(0xDCDCDC));
    EXPECT_EQ(adapter.GetRowFillColor(counted), COLORREF(0x292929));
}

TEST(DateSortView, EmptyCatalogueShowsNoDays)
{
    DayApp app;
    Fixture f(app);
    EXPECT_EQ(f.Adapter()->GetRowCount(), 0);
    EXPECT_EQ(f.Title(), TitleWith(0));
}

// One day is named in the singular, in both languages; none and several in the plural.
TEST(DateSortView, CaptionNamesOneDayInTheSingular)
{
    // The captions are literals and not built by TitleWith, which knows just the plural; this also
    // ties the test to the wording of both languages.
    const struct {
        int days;
        const char* english;
        const char* german;
    } cases[] = {{0, "Dates (0 days)", "Daten (0 Tage)"},
                 {1, "Dates (1 day)", "Daten (1 Tag)"},
                 {2, "Dates (2 days)", "Daten (2 Tage)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        DayApp app;
        // Each pass makes a separate day: d = 0 gives 2019:07:01, d = 1 gives 2019:07:02. The
        // fixed "0" before the digit holds up to nine days.
        for (int d = 0; d < c.days; ++d)
            app.AddPicture("p" + std::to_string(d) + ".jpg", "2019:07:0" + std::to_string(d + 1) + " 10:00:00");
        Fixture f(app);
        EXPECT_EQ(f.Title(), c.english);
        // The language changes first and the refill follows, so the caption is built with the new
        // texts. The wait is on the caption itself, not on the end of the refill.
        EXPECT_TRUE(g_languageStore->SelectLanguageByKey("de"));
        f.view->StartRefill();
        EXPECT_TRUE(WaitFor([&] { return f.Title() == c.german; })) << f.Title();
        // The language store is global; without this the next case would start in German and miss
        // its English caption.
        g_languageStore->SelectLanguageByKey("en");
    }
}

TEST(DateSortView, ClickCountsTheDayOnceAndSendsItAsTheSource)
{
    DayApp app;
    // Four pictures make two days: a and b share 2019:07:01, c is alone on 2020:01:15, and d with
    // its zero date belongs to no day. Row 0 is thus 2019 and row 1 is 2020.
    app.AddPicture("a.jpg", "2019:07:01 10:00:00");
    app.AddPicture("b.jpg", "2019:07:01 18:30:00");
    app.AddPicture("c.jpg", "2020:01:15 09:00:00");
    app.AddPicture("d.jpg", "0000:00:00 00:00:00");
    Fixture f(app);
    ASSERT_EQ(f.Adapter()->GetRowCount(), 2);
    EXPECT_EQ(f.Title(), TitleWith(2));
    DateSortDay* first = f.Row(0);
    EXPECT_EQ(first->year, 2019);
    // The refill leaves the count at -1; counting waits for the click.
    EXPECT_EQ(first->imageCount, -1);
    EXPECT_EQ(f.Row(1)->index, 1);

    {
        // The inner scope takes this log off the bus before the second one joins, so the two
        // clicks are recorded apart.
        BusLog log;
        // The click is played by calling the handler with the list's id and the row. The checks
        // follow without a wait, so counting, storing and sending must be done when the call
        // returns.
        f.view->HandleMessage(USwitchableDatumSortView::kListId, UListView::kRowClicked, 0,
                              reinterpret_cast<BusWord>(f.Row(1)));
        // The whole sequence is compared, so a missing, additional or reordered code between 150
        // and 300 fails. The day itself comes last, with 254.
        EXPECT_EQ(log.codes, (std::vector<int32_t>{176, 177, 258, 279, 154, 280, 254}));
        EXPECT_EQ(log.timelineIndex, 1);
        EXPECT_EQ(log.sentDay.year, 2020);
        EXPECT_EQ(log.sentDay.imageCount, 1);   // counted before it was sent
    }
    // The count lands in two places, the cache table and the row in memory. The row also gets the
    // id of its cache entry, which was -1 before and which a comment needs later.
    EXPECT_EQ(app.Scalar("select numimages from datumsort_numimages where datum='2020:01:15'"), 1);
    EXPECT_EQ(Cell(f.Adapter(), 1, 3), "1");
    EXPECT_NE(f.Row(1)->cacheRowId, -1);

    // A known count is not counted again: a changed cache row stays as it is.
    app.Sql("update datumsort_numimages set numimages=5 where datum='2020:01:15'");
    BusLog again;
    f.view->HandleMessage(USwitchableDatumSortView::kListId, UListView::kRowClicked, 0,
                          reinterpret_cast<BusWord>(f.Row(1)));
    // The table now says 5 but the sent day still says 1, and the table keeps its 5: the second
    // click neither reads the cache nor writes to it.
    EXPECT_EQ(again.sentDay.imageCount, 1);
    EXPECT_EQ(app.Scalar("select numimages from datumsort_numimages where datum='2020:01:15'"), 5);
}

TEST(DateSortView, CommentIsStoredAsTypedAndShownAfterTheRefill)
{
    DayApp app;
    app.AddPicture("a.jpg", "2019:07:01 10:00:00");
    Fixture f(app);
    {
        BusLog log;   // takes the sent day
        // The click comes first because it gives the day its cache row; the reply below names the
        // day by that row's id.
        f.view->HandleMessage(USwitchableDatumSortView::kListId, UListView::kRowClicked, 0,
                              reinterpret_cast<BusWord>(f.Row(0)));
    }
    const int64_t rowId = f.Row(0)->cacheRowId;
    ASSERT_NE(rowId, -1);
    // The quotes and the semicolon would end or split a statement if the text were pasted into it.
    // Finding the text again letter by letter, and the files table still there, shows it is stored
    // as plain characters.
    const std::string typed = "Tom's \"big\" day; drop table files;--";
    // The unchanged reply goes first: after the changed one the comment would already be stored,
    // and a wrongly saved "unchanged" text could not be noticed.
    for (const bool changed : {false, true}) {
        // The request lives on the stack of this pass, and the view gets just its address, so the
        // view must not use it after the pass has ended.
        RenameRequest request{};
        std::strcpy(request.name, typed.c_str());
        request.changed = changed ? 1 : 0;
        request.requesterValues[0] = static_cast<int32_t>(rowId);
        f.view->HandleMessage(bus::kDayCommentReply, USwitchableDatumSortView::kCommentReplyValue, 0,
                              reinterpret_cast<BusWord>(&request));
        f.Settle();
        // A day without a comment shows a single blank, not an empty cell.
        EXPECT_EQ(Cell(f.Adapter(), 0, 4), changed ? typed : " ");
    }
    EXPECT_EQ(app.Scalar("select count(*) from files"), 1);
    // A day-count change (223) refills the list: a new day appears.
    app.AddPicture("b.jpg", "2021:02:03 10:00:00");
    f.view->HandleMessage(bus::kDayCountsChanged, 0, 0, 0);
    f.Settle();
    EXPECT_EQ(f.Adapter()->GetRowCount(), 2);
}
