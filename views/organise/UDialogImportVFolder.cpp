/*
 * Runs an import of image files into a virtual folder on a worker thread while the dialog stays
 * responsive. Start launches RunWorker, which calls ImportFiles and posts
 * kVirtualFolderImportDone; the handler of that message joins the thread and closes the dialog.
 * The two threads share the progress counter, which OnTick turns into a percentage, and the atomic
 * cancelRequested, which the worker checks between files. The importing flag is set and cleared in
 * HandleMessage and decides whether Cancel closes at once or asks the worker to stop. SetFiles has
 * to be called before the dialog opens, and the list must outlive the import.
 */
#include "views/organise/UDialogImportVFolder.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CBroadcastTable.h"
#include "core/CControler.h"
#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "imaging/CImageLoadJob.h"
#include "imaging/ImageInfo.h"
#include "ui/CApplicationBase.h"
#include "ui/CGdiFont.h"
#include "ui/UButton.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"
#include "ui/UProgressBar.h"
#include "views/browse/sidepanel/CPreviewJpegQuality.h"

#include <cstdio>
#include <memory>

namespace {

constexpr const char* kLeftKey = "dlgimportvfolder.left";
constexpr const char* kTopKey = "dlgimportvfolder.top";

// The folder id travels in the list's 32-bit user value and is widened here; the user pointer is
// fetched because GetUserData fills both, and then ignored.
int64_t TargetFolder(const CObjectList* files)
{
    void* pointer = nullptr;
    int32_t value = 0;
    files->GetUserData(&pointer, &value);
    return value;
}

}  // namespace

UDialogImportVFolder::UDialogImportVFolder(CApplicationBase* application, HINSTANCE instance, HWND parent)
    : UDialog(instance, parent), application(application), progress(std::make_unique<CBoundedCounter>(0))
{
    SetName("dialogimportvfolder");
}

UDialogImportVFolder::~UDialogImportVFolder()
{
    // The request comes first so that ImportFiles can leave its loop at the next file. The worker
    // has to be finished before the controls and the progress counter go, because it still writes
    // to the counter.
    cancelRequested = true;
    worker.Kill(INFINITE);
    // Closed while it imported, it is still one of the bus's timer clients.
    if (g_controler) g_controler->RemoveTimerClient(this);
    ui::DeleteDialogControls(this, {startButton, cancelButton, progressBar, countLabel, titleLabel});
}

void UDialogImportVFolder::OnDestroy() { ui::SaveDialogPosition(this, kLeftKey, kTopKey); }
void UDialogImportVFolder::SetFiles(CObjectList* list) { files = list; }

int32_t UDialogImportVFolder::OnEraseBackground(UINT, WPARAM wParam, LPARAM)
{
    importui::PaintBackground(this, reinterpret_cast<HDC>(wParam), 0);
    return 1;
}

void UDialogImportVFolder::OnInitDialog(HWND window)
{
    UDialog::OnInitDialog(window);
    const int32_t h = ui::PlaceSmallDialog(this, window, kLeftKey, kTopKey);
    startButton = ui::AddDialogButton(this, kStartButton, 47, h - 47, 139, 28, ui::LanguageText(162));
    cancelButton = ui::AddDialogButton(this, kCancelButton, 276, h - 47, 87, 28, ui::LanguageText(26));
    // The headline is longer than the dialog is wide in either language: a smaller headline
    // font in two lines keeps it above the line under the headline, and the count and the
    // progress bar below that line, clear of it and of the buttons.
    titleLabel = ui::AddDialogLabel(this, -1, 49, 10, 312, 48, ui::LanguageText(819), "left", "top", true,
                                    new CGdiFont(20, "Arial", false));
    progressBar = importui::AddProgressBar(this, kProgressBar, 48, 80, 314, 6);
    // The count is read from the list once, here; a list set after the dialog has opened would not
    // change the label. Without a list it shows 0.
    char count[600];
    std::snprintf(count, sizeof count, "%s (%d)", ui::LanguageText(819), files ? files->Count() : 0);
    countLabel = ui::AddDialogLabel(this, -1, 49, 96, 314, 30, count, "left", "middle", true, nullptr);
}

void UDialogImportVFolder::RemoveControls()
{
    ui::RemoveDialogControls(this, {startButton, cancelButton, progressBar, countLabel, titleLabel});
}

void UDialogImportVFolder::OnTick()
{
    if (!files || !progressBar) return;
    // The upper limit is 0 until ImportFiles sets it, hence the guard against dividing by zero.
    // The counter holds the index of the file in work, so with 4 files the bar shows 0, 25, 50 and
    // 75, and 25 of 200 gives 12.
    const int32_t upper = progress->GetUpper();
    importui::ShowProgress(progressBar, upper > 0 ? progress->Get() * 100 / upper : 0);
}

int32_t UDialogImportVFolder::ImportFiles(int64_t folderId)
{
    CAppHost* host = CAppHost::From(application);
    CMainCatalog* catalogue = host ? host->GetCatalogue() : nullptr;
    if (!catalogue || !files) return 0;
    CFileTypeRegistry* registry = host->GetFileTypeRegistry();
    const int32_t quality = CPreviewJpegQuality().GetValue();
    const int32_t n = files->Count();
    progress->SetUpper(n);

    // Every file's rows go into one transaction, and a batch of files commits together, so a
    // cancel or a failure between two files never leaves a file half added.
    int32_t next = 0;
    // Remembers that at least one batch got its connection. If a later batch gets none, the loop
    // ends but the result is still 1, because earlier batches are already stored.
    bool reached = false;
    while (next < n && !cancelRequested) {
        CScopedConnection connection(catalogue, true);
        if (!connection.get()) break;
        reached = true;
        // Both counters advance on a continue too, so a skipped file takes a place in the batch
        // and is not tried again. 60 files make batches of 25, 25 and 10, each with a connection
        // of its own that ends before the next one opens.
        for (int32_t done = 0; done < kFilesPerCommit && next < n && !cancelRequested; ++done, ++next) {
            progress->Set(next);
            auto* path = dynamic_cast<CStringObject*>(files->GetBySequence(next));
            if (!path || !path->CStr()) continue;
            CImageLoadJob job(registry, kThumbnailBox, kThumbnailBox, new CStringObject(path->CStr(), 0), quality);
            ImageInfo info{};
            int32_t algo = 0, width = 0, height = 0, size = 0;
            // The encoded thumbnail belongs to this pass of the loop: the catalogue is given a
            // plain pointer to it, and the buffer is freed when the pass ends.
            std::unique_ptr<uint8_t[]> data(
                job.Run(&algo, &width, &height, &size, &info, true, nullptr, 0, nullptr));
            if (!data || size <= 0 || width <= 0 || height <= 0) continue;   // not an image: skipped
            const int64_t id =
                catalogue->AddVirtualImageWithThumbnail(connection.get(), folderId, new CStringObject(path->CStr(), 0),
                                                        width, height, algo, data.get(), size);
            // Without a new row there is no id to hang the source size and the metadata on.
            if (id == -1) continue;
            int32_t sourceWidth = 0, sourceHeight = 0;
            job.GetSourceSize(&sourceWidth, &sourceHeight);
            catalogue->SetVirtualOriginalSize(id, connection.get(), sourceWidth, sourceHeight);
            catalogue->StoreVirtualMetadata(id, connection.get(), &info, true);
        }
    }
    if (!reached) return 0;
    // The recount gets its own connection after the last batch has closed, so it sees all added
    // images. It also runs after a cancel, since the batches up to then remain in the folder.
    CScopedConnection connection(catalogue, true);
    if (connection.get()) catalogue->UpdateVirtualFolderCount(connection.get(), folderId);
    return 1;
}

DWORD UDialogImportVFolder::RunWorker()
{
    int32_t result = 0;
    if (files) {
        result = ImportFiles(TargetFolder(files));
        CAppHost* host = CAppHost::From(application);
        if (CBroadcastTable* table = host ? host->GetBroadcastTable() : nullptr) table->Broadcast(this);
    }
    // Posted even when there were no files: during an import this message is what clears the
    // importing flag and closes the dialog. The worker leaves that work to the handler instead of
    // touching the controls itself.
    if (g_controler) g_controler->Post(bus::kVirtualFolderImportDone, result, 0, 0);
    return 0;
}

bool UDialogImportVFolder::HandleMessage(int32_t code, BusWord value, BusWord, BusWord)
{
    switch (code) {
    case bus::kColoursChanged:
        ui::RecolorDialogControls(this, {startButton, cancelButton, countLabel, titleLabel});
        return false;
    case kStartButton:
        if (importing || (startButton && startButton->IsGreyed())) return true;
        importui::ShowProgress(progressBar, 0);
        // A cancel left over from before would end the new import at its first check, so the flag
        // is cleared before the thread starts. The importing flag follows a successful start,
        // which leaves the dialog usable if the thread could not be created.
        cancelRequested = false;
        if (!worker.Start()) return true;
        importing = true;
        if (g_controler) g_controler->AddTimerClient(this);
        if (startButton) startButton->SetGreyed(true);
        return true;
    case kCancelButton:
        // During the import Cancel asks the worker to stop after the file it is adding; the
        // dialog closes when the worker reports the end.
        if (importing) {
            cancelRequested = true;
            if (cancelButton) cancelButton->SetGreyed(true);
            return true;
        }
        RemoveControls();
        Close(0);
        return true;
    case bus::kVirtualFolderImportDone:
        // The message goes over the bus, so a dialog that has no import running leaves it to
        // others.
        if (!importing) return false;
        // The worker posts the message just before it returns; waiting here makes sure the thread
        // has ended before the controls are removed and the dialog closes.
        worker.Wait();
        importing = false;
        if (g_controler) {
            g_controler->RemoveTimerClient(this);
            g_controler->Post(bus::kReloadVirtualFolders, 0, 0, 0);
        }
        importui::ShowProgress(progressBar, 0);
        if (startButton) startButton->SetGreyed(false);
        if (cancelButton) cancelButton->SetGreyed(false);
        RemoveControls();
        Close(static_cast<INT_PTR>(value));
        return true;
    default:
        return false;
    }
}
