// The filter's counts made ahead for the scopes large enough to be read whole: which scopes gain
// them, that they are the counts sqlite3 itself gives over the tables (also after the pictures
// change), and that a run stopped at any point keeps nothing half-counted.
#include "catalogue/support/CatalogFixture.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
const std::vector<std::string> kFields = {"cameramake", "datum", "dateityp", "keywords", "rating"};

// Folders 20 (30 pictures) and 21 (12) hold an eighth of the catalogue's metadata rows or more,
// folder 22 (3) less; virtual folder 7 (20 pictures) holds most of its table, virtual folder 8
// (1) too little.
class KeptCountsAhead : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        conn = std::make_unique<Connection>(*catalog);
        Run("begin");
        int64_t id = 1;
        for (auto [folder, pictures] : {std::pair{20, 30}, std::pair{21, 12}, std::pair{22, 3}})
            for (int k = 0; k < pictures; ++k, ++id)
                AddPicture(0, folder, id);
        id = 1;
        for (auto [folder, pictures] : {std::pair{7, 20}, std::pair{8, 1}})
            for (int k = 0; k < pictures; ++k, ++id)
                AddPicture(1, folder, id);
        Run("commit");
    }

    // A picture of a folder (mode 0) or virtual folder (mode 1), its values spread by its id.
    void AddPicture(int mode, int64_t folder, int64_t id)
    {
        static const char* const kTypes[] = {".jpg", ".JPG", ".png", ".tif"};
        static const char* const kMakes[] = {"Canon", "Nikon", "canon", "Leica", "Pentax"};
        static const char* const kKeywords[] = {"Sea, Beach", "sea", "Mountain", "", "Beach, River"};
        const std::string name = "/p/" + std::to_string(folder) + "/" + std::to_string(id) + kTypes[id % 4];
        const std::string taken = "2013:03:0" + std::to_string(1 + id % 7) + " 10:00:00";
        Run(mode == 0 ? "insert into files (id,medien_id,folder_id,filename) values (?,1,?,?)"
                      : "insert into vfolderdata (id,vfolder_id,filename) values (?,?,?)",
            {id, folder, name});
        Run(mode == 0
                ? "insert into exifiptc (files_id,datum,cameramake,keywords,rating) values (?,?,?,?,?)"
                : "insert into vfolderexifiptc (vfolderdata_id,datum,cameramake,keywords,rating) values (?,?,?,?,?)",
            {id, taken, kMakes[id % 5], kKeywords[id % 5], id % 6});
        ASSERT_EQ(0, catalog->ReplaceImageKeywords(Conn(), mode, id, kKeywords[id % 5], nullptr));
    }
    void Run(const std::string& sql, std::initializer_list<SqlArg> args = {})
    {
        ASSERT_EQ(0, catalog->Query(sql, args, Conn())) << sql;
    }
    DbConnection* Conn() { return conn->get(); }

    int Keep(const std::function<bool()>& stop = [] { return false; })
    {
        return catalog->KeepScopeCounts(Conn(), kFields, stop);
    }

    // The scopes and fields kept, "mode/scope/field" in order.
    std::string Kept()
    {
        return Scalar(*catalog, Conn(),
                      "select coalesce(group_concat(k,' '),'') from (select mode||'/'||scope||'/'||field as k from "
                      "filtercount_field where filled=1 order by mode,scope,field)");
    }

    // What sqlite3 reads from the kept counts of every kept field, and what it counts itself over
    // the same scopes' tables, one "mode/scope field value=count" a line in the same order (the
    // file types and keywords in lower case, as the filter counts them alike in any case).
    std::pair<std::string, std::string> KeptAndCounted()
    {
        const std::string kept =
            "select line from (select c.mode||'/'||c.scope||' '||c.field||' '||case when c.field='dateityp' then "
            "lower(c.value) else c.value end||'='||sum(c.numimages) as line from filtercount c, filtercount_field k "
            "where k.mode=c.mode and k.scope=c.scope and k.field=c.field and k.filled=1 group by c.mode,c.scope,"
            "c.field,case when c.field='dateityp' then lower(c.value) else c.value end having sum(c.numimages)>0 "
            "union all select w.mode||'/'||w.scope||' keywords '||w.keyword||'='||w.links from filtercount_keyword w,"
            "filtercount_field k where k.mode=w.mode and k.scope=w.scope and k.field='keywords' and k.filled=1 and "
            "w.links>0) order by 1;\n";
        std::string counted = "select line from (";
        const char* unionAll = "";
        for (int mode : {0, 1}) {
            const std::string m = std::to_string(mode);
            const std::string pictures = mode == 0 ? "files f join exifiptc e on e.files_id=f.id"
                                                   : "vfolderdata f join vfolderexifiptc e on e.vfolderdata_id=f.id";
            const std::string scope = mode == 0 ? "f.folder_id" : "f.vfolder_id";
            // Only what is kept is compared; a kept field must be whole.
            const std::string keptField = " and exists (select 1 from filtercount_field k where k.mode=" + m +
                                          " and k.scope=" + scope + " and k.filled=1 and k.field=";
            auto column = [&](const std::string& field, const std::string& value) {
                counted += std::string(unionAll) + "select '" + m + "/'||" + scope + "||' " + field + " '||" + value +
                           "||'='||count(*) as line from " + pictures + " where " + value + " is not null" +
                           keptField + "'" + field + "') group by " + scope + "," + value;
                unionAll = " union all ";
            };
            column("cameramake", "e.cameramake");
            column("rating", "e.rating");
            column("datum", "substr(e.datum,1,10)");
            // The file type is what follows the name's last dot.
            column("dateityp", "lower(substr(f.filename,length(rtrim(f.filename,replace(f.filename,'.','')))+1))");
            counted += std::string(unionAll) + "select '" + m + "/'||" + scope +
                       "||' keywords '||lower(w.keyword)||'='||count(*) from " + pictures +
                       " join exifkeywords_files l on l.files_id=f.id join exifkeywords w on w.id=l.exifkeywords_id "
                       "and w.typeoflist=" + m + " where 1" + keptField + "'keywords') group by " + scope +
                       ",lower(w.keyword)";
        }
        counted += ") order by 1;\n";
        const std::string out = RunSqlite3(DbPath(), kept + "select '--';\n" + counted);
        const size_t split = out.find("--\n");
        if (split == std::string::npos)
            return {out, ""};
        return {out.substr(0, split), out.substr(split + 3)};
    }

    std::unique_ptr<Connection> conn;
};

const std::string kLargeScopesKept =
    "0/20/cameramake 0/20/dateityp 0/20/datum 0/20/keywords 0/20/rating "
    "0/21/cameramake 0/21/dateityp 0/21/datum 0/21/keywords 0/21/rating "
    "1/7/cameramake 1/7/dateityp 1/7/datum 1/7/keywords 1/7/rating";

TEST_F(KeptCountsAhead, LargeScopesGainCountsThatSqlite3Confirms)
{
    ASSERT_EQ("", Kept());
    ASSERT_EQ(SQLITE_OK, Keep());
    EXPECT_EQ(kLargeScopesKept, Kept());   // the small scopes are counted when asked, as before
    auto [kept, counted] = KeptAndCounted();
    EXPECT_EQ(counted, kept);
    EXPECT_NE(std::string::npos, kept.find("0/20 cameramake Canon=")) << kept;   // the check compares something
    EXPECT_NE(std::string::npos, kept.find("1/7 keywords beach=")) << kept;

    // As the pictures change the kept counts follow (carried over, or made again by the next run),
    // and a run over what is kept already changes nothing.
    struct Change
    {
        const char* what;
        std::vector<std::string> sql;
        std::vector<int64_t> keywordsOf;   // pictures of folder 20 whose keywords become "Lake"
    };
    const Change changes[] = {
        {"nothing", {}, {}},
        {"ratings", {"update exifiptc set rating=9 where files_id in (3,4,33)",
                     "update vfolderexifiptc set rating=0 where vfolderdata_id=5"}, {}},
        {"a make and a date", {"update exifiptc set cameramake='Sigma',datum='2020:01:01 08:00:00' where files_id=7"},
         {}},
        {"keywords", {"update exifiptc set keywords='Lake' where files_id in (2,9)"}, {2, 9}},
        {"an import into a large folder",
         {"insert into files (id,medien_id,folder_id,filename) values (100,1,21,'/p/21/100.gif')",
          "insert into exifiptc (files_id,datum,cameramake,rating) values (100,'2013:03:09','Leica',2)"},
         {}},
        {"pictures deleted", {"delete from exifiptc where files_id in (1,31)", "delete from files where id in (1,31)",
                              "delete from exifkeywords_files where files_id in (1,31) and exifkeywords_id in "
                              "(select id from exifkeywords where typeoflist=0)",
                              "delete from vfolderexifiptc where vfolderdata_id=2",
                              "delete from vfolderdata where id=2"},
         {}},
    };
    for (const Change& change : changes) {
        for (const std::string& sql : change.sql)
            Run(sql);
        for (int64_t picture : change.keywordsOf)
            ASSERT_EQ(0, catalog->ReplaceImageKeywords(Conn(), 0, picture, "Lake", nullptr));
        EXPECT_EQ(SQLITE_OK, Keep()) << change.what;
        EXPECT_EQ(kLargeScopesKept, Kept()) << change.what;
        auto [keptAfter, countedAfter] = KeptAndCounted();
        EXPECT_EQ(countedAfter, keptAfter) << change.what;
    }
}

TEST_F(KeptCountsAhead, AStopAnywhereKeepsNothingHalfCountedAndALaterRunFinishes)
{
    // How often a whole run asks whether to stop.
    std::atomic<int> asked{0};
    ASSERT_EQ(SQLITE_OK, Keep([&] {
        ++asked;
        return false;
    }));
    const int whole = asked.load();
    ASSERT_GT(whole, 50);   // at every row read, so a stop can fall anywhere
    const auto [keptWhole, countedWhole] = KeptAndCounted();

    for (int stopAt : {0, whole / 3, whole * 2 / 3, whole - 1}) {
        Run("delete from filtercount");
        Run("delete from filtercount_field");
        std::atomic<int> seen{0};
        EXPECT_EQ(SQLITE_INTERRUPT, Keep([&] { return seen++ >= stopAt; })) << stopAt;
        // What a stopped run kept is whole: every kept field is the full count of its scope.
        auto [kept, counted] = KeptAndCounted();
        EXPECT_EQ(counted, kept) << "stopped at " << stopAt;
        EXPECT_NE(kLargeScopesKept, Kept()) << "stopped at " << stopAt;
        EXPECT_EQ(SQLITE_OK, Keep()) << stopAt;
        EXPECT_EQ(kLargeScopesKept, Kept()) << "after a run stopped at " << stopAt;
        auto [keptLater, countedLater] = KeptAndCounted();
        EXPECT_EQ(countedLater, keptLater) << "after a run stopped at " << stopAt;
        EXPECT_EQ(keptWhole, keptLater) << "after a run stopped at " << stopAt;
    }
}

// Counting ahead leaves to a writer that holds the file: nothing is counted that could not be
// kept, the answer says a later run has work left, and that run finishes.
TEST_F(KeptCountsAhead, AWriterHoldingTheFileLeavesTheCountsToALaterRun)
{
    Connection writer(*catalog);
    ASSERT_EQ(0, catalog->Query("begin immediate", {}, writer.get()));
    ASSERT_EQ(0, catalog->Query("update exifiptc set rating=5 where files_id=40", {}, writer.get()));
    EXPECT_EQ(SQLITE_BUSY, Keep());
    EXPECT_EQ("", Kept());
    ASSERT_EQ(0, catalog->Query("commit", {}, writer.get()));
    EXPECT_EQ(SQLITE_OK, Keep());
    EXPECT_EQ(kLargeScopesKept, Kept());
    auto [kept, counted] = KeptAndCounted();
    EXPECT_EQ(counted, kept);
}
}
