// The log of a connection that writes batch after batch is copied into the catalogue file by a
// thread beside it: a commit far below SQLite's own threshold reaches the file, the log starts
// again from its beginning once it has grown to its bound, and nothing written is lost. When the
// copier goes, the connection's commits copy the log themselves again. What the file holds is
// read by the sqlite3 program.
#include "catalogue/CBackgroundCheckpoint.h"
#include "catalogue/support/CatalogFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

class BackgroundCheckpointTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        Connection conn(*catalog);
        ASSERT_EQ(SQLITE_OK, catalog->Query("CREATE TABLE bulk(id INTEGER PRIMARY KEY, data BLOB)", {}, &conn));
        pageBytes = std::stoll(Scalar(*catalog, &conn, "PRAGMA page_size"));
    }

    // One transaction of `rows` rows, each a page of its own.
    void Commit(DbConnection* conn, int rows)
    {
        ASSERT_EQ(SQLITE_OK, catalog->BeginTransaction(conn));
        for (int i = 0; i < rows; ++i)
            ASSERT_EQ(SQLITE_OK, catalog->Query("INSERT INTO bulk(data) VALUES(randomblob(?))", {pageBytes - 200}, conn));
        ASSERT_EQ(SQLITE_OK, catalog->CommitTransaction(conn));
    }

    // The log's frames as its file's size tells them (the file keeps its largest size).
    int64_t LogFileFrames() const
    {
        std::error_code error;
        const auto bytes = fs::file_size(DbPath() + "-wal", error);
        return error ? 0 : int64_t(bytes) / (pageBytes + 24);
    }

    int64_t CatalogueFileBytes() const { return int64_t(fs::file_size(DbPath())); }

    std::string Sqlite3(const std::string& sql) const
    {
        std::string out = RunSqlite3(DbPath(), sql + "\n");
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

    int64_t pageBytes = 0;
};

TEST_F(BackgroundCheckpointTest, EachCommitReachesTheFileBesideTheWriterAndTheLogStartsAgainAtItsBound)
{
    Connection conn(*catalog);
    CBackgroundCheckpoint checkpoints(&conn);
    const int64_t before = CatalogueFileBytes();
    constexpr int kRows = 60;   // far below SQLite's own 1,000 pages
    Commit(&conn, kRows);
    // Waits only to end a hang: the thread copies when the machine lets it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while ((CatalogueFileBytes() < before + kRows * pageBytes || checkpoints.CompletedCheckpoints() < 1) &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(CatalogueFileBytes(), before + kRows * pageBytes) << "the commit did not reach the file";
    EXPECT_GE(checkpoints.CompletedCheckpoints(), 1);

    // Three times the writer's bound: the log started again instead of growing with every batch
    // (a copy that is still running when the writer reaches the bound puts the new start off by
    // a batch or a few).
    const int commits = 3 * CBackgroundCheckpoint::kWriterLogPages / kRows;
    for (int i = 0; i < commits; ++i)
        Commit(&conn, kRows);
    EXPECT_LT(LogFileFrames(), 2 * CBackgroundCheckpoint::kWriterLogPages);
    EXPECT_EQ(std::to_string((commits + 1) * kRows), Sqlite3("SELECT count(*) FROM bulk;"));
    EXPECT_EQ("ok", Sqlite3("PRAGMA integrity_check;"));
}

TEST_F(BackgroundCheckpointTest, ItsEndGivesTheWriterItsOwnCheckpointsBack)
{
    Connection conn(*catalog);
    { CBackgroundCheckpoint checkpoints(&conn); }
    // SQLite's own threshold copies and starts the log again: it never holds all the rows.
    constexpr int kRows = 300;
    for (int i = 0; i < 8; ++i)
        Commit(&conn, kRows);
    EXPECT_LT(LogFileFrames(), CBackgroundCheckpoint::kLogPages + 2 * kRows);
    EXPECT_EQ(std::to_string(8 * kRows), Sqlite3("SELECT count(*) FROM bulk;"));
}

}  // namespace
