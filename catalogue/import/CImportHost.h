// What the import job and the catalogue dialogs ask of the application object: the catalogue,
// the file-type registry, the broadcast table, the preferences, the security attributes, the
// catalogue view's refresh and the alert. The application object lives in a higher layer and
// implements this as a further base; tests implement it directly.
#pragma once

class CBroadcastTable;
class CFileTypeRegistry;
class CMainCatalog;
class CPrefsStore;
class CSecurityAttributes;
class CStringObject;

class CImportHost
{
public:
    virtual ~CImportHost() = default;

    virtual CMainCatalog* GetCatalogue() = 0;
    virtual CFileTypeRegistry* GetFileTypeRegistry() = 0;
    // Null when the application keeps none.
    virtual CBroadcastTable* GetBroadcastTable() { return nullptr; }
    virtual CPrefsStore* GetPrefsStore() { return nullptr; }
    virtual CSecurityAttributes* GetImportSecurityAttributes() { return nullptr; }
    // The catalogue view reloads its media and folders and recounts (from any thread).
    virtual void RefreshCatalogueView() {}
};
