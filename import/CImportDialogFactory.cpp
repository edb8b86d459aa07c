/*
 * Turns bus messages into modal dialogs. HandleMessage takes over the object a message carries,
 * checks host and folder, and passes imports to RunImport, which configures a dialog and runs it
 * through the routine shared with the compaction dialog. The outcome stays in lastResult and may
 * lead to an alert.
 */
#include "import/CImportDialogFactory.h"

#include "core/BusCodes.h"
#include "ui/host/CImportHost.h"
#include "import/UDialogDrives.h"
#include "import/UDialogMedien.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CDirectoryOps.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "ui/UControlHelpers.h"

#include <memory>

namespace
{
template <class Dialog>
INT_PTR RunTheStandardWay(Dialog* dialog, CImportHost* host)
{
    UDialog::SetCurrentDialog(dialog);
    if (g_controler)
        g_controler->AddListener(dialog);
    dialog->SetPrefs(host->GetPrefsStore());
    const INT_PTR result = dialog->Run(2000, true);
    // The callers delete the dialog right after this returns, so it must be off the bus by then.
    if (g_controler)
        g_controler->RemoveListener(dialog);
    return result;
}
}

bool CImportDialogFactory::HandleMessage(int32_t code, BusWord, BusWord, BusWord object)
{
    switch (code) {
    case bus::kBrowseAndImport:
        if (host) {
            CStringObject* folder = host->BrowseForFolder(ui::LanguageText(959));
            if (folder && folder->CStr() && *folder->CStr())
                RunImport(folder, true, nullptr, true);
            else
                delete folder;
        }
        return true;
    case bus::kImportDropped:
    case bus::kImportFolder: {
        // Taken before the host is checked, so the early returns below release the object too.
        auto folder = code == bus::kImportDropped ? bus::Take<bus::kImportDropped>(object)
                                                  : bus::Take<bus::kImportFolder>(object);
        if (!host || !folder)
            return true;
        CDirectoryOps directories;
        // Exists gets a copy because the original still goes to RunImport.
        if (!directories.Exists(new CStringObject(*folder))) {
            host->ShowAlert(new CStringObject(ui::LanguageText(31)));
            return true;
        }
        RunImport(folder.release(), code == bus::kImportDropped, nullptr, true);
        return true;
    }
    case bus::kUpdateImages: {
        auto images = bus::Take<bus::kUpdateImages>(object);
        if (host)
            RunImport(nullptr, false, images.release(), false);
        return true;
    }
    case bus::kManageMedia:
        if (host) {
            auto* dialog = new UDialogMedien(host, host->GetDialogInstance(), host->GetDialogParent());
            RunTheStandardWay(dialog, host);
            delete dialog;
        }
        return true;
    default:
        return false;
    }
}

void CImportDialogFactory::RunImport(CStringObject* folder, bool reduced, void* imageList, bool showResult)
{
    // Holds the folder until the function ends, so the text given to SetPath outlives the dialog;
    // null when listed images are read again.
    std::unique_ptr<CStringObject> path(folder);
    auto* dialog = new UDialogDrives(host, host->GetDialogInstance(), host->GetDialogParent());
    dialog->SetPath(path ? path->CStr() : nullptr);
    dialog->SetReducedMode(reduced ? 1 : 0);
    if (imageList)
        dialog->SetFileList(static_cast<CPtrList*>(imageList));
    const INT_PTR result = RunTheStandardWay(dialog, host);
    // Fetched while the dialog still exists; from here the text is this function's to free or pass
    // on.
    CStringObject* status = dialog->GetStatusText();
    delete dialog;
    lastResult = int32_t(result);
    if (!showResult) {
        delete status;
        return;
    }
    // A null alert means there is nothing to show.
    if (CStringObject* alert = UDialogDrives::BuildResultAlert(lastResult, status))
        host->ShowAlert(alert);
}
