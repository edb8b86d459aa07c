// The set-up the preview tests share: the test environment's main window and scratch folder, a
// fresh catalogue there with the file types, and the application object the views ask for
// them. Files are added to the catalogue as the import adds them.
#pragma once

#include "catalogue/CMainCatalog.h"
#include "imaging/CFileTypeRegistry.h"
#include "ui/UiTestEnv.h"
#include "views/support/ViewHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class PreviewFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The file with its medium and folder; with a camera model, a metadata row naming it.
    FileKey AddFile(const std::string& path, const char* model = nullptr);

    uitest::Environment env;
    std::unique_ptr<CFileTypeRegistry> registry;
    std::unique_ptr<CMainCatalog> catalogue;
    std::unique_ptr<TestApplication> app;
};
