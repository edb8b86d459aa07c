/*
 * Gives each catalogue test its own CMainCatalog, opened in SetUp on a randomly named temporary
 * folder. The fixture declares the folder before the catalogue, so the catalogue is destroyed
 * first and the folder is deleted after it. AddFile and Scalar work through the caller's
 * connection, while RunSqlite3 goes round the catalogue and reads the database file with the
 * external program.
 */
#include "catalogue/support/CatalogFixture.h"

#include <cstdio>
#include <fstream>
#include <random>

TempFolder::TempFolder()
{
    std::random_device random;
    path = (std::filesystem::temp_directory_path() / ("tovix-cat-" + std::to_string(random()) + std::to_string(random())))
               .string();
    std::filesystem::create_directories(path);
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(path, ignored);
}

std::string RunSqlite3(const std::string& database, const std::string& input)
{
    std::string script = database + ".in";
    // The unnamed stream closes at the end of this statement, so the script is complete before the
    // shell reads it.
    std::ofstream(script) << input;
    std::string command = "sqlite3 '" + database + "' < '" + script + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run sqlite3";
        return {};
    }
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    int status = pclose(pipe);
    EXPECT_EQ(0, status) << "sqlite3 failed (is the sqlite3 program installed?): " << output;
    std::remove(script.c_str());
    return output;
}

std::string Scalar(CMainCatalog& catalog, DbConnection* conn, const std::string& sql)
{
    if (catalog.Query(sql, {}, conn) != 0 || catalog.RowCount(conn) < 1)
        return {};
    return catalog.NextRow(true, conn)->Text(0);
}

void CatalogTest::SetUp()
{
    catalog = std::make_unique<CMainCatalog>(new CStringObject(folder.Path().c_str()), false);
}

FileKey CatalogTest::AddFile(DbConnection* conn, const std::string& path, MediumKey* medium, FolderKey* folderId)
{
    // "/media/a/b.jpg" gives "/media/a"; a path without a slash is taken whole.
    std::string dir = path.substr(0, path.rfind('/'));
    MediumKey m = catalog->AddMedium(new CStringObject("/media"), conn);
    FolderKey f = catalog->AddFolder(m, 1, new CStringObject(dir.c_str()), conn);
    bool changed = false, existed = false;
    FileKey id = catalog->AddFile(m, f, new CStringObject(path.c_str()), 1, nullptr, conn, &changed, &existed);
    if (medium)
        *medium = m;
    if (folderId)
        *folderId = f;
    return id;
}
