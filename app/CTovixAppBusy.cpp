/*
 * Tells whether long jobs are running and puts alerts, questions and the folder chooser in front
 * of the user. IsBusy and UpdateMenuStates read the same table of named counters, where any value
 * but 0 marks a view as working, each with its own list of views. The alert and question methods
 * own the text they are given and free it, so callers pass a fresh object and forget it. All the
 * boxes are modal and return when the user has answered.
 */
#include "app/CTovixApp.h"

#include "app/CAppPrefs.h"
#include "core/ApplicationGlobals.h"
#include "core/AsciiText.h"
#include "core/CControler.h"
#include "core/CNameCounterTable.h"
#include "core/CStringObject.h"
#include "platform/Windows.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogAlert.h"
#include "ui/UDialogAsk.h"
#include "ui/UMenuBar.h"

#include <cstring>
#include <memory>

namespace {

constexpr int32_t kBusyAlertText = 86;

// The view classes whose long jobs keep the program from closing.
constexpr const char* kBusyViews[] = {"USwitchableBildersucheView", "USwitchableMusterkonfigurationView",
                                      "USwitchableUrlGrabberView",  "USwitchableVisualSortView",
                                      "USwitchableDatumSortView",   "USwitchableHttpServerView"};
// The views whose work greys the settings and the preview cache commands.
constexpr const char* kMenuBusyViews[] = {"USwitchableHttpServerView", "USwitchableBildersucheView",
                                          "USwitchableUrlGrabberView", "USwitchableVisualSortView"};
// Both ids also stand in the table of posting commands in CTovixAppCommands.cpp and must change
// together with it.
constexpr int32_t kSettingsCommand = 40008;
constexpr int32_t kPreviewCacheCommand = 40026;

}  // namespace

// Without a counter table nothing counts as busy. The flag and warn then go to AnswerBusy, whose
// result is the answer.
bool CTovixApp::IsBusy(bool warn)
{
    CNameCounterTable* counters = GetNameCounterTable();
    bool busy = false;
    for (const char* name : kBusyViews)
        if (counters && counters->GetNamedValue(new CStringObject(name)) != 0)
            busy = true;
    return AnswerBusy(busy, warn);
}

bool CTovixApp::EnableMenuCommand(int32_t commandId, bool flag)
{
    return menuBar && menuBar->EnableItem(commandId, flag);
}

bool CTovixApp::UpdateMenuStates()
{
    // Without the table the menu keeps its state and the result is false.
    CNameCounterTable* counters = GetNameCounterTable();
    if (!counters)
        return false;
    // One working view is enough to grey both commands. The list is shorter than the one for
    // closing: work in USwitchableDatumSortView holds up closing but leaves these commands
    // enabled.
    bool idle = true;
    for (const char* name : kMenuBusyViews)
        if (counters->GetNamedValue(new CStringObject(name)) != 0)
            idle = false;
    EnableMenuCommand(kSettingsCommand, idle);
    EnableMenuCommand(kPreviewCacheCommand, idle);
    return true;
}

void CTovixApp::ShowAlert(CStringObject* text) { ShowAlert(text, nullptr); }

void CTovixApp::ShowAlert(CStringObject* text, HWND)
{
    // Owned from the first line, so each return frees the text, and declared before the dialog, so
    // it is still there while the dialog is destroyed.
    std::unique_ptr<CStringObject> owned(text);
    if (!text)
        return;
    auto dialog = std::make_unique<UDialogAlert>(this, instance, mainWindow);
    dialog->SetText(text->CStr());
    UDialog::SetCurrentDialog(dialog.get());
    if (g_controler)
        g_controler->AddListener(dialog.get());
    dialog->SetPrefs(prefs.get());
    dialog->Run(2000, true);
    if (g_controler)
        g_controler->RemoveListener(dialog.get());
}

// Without a text no dialog opens and the answer is false; otherwise any result of Run but 0 counts
// as agreement.
bool CTovixApp::AskQuestion(CStringObject* text)
{
    std::unique_ptr<CStringObject> owned(text);
    if (!text)
        return false;
    auto dialog = std::make_unique<UDialogAsk>(this, instance, mainWindow);
    dialog->SetText(text->CStr());
    UDialog::SetCurrentDialog(dialog.get());
    if (g_controler)
        g_controler->AddListener(dialog.get());
    dialog->SetPrefs(prefs.get());
    const INT_PTR answer = dialog->Run(2000, true);
    if (g_controler)
        g_controler->RemoveListener(dialog.get());
    return answer != 0;
}

int32_t CTovixApp::AskYesNoCancel(CStringObject* text, HWND owner)
{
    std::unique_ptr<CStringObject> owned(text);
    // Without a text no box opens and the result is 0, the value for yes.
    if (!text)
        return 0;
    switch (MessageBoxA(owner ? owner : mainWindow, text->CStr(), "Tovix ", MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES: return 0;
    case IDNO: return 1;
    // Takes in Cancel, Escape and a box that could not be shown, so a failure never reads as yes.
    default: return 2;
    }
}

bool CTovixApp::ShowBusyAlert(HWND owner)
{
    ShowAlert(new CStringObject(ui::LanguageText(kBusyAlertText)), owner);
    return true;
}

namespace {
int BrowseCallback(HWND hwnd, UINT msg, LPARAM, LPARAM data)
{
    // The chooser can be given a selection once it exists, which this message announces. data is
    // the lParam set in BrowseForFolder, and TRUE says that it is a path and not an item list.
    if (msg == BFFM_INITIALIZED && data)
        SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}
}  // namespace

// The result points to the member folderChoice: never null, empty after a cancel, and overwritten
// by the next call.
const char* CTovixApp::BrowseForFolder(const char* title, const char* initialFolder, bool newFolderButton, HWND owner)
{
    std::memset(folderChoice, 0, sizeof folderChoice);
    BROWSEINFOA info{};
    info.hwndOwner = owner ? owner : mainWindow;
    info.lpszTitle = title;
    info.ulFlags = newFolderButton ? 0x70 : 0x270;
    info.lpfn = &BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(initialFolder);
    const HRESULT com = CoInitialize(nullptr);
    IMalloc* allocator = nullptr;
    SHGetMalloc(&allocator);
    if (LPITEMIDLIST list = SHBrowseForFolderA(&info)) {
        char path[MAX_PATH] = {};
        // Fails for shell items that have no path on disk; the choice then stays empty as after a
        // cancel.
        if (SHGetPathFromIDListA(list, path))
            ascii::CopyBounded(folderChoice, path, sizeof folderChoice - 1);
        // The item list belongs to the caller and must go back to the shell's allocator.
        if (allocator)
            allocator->Free(list);
        else
            CoTaskMemFree(list);
    }
    // The allocator is a COM object, so it is released before COM is shut down.
    if (allocator)
        allocator->Release();
    // CoInitialize also succeeds when COM was already running on this thread, and each success
    // needs its own CoUninitialize; a failed call must have none.
    if (SUCCEEDED(com))
        CoUninitialize();
    return folderChoice;
}

// Turns the shared buffer into an object the caller owns, with null for a cancelled choice.
CStringObject* CTovixApp::BrowseForFolder(const char* title, const char* startFolder)
{
    const char* chosen = BrowseForFolder(title, startFolder, true, nullptr);
    return chosen && *chosen ? new CStringObject(chosen) : nullptr;
}
