// A connection of one's own for one piece of work: without a transaction each row reaches
// other readers at once; with one the rows reach them together when the connection goes out
// of scope (or is closed early), and RollBack keeps them out. The same holds for the catalogue
// and the virtual-folder file. Another reader is the sqlite3 program on the file.
#include "catalogue/CScopedConnection.h"
#include "catalogue/CVirtualFolderDatabase.h"
#include "catalogue/support/CatalogFixture.h"
#include "core/CStringObject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

std::string Trimmed(std::string out)
{
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

class ScopedConnectionTest : public CatalogTest
{
protected:
    // How many virtual folders of that name the sqlite3 program sees in the catalogue.
    std::string Seen(const std::string& name)
    {
        return Trimmed(RunSqlite3(DbPath(), "select count(*) from vfolder where foldername='" + name + "';\n"));
    }
};

TEST_F(ScopedConnectionTest, RowsReachOtherReadersAtOnceOrTogetherAtTheEndOfTheTransaction)
{
    struct Case {
        bool transaction;
        const char* name;
        const char* seenWhileOpen;   // after two rows, before the scope ends
    };
    const Case cases[] = {{false, "plain", "2"}, {true, "together", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            CScopedConnection connection(catalog.get(), c.transaction);
            ASSERT_NE(nullptr, connection.get());
            EXPECT_EQ(SQLITE_OK, connection.OpenResult());
            ASSERT_EQ(0, catalog->AddVirtualFolder(connection.get(), new CStringObject(c.name)));
            ASSERT_EQ(0, catalog->AddVirtualFolder(connection.get(), new CStringObject(c.name)));
            EXPECT_EQ(c.seenWhileOpen, Seen(c.name));
        }
        EXPECT_EQ("2", Seen(c.name));
    }
}

TEST_F(ScopedConnectionTest, AnEarlyCloseCommitsAndARollBackKeepsTheRowsOut)
{
    {
        CScopedConnection connection(catalog.get(), true);
        ASSERT_EQ(0, catalog->AddVirtualFolder(connection.get(), new CStringObject("early")));
        EXPECT_EQ(SQLITE_OK, connection.Close());
        EXPECT_EQ("1", Seen("early")) << "committed by the close, before the scope ends";
        EXPECT_EQ(nullptr, connection.get()) << "a closed connection is not handed out";
        EXPECT_EQ(0, connection.Close()) << "a second close has nothing to do";
    }
    {
        CScopedConnection connection(catalog.get(), true);
        ASSERT_EQ(0, catalog->AddVirtualFolder(connection.get(), new CStringObject("undone")));
        connection.RollBack();
    }
    EXPECT_EQ("0", Seen("undone"));
    // The file is free again: another writer is not kept waiting by a connection left open.
    EXPECT_EQ("", RunSqlite3(DbPath(), "insert into vfolder (foldername) values ('outside');\n"));
    EXPECT_EQ("1", Seen("outside"));
}

TEST_F(ScopedConnectionTest, TheVirtualFolderFileCommitsOnTheSameTerms)
{
    TempFolder other;
    CVirtualFolderDatabase folders(new CStringObject(other.Path().c_str()));
    auto seen = [&] { return Trimmed(RunSqlite3(folders.FilePath(), "select count(*) from folder;\n")); };
    {
        CScopedConnection connection(&folders, true);
        ASSERT_TRUE(connection.IsOpen());
        ASSERT_EQ(0, folders.Query("insert into folder (foldername) values (?)", {"a"}, connection.get()));
        EXPECT_EQ("0", seen());
    }
    EXPECT_EQ("1", seen());
}

TEST_F(ScopedConnectionTest, AFailedOpenIsReportedAndNothingIsHandedOut)
{
    // The catalogue's folder becomes a file: the catalogue cannot be opened any more.
    std::filesystem::remove_all(folder.Path());
    std::ofstream(folder.Path()) << "not a folder";
    for (bool transaction : {false, true}) {
        SCOPED_TRACE(transaction ? "with a transaction" : "without");
        CScopedConnection connection(catalog.get(), transaction);
        EXPECT_FALSE(connection.IsOpen());
        EXPECT_FALSE(connection);
        EXPECT_EQ(nullptr, connection.get());
        EXPECT_NE(SQLITE_OK, connection.OpenResult());
    }
    std::filesystem::remove(folder.Path());
    std::filesystem::create_directory(folder.Path());   // for the folder's own removal
}

// A run of reads in one read transaction sees the file as at its first read while another
// writer commits beside it, and sees the new rows once the transaction ends; the connection
// stays open for the next run, and a write transaction ended early leaves the file free.
TEST_F(ScopedConnectionTest, AReadTransactionSeesOneStateAndEndsWithoutClosing)
{
    CScopedConnection connection(catalog.get());
    ASSERT_TRUE(connection.IsOpen());
    auto count = [&] {
        return catalog->QueryInt64("select count(*) from vfolder where foldername='beside'", {}, connection.get())
            .value_or(-1);
    };
    ASSERT_EQ(SQLITE_OK, connection.BeginReading());
    EXPECT_EQ(0, count());
    // The reader holds no write lock: the sqlite3 program writes and commits meanwhile.
    EXPECT_EQ("", RunSqlite3(DbPath(), "insert into vfolder (foldername) values ('beside');\n"));
    EXPECT_EQ("1", Seen("beside"));
    EXPECT_EQ(0, count()) << "the read transaction still sees the file as it was";
    EXPECT_EQ(SQLITE_OK, connection.EndTransaction());
    ASSERT_TRUE(connection.IsOpen());
    EXPECT_EQ(1, count());

    ASSERT_EQ(SQLITE_OK, connection.Begin());
    ASSERT_EQ(0, catalog->AddVirtualFolder(connection.get(), new CStringObject("beside")));
    EXPECT_EQ("1", Seen("beside"));
    EXPECT_EQ(SQLITE_OK, connection.EndTransaction());
    EXPECT_EQ("2", Seen("beside")) << "committed when the transaction ended";
    EXPECT_EQ("", RunSqlite3(DbPath(), "insert into vfolder (foldername) values ('beside');\n"));
    EXPECT_EQ(3, count());
    EXPECT_EQ(SQLITE_OK, connection.EndTransaction()) << "nothing left to end";
}

// A kept connection opens once and is handed out again; while the file cannot be opened
// there is none, and the next use after that opens it anew.
TEST_F(ScopedConnectionTest, AKeptConnectionOpensOnceAndAgainAfterAFailedOpen)
{
    std::optional<CScopedConnection<CMainCatalog>> kept;
    CScopedConnection<CMainCatalog>* first = KeepOpen(kept, catalog.get());
    ASSERT_NE(nullptr, first);
    DbConnection* handle = first->get();
    EXPECT_EQ(first, KeepOpen(kept, catalog.get()));
    EXPECT_EQ(handle, KeepOpen(kept, catalog.get())->get());
    kept.reset();

    // The catalogue's folder moves away and a file takes its place, then it comes back.
    const std::string away = folder.Path() + ".away";
    std::filesystem::rename(folder.Path(), away);
    std::ofstream(folder.Path()) << "not a folder";
    EXPECT_EQ(nullptr, KeepOpen(kept, catalog.get()));
    std::filesystem::remove(folder.Path());
    std::filesystem::rename(away, folder.Path());
    CScopedConnection<CMainCatalog>* again = KeepOpen(kept, catalog.get());
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(0, catalog->AddVirtualFolder(again->get(), new CStringObject("again")));
}

TEST_F(ScopedConnectionTest, WithoutADatabaseThereIsNoConnection)
{
    for (bool transaction : {false, true}) {
        CScopedConnection<CMainCatalog> connection(nullptr, transaction);
        EXPECT_EQ(nullptr, connection.get());
        EXPECT_EQ(SQLITE_MISUSE, connection.OpenResult());
        EXPECT_EQ(0, connection.Close());
    }
}

}  // namespace
