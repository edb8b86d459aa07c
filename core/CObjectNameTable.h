// A table of up to 128 objects with a name each, and the empty image operation.
#pragma once

#include <cstdint>

class CStringObject;

class CObjectNameTable
{
public:
    static constexpr int32_t kCapacity = 128;
    static constexpr int32_t kNameSize = 128;

    CObjectNameTable() = default;
    virtual ~CObjectNameTable();

    // Stores the object with the name's text (cut to 127 bytes at a character boundary)
    // and deletes the name, whatever the outcome. False for a null name and for a full
    // table; otherwise whether the table still has room after this entry.
    bool Add(void* object, CStringObject* name);
    // The name of the first entry holding the object, or null.
    const char* FindName(const void* object) const;

private:
    struct Entry
    {
        void* object = nullptr;
        char name[kNameSize] = {};
    };
    int32_t count = 0;
    Entry entries[kCapacity];
};

// An image operation that does nothing.
class CNullImageOperation
{
public:
    virtual ~CNullImageOperation() = default;
    virtual void Apply() {}
};
