/*
 * Rebuilds the keyword index on a worker thread while a modal dialog shows how far it is.
 * OnInitDialog builds the controls, joins the timer and starts RunWorker, which waits for busy
 * views, runs RebuildAll and posts the result. Progress passes from the worker to the window
 * through atomics, which OnTick turns into the bar and the greyed button. HandleMessage receives
 * the posted result, waits for the worker to end and either closes the dialog or leaves the error
 * on it.
 */
#include "views/organise/keywords/UDialogConvertKeywords.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "ui/CApplicationBase.h"
#include "ui/UButton.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"
#include "ui/UProgressBar.h"

#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

constexpr const char* kLeftKey = "dlgconvertkeywords.left";
constexpr const char* kTopKey = "dlgconvertkeywords.top";
constexpr int32_t kTextFailed = 1754;   // "Keywords not converted: %s (error %d). ..."

}  // namespace

UDialogConvertKeywords::UDialogConvertKeywords(CApplicationBase* application, HINSTANCE instance, HWND parent)
    : UDialog(instance, parent), application(application)
{
    // Without a host the catalogue stays null, and the rebuild ends with result 1.
    if (CAppHost* host = CAppHost::From(application)) catalogue = host->GetCatalogue();
    SetName("dialogconvertkeywords");
}

UDialogConvertKeywords::~UDialogConvertKeywords()
{
    // The worker goes first, because its function and the progress callback use this object's
    // members.
    worker.Kill(INFINITE);
    if (g_controler) g_controler->RemoveTimerClient(this);
    ui::DeleteDialogControls(this, {closeButton, progressBar, titleLabel, textLabel});
}

void UDialogConvertKeywords::OnDestroy() { ui::SaveDialogPosition(this, kLeftKey, kTopKey); }

int32_t UDialogConvertKeywords::OnEraseBackground(UINT, WPARAM wParam, LPARAM)
{
    // For this message wParam carries the device context; returning 1 tells Windows that the
    // background is done.
    importui::PaintBackground(this, reinterpret_cast<HDC>(wParam), 0);
    return 1;
}

void UDialogConvertKeywords::OnInitDialog(HWND window)
{
    UDialog::OnInitDialog(window);
    const int32_t h = ui::PlaceSmallDialog(this, window, kLeftKey, kTopKey);
    closeButton = ui::AddDialogButton(this, kCloseButton, 275, h - 40, 87, 28, ui::LanguageText(188));
    progressBar = importui::AddProgressBar(this, kProgressBar, 48, 157, 314, 6);
    // Headed as the full-text conversion is: both update the catalogue while the person waits.
    titleLabel = ui::AddDialogLabel(this, kTitleLabel, 10, 21, 390, 26, ui::LanguageText(kTitleText), "center", "top", false,
                                    ui::MakeHeadlineFont());
    textLabel = ui::AddDialogLabel(this, kTextLabel, 48, 103, 314, 47, ui::LanguageText(814), "left", "top", true,
                                   nullptr);
    // Timer and worker start last, when the controls that OnTick and the final message use exist.
    if (g_controler) g_controler->AddTimerClient(this);
    worker.Start();
    worker.SetAffinity(1);
}

std::string UDialogConvertKeywords::GetStatusText() const
{
    const char* text = textLabel ? textLabel->GetText() : nullptr;
    return text ? text : "";
}

std::string UDialogConvertKeywords::GetTitleText() const
{
    const char* text = titleLabel ? titleLabel->GetText() : nullptr;
    return text ? text : "";
}

void UDialogConvertKeywords::RemoveControls()
{
    ui::RemoveDialogControls(this, {closeButton, progressBar, titleLabel, textLabel});
}

DWORD UDialogConvertKeywords::RunWorker()
{
    // No view may read the keyword tables while they are emptied: wait until none is busy.
    // The close button stays usable meanwhile; closing stops this wait.
    while (application && application->IsBusy(false)) {
        // Sleeps ten times 50 ms rather than 500 ms at once, so a stop request is noticed within
        // about 50 ms.
        for (int32_t slice = 0; slice < kBusyWaitSlices && !worker.IsStopRequested(); ++slice) Sleep(kBusyWaitSliceMs);
        // Leaving here posts nothing and has touched no table.
        if (worker.IsStopRequested()) return 0;
    }
    // From here on OnTick greys the close button and HandleMessage refuses to close. The flag
    // stays set until the posted result is handled, not just until the rebuild returns.
    rebuilding = true;
    const int result = RebuildAll(catalogue, [this](int32_t index, int32_t count) {
        progressMaximum = count;
        progressValue = index;
    });
    // Posted in every case: the dialog ends also after a failed rebuild.
    if (g_controler) g_controler->Post(bus::kKeywordConversionDone, result, 0, 0);
    return 0;
}

void UDialogConvertKeywords::OnTick()
{
    if (rebuilding.load() && closeButton && !closeButton->IsGreyed()) closeButton->SetGreyed(true);
    const int32_t maximum = progressMaximum.load();
    // The maximum stays 0 until the first image is reported, so the test also guards the division.
    // Index 50 of 200 images shows 50 * 100 / 200 = 25 percent.
    if (progressBar && maximum > 0) importui::ShowProgress(progressBar, progressValue.load() * 100 / maximum);
}

bool UDialogConvertKeywords::HandleMessage(int32_t code, BusWord result, BusWord, BusWord)
{
    switch (code) {
    case bus::kColoursChanged:
        ui::RecolorDialogControls(this, {closeButton, titleLabel});
        return false;
    case kCloseButton:
        // Closing works while the worker still waits for busy views, and again after a failure,
        // when the flag and the greying have been cleared.
        if (rebuilding.load() || (closeButton && closeButton->IsGreyed())) return true;
        RemoveControls();
        Close(0);
        return true;
    case bus::kKeywordConversionDone:
        // The worker posts this as its last act, so the wait is short; the thread must be over
        // before the dialog closes.
        worker.Wait();
        if (g_controler) g_controler->RemoveTimerClient(this);
        if (progressBar) importui::ShowProgress(progressBar, 0);
        if (closeButton) closeButton->SetGreyed(false);
        rebuilding = false;
        if (g_controler) g_controler->Post(bus::kLoadKeywordList, 0, 0, 0);
        // A failure stays on the screen with what failed until the dialog is closed: closing
        // at once would pass it off as done. A rebuild that worked ends the dialog.
        if (result != 0 && textLabel) {
            char line[512];
            // The language text serves as the format, so every translation must keep a %s followed
            // by a %d. A longer line is cut at 511 characters.
            std::snprintf(line, sizeof line, ui::LanguageText(kTextFailed), sqlite3_errstr(int(result)), int(result));
            textLabel->SetText(line);
            textLabel->Invalidate(false);
            return true;
        }
        RemoveControls();
        Close(0);
        return true;
    default:
        return false;
    }
}

int UDialogConvertKeywords::RebuildAll(CMainCatalog* catalogue, const std::function<void(int32_t, int32_t)>& progress)
{
    int result = RebuildKeywords(catalogue, 0, progress);
    // Each pass has a connection of its own. The second runs only after the first succeeded, and
    // status 1 is written only when both returned 0.
    if (result == 0) result = RebuildKeywords(catalogue, 1, progress);
    if (result == 0) {
        CScopedConnection conn(catalogue, true);
        result = conn ? catalogue->SetKeywordConversionStatus(conn.get(), 1) : conn.OpenResult();
    }
    return result;
}

int UDialogConvertKeywords::RebuildKeywords(CMainCatalog* catalogue, int32_t typeOfList,
                                           const std::function<void(int32_t, int32_t)>& progress)
{
    if (!catalogue) return 1;
    CScopedConnection conn(catalogue, true);
    if (!conn) return 1;
    CObjectList texts;
    // The texts are read in full before anything is deleted, so a failed read leaves the index
    // alone.
    int result = catalogue->ListKeywordTexts(conn.get(), typeOfList != 0, 0, &texts);
    if (result == 0 && texts.Count() > 0) {
        // Both list types' links go with the first pass; the second deletes nothing.
        if (typeOfList == 0) {
            result = catalogue->ExecuteStatement(conn.get(), "delete from exifkeywords;");
            if (result == 0) result = catalogue->ExecuteStatement(conn.get(), "delete from exifkeywords_files;");
            // The status goes to 0 together with the deletion and becomes 1 only at the end of
            // RebuildAll, so a half-done conversion does not count as finished.
            if (result == 0) catalogue->SetKeywordConversionStatus(conn.get(), 0);
        }
        const int32_t count = texts.Count();
        int32_t index = 0;
        int32_t pair[2] = {};
        int32_t extra = 0;
        for (CRootObject* item = result == 0 ? texts.IterateWithPair(true, pair, &extra) : nullptr; item;
             item = texts.IterateWithPair(false, pair, &extra), ++index) {
            // The two halves form a 64-bit key, low half first. The cast through uint32_t keeps a
            // negative low half from spreading its sign into the upper bits: {5, 1} gives
            // 4294967301.
            const int64_t image = int64_t(uint32_t(pair[0])) | (int64_t(pair[1]) << 32);
            // The catalogue splits at commas, drops empty pieces and links each keyword once.
            catalogue->AddImageKeyword(conn.get(), typeOfList, image,
                                       new CStringObject(static_cast<CStringObject*>(item)->CStr()));
            if (progress) progress(index, count);
        }
    }
    // A failed pass keeps the old index: nothing of it is committed.
    if (result != 0) conn.RollBack();
    return result;
}
