/*
 * Opens a file and maps its beginning as a private view, which derived classes read through view
 * and mappedSize. Map releases the previous mapping first, so pointers into an older view end with
 * the next Map, with Unmap or with the object.
 */
#include "core/CMappedFile.h"
#include "core/CStringObject.h"

CMappedFile::CMappedFile(CStringObject* pathIn, SECURITY_ATTRIBUTES* securityAttributesIn)
    : path(pathIn), securityAttributes(securityAttributesIn)
{
}

CMappedFile::~CMappedFile()
{
    Unmap();
    delete path;
}

void* CMappedFile::Map(int32_t size)
{
    Unmap();
    if (!path || !path->CStr() || size < 0)
        return nullptr;
    const int64_t wanted = size == 0 ? 0x100000 : size;
    file = CreateFileA(path->CStr(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, securityAttributes,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failure from here on leaves the handles opened so far in the members; the next Unmap
    // closes them.
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    LARGE_INTEGER fileSize{};
    if (!GetFileSizeEx(file, &fileSize) || fileSize.QuadPart <= 0)
        return nullptr;
    // A read-only mapping cannot be larger than its file, so asking for 4096 bytes of a 1000-byte
    // file maps 1000.
    const int64_t length = wanted < fileSize.QuadPart ? wanted : fileSize.QuadPart;
    mapping = CreateFileMappingA(file, securityAttributes, PAGE_READONLY, 0, static_cast<DWORD>(length), nullptr);
    if (!mapping)
        return nullptr;
    view = MapViewOfFile(mapping, FILE_MAP_COPY, 0, 0, static_cast<SIZE_T>(length));
    if (view)
        mappedSize = static_cast<int32_t>(length);
    return view;
}

bool CMappedFile::Unmap()
{
    if (view)
        UnmapViewOfFile(view);
    view = nullptr;
    if (mapping)
        CloseHandle(mapping);
    mapping = nullptr;
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    return true;
}

void* CMappedFile::GetView()
{
    return view;
}

int32_t CMappedFile::GetMappedSize()
{
    return mappedSize;
}
