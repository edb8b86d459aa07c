/*
 * Encodes the listed images again as small thumbnails and writes each result to the catalogue.
 * RunWorker drives the encoder through three callbacks: one names the file for an index, one
 * stores the encoded image, one reports a stop request. On the way it notes in processed which
 * entries came from a view, and AfterRun later drops the decoded bitmaps of those view records.
 * The list must stay the same from the run to AfterRun, because processed holds indices into it.
 */
#include "export/dialogs/UDialogCreateThumbnails.h"

#include "ui/host/CImportHost.h"
#include "core/CBoundedCounter.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "core/CWorkerPool.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "export/dialogs/CBatchImageEncoder.h"
#include "imaging/CImageRecord.h"
#include "ui/CDibBitmap.h"
#include "ui/CGdiFont.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"

#include <cstdio>
#include <mutex>

namespace
{
constexpr int32_t kTextOne = 1075;
constexpr int32_t kTextMany = 1076;
constexpr int32_t kTextStart = 855;
constexpr int32_t kTextClose = 26;
constexpr int32_t kTextMade = 1700;   // "%d of %d thumbnails made"

UBatchDialog::Frame MakeFrame()
{
    UBatchDialog::Frame frame = UBatchDialog::ShortForm("dialogcreatethumbnails", "dlgcreatethumbnails", UDialogCreateThumbnails::kStart,
                                          UDialogCreateThumbnails::kClose, UDialogCreateThumbnails::kCompletion);
    frame.defaultLeft = 40;
    frame.stoppable = true;
    return frame;
}
}  // namespace

UDialogCreateThumbnails::UDialogCreateThumbnails(CImportHost* application, HINSTANCE instance, HWND parent)
    : UBatchDialog(application, instance, parent, MakeFrame())
{
}

UDialogCreateThumbnails::~UDialogCreateThumbnails()
{
    // The worker runs this dialog's body and fills its list of processed pictures: it ends first.
    Kill(INFINITE);
}

// Empty until BuildControls has made the label.
const char* UDialogCreateThumbnails::GetTitleText() const { return titleLabel ? titleLabel->GetText() : ""; }

void UDialogCreateThumbnails::BuildControls(int32_t, int32_t h)
{
    AddStartButton(48, h - 40, 76, 28, ui::LanguageText(kTextStart));
    AddCloseButton(275, h - 40, 87, 28, ui::LanguageText(kTextClose));
    AddProgressBar(kProgressBar, 48, 157, 314, 6);
    // The count is taken while the controls are built, so the list has to be set before that;
    // without one the title shows 0.
    const int32_t count = imageList ? imageList->Count() : 0;
    char title[512];
    // One image gets the singular text alone, while 12 images get the plural text followed by
    // "(12)". The language text goes in as an argument, so a percent sign in it is not read as a
    // format.
    if (count == 1)
        std::snprintf(title, sizeof title, "%s", ui::LanguageText(kTextOne));
    else
        std::snprintf(title, sizeof title, "%s (%d)", ui::LanguageText(kTextMany), count);
    titleLabel = ui::AddDialogLabel(this, kTitle, 10, 21, 390, 26, title, "center", "top", false,
                                    new CGdiFont(22, "Arial", false));
    Adopt(titleLabel);
    statusLabel = ui::AddDialogLabel(this, kStatus, 48, 72, 314, 79, "", "left", "top", true, nullptr);
    statusLabel->SetBackgroundColor(0x353535);
    Adopt(statusLabel);
}

int32_t UDialogCreateThumbnails::RunWorker()
{
    // Indices left from an earlier run could point to other images in the present list.
    processed.clear();
    CMainCatalog* catalogue = application ? application->GetCatalogue() : nullptr;
    CScopedConnection connection(catalogue, true);
    if (!imageList)
        return 0;
    const int32_t n = imageList->Count();
    if (!connection) {
        // All n images count as failed at once, and no file is read.
        CountFailure(n);   // nothing can be stored
        return 0;
    }
    CBatchImageEncoder encoder(application->GetFileTypeRegistry(), 128, kQuality, false,
                               CWorkerPool::ConfiguredThreadCount(GetPrefs()));
    int32_t stored = 0;
    // The callbacks change processed and stored without a lock, so they depend on Run not calling
    // two of them at the same time.
    encoder.Run(
        n,
        [&](int32_t i) -> std::string {
            progress->Set(i);
            auto* record = static_cast<CImageRecord*>(imageList->GetAt(i));
            // A null entry gives an empty name and is neither reported nor noted in processed.
            if (!record)
                return {};
            ReportFile(record->filename);
            // The index is noted when the file is named, before its result is known. An image that
            // fails later thus also loses its view copy, which costs only another decoding of the
            // thumbnail that stayed stored.
            if ((firstValue == 1 || firstValue == 2) && record->sourceItem)
                processed.push_back(i);
            return record->filename;
        },
        [&](int32_t i, BatchEncodedImage& image) {
            auto* record = static_cast<CImageRecord*>(imageList->GetAt(i));
            if (!image.data) {
                CountFailure();   // the stored thumbnail stays as it was
                return;
            }
            // Records with a sourceKind other than 0 are stored under their CatalogKey, the others
            // under their fileId. The two calls go to different catalogue methods, so a wrong kind
            // would pass the wrong sort of key.
            const int rc = record->sourceKind != 0
                               ? catalogue->StoreVirtualThumbnail(record->CatalogKey(), connection.get(),
                                                                  image.data.get(), image.size, image.width,
                                                                  image.height, image.mode, kQuality)
                               : catalogue->StoreThumbnail(record->fileId, connection.get(), image.data.get(),
                                                           image.size, image.width, image.height, image.mode,
                                                           kQuality);
            // Only a return of 0 counts as stored; with 10 images and 2 failures of either sort,
            // the result is 8.
            if (rc == 0)
                ++stored;
            else
                CountFailure();
        },
        [&] { return StopRequested(); });
    // After a stop this is the number stored up to then, which EndLine puts into its text.
    return stored;
}

std::string UDialogCreateThumbnails::EndLine(int32_t result, bool stopped)
{
    return CountLine(kTextMade, result, stopped);
}

void UDialogCreateThumbnails::AfterRun(int32_t, bool)
{
    // The opening view decodes these thumbnails again from the new stored ones; its records
    // are changed here, on the user-interface thread that draws them.
    for (int32_t i : processed) {
        auto* record = static_cast<CImageRecord*>(imageList->GetAt(i));
        auto* own = record ? static_cast<CImageRecord*>(record->sourceItem) : nullptr;
        // The list's record is left alone; only the bitmap of the view's own record goes. Setting
        // the pointer to null also covers two entries that share one sourceItem: the second finds
        // nothing to delete.
        if (own && own->bitmap) {
            delete own->bitmap;
            own->bitmap = nullptr;
        }
    }
    processed.clear();
}
