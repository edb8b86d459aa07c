#include "core/CFileOps.h"
#include "core/CBinaryFile.h"
#include "core/CBoundedCounter.h"
#include "core/CStringObject.h"
#include "platform/Shell.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

CFileOps::CFileOps(CStringObject* pathIn) : path(pathIn)
{
}

CFileOps::~CFileOps()
{
    delete path;
}

const char* CFileOps::Path() const
{
    return path ? path->CStr() : nullptr;
}

int32_t CFileOps::GetSize32()
{
    const char* name = Path();
    if (!name || !*name)
        return 0;
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER size{};
    const bool ok = GetFileSizeEx(file, &size);
    CloseHandle(file);
    if (!ok)
        return 0;
    return size.QuadPart > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size.QuadPart);
}

int64_t CFileOps::GetSize64()
{
    WIN32_FIND_DATAA data;
    if (!Exists(&data))
        return 0;
    return static_cast<int64_t>((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool CFileOps::Delete()
{
    const char* name = Path();
    return name && DeleteFileA(name);
}

int32_t CFileOps::ReadFirstInt32()
{
    const char* name = Path();
    if (!name || !*name)
        return 0;
    CBinaryFile file(name, 1, nullptr);
    return file.IsOpen() ? file.ReadInt32() : 0;
}

int16_t CFileOps::ReadFirstInt16()
{
    const char* name = Path();
    if (!name || !*name)
        return 0;
    CBinaryFile file(name, 1, nullptr);
    return file.IsOpen() ? file.ReadInt16() : 0;
}

bool CFileOps::MoveTo(CStringObject* target)
{
    std::unique_ptr<CStringObject> owned(target);
    const char* from = Path();
    if (!from || !target || !target->CStr())
        return false;
    return MoveFileA(from, target->CStr());
}

int CFileOps::DeleteToRecycleBin()
{
    const char* name = Path();
    if (!name || !*name)
        return ERROR_INVALID_PARAMETER;
    const std::string paths = std::string(name) + '\0';  // the list ends with a second NUL
    SHFILEOPSTRUCTA operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = paths.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    return SHFileOperationA(&operation);
}

int CFileOps::Exists(WIN32_FIND_DATAA* findData)
{
    const char* name = Path();
    if (!name || !*name)
        return 0;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(name, &data);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    FindClose(search);
    if (findData)
        *findData = data;
    return 1;
}

namespace {

// True when both paths name one file: the same path, a symbolic link to it or a hard link.
bool SameFile(const char* first, const char* second)
{
    auto open = [](const char* name) {
        return CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    };
    HANDLE a = open(first);
    if (a == INVALID_HANDLE_VALUE)
        return false;
    bool same = false;
    HANDLE b = open(second);
    if (b != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION one{}, two{};
        same = GetFileInformationByHandle(a, &one) && GetFileInformationByHandle(b, &two) &&
               one.dwVolumeSerialNumber == two.dwVolumeSerialNumber && one.nFileIndexHigh == two.nFileIndexHigh &&
               one.nFileIndexLow == two.nFileIndexLow;
        CloseHandle(b);
    }
    CloseHandle(a);
    return same;
}

constexpr char kTemporaryPrefix[] = ".tovixcopy-";

// The writing process of a temporary another write of this program left, from its name; 0
// for a name of no temporary: ".tovixcopy-<process>-<counter>-<ticks>" (copies, and the
// replaced photo files of older versions), ".~<name>.<process>-<counter>[.<extension>]"
// (exported pictures) and "<name>.~<process>-<counter>" (the gallery's pages).
unsigned long TemporaryWriter(const char* name)
{
    static const std::regex copy(R"(^\.tovixcopy-([0-9]{1,10})-[0-9]+-[0-9]+$)");
    static const std::regex picture(R"(^\.~.+\.([0-9]{1,10})-[0-9]+(?:\.[A-Za-z0-9]{1,5})?$)");
    static const std::regex page(R"(^.+\.~([0-9]{1,10})-[0-9]+$)");
    std::cmatch match;
    if (!std::regex_match(name, match, copy) && !std::regex_match(name, match, picture) &&
        !std::regex_match(name, match, page))
        return 0;
    const unsigned long process = std::strtoul(match[1].first, nullptr, 10);
    return process <= ULONG(INT32_MAX) ? process : 0;
}

// A new, empty file beside the target for the copy to go into; its name goes to `name`.
HANDLE CreateTemporaryBeside(const std::string& target, SECURITY_ATTRIBUTES* securityAttributes, std::string& name)
{
    static std::atomic<unsigned> counter{0};
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    CFileOps::RemoveStaleTemporaries(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + kTemporaryPrefix + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(counter.fetch_add(1)) + "-" + std::to_string(GetTickCount64() % 100000);
        HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, securityAttributes, CREATE_NEW, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

void CFileOps::RemoveStaleTemporaries(const std::string& folder)
{
    static std::mutex lock;
    static std::set<std::string> swept;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!swept.insert(folder).second)
            return;
    }
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA(((prefix.empty() ? std::string("./") : prefix) + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const unsigned long process = TemporaryWriter(found.cFileName);
        if (process > 0 && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !IsProcessRunning(DWORD(process)))
            DeleteFileA((prefix + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

bool CFileOps::CopyTo(CStringObject* target, CBoundedCounter* progress, SECURITY_ATTRIBUTES* securityAttributes)
{
    std::unique_ptr<CStringObject> owned(target);
    if (!target || !target->CStr() || GetSize64() == 0)
        return false;
    // Copying a file onto itself would empty it before a byte was read.
    if (SameFile(Path(), target->CStr()))
        return false;
    CBinaryFile source(Path(), 1, securityAttributes);
    if (!source.IsOpen())
        return false;
    // The copy goes into a temporary file beside the target, renamed over it when complete:
    // a failed copy leaves an existing target as it was.
    std::string temporary;
    HANDLE copy = CreateTemporaryBeside(target->CStr(), securityAttributes, temporary);
    if (copy == INVALID_HANDLE_VALUE)
        return false;
    constexpr int32_t kBlock = 2000000;
    std::vector<BYTE> block(kBlock);
    int64_t total = 0;
    bool ok = true;
    for (;;) {
        int32_t got = 0;
        const bool complete = source.ReadInto(block.data(), kBlock, &got);
        if (got <= 0) {
            // A short or empty read at the end of the file is the normal end; a read that
            // failed before the end is an error.
            ok = total == GetSize64();
            break;
        }
        DWORD written = 0;
        if (!WriteFile(copy, block.data(), DWORD(got), &written, nullptr) || written != DWORD(got)) {
            ok = false;  // disk full, write error
            break;
        }
        total += got;
        if (progress)
            progress->Set(total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total));
        if (!complete) {
            ok = total == GetSize64();
            break;
        }
    }
    ok = CloseHandle(copy) && ok;
    if (ok)
        ok = MoveFileExA(temporary.c_str(), target->CStr(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    if (!ok)
        DeleteFileA(temporary.c_str());
    return ok;
}

