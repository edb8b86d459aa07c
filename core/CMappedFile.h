// A file mapped into memory for reading. Mapping never changes the file: the view is private
// (a caller may write into it; the file stays as it is) and covers at most the file's length,
// so a file shorter than the size asked for is mapped to its end and not extended.
#pragma once

#include "core/CRootObject.h"
#include "platform/Kernel.h"

#include <cstdint>

class CStringObject;

class CMappedFile : public CRootObject
{
public:
    // Takes over the path.
    CMappedFile(CStringObject* path, SECURITY_ATTRIBUTES* securityAttributes);
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;
    ~CMappedFile() override;

    // Maps the first `size` bytes (0: 1 MB), at most the whole file; the view, or null when
    // the file cannot be opened or is empty. GetMappedSize tells how many bytes it covers.
    virtual void* Map(int32_t size);
    virtual bool Unmap();
    virtual void* GetView();
    virtual int32_t GetMappedSize();

protected:
    CStringObject* path;
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE mapping = nullptr;
    void* view = nullptr;
    SECURITY_ATTRIBUTES* securityAttributes;
    int32_t mappedSize = 0;
};
