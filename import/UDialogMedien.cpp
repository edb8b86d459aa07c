/*
 * Start and completion both arrive as messages in HandleMessage, while the work between them runs
 * on another thread. A press of the start button fetches the catalogue, registers the dialog for
 * timer ticks and starts the worker; the worker runs the vacuum and posts kVacuumEnded as its last
 * act. OnTick moves the bar meanwhile by counting ticks, so the bar shows that work goes on and
 * not how far it has come. The end message waits for the thread, takes the dialog off the timer
 * and closes it.
 */
#include "import/UDialogMedien.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "core/BusCodes.h"
#include "ui/host/CImportHost.h"
#include "import/ImportDialogParts.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CStringObject.h"
#include "ui/UButton.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"
#include "ui/UProgressBar.h"

#include <cstdio>

namespace
{
constexpr const char* kLeftKey = "dlgmedien.left";
constexpr const char* kTopKey = "dlgmedien.top";
constexpr int32_t kTicksPerRound = 1000;   // the bar fills in 1000 bus ticks and starts again
}

UDialogMedien::UDialogMedien(CImportHost* application, HINSTANCE instance, HWND parent)
    : UDialog(instance, parent), application(application), progress(std::make_unique<CBoundedCounter>(0))
{
    // The text goes through "%s" so that a percent sign in it is not read as a format; it is cut
    // to the buffer if longer.
    std::snprintf(infoText, sizeof infoText, "%s", ui::LanguageText(443));
    SetName("dialogmedien");
}

UDialogMedien::~UDialogMedien()
{
    // The thread works on this object's members, so it is dealt with before the controls and
    // members go.
    worker.Kill(INFINITE);
    // Closed while the catalogue was optimised, it is still one of the bus's timer clients.
    if (g_controler)
        g_controler->RemoveTimerClient(this);
    ui::DeleteDialogControls(this, {startButton, closeButton, progressBar, infoLabel, headlineLabel});
}

void UDialogMedien::OnDestroy() { ui::SaveDialogPosition(this, kLeftKey, kTopKey); }

int32_t UDialogMedien::OnEraseBackground(UINT, WPARAM wParam, LPARAM)
{
    importui::PaintBackground(this, reinterpret_cast<HDC>(wParam), 0);
    // A non-zero answer tells Windows that the background is already painted.
    return 1;
}

void UDialogMedien::OnInitDialog(HWND window)
{
    UDialog::OnInitDialog(window);
    // The lower controls are placed upwards from h: the note covers h - 113 to h - 57, which
    // leaves 10 above the buttons at h - 47 and 10 below the bar, which ends at h - 123.
    const int32_t h = ui::PlaceSmallDialog(this, window, kLeftKey, kTopKey);
    startButton = ui::AddDialogButton(this, kStartButton, 47, h - 47, 139, 28, ui::LanguageText(1060));
    closeButton = ui::AddDialogButton(this, kCloseButton, 276, h - 47, 87, 28, ui::LanguageText(188));

    progressBar = importui::AddProgressBar(this, kProgressBar, 48, h - 129, 314, 6);

    // Wrapped in the room between the progress bar and the buttons: the note is a few lines long.
    infoLabel = ui::AddDialogLabel(this, kInfoLabel, 49, h - 113, 314, 56, infoText, "left", "middle", true);
    headlineLabel = ui::AddDialogLabel(this, kHeadlineLabel, 49, 16, 312, 33, ui::LanguageText(407), "left", "top",
                                       false, ui::MakeHeadlineFont());
}

void UDialogMedien::RemoveControls()
{
    ui::RemoveDialogControls(this, {startButton, closeButton, progressBar, infoLabel, headlineLabel});
}

DWORD UDialogMedien::RunWorker()
{
    if (catalogue) {
        // Without a connection the vacuum is left out and the end message still follows.
        if (CScopedConnection conn(catalogue); conn)
            catalogue->Vacuum(conn.get());
    }
    // Posted in every case: the dialog closes also after a failed vacuum.
    if (g_controler)
        g_controler->Post(bus::kVacuumEnded, 0, 0, 0);
    return 0;
}

void UDialogMedien::OnTick()
{
    if (!progress || !progressBar)
        return;
    progress->Increment();
    int32_t value = progress->Get();
    const int32_t upper = progress->GetUpper();
    // At 1000 of 1000 the counter returns to 0 and this tick draws 1 of 1000, so the bar starts
    // again instead of standing full.
    if (value >= upper) {
        progress->Set(0);
        value = 1;
    }
    importui::ShowProgress(progressBar, UProgressBar::Percent(value, upper));
}

bool UDialogMedien::HandleMessage(int32_t code, BusWord, BusWord, BusWord)
{
    switch (code) {
    case bus::kColoursChanged: {
        ui::RecolorDialogControls(this, {startButton, closeButton, infoLabel, headlineLabel});
        return false;
    }
    case kStartButton:
        // A greyed button means that a run is under way; the press is swallowed so that the worker
        // is not started twice.
        if (startButton && startButton->IsGreyed())
            return true;
        catalogue = application ? application->GetCatalogue() : nullptr;
        // With no catalogue the press has no effect and the dialog stays open.
        if (catalogue) {
            if (g_controler)
                g_controler->AddTimerClient(this);
            startButton->SetGreyed(true);
            closeButton->SetGreyed(true);
            progress->Set(0);
            progress->SetUpper(kTicksPerRound);
            // A thread that did not start posts no end message, so the timer and the buttons are
            // put back here.
            if (!worker.Start()) {
                if (g_controler)
                    g_controler->RemoveTimerClient(this);
                startButton->SetGreyed(false);
                closeButton->SetGreyed(false);
            }
        }
        return true;
    case bus::kVacuumEnded:
        // The message is posted from inside the thread, which may still be returning when it is
        // handled.
        worker.Wait();
        if (g_controler)
            g_controler->RemoveTimerClient(this);
        importui::ShowProgress(progressBar, 0);
        startButton->SetGreyed(false);
        closeButton->SetGreyed(false);
        RemoveControls();
        Close(0);
        return true;
    case kCloseButton:
        RemoveControls();
        Close(0);
        return true;
    default:
        return false;
    }
}
