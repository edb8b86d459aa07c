// Drives and volumes, the per-user registry, user and computer names, memory and processor
// information, run-time libraries, embedded resources and the program's own file.
#pragma once

#include "platform/KernelSync.h"

// Drives. A drive is a mounted file system: the root file system is C:, the other mounted
// file systems (not the kernel's pseudo file systems) follow as D:, E:, ... in mount-table
// order. Calls that take a root accept "C:\", "C:/", "C:" or any path inside a mount.
constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;
DWORD GetLogicalDrives();
UINT GetDriveTypeA(LPCSTR root);
// Volume name: the file system's label when it has one, else the mount point's last name;
// serial: the file system id; file-system name: the mount table's type ("ext4", "vfat").
BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, LPDWORD serialNumber,
                           LPDWORD maxComponentLength, LPDWORD fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize);
BOOL GetDiskFreeSpaceExA(LPCSTR path, ULARGE_INTEGER* freeBytesForCaller, ULARGE_INTEGER* totalBytes,
                         ULARGE_INTEGER* totalFreeBytes);
// Not a Windows call: the mount point of a drive root ("D:\" -> "/media/user/CARD/"), ending
// in '/'. Returns the length, 0 when there is no such drive.
DWORD GetDriveMountPointA(LPCSTR root, LPSTR buffer, DWORD size);

// The per-user registry. HKEY_CURRENT_USER is kept in $XDG_CONFIG_HOME/tovix/registry (by
// default ~/.config/tovix/registry), rewritten atomically (temporary file, then rename) with
// mode 0600 on every change. Key paths use '\' between levels and ignore ASCII case, like
// value names. Results are Windows error codes (ERROR_SUCCESS on success).
using LSTATUS = LONG;
using REGSAM = DWORD;
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001)))
constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_SET_VALUE = 0x0002;
constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD KEY_WRITE = 0x20006;
constexpr DWORD KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result);
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                        LPSECURITY_ATTRIBUTES attributes, HKEY* result, LPDWORD disposition);
// With a null data pointer only the size is given; a buffer too small gives ERROR_MORE_DATA
// and the size needed.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName);
LSTATUS RegCloseKey(HKEY key);

// User and computer names; size is in/out (characters with the terminator); a buffer too
// small fails with ERROR_INSUFFICIENT_BUFFER and the size needed.
BOOL GetUserNameA(LPSTR buffer, LPDWORD size);
BOOL GetComputerNameA(LPSTR buffer, LPDWORD size);
// Not a Windows kernel call but the shell's: true when the process runs with the rights of
// the system's administrator (effective user root).
BOOL IsUserAnAdmin();

struct MEMORYSTATUSEX {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    ULONGLONG ullTotalPhys;
    ULONGLONG ullAvailPhys;
    ULONGLONG ullTotalPageFile;
    ULONGLONG ullAvailPageFile;
    ULONGLONG ullTotalVirtual;
    ULONGLONG ullAvailVirtual;
    ULONGLONG ullAvailExtendedVirtual;
};
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);

constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;
struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
void GetSystemInfo(SYSTEM_INFO* info);

// The version record describes the running system as NT 10.0 (every check for "at least
// Windows XP" passes); szCSDVersion is empty.
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
BOOL GetVersionExA(OSVERSIONINFOA* info);

// Run-time libraries over dlopen. GetModuleHandleA(nullptr) is the program itself.
// A function pointer type that casts to any other without a warning (callers cast it to the
// export's real type).
using FARPROC = void (*)();
HMODULE LoadLibraryA(LPCSTR fileName);
HMODULE GetModuleHandleA(LPCSTR moduleName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
// The program's file (/proc/self/exe) for a null module; the result is the length, cut to
// the buffer (size when it had to be cut, ERROR_INSUFFICIENT_BUFFER).
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

// Resources embedded in the program (resources/README.md): by type and number. A type or
// name below 0x10000 is a number (MAKEINTRESOURCEA), otherwise a text compared ignoring case.
// The module argument is not consulted: all resources belong to the program.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)
#define RT_CURSOR MAKEINTRESOURCEA(1)
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCEA(12)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)
#define RT_HTML MAKEINTRESOURCEA(23)
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL resourceData);
DWORD SizeofResource(HMODULE module, HRSRC resource);
BOOL FreeResource(HGLOBAL resourceData);

namespace platform {

// Lets the process's heaps keep freed blocks (up to 32 MB each, and up to 256 MB free at a
// heap's top) for the next allocation instead of handing them back to the system. For jobs
// that free and allocate the same sizes on many threads: every return to the system flushes
// the address translations of all threads, and the memory is faulted in again at its next use.
// Process-wide; calls after the first do nothing.
void KeepFreedMemoryForReuse();

// The room the heap keeps on huge pages (PutHeapGrowthOnHugePages).
inline constexpr size_t kHeapRoomOnHugePages = size_t(64) << 20;

// Grows the process's main heap by kHeapRoomOnHugePages of address room at once and asks for
// huge pages (a hint) over all of it: what a start allocates fills that room, and page by page
// it took some 6,500 page faults, each of which costs as much as drawing a small window on a
// virtual machine. Memory is taken only where it is written, two megabytes at a time (4 KB
// pages where the system has no huge page free). Keeps freed memory for reuse as
// KeepFreedMemoryForReuse does. For the program's entry, before the start allocates; calls after
// the first do nothing.
void PutHeapGrowthOnHugePages();

}  // namespace platform
