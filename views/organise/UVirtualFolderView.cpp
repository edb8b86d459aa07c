/*
 * Shows the virtual folders with their image counts and carries out what the user does with them:
 * open, add files, rename, delete, create previews. Database reads for the list run as a job on a
 * worker: StartJob disables the list, RunJob fills it and posts kVirtualFolderJobEnded, and the
 * handler of that message fits the name column and enables the list again. Changes are written at
 * once on a connection that closes before the reload starts, so the job reads the new state. The
 * worker hands the names over in listedNames, which the handler reads after waiting for the
 * thread.
 */
#include "views/organise/UVirtualFolderView.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/VirtualFolderEntry.h"
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBroadcastTable.h"
#include "core/CControler.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "ui/CFileChooser.h"
#include "core/CInt64Range.h"
#include "ui/CPopupMenu.h"
#include "ui/CSkinBitmap.h"
#include "ui/RenameRequest.h"
#include "ui/UControlHelpers.h"
#include "ui/UImageButton.h"
#include "ui/UListView.h"
#include "views/browse/tree/FolderTreeNode.h"
#include "views/organise/CVirtualFolderListAdapter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {



// A language text that holds one "%s", filled with a user text (never used as a format).
std::string Format(const char* format, const char* argument)
{
    // A longer result is cut at 1199 characters and still ends in a NUL.
    char buffer[1200];
    std::snprintf(buffer, sizeof buffer, format, argument);
    return buffer;
}

// The value becomes the first word and extra the third; the second is 0. Without a controller
// nothing is sent and the result is false.
bool Send(int32_t code, BusWord value = 0, BusWord extra = 0)
{
    return g_controler && g_controler->Send(code, value, 0, extra);
}

}  // namespace

UVirtualFolderView::UVirtualFolderView(CApplicationBase* application, int32_t id, int32_t x, int32_t y,
                                       int32_t width, int32_t height, DWORD exStyle, bool createNow)
    : USwitchableListView(application, id, x, y, width, height, exStyle, createNow, "virtfolderview.shrinked",
                          "vfolderlistview")
{
    CAppHost* host = CAppHost::From(application);
    catalogue = host ? host->GetCatalogue() : nullptr;
    // The list has to exist before the first job starts, because ReloadList hands its rows to it
    // and would otherwise delete them.
    BuildList();
    StartJob(kFirstFill);
    SetAffinity(2);
}

UVirtualFolderView::~UVirtualFolderView()
{
    // The job calls methods of this class, so it has to be over before this part of the object is
    // destroyed and the base destructor runs.
    Wait();
    if (g_controler) g_controler->RemoveTimerClient(this);
    Kill(INFINITE);   // the job uses the list that the base removes
}

void UVirtualFolderView::CreateTitleControls(bool show) { CreateCaption(show, 801); }

void UVirtualFolderView::BuildList()
{
    // The two columns match the adapter's GetColumnCount: name first, count second. Both are
    // widened to their titles, so a narrow stored width does not cut off the heading.
    CreateList(kListId, 1206, 2);
    list->AddColumnTitle(0, new CStringObject(ui::LanguageText(715), 0));
    list->AddColumnTitle(1, new CStringObject(ui::LanguageText(716), 0));
    list->SetColumnAlignment(0, 0);
    list->SetColumnAlignment(1, 1);
    list->WidenColumnToHold(0, ui::LanguageText(715));
    list->WidenColumnToHold(1, ui::LanguageText(716));
}

void UVirtualFolderView::SetSize(int32_t width, int32_t height)
{
    // The base sizes the list first; the name column is then fitted to the room that results.
    USwitchableListView::SetSize(width, height);
    FitNameColumn();
}

void UVirtualFolderView::FitNameColumn()
{
    // No whole width is known until the first job has ended, and the stored width stands until
    // then.
    if (!list || wholeNameWidth <= 0) return;
    // A name too long for the room ends in an ellipsis; its first letters stay readable.
    constexpr int32_t kLeastNameWidth = 40;
    // Fitting starts from the whole width each time. If it started from the narrowed one, a view
    // made small and then wide again would keep its names cut short.
    list->SetColumnWidth(0, wholeNameWidth);
    list->NarrowColumnToRoom(0, kLeastNameWidth);
    list->UpdateScrollBars();
    list->Invalidate(false);
}

void UVirtualFolderView::EnableList(bool enable)
{
    if (list) list->Enable(enable);
}

void UVirtualFolderView::StartJob(Job next)
{
    // The list stays disabled until kVirtualFolderJobEnded arrives, so every path through RunJob
    // has to post that message.
    EnableList(false);
    // One job at a time: a request that arrives while a job runs follows it instead of being
    // dropped (the layer serves the worker's window calls while this thread waits).
    Wait();
    // Set after the wait, because the previous job resets this field to kNoJob when it finishes
    // and would wipe out the new request.
    job = next;
    Start();
}

DWORD UVirtualFolderView::Run()
{
    RunJob();
    return 0;
}

void UVirtualFolderView::RunJob()
{
    // Recounting comes first so that the reload reads the fresh numbers. The other jobs, the first
    // fill included, show the counts as they are stored.
    if (job == kRecountAndReload) RecountAll();
    if (job != kNoJob) ReloadList();
    job = kNoJob;
    if (g_controler) g_controler->Post(bus::kVirtualFolderJobEnded, 0, 0, 0);
}

void UVirtualFolderView::RecountAll()
{
    CScopedConnection connection(catalogue);
    if (connection.get()) catalogue->UpdateAllVirtualFolderCounts(connection.get());
}

// Runs on the worker. If no connection can be had the list becomes empty and the title shows (0).
void UVirtualFolderView::ReloadList()
{
    auto* rows = new CPtrList(true);
    int32_t count = 0;
    {
        // The inner block closes the connection before the list and the title are updated, so the
        // database is not held during window work.
        CScopedConnection connection(catalogue);
        if (connection.get()) catalogue->ListVirtualFolders(&count, rows, connection.get());
    }
    listedNames.clear();
    // The names are copied because the rows pass to the adapter below and go away with it at the
    // next reload.
    for (int32_t i = 0; i < rows->Count(); ++i)
        if (const auto* entry = static_cast<const VirtualFolderEntry*>(rows->GetAt(i)))
            listedNames.emplace_back(entry->foldername);
    folderCount = count;
    if (list) {
        list->SetAdapter(new CVirtualFolderListAdapter(rows), true);   // deletes the previous one
        list->Invalidate(false);
        list->Update();
    } else {
        delete rows;
    }
    char title[600];
    std::snprintf(title, sizeof title, "%s (%d)", ui::LanguageText(800), count);
    SetTitle(title, true);
    if (g_controler) g_controler->Post(bus::kVirtualFoldersReloaded, 0, 0, 0);
}

bool UVirtualFolderView::CreateDefaultVirtualFolder()
{
    return CreateVirtualFolder(new CStringObject(ui::LanguageText(990), 0));
}

// The name belongs to this method from the call on: it is deleted when there is no connection,
// otherwise the catalogue gets it. True means that the connection was there; the result of the
// insert is not looked at.
bool UVirtualFolderView::CreateVirtualFolder(CStringObject* name)
{
    CScopedConnection connection(catalogue, true);
    if (!connection.get()) {
        delete name;
        return false;
    }
    catalogue->AddVirtualFolder(connection.get(), name);   // takes the name over
    return true;
}

bool UVirtualFolderView::DeleteVirtualFolder(int64_t folderId)
{
    // The connection ends with this method, ahead of the reload that RunMenuItem starts on another
    // thread.
    CScopedConnection connection(catalogue, true);
    if (!connection.get()) return false;
    catalogue->DeleteVirtualFolder(connection.get(), folderId);
    return true;
}

void UVirtualFolderView::OpenVirtualFolder(int64_t folderId)
{
    bus::Send<bus::kFilterFolderChosen>(1, 0, std::make_unique<CInt64Range>(folderId));
}

// Gives a new list that the caller owns, or null when there is no file type registry, the dialog
// is cancelled or no file results from it.
CObjectList* UVirtualFolderView::ChooseFilesToAdd(HWND owner)
{
    CAppHost* host = CAppHost::From(application);
    CFileTypeRegistry* registry = host ? host->GetFileTypeRegistry() : nullptr;
    if (!registry) return nullptr;
    // "*.ext|*.ext|" per file type, then the all-files entry; the bars become NULs.
    std::string filter;
    int32_t entries = 0;
    for (int32_t i = 0; i < registry->Count(); ++i) {
        const ImageFileTypeEntry* entry = registry->Entry(i);
        if (!entry || !entry->extension[0]) continue;
        filter += std::string("*") + entry->extension + "|*" + entry->extension + "|";
        ++entries;
    }
    // With the types .jpg and .png the string is "*.jpg|*.jpg|*.png|*.png|" plus the all-files
    // pair, and entries is 3. The last two bars become the double NUL that ends a Windows filter
    // list.
    filter += std::string(ui::LanguageText(958)) + "|*.*||";
    ++entries;
    std::replace(filter.begin(), filter.end(), '|', '\0');
    CFileChooser chooser(owner);
    // The length goes along because the string now holds NULs inside; read as a plain C string it
    // would end after the first pattern.
    chooser.SetFilterBytes(filter.data(), static_cast<int32_t>(filter.size()));
    // Filter indexes count from 1, so the number of entries selects the last one, all files.
    chooser.SetFilterIndex(entries);
    chooser.SetTitle(ui::LanguageText(809));
    chooser.SetDefaultExtension(new CStringObject("jpg", 0));
    if (!chooser.ChooseOpen(true)) return nullptr;
    auto files = std::make_unique<CObjectList>();
    files->AddMultiSelectFiles(chooser.GetFileBuffer(), chooser.GetMaxFile());
    return files->Count() > 0 ? files.release() : nullptr;
}

void UVirtualFolderView::ShowContextMenu(const VirtualFolderEntry* row)
{
    if (application && application->IsBusy(true)) return;
    // A reload while the menu is open replaces the list's rows: work on a copy.
    const VirtualFolderEntry chosenRow = *row;
    row = &chosenRow;
    Send(bus::kLoadKeywordList, 1);
    Send(bus::kKeywordListType, 1);
    Send(bus::kMarkedToKeywordEntry);
    Send(bus::kKeywordMarksCleared);
    auto menu = std::make_unique<CPopupMenu>(GetHwnd(), false);
    menu->Create();
    auto add = [&](int32_t id, const std::string& text) {
        CStringObject item(text.c_str(), 0);
        menu->AddItem(id, &item, false, false, false);
    };
    add(1403, Format(ui::LanguageText(848), row->foldername));
    add(1400, ui::LanguageText(808));
    add(1406, ui::LanguageText(1070));
    add(1402, Format(ui::LanguageText(825), row->foldername));
    add(1401, Format(ui::LanguageText(810), row->foldername));
    add(1404, "-");
    add(1405, ui::LanguageText(26));
    POINT cursor{};
    GetCursorPos(&cursor);
    const int32_t chosen = menu->Track(cursor.x, cursor.y);
    // The menu is gone before the chosen item runs, since that may open a file dialog or a
    // question.
    menu.reset();
    RunMenuItem(chosen, row);
}

// Items 1404 and 1405, the separator and the last entry, have no case and end in the default,
// which does nothing.
void UVirtualFolderView::RunMenuItem(int32_t item, const VirtualFolderEntry* row)
{
    if (!row) return;
    switch (item) {
    case 1403:
        OpenVirtualFolder(row->id);
        break;
    case 1400:
        if (CObjectList* files = ChooseFilesToAdd(application ? application->GetMainWindow() : GetHwnd())) {
            files->SetUserData(nullptr, static_cast<int32_t>(row->id));
            // The message takes the list over, so nothing here may use it afterwards.
            bus::Post<bus::kImportIntoVirtualFolder>(0, 0, bus::Owned<bus::kImportIntoVirtualFolder>(files));
        }
        break;
    case 1401: {
        CAppHost* host = CAppHost::From(application);
        if (!host || !host->AskQuestion(new CStringObject(Format(ui::LanguageText(1061), row->foldername).c_str(), 0))) break;
        const int64_t id = row->id;   // the reload below replaces the row
        DeleteVirtualFolder(id);
        // The grid may still show images of the deleted folder, so it is told to let go before the
        // list is rebuilt.
        Send(bus::kGridLetGo, 0);
        if (CBroadcastTable* table = host->GetBroadcastTable()) table->Broadcast(this);
        StartJob(kReload);
        break;
    }
    case 1402: {
        // Renames nothing yet: the request carries the id and kRenameReplyValue, and HandleMessage
        // does the work when the reply comes back with them.
        RenameRequest::Post(RenameRequest::Make(row->foldername, ui::LanguageText(1062), ui::LanguageText(1063), row->id, bus::kVirtualFolderRenameReply,
                                                kRenameReplyValue));
        break;
    }
    case 1406: {
        // Previews are requested with a tree node, so one is built from the row; the braces zero
        // the fields not set here, and the message takes the node over.
        auto* node = new FolderTreeNode{};
        std::snprintf(node->name, sizeof node->name, "%.511s", row->foldername);   // the node holds 512
        node->folderId = row->id;
        node->imageTotal = row->num;
        bus::Post<bus::kCreatePreviews>(1, 0, bus::Owned<bus::kCreatePreviews>(node));
        break;
    }
    default:
        break;
    }
}

bool UVirtualFolderView::HandleMessage(int32_t code, BusWord value, BusWord data, BusWord extra)
{
    const int32_t id = GetId();
    // The caption sends the view's id plus 1 and the corner button the id plus 2; they are not
    // constants, so they cannot be cases of the switch.
    if (code == id + 1) {
        ToggleCollapsed();
        return true;
    }
    if (code == id + 2) {
        if (!(application && application->IsBusy(true)) && CreateDefaultVirtualFolder()) StartJob(kReload);
        return true;
    }
    switch (code) {
    case kListId: {
        auto* row = reinterpret_cast<VirtualFolderEntry*>(extra);
        if (value == UListView::kRightClick && row) {
            ShowContextMenu(row);
        } else if (value == UListView::kRowClicked && row) {
            // The selections in the tree and the date list are cleared and the keyword state is
            // reset before the folder is opened, so the grid is left with one source.
            Send(bus::kClearTreeSelection, 0);
            Send(bus::kLoadKeywordList, 1);
            Send(bus::kKeywordListType, 1);
            Send(bus::kClearDateSelection, 0);
            Send(bus::kMarkedToKeywordEntry, 0);
            Send(bus::kKeywordMarksCleared, 0);
            OpenVirtualFolder(row->id);
        }
        return true;
    }
    case bus::kVirtualFolderRenameReply: {
        // Other parts can ask for a rename too. The value is compared before the payload is taken,
        // so a reply meant for someone else stays intact.
        if (value != kRenameReplyValue) return false;
        auto* request = bus::Take<bus::kVirtualFolderRenameReply>(extra);
        if (request && request->changed) {
            const int64_t folderId = request->ItemId();
            {
                CScopedConnection connection(catalogue, true);   // commits before the reload reads
                if (connection.get())
                    catalogue->RenameVirtualFolder(connection.get(), folderId, new CStringObject(request->name, 0));
            }
            StartJob(kReload);
        }
        return true;
    }
    case bus::kVirtualFolderJobEnded:
        if (g_controler) g_controler->RemoveTimerClient(this);
        // The message is posted from inside the job, so the thread may still be finishing; after
        // this wait listedNames can be read without a clash.
        Wait();
        // A name is read whole: its column widens to the longest (measured here, where the
        // list's font is used for drawing), as far as the count beside it stays in sight.
        if (list) {
            // Goes back to the last whole width before measuring. The column may be narrowed at
            // the moment, and that width would otherwise be taken for the length of the names.
            if (wholeNameWidth > 0) list->SetColumnWidth(0, wholeNameWidth);
            for (const std::string& name : listedNames) list->WidenColumnToHold(0, name.c_str());
            wholeNameWidth = list->GetColumnWidth(0);
            FitNameColumn();
        }
        EnableList(true);
        return true;
    case bus::kClearVirtualFolderSelection:
        if (list) list->ClearSelection();
        return true;
    // The counts in the catalogue are taken as correct, as after an import that has recounted its
    // own folder; kVirtualFoldersChanged below recounts all folders first.
    case bus::kReloadVirtualFolders:
        StartJob(kReload);
        return true;
    case bus::kVirtualFoldersChanged:
        StartJob(kRecountAndReload);
        return true;
    default:
        (void)data;
        return false;
    }
}

