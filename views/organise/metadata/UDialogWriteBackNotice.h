// Tells which files kept their old texts: those a write-back could not write (each with why)
// or those a write-back killed on the way left behind (at the next start). The files are in a
// list that scrolls, and "Write again" writes the texts into them again (when they are known).
#pragma once

#include "ui/UDialogListNotice.h"
#include "views/organise/metadata/CMetadataFileWriter.h"

#include <string>
#include <vector>

class CApplicationBase;

class UDialogWriteBackNotice : public UDialogListNotice
{
public:
    static constexpr int32_t kWriteAgainButton = kActionButton;
    static constexpr INT_PTR kWriteAgain = kAction;

    UDialogWriteBackNotice(HINSTANCE instance, HWND parent);

    // The start's step: when the user data folder holds the record of a write-back that did not
    // end, shows its files and, when asked, writes the recorded texts into them again (told like
    // any write-back's failures); the record goes only once the dialog was closed.
    static void TellOfUnfinished(CApplicationBase* application, HINSTANCE instance, HWND owner);
    // After a write-back: shows the files it could not write and why; asked to, writes the texts
    // into them again, and tells of those that fail again the same way.
    static void TellOfFailures(CApplicationBase* application, HINSTANCE instance, HWND owner,
                               std::vector<CMetadataFileWriter::Failure> failures, const IptcPresetRecord& texts);

    UTextView* GetFileList() const { return GetList(); }
    UButton* GetWriteAgainButton() const { return GetActionButton(); }

private:
    // Runs a notice owned by `owner` and returns its result.
    static INT_PTR Ask(CApplicationBase* application, HINSTANCE instance, HWND owner, int32_t introText,
                       std::vector<std::string> lines, bool canWriteAgain);
};
