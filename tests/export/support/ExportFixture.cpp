/*
 * Runs ImageMagick through the shell to make and measure test pictures, and gives each test its
 * own scratch folder with a catalogue and a file-type registry on top. Pictures are shared between
 * tests through a cache outside the scratch folder, so they outlive the test that made them.
 * Folders and broken files go below the scratch folder and therefore need SetUp to have run.
 */
#include "export/support/ExportFixture.h"

#include "core/CStringObject.h"
#include "export/dialogs/UBatchDialog.h"
#include "imaging/CImageRecord.h"
#include "platform/Kernel.h"

#include <cstdio>
#include <fstream>

std::string RunCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    // The status is that of the last command in the line, so a caller that tolerates failure ends
    // its command with "; true".
    if (pclose(pipe) != 0) {
        ADD_FAILURE() << "command failed: " << command;
        return "";
    }
    return output;
}

std::string MakePicture(const std::string& name, const std::string& convertArguments)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tovix-export-pictures";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / name).string();
    // An existing file is reused whatever the arguments, so a name must stay tied to one set of
    // arguments.
    if (!std::filesystem::exists(path)) {
        // Written under a per-process name and then renamed, so a test process running alongside
        // never finds a half-written picture. The name stays at the end to keep the extension,
        // from which ImageMagick picks the format.
        const std::string partial = (folder / ("part-" + std::to_string(GetCurrentProcessId()) + "-" + name)).string();
        // Arguments ending in a format prefix ("PNG24:") take the file name right behind it.
        const bool prefix = !convertArguments.empty() && convertArguments.back() == ':';
        RunCommand("convert " + convertArguments + (prefix ? "'" : " '") + partial + "'");
        std::filesystem::rename(partial, path);
    }
    return path;
}

std::pair<int, int> PictureSize(const std::string& path)
{
    // Stays 0 by 0 when the command fails, as sscanf then matches nothing.
    int w = 0, h = 0;
    std::sscanf(RunCommand("identify -format '%w %h' '" + path + "'").c_str(), "%d %d", &w, &h);
    return {w, h};
}

void ExportTest::SetUp()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    scratch = std::filesystem::temp_directory_path() /
              ("tovix-export-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
               std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch / "db");
    catalog = std::make_unique<CMainCatalog>(new CStringObject((scratch / "db").c_str()), false);
    registry = std::make_unique<CFileTypeRegistry>((scratch / "db").c_str(), nullptr, 0);
}

void ExportTest::TearDown()
{
    // The catalogue goes before the folder that holds its files.
    catalog.reset();
    std::error_code ignored;
    if (!std::getenv("TOVIX_KEEP_SCRATCH")) std::filesystem::remove_all(scratch, ignored);
}

std::string ExportTest::Folder(const std::string& name)
{
    const std::filesystem::path path = scratch / name;
    std::filesystem::create_directories(path);
    return path.string();
}

CPtrList* ExportTest::PictureList(const std::vector<std::string>& paths, const std::vector<int32_t>& rotations)
{
    auto* list = new CPtrList(false);
    for (size_t i = 0; i < paths.size(); ++i) {
        auto* record = new CImageRecord();
        std::snprintf(record->filename, sizeof record->filename, "%s", paths[i].c_str());
        // Three paths with rotations {90} give 90, 0, 0.
        record->rotation = i < rotations.size() ? rotations[i] : 0;
        list->Add(record);
    }
    return list;
}

std::string ExportTest::Undecodable(const std::string& name)
{
    const std::string path = Folder("broken") + "/" + name;
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the path is returned.
    std::ofstream(path) << "this is no picture";
    return path;
}

void DeletePictureList(CPtrList* list)
{
    UBatchDialog::DeleteImageList(list);
}
