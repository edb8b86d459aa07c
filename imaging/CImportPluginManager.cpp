/*
 * Loads the import plug-ins at construction and keeps them until UnloadAll or destruction. The
 * constructor builds the folder path, ListPluginFiles collects the libraries in sorted order, and
 * TryLoad binds the exports and accepts or rejects each library. Accepted entries fill the array
 * from index 0 without gaps, and Count, Entry and FindByType read only that filled part. An entry
 * pointer handed out is valid only until UnloadAll.
 */
#include "imaging/CImportPluginManager.h"

#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "platform/Kernel.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Gives null when the library has no export of that name, so a caller must test the pointer before
// using it.
template <typename T>
T Bind(HMODULE module, const char* name)
{
    // Through a generic function pointer type: the export's own type is T.
    return reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

} // namespace

CImportPluginManager::CImportPluginManager(const char* folder)
{
    std::string program = folder != nullptr ? folder : "";
    programFolder = std::make_unique<CStringObject>(program.c_str());
    // Libraries are loaded by absolute path only.
    std::error_code error;
    // If the absolute path cannot be formed, the result is empty and the search is given up below.
    if (!program.empty() && std::filesystem::path(program).is_relative())
        program = std::filesystem::absolute(program, error).string();
    // The separator is added only when it is missing, so "/opt/app" and "/opt/app/" both lead to
    // "/opt/app/importfilter/".
    if (!program.empty() && program.back() != '/')
        program += '/';
    pluginFolder = std::make_unique<CStringObject>((program + "importfilter/").c_str());
    if (program.empty())
        return;     // without a program folder there is no plug-in folder to search

    // Called from a constructor, this runs the version of this class even if a derived class
    // overrides it. The same holds for UnloadAll in the destructor.
    std::unique_ptr<CObjectList> files(ListPluginFiles());
    if (!files)
        return;
    // Only the first 32 libraries are looked at, accepted or not.
    const int32_t count = std::min(files->Count(), kMaxPlugins);
    for (int32_t i = 0; i < count; ++i) {
        auto* path = static_cast<CStringObject*>(files->GetBySequence(i));
        if (path != nullptr && path->CStr() != nullptr)
            TryLoad(path->CStr());
    }
}

CImportPluginManager::~CImportPluginManager()
{
    UnloadAll();
}

const char* CImportPluginManager::GetPluginFolder() const
{
    return pluginFolder->CStr();
}

CObjectList* CImportPluginManager::ListPluginFiles()
{
    auto* list = new CObjectList();
    std::error_code error;
    const std::filesystem::path folder(pluginFolder->CStr() ? pluginFolder->CStr() : "");
    std::vector<std::string> names;
    // The error_code forms keep a missing or unreadable folder from throwing; the loop then ends
    // and the names found so far, possibly none, are used.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The comparison is exact: "raw.so" is taken, while "raw.SO" and "raw.so.1" are not.
        if (name.empty() || name[0] == '.' || it->path().extension() != ".so")
            continue;
        std::error_code kindError;
        if (!it->is_regular_file(kindError))
            continue;
        names.push_back(it->path().string());
    }
    // Directory order is unspecified. Sorting by bytes makes it repeatable which libraries fall
    // within the limit and which one FindByType meets first.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        list->Add(new CStringObject(name.c_str()), 0, 0);
    return list;
}

bool CImportPluginManager::TryLoad(const char* path)
{
    if (entryCount >= kMaxPlugins)
        return false;
    HMODULE module = LoadLibraryA(path);
    if (module == nullptr)
        return false;
    auto entry = std::make_unique<ImportPluginEntry>();
    entry->module = module;
    // Exports are bound before the library is judged. Only the magic value, the extension count
    // and the extension list decide acceptance, so the other pointers in an accepted entry may be
    // null and need a test before use.
    const auto getMagic = Bind<PluginGetMagic>(module, "getMagic");
    entry->getVersion = Bind<PluginGetVersion>(module, "getVersion");
    entry->openImage = Bind<PluginOpenImage>(module, "openImage");
    entry->getInfo = Bind<PluginGetInfo>(module, "getInfo");
    entry->decode = Bind<PluginDecode>(module, "decode");
    entry->hasExif = Bind<PluginHasExif>(module, "hasExif");
    entry->getNumSupportedExtensions =
        Bind<PluginGetNumSupportedExtensions>(module, "getNumSupportedExtensions");
    entry->getSupportedExtensions =
        Bind<PluginGetSupportedExtensions>(module, "getSupportedExtensions");
    entry->setProgressValue = Bind<PluginSetProgressValue>(module, "setProgressValue");
    entry->getVersionString = Bind<PluginGetVersionString>(module, "getVersionString");
    entry->isRAWFormat = Bind<PluginIsRawFormat>(module, "isRAWFormat");
    entry->getCameraList = Bind<PluginGetCameraList>(module, "getCameraList");
    entry->load_dll = Bind<PluginLoadDll>(module, "load_dll");

    // No other export is called until the magic value matches, since a foreign library may use the
    // same names for different functions.
    bool accepted = getMagic != nullptr && getMagic() == kImportPluginMagic;
    // This optional hook runs before the plug-in is asked for its extensions and receives the
    // plug-in folder, not the library's own path.
    if (accepted && entry->load_dll != nullptr)
        entry->load_dll(pluginFolder->CStr());
    if (accepted)
        accepted = entry->getNumSupportedExtensions != nullptr &&
                   entry->getNumSupportedExtensions() > 0;
    if (accepted) {
        entry->extensions =
            entry->getSupportedExtensions != nullptr ? entry->getSupportedExtensions() : nullptr;
        accepted = entry->extensions != nullptr;
    }
    // A rejected library has no extension list to destroy here, because a non-null list is the
    // last condition for acceptance. The unique_ptr frees the entry itself.
    if (!accepted) {
        FreeLibrary(module);
        return false;
    }
    // From here the array owns the entry, and UnloadAll deletes it.
    entries[size_t(entryCount++)] = entry.release();
    return true;
}

bool CImportPluginManager::UnloadAll()
{
    for (int32_t i = 0; i < entryCount; ++i) {
        ImportPluginEntry* entry = entries[size_t(i)];
        // The list's code lives in the library: destroy it while the library is loaded.
        delete entry->extensions;
        entry->extensions = nullptr;
        if (entry->module != nullptr)
            FreeLibrary(entry->module);
        delete entry;
        entries[size_t(i)] = nullptr;
    }
    // Resetting the count makes a second call harmless, as when the destructor follows an explicit
    // UnloadAll.
    entryCount = 0;
    return true;
}

int32_t CImportPluginManager::Count()
{
    return entryCount;
}

ImportPluginEntry* CImportPluginManager::Entry(int32_t index)
{
    return index >= 0 && index < entryCount ? entries[size_t(index)] : nullptr;
}

ImportPluginEntry* CImportPluginManager::FindByType(int32_t typeId)
{
    for (int32_t i = 0; i < entryCount; ++i) {
        CObjectList* list = entries[size_t(i)]->extensions;
        const int32_t n = list != nullptr ? list->Count() : 0;
        for (int32_t k = 0; k < n; ++k) {
            int32_t value = 0, extra = 0;
            // The type id is the value stored with each list item; the item itself only shows that
            // the position exists. When two plug-ins carry the same id, the one loaded first wins.
            if (list->GetBySequenceWithValue(k, &value, &extra) != nullptr && value == typeId)
                return entries[size_t(i)];
        }
    }
    return nullptr;
}
