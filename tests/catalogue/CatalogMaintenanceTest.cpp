// Bulk maintenance of the catalogue: the full-text conversion of the metadata table, moving a
// medium to a new root, and the IPTC field update of the metadata dialog with its presets.
#include "catalogue/CatalogTreeNode.h"
#include "catalogue/IptcFieldSet.h"
#include "catalogue/support/CatalogFixture.h"
#include "core/CBoundedCounter.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "imaging/CImageRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
// A cancel counter that asks to stop once it has been asked `allowed` times.
class CancelAfter : public CBoundedCounter
{
public:
    explicit CancelAfter(int allowed) : allowed(allowed) {}
    // Each question counts, so with allowed = 2 the answers are 0, 0 and then 1 from there on.
    // Tests pick the point of cancellation by the number of questions asked before it.
    int32_t Get() const override { return ++asked > allowed ? 1 : 0; }

private:
    int allowed;
    // Mutable because Get is const in the base class but has to count its calls here.
    mutable int asked = 0;
};
}

class CatalogMaintenanceTest : public CatalogTest
{
protected:
    // Reads the file through the separate sqlite3 program, which sees only committed data, so
    // uncommitted changes of an open connection do not show up.
    std::string Dump(const std::string& sql) { return RunSqlite3(DbPath(), sql + "\n"); }
};

TEST_F(CatalogMaintenanceTest, FullTextConversionKeepsEveryRow)
{
    {
        Connection conn(*catalog);
        const FileKey a = AddFile(&conn, "/media/a/one.jpg");
        const FileKey b = AddFile(&conn, "/media/a/two.jpg");
        // The two rows mix quotes, a percent sign, whole numbers, a fraction and columns left
        // unset, so a conversion that changed a value or its type would alter the dump.
        catalog->Query("INSERT INTO exifiptc (files_id,headline,keywords,GpsLat,rating,datum) VALUES (?,?,?,?,?,?)",
                       {a, "Rock 'n' roll", "Berg, See", "N 47,5", 4, "2013:03:05 09:07:03"}, &conn);
        catalog->Query("INSERT INTO exifiptc (files_id,caption_abstract,FocalLength) VALUES (?,?,?)",
                       {b, "100% \"sure\"", 35.5}, &conn);
    }
    EXPECT_EQ(0, catalog->GetFts4Status());
    const std::string query = "select * from exifiptc order by files_id;";
    // These three texts are the reference for everything below: the rows, the day view built on
    // the dates, and the column order, which "select *" depends on.
    const std::string before = Dump(query);
    const std::string days = Dump("select * from datumsort_view;");
    const std::string columns = Dump("select group_concat(name) from pragma_table_info('exifiptc');");

    // A leftover table of the temporary name makes the first step fail: nothing changes.
    {
        Connection conn(*catalog);
        // Occupies the name the conversion needs for its new table. The result is then 0, and the
        // status, the rows and the ordinary table all stay as they were.
        catalog->Query("CREATE TABLE exifiptc_fts4 (x)", {}, &conn);
    }
    EXPECT_EQ(0, catalog->ConvertMetadataToFts4(nullptr, 0));
    EXPECT_EQ(0, catalog->GetFts4Status());
    EXPECT_EQ(before, Dump(query));
    EXPECT_EQ("0\n", Dump("select count(*) from sqlite_master where name='exifiptc' and sql like '%VIRTUAL%';"));
    const char* const keywordText = "select count(*) from sqlite_master where name like 'exifiptc_keywordtext%';";
    EXPECT_EQ("9\n", Dump(keywordText));   // the trigram table, its own tables and the triggers
    {
        Connection conn(*catalog);
        // The name has to be free again before the real conversion can run.
        catalog->Query("DROP TABLE exifiptc_fts4", {}, &conn);
    }

    CBoundedCounter progress;
    // Success gives 4, the number of steps, which is also the upper bound of the progress. The
    // progress itself ends at 3, as the steps are counted from 0.
    EXPECT_EQ(4, catalog->ConvertMetadataToFts4(&progress, 0));
    EXPECT_EQ(4, progress.GetUpper());
    EXPECT_EQ(3, progress.Get());
    EXPECT_EQ(1, catalog->GetFts4Status());
    EXPECT_EQ(before, Dump(query));
    EXPECT_EQ(columns, Dump("select group_concat(name) from pragma_table_info('exifiptc');"));
    EXPECT_EQ("1\n", Dump("select count(*) from sqlite_master where name='exifiptc' and sql like '%USING fts4%';"));
    // "/media/a/" has nine characters, so substr from 10 leaves the bare file name. The word is
    // found inside the quoted "sure" of the caption, which proves that the new table is indexed as
    // well as filled.
    EXPECT_EQ("two.jpg\n", Dump("select substr(f.filename,10) from exifiptc e, files f where f.id=e.files_id "
                                "and exifiptc match 'sure';"));
    // The trigram table of the keyword texts went with the ordinary table: nothing would keep it.
    EXPECT_EQ("0\n", Dump(keywordText));

    // A second conversion finds the table converted and changes nothing.
    const std::string schema = Dump("select sql from sqlite_master order by name;");
    // The result is 4 here too, so it does not tell a fresh conversion from one done before; the
    // unchanged schema does.
    EXPECT_EQ(4, catalog->ConvertMetadataToFts4(nullptr, 0));
    EXPECT_EQ(schema, Dump("select sql from sqlite_master order by name;"));
    EXPECT_EQ(before, Dump(query));

    // The converted file opens again as a catalogue; the day view still reads the dates.
    catalog = std::make_unique<CMainCatalog>(new CStringObject(folder.Path().c_str()), false);
    EXPECT_EQ(1, catalog->GetFts4Status());
    EXPECT_EQ(before, Dump(query));
    EXPECT_EQ(days, Dump("select * from datumsort_view;"));
    EXPECT_EQ("0\n", Dump(keywordText));
    {
        // The image search's keyword text reads the converted rows.
        Connection conn(*catalog);
        catalog->Query("INSERT INTO medien (id,foldername,aktiviert) VALUES (1,'/media',1)", {}, &conn);
        // The search is run with both files assigned to a medium that has aktiviert set.
        catalog->Query("UPDATE files SET medien_id=1", {}, &conn);
        auto* values = new CObjectList;
        auto* names = new CObjectList;
        // The two lists belong together by position: the first value is looked for in the first
        // field. Only one.jpg has "Berg, See" as its keywords, hence the single hit.
        values->Add(new CStringObject("Berg"), 0, 0);
        names->Add(new CStringObject("e.keywords"), 0, 0);
        CPtrList hits(true);
        EXPECT_EQ(0, catalog->SearchImages(values, names, &hits, nullptr, &conn, "", "", false, 0, 0, nullptr, false,
                                           nullptr));
        ASSERT_EQ(1, hits.Count());
        EXPECT_STREQ("/media/a/one.jpg", static_cast<CImageRecord*>(hits.GetAt(0))->filename);
    }

    Connection conn(*catalog);
    // The status is written twice, but misc keeps one row holding the last value, 0.
    EXPECT_EQ(0, catalog->SetFts4Status(&conn, 1));
    EXPECT_EQ(0, catalog->SetFts4Status(&conn, 0));
    EXPECT_EQ("1", Scalar(*catalog, &conn, "select count(*) from misc where name='statusfts4'"));
    EXPECT_EQ("0", Scalar(*catalog, &conn, "select value from misc where name='statusfts4'"));
}

// Builds a medium whose root "/photos" is also the beginning of the other medium's root
// "/photos2". A move that compared bare text instead of whole path parts would rewrite the wrong
// rows.
class MediumMoveTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        Connection conn(*catalog);
        medium = catalog->AddMedium(new CStringObject("/photos"), &conn);
        other = catalog->AddMedium(new CStringObject("/photos2"), &conn);
        const FolderKey root = catalog->AddFolder(medium, 0, new CStringObject("/photos"), &conn);
        const FolderKey may = catalog->AddFolder(medium, 2, new CStringObject("/photos/2010/Mai"), &conn);
        // This folder belongs to the first medium but lies outside its root, so it must keep its
        // path when the medium moves.
        const FolderKey stray = catalog->AddFolder(medium, 1, new CStringObject("/photos2/x"), &conn);
        const FolderKey otherFolder = catalog->AddFolder(other, 1, new CStringObject("/photos2/y"), &conn);
        bool changed = false, existed = false;
        top = catalog->AddFile(medium, root, new CStringObject("/photos/top.jpg"), 0, nullptr, &conn, &changed,
                               &existed);
        // The apostrophe in the name would break any statement that pasted the path in without
        // quoting.
        deep = catalog->AddFile(medium, may, new CStringObject("/photos/2010/Mai/a'b.jpg"), 2, nullptr, &conn,
                                &changed, &existed);
        strayFile = catalog->AddFile(medium, stray, new CStringObject("/photos2/x/s.jpg"), 1, nullptr, &conn,
                                     &changed, &existed);
        catalog->AddFile(other, otherFolder, new CStringObject("/photos2/y/o.jpg"), 1, nullptr, &conn, &changed,
                         &existed);
        // The preview table holds its own copy of the path, which a move has to change along with
        // the files table.
        catalog->Query("INSERT INTO previewimage (files_id,filename) VALUES (?,?)", {deep, "/photos/2010/Mai/a'b.jpg"},
                       &conn);
        // The node is cleared first so that fields not set here are zero. It then names the medium
        // by id and by its current root.
        std::memset(&node, 0, sizeof node);
        std::snprintf(node.name, sizeof node.name, "/photos");
        node.mediumId = medium;
    }

    // Takes every stored path and hash in id order, so two equal snapshots mean that nothing was
    // moved in any of the four tables.
    std::string Paths()
    {
        return RunSqlite3(DbPath(), "select foldername from medien order by id;"
                                    "select foldername from folder order by id;"
                                    "select filename, hash from files order by id;"
                                    "select filename from previewimage;\n");
    }

    static std::string Hash(const char* path)
    {
        // Room for 32 characters and the closing zero. The expected hash comes from the
        // catalogue's own function, so the tests check that it was renewed for the new path, not
        // how it is calculated.
        char digest[33];
        const CStringObject text(path);
        CMainCatalog::HashPath(&text, digest);
        return digest;
    }

    MediumKey medium = 0, other = 0;
    FileKey top = 0, deep = 0, strayFile = 0;
    CatalogTreeNode node;
};

TEST_F(MediumMoveTest, RewritesEveryPathUnderTheRoot)
{
    struct Case
    {
        const char* newRoot;
        const char* root;      // the medium's stored root afterwards
        const char* deepPath;  // where /photos/2010/Mai/a'b.jpg goes
    };
    // Three kinds of new root: a closing slash is dropped from the stored root, the same root
    // again changes nothing, and "/" must give "/2010/Mai" and not a doubled slash.
    const Case cases[] = {
        {"/mnt/archiv/Bilder/", "/mnt/archiv/Bilder", "/mnt/archiv/Bilder/2010/Mai/a'b.jpg"},
        {"/photos", "/photos", "/photos/2010/Mai/a'b.jpg"},
        {"/", "/", "/2010/Mai/a'b.jpg"},   // last: every path lies under "/"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newRoot);
        {
            Connection conn(*catalog, true);
            CBoundedCounter progress;
            EXPECT_EQ(0, catalog->ChangeMediumPath(&conn, &node, new CStringObject(c.newRoot), &progress, nullptr,
                                                   true));
            // top.jpg, a'b.jpg and s.jpg: the stray file counts towards the total although its
            // path stays, while the other medium's o.jpg does not.
            EXPECT_EQ(3, progress.GetUpper());   // the files of the medium
            EXPECT_EQ(c.root, Scalar(*catalog, &conn, "select foldername from medien where id=" +
                                                          std::to_string(medium)));
            EXPECT_EQ(c.root, Scalar(*catalog, &conn, "select foldername from folder where medien_id=" +
                                                          std::to_string(medium) + " and depth=0"));
            EXPECT_EQ(c.deepPath, Scalar(*catalog, &conn, "select filename from files where id=" + std::to_string(deep)));
            // The hash is derived from the path, so a move that changed only the filename would
            // leave a row whose hash belongs to the old place.
            EXPECT_EQ(Hash(c.deepPath), Scalar(*catalog, &conn, "select hash from files where id=" + std::to_string(deep)));
            EXPECT_EQ(c.deepPath, Scalar(*catalog, &conn, "select filename from previewimage where files_id=" +
                                                              std::to_string(deep)));
            // Paths of the medium that do not lie under its root, and other media, stay.
            EXPECT_EQ("/photos2/x/s.jpg", Scalar(*catalog, &conn, "select filename from files where id=" +
                                                                      std::to_string(strayFile)));
            EXPECT_EQ("/photos2/x", Scalar(*catalog, &conn, "select foldername from folder where depth=1 and medien_id=" +
                                                                std::to_string(medium)));
            EXPECT_EQ("/photos2", Scalar(*catalog, &conn, "select foldername from medien where id=" +
                                                              std::to_string(other)));
        }
        // Back for the next case.
        if (std::strcmp(c.root, "/") == 0)
            break;
        // The node must name the root as it is now stored before the medium can be moved back. For
        // the first case that is the form without the closing slash.
        std::snprintf(node.name, sizeof node.name, "%s", c.root);
        Connection conn(*catalog, true);
        EXPECT_EQ(0, catalog->ChangeMediumPath(&conn, &node, new CStringObject("/photos"), nullptr, nullptr, true));
    }
    // Checks the file directly under the root as well, read once the connections are closed:
    // "/photos/top.jpg" has become "/top.jpg".
    EXPECT_EQ(Hash("/top.jpg") + "\n",
              RunSqlite3(DbPath(), "select hash from files where id=" + std::to_string(top) + ";\n"));
}

TEST_F(MediumMoveTest, CancelledDryAndFailedMovesChangeNothing)
{
    const std::string before = Paths();
    for (int allowed : {0, 2, 4}) {   // before the folders, among them, among the files
        Connection conn(*catalog, true);
        CancelAfter cancel(allowed);
        EXPECT_EQ(-1, catalog->ChangeMediumPath(&conn, &node, new CStringObject("/new"), nullptr, &cancel, true))
            << allowed;
        // Closing ends the transaction and has to succeed after a cancelled move. The snapshot is
        // taken only afterwards, so changes left over from the move would have been committed and
        // would show.
        EXPECT_EQ(0, conn.Close());
        EXPECT_EQ(before, Paths()) << allowed;
    }
    {
        // With no surrounding transaction to fall back on, the move has to undo its own folder
        // changes when it is stopped among the files.
        Connection conn(*catalog);   // without a transaction of the caller
        CancelAfter cancel(4);
        EXPECT_EQ(-1, catalog->ChangeMediumPath(&conn, &node, new CStringObject("/new"), nullptr, &cancel, true));
    }
    EXPECT_EQ(before, Paths());
    {
        Connection conn(*catalog, true);
        CBoundedCounter progress;
        // With the last argument false the move is only played through: the progress runs over all
        // 3 files and ends at 2, counted from 0, but nothing is written.
        EXPECT_EQ(0, catalog->ChangeMediumPath(&conn, &node, new CStringObject("/new"), &progress, nullptr, false));
        EXPECT_EQ(3, progress.GetUpper());
        EXPECT_EQ(2, progress.Get());
        // A missing new root gives 0 and changes nothing, so the result alone does not show that a
        // move took place.
        EXPECT_EQ(0, catalog->ChangeMediumPath(&conn, &node, nullptr, nullptr, nullptr, true));
    }
    EXPECT_EQ(before, Paths());
    {
        // A failing statement half-way undoes what the move had done.
        Connection conn(*catalog, true);
        // Only the file below "Mai" is refused. ABORT undoes just the failing statement and leaves
        // earlier ones in the transaction standing, so the move itself must take those back.
        catalog->Query("CREATE TRIGGER refuse BEFORE UPDATE ON files WHEN new.filename LIKE '%Mai%' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                       {}, &conn);
        EXPECT_NE(0, catalog->ChangeMediumPath(&conn, &node, new CStringObject("/new"), nullptr, nullptr, true));
        // The connection is still usable after the failed move, and its transaction can go on to
        // commit this statement.
        catalog->Query("DROP TRIGGER refuse", {}, &conn);
    }
    EXPECT_EQ(before, Paths());
}

class IptcUpdateTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        set = std::make_unique<IptcFieldSet>();
        // Clears all texts and all edit flags, so each test starts with nothing ticked.
        std::memset(set.get(), 0, sizeof *set);
        Connection conn(*catalog);
        file = AddFile(&conn, "/media/a/one.jpg");
        catalog->Query("INSERT INTO exifiptc (files_id,headline,city,keywords,GpsInfoPresent,GpsLat) "
                       "VALUES (?,'old','Bern','Alt',1,'N 1')",
                       {file}, &conn);
        // Creates the link that goes with the keyword text inserted above, so text and links start
        // out in step.
        catalog->ReplaceImageKeywords(&conn, 0, file, "Alt", nullptr);
    }

    std::string Row(DbConnection* conn)
    {
        // In SQL, joining with a NULL makes the whole result NULL, so every column named here
        // needs a value. It also means that an emptied field has to be stored as empty text for
        // the row to be readable.
        return Scalar(*catalog, conn, "select headline||'|'||city||'|'||keywords||'|'||GpsInfoPresent||'|'||GpsLat||'|'||"
                                      "modified from exifiptc where files_id=" +
                                          std::to_string(file));
    }

    std::string Keywords(DbConnection* conn)
    {
        CStringObject text("");
        catalog->GetImageKeywords(conn, 0, file, &text);
        return text.CStr();
    }

    std::unique_ptr<IptcFieldSet> set;
    FileKey file = 0;
};

TEST_F(IptcUpdateTest, WritesOnlyTheTickedFields)
{
    Connection conn(*catalog);
    // Three texts are filled in but only one is ticked: city and keywords must keep Bern and Alt
    // although the set holds other values.
    std::snprintf(set->headline, sizeof set->headline, "Rock 'n' roll");
    std::snprintf(set->city, sizeof set->city, "Zug");
    std::snprintf(set->keywords, sizeof set->keywords, "Neu, See");
    set->editFlags[5] = 1;   // headline only
    EXPECT_EQ(0, catalog->UpdateMetadataFieldsInTable(&conn, "exifiptc", "files_id", file, set.get(), 0, nullptr));
    // The final 1 is the modified column, which the update sets along with the ticked field.
    EXPECT_EQ("Rock 'n' roll|Bern|Alt|1|N 1|1", Row(&conn));
    EXPECT_EQ("Alt", Keywords(&conn));

    set->editFlags[21] = 1;   // GPS latitude, empty in the set: the flag follows the texts
    EXPECT_EQ(0, catalog->UpdateMetadataFieldsInTable(&conn, "exifiptc", "files_id", file, set.get(), 0, nullptr));
    EXPECT_EQ("Rock 'n' roll|Bern|Alt|0||1", Row(&conn));
    // The tick from before still holds, so filling in the latitude is enough to turn
    // GpsInfoPresent from 0 back to 1.
    std::snprintf(set->GpsLat, sizeof set->GpsLat, "N 47");
    EXPECT_EQ(0, catalog->UpdateMetadataFieldsInTable(&conn, "exifiptc", "files_id", file, set.get(), 0, nullptr));
    EXPECT_EQ("Rock 'n' roll|Bern|Alt|1|N 47|1", Row(&conn));

    set->editFlags[16] = 1;   // keywords: the text and the links
    uint8_t changed = 0;
    // The new keywords replace the old link instead of joining it: Alt is gone, and changed
    // reports the new words.
    EXPECT_EQ(0, catalog->UpdateMetadataFieldsInTable(&conn, "exifiptc", "files_id", file, set.get(), 0, &changed));
    EXPECT_EQ("Neu, See", Keywords(&conn));
    EXPECT_EQ(1, changed);

    const std::string before = Row(&conn);
    set->editFlags[10] = 1;
    // Table and key column are names inside the statement and cannot be bound as values. Both
    // calls must give an error and leave the row as it was, even though several fields are ticked.
    EXPECT_NE(0, catalog->UpdateMetadataFieldsInTable(&conn, "files", "id", file, set.get(), 0, nullptr));
    EXPECT_NE(0, catalog->UpdateMetadataFieldsInTable(&conn, "exifiptc; drop table files", "files_id", file,
                                                      set.get(), 0, nullptr));
    EXPECT_EQ(before, Row(&conn));
}

TEST_F(IptcUpdateTest, PresetsAreFoundByNameAndDeleted)
{
    Connection conn(*catalog);
    // The doubled apostrophe is SQL for a single one, so both rows are named "Urlaub '23" and
    // differ only in their city.
    catalog->Query("INSERT INTO iptcpresets (presetname,city) VALUES ('Urlaub ''23','A')", {}, &conn);
    catalog->Query("INSERT INTO iptcpresets (presetname,city) VALUES ('Urlaub ''23','B')", {}, &conn);
    const std::string first = Scalar(*catalog, &conn, "select min(id) from iptcpresets");
    std::snprintf(set->presetname, sizeof set->presetname, "Urlaub '23");
    // When a name occurs twice, the preset with the lowest id is found.
    EXPECT_EQ(std::stoll(first), catalog->FindIptcPreset(&conn, set.get()));
    std::snprintf(set->presetname, sizeof set->presetname, "' or 1=1 --");
    // The text is compared as a plain name, which no preset has, so the answer is -1 and not the
    // first row of the table.
    EXPECT_EQ(-1, catalog->FindIptcPreset(&conn, set.get()));
    EXPECT_EQ(0, catalog->DeleteIptcPreset(&conn, std::stoll(first)));
    std::snprintf(set->presetname, sizeof set->presetname, "Urlaub '23");
    // Deleting goes by id and removes only one of the two namesakes. The second was inserted right
    // after the first, so it has the next id and is now the one found.
    EXPECT_EQ(std::stoll(first) + 1, catalog->FindIptcPreset(&conn, set.get()));
}
