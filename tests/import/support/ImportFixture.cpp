/*
 * Gives each import test a scratch folder with its own catalogue and file-type registry, and the
 * shell helpers that compare results with outside tools. SetUp builds these, Import runs one job
 * on them with the fixture as the job's host and keeps the final progress, and Scalar reads a
 * value back. TearDown closes the catalogue before it deletes the folder.
 */
#include "ImportFixture.h"

#include "import/CImportJob.h"
#include "core/CBoundedCounter.h"
#include "core/CStringObject.h"
#include "platform/KernelSync.h"

#include <cstdio>

std::string RunCommand(const std::string& command)
{
    // Error output joins the normal output, so a failure report shows the tool's own message.
    // Callers that parse the result must keep the tool quiet.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    if (pclose(pipe) != 0) {
        ADD_FAILURE() << "command failed: " << command << "\n" << output;
        return {};
    }
    return output;
}

bool HaveTool(const char* name)
{
    return std::system((std::string("command -v ") + name + " > /dev/null 2>&1").c_str()) == 0;
}

void ImportTest::SetUp()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite, test and process id make the name, so test processes running side by side don't share
    // a folder.
    scratch = std::filesystem::temp_directory_path() /
              ("tovix-import-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
               std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch / "db");
    catalog = std::make_unique<CMainCatalog>(new CStringObject((scratch / "db").c_str()), false);
    registry = std::make_unique<CFileTypeRegistry>((scratch / "db").c_str(), nullptr, 0);
}

void ImportTest::TearDown()
{
    catalog.reset();
    std::error_code ignored;
    // A test may have taken rights from the scratch folder; without giving them back the removal
    // would fail.
    std::filesystem::permissions(scratch, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(scratch, ignored);
}

std::string ImportTest::Folder(const std::string& name)
{
    std::filesystem::path path = scratch / name;
    std::filesystem::create_directories(path);
    return path.string();
}

void ImportTest::CopySample(const std::string& sample, const std::string& target)
{
    std::filesystem::copy_file(std::filesystem::path(TOVIX_TESTDATA_DIR) / "photos" / sample, target,
                               std::filesystem::copy_options::overwrite_existing);
    // The copy takes over the sample's rights, so a read-only sample would give a file that tests
    // can't change.
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

int32_t ImportTest::Import(const std::string& folder, CStringObject** status, uint8_t exifOption,
                           uint8_t thumbOption)
{
    CImportJob job(catalog.get(), registry.get(), nullptr, nullptr);
    job.SetExifOption(exifOption);
    job.SetThumbOption(thumbOption);
    job.SetApplication(this);
    CBoundedCounter progress(0);
    int32_t result = job.Run(new CStringObject(folder.c_str()), &progress);
    lastProgress = progress.Get();
    lastUpper = progress.GetUpper();
    // The caller gets a text just for a negative result, and null otherwise.
    if (status)
        *status = result < 0 ? job.TakeStatusText() : nullptr;
    return result;
}

std::string ImportTest::Scalar(const std::string& sql)
{
    OpenConnection conn(*catalog);
    // A failed query and an empty result both give "", so callers can't tell them apart.
    if (catalog->Query(sql, {}, conn.get()) != 0 || catalog->RowCount(conn.get()) < 1)
        return {};
    return catalog->NextRow(true, conn.get())->Text(0);
}
