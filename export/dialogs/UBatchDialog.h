// The frame of the batch dialogs: a modal dialog over template 2000 whose long operation runs on
// the dialog's own worker thread. The worker advances a progress counter that the
// user-interface thread shows on every bus tick, and ends by posting the dialog's private
// completion code; the dialog receives it on the user-interface thread, waits for the thread's
// end and closes, or (after a stop request, or when the body counted a failure) becomes usable
// again with its end line.
//
// A dialog derived from the frame gives its ids and form to the constructor, builds its own
// controls in BuildControls (AddStartButton, AddCloseButton and AddProgressBar make the
// frame's three), and supplies the worker body (RunWorker). The body counts with Progress()
// and checks StopRequested() before each image; the frame posts the completion code with the
// body's result.
#pragma once

#include "core/CThreadBase.h"
#include "ui/UDialog.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CBoundedCounter;
class CImportHost;
class CPtrList;
class UButton;
class UControl;
class ULabel;
class UProgressBar;

class UBatchDialog : public UDialog, public CThreadBase
{
public:
    // The ids and form of one dialog.
    struct Frame
    {
        const char* name;            // the dialog name ("dialogcopytovirtfolder")
        const char* prefsPrefix;     // position keys: prefix + ".left" and ".top"
        int32_t defaultLeft;
        int32_t defaultTop;
        int32_t designLeft, designTop, designWidth, designHeight;   // layout rectangle
        int32_t clientWidth, clientHeight;
        int32_t startId;
        int32_t closeId;
        int32_t completionCode;      // posted by the worker, in the dialog's id range
        bool stoppable;              // the close button asks a run to stop
        int32_t followUpCode;        // posted after a run when not 0
    };

    // The tall and short forms of the simple batch dialogs.
    static Frame TallForm(const char* name, const char* prefix, int32_t startId, int32_t closeId, int32_t completion);
    static Frame ShortForm(const char* name, const char* prefix, int32_t startId, int32_t closeId, int32_t completion);

    UBatchDialog(CImportHost* application, HINSTANCE instance, HWND parent, const Frame& frame);
    ~UBatchDialog() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    void OnTick() override;
    int32_t OnEraseBackground(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Escape and the close box act as the close button: they stop a run that may be stopped,
    // and close an idle dialog.
    int32_t OnCommand(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void OnInitDialog(HWND hwnd) override;

    // The factory's hand-over: the object (normally a CPtrList of CImageRecord copies, owned
    // by the dialog from now on) and the message's two values.
    virtual void SetImageList(void* object, BusWord first, BusWord second);

    // The dialog's Run stays in reach beside the thread's.
    using UDialog::Run;
    // CThreadBase: the worker runs the dialog's body and posts the completion code.
    DWORD Run() override;

    // Frees a list handed over by the factory with the records it holds.
    static void DeleteImageList(CPtrList* list);

    bool IsRunning() const { return running; }
    CBoundedCounter* Progress() const { return progress.get(); }
    UProgressBar* GetProgressBar() const { return progressBar; }
    CPtrList* GetImageList() const { return imageList; }
    // The value the last run's body returned.
    int32_t GetLastResult() const { return lastResult; }
    // The images of the last run that the body could not handle (CountFailure).
    int32_t GetFailureCount() const { return failures.load(); }
    // What the status label shows (the end line after a run).
    std::string GetStatusText() const;

protected:
    // The dialog's controls, after the frame has placed the window. Returns nothing; the
    // frame's own three controls come from the Add* helpers below.
    virtual void BuildControls(int32_t clientWidth, int32_t clientHeight) = 0;
    // The worker body; its result is posted as the completion's first value.
    virtual int32_t RunWorker() = 0;
    // On the user-interface thread before the worker starts (read the fields here); false
    // keeps the dialog idle.
    virtual bool BeforeStart() { return true; }
    // Settings controls off while a run lasts, on again afterwards.
    virtual void EnableInputs(bool /*on*/) {}
    // After the worker has ended, on the user-interface thread, before the dialog closes or
    // becomes idle again.
    virtual void AfterRun(int32_t /*result*/, bool /*stopped*/) {}
    // True keeps the dialog open after a run that was neither stopped nor failed anywhere; the
    // close button then ends it.
    virtual bool KeepOpenAfterRun(int32_t /*result*/) { return false; }
    // The line that says what the run did ("12 of 15 thumbnails made"), shown in the status
    // label when the dialog stays open: after a stopped run or one with failures.
    virtual std::string EndLine(int32_t /*result*/, bool /*stopped*/) { return {}; }
    // The upper bound of the progress counter for a run: the number of images.
    virtual int32_t ProgressUpper();
    // Controls recoloured when the theme changes (beyond the buttons).
    virtual void Recolor();
    // Extra painting after the standard background.
    virtual void PaintExtra(HDC /*hdc*/) {}
    // Called when the close button ends an idle dialog, before it closes.
    virtual void BeforeClose() {}

    UButton* AddStartButton(int32_t x, int32_t y, int32_t width, int32_t height, const char* caption);
    UButton* AddCloseButton(int32_t x, int32_t y, int32_t width, int32_t height, const char* caption);
    UProgressBar* AddProgressBar(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
    // Takes a control over (UDialog::TakeOver): it leaves the bus and is deleted with the dialog.
    void Adopt(UControl* control);

    // The body could not handle `count` images (a file that does not load, a row not stored):
    // the dialog then stays open with its end line instead of closing as if all went well.
    void CountFailure(int32_t count = 1) { failures += count; }
    // The user asked the run to stop (read by the worker before each image).
    bool StopRequested() const { return stopRequest.load() != 0 || IsStopRequested(); }
    void StartRun();
    void ShowProgressValue(int32_t percent);
    // The worker names the file it works on; the user-interface thread shows its name in the
    // status label at the next tick (controls are changed on their own thread only).
    void ReportFile(const char* path);
    // The name the status label shows next (for tests and the tick).
    std::string GetReportedName() const;
    // "<done> of <total> ..." from the text numbered `textId` ("%d of %d ..."), total being the
    // last run's number of images; a stopped run says so in front.
    std::string CountLine(int32_t textId, int32_t done, bool stopped) const;

    ULabel* statusLabel = nullptr;

    CImportHost* application;
    Frame frame;
    CPtrList* imageList = nullptr;
    BusWord firstValue = 0;
    BusWord secondValue = 0;
    std::unique_ptr<CBoundedCounter> progress;
    UButton* startButton = nullptr;
    UButton* closeButton = nullptr;
    UProgressBar* progressBar = nullptr;
    bool running = false;
    std::atomic<int32_t> stopRequest{0};
    std::atomic<int32_t> failures{0};
    int32_t lastResult = 0;

private:
    void EndRun(int32_t result);

    mutable std::mutex reportLock;
    std::string reportedName;
    bool reportChanged = false;
};
