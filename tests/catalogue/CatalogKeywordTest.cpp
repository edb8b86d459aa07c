/*
 * Checks keyword handling against a real catalogue file: linking keyword texts to images, the
 * keyword index with its counts, the recent keywords, and the presets that map metadata fields to
 * XMP paths. Keywords live in numbered lists, and a link joins one keyword to one image number, so
 * the same number can carry separate links in list 0 and list 1. Most checks change data through a
 * catalogue call and then read it back through a second call or plain SQL. Expected texts follow
 * byte order, in which capitals sort before small letters.
 */
#include "catalogue/IdTextRecord.h"
#include "catalogue/XmpIptcPresetEntry.h"
#include "catalogue/support/CatalogFixture.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Passing true starts the walk and false continues it, so the list must not be iterated elsewhere
// in between. With values an entry reads like "Sea=3"; the second number of each item is fetched
// but not used.
std::vector<std::string> Entries(CObjectList& list, bool withValue)
{
    std::vector<std::string> out;
    int32_t value = 0, extra = 0;
    for (CRootObject* item = list.IterateWithValue(true, &value, &extra); item;
         item = list.IterateWithValue(false, &value, &extra))
        out.push_back(std::string(static_cast<CStringObject*>(item)->CStr()) +
                      (withValue ? "=" + std::to_string(value) : ""));
    return out;
}

class CatalogKeywordTest : public CatalogTest
{
protected:
    // The image's linked keywords of a list, sorted, joined with ", ".
    std::string Linked(DbConnection* conn, int64_t image, int32_t list = 0)
    {
        CStringObject text("");
        catalog->GetImageKeywords(conn, list, image, &text);
        return text.CStr();
    }
    std::string Count(DbConnection* conn, const std::string& table)
    {
        return Scalar(*catalog, conn, "select count(*) from " + table);
    }
};

TEST_F(CatalogKeywordTest, KeywordTextsLinkEachKeywordOnce)
{
    Connection conn(*catalog);
    FileKey file = AddFile(&conn, "/media/pics/a.jpg");
    struct Case { const char* text; const char* linked; };
    // The cases build on each other, because all of them add to the same file: the second keeps a,
    // b and c from the first and adds a single Sea. Empty parts, surrounding blanks and line ends
    // yield no keywords.
    const Case cases[] = {
        {"a, b,,c,", "a, b, c"},
        {"Sea, sea,  Sea \r\n", "Sea, a, b, c"},   // already linked keywords are not linked again
        {" O'Brien ", "O'Brien, Sea, a, b, c"},
    };
    for (const Case& c : cases) {
        catalog->AddImageKeywordText(&conn, file, c.text, 0);
        EXPECT_EQ(c.linked, Linked(&conn, file)) << c.text;
    }
    // Five links and five keywords: a, b, c, Sea and O'Brien. The repeated spellings of Sea added
    // neither a second link nor a second index entry.
    EXPECT_EQ("5", Count(&conn, "exifkeywords_files"));
    EXPECT_EQ("5", Count(&conn, "exifkeywords"));
    EXPECT_FALSE(catalog->AddImageKeywordText(&conn, file, "", 0));
    // No link points at a missing keyword or a missing image.
    EXPECT_EQ("0", Scalar(*catalog, &conn, "select count(*) from exifkeywords_files where exifkeywords_id not in "
                                           "(select id from exifkeywords) or files_id not in (select id from files)"));
}

TEST_F(CatalogKeywordTest, ReplaceKeepsTheTextAndTheLinksOfOneListInStep)
{
    Connection conn(*catalog);
    FileKey file = AddFile(&conn, "/media/pics/a.jpg");
    // The metadata row has to exist first, because the keyword text is read back from it after
    // each replacement.
    ASSERT_EQ(0, catalog->Query("insert into exifiptc (files_id) values (?)", {file}, &conn));
    catalog->AddImageKeywordText(&conn, file, "Mountain", 1);   // a virtual image with the same number

    uint8_t changed = 0;
    // The stored text is tidied but keeps the given order, "Sea, Beach", while the linked keywords
    // are read back sorted.
    ASSERT_EQ(0, catalog->ReplaceImageKeywords(&conn, 0, file, "Sea,  Beach, ,,", &changed));
    EXPECT_EQ(1, changed);
    EXPECT_EQ("Beach, Sea", Linked(&conn, file));
    EXPECT_EQ("Sea, Beach", Scalar(*catalog, &conn, "select keywords from exifiptc"));
    // Cleared by hand, so that the value checked next can only come from the following call.
    changed = 0;
    // "beach" matches the existing Beach: the link keeps the index spelling while the text takes
    // the new one. Sea loses its link here, yet the flag stays 0; clearing the whole text below
    // does set it.
    ASSERT_EQ(0, catalog->ReplaceImageKeywords(&conn, 0, file, "beach", &changed));
    EXPECT_EQ(0, changed);   // no new keyword
    EXPECT_EQ("Beach", Linked(&conn, file));
    EXPECT_EQ("beach", Scalar(*catalog, &conn, "select keywords from exifiptc"));
    ASSERT_EQ(0, catalog->ReplaceImageKeywords(&conn, 0, file, "", &changed));
    EXPECT_EQ(1, changed);
    EXPECT_EQ("", Linked(&conn, file));
    EXPECT_EQ("", Scalar(*catalog, &conn, "select keywords from exifiptc"));
    EXPECT_EQ("Mountain", Linked(&conn, file, 1));   // the other list is untouched
}

TEST_F(CatalogKeywordTest, KeywordIndexOperations)
{
    Connection conn(*catalog);
    FileKey file = AddFile(&conn, "/media/pics/a.jpg");
    EXPECT_EQ(0, catalog->AddKeyword(&conn, 0, new CStringObject("beach")));
    // Adding a keyword that differs only in case succeeds without a second entry, as the listing
    // below shows with beach alone. A blank keyword gives 1 instead.
    EXPECT_EQ(0, catalog->AddKeyword(&conn, 0, new CStringObject("Beach")));
    EXPECT_EQ(1, catalog->AddKeyword(&conn, 0, new CStringObject("  ")));
    EXPECT_EQ(0, catalog->AddKeyword(&conn, 0, new CStringObject("Zoo 100%_")));
    EXPECT_EQ(0, catalog->AddKeyword(&conn, 1, new CStringObject("Beach")));   // the other list has its own

    EXPECT_EQ(0, catalog->SetKeywordAssigned(&conn, 0, file, new CStringObject("BEACH"), true));
    // Assigning looks the keyword up without regard to case but does not create it: an unknown
    // word gives 1 and is missing from the counts that follow.
    EXPECT_EQ(1, catalog->SetKeywordAssigned(&conn, 0, file, new CStringObject("unknown"), true));
    CObjectList counts;
    ASSERT_EQ(0, catalog->ListKeywordsWithCounts(&conn, 0, &counts));
    // Keywords without links are listed too, with count 0.
    EXPECT_EQ((std::vector<std::string>{"Zoo 100%_=0", "beach=1"}), Entries(counts, true));

    EXPECT_EQ(0, catalog->SetKeywordAssigned(&conn, 0, file, new CStringObject("beach"), false));
    EXPECT_EQ("", Linked(&conn, file));
    catalog->SetKeywordAssigned(&conn, 0, file, new CStringObject("Zoo 100%_"), true);
    // The name contains % and _, which are wildcards in SQL LIKE, and is given in another case; it
    // still removes its own entry and leaves beach in place.
    EXPECT_EQ(0, catalog->DeleteKeyword(&conn, 0, new CStringObject("ZOO 100%_"), 0));
    EXPECT_EQ("0", Count(&conn, "exifkeywords_files"));   // its links went with it
    EXPECT_EQ("2", Count(&conn, "exifkeywords"));          // "beach" of both lists

    // Only the picture's links of the one list go: the other list's and another picture's stay.
    FileKey other = AddFile(&conn, "/media/pics/b.jpg");
    // Four links exist before the deletion: two in list 0 and one in list 1 for the first file,
    // and one for the other file. Removing the first two leaves the 2 counted below.
    catalog->AddImageKeywordText(&conn, file, "Sea, Sun", 0);
    catalog->AddImageKeywordText(&conn, file, "Beach", 1);
    catalog->AddImageKeywordText(&conn, other, "Sea", 0);
    EXPECT_EQ(0, catalog->DeleteImageKeywordLinks(&conn, file, 0));
    EXPECT_EQ("", Linked(&conn, file));
    EXPECT_EQ("Beach", Linked(&conn, file, 1));
    EXPECT_EQ("Sea", Linked(&conn, other));
    EXPECT_EQ("2", Count(&conn, "exifkeywords_files"));

    // A new catalogue's keyword index is whole from the start: there was nothing to convert.
    EXPECT_EQ(1, catalog->GetKeywordConversionStatus());
    // Setting the status twice must leave a single row in misc, so a later write replaces the
    // earlier value instead of adding another row.
    EXPECT_EQ(0, catalog->SetKeywordConversionStatus(&conn, 0));
    EXPECT_EQ(0, catalog->GetKeywordConversionStatus());
    EXPECT_EQ(0, catalog->SetKeywordConversionStatus(&conn, 1));
    EXPECT_EQ(1, catalog->GetKeywordConversionStatus());
    EXPECT_EQ("1", Scalar(*catalog, &conn, "select count(*) from misc where name='statusexifkeywords'"));
}

TEST_F(CatalogKeywordTest, KeywordTextsAndCounts)
{
    Connection conn(*catalog);
    const char* texts[] = {"Beach, Sea", "Beach, Sea", "Beach, Sea", "Sea, Sun", "Sea, Sun", "Sea", ""};
    std::vector<FileKey> files;
    for (size_t i = 0; i < std::size(texts); ++i) {
        files.push_back(AddFile(&conn, "/media/pics/" + std::to_string(i) + ".jpg"));
        ASSERT_EQ(0, catalog->Query("insert into exifiptc (files_id,keywords) values (?,?)", {files[i], texts[i]},
                                    &conn));
    }
    CObjectList usage;
    // The word is asked for as "sea", but the result carries the spelling found in the stored
    // texts.
    ASSERT_EQ(0, catalog->CountKeywordUsageByField(&conn, false, "keywords", new CStringObject("sea"), &usage));
    EXPECT_EQ((std::vector<std::string>{"Sea=3"}), Entries(usage, true));   // the single "Sea" is not counted
    // A column name cannot be bound as an SQL parameter, so a field text that is no plain column
    // name has to end in an error result.
    EXPECT_EQ(1, catalog->CountKeywordUsageByField(&conn, false, "keywords) --", new CStringObject("sea"), &usage));

    // The result tells whether there is a text: file 5 has "Sea" and file 6 an empty one. With the
    // flag set to true, the same number finds nothing.
    EXPECT_EQ(1, catalog->GetKeywordsTextOfImage(&conn, false, files[5]));
    EXPECT_EQ(0, catalog->GetKeywordsTextOfImage(&conn, false, files[6]));
    EXPECT_EQ(0, catalog->GetKeywordsTextOfImage(&conn, true, files[5]));

    CObjectList all;
    ASSERT_EQ(0, catalog->ListKeywordTexts(&conn, false, 0, &all));
    // Seven rows less the empty one. Equal texts are not merged, so "Beach, Sea" counts three
    // times.
    EXPECT_EQ(6, all.Count());

    // A text of 40,000 characters goes in and 32,766 come back, the most the record's text gives
    // here; a longer text is cut without an error result.
    ASSERT_EQ(0, catalog->SetKeywordsText(&conn, false, files[0], new CStringObject(std::string(40000, 'k').c_str())));
    auto record = std::make_unique<IdTextRecord>();
    record->id = files[0];
    ASSERT_EQ(0, catalog->GetKeywordsText(&conn, 0, record.get()));
    EXPECT_EQ(32766u, std::strlen(record->text));
}

TEST_F(CatalogKeywordTest, RecentKeywordsKeepTheNineFirstRecordedLast)
{
    Connection conn(*catalog);
    CObjectList recent;
    EXPECT_EQ(0, catalog->ListLastKeywords(&conn, &recent));
    EXPECT_EQ(0, recent.Count());
    // Words go alternately into list 0 and list 1, and the recent keywords are read back across
    // both.
    for (int i = 0; i < 12; ++i) {
        catalog->AddLastKeyword(&conn, i % 2, new CStringObject(("word" + std::to_string(i)).c_str()));
        // The loop runs too fast for distinct times, so each row gets its own day, the 10th to the
        // 21st. This must directly follow the insert on the same connection, since
        // last_insert_rowid() names that connection's latest row.
        ASSERT_EQ(0, catalog->Query("update lastkeywords set datum=? where id=last_insert_rowid()",
                                    {"2013-03-" + std::to_string(10 + i) + " 10:00:00"}, &conn));
    }
    catalog->AddLastKeyword(&conn, 0, new CStringObject("WORD0"));   // already there, in another case
    EXPECT_EQ("12", Scalar(*catalog, &conn, "select count(*) from lastkeywords"));
    ASSERT_EQ(0, catalog->ListLastKeywords(&conn, &recent));
    // Newest first and nine at most: of the twelve rows still in the table, word2, word1 and word0
    // are simply not listed.
    EXPECT_EQ((std::vector<std::string>{"word11", "word10", "word9", "word8", "word7", "word6", "word5", "word4",
                                        "word3"}),
              Entries(recent, false));
}

TEST_F(CatalogKeywordTest, AssignmentPresetsListLoadCopyAndDelete)
{
    Connection conn(*catalog);
    // In the new table the rows get ids 1, 2 and 3 in this order. Only 1 and 2 receive an entry
    // row, which leaves Bare as the preset without one.
    ASSERT_EQ(0, catalog->Query("insert into xmpiptc_assignments (presetname) values ('Standard'), ('alpha'), ('Bare')",
                                {}, &conn));
    ASSERT_EQ(0, catalog->Query("insert into xmpiptc_assignments_entry (fk_id_xmpiptc_assignments) values (1), (2)", {},
                                &conn));
    // The leading 1 is a marker, not part of the path: loading splits "1custom:City" into isList 1
    // and the path "custom:City".
    ASSERT_EQ(0, catalog->Query("update xmpiptc_assignments_entry set city='1custom:City' where id=1", {}, &conn));

    CPtrList presets(true);
    ASSERT_EQ(0, catalog->ListXmpIptcPresets(&conn, &presets));
    std::vector<std::string> names;
    for (void* item = presets.Iterate(true); item; item = presets.Iterate(false))
        names.push_back(static_cast<XmpIptcPresetInfo*>(item)->name);
    EXPECT_EQ((std::vector<std::string>{"Bare", "Standard", "alpha"}), names);

    CPtrList entries(true);
    ASSERT_EQ(0, catalog->LoadXmpIptcPreset(&conn, 1, &entries));
    ASSERT_EQ(1, entries.Count());
    auto* entry = static_cast<XmpIptcPresetEntry*>(entries.GetAt(0));
    // Columns that were not set fall back to the table's defaults, so an entry row holding nothing
    // but its preset id already loads a full set of paths.
    EXPECT_STREQ("Iptc4xmpCore:CiAdrRegion", entry->path[0]);
    EXPECT_EQ(0, entry->isList[0]);
    EXPECT_STREQ("custom:City", entry->path[7]);
    EXPECT_EQ(1, entry->isList[7]);
    EXPECT_STREQ("dc:subject|rdf:Bag|rdf:li", entry->path[16]);
    EXPECT_EQ(1, entry->isList[16]);
    EXPECT_STREQ("exif:GPSLongitude", entry->path[21]);
    // Loading appends to the list and does not empty it, so the one entry from the previous call
    // is still there.
    EXPECT_EQ(0, catalog->LoadXmpIptcPreset(&conn, 3, &entries));   // no entry row: nothing added
    EXPECT_EQ(1, entries.Count());

    int64_t copy = 0;
    // The last argument becomes the suffix in brackets, giving "Standard (2)". The copy is a
    // preset of its own and is marked deleteable.
    ASSERT_EQ(0, catalog->CopyXmpIptcPreset(&conn, 1, &copy, "2"));
    ASSERT_GT(copy, 0);
    char name[64];
    ASSERT_EQ(0, catalog->GetXmpIptcPresetName(&conn, copy, name, sizeof name));
    EXPECT_STREQ("Standard (2)", name);
    EXPECT_EQ("1", Scalar(*catalog, &conn, "select deleteable from xmpiptc_assignments where id=" + std::to_string(copy)));
    CPtrList copied(true);
    ASSERT_EQ(0, catalog->LoadXmpIptcPreset(&conn, copy, &copied));
    ASSERT_EQ(1, copied.Count());
    // The edited city path of preset 1 is not carried over: the copy's entry row starts from the
    // defaults.
    EXPECT_STREQ("photoshop:City", static_cast<XmpIptcPresetEntry*>(copied.GetAt(0))->path[7]);   // the default

    // An unknown preset is no error. The call returns 0 and sets the new id to 0, so a caller has
    // to look at the id to know whether a copy exists.
    EXPECT_EQ(0, catalog->CopyXmpIptcPreset(&conn, 99, &copy, "2"));
    EXPECT_EQ(0, copy);
    ASSERT_EQ(0, catalog->DeleteXmpIptcPreset(&conn, 1));
    // Deleting preset 1 takes its entry row along; the remaining 1 is the entry row of preset 2.
    EXPECT_EQ("0|1", Scalar(*catalog, &conn, "select (select count(*) from xmpiptc_assignments where id=1)||'|'||"
                                             "(select count(*) from xmpiptc_assignments_entry where "
                                             "fk_id_xmpiptc_assignments in (1,2))"));
}
}

#include "catalogue/KeywordListRow.h"

namespace
{
TEST_F(CatalogKeywordTest, KeywordsThatNoImageCarriesAreDeletedFromTheList)
{
    Connection conn(*catalog);
    FileKey file = AddFile(&conn, "/media/pics/a.jpg");
    catalog->AddImageKeywordText(&conn, file, "Kept", 0);
    catalog->AddKeyword(&conn, 0, new CStringObject("Unused"));
    CPtrList rows(true);
    // Kept has a link and a count of 1, so it stays. UNUSED has count 0 and matches the stored
    // "Unused" in spite of its case.
    for (auto [text, count] : {std::pair{"Kept", 1}, std::pair{"UNUSED", 0}}) {
        auto* row = new KeywordListRow{};
        row->count = count;
        std::snprintf(row->keyword, sizeof row->keyword, "%s", text);
        rows.Add(row);
    }
    EXPECT_EQ(0, catalog->DeleteKeywordIgnoringCase(&conn, 0, &rows));
    EXPECT_EQ("Kept", Scalar(*catalog, &conn, "select group_concat(keyword) from exifkeywords"));
    CPtrList none(true);
    // An empty list of rows is reported as 1, unlike a list that was worked through.
    EXPECT_EQ(1, catalog->DeleteKeywordIgnoringCase(&conn, 0, &none));
}
}

namespace
{
// A connection remembers the keywords it looked up; a keyword deleted since then (on this or
// another connection) is created again instead of being linked by its old id.
TEST_F(CatalogKeywordTest, RememberedKeywordsAreCheckedBeforeTheyAreLinked)
{
    // Two connections are needed because the remembered keywords belong to one of them: the
    // editor's deletion changes the table without passing through the importer.
    Connection importer(*catalog);
    Connection editor(*catalog);
    std::vector<FileKey> files;
    for (int i = 0; i < 3; ++i)
        files.push_back(AddFile(&importer, "/media/pics/" + std::to_string(i) + ".jpg"));
    catalog->AddImageKeywordText(&importer, files[0], "Sea, Sun", 0);
    // Sea is deleted through the other connection and Sun through the importer itself, which
    // covers both ways a remembered id can go stale.
    EXPECT_EQ(0, catalog->DeleteKeyword(&editor, 0, new CStringObject("sea"), 0));
    EXPECT_EQ(0, catalog->DeleteKeyword(&importer, 0, new CStringObject("SUN"), 0));
    // Both words have to be created anew and take the spelling given now, so the index holds "sea"
    // instead of "Sea". The next file's "SEA" then links to that entry.
    catalog->AddImageKeywordText(&importer, files[1], "sea, Sun", 0);
    catalog->AddImageKeywordText(&importer, files[2], "SEA", 0);
    EXPECT_EQ("Sun,sea", Scalar(*catalog, &importer, "select group_concat(keyword) from (select keyword from "
                                                      "exifkeywords order by keyword)"));
    EXPECT_EQ("Sun, sea", Linked(&importer, files[1]));
    EXPECT_EQ("sea", Linked(&importer, files[2]));
    // The first file lost its links with the deleted keywords, and creating the words again does
    // not bring them back.
    EXPECT_EQ("", Linked(&importer, files[0]));
    EXPECT_EQ("0", Scalar(*catalog, &importer, "select count(*) from exifkeywords_files where exifkeywords_id not in "
                                               "(select id from exifkeywords)"));
}
}

// The keyword counts of a list of marked images, bound a few thousand keys a statement, are the
// counts the sqlite3 program gives for one statement with every key: over more keys than one
// statement takes, with a key given twice, a key without links and a link of the other list.
TEST_F(CatalogKeywordTest, KeywordCountsOfManyImagesAreThoseOfOneStatement)
{
    Connection conn(*catalog);
    // Plain SQL is used because adding through the catalogue ignores case and would not make both
    // Sea and sea in list 0.
    ASSERT_EQ(0, catalog->ExecuteStatement(&conn, "insert into exifkeywords (id,typeoflist,keyword) values "
                                                  "(1,0,'Sea'),(2,0,'Sun'),(3,0,'sea'),(4,1,'Sea'),(5,0,'Unused')"));
    // Links for 12,000 images: every image Sea, every third Sun, every seventh sea; the
    // other list links images 1 to 99.
    ASSERT_EQ(0, catalog->ExecuteStatement(
                     &conn, "with recursive n(i) as (select 1 union all select i+1 from n where i<12000) "
                            "insert into exifkeywords_files (exifkeywords_id,files_id) "
                            "select 1,i from n union all select 2,i from n where i%3=0 "
                            "union all select 3,i from n where i%7=0 union all select 4,i from n where i<100"));
    std::vector<int64_t> keys;
    // 5,500 even keys in descending order, so the counting cannot rely on ascending input.
    for (int64_t key = 11000; key >= 2; key -= 2) keys.push_back(key);
    // An SQL IN list counts a repeated key once. If the two copies landed in different statements
    // and the partial counts were summed, Sea would come to 5501 instead of 5500.
    keys.push_back(4000);      // twice
    keys.push_back(500000);    // no links

    std::string inList;
    for (int64_t key : keys) inList += (inList.empty() ? "" : ",") + std::to_string(key);
    for (int32_t list : {0, 1}) {
        CPtrList counts(true);
        ASSERT_EQ(0, catalog->CountKeywordsOfImages(&conn, list, keys, &counts));
        std::string mine;
        for (int32_t i = 0; i < counts.Count(); ++i) {
            // The record is reused for a count: id holds the number of links and text the keyword.
            // Joined with a bar they match the sqlite3 output, for example "49|Sea" for list 1,
            // the even images below 100.
            auto* row = static_cast<IdTextRecord*>(counts.GetAt(i));
            mine += std::to_string(row->id) + "|" + row->text + "\n";
        }
        // The join drops keywords without links, so Unused must not turn up with a count of 0.
        EXPECT_EQ(RunSqlite3(DbPath(), "select count(*),keyword from exifkeywords e, exifkeywords_files f where "
                                       "typeoflist=" + std::to_string(list) +
                                           " and e.id = f.exifkeywords_id and files_id in (" + inList +
                                           ") group by keyword;\n"),
                  mine)
            << list;
    }
}
