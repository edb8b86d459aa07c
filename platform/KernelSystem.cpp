// Drives, user and computer names, memory and processor information, the version record,
// run-time libraries and the program's own file.
#include "platform/KernelInternal.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <malloc.h>
#include <limits.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace platform::kernel;

namespace {

// Copies a text into a caller's buffer of `size` characters; false (and nothing copied) when
// it does not fit with its terminator.
bool CopyOut(const std::string& text, LPSTR buffer, DWORD size)
{
    // The `<=` keeps room for the terminator: a text of 5 characters needs a size of at least 6. A
    // null buffer gives the same false as one that is too small, which lets callers answer a size
    // query on the same path.
    if (!buffer || size <= text.size())
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// One row of the mount table with its escapes already undone, so device and point can be passed
// straight to system calls.
struct Mount {
    std::string device;
    std::string point;  // without a trailing '/', except for the root
    std::string type;
};

std::string UnescapeMountField(const std::string& field)
{
    // The mount table writes blanks, tabs, newlines and backslashes as \ooo.
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash and the first must be a digit, otherwise the
        // backslash is copied as it is. For "My\040Disk" the backslash is at 2, "040" read as
        // octal is 32 (a blank), and i moves to 5 so that the loop goes on at the 'D'.
        if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[i + 1]))) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Compares whole type names, so "fuse.portal" is dropped while "fuse.sshfs" stays a drive.
// Drives() does not ask this for the root, which may be of a listed type.
bool IsPseudoFileSystem(const std::string& type)
{
    static const char* const pseudo[] = {
        "proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs", "debugfs", "tracefs", "pstore",
        "bpf", "mqueue", "hugetlbfs", "autofs", "configfs", "fusectl", "binfmt_misc", "nsfs", "efivarfs",
        "rpc_pipefs", "squashfs", "tmpfs", "ramfs", "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal"};
    for (const char* name : pseudo)
        if (type == name)
            return true;
    return false;
}

bool IsSystemPlace(const std::string& point)
{
    static const char* const places[] = {"/proc", "/sys", "/dev", "/run", "/snap", "/boot", "/var/lib/docker", "/etc"};
    // Must come before the loop: "/run" is in the list and would otherwise hide the media mounted
    // below /run/media.
    if (point.rfind("/run/media/", 0) == 0)
        return false;
    for (const char* place : places) {
        const size_t n = std::strlen(place);
        // Matches whole path parts only: "/dev" covers "/dev" and "/dev/shm" but not "/devices".
        // When the prefix matches and the lengths differ, the point is longer, so point[n] exists.
        if (point.compare(0, n, place) == 0 && (point.size() == n || point[n] == '/'))
            return true;
    }
    return false;
}

// The drives: the root file system first (C:), then the other real mounted folders in
// mount-table order (D:, E:, ...), at most up to Z:. A mount point mounted twice counts once
// (the last mount wins, as it hides the earlier one).
std::vector<Mount> Drives()
{
    std::vector<Mount> mounts;
    std::ifstream table("/proc/self/mounts");
    std::string line;
    // Stands in when the table cannot be read or has no row for "/", so the result always has a
    // first entry and C: always exists.
    Mount root{"", "/", ""};
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        Mount mount;
        fields >> mount.device >> mount.point >> mount.type;
        mount.device = UnescapeMountField(mount.device);
        mount.point = UnescapeMountField(mount.point);
        // Handled before the filters, so the root counts whatever its type is. A later row for "/"
        // overwrites an earlier one.
        if (mount.point == "/") {
            root = mount;
            continue;
        }
        if (IsPseudoFileSystem(mount.type) || IsSystemPlace(mount.point))
            continue;
        struct stat st{};
        if (::stat(mount.point.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;  // a file bind-mounted over another (containers do this)
        bool replaced = false;
        // The newer mount takes over the slot of the older one instead of going to the end, so the
        // drives after it keep their letters.
        for (Mount& known : mounts)
            if (known.point == mount.point) {
                known = mount;
                replaced = true;
            }
        if (!replaced)
            mounts.push_back(mount);
    }
    std::vector<Mount> drives;
    drives.push_back(root);
    for (const Mount& mount : mounts) {
        if (drives.size() >= 24)  // C: to Z:
            break;
        drives.push_back(mount);
    }
    return drives;
}

// Finds the drive of a root text: a drive letter ("D:", "D:\", "D:/") or a path inside a mount
// (the longest mount point that contains it).
bool FindDrive(LPCSTR root, Mount& drive)
{
    if (!root || !*root)
        return false;
    // The table is read anew on each call, so a letter is only a position in the current list:
    // mounting or unmounting something can make the same letter mean another drive.
    const std::vector<Mount> drives = Drives();
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
    // Each test guards the next one, so nothing is read beyond the terminator of a short text.
    // Only a bare root passes; "D:\folder" falls through and fails below because it does not start
    // with '/'.
    if (letter >= 'C' && letter <= 'Z' && root[1] == ':' &&
        (root[2] == 0 || ((root[2] == '\\' || root[2] == '/') && root[3] == 0))) {
        // C: is 0, so "e:" gives index 2, the third drive.
        const size_t index = static_cast<size_t>(letter - 'C');
        if (index >= drives.size())
            return false;
        drive = drives[index];
        return true;
    }
    if (root[0] != '/')
        return false;
    std::string path = root;
    size_t best = 0;
    bool found = false;
    for (const Mount& mount : drives) {
        const std::string& point = mount.point;
        // The character after the prefix must end a path part: "/mnt/data" does not contain
        // "/mnt/database", as path[9] is 'b'. The root needs its own case because its point
        // already ends in the '/' that this test looks for.
        const bool inside = point == "/" || (path.compare(0, point.size(), point) == 0 &&
                                             (path.size() == point.size() || path[point.size()] == '/'));
        if (inside && point.size() >= best) {
            best = point.size();
            drive = mount;
            found = true;
        }
    }
    return found;
}

// A file that is missing or cannot be read gives an empty text, which callers treat like any other
// value that does not match.
std::string ReadFirstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

bool IsRemovableDevice(const std::string& device)
{
    if (device.rfind("/dev/", 0) != 0)
        return false;
    char resolved[PATH_MAX];
    // Follows links such as those under /dev/disk to the real node, since /sys/class/block is
    // searched by the kernel's own device name.
    if (!::realpath(device.c_str(), resolved))
        return false;
    std::string name = std::string(resolved).substr(5);  // sdb1, mmcblk0p1, ...
    // The partition's disk: /sys/class/block/<partition>/.. is the disk's folder.
    std::string disk = name;
    struct stat st{};
    // Only partitions have this file in sysfs. For a whole disk the name is already the one that
    // /sys/block uses.
    if (::stat(("/sys/class/block/" + name + "/partition").c_str(), &st) == 0) {
        char link[PATH_MAX];
        // The entry in /sys/class/block is a link, and realpath follows it before it applies "..".
        // For sdb1 the result therefore ends in "/block/sdb", and the last part, "sdb", is the
        // disk.
        if (::realpath(("/sys/class/block/" + name + "/..").c_str(), link)) {
            const std::string parent = link;
            disk = parent.substr(parent.rfind('/') + 1);
        }
    }
    return ReadFirstLine("/sys/block/" + disk + "/removable") == "1";
}

// Finds the label backwards: each link in the label folder is resolved and compared with the
// resolved device. Without a match the last part of the mount point serves, so "/media/user/CARD"
// gives "CARD"; the root gives an empty name.
std::string VolumeLabel(const Mount& mount)
{
    // /dev/disk/by-label/<label> links to the device.
    char device[PATH_MAX];
    if (::realpath(mount.device.c_str(), device)) {
        if (DIR* labels = ::opendir("/dev/disk/by-label")) {
            std::string label;
            while (dirent* entry = ::readdir(labels)) {
                if (entry->d_name[0] == '.')
                    continue;
                char target[PATH_MAX];
                const std::string link = std::string("/dev/disk/by-label/") + entry->d_name;
                if (::realpath(link.c_str(), target) && std::strcmp(target, device) == 0) {
                    // Octal escapes are undone here. A \x20 passes through unchanged because 'x'
                    // is not a digit, and is left for the loop below.
                    label = UnescapeMountField(entry->d_name);
                    break;
                }
            }
            ::closedir(labels);
            if (!label.empty()) {
                // udev writes characters such as blanks as \x20.
                std::string out;
                for (size_t i = 0; i < label.size(); ++i) {
                    // For "MY\x20CARD" the backslash is at 2, the two digits at 4 and 5 are
                    // hexadecimal 20 (a blank), and i moves to 5, the last digit.
                    if (label[i] == '\\' && i + 3 < label.size() && label[i + 1] == 'x') {
                        out += static_cast<char>(std::stoi(label.substr(i + 2, 2), nullptr, 16));
                        i += 3;
                    } else {
                        out += label[i];
                    }
                }
                return out;
            }
        }
    }
    if (mount.point == "/")
        return "";
    return mount.point.substr(mount.point.rfind('/') + 1);
}

}  // namespace

// ---- drives ------------------------------------------------------------------------------

DWORD GetLogicalDrives()
{
    const size_t count = Drives().size();
    DWORD mask = 0;
    // Bit 0 stands for A:, so C: is bit 2. Three drives give 4 + 8 + 16 = 28. Drives() stops at 24
    // entries, so the highest bit is 25 (Z:) and the shift stays inside a DWORD.
    for (size_t i = 0; i < count; ++i)
        mask |= DWORD(1) << (2 + i);
    return mask;
}

UINT GetDriveTypeA(LPCSTR root)
{
    Mount drive;
    // A null or empty root ends here too; it does not stand for the current drive.
    if (!FindDrive(root, drive))
        return DRIVE_NO_ROOT_DIR;
    const std::string& type = drive.type;
    if (type == "iso9660" || type == "udf")
        return DRIVE_CDROM;
    if (type == "nfs" || type == "nfs4" || type == "cifs" || type == "smb3" || type == "smbfs" || type == "9p" ||
        type == "fuse.sshfs" || type == "sshfs" || type == "afs" || type == "ceph" || type == "glusterfs")
        return DRIVE_REMOTE;
    // Reached only by the root: Drives() filters these two types out at every other mount point.
    if (type == "tmpfs" || type == "ramfs")
        return DRIVE_RAMDISK;
    // The mount place counts as well as the kernel's flag, because many external USB disks report
    // themselves as not removable. The file system type was tested first, so a disc or network
    // share under /media keeps its own kind.
    if (IsRemovableDevice(drive.device) || drive.point.rfind("/media/", 0) == 0 ||
        drive.point.rfind("/run/media/", 0) == 0)
        return DRIVE_REMOVABLE;
    return DRIVE_FIXED;
}

BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, LPDWORD serialNumber,
                           LPDWORD maxComponentLength, LPDWORD fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize)
{
    Mount drive;
    if (!FindDrive(root, drive)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    struct statvfs fs{};
    if (::statvfs(drive.point.c_str(), &fs) != 0) {
        SetLastError(ERROR_NOT_READY);
        return FALSE;
    }
    // A null pointer or a size of 0 means the caller does not want this text. The outputs are
    // filled in order, so a failure at the file-system name below leaves the volume name already
    // written and the numbers untouched.
    if (volumeName && volumeNameSize > 0 && !CopyOut(VolumeLabel(drive), volumeName, volumeNameSize)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (fileSystemName && fileSystemNameSize > 0 && !CopyOut(drive.type, fileSystemName, fileSystemNameSize)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Folds a 64-bit id into 32 bits so that both halves count: 0x0000000200000005 gives 5 ^ 2 =
    // 7.
    if (serialNumber)
        *serialNumber = static_cast<DWORD>(fs.f_fsid ^ (uint64_t(fs.f_fsid) >> 32));
    if (maxComponentLength)
        *maxComponentLength = static_cast<DWORD>(fs.f_namemax);
    if (fileSystemFlags)
        *fileSystemFlags = 0x3;  // case-sensitive search, case-preserved names
    return TRUE;
}

BOOL GetDiskFreeSpaceExA(LPCSTR path, ULARGE_INTEGER* freeBytesForCaller, ULARGE_INTEGER* totalBytes,
                         ULARGE_INTEGER* totalFreeBytes)
{
    Mount drive;
    std::string folder;
    // A POSIX path goes to statvfs unchanged, which finds the file system itself. This also serves
    // paths on mounts that Drives() leaves out.
    if (path && path[0] == '/')
        folder = path;
    else if (FindDrive(path, drive))
        folder = drive.point;
    else {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    struct statvfs fs{};
    if (::statvfs(folder.c_str(), &fs) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    // f_bavail is what an unprivileged user may still fill, while f_bfree below also counts the
    // blocks reserved for root. Both are in units of f_frsize, and the cast makes the product 64
    // bits wide everywhere.
    if (freeBytesForCaller)
        freeBytesForCaller->QuadPart = ULONGLONG(fs.f_bavail) * fs.f_frsize;
    if (totalBytes)
        totalBytes->QuadPart = ULONGLONG(fs.f_blocks) * fs.f_frsize;
    if (totalFreeBytes)
        totalFreeBytes->QuadPart = ULONGLONG(fs.f_bfree) * fs.f_frsize;
    return TRUE;
}

DWORD GetDriveMountPointA(LPCSTR root, LPSTR buffer, DWORD size)
{
    Mount drive;
    if (!FindDrive(root, drive)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    std::string point = drive.point;
    // The point is not empty here: the root is "/" and Drives() drops any other point that stat
    // does not accept, so back() has a character to read.
    if (point.back() != '/')
        point += '/';
    if (!CopyOut(point, buffer, size)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return static_cast<DWORD>(point.size());
}

// ---- user, computer, memory, processors, version -----------------------------------------

BOOL GetUserNameA(LPSTR buffer, LPDWORD size)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string name;
    // getpwuid_r puts the texts that `entry` points to in this buffer, so it must live until the
    // name has been copied.
    std::vector<char> work(16384);
    passwd entry{};
    passwd* found = nullptr;
    // Looks up the effective user, the same id IsUserAnAdmin tests. USER is only asked when the
    // user database has no entry.
    if (::getpwuid_r(::geteuid(), &entry, work.data(), work.size(), &found) == 0 && found)
        name = found->pw_name;
    else if (const char* user = std::getenv("USER"))
        name = user;
    if (!CopyOut(name, buffer, *size)) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    *size = static_cast<DWORD>(name.size() + 1);  // GetUserNameA counts the terminator
    return TRUE;
}

BOOL GetComputerNameA(LPSTR buffer, LPDWORD size)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Zero-filled, with the last byte kept out of the call: the name ends in a terminator even if
    // gethostname cuts it without writing one.
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof(host) - 1) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    const std::string name = host;
    if (!CopyOut(name, buffer, *size)) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    *size = static_cast<DWORD>(name.size());  // GetComputerNameA does not count it
    return TRUE;
}

BOOL IsUserAnAdmin()
{
    return ::geteuid() == 0;
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status)
{
    if (!status) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ULONGLONG total = 0, available = 0, swapTotal = 0, swapFree = 0;
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    ULONGLONG value = 0;
    std::string unit;
    // Each row is a key, a number and mostly " kB"; the getline eats the rest of the row so that
    // the next read starts at a key. The rows used below are in kB, hence the 1024.
    while (meminfo >> key >> value) {
        std::getline(meminfo, unit);
        value *= 1024;
        if (key == "MemTotal:")
            total = value;
        else if (key == "MemAvailable:")
            available = value;
        else if (key == "SwapTotal:")
            swapTotal = value;
        else if (key == "SwapFree:")
            swapFree = value;
    }
    // Covers an unreadable /proc/meminfo and also keeps the division below from dividing by zero.
    if (total == 0) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    // With 12 GB available of 16 GB this is 100 - 75 = 25. The division rounds down, so the load
    // rounds up.
    status->dwMemoryLoad = static_cast<DWORD>(100 - (available * 100) / total);
    status->ullTotalPhys = total;
    status->ullAvailPhys = available;
    // The page-file figures follow the Windows meaning, physical memory plus swap, not swap alone.
    status->ullTotalPageFile = total + swapTotal;
    status->ullAvailPageFile = available + swapFree;
    // A fixed 128 TB, not a measurement; the available figure repeats it, so it does not shrink as
    // the process maps memory. GetSystemInfo uses the same bound for its highest address.
    status->ullTotalVirtual = ULONGLONG(1) << 47;
    status->ullAvailVirtual = status->ullTotalVirtual;
    status->ullAvailExtendedVirtual = 0;
    return TRUE;
}

void GetSystemInfo(SYSTEM_INFO* info)
{
    if (!info)
        return;
    // Fields that are not set below, such as the processor level and revision, rely on this zero.
    std::memset(info, 0, sizeof(*info));
#if defined(__x86_64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    info->dwProcessorType = 8664;
#elif defined(__aarch64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#elif defined(__i386__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    info->dwProcessorType = 586;
#else
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
    info->dwPageSize = static_cast<DWORD>(::sysconf(_SC_PAGESIZE));
    // One page, not the 64 KB usual on Windows, so callers must use this field and not assume that
    // value.
    info->dwAllocationGranularity = info->dwPageSize;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x10000));
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>((uintptr_t(1) << 47) - 1);
    DWORD_PTR processMask = 0, systemMask = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask);
    info->dwActiveProcessorMask = processMask;
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure; the count is at least 1, so callers can divide work by it. It
    // comes from the processors online, not from the mask above, and the two can differ.
    info->dwNumberOfProcessors = static_cast<DWORD>(online > 0 ? online : 1);
}

BOOL GetVersionExA(OSVERSIONINFOA* info)
{
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Saved first because the memset wipes the whole record, including the size the caller filled
    // in.
    const DWORD size = info->dwOSVersionInfoSize;
    std::memset(info, 0, sizeof(*info));
    info->dwOSVersionInfoSize = size;
    info->dwMajorVersion = 10;
    info->dwMinorVersion = 0;
    info->dwBuildNumber = 0;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    return TRUE;
}

// ---- run-time libraries ------------------------------------------------------------------

HMODULE LoadLibraryA(LPCSTR fileName)
{
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // RTLD_NOW makes a library with unresolved functions fail here and not at a later call;
    // RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards. Each success holds
    // one reference, which FreeLibrary gives back.
    void* library = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return static_cast<HMODULE>(library);
}

// The handle holds no reference, so it is good only while something else keeps the library loaded,
// and it must not be passed to FreeLibrary.
HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    // dlopen with RTLD_NOLOAD finds an already loaded library without loading it; the extra
    // reference it takes is dropped at once, as GetModuleHandleA takes none.
    void* library = ::dlopen(moduleName, RTLD_NOW | RTLD_NOLOAD);
    if (!library) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    ::dlclose(library);
    return static_cast<HMODULE>(library);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    // A name value below 0x10000 is a number, not an address; it must be turned away before dlsym
    // would read it as text.
    if (!module || !procName || IS_INTRESOURCE(procName)) {  // no ordinals on POSIX
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* symbol = ::dlsym(module, procName);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module)
{
    // Drops one reference; the library can stay loaded while others remain.
    if (!module || ::dlclose(module) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size)
{
    std::string path;
    // dlopen gives the same handle for the same loaded object, so comparing handles recognises the
    // program itself.
    if (!module || module == GetModuleHandleA(nullptr)) {
        char exe[PATH_MAX];
        // readlink writes no terminator, so the path is built from the returned length.
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        if (n <= 0) {
            SetLastErrorFromErrno(errno);
            return 0;
        }
        path.assign(exe, static_cast<size_t>(n));
    } else {
        char origin[PATH_MAX] = {};
        // Gives the library's folder, which is the fallback when the link map has no name; a
        // failure here ends the call before the map is asked for.
        if (::dlinfo(module, RTLD_DI_ORIGIN, origin) != 0) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        link_map* map = nullptr;
        ::dlinfo(module, RTLD_DI_LINKMAP, &map);
        const std::string name = map && map->l_name ? map->l_name : "";
        path = name.empty() ? origin : name;
    }
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // With "/opt/app" (8 characters) and size 5, "/opt" and a terminator are written and 5 is
    // returned. A path that fits returns less than size, so a result equal to size tells the
    // caller it was cut.
    if (path.size() >= size) {
        std::memcpy(buffer, path.c_str(), size - 1);
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

void platform::KeepFreedMemoryForReuse()
{
    static std::once_flag once;
    // Setting either value also switches off glibc's own adjustment of these thresholds. 32 MB is
    // the largest mapping threshold glibc accepts on 64-bit systems; a larger number would be
    // refused and leave the old one in force.
    std::call_once(once, [] {
        ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        ::mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    });
}

void platform::PutHeapGrowthOnHugePages()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Also needed for the probe: at glibc's default threshold of 128 KB, a block of 1 MB would
        // get a mapping of its own and the heap would not grow. The callee has its own once flag,
        // so the nested call does not block.
        KeepFreedMemoryForReuse();   // the room must not be trimmed off again
        // One growth of the heap by the whole room (the top pad is what the heap grows by beyond
        // a request), given back to the heap's top at once: address room, nothing written yet.
        constexpr int kDefaultTopPad = 128 * 1024;
        ::mallopt(M_TOP_PAD, int(kHeapRoomOnHugePages));
        // The volatile pointer keeps the compiler from dropping the malloc and free as a pair
        // without effect. The request grows the heap by about 1 + 64 MB, and after the free this
        // stays at the top because it is below the 256 MB trim threshold.
        void* volatile probe = std::malloc(size_t(1) << 20);
        std::free(probe);
        ::mallopt(M_TOP_PAD, kDefaultTopPad);
        // The heap's mapping as it now stands, room included, takes the advice; a later growth
        // beyond it is a mapping of its own, with ordinary pages.
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line)) {
            // The kernel gives this name only to the main heap; the heaps of other threads are
            // unnamed mappings and get no advice.
            if (line.find("[heap]") == std::string::npos) continue;
            unsigned long from = 0, to = 0;
            // A row starts like "55d0c000-55d4c000 rw-p", both numbers hexadecimal and
            // page-aligned, as madvise requires. Its result is not checked: without huge pages the
            // heap works as before.
            if (std::sscanf(line.c_str(), "%lx-%lx", &from, &to) == 2 && to > from)
                ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
        }
    });
}
