/*
 * Exercises a picture catalogue over a small SQLite database: the distinct values and counts a
 * filter shows for a scope, and the key, image and keyword queries beside them. A scope is an id
 * with a mode: 0 for a folder, 1 for a virtual folder, 2 for a day given as d, m, y. Most
 * expectations come from running one scope along two paths, such as field-by-field statements
 * against a combined read, or kept counts against fresh ones. Kept counts exist once
 * ListScopeValues has run for a scope, so tests call it before they change the tables.
 */
#include "catalogue/FilterValueRow.h"
#include "catalogue/IdTextRecord.h"
#include "catalogue/MarkedKeywordCounts.h"
#include "catalogue/support/CatalogFixture.h"
#include "core/CMarkedKeys.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Both texts are 261 bytes and differ in the last byte alone. Cut to the 254 bytes a row shows,
// they look the same, so the whole value is what tells them apart.
const std::string kLongA = std::string(260, 'x') + "A";
const std::string kLongB = std::string(260, 'x') + "B";

// Folder 10 holds files 1-4, folder 11 none; file 5 lies in folder 12; virtual folder 7
// holds images 1 and 2 (vfolderdata ids, which overlap the file ids on purpose).
class CatalogFilterValuesTest : public CatalogTest
{
protected:
    // Builds the data the tests below count by hand. A further picture in folder 10 or 12, in
    // virtual folder 7 or on 5 March 2013 changes expected numbers in several tests.
    void SetUp() override
    {
        // The base fixture is set up first because the connection is made from its catalog.
        CatalogTest::SetUp();
        conn = std::make_unique<Connection>(*catalog);
        struct File
        {
            int id, folder;
            const char* name;
            const char* taken;
            std::string camera;
            const char* keywords;
        };
        // The rows are chosen for edge cases: keywords and file types that differ in case, a
        // camera name with a quote and a percent sign, two long names alike in their first 260
        // bytes, and a day that spans folders 10 and 12.
        const File files[] = {
            {1, 10, "/p/a.jpg", "2013:03:05 10:00:00", "X10", "Beach, Sea"},
            {2, 10, "/p/b.JPG", "2013:03:05 11:00:00", "O'Neil 50%", "sea"},
            {3, 10, "/p/c.png", "2014:01:02 09:00:00", kLongA, ""},
            {4, 10, "/p/d.jpg", "2014:01:02 09:30:00", kLongB, "beach"},
            {5, 12, "/q/e.jpg", "2013:03:05 12:00:00", "X10", "Sea"},
        };
        for (const File& f : files) {
            Run("insert into files (id,medien_id,folder_id,filename) values (?,1,?,?)", {f.id, f.folder, f.name});
            // The last value is the id again, so picture n has rating n. Tests that filter on
            // rating rely on this: rating>=4 means pictures 4 and 5.
            Run("insert into exifiptc (files_id,datum,cameramodel,keywords,rating) values (?,?,?,?,?)",
                {f.id, f.taken, f.camera, f.keywords, f.id});
            // The insert above writes the keyword text; this call makes the links from picture to
            // keyword. The links are what gets counted, so a text without them would list its
            // keywords with a count of 0.
            catalog->ReplaceImageKeywords(Conn(), 0, f.id, f.keywords, nullptr);
        }
        Run("insert into vfolderdata (id,vfolder_id,filename) values (1,7,'/v/one.tif'),(2,7,'/v/two.tif')", {});
        Run("insert into vfolderexifiptc (vfolderdata_id,datum,cameramodel) values "
            "(1,'2015:07:08 10:00:00','V1'),(2,'2015:07:08 10:00:00','V1')",
            {});
        // Picture 1 keeps its defaults, which is why farblabel is expected to list both 0 and 2,
        // once each.
        Run("update vfolderexifiptc set rating=4, farblabel=2 where vfolderdata_id=2", {});
    }
    // ASSERT_EQ inside a void helper returns from the helper and not from the test. After a failed
    // statement the test is marked failed but runs on with the data as it is.
    void Run(const char* sql, std::initializer_list<SqlArg> args) { ASSERT_EQ(0, catalog->Query(sql, args, Conn())) << sql; }
    DbConnection* Conn() { return conn->get(); }

    // "display=count" of the values of a field over a scope, after counting.
    std::vector<std::string> Values(int64_t scope, int mode, const char* field, int d = 0, int m = 0, int y = 0,
                                    bool count = true)
    {
        CPtrList rows(true);
        // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns
        // void.
        EXPECT_EQ(0, catalog->ListDistinctFieldValues(Conn(), scope, mode, field, &rows, d, m, y)) << field;
        // An empty list is not counted: CountFieldValue returns 1 for it, which would fail the
        // check on an empty scope. With count false, the numbers are those the listing itself
        // brought.
        if (count && rows.Count() > 0) {
            EXPECT_EQ(0, catalog->CountFieldValue(Conn(), scope, mode, field, &rows, d, m, y)) << field;
        }
        std::vector<std::string> out;
        for (int32_t i = 0; i < rows.Count(); ++i) {
            auto* row = static_cast<FilterValueRow*>(rows.GetAt(i));
            out.push_back(std::string(row->displayText) + "=" + std::to_string(row->count));
        }
        // Sorting makes the result independent of list order, so expected lists must be written in
        // byte order: "O'Neil 50%" before "X10", and "X10" before the texts of small x. Tests that
        // care about list order build their texts without this helper.
        std::sort(out.begin(), out.end());
        return out;
    }

    std::unique_ptr<Connection> conn;
};

using Texts = std::vector<std::string>;

TEST_F(CatalogFilterValuesTest, ScopeIdLists)
{
    struct Case
    {
        int64_t scope;
        int mode, d, m, y;
        const char* ids;
    };
    // The day 5.3.2013 collects files 1 and 2 from folder 10 and file 5 from folder 12, with 0 as
    // scope id. The "1,2" of virtual folder 7 are vfolderdata ids, not the files with the same
    // numbers.
    const Case cases[] = {
        {10, 0, 0, 0, 0, "1,2,3,4"},
        {11, 0, 0, 0, 0, ""},   // an empty scope is an empty list, never image 1
        {0, 2, 5, 3, 2013, "1,2,5"},
        {7, 1, 0, 0, 0, "1,2"},
    };
    for (const Case& c : cases) {
        // The text starts out filled so that the call has to replace it. For the empty folder 11,
        // a call that left its argument alone or appended to it would leave "stale" behind.
        CStringObject ids("stale");
        EXPECT_EQ(0, catalog->BuildImageIdList(Conn(), &ids, c.scope, c.mode, c.d, c.m, c.y));
        std::string text = ids.CStr();
        EXPECT_EQ(c.ids, text) << c.scope;
    }
}

TEST_F(CatalogFilterValuesTest, DistinctValuesWithCounts)
{
    // The first 254 bytes of kLongA are all x, and so are those of kLongB. The folder's expected
    // list therefore holds this text twice, as two rows with one picture each, and not as one row
    // with 2.
    const std::string cutA = kLongA.substr(0, 254) + "=1";
    struct Case
    {
        int64_t scope;
        int mode;
        const char* field;
        int d, m, y;
        Texts values;
    };
    // Expected counts can be read off the fixture. In folder 10, a.jpg, b.JPG and d.jpg make
    // JPG=3. "Beach, Sea" of picture 1 sets the spelling, "beach" of picture 4 and "sea" of
    // picture 2 add to it, giving 2 each. On the day, pictures 1, 2 and 5 all name Sea, and
    // picture 1 alone names Beach.
    const Case cases[] = {
        {10, 0, "cameramodel", 0, 0, 0, {"O'Neil 50%=1", "X10=1", cutA, cutA}},   // long values count in full
        {10, 0, "datum", 0, 0, 0, {"02.01.2014=2", "05.03.2013=2"}},
        {10, 0, "dateityp", 0, 0, 0, {"JPG=3", "PNG=1"}},
        {10, 0, "keywords", 0, 0, 0, {"Beach=2", "Sea=2"}},   // once each, as first met
        {10, 0, "rating", 0, 0, 0, {"1=1", "2=1", "3=1", "4=1"}},
        {11, 0, "cameramodel", 0, 0, 0, {}},                   // an empty scope lists nothing
        {0, 2, "cameramodel", 5, 3, 2013, {"O'Neil 50%=1", "X10=2"}},
        {0, 2, "datum", 5, 3, 2013, {"05.03.2013=3"}},
        {0, 2, "keywords", 5, 3, 2013, {"Beach=1", "Sea=3"}},
        {7, 1, "cameramodel", 0, 0, 0, {"V1=2"}},
        {7, 1, "datum", 0, 0, 0, {"08.07.2015=2"}},
        {7, 1, "dateityp", 0, 0, 0, {"TIF=2"}},
        {7, 1, "farblabel", 0, 0, 0, {"0=1", "2=1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.values, Values(c.scope, c.mode, c.field, c.d, c.m, c.y)) << c.field << " mode " << c.mode;
        // The list comes with its counts (keywords excepted: their links count them).
        if (std::string(c.field) != "keywords") {
            EXPECT_EQ(c.values, Values(c.scope, c.mode, c.field, c.d, c.m, c.y, false)) << c.field << " mode " << c.mode;
        }
    }
}

// A row keeps the whole value and shows a text cut to fit, at a character boundary, whether the
// text shown is the value itself or one of its own.
TEST(FilterValueRowTest, KeepsTheWholeValueAndShowsACutText)
{
    // These are 253 single bytes and two characters of two bytes. A cut at 254 would keep the
    // first byte of the ä without its second, so the shown text has to end at 253.
    const std::string umlauts = std::string(253, 'u') + "\xc3\xa4\xc3\xb6";   // "ä" would be cut in half
    struct Case
    {
        // The limit of 254 bytes is inclusive: 254 times v comes back uncut, while the 261 bytes
        // of kLongA lose their last 7. A display text given apart from the value, such as
        // "(empty)" for "", leaves the value untouched.
        std::string display, value, shown;
    } cases[] = {
        {"X10", "X10", "X10"},
        {"", "", ""},
        {"(empty)", "", "(empty)"},
        {"shown", kLongA, "shown"},
        {kLongA, kLongA, kLongA.substr(0, 254)},
        {umlauts, umlauts, umlauts.substr(0, 253)},
        {std::string(254, 'v'), std::string(254, 'v'), std::string(254, 'v')},
        {"05.03.2013", "2013:03:05", "05.03.2013"},
    };
    for (const Case& c : cases) {
        // The row belongs to the caller and is released with ::operator delete, not with a delete
        // expression. A row kept outside a list has to be freed the same way.
        FilterValueRow* row = FilterValueRow::Create(c.display, c.value);
        EXPECT_EQ(c.shown, row->displayText) << c.display;
        EXPECT_EQ(c.value, row->ValueView()) << c.display;
        // A new row starts with kind and count at 0; whoever lists or counts values sets them
        // afterwards.
        EXPECT_EQ(0, row->kind);
        EXPECT_EQ(0, row->count);
        ::operator delete(row);
    }
}

TEST_F(CatalogFilterValuesTest, DayScopeTakesTheWholeDayAndNothingElse)
{
    // Dates at the edges of the day's range, and a text that only starts like a date.
    Run("insert into files (id,medien_id,folder_id,filename) values (20,1,13,'/r/a.jpg'),(21,1,13,'/r/b.jpg'),"
        "(22,1,13,'/r/c.jpg'),(23,1,13,'/r/d.jpg')", {});
    // Picture 20 has the bare date without a time and 21 the last second of the day, and both
    // belong to 5 March. Picture 22 is the bare date of the next day and 23 the last second of the
    // day before, so each just misses it.
    Run("insert into exifiptc (files_id,datum,cameramodel) values (20,'2013:03:05','Edge'),"
        "(21,'2013:03:05 23:59:59','Edge'),(22,'2013:03:06','Edge'),(23,'2013:03:04 23:59:59','Edge')", {});
    // Edge=2 is pictures 20 and 21; the other three are pictures 1, 2 and 5 of the fixture.
    // Counting is switched off in this test, so the numbers are the ones that come with the
    // listing.
    EXPECT_EQ((Texts{"Edge=2", "O'Neil 50%=1", "X10=2"}), Values(0, 2, "cameramodel", 5, 3, 2013, false));
    EXPECT_EQ((Texts{"Edge=1"}), Values(0, 2, "cameramodel", 6, 3, 2013, false));
    EXPECT_EQ((Texts{"Edge=1"}), Values(0, 2, "cameramodel", 4, 3, 2013, false));
    // Pictures 1, 2, 5, 20 and 21 fall into one row, although 20 is stored without a time and the
    // others with different times.
    EXPECT_EQ((Texts{"05.03.2013=5"}), Values(0, 2, "datum", 5, 3, 2013, false));
}

TEST_F(CatalogFilterValuesTest, LongValuesKeepTheirWholeTextAndFieldsComeFromTheFixedList)
{
    CPtrList rows(true);
    ASSERT_EQ(0, catalog->ListDistinctFieldValues(Conn(), 10, 0, "cameramodel", &rows, 0, 0, 0));
    // Counts the rows that still hold one of the long texts in full. If values were grouped by
    // their shown text, the two would merge and the total would fall short of 2.
    int whole = 0;
    for (int32_t i = 0; i < rows.Count(); ++i) {
        auto* row = static_cast<FilterValueRow*>(rows.GetAt(i));
        if (row->ValueView() == kLongA || row->ValueView() == kLongB) {
            ++whole;
            EXPECT_EQ(254u, std::string(row->displayText).size());   // shown cut
        }
    }
    EXPECT_EQ(2, whole);
    // A copy for the filter's own list keeps kind, count and the whole value.
    FilterValueRow* row = FilterValueRow::Create("shown", kLongA);
    // Both fields are moved away from the 0 that Create gives, so that a copy built afresh from
    // the texts alone would be noticed.
    row->kind = 1;
    row->count = 7;
    // The copy is a block of its own and is freed separately from the row it was made from.
    FilterValueRow* copy = row->Copy();
    EXPECT_EQ(kLongA, copy->ValueView());
    EXPECT_STREQ("shown", copy->displayText);
    EXPECT_EQ(1, copy->kind);
    EXPECT_EQ(7, copy->count);
    ::operator delete(row);
    ::operator delete(copy);
    // A name is accepted because it is on the fixed list, not because such a column exists: id is
    // a real column of files and is still refused. So are a piece of SQL, the empty name, and an
    // allowed column written with its table alias.
    for (const char* field : {"files_id) or (1", "id", "", "e.cameramodel"}) {
        CPtrList none(true);
        EXPECT_NE(0, catalog->ListDistinctFieldValues(Conn(), 10, 0, field, &none, 0, 0, 0)) << field;
        // The filled list is passed on purpose. An empty one returns 1 for a valid field too, so
        // this check would then pass without the field name having been refused.
        EXPECT_NE(0, catalog->CountFieldValue(Conn(), 10, 0, field, &rows, 0, 0, 0)) << field;
    }
    CPtrList empty(true);
    // Nothing to count is reported as 1 and not as success, so callers test Count() before they
    // call.
    EXPECT_EQ(1, catalog->CountFieldValue(Conn(), 10, 0, "cameramodel", &empty, 0, 0, 0));
}

// Several fields listed together give what each field's own statements give, in the same
// order: over a folder holding most of the catalogue (read whole, once for all fields) and over
// scopes too small for that.
TEST_F(CatalogFilterValuesTest, FieldsListedTogetherMatchEachFieldListedAlone)
{
    struct File
    {
        int id, folder;
        const char* name;
        const char* taken;
        const char* make;
        double focal;
        const char* keywords;
    };
    // Makes that differ in case only, numbers that sort apart from their texts, dates that show
    // alike, a date with a character of two bytes, types in three cases, keywords met in two cases.
    const File files[] = {
        {40, 40, "/s/a.JPG", "2013:03:05 10:00:00", "Canon", 10.0, "Sea, beach"},
        {41, 40, "/s/b.jpg", "2013-03-05 11:00:00", "CANON", 9.5, "sea"},
        {42, 40, "/s/c.Jpg", "2014:12:31", "canon", 100, "Beach,Mountain"},
        {43, 40, "/s/d.png", "2013", "", 35, ""},
        {44, 40, "x", "2013:0\xc3\xa9:05 1", "Nikon", 9.5, "mountain , Sea"},
        {45, 40, "/s/f.tif", "2015:01:01 00:00:00", "Nikon", 0, "River"},
        {46, 40, "/s/g.TIF", "2015:01:01 00:00:01", "Canon", 10.0, "river"},
        {47, 40, "/s/h.jpg", "2015:01:02", "Canon", 2, ""},
        {48, 40, "/s/i.jpg", "2015:01:02", "Canon", 20, "Sea"},
        {49, 40, "/s/j.jpeg", "2015:01:02", "Canon", 3, "Sea"},
        {50, 40, "/s/k.jpg", "2015:01:02", "Canon", 1, "Sea"},
        {51, 40, "/s/l.jpg", "2015:01:02", "Canon", 1, "Sea"},
        {60, 41, "/t/a.jpg", "2016:06:06", "Leica", 50, "Lake"},
    };
    for (const File& f : files) {
        Run("insert into files (id,medien_id,folder_id,filename) values (?,1,?,?)", {f.id, f.folder, f.name});
        // Rating is the id modulo 6, so values repeat: 42 and 48 both give 0. Columns city and
        // cameramodel are not filled, which covers fields where the new pictures have nothing but
        // the column's default.
        Run("insert into exifiptc (files_id,datum,cameramake,FocalLength,keywords,rating) values (?,?,?,?,?,?)",
            {f.id, f.taken, f.make, f.focal, f.keywords, f.id % 6});
        catalog->ReplaceImageKeywords(Conn(), 0, f.id, f.keywords, nullptr);
    }
    // The order matters, because fields[k] is answered in targets[k] and compared as
    // together[way][k].
    const std::vector<std::string> fields = {"cameramake", "FocalLength", "datum", "dateityp", "keywords",
                                             "rating", "city", "cameramodel"};
    // "display=count" in list order.
    auto texts = [](CPtrList& rows) {
        // The texts stay in list order, unlike those of Values, so the comparisons below also fail
        // when two ways agree on the values but sort them differently.
        std::vector<std::string> out;
        for (int32_t i = 0; i < rows.Count(); ++i) {
            auto* row = static_cast<FilterValueRow*>(rows.GetAt(i));
            out.push_back(std::string(row->displayText) + "=" + std::to_string(row->count));
        }
        return out;
    };
    struct Scope
    {
        int64_t id;
        int mode, d, m, y;
    };
    // Folder 40 holds 12 of the 18 files. Folder 41 holds one and folder 10 four, too few for a
    // whole read. The day 2.1.2015 takes the five pictures 47 to 51, and folder 99 does not exist,
    // so its lists must come out empty in each way.
    for (const Scope& scope : {Scope{40, 0, 0, 0, 0}, Scope{41, 0, 0, 0, 0}, Scope{10, 0, 0, 0, 0},
                               Scope{7, 1, 0, 0, 0}, Scope{0, 2, 2, 1, 2015}, Scope{99, 0, 0, 0, 0}}) {
        // Asked alone, with the scope's id list as the filter keeps it, and with a list that is
        // no list of ids (the catalogue then reads the scope itself).
        CStringObject idText("");
        ASSERT_EQ(0, catalog->BuildImageIdList(Conn(), &idText, scope.id, scope.mode, scope.d, scope.m, scope.y));
        const std::string idList = idText.CStr(), notAList = "1,x";
        std::vector<std::vector<std::string>> together[3];
        // Way 0 passes no id text, way 1 the list built above, way 2 the text that is no id list.
        // The three must be indistinguishable in their results.
        for (int way = 0; way < 3; ++way) {
            std::vector<std::unique_ptr<CPtrList>> lists;
            // The raw pointers stay valid while lists grows, because each CPtrList lives in its
            // own heap block and growing the vector moves just the unique_ptrs.
            std::vector<CPtrList*> targets;
            for (size_t k = 0; k < fields.size(); ++k)
                targets.push_back(lists.emplace_back(std::make_unique<CPtrList>(true)).get());
            ASSERT_EQ(0, catalog->ListScopeValues(Conn(), scope.id, scope.mode, fields, targets, scope.d, scope.m,
                                                  scope.y, way == 0 ? nullptr : way == 1 ? &idList : &notAList));
            for (CPtrList* target : targets)
                together[way].push_back(texts(*target));
        }
        for (size_t k = 0; k < fields.size(); ++k) {
            CPtrList alone(true);
            const char* field = fields[k].c_str();
            ASSERT_EQ(0, catalog->ListDistinctFieldValues(Conn(), scope.id, scope.mode, field, &alone, scope.d,
                                                          scope.m, scope.y));
            // Keywords need the second statement because listing them does not bring their counts.
            // The other fields are compared with the numbers from the listing. An empty list is
            // left out, as CountFieldValue would return 1.
            if (fields[k] == "keywords" && alone.Count() > 0) {
                ASSERT_EQ(0, catalog->CountFieldValue(Conn(), scope.id, scope.mode, field, &alone, scope.d, scope.m,
                                                      scope.y));
            }
            for (int way = 0; way < 3; ++way)
                EXPECT_EQ(texts(alone), together[way][k])
                    << field << " in scope " << scope.id << " mode " << scope.mode << " way " << way;
        }
    }
    // What the whole read gives for the folder, spelled out for the fields it works out itself.
    CPtrList makes(true), days(true), types(true), keywords(true);
    ASSERT_EQ(0, catalog->ListScopeValues(Conn(), 40, 0, {"cameramake", "datum", "dateityp", "keywords"},
                                          {&makes, &days, &types, &keywords}, 0, 0, 0));
    // Spellings stay apart and sort by bytes: the empty make first, capitals before small letters.
    // Canon=7 is picture 40 and pictures 46 to 51.
    EXPECT_EQ((Texts{"=1", "CANON=1", "Canon=7", "Nikon=2", "canon=1"}), texts(makes));
    // The shown day is cut from the stored text by character position. "2013" has no month or day
    // and leaves "..2013"; the é counts as one character although it takes two bytes, so the day
    // after it is still 05. Both "2013:03:05" and "2013-03-05" give 05.03.2013=2. Rows sort by the
    // text shown, which puts 31.12.2014 behind the days of 2015.
    EXPECT_EQ((Texts{"..2013=1", "01.01.2015=2", "02.01.2015=5", "05.03.2013=2", "05.0\xc3\xa9.2013=1",
                     "31.12.2014=1"}),
              texts(days));
    // These add up to 11 for 12 pictures: the one named "x" has no type and is not listed. JPEG is
    // a type apart from JPG.
    EXPECT_EQ((Texts{"JPEG=1", "JPG=7", "PNG=1", "TIF=2"}), texts(types));
    // The order is that of first meeting: picture 40 brings Sea and beach, 42 Mountain, 45 River.
    // Each keeps its first spelling, so "beach" stays small although picture 42 writes "Beach".
    EXPECT_EQ((Texts{"Sea=7", "beach=2", "Mountain=2", "River=2"}), texts(keywords));

    // Bad requests change nothing.
    CPtrList untouched(true);
    // One unknown field refuses the request as a whole, so the list meant for it stays empty.
    EXPECT_EQ(SQLITE_ERROR, catalog->ListScopeValues(Conn(), 40, 0, {"cameramake", "id"}, {&makes, &untouched}, 0,
                                                     0, 0));
    EXPECT_EQ(0, untouched.Count());
    // One field with no target list: the two vectors must have the same length.
    EXPECT_EQ(SQLITE_MISUSE, catalog->ListScopeValues(Conn(), 40, 0, {"cameramake"}, {}, 0, 0, 0));
}

// A count asked to stop (the library filter's worker stopping) ends with SQLITE_INTERRUPT in
// every kind of scope and keeps nothing: the count after it lists what one never stopped lists.
TEST_F(CatalogFilterValuesTest, ACountAskedToStopEndsAndKeepsNothing)
{
    struct Scope
    {
        int64_t id;
        int mode, d, m, y;
        const char* kind;
    };
    // Folder 10 holds four of the five files. Folder 11 is there to show that a stop is reported
    // even when there is no picture to count, instead of success with empty lists.
    const Scope scopes[] = {{10, 0, 0, 0, 0, "folder read whole"},
                            {11, 0, 0, 0, 0, "empty folder, field by field"},
                            {7, 1, 0, 0, 0, "virtual folder read whole"},
                            {0, 2, 5, 3, 2013, "day"}};
    auto sorted = [](CPtrList& rows) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < rows.Count(); ++i) {
            auto* row = static_cast<FilterValueRow*>(rows.GetAt(i));
            out.push_back(std::string(row->displayText) + "=" + std::to_string(row->count));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    // Answers true from the first time it is asked, so the count ends at its earliest check.
    const std::function<bool()> stopNow = [] { return true; };
    // One plain column and the keywords, whose numbers come from links rather than from the
    // metadata rows.
    const std::vector<std::string> fields = {"cameramodel", "keywords"};
    for (const Scope& s : scopes) {
        CPtrList stoppedModels(true), stoppedKeywords(true);
        EXPECT_EQ(SQLITE_INTERRUPT, catalog->ListScopeValues(Conn(), s.id, s.mode, fields,
                                                             {&stoppedModels, &stoppedKeywords}, s.d, s.m, s.y,
                                                             nullptr, stopNow))
            << s.kind;
        // New lists are used, so rows the stopped call may have added cannot mix with those of the
        // full count.
        CPtrList models(true), keywords(true);
        ASSERT_EQ(0, catalog->ListScopeValues(Conn(), s.id, s.mode, fields, {&models, &keywords}, s.d, s.m, s.y))
            << s.kind;
        // Values asks with the statements for a single field. Had the stopped call left a partial
        // count marked as filled, the combined list would show its numbers and differ here.
        EXPECT_EQ(Values(s.id, s.mode, "cameramodel", s.d, s.m, s.y), sorted(models)) << s.kind;
        EXPECT_EQ(Values(s.id, s.mode, "keywords", s.d, s.m, s.y), sorted(keywords)) << s.kind;
    }
}

// The counts of a scope read whole are kept, and after every kind of change to its pictures the
// filter still shows what the grouped count(*) statements give: a change to a metadata column
// and a picture that comes, goes, is renamed or moves (with or without keywords) are carried
// into the kept counts, none of which is dropped.
TEST_F(CatalogFilterValuesTest, KeptCountsFollowEveryChangeOfTheScope)
{
    for (int id = 20; id < 30; ++id) {   // folder 20 holds most of the catalogue
        Run("insert into files (id,medien_id,folder_id,filename) values (?,1,20,?)",
            {id, "/k/" + std::to_string(id) + (id % 3 ? ".jpg" : ".png")});
        // The modulo terms give each field repeated values with different groupings: Nikon for 20,
        // 24 and 28, focal lengths 0, 1.5 and 3, ratings 0 to 4. A changed picture therefore
        // usually leaves one group and joins another, and both counts have to move.
        Run("insert into exifiptc (files_id,datum,cameramake,FocalLength,rating,city) values (?,?,?,?,?,?)",
            {id, id % 2 ? "2013:03:05 10:00:00" : "2014:01:02", id % 4 ? "Canon" : "Nikon", id % 3 * 1.5, id % 5,
             id % 2 ? "Bonn" : "Köln"});
        catalog->ReplaceImageKeywords(Conn(), 0, id, id % 2 ? "Sea, Beach" : "sea", nullptr);
    }
    const std::vector<std::string> fields = {"cameramake", "FocalLength", "datum", "dateityp", "keywords", "rating",
                                             "city"};
    // With together false, each field is read by its own statements; with true, one
    // ListScopeValues call answers them all and fills the kept counts where they are not there
    // yet. Both return the texts in list order, one vector for each field.
    auto listed = [&](int64_t scope, int mode, bool together) {
        std::vector<std::vector<std::string>> out;
        std::vector<std::unique_ptr<CPtrList>> lists;
        std::vector<CPtrList*> targets;
        for (size_t k = 0; k < fields.size(); ++k)
            targets.push_back(lists.emplace_back(std::make_unique<CPtrList>(true)).get());
        for (size_t k = 0; k < fields.size() && !together; ++k) {
            EXPECT_EQ(0,
                      catalog->ListDistinctFieldValues(Conn(), scope, mode, fields[k].c_str(), targets[k], 0, 0, 0));
            // CountFieldValue is called for keywords alone, since the other fields are listed with
            // their counts.
            if (fields[k] == "keywords" && targets[k]->Count() > 0)
                EXPECT_EQ(0, catalog->CountFieldValue(Conn(), scope, mode, "keywords", targets[k], 0, 0, 0));
        }
        if (together)
            EXPECT_EQ(0, catalog->ListScopeValues(Conn(), scope, mode, fields, targets, 0, 0, 0));
        for (CPtrList* target : targets) {
            std::vector<std::string> texts;
            for (int32_t i = 0; i < target->Count(); ++i) {
                auto* row = static_cast<FilterValueRow*>(target->GetAt(i));
                texts.push_back(std::string(row->displayText) + "=" + std::to_string(row->count));
            }
            out.push_back(texts);
        }
        return out;
    };
    // Names the fields whose counts are kept and filled for one scope, joined by commas; coalesce
    // turns no rows at all into an empty text.
    auto kept = [&](int64_t scope, int mode) {
        return Scalar(*catalog, Conn(),
                      "select coalesce(group_concat(field),'') from (select field from filtercount_field where "
                      "filled=1 and mode=" + std::to_string(mode) + " and scope=" + std::to_string(scope) +
                          " order by field)");
    };
    // In the byte order that "order by field" gives, the capital F comes before the small letters.
    // A field added to the vector above has to be added here in its sorted place.
    const std::string allKept = "FocalLength,cameramake,city,dateityp,datum,keywords,rating";
    struct Case
    {
        const char* change;
        int64_t scope;
        int mode;
        // Run one by one in this order. The order is part of the case where a picture and its
        // metadata row come or go, because the counts have to pass through the state in between.
        std::vector<std::string> sql;
        const char* keywordText;   // the keywords then given to picture 21, or none
    };
    // The cases share one database and build on each other. Pentax is given to picture 22 in one
    // case and taken away in a later one; picture 30 is imported, moves to folder 12, comes back
    // and ends as 32; picture 31 is imported and later deleted. Moving or removing a case can
    // leave a later one with nothing to change.
    const Case cases[] = {
        {"a rating", 20, 0, {"update exifiptc set rating=9 where files_id=21"}, nullptr},
        {"a make to a value not met before, a city to one met", 20, 0,
         {"update exifiptc set cameramake='Pentax',city='Bonn' where files_id=22"}, nullptr},
        {"a date and a focal length, to a number met as a text", 20, 0,
         {"update exifiptc set datum='2020:01:01 08:00:00',FocalLength='1.5' where files_id=23"}, nullptr},
        {"the last picture of a value", 20, 0, {"update exifiptc set cameramake='Canon' where cameramake='Pentax'"},
         nullptr},
        {"the keywords", 20, 0, {"update exifiptc set keywords='Lake' where files_id=21"}, "Lake"},
        {"an import", 20, 0,
         {"insert into files (id,medien_id,folder_id,filename) values (30,1,20,'/k/30.gif')",
          "insert into exifiptc (files_id,datum,cameramake,rating) values (30,'2013:03:05','Leica',2)"},
         nullptr},
        {"an import whose metadata row comes first", 20, 0,
         {"insert into exifiptc (files_id,datum,cameramake,rating) values (31,'2013:03:06','Leica',4)",
          "insert into files (id,medien_id,folder_id,filename) values (31,1,20,'/k/31.Gif')"},
         nullptr},
        {"a picture with keywords deleted", 20, 0,
         {"delete from exifiptc where files_id=24", "delete from files where id=24",
          "delete from exifkeywords_files where files_id=24"},
         nullptr},
        {"a picture without keywords deleted before its metadata row", 20, 0,
         {"delete from files where id=31", "delete from exifiptc where files_id=31"}, nullptr},
        {"a rename", 20, 0, {"update files set filename='/k/28.JPEG' where id=28"}, nullptr},
        {"names without a type of their own", 20, 0,
         {"update files set filename='ab' where id=29", "update files set filename='/k/x' where id=20"}, nullptr},
        {"a rescan that renames a picture and reads its metadata again", 20, 0,
         {"update files set filename='/k/25.tif' where id=25", "delete from exifiptc where files_id=25",
          "insert into exifiptc (files_id,datum,cameramake,rating) values (25,'2015:01:01','Nikon',1)"},
         nullptr},
        {"metadata read again without a rename", 20, 0,
         {"delete from exifiptc where files_id=26",
          "insert into exifiptc (files_id,datum,cameramake,rating,city) values (26,'2015:01:01','Nikon',1,'Bonn')"},
         nullptr},
        {"a picture with keywords moves to another folder", 20, 0, {"update files set folder_id=12 where id=27"},
         nullptr},
        {"a picture without keywords moves out", 20, 0, {"update files set folder_id=12 where id=30"}, nullptr},
        {"a picture without keywords moves in", 20, 0, {"update files set folder_id=20 where id=30"}, nullptr},
        {"a picture's id changes", 20, 0, {"update files set id=32 where id=30"}, nullptr},
        {"a change in another folder only", 20, 0, {"update exifiptc set rating=3 where files_id=5"}, nullptr},
        {"a virtual folder's rating and label", 7, 1,
         {"update vfolderexifiptc set rating=1,farblabel=3 where vfolderdata_id=1"}, nullptr},
        {"a picture added to the virtual folder", 7, 1,
         {"insert into vfolderdata (id,vfolder_id,filename) values (3,7,'/v/three.jpg')",
          "insert into vfolderexifiptc (vfolderdata_id,datum,cameramodel) values (3,'2015:07:09','V2')"},
         nullptr},
        {"a picture renamed and one removed from the virtual folder", 7, 1,
         {"update vfolderdata set filename='/v/three.png' where id=3", "delete from vfolderexifiptc where "
          "vfolderdata_id=2", "delete from vfolderdata where id=2"},
         nullptr},
    };
    for (const Case& c : cases) {
        listed(c.scope, c.mode, true);   // counted and kept
        // Without this the rest would prove nothing: counts that were not kept before the change
        // would simply be made afresh after it. ASSERT ends the test here, since this is the test
        // body itself.
        ASSERT_EQ(allKept, kept(c.scope, c.mode)) << c.change;
        // The statements go straight to the tables, past the catalogue's own methods, so it is the
        // database's triggers that must carry them into the kept counts.
        for (const std::string& sql : c.sql)
            Run(sql.c_str(), {});
        if (c.keywordText)
            catalog->ReplaceImageKeywords(Conn(), 0, 21, c.keywordText, nullptr);
        // Has to be asked before the combined listing below, which would fill a dropped field
        // again and hide the loss.
        EXPECT_EQ(allKept, kept(c.scope, c.mode)) << c.change;
        // The grouped statements give the reference; the combined call after them reads the kept
        // counts.
        const auto statements = listed(c.scope, c.mode, false);
        const auto together = listed(c.scope, c.mode, true);
        for (size_t k = 0; k < fields.size(); ++k)
            EXPECT_EQ(statements[k], together[k]) << fields[k] << " after " << c.change;
    }
}

// The kept keywords of a scope follow every change to its keyword texts, links and pictures
// without being counted again, and list what a fresh count lists: each keyword once, in the
// spelling and place where the scope's texts first name it, with its links.
TEST_F(CatalogFilterValuesTest, KeptKeywordsFollowEveryChangeAsAFreshCountLists)
{
    // Folder 40 and virtual folder 8 hold most of their tables, so they are read whole.
    for (int id = 40; id < 52; ++id) {
        // The same ids 40 to 51 are used in folder 40 and in virtual folder 8, so kept keywords
        // filed by picture id without the mode would mix the two.
        Run("insert into files (id,medien_id,folder_id,filename) values (?,1,40,?)", {id, "/w/" + std::to_string(id)});
        Run("insert into exifiptc (files_id) values (?)", {id});
        Run("insert into vfolderdata (id,vfolder_id,filename) values (?,8,?)", {id, "/x/" + std::to_string(id)});
        Run("insert into vfolderexifiptc (vfolderdata_id) values (?)", {id});
    }
    // Texts with their links, a text only, links only.
    catalog->ReplaceImageKeywords(Conn(), 0, 40, "Sea, Beach", nullptr);
    catalog->ReplaceImageKeywords(Conn(), 0, 41, "sea", nullptr);
    // Names Lake twice and makes no link. Such a text can give a keyword its place and spelling
    // but adds nothing to its count.
    Run("update exifiptc set keywords='BEACH, Lake,lake' where files_id=42", {});
    catalog->AddImageKeywordText(Conn(), 43, "Forest", 0);
    catalog->ReplaceImageKeywords(Conn(), 0, 44, "Lake, Sea", nullptr);
    catalog->ReplaceImageKeywords(Conn(), 1, 40, "Sky, Sea", nullptr);
    catalog->ReplaceImageKeywords(Conn(), 1, 41, "sky", nullptr);
    const std::vector<std::string> fields = {"keywords"};
    // Writes the rows as "keyword=count" in list order, so place and spelling are compared too.
    // With keptOnly the call reads what is kept and counts nothing; any result other than
    // SQLITE_OK shows as "not kept".
    auto shown = [&](int64_t scope, int mode, bool keptOnly) {
        CPtrList rows(true);
        std::vector<CPtrList*> targets = {&rows};
        const int rc = keptOnly ? catalog->ListKeptScopeValues(Conn(), scope, mode, fields, targets)
                                : catalog->ListScopeValues(Conn(), scope, mode, fields, targets, 0, 0, 0);
        std::string out = rc == SQLITE_OK ? "" : "not kept";
        for (int32_t i = 0; i < rows.Count(); ++i) {
            auto* row = static_cast<FilterValueRow*>(rows.GetAt(i));
            out += std::string(row->displayText) + "=" + std::to_string(row->count) + " ";
        }
        return out;
    };
    struct Case
    {
        const char* change;
        int mode;   // 0: folder 40, 1: virtual folder 8
        std::vector<std::string> sql;
        std::function<void()> also;   // keyword edits through the catalogue, after the statements
    };
    // The returned function runs long after this call has ended, so mode, id and text are captured
    // by copy. The text is copied as a pointer, which holds because the callers pass string
    // literals.
    auto replace = [&](int mode, int64_t id, const char* text) {
        return [=, this] { catalog->ReplaceImageKeywords(Conn(), mode, id, text, nullptr); };
    };
    // The cases run in sequence on one database. The first shows the rule: when picture 40 with
    // "Sea, Beach" goes, the next texts decide, so Sea becomes "sea" from picture 41 and Beach
    // becomes "BEACH" from picture 42, the latter with no link left. "First" goes by the metadata
    // row, so a row deleted and written again moves its spelling to the back.
    const Case cases[] = {
        {"the picture that spells two keywords first goes, its metadata row first", 0,
         {"delete from exifiptc where files_id=40", "delete from exifkeywords_files where files_id=40",
          "delete from files where id=40"}},
        {"the picture that spells a keyword first goes before its metadata row", 0,
         {"delete from files where id=42", "delete from exifiptc where files_id=42"}},
        {"an import of a picture with keywords", 0,
         {"insert into files (id,medien_id,folder_id,filename) values (52,1,40,'/w/52')",
          "insert into exifiptc (files_id) values (52)"},
         replace(0, 52, "forest, Sky, Sea")},
        {"an import whose metadata row comes first, an earlier spelling in a text", 0,
         {"insert into exifiptc (files_id,keywords) values (53,'SKY')",
          "insert into files (id,medien_id,folder_id,filename) values (53,1,40,'/w/53')"}},
        {"a text only, with a tab, a quote and a backslash", 0,
         {"update exifiptc set keywords=' Tab'||char(9)||'bed ,O\"Neil\\x, ,sea' where files_id=45"}},
        {"a keyword edit", 0, {}, replace(0, 44, "Dune, lake")},
        {"a link only goes", 0, {"delete from exifkeywords_files where files_id=43"}},
        {"a rename of a picture with keywords", 0, {"update files set filename='/w/41.jpg' where id=41"}},
        {"the first spelling moves out", 0, {"update files set folder_id=12 where id=41"}},
        {"and back in", 0, {"update files set folder_id=40 where id=41"}},
        {"a picture's id changes", 0, {"update files set id=60 where id=52"}},
        {"metadata read again: the first spelling comes later", 0,
         {"delete from exifiptc where files_id=41", "insert into exifiptc (files_id,keywords) values (41,'sea')"}},
        {"the last text of a keyword goes, its links stay", 0, {"update exifiptc set keywords='' where files_id=44"}},
        {"a rare keyword named by an early and the last text", 0,
         {"update exifiptc set keywords='Rare, sea' where files_id=46",
          "update exifiptc set keywords='forest,RARE ' where files_id=51"}},
        {"the rare keyword's first text loses it: its next is the last row", 0, {}, replace(0, 46, "sea")},
        {"and its last text loses it", 0, {"update exifiptc set keywords='forest' where files_id=51"}},
        {"a rare keyword whose first picture goes", 0,
         {"update exifiptc set keywords='Comet' where files_id=47",
          "update exifiptc set keywords='sky, comet' where files_id=50", "delete from exifiptc where files_id=47",
          "delete from files where id=47"}},
        {"a picture added to the virtual folder", 1,
         {"insert into vfolderdata (id,vfolder_id,filename) values (70,8,'/x/70')",
          "insert into vfolderexifiptc (vfolderdata_id) values (70)"},
         replace(1, 70, "SEA, Moon")},
        {"the first spelling moves to another virtual folder", 1, {"update vfolderdata set vfolder_id=9 where id=40"}},
        {"and back", 1, {"update vfolderdata set vfolder_id=8 where id=40"}},
        {"a picture removed from the virtual folder", 1,
         {"delete from vfolderdata where id=41", "delete from vfolderexifiptc where vfolderdata_id=41"}},
        {"a rare keyword of the virtual folder named by an early and the last text", 1,
         {"update vfolderexifiptc set keywords='Moth' where vfolderdata_id=42"}, replace(1, 51, "moth, Sky")},
        {"its first text goes: its next is the last row", 1, {"update vfolderexifiptc set keywords='' where "
                                                              "vfolderdata_id=42"}},
    };
    // The rows kept as naming each keyword of the scope.
    auto mentions = [&](int64_t scope, int mode) {
        // Lists keyword:metadatarow pairs from filtercount_mention, sorted, so that two states can
        // be compared as plain text. These rows are what shows where a keyword is named next once
        // its first text is gone.
        return Scalar(*catalog, Conn(),
                      "select coalesce(group_concat(keyword||':'||metadatarow,' '),'') from (select keyword,"
                      "metadatarow from filtercount_mention where mode=" + std::to_string(mode) +
                          " and scope=" + std::to_string(scope) + " order by 1,2)");
    };
    for (const Case& c : cases) {
        const int64_t scope = c.mode == 0 ? 40 : 8;
        // After the fresh count that ended the previous case this finds the keywords kept, unless
        // the case changes the mode. Each case therefore starts from a correct state, and an error
        // in one does not run on into the next.
        shown(scope, c.mode, false);   // counted and kept
        for (const std::string& sql : c.sql)
            Run(sql.c_str(), {});
        // Cases that are made of statements alone leave this function empty, and calling an empty
        // std::function would throw.
        if (c.also)
            c.also();
        // List and mentions are both saved before the delete below, because the fresh count writes
        // them anew.
        const std::string kept = shown(scope, c.mode, true);
        const std::string keptMentions = mentions(scope, c.mode);
        // Takes away the mark that the keywords are counted, for each scope, so the next listing
        // has to count from the texts and links.
        Run("delete from filtercount_field where field='keywords'", {});
        EXPECT_EQ(shown(scope, c.mode, false), kept) << c.change;
        // Must follow the fresh listing, which fills the mentions that are compared here.
        EXPECT_EQ(mentions(scope, c.mode), keptMentions) << c.change;
    }
    // A text the triggers cannot split (a control character) leaves the keywords to a new count.
    shown(40, 0, false);
    Run("update exifiptc set keywords='Bell'||char(7)||', Sea' where files_id=46", {});
    // The kept keywords were given up rather than carried on wrongly.
    EXPECT_EQ("not kept", shown(40, 0, true));
    // The new count takes the control character as part of the keyword. Its count is 0 because the
    // text was written by plain SQL, without a link.
    EXPECT_NE(std::string::npos, shown(40, 0, false).find("Bell\a=0"));
}

// A folder's or virtual folder's keys come without the metadata join where every picture has
// exactly one metadata row, and are the same keys in the same order as with it; a picture
// without its row, or with two, keeps the join, as the catalogue follows its pictures and rows.
TEST_F(CatalogFilterValuesTest, KeysWithoutTheMetadataJoinOnlyWhereTheyAreTheSame)
{
    // Folder 30: every picture with its row. Folder 31: picture 123 without one, 125 with two.
    // Virtual folder 9 alike: 63 without a row.
    for (int id = 100; id < 130; ++id) {
        // 7 has no factor in common with 30, so the 30 ids get 30 different numbers: 100 gives 10,
        // 101 gives 17, 102 gives 24, 103 gives 1. Name order thus differs from id order and has
        // no ties that two queries could break differently.
        const std::string name = "/m/" + std::to_string((id * 7) % 30) + (id % 3 ? ".jpg" : ".PNG");
        Run("insert into files (id,medien_id,folder_id,filename) values (?,1,?,?)", {id, id < 120 ? 30 : 31, name});
        if (id != 123)
            Run("insert into exifiptc (files_id,rating) values (?,?)", {id, id % 4});
    }
    // Picture 125 now has two rows, so the join returns its key twice, while it leaves out picture
    // 123, which has none. In both cases a query without the join would give other keys.
    Run("insert into exifiptc (files_id,rating) values (125,1)", {});
    for (int id = 60; id < 70; ++id) {
        Run("insert into vfolderdata (id,vfolder_id,filename) values (?,9,?)", {id, "/w/" + std::to_string(70 - id) + ".jpg"});
        if (id != 63)
            Run("insert into vfolderexifiptc (vfolderdata_id,rating) values (?,1)", {id});
    }
    struct Scope
    {
        int kind;
        int64_t id;
    };
    const Scope scopes[] = {{0, 30}, {0, 31}, {1, 9}};
    // Each piece is appended to a where clause that is already open, which is why the last one can
    // begin with "and". That one also filters by type and sorts by an SQL function of the file
    // name.
    const std::string orders[] = {"order by f.id ", "order by f.filename desc ",
                                  "and dateitypequal(f.filename,'jpg') order by dateityp(f.filename) , f.filename "};
    // Binds the scope id to the single placeholder and keeps the order in which the keys arrive,
    // since the order is part of what is compared.
    auto keys = [&](const std::string& sql, int64_t scope) {
        std::vector<int64_t> read;
        EXPECT_EQ(0, catalog->ForEachKeyBySql(Conn(), sql, {SqlArg(scope)}, [&](int64_t key) { read.push_back(key); }))
            << sql;
        return read;
    };
    // Counts the pictures whose number of metadata rows is not 1, so none and two weigh the same:
    // one each.
    auto unmatchedNow = [&](const Scope& scope) {
        return Scalar(*catalog, Conn(),
                      scope.kind == 0 ? "select count(*) from files f where folder_id=" + std::to_string(scope.id) +
                                            " and (select count(*) from exifiptc e where e.files_id=f.id)<>1"
                                      : "select count(*) from vfolderdata f where vfolder_id=" +
                                            std::to_string(scope.id) +
                                            " and (select count(*) from vfolderexifiptc e where e.vfolderdata_id=f.id)<>1");
    };
    // Each scope's query in each order: the same keys with and without the join, the join left
    // out exactly where the kept number says every picture has its one row, and that number
    // what sqlite3 counts now.
    auto check = [&](const char* after) {
        for (const Scope& scope : scopes) {
            const std::optional<int64_t> kept = catalog->UnmatchedPictures(Conn(), scope.kind, scope.id);
            // This returns from the lambda only; the test goes on with the next change. The check
            // protects the dereferencing of kept below.
            ASSERT_TRUE(kept) << after;
            EXPECT_EQ(unmatchedNow(scope), std::to_string(*kept)) << scope.id << " after " << after;
            for (const std::string& order : orders) {
                const std::string sql = CMainCatalog::LibraryKeySelect(scope.kind) +
                                        (scope.kind == 0 ? "and f.folder_id=? " : "and f.vfolder_id=? ") + order;
                const std::string chosen = catalog->LibraryKeyQuery(Conn(), scope.kind, scope.id, sql, false);
                // A kept number of 0 must change the query, and any other number must leave it
                // exactly as it was given.
                EXPECT_EQ(*kept == 0, chosen != sql) << scope.id << " after " << after;
                EXPECT_EQ(keys(sql, scope.id), keys(chosen, scope.id)) << chosen << " after " << after;
                // With true as the last argument the query comes back unchanged, even for a scope
                // whose kept number is 0.
                EXPECT_EQ(sql, catalog->LibraryKeyQuery(Conn(), scope.kind, scope.id, sql, true));
            }
        }
    };
    const std::string sql = CMainCatalog::LibraryKeySelect(0) + "and f.folder_id=? order by f.id ";
    EXPECT_EQ(sql, catalog->LibraryKeyQuery(Conn(), 0, 30, sql, false));   // not counted yet: joined
    // From here on the number of unmatched pictures is known for each scope, and it has to follow
    // the changes below without being counted again.
    for (const Scope& scope : scopes)
        ASSERT_EQ(SQLITE_OK, catalog->KeepScopeMetadataMatch(Conn(), scope.kind, scope.id));
    EXPECT_EQ(0, *catalog->UnmatchedPictures(Conn(), 0, 30));
    // Picture 123 without a row and picture 125 with two.
    EXPECT_EQ(2, *catalog->UnmatchedPictures(Conn(), 0, 31));
    EXPECT_EQ(1, *catalog->UnmatchedPictures(Conn(), 1, 9));
    check("counting");
    struct Change
    {
        const char* what;
        std::vector<std::string> sql;
    };
    // The changes build on each other. Folder 30 goes from 0 to 1 with picture 140 and back to 0
    // with its row, and the same again for the second row of 101. Moving a row from 124 to 123
    // leaves folder 31 at 2, though now 124 lacks one. Picture 123 then brings folder 30 to 1, the
    // new id 141, which has no row, to 2, and undoing that and deleting 123 returns it to 0.
    const Change changes[] = {
        {"a picture added before its metadata row", {"insert into files (id,medien_id,folder_id,filename) values "
                                                     "(140,1,30,'/m/new.jpg')"}},
        {"its metadata row written", {"insert into exifiptc (files_id,rating) values (140,2)"}},
        {"a second metadata row for a picture", {"insert into exifiptc (files_id,rating) values (101,2)"}},
        {"the second row removed", {"delete from exifiptc where id=(select max(id) from exifiptc where files_id=101)"}},
        {"a metadata row moved to another picture", {"update exifiptc set files_id=123 where files_id=124"}},
        {"and back", {"update exifiptc set files_id=124 where files_id=123"}},
        {"the picture without a row moves in", {"update files set folder_id=30 where id=123"}},
        {"a picture's id changes", {"update files set id=141 where id=102"}},
        {"and back", {"update files set id=102 where id=141"}},
        {"pictures deleted", {"delete from files where id in (123,125)"}},
        {"a virtual folder's picture gets its row", {"insert into vfolderexifiptc (vfolderdata_id,rating) values (63,0)"}},
        {"a virtual folder's picture and its row removed",
         {"delete from vfolderexifiptc where vfolderdata_id=64", "delete from vfolderdata where id=64"}},
    };
    for (const Change& change : changes) {
        // The check runs after a change is complete, so states between two statements of one
        // change are not looked at.
        for (const std::string& statement : change.sql)
            Run(statement.c_str(), {});
        check(change.what);
    }
    EXPECT_EQ(0, *catalog->UnmatchedPictures(Conn(), 0, 30));
    EXPECT_EQ(0, *catalog->UnmatchedPictures(Conn(), 0, 31));   // a row whose picture went counts for no scope
    EXPECT_EQ(0, *catalog->UnmatchedPictures(Conn(), 1, 9));
}

TEST_F(CatalogFilterValuesTest, GivenImageQueriesFillRecordsByMode)
{
    // This query and the one for virtual images below select the same eleven things in the same
    // order: id, medium, name, rotation, effects, width, height, keyword length, folder, rating,
    // label. Keep both lists in step when changing either.
    const char* kFolderQuery =
        "select f.id,f.medien_id,f.filename,f.rotation,f.effectsAvailable,f.orig_breite,f.orig_hoehe,"
        "length(e.keywords),f.folder_id,e.rating,e.farblabel from files f, exifiptc e where e.files_id=f.id and "
        "f.folder_id=? and e.cameramodel=? order by f.filename";
    CPtrList list(true);
    // The camera name is bound to the second placeholder and not written into the SQL, so its
    // quote and percent sign need no escaping.
    EXPECT_EQ(0, catalog->QueryImagesBySql(Conn(), 10, &list, 0, kFolderQuery, {int64_t(10), "O'Neil 50%"}));
    ASSERT_EQ(1, list.Count());
    auto* r = static_cast<CImageRecord*>(list.GetAt(0));
    EXPECT_STREQ("/p/b.JPG", r->filename);
    EXPECT_EQ(2, r->fileId);
    EXPECT_EQ(10, r->folderId);
    EXPECT_EQ(1, r->mediumId);
    EXPECT_EQ(2, r->rating);
    // The length of "sea", the keyword text of picture 2.
    EXPECT_EQ(3, r->keywordsLength);

    CPtrList virtualList(true);
    // Mode 1 makes these virtual images. The first 7 is bound to the folderid column and the
    // second to the condition, yet the record's folderId comes out as the image's id and not as 7.
    EXPECT_EQ(0, catalog->QueryImagesBySql(
                     Conn(), 7, &virtualList, 1,
                     "select f.id, 0 as medien_id, f.filename,f.rotation,f.effectsAvailable,f.orig_breite,"
                     "f.orig_hoehe,length(e.keywords),? as folderid,e.rating,e.farblabel from vfolderdata f, "
                     "vfolderexifiptc e where e.vfolderdata_id=f.id and f.vfolder_id=? order by f.filename",
                     {int64_t(7), int64_t(7)}));
    ASSERT_EQ(2, virtualList.Count());
    auto* v = static_cast<CImageRecord*>(virtualList.GetAt(1));
    EXPECT_STREQ("/v/two.tif", v->filename);
    EXPECT_EQ(2, v->folderId);   // the virtual image
    // A virtual image carries its id in folderId and leaves fileId at 0. Code that handles both
    // kinds has to look at sourceKind before it uses either.
    EXPECT_EQ(0, v->fileId);
    EXPECT_EQ(1, v->sourceKind);
    EXPECT_EQ(4, v->rating);
    EXPECT_EQ(2, v->colorLabel);

    CPtrList byIds(true);
    // The list's user value says which kind of id the query returns: 1 for vfolderdata. The list
    // of files further down does not set it and gets its ids read as files.
    byIds.SetUserValue(1);
    // The semicolon at the end of the id query is accepted; a text of nothing but a semicolon and
    // blanks is refused, as the last check shows.
    EXPECT_EQ(0, catalog->ListImagesForIdQuery(Conn(), "select id from vfolderdata where filename like ?;", &byIds,
                                               {"%two%"}));
    ASSERT_EQ(1, byIds.Count());
    auto* b = static_cast<CImageRecord*>(byIds.GetAt(0));
    EXPECT_STREQ("/v/two.tif", b->filename);
    EXPECT_EQ(1, b->sourceKind);
    EXPECT_EQ(4, b->rating);
    CPtrList files(true);
    EXPECT_EQ(0, catalog->ListImagesForIdQuery(Conn(), "select files_id from exifiptc where rating>=?", &files,
                                               {4}));
    // Pictures 4 and 5, as rating equals id in the fixture.
    EXPECT_EQ(2, files.Count());
    EXPECT_NE(0, catalog->ListImagesForIdQuery(Conn(), " ; ", &files));
}

// A record read by its key holds what the library's row query reads for that picture, and a
// picture whose metadata row is not written yet still comes, with -1 keyword length: both as
// sqlite3 reads the rows. Unknown keys are left out.
TEST_F(CatalogFilterValuesTest, ImagesReadByKeyHoldTheLibraryRow)
{
    // Gets no exifiptc row, so this is the picture still waiting for its metadata. The numbers in
    // these rows differ from one another, so that columns read in the wrong order would show.
    Run("insert into files (id,medien_id,folder_id,filename,rotation,orig_breite,orig_hoehe) values "
        "(6,1,10,'/p/new.jpg',1,640,480)",
        {});
    Run("insert into vfolderdata (id,vfolder_id,filename,rotation,orig_breite,orig_hoehe) values "
        "(3,7,'/v/new.tif',3,300,200)",
        {});
    Run("update files set rotation=2,orig_breite=4000,orig_hoehe=3000 where id=2", {});
    Run("update exifiptc set farblabel=5 where files_id=2", {});
    Run("update vfolderdata set rotation=1,orig_breite=90,orig_hoehe=60 where id=2", {});

    // Writes a record as the sqlite3 shell prints a row, with values parted by a bar and a newline
    // at the end, so both sides compare as text. CatalogKey gives the key for either kind, where
    // fileId would be 0 for virtual images.
    auto text = [](const CImageRecord& r) {
        return std::to_string(r.CatalogKey()) + "|" + std::to_string(r.sourceKind) + "|" + std::to_string(r.mediumId) +
               "|" + std::to_string(r.folderId) + "|" + r.filename + "|" + std::to_string(r.rotation) + "|" +
               std::to_string(r.origWidth) + "|" + std::to_string(r.origHeight) + "|" +
               std::to_string(r.keywordsLength) + "|" + std::to_string(r.rating) + "|" + std::to_string(r.colorLabel) +
               "\n";
    };
    struct Case
    {
        int32_t kind;
        std::vector<int64_t> keys;
        // The one key whose picture has no metadata row; it is taken out before the comparison
        // with the library's query.
        int64_t withoutMetadata;
        const char* columns;   // for sqlite3: the key, source kind, medium and folder
        const char* tables;
    };
    // The keys are out of order and include 99, which does not exist. For virtual images the
    // expected medium is 0 and the folder column repeats the id, which is how their records are
    // filled. The left joins keep the pictures without metadata.
    const Case cases[] = {
        {0, {6, 2, 99, 5, 1}, 6, "f.id,0,f.medien_id,f.folder_id", "files f left join exifiptc e on e.files_id=f.id"},
        {1, {3, 99, 2, 1}, 3, "f.id,1,0,f.id", "vfolderdata f left join vfolderexifiptc e on e.vfolderdata_id=f.id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::string keyList;
        for (int64_t key : c.keys)
            keyList += (keyList.empty() ? "" : ",") + std::to_string(key);
        // Sorted by key, so the test does not depend on the order in which the records are handed
        // over and can be set against "order by f.id".
        std::map<int64_t, std::string> byKey;
        EXPECT_EQ(0, catalog->ReadImagesByKey(Conn(), c.kind, c.keys, [&](CImageRecord* r) {
            // emplace reports false when the key is there already, so a record delivered twice
            // fails here.
            EXPECT_TRUE(byKey.emplace(r->CatalogKey(), text(*r)).second);
            // The callback owns the record it is given and has to delete it.
            delete r;
        }));
        std::string read;
        for (const auto& [key, line] : byKey)
            read += line;
        // The ifnull values spell out what a record holds without its metadata row: -1 as keyword
        // length, which tells it from a row with an empty text, and 0 for rating and label.
        EXPECT_EQ(RunSqlite3(DbPath(), std::string("select ") + c.columns +
                                           ",f.filename,f.rotation,f.orig_breite,f.orig_hoehe,"
                                           "ifnull(length(e.keywords),-1),ifnull(e.rating,0),ifnull(e.farblabel,0) "
                                           "from " + c.tables + " where f.id in (" + keyList + ") order by f.id;\n"),
                  read);

        // The library's row query gives the same records for the pictures with metadata.
        std::string library;
        // The row select ends inside its where clause, so the condition on the ids is added with
        // "and". Records are again the callback's to delete.
        EXPECT_EQ(0, catalog->ForEachImageBySql(Conn(), 0, c.kind == 0 ? 2 : c.kind,
                                                CMainCatalog::LibraryRowSelect(c.kind) + "and f.id in (" + keyList +
                                                    ") order by f.id",
                                                {}, [&](CImageRecord* r) {
                                                    library += text(*r);
                                                    delete r;
                                                }));
        // The library's query joins the metadata and so does not return this picture.
        byKey.erase(c.withoutMetadata);
        std::string withMetadata;
        for (const auto& [key, line] : byKey)
            withMetadata += line;
        EXPECT_EQ(withMetadata, library);
    }
}

TEST_F(CatalogFilterValuesTest, GivenRowQueries)
{
    CPtrList idText(true);
    EXPECT_EQ(0, catalog->QueryIdTextRows(Conn(), "select id,filename from files where folder_id=? order by id",
                                          &idText, {int64_t(10)}));
    ASSERT_EQ(4, idText.Count());
    EXPECT_EQ(4, static_cast<IdTextRecord*>(idText.GetAt(3))->id);
    EXPECT_STREQ("/p/d.jpg", static_cast<IdTextRecord*>(idText.GetAt(3))->text);

    CObjectList textId;
    // Five metadata rows are read, and picture 3 has an empty text.
    EXPECT_EQ(0, catalog->QueryTextIdRows(Conn(), "select files_id,keywords from exifiptc order by files_id", &textId));
    EXPECT_EQ(4, textId.Count());   // the empty keyword text is left out

    // Starts at a number that is not the expected count, so the check below shows that the value
    // was written.
    int64_t value = 77;
    EXPECT_EQ(0, catalog->QueryInt64(Conn(), "select count(*) from files where folder_id=?", &value, {int64_t(10)}));
    EXPECT_EQ(4, value);
    // A query that returns two rows still reports success. A caller that must know whether the
    // value was set has to make sure of a single row.
    EXPECT_EQ(0, catalog->QueryInt64(Conn(), "select id from files where folder_id=10 limit 2", &value));
    EXPECT_EQ(4, value);   // two rows leave the value as it was
    EXPECT_EQ(0, catalog->ExecuteStatement(Conn(), "delete from files where filename=?", {"/q/e.jpg"}));
    // The result of ExecuteSql stays with the connection, and RowCount and NextRow then read it
    // from there. The count is 4 because the statement before removed one of the five files.
    EXPECT_EQ(0, catalog->ExecuteSql(Conn(), "select count(*) from files"));
    EXPECT_EQ(1, catalog->RowCount(Conn()));
    EXPECT_STREQ("4", catalog->NextRow(true, Conn())->Text(0));
}
}

// "Mark all" over a folder or virtual folder whose keywords are kept counted: the keyword list's
// counts of the marked are the scope's kept links, and equal what counting every marked key's
// links gives (the list matches keywords without regard to case), after each kind of change the
// kept counts follow; marks that are not all of the scope are counted by their keys.
TEST_F(CatalogFilterValuesTest, KeywordCountsOfAWholeScopeMarkedAreThoseOfItsKeys)
{
    // A second entry for the same word in capitals, linked to picture 3, which has no keywords of
    // its own. Folded to lower case, sea has to count this link along with those of pictures 1 and
    // 2, making 3.
    Run("insert into exifkeywords (id,typeoflist,keyword) values (90,0,'SEA')", {});
    Run("insert into exifkeywords_files (exifkeywords_id,files_id) values (90,3)", {});
    catalog->ReplaceImageKeywords(Conn(), 1, 1, "Sky, Sea", nullptr);
    catalog->ReplaceImageKeywords(Conn(), 1, 2, "sky", nullptr);
    auto keysOf = [&](int mode, int64_t scope) {
        CPtrList rows(true);
        std::vector<int64_t> keys;
        // Reads the scope's ids in ascending order as one text, which the loop below splits.
        const std::string ids = Scalar(*catalog, Conn(),
                                       std::string("select group_concat(id) from (select id from ") +
                                           (mode == 0 ? "files where folder_id=" : "vfolderdata where vfolder_id=") +
                                           std::to_string(scope) + " order by id)");
        for (size_t at = 0; at < ids.size();) {
            // After the last comma find returns npos, and min turns that into the end of the text.
            // For "1,2,3,4" the last step reads from 6 to 7 and sets at to 8, which ends the loop.
            const size_t comma = std::min(ids.find(',', at), ids.size());
            keys.push_back(std::stoll(ids.substr(at, comma - at)));
            at = comma + 1;
        }
        return keys;
    };
    // Counts by keyword in lower case, as the keyword list adds them up.
    auto folded = [](CPtrList& records) {
        // In these records id holds the number of links and not an id. Adding up under the
        // lower-case word merges the spellings: Sea and SEA both go to sea.
        std::map<std::string, int64_t> out;
        for (int32_t i = 0; i < records.Count(); ++i) {
            auto* record = static_cast<IdTextRecord*>(records.GetAt(i));
            std::string text = record->text;
            // The argument is unsigned char because std::tolower is undefined for negative values,
            // which bytes above 127 can be as plain char.
            std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            out[text] += record->id;
        }
        return out;
    };
    auto counts = [&](int mode, int64_t scope, bool whole) {
        const std::vector<int64_t> keys = keysOf(mode, scope);
        const CMarkedKeys::WholeScope of{mode, scope};
        // The range {0, n} marks each key of the scope, {0, n - 1} leaves out the last. The scope
        // is named in both cases, so a shortcut that trusted the name without comparing the number
        // of marked keys would give wrong counts in the second.
        const CMarkedKeys marked(mode, {std::make_shared<const std::vector<int64_t>>(keys)}, {0},
                                 {{0, int32_t(keys.size()) - (whole ? 0 : 1)}}, {}, &of);
        CPtrList mine(true), fresh(true);
        // The first list comes the way the keyword list asks for it, the second from the links of
        // each marked key. They are compared folded, since the two need not report a word in the
        // same spelling.
        EXPECT_EQ(0, MarkedKeywordCounts::Count(*catalog, Conn(), mode, marked, &mine));
        EXPECT_EQ(0, catalog->CountKeywordsOfImages(Conn(), mode, marked.Keys(), &fresh));
        return std::pair(folded(mine), folded(fresh));
    };
    auto keep = [&](int mode, int64_t scope) {
        CPtrList rows(true);
        std::vector<CPtrList*> targets = {&rows};
        EXPECT_EQ(0, catalog->ListScopeValues(Conn(), scope, mode, {"keywords"}, targets, 0, 0, 0));
        // Makes sure the keywords really are kept. Otherwise the comparison would hold without the
        // kept counts having been used.
        EXPECT_EQ("1", Scalar(*catalog, Conn(),
                              "select count(*) from filtercount_field where field='keywords' and filled=1 and mode=" +
                                  std::to_string(mode) + " and scope=" + std::to_string(scope)));
    };
    struct Case
    {
        const char* change;
        int mode;
        int64_t scope;
        std::function<void()> apply;
    };
    // The changes add up within one database: picture 1 is edited first, then the SEA link goes,
    // then picture 4 loses its keywords.
    const Case cases[] = {
        {"as counted", 0, 10, [] {}},
        {"a keyword edit", 0, 10, [&] { catalog->ReplaceImageKeywords(Conn(), 0, 1, "Lake, sea", nullptr); }},
        {"a link of another spelling goes", 0, 10,
         [&] { Run("delete from exifkeywords_files where exifkeywords_id=90", {}); }},
        {"a picture's keywords all go", 0, 10, [&] { catalog->ReplaceImageKeywords(Conn(), 0, 4, "", nullptr); }},
        {"a virtual folder", 1, 7, [] {}},
        {"a virtual folder's keyword edit", 1, 7,
         [&] { catalog->ReplaceImageKeywords(Conn(), 1, 2, "Moon, SKY", nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // The counts are kept before the change is applied, so the marked counts afterwards depend
        // on the change having been carried into them.
        keep(c.mode, c.scope);
        c.apply();
        for (bool whole : {true, false}) {
            const auto [mine, fresh] = counts(c.mode, c.scope, whole);
            // Two empty results would compare equal, so an empty one is ruled out first.
            EXPECT_FALSE(fresh.empty());
            EXPECT_EQ(mine, fresh) << (whole ? "all marked" : "all but the last");
        }
    }
    // All marked, the kept counts are what is read: a kept count shows as it is kept.
    keep(0, 10);
    // Falsifies the kept number and leaves the links alone. The two paths must now differ by
    // exactly 100, which shows that the kept counts are read when the whole scope is marked; equal
    // results alone could not show this.
    Run("update filtercount_keyword set links=links+100 where mode=0 and scope=10 and keyword='sea'", {});
    const auto [mine, fresh] = counts(0, 10, true);
    EXPECT_EQ(mine.at("sea"), fresh.at("sea") + 100);
}
