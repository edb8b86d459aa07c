/*
 * Changes a virtual-folder file through the database class and mostly checks the result with the
 * sqlite3 program, which sees only what has been committed to the file. A test adds a folder
 * first, since its id is needed to add images. The folder row carries its own image count, anzahl,
 * beside the image rows in folderdata, so the tests compare both after adding, removing and
 * clearing.
 */
#include "catalogue/CVirtualFolderDatabase.h"
#include "catalogue/support/CatalogFixture.h"
#include "core/CObjectDeleter.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "core/CInt64Range.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
class VirtualFolderDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override { db = std::make_unique<CVirtualFolderDatabase>(new CStringObject(folder.Path().c_str())); }
    std::string Sql(const std::string& input) { return RunSqlite3(db->FilePath(), input); }
    // Returns the new image's id. The first pair of sizes, 640 by 480, is stored as the original's
    // width and height, the second, 320 by 240, as those of the stored picture.
    int64_t Image(int64_t folderId, const char* path, const std::vector<uint8_t>& data = {1, 2, 3})
    {
        return db->AddImage(folderId, data.data(), int32_t(data.size()), new CStringObject(path), 640, 480, 320, 240,
                            320, 320, 0, true);
    }
    // The ids are copied out as plain numbers because the list ends with this call.
    std::vector<int64_t> Ids(int64_t folderId, const char* filter)
    {
        CPtrList list(true, new CObjectDeleter);
        db->ListImageIds(&list, folderId, filter, true);
        std::vector<int64_t> ids;
        for (int32_t i = 0; i < list.Count(); ++i)
            ids.push_back(static_cast<CInt64Range*>(list.GetAt(i))->GetValue());
        return ids;
    }

    TempFolder folder;
    std::unique_ptr<CVirtualFolderDatabase> db;
};

TEST_F(VirtualFolderDatabaseTest, NewFileHasItsTablesAndVersion)
{
    EXPECT_EQ(folder.Path() + "/virtualfolder.db", db->FilePath());
    // The name filter leaves out SQLite's own internal tables, such as sqlite_sequence.
    EXPECT_EQ("folder\nfolderdata\nmisc\n",
              Sql("select name from sqlite_master where type='table' and name not like 'sqlite%' order by name;"));
    EXPECT_EQ("1\n", Sql("select value from misc where name='version';"));
}

TEST_F(VirtualFolderDatabaseTest, FoldersAreAddedRenamedListedAndDeleted)
{
    int64_t a = db->AddFolder(new CStringObject("O'Neil"), nullptr, true);
    int64_t b = db->AddFolder(new CStringObject("Trips"), new CStringObject("50% done"), true);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, a);
    // A folder needs a name: null gives -1 instead of an id. A null comment is accepted, and the
    // sqlite3 program prints it as nothing between the two bars.
    EXPECT_EQ(-1, db->AddFolder(nullptr, nullptr, true));
    EXPECT_EQ("O'Neil||1|0\nTrips|50% done|1|0\n",
              Sql("select foldername,comment,aktiviert,anzahl from folder order by id;"));
    EXPECT_FALSE(db->RenameFolder(a, new CStringObject("It's mine"), true));   // false: no failure
    EXPECT_EQ("It's mine\n", Sql("select foldername from folder where id=" + std::to_string(a) + ";"));

    Image(a, "/p/1.jpg");
    Image(b, "/p/2.jpg");
    DbConnection conn{};
    conn.manageInOperation = 1;
    CRowCollector collector(&conn);
    CPtrList list(true);
    // The return value is the number of folders, whether or not a list is passed to receive them;
    // the call with a null list below just counts.
    EXPECT_EQ(2, db->ListFolders(&list, &conn));
    ASSERT_EQ(2, list.Count());
    auto* first = static_cast<VirtualFolderRecord*>(list.GetAt(0));
    EXPECT_EQ(a, first->folderId);
    EXPECT_STREQ("It's mine", first->name);
    EXPECT_EQ(1, first->imageCount);
    EXPECT_EQ(2, db->ListFolders(nullptr, &conn));

    // The folder's images go with it: of two folders with one image each, one folder and one image
    // remain. False again means no failure.
    EXPECT_FALSE(db->DeleteFolder(a, true));
    EXPECT_EQ("1|1\n", Sql("select count(*),(select count(*) from folderdata) from folder;"));
    EXPECT_FALSE(db->DeleteAll(true));
    EXPECT_EQ("0|0\n", Sql("select count(*),(select count(*) from folderdata) from folder;"));
}

TEST_F(VirtualFolderDatabaseTest, ImagesKeepCountsThumbnailsAndDigests)
{
    int64_t f = db->AddFolder(new CStringObject("f"), nullptr, true);
    // The last two names contain _ and %, the wildcards of SQL's LIKE, for the filter checks
    // further down.
    for (const char* p : {"/p/a.jpg", "/p/b.jpg", "/p/c_1.jpg", "/p/c%1.jpg"})
        EXPECT_GT(Image(f, p), 0);
    EXPECT_EQ("4\n", Sql("select anzahl from folder;"));
    int64_t last = Image(f, "/p/it's.jpg", {9, 8, 7, 6});
    EXPECT_EQ("5\n", Sql("select anzahl from folder;"));
    EXPECT_EQ(5, db->CountImages(f, true));

    CStringObject path("/p/it's.jpg");
    // Filled as a C string, so 33 characters leave room for 32 and the closing zero.
    char hash[33];
    ASSERT_TRUE(CVirtualFolderDatabase::PathHash(&path, hash));
    EXPECT_EQ(std::string("/p/it's.jpg|") + hash + "|320|240|640|480|0|4\n",
              Sql("select filename,hash,breite,hoehe,orig_breite,orig_hoehe,algo,length(imagedata) from folderdata "
                  "where id=" + std::to_string(last) + ";"));

    DbConnection conn{};
    CRowCollector collector(&conn);
    VirtualFolderImage* image = db->GetImage(last, true, &conn);
    ASSERT_NE(nullptr, image);
    EXPECT_STREQ("/p/it's.jpg", image->fileName->CStr());
    EXPECT_EQ(4, image->size);
    EXPECT_EQ(9, image->data[0]);
    EXPECT_EQ(320, image->width);
    // An image from GetImage belongs to the caller and is released through DeleteImage. An unknown
    // id gives null, with nothing to release.
    CVirtualFolderDatabase::DeleteImage(image);
    EXPECT_EQ(nullptr, db->GetImage(999, true, &conn));

    // The filter is found anywhere in the name, its wildcard characters literally.
    EXPECT_EQ(5u, Ids(f, "").size());
    EXPECT_EQ(5u, Ids(f, nullptr).size());
    EXPECT_EQ(2u, Ids(f, "c").size());
    // As a wildcard, _ would match both c_1 and c%1 and give 2; likewise % would match all five
    // names instead of one.
    EXPECT_EQ(1u, Ids(f, "c_").size());
    EXPECT_EQ(1u, Ids(f, "%").size());
    EXPECT_EQ(0u, Ids(f + 1, "").size());
    CObjectList names;
    // Here true means success, whereas RemoveImage and ClearFolder below answer false when nothing
    // failed.
    EXPECT_TRUE(db->ListFileNames(&names, f, true));
    EXPECT_EQ(5, names.Count());

    EXPECT_FALSE(db->RemoveImage(f, last, nullptr, true));
    EXPECT_EQ("4\n", Sql("select anzahl from folder;"));
    // Clearing removes the images but keeps the folder: its row is still there to report a count
    // of 0.
    EXPECT_FALSE(db->ClearFolder(f, true));
    EXPECT_EQ("0|0\n", Sql("select anzahl,(select count(*) from folderdata) from folder;"));
}

TEST_F(VirtualFolderDatabaseTest, DuplicatesKeepTheOldestImage)
{
    int64_t f = db->AddFolder(new CStringObject("f"), nullptr, true);
    int64_t other = db->AddFolder(new CStringObject("other"), nullptr, true);
    // Folder f receives a, a, b, a. The two later copies of a go, leaving this first one and b,
    // hence the count of 2.
    int64_t first = Image(f, "/p/a.jpg");
    Image(f, "/p/a.jpg");
    Image(f, "/p/b.jpg");
    Image(f, "/p/a.jpg");
    Image(other, "/p/a.jpg");   // another folder's copy is no duplicate
    EXPECT_TRUE(db->RemoveDuplicates(f, true));
    EXPECT_EQ("2\n", Sql("select anzahl from folder where id=" + std::to_string(f) + ";"));
    EXPECT_EQ(std::to_string(first) + "\n",
              Sql("select id from folderdata where folder_id=" + std::to_string(f) + " and filename='/p/a.jpg';"));
    EXPECT_EQ("1\n", Sql("select count(*) from folderdata where folder_id=" + std::to_string(other) + ";"));
    // A second run finds no copies left and says so with false.
    EXPECT_FALSE(db->RemoveDuplicates(f, true));
}

TEST_F(VirtualFolderDatabaseTest, UseCounterTakesOnlyPlainTableNames)
{
    // A new file has no table named counts, so the first use has to create that too.
    EXPECT_FALSE(db->CountUse("counts", "opened", 5));   // first use only creates the row
    EXPECT_TRUE(db->CountUse("counts", "opened", 5));
    EXPECT_FALSE(db->CountUse("counts", "opened", -1));
    // The 5 of the second call is in the value; the -1 was refused and did not lower it to 4.
    EXPECT_EQ("5\n", Sql("select value from counts where name='opened';"));
    // The table name becomes part of the SQL text, so one that is more than a plain name must be
    // turned away before it runs; the folder table is still there afterwards.
    EXPECT_FALSE(db->CountUse("counts; drop table folder", "x", 1));
    EXPECT_EQ("1\n", Sql("select count(*) from sqlite_master where name='folder';"));
}
}
