// The list of virtual folders in the left column (view 30130): each folder with its number of
// images. A click opens the folder in the grid (bus 251 with value 1 and the folder id); the
// title button creates a folder; the context menu opens, adds files to (179: the application
// runs the import dialog), creates previews for, renames and deletes a folder.
//
// Catalogue work runs as one job at a time on the view's worker; the list stays disabled from
// the start of a job until the worker's closing 172 reaches the user-interface thread.
#pragma once

#include "core/CThreadBase.h"
#include "views/organise/USwitchableListView.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CMainCatalog;
class CObjectList;
class CStringObject;
class CVirtualFolderListAdapter;
struct VirtualFolderEntry;

class UVirtualFolderView : public USwitchableListView, public CThreadBase
{
public:
    static constexpr int32_t kViewId = 30130;
    static constexpr int32_t kListId = 13304;
    static constexpr int32_t kRenameReplyValue = 678;
    enum Job : int32_t { kNoJob = 0, kFirstFill = 1, kReload = 2, kRecountAndReload = 3 };

    UVirtualFolderView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width,
                       int32_t height, DWORD exStyle, bool createNow);
    ~UVirtualFolderView() override;

    bool HandleMessage(int32_t code, BusWord value, BusWord data, BusWord extra) override;
    DWORD Run() override;
    void SetSize(int32_t width, int32_t height) override;

    // The title bar and its create button (the factory calls this once after construction).
    virtual void CreateTitleControls(bool show);
    // Takes the name over.
    virtual bool CreateVirtualFolder(CStringObject* name);
    virtual bool DeleteVirtualFolder(int64_t folderId);

    void StartJob(Job job);
    void RunJob();
    void ReloadList();
    void RecountAll();
    bool CreateDefaultVirtualFolder();
    void OpenVirtualFolder(int64_t folderId);
    // The files the user chose (full paths), or null on cancel / without a file-type registry.
    CObjectList* ChooseFilesToAdd(HWND owner);
    // Carries out one context menu item on the row (the menu's choice).
    void RunMenuItem(int32_t item, const VirtualFolderEntry* row);
    void EnableList(bool enable);

    int32_t GetFolderCount() const { return folderCount.load(); }
    int32_t GetJob() const { return job.load(); }

private:
    void BuildList();
    void ShowContextMenu(const VirtualFolderEntry* row);
    // The name column as wide as the longest name wants, narrowed to leave the count its room.
    void FitNameColumn();
    CMainCatalog* catalogue = nullptr;
    std::atomic<int32_t> job{kNoJob};
    std::atomic<int32_t> folderCount{0};
    // The names the last reload listed: written by the job, read once it has ended, for the
    // name column to widen to the longest.
    std::vector<std::string> listedNames;
    // The name column's width that holds the longest name whole; 0 before the first reload.
    int32_t wholeNameWidth = 0;
};
