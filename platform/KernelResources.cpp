// Resources embedded in the program, found by type and name in the generated table.
#include "platform/KernelResources.h"
#include "platform/KernelInternal.h"

#include <cstdlib>

namespace platform::kernel {
namespace {

// A numbered identifier matches only a number, a text only a text (ignoring case); a text of
// the form "#123" stands for the number 123, as on Windows.
bool Matches(LPCSTR wanted, uint16_t number, const char* text)
{
    if (IS_INTRESOURCE(wanted))
        return number != 0 && number == static_cast<uint16_t>(reinterpret_cast<uintptr_t>(wanted));
    if (wanted[0] == '#') {
        char* end = nullptr;
        const unsigned long value = std::strtoul(wanted + 1, &end, 10);
        return end && *end == 0 && value > 0 && value <= 0xFFFF && number == value;
    }
    return text && EqualsNoCase(wanted, text);
}

}  // namespace

const EmbeddedResource* FindResourceIn(const EmbeddedResource* table, size_t count, LPCSTR name, LPCSTR type)
{
    if (!table || !name || !type)
        return nullptr;
    for (size_t i = 0; i < count; ++i) {
        const EmbeddedResource& entry = table[i];
        if (Matches(type, entry.typeId, entry.typeName) && Matches(name, entry.id, entry.name))
            return &entry;
    }
    return nullptr;
}

}  // namespace platform::kernel

using namespace platform::kernel;

HRSRC FindResourceA(HMODULE, LPCSTR name, LPCSTR type)
{
    size_t count = 0;
    const EmbeddedResource* table = TovixEmbeddedResources(&count);
    const EmbeddedResource* entry = FindResourceIn(table, count, name, type);
    if (!entry) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HRSRC>(const_cast<EmbeddedResource*>(entry));
}

HGLOBAL LoadResource(HMODULE, HRSRC resource)
{
    if (!resource) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return resource;  // the table entry serves as the loaded resource
}

LPVOID LockResource(HGLOBAL resourceData)
{
    if (!resourceData)
        return nullptr;
    return const_cast<unsigned char*>(static_cast<const EmbeddedResource*>(resourceData)->data);
}

DWORD SizeofResource(HMODULE, HRSRC resource)
{
    if (!resource)
        return 0;
    return static_cast<DWORD>(reinterpret_cast<const EmbeddedResource*>(resource)->size);
}

BOOL FreeResource(HGLOBAL)
{
    return FALSE;  // nothing to free: Windows answers FALSE for loaded resources as well
}
