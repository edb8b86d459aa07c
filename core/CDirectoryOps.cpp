/*
 * Tests for and creates folders, judging creation by whether the folder is there at the end, so
 * one that something else made meanwhile counts as success. The methods given a CStringObject hold
 * it in a unique_ptr from their first line, which deletes it on every return.
 */
#include "core/CDirectoryOps.h"
#include "core/CStringObject.h"

#include <filesystem>
#include <memory>
#include <string>

namespace {

bool IsFolder(const char* path)
{
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass as a folder.
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool CDirectoryOps::Exists(CStringObject* path)
{
    std::unique_ptr<CStringObject> owned(path);
    if (!path || !path->CStr())
        return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExA(path->CStr(), GetFileExInfoStandard, &data);
}

bool CDirectoryOps::Create(CStringObject* path, SECURITY_ATTRIBUTES* securityAttributes)
{
    std::unique_ptr<CStringObject> owned(path);
    if (!path || !path->CStr() || !*path->CStr())
        return false;
    return CreateDirectoryA(path->CStr(), securityAttributes) || IsFolder(path->CStr());
}

bool CDirectoryOps::CreatePath(CStringObject* path, SECURITY_ATTRIBUTES* securityAttributes)
{
    std::unique_ptr<CStringObject> owned(path);
    if (!path || !path->CStr() || !*path->CStr())
        return false;
    const std::string full = path->CStr();
    std::string built;
    size_t from = 0;
    // "/a//b" creates "/a" and then "/a//b"; the empty parts only add their slash. After a
    // trailing slash, from equals the size and one last empty part ends the loop.
    while (from <= full.size()) {
        const size_t slash = full.find('/', from);
        const std::string part = full.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        built += part;
        if (!built.empty() && !part.empty())
            CreateDirectoryA(built.c_str(), securityAttributes);  // existing levels are fine
        if (slash == std::string::npos)
            break;
        built += '/';
        from = slash + 1;
    }
    return IsFolder(full.c_str());
}

bool CDirectoryOps::CreateOwnPath(const std::string& folder)
{
    namespace fs = std::filesystem;
    if (folder.empty())
        return false;
    std::error_code error;
    fs::path level;
    for (const fs::path& part : fs::path(folder)) {
        level /= part;
        if (part.empty() || fs::is_directory(level, error))
            continue;
        // create_directory also returns false when the level appeared after the test above, so it
        // is looked at again before giving up.
        if (fs::create_directory(level, error))
            fs::permissions(level, fs::perms::owner_all, fs::perm_options::replace, error);
        else if (!fs::is_directory(level, error))
            return false;   // a file in the way, or not ours to make
    }
    return fs::is_directory(folder, error);
}

bool CDirectoryOps::IsDiskFull(const char* folder)
{
    // Exactly 1048576 free bytes is not full; 1048575 is.
    ULARGE_INTEGER room{};
    return folder && *folder && GetDiskFreeSpaceExA(folder, &room, nullptr, nullptr) && room.QuadPart < kFullBelow;
}
