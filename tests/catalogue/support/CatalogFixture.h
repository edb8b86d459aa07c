// A fresh catalogue in a temporary folder, and connections that close themselves.
#pragma once

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "core/CStringObject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

// A temporary folder removed with its contents at the end.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return path; }

private:
    std::string path;
};

// An opened connection; closed (committing when asked) when it goes. An open that fails
// fails the test.
class Connection : public CScopedConnection<CMainCatalog>
{
public:
    explicit Connection(CMainCatalog& catalog, bool transaction = false) : CScopedConnection(&catalog, transaction)
    {
        EXPECT_TRUE(IsOpen());
    }
    DbConnection* operator&() { return get(); }
};

// Runs the sqlite3 program on the file with the given input; returns what it printed.
std::string RunSqlite3(const std::string& database, const std::string& input);
// The first column of the first row of a query on a connection ("" when none).
std::string Scalar(CMainCatalog& catalog, DbConnection* conn, const std::string& sql);

class CatalogTest : public ::testing::Test
{
protected:
    void SetUp() override;
    std::string DbPath() const { return folder.Path() + "/tovixmaincatalog.db"; }
    // Adds a medium, folder and file and returns the file id.
    FileKey AddFile(DbConnection* conn, const std::string& path, MediumKey* medium = nullptr,
                    FolderKey* folderId = nullptr);

    TempFolder folder;
    std::unique_ptr<CMainCatalog> catalog;
};
