/*
 * Pairs each extension the file-type registry lists with the program text from the preferences,
 * and looks a program up by file name. Load rebuilds the entries from scratch and has to run
 * before FindForFile can find anything.
 */
#include "export/dialogs/CEditProgramList.h"

#include "ui/host/CImportHost.h"
#include "core/CObjectList.h"
#include "core/CPrefsStore.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"

#include <memory>
#include <strings.h>

CEditProgramList::CEditProgramList(CImportHost* application)
    : application(application), prefs(application ? application->GetPrefsStore() : nullptr)
{
}

bool CEditProgramList::Load()
{
    entries.clear();
    CFileTypeRegistry* registry = application ? application->GetFileTypeRegistry() : nullptr;
    if (!registry)
        return true;
    CObjectList extensions;
    registry->FillExtensionList(&extensions, false);
    for (const CObjectListEntry* node = extensions.FirstEntry(); node; node = node->next) {
        const auto* text = static_cast<const CStringObject*>(node->item);
        if (!text || !text->CStr() || !*text->CStr())
            continue;
        const std::string extension = text->CStr();
        // Without a preferences store each extension still gets an entry, with an empty program.
        const char* program = prefs ? prefs->GetString(PrefsKey(extension).c_str(), "") : "";
        entries.push_back(Entry{extension, program ? program : ""});
    }
    return true;
}

const char* CEditProgramList::FindForFile(const char* fileName) const
{
    const CStringObject name(fileName ? fileName : "");
    const std::unique_ptr<CStringObject> extension(name.ExtensionUpper());
    if (!extension || !extension->CStr() || !*extension->CStr())
        return nullptr;
    // The name's extension comes without its point, while entries carry one: "JPG" becomes ".JPG"
    // and matches ".jpg" because the comparison ignores case.
    const std::string dotted = std::string(".") + extension->CStr();
    // The returned text points into the entry, so it is good only until that program is changed or
    // Load runs again.
    for (const Entry& entry : entries)
        if (!entry.extension.empty() && strcasecmp(entry.extension.c_str(), dotted.c_str()) == 0)
            return entry.program.c_str();
    return nullptr;
}
