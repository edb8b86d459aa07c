/*
 * Answers the codes of the program's message bus by opening dialogs, drawing or laying out the
 * main window and starting other programs. HandleMessage offers a code to one handler after
 * another until one returns true. The first two words carry numbers, a window or the address of an
 * answer; the third can carry an object, which bus::Take turns into an owning pointer, so the case
 * that takes it must free it or hand it on. The dialogs run modally: a handler goes on after the
 * dialog has closed, and the reload messages rely on that.
 */
#include "app/CTovixApp.h"

#include "app/CAppPrefs.h"
#include "app/CAppServices.h"
#include "core/BusCodes.h"
#include "app/UDialogInfo.h"
#include "app/UDialogSettings.h"
#include "app/UDialogUpdate.h"
#include "catalogue/CatalogTreeNode.h"
#include "catalogue/CMainCatalog.h"
#include "import/CImportDialogFactory.h"
#include "core/ApplicationGlobals.h"
#include "core/AsciiText.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CFileOps.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "export/UDialogImageExport.h"
#include "export/dialogs/CEditProgramList.h"
#include "export/dialogs/UDialogAssignImagesToPattern.h"
#include "export/dialogs/UDialogCopyToVirtFolder.h"
#include "export/dialogs/UDialogCreatePreviewImages.h"
#include "export/dialogs/UDialogCreateSlideShow.h"
#include "export/dialogs/UDialogCreateThumbnails.h"
#include "export/dialogs/UDialogDeleteFiles.h"
#include "export/dialogs/UDialogDeletePreviewImages.h"
#include "export/dialogs/UDialogEditPrograms.h"
#include "export/dialogs/UDialogRearrangeFolder.h"
#include "imaging/CFileTypeRegistry.h"
#include "mail/UDialogEmailAccounts.h"
#include "mail/UDialogEmailRecipients.h"
#include "platform/Windows.h"
#include "search/UDialogStartHueSort.h"
#include "core/CInt64Range.h"
#include "ui/RenameRequest.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogRename.h"
#include "views/browse/UViewTabBar.h"
#include "views/browse/tree/FolderTreeNode.h"
#include "views/organise/dates/UDialogDateSortViewCalcNumImages.h"
#include "views/organise/UDialogImportVFolder.h"
#include "views/organise/keywords/UDialogConvertKeywords.h"
#include "views/organise/metadata/GpsTextPair.h"
#include "views/organise/metadata/UDialogDms.h"
#include "views/organise/metadata/UDialogMetadata.h"
#include "views/organise/metadata/UDialogXmpIptcSettings.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int32_t kNoticeText = 311;
constexpr int32_t kNoticeCaption = 312;
constexpr int32_t kCannotOpenText = 528;
constexpr int32_t kCannotStartProgramText = 151;   // "%s": the file
constexpr int32_t kTextNewMediumRoot = 1134;    // title of the chooser of a moved medium's root

// Runs a dialog the way every dialog of the program runs: current dialog, bus listener,
// preferences, modal on the empty template 2000, off the bus.
INT_PTR RunModal(UDialog* dialog, CPrefsStore* prefs)
{
    // All three set-up steps come before Run, which does not return until the dialog has closed.
    UDialog::SetCurrentDialog(dialog);
    if (g_controler)
        g_controler->AddListener(dialog);
    dialog->SetPrefs(prefs);
    const INT_PTR result = dialog->Run(2000, true);
    // The bus holds a plain pointer, so the dialog must leave it before the caller's unique_ptr
    // destroys the dialog. g_controler is tested anew because the message loop has run in between.
    if (g_controler)
        g_controler->RemoveListener(dialog);
    return result;
}

}  // namespace

// The chain stops at the first handler that returns true. The handlers in this file call bus::Take
// only inside a matching case, so a code that is passed on still carries its object untouched. A
// new handler must keep to that, and a code must not appear in two of them, or the later case is
// never reached.
bool CTovixApp::HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    return HandleWindowMessage(code, word1, word2, word3) || HandleFileMessage(code, word1, word2, word3) ||
           HandleImageListMessage(code, word1, word2, word3) || HandleFolderMessage(code, word1, word2, word3) ||
           HandleToolDialogMessage(code, word1, word2, word3) ||
           (importDialogs && importDialogs->HandleMessage(code, word1, word2, word3));
}

// The main window itself: its drawing and layout, the view mode, its alerts and questions,
// the information window, the end of the program.
bool CTovixApp::HandleWindowMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    // For the codes that carry numbers. Cases with a window or an address use the full word, since
    // 32 bits would cut a 64-bit pointer.
    const auto a = int32_t(word1);
    const auto b = int32_t(word2);
    switch (code) {
    case bus::kInfoClosed:
        CloseInfoWindow();
        return true;
    case bus::kRedraw:
        if (mainWindow)
            RedrawWindow(mainWindow, nullptr, nullptr, 0x485);
        return true;
    case bus::kRelayout:
        // No resize has taken place; OnSize is called by hand to lay out again, so its last two
        // arguments are no real client size.
        if (mainWindow)
            OnSize(mainWindow, WM_SIZE, 0, 0);
        return true;
    case bus::kNotice:
        MessageBoxA(mainWindow, ui::LanguageText(kNoticeText), ui::LanguageText(kNoticeCaption), MB_ICONINFORMATION);
        return true;
    case bus::kAlert:
        // release() passes the text on: ShowAlert wraps the raw pointer in its own unique_ptr and
        // frees it there.
        ShowAlert(bus::Take<bus::kAlert>(word3).release(), reinterpret_cast<HWND>(word2));
        return true;
    case bus::kAskYesNoCancel: {
        // Taken before the check of the answer, so the text is freed even when there is nowhere to
        // put an answer and no question is asked.
        auto text = bus::Take<bus::kAskYesNoCancel>(word3);
        auto* answer = reinterpret_cast<CBoundedCounter*>(word1);
        if (!answer)
            return true;
        // The sender's counter is written after the box has closed, so it must live until then. It
        // receives 0 for yes, 1 for no and 2 for cancel.
        answer->Set(AskYesNoCancel(text.release(), reinterpret_cast<HWND>(word2)));
        return true;
    }
    case bus::kCloseMain:
        // Posted, not sent: the window closes from the message loop, after this handler has
        // returned, not in the middle of it.
        if (mainWindow)
            PostMessageA(mainWindow, WM_CLOSE, 0, 0);
        return true;
    case bus::kRefreshInfo:
        // ShowInfo creates the window when there is none and brings an existing one to the front,
        // so a refresh goes ahead only for a window that is already on screen.
        if (infoWindow && infoWindow->GetHwnd() && IsWindowVisible(infoWindow->GetHwnd()))
            ShowInfo();
        return true;
    case bus::kViewMode: {
        // Compared before SwitchViewMode runs, because afterwards the old mode may no longer be
        // there to compare with.
        const bool changed = a != viewMode;
        // word3 is a plain number for this code, and -1 suppresses the layout. Going from mode 2
        // to 3 with 0 lays the window out, the same change with -1 does not, and asking for 3
        // while in 3 does not either.
        const bool relayout = int32_t(word3) != -1;
        SwitchViewMode(a, false);
        // A view that switched the mode itself asks for its tab to be shown pressed.
        if (b == 1)
            if (auto* tabs = dynamic_cast<UViewTabBar*>(GetView(view_id::kTabBar)))
                tabs->SelectButton(a);
        if (changed && relayout && mainWindow)
            OnSize(mainWindow, WM_SIZE, 0, 0);
        return true;
    }
    case bus::kToggleLibraryFilter:
        // Without this view nothing is switched and no layout runs; after either change the main
        // window is laid out again.
        if (UControl* filter = GetView(view_id::kLibraryFilter)) {
            if (filter->IsShown())
                filter->Hide();
            else
                filter->Show();
            if (mainWindow)
                OnSize(mainWindow, WM_SIZE, 1, 1);
        }
        return true;
    default:
        return false;
    }
}

// A file opened with the program registered for it or with a chosen external program.
bool CTovixApp::HandleFileMessage(int32_t code, BusWord, BusWord word2, BusWord word3)
{
    switch (code) {
    case bus::kOpenFile: {
        auto path = bus::Take<bus::kOpenFile>(word3);
        if (!path)
            return true;
        // False covers an empty path, a type that is not listed, a missing file and a refused
        // start alike; the user sees the same alert for each.
        if (!OpenRegisteredFile(path->CStr())) {
            bus::Post<bus::kAlert>(0, reinterpret_cast<BusWord>(mainWindow),
                                   std::make_unique<CStringObject>(ui::LanguageText(kCannotOpenText)));
        }
        return true;
    }
    case bus::kOpenWithProgram:
        // The result is not needed here: a missing file and a failed start are reported inside. A
        // file with no program chosen for it ends without an alert.
        OpenWithProgram(bus::Take<bus::kOpenWithProgram>(word3).release(), reinterpret_cast<HWND>(word2));
        return true;
    default:
        return false;
    }
}

// The dialogs that work on the pictures chosen in a view: word3 carries the list, word1 and
// word2 what the view says about it.
bool CTovixApp::HandleImageListMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    // The list of image copies belongs to the dialog from here on.
    const auto runOnList = [&](auto dialog, CPtrList* list) {
        // The list is set before RunModal, which blocks. The dialog is a by-value parameter, so it
        // is destroyed by the end of the calling statement, before a case sends anything to the
        // views.
        dialog->SetImageList(list, word1, word2);
        RunModal(dialog.get(), prefs.get());
    };
    switch (code) {
    case bus::kImageExport:
        runOnList(std::make_unique<UDialogImageExport>(this, instance, mainWindow), bus::Take<bus::kImageExport>(word3).release());
        return true;
    case bus::kCopyToVirtualFolder:
        runOnList(std::make_unique<UDialogCopyToVirtFolder>(this, instance, mainWindow),
                  bus::Take<bus::kCopyToVirtualFolder>(word3).release());
        return true;
    case bus::kAssignToPattern:
        // Without a list no dialog opens here, whereas the other cases of this switch pass on
        // whatever Take returns, null included.
        if (word3)
            runOnList(std::make_unique<UDialogAssignImagesToPattern>(
                this, services ? services->GetCategoryDatabase() : nullptr, instance, mainWindow),
                      bus::Take<bus::kAssignToPattern>(word3).release());
        return true;
    case bus::kDeleteFiles:
        runOnList(std::make_unique<UDialogDeleteFiles>(this, instance, mainWindow), bus::Take<bus::kDeleteFiles>(word3).release());
        return true;
    case bus::kSlideShow:
        runOnList(std::make_unique<UDialogCreateSlideShow>(this, instance, mainWindow), bus::Take<bus::kSlideShow>(word3).release());
        return true;
    case bus::kCreateThumbnails:
        runOnList(std::make_unique<UDialogCreateThumbnails>(this, instance, mainWindow),
                  bus::Take<bus::kCreateThumbnails>(word3).release());
        // Sent once the dialog is gone, so the views read what it has written. RunModal's result
        // is dropped, so the reload also follows a cancelled dialog.
        if (g_controler) {
            g_controler->Send(bus::kGridReloadThumbnails, 0, 0, 0);
            g_controler->Send(bus::kSearchReloadThumbnails, 0, 0, 0);
        }
        return true;
    case bus::kEmail: {
        auto dialog = std::make_unique<UDialogEmailRecipients>(this, instance, mainWindow);
        // The menu posts this code with no object, so the dialog has to cope with a null list.
        dialog->SetImageList(bus::Take<bus::kEmail>(word3).release(), int32_t(word1));
        RunModal(dialog.get(), prefs.get());
        return true;
    }
    case bus::kMetadata: {
        auto dialog = std::make_unique<UDialogMetadata>(this, instance, mainWindow);
        dialog->SetImageList(bus::Take<bus::kMetadata>(word3).release());
        RunModal(dialog.get(), prefs.get());
        return true;
    }
    default:
        return false;
    }
}

// The dialogs that work on a folder of the catalogue tree or on files for a virtual folder.
bool CTovixApp::HandleFolderMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    switch (code) {
    case bus::kCreatePreviews: {
        auto node = bus::Take<bus::kCreatePreviews>(word3);
        if (!node)
            return true;
        {
            // The dialog merely borrows the node, which is declared outside this block and so
            // outlives it. The block ends the dialog before the views are told to reload.
            auto dialog = std::make_unique<UDialogCreatePreviewImages>(this, instance, mainWindow);
            dialog->SetFolder(node.get(), word1, word2);
            RunModal(dialog.get(), prefs.get());
        }
        if (g_controler) {
            g_controler->Send(bus::kGridsReloadPreviews, 0, 0, 0);
            g_controler->Send(bus::kGridsReloadFolder, 0, 0, 0);
        }
        return true;
    }
    case bus::kRearrangeFolder: {
        // A medium moved on disk: the user names its new root, the dialog rewrites its paths.
        auto node = bus::Take<bus::kRearrangeFolder>(word3);
        if (!node)
            return true;
        const char* chosen = BrowseForFolder(ui::LanguageText(kTextNewMediumRoot), "/", false, mainWindow);
        // An empty result means the chooser was cancelled; the dialog is then skipped.
        if (chosen && *chosen) {
            // Copied because the result points into a buffer of this object that the next
            // BrowseForFolder call clears, and the dialog runs for a while.
            const std::string root = chosen;
            // A fresh node with four fields taken over; the rest stay zero. The zeroed name
            // together with the bound of one byte less keeps the copy terminated. The node lies on
            // the stack and is declared before the dialog that gets its address, so it is
            // destroyed after it.
            CatalogTreeNode medium{};
            ascii::CopyBounded(medium.name, node->name, sizeof medium.name - 1);
            medium.mediumId = node->mediumId;
            medium.folderId = node->folderId;
            medium.depth = node->depth;
            auto dialog = std::make_unique<UDialogRearrangeFolder>(this, instance, mainWindow);
            dialog->SetTarget(&medium, root.c_str());
            RunModal(dialog.get(), prefs.get());
        }
        // Runs after a cancelled chooser too; a message without a node has already returned above.
        RefreshCatalogueView();
        return true;
    }
    case bus::kImportIntoVirtualFolder: {
        // The chosen paths, the target folder id as the list's user value; deleted here.
        auto files = bus::Take<bus::kImportIntoVirtualFolder>(word3);
        // Declared after the list it borrows, so it is destroyed first and never holds a dangling
        // pointer.
        auto dialog = std::make_unique<UDialogImportVFolder>(this, instance, mainWindow);
        dialog->SetFiles(files.get());
        RunModal(dialog.get(), prefs.get());
        return true;
    }
    default:
        return false;
    }
}

// The program's own dialogs: settings, update, renaming, the tools of the menus.
bool CTovixApp::HandleToolDialogMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    const auto a = int32_t(word1);
    const auto b = int32_t(word2);
    switch (code) {
    case bus::kSettings:
        // The menu posts this code with 0, which opens the settings without the reminder; 1 turns
        // it on.
        OpenSettings(a == 1);
        return true;
    case bus::kRename: {
        auto request = bus::Take<bus::kRename>(word3);
        if (!request)
            return true;
        // The steps of RunModal written out, because here the target is set between the
        // preferences and Run, a point RunModal has no place for.
        auto dialog = std::make_unique<UDialogRename>(this, instance, mainWindow);
        UDialog::SetCurrentDialog(dialog.get());
        if (g_controler)
            g_controler->AddListener(dialog.get());
        dialog->SetPrefs(prefs.get());
        dialog->SetTarget(request.release());
        dialog->Run(2000, true);
        if (g_controler)
            g_controler->RemoveListener(dialog.get());
        return true;
    }
    case bus::kOnlineUpdate:
        // The temporary unique_ptr lives until the end of the whole statement, so the dialog
        // outlasts RunModal, including its removal from the bus. The other one-line cases below
        // depend on the same rule.
        RunModal(std::make_unique<UDialogUpdate>(this, instance, mainWindow).get(), prefs.get());
        return true;
    case bus::kCountDayImages:
        RunModal(std::make_unique<UDialogDateSortViewCalcNumImages>(this, instance, mainWindow).get(), prefs.get());
        return true;
    case bus::kGpsPosition: {
        auto dialog = std::make_unique<UDialogDms>(this, instance, mainWindow);
        dialog->SetCursorPosition(a, b);
        dialog->SetTextPair(bus::Take<bus::kGpsPosition>(word3).release());
        RunModal(dialog.get(), prefs.get());
        return true;
    }
    case bus::kKeywordConversion:
        // Counts as handled even when the conversion is merely noted for later.
        OpenKeywordConversion();
        return true;
    case bus::kXmpIptcPresets:
        RunModal(std::make_unique<UDialogXmpIptcSettings>(this, instance, mainWindow).get(), prefs.get());
        return true;
    case bus::kHueSearch: {
        // The range with the reference picture's file id belongs to us from here on.
        auto reference = bus::Take<bus::kHueSearch>(word3);
        auto dialog = std::make_unique<UDialogStartHueSort>(this, instance, mainWindow);
        // Without a range the dialog still opens, just with no reference set.
        if (reference)
            dialog->SetReference(reference->GetValue());
        RunModal(dialog.get(), prefs.get());
        return true;
    }
    case bus::kStoredPreviews:
        RunModal(std::make_unique<UDialogDeletePreviewImages>(this, instance, mainWindow).get(), prefs.get());
        return true;
    case bus::kExternalPrograms:
        RunModal(std::make_unique<UDialogEditPrograms>(this, instance, mainWindow).get(), prefs.get());
        return true;
    case bus::kEmailAccounts:
        RunModal(std::make_unique<UDialogEmailAccounts>(instance, mainWindow).get(), prefs.get());
        return true;
    default:
        return false;
    }
}

// Returns true once the dialog has closed; the value says nothing about whether the user changed
// or kept anything.
bool CTovixApp::OpenSettings(bool backupReminder)
{
    auto dialog = std::make_unique<UDialogSettings>(this, instance, mainWindow);
    dialog->SetBackupReminder(backupReminder);
    RunModal(dialog.get(), prefs.get());
    return true;
}

void CTovixApp::OpenKeywordConversion()
{
    // A modal dialog disables the main window. Opened from inside that dialog's loop, the
    // conversion would nest a second loop under it and empty the keyword tables while that
    // dialog may be using them; it runs once the main window takes input again.
    if (mainWindow && !IsWindowEnabled(mainWindow)) {
        // A flag, not a count: several requests during one dialog lead to a single conversion.
        keywordConversionWaiting = true;
        return;
    }
    // Cleared before the dialog opens. A request that arrives while the conversion itself runs
    // finds the main window disabled and sets the flag again, so it is not wiped out afterwards.
    keywordConversionWaiting = false;
    // Status 0 is the one state in which the conversion is offered; any other value, or no
    // catalogue, ends the request quietly.
    if (!catalogue || catalogue->GetKeywordConversionStatus() != 0)
        return;   // converted since the request was made
    auto dialog = std::make_unique<UDialogConvertKeywords>(this, instance, mainWindow);
    RunModal(dialog.get(), prefs.get());
}

bool CTovixApp::OpenRegisteredFile(const char* path)
{
    if (!path || !*path)
        return false;
    // Only pictures and the other types the program lists: a path that arrives with a message
    // never starts a program or a script.
    // A folder (an export's target, say) opens in the file manager, which runs nothing from it.
    std::error_code error;
    // Tested before the registry, which judges file types and would decide about a folder by its
    // name. The overload with an error code gives false on failure where the other would throw.
    if (std::filesystem::is_directory(path, error))
        return ShellOpen(path) > 32;
    CFileTypeRegistry* registry = GetFileTypeRegistry();
    if (!registry || !registry->IsSupported(path))
        return false;
    // The registry check does not stand in for this one: a listed type whose file has been deleted
    // since is turned away here.
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    // ShellExecute reports success by a value above 32 and errors by smaller ones: 2, file not
    // found, gives false, and 42 gives true.
    return ShellOpen(path) > 32;
}

// Takes over pathObject and frees it on every way out. False means no path, an empty or missing
// file, or no program for it; true means a start was tried, even if it failed and the alert was
// shown.
bool CTovixApp::OpenWithProgram(CStringObject* pathObject, HWND owner)
{
    std::unique_ptr<CStringObject> path(pathObject);
    if (!path)
        return false;
    const auto alert = [&] {
        char text[2048];
        // The language text is itself the format string, so a translation may hold one %s and no
        // other conversion. A path too long for the buffer is cut, still terminated.
        std::snprintf(text, sizeof text, ui::LanguageText(kCannotStartProgramText), path->CStr());
        ShowAlert(new CStringObject(text), owner);
    };
    {
        // Works on its own copy of the path, which is needed again below, and is gone before the
        // program starts.
        CFileOps file(new CStringObject(path->CStr()));
        // A file of 0 bytes is treated like one that cannot be measured: the alert appears and
        // nothing starts. From 1 byte on the file is passed to the program.
        if (file.GetSize64() <= 0) {
            alert();
            return false;
        }
    }
    const char* program = externalPrograms ? externalPrograms->FindForFile(path->CStr()) : nullptr;
    if (!program || !*program)
        return false;
    if (ShellRun(program, path->CStr()) <= 32)
        alert();
    return true;
}

// The handle ShellExecute returns is no real module handle but a status number, hence the cast;
// callers compare it with 32.
INT_PTR CTovixApp::ShellRun(const char* program, const char* path)
{
    return reinterpret_cast<INT_PTR>(
        ShellExecuteA(GetDesktopWindow(), "open", program, path, nullptr, SW_SHOWNORMAL));
}

// Here the path itself is what gets opened, so the system picks the program, while ShellRun names
// the program and passes the path as its parameter.
INT_PTR CTovixApp::ShellOpen(const char* path)
{
    return reinterpret_cast<INT_PTR>(ShellExecuteA(mainWindow, "open", path, nullptr, nullptr, SW_SHOWNORMAL));
}

// The program found is thrown away and just the status counts. FindExecutable fails for a file
// that does not exist, so callers check for the file first if they need to tell the two cases
// apart.
bool CTovixApp::HasProgramFor(const char* path)
{
    char program[MAX_PATH] = {};
    return reinterpret_cast<INT_PTR>(FindExecutableA(path, nullptr, program)) > 32;
}
