/*
 * Reads and writes one short text in a file next to the preferences file. PathFor supplies the
 * location for both Load and Save, and an empty path means there is no place to keep it.
 */
#include "core/CSecretFile.h"

#include "core/CPrefsStore.h"
#include "platform/Kernel.h"

#include <algorithm>
#include <cstring>

std::string CSecretFile::PathFor(CPrefsStore* prefs, const char* fileName)
{
    if (prefs == nullptr || prefs->FilePath() == nullptr) return {};
    // The folder part keeps its slash: "a/b/prefs" gives "a/b/", and a path without a slash gives
    // the bare file name.
    std::string path = prefs->FilePath();
    const size_t slash = path.rfind('/');
    path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return path + fileName;
}

std::string CSecretFile::Load(CPrefsStore* prefs, const char* fileName, const char* fallback)
{
    const std::string path = PathFor(prefs, fileName);
    const std::string otherwise = fallback != nullptr ? fallback : "";
    if (path.empty()) return otherwise;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return otherwise;
    char buffer[kMaxLength + 1] = {};
    DWORD read = 0;
    const BOOL ok = ReadFile(file, buffer, kMaxLength, &read, nullptr);
    CloseHandle(file);
    if (!ok) return otherwise;
    // The length is the byte count read, so an empty file yields an empty string, not the
    // fallback.
    return std::string(buffer, read);
}

bool CSecretFile::Save(CPrefsStore* prefs, const char* fileName, const char* password)
{
    const std::string path = PathFor(prefs, fileName);
    if (path.empty()) return false;
    const std::string temporary = path + ".new";
    HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_OWNER_ONLY,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // A null password is stored as an empty file, which Load then returns as an empty text.
    const size_t length = password != nullptr ? std::min(std::strlen(password), kMaxLength) : 0;
    DWORD written = 0;
    const bool ok = length == 0 || (WriteFile(file, password, static_cast<DWORD>(length), &written, nullptr) &&
                                    written == length);
    CloseHandle(file);
    // The old file stays untouched until the rename, so a failed write loses only the temporary
    // file.
    if (!ok || !MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}
