// The modal dialog "dialogimportvfolder" that adds chosen image files to one virtual folder:
// for each file a 128 x 128 JPEG thumbnail, the source size and the image's metadata are
// stored as a new virtual image; at the end the folder is recounted. The import runs on a
// worker while a progress bar follows it; it commits in batches, and Cancel stops it between
// two files, so no file is ever half added. When it ends the dialog closes and the virtual
// folder list reloads (bus::kReloadVirtualFolders).
#pragma once

#include "import/ImportDialogParts.h"
#include "ui/UDialog.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CApplicationBase;
class CBoundedCounter;
class CObjectList;
class UButton;
class ULabel;
class UProgressBar;

class UDialogImportVFolder : public UDialog
{
public:
    static constexpr int32_t kStartButton = 13305;
    static constexpr int32_t kCancelButton = 13306;
    static constexpr int32_t kProgressBar = 13307;
    static constexpr int32_t kThumbnailBox = 128;
    static constexpr int32_t kFilesPerCommit = 25;

    UDialogImportVFolder(CApplicationBase* application, HINSTANCE instance, HWND parent);
    ~UDialogImportVFolder() override;

    bool HandleMessage(int32_t code, BusWord value, BusWord data, BusWord extra) override;
    void OnTick() override;
    int32_t OnEraseBackground(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void OnInitDialog(HWND hwnd) override;

    // The paths to add (CStringObjects) with the target folder id as the list's user value;
    // not owned.
    virtual void SetFiles(CObjectList* files);
    // Adds the files to the folder; 1 when the catalogue was reached, else 0. A cancel
    // request ends it between two files; what was added stays.
    virtual int32_t ImportFiles(int64_t folderId);

    void RequestCancel() { cancelRequested = true; }
    CBoundedCounter* GetProgress() const { return progress.get(); }
    UProgressBar* GetProgressBar() const { return progressBar; }
    ULabel* GetCountLabel() const { return countLabel; }
    bool IsImporting() const { return importing; }

private:
    DWORD RunWorker();
    void RemoveControls();

    importui::DialogWorker worker{[this] { return RunWorker(); }};
    CApplicationBase* application;
    UButton* startButton = nullptr;
    UButton* cancelButton = nullptr;
    CObjectList* files = nullptr;
    std::unique_ptr<CBoundedCounter> progress;
    UProgressBar* progressBar = nullptr;
    ULabel* countLabel = nullptr;
    ULabel* titleLabel = nullptr;
    std::atomic<bool> cancelRequested{false};
    bool importing = false;
};
