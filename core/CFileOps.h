// Questions about one named file, and deleting, moving or copying it. Takes over the path.
#pragma once

#include "platform/Kernel.h"

#include <cstddef>
#include <cstdint>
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

    const char* Path() const;

    // Removes from the folder the temporaries that writes of this program left when they
    // were killed (their writing process no longer runs): of copies, of exported pictures and
    // of gallery pages. Each folder is looked at once per process.
    static void RemoveStaleTemporaries(const std::string& folder);

protected:
    CStringObject* path;
};
