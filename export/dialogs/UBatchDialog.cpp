/*
 * Runs a batch job on a worker thread behind a dialog with a start button, a close button, a
 * progress bar and a status line. StartRun resets the shared counters, locks the inputs and starts
 * the thread; Run does the derived class's work there and posts the completion code on the bus,
 * which HandleMessage turns into EndRun. Meanwhile OnTick copies the worker's progress into the
 * controls. The two sides share the bounded counter, the stop request, the failure count and the
 * reported name, which a mutex guards.
 */
#include "export/dialogs/UBatchDialog.h"

#include "core/BusCodes.h"
#include "ui/host/CImportHost.h"
#include "import/ImportDialogParts.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "ui/UButton.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"
#include "ui/UProgressBar.h"

#include <cstdio>
#include <string>

namespace {
constexpr int32_t kTextStopped = 1705;   // "Stopped: %s"
}

UBatchDialog::Frame UBatchDialog::TallForm(const char* name, const char* prefix, int32_t startId, int32_t closeId,
                                           int32_t completion)
{
    return Frame{name, prefix, 10, 40, 597, 218, 416, 302, 410, 260, startId, closeId, completion, false, 0};
}

UBatchDialog::Frame UBatchDialog::ShortForm(const char* name, const char* prefix, int32_t startId, int32_t closeId,
                                            int32_t completion)
{
    return Frame{name, prefix, 10, 40, 10, 10, 410, 209, 410, 209, startId, closeId, completion, false, 0};
}

UBatchDialog::UBatchDialog(CImportHost* application, HINSTANCE instance, HWND parent, const Frame& frame)
    : UDialog(instance, parent), application(application), frame(frame),
      progress(std::make_unique<CBoundedCounter>(0))
{
    SetName(frame.name);
}

UBatchDialog::~UBatchDialog()
{
    // The worker reads the list and the counter: it ends before they go. A dialog closed while
    // its run went on is still ticked by the bus: it leaves the bus's timer before it goes.
    CheckStoppedByDerived(typeid(UBatchDialog));
    // A derived destructor has to stop the thread earlier, because by now the derived members
    // RunWorker may use are gone; this call is the last stop before the list is freed.
    Kill(INFINITE);
    if (g_controler)
        g_controler->RemoveTimerClient(this);
    DeleteOwnedChildren();
    DeleteImageList(imageList);
}

void UBatchDialog::DeleteImageList(CPtrList* list)
{
    if (!list)
        return;
    // A list without a deleter of its own holds records that are ours to free.
    if (!list->OwnsItems())
        for (int32_t i = 0; i < list->Count(); ++i)
            delete static_cast<CImageRecord*>(list->GetAt(i));
    delete list;
}

// The dialog takes ownership of the list and frees the one it held. Passing the same list again
// keeps it and changes only the two values.
void UBatchDialog::SetImageList(void* object, BusWord first, BusWord second)
{
    auto* list = static_cast<CPtrList*>(object);
    if (list != imageList)
        DeleteImageList(imageList);
    imageList = list;
    firstValue = first;
    secondValue = second;
}

void UBatchDialog::Adopt(UControl* control) { TakeOver(control); }

UButton* UBatchDialog::AddStartButton(int32_t x, int32_t y, int32_t width, int32_t height, const char* caption)
{
    startButton = ui::AddDialogButton(this, frame.startId, x, y, width, height, caption);
    Adopt(startButton);
    return startButton;
}

UButton* UBatchDialog::AddCloseButton(int32_t x, int32_t y, int32_t width, int32_t height, const char* caption)
{
    closeButton = ui::AddDialogButton(this, frame.closeId, x, y, width, height, caption);
    Adopt(closeButton);
    return closeButton;
}

UProgressBar* UBatchDialog::AddProgressBar(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
{
    progressBar = importui::AddProgressBar(this, id, x, y, width, height);
    Adopt(progressBar);
    return progressBar;
}

void UBatchDialog::OnInitDialog(HWND hwnd)
{
    UDialog::OnInitDialog(hwnd);
    const std::string prefix = frame.prefsPrefix ? frame.prefsPrefix : "";
    ui::PlaceDialog(this, hwnd, (prefix + ".left").c_str(), (prefix + ".top").c_str(), frame.designWidth,
                    frame.designHeight, frame.clientWidth, frame.clientHeight, frame.defaultLeft, frame.defaultTop,
                    frame.designLeft, frame.designTop);
    // The controls are built after placing the dialog, because they are laid out from the client
    // size it then has.
    BuildControls(GetClientWidth(), GetClientHeight());
}

void UBatchDialog::OnDestroy()
{
    // These are the same two keys OnInitDialog reads, so a prefix "batch" gives "batch.left" and
    // "batch.top" both times.
    const std::string prefix = frame.prefsPrefix ? frame.prefsPrefix : "";
    ui::SaveDialogPosition(this, (prefix + ".left").c_str(), (prefix + ".top").c_str());
}

int32_t UBatchDialog::OnEraseBackground(UINT, WPARAM wParam, LPARAM)
{
    auto hdc = reinterpret_cast<HDC>(wParam);
    ui::PaintSmallDialogBackground(this, hdc);
    PaintExtra(hdc);
    // A nonzero answer tells Windows the background is done, so it does not erase over what was
    // just painted.
    return 1;
}

int32_t UBatchDialog::OnCommand(UINT, WPARAM wParam, LPARAM)
{
    if (LOWORD(wParam) != IDCANCEL)
        return 0;
    // Escape and the window's close command take the close button's route, so during a run they
    // ask for a stop, or do nothing when the frame is not stoppable.
    HandleMessage(frame.closeId, 0, 0, 0);
    return 1;
}

int32_t UBatchDialog::ProgressUpper() { return imageList ? imageList->Count() : 0; }

void UBatchDialog::Recolor() {}

void UBatchDialog::ShowProgressValue(int32_t percent)
{
    if (progressBar)
        importui::ShowProgress(progressBar, percent);
}

void UBatchDialog::ReportFile(const char* path)
{
    CStringObject whole(path ? path : "");
    std::unique_ptr<CStringObject> name(whole.FileName());
    // Only the text and a flag change here; OnTick moves them to the label, so the reporting
    // thread never touches a window. Several reports between two ticks show only the last one.
    std::lock_guard<std::mutex> guard(reportLock);
    reportedName = name && name->CStr() ? name->CStr() : whole.CStr() ? whole.CStr() : "";
    reportChanged = true;
}

std::string UBatchDialog::GetReportedName() const
{
    std::lock_guard<std::mutex> guard(reportLock);
    return reportedName;
}

std::string UBatchDialog::CountLine(int32_t textId, int32_t done, bool stopped) const
{
    char line[512];
    // The language text is the format string, so it has to take two integers: the number done,
    // then the upper bound. The finished line goes into the "Stopped: %s" text as its argument,
    // and both buffers cut off overlong text.
    std::snprintf(line, sizeof line, ui::LanguageText(textId), done, progress ? progress->GetUpper() : done);
    if (!stopped)
        return line;
    char whole[600];
    std::snprintf(whole, sizeof whole, ui::LanguageText(kTextStopped), line);
    return whole;
}

std::string UBatchDialog::GetStatusText() const
{
    const char* text = statusLabel ? statusLabel->GetText() : nullptr;
    return text ? text : "";
}

void UBatchDialog::OnTick()
{
    if (statusLabel) {
        std::unique_lock<std::mutex> guard(reportLock);
        if (reportChanged) {
            reportChanged = false;
            auto* text = new CStringObject(reportedName.c_str());
            // The text is already copied, so the lock is released before the label repaints and a
            // worker calling ReportFile does not wait for drawing.
            guard.unlock();
            statusLabel->SetText(text);
            statusLabel->Invalidate(false);
            statusLabel->Update();
        }
    }
    if (!progress || !progressBar)
        return;
    // An empty list has an upper bound of 0: Percent shows 0 then.
    ShowProgressValue(UProgressBar::Percent(progress->Get(), progress->GetUpper()));
}

void UBatchDialog::StartRun()
{
    // A second start during a run is ignored, and BeforeStart can refuse the run before any state
    // has changed.
    if (running || !BeforeStart())
        return;
    // The counter, stop request and failures are reset before Start, since the worker may use them
    // as soon as it exists. The running flag is set early too, because HandleMessage drops a
    // completion that arrives while it is false.
    progress->Set(0);
    progress->SetUpper(ProgressUpper());
    stopRequest = 0;
    failures = 0;
    running = true;
    if (g_controler)
        g_controler->AddTimerClient(this);
    if (startButton)
        startButton->SetGreyed(true);
    // A stoppable dialog keeps its close button live, as that button is what requests the stop.
    if (closeButton && !frame.stoppable)
        closeButton->SetGreyed(true);
    EnableInputs(false);
    if (!Start()) {
        // No thread: back to idle at once.
        running = false;
        if (g_controler)
            g_controler->RemoveTimerClient(this);
        if (startButton)
            startButton->SetGreyed(false);
        if (closeButton)
            closeButton->SetGreyed(false);
        EnableInputs(true);
    }
}

DWORD UBatchDialog::Run()
{
    // This is the thread's body. The worker's result travels as the first word of the completion
    // message, and EndRun receives it on the bus side.
    const int32_t result = RunWorker();
    // A refused post is repeated up to 200 times with 10 ms pauses, so the thread lingers for
    // about two seconds at most.
    if (g_controler && !g_controler->Post(frame.completionCode, result, 0, 0)) {
        // A full bus: the dialog would wait for an end that never comes; keep trying briefly.
        for (int i = 0; i < 200 && !g_controler->Post(frame.completionCode, result, 0, 0); ++i)
            Sleep(10);
    }
    return 0;
}

void UBatchDialog::EndRun(int32_t result)
{
    // The thread posts its completion before it has returned, so it is waited for here; after that
    // its results can be read and a new run started.
    Wait();
    lastResult = result;
    if (g_controler)
        g_controler->RemoveTimerClient(this);
    // The follow-up goes out after stopped and failed runs as well.
    if (frame.followUpCode != 0 && g_controler)
        g_controler->Post(frame.followUpCode, 0, 0, 0);
    running = false;
    progress->Set(0);
    ShowProgressValue(0);
    if (startButton)
        startButton->SetGreyed(false);
    if (closeButton) {
        // This undoes both the greying and the disabling that a stop request put on the button.
        closeButton->SetGreyed(false);
        closeButton->Enable(true);
    }
    EnableInputs(true);
    const bool stopped = stopRequest.load() != 0;
    // AfterRun comes before the decision to close, so failures it adds still keep the dialog open.
    AfterRun(result, stopped);
    // A run that did all it had to closes the dialog; a stopped one or one with failures stays
    // and says what it did, so that no failure passes for success.
    if (!stopped && failures.load() == 0) {
        if (!KeepOpenAfterRun(result))
            Close(result);
        return;
    }
    // An empty end line leaves the status text as it was.
    const std::string line = EndLine(result, stopped);
    if (!line.empty() && statusLabel) {
        statusLabel->SetText(line);
        statusLabel->Invalidate(false);
    }
}

bool UBatchDialog::HandleMessage(int32_t code, BusWord word1, BusWord, BusWord)
{
    if (code == bus::kColoursChanged) {
        const COLORREF color = ui::ThemeColor(1);
        if (startButton)
            startButton->SetBackgroundColor(color);
        if (closeButton)
            closeButton->SetBackgroundColor(color);
        Recolor();
        Invalidate();
        // The colour change is reported as not consumed although it was acted on, unlike the
        // button codes below.
        return false;
    }
    if (code == frame.startId) {
        StartRun();
        return true;
    }
    if (code == frame.closeId) {
        if (!running) {
            BeforeClose();
            Close(0);
        } else if (frame.stoppable) {
            // A stop only raises the flag: the dialog stays open until the worker ends and its
            // completion reaches EndRun. The button is disabled so the request is made once.
            stopRequest = 1;
            if (closeButton) {
                closeButton->SetGreyed(true);
                closeButton->Enable(false);
            }
        }
        return true;
    }
    if (code == frame.completionCode) {
        // A completion code arriving while this dialog is idle is not its own, so it is left
        // unconsumed.
        if (!running)
            return false;
        EndRun(int32_t(word1));
        return true;
    }
    return false;
}
