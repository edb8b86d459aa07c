#include "catalogue/CatalogSchema.h"
#include "catalogue/FilterCountSchema.h"
#include "catalogue/support/CatalogFixture.h"
#include "core/CPtrList.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
std::string WithoutIfNotExists(std::string sql)
{
    const std::string clause = "IF NOT EXISTS ";
    size_t at = sql.find(clause);
    if (at != std::string::npos)
        sql.erase(at, clause.size());
    return sql;
}

// What `sqlite3 .schema` prints for a new catalogue: each statement as created, in order.
std::string ExpectedSchema()
{
    std::string text;
    bool first = true;
    for (const auto& table : CatalogSchema::kFirstTables) {
        text += WithoutIfNotExists(table.sql) + ";\n";
        if (first)
            text += "CREATE TABLE sqlite_sequence(name,seq);\n";
        first = false;
    }
    std::string view = CatalogSchema::kView;
    view.replace(0, std::string("create view").size(), "CREATE VIEW");
    text += view + "\n/* datumsort_view(exifdatum) */;\n";   // the sqlite3 program notes the view's columns
    for (const auto& table : CatalogSchema::kLaterTables)
        text += WithoutIfNotExists(table.sql) + ";\n";
    for (const auto& statement : FilterCountSchema::Statements())
        text += WithoutIfNotExists(statement.sql) + ";\n";
    // The version is stored in the tables' transaction.
    text += "CREATE TABLE misc (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 0,"
            "name  varchar(512) NOT NULL default 'xxx',value varchar(512) NOT NULL default 'xxx');\n";
    for (const auto& index : CatalogSchema::kIndexes)
        text += WithoutIfNotExists(index.sql) + ";\n";
    // The trigram table and the tables SQLite keeps it in, then its triggers.
    text += std::string(CatalogSchema::kKeywordText) + "\n/* exifiptc_keywordtext(keywords) */;\n";
    for (const char* shadow : {"data'(id INTEGER PRIMARY KEY, block BLOB)",
                               "idx'(segid, term, pgno, PRIMARY KEY(segid, term)) WITHOUT ROWID",
                               "content'(id INTEGER PRIMARY KEY, c0)", "docsize'(id INTEGER PRIMARY KEY, sz BLOB)",
                               "config'(k PRIMARY KEY, v) WITHOUT ROWID"})
        text += std::string("CREATE TABLE IF NOT EXISTS 'exifiptc_keywordtext_") + shadow + ";\n";
    for (const auto& trigger : CatalogSchema::kKeywordTextTriggers)
        text += std::string(trigger.sql) + ";\n";
    return text;
}

// The table's CREATE statement without one column (as a file made before it was added).
std::string RemoveColumn(std::string sql, const std::string& column)
{
    size_t at = sql.find("," + column + " ");
    if (at == std::string::npos)
        return sql;
    size_t end = sql.find_first_of(",)", sql.find(" default ", at));   // types hold brackets too
    sql.erase(at, end - at);
    return sql;
}

TEST_F(CatalogTest, NewCatalogueHasTheWholeSchemaVersionPageSizeAndReminder)
{
    EXPECT_EQ(DbPath(), catalog->CatalogPath());
    EXPECT_EQ(ExpectedSchema(), RunSqlite3(DbPath(), ".schema\n"));
    EXPECT_EQ("8192\n", RunSqlite3(DbPath(), "pragma page_size;\n"));
    EXPECT_EQ("wal\n", RunSqlite3(DbPath(), "pragma journal_mode;\n"));

    Connection conn(*catalog);
    EXPECT_EQ("10", Scalar(*catalog, &conn, "select value from misc where name='version'"));
    EXPECT_EQ(std::to_string(catalog->TodayDayNumber() + 7),
              Scalar(*catalog, &conn, "select value from misc where name='tovixmaincatalog'"));
    EXPECT_EQ("67", Scalar(*catalog, &conn, "select count(*) from pragma_table_info('exifiptc')"));
    EXPECT_EQ("67", Scalar(*catalog, &conn, "select count(*) from pragma_table_info('vfolderexifiptc')"));
    EXPECT_EQ("18", Scalar(*catalog, &conn, "select count(*) from pragma_table_info('vfolderpreviewimage')"));

    // A new files row and a new preview row take the defaults the operations rely on.
    ASSERT_EQ(0, catalog->Query("insert into files (filename) values ('x')", {}, &conn));
    EXPECT_EQ("1|70|0|0000-00-00 00:00:00|0000-00-00|xxx",
              Scalar(*catalog, &conn, "select pending||'|'||quality||'|'||rotation||'|'||datum||'|'||lastwritedatum||"
                                      "'|'||imagedata from files"));
    ASSERT_EQ(0, catalog->Query("insert into previewimage (files_id) values (1)", {}, &conn));
    EXPECT_EQ("350", Scalar(*catalog, &conn, "select brightness+contrast+saturation+contrast2+red+green+blue "
                                             "from previewimage"));
}

TEST_F(CatalogTest, OpeningAgainKeepsEverythingAndTheFolderNeedsNoTrailingSlash)
{
    {
        Connection conn(*catalog);
        catalog->AddMedium(new CStringObject("/media/disk"), &conn);
    }
    std::string before = RunSqlite3(DbPath(), ".schema\n");
    CMainCatalog again(new CStringObject((folder.Path() + "/").c_str()), false);
    EXPECT_EQ(DbPath(), again.CatalogPath());
    EXPECT_EQ(before, RunSqlite3(DbPath(), ".schema\n"));
    Connection conn(again);
    EXPECT_EQ("1", Scalar(again, &conn, "select count(*) from medien"));
}

// Writes a catalogue of the stored version with one row in the main tables, whose tables lack
// the columns of the migrations from `firstMissing` on (27: none missing).
void WriteOlderFile(const std::string& db, int version, int firstMissing)
{
    std::string script;
    std::vector<CatalogSchema::NamedStatement> tables(std::begin(CatalogSchema::kFirstTables),
                                                      std::end(CatalogSchema::kFirstTables));
    tables.insert(tables.end(), std::begin(CatalogSchema::kLaterTables), std::end(CatalogSchema::kLaterTables));
    for (const auto& table : tables) {
        std::string sql = table.sql;
        for (int m = firstMissing; m < 27; ++m) {
            std::string migration = CatalogSchema::kMigrations[m];   // "alter table T ADD C ..."
            std::string rest = migration.substr(std::string("alter table ").size());
            std::string tableName = rest.substr(0, rest.find(' '));
            std::string column = rest.substr(rest.find(" ADD ") + 5);
            column = column.substr(0, column.find(' '));
            if (tableName == table.name)
                sql = RemoveColumn(sql, column);
        }
        script += sql + ";\n";
    }
    script += "CREATE TABLE misc (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT default 0,name varchar(512) NOT NULL "
              "default 'xxx',value varchar(512) NOT NULL default 'xxx');\n";
    script += "insert into misc (name,value) values ('version','" + std::to_string(version) + "');\n";
    script += "insert into medien (foldername) values ('/old');\n"
              "insert into files (medien_id,filename) values (1,'/old/a.jpg');\n"
              "insert into exifiptc (files_id,cameramake,keywords) values (1,'Nikon','Sea, Sun');\n"
              "insert into previewimage (files_id,brightness) values (1,70);\n";
    RunSqlite3(db, script);
}

// The file holds every column, version 10 and the rows WriteOlderFile put in, and works.
void ExpectCurrentWithOldRows(const std::string& folder)
{
    CMainCatalog catalog(new CStringObject(folder.c_str()), false);
    Connection conn(catalog);
    EXPECT_EQ("10", Scalar(catalog, &conn, "select value from misc where name='version'"));
    EXPECT_EQ("Nikon|Sea, Sun|0|0||", Scalar(catalog, &conn, "select cameramake||'|'||keywords||'|'||rating||'|'||"
                                                           "farblabel||'|'||GpsLat||'|' from exifiptc"));
    EXPECT_EQ("70|50|0", Scalar(catalog, &conn, "select brightness||'|'||red||'|'||effectsAvailable from previewimage, "
                                                "files where files.id=previewimage.files_id"));
    EXPECT_EQ("/old", Scalar(catalog, &conn, "select foldername from medien"));
    for (const char* table : {"exifiptc", "vfolderexifiptc"})
        EXPECT_EQ("67", Scalar(catalog, &conn, std::string("select count(*) from pragma_table_info('") + table + "')"))
            << table;
    EXPECT_EQ("9", Scalar(catalog, &conn, "select count(*) from pragma_table_info('folder')"));
    EXPECT_EQ("18", Scalar(catalog, &conn, "select count(*) from pragma_table_info('vfolderpreviewimage')"));
    // The operations work on the migrated file; the filter's counts are kept there and follow a
    // rating.
    CPtrList ratings(true), makes(true);
    EXPECT_EQ(0, catalog.ListScopeValues(&conn, 0, 0, {"rating", "cameramake"}, {&ratings, &makes}, 0, 0, 0));
    EXPECT_EQ(0, catalog.SetRating(&conn, 1, 4, false));
    EXPECT_EQ(4, catalog.GetRating(&conn, false, 1));
    EXPECT_EQ("Nikon=1,4=1",
              Scalar(catalog, &conn, "select group_concat(value||'='||numimages) from (select value,numimages from "
                                     "filtercount join filtercount_field using (mode,scope,field) where filled=1 and "
                                     "numimages>0 order by field)"));
    EXPECT_EQ(0, catalog.SetColorLabel(&conn, 1, 3, false));
}

// A file written by an older version lacks the columns that later versions added; opening
// it adds them, keeps its rows and records version 10. A larger number is set back to 10.
// Version 10 without its last columns is a file an older program left torn in its upgrade.
class CatalogMigrationTest : public ::testing::TestWithParam<int>
{
};

TEST_P(CatalogMigrationTest, OlderFileMigratesToTheCurrentVersionAndKeepsItsRows)
{
    const int version = GetParam();
    TempFolder folder;
    const std::string db = folder.Path() + "/tovixmaincatalog.db";
    // Older versions lack more of the added columns; the torn 10 lacks the last three.
    const int firstMissing = version == 10 ? 24 : version > 10 ? 27 : (version - 1) * 3;
    WriteOlderFile(db, version, firstMissing);
    if (version <= 10) {
        ASSERT_EQ("0\n", RunSqlite3(db, "select count(*) from pragma_table_info('exifiptc') where name='farblabel';\n"));
    }
    ExpectCurrentWithOldRows(folder.Path());
}

// An upgrade that stops between two added columns, killed or failing, leaves the file as it
// was before it (version and columns), and the next start upgrades it whole.
enum class Stop { Killed, Failed };

class InterruptedUpgradeTest : public ::testing::TestWithParam<std::tuple<Stop, size_t>>
{
};

TEST_P(InterruptedUpgradeTest, LeavesTheOlderFileWholeAndTheNextStartUpgradesIt)
{
    const auto [stop, afterColumns] = GetParam();
    TempFolder folder;
    const std::string db = folder.Path() + "/tovixmaincatalog.db";
    WriteOlderFile(db, 7, 18);
    const std::string before = RunSqlite3(db, ".schema\nselect value from misc where name='version';\n");

    if (stop == Stop::Killed) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CMainCatalog::SetMigrationStepHook([&](size_t added) {
                if (added == afterColumns)
                    raise(SIGKILL);
                return true;
            });
            CMainCatalog killed(new CStringObject(folder.Path().c_str()), false);
            _exit(0);   // not reached when the hook kills
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    } else {
        CMainCatalog::SetMigrationStepHook([&](size_t added) { return added != afterColumns; });
        CMainCatalog failed(new CStringObject(folder.Path().c_str()), false);
        CMainCatalog::SetMigrationStepHook({});
    }
    EXPECT_EQ(before, RunSqlite3(db, ".schema\nselect value from misc where name='version';\n"));
    ExpectCurrentWithOldRows(folder.Path());
}

INSTANTIATE_TEST_SUITE_P(KilledOrFailing, InterruptedUpgradeTest,
                         ::testing::Combine(::testing::Values(Stop::Killed, Stop::Failed),
                                            ::testing::Values(size_t(1), size_t(3), size_t(8))),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Stop::Killed ? "Killed" : "Failed") +
                                    "AfterColumn" + std::to_string(std::get<1>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(EachOlderVersion, CatalogMigrationTest, ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11));

TEST_F(CatalogTest, MaintenanceOperations)
{
    EXPECT_EQ(1, catalog->Reindex(nullptr));
    EXPECT_EQ(1, catalog->Analyze(nullptr));
    {
        Connection conn(*catalog);
        EXPECT_EQ(0, catalog->Reindex(&conn));
        EXPECT_EQ(0, catalog->Analyze(&conn));
        EXPECT_EQ(0, catalog->CheckIntegrity(&conn));
        EXPECT_EQ(0, catalog->Vacuum(&conn));
    }
    {
        Connection batch(*catalog, true);
        EXPECT_NE(0, catalog->Vacuum(&batch));   // no vacuum inside a transaction
    }
    EXPECT_TRUE(catalog->VacuumOnOwnConnection(true));
    EXPECT_FALSE(catalog->VacuumOnOwnConnection(false));
    RunSqlite3(DbPath(), "drop index idx_folder_treeview;\n");
    Connection conn(*catalog);
    EXPECT_NE(0, catalog->Reindex(&conn));
}

// A file made before the indexes for large catalogues and the trigram table of the keyword texts
// were added gets them when it is opened and keeps every row; the questions that read the whole
// catalogue are then answered by them (the plan names the index; a covering index leaves the
// rows, each a page with its thumbnail, alone).
TEST_F(CatalogTest, AnOlderFileGetsTheNewIndexesKeepsItsRowsAndItsQuestionsUseThem)
{
    const char* const added[] = {"idx_exifiptc_rating", "idx_exifkeywords_files_keyword", "idx_files_medium_folder",
                                 "idx_vfolderexifiptc_vfolderdata_id", "idx_files_folder_filename",
                                 "idx_vfolderdata_folder_filename", "idx_exifiptc_rating_id_filesid",
                                 "idx_exifiptc_datum_filesid_rating"};
    {
        Connection conn(*catalog);
        FileKey file = AddFile(&conn, "/media/pics/a.jpg");
        ASSERT_EQ(0, catalog->Query("insert into exifiptc (files_id,datum,rating) values (?,'2013:03:05 10:00:00',4)",
                                    {file}, &conn));
        catalog->AddImageKeyword(&conn, 0, file, new CStringObject("Sea, Sun"));
    }
    catalog.reset();
    for (const char* index : added)
        RunSqlite3(DbPath(), std::string("drop index ") + index + ";\n");
    for (const auto& trigger : CatalogSchema::kKeywordTextTriggers)
        RunSqlite3(DbPath(), std::string("drop trigger ") + trigger.name + ";\n");
    RunSqlite3(DbPath(), "drop table exifiptc_keywordtext;\n");
    // A row written by that older program: the trigram table gets it when it is made.
    RunSqlite3(DbPath(), "insert into exifiptc (files_id,keywords) values (1,'Berge, Bergsee');\n");
    ASSERT_EQ("0\n", RunSqlite3(DbPath(), "select count(*) from sqlite_master where name like 'idx_files_medium%' or "
                                         "name like 'exifiptc_keywordtext%';\n"));
    const std::string older = RunSqlite3(DbPath(), ".dump files\n.dump exifiptc\n.dump exifkeywords_files\n");

    catalog = std::make_unique<CMainCatalog>(new CStringObject(folder.Path().c_str()), false);
    for (const char* index : added)
        EXPECT_EQ("1\n", RunSqlite3(DbPath(), std::string("select count(*) from sqlite_master where type='index' "
                                                          "and name='") + index + "';\n"))
            << index;
    for (const auto& trigger : CatalogSchema::kKeywordTextTriggers)
        EXPECT_EQ(std::string(trigger.sql) + "\n",
                  RunSqlite3(DbPath(), std::string("select sql from sqlite_master where name='") + trigger.name + "';\n"));
    // The tables hold the rows they held.
    const std::string after = RunSqlite3(DbPath(), ".dump files\n.dump exifiptc\n.dump exifkeywords_files\n");
    EXPECT_EQ(older, after);
    EXPECT_NE(std::string::npos, after.find("'Berge, Bergsee'"));
    // The trigram table holds every row's keyword text under the row's id, and finds a part of it.
    EXPECT_EQ(RunSqlite3(DbPath(), "select id,keywords from exifiptc order by id;\n"),
              RunSqlite3(DbPath(), "select rowid,keywords from exifiptc_keywordtext order by rowid;\n"));
    EXPECT_EQ("2\n", RunSqlite3(DbPath(), "select rowid from exifiptc_keywordtext where keywords match '\"rgse\"';\n"));

    struct Question
    {
        const char* sql;
        const char* plan;   // what the plan must name
    };
    const Question questions[] = {
        {"SELECT id,folder_id,hash,creationtime,lastaccesstime,lastwritetime,marked_for_deletion FROM files WHERE "
         "medien_id=1",
         "COVERING INDEX idx_files_medium_folder"},
        {"SELECT count(id) FROM files WHERE medien_id=1 AND folder_id=1", "COVERING INDEX idx_files_medium_folder"},
        {"SELECT id FROM files WHERE marked_for_deletion=1 AND medien_id=1", "COVERING INDEX idx_files_medium_folder"},
        {"select e.files_id from exifiptc e CROSS JOIN files f where f.id=e.files_id and e.rating=5",
         "INDEX idx_exifiptc_rating"},
        // A rating search's keys: neither a metadata row nor a files row is read.
        {"SELECT e.files_id,f.medien_id FROM exifiptc e CROSS JOIN files f INDEXED BY idx_files_searchhit where "
         "f.id=e.files_id and f.medien_id in (select id from medien where aktiviert=1) and e.rating<=4 and e.rating>0",
         "COVERING INDEX idx_exifiptc_rating_id_filesid (rating>? AND rating<?)"},
        {"SELECT e.files_id,f.medien_id FROM exifiptc e CROSS JOIN files f INDEXED BY idx_files_searchhit where "
         "f.id=e.files_id and f.medien_id in (select id from medien where aktiviert=1) and e.datum>='2013:01:01' and "
         "e.datum<'2013:12:31~' and +e.rating=5",
         "COVERING INDEX idx_exifiptc_datum_filesid_rating (datum>? AND datum<?)"},
        {"select keyword,(select count(*) from exifkeywords_files ef where e.id=ef.exifkeywords_id) from exifkeywords e",
         "COVERING INDEX idx_exifkeywords_files_keyword"},
        {"select count(b.id) from exifiptc a, files b where a.datum>='2013:03:05' and a.datum<'2013:03:06' and "
         "substr (a.datum,1,10)='2013:03:05' and a.files_id = b.id",
         "COVERING INDEX idx_exifiptc_datum_filesid_rating (datum>? AND datum<?)"},
        {"select count(b.id) from exifiptc a, files b where a.datum>='2013:03:05' and a.datum<'2013:03:06' and "
         "substr (a.datum,1,10)='2013:03:05' and a.files_id = b.id",
         "COVERING INDEX idx_files_id"},
        // The date index with the rating holds the same keys in the same order; the planner takes it.
        {"select datum from exifiptc where datum>='2013:03:06' and datum<x'' order by datum limit 1",
         "COVERING INDEX idx_exifiptc_datum_filesid_rating (datum>? AND datum<?)"},
        // A virtual folder's pictures and the library filter's counts over one.
        {"select f.id,e.rating from vfolderdata f, vfolderexifiptc e where f.id=e.vfolderdata_id and f.vfolder_id=1",
         "INDEX idx_vfolderexifiptc_vfolderdata_id (vfolderdata_id=?)"},
        {"select e.cameramake,count(*) from vfolderexifiptc e where e.vfolderdata_id in (select id from vfolderdata "
         "where vfolder_id=1) group by 1",
         "INDEX idx_vfolderexifiptc_vfolderdata_id (vfolderdata_id=?)"},
        // A folder's and a virtual folder's pictures by name without a sort of them all, and in
        // their stored order through the folder's own index, not in name order.
        {"select f.id,f.rotation from files f, exifiptc e where e.files_id=f.id and f.folder_id=1 order by f.filename",
         "INDEX idx_files_folder_filename (folder_id=?)"},
        {"select f.id,f.rotation from vfolderdata f, vfolderexifiptc e where e.vfolderdata_id=f.id and f.vfolder_id=1 "
         "order by f.filename desc",
         "INDEX idx_vfolderdata_folder_filename (vfolder_id=?)"},
        {"select f.id,f.rotation from files f, exifiptc e where e.files_id=f.id and f.folder_id=1 order by f.id",
         "INDEX idx_files_folderid (folder_id=?)"},
    };
    for (const Question& q : questions) {
        const std::string plan = RunSqlite3(DbPath(), std::string("explain query plan ") + q.sql + ";\n");
        EXPECT_NE(std::string::npos, plan.find(q.plan)) << q.sql << "\n" << plan;
    }
}

TEST_F(CatalogTest, DamagedFileFailsTheIntegrityCheck)
{
    {
        Connection conn(*catalog, true);
        for (int i = 0; i < 300; ++i)
            AddFile(&conn, "/media/pics/img_" + std::to_string(i) + ".jpg");
    }
    catalog.reset();   // the last connection checkpoints the log into the file
    const int rootPage = std::stoi(RunSqlite3(DbPath(), "select rootpage from sqlite_master where name='files';\n"));
    {
        // Overwrite the header of the files table's root page.
        std::fstream file(DbPath(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(std::streamoff(rootPage - 1) * 8192);
        std::string garbage(64, '\x5a');
        file.write(garbage.data(), std::streamsize(garbage.size()));
    }
    catalog = std::make_unique<CMainCatalog>(new CStringObject(folder.Path().c_str()), false);
    Connection conn(*catalog);
    EXPECT_EQ(1, catalog->CheckIntegrity(&conn));
}

TEST_F(CatalogTest, BackupReminder)
{
    EXPECT_FALSE(catalog->IsBackupDue());   // first reminder is a week away
    catalog->ScheduleNextBackup(0);
    EXPECT_TRUE(catalog->IsBackupDue());
    catalog->ScheduleNextBackup(2);
    EXPECT_FALSE(catalog->IsBackupDue());
    Connection conn(*catalog);
    EXPECT_EQ(std::to_string(catalog->TodayDayNumber() + 2),
              Scalar(*catalog, &conn, "select value from misc where name='tovixmaincatalog'"));
    // The day number is year x 365 + month x 31 + day of the local date (5 July 2013 gives
    // 734967), read before and after in case midnight passes in between.
    const auto dayNumber = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return int64_t(local.tm_year + 1900) * 365 + int64_t(local.tm_mon + 1) * 31 + local.tm_mday;
    };
    const int64_t before = dayNumber();
    const int64_t got = catalog->TodayDayNumber();
    const int64_t after = dayNumber();
    EXPECT_TRUE(got == before || got == after) << got << " between " << before << " and " << after;
    EXPECT_EQ("1", Scalar(*catalog, &conn, "select count(*) from misc where name='tovixmaincatalog'"));
}
}

namespace
{
TEST(CatalogWithoutFile, AFolderThatCannotHoldTheFileFailsOperationByOperation)
{
    CMainCatalog catalog(new CStringObject("/nonexistent-tovix-folder/sub"), false);
    DbConnection record{};
    CRowCollector collector(&record);
    record.collector = &collector;
    EXPECT_NE(0, catalog.OpenConnection(&record));
    EXPECT_EQ(0, catalog.AddMedium(new CStringObject("/media"), &record));
    EXPECT_EQ(0, catalog.GetRating(&record, false, 1));
    int32_t size = 0;
    EXPECT_EQ(nullptr, catalog.LoadThumbnail(1, &record, &size, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, catalog.CloseConnection(&record));
    EXPECT_FALSE(catalog.IsBackupDue());
}
}

// A file made by a program whose kept-counts triggers dropped a scope at every new picture gets
// the triggers that carry it over, and keeps its rows and kept counts; its kept keywords, which
// that program kept in another form, are counted again.
TEST_F(CatalogTest, AnOlderFormOfAKeptCountsTriggerIsReplacedWhenOpened)
{
    RunSqlite3(DbPath(), "drop trigger filtercount_files_insert;\n"
                         "create trigger filtercount_files_insert after insert on files begin delete from "
                         "filtercount_field where mode=0 and scope=new.folder_id; end;\n"
                         "insert into filtercount_field (mode,scope,field,filled) values (0,20,'rating',1);\n"
                         "insert into filtercount (mode,scope,field,value,numimages) values (0,20,'rating',3,1);\n"
                         "insert into filtercount_field (mode,scope,field,filled) values (0,20,'keywords',1);\n"
                         "insert into filtercount (mode,scope,field,value,numimages) values (0,20,'keywords','Sea',2);\n");
    catalog = std::make_unique<CMainCatalog>(new CStringObject(folder.Path().c_str()), false);
    for (const auto& statement : FilterCountSchema::Statements())
        if (statement.name == "filtercount_files_insert")
            EXPECT_EQ(WithoutIfNotExists(statement.sql) + "\n",
                      RunSqlite3(DbPath(), "select sql from sqlite_master where name='filtercount_files_insert';\n"));
    EXPECT_EQ("0|20|rating|3|1\n", RunSqlite3(DbPath(), "select mode,scope,field,value,numimages from filtercount "
                                                        "natural join filtercount_field where filled=1;\n"));
    // A picture that comes is carried into the kept counts, no longer drops them.
    RunSqlite3(DbPath(), "insert into exifiptc (files_id,rating) values (9,3);\n"
                         "insert into files (id,medien_id,folder_id,filename) values (9,1,20,'/a/9.jpg');\n");
    EXPECT_EQ("0|20|rating|3|2\n", RunSqlite3(DbPath(), "select mode,scope,field,value,numimages from filtercount "
                                                        "natural join filtercount_field where filled=1;\n"));
    // Opened again with the current form, nothing is rewritten.
    const std::string before = RunSqlite3(DbPath(), "pragma schema_version;\n");
    catalog = std::make_unique<CMainCatalog>(new CStringObject(folder.Path().c_str()), false);
    EXPECT_EQ(before, RunSqlite3(DbPath(), "pragma schema_version;\n"));
}

// The kept counts' schema as checked in to be read (catalogue/FilterCountSchema.sql) is the
// schema the program makes: statement by statement in the same order, comments and line breaks
// aside, so neither changes without the other.
TEST(FilterCountSchemaTest, TheCheckedInSqlIsWhatTheProgramMakes)
{
    std::ifstream file(std::string(TOVIX_SOURCE_DIR) + "/catalogue/FilterCountSchema.sql");
    ASSERT_TRUE(file) << "catalogue/FilterCountSchema.sql";
    // Blocks apart by an empty line, each one statement; a line starting with -- is a comment.
    auto spaced = [](const std::string& text) {
        std::string out;
        std::istringstream words(text);
        for (std::string word; words >> word;)
            out += (out.empty() ? "" : " ") + word;
        return out;
    };
    std::vector<std::string> blocks;
    std::string block;
    for (std::string line; std::getline(file, line);) {
        const size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos && line.compare(start, 2, "--") == 0)
            continue;
        if (start == std::string::npos) {
            if (!block.empty())
                blocks.push_back(spaced(block));
            block.clear();
            continue;
        }
        block += line + "\n";
    }
    if (!block.empty())
        blocks.push_back(spaced(block));
    const auto& statements = FilterCountSchema::Statements();
    ASSERT_EQ(statements.size(), blocks.size());
    for (size_t k = 0; k < statements.size(); ++k)
        EXPECT_EQ(spaced(statements[k].sql) + ";", blocks[k]) << statements[k].name;
}
