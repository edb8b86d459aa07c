/*
 * Shows a text in an alert dialog that listens on the bus only while it runs.
 */
#include "ui/host/CImportHost.h"

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CStringObject.h"
#include "ui/UDialogAlert.h"

#include <memory>

void CImportHost::ShowAlert(CStringObject* text)
{
    // Ownership is taken first, so the early return also deletes the text.
    std::unique_ptr<CStringObject> owned(text);
    if (!text || !text->CStr())
        return;
    auto* alert = new UDialogAlert(nullptr, GetDialogInstance(), GetDialogParent());
    alert->SetText(text->CStr());
    UDialog::SetCurrentDialog(alert);
    if (g_controler)
        g_controler->AddListener(alert);
    alert->SetPrefs(GetPrefsStore());
    alert->Run(2000, true);
    // The dialog leaves the bus before it is deleted, so no message is sent to a dead listener.
    if (g_controler)
        g_controler->RemoveListener(alert);
    delete alert;
}
