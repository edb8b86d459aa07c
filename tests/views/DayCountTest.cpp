// Counting the pictures of each shooting day into the day-count cache: all days, only the
// missing ones (no row, or -1), days that lost their pictures, and the dialog's road with a
// catalogue that cannot be reached (an alert, never closed as done).
#include "views/organise/dates/UDialogDateSortViewCalcNumImages.h"
#include "core/BusCodes.h"

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CPrefsStore.h"
#include "core/CStringObject.h"
#include "ui/UCheckBox.h"
#include "ui/UDialog.h"
#include "views/support/ModalSteps.h"
#include "views/support/ViewsTestApp.h"

#include <map>
#include <memory>
#include <string>

using viewstest::TestApp;

namespace {

class DayApp : public TestApp
{
public:
    // Base classes are built before members, so the folder already exists as a value when the
    // preferences take their path from it.
    DayApp() : prefs((folder + "/").c_str()) {}
    // Code that asks the application for its preferences gets this store, so the test can read
    // afterwards what the dialog saved.
    CPrefsStore* GetPrefsStore() override { return &prefs; }

    void AddPicture(const std::string& name, const std::string& datum)
    {
        const int64_t id = AddImage(1, "/media/f1/" + name, "cam", "");
        Sql("update exifiptc set datum=? where files_id=?", {datum, id});
    }
    // datum -> numimages of the cache.
    std::map<std::string, int64_t> Cache()
    {
        // The map orders the days by date, so comparing it with an expected map does not depend on
        // the order in which the table returns its rows.
        std::map<std::string, int64_t> rows;
        DbConnection conn{};
        CRowCollector collector(&conn);
        conn.collector = &collector;
        catalogue->OpenConnection(&conn);
        catalogue->ForEachRow("select datum,numimages from datumsort_numimages", {}, &conn,
                              [&](const SqlRowView& row) { rows[row.Text(0)] = row.Int64(1); });
        catalogue->CloseConnection(&conn);
        return rows;
    }
    CPrefsStore prefs;
};

class Log : public CRootObject
{
public:
    // An alert carries a string that the receiver owns: its text is copied, the string is freed
    // and true is returned. A changed day count is tallied and answered with false.
    bool HandleMessage(int32_t code, BusWord, BusWord, BusWord extra) override
    {
        if (code == bus::kAlert && extra) {
            alert = reinterpret_cast<CStringObject*>(extra)->CStr();
            delete reinterpret_cast<CStringObject*>(extra);
            return true;
        }
        if (code == bus::kDayCountsChanged) ++reloads;
        return false;
    }
    std::string alert;
    int reloads = 0;
};

using Cache = std::map<std::string, int64_t>;

}  // namespace

TEST(DayCount, CountsAllOrOnlyMissingDaysAndDropsVanishedDays)
{
    DayApp app;
    app.AddPicture("a.jpg", "2019:07:01 10:00:00");
    app.AddPicture("b.jpg", "2019:07:01 18:30:00");
    app.AddPicture("c.jpg", "2020:01:15 09:00:00");
    app.AddPicture("d.jpg", "2021:12:24 20:00:00");
    app.AddPicture("e.jpg", "0000:00:00 00:00:00");   // no date: no day
    // The dialog is not run here; CountDays is called directly and has written its results to the
    // cache when it returns.
    UDialogDateSortViewCalcNumImages dialog(&app, nullptr, app.mainWindow);

    // The cache starts empty, so "only missing" covers all three days: a and b make 2, c and d
    // make 1 each, and e without a date makes no row.
    EXPECT_EQ(dialog.CountDays(true), UDialogDateSortViewCalcNumImages::kCounted);
    EXPECT_EQ(app.Cache(), (Cache{{"2019:07:01", 2}, {"2020:01:15", 1}, {"2021:12:24", 1}}));

    // A stale count stays with "only missing"; a day at -1 and a day without a row are counted.
    app.Sql("update datumsort_numimages set numimages=99 where datum='2019:07:01'");
    app.Sql("update datumsort_numimages set numimages=-1 where datum='2020:01:15'");
    app.Sql("delete from datumsort_numimages where datum='2021:12:24'");
    // The day at -1 gains a second picture, so its result must be 2. That shows the number is
    // counted from the pictures and not derived from the old row.
    app.AddPicture("f.jpg", "2020:01:15 11:00:00");
    EXPECT_EQ(dialog.CountDays(true), UDialogDateSortViewCalcNumImages::kCounted);
    EXPECT_EQ(app.Cache(), (Cache{{"2019:07:01", 99}, {"2020:01:15", 2}, {"2021:12:24", 1}}));

    // Counting every day corrects the stale count; a day whose pictures are gone is dropped.
    app.Sql("delete from exifiptc where files_id=(select id from files where filename like '%d.jpg')");
    app.Sql("delete from files where filename like '%d.jpg'");
    // With false the days already counted are counted again: 99 becomes 2. The day of d.jpg has no
    // picture left, and its row disappears instead of staying with 0.
    EXPECT_EQ(dialog.CountDays(false), UDialogDateSortViewCalcNumImages::kCounted);
    EXPECT_EQ(app.Cache(), (Cache{{"2019:07:01", 2}, {"2020:01:15", 2}}));
}

TEST(DayCount, DialogCountsAndClosesOrReportsAnUnreachableCatalogue)
{
    for (const bool reachable : {true, false}) {
        DayApp app;
        app.AddPicture("a.jpg", "2019:07:01 10:00:00");
        Log log;
        // The log joins before the dialog exists and leaves after it is gone, so it can catch the
        // alert and the change message whenever they are delivered.
        g_controler->AddListener(&log);
        // Without the application the dialog finds no catalogue to open.
        auto dialog =
            std::make_unique<UDialogDateSortViewCalcNumImages>(reachable ? &app : nullptr, nullptr, app.mainWindow);
        // The dialog becomes the current one and joins the bus before Run, because the steps below
        // pass it messages while Run holds this thread.
        UDialog::SetCurrentDialog(dialog.get());
        g_controler->AddListener(dialog.get());
        dialog->SetPrefs(&app.prefs);
        bool checkedByDefault = false;
        // These steps do their work inside Run: the first waits for the window, the second notes
        // the check box and presses start, the third drives timers and bus by hand. The third
        // answers false throughout, so it is not finished until the dialog closes.
        viewstest::Steps steps({[&] { return dialog->GetHwnd() != nullptr; },
                                [&] {
                                    // The state is just noted here and checked after Run, before
                                    // the start button can have any effect on it.
                                    checkedByDefault = dialog->GetOnlyMissingBox()->IsChecked();
                                    dialog->HandleMessage(UDialogDateSortViewCalcNumImages::kStartButton, 0, 0, 0);
                                    return true;
                                },
                                [&] {
                                    // Both calls are guarded, since there may be neither a timer
                                    // client nor a pending message in a given round. One message
                                    // is delivered per round.
                                    if (g_controler->HasTimerClients()) g_controler->TickTimerClients();
                                    if (g_controler->HasPending()) g_controler->DispatchOne();
                                    // Unreachable: the dialog stays open after the alert; close it.
                                    if (!log.alert.empty() && !dialog->IsRunning())
                                        dialog->HandleMessage(UDialogDateSortViewCalcNumImages::kCancelButton, 0, 0,
                                                              0);
                                    return false;
                                }});
        const INT_PTR result = dialog->Run(2000, true);
        // The order matters: the dialog leaves the bus before it is destroyed, then the queue is
        // emptied while the log still listens, so late messages are recorded and an alert's string
        // is freed. The log, a local, leaves last.
        g_controler->RemoveListener(dialog.get());
        dialog.reset();
        while (g_controler->HasPending()) g_controler->DispatchOne();
        g_controler->RemoveListener(&log);

        EXPECT_TRUE(checkedByDefault);
        // Both passes end with 0, so the result does not tell success from failure; the alert
        // does.
        EXPECT_EQ(result, 0);
        // The change message is expected once in both passes, even when nothing could be counted.
        EXPECT_EQ(log.reloads, 1);
        EXPECT_EQ(log.alert.empty(), reachable);
        EXPECT_EQ(app.Cache(), reachable ? (Cache{{"2019:07:01", 1}}) : Cache{});
        // The default is a value no window position would have, so getting anything else proves
        // that the dialog stored its position, also in the pass that ended with cancel.
        EXPECT_NE(app.prefs.GetInt("dlgcalcsortviewimages.left", -12345), -12345);
    }
}
