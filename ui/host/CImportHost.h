// What the import job and the catalogue dialogs ask of the application object: the catalogue,
// the file-type registry, the broadcast table, the preferences, the security attributes, the
// catalogue view's refresh, the folder browser and the alert. The application object lives in a higher layer and
// implements this as a further base; tests implement it directly.
#pragma once

#include "platform/Window.h"

class CBroadcastTable;
class CEditProgramList;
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
    // The external program per file extension; null when the application keeps none.
    virtual CEditProgramList* GetExternalPrograms() { return nullptr; }
    virtual CPrefsStore* GetPrefsStore() { return nullptr; }
    virtual CSecurityAttributes* GetImportSecurityAttributes() { return nullptr; }
    // The catalogue view reloads its media and folders and recounts (from any thread).
    virtual void RefreshCatalogueView() {}
    // The folder the user picks (the caller deletes it), null when cancelled; none here. The
    // chooser starts in `startFolder` (or the nearest folder above it that exists), and in the
    // user's home folder when none is given.
    virtual CStringObject* BrowseForFolder(const char* /*title*/, const char* /*startFolder*/ = nullptr)
    {
        return nullptr;
    }
    // Shows the text (taken over) in the program's alert dialog, modally.
    virtual void ShowAlert(CStringObject* text);
    // The main window's instance and window, the dialogs' parent.
    virtual HINSTANCE GetDialogInstance() { return nullptr; }
    virtual HWND GetDialogParent() { return nullptr; }
};
