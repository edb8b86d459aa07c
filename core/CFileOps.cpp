#include "core/CFileOps.h"
#include "core/CBinaryFile.h"
#include "core/CBoundedCounter.h"
#include "core/CStringObject.h"
#include "platform/Shell.h"

#include <climits>
#include <memory>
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

bool CFileOps::CopyTo(CStringObject* target, CBoundedCounter* progress, SECURITY_ATTRIBUTES* securityAttributes)
{
    std::unique_ptr<CStringObject> owned(target);
    if (!target || !target->CStr() || GetSize64() == 0)
        return false;
    CBinaryFile source(Path(), 1, securityAttributes);
    if (!source.IsOpen())
        return false;
    CBinaryFile copy(target->CStr(), 2, securityAttributes);
    if (!copy.IsOpen())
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
        if (copy.Write(block.data(), got) != got) {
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
    copy.Close();
    if (!ok)
        DeleteFileA(target->CStr());
    return ok;
}
