// A scratch folder, a fresh catalogue, a file-type registry and the user-interface globals for
// the export tests, and the host the export classes ask for them. Test pictures are made at
// run time with ImageMagick.
#pragma once

#include "catalogue/CMainCatalog.h"
#include "ui/host/CImportHost.h"
#include "core/CPtrList.h"
#include "imaging/CFileTypeRegistry.h"
#include "ui/UiTestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class CImageRecord;

// The output of a shell command, "" when it failed.
std::string RunCommand(const std::string& command);
// A picture made by ImageMagick (`convert` arguments before the target), created once per
// run and cached in the system's temporary folder.
std::string MakePicture(const std::string& name, const std::string& convertArguments);

// Width and height of a picture file as `identify` reads it.
std::pair<int, int> PictureSize(const std::string& path);

class ExportTest : public ::testing::Test, public CImportHost
{
protected:
    void SetUp() override;
    void TearDown() override;

    CMainCatalog* GetCatalogue() override { return catalog.get(); }
    CFileTypeRegistry* GetFileTypeRegistry() override { return registry.get(); }

    // A folder below the scratch folder (created).
    std::string Folder(const std::string& name);
    // A new owning list of image records for the paths (rotation per path, 0 when not given).
    CPtrList* PictureList(const std::vector<std::string>& paths, const std::vector<int32_t>& rotations = {});
    // Writes bytes that no decoder accepts under a picture's name.
    std::string Undecodable(const std::string& name);

    uitest::Environment env;
    std::filesystem::path scratch;
    std::unique_ptr<CMainCatalog> catalog;
    std::unique_ptr<CFileTypeRegistry> registry;
};

// Deletes an owning list of CImageRecord copies.
void DeletePictureList(CPtrList* list);
