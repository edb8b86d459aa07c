// The import job end to end: a folder of pictures becomes a medium with folders, files,
// metadata rows, thumbnails and day marks; rescans read only what changed and purge what is
// gone; failures end the run with -3 and the file's name.
#include "support/ImportFixture.h"

#include "core/support/SmallDisk.h"
#include "core/support/SpecialFiles.h"

#include "catalogue/DateSortDay.h"
#include "import/CImportJob.h"
#include "core/CBoundedCounter.h"
#include "core/CFileOps.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "imaging/CJpegBlobDecoder.h"
#include "imaging/ImageInfo.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/ApplicationGlobals.h"
#include "core/CLanguageStore.h"
#include "ui/UControlHelpers.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Decodes each stored thumbnail; the largest side of any, or -1 when one does not decode.
int32_t LargestDecodedThumbnailSide(CMainCatalog& catalog)
{
    OpenConnection conn(catalog);
    int32_t largest = 0;
    std::vector<int64_t> ids;
    catalog.ForEachRow("select id from files order by id", {}, conn.get(),
                       [&](const SqlRowView& row) { ids.push_back(row.Int64(0)); });
    for (int64_t id : ids) {
        int32_t size = 0, width = 0, height = 0, algo = 0;
        std::unique_ptr<uint8_t[]> blob(catalog.LoadThumbnail(id, conn.get(), &size, &width, &height, &algo));
        if (!blob || size < 4 || algo != 0)
            return -1;
        CJpegBlobDecoder decoder;
        CImageRecord record;
        decoder.DecodeBlob(&record, blob.get(), size, 0, 0, 0);
        std::unique_ptr<uint8_t[]> pixels(record.pixels);
        int32_t w = 0, h = 0;
        decoder.GetSize(&w, &h);
        if (!pixels || w != width || h != height)
            return -1;
        largest = std::max({largest, w, h});
    }
    return largest;
}

// "<head>: a, b, c" as its head and its sorted names: the walk meets a folder's files in the
// file system's order.
std::pair<std::string, std::vector<std::string>> InAnyOrder(const std::string& text)
{
    const size_t colon = text.find(": ");
    std::vector<std::string> names;
    for (size_t from = colon == std::string::npos ? text.size() : colon + 2; from < text.size();) {
        const size_t comma = std::min(text.find(", ", from), text.size());
        names.push_back(text.substr(from, comma - from));
        from = comma + 2;
    }
    std::sort(names.begin(), names.end());
    return {text.substr(0, colon), names};
}

class ImportJobTest : public ImportTest
{
protected:
    std::string ThreePictures()
    {
        std::string folder = Folder("pictures");
        CopySample("gps/DSCN0010.jpg", folder + "/a.jpg");
        CopySample("gps/DSCN0012.jpg", folder + "/b.jpg");
        CopySample("gps/DSCN0021.jpg", folder + "/c.jpg");
        std::ofstream(folder + "/notes.txt") << "not a picture";
        return folder;
    }

    // `count` copies of one small picture with a date, named <prefix><n>.jpg.
    void CopiesOfOnePicture(const std::string& folder, const std::string& prefix, int count)
    {
        const std::string seed = scratch.string() + "/seed.jpg";
        if (!fs::exists(seed)) {
            RunCommand("/usr/bin/convert -size 160x120 gradient:red-blue -quality 70 '" + seed + "'");
            RunCommand("exiftool -q -overwrite_original -DateTimeOriginal='2020:01:02 03:04:05' '" + seed + "'");
        }
        for (int i = 0; i < count; ++i)
            fs::copy_file(seed, folder + "/" + prefix + std::to_string(i) + ".jpg");
    }

    // Saves a rating of a picture the query picks every tenth of a second on a connection of
    // its own, as a person clicking stars beside an import does, until stopped.
    class Rater
    {
    public:
        Rater(CMainCatalog& catalog, std::string pick) : catalog(catalog), pick(std::move(pick)), thread([this] { Run(); }) {}
        ~Rater() { Stop(); }

        void Stop()
        {
            running = false;
            if (thread.joinable())
                thread.join();
        }

        // Every rating was saved, and the last one of each picture is what the catalogue holds.
        void ExpectAllWritten(ImportJobTest& test) const
        {
            EXPECT_EQ(0, failures) << failure;
            EXPECT_FALSE(written.empty());
            std::map<int64_t, int32_t> last;
            for (auto [id, rating] : written)
                last[id] = rating;
            for (auto [id, rating] : last)
                EXPECT_EQ(std::to_string(rating), test.Scalar("select rating from exifiptc where files_id=" + std::to_string(id)));
        }

    private:
        void Run()
        {
            OpenConnection conn(catalog);
            int32_t rating = 0;
            while (running) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                auto id = catalog.QueryInt64(pick, {}, conn.get());
                if (!id)
                    continue;
                rating = rating % 5 + 1;
                const int rc = catalog.SetRating(conn.get(), *id, rating, false);
                if (rc == 0 && catalog.Changes(conn.get()) == 1) {
                    written.emplace_back(*id, rating);
                } else {
                    ++failures;
                    failure = "code " + std::to_string(rc) + ", changes " + std::to_string(catalog.Changes(conn.get()));
                }
            }
        }

        CMainCatalog& catalog;
        const std::string pick;
        std::atomic<bool> running{true};
        std::vector<std::pair<int64_t, int32_t>> written;
        int failures = 0;
        std::string failure;
        std::thread thread;   // last: it starts when the rest is made
    };

    // Overwrites every stored thumbnail with a mark that only a new read replaces.
    void MarkThumbnails()
    {
        OpenConnection conn(*catalog);
        catalog->Query("update files set imagedata='mark'", {}, conn.get());
    }
};

TEST_F(ImportJobTest, ThreePicturesBecomeOneMediumWithThumbnailsMetadataAndDays)
{
    const std::string folder = ThreePictures();
    ASSERT_EQ(0, Import(folder));
    EXPECT_EQ(5, lastUpper);   // the folder entry and four files
    EXPECT_EQ(lastUpper, lastProgress);
    EXPECT_EQ(folder, Scalar("select group_concat(foldername) from medien"));
    EXPECT_EQ(folder + "|3", Scalar("select foldername||'|'||numimages from folder"));
    EXPECT_EQ("3", Scalar("select count(*) from files"));
    EXPECT_EQ("3", Scalar("select count(*) from exifiptc e join files f on f.id=e.files_id"));
    EXPECT_EQ("640x480", Scalar("select min(orig_breite)||'x'||min(orig_hoehe) from files"));
    EXPECT_EQ(128, LargestDecodedThumbnailSide(*catalog));
    EXPECT_EQ("80", Scalar("select distinct quality from files"));
    // The day's count is marked unknown; counting it gives all three.
    EXPECT_EQ("2008:10:22|-1", Scalar("select datum||'|'||numimages from datumsort_numimages"));
    OpenConnection conn(*catalog);
    int64_t row = 0;
    EXPECT_EQ(3, catalog->CountImagesOfDay(2008, 10, 22, conn.get(), &row));
    EXPECT_EQ("ok", Scalar("PRAGMA integrity_check"));
}

TEST_F(ImportJobTest, RescanReadsOnlyChangedFilesAndPurgesDeletedOnes)
{
    const std::string folder = ThreePictures();
    ASSERT_EQ(0, Import(folder));
    {
        OpenConnection conn(*catalog);
        for (const char* name : {"/a.jpg", "/b.jpg"}) {
            int64_t id = std::stoll(Scalar("select id from files where filename='" + folder + name + "'"));
            catalog->StorePreview(id, conn.get(), reinterpret_cast<const uint8_t*>("preview"), 7, 20, 20, 0, 60,
                                  new CStringObject("p"));
        }
    }
    MarkThumbnails();

    ASSERT_EQ(0, Import(folder));   // unchanged: nothing read again
    EXPECT_EQ("3", Scalar("select count(*) from files where imagedata='mark'"));
    EXPECT_EQ("2", Scalar("select count(*) from previewimage"));

    // Touching one file re-reads only that one and drops its preview.
    fs::last_write_time(folder + "/a.jpg", fs::last_write_time(folder + "/a.jpg") + std::chrono::seconds(10));
    ASSERT_EQ(0, Import(folder));
    EXPECT_EQ(folder + "/b.jpg," + folder + "/c.jpg",
              Scalar("select group_concat(filename) from (select filename from files where imagedata='mark' "
                     "order by filename)"));
    EXPECT_EQ(folder + "/b.jpg", Scalar("select group_concat(f.filename) from previewimage p join files f on "
                                        "f.id=p.files_id"));

    // Deleting one purges it with its metadata; the folder count follows.
    fs::remove(folder + "/c.jpg");
    ASSERT_EQ(0, Import(folder));
    EXPECT_EQ("2|2|2", Scalar("select (select count(*) from files)||'|'||(select count(*) from exifiptc)||'|'||"
                              "(select numimages from folder)"));
    EXPECT_EQ("1", Scalar("select count(*) from medien"));
}

// A rescan takes each file's times from the walk: a change is seen in a subfolder, through a
// linked file (its target's time counts) and in a name with pattern characters, a new file is
// read, and the rows carry the times a look at the files gives.
TEST_F(ImportJobTest, RescanSeesEachChangeTheWalkMeets)
{
    const std::string folder = Folder("walked");
    fs::create_directories(folder + "/sub");
    const std::string outside = Folder("outside") + "/target.jpg";
    CopySample("gps/DSCN0010.jpg", folder + "/sub/a.jpg");
    CopySample("gps/DSCN0012.jpg", folder + "/b.jpg");
    CopySample("gps/DSCN0021.jpg", outside);
    CopySample("gps/DSCN0010.jpg", folder + "/c?[*].jpg");
    fs::create_symlink(outside, folder + "/linked.jpg");
    const auto setTime = [](const std::string& path, int64_t seconds) {
        RunCommand("touch -d @" + std::to_string(seconds) + " '" + path + "'");
    };
    for (const std::string& path : {folder + "/sub/a.jpg", folder + "/b.jpg", outside, folder + "/c?[*].jpg"})
        setTime(path, 1500000000);
    ASSERT_EQ(0, Import(folder));
    ASSERT_EQ("4", Scalar("select count(*) from files"));
    MarkThumbnails();

    setTime(folder + "/sub/a.jpg", 1500000100);
    setTime(outside, 1500000200);
    setTime(folder + "/c?[*].jpg", 1500000300);
    CopySample("gps/DSCN0012.jpg", folder + "/sub/new.jpg");
    ASSERT_EQ(0, Import(folder));
    EXPECT_EQ(folder + "/b.jpg", Scalar("select group_concat(filename) from files where imagedata='mark'"));
    EXPECT_EQ("5", Scalar("select count(*) from files where imagedata<>'mark' or filename like '%/b.jpg'"));
    const auto ticks = [](int64_t seconds) { return std::to_string((seconds + 11644473600LL) * 10000000LL); };
    const struct
    {
        const char* name;
        int64_t seconds;
    } expected[] = {{"/sub/a.jpg", 1500000100}, {"/b.jpg", 1500000000}, {"/linked.jpg", 1500000200},
                    {"/c?[*].jpg", 1500000300}};
    for (const auto& e : expected)
        EXPECT_EQ(ticks(e.seconds),
                  Scalar("select lastwritetime from files where filename='" + folder + e.name + "'"))
            << e.name;
}

// A rescan of folders three levels deep whose files share their names from folder to folder:
// of the unchanged files none is read again, and the one changed file, a new one, one gone and
// one moved to a new folder are each found.
TEST_F(ImportJobTest, RescanFindsEachChangeAmongUnchangedFilesOfDeepFolders)
{
    const std::string root = Folder("deep");
    const std::vector<std::string> folders = {"/2020/01/a", "/2020/01/b", "/2020/02/a"};
    const auto name = [](int i) { return "/p" + std::to_string(10 + i) + ".jpg"; };
    for (const std::string& folder : folders) {
        fs::create_directories(root + folder);
        for (int i = 0; i < 12; ++i)
            CopySample("gps/DSCN0010.jpg", root + folder + name(i));
    }
    RunCommand("find '" + root + "' -type f -exec touch -d @1500000000 {} +");
    ASSERT_EQ(0, Import(root));
    ASSERT_EQ("36", Scalar("select count(*) from files"));
    ASSERT_EQ(0, Import(root));   // stores the access times the first read moved
    MarkThumbnails();

    RunCommand("touch -d @1500000100 '" + root + "/2020/02/a/p17.jpg'");
    fs::remove(root + "/2020/01/a/p13.jpg");
    fs::create_directories(root + "/2020/03");
    fs::rename(root + "/2020/01/b/p19.jpg", root + "/2020/03/p19.jpg");
    CopySample("gps/DSCN0012.jpg", root + "/2020/01/a/new.jpg");
    ASSERT_EQ(0, Import(root));

    EXPECT_EQ(root + "/2020/01/a/new.jpg," + root + "/2020/02/a/p17.jpg," + root + "/2020/03/p19.jpg",
              Scalar("select group_concat(filename) from (select filename from files where imagedata<>'mark' "
                     "order by filename)"));
    EXPECT_EQ("33", Scalar("select count(*) from files where imagedata='mark'"));
    EXPECT_EQ("0", Scalar("select count(*) from files where filename in ('" + root + "/2020/01/a/p13.jpg','" + root +
                          "/2020/01/b/p19.jpg')"));
    EXPECT_EQ(std::to_string((1500000100 + 11644473600LL) * 10000000LL),
              Scalar("select lastwritetime from files where filename='" + root + "/2020/02/a/p17.jpg'"));
    EXPECT_EQ(root + "/2020/01/a|12," + root + "/2020/01/b|11," + root + "/2020/02/a|12," + root + "/2020/03|1",
              Scalar("select group_concat(foldername||'|'||numimages) from (select foldername,numimages from folder "
                     "where numimages>0 order by foldername)"));
    EXPECT_EQ("36|36", Scalar("select (select count(*) from files)||'|'||(select count(*) from exifiptc)"));
    EXPECT_EQ("0", Scalar("select count(*) from files where marked_for_deletion<>0"));
}

// Rows a catalogue may hold besides one per path: of two rows of one path's digest the older
// is the one a rescan compares with the file, and a row whose digest text no path gives is
// purged.
TEST_F(ImportJobTest, RescanComparesTheOldestRowOfADigestAndPurgesARowNoPathGives)
{
    const std::string folder = ThreePictures();
    ASSERT_EQ(0, Import(folder));
    ASSERT_EQ(0, Import(folder));
    MarkThumbnails();
    {
        OpenConnection conn(*catalog);
        // A newer row of a.jpg's digest with another write time: compared, it would read a.jpg again.
        ASSERT_EQ(SQLITE_OK,
                  catalog->Query("insert into files (medien_id,folder_id,filename,creationtime,lastaccesstime,"
                                 "lastwritetime,depth,hash,imagedata) select medien_id,folder_id,filename,creationtime,"
                                 "lastaccesstime,1,depth,hash,'newer' from files where filename=?",
                                 {folder + "/a.jpg"}, conn.get()));
        ASSERT_EQ(SQLITE_OK,
                  catalog->Query("insert into files (medien_id,folder_id,filename,depth,hash,imagedata) select "
                                 "medien_id,folder_id,?,depth,lower(hash),'other' from files where filename=?",
                                 {folder + "/gone.jpg", folder + "/b.jpg"}, conn.get()));
    }
    ASSERT_EQ(0, Import(folder));
    EXPECT_EQ("mark,mark,mark,newer", Scalar("select group_concat(imagedata) from (select cast(imagedata as text) "
                                             "as imagedata from files order by imagedata)"));
}

// The options decide what a rescan reads and writes for a file already in the catalogue.
TEST_F(ImportJobTest, OptionsDecideWhatARescanReadsAndWrites)
{
    const std::string folder = Folder("options");
    const std::string file = folder + "/a.jpg";
    CopySample("gps/DSCN0010.jpg", file);
    ASSERT_EQ(0, Import(folder));
    const int64_t id = std::stoll(Scalar("select id from files"));
    struct Case
    {
        uint8_t exif, thumb;
        bool touched;
        bool newThumbnail, newMetadata, previewDropped;
    } cases[] = {
        {0, 0, false, false, false, false}, {0, 1, false, true, false, false}, {1, 0, false, false, true, false},
        {0, 0, true, true, true, true},     {1, 0, true, false, true, true},   {1, 1, true, false, true, true},
    };
    for (const Case& c : cases) {
        {
            OpenConnection conn(*catalog);
            catalog->Query("update files set imagedata='mark'", {}, conn.get());
            catalog->Query("update exifiptc set cameramake='mark'", {}, conn.get());
            catalog->Query("delete from previewimage", {}, conn.get());
            catalog->StorePreview(id, conn.get(), reinterpret_cast<const uint8_t*>("p"), 1, 8, 8, 0, 60,
                                  new CStringObject("p"));
        }
        if (c.touched)
            fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(10));
        ASSERT_EQ(0, Import(folder, nullptr, c.exif, c.thumb));
        const std::string label = "exif " + std::to_string(c.exif) + " thumb " + std::to_string(c.thumb) +
                                  (c.touched ? " touched" : " unchanged");
        EXPECT_EQ(c.newThumbnail ? "0" : "1", Scalar("select count(*) from files where imagedata='mark'")) << label;
        EXPECT_EQ(c.newMetadata ? "NIKON" : "mark", Scalar("select cameramake from exifiptc")) << label;
        EXPECT_EQ(c.previewDropped ? "0" : "1", Scalar("select count(*) from previewimage")) << label;
        EXPECT_EQ("640x480", Scalar("select orig_breite||'x'||orig_hoehe from files")) << label;
    }
}

TEST_F(ImportJobTest, EmptyAndMissingFoldersAndSubfolderDepths)
{
    // An empty folder imports (nothing to divide), a missing path is no medium.
    const std::string empty = Folder("empty");
    EXPECT_EQ(0, Import(empty));
    EXPECT_EQ(-1, [&] {
        CImportJob job(catalog.get(), registry.get(), nullptr, nullptr);
        return job.Run(nullptr, nullptr);
    }());

    // A picture folder with a subfolder of unsupported files: both folders are stored.
    const std::string root = Folder("tree");
    Folder("tree/2012");
    Folder("tree/docs");
    CopySample("gps/DSCN0010.jpg", root + "/2012/x.jpg");
    std::ofstream(root + "/docs/readme.txt") << "text";
    // A file that is no picture at all is entered without thumbnail; the run goes on.
    std::ofstream(root + "/2012/broken.jpg") << "not a jpeg";
    ASSERT_EQ(0, Import(root + "/"));   // a trailing separator names the same medium
    EXPECT_EQ("0x0|0", Scalar("select breite||'x'||hoehe||'|'||(select count(*) from exifiptc where files_id=files.id "
                              "and cameramake!='') from files where filename like '%broken.jpg'"));
    EXPECT_EQ(root + "|0," + root + "/2012|2," + root + "/docs|0",
              Scalar("select group_concat(foldername||'|'||numimages) from (select * from folder where medien_id="
                     "(select id from medien where foldername='" + root + "') order by foldername)"));
    // The depth counts the separators of the folder's entry ("<folder>/|").
    const int rootDepth = int(std::count(root.begin(), root.end(), '/'));
    EXPECT_EQ(std::to_string(rootDepth + 2), Scalar("select depth from folder where foldername='" + root + "/2012'"));
}

// A rescan whose walk meets no file at all (the folder emptied, or gone with its unmounted
// drive) leaves the medium's rows as they are instead of purging the whole medium; once a file
// is met again, the rescan purges what is gone as always.
TEST_F(ImportJobTest, RescanThatMeetsNoFileKeepsTheMedium)
{
    const std::string folder = ThreePictures();
    ASSERT_EQ(0, Import(folder));
    const std::string rows = "select (select count(*) from files)||'|'||(select count(*) from exifiptc)||'|'||"
                             "(select group_concat(numimages) from folder)";
    ASSERT_EQ("3|3|3", Scalar(rows));
    const std::string kept = (scratch / "kept").string();
    fs::rename(folder, kept);
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"folder gone", [] {}},
        {"folder empty", [&] { fs::create_directories(folder); }},
        {"only empty subfolders", [&] { fs::create_directories(folder + "/sub/deeper"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        EXPECT_EQ(0, Import(folder));
        EXPECT_EQ("3|3|3", Scalar(rows).substr(0, 5));
        EXPECT_EQ("0", Scalar("select count(*) from files where marked_for_deletion=1"));
    }
    // Back with one picture fewer: the rescan purges the missing one.
    fs::remove_all(folder);
    fs::rename(kept, folder);
    fs::remove(folder + "/c.jpg");
    ASSERT_EQ(0, Import(folder));
    EXPECT_EQ("2|2", Scalar("select (select count(*) from files)||'|'||(select count(*) from exifiptc)"));
}

TEST_F(ImportJobTest, StoreFailureEndsTheRunWithTheFileNameAndACleanCatalogue)
{
    const std::string folder = ThreePictures();
    {
        OpenConnection conn(*catalog);
        ASSERT_EQ(0, catalog->Query("CREATE TRIGGER refuse BEFORE UPDATE OF orig_breite ON files "
                                    "WHEN NEW.filename LIKE '%/b.jpg' BEGIN SELECT RAISE(ABORT,'refused'); END",
                                    {}, conn.get()));
    }
    CStringObject* status = nullptr;
    EXPECT_EQ(-3, Import(folder, &status));
    ASSERT_NE(nullptr, status);
    EXPECT_STREQ("b.jpg", status->CStr());
    delete status;
    EXPECT_EQ("ok", Scalar("PRAGMA integrity_check"));
    // The batch in work was rolled back and nothing was purged.
    EXPECT_EQ("0", Scalar("select count(*) from files"));
}

// A catalogue the run cannot open takes nothing in: the run says it failed, never that it
// went through.
TEST_F(ImportJobTest, ACatalogueThatCannotBeOpenedFailsTheRun)
{
    const std::string folder = ThreePictures();
    // The catalogue's folder is moved away and a plain file takes its name.
    fs::rename(scratch / "db", scratch / "db-moved");
    std::ofstream(scratch / "db") << "not a folder";
    for (const std::string& walked : {folder, Folder("empty")}) {
        CStringObject* status = nullptr;
        EXPECT_EQ(CImportJob::kResultFailed, Import(walked, &status)) << walked;
        delete status;
    }
    EXPECT_EQ(0, lastProgress) << "nothing was walked";
}

TEST_F(ImportJobTest, AFullDiskUnderTheCatalogueIsNamedAsTheCauseAndTheCatalogueStaysWhole)
{
    SmallDisk disk(scratch / "small", "3m");
    if (!disk.IsMounted())
        GTEST_SKIP() << "mounting a small tmpfs needs the superuser";
    const std::string folder = ThreePictures();
    catalog = std::make_unique<CMainCatalog>(new CStringObject(disk.Folder().c_str()), false);
    ASSERT_EQ("ok", Scalar("PRAGMA integrity_check"));
    disk.Fill(8192);
    CStringObject* status = nullptr;
    EXPECT_EQ(-3, Import(folder, &status));
    ASSERT_NE(nullptr, status);
    const std::string text = status->CStr();
    delete status;
    // The cause, the catalogue's full disk, not the name of the photo in work.
    EXPECT_NE(std::string::npos, text.find(disk.Folder().string())) << text;
    EXPECT_EQ(std::string::npos, text.find(".jpg")) << text;
    // Room made again: the catalogue is whole and the import completes.
    fs::remove(disk.Folder() / "filler");
    EXPECT_EQ("ok", Scalar("PRAGMA integrity_check"));
    EXPECT_EQ(0, Import(folder));
    EXPECT_EQ("3", Scalar("select count(*) from files where filename like '%.jpg'"));
    catalog.reset();
}

// Removes a folder as soon as the walk has listed the tree: the folder goes during the import.
class RemoveAfterTheWalk : public CBoundedCounter
{
public:
    explicit RemoveAfterTheWalk(fs::path folder) : CBoundedCounter(0), folder(std::move(folder)) {}
    void SetUpper(int32_t bound) override
    {
        fs::remove_all(folder);
        CBoundedCounter::SetUpper(bound);
    }
    fs::path folder;
};

TEST_F(ImportJobTest, AFolderRemovedDuringTheImportIsNamedAsTheCause)
{
    const std::string root = Folder("card");
    const fs::path inner = fs::path(root) / "DCIM";
    fs::create_directories(inner);
    CopySample("gps/DSCN0010.jpg", (inner / "a.jpg").string());
    CopySample("gps/DSCN0012.jpg", (inner / "b.jpg").string());
    CImportJob job(catalog.get(), registry.get(), nullptr, nullptr);
    job.SetApplication(this);
    RemoveAfterTheWalk progress(inner);
    EXPECT_EQ(-3, job.Run(new CStringObject(root.c_str()), &progress));
    std::unique_ptr<CStringObject> status(job.TakeStatusText());
    ASSERT_NE(nullptr, status);
    const std::string text = status->CStr();
    EXPECT_NE(std::string::npos, text.find(inner.string())) << text;
    EXPECT_EQ(std::string::npos, text.find(".jpg")) << text;
    EXPECT_EQ("ok", Scalar("PRAGMA integrity_check"));
}

TEST_F(ImportJobTest, UnreadablePictureEndsTheRun)
{
    const std::string folder = ThreePictures();
    fs::permissions(folder + "/c.jpg", fs::perms::none);
    if (std::ifstream(folder + "/c.jpg").good())
        GTEST_SKIP() << "this user reads files without permission (root)";
    CStringObject* status = nullptr;
    EXPECT_EQ(-3, Import(folder, &status));
    ASSERT_NE(nullptr, status);
    EXPECT_STREQ("c.jpg", status->CStr());
    delete status;
}

// What a run could not read is counted and its first names kept, in the walk's order, for
// the end of an import and of a refresh; a run that read everything has nothing to say.
TEST_F(ImportJobTest, FilesThatCouldNotBeReadAreCountedAndTheFirstNamed)
{
    ASSERT_EQ(nullptr, g_languageStore);
    g_languageStore = new CLanguageStore(nullptr);   // the texts the run's end is made of
    g_languageStore->Load(new CStringObject(TOVIX_SOURCE_DIR "/resources/lang.xml"));
    const std::unique_ptr<CLanguageStore, void (*)(CLanguageStore*)> texts(g_languageStore, [](CLanguageStore* store) {
        delete store;
        g_languageStore = nullptr;
    });
    ASSERT_STRNE("", ui::LanguageText(1781));
    const std::string folder = ThreePictures();
    CImportJob whole(catalog.get(), registry.get(), nullptr, nullptr);
    ASSERT_EQ(0, whole.Run(new CStringObject(folder.c_str()), nullptr));
    EXPECT_EQ("", whole.UnreadableText());
    // A picture without Exif is read, also by a rescan that reads only metadata.
    CopySample("exif-org/olympus-d320l.jpg", folder + "/plain.jpg");
    for (const uint8_t metadataOnly : {0, 1}) {
        CImportJob plain(catalog.get(), registry.get(), nullptr, nullptr);
        plain.SetExifOption(metadataOnly);
        plain.SetThumbOption(1);
        ASSERT_EQ(0, plain.Run(new CStringObject(folder.c_str()), nullptr));
        EXPECT_EQ("", plain.UnreadableText()) << int(metadataOnly);
    }

    // The end names the first ten files it met, each once, and "…" for the rest.
    auto expectNamed = [](const std::string& text, int broken) {
        auto [head, names] = InAnyOrder(text);
        char expectedHead[128];
        if (broken == 1)
            std::snprintf(expectedHead, sizeof expectedHead, ui::LanguageText(1780), "");
        else
            std::snprintf(expectedHead, sizeof expectedHead, ui::LanguageText(1781), broken, "");
        EXPECT_EQ(std::string(expectedHead), head + ": ") << text;
        const bool more = broken > int(CImportJob::kNamedUnreadable);
        ASSERT_EQ(names.size(), std::min<size_t>(broken, CImportJob::kNamedUnreadable) + (more ? 1 : 0)) << text;
        if (more) {
            EXPECT_EQ("…", names.back()) << text;
            names.pop_back();
        }
        EXPECT_EQ(names.end(), std::adjacent_find(names.begin(), names.end())) << text;
        for (const std::string& name : names) {
            int number = -1;
            EXPECT_EQ(1, std::sscanf(name.c_str(), "x%02d.jpg", &number)) << text;
            EXPECT_TRUE(number >= 0 && number < broken) << text;
        }
    };
    for (const int broken : {1, 2, 12}) {
        const std::string mixed = Folder("mixed" + std::to_string(broken));
        CopySample("gps/DSCN0010.jpg", mixed + "/a.jpg");
        for (int i = 0; i < broken; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "/x%02d.jpg", i);
            std::ofstream(mixed + name, std::ios::binary) << "\xff\xd8 garbage " << i;
        }
        CImportJob job(catalog.get(), registry.get(), nullptr, nullptr);
        ASSERT_EQ(0, job.Run(new CStringObject(mixed.c_str()), nullptr)) << broken;
        expectNamed(job.UnreadableText(), broken);

        // Reading the catalogued pictures again meets the same files.
        CPtrList images(true, new CImageRecordDeleter);
        {
            OpenConnection conn(*catalog);
            const int64_t folderId =
                std::stoll(Scalar("select id from folder where foldername='" + mixed + "'"));
            ASSERT_TRUE(catalog->ListFolderImages(folderId, conn.get(), &images, nullptr));
        }
        CImportJob refresh(catalog.get(), registry.get(), nullptr, nullptr);
        refresh.SetThumbOption(1);
        EXPECT_EQ(0, refresh.RefreshImages(&images, nullptr));
        expectNamed(refresh.UnreadableText(), broken);
    }
}

// A FIFO and a socket named like pictures are no pictures: an import, a rescan and a refresh
// pass them by without waiting for a writer, name them as the files they could not read and
// end. Should a reader still wait in opening the FIFO, the test opens its other end so that
// the hang ends as a failure.
TEST_F(ImportJobTest, AFifoOrASocketNamedLikeAPictureIsNamedAsUnreadableAndTheRunEnds)
{
    ASSERT_EQ(nullptr, g_languageStore);
    g_languageStore = new CLanguageStore(nullptr);
    g_languageStore->Load(new CStringObject(TOVIX_SOURCE_DIR "/resources/lang.xml"));
    const std::unique_ptr<CLanguageStore, void (*)(CLanguageStore*)> texts(g_languageStore, [](CLanguageStore* store) {
        delete store;
        g_languageStore = nullptr;
    });
    const std::string folder = Folder("special");
    CopySample("gps/DSCN0010.jpg", folder + "/a.jpg");
    const std::string fifo = folder + "/b.jpg";
    ASSERT_TRUE(special_files::MakeFifo(fifo));
    const special_files::BoundSocket listener(folder + "/c.png");
    ASSERT_TRUE(listener.IsBound());
    const auto guarded = [&](const std::function<int()>& run) {
        int result = -100;
        EXPECT_TRUE(special_files::RunFreeingFifo([&] { result = run(); }, fifo))
            << "the run waited for a writer of the FIFO";
        return result;
    };
    char expected[256];
    std::snprintf(expected, sizeof expected, ui::LanguageText(1781), 2, "b.jpg, c.png");
    const auto expectNamed = [&](const std::string& text) {
        EXPECT_EQ(InAnyOrder(expected), InAnyOrder(text)) << text;
    };

    {
        SCOPED_TRACE("import");
        CImportJob job(catalog.get(), registry.get(), nullptr, nullptr);
        job.SetThumbOption(1);
        EXPECT_EQ(0, guarded([&] { return job.Run(new CStringObject(folder.c_str()), nullptr); }));
        expectNamed(job.UnreadableText());
        EXPECT_EQ("3", Scalar("select count(*) from files"));
        EXPECT_EQ("640", Scalar("select orig_breite from files where filename like '%/a.jpg'"))
            << "the picture beside them was read";
    }
    {
        SCOPED_TRACE("rescan");
        CImportJob job(catalog.get(), registry.get(), nullptr, nullptr);
        job.SetExifOption(1);
        EXPECT_EQ(0, guarded([&] { return job.Run(new CStringObject(folder.c_str()), nullptr); }));
        expectNamed(job.UnreadableText());
    }
    {
        SCOPED_TRACE("refresh");
        CPtrList images(true, new CImageRecordDeleter);
        {
            OpenConnection conn(*catalog);
            const int64_t folderId = std::stoll(Scalar("select id from folder where foldername='" + folder + "'"));
            ASSERT_TRUE(catalog->ListFolderImages(folderId, conn.get(), &images, nullptr));
        }
        CImportJob job(catalog.get(), registry.get(), nullptr, nullptr);
        job.SetThumbOption(1);
        EXPECT_EQ(0, guarded([&] { return job.RefreshImages(&images, nullptr); }));
        expectNamed(job.UnreadableText());
    }
}

TEST_F(ImportJobTest, RefreshReadsListedImagesAgain)
{
    const std::string folder = ThreePictures();
    ASSERT_EQ(0, Import(folder));
    MarkThumbnails();
    CPtrList images(true, new CImageRecordDeleter);
    {
        OpenConnection conn(*catalog);
        int64_t folderId = std::stoll(Scalar("select id from folder"));
        ASSERT_TRUE(catalog->ListFolderImages(folderId, conn.get(), &images, nullptr));
    }
    CImportJob job(catalog.get(), registry.get(), nullptr, nullptr);
    job.SetThumbOption(1);
    CBoundedCounter progress(0);
    EXPECT_EQ(0, job.RefreshImages(&images, &progress));
    EXPECT_EQ(3, progress.Get());
    EXPECT_EQ("0", Scalar("select count(*) from files where imagedata='mark'"));
}

// Only a picture whose date holds a whole day (at least "yyyy:mm:dd") marks that day's count
// unknown; a short date or none leaves the day counts alone.
TEST_F(ImportJobTest, OnlyAWholeDateMarksItsDay)
{
    ASSERT_TRUE(HaveTool("exiftool"));
    const std::string folder = Folder("dates");
    RunCommand("/usr/bin/convert -size 64x48 xc:red '" + folder + "/short.jpg'");
    RunCommand("exiftool -q -m -overwrite_original '-DateTimeOriginal#=2008:10' '" + folder + "/short.jpg'");
    RunCommand("/usr/bin/convert -size 64x48 xc:blue '" + folder + "/none.jpg'");
    ASSERT_EQ(0, Import(folder));
    EXPECT_EQ("2008:10", Scalar("select e.datum from exifiptc e join files f on f.id=e.files_id "
                                "where f.filename like '%/short.jpg'"));
    EXPECT_EQ("0", Scalar("select count(*) from datumsort_numimages"));
    CopySample("gps/DSCN0010.jpg", folder + "/whole.jpg");
    ASSERT_EQ(0, Import(folder));
    EXPECT_EQ("2008:10:22|-1", Scalar("select group_concat(datum||'|'||numimages) from datumsort_numimages"));
}

// The stored file times decide whether a listed image was changed: only the last-write time
// counts, and an id that is not in the catalogue is never "changed".
TEST_F(ImportJobTest, StoredFileTimesTellAChangedFileAndNothingForAnUnknownId)
{
    const std::string folder = Folder("times");
    const std::string file = folder + "/a.jpg";
    CopySample("gps/DSCN0010.jpg", file);
    ASSERT_EQ(0, Import(folder));
    const int64_t id = std::stoll(Scalar("select id from files"));
    WIN32_FIND_DATAA found{};
    ASSERT_TRUE(CFileOps(new CStringObject(file.c_str())).Exists(&found));
    CImportJob job(catalog.get(), registry.get(), nullptr, nullptr);
    OpenConnection conn(*catalog);
    EXPECT_FALSE(job.LoadStoredFileTimes(conn.get(), id, &found));
    EXPECT_FALSE(job.LoadStoredFileTimes(conn.get(), id + 1000, &found));
    EXPECT_FALSE(job.LoadStoredFileTimes(conn.get(), id, nullptr));
    WIN32_FIND_DATAA touched = found;
    touched.ftLastWriteTime.dwLowDateTime += 1;
    EXPECT_TRUE(job.LoadStoredFileTimes(conn.get(), id, &touched));
    WIN32_FIND_DATAA otherTimes = found;   // creation and access times are not compared
    otherTimes.ftCreationTime.dwLowDateTime += 1;
    otherTimes.ftLastAccessTime.dwLowDateTime += 1;
    EXPECT_FALSE(job.LoadStoredFileTimes(conn.get(), id, &otherTimes));
}

// Ratings saved while a long import runs (reading on one thread per core) wait for a batch at
// most: every one succeeds.
TEST_F(ImportJobTest, RatingsWrittenDuringALongImportAllSucceed)
{
    ASSERT_TRUE(HaveTool("exiftool"));
    const std::string folder = Folder("many");
    CopiesOfOnePicture(folder, "p", 2000);

    Rater rater(*catalog, "select files_id from exifiptc order by random() limit 1");
    const int32_t result = Import(folder);
    rater.Stop();
    ASSERT_EQ(0, result);
    rater.ExpectAllWritten(*this);
    EXPECT_EQ("2000", Scalar("select count(*) from files"));
}

// The rescan of a card that lost most of its pictures deletes their rows at its end, a long
// write of its own: a rating saved meanwhile gets its turn too, and what is purged goes whole.
TEST_F(ImportJobTest, RatingsWrittenWhileARescanPurgesThousandsOfPicturesAllSucceed)
{
    ASSERT_TRUE(HaveTool("exiftool"));
    const std::string folder = Folder("card");
    CopiesOfOnePicture(folder, "gone", 2000);
    CopiesOfOnePicture(folder, "kept", 50);
    ASSERT_EQ(0, Import(folder));
    for (int i = 0; i < 2000; ++i)
        fs::remove(folder + "/gone" + std::to_string(i) + ".jpg");

    Rater rater(*catalog, "select e.files_id from exifiptc e join files f on f.id=e.files_id "
                          "where f.filename glob '*/kept*' order by random() limit 1");
    const int32_t result = Import(folder);
    rater.Stop();
    ASSERT_EQ(0, result);
    rater.ExpectAllWritten(*this);
    EXPECT_EQ("50|50|50", Scalar("select (select count(*) from files)||'|'||(select count(*) from exifiptc)||'|'||"
                                 "(select sum(numimages) from folder)"));
    EXPECT_EQ("0", Scalar("select count(*) from files where filename glob '*/gone*' or marked_for_deletion<>0"));
    EXPECT_EQ("ok", Scalar("PRAGMA integrity_check"));
}
}
