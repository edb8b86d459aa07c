/*
 * Shows a modal list of files that kept their old texts and, when asked, writes the texts into
 * them again. TellOfUnfinished reads the record in the user data folder and either forgets it or
 * starts another write. What fails there goes on to TellOfFailures, which asks and writes in turn
 * until nothing fails or the person declines. Both open their window through Ask.
 */
#include "views/organise/metadata/UDialogWriteBackNotice.h"

#include "catalogue/CMainCatalog.h"
#include "ui/host/CAppHost.h"
#include "views/organise/metadata/CPendingWriteBacks.h"
#include "ui/UControlHelpers.h"
#include "catalogue/CScopedConnection.h"

#include <memory>

namespace {

constexpr int32_t kTextIntro = 1970;        // "... these files still carry the old texts:"
constexpr int32_t kTextWriteAgain = 1986;   // "Write again"
constexpr int32_t kTextFailures = 1681;     // "... but not in every file:", followed by the files and why

}  // namespace

UDialogWriteBackNotice::UDialogWriteBackNotice(HINSTANCE instance, HWND parent)
    : UDialogListNotice(instance, parent, "dlgwritebacknotice")
{
    SetName("dialogwritebacknotice");
}

INT_PTR UDialogWriteBackNotice::Ask(CApplicationBase* app, HINSTANCE instance, HWND owner, int32_t introText,
                                    std::vector<std::string> lines, bool canWriteAgain)
{
    CAppHost* host = CAppHost::From(app);
    UDialogWriteBackNotice dialog(instance, owner);
    dialog.SetContent(ui::LanguageText(introText), std::move(lines), kTextWriteAgain, canWriteAgain);
    return dialog.RunModal(host ? host->GetPrefsStore() : nullptr);
}

void UDialogWriteBackNotice::TellOfUnfinished(CApplicationBase* app, HINSTANCE instance, HWND owner)
{
    CAppHost* host = CAppHost::From(app);
    const std::string folder = host ? host->GetUserDataFolder() : "";
    const CPendingWriteBacks::Unfinished unfinished = CPendingWriteBacks::Read(folder);
    if (unfinished.paths.empty()) {
        CPendingWriteBacks::Forget(folder);
        return;
    }
    // The second test keeps a record without texts from being dereferenced further down, whatever
    // the dialog returned.
    if (Ask(app, instance, owner, kTextIntro, unfinished.paths, unfinished.texts != nullptr) != kWriteAgain ||
        !unfinished.texts) {
        CPendingWriteBacks::Forget(folder);
        return;
    }
    // Written again as the first time: under a record of its own, which replaces this one.
    CMainCatalog* catalogue = host ? host->GetCatalogue() : nullptr;
    // Each path is paired with its catalogue id. The id is 0 when the catalogue cannot be opened
    // or holds no row for the path, and the path stays in the list either way.
    std::vector<std::pair<int64_t, std::string>> files;
    {
        // The session ends with this block, so it is not held open while the files are written.
        CScopedConnection session(catalogue);
        for (const std::string& path : unfinished.paths)
            files.emplace_back(session.IsOpen() ? catalogue->QueryInt64("SELECT id FROM files WHERE filename=?", {path},
                                                                         session.get())
                                                      .value_or(0)
                                                : 0,
                               path);
    }
    std::vector<CMetadataFileWriter::Failure> failures;
    {
        // The record and the writer borrow the texts from `unfinished`, which has to outlive them
        // both.
        CPendingWriteBacks pending(folder, unfinished.paths, unfinished.texts.get());
        failures = CMetadataFileWriter(catalogue).WriteAll(files, *unfinished.texts, pending);
    }
    TellOfFailures(app, instance, owner, std::move(failures), *unfinished.texts);
}

void UDialogWriteBackNotice::TellOfFailures(CApplicationBase* app, HINSTANCE instance, HWND owner,
                                            std::vector<CMetadataFileWriter::Failure> failures,
                                            const IptcPresetRecord& texts)
{
    CAppHost* host = CAppHost::From(app);
    const std::string folder = host ? host->GetUserDataFolder() : "";
    CMainCatalog* catalogue = host ? host->GetCatalogue() : nullptr;
    // Each round's record names the files it writes until the person has seen what failed.
    std::unique_ptr<CPendingWriteBacks> round;
    while (!failures.empty()) {
        std::vector<std::string> lines;
        std::vector<std::string> paths;
        std::vector<std::pair<int64_t, std::string>> files;
        // The three lists run in step: a failure gives one line of the form "path: reason" for the
        // dialog, its path for the next record, and its id and path for the writer.
        for (const CMetadataFileWriter::Failure& failure : failures) {
            lines.push_back(failure.path + ": " + ui::LanguageText(failure.messageId));
            paths.push_back(failure.path);
            files.emplace_back(failure.fileId, failure.path);
        }
        if (Ask(app, instance, owner, kTextFailures, lines, true) != kWriteAgain)
            return;
        // Without the reset, make_unique would build the new record first and the assignment would
        // destroy the old one after it, with both working on the same folder.
        round.reset();   // before the next record takes its place
        round = std::make_unique<CPendingWriteBacks>(folder, paths, &texts);
        failures = CMetadataFileWriter(catalogue).WriteAll(files, texts, *round);
    }
}
