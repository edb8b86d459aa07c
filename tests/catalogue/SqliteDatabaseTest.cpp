/*
 * Drives the SQLite wrapper on a real database file in a temporary folder, mostly through its own
 * handle, which is what a null connection argument selects. A test first runs SQL with Exec or
 * Query; the rows stay collected on the handle until the next statement, and Rows turns that chain
 * into one string per row for comparison. The later tests leave the fixture aside: one calls the
 * text functions directly, one stops a running statement through a listener, and one nests two row
 * callbacks over the same SQL text.
 */
#include "catalogue/CSqliteDatabase.h"
#include "catalogue/CatalogSqlFunctions.h"
#include "catalogue/support/CatalogFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace
{
class SqliteDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = folder.Path() + "/test.db";
        // A fatal failure here makes the test framework skip the test body, so no test runs on an
        // unopened handle.
        ASSERT_EQ(0, db.Open(new CStringObject(path.c_str()), nullptr));
    }

    // Every row of the last statement on the own handle, columns joined by '|'.
    std::vector<std::string> Rows()
    {
        // Passing true to NextRow starts again at the first row, false moves on by one. Rows
        // therefore reads the chain from its start whatever was read before it.
        std::vector<std::string> rows;
        for (int i = 0; i < db.RowCount(nullptr); ++i) {
            DbRowBlock* row = db.NextRow(i == 0, nullptr);
            std::string text;
            // A null column pointer marks the end of the row, while an SQL NULL arrives as the
            // text NULL. The row (1, NULL) has pointers in columns 0 and 1 and none in column 2,
            // giving "1|NULL". The limit is tested first, so a row that fills the whole array is
            // not read past its end.
            for (int k = 0; k < DbRowBlock::kMaxColumns && row->column[k]; ++k)
                text += (k ? "|" : "") + std::string(row->column[k]->CStr());
            rows.push_back(text);
        }
        return rows;
    }
    int Exec(const char* sql) { return db.Exec(new CStringObject(sql), nullptr); }

    // Declared before db and so destroyed after it: the database object is gone before the folder
    // object ends.
    TempFolder folder;
    std::string path;
    CSqliteDatabase db;
};

TEST_F(SqliteDatabaseTest, CollectsRowsAsTextWithNullAsTheWordNull)
{
    ASSERT_EQ(0, Exec("create table t (a, b); insert into t values (1, NULL), ('x', 2.5);"));
    ASSERT_EQ(0, Exec("select a, b from t order by rowid; select count(*) from t"));
    EXPECT_EQ((std::vector<std::string>{"1|NULL", "x|2.5", "2"}), Rows());   // two selects, one chain
    EXPECT_EQ(nullptr, db.NextRow(true, nullptr)->column[2]);               // beyond the row's columns

    ASSERT_EQ(0, Exec("select * from t where a = 'none'"));
    EXPECT_EQ(0, db.RowCount(nullptr));
    // With no rows there is no first row either, so a caller must check the count or the pointer
    // before reading columns.
    EXPECT_EQ(nullptr, db.NextRow(true, nullptr));
    EXPECT_NE(0, Exec("select * from missing_table"));
    EXPECT_EQ(0, db.RowCount(nullptr));
}

TEST_F(SqliteDatabaseTest, BoundTextsAreStoredExactly)
{
    ASSERT_EQ(0, Exec("create table t (s text)"));
    // Pasted into the statement, the third text would close the value list and drop the table; as
    // a bound value it is only data. The fifth is 3004 characters long, the last has characters
    // outside ASCII.
    const std::vector<std::string> texts = {"O'Neil", "100% _sure_", "x'); DROP TABLE t; --", "\"quoted\"",
                                            std::string(3000, 'c') + "'end", "Zürich ÄÖÜ"};
    for (const std::string& text : texts)
        ASSERT_EQ(0, db.Query("insert into t values (?)", {text}, nullptr));
    ASSERT_EQ(0, db.Query("select s from t order by rowid", {}, nullptr));
    EXPECT_EQ(texts, Rows());
    // The sqlite3 program sees the same texts (and the table is still there).
    EXPECT_EQ("O'Neil\n100% _sure_\nx'); DROP TABLE t; --\n",
              RunSqlite3(path, "select s from t where rowid <= 3 order by rowid;\n"));
}

TEST_F(SqliteDatabaseTest, SettingsTableVersionAndVacuumCounter)
{
    // The answer is true only when a stored number changes: storing 10 for the first time or again
    // gives false, going from 10 to 11 gives true. A table name cannot be bound as a parameter,
    // which is why an unknown one has to be refused.
    EXPECT_FALSE(db.SetVersion("misc", "version", 10));   // inserted
    EXPECT_FALSE(db.SetVersion("misc", "version", 10));   // unchanged
    EXPECT_TRUE(db.SetVersion("misc", "version", 11));    // updated
    EXPECT_FALSE(db.SetVersion("misc", "version", 11));
    EXPECT_FALSE(db.SetVersion("misc; drop table misc", "version", 1));   // only known settings tables
    EXPECT_FALSE(db.SetVersion("misc", nullptr, 1));

    // Interval 2: the first call creates the counter, the next ones count 1, 2, 3; at 3 it
    // resets and compacts.
    std::vector<bool> answers;
    for (int i = 0; i < 5; ++i)
        answers.push_back(db.CountUseAndVacuum("misc", 2));
    EXPECT_EQ((std::vector<bool>{false, false, false, true, false}), answers);
    ASSERT_EQ(0, db.Query("select value from misc where name='optim'", {}, nullptr));
    // The fourth call reached 3, more than the interval of 2, and started the count over; the
    // fifth then counted to 1.
    EXPECT_EQ((std::vector<std::string>{"1"}), Rows());
}

TEST_F(SqliteDatabaseTest, BlobsRoundTripAndUnwrittenBlobsReadAsTheDefault)
{
    ASSERT_EQ(0, Exec("create table files (id INTEGER PRIMARY KEY, imagedata blob default 'xxx')"));
    ASSERT_EQ(0, Exec("insert into files (id) values (1), (2)"));
    std::vector<uint8_t> bytes(8192);
    // The product alone would repeat every 256 bytes. Adding i >> 8 shifts each block by one, so
    // byte 0 is 0 but byte 256 is 1, and blocks that were swapped or repeated would show.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + (i >> 8));
    EXPECT_EQ(0, db.WriteBlob(new CStringObject("update files set imagedata=?1 where id=1"), int32_t(bytes.size()),
                              bytes.data(), nullptr));

    // ReadBlob allocates the buffer and the caller frees it with delete[]. The pointer is set to
    // null again before each further read, so a stale address cannot pass for a result.
    int32_t size = 0;
    uint8_t* buffer = nullptr;
    ASSERT_EQ(0, db.ReadBlob(new CStringObject("files"), new CStringObject("imagedata"), 1, &size, &buffer, nullptr));
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), bytes);
    delete[] buffer;

    buffer = nullptr;
    // Row 2 was inserted without image data, so the three bytes of the column's default come back.
    ASSERT_EQ(0, db.ReadBlob(new CStringObject("files"), new CStringObject("imagedata"), 2, &size, &buffer, nullptr));
    ASSERT_EQ(3, size);
    EXPECT_EQ(0, std::memcmp(buffer, "xxx", 3));
    delete[] buffer;

    buffer = nullptr;
    // A size no read could return, so that an overwritten value would be noticed when row 99 is
    // not found.
    size = -5;
    EXPECT_NE(0, db.ReadBlob(new CStringObject("files"), new CStringObject("imagedata"), 99, &size, &buffer, nullptr));
    EXPECT_EQ(nullptr, buffer);   // outs untouched on failure
    EXPECT_EQ(-5, size);
    EXPECT_EQ(0, db.WriteBlob(new CStringObject("update files set imagedata=?1"), 4, nullptr, nullptr));   // no data
}

TEST_F(SqliteDatabaseTest, NowTextHasTheCatalogueForms)
{
    // The caller owns the returned texts. Each pattern must match the whole text, so a day with a
    // time behind it would fail.
    std::unique_ptr<CStringObject> day(db.NowText(false)), stamp(db.NowText(true));
    EXPECT_TRUE(std::regex_match(day->CStr(), std::regex(R"(\d{4}-\d{2}-\d{2})"))) << day->CStr();
    EXPECT_TRUE(std::regex_match(stamp->CStr(), std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"))) << stamp->CStr();
}

TEST_F(SqliteDatabaseTest, EveryHandleRunsInWalModeWithTheProgramFunctions)
{
    ASSERT_EQ(0, Exec("pragma journal_mode"));
    EXPECT_EQ((std::vector<std::string>{"wal"}), Rows());

    struct Case { const char* sql; const char* expected; };
    // dateityp gives the part after the last dot in capitals, the whole name if there is no dot,
    // and NULL for the two characters of 'ab'. containskeyword ignores case and the blanks and
    // line breaks around a keyword. levenshtein answers yes or no, not a distance: 'Beach' and
    // 'beach' do not differ at all, yet the result is 1.
    const Case cases[] = {
        {"select dateityp('img_0001.jpg')", "JPG"},
        {"select dateityp('photo.jpeg')", "JPEG"},
        {"select dateityp('a.b.Tif')", "TIF"},
        {"select dateityp('ab')", "NULL"},
        {"select dateityp('ab.')", ""},
        {"select dateityp('README')", "README"},
        {"select dateityp(42)", "NULL"},
        {"select dateitypequal('photo.JPG','jpg')", "1"},
        {"select dateitypequal('photo.png','jpg')", "0"},
        {"select dateitypequal('ab','jpg')", "NULL"},
        {"select containskeyword('Beach, Sea','sea')", "1"},
        {"select containskeyword('Beach','Beach')", "0"},   // a single keyword never matches
        {"select containskeyword('Beach, Sea','')", "0"},
        {"select containskeyword(' Sun ,' || char(10) || 'Sea', 'SEA')", "1"},
        {"select containskeyword(NULL,'sea')", "NULL"},
        {"select levenshtein('Holiday in Barcelona','barcelna')", "1"},
        {"select levenshtein('Holiday in Barcelona','madrid')", "0"},
        {"select levenshtein('Beach','beach')", "1"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0, Exec(c.sql)) << c.sql;
        EXPECT_EQ((std::vector<std::string>{c.expected}), Rows()) << c.sql;
    }
}

TEST(CatalogSqlFunctions, ExtensionAndEditDistance)
{
    // Only the first 259 characters are looked at: the extension behind them is not seen.
    EXPECT_EQ(std::string(259, 'A'), CatalogSqlFunctions::ExtensionOf(std::string(300, 'a') + ".jpg"));
    // Three edits: k becomes s, e becomes i, and a g is added. Case does not count as an edit, as
    // the next check shows.
    EXPECT_EQ(3, CatalogSqlFunctions::EditDistance("kitten", "sitting"));
    EXPECT_EQ(0, CatalogSqlFunctions::EditDistance("Sea", "sea"));
}
}

namespace
{
// A listener whose stop question always answers yes.
class StoppingDatabase : public CSqliteDatabase
{
public:
    // Any answer other than 0 would do to stop the statement; the listener itself is never opened,
    // only asked.
    int ShouldInterrupt() override { return 1; }
};

TEST(SqliteDatabaseProgress, AListenerThatAsksToStopInterruptsTheStatement)
{
    TempFolder folder;
    CSqliteDatabase db;
    StoppingDatabase listener;
    ASSERT_EQ(0, db.Open(new CStringObject((folder.Path() + "/p.db").c_str()), nullptr));
    // Counting a million recursive rows takes far more than 100 steps, so the listener is asked
    // long before the query could finish.
    const char* longQuery = "with recursive n(i) as (select 1 union all select i+1 from n where i < 1000000) "
                            "select count(*) from n";
    EXPECT_EQ(0, db.SetProgressHandler(100, &listener, nullptr));
    // 9 is SQLITE_INTERRUPT.
    EXPECT_EQ(9, db.Exec(new CStringObject(longQuery), nullptr));
    // Takes the listener off again. The same query then runs to its end, so an interruption leaves
    // the handle usable; it also matters because the listener is destroyed before db.
    EXPECT_EQ(0, db.SetProgressHandler(0, nullptr, nullptr));
    EXPECT_EQ(0, db.Exec(new CStringObject(longQuery), nullptr));
}
}

namespace
{
TEST(SqliteDatabaseRows, ARowCallbackMayRunTheSameStatementAgain)
{
    TempFolder folder;
    CSqliteDatabase db;
    ASSERT_EQ(0, db.Open(new CStringObject((folder.Path() + "/n.db").c_str()), nullptr));
    ASSERT_EQ(0, db.Exec(new CStringObject("create table t (a); insert into t values (1), (2), (3);"), nullptr));
    const char* sql = "select a from t where a >= ? order by a";
    std::vector<std::string> pairs;
    // Both loops use the same SQL text on the same handle. If the inner run took over the outer's
    // running statement, the outer would lose its bound value and its place. Outer row 1 yields
    // 11, 12, 13, row 2 yields 22, 23, and row 3 yields 33.
    int rc = db.ForEachRow(sql, {1}, nullptr, [&](const SqlRowView& outer) {
        int64_t a = outer.Int64(0);
        db.ForEachRow(sql, {a}, nullptr, [&](const SqlRowView& inner) {
            pairs.push_back(std::to_string(a) + std::to_string(inner.Int64(0)));
        });
    });
    EXPECT_EQ(0, rc);
    EXPECT_EQ((std::vector<std::string>{"11", "12", "13", "22", "23", "33"}), pairs);
}
}
