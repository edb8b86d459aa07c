/*
 * Runs one pass over the images of a catalogue folder or a virtual folder on a worker, and either
 * makes the missing stored previews or deletes the stored ones. SetFolder hands in the folder
 * first; the create and delete buttons then fix the mode and start the same worker. The worker
 * lists the images and does its catalogue work over one connection, and returns the number of
 * successes, which the end line reports. The folder node is borrowed and has to outlive the run.
 */
#include "export/dialogs/UDialogCreatePreviewImages.h"

#include "core/BusCodes.h"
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
#include "views/browse/sidepanel/CPreviewJpegQuality.h"
#include "views/browse/tree/FolderTreeNode.h"
#include "ui/CGdiFont.h"
#include "ui/CTheme.h"
#include "core/ApplicationGlobals.h"
#include "ui/UButton.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"

#include <cstdio>

namespace
{
constexpr int32_t kTextCreate = 855;
constexpr int32_t kTextDelete = 622;
constexpr int32_t kTextClose = 26;
constexpr int32_t kTextTitle = 854;
constexpr int32_t kTextMade = 1701;      // "%d of %d previews made"
constexpr int32_t kTextDeleted = 1702;   // "%d of %d previews deleted"

// The create button doubles as the form's start button. The delete button is not part of the
// frame, so this class builds it, greys it and handles its code itself. Marking the form stoppable
// relies on RunWorker asking StopRequested in both modes.
UBatchDialog::Frame MakeFrame()
{
    UBatchDialog::Frame frame = UBatchDialog::ShortForm("dialogcreatepreviewimages", "dlgcreatepreviewimages",
                                          UDialogCreatePreviewImages::kCreate, UDialogCreatePreviewImages::kClose,
                                          UDialogCreatePreviewImages::kCompletion);
    frame.defaultLeft = 40;
    frame.stoppable = true;
    return frame;
}

// Frees a list of records made by a catalogue listing.
void DeleteRecords(CPtrList* list) { UBatchDialog::DeleteImageList(list); }
}  // namespace

UDialogCreatePreviewImages::UDialogCreatePreviewImages(CImportHost* application, HINSTANCE instance, HWND parent)
    : UBatchDialog(application, instance, parent, MakeFrame())
{
}

UDialogCreatePreviewImages::~UDialogCreatePreviewImages()
{
    // The worker reads the node and the delete button's table entry: it ends first.
    Kill(INFINITE);
}

// Only stores the values and refreshes nothing on screen, so it has to come before BuildControls,
// which reads the name and image count from the node. The pointer is kept, not copied. A first
// value of 1 selects the virtual-folder calls in the worker; any other value selects the
// catalogue-folder calls.
void UDialogCreatePreviewImages::SetFolder(const FolderTreeNode* folder, BusWord first, BusWord second)
{
    node = folder;
    isVirtual = int32_t(first) == 1;
    firstValue = first;
    secondValue = second;
}

const char* UDialogCreatePreviewImages::GetTitleText() const { return titleLabel ? titleLabel->GetText() : ""; }

void UDialogCreatePreviewImages::BuildControls(int32_t, int32_t h)
{
    char title[512];
    // A missing node gives a count of 0 here and an empty folder name below, so the dialog can
    // still be built without one.
    std::snprintf(title, sizeof title, "%s (%d)", ui::LanguageText(kTextTitle), node ? int32_t(node->imageTotal) : 0);
    titleLabel = ui::AddDialogLabel(this, kTitle, 10, 21, 390, 26, title, "center", "top", false,
                                    new CGdiFont(22, "Arial", false));
    Adopt(titleLabel);
    ULabel* folderLabel = ui::AddDialogLabel(this, kFolderLabel, 48, 69, 314, 32, node ? node->name : "", "left",
                                             "top", true, new CGdiFont(14, "Arial", false));
    folderLabel->SetTextColor(g_theme ? g_theme->GetHighlightColor() : 0xFFBB77);
    folderLabel->SetBackgroundColor(0x353535);
    Adopt(folderLabel);
    // A deep folder's path is read whole: the dialog grows by the lines it needs.
    const int32_t below = ui::GrowForWrappedLabel(this, folderLabel, h);
    // Rows under the folder label shift by the extra height: with 16 more pixels the status label
    // starts at 119 instead of 103, and the progress bar at 173 instead of 157.
    statusLabel = ui::AddDialogLabel(this, kStatus, 48, 103 + below, 314, 47, "", "left", "top", true, nullptr);
    statusLabel->SetBackgroundColor(0x353535);
    Adopt(statusLabel);
    AddProgressBar(kProgressBar, 48, 157 + below, 314, 6);
    AddStartButton(48, h - 40, 76, 28, ui::LanguageText(kTextCreate));
    deleteButton = ui::AddDialogButton(this, kDelete, 134, h - 40, 76, 28, ui::LanguageText(kTextDelete));
    Adopt(deleteButton);
    AddCloseButton(275, h - 40, 87, 28, ui::LanguageText(kTextClose));
}

void UDialogCreatePreviewImages::EnableInputs(bool on)
{
    if (deleteButton)
        deleteButton->SetGreyed(!on);
}

// Both buttons are caught here before the base class sees them, because the mode must be set
// before StartRun. While a run is going the click is swallowed and the mode left alone, since the
// worker and EndLine both read it.
bool UDialogCreatePreviewImages::HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    if (code == kCreate || code == kDelete) {
        if (!IsRunning()) {
            createMode = code == kCreate;
            StartRun();
        }
        return true;
    }
    if (code == bus::kColoursChanged && deleteButton)
        deleteButton->SetBackgroundColor(ui::ThemeColor(1));
    return UBatchDialog::HandleMessage(code, word1, word2, word3);
}

std::string UDialogCreatePreviewImages::EndLine(int32_t result, bool stopped)
{
    return CountLine(createMode ? kTextMade : kTextDeleted, result, stopped);
}

// Returns the successes only; failures go through CountFailure. With 10 images of which 4 already
// have a preview and 1 cannot be loaded, a create run returns 5 and counts 1 failure, provided the
// stores succeed.
int32_t UDialogCreatePreviewImages::RunWorker()
{
    CMainCatalog* catalogue = application ? application->GetCatalogue() : nullptr;
    CScopedConnection connection(catalogue, true);
    if (!node)
        return 0;
    if (!connection) {
        CountFailure();   // the folder's pictures cannot even be listed
        return 0;
    }
    // Read once, so the encoder and the quality value stored beside each preview agree for the
    // whole run.
    const int32_t quality = CPreviewJpegQuality().GetValue();
    // The records in this list belong to the run. Both the delete branch and the create path must
    // end in DeleteRecords, and a new early return after this point would have to call it too.
    auto* list = new CPtrList(false);
    if (isVirtual)
        catalogue->ListVirtualFolderImages(connection.get(), node->folderId, list);
    else
        catalogue->ListFolderImages(node->folderId, connection.get(), list, nullptr);
    const int32_t n = list->Count();
    progress->SetUpper(n);
    int32_t done = 0;
    auto recordAt = [&](int32_t i) { return static_cast<CImageRecord*>(list->GetAt(i)); };
    // Virtual-folder entries and catalogue files are keyed differently, so load, store and delete
    // must all take their key from here, paired with the matching catalogue call.
    auto keyOf = [&](const CImageRecord* r) { return isVirtual ? r->CatalogKey() : r->fileId; };

    if (!createMode) {
        for (int32_t i = 0; i < n && !StopRequested(); ++i) {
            progress->Set(i);
            CImageRecord* r = recordAt(i);
            // An empty slot counts neither as done nor as a failure.
            if (!r)
                continue;
            ReportFile(r->filename);
            const int rc = isVirtual ? catalogue->DeleteVirtualPreview(keyOf(r), connection.get())
                                     : catalogue->DeletePreview(keyOf(r), connection.get());
            if (rc == 0)
                ++done;
            else
                CountFailure();
        }
        DeleteRecords(list);
        return done;
    }

    CBatchImageEncoder encoder(application->GetFileTypeRegistry(), kBox, quality, true,
                               CWorkerPool::ConfiguredThreadCount(GetPrefs()));
    // The first callback picks the work: it returns a file path to encode, or an empty string for
    // an empty slot or an image that already has a preview. The second stores the encoded result,
    // and the third lets the encoder notice a stop request. Both working callbacks use the list,
    // so it is freed only after Run returns.
    encoder.Run(
        n,
        [&](int32_t i) -> std::string {
            progress->Set(i);
            CImageRecord* r = recordAt(i);
            if (!r)
                return {};
            ReportFile(r->filename);
            // An existing preview is never replaced: only the missing ones are decoded.
            int32_t size = 0, width = 0, height = 0, mode = 0;
            uint8_t* existing = isVirtual ? catalogue->LoadVirtualPreview(keyOf(r), connection.get(), &size, &width,
                                                                          &height, &mode, nullptr)
                                          : catalogue->LoadPreview(keyOf(r), connection.get(), &size, &width,
                                                                   &height, &mode, nullptr);
            if (existing) {
                delete[] existing;
                return {};
            }
            return r->filename;
        },
        [&](int32_t i, BatchEncodedImage& image) {
            CImageRecord* r = recordAt(i);
            if (!image.data) {
                CountFailure();   // a file that cannot be loaded gets no preview
                return;
            }
            // The catalogue takes the path over.
            const int rc = isVirtual ? catalogue->StoreVirtualPreview(keyOf(r), connection.get(), image.data.get(),
                                                                      image.size, image.width, image.height,
                                                                      image.mode, quality, new CStringObject(r->filename))
                                     : catalogue->StorePreview(keyOf(r), connection.get(), image.data.get(),
                                                               image.size, image.width, image.height, image.mode,
                                                               quality, new CStringObject(r->filename));
            if (rc == 0)
                ++done;
            else
                CountFailure();
        },
        [&] { return StopRequested(); });
    DeleteRecords(list);
    return done;
}
