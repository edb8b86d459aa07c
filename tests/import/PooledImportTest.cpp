// The import on a pool of readers: the catalogue equals, row for row, what one reader makes;
// the file rows' ids follow the folder walk's order whatever the readers' count; a rescan of an
// unchanged folder writes nothing; a cancel stops the run without a purge and keeps the walk's
// first pictures, in order; a read that fails inside a reader's run ends the import there; an
// import beside a view that never ends its step still ends.
#include "support/ImportFixture.h"

#include "import/CImportJob.h"
#include "core/CBoundedCounter.h"
#include "core/CDirectoryScanner.h"
#include "core/CForegroundWork.h"
#include "core/CObjectList.h"
#include "core/CStringObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Columns that hold the time of the run rather than anything read from the files.
const std::set<std::string> kRunTimes = {"medien.datum", "folder.datum", "files.datum", "files.lastaccesstime"};

// Every row of every table, in id order, one text a row, the run-time columns left out.
std::vector<std::string> CatalogueRows(CMainCatalog& catalog)
{
    OpenConnection conn(catalog);
    std::vector<std::string> tables;
    catalog.ForEachRow("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name",
                       {}, conn.get(), [&](const SqlRowView& row) { tables.push_back(row.Text(0)); });
    std::vector<std::string> rows;
    for (const std::string& table : tables) {
        std::vector<std::string> columns;
        catalog.ForEachRow("SELECT name FROM pragma_table_info(?)", {table}, conn.get(),
                           [&](const SqlRowView& row) { columns.push_back(row.Text(0)); });
        // Table names come from the catalogue itself, not from outside.
        catalog.ForEachRow("SELECT * FROM \"" + table + "\" ORDER BY rowid", {}, conn.get(),
                           [&](const SqlRowView& row) {
                               std::string text = table;
                               for (int k = 0; k < row.ColumnCount() && k < int(columns.size()); ++k)
                                   if (!kRunTimes.count(table + "." + columns[size_t(k)]))
                                       text += "|" + columns[size_t(k)] + "=" + row.Text(k);
                               rows.push_back(text);
                           });
    }
    return rows;
}

// Keeps every progress position the job sets.
class RecordingCounter : public CBoundedCounter
{
public:
    RecordingCounter() : CBoundedCounter(0) {}
    void Set(int32_t value) override
    {
        positions.push_back(value);
        CBoundedCounter::Set(value);
    }
    std::vector<int32_t> positions;
};

class PooledImportTest : public ImportTest
{
public:
    struct Run
    {
        int32_t result = 0;
        int32_t position = 0;
        int32_t upper = 0;
        std::vector<int32_t> positions;
    };

    Run ImportInto(CMainCatalog& target, const std::string& folder, int32_t threads,
                   std::function<bool()> cancel = nullptr)
    {
        CImportJob job(&target, registry.get(), nullptr, nullptr);
        job.SetWorkerThreads(threads);
        if (cancel)
            job.SetCancelCheck(std::move(cancel));
        RecordingCounter progress;
        Run run;
        run.result = job.Run(new CStringObject(folder.c_str()), &progress);
        run.position = progress.Get();
        run.upper = progress.GetUpper();
        run.positions = std::move(progress.positions);
        return run;
    }

    // Every sample photo, in its folders.
    std::string SamplePhotos()
    {
        const std::string folder = Folder("photos");
        fs::copy(fs::path(TOVIX_TESTDATA_DIR) / "photos", folder, fs::copy_options::recursive);
        return folder;
    }

    // 700 small pictures in four folders (more than two of the import's batches of up to 300),
    // made from a few kinds: plain, with a matching and with a wrongly shaped embedded thumbnail,
    // turned, grey, too narrow for a JPEG thumbnail, damaged; each kind with its own date.
    std::string GeneratedFolder()
    {
        EXPECT_TRUE(HaveTool("exiftool"));
        const std::string folder = Folder("generated");
        const std::string seeds = Folder("seeds");
        const struct
        {
            const char* name;
            const char* make;
            const char* tags;
        } kinds[] = {
            {"plain", "-size 200x150 gradient:red-blue", "-DateTimeOriginal='2020:01:02 03:04:05'"},
            {"thumb", "-size 400x300 gradient:white-green", "-DateTimeOriginal='2020:01:03 03:04:05'"},
            {"wrongthumb", "-size 400x300 gradient:white-navy", "-DateTimeOriginal='2020:01:04 03:04:05'"},
            {"turned", "-size 300x200 gradient:yellow-black", "-Orientation#=6 -DateTimeOriginal='2021:05:06 07:08:09'"},
            {"grey", "-size 120x90 gradient: -colorspace Gray", "-Make=Grey -Model='One channel'"},
            {"narrow", "-size 10x300 xc:orange", "-DateTimeOriginal='2019:12:31 23:59:59'"},
        };
        std::vector<std::string> made;
        // One exiftool process writes every seed's tags (-execute separates the commands).
        std::string tagging = "exiftool -q -overwrite_original '-ThumbnailImage<=" + seeds + "/t43.jpg' '" + seeds +
                              "/thumb.jpg' -execute -q -overwrite_original '-ThumbnailImage<=" + seeds +
                              "/t53.jpg' '" + seeds + "/wrongthumb.jpg'";
        for (const auto& kind : kinds) {
            const std::string path = seeds + "/" + kind.name + ".jpg";
            RunCommand(std::string("/usr/bin/convert ") + kind.make + " -quality 80 '" + path + "'");
            tagging += std::string(" -execute -q -overwrite_original ") + kind.tags + " '" + path + "'";
            made.push_back(path);
        }
        RunCommand("/usr/bin/convert -size 160x120 xc:green '" + seeds + "/t43.jpg'");
        RunCommand("/usr/bin/convert -size 160x96 xc:green '" + seeds + "/t53.jpg'");
        RunCommand(tagging);
        {
            std::ifstream in(seeds + "/plain.jpg", std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            std::ofstream(seeds + "/damaged.jpg", std::ios::binary) << bytes.substr(0, bytes.size() / 3);
            made.push_back(seeds + "/damaged.jpg");
        }
        for (int i = 0; i < 700; ++i) {
            const std::string sub = folder + "/f" + std::to_string(i % 4);
            fs::create_directories(sub);
            fs::copy_file(made[size_t(i) % made.size()], sub + "/p" + std::to_string(i) + ".jpg");
        }
        return folder;
    }

    // 700 small pictures (more than two batches) in three folders, a text file after every
    // fifth, so that the readers' runs of pictures skip entries of the walk. Picture i is
    // PictureWidth(i) pixels wide: a read stored for another entry than its own shows.
    std::string MixedFolder()
    {
        const std::string folder = Folder("mixed");
        for (int i = 0; i < 4; ++i)
            RunCommand("/usr/bin/convert -size " + std::to_string(PictureWidth(i)) + "x48 gradient:red-blue " +
                       "-quality 70 '" + scratch.string() + "/seed" + std::to_string(i) + ".jpg'");
        for (int i = 0; i < 700; ++i) {
            const std::string sub = folder + "/d" + std::to_string(i % 3);
            fs::create_directories(sub);
            fs::copy_file(scratch.string() + "/seed" + std::to_string(i % 4) + ".jpg",
                          sub + "/p" + std::to_string(i) + ".jpg");
            if (i % 5 == 0)
                std::ofstream(sub + "/note" + std::to_string(i) + ".txt") << "not a picture";
        }
        return folder;
    }

    static int PictureWidth(int i) { return 64 + (i % 4) * 8; }

    // The pictures of the folder in the order the import's walk meets them: "p<i>.jpg <width>".
    static std::vector<std::string> WalkedPictures(const std::string& folder)
    {
        CObjectList entries;
        CDirectoryScanner scanner(true, new CStringObject(folder.c_str()));
        scanner.SetListFolders(1);
        const int32_t count = scanner.Scan(&entries, 0, nullptr);
        std::vector<std::string> pictures;
        int32_t depth = 0, extra = 0;
        for (int32_t i = 0; i < count; ++i) {
            auto* entry = static_cast<CStringObject*>(entries.IterateWithValue(i == 0, &depth, &extra));
            const std::string text = entry && entry->CStr() ? entry->CStr() : "";
            if (fs::path(text).extension() != ".jpg")
                continue;
            const std::string name = fs::path(text).filename().string();
            pictures.push_back(name + " " + std::to_string(PictureWidth(std::stoi(name.substr(1)))));
        }
        return pictures;
    }

    // The file rows in id order, as sqlite3 reads them from the catalogue file: "<name> <width>".
    std::vector<std::string> FileRowsById()
    {
        const std::string listing = RunCommand("sqlite3 -readonly -separator ' ' '" +
                                               std::string(catalog->CatalogPath()) +
                                               "' 'SELECT filename, orig_breite FROM files ORDER BY id'");
        std::vector<std::string> rows;
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                rows.push_back(fs::path(line).filename().string());
        return rows;
    }
};

TEST_F(PooledImportTest, PooledCatalogueEqualsTheOneReaderCatalogueRowForRow)
{
    const struct
    {
        const char* name;
        std::function<std::string(PooledImportTest&)> make;
    } folders[] = {
        {"sample photos", [](PooledImportTest& t) { return t.SamplePhotos(); }},
        {"700 generated files", [](PooledImportTest& t) { return t.GeneratedFolder(); }},
    };
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.name);
        const std::string path = folder.make(*this);
        CMainCatalog single(new CStringObject(Folder(std::string("single-") + folder.name).c_str()), false);
        CMainCatalog pooled(new CStringObject(Folder(std::string("pooled-") + folder.name).c_str()), false);
        const Run one = ImportInto(single, path, 1);
        const Run many = ImportInto(pooled, path, 6);
        ASSERT_EQ(0, one.result);
        ASSERT_EQ(0, many.result);
        EXPECT_EQ(one.upper, many.upper);
        EXPECT_EQ(one.upper, one.position);
        EXPECT_EQ(one.upper, many.position);
        EXPECT_EQ(one.positions, many.positions);
        const std::vector<std::string> expected = CatalogueRows(single);
        const std::vector<std::string> actual = CatalogueRows(pooled);
        EXPECT_GT(expected.size(), 10u);
        ASSERT_EQ(expected.size(), actual.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(expected[i], actual[i]) << "row " << i;
        fs::remove_all(path);
    }
}

TEST_F(PooledImportTest, AnImportBesideAViewThatIsBusyWithoutEndStillEndsWithEveryPicture)
{
    // The readers give way to a view's step between pictures and rows, but never for good.
    const std::string path = SamplePhotos();
    CMainCatalog alone(new CStringObject(Folder("alone").c_str()), false);
    ASSERT_EQ(0, ImportInto(alone, path, 4).result);
    Run beside;
    {
        CForegroundWork::Scope endless;
        beside = ImportInto(*catalog, path, 4);
    }
    ASSERT_EQ(0, beside.result);
    EXPECT_EQ(beside.upper, beside.position);
    EXPECT_EQ(CatalogueRows(alone), CatalogueRows(*catalog));
}

TEST_F(PooledImportTest, RescanOfAnUnchangedFolderWritesNothing)
{
    const std::string folder = Folder("pictures");
    for (const char* sample : {"gps/DSCN0010.jpg", "gps/DSCN0012.jpg", "orientation/portrait_6.jpg"})
        CopySample(sample, folder + "/" + fs::path(sample).filename().string());
    ASSERT_EQ(0, ImportInto(*catalog, folder, 4).result);
    // The import's own reading may have moved the files' access times: one rescan stores them.
    ASSERT_EQ(0, ImportInto(*catalog, folder, 4).result);
    {
        OpenConnection conn(*catalog);
        ASSERT_EQ(0, catalog->Query("CREATE TABLE written (what TEXT)", {}, conn.get()));
        for (const char* table : {"files", "folder", "exifiptc", "medien"})
            ASSERT_EQ(0, catalog->Query(std::string("CREATE TRIGGER written_") + table + " AFTER UPDATE ON " + table +
                                            " BEGIN INSERT INTO written VALUES ('" + table + "'); END",
                                        {}, conn.get()));
    }
    const std::string before = Scalar("select group_concat(id || ':' || filename) from files");
    const Run rescan = ImportInto(*catalog, folder, 4);
    EXPECT_EQ(0, rescan.result);
    EXPECT_EQ(rescan.upper, rescan.position);
    EXPECT_EQ("", Scalar("select coalesce(group_concat(what), '') from written"));
    EXPECT_EQ(before, Scalar("select group_concat(id || ':' || filename) from files"));
}

TEST_F(PooledImportTest, CancelledRescanStopsWithoutPurging)
{
    const std::string folder = Folder("pictures");
    for (int i = 0; i < 40; ++i)
        CopySample("gps/DSCN0010.jpg", folder + "/p" + std::to_string(i) + ".jpg");
    ASSERT_EQ(0, ImportInto(*catalog, folder, 4).result);
    for (int i = 0; i < 10; ++i)
        fs::remove(folder + "/p" + std::to_string(i) + ".jpg");
    std::atomic<int> asked{0};
    const Run cancelled = ImportInto(*catalog, folder, 4, [&] { return ++asked > 5; });
    EXPECT_EQ(-1, cancelled.result);
    EXPECT_EQ("40", Scalar("select count(*) from files"));   // the removed files' rows stay
    EXPECT_EQ(0, ImportInto(*catalog, folder, 4).result);
    EXPECT_EQ("30", Scalar("select count(*) from files"));
}

TEST_F(PooledImportTest, CancelledImportKeepsItsWrittenBatchesWithTheirFolderCounts)
{
    const std::string folder = Folder("many");
    const std::string seed = scratch.string() + "/seed.jpg";
    RunCommand("/usr/bin/convert -size 64x48 gradient:red-blue -quality 70 '" + seed + "'");
    for (int i = 0; i < 700; ++i)
        fs::copy_file(seed, folder + "/p" + std::to_string(i) + ".jpg");
    // Asked once a picture while the first batch (up to 300 pictures) is gathered: the cancel
    // comes while the second is.
    std::atomic<int> asked{0};
    EXPECT_EQ(-1, ImportInto(*catalog, folder, 4, [&] { return ++asked > 310; }).result);
    const int written = std::stoi(Scalar("select count(*) from files"));
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 700);
    EXPECT_EQ(std::to_string(written), Scalar("select numimages from folder"));
}

TEST_F(PooledImportTest, FileRowsFollowTheWalkWhateverTheReaders)
{
    ASSERT_TRUE(HaveTool("sqlite3"));
    const std::string folder = MixedFolder();
    const std::vector<std::string> walked = WalkedPictures(folder);
    ASSERT_EQ(700u, walked.size());
    for (const int32_t readers : {1, 3, 8}) {
        SCOPED_TRACE(readers);
        catalog = std::make_unique<CMainCatalog>(
            new CStringObject(Folder("catalogue-" + std::to_string(readers)).c_str()), false);
        ASSERT_EQ(0, ImportInto(*catalog, folder, readers).result);
        EXPECT_EQ(walked, FileRowsById());
        EXPECT_EQ("1 700", Scalar("select min(id) || ' ' || max(id) from files"));
    }
}

TEST_F(PooledImportTest, AStoppedImportKeepsTheWalksFirstPicturesAndTheNextRunAddsTheRestInOrder)
{
    ASSERT_TRUE(HaveTool("sqlite3"));
    const std::string folder = MixedFolder();
    const std::vector<std::string> walked = WalkedPictures(folder);
    // Asked once an entry while the batches are gathered (the first holds 300 pictures with
    // their 60 notes and folders): the stop comes during the second, with runs of pictures
    // still on the readers.
    std::atomic<int> asked{0};
    EXPECT_EQ(-1, ImportInto(*catalog, folder, 8, [&] { return ++asked > 450; }).result);
    const std::vector<std::string> kept = FileRowsById();
    ASSERT_GT(kept.size(), 0u);
    ASSERT_LT(kept.size(), walked.size());
    EXPECT_EQ(std::vector<std::string>(walked.begin(), walked.begin() + std::ptrdiff_t(kept.size())), kept);
    EXPECT_EQ(std::to_string(kept.size()), Scalar("select count(*) from exifiptc"));

    ASSERT_EQ(0, ImportInto(*catalog, folder, 8).result);
    EXPECT_EQ(walked, FileRowsById());
    EXPECT_EQ("700", Scalar("select count(*) from exifiptc"));
}

// The import with one picture whose read fails (as a file that cannot be opened at all does,
// which a test run as root cannot make): the failure comes out of the middle of a reader's run.
class FailingReadImportJob : public CImportJob
{
public:
    FailingReadImportJob(CMainCatalog* catalogue, CFileTypeRegistry* registry, std::string failing)
        : CImportJob(catalogue, registry, nullptr, nullptr), failing(std::move(failing))
    {
    }
    using CImportJob::ImportFile;
    bool ImportFile(std::string_view path, ImageInfo* record, int32_t* algo, int32_t* thumbWidth,
                    int32_t* thumbHeight, int32_t* sourceWidth, int32_t* sourceHeight, int32_t* rotation) override
    {
        if (fs::path(path).filename() == failing)
            throw std::runtime_error("unreadable");
        return CImportJob::ImportFile(path, record, algo, thumbWidth, thumbHeight, sourceWidth, sourceHeight,
                                      rotation);
    }

private:
    const std::string failing;
};

TEST_F(PooledImportTest, AReadThatFailsInsideARunEndsTheImportAtThatPictureAndKeepsTheBatchesBefore)
{
    ASSERT_TRUE(HaveTool("sqlite3"));
    const std::string folder = MixedFolder();
    const std::vector<std::string> walked = WalkedPictures(folder);
    // The 401st picture of the walk: in the second batch, inside a run of several.
    const std::string failing = walked[400].substr(0, walked[400].find(' '));
    FailingReadImportJob job(catalog.get(), registry.get(), failing);
    job.SetWorkerThreads(8);
    EXPECT_EQ(CImportJob::kResultFailed, job.Run(new CStringObject(folder.c_str()), nullptr));
    std::unique_ptr<CStringObject> status(job.TakeStatusText());
    ASSERT_NE(nullptr, status);
    EXPECT_EQ(failing, std::string(status->CStr()));
    const std::vector<std::string> kept = FileRowsById();
    // The batches before the failing picture's are kept and its own is rolled back. A batch
    // holds up to 300 pictures but also ends after a second, so on a busy machine the batches
    // are shorter: all that is sure is that something before the 401st is kept and nothing after.
    EXPECT_GE(kept.size(), 1u);
    EXPECT_LE(kept.size(), 400u);
    EXPECT_EQ(std::vector<std::string>(walked.begin(), walked.begin() + std::ptrdiff_t(kept.size())), kept);
}
}
