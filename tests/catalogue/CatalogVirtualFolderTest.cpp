/*
 * Exercises the catalogue's virtual folders, which group image paths under a name, against a
 * SQLite database. The fixture opens one connection per test, and its helpers create folders, add
 * paths and flatten the folder listing into strings. The tests call the catalogue and then mostly
 * read the tables with SQL, so stored rows are checked as well as returned values. Folders sit in
 * vfolder with a stored image count, their images in vfolderdata, and previews, metadata and
 * keyword links refer to the image's row id.
 */
#include "catalogue/VirtualFolderEntry.h"
#include "catalogue/support/CatalogFixture.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "imaging/CImageRecord.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
class CatalogVirtualFolderTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        conn = std::make_unique<Connection>(*catalog);
    }
    DbConnection* Conn() { return conn->get(); }
    std::string Value(const std::string& sql) { return Scalar(*catalog, Conn(), sql); }

    // Gives each folder as name:num:aktiviert in the order the catalogue lists them, so one
    // comparison covers order, count and active flag. A folder Beach with three images reads
    // "Beach:3:1".
    std::vector<std::string> Folders()
    {
        CPtrList list(true);
        // Starts at -1, which no list length can equal, so a call that never writes the count
        // fails the comparison below.
        int32_t count = -1;
        EXPECT_EQ(0, catalog->ListVirtualFolders(&count, &list, Conn()));
        EXPECT_EQ(list.Count(), count);
        std::vector<std::string> out;
        for (int32_t i = 0; i < list.Count(); ++i) {
            auto* e = static_cast<VirtualFolderEntry*>(list.GetAt(i));
            out.push_back(std::string(e->foldername) + ":" + std::to_string(e->num) + ":" +
                          std::to_string(e->aktiviert));
        }
        return out;
    }
    // The row id belongs to the connection's latest insert, so it has to be read on the same
    // connection and before anything else is inserted.
    VirtualFolderKey NewFolder(const char* name)
    {
        EXPECT_EQ(0, catalog->AddVirtualFolder(Conn(), new CStringObject(name)));
        return catalog->LastInsertRowId(Conn());
    }
    // Adds all paths in one call and returns what the catalogue returns: the row id of the last
    // image, or -1 for an empty list.
    int64_t AddPaths(VirtualFolderKey folder, std::initializer_list<const char*> paths)
    {
        CObjectList list;
        for (const char* p : paths)
            list.Add(new CStringObject(p), 0, 0);
        return catalog->AddVirtualImage(Conn(), folder, &list);
    }

    std::unique_ptr<Connection> conn;
};

TEST_F(CatalogVirtualFolderTest, FoldersAreCreatedListedRenamedAndCounted)
{
    EXPECT_EQ(std::vector<std::string>{}, Folders());
    VirtualFolderKey beach = NewFolder("Beach");
    NewFolder("apple");
    VirtualFolderKey quote = NewFolder("O'Neil's");
    // Lower-cased name order; new folders count 0 images and are active; names kept as given.
    EXPECT_EQ((std::vector<std::string>{"apple:0:1", "Beach:0:1", "O'Neil's:0:1"}), Folders());
    EXPECT_EQ(0, catalog->RenameVirtualFolder(Conn(), quote, new CStringObject("Zoo's best")));
    EXPECT_EQ("Zoo's best", Value("select foldername from vfolder where id=" + std::to_string(quote)));
    EXPECT_EQ(3, AddPaths(beach, {"/p/a.jpg", "/p/b.jpg", "/p/a.jpg"}));   // last id; duplicates allowed
    // Beach counts 3 without a separate recount: adding by list updates the stored number, and the
    // repeated path counts twice.
    EXPECT_EQ((std::vector<std::string>{"apple:0:1", "Beach:3:1", "Zoo's best:0:1"}), Folders());
    EXPECT_EQ(-1, AddPaths(beach, {}));
    EXPECT_NE(0, catalog->AddVirtualFolder(Conn(), nullptr));
}

TEST_F(CatalogVirtualFolderTest, ImagesWithThumbnailsListAndCount)
{
    VirtualFolderKey folder = NewFolder("f");
    const uint8_t jpeg[] = {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9};
    int64_t b = catalog->AddVirtualImageWithThumbnail(Conn(), folder, new CStringObject("/p/B.jpg"), 160, 120, 0,
                                                      jpeg, sizeof jpeg);
    // An image may come without a thumbnail: a null pointer with length 0 still creates the row.
    int64_t a = catalog->AddVirtualImageWithThumbnail(Conn(), folder, new CStringObject("/p/it's.jpg"), 9, 320, 1,
                                                      nullptr, 0);
    ASSERT_GT(b, 0);
    ASSERT_GT(a, b);
    // The count changes only when the folder is recounted.
    EXPECT_EQ("0", Value("select num from vfolder"));
    catalog->UpdateAllVirtualFolderCounts(Conn());
    EXPECT_EQ("2", Value("select num from vfolder"));
    EXPECT_EQ("7", Value("select length(imagedata) from vfolderdata where id=" + std::to_string(b)));
    char digest[33];
    CStringObject path("/p/it's.jpg");
    ASSERT_TRUE(CMainCatalog::HashPath(&path, digest));
    EXPECT_EQ(digest, Value("select hash from vfolderdata where id=" + std::to_string(a)));
    EXPECT_EQ("9|320|1", Value("select breite||'|'||hoehe||'|'||algo from vfolderdata where id=" + std::to_string(a)));

    EXPECT_EQ(0, catalog->SetVirtualOriginalSize(b, Conn(), 4000, 3000));
    CPtrList list(true);
    EXPECT_EQ(0, catalog->ListVirtualFolderImages(Conn(), folder, &list));
    ASSERT_EQ(2, list.Count());
    auto* first = static_cast<CImageRecord*>(list.GetAt(0));
    auto* second = static_cast<CImageRecord*>(list.GetAt(1));
    EXPECT_STREQ("/p/B.jpg", first->filename);   // lower-cased order: b before i
    EXPECT_EQ(b, first->folderId);
    EXPECT_EQ(1, first->sourceKind);
    EXPECT_EQ(4000, first->origWidth);
    EXPECT_EQ(3000, first->origHeight);
    EXPECT_EQ(0, first->fileId);
    EXPECT_STREQ("/p/it's.jpg", second->filename);

    EXPECT_EQ(folder, catalog->GetVirtualFolderOfImage(Conn(), a));
    EXPECT_EQ(-1, catalog->GetVirtualFolderOfImage(Conn(), 999));
    CStringObject other("/P/B.JPG"), missing("/p/c.jpg"), empty("");
    EXPECT_TRUE(catalog->VirtualFolderContainsFile(Conn(), folder, &other));   // case is ignored
    EXPECT_FALSE(catalog->VirtualFolderContainsFile(Conn(), folder, &missing));
    // Only one folder exists so far, so folder + 1 names none; a matching path alone is not
    // enough.
    EXPECT_FALSE(catalog->VirtualFolderContainsFile(Conn(), folder + 1, &other));
    EXPECT_FALSE(catalog->VirtualFolderContainsFile(Conn(), folder, &empty));

    // An empty folder leaves the list untouched and not indexed.
    CPtrList none(true);
    const VirtualFolderKey emptyFolder = NewFolder("empty");
    catalog->ListVirtualFolderImages(Conn(), emptyFolder, &none);
    EXPECT_EQ(0, none.Count());

    // The folder's keys come in its records' order, which is sqlite3's order of its rows by the
    // lower-cased name ("a" first, where the plain name order puts it after "B"); an empty
    // folder gives none, the keys handed in emptied.
    AddPaths(folder, {"/p/a.jpg"});
    CPtrList records(true);
    ASSERT_EQ(0, catalog->ListVirtualFolderImages(Conn(), folder, &records));
    // Each key is followed by a newline, the form in which the sqlite3 query prints its rows, so
    // the texts can be compared directly.
    std::string recordOrder;
    for (int32_t i = 0; i < records.Count(); ++i)
        recordOrder += std::to_string(static_cast<CImageRecord*>(records.GetAt(i))->CatalogKey()) + "\n";
    // In the filled folder the lower-cased order is a.jpg, B.jpg, it's.jpg. Their row ids are 3, 1
    // and 2, so the expected text has those three numbers in that order.
    const struct {
        VirtualFolderKey folder;
        std::string keys;   // one a line
    } cases[] = {
        {folder, RunSqlite3(DbPath(), "select id from vfolderdata where vfolder_id=" + std::to_string(folder) +
                                          " order by lower(filename);\n")},
        {emptyFolder, ""},
    };
    EXPECT_EQ(cases[0].keys, recordOrder);
    for (const auto& c : cases) {
        // The 77 is there to be removed: if the call only appended, it would lead the output and
        // also show up for the empty folder.
        std::vector<int64_t> keys{77};
        EXPECT_EQ(0, catalog->ListVirtualFolderImageKeys(Conn(), c.folder, keys)) << c.folder;
        std::string lines;
        for (int64_t key : keys)
            lines += std::to_string(key) + "\n";
        EXPECT_EQ(c.keys, lines) << c.folder;
    }
}

TEST_F(CatalogVirtualFolderTest, DeletingRemovesWhatHangsOnTheImages)
{
    VirtualFolderKey folder = NewFolder("f");
    VirtualFolderKey kept = NewFolder("kept");
    // Only the last id is returned; the two rows are inserted back to back, so the first one is
    // last - 1.
    int64_t last = AddPaths(folder, {"/p/1.jpg", "/p/2.jpg"});
    int64_t other = AddPaths(kept, {"/p/3.jpg"});
    for (int64_t image : {last - 1, last, other}) {
        catalog->Query("insert into vfolderpreviewimage (vfolderdata_id) values (?)", {image}, Conn());
        catalog->Query("insert into vfolderexifiptc (vfolderdata_id) values (?)", {image}, Conn());
        // The second argument picks the keyword list: 1 for virtual images here, 0 for catalogue
        // files below.
        catalog->AddImageKeyword(Conn(), 1, image, new CStringObject("sea"));
    }
    // A catalogue file with the same number keeps its keyword links.
    catalog->AddImageKeyword(Conn(), 0, last, new CStringObject("sea"));

    // Deleting one image leaves its keyword links and the folder's count.
    EXPECT_EQ(0, catalog->DeleteVirtualImage(Conn(), last));
    EXPECT_EQ("0", Value("select count(*) from vfolderpreviewimage where vfolderdata_id=" + std::to_string(last)));
    EXPECT_EQ("0", Value("select count(*) from vfolderexifiptc where vfolderdata_id=" + std::to_string(last)));
    // Two links share this number, one from list 1 and one from list 0; deleting a single image
    // removes neither.
    EXPECT_EQ("2", Value("select count(*) from exifkeywords_files where files_id=" + std::to_string(last)));
    // Still 2 although one image is left, since deleting a single image does not touch the stored
    // count.
    EXPECT_EQ("2", Value("select num from vfolder where id=" + std::to_string(folder)));

    // Deleting the folder also deletes its remaining image, last - 1, with its preview, metadata
    // and, unlike the single deletion above, its keyword links. What remains is the folder "kept"
    // and the one image in it.
    EXPECT_EQ(0, catalog->DeleteVirtualFolder(Conn(), folder));
    EXPECT_EQ("1", Value("select count(*) from vfolder"));
    EXPECT_EQ("1", Value("select count(*) from vfolderdata"));
    EXPECT_EQ("1", Value("select count(*) from vfolderpreviewimage"));
    EXPECT_EQ("1", Value("select count(*) from vfolderexifiptc"));
    EXPECT_EQ("0", Value("select count(*) from exifkeywords_files where files_id=" + std::to_string(last - 1)));
    // Links of list 0 with the image's number stay.
    EXPECT_EQ("1", Value("select count(*) from exifkeywords_files ef, exifkeywords e where e.id=ef.exifkeywords_id "
                         "and e.typeoflist=0"));
    EXPECT_EQ("1", Value("select count(*) from exifkeywords_files where files_id=" + std::to_string(other)));
}
}
