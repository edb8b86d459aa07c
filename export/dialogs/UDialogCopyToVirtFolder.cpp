/*
 * Copies images into a virtual folder chosen in the dialog, together with their thumbnail,
 * preview, metadata, rotation, rating and colour label as far as the source has them.
 * FillFolderChoice offers the folders, and BeforeStart freezes the chosen folder and the skip
 * option in fields on the user-interface thread. RunWorker then walks the list on the worker
 * thread over one catalogue connection and leaves each picture that is not skipped to CopyOne. The
 * number of copies it returns reaches EndLine and AfterRun through the frame, and AfterRun makes
 * the views reload.
 */
#include "export/dialogs/UDialogCopyToVirtFolder.h"

#include "catalogue/VirtualFolderEntry.h"
#include "core/BusCodes.h"
#include "ui/host/CImportHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CBroadcastTable.h"
#include "core/CControler.h"
#include "core/CObjectList.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "imaging/CImageLoadJob.h"
#include "imaging/CImageRecord.h"
#include "imaging/ImageAdjustments.h"
#include "imaging/ImageInfo.h"
#include "ui/CGdiFont.h"
#include "ui/UButton.h"
#include "ui/UCheckBox.h"
#include "ui/UChoiceBox.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"
#include "views/browse/sidepanel/CPreviewJpegQuality.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
constexpr int32_t kTextCopy = 567;
constexpr int32_t kTextImage = 324;
constexpr int32_t kTextImages = 321;
constexpr int32_t kTextClose = 188;
constexpr int32_t kTextTitle = 713;
constexpr int32_t kTextSkip = 856;
constexpr int32_t kTextCopied = 1703;   // "%d of %d pictures copied into the virtual folder"
constexpr int32_t kTextNoFolderYet = 1759;   // there is no virtual folder yet: make one first

UBatchDialog::Frame MakeFrame()
{
    UBatchDialog::Frame frame = UBatchDialog::TallForm("dialogcopytovirtfolder", "dlgcopytovirtfolder",
                                                       UDialogCopyToVirtFolder::kStart, UDialogCopyToVirtFolder::kClose,
                                                       UDialogCopyToVirtFolder::kCompletion);
    frame.stoppable = true;   // the close button stops a run; what was copied stays
    return frame;
}

// One encoded picture with its measures. The load calls write the measures through pointers and
// return the bytes, which Take then owns. Since the load call is Take's argument, it runs first,
// so Take can set size back to 0 when no bytes came.
struct Blob
{
    std::unique_ptr<uint8_t[]> data;
    int32_t size = 0, width = 0, height = 0, mode = 0;
    void Take(uint8_t* bytes)
    {
        data.reset(bytes);
        if (!bytes)
            size = 0;
    }
};
}  // namespace

UDialogCopyToVirtFolder::UDialogCopyToVirtFolder(CImportHost* application, HINSTANCE instance, HWND parent)
    : UBatchDialog(application, instance, parent, MakeFrame())
{
}

// The worker runs this class's RunWorker and reads its fields, so it must have ended before they
// go.
UDialogCopyToVirtFolder::~UDialogCopyToVirtFolder() { Kill(INFINITE); }

void UDialogCopyToVirtFolder::SetImageList(void* object, BusWord first, BusWord second)
{
    if (!object)
        return;   // a null list is ignored
    // imageList is read right after this call, so the frame must have stored the object by then.
    // The count has to be known before BuildControls, which puts it into the start button's
    // caption.
    UBatchDialog::SetImageList(object, first, second);
    imageCount = imageList->Count();
}

const char* UDialogCopyToVirtFolder::GetStartText() const { return startButton ? const_cast<UButton*>(startButton)->GetText() : ""; }

void UDialogCopyToVirtFolder::BuildControls(int32_t, int32_t h)
{
    char caption[256];
    std::snprintf(caption, sizeof caption, "%s (%d %s)", ui::LanguageText(kTextCopy), imageCount,
                  ui::LanguageText(imageCount == 1 ? kTextImage : kTextImages));
    AddStartButton(47, h - 47, 139, 28, caption);
    AddCloseButton(276, h - 47, 87, 28, ui::LanguageText(kTextClose));
    AddProgressBar(kProgressBar, 48, h - 73, 314, 6);
    Adopt(ui::AddDialogLabel(this, kTitle, 40, 21, 360, 30, ui::LanguageText(kTextTitle), "left", "top", false,
                             new CGdiFont(24, "Arial", false)));

    // The skip choice right below the folder choice: its label, lower, would cover the top of
    // the end line's two lines.
    skipBox = ui::AddDialogCheckBox(this, kSkipBox, 48, 124, true);
    Adopt(skipBox);
    Adopt(ui::AddDialogLabel(this, kSkipLabel, 69, 122, 293, 15, ui::LanguageText(kTextSkip), "left", "top", false,
                             nullptr));

    // The end line, between the skip choice and the progress bar.
    statusLabel = ui::AddDialogLabel(this, kStatus, 48, h - 110, 314, 30, "", "left", "top", true, nullptr);
    Adopt(statusLabel);

    folderChoice = new UChoiceBox(this, kFolderChoice, 48, h - 165, 314, 21);
    folderChoice->SetBackgroundColor(ui::ThemeColor(1));
    folderChoice->SetListener(this);
    folderChoice->Create();
    folderChoice->Subclass(folderChoice);
    if (g_controler)
        g_controler->AddListener(folderChoice);
    AddChild(folderChoice);
    folderChoice->Show();
    Adopt(folderChoice);
    // Comes last because it needs both the choice box and the status label: with no folder to
    // offer, it writes its hint into that label.
    FillFolderChoice();
}

void UDialogCopyToVirtFolder::FillFolderChoice()
{
    CMainCatalog* catalogue = application ? application->GetCatalogue() : nullptr;
    auto* items = new CObjectList();
    folderCount = 0;
    {
        CScopedConnection connection(catalogue, true);
        if (connection) {
            CPtrList rows(false);
            int32_t n = 0;
            catalogue->ListVirtualFolders(&n, &rows, connection.get());
            for (int32_t i = 0; i < rows.Count(); ++i) {
                auto* row = static_cast<VirtualFolderEntry*>(rows.GetAt(i));
                // The item carries the 64-bit id as two 32-bit halves: 4294967301 (2^32 + 5)
                // becomes 5 and 1. BeforeStart reads them back as one pair.
                const uint64_t id = uint64_t(row->id);
                items->AddWithPair(new CStringObject(row->foldername), int32_t(id & 0xFFFFFFFFu), int32_t(id >> 32), 0);
                delete row;
            }
            // Deleting the rows does not shorten the list, so its count is still the number of
            // folders here.
            folderCount = rows.Count();
        }
    }
    folderChoice->SetItems(items);
    CPrefsStore* prefs = GetPrefs();
    // The stored value is a position in the list, which may have become shorter since: with 3
    // folders a stored 7 becomes 2, and -1 becomes 0. The upper clamp is left out for an empty
    // list, where it would give -1.
    int32_t selected = prefs ? prefs->GetInt(kLastSelectedKey, 0) : 0;
    selected = std::max(selected, 0);
    if (folderCount > 0)
        selected = std::min(selected, folderCount - 1);
    folderChoice->Select(selected);
    if (folderCount == 0)
        ShowNoFolderYet();
}

void UDialogCopyToVirtFolder::ShowNoFolderYet()
{
    if (!statusLabel)
        return;
    statusLabel->SetText(ui::LanguageText(kTextNoFolderYet));
    statusLabel->Invalidate(false);
}

// Saves the position rather than the folder's id, so after folders have been added or removed it
// can point at a different one. The box is read before the frame's own teardown runs.
void UDialogCopyToVirtFolder::OnDestroy()
{
    if (CPrefsStore* prefs = GetPrefs(); prefs && folderChoice)
        prefs->SetInt(kLastSelectedKey, folderChoice->GetSelectedIndex(), 0);
    UBatchDialog::OnDestroy();
}

bool UDialogCopyToVirtFolder::BeforeStart()
{
    // Without a virtual folder there is nowhere to copy to: the form says so.
    if (folderCount == 0 || !folderChoice) {
        ShowNoFolderYet();
        return false;
    }
    // From here on the worker uses these two fields and no control; a missing check box counts as
    // not skipping.
    skipPresent = skipBox ? skipBox->IsChecked() : false;
    target = folderChoice->GetSelectedPair();
    return true;
}

// Only the folder choice is switched. A click on the skip box during a run has no effect on that
// run, because its state was read at the start.
void UDialogCopyToVirtFolder::EnableInputs(bool on)
{
    if (folderChoice)
        folderChoice->Enable(on);
}

// The result is the number of copies, while the total is the whole list, so skipped pictures widen
// the gap: 10 images with 3 already present give 7 of 10.
std::string UDialogCopyToVirtFolder::EndLine(int32_t result, bool stopped)
{
    return CountLine(kTextCopied, result, stopped);
}

// Runs after stopped and partly failed runs too, as the pictures copied until then remain in the
// folder.
void UDialogCopyToVirtFolder::AfterRun(int32_t, bool)
{
    // Every linked view reloads what it shows; its handler runs here, on the thread that owns
    // the views, not on the worker.
    if (CBroadcastTable* table = application ? application->GetBroadcastTable() : nullptr)
        table->Broadcast(this);
    if (g_controler)
        g_controler->Post(bus::kVirtualFoldersChanged, 0, 0, 0);
}

// Gathers everything from the source first and writes it under the new id afterwards. It fails
// only when the info block cannot be had or the new entry is refused; a missing thumbnail, preview
// or metadata does not stop the copy.
bool UDialogCopyToVirtFolder::CopyOne(CMainCatalog* catalogue, DbConnection* conn, const CImageRecord* r,
                                      int32_t quality)
{
    // The block is released with std::free, so the pointer needs this deleter instead of the
    // default one.
    std::unique_ptr<ImageInfo, decltype(&std::free)> info(NewImageInfo(), &std::free);
    if (!info)
        return false;
    // Starting from neutral values gives the copy defined adjustments even if the preview load
    // leaves the object as it is.
    std::unique_ptr<ImageAdjustments> adjustments(new ImageAdjustments(ImageAdjustments::Neutral()));
    adjustments->unused2 = 0;
    adjustments->previewQuality = quality;
    int32_t rotation = 0;
    Blob thumbnail, preview;
    // The last argument of GetImageRotation tells the two key spaces apart: false goes with a file
    // id, true with the key of a virtual image.
    switch (r->sourceKind) {
    case 0:
        catalogue->LoadMetadata(r->fileId, conn, info.get());
        thumbnail.Take(catalogue->LoadThumbnail(r->fileId, conn, &thumbnail.size, &thumbnail.width,
                                                &thumbnail.height, &thumbnail.mode));
        preview.Take(catalogue->LoadPreview(r->fileId, conn, &preview.size, &preview.width, &preview.height,
                                            &preview.mode, adjustments.get()));
        rotation = catalogue->GetImageRotation(conn, r->fileId, false);
        break;
    case 1:
        catalogue->LoadVirtualMetadata(r->CatalogKey(), conn, info.get());
        thumbnail.Take(catalogue->LoadVirtualThumbnail(r->CatalogKey(), conn, &thumbnail.size, &thumbnail.width,
                                                       &thumbnail.height, &thumbnail.mode));
        preview.Take(catalogue->LoadVirtualPreview(r->CatalogKey(), conn, &preview.size, &preview.width,
                                                   &preview.height, &preview.mode, adjustments.get()));
        rotation = catalogue->GetImageRotation(conn, r->CatalogKey(), true);
        break;
    default: {
        // A file outside the catalogue: a thumbnail and metadata from the file itself, nothing else.
        CImageLoadJob job(application->GetFileTypeRegistry(), 128, 128, new CStringObject(r->filename), 60);
        thumbnail.Take(job.Run(&thumbnail.mode, &thumbnail.width, &thumbnail.height, &thumbnail.size, info.get(),
                               true, nullptr, 0, nullptr));
        // The empty pointer tells the code below to store neither adjustments nor a rotation for
        // such a file.
        adjustments.reset();
        break;
    }
    }
    // The entry has to be made first, because each of the later store calls is keyed by the id it
    // returns.
    const int64_t id = catalogue->AddVirtualImageWithThumbnail(conn, target, new CStringObject(r->filename),
                                                               thumbnail.width, thumbnail.height, thumbnail.mode,
                                                               thumbnail.data.get(), thumbnail.size);
    if (id == -1)
        return false;
    catalogue->StoreVirtualMetadata(id, conn, info.get(), true);
    if (preview.data)
        catalogue->StoreVirtualPreview(id, conn, preview.data.get(), preview.size, preview.width, preview.height,
                                       preview.mode, adjustments ? adjustments->previewQuality : quality,
                                       new CStringObject(r->filename));
    if (adjustments) {
        catalogue->StoreVirtualAdjustments(conn, id, adjustments.get());
        catalogue->SetImageRotation(conn, id, rotation, true);
    }
    // Rating and colour label come from the list's record, not from the catalogue, so they are
    // carried over for every kind of source.
    catalogue->SetRating(conn, id, r->rating, true);
    catalogue->SetColorLabel(conn, id, r->colorLabel, true);
    catalogue->SetVirtualOriginalSize(id, conn, info->orig_breite, info->orig_hoehe);
    return true;
}

int32_t UDialogCopyToVirtFolder::RunWorker()
{
    CMainCatalog* catalogue = application ? application->GetCatalogue() : nullptr;
    int32_t copied = 0;
    {
        // The block closes the connection before the function returns, and so before the frame
        // posts the completion code and AfterRun has the views reload.
        CScopedConnection connection(catalogue, true);
        // Counting the whole list as failed keeps the dialog open with its end line instead of
        // closing it as if the run had succeeded.
        if (imageList && !connection)
            CountFailure(imageList->Count());   // no picture can be copied
        const int32_t n = imageList && connection ? imageList->Count() : 0;
        const int32_t quality = CPreviewJpegQuality().GetValue();
        for (int32_t i = 0; i < n && !StopRequested(); ++i) {
            progress->Set(i);
            auto* r = static_cast<CImageRecord*>(imageList->GetAt(i));
            if (!r)
                continue;
            CStringObject path(r->filename);
            // Pictures skipped here count neither as copied nor as failed: of 5 images with 2
            // already present and 1 refused, the result is 2 and the failure count 1.
            if (skipPresent && catalogue->VirtualFolderContainsFile(connection.get(), target, &path))
                continue;   // the folder already holds this path
            if (CopyOne(catalogue, connection.get(), r, quality))
                ++copied;
            else
                CountFailure();
        }
        // The folder's count is brought up to date once, after a stop as well. A positive n also
        // implies that the connection was opened.
        if (n > 0)
            catalogue->UpdateVirtualFolderCount(connection.get(), target);
    }
    return copied;
}
