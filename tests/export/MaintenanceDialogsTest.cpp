// The catalogue maintenance dialogs run against a real catalogue: the preview cache dialog's
// sizes, its choice of tables and the compaction; the full-text conversion and its reported
// failure; moving a medium to a new root and cancelling that move half-way.
#include "export/support/ExportFixture.h"

#include "catalogue/CScopedConnection.h"
#include "catalogue/CatalogTreeNode.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "export/dialogs/UDialogConvertFts4.h"
#include "export/dialogs/UDialogDeletePreviewImages.h"
#include "export/dialogs/UDialogRearrangeFolder.h"
#include "ui/UButton.h"
#include "ui/UControlHelpers.h"
#include "ui/ULabel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

using uitest::Click;
using uitest::Script;

// Gives the dialog tests a modal run driven by steps, and direct SQL access to look at the
// catalogue before and after.
class MaintenanceDialogsTest : public ExportTest
{
protected:
    // Runs the dialog modally; the steps run inside its loop after the window exists, and the
    // bus is pumped between them.
    INT_PTR Run(UBatchDialog* dialog, std::deque<std::function<bool()>> steps)
    {
        // The dialog has to be current, listening and supplied with its preferences before its
        // loop starts, because the steps already rely on messages from the bus.
        UDialog::SetCurrentDialog(dialog);
        g_controler->AddListener(dialog);
        dialog->SetPrefs(env.prefs.get());
        // A step that returns false is tried again, and one that returns true hands over to the
        // next. This first one holds the others back until the window exists.
        steps.push_front([dialog] { return dialog->GetHwnd() != nullptr; });
        // The last step never reports itself done, so the bus is pumped until the dialog closes.
        // Without it the messages of a running job would stay in the queue.
        steps.push_back([] {
            Pump();
            return false;
        });
        Script script(steps);
        const INT_PTR result = dialog->Run(2000, true);
        // Taken off the bus before returning, because the callers delete the dialog right
        // afterwards and the bus must not keep a pointer to it.
        g_controler->RemoveListener(dialog);
        return result;
    }
    static void Pump()
    {
        // One tick per call for the timer clients, then messages until the queue is empty.
        // Messages that a listener adds while one is being handled are dispatched in the same
        // call.
        if (g_controler->HasTimerClients())
            g_controler->TickTimerClients();
        while (g_controler->HasPending())
            g_controler->DispatchOne();
    }
    // Every row of the query, one line each, columns separated by '|'.
    std::string Dump(const std::string& sql)
    {
        CScopedConnection conn(catalog.get());
        std::string out;
        catalog->ForEachRow(sql, {}, conn.get(), [&](const SqlRowView& row) {
            for (int i = 0; i < row.ColumnCount(); ++i)
                out += std::string(i ? "|" : "") + (row.Text(i) ? row.Text(i) : "");
            // A NULL column and an empty text both leave nothing between the bars, while a number
            // 0 shows as "0". A query without rows gives an empty string.
            out += '\n';
        });
        return out;
    }
    // A failing statement ends only this helper, as gtest's ASSERT returns from the function it
    // stands in; the calling test goes on with the failure recorded.
    void Exec(const std::string& sql)
    {
        CScopedConnection conn(catalog.get());
        ASSERT_EQ(0, catalog->Query(sql, {}, conn.get())) << sql;
    }
    // The file on disk, whose size shows whether a compaction took place.
    std::string DbFile() const { return (scratch / "db" / "tovixmaincatalog.db").string(); }
};

// ---------------------------------------------------------------- preview cache

TEST_F(MaintenanceDialogsTest, SizesAreShownInTheLargestUnitAboveTheNextSmaller)
{
    // Fractions of a kilobyte are dropped first, so 1023 bytes show as 0.0 and not as a rounded
    // 1.0. After that the value is divided by 1024 for as long as it is above 1024: 5000000 bytes
    // are 4882 KB, and 4882/1024 gives 4.8 MB. At PB the division ends, so 2^62 bytes stay at
    // 4096.0.
    const struct
    {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, " 0.0 KB"},
        {1023, " 0.0 KB"},
        {1048576, "1024.0 KB"},   // 1024 is not above 1024
        {1049600, " 1.0 MB"},     // 1025 KB
        {5000000, " 4.8 MB"},
        {int64_t(3) << 40, " 3.0 TB"},
        {int64_t(1) << 62, "4096.0 PB"},   // four steps at most
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, UDialogDeletePreviewImages::FormatBytes(c.bytes)) << c.bytes;
}

TEST_F(MaintenanceDialogsTest, EmptiesTheTickedPreviewsAndCompactsTheFile)
{
    struct Case
    {
        bool previews, virtualPreviews;
    };
    // The virtual previews are emptied in both rounds, the normal ones only in the second, so the
    // first round also shows that an unticked table is left alone.
    for (const Case c : {Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(c.previews);
        // The round before leaves its emptied rows behind, so both tables start afresh with the
        // same eight keys.
        Exec("DELETE FROM previewimage");
        Exec("DELETE FROM vfolderpreviewimage");
        for (int i = 1; i <= 8; ++i) {
            // Eight blobs of 131200 bytes make 1049600 bytes, or 1025 KB. That is just above the
            // limit for the next unit, which is why the labels below read 1.0 MB.
            Exec("INSERT INTO previewimage (files_id,filename,datum,imagedata) VALUES (" + std::to_string(i) +
                 ",'/p/a.jpg','2024-05-01',randomblob(131200))");
            Exec("INSERT INTO vfolderpreviewimage (vfolderdata_id,filename,datum,imagedata) VALUES (" +
                 std::to_string(i) + ",'/p/a.jpg','2024-05-01',randomblob(131200))");
        }
        // Measured after the inserts, so that the later difference covers the blobs just added.
        const auto sizeBefore = std::filesystem::file_size(DbFile());

        auto* dialog = new UDialogDeletePreviewImages(this, nullptr, env.mainWindow);
        std::string previewsText, virtualText;
        bool greyedWithoutChoice = false, enabledAgain = false;
        const INT_PTR result = Run(dialog, {[&] {
                                                // The labels are read before anything is clicked,
                                                // since they show the sizes found on opening.
                                                previewsText = dialog->GetSizeLabel(false)->GetText();
                                                virtualText = dialog->GetSizeLabel(true)->GetText();
                                                HWND hwnd = dialog->GetHwnd();
                                                // Both boxes off: nothing to do, no start.
                                                Click(GetDlgItem(hwnd, UDialogDeletePreviewImages::kPreviewsBox));
                                                Click(GetDlgItem(hwnd, UDialogDeletePreviewImages::kVirtualBox));
                                                // Both boxes start out ticked, so the two clicks
                                                // above have cleared them.
                                                greyedWithoutChoice = dialog->GetStartButton()->IsGreyed();
                                                // Brings back the virtual previews, and the start
                                                // button with them; the normal previews follow only
                                                // in the second round.
                                                Click(GetDlgItem(hwnd, UDialogDeletePreviewImages::kVirtualBox));
                                                if (c.previews)
                                                    Click(GetDlgItem(hwnd, UDialogDeletePreviewImages::kPreviewsBox));
                                                enabledAgain = !dialog->GetStartButton()->IsGreyed();
                                                // No click on a close button follows: the dialog
                                                // ends by itself after the work, with result 0.
                                                Click(GetDlgItem(hwnd, UDialogDeletePreviewImages::kStart));
                                                return true;
                                            }});
        delete dialog;
        EXPECT_EQ(0, result);
        EXPECT_EQ(std::string(ui::LanguageText(1138)) + ", ~  1.0 MB", previewsText);
        EXPECT_EQ(std::string(ui::LanguageText(1139)) + ", ~  1.0 MB", virtualText);
        EXPECT_TRUE(greyedWithoutChoice);
        EXPECT_TRUE(enabledAgain);
        // The rows stay; only the ticked tables lose their blobs and dates.
        const std::string emptied = "8|0|8\n";
        // The columns are the rows, the bytes of all blobs and the rows with the zero date. The 0
        // in "8|0|8" also tells that the blobs are empty and not NULL, because SQLite's sum over
        // nothing but NULLs is NULL and would show as empty text.
        const std::string stats = "select count(*), sum(length(imagedata)), sum(datum='0000-00-00') from ";
        EXPECT_EQ(c.previews ? emptied : "8|1049600|0\n", Dump(stats + "previewimage"));
        EXPECT_EQ(emptied, Dump(stats + "vfolderpreviewimage"));
        // Emptying one table frees about 1049600 bytes; 900000 leaves a margin for page overhead.
        // SQLite normally keeps freed pages inside the file, so only the compaction explains a
        // smaller one.
        EXPECT_LT(std::filesystem::file_size(DbFile()) + 900000, sizeBefore);
    }
}

// ---------------------------------------------------------------- full-text conversion

TEST_F(MaintenanceDialogsTest, ConversionRunsOnOpeningAndReportsItsOutcome)
{
    {
        // The connection lives in its own block and is released before the dialog starts working
        // on the same catalogue.
        CScopedConnection conn(catalog.get());
        MediumKey medium = catalog->AddMedium(new CStringObject("/p"), conn.get());
        FolderKey folder = catalog->AddFolder(medium, 0, new CStringObject("/p"), conn.get());
        bool changed = false, existed = false;
        FileKey file = catalog->AddFile(medium, folder, new CStringObject("/p/a.jpg"), 0, nullptr, conn.get(),
                                        &changed, &existed);
        catalog->Query("INSERT INTO exifiptc (files_id,headline) VALUES (?,?)", {file, "Lighthouse at dusk"},
                       conn.get());
    }
    const std::string rows = "select files_id, headline from exifiptc";
    const std::string before = Dump(rows);
    // sqlite_master keeps the CREATE text of each table, so the count is 1 once exifiptc is an
    // FTS4 table and 0 before.
    const std::string isFts4 = "select count(*) from sqlite_master where name='exifiptc' and sql like '%USING fts4%'";

    struct Case
    {
        bool leftoverTable;   // a table of the temporary name makes the conversion fail
        const char* fts4;
        int32_t status;
        int32_t text;
    };
    // The failing round must come first: it leaves the old table in place, so the second round
    // still has something to convert.
    for (const Case c : {Case{true, "0\n", 0, UDialogConvertFts4::kFailedText},
                         Case{false, "1\n", 1, UDialogConvertFts4::kConvertedText}}) {
        SCOPED_TRACE(c.leftoverTable);
        if (c.leftoverTable)
            Exec("CREATE TABLE exifiptc_fts4 (x)");
        auto* dialog = new UDialogConvertFts4(this, nullptr, env.mainWindow);
        std::string outcome;
        bool startedOnOpening = false;
        const INT_PTR result = Run(dialog, {[&] {
                                                // Started on opening; the end is not handed out yet.
                                                startedOnOpening = dialog->IsRunning();
                                                return true;
                                            },
                                            [&] {
                                                Pump();
                                                // Returning false repeats the step, with a new pump
                                                // each time, until the end has been handed out. Only
                                                // then does the label hold the outcome.
                                                if (dialog->IsRunning())
                                                    return false;
                                                outcome = dialog->GetResultLabel()->GetText();
                                                Click(GetDlgItem(dialog->GetHwnd(), UDialogConvertFts4::kClose));
                                                return true;
                                            }});
        delete dialog;
        // Clears the obstacle so that the next round can create its temporary table.
        if (c.leftoverTable)
            Exec("DROP TABLE exifiptc_fts4");
        EXPECT_EQ(0, result);
        EXPECT_TRUE(startedOnOpening);
        EXPECT_EQ(ui::LanguageText(c.text), outcome);
        EXPECT_EQ(c.fts4, Dump(isFts4));
        EXPECT_EQ(c.status, catalog->GetFts4Status());
        // The text must be the same after the failure as after the success: neither outcome may
        // lose or change a row.
        EXPECT_EQ(before, Dump(rows));
    }
    // Goes through the full-text index itself. The lower-case word finds "Lighthouse" because the
    // tokenizer ignores case.
    EXPECT_EQ("1\n", Dump("select count(*) from exifiptc where exifiptc match 'lighthouse'"));
}

// ---------------------------------------------------------------- medium move

class MediumMoveDialogTest : public MaintenanceDialogsTest
{
protected:
    void SetUp() override
    {
        // The base has to come first, since the catalogue and the scratch folder used below are
        // set up there.
        MaintenanceDialogsTest::SetUp();
        root = Folder("photos");
        CScopedConnection conn(catalog.get());
        medium = catalog->AddMedium(new CStringObject(root.c_str()), conn.get());
        catalog->AddFolder(medium, 0, new CStringObject(root.c_str()), conn.get());
        // 50 pictures in five folders by day.
        for (int day = 1; day <= 5; ++day) {
            const std::string folder = Folder("photos/2024-05-0" + std::to_string(day));
            const FolderKey folderId = catalog->AddFolder(medium, 1, new CStringObject(folder.c_str()), conn.get());
            for (int i = 0; i < 10; ++i) {
                char name[32];
                // The day is part of the number, so names differ across folders as well: day 3
                // with i = 7 gives img_0307.jpg.
                std::snprintf(name, sizeof name, "/img_%04d.jpg", day * 100 + i);
                const std::string path = folder + name;
                std::ofstream(path) << "picture " << path;
                paths.push_back(path);
                bool changed = false, existed = false;
                const FileKey file = catalog->AddFile(medium, folderId, new CStringObject(path.c_str()), 1, nullptr,
                                                      conn.get(), &changed, &existed);
                // The preview table keeps its own copy of the path, so a move has to rewrite it
                // along with the files table.
                catalog->Query("INSERT INTO previewimage (files_id,filename) VALUES (?,?)", {file, path},
                               conn.get());
            }
        }
        // The dialog is given the address of this node, which is why it is a member that outlives
        // the dialog and not a local of SetUp.
        std::memset(&node, 0, sizeof node);
        std::snprintf(node.name, sizeof node.name, "%s", root.c_str());
        node.mediumId = medium;
    }
    std::string Paths()
    {
        // A snapshot of the four tables that hold paths, with the hash of each file added.
        // Ordering by id makes two snapshots comparable as plain text.
        return Dump("select foldername from medien order by id") + Dump("select foldername from folder order by id") +
               Dump("select filename, hash from files order by id") +
               Dump("select filename from previewimage order by id");
    }
    // Looks for the pictures at their first paths, since the move changes the catalogue and not
    // the disk.
    bool AllFilesInPlace() const
    {
        for (const std::string& path : paths)
            if (!std::filesystem::exists(path))
                return false;
        return true;
    }

    std::string root;
    MediumKey medium = 0;
    CatalogTreeNode node{};
    std::vector<std::string> paths;
};

TEST_F(MediumMoveDialogTest, RootIsHandedOnWithOneTrailingSeparator)
{
    // A separator is added only where none stands at the end, so the bare root "/" does not turn
    // into "//".
    EXPECT_EQ("/mnt/archive/", UDialogRearrangeFolder::RootWithSeparator("/mnt/archive"));
    EXPECT_EQ("/mnt/archive/", UDialogRearrangeFolder::RootWithSeparator("/mnt/archive/"));
    EXPECT_EQ("/", UDialogRearrangeFolder::RootWithSeparator("/"));
}

TEST_F(MediumMoveDialogTest, MoveRewritesEveryPathAndLeavesThePicturesOnDisk)
{
    const std::string target = Folder("archive");
    auto* dialog = new UDialogRearrangeFolder(this, nullptr, env.mainWindow);
    dialog->SetTarget(&node, target.c_str());
    const INT_PTR result = Run(dialog, {[&] {
                                   Click(GetDlgItem(dialog->GetHwnd(), UDialogRearrangeFolder::kStart));
                                   return true;
                               }});
    delete dialog;
    EXPECT_EQ(0, result);
    // The medium row itself is stored without the trailing separator.
    EXPECT_EQ(target + "\n", Dump("select foldername from medien"));
    // In LIKE an underscore stands for any one character, so one pattern covers the days 01 to 05.
    // Five folders of ten pictures give the 50.
    EXPECT_EQ("50\n", Dump("select count(*) from files where filename like '" + target + "/2024-05-0_/img_%'"));
    EXPECT_EQ("50\n", Dump("select count(*) from previewimage where filename like '" + target + "/%'"));
    EXPECT_TRUE(AllFilesInPlace());
}

TEST_F(MediumMoveDialogTest, CancelHalfWayLeavesEveryPathAsItWas)
{
    // Each file row takes a while to rewrite, so that the close button comes at file 20.
    Exec("CREATE TABLE pad (x)");
    // 200 rows, which the trigger below joins with themselves: 40000 pairs are counted for each
    // file row that gets a new name.
    Exec("INSERT INTO pad WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<200) SELECT i FROM n");
    Exec("CREATE TRIGGER slow_move AFTER UPDATE OF filename ON files BEGIN "
         "SELECT count(*) FROM pad a, pad b WHERE a.x+b.x>0; END");
    // Taken after the helper table and the trigger are in place and before the dialog exists, so
    // it holds the untouched paths.
    const std::string before = Paths();

    auto* dialog = new UDialogRearrangeFolder(this, nullptr, env.mainWindow);
    dialog->SetTarget(&node, Folder("archive").c_str());
    // Stays at -1 if the cancelling step is never reached, and the lower limit below then fails.
    int32_t cancelledAt = -1;
    const INT_PTR result = Run(dialog, {[&] {
                                            Click(GetDlgItem(dialog->GetHwnd(), UDialogRearrangeFolder::kStart));
                                            return true;
                                        },
                                        [&] {
                                            Pump();
                                            CBoundedCounter* progress = dialog->Progress();
                                            // An upper bound of 50 tells that the progress is now
                                            // counting the files. The step repeats until at least
                                            // 20 of them are done.
                                            if (progress->GetUpper() != 50 || progress->Get() < 20)
                                                return false;
                                            cancelledAt = progress->Get();
                                            Click(GetDlgItem(dialog->GetHwnd(), UDialogRearrangeFolder::kClose));
                                            return true;
                                        }});
    delete dialog;
    EXPECT_EQ(0, result);
    EXPECT_GE(cancelledAt, 20);
    // Shows that the click came while rows were still waiting; otherwise the test would compare a
    // finished move.
    EXPECT_LT(cancelledAt, 49);
    // At least 20 rows had been rewritten when the cancel came, so equal snapshots mean that these
    // were taken back as well.
    EXPECT_EQ(before, Paths());
    EXPECT_TRUE(AllFilesInPlace());
}
