// A scratch folder of pictures, a fresh catalogue and a host for the import job, per test.
#pragma once

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "ui/host/CImportHost.h"
#include "imaging/CFileTypeRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

// Runs a shell command; its output, or "" when it failed (the failure is reported).
std::string RunCommand(const std::string& command);
bool HaveTool(const char* name);

// An opened catalogue connection, closed when it goes. An open that fails fails the test.
class OpenConnection : public CScopedConnection<CMainCatalog>
{
public:
    explicit OpenConnection(CMainCatalog& catalog, bool transaction = false)
        : CScopedConnection(&catalog, transaction)
    {
        EXPECT_TRUE(IsOpen());
    }
};

class ImportTest : public ::testing::Test, public CImportHost
{
protected:
    void SetUp() override;
    void TearDown() override;

    CMainCatalog* GetCatalogue() override { return catalog.get(); }
    CFileTypeRegistry* GetFileTypeRegistry() override { return registry.get(); }

    // A folder below the scratch folder (created).
    std::string Folder(const std::string& name);
    // Copies a sample photo (path below the test data's photos folder) to target.
    void CopySample(const std::string& sample, const std::string& target);
    // Runs an import of the folder; the progress counter is kept in `progress`.
    int32_t Import(const std::string& folder, CStringObject** status = nullptr, uint8_t exifOption = 0,
                   uint8_t thumbOption = 0);
    // The first column of the first row ("" when none), on a connection of its own.
    std::string Scalar(const std::string& sql);

    std::filesystem::path scratch;
    std::unique_ptr<CMainCatalog> catalog;
    std::unique_ptr<CFileTypeRegistry> registry;
    int32_t lastProgress = 0;
    int32_t lastUpper = 0;
};
