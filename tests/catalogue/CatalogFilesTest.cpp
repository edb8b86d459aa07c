/*
 * Runs the catalogue's rows for media, folders and files through their life: they are added or
 * found again, marked and purged in a rescan, listed, and given thumbnails, rotations and ratings.
 * The keys build on each other: a folder needs its medium's key, and a file needs both. Results
 * are mostly checked from two sides, by what a call returns and by a plain SELECT through Scalar.
 * A Connection opened with true collects its writes in one transaction that Close commits, and the
 * tests with threads or two connections rest on that. CImageRecord is also tested by itself,
 * without a catalogue.
 */
#include "catalogue/CatalogTreeNode.h"
#include "catalogue/support/CatalogFixture.h"
#include "core/CPtrList.h"
#include "imaging/CImageRecord.h"
#include "platform/KernelFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Makes find data with a chosen last write time and fixed, distinct other times. Mind the order:
// the parameters are high then low, while the file time structure has its low half first, so a
// creation time of {1, 2} means (2 << 32) | 1.
WIN32_FIND_DATAA FindData(uint32_t writeHigh, uint32_t writeLow)
{
    WIN32_FIND_DATAA data{};
    data.ftCreationTime = {1, 2};
    data.ftLastAccessTime = {3, 4};
    data.ftLastWriteTime = {writeLow, writeHigh};
    return data;
}

// 23:30 on 5 March 2013 UTC as a file time (100 ns ticks since 1601).
constexpr uint64_t kMarch5th2013 = (uint64_t(1362526200) + 11644473600ULL) * 10000000ULL;

// Collects the names in list order. Iterate(true) starts at the first item, Iterate(false) goes on
// from there and null ends the loop; the position is kept in the list, so two loops over one list
// cannot be nested. The cast is unchecked: the list must hold CatalogTreeNode items.
std::vector<std::string> NodeNames(CPtrList* list)
{
    std::vector<std::string> names;
    for (void* item = list->Iterate(true); item; item = list->Iterate(false))
        names.push_back(static_cast<CatalogTreeNode*>(item)->name);
    return names;
}

TEST_F(CatalogTest, SameMediumAndFolderTwiceGiveOneRowEachWithTheirTextsKept)
{
    Connection conn(*catalog);
    // The apostrophe and the percent sign must come back unchanged, and the second add must find
    // the row by them.
    const char* root = "/media/O'Brien's 100% disk";
    MediumKey first = catalog->AddMedium(new CStringObject(root), &conn);
    MediumKey second = catalog->AddMedium(new CStringObject(root), &conn);
    EXPECT_GT(first, 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ("1", Scalar(*catalog, &conn, "select count(*) from medien"));
    EXPECT_EQ(root, Scalar(*catalog, &conn, "select foldername from medien"));

    // A folder is known by its level as well as its path: the same path on level 2 gets a row of
    // its own.
    FolderKey folder = catalog->AddFolder(first, 1, new CStringObject("/media/x'); DROP TABLE files; --"), &conn);
    EXPECT_EQ(folder, catalog->AddFolder(first, 1, new CStringObject("/media/x'); DROP TABLE files; --"), &conn));
    EXPECT_NE(folder, catalog->AddFolder(first, 2, new CStringObject("/media/x'); DROP TABLE files; --"), &conn));
    EXPECT_EQ("0", Scalar(*catalog, &conn, "select count(*) from files"));   // the table is still there
    // A missing name gives 0, which the tests do not accept as a key.
    EXPECT_EQ(0, catalog->AddMedium(nullptr, &conn));
}

// Follows one file through repeated scans. AddFile reports through changed whether the file has to
// be read, and through existed whether its row was there before; the later steps work on the row
// and the times left by the earlier ones.
TEST_F(CatalogTest, FilesAreFoundAgainByTheirDigestAndWriteTime)
{
    Connection conn(*catalog);
    MediumKey medium = catalog->AddMedium(new CStringObject("/m"), &conn);
    FolderKey folder = catalog->AddFolder(medium, 1, new CStringObject("/m/a"), &conn);
    // The 64-bit time is split into its two 32-bit halves, which AddFile has to put together
    // again.
    WIN32_FIND_DATAA data = FindData(uint32_t(kMarch5th2013 >> 32), uint32_t(kMarch5th2013));
    bool changed = false, existed = false;
    FileKey id = catalog->AddFile(medium, folder, new CStringObject("/m/a/Img'1.JPG"), 1, &data, &conn, &changed, &existed);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(existed);   // left as the caller set it
    // The full 64-bit times and the UTC date of the last write.
    EXPECT_EQ(std::to_string(kMarch5th2013) + "|2013-03-05|/m/a/Img'1.JPG|" + std::to_string((2ULL << 32) | 1),
              Scalar(*catalog, &conn, "select lastwritetime||'|'||lastwritedatum||'|'||filename||'|'||creationtime "
                                      "from files"));
    // The digest is the MD5 of the path as stored, in upper-case hexadecimal.
    FILE* pipe = popen("printf '%s' \"/m/a/Img'1.JPG\" | md5sum", "r");
    // The expected digest comes from the md5sum program, so it does not depend on the catalogue's
    // own MD5 code.
    ASSERT_NE(nullptr, pipe);
    char line[64] = {};
    ASSERT_NE(nullptr, fgets(line, sizeof line, pipe));
    pclose(pipe);
    // An MD5 digest is 16 bytes, so 32 hexadecimal digits; the rest of the line is what md5sum
    // prints after it.
    std::string md5(line, 32);
    for (char& c : md5)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(md5, Scalar(*catalog, &conn, "select hash from files"));

    // changed without existed means a new row, changed with existed means a known file with
    // another write time. The "new time" case raises the high half by one and must still find the
    // same id.
    struct Case { const char* what; const char* path; uint32_t high; uint32_t low; bool changed; bool existed; bool sameId; };
    const Case cases[] = {
        {"same time", "/m/a/Img'1.JPG", uint32_t(kMarch5th2013 >> 32), uint32_t(kMarch5th2013), false, true, true},
        {"new time", "/m/a/Img'1.JPG", uint32_t(kMarch5th2013 >> 32) + 1, uint32_t(kMarch5th2013), true, true, true},
        {"other case is another file", "/m/a/img'1.jpg", 1, 1, true, false, false},
    };
    for (const Case& c : cases) {
        WIN32_FIND_DATAA again = FindData(c.high, c.low);
        // Starts as the opposite of the expected value, so a call that does not set it fails the
        // check. existed has to start as false, because AddFile leaves it alone for a new file.
        changed = !c.changed;
        existed = false;
        FileKey found = catalog->AddFile(medium, folder, new CStringObject(c.path), 1, &again, &conn, &changed, &existed);
        EXPECT_EQ(c.changed, changed) << c.what;
        EXPECT_EQ(c.existed, existed) << c.what;
        EXPECT_EQ(c.sameId, found == id) << c.what;
    }

    // A catalogue that holds the old 32-bit form (high OR low) reads the file once more.
    ASSERT_EQ(0, catalog->Query("update files set lastwritetime=? where id=?",
                                {int64_t(uint32_t(kMarch5th2013 >> 32) | uint32_t(kMarch5th2013)), id}, &conn));
    catalog->AddFile(medium, folder, new CStringObject("/m/a/Img'1.JPG"), 1, &data, &conn, &changed, &existed);
    EXPECT_TRUE(changed);
    // Stores the full time, after which the same find data no longer counts as a change.
    ASSERT_EQ(0, catalog->SetFileTimes(&conn, id, &data));
    catalog->AddFile(medium, folder, new CStringObject("/m/a/Img'1.JPG"), 1, &data, &conn, &changed, &existed);
    EXPECT_FALSE(changed);
    // The first file and the one whose path differs in case; the repeated scans added no row.
    EXPECT_EQ("2", Scalar(*catalog, &conn, "select count(*) from files"));
}

// Shows the order a rescan needs: mark the medium, add again what is still on it, then purge.
// Adding a folder or file takes its mark off, so whatever was not added in between is deleted; a
// purge without that middle step would take the whole medium.
TEST_F(CatalogTest, RescanPurgesTheRowsLinksAndColourFeaturesOfADeletedFolder)
{
    Connection conn(*catalog);
    MediumKey medium;
    FolderKey kept, gone;
    FileKey keptFile = AddFile(&conn, "/media/kept/a.jpg", &medium, &kept);
    FileKey goneFile = AddFile(&conn, "/media/gone/b.jpg", nullptr, &gone);
    // Both files get rows in the tables that depend on files, so that the purge can be seen to
    // remove those of one file and keep those of the other.
    for (FileKey file : {keptFile, goneFile}) {
        ASSERT_EQ(0, catalog->Query("insert into exifiptc (files_id,datum,keywords) values (?,?,'Sea, Sun')",
                                    {file, file == keptFile ? "2013:03:05 10:00:00" : "2014:01:02 10:00:00"}, &conn));
        ASSERT_EQ(0, catalog->Query("insert into huesort (fk_files_id) values (?)", {file}, &conn));
        catalog->AddImageKeywordText(&conn, file, "Sea, Sun", 0);
    }
    // Gives the day of the file that will go an entry in datumsort_numimages, which the purge has
    // to reset.
    ASSERT_EQ(0, catalog->RecountDay("2014:01:02", 7, &conn));

    EXPECT_GT(catalog->MarkMediumForRescan(medium, &conn), 0);
    // Adding a marked folder finds its old row, so the key stays the same. The file below goes the
    // same way, even without find data.
    EXPECT_EQ(kept, catalog->AddFolder(medium, 1, new CStringObject("/media/kept"), &conn));
    bool changed, existed;
    EXPECT_EQ(keptFile, catalog->AddFile(medium, kept, new CStringObject("/media/kept/a.jpg"), 1, nullptr, &conn,
                                         &changed, &existed));
    catalog->PurgeMarkedEntries(medium, &conn);

    EXPECT_EQ("1", Scalar(*catalog, &conn, "select count(*) from folder"));
    EXPECT_EQ(std::to_string(keptFile), Scalar(*catalog, &conn, "select group_concat(id) from files"));
    EXPECT_EQ(std::to_string(keptFile), Scalar(*catalog, &conn, "select group_concat(files_id) from exifiptc"));
    EXPECT_EQ(std::to_string(keptFile), Scalar(*catalog, &conn, "select group_concat(fk_files_id) from huesort"));
    // Two links for one file: "Sea, Sun" is split at the comma into two keywords.
    EXPECT_EQ(std::to_string(keptFile) + "," + std::to_string(keptFile),
              Scalar(*catalog, &conn, "select group_concat(files_id) from exifkeywords_files"));
    // The purge took a picture from this day, so the count there no longer holds and is set to -1.
    EXPECT_EQ("-1", Scalar(*catalog, &conn, "select numimages from datumsort_numimages where datum='2014:01:02'"));
    // The one folder left has lost its mark, so a later purge without a new marking would not take
    // it.
    EXPECT_EQ("0", Scalar(*catalog, &conn, "select marked_for_deletion from folder"));

    EXPECT_EQ(0, catalog->SumFolderImageCounts(&conn));   // nothing counted yet
    catalog->UpdateFolderImageCounts(medium, &conn);
    EXPECT_EQ("1", Scalar(*catalog, &conn, "select numimages from folder"));
    // Once the folders are counted, their sum must agree with the direct count of the images.
    EXPECT_EQ(catalog->CountImages(&conn, false), catalog->SumFolderImageCounts(&conn));

    // Takes the medium's files, metadata and keyword links along with it. Without a connection the
    // call just gives false.
    EXPECT_TRUE(catalog->DeleteMedium(medium, &conn));
    EXPECT_FALSE(catalog->DeleteMedium(medium, nullptr));
    EXPECT_EQ("0|0|0|0", Scalar(*catalog, &conn, "select (select count(*) from medien)||'|'||(select count(*) from "
                                                 "files)||'|'||(select count(*) from exifiptc)||'|'||(select count(*) "
                                                 "from exifkeywords_files)"));
    // The test did not call RecountDay for this day, but after the deletion its entry reads -1 as
    // well.
    EXPECT_EQ("-1", Scalar(*catalog, &conn, "select numimages from datumsort_numimages where datum='2013:03:05'"));
}

TEST_F(CatalogTest, MediaFolderAndImageLists)
{
    Connection conn(*catalog);
    MediumKey b = catalog->AddMedium(new CStringObject("/media/Beta"), &conn);
    MediumKey a = catalog->AddMedium(new CStringObject("/media/alpha"), &conn);
    // Makes alpha clearly the older medium; otherwise both would carry the day on which the test
    // runs.
    ASSERT_EQ(0, catalog->Query("update medien set datum='2000-01-01' where id=?", {a}, &conn));
    // Only the sign of the result is checked. Beta is now missing from the list that leaves
    // inactive media out, but still in the two lists that ask for them.
    EXPECT_EQ(1, catalog->ToggleMediumActive(b, &conn) > 0 ? 1 : 0);   // Beta inactive

    std::unique_ptr<CPtrList> active(catalog->ListMedia(&conn, false)), all(catalog->ListMedia(&conn, true)),
        byDate(catalog->ListMediaSorted(&conn, true, true));
    EXPECT_EQ((std::vector<std::string>{"/media/alpha"}), NodeNames(active.get()));
    // Names are sorted without regard to case: byte by byte, "Beta" would come before "alpha".
    EXPECT_EQ((std::vector<std::string>{"/media/alpha", "/media/Beta"}), NodeNames(all.get()));
    // The list by date starts with the newest medium.
    EXPECT_EQ((std::vector<std::string>{"/media/Beta", "/media/alpha"}), NodeNames(byDate.get()));
    catalog->ToggleMediumActive(b, &conn);
    std::unique_ptr<CPtrList> again(catalog->ListMedia(&conn, false));
    EXPECT_EQ(2, again->Count());
    // Beta was switched on again just before, so its absence from the next list is the work of
    // this call.
    EXPECT_TRUE(catalog->SetMediumExclusive(a, true, &conn));
    std::unique_ptr<CPtrList> exclusive(catalog->ListMedia(&conn, false));
    EXPECT_EQ((std::vector<std::string>{"/media/alpha"}), NodeNames(exclusive.get()));

    FolderKey top = catalog->AddFolder(a, 1, new CStringObject("/media/alpha/Zoo"), &conn);
    FolderKey deep = catalog->AddFolder(a, 2, new CStringObject("/media/alpha/Zoo/cats"), &conn);
    catalog->AddFolder(a, 1, new CStringObject("/media/alpha/apes"), &conn);
    int32_t minimum = -1;
    // The deepest level is the return value, the lowest one comes back through the pointer.
    EXPECT_EQ(2, catalog->GetFolderDepthRange(a, &minimum, &conn));
    EXPECT_EQ(1, minimum);
    EXPECT_EQ(0, catalog->SetFolderColor(deep, 5, &conn));
    std::unique_ptr<CPtrList> folders(catalog->ListFolders(a, &conn)), depth2(catalog->ListFoldersAtDepth(a, 2, &conn));
    EXPECT_EQ((std::vector<std::string>{"/media/alpha/apes", "/media/alpha/Zoo", "/media/alpha/Zoo/cats"}),
              NodeNames(folders.get()));
    ASSERT_EQ(1, depth2->Count());
    EXPECT_EQ(5, static_cast<CatalogTreeNode*>(depth2->Iterate(true))->color);

    // Added out of order and in mixed case, so the sorted list below cannot come from the order of
    // the rows. The last two arguments show that AddFile accepts null for changed and existed.
    for (const char* name : {"/media/alpha/Zoo/b.jpg", "/media/alpha/Zoo/A.jpg", "/media/alpha/Zoo/c.jpg"})
        catalog->AddFile(a, top, new CStringObject(name), 1, nullptr, &conn, nullptr, nullptr);
    // The file with key 2 is A.jpg, the second one added to an empty table; the check in the loop
    // below relies on that.
    EXPECT_TRUE(catalog->SetOriginalSize(2, 4000, 3000, &conn));
    // The list gets a deleter made for image records and frees them through it.
    CPtrList images(true, new CImageRecordDeleter);
    ASSERT_TRUE(catalog->ListFolderImages(top, &conn, &images, nullptr));
    std::vector<std::string> names;
    for (void* item = images.Iterate(true); item; item = images.Iterate(false)) {
        auto* record = static_cast<CImageRecord*>(item);
        names.push_back(record->filename);
        // A listed record has -1 here, whereas a newly made CImageRecord starts with 0.
        EXPECT_EQ(-1, record->keywordsLength);
        EXPECT_EQ(a, record->mediumId);
        EXPECT_EQ(top, record->folderId);
        EXPECT_EQ(0, record->sourceKind);
        EXPECT_EQ(nullptr, record->bitmap);
        if (record->fileId == 2) {
            EXPECT_EQ(4000, record->origWidth);
            EXPECT_EQ(3000, record->origHeight);
        }
    }
    EXPECT_EQ((std::vector<std::string>{"/media/alpha/Zoo/A.jpg", "/media/alpha/Zoo/b.jpg", "/media/alpha/Zoo/c.jpg"}),
              names);
    EXPECT_EQ(3, catalog->CountImages(&conn, false));
    EXPECT_EQ(3, catalog->CountFiles(&conn));
    // The folder exists but has no files, and that already counts as false.
    EXPECT_FALSE(catalog->ListFolderImages(deep, &conn, &images, nullptr));

    // A folder's keys come in its records' order, which is sqlite3's order of its rows by the
    // lower-cased name ("B2" after "b", where the plain name order puts it before); a folder
    // without files gives none, the keys handed in emptied.
    catalog->AddFile(a, top, new CStringObject("/media/alpha/Zoo/B2.jpg"), 1, nullptr, &conn, nullptr, nullptr);
    CPtrList records(true, new CImageRecordDeleter);
    ASSERT_TRUE(catalog->ListFolderImages(top, &conn, &records, nullptr));
    std::string recordOrder;
    for (void* item = records.Iterate(true); item; item = records.Iterate(false))
        recordOrder += std::to_string(static_cast<CImageRecord*>(item)->fileId) + "\n";
    // The expected keys come from the sqlite3 program, independent of the catalogue's own queries.
    // In lower case "b.jpg" sorts before "b2.jpg" because '.' (46) is less than '2' (50).
    const struct {
        FolderKey folder;
        bool found;
        std::string keys;   // one a line
    } folderKeys[] = {
        {top, true, RunSqlite3(DbPath(), "select id from files where folder_id=" + std::to_string(top) +
                                             " order by lower(filename);\n")},
        {deep, false, ""},
    };
    EXPECT_EQ(folderKeys[0].keys, recordOrder);
    for (const auto& c : folderKeys) {
        // A key left over from before: the call has to drop it, also when the folder gives none.
        std::vector<int64_t> keys{77};
        EXPECT_EQ(c.found, catalog->ListFolderImageKeys(c.folder, &conn, keys)) << c.folder;
        std::string lines;
        for (int64_t key : keys)
            lines += std::to_string(key) + "\n";
        EXPECT_EQ(c.keys, lines) << c.folder;
    }
}

TEST_F(CatalogTest, ThumbnailsRoundTripByteForByte)
{
    Connection conn(*catalog);
    FileKey file = AddFile(&conn, "/media/pics/a.jpg");
    // The pattern below does not simply repeat every 256 bytes, as i >> 5 changes from block to
    // block. A swapped or shifted block would therefore show, and zero bytes within the data test
    // that it is not treated as text.
    std::vector<uint8_t> thumb(8192);
    for (size_t i = 0; i < thumb.size(); ++i)
        thumb[i] = uint8_t((i * 131) ^ (i >> 5));

    int32_t size = 0, width = 0, height = 0, algo = -1;
    std::unique_ptr<uint8_t[]> empty(catalog->LoadThumbnail(file, &conn, &size, &width, &height, &algo));
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(3, size);   // never written: the column default
    EXPECT_EQ(0, std::memcmp(empty.get(), "xxx", 3));

    // Both sides are large enough for the stored algo 0 to come back unchanged.
    ASSERT_EQ(0, catalog->StoreThumbnail(file, &conn, thumb.data(), int32_t(thumb.size()), 128, 96, 0, 80));
    std::unique_ptr<uint8_t[]> loaded(catalog->LoadThumbnail(file, &conn, &size, &width, &height, &algo));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(std::vector<uint8_t>(loaded.get(), loaded.get() + size), thumb);
    EXPECT_EQ(128, width);
    EXPECT_EQ(96, height);
    EXPECT_EQ(0, algo);
    EXPECT_EQ("80", Scalar(*catalog, &conn, "select quality from files"));

    // Here 12 x 9 x 3 = 324 bytes are stored with algo 3, but the size decides what is handed out:
    // the load reports 1.
    ASSERT_EQ(0, catalog->StoreThumbnail(file, &conn, thumb.data(), 12 * 9 * 3, 12, 9, 3, 80));
    loaded.reset(catalog->LoadThumbnail(file, &conn, &size, &width, &height, &algo));
    EXPECT_EQ(1, algo);   // small pictures are raw rows
    EXPECT_EQ(12 * 9 * 3, size);
    EXPECT_EQ(nullptr, catalog->LoadThumbnail(999, &conn, &size, &width, &height, &algo));
}

TEST_F(CatalogTest, RotationTurnsAQuarterAtATimeAndEmptiesThePreview)
{
    Connection conn(*catalog);
    FileKey file = AddFile(&conn, "/media/pics/a.jpg");
    // Twelve bytes of preview, so that the length of 0 checked below must come from the turning.
    const uint8_t preview[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    catalog->StorePreview(file, &conn, preview, sizeof preview, 640, 480, 0, 75, new CStringObject("/media/pics/a.jpg"));

    // Four quarters to the right return to the start: after 3 comes 0, not 4.
    std::vector<int32_t> turns;
    for (int i = 0; i < 4; ++i)
        turns.push_back(catalog->RotateImage(&conn, file, 1));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 0}), turns);
    // From 0 a turn back gives 3. The next two calls do not add: from 3, the value 2 gives 2 and
    // not (3 + 2) mod 4 = 1, and from 2, the value 0 gives 0. Just 1 and -1 are quarter turns
    // here; for 2 and 0 the result is the value itself.
    EXPECT_EQ(3, catalog->RotateImage(&conn, file, -1));
    EXPECT_EQ(2, catalog->RotateImage(&conn, file, 2));
    EXPECT_EQ(0, catalog->RotateImage(&conn, file, 0));
    // The preview's row stays and its picture data is emptied.
    EXPECT_EQ("1|0", Scalar(*catalog, &conn, "select count(*)||'|'||length(imagedata) from previewimage"));

    EXPECT_EQ(7, catalog->SetRotationInTable(&conn, "files", file, 7));   // out of range counts as 0
    EXPECT_EQ(1, catalog->RotateImage(&conn, file, 1));
    // Set again, because the turn before it replaced the 7. Counted as 0, one quarter back gives
    // 3.
    catalog->SetRotationInTable(&conn, "files", file, 7);
    EXPECT_EQ(3, catalog->RotateImage(&conn, file, -1));
    EXPECT_EQ(0, catalog->RotateImage(&conn, 999, 1));
    EXPECT_EQ(2, catalog->SetRotationInTable(&conn, "medien", file, 2));   // no such column: nothing happens
    EXPECT_EQ(2, catalog->SetRotationInTable(&conn, "files SET rotation=9; --", file, 2));
    // Still the 3 of the last turn on this file. The two calls before it returned their argument 2
    // although they wrote nothing, so that return value does not prove a write.
    EXPECT_EQ("3", Scalar(*catalog, &conn, "select rotation from files"));
}

TEST_F(CatalogTest, RatingAndColourLabel)
{
    Connection conn(*catalog);
    FileKey file = AddFile(&conn, "/media/pics/a.jpg");
    EXPECT_EQ(0, catalog->GetRating(&conn, false, file));   // no metadata row yet
    // Returns 0 although there is no row to change, and the rating read afterwards is still 0. The
    // metadata row has to exist before a rating can be kept.
    EXPECT_EQ(0, catalog->SetRating(&conn, file, 3, false));
    EXPECT_EQ(0, catalog->GetRating(&conn, false, file));
    ASSERT_EQ(0, catalog->Query("insert into exifiptc (files_id) values (?)", {file}, &conn));
    // The second table gets the same number as its key, so a call that picks the wrong table would
    // still find a row, and the differing values below would give it away.
    ASSERT_EQ(0, catalog->Query("insert into vfolderexifiptc (vfolderdata_id) values (?)", {file}, &conn));
    EXPECT_EQ(0, catalog->SetRating(&conn, file, 4, false));
    EXPECT_EQ(0, catalog->SetColorLabel(&conn, file, 2, false));
    EXPECT_EQ(0, catalog->SetRating(&conn, file, 1, true));
    // The flag that chooses between the two tables comes before the id when reading but last when
    // setting.
    EXPECT_EQ(4, catalog->GetRating(&conn, false, file));
    EXPECT_EQ(2, catalog->GetColorLabel(&conn, false, file));
    EXPECT_EQ(1, catalog->GetRating(&conn, true, file));
    EXPECT_EQ(0, catalog->GetColorLabel(&conn, true, file));
}

TEST_F(CatalogTest, AWriteWaitsForAnotherConnectionsTransactionAndSucceeds)
{
    FileKey file;
    {
        Connection setup(*catalog);
        file = AddFile(&setup, "/media/pics/a.jpg");
        ASSERT_EQ(0, catalog->Query("insert into exifiptc (files_id) values (?)", {file}, &setup));
    }
    // Shared by two threads: holding says that the other transaction has written, released that it
    // is about to end.
    std::atomic<bool> holding{false}, released{false};
    std::thread holder([&] {
        // Opened as a write batch, so the colour label below stays uncommitted and keeps other
        // writers out until Close. holding is set after that write, because before it there would
        // be nothing to wait for.
        Connection batch(*catalog, true);
        catalog->SetColorLabel(&batch, file, 5, false);
        holding = true;
        std::this_thread::sleep_for(std::chrono::seconds(2));
        // Set before Close on purpose: after it, the waiting write could go through first and the
        // check on released would fail by chance.
        released = true;
        batch.Close();   // commits
    });
    while (!holding)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
        Connection user(*catalog);
        // The write must neither fail with a busy error nor return early; it waits for the batch
        // and then gives 0.
        EXPECT_EQ(0, catalog->SetRating(&user, file, 5, false));
        EXPECT_TRUE(released);   // it went through only after the other transaction ended
    }
    holder.join();
    Connection check(*catalog);
    // Both values are there, so neither connection's write undid the other's in the shared row.
    EXPECT_EQ(5, catalog->GetRating(&check, false, file));
    EXPECT_EQ(5, catalog->GetColorLabel(&check, false, file));
}
}

namespace
{
TEST(ImageRecord, CopiesNeverSharePicturesAndVirtualImagesAreKeyedByTheirEntry)
{
    CImageRecord original;
    EXPECT_EQ(0, original.keywordsLength);
    EXPECT_EQ(0, original.hits.count);
    std::snprintf(original.filename, sizeof original.filename, "/media/a.jpg");
    original.fileId = 7;
    original.folderId = 3;
    original.rating = 4;
    uint8_t pixels[4] = {};
    original.pixels = pixels;
    original.bitmap = reinterpret_cast<CDibBitmap*>(pixels);   // only its address is compared
    // The copy is a new object that the caller owns. It takes over the plain fields, but its
    // picture pointers are null, so the two records cannot free or change the same picture.
    std::unique_ptr<CImageRecord> copy(original.CopyWithoutPictures());
    EXPECT_STREQ("/media/a.jpg", copy->filename);
    EXPECT_EQ(4, copy->rating);
    EXPECT_EQ(nullptr, copy->pixels);
    EXPECT_EQ(nullptr, copy->bitmap);
    // The key depends on sourceKind: as constructed it is the fileId, 7, and with sourceKind 1 it
    // is the folderId, 3.
    EXPECT_EQ(7, copy->CatalogKey());
    copy->sourceKind = 1;
    EXPECT_EQ(3, copy->CatalogKey());
}
}

namespace
{
TEST_F(CatalogTest, TwoWriteBatchesOnTwoThreadsBothCommitEveryRow)
{
    // Each thread opens a connection of its own and closes it itself, so that the result of its
    // commit is checked.
    auto batch = [this](int which) {
        Connection conn(*catalog, true);
        for (int i = 0; i < 200; ++i)
            EXPECT_GT(AddFile(&conn, "/media/t" + std::to_string(which) + "/" + std::to_string(i) + ".jpg"), 0);
        EXPECT_EQ(0, conn.Close());
    };
    std::thread first(batch, 1), second(batch, 2);
    first.join();
    second.join();
    Connection conn(*catalog);
    // 2 x 200 files in the folders t1 and t2. Both threads ask for the same medium, and it must
    // still be a single row.
    EXPECT_EQ("400|1|2", Scalar(*catalog, &conn, "select (select count(*) from files)||'|'||(select count(*) from "
                                                 "medien)||'|'||(select count(*) from folder)"));
}
}

namespace
{
// Within a write batch the folders of a level are read once; across batches, and after a
// folder was deleted, the catalogue still finds each folder once and only once.
TEST_F(CatalogTest, FoldersAreFoundOnceAcrossBatchesAndDeletions)
{
    Connection importer(*catalog, true);
    MediumKey medium = catalog->AddMedium(new CStringObject("/media"), &importer);
    FolderKey a = catalog->AddFolder(medium, 1, new CStringObject("/media/a"), &importer);
    EXPECT_EQ(a, catalog->AddFolder(medium, 1, new CStringObject("/media/a"), &importer));
    // Ends the batch but keeps the connection open. Without this commit the importer would still
    // hold its write transaction while the other connection, on the same thread, tries to add a
    // folder.
    ASSERT_EQ(0, catalog->CommitTransaction(&importer));

    FolderKey b;
    {
        Connection other(*catalog);
        b = catalog->AddFolder(medium, 1, new CStringObject("/media/b"), &other);
    }
    // A new batch has to read the folders again: with what the first batch knew, "/media/b" would
    // be missing and would get a second row.
    ASSERT_EQ(0, catalog->BeginTransaction(&importer));
    EXPECT_EQ(b, catalog->AddFolder(medium, 1, new CStringObject("/media/b"), &importer));   // written in between
    EXPECT_EQ(a, catalog->AddFolder(medium, 1, new CStringObject("/media/a"), &importer));

    catalog->MarkMediumForRescan(medium, &importer);
    // Only "/media/b" is added again between marking and purging, so "/media/a" keeps its mark.
    catalog->AddFolder(medium, 1, new CStringObject("/media/b"), &importer);
    catalog->PurgeMarkedEntries(medium, &importer);   // "/media/a" goes
    FolderKey again = catalog->AddFolder(medium, 1, new CStringObject("/media/a"), &importer);
    // The folder was deleted within the same batch, so its old key must not be handed out from
    // what the batch remembers; files added under it would point to no row.
    EXPECT_NE(a, again);
    EXPECT_GT(again, 0);
    EXPECT_EQ(0, importer.Close());
    Connection check(*catalog);
    // The inner SELECT sorts first, so that the joined text does not depend on the order of the
    // rows.
    EXPECT_EQ("/media/a,/media/b", Scalar(*catalog, &check, "select group_concat(foldername) from (select foldername "
                                                             "from folder order by foldername)"));
}
}

namespace
{
TEST_F(CatalogTest, OverlongNamesAreCutToTheirFields)
{
    Connection conn(*catalog);
    // 607 characters with "/media/", and the path below comes to 1,012, both well over the fields
    // they are later read into.
    const std::string longRoot = "/media/" + std::string(600, 'r');
    MediumKey medium = catalog->AddMedium(new CStringObject(longRoot.c_str()), &conn);
    const std::string longPath = longRoot + "/" + std::string(400, 'f') + ".jpg";
    FolderKey folder = catalog->AddFolder(medium, 1, new CStringObject(longRoot.c_str()), &conn);
    catalog->AddFile(medium, folder, new CStringObject(longPath.c_str()), 1, nullptr, &conn, nullptr, nullptr);
    EXPECT_EQ(longPath, Scalar(*catalog, &conn, "select filename from files"));   // stored whole

    std::unique_ptr<CPtrList> media(catalog->ListMedia(&conn, true));
    ASSERT_EQ(1, media->Count());
    // The field holds 511 characters and the closing zero; the column itself is not cut.
    EXPECT_EQ(longRoot.substr(0, 511), static_cast<CatalogTreeNode*>(media->Iterate(true))->name);
    CPtrList images(true, new CImageRecordDeleter);
    ASSERT_TRUE(catalog->ListFolderImages(folder, &conn, &images, nullptr));
    // An image record keeps 279 characters of the path. For a longer path the record's filename is
    // therefore not the stored one, and the file has to be looked up by its key.
    EXPECT_EQ(longPath.substr(0, 279), static_cast<CImageRecord*>(images.Iterate(true))->filename);
}
}
