/*
 * Counts the pictures of shooting days on a worker thread while the dialog stays usable. The start
 * button resets the shared state and starts the worker, which reports through the progress counter
 * and the current day; OnTick turns both into the bar and the status line. The worker body touches
 * no control: it posts bus::kDayCountDone, and HandleMessage then waits for the thread, restores
 * the buttons and closes the dialog or leaves it open. Cancelling a run only raises a counter that
 * the count was given, so that run ends through the same message.
 */
#include "views/organise/dates/UDialogDateSortViewCalcNumImages.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CStringObject.h"
#include "ui/CApplicationBase.h"
#include "ui/CGdiFont.h"
#include "ui/UButton.h"
#include "ui/UCheckBox.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"
#include "ui/UProgressBar.h"

#include <cstdio>

namespace {

// OnInitDialog places the dialog with these two keys and OnDestroy saves under them, so both must
// keep using the same pair or the saved position is not found again.
constexpr const char* kLeftKey = "dlgcalcsortviewimages.left";
constexpr const char* kTopKey = "dlgcalcsortviewimages.top";
constexpr int32_t kNoConnectionText = 1199;

}  // namespace

UDialogDateSortViewCalcNumImages::UDialogDateSortViewCalcNumImages(CApplicationBase* application, HINSTANCE instance,
                                                                   HWND parent)
    : UDialog(instance, parent),
      application(application),
      progress(std::make_unique<CBoundedCounter>(0)),
      cancel(std::make_unique<CBoundedCounter>(0))
{
    SetName("dialogdatesortviewcalcnumimages");
}

UDialogDateSortViewCalcNumImages::~UDialogDateSortViewCalcNumImages()
{
    cancel->Set(1);
    // The thread has to end here, in the destructor's body. The worker is declared ahead of the
    // counters, so C++ destroys progress and cancel before it, and a running count holds raw
    // pointers to both.
    worker.Kill(INFINITE);
    // Closed while it counted, it is still one of the bus's timer clients.
    if (g_controler) g_controler->RemoveTimerClient(this);
    ui::DeleteDialogControls(this, {startButton, cancelButton, optionLabel, onlyMissingBox, progressBar, titleLabel,
                                    statusLabel});
}

void UDialogDateSortViewCalcNumImages::OnDestroy() { ui::SaveDialogPosition(this, kLeftKey, kTopKey); }

int32_t UDialogDateSortViewCalcNumImages::OnEraseBackground(UINT, WPARAM wParam, LPARAM)
{
    ui::PaintSmallDialogBackground(this, reinterpret_cast<HDC>(wParam));
    return 1;
}

void UDialogDateSortViewCalcNumImages::OnInitDialog(HWND window)
{
    UDialog::OnInitDialog(window);
    const int32_t h = ui::PlaceDialog(this, window, kLeftKey, kTopKey, 410, 209, 410, 209, 40, 40, 10, 10);
    // Both buttons hang 40 pixels above the height that PlaceDialog returns: with 209 their top is
    // at 169, just under the progress bar, which ends at 163.
    startButton = ui::AddDialogButton(this, kStartButton, 48, h - 40, 76, 28, ui::LanguageText(855));
    cancelButton = ui::AddDialogButton(this, kCancelButton, 275, h - 40, 87, 28, ui::LanguageText(26));
    progressBar = importui::AddProgressBar(this, kProgressBar, 48, 157, 314, 6);
    auto* font = new CGdiFont(22, "Arial", false);
    titleLabel = ui::AddDialogLabel(this, kTitleLabel, 10, 21, 390, 26, ui::LanguageText(1124), "center", "top",
                                    false, font);
    statusLabel = ui::AddDialogLabel(this, kStatusLabel, 64, 74, 314, 18, ui::LanguageText(595), "left", "top", false,
                                     nullptr);
    statusLabel->SetBackgroundColor(0x292929);
    statusLabel->SetTextColor(ui::ThemeHighlightColor());
    onlyMissingBox = ui::AddDialogCheckBox(this, kOnlyMissingBox, 48, 103, true);
    optionLabel = ui::AddDialogLabel(this, kOptionLabel, 64, 102, 250, 25, ui::LanguageText(1125), "left", "top",
                                     false, nullptr);
    optionLabel->SetBackgroundColor(0x292929);
}

void UDialogDateSortViewCalcNumImages::RemoveControls()
{
    ui::RemoveDialogControls(this, {startButton, cancelButton, optionLabel, onlyMissingBox, progressBar, titleLabel,
                                    statusLabel});
}

// A cancelled count returns kCounted as well, because the rebuild's outcome is not looked at here;
// HandleMessage tells the two apart by its own cancelled flag.
int32_t UDialogDateSortViewCalcNumImages::CountDays(bool missingOnly)
{
    CAppHost* host = CAppHost::From(application);
    CMainCatalog* catalogue = host ? host->GetCatalogue() : nullptr;
    if (!catalogue) return kNoCatalogue;
    // Committed also after a cancel: the days counted so far stay.
    CScopedConnection conn(catalogue, true);
    if (!conn) return kNoCatalogue;
    catalogue->RebuildDateSortCache(conn.get(), progress.get(), cancel.get(), &current, missingOnly);
    return kCounted;
}

DWORD UDialogDateSortViewCalcNumImages::RunWorker()
{
    const int32_t result = CountDays(onlyMissing);
    // The result travels as the message's value. The closing work cannot be done here, since it
    // waits for this very thread to end.
    if (g_controler) g_controler->Post(bus::kDayCountDone, result, 0, 0);
    return 0;
}

void UDialogDateSortViewCalcNumImages::OnTick()
{
    if (!progressBar) return;
    const int32_t upper = progress->GetUpper();
    // Multiplying before dividing keeps the integer percentage: 45 of 180 gives 4500 / 180 = 25,
    // while 45 / 180 first would give 0. An upper bound of 0 shows 0 instead of dividing by it.
    importui::ShowProgress(progressBar, upper > 0 ? progress->Get() * 100 / upper : 0);
    if (!statusLabel) return;
    char text[300];
    const DateSortDay day = current;
    // A day with any part below 1 shows the bare status text instead of a date made of zeros.
    // Otherwise day 3 of month 7 is appended as 03.07. with a four-digit year.
    if (day.day < 1 || day.month < 1 || day.year < 1)
        std::snprintf(text, sizeof text, "%s", ui::LanguageText(595));
    else
        std::snprintf(text, sizeof text, "%s: %02d.%02d.%04d", ui::LanguageText(595), day.day, day.month, day.year);
    statusLabel->SetText(text);
    statusLabel->Invalidate(false);
}

bool UDialogDateSortViewCalcNumImages::HandleMessage(int32_t code, BusWord value, BusWord, BusWord)
{
    switch (code) {
    case bus::kColoursChanged:
        ui::RecolorDialogControls(this, {startButton, cancelButton, titleLabel});
        return false;
    case kStartButton:
        if (running || (startButton && startButton->IsGreyed())) return true;
        // Everything the worker reads is set before it starts. A cancel counter still at 1 from
        // the run before would otherwise reach the new count, and the bar would begin at the old
        // position.
        current = DateSortDay{};
        cancel->Set(0);
        progress->Set(0);
        progress->SetUpper(100);
        // The box is read here, on the dialog's side, so that the worker needs only the atomic
        // copy. Without a box the run counts missing days only.
        onlyMissing = onlyMissingBox ? onlyMissingBox->IsChecked() : true;
        cancelled = false;
        // A failed start leaves running false and the button usable, so the user can simply try
        // again.
        if (!worker.Start()) return true;
        running = true;
        if (g_controler) g_controler->AddTimerClient(this);
        if (startButton) startButton->SetGreyed(true);
        return true;
    case kCancelButton:
        // Without a run the button closes the dialog at once. During a run it only asks for the
        // stop and greys itself; the dialog must outlive the worker, which uses its members.
        if (!running) {
            RemoveControls();
            Close(0);
            return true;
        }
        cancel->Set(1);
        cancelled = true;
        if (cancelButton) {
            cancelButton->SetGreyed(true);
            cancelButton->Enable(false);
        }
        return true;
    case bus::kDayCountDone: {
        if (!running) return false;
        // The message is posted from inside the thread, which may still be returning; it has to be
        // over before running is cleared and another start becomes possible.
        worker.Wait();
        if (g_controler) g_controler->RemoveTimerClient(this);
        running = false;
        importui::ShowProgress(progressBar, 0);
        if (startButton) startButton->SetGreyed(false);
        if (cancelButton) {
            cancelButton->SetGreyed(false);
            cancelButton->Enable(true);
        }
        // Sent after a cancel and a failure too, because a stopped count may already have changed
        // some days.
        if (g_controler) g_controler->Post(bus::kDayCountsChanged, 0, 0, 0);
        if (static_cast<int32_t>(value) == kNoCatalogue) {
            // Never closed as if the days had been counted.
            bus::Post<bus::kAlert>(0, reinterpret_cast<BusWord>(GetHwnd()),
                                   std::make_unique<CStringObject>(ui::LanguageText(kNoConnectionText), 0));
            return true;
        }
        if (!cancelled) {
            RemoveControls();
            Close(static_cast<INT_PTR>(value));
        }
        return true;
    }
    default:
        return false;
    }
}
