// The program's one table of image file extensions: extension -> type id, listed flag and
// plug-in flag. Plug-in rows come first (a plug-in may take over a built-in extension), then
// the built-in rows; a lookup takes the first row whose extension ends the file name,
// compared without regard to case.
#pragma once

#include "core/CRootObject.h"

#include <array>
#include <cstdint>
#include <memory>

class CImportPluginManager;
class CObjectList;
struct SECURITY_ATTRIBUTES;
class CStringObject;

struct ImageFileTypeEntry
{
    uint8_t listed;
    uint8_t plugin;
    uint8_t reserved[2];
    int32_t typeId;
    char extension[8];      // at most 7 characters with the dot, zero-terminated
};
static_assert(sizeof(ImageFileTypeEntry) == 16, "ImageFileTypeEntry layout");

class CFileTypeRegistry : public CRootObject
{
public:
    static constexpr int32_t kMaxEntries = 256;

    // Loads the import plug-ins below programFolder, copies the first camera-raw plug-in's
    // version text into versionText (not owned; may be null) and adds every extension.
    CFileTypeRegistry(const char* programFolder, CStringObject* versionText, int32_t readXmpSidecar);
    ~CFileTypeRegistry() override;
    CFileTypeRegistry(const CFileTypeRegistry&) = delete;
    CFileTypeRegistry& operator=(const CFileTypeRegistry&) = delete;

    // Appends a row; false when the table is full or the extension does not fit a row.
    virtual bool AddExtension(const char* extension, int32_t typeId, uint8_t listed, uint8_t plugin);
    virtual int32_t TypeForFileName(const char* fileName);
    virtual const ImageFileTypeEntry* FindEntry(const char* fileName);
    virtual int32_t Count();
    virtual const ImageFileTypeEntry* Entry(int32_t index);
    virtual bool IsSupported(const char* fileName);
    virtual bool IsSupportedListed(const char* fileName);
    virtual CImportPluginManager* GetPluginManager();
    // Appends a new string of each row's extension (every listed row unless all) with the
    // value 0; returns the number of rows.
    virtual int32_t FillExtensionList(CObjectList* list, bool all);
    virtual int32_t IsReadXmpSidecarOn();
    virtual void SetSecurityAttributes(SECURITY_ATTRIBUTES* attributes);
    virtual SECURITY_ATTRIBUTES* GetSecurityAttributes();

private:
    int32_t entryCount = 0;
    std::array<ImageFileTypeEntry, kMaxEntries> entries{};
    std::unique_ptr<CImportPluginManager> plugins;
    CStringObject* versionText = nullptr;
    int32_t readXmpSidecar = 0;
    SECURITY_ATTRIBUTES* securityAttributes = nullptr;   // not owned
};
