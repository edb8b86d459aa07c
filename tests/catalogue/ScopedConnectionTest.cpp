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
