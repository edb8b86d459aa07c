// Questions about one named file, and deleting, moving or copying it. Takes over the path.
#pragma once

#include "platform/Kernel.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class CBoundedCounter;
class CStringObject;

class CFileOps
{
public:
    explicit CFileOps(CStringObject* path);
    CFileOps(const CFileOps&) = delete;
    CFileOps& operator=(const CFileOps&) = delete;

    virtual ~CFileOps();
    // The size in bytes; 0 when the path is empty or the file cannot be opened (a file of
    // 2 GB or more reads as 0x7FFFFFFF).
    virtual int32_t GetSize32();
    // The size in bytes; 0 when the file is not found.
    virtual int64_t GetSize64();
    virtual bool Delete();
    // The first 4 or 2 bytes as a little-endian value; 0 when the file cannot be opened.
    virtual int32_t ReadFirstInt32();
    virtual int16_t ReadFirstInt16();
    // Renames the file (taking over `target`); false when either path is missing or the
    // target exists.
    virtual bool MoveTo(CStringObject* target);
    // Moves the file into the desktop's trash (SHFileOperationA, FO_DELETE with
    // FOF_ALLOWUNDO, FOF_NOCONFIRMATION, FOF_SILENT and FOF_NOERRORUI); 0 on success.
    virtual int DeleteToRecycleBin();
    // 1 when the path names a file or folder (wildcards match); `findData` receives its data.
    virtual int Exists(WIN32_FIND_DATAA* findData = nullptr);
    // Copies the file onto `target` (taken over; an existing target is replaced) in blocks of
    // 2,000,000 bytes, reporting the running total to `progress` after every block. True when
    // the whole file was copied. An empty or missing source copies nothing and creates no
    // target (false); a target that is the source itself (or a link to it) is refused (false).
    // The bytes go into a temporary file beside the target that replaces it when complete, so
    // a failure on the way leaves the target as it was (false).
    virtual bool CopyTo(CStringObject* target, CBoundedCounter* progress, SECURITY_ATTRIBUTES* securityAttributes);
    // What identifies a file's contents at one moment: device and inode, size, write time and
    // change time (which, unlike the write time, no program can put back).
    struct Stamp
    {
        DWORD volume = 0, indexHigh = 0, indexLow = 0;
        uint64_t size = 0;
        FILETIME write{};
        FILETIME change{};
        bool operator==(const Stamp& other) const;
    };
    // The stamp of the file a path names (through links); false when it cannot be opened.
    virtual bool GetStamp(Stamp* stamp);

    // kDenied: the folder or the file's owner does not let this process write (a file of
    // another owner in a group-shared folder); kDiskFull: no room for the new file.
    enum class ReplaceResult { kReplaced, kReadOnly, kLinked, kChanged, kDenied, kDiskFull, kFailed };
    // Replaces the file's contents with `size` bytes: they go into a temporary file beside it,
    // flushed to the disk, which `check` (when given) may read and refuse, and which then is
    // renamed over the file. A failure or a refusal leaves the file as it was (false); a crash
    // on the way leaves either the old file or the new one, never a part of either.
    // The file keeps its identity: a symbolic link is followed and the file it names is
    // replaced, mode, owner and group stay. Refused (file untouched): a file this process may
    // not write (kReadOnly), one with more than one hard link, which a new file would split
    // (kLinked), and, with `unchangedSince`, a file whose stamp no longer matches right before
    // the rename (kChanged: another program wrote it meanwhile).
    virtual bool ReplaceWith(const uint8_t* data, size_t size, const std::function<bool(const char*)>& check,
                             const Stamp* unchangedSince = nullptr, ReplaceResult* result = nullptr);

    const char* Path() const;

    // Removes from the folder the temporaries that writes of this program left when they
    // were killed (their writing process no longer runs): of copies and replaced files, of
    // exported pictures and of gallery pages. Each folder is looked at once per process.
    static void RemoveStaleTemporaries(const std::string& folder);

protected:
    CStringObject* path;
};
