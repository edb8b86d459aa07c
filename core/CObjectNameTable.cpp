/*
 * Keeps copies of names in fixed slots filled in order, and finds them again by comparing object
 * addresses from the first slot on.
 */
#include "core/CObjectNameTable.h"

#include "core/CStringObject.h"

#include <cstring>
#include <memory>

CObjectNameTable::~CObjectNameTable() = default;

bool CObjectNameTable::Add(void* object, CStringObject* name)
{
    // Taken over before the checks, so that the early return deletes the name too.
    std::unique_ptr<CStringObject> owned(name);
    if (name == nullptr || name->CStr() == nullptr || count >= kCapacity)
        return false;
    Entry& entry = entries[count];
    entry.object = object;
    const char* text = name->CStr();
    size_t length = std::strlen(text);
    if (length > static_cast<size_t>(kNameSize - 1)) {
        // Cut before the character that would not fit whole.
        length = kNameSize - 1;
        // text[length] is the first byte left out; a UTF-8 continuation byte there means the cut
        // splits a character. With a two-byte character at 126 and 127 the length drops to 126.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(entry.name, text, length);
    entry.name[length] = '\0';
    ++count;
    return count < kCapacity;
}

const char* CObjectNameTable::FindName(const void* object) const
{
    for (int32_t i = 0; i < count; ++i) {
        if (entries[i].object == object)
            return entries[i].name;
    }
    return nullptr;
}
