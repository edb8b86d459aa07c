// Files, attributes, directory enumeration, folders, copies and memory-mapped files.
#include "platform/KernelInternal.h"
#include "platform/RegularFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform::kernel;

namespace {

// Owns one open descriptor. Calls take a shared pointer to it through FileFor, so the descriptor
// closes only when the last holder lets go, and a running read keeps it open even if its handle is
// closed meanwhile.
class FileObject final : public KernelObject {
public:
    int fd = -1;
    ~FileObject() override
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// What MapViewOfFile needs to make and check views. A view made by mmap outlives both this object
// and its descriptor, so the mapping handle may be closed while views are in use.
class MappingObject final : public KernelObject {
public:
    int fd = -1;  // a duplicate of the file's descriptor, so the file may be closed first
    // Bytes that views may cover, fixed at creation. CreateFileMappingA refuses zero, so a mapping
    // behind a handle covers at least one byte.
    uint64_t size = 0;
    // Set for PAGE_READWRITE alone. PAGE_WRITECOPY leaves it false, which limits such a mapping to
    // read-only and private copy views.
    bool writable = false;
    ~MappingObject() override
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A search works on a snapshot: FindFirstFileA collects the matches at once, so files created or
// deleted later do not change what FindNextFileA returns.
class FindObject final : public KernelObject {
public:
    FolderListing listing;
    // Index of the entry that the next FindNextFileA call hands out; it starts at 1 after
    // FindFirstFileA, which returns entry 0 itself.
    size_t next = 0;
};

// UnmapViewOfFile gets only a base address, while munmap also needs the length, so the length of
// each live view is remembered here.
struct ViewTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, size_t> lengths;  // mapping base -> mapped length
};

// The table is allocated once and not deleted, so views can still be unmapped while static objects
// are being destroyed at exit.
ViewTable& Views()
{
    static ViewTable* table = new ViewTable;
    return *table;
}

// The common form between struct stat and the Windows structures; InfoFromStat fills it and the
// callers copy it out field by field.
struct FileInfo {
    DWORD attributes = 0;
    FILETIME creation{}, access{}, write{};
    uint64_t size = 0;
};

// Drops trailing slashes before cutting at the last one: "/a/b/" gives "b", and "b" stays "b". The
// root "/" gives an empty string, as nothing follows its slash.
std::string BaseName(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// The name serves only to detect hidden files. Functions that start from an open handle have no
// name and pass an empty one, so they do not report the hidden attribute.
FileInfo InfoFromStat(const struct stat& st, std::string_view name)
{
    FileInfo info;
    if (S_ISDIR(st.st_mode))
        info.attributes |= FILE_ATTRIBUTE_DIRECTORY;
    // Judged by the owner's write bit alone, not by whether this process may write: mode 0444 is
    // read-only, 0644 is not.
    if (!(st.st_mode & S_IWUSR))
        info.attributes |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        info.attributes |= FILE_ATTRIBUTE_HIDDEN;
    // NORMAL is valid only on its own, so it is set last, when no other attribute applies. Code
    // that adds an attribute afterwards has to remove it, as ListFolderA does for links.
    if (info.attributes == 0)
        info.attributes = FILE_ATTRIBUTE_NORMAL;
    info.access = FileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    info.write = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    // The file system's birth time is not in struct stat; the earlier of the change and the
    // modification time stands in for the creation time.
    const bool changeFirst = st.st_ctim.tv_sec < st.st_mtim.tv_sec;
    info.creation = changeFirst ? FileTimeFromUnix(st.st_ctim.tv_sec, st.st_ctim.tv_nsec) : info.write;
    info.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    return info;
}

// Uses stat, which follows links: a link reports its target, and a dangling one fails. On failure
// the last error is set and info stays as it was; a null path counts as EINVAL.
bool StatPath(const char* path, FileInfo& info)
{
    struct stat st{};
    if (!path || ::stat(path, &st) != 0) {
        SetLastErrorFromErrno(path ? errno : EINVAL);
        return false;
    }
    info = InfoFromStat(st, BaseName(path));
    return true;
}

// Adds an entry to the listing; a name too long for the find data is left out.
void AddToListing(const FileInfo& info, const char* name, size_t length, FolderListing& listing)
{
    // The length leaves out the NUL, so a name of exactly MAX_PATH bytes would already need one
    // byte too many.
    if (length >= MAX_PATH)
        return;
    // The entry records where its name will start, so it must be added before the name is
    // appended. After a first name "a.txt" (5 bytes and its NUL), the second one starts at offset
    // 6.
    listing.entries.push_back({info.attributes, info.creation, info.access, info.write, info.size,
                               static_cast<uint32_t>(listing.names.size()), static_cast<uint32_t>(length)});
    listing.names.append(name, length + 1);   // with its NUL
}

void FillFindData(const FolderListing& listing, const FolderEntry& entry, WIN32_FIND_DATAA& data)
{
    // Clears the fields not set below, so that no old contents of the caller's structure look like
    // results.
    std::memset(&data, 0, sizeof(data));
    data.dwFileAttributes = entry.attributes;
    data.ftCreationTime = entry.creation;
    data.ftLastAccessTime = entry.access;
    data.ftLastWriteTime = entry.write;
    // The 64-bit size is split into halves: a file of 0x100000002 bytes gives 1 here and 2 in the
    // low half.
    data.nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(entry.size & 0xFFFFFFFFu);
    // The NUL is copied along. It fits because AddToListing took no name of MAX_PATH bytes or
    // more.
    std::memcpy(data.cFileName, listing.NameOf(entry), entry.nameLength + 1);
}

// Compares without regard to case. A leading dot gets no special treatment from fnmatch here, so
// "*" also finds hidden files.
bool MatchesPattern(const std::string& pattern, const char* name)
{
    // "*.*" has to be caught here, since fnmatch would insist on a dot and miss a name such as
    // "Makefile".
    if (pattern == "*" || pattern == "*.*")
        return true;
    // With "readme.*" the first test matches "readme.txt" and the second, run with "readme",
    // matches "README". The size check keeps ".*" from being cut down to an empty pattern.
    return ::fnmatch(pattern.c_str(), name, FNM_CASEFOLD) == 0 ||
           // "name.*" also matches a name without any extension on Windows
           (pattern.size() > 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
            ::fnmatch(pattern.substr(0, pattern.size() - 2).c_str(), name, FNM_CASEFOLD) == 0);
}

// Null when the handle does not stand for an open file. The callers then return without setting an
// error, so they rely on the lookup for it.
std::shared_ptr<FileObject> FileFor(HANDLE handle)
{
    return FindAs<FileObject>(handle);
}

}  // namespace

// ---- files -------------------------------------------------------------------------------

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flagsAndAttributes,
                   HANDLE)
{
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Only the generic rights are looked at, and execute counts as read. If none of them is set,
    // both values are false and the file is opened for reading.
    const bool read = access & (GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE);
    const bool write = access & (GENERIC_WRITE | GENERIC_ALL);
    // Close-on-exec keeps the descriptor out of programs that this process starts.
    int flags = O_CLOEXEC;
    flags |= (read && write) ? O_RDWR : (write ? O_WRONLY : O_RDONLY);
    struct stat st{};
    // Has to be found out before opening: afterwards a file just created could not be told from
    // one that was there, and the last error at the end depends on it.
    const bool exists = ::stat(path, &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // The disposition becomes open flags. O_EXCL makes CREATE_NEW fail with EEXIST on an existing
    // file; OPEN_EXISTING adds nothing, so a missing file fails with ENOENT.
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // CREATE_ALWAYS and TRUNCATE_EXISTING need write access: POSIX leaves the effect of O_TRUNC on
    // a read-only open undefined.
    if ((flags & O_TRUNC) && !write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const bool ownerOnly = flagsAndAttributes & FILE_ATTRIBUTE_OWNER_ONLY;
    const int fd = platform::OpenRegularFile(path, flags, ownerOnly ? 0600 : 0666);
    if (fd < 0) {
        const int error = errno;
        // With a disposition that may create the file, ENOENT points at the folder part of the
        // path rather than the file, so it becomes "path not found". For the two that need an
        // existing file, the general translation applies.
        SetLastError(error == EEXIST ? ERROR_FILE_EXISTS
                                     : (error == ENOENT && disposition != OPEN_EXISTING && disposition != TRUNCATE_EXISTING
                                            ? ERROR_PATH_NOT_FOUND
                                            : ErrorFromErrno(error)));
        return INVALID_HANDLE_VALUE;
    }
    if (ownerOnly)
        ::fchmod(fd, 0600);  // also an existing file that is opened or replaced
    auto object = std::make_shared<FileObject>();
    object->fd = fd;
    // The last error matters on success too: a caller using CREATE_ALWAYS or OPEN_ALWAYS learns
    // from it whether the file existed, although the handle is valid either way.
    SetLastError(exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                        : ERROR_SUCCESS);
    return AddHandle(object);
}

namespace {

// Moves `count` bytes with `step` (read or write), going on after interruptions; a read that
// meets the end of the file stops early and still succeeds, as on Windows.
template <typename Buffer, typename Step>
BOOL TransferAll(HANDLE file, Buffer buffer, DWORD count, LPDWORD done, Step step)
{
    // Cleared before the checks, so a call that fails early reports zero bytes instead of leaving
    // the caller's old value.
    if (done)
        *done = 0;
    auto object = FileFor(file);
    if (!object)
        return FALSE;
    // A null buffer is accepted when the count is zero, as nothing is then moved.
    if (count > 0 && !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD total = 0;
    BOOL ok = TRUE;
    // One system call may move less than asked, so the loop goes on from where it stopped. For 100
    // bytes, steps of 60 and 40 complete it; 60 followed by 0 ends with a total of 60 and TRUE.
    while (total < count) {
        const ssize_t n = step(object->fd, buffer + total, count - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            SetLastErrorFromErrno(errno);
            ok = FALSE;
            break;
        }
        if (n == 0)
            break;
        total += static_cast<DWORD>(n);
    }
    // Also filled in on failure: if 4096 bytes went through before an error, the caller gets FALSE
    // together with 4096.
    if (done)
        *done = total;
    return ok;
}

}  // namespace

// The transfer starts at the descriptor's current position and moves it on, so consecutive calls
// continue one another. End of file shows as TRUE with fewer bytes than asked, possibly zero.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD bytesRead, OVERLAPPED*)
{
    return TransferAll(file, static_cast<char*>(buffer), count, bytesRead,
                       [](int fd, char* at, size_t n) { return ::read(fd, at, n); });
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD bytesWritten, OVERLAPPED*)
{
    return TransferAll(file, static_cast<const char*>(buffer), count, bytesWritten,
                       [](int fd, const char* at, size_t n) { return ::write(fd, at, n); });
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD method)
{
    auto object = FileFor(file);
    if (!object)
        return FALSE;
    // A method beyond FILE_END also becomes SEEK_END here, but the next check turns it away before
    // the seek.
    const int whence = method == FILE_BEGIN ? SEEK_SET : (method == FILE_CURRENT ? SEEK_CUR : SEEK_END);
    if (method > FILE_END) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const off_t position = ::lseek(object->fd, static_cast<off_t>(distance.QuadPart), whence);
    if (position < 0) {
        // EINVAL from lseek here means a resulting position before the start of the file. Moving
        // past the end is allowed and does not change the file's size.
        SetLastError(errno == EINVAL ? ERROR_INVALID_PARAMETER : ErrorFromErrno(errno));
        return FALSE;
    }
    if (newPosition)
        newPosition->QuadPart = position;
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method)
{
    LARGE_INTEGER move{};
    // With a high half, the low half is taken as unsigned so that its sign does not overwrite the
    // high bits: high 1 and low -1 give 0x1FFFFFFFF. Without one, the distance keeps its sign, so
    // -1 moves one byte back.
    move.QuadPart = distanceHigh ? (LONGLONG(*distanceHigh) << 32) | DWORD(distance) : LONGLONG(distance);
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(file, move, &position, method))
        return INVALID_SET_FILE_POINTER;
    if (distanceHigh)
        *distanceHigh = position.u.HighPart;
    SetLastError(ERROR_SUCCESS);  // lets callers tell a position of 0xFFFFFFFF from a failure
    return position.u.LowPart;
}

namespace {
// The status of an open file; false (last error set) for an unknown handle or a failed call.
bool StatHandle(HANDLE file, struct stat& st)
{
    auto object = FileFor(file);
    if (!object)
        return false;
    if (::fstat(object->fd, &st) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}
}  // namespace

// The volume number and the two index halves come from the device and inode, so two handles to one
// file, even through different hard links, give equal values.
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information)
{
    struct stat st{};
    if (!information || !StatHandle(file, st))
        return FALSE;
    const FileInfo info = InfoFromStat(st, std::string());
    *information = BY_HANDLE_FILE_INFORMATION{};
    information->dwFileAttributes = info.attributes;
    information->ftCreationTime = info.creation;
    information->ftLastAccessTime = info.access;
    information->ftLastWriteTime = info.write;
    // The device number folded into 32 bits: the index halves carry the full inode.
    const uint64_t device = static_cast<uint64_t>(st.st_dev);
    // Mixes the upper half into the lower instead of dropping it: device 0x100000002 becomes 2 xor
    // 1, which is 3.
    information->dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
    information->nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
    information->nFileSizeLow = static_cast<DWORD>(info.size);
    information->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
    const uint64_t inode = static_cast<uint64_t>(st.st_ino);
    information->nFileIndexHigh = static_cast<DWORD>(inode >> 32);
    information->nFileIndexLow = static_cast<DWORD>(inode);
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size)
{
    struct stat st{};
    if (!size || !StatHandle(file, st))
        return FALSE;
    size->QuadPart = st.st_size;
    return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size))
        return INVALID_FILE_SIZE;
    if (sizeHigh)
        *sizeHigh = static_cast<DWORD>(size.u.HighPart);
    // A file of 0xFFFFFFFF bytes has a low half equal to INVALID_FILE_SIZE; the cleared error lets
    // the caller tell it from a failure.
    SetLastError(ERROR_SUCCESS);
    return size.u.LowPart;
}

// Cuts or extends the file at its current position, so the caller seeks first. A position beyond
// the end extends the file with zeros.
BOOL SetEndOfFile(HANDLE file)
{
    auto object = FileFor(file);
    if (!object)
        return FALSE;
    // A seek by zero only reads the position, and ftruncate leaves it where it is.
    const off_t position = ::lseek(object->fd, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(object->fd, position) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file)
{
    auto object = FileFor(file);
    if (!object)
        return FALSE;
    if (::fsync(object->fd) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite)
{
    auto object = FileFor(file);
    if (!object)
        return FALSE;
    struct stat st{};
    if (::fstat(object->fd, &st) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    const FileInfo info = InfoFromStat(st, std::string());
    if (creation)
        *creation = info.creation;
    if (lastAccess)
        *lastAccess = info.access;
    if (lastWrite)
        *lastWrite = info.write;
    return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite)
{
    auto object = FileFor(file);
    if (!object)
        return FALSE;
    // Turns a FILETIME into the seconds and nanoseconds that futimens takes. A null time becomes
    // UTIME_OMIT, which leaves that timestamp of the file untouched.
    auto toTimespec = [](const FILETIME* time) {
        timespec spec{};
        if (!time) {
            spec.tv_nsec = UTIME_OMIT;
            return spec;
        }
        // A FILETIME counts steps of 100 nanoseconds from 1601. Taking off the offset gives steps
        // from 1970, negative for earlier times, hence the signed type.
        const int64_t ticks = int64_t(QuadFromFileTime(*time)) - kFileTimeEpochOffset;
        spec.tv_sec = static_cast<time_t>(ticks / 10000000);
        spec.tv_nsec = static_cast<long>((ticks % 10000000) * 100);
        // Division rounds toward zero, so a time before 1970 can leave negative nanoseconds, which
        // futimens rejects. One step before 1970 gives 0 s and -100 ns, turned here into -1 s and
        // 999999900 ns.
        if (spec.tv_nsec < 0) {
            spec.tv_nsec += 1000000000;
            spec.tv_sec -= 1;
        }
        return spec;
    };
    // The order is fixed by futimens: access time first, then modification time.
    const timespec times[2] = {toTimespec(lastAccess), toTimespec(lastWrite)};
    if (::futimens(object->fd, times) != 0) {  // the creation time cannot be set on POSIX
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR path)
{
    FileInfo info;
    if (!StatPath(path, info))
        return INVALID_FILE_ATTRIBUTES;
    return info.attributes;
}

BOOL GetFileAttributesExA(LPCSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID information)
{
    if (level != GetFileExInfoStandard || !information) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FileInfo info;
    if (!StatPath(path, info))
        return FALSE;
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
    data->dwFileAttributes = info.attributes;
    data->ftCreationTime = info.creation;
    data->ftLastAccessTime = info.access;
    data->ftLastWriteTime = info.write;
    data->nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(info.size & 0xFFFFFFFFu);
    return TRUE;
}

// ---- directory enumeration ---------------------------------------------------------------

BOOL ListFolderA(LPCSTR folder, LPCSTR namePattern, FolderListing& listing)
{
    // Emptied before the checks, so that a reused listing holds no older entries and an early
    // failure leaves it empty.
    listing.entries.clear();
    listing.names.clear();
    if (!folder || !*folder || !namePattern) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string name = namePattern;
    DIR* dir = ::opendir(folder);
    if (!dir) {
        // A missing folder is "path not found", which the caller can tell from "file not found",
        // set below when the folder exists but nothing matches.
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return FALSE;
    }
    // Lets fstatat look up entries by bare name without building full paths. The descriptor
    // belongs to dir, and closedir closes it.
    const int dirFd = ::dirfd(dir);
    while (dirent* item = ::readdir(dir)) {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
            continue;
        // Tested before any stat, so names that do not match cost no further system call.
        if (!MatchesPattern(name, item->d_name))
            continue;
        // One stat for an entry the directory says is no link (the walk of a large tree
        // is mostly these stats); a link, or an entry of unknown type, is looked at itself
        // first and then followed.
        struct stat st{};
        // Some file systems do not report entry types and give DT_UNKNOWN, so such an entry may
        // still be a link.
        const bool maybeLink = item->d_type == DT_LNK || item->d_type == DT_UNKNOWN;
        bool isLink = false;
        if (maybeLink) {
            if (::fstatat(dirFd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;  // vanished meanwhile
            isLink = S_ISLNK(st.st_mode);
        }
        // For a known non-link this is the only stat. For a link it replaces the link's own data
        // with the target's. An entry of unknown type that proved to be no link keeps the first
        // result.
        if ((isLink || !maybeLink) && ::fstatat(dirFd, item->d_name, &st, 0) != 0)
            continue;  // a dangling link or an entry that vanished meanwhile
        FileInfo info = InfoFromStat(st, item->d_name);
        // A link therefore shows its target's type, size and times, with the reparse bit as the
        // only sign that it is a link.
        if (isLink) {
            info.attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
            info.attributes &= ~FILE_ATTRIBUTE_NORMAL;
        }
        AddToListing(info, item->d_name, std::strlen(item->d_name), listing);
    }
    ::closedir(dir);
    if (listing.entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data)
{
    if (!pattern || !*pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string full = pattern;
    const auto slash = full.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : full.substr(0, slash));
    const std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
    auto search = std::make_shared<FindObject>();

    // Only * and ? in the last part start a folder search. Without them the path is looked up
    // directly, so brackets in a name such as "a[1].txt" are taken literally.
    if (name.find_first_of("*?") == std::string::npos) {
        // One named file or folder.
        FileInfo info;
        if (!StatPath(full.c_str(), info))
            return INVALID_HANDLE_VALUE;
        // Taken from the whole path because name is empty after a trailing slash: for "/tmp/" the
        // entry is called "tmp".
        const std::string base = BaseName(full);
        AddToListing(info, base.c_str(), base.size(), search->listing);
        // AddToListing silently skips a name that is too long, so this has to be checked before
        // entry 0 is used below.
        if (search->listing.entries.empty()) {
            SetLastError(ERROR_INVALID_NAME);
            return INVALID_HANDLE_VALUE;
        }
    } else if (!ListFolderA(folder.c_str(), name.c_str(), search->listing)) {
        return INVALID_HANDLE_VALUE;
    }
    FillFindData(search->listing, search->listing.entries[0], *data);
    search->next = 1;
    SetLastError(ERROR_SUCCESS);
    return AddHandle(search);
}

BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data)
{
    auto object = FindAs<FindObject>(search);
    if (!object || !data)
        return FALSE;
    if (object->next >= object->listing.entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    FillFindData(object->listing, object->listing.entries[object->next++], *data);
    return TRUE;
}

BOOL FindClose(HANDLE search)
{
    // Checks that the handle is a search before closing it, so that a file or mapping handle
    // passed by mistake stays open.
    if (!FindAs<FindObject>(search))
        return FALSE;
    return CloseHandle(search);
}

// ---- folders and files by name -----------------------------------------------------------

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES)
{
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // The process umask reduces the mode. Only the last folder of the path is made, so ENOENT
    // means that a parent is missing.
    if (::mkdir(path, 0777) != 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR path)
{
    if (!path || ::rmdir(path) != 0) {
        SetLastErrorFromErrno(path ? errno : EINVAL);
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR path)
{
    struct stat st{};
    // lstat looks at the link itself, so a link to a folder or a dangling link can be deleted; its
    // target is not touched.
    if (!path || ::lstat(path, &st) != 0) {
        SetLastErrorFromErrno(path ? errno : EINVAL);
        return FALSE;
    }
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(path) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileA(LPCSTR from, LPCSTR to)
{
    if (!from || !to) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // renameat2(RENAME_NOREPLACE) keeps an existing target, as Windows does, without a race.
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return TRUE;
    // Here the existence check and the rename are separate steps. If this rename fails, its errno
    // is the one tested and reported below.
    if (errno == EINVAL || errno == ENOSYS) {  // file systems without RENAME_NOREPLACE
        struct stat st{};
        if (::lstat(to, &st) == 0) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        if (::rename(from, to) == 0)
            return TRUE;
    }
    if (errno == EXDEV) {  // another file system: copy, then delete the source
        // TRUE keeps the rule that an existing target is not replaced. The source is deleted only
        // after a complete copy; if that deletion fails, both files remain and the result is
        // FALSE.
        if (CopyFileA(from, to, TRUE) && DeleteFileA(from))
            return TRUE;
        // The copy or the deletion has already set the last error, so none is set here.
        return FALSE;
    }
    SetLastErrorFromErrno(errno);
    return FALSE;
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags)
{
    if (!(flags & MOVEFILE_REPLACE_EXISTING))
        return MoveFileA(from, to);
    if (!from || !to) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (::rename(from, to) != 0) {
        // Rename cannot cross file systems. Copying instead takes longer and is not one atomic
        // step, so the caller has to allow it by flag.
        if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED))
            return CopyFileA(from, to, FALSE) && DeleteFileA(from);
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    if (flags & MOVEFILE_WRITE_THROUGH) {
        // Make the rename itself durable: sync the target's folder.
        std::string folder = to;
        const auto slash = folder.rfind('/');
        // The folder that holds the new name: "/data/x" gives "/data", "/x" gives "/", and "x"
        // gives ".".
        folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : folder.substr(0, slash));
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    return TRUE;
}

BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists)
{
    if (!from || !to) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int in = platform::OpenRegularFileToRead(from);
    if (in < 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    // Read from the open descriptor, so the mode and times applied to the copy belong to the very
    // file whose contents are read.
    struct stat st{};
    if (::fstat(in, &st) != 0) {
        SetLastErrorFromErrno(errno);
        ::close(in);
        return FALSE;
    }
    struct stat target{};
    // An early answer that saves copying a large file in vain. A target that appears during the
    // copy is caught by the final rename.
    if (failIfExists && ::stat(to, &target) == 0) {
        ::close(in);
        SetLastError(ERROR_FILE_EXISTS);
        return FALSE;
    }
    // Into a temporary file beside the target, renamed over it when complete, so that a
    // failed copy never leaves a half-written target.
    // (A short hidden name, so that a target name near the length limit still works.)
    const std::string targetName = to;
    const auto slash = targetName.rfind('/');
    // It must lie in the target's folder, because rename works only within one file system.
    std::string temporary =
        (slash == std::string::npos ? std::string() : targetName.substr(0, slash + 1)) + ".tovixcopy-XXXXXX";
    // The X characters are replaced in place, so temporary holds the real name from here on. The
    // file starts readable and writable by its owner only and gets the source's mode after the
    // data is written.
    const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (out < 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        ::close(in);
        return FALSE;
    }
    std::vector<char> block(1 << 20);
    bool ok = true;
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(in, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            error = errno;
            break;
        }
        if (n == 0)
            break;
        // A write may take only part of the block: with 1000 bytes read and 600 written, the next
        // round writes the remaining 400.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, block.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                ok = false;
                error = errno;
                break;
            }
            done += w;
        }
        // The break after a write error leaves only the inner loop; this one ends the reading as
        // well.
        if (!ok)
            break;
    }
    ::close(in);
    // Mode and times are set after the last write, since writing would move the modification time
    // to now.
    if (ok) {
        ::fchmod(out, st.st_mode & 0777);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    // Some file systems report a failed write only on close, so the result counts before the
    // rename. An error found earlier is kept.
    if (::close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && failIfExists) {
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, to, RENAME_NOREPLACE) != 0) {
            ok = false;
            error = errno;
            if (error == EEXIST) {
                ::unlink(temporary.c_str());
                SetLastError(ERROR_FILE_EXISTS);
                return FALSE;
            }
        }
    } else if (ok && ::rename(temporary.c_str(), to) != 0) {
        ok = false;
        error = errno;
    }
    // The temporary file is removed after a failure. The error was saved first because unlink may
    // change errno.
    if (!ok) {
        ::unlink(temporary.c_str());
        SetLastErrorFromErrno(error);
        return FALSE;
    }
    return TRUE;
}

DWORD GetTempPathA(DWORD size, LPSTR buffer)
{
    std::string folder;
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
        folder = tmp;
    else
        folder = "/tmp";
    if (folder.back() != '/')
        folder += '/';
    // The size has to include the NUL. "/tmp/" has 5 characters: a size of 5 writes nothing and
    // returns 6, the size needed, while a size of 6 writes the path and returns 5.
    if (!buffer || size <= folder.size())
        return static_cast<DWORD>(folder.size() + 1);
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return static_cast<DWORD>(folder.size());
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer)
{
    std::vector<char> path(4096);
    if (!::getcwd(path.data(), path.size())) {
        SetLastErrorFromErrno(errno);
        return 0;
    }
    const size_t length = std::strlen(path.data());
    // As in GetTempPathA, a result larger than the given size means that nothing was written and
    // tells how much room is needed.
    if (!buffer || size <= length)
        return static_cast<DWORD>(length + 1);
    std::memcpy(buffer, path.data(), length + 1);
    return static_cast<DWORD>(length);
}

BOOL SetCurrentDirectoryA(LPCSTR path)
{
    // The current directory belongs to the whole process, so this changes how relative paths
    // resolve on all threads.
    if (!path || ::chdir(path) != 0) {
        SetLastErrorFromErrno(path ? errno : EINVAL);
        return FALSE;
    }
    return TRUE;
}

// ---- memory-mapped files -----------------------------------------------------------------

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD sizeHigh, DWORD sizeLow, LPCSTR)
{
    auto source = FileFor(file);
    if (!source)
        return nullptr;
    const bool writable = protect == PAGE_READWRITE || protect == PAGE_WRITECOPY;
    if (protect != PAGE_READONLY && !writable) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    struct stat st{};
    if (::fstat(source->fd, &st) != 0) {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    // Zero in both halves asks for the file's present size; a high half of 1 with a low half of 0
    // means 4 GiB.
    uint64_t size = (uint64_t(sizeHigh) << 32) | sizeLow;
    if (size == 0)
        size = static_cast<uint64_t>(st.st_size);
    if (size == 0) {  // Windows cannot map an empty file either
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The file has to be grown before it is mapped: touching a mapped page that lies wholly beyond
    // the end of the file raises SIGBUS.
    if (size > static_cast<uint64_t>(st.st_size)) {
        if (protect != PAGE_READWRITE) {  // reading never grows a file
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (::ftruncate(source->fd, static_cast<off_t>(size)) != 0) {
            SetLastErrorFromErrno(errno);
            return nullptr;
        }
    }
    auto mapping = std::make_shared<MappingObject>();
    mapping->fd = ::fcntl(source->fd, F_DUPFD_CLOEXEC, 0);
    if (mapping->fd < 0) {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    mapping->size = size;
    mapping->writable = protect == PAGE_READWRITE;
    return AddHandle(mapping);
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes)
{
    auto object = FindAs<MappingObject>(mapping);
    if (!object)
        return nullptr;
    const uint64_t offset = (uint64_t(offsetHigh) << 32) | offsetLow;
    // mmap accepts only offsets that are multiples of the page size: with 4096-byte pages, 8192
    // passes and 100 does not. An offset below the size also keeps the next subtraction from
    // wrapping.
    if (offset % static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) != 0 || offset >= object->size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const uint64_t available = object->size - offset;
    // Zero bytes asks for everything up to the end: a mapping of 10000 bytes viewed from offset
    // 4096 gives 5904.
    const uint64_t length = bytes == 0 ? available : bytes;
    if (length > available) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const bool copy = access == FILE_MAP_COPY;  // FILE_MAP_ALL_ACCESS shares its bit
    const bool write = (access & FILE_MAP_WRITE) || access == FILE_MAP_ALL_ACCESS;
    // A copy view may be written even when the mapping is not writable, since MAP_PRIVATE keeps
    // the changes in this process's own pages and out of the file.
    if (write && !copy && !object->writable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const int protection = PROT_READ | ((write || copy) ? PROT_WRITE : 0);
    void* view = ::mmap(nullptr, static_cast<size_t>(length), protection, copy ? MAP_PRIVATE : MAP_SHARED,
                        object->fd, static_cast<off_t>(offset));
    if (view == MAP_FAILED) {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    ViewTable& views = Views();
    std::lock_guard guard(views.lock);
    views.lengths[reinterpret_cast<uintptr_t>(view)] = static_cast<size_t>(length);
    return view;
}

namespace {

// The length of a mapped view (removed from the table with `forget`); 0 for an unknown view.
size_t ViewLength(LPCVOID view, bool forget)
{
    ViewTable& views = Views();
    std::lock_guard guard(views.lock);
    // Only the exact address returned by MapViewOfFile is found; a pointer into the middle of a
    // view counts as unknown.
    auto it = views.lengths.find(reinterpret_cast<uintptr_t>(view));
    if (it == views.lengths.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t length = it->second;
    if (forget)
        views.lengths.erase(it);
    return length;
}

}  // namespace

BOOL UnmapViewOfFile(LPCVOID view)
{
    // The entry is removed before the memory is unmapped. In the other order, another thread could
    // get the same address for a new view and have its fresh entry erased.
    const size_t length = ViewLength(view, true);
    // Zero can only mean an unknown view, because MapViewOfFile records no empty ones; ViewLength
    // has then set the last error.
    if (length == 0)
        return FALSE;
    ::munmap(const_cast<void*>(view), length);
    return TRUE;
}

BOOL FlushViewOfFile(LPCVOID view, SIZE_T bytes)
{
    const size_t length = ViewLength(view, false);
    if (length == 0)
        return FALSE;
    // Zero, or more than the view holds, flushes the whole view, so msync does not run past the
    // mapping.
    if (bytes == 0 || bytes > length)
        bytes = length;
    // MS_SYNC waits until the changed pages are written. The address is the start of a mapping, so
    // it meets msync's demand for page alignment.
    return ::msync(const_cast<void*>(view), bytes, MS_SYNC) == 0;
}
