// The URL database against the sqlite3 view of its file: schema, defaults, flags, bound
// texts, listing caps and the ignored addresses.
#include "grabber/CUrlDatabase.h"
#include "catalogue/CScopedConnection.h"
#include "grabber/support/SqlColumn.h"

#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "platform/Kernel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test works on one urls.db in a folder of its own process, through CUrlDatabase objects and,
// beside them, through direct queries on the file. The folder is emptied before and removed after
// each test, so every test starts without a database file.
class UrlDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("tovix-urldb-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Each call builds a new database object on the same file, so calling it again plays a second
    // program start.
    std::unique_ptr<CUrlDatabase> Open(bool trailingSlash = false)
    {
        std::string text = folder.string() + (trailingSlash ? "/" : "");
        return std::make_unique<CUrlDatabase>(new CStringObject(text.c_str()));
    }
    std::vector<std::string> Column(const std::string& sql)
    {
        return grabbertest::SqlColumn((folder / "urls.db").string(), sql);
    }

    fs::path folder;
};

using Texts = std::vector<std::string>;

TEST_F(UrlDatabase, NewFileHasSchemaVersionAndTwoActiveDefaults)
{
    {
        auto db = Open();
        EXPECT_EQ(db->FilePath(), (folder / "urls.db").string());
        // The second object is a temporary that lives to the end of this statement, so its path
        // text stays valid while it is compared.
        EXPECT_STREQ(Open(true)->FilePath(), db->FilePath()) << "a trailing separator gives the same path";
    }
    EXPECT_EQ(Column("SELECT name FROM sqlite_master WHERE type='table' AND name IN ('urls','ignoredurls') ORDER BY name"),
              (Texts{"ignoredurls", "urls"}));
    EXPECT_EQ(Column("SELECT name FROM sqlite_master WHERE type='index' ORDER BY name"),
              (Texts{"index_ignoredurlname", "index_urlname"}));
    EXPECT_EQ(Column("SELECT value FROM misc WHERE name='version'"), (Texts{"1"}));
    // The start addresses are switched off: nothing is fetched that the person did not choose.
    EXPECT_EQ(Column("SELECT aktiviert||' '||scandatum||' '||autoAdded FROM urls"),
              (Texts{"0 0000-00-00 0", "0 0000-00-00 0"}));

    Open();   // a second start adds nothing
    EXPECT_EQ(Column("SELECT COUNT(*) FROM urls"), (Texts{"2"}));
    Open()->DeleteAutoAdded();
    {
        auto db = Open();
        CScopedConnection conn(db.get(), true);
        ASSERT_TRUE(conn.IsOpen());
        db->Query("DELETE FROM urls", {}, conn.get());
        conn.Close();
    }
    // The two defaults are put in whenever the table is found empty, not only when the file is
    // new.
    Open();   // an emptied list gets the defaults back
    EXPECT_EQ(Column("SELECT COUNT(*) FROM urls"), (Texts{"2"}));
}

TEST_F(UrlDatabase, FlagsInvertAndActivate)
{
    auto db = Open();
    // The two defaults hold the ids 1 and 2, so this row is number 3, the one ActivateOnly picks
    // below.
    db->InsertUrl("http://x/", 0, 0, 0, 0, 0, 1, 2, 2020, 0, 0);
    {
        CScopedConnection conn(db.get(), true);
        ASSERT_TRUE(conn.IsOpen());
        db->Query("UPDATE urls SET aktiviert=1 WHERE urlname='https://www.tovix.org/'", {}, conn.get());
        db->Query("UPDATE urls SET aktiviert=0 WHERE urlname='https://tovix.org/'", {}, conn.get());
        // A value other than 0 and 1 shows that inverting swaps just these two: 5 stays 5, while 1
        // becomes 0 and 0 becomes 1.
        db->Query("UPDATE urls SET aktiviert=5 WHERE urlname='http://x/'", {}, conn.get());
        db->InvertActive(conn.get());
        conn.Close();
    }
    EXPECT_EQ(Column("SELECT aktiviert FROM urls ORDER BY id"), (Texts{"0", "1", "5"}));
    // Sets the chosen row to 1 whatever it held, here 5, and all others to 0; SetActive below
    // changes one row and leaves the rest.
    db->ActivateOnly(3);
    EXPECT_EQ(Column("SELECT aktiviert FROM urls ORDER BY id"), (Texts{"0", "0", "1"}));
    db->SetActive(1, 1);
    EXPECT_EQ(Column("SELECT aktiviert FROM urls ORDER BY id"), (Texts{"1", "0", "1"}));
}

TEST_F(UrlDatabase, TextsAreStoredAsGivenAndFoundExactly)
{
    auto db = Open();
    const char* tricky = "http://h/o'neil.html?a=1'); DROP TABLE urls; --";
    // The date is passed as day, month, year and stored as year-month-day with leading zeros: 9,
    // 8, 2021 becomes 2021-08-09. The apostrophe and the rest of the text must come back
    // unchanged.
    ASSERT_TRUE(db->InsertUrl(tricky, 3, 4, 0, 0, 0, 9, 8, 2021, 1, 77));
    EXPECT_EQ(Column("SELECT urlname||'|'||scandatum||'|'||crc FROM urls WHERE id=3"),
              (Texts{std::string(tricky) + "|2021-08-09|77"}));
    CScopedConnection conn(db.get());
    ASSERT_TRUE(conn.IsOpen());
    EXPECT_TRUE(db->FindUrl(tricky, conn.get()));
    // The beginning of a stored address is not a match; only the whole text is.
    EXPECT_FALSE(db->FindUrl("http://h/o'neil.html", conn.get()));
    EXPECT_TRUE(db->RenameUrl(conn.get(), 3, "http://renamed/"));
    conn.Close();
    EXPECT_EQ(Column("SELECT urlname FROM urls WHERE id=3"), (Texts{"http://renamed/"}));

    ASSERT_TRUE(db->InsertIgnored(new CStringObject("100%_ads")));
    // The text "%_a" occurs literally in "100%_ads", as its fourth to sixth characters.
    CStringObject part("%_a"), other("x_ads");
    EXPECT_TRUE(db->FindIgnoredLike(&part));
    EXPECT_FALSE(db->FindIgnoredLike(&other)) << "'_' and '%' match only themselves";
}

TEST_F(UrlDatabase, ScanResultsKeepSixtyFourBitTotals)
{
    auto db = Open();
    CPtrList rows(true);
    int32_t count = -1;
    CScopedConnection conn(db.get());
    ASSERT_TRUE(conn.IsOpen());
    db->LoadUrls(&count, &rows, conn.get());
    ASSERT_EQ(count, 2);
    auto* row = static_cast<UrlRecord*>(rows.GetAt(0));
    EXPECT_EQ(std::string(row->urlname), "https://tovix.org/") << "ordered by address";
    row->grabbedImages = 7;
    // 5 << 32 is 21474836480, whose lower 32 bits are all zero, so a total cut to 32 bits anywhere
    // on the way would come back as 0.
    row->reserved1 = int64_t(5) << 32;
    db->StoreScanResult(row);
    // A second list is filled from the file, so the checks see stored values and not the record
    // changed above.
    CPtrList again(true);
    db->LoadUrls(&count, &again, conn.get());
    auto* stored = static_cast<UrlRecord*>(again.GetAt(0));
    EXPECT_EQ(stored->grabbedImages, 7);
    EXPECT_EQ(stored->reserved1, int64_t(5) << 32);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // The test sets no date itself: storing a scan result stamps the row with the current local
    // day.
    EXPECT_EQ(stored->scanYear, now.wYear);
    EXPECT_EQ(stored->scanDay, now.wDay);
}

TEST_F(UrlDatabase, ListingsCapEmptyTablesAndAutoAddedRows)
{
    auto db = Open();
    {
        CScopedConnection conn(db.get(), true);
        ASSERT_TRUE(conn.IsOpen());
        EXPECT_EQ(std::unique_ptr<CObjectList>(db->ListIgnored(conn.get()))->Count(), 0);   // empty, not null
        db->Query("DELETE FROM urls", {}, conn.get());
        conn.Close();
    }
    int32_t count = -1;
    // With no rows this listing gives null, where ListIgnored above gives an empty list; callers
    // must tell the two apart.
    EXPECT_EQ(std::unique_ptr<CObjectList>(db->ListAutoAdded(&count)), nullptr);
    CPtrList none(true);
    CScopedConnection read(db.get());
    ASSERT_TRUE(read.IsOpen());
    // Set back to -1 because the listing before had the same variable; only then does an unchanged
    // value prove anything.
    count = -1;
    db->LoadUrls(&count, &none, read.get());
    EXPECT_EQ(count, -1) << "an empty table leaves the count alone";
    EXPECT_EQ(none.Count(), 0);

    {
        CScopedConnection conn(db.get(), true);
        ASSERT_TRUE(conn.IsOpen());
        for (int i = 0; i < 20000; ++i) {
            char name[32];
            // Five digits with leading zeros make the order by address the same as the order by
            // number, which the check of the last row needs.
            std::snprintf(name, sizeof name, "http://h/%05d", i);
            db->InsertUrlChecked(conn.get(), name, 0, 0, 0, 0, 0, 1, 1, 2000, i % 2, 42);
        }
        conn.Close();
    }
    CPtrList rows(true);
    db->LoadUrls(&count, &rows, read.get());
    EXPECT_EQ(count, CUrlDatabase::kMaxRows);
    ASSERT_EQ(rows.Count(), CUrlDatabase::kMaxRows);
    // Counting from 0, row number kMaxRows - 1 is 16383, so the first 16384 addresses are listed
    // and the rest of the 20000 are left out.
    EXPECT_STREQ(static_cast<UrlRecord*>(rows.GetAt(CUrlDatabase::kMaxRows - 1))->urlname, "http://h/16383");
    std::unique_ptr<CObjectList> autoAdded(db->ListAutoAdded(&count));
    // Every second row was inserted as auto-added, which makes 10000.
    EXPECT_EQ(count, 10000);
    // All 20000 rows carry the value 42 and the defaults were deleted before, so nothing may
    // remain, the rows beyond the listing cap included.
    db->DeleteByCrc(42);
    EXPECT_EQ(db->CountUrls(), 0);
}

}  // namespace
