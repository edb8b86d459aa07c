#include "catalogue/CatalogSchema.h"
#include "catalogue/ImageSearchCriteria.h"
#include "catalogue/KeywordTextCandidates.h"
#include "catalogue/support/CatalogFixture.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "imaging/CImageRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Two media, the second one inactive, with a few described images.
class CatalogSearchTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        conn = std::make_unique<Connection>(*catalog);
        Exec("insert into medien (id,foldername,aktiviert) values (1,'/pics',1),(2,'/old',0),(3,'/more',1)");
        struct Image
        {
            int id;
            int medium;
            const char* name;
            const char* fileDate;
            const char* taken;
            int width, height, rating, label;
            const char* keywords;
            const char* camera;
        };
        const Image images[] = {
            {1, 1, "/pics/alps.jpg", "2020-05-01", "2020:05:01 10:00:00", 640, 480, 1, 2, "Berg, Alpen", "X10"},
            {2, 1, "/pics/lake.jpg", "2020-05-03", "2020:05:03 11:00:00", 800, 600, 2, 0, "See, Wasser", "X10"},
            {3, 1, "/pics/city.jpg", "2020-06-10", "2020:06:10 12:00:00", 1024, 768, 3, 5, "Stadt", "Z7"},
            {4, 3, "/more/sale.jpg", "2021-01-01", "2021:01:01 09:00:00", 640, 480, 4, 1, "50% off, O'Neil", "Z7"},
            {5, 3, "/more/lake2.jpg", "2021-02-02", "2021:02:02 09:00:00", 320, 240, 5, 3, "Bergsee", "X10"},
            {6, 2, "/old/berg.jpg", "2020-05-01", "2020:05:01 10:00:00", 640, 480, 3, 2, "Berg", "X10"},
            {7, 1, "/pics/none.jpg", "2019-01-01", "2019:01:01 08:00:00", 100, 100, 0, 0, "50 percent", "A1"},
        };
        for (const Image& i : images) {
            catalog->Query("insert into files (id,medien_id,folder_id,filename,lastwritedatum,orig_breite,orig_hoehe) "
                           "values (?,?,?,?,?,?,?)",
                           {i.id, i.medium, i.medium, i.name, i.fileDate, i.width, i.height}, conn->get());
            catalog->Query("insert into exifiptc (files_id,datum,rating,farblabel,keywords,cameramodel) "
                           "values (?,?,?,?,?,?)",
                           {i.id, i.taken, i.rating, i.label, i.keywords, i.camera}, conn->get());
        }
    }
    void Exec(const char* sql) { ASSERT_EQ(0, catalog->Query(sql, {}, conn->get())) << sql; }

    struct Criteria
    {
        std::vector<std::pair<std::string, std::string>> text;   // column, value
        const char* from = "";
        const char* to = "";
        bool fileDate = false;
        int dateMode = 0;
        int useTo = 0;
        ImageSearchSize size{};
        ImageSearchMarks marks{};
        bool fuzzy = false;
    };

    // The file ids found (sorted) and checks that both lists hold equal, separate records.
    std::vector<int64_t> Search(const Criteria& c, int* rc = nullptr)
    {
        auto* values = new CObjectList;
        auto* names = new CObjectList;
        for (const auto& [column, value] : c.text) {
            names->Add(new CStringObject(column.c_str()), 0, 0);
            values->Add(new CStringObject(value.c_str()), 0, 0);
        }
        CPtrList first(true), second(true);
        int result = catalog->SearchImages(values, names, &first, &second, conn->get(), c.from, c.to, c.fileDate,
                                           c.dateMode, c.useTo, &c.size, c.fuzzy, &c.marks);
        if (rc)
            *rc = result;
        std::vector<int64_t> ids;
        EXPECT_EQ(first.Count(), second.Count());
        for (int32_t i = 0; i < first.Count() && i < second.Count(); ++i) {
            auto* a = static_cast<CImageRecord*>(first.GetAt(i));
            auto* b = static_cast<CImageRecord*>(second.GetAt(i));
            EXPECT_NE(a, b);
            EXPECT_EQ(a->fileId, b->fileId);
            EXPECT_STREQ(a->filename, b->filename);
            EXPECT_EQ(a->rating, b->rating);
            ids.push_back(a->fileId);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // The file ids of the hits in the order they are handed out.
    std::vector<int64_t> HitsInOrder(const std::vector<std::pair<std::string, std::string>>& text,
                                     const ImageSearchMarks& marks = {})
    {
        auto* values = new CObjectList;
        auto* names = new CObjectList;
        for (const auto& [column, value] : text) {
            names->Add(new CStringObject(column.c_str()), 0, 0);
            values->Add(new CStringObject(value.c_str()), 0, 0);
        }
        std::vector<int64_t> ids;
        EXPECT_EQ(0, catalog->ForEachImageSearchHit(values, names, conn->get(), "", "", false, 0, 0, nullptr, false,
                                                    &marks, [&](CImageRecord* record) {
                                                        ids.push_back(record->fileId);
                                                        delete record;
                                                    }));
        return ids;
    }

    std::unique_ptr<Connection> conn;
};

using Ids = std::vector<int64_t>;

TEST_F(CatalogSearchTest, TextCriteriaMatchAnyWordAndTakeValuesLiterally)
{
    struct Case
    {
        std::vector<std::pair<std::string, std::string>> text;
        Ids found;
    };
    const Case cases[] = {
        {{{"e.keywords", "Berg"}}, {1, 5}},                  // contains, inactive medium 2 not searched
        {{{"e.keywords", "Berg See"}}, {1, 2, 5}},           // either word
        {{{"e.keywords", "Berg  See "}}, {1, 2, 5}},         // extra blanks add no match-all word
        {{{"e.keywords", "berg"}, {"e.cameramodel", "X10"}}, {1, 5}},   // two criteria: both must hold
        {{{"e.keywords", "See"}, {"e.cameramodel", "Z7"}}, {}},
        {{{"e.keywords", "50%"}}, {4}},                      // % is no wildcard
        {{{"e.keywords", "5_%"}}, {}},                       // nor is _
        {{{"e.keywords", "O'Neil"}}, {4}},                   // a quote stays inside the value
        {{{"e.keywords", "x') or 1=1 --"}}, {}},
        {{{"f.filename", "lake"}}, {2, 5}},
    };
    for (const Case& c : cases) {
        Criteria criteria;
        criteria.text = c.text;
        EXPECT_EQ(c.found, Search(criteria)) << c.text[0].second;
    }
}

TEST_F(CatalogSearchTest, RatingLabelSizeAndDateBounds)
{
    struct Case
    {
        const char* what;
        Criteria criteria;
        Ids found;
    };
    auto marks = [](int rating, int mode, int label, int labelMode) {
        Criteria c;
        c.marks = {rating, mode, label, labelMode};
        return c;
    };
    auto size = [](int wMode, int hMode, int w, int h) {
        Criteria c;
        c.size = {wMode, hMode, w, h};
        return c;
    };
    auto dates = [](bool fileDate, int mode, const char* from, int useTo, const char* to) {
        Criteria c;
        c.fileDate = fileDate;
        c.dateMode = mode;
        c.from = from;
        c.useTo = useTo;
        c.to = to;
        return c;
    };
    const Case cases[] = {
        {"rating at most 3", marks(3, -1, 0, 0), {1, 2, 3}},   // 0 is no rating
        {"rating exactly 3", marks(3, 0, 0, 0), {3}},
        {"rating at least 3", marks(3, 1, 0, 0), {3, 4, 5}},
        {"label at least 2", marks(0, 0, 2, 1), {1, 3, 5}},
        {"label at most 2", marks(0, 0, 2, -1), {1, 4}},
        {"width above 640", size(2, 0, 640, 0), {2, 3}},
        {"width 640 and height below 500", size(1, 0, 640, 500), {1, 4}},
        {"file date range", dates(true, 2, "2020-05-01", 1, "2020-06-10"), {1, 2, 3}},
        {"file date equal", dates(true, 1, "2020-05-03", 0, ""), {2}},
        {"taken until", dates(false, 0, "", 1, "2020:05:02"), {1, 7}},
        {"taken from", dates(false, 2, "2021:01:01", 0, ""), {4, 5}},
        // The recording date carries its time: a day takes every picture of that day.
        {"taken on", dates(false, 1, "2020:05:03", 0, ""), {2}},
        {"taken until the day of a picture", dates(false, 0, "", 1, "2020:05:03"), {1, 2, 7}},
        {"taken between", dates(false, 2, "2020:05:01", 1, "2020:06:10"), {1, 2, 3}},
        {"file date until", dates(true, 0, "", 1, "2020-05-03"), {1, 2, 7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found, Search(c.criteria)) << c.what;
}

TEST_F(CatalogSearchTest, NoCriteriaRunsNothingAndUnknownColumnsFindNothing)
{
    int rc = -1;
    EXPECT_EQ(Ids{}, Search(Criteria{}, &rc));
    EXPECT_EQ(0, rc);
    Criteria bad;
    bad.text = {{"e.keywords) or (1", "x"}};
    EXPECT_EQ(Ids{}, Search(bad, &rc));
    EXPECT_NE(0, rc);
    bad.text = {{"e.dateityp", "JPG"}};   // no column
    EXPECT_EQ(Ids{}, Search(bad, &rc));
    EXPECT_NE(0, rc);
}

TEST_F(CatalogSearchTest, FuzzySearchFindsOneLetterTypos)
{
    struct Case
    {
        const char* value;
        Ids found;
    };
    const Case cases[] = {
        {"Bergsee", {5}},
        {"Bergsae", {5}},   // one letter changed
        {"Berksee", {5}},
        {"Bergse", {5}},    // one letter missing
        {"Stadd", {3}},     // five letters, one changed
        {"Bxrgsxe", {}},    // two changed
        {"Wald", {}},
    };
    for (const Case& c : cases) {
        Criteria criteria;
        criteria.text = {{"e.keywords", c.value}};
        criteria.fuzzy = true;
        EXPECT_EQ(c.found, Search(criteria)) << c.value;
    }
}

// A keyword text of three characters or more takes its candidates from the trigram table; the
// hits must be the rows that reading every row with LIKE finds, in the same order, also after the
// rows changed through the catalogue (the triggers keep the table in step). The same searches
// after the table is dropped read every row: the two runs must agree case by case.
TEST_F(CatalogSearchTest, KeywordTextSearchFindsTheRowsAndOrderOfReadingEveryRow)
{
    // Metadata rows written in the reverse order of their files, so that the rows' order is not
    // the files' order.
    const char* const texts[] = {"Keyword77",         "Keyword770, Sea",   "keyword77x",     "KEYWORD1770",
                                 "\xC3\x84rger",       "\xC3\xA4rger im B\xC3\xBCro", "say \"hi\" 100%", "Keyword7",
                                 "Meer, Seeufer",     "Berg_See"};
    const int count = int(std::size(texts));
    for (int i = count - 1; i >= 0; --i) {
        const int file = 8 + i, medium = i % 2 ? 3 : 1;
        catalog->Query("insert into files (id,medien_id,folder_id,filename) values (?,?,?,?)",
                       {file, medium, medium, "/x/" + std::to_string(file) + ".jpg"}, conn->get());
        catalog->Query("insert into exifiptc (files_id,keywords,rating) values (?,?,?)", {file, texts[i], i % 6},
                       conn->get());
    }
    // Changed after the table was filled: a new text, a deleted row, a row added.
    catalog->SetKeywordsText(conn->get(), false, 2, new CStringObject("Keyword77 am See"));
    Exec("delete from exifiptc where files_id=9");
    Exec("insert into files (id,medien_id,folder_id,filename) values (30,1,1,'/pics/new.jpg')");
    Exec("insert into exifiptc (files_id,keywords) values (30,'keyWORD77, neu')");

    const std::vector<std::pair<std::string, std::string>> searches[] = {
        {{"e.keywords", "Keyword77"}},   // also keyword77x: LIKE ignores ASCII case
        {{"e.keywords", "keyword77"}},
        {{"e.keywords", "\xC3\x84rger"}},   // LIKE does not fold the umlaut's case; the table does
        {{"e.keywords", "\xC3\xA4RGER"}},
        {{"e.keywords", "\"hi\""}},
        {{"e.keywords", "100%"}},
        {{"e.keywords", "g_S"}},       // _ is a character here, no wildcard
        {{"e.keywords", "Berg See"}},    // either word
        {{"e.keywords", "Se"}},        // too short for a trigram: every row is read
        {{"e.keywords", "See 77"}},
        {{"e.keywords", "word7"}, {"e.cameramodel", "X10"}},
        {{"e.cameramodel", "X10"}, {"e.keywords", "Keyword"}},
        {{"e.keywords", "Keyword"}, {"e.keywords", "Sea"}},
        {{"e.keywords", "B\xC3\xBCro"}},
        {{"e.keywords", "Wald"}},
    };
    auto run = [&](const std::vector<std::pair<std::string, std::string>>& text, const ImageSearchMarks& marks) {
        return HitsInOrder(text, marks);
    };
    const ImageSearchMarks none{}, rated{2, 1, 0, 0};
    std::vector<std::vector<int64_t>> withTable;
    for (const auto& text : searches) {
        withTable.push_back(run(text, none));
        withTable.push_back(run(text, rated));   // the rating's index drives instead
    }
    // Medium 1's hits in the order of their metadata rows (medium 3 has none).
    EXPECT_EQ((Ids{2, 10, 8, 30}), withTable[0]);
    EXPECT_EQ((Ids{12}), withTable[4]);   // the upper-case umlaut only

    for (const char* trigger : {"insert", "delete", "update"})
        Exec((std::string("drop trigger exifiptc_keywordtext_") + trigger).c_str());
    Exec("drop table exifiptc_keywordtext");
    size_t k = 0;
    for (const auto& text : searches) {
        EXPECT_EQ(withTable[k++], run(text, none)) << text[0].second;
        EXPECT_EQ(withTable[k++], run(text, rated)) << text[0].second << ", rated";
    }
}

// Over more rows than a trigram's rows are counted to, a term asks the trigram table for its
// rarer trigrams only, which also hands over rows that hold them apart (the decoys below).
// The hits must still be the rows sqlite3 finds with LIKE, in the same order, and the rows the
// search finds with the table dropped.
TEST_F(CatalogSearchTest, KeywordTextSearchOverCommonTextFindsTheRowsAndOrderOfReadingEveryRow)
{
    const int64_t rows = KeywordTextCandidates::kCommon + 4000;
    // Every text holds "Keyword" (trigrams in every row), a third "Ärger" (in fewer rows than
    // counted to), every 499th the rare trigrams of "Keyword199" apart; the metadata rows are
    // written in the reverse order of their files, every fifth file is on the inactive medium.
    const std::string numbers =
        "with recursive n(i) as (select 100 union all select i+1 from n where i<" + std::to_string(99 + rows) + ") ";
    // Written by sqlite3 in one transaction, through the catalogue's triggers.
    RunSqlite3(DbPath(), "begin;\n" + numbers +
                             "insert into files (id,medien_id,folder_id,filename) select i, case when i%5=0 then 2 "
                             "else 1 end, 1, '/pics/'||i||'.jpg' from n;\n" +
                             numbers +
                             "insert into exifiptc (files_id,keywords) select i, 'Keyword'||(i%2000)||"
                             "case when i%3=0 then ', \xC3\x84rger' else '' end||"
                             "case when i%499=0 then ', xrd1 d19 199\"' else '' end from n order by i desc;\n"
                             "commit;\n");
    ASSERT_EQ(std::to_string(rows) + "\n", RunSqlite3(DbPath(), "select count(*) from exifiptc_keywordtext where "
                                                                 "keywords match '\"Key\"';\n"));
    const std::vector<std::pair<std::string, std::string>> searches[] = {
        {{"e.keywords", "Keyword199"}},
        {{"e.keywords", "KEYWORD1999"}},
        {{"e.keywords", "Keyword199 Keyword198"}},
        {{"e.keywords", "Keyword1 \xC3\x84rger"}},
        {{"e.keywords", "\xC3\xA4rger"}},   // LIKE does not fold the umlaut's case; the table does
        {{"e.keywords", "d19 199\""}},
        {{"e.keywords", "Keyword"}},        // every trigram in every row
        {{"e.keywords", "word1999"}, {"e.keywords", "Keyword19"}},
    };
    const char* const likes[] = {
        "e.keywords like '%Keyword199%'",
        "e.keywords like '%KEYWORD1999%'",
        "(e.keywords like '%Keyword199%' or e.keywords like '%Keyword198%')",
        "(e.keywords like '%Keyword1%' or e.keywords like '%\xC3\x84rger%')",
        "e.keywords like '%\xC3\xA4rger%'",
        "(e.keywords like '%d19%' or e.keywords like '%199\"%')",
        "e.keywords like '%Keyword%'",
        "e.keywords like '%word1999%' and e.keywords like '%Keyword19%'",
    };
    std::vector<std::vector<int64_t>> withTable;
    for (size_t k = 0; k < std::size(searches); ++k) {
        withTable.push_back(HitsInOrder(searches[k]));
        std::string expected;
        for (int64_t id : withTable.back())
            expected += std::to_string(id) + "\n";
        EXPECT_EQ(RunSqlite3(DbPath(), std::string("select e.files_id from exifiptc e, files f where f.id=e.files_id "
                                                   "and f.medien_id=1 and ") +
                                           likes[k] + " order by e.id;\n"),
                  expected)
            << searches[k][0].second;
    }
    EXPECT_EQ(108u, withTable[0].size());   // twelve rows each of Keyword199 and the eight of Keyword1991..1999 on the active medium

    for (const char* trigger : {"insert", "delete", "update"})
        Exec((std::string("drop trigger exifiptc_keywordtext_") + trigger).c_str());
    Exec("drop table exifiptc_keywordtext");
    for (size_t k = 0; k < std::size(searches); ++k)
        EXPECT_EQ(withTable[k], HitsInOrder(searches[k])) << searches[k][0].second;
}

// A rating search hands out its hits in the order of the metadata rows (here not the files'
// order), as sqlite3 reads them by the rating's own index, for each of the rating's relations.
TEST_F(CatalogSearchTest, RatingSearchHitsComeInTheOrderOfTheMetadataRows)
{
    Exec("with recursive n(i) as (select 100 union all select i+1 from n where i<399) insert into files "
         "(id,medien_id,folder_id,filename) select i, case when i%7=0 then 2 else 1 end, 1, '/pics/'||i||'.jpg' "
         "from n");
    Exec("with recursive n(i) as (select 100 union all select i+1 from n where i<399) insert into exifiptc "
         "(files_id,rating) select i, (i*7)%6 from n order by (i*37)%300");
    const struct
    {
        ImageSearchMarks marks;
        const char* where;
    } cases[] = {
        {{5, 0, 0, 0}, "e.rating=5"},
        {{4, 1, 0, 0}, "e.rating>=4"},
        {{2, -1, 0, 0}, "e.rating<=2 and e.rating>0"},
    };
    for (const auto& c : cases) {
        std::string expected;
        for (int64_t id : HitsInOrder({}, c.marks))
            expected += std::to_string(id) + "\n";
        // Medium by medium in the media list's order: /more (3) before /pics (1).
        std::string read;
        for (const char* medium : {"3", "1"})
            read += RunSqlite3(DbPath(), std::string("select e.files_id from exifiptc e indexed by "
                                                     "idx_exifiptc_rating, files f where f.id=e.files_id and "
                                                     "f.medien_id=") +
                                             medium + " and " + c.where + ";\n");
        EXPECT_EQ(read, expected) << c.where;
    }
}

TEST_F(CatalogSearchTest, RecordsCarryTheRowValues)
{
    Criteria c;
    c.text = {{"f.filename", "city"}};
    auto* values = new CObjectList;
    auto* names = new CObjectList;
    names->Add(new CStringObject("f.filename"), 0, 0);
    values->Add(new CStringObject("city"), 0, 0);
    CPtrList first(true), second(true);
    ImageSearchSize size{};
    ImageSearchMarks marks{};
    catalog->SearchImages(values, names, &first, &second, conn->get(), "", "", false, 0, 0, &size, false, &marks);
    ASSERT_EQ(1, first.Count());
    auto* r = static_cast<CImageRecord*>(first.GetAt(0));
    EXPECT_STREQ("/pics/city.jpg", r->filename);
    EXPECT_EQ(1, r->mediumId);
    EXPECT_EQ(3, r->fileId);
    EXPECT_EQ(1024, r->origWidth);
    EXPECT_EQ(768, r->origHeight);
    EXPECT_EQ(5, r->keywordsLength);
    EXPECT_EQ(3, r->rating);
    EXPECT_EQ(5, r->colorLabel);

    // Hits come medium by medium in the media list's order: /more before /pics.
    values = new CObjectList;
    names = new CObjectList;
    names->Add(new CStringObject("f.filename"), 0, 0);
    values->Add(new CStringObject("lake"), 0, 0);
    CPtrList ordered(true), copies(true);
    catalog->SearchImages(values, names, &ordered, &copies, conn->get(), "", "", false, 0, 0, &size, false, &marks);
    ASSERT_EQ(2, ordered.Count());
    EXPECT_EQ(5, static_cast<CImageRecord*>(ordered.GetAt(0))->fileId);
    EXPECT_EQ(3, static_cast<CImageRecord*>(ordered.GetAt(0))->mediumId);
    EXPECT_EQ(2, static_cast<CImageRecord*>(ordered.GetAt(1))->fileId);
}
}

namespace
{
// A file made before effectsAvailable existed: opening it adds the column after the thumbnail,
// which here is large enough to lie on overflow pages. Each search hands out the same hits,
// in the same order and with the same values, as sqlite3 reads from the files rows themselves.
TEST(CatalogSearchOlderColumnOrderTest, HitsCarryTheFilesRowValues)
{
    TempFolder folder;
    const std::string db = folder.Path() + "/" + CMainCatalog::kFileName;
    std::string files;
    for (const auto& table : CatalogSchema::kFirstTables)
        if (std::string(table.name) == "files")
            files = table.sql;
    const std::string added = "effectsAvailable INTEGER NOT NULL default 0,";
    ASSERT_NE(std::string::npos, files.find(added)) << files;
    files.erase(files.find(added), added.size());
    RunSqlite3(db, "pragma page_size=1024;\n" + files +
                       ";\nCREATE TABLE misc (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 0,name "
                       "varchar(512) NOT NULL default 'xxx',value varchar(512) NOT NULL default 'xxx');\n"
                       "insert into misc (name,value) values ('version','9');\n");

    std::unique_ptr<CMainCatalog> catalog =
        std::make_unique<CMainCatalog>(new CStringObject(folder.Path().c_str()), false);
    ASSERT_EQ("imagedata\neffectsAvailable\n",
              RunSqlite3(db, "select name from pragma_table_info('files') where cid>=20 order by cid;\n"));
    {
        Connection conn(*catalog);
        ASSERT_EQ(0, catalog->Query("insert into medien (id,foldername,aktiviert) values (1,'/pics',1)", {}, &conn));
        for (int i = 1; i <= 12; ++i) {
            const std::string name = "/pics/img" + std::to_string(i) + ".jpg";
            const std::string keywords =
                i % 3 == 0 ? "" : "Keyword" + std::to_string(i) + (i % 2 ? ", \xC3\x84rger" : "");
            ASSERT_EQ(0, catalog->Query("insert into files (id,medien_id,folder_id,filename,lastwritedatum,orig_breite,"
                                        "orig_hoehe,rotation,effectsAvailable,imagedata) values "
                                        "(?,1,1,?,?,?,?,?,?,randomblob(6000))",
                                        {i, name, i % 2 ? "2020-05-01" : "2021-06-02", 1000 * i, 700 * i,
                                         (i * 90) % 360, i % 4},
                                        &conn));
            ASSERT_EQ(0, catalog->Query("insert into exifiptc (files_id,datum,rating,farblabel,keywords) values "
                                        "(?,'2020:05:01 10:00:00',?,?,?)",
                                        {i, i % 4, i % 5, keywords}, &conn));
        }
    }
    ASSERT_EQ("1\n", RunSqlite3(db, "select count(*) from sqlite_master where name='idx_files_searchhit';\n"));

    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> text;
        ImageSearchMarks marks;
        ImageSearchSize size;
        const char* fileDay;   // "" or the file date the hits are of
        const char* where;     // the same hits for sqlite3
    };
    const Case cases[] = {
        {"rating", {}, {2, 0, 0, 0}, {}, "", "e.rating=2"},
        {"keyword text", {{"e.keywords", "Keyword1"}}, {}, {}, "", "e.keywords like '%Keyword1%'"},
        {"short keyword", {{"e.keywords", "\xC3\x84r"}}, {}, {}, "", "e.keywords like '%\xC3\x84r%'"},
        {"width", {}, {}, {2, 0, 5000, 0}, "", "f.orig_breite>5000"},
        {"file date", {}, {}, {}, "2021-06-02", "f.lastwritedatum='2021-06-02'"},
        {"file name and rating at least", {{"f.filename", "img1"}}, {2, 2, 0, 0}, {}, "",
         "f.filename like '%img1%' and e.rating>=2"},
    };
    for (const Case& c : cases) {
        auto* values = new CObjectList;
        auto* names = new CObjectList;
        for (const auto& [column, value] : c.text) {
            names->Add(new CStringObject(column.c_str()), 0, 0);
            values->Add(new CStringObject(value.c_str()), 0, 0);
        }
        std::string hits;
        Connection conn(*catalog);
        EXPECT_EQ(0, catalog->ForEachImageSearchHit(values, names, &conn, c.fileDay, "", *c.fileDay != 0,
                                                    *c.fileDay ? 1 : 0, 0, &c.size, false,
                                                    &c.marks, [&](CImageRecord* r) {
                                                        hits += std::to_string(r->fileId) + "|" + r->filename + "|" +
                                                                std::to_string(r->rotation) + "|" +
                                                                std::to_string(r->effectsAvailable) + "|" +
                                                                std::to_string(r->origWidth) + "|" +
                                                                std::to_string(r->origHeight) + "|" +
                                                                std::to_string(r->keywordsLength) + "\n";
                                                        delete r;
                                                    }));
        const std::string expected = RunSqlite3(
            db, std::string("select f.id,f.filename,f.rotation,f.effectsAvailable,f.orig_breite,f.orig_hoehe,"
                            "length(e.keywords) from exifiptc e, files f where f.id=e.files_id and ") +
                    c.where + " order by " + (std::string(c.where).find("e.rating>=") != std::string::npos
                                                  ? "e.rating,e.id;\n"
                                                  : "e.id;\n"));
        EXPECT_FALSE(expected.empty()) << c.name;
        EXPECT_EQ(expected, hits) << c.name;
    }
}
}
