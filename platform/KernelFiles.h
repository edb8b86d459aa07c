// Files, directory enumeration, directories, temporary folder and memory-mapped files.
// Paths are native; share modes are accepted and not enforced (POSIX has none).
#pragma once

#include "platform/KernelSync.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_EXECUTE = 0x20000000;
constexpr DWORD GENERIC_ALL = 0x10000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
// A symbolic link (its other attributes, size and times are those of its target).
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
// A new file readable and writable by its owner only (mode 0600), for files that hold
// secrets; Windows' value of FILE_ATTRIBUTE_ENCRYPTED, its nearest meaning.
constexpr DWORD FILE_ATTRIBUTE_OWNER_ONLY = 0x4000;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

struct OVERLAPPED;  // never used: all file I/O is synchronous

// Opens or creates a file. CREATE_NEW on an existing file fails with ERROR_FILE_EXISTS; with
// OPEN_ALWAYS and CREATE_ALWAYS an existing file sets ERROR_ALREADY_EXISTS. A folder cannot be
// opened. Returns INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD bytesRead, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD bytesWritten, OVERLAPPED* overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD method);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
// What identifies an open file: two handles name the same file (through links too) when the
// volume serial number and both halves of the file index agree (device and inode).
struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite);

// Attributes: DIRECTORY for folders; READONLY when the owner may not write; HIDDEN for names
// that begin with '.'; NORMAL when none applies.
DWORD GetFileAttributesA(LPCSTR path);
enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 };
struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};
BOOL GetFileAttributesExA(LPCSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID information);

// Directory enumeration. The pattern is a folder, '/', and a name that may hold '*' and '?'
// ("*.*" and "*" match every name, as on Windows); matching ignores ASCII case. The entries
// "." and ".." are not returned. A pattern without wildcards finds that one file or folder.
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
static_assert(sizeof(WIN32_FIND_DATAA) == 320, "find data keeps its Windows size");
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data);
BOOL FindClose(HANDLE search);

// A folder's entries as FindFirstFileA and FindNextFileA hand them out (the same entries, in
// the same order, with the same attributes and times), listed in one go without a handle: for
// a walk of many folders, which then takes no handle lock and copies no 320-byte record per
// entry. The names lie one after the other, each ended by a NUL, in one block.
struct FolderEntry {
    DWORD attributes;
    FILETIME creation, access, write;
    uint64_t size;
    uint32_t nameOffset;   // into FolderListing::names
    uint32_t nameLength;
};
struct FolderListing {
    std::vector<FolderEntry> entries;
    std::string names;
    const char* NameOf(const FolderEntry& entry) const { return names.data() + entry.nameOffset; }
};
// Lists the entries of `folder` whose names match `namePattern` (the part of a FindFirstFileA
// pattern after its last '/', with wildcards) into `listing`, which is emptied first and keeps
// its memory. FALSE with the last error as FindFirstFileA sets it (an empty result is
// ERROR_FILE_NOT_FOUND).
BOOL ListFolderA(LPCSTR folder, LPCSTR namePattern, FolderListing& listing);

// Folders and files by name. CreateDirectoryA of an existing folder fails with
// ERROR_ALREADY_EXISTS. MoveFileA does not replace an existing target (ERROR_ALREADY_EXISTS).
// CopyFileA copies the bytes and the modification time, into a temporary file beside the
// target that is renamed over it when complete.
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES attributes);
BOOL RemoveDirectoryA(LPCSTR path);
BOOL DeleteFileA(LPCSTR path);
BOOL MoveFileA(LPCSTR from, LPCSTR to);
BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists);
// With MOVEFILE_REPLACE_EXISTING an existing target is replaced in one step (rename), so a
// reader sees either the old or the new file, never a mixture.
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
// The temporary folder ($TMPDIR or /tmp) ending in '/'; the result is its length (the size
// needed, terminator included, when the buffer is too small); 0 on failure.
DWORD GetTempPathA(DWORD size, LPSTR buffer);
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);

// Memory-mapped files. PAGE_READWRITE with a size beyond the end of the file extends the file
// to that size, as on Windows; PAGE_READONLY never grows a file (a size beyond its end fails).
// A size of 0 maps the whole file.
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD PAGE_WRITECOPY = 0x08;
constexpr DWORD FILE_MAP_COPY = 0x0001;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;
HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD sizeHigh,
                          DWORD sizeLow, LPCSTR name);
// Maps `bytes` from the offset (0: to the end of the mapping). FILE_MAP_COPY gives a private
// view whose changes never reach the file.
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID view);
BOOL FlushViewOfFile(LPCVOID view, SIZE_T bytes);
