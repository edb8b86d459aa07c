// Tests for and creates folders. Paths are taken over and deleted.
#pragma once

#include "platform/Kernel.h"

#include <cstdint>
#include <string>

class CStringObject;

class CDirectoryOps
{
public:
    CDirectoryOps() = default;
    virtual ~CDirectoryOps() = default;
    // True when the path names an existing file or folder.
    virtual bool Exists(CStringObject* path);
    // Creates one folder; true when it exists afterwards (an existing folder is no error).
    virtual bool Create(CStringObject* path, SECURITY_ATTRIBUTES* securityAttributes);
    // Creates every missing level of the path ("/a/b" makes "/a" and then "/a/b"); true when
    // the whole path exists as a folder afterwards.
    virtual bool CreatePath(CStringObject* path, SECURITY_ATTRIBUTES* securityAttributes);
    // Creates every missing level of the folder owner-only, for what the program keeps for
    // the person alone (downloads, a server's key and cache); levels that exist keep their
    // modes. True when the whole path is a folder afterwards.
    static bool CreateOwnPath(const std::string& folder);
    // True when the disk holding the folder has less room left for this user than one batch
    // of catalogue writes needs (kFullBelow bytes); false also when that cannot be told.
    static constexpr uint64_t kFullBelow = 1u << 20;
    static bool IsDiskFull(const char* folder);
};
