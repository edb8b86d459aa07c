// Finds the import plug-ins in the program's "importfilter" folder, keeps those that answer
// getMagic with the agreed value and report at least one extension (at most 32 libraries are
// looked at), and binds their exports into one ImportPluginEntry each.
#pragma once

#include "core/CRootObject.h"
#include "imaging/ImportPluginEntry.h"

#include <array>
#include <memory>

class CObjectList;
class CStringObject;

class CImportPluginManager : public CRootObject
{
public:
    static constexpr int32_t kMaxPlugins = 32;

    explicit CImportPluginManager(const char* programFolder);
    ~CImportPluginManager() override;
    CImportPluginManager(const CImportPluginManager&) = delete;
    CImportPluginManager& operator=(const CImportPluginManager&) = delete;

    // A new list (caller deletes) of the full paths of the shared libraries directly in the
    // plug-in folder, by name; names that begin with a dot are skipped.
    virtual CObjectList* ListPluginFiles();
    virtual bool UnloadAll();
    virtual int32_t Count();
    virtual ImportPluginEntry* Entry(int32_t index);
    // The first entry in load order whose extension list carries this type id; null if none.
    virtual ImportPluginEntry* FindByType(int32_t typeId);

    const char* GetPluginFolder() const;

private:
    bool TryLoad(const char* path);

    int32_t entryCount = 0;
    std::array<ImportPluginEntry*, kMaxPlugins> entries{};
    std::unique_ptr<CStringObject> programFolder;
    std::unique_ptr<CStringObject> pluginFolder;
};
