/*
 * Builds a fixed table of file extensions and answers lookups from it by comparing name endings.
 * The constructor loads the plug-ins, adds their extensions and then the built-in ones; that order
 * decides which row wins. Rows are only appended, so the row pointers handed out stay good as long
 * as the registry lives. The class does no locking of its own.
 */
#include "imaging/CFileTypeRegistry.h"

#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "imaging/CImportPluginManager.h"

#include <cstring>

namespace {

struct BuiltIn
{
    const char* extension;
    int32_t typeId;
};

constexpr BuiltIn kBuiltIn[] = {
    {".jpg", 1}, {".jpeg", 1}, {".bmp", 2}, {".tif", 3}, {".tiff", 3},
    {".gif", 4}, {".psd", 5},  {".png", 8}, {".jp2", 9}, {".pgm", 11},
};

// Folds ASCII letters only, whatever the locale; other bytes are compared as they are.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool EndsWithNoCase(const char* name, size_t nameLength, const char* tail)
{
    const size_t tailLength = std::strlen(tail);
    // An empty tail would match every name, and a tail longer than the name would put start before
    // its first character.
    if (tailLength == 0 || tailLength > nameLength)
        return false;
    const char* start = name + nameLength - tailLength;
    for (size_t i = 0; i < tailLength; ++i)
        if (Lower(start[i]) != Lower(tail[i]))
            return false;
    return true;
}

} // namespace

CFileTypeRegistry::CFileTypeRegistry(const char* programFolder, CStringObject* version,
                                      int32_t readXmp)
    : versionText(version), readXmpSidecar(readXmp)
{
    plugins = std::make_unique<CImportPluginManager>(programFolder);
    bool rawSeen = false;
    for (int32_t i = 0; i < plugins->Count(); ++i) {
        ImportPluginEntry* entry = plugins->Entry(i);
        // The first raw plug-in settles the matter even if it has no version function; later ones
        // are not asked.
        if (!rawSeen && entry->isRAWFormat != nullptr && entry->isRAWFormat() != 0) {
            rawSeen = true;
            if (versionText != nullptr && entry->getVersionString != nullptr) {
                const char* text = entry->getVersionString();
                versionText->Assign(text != nullptr ? text : "");
            }
        }
        CObjectList* list = entry->extensions;
        const int32_t n = list != nullptr ? list->Count() : 0;
        for (int32_t k = 0; k < n; ++k) {
            int32_t value = 0, extra = 0;
            auto* text = static_cast<CStringObject*>(list->GetBySequenceWithValue(k, &value, &extra));
            // The value stored with each string is its type id. 0 is skipped because
            // TypeForFileName returns 0 for an unknown file.
            if (text != nullptr && text->Length() > 0 && value != 0)
                AddExtension(text->CStr(), value, 1, 1);
        }
    }
    // AddExtension is virtual, but a call from the constructor runs this class's version, not an
    // override.
    for (const BuiltIn& row : kBuiltIn)
        AddExtension(row.extension, row.typeId, 1, 0);
}

CFileTypeRegistry::~CFileTypeRegistry() = default;

// Duplicates are not looked for: a second row with the same extension is still counted and listed,
// though FindEntry stops at the first.
bool CFileTypeRegistry::AddExtension(const char* extension, int32_t typeId, uint8_t listed,
                                     uint8_t plugin)
{
    if (entryCount >= kMaxEntries || extension == nullptr)
        return false;
    // A longer extension would not fit the row; it is left out rather than cut.
    const size_t length = std::strlen(extension);
    // The row holds 8 bytes with the terminating zero, so 7 characters fit and 8 do not.
    if (length == 0 || length >= sizeof(ImageFileTypeEntry::extension))
        return false;
    ImageFileTypeEntry& row = entries[size_t(entryCount++)];
    row = ImageFileTypeEntry{};
    row.listed = listed;
    row.plugin = plugin;
    row.typeId = typeId;
    std::memcpy(row.extension, extension, length + 1);
    return true;
}

// Null means that no row matches or that there is no name. The pointer refers to the table itself
// and must not be freed.
const ImageFileTypeEntry* CFileTypeRegistry::FindEntry(const char* fileName)
{
    if (fileName == nullptr)
        return nullptr;
    const size_t length = std::strlen(fileName);
    for (int32_t i = 0; i < entryCount; ++i)
        if (EndsWithNoCase(fileName, length, entries[size_t(i)].extension))
            return &entries[size_t(i)];
    return nullptr;
}

int32_t CFileTypeRegistry::TypeForFileName(const char* fileName)
{
    const ImageFileTypeEntry* row = FindEntry(fileName);
    return row != nullptr ? row->typeId : 0;
}

int32_t CFileTypeRegistry::Count()
{
    return entryCount;
}

const ImageFileTypeEntry* CFileTypeRegistry::Entry(int32_t index)
{
    return index >= 0 && index < entryCount ? &entries[size_t(index)] : nullptr;
}

bool CFileTypeRegistry::IsSupported(const char* fileName)
{
    return FindEntry(fileName) != nullptr;
}

// Tests every listed row rather than the first match, so an unlisted row does not hide a listed
// one with the same extension.
bool CFileTypeRegistry::IsSupportedListed(const char* fileName)
{
    if (fileName == nullptr)
        return false;
    const size_t length = std::strlen(fileName);
    for (int32_t i = 0; i < entryCount; ++i)
        if (entries[size_t(i)].listed && EndsWithNoCase(fileName, length, entries[size_t(i)].extension))
            return true;
    return false;
}

// The registry keeps ownership; the pointer is good only while the registry exists.
CImportPluginManager* CFileTypeRegistry::GetPluginManager()
{
    return plugins.get();
}

// The result is the size of the whole table even when unlisted rows were left out, so it is not
// the number of strings added. A null list just asks for that size.
int32_t CFileTypeRegistry::FillExtensionList(CObjectList* list, bool all)
{
    if (list == nullptr)
        return entryCount;
    for (int32_t i = 0; i < entryCount; ++i)
        if (all || entries[size_t(i)].listed)
            list->Add(new CStringObject(entries[size_t(i)].extension), 0, 0);
    return entryCount;
}

int32_t CFileTypeRegistry::IsReadXmpSidecarOn()
{
    return readXmpSidecar;
}

void CFileTypeRegistry::SetSecurityAttributes(SECURITY_ATTRIBUTES* attributes)
{
    // Only the pointer is kept, so the structure must outlive its use through this class.
    securityAttributes = attributes;
}

SECURITY_ATTRIBUTES* CFileTypeRegistry::GetSecurityAttributes()
{
    return securityAttributes;
}
