// The batch dialog frame through a small dialog built on it: the worker's counter shown as
// whole percentages that never reach 100, the completion closing the dialog with the body's
// result, a close button that does nothing while a run cannot be stopped, the theme message
// passed on, an empty list, the saved position, and a dialog closed while it runs.
#include "export/support/ExportFixture.h"
#include "core/BusCodes.h"

#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CPtrList.h"
#include "export/dialogs/UBatchDialog.h"
#include "ui/UButton.h"
#include "ui/UProgressBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

using uitest::Click;
using uitest::Script;

namespace
{
constexpr int32_t kStart = 13484;
constexpr int32_t kClose = 13485;
constexpr int32_t kEnded = 13486;
constexpr int32_t kBar = 13487;

class CountingDialog : public UBatchDialog
{
public:
    CountingDialog(CImportHost* host, HWND parent, bool stoppable)
        : UBatchDialog(host, nullptr, parent, MakeFrame(stoppable))
    {
    }
    // The worker runs this class's body: it ends before the members below go.
    ~CountingDialog() override
    {
        release = true;
        Kill(INFINITE);
    }

    std::atomic<bool> release{false};   // the worker waits for it before the last image
    std::vector<int32_t> seen;          // the counter values the worker set (read after the run)
    std::atomic<int32_t> started{0};    // images begun, read during the run

protected:
    static Frame MakeFrame(bool stoppable)
    {
        Frame frame = TallForm("dialogcounting", "dlgcounting", kStart, kClose, kEnded);
        frame.stoppable = stoppable;
        return frame;
    }
    void BuildControls(int32_t, int32_t h) override
    {
        AddStartButton(47, h - 47, 139, 28, "Start");
        AddCloseButton(276, h - 47, 87, 28, "Close");
        AddProgressBar(kBar, 48, h - 73, 314, 6);
    }
    int32_t RunWorker() override
    {
        const int32_t n = GetImageList() ? GetImageList()->Count() : 0;
        for (int32_t i = 0; i < n && !StopRequested(); ++i) {
            Progress()->Set(i);
            seen.push_back(i);
            ++started;
            if (i == n - 1)
                while (!release)
                    Sleep(2);
        }
        return 7;
    }
};
}  // namespace

class BatchDialogTest : public ExportTest
{
protected:
    INT_PTR Run(CountingDialog* dialog, std::deque<std::function<bool()>> steps)
    {
        UDialog::SetCurrentDialog(dialog);
        g_controler->AddListener(dialog);
        dialog->SetPrefs(env.prefs.get());
        steps.push_front([dialog] { return dialog->GetHwnd() != nullptr; });
        steps.push_back([this, dialog] {
            Pump(dialog);
            return false;
        });
        Script script(steps);
        const INT_PTR result = dialog->Run(2000, true);
        g_controler->RemoveListener(dialog);
        return result;
    }
    void Pump(CountingDialog* dialog)
    {
        if (g_controler->HasTimerClients())
            g_controler->TickTimerClients();
        if (dialog->GetProgressBar())
            shown.push_back(dialog->GetProgressBar()->GetCounter()->Get());
        if (g_controler->HasPending())
            g_controler->DispatchOne();
    }
    std::vector<int32_t> shown;
};

TEST_F(BatchDialogTest, RunShowsWholePercentagesAndClosesWithTheResult)
{
    auto* dialog = new CountingDialog(this, env.mainWindow, false);
    dialog->SetImageList(PictureList({"a.jpg", "b.jpg", "c.jpg"}), 1, 2);
    bool closeIgnored = false;
    bool passedOn = true;
    const INT_PTR result = Run(dialog, {[&] {
                                            Click(GetDlgItem(dialog->GetHwnd(), kStart));
                                            return true;
                                        },
                                        [&] {
                                            Pump(dialog);
                                            if (dialog->started < 3)
                                                return false;
                                            // The worker waits before the last image: the bar shows 66.
                                            Pump(dialog);
                                            Click(GetDlgItem(dialog->GetHwnd(), kClose));
                                            closeIgnored = dialog->IsRunning() && IsWindow(dialog->GetHwnd());
                                            passedOn = dialog->HandleMessage(bus::kColoursChanged, 0, 0, 0);
                                            dialog->release = true;
                                            return true;
                                        }});
    EXPECT_EQ(result, 7);
    EXPECT_TRUE(closeIgnored);
    EXPECT_FALSE(passedOn);
    EXPECT_EQ(dialog->GetLastResult(), 7);
    EXPECT_EQ(*std::max_element(shown.begin(), shown.end()), 66);
    EXPECT_EQ(dialog->Progress()->Get(), 0);
    delete dialog;
    // The position was saved when the window went.
    EXPECT_NE(env.prefs->GetInt("dlgcounting.left", -12345), -12345);
}

TEST_F(BatchDialogTest, EmptyListShowsNothingAndStoppedRunStaysOpen)
{
    auto* dialog = new CountingDialog(this, env.mainWindow, true);
    dialog->SetImageList(new CPtrList(false), 0, 0);
    dialog->release = true;
    bool stayedOpen = false;
    Run(dialog, {[&] {
                     Click(GetDlgItem(dialog->GetHwnd(), kStart));
                     Click(GetDlgItem(dialog->GetHwnd(), kClose));   // a stop request
                     return true;
                 },
                 [&] {
                     Pump(dialog);
                     if (dialog->IsRunning())
                         return false;
                     stayedOpen = IsWindow(dialog->GetHwnd());
                     Click(GetDlgItem(dialog->GetHwnd(), kClose));
                     return true;
                 }});
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(dialog->seen.empty());
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](int32_t v) { return v == 0; }));
    delete dialog;
}

TEST_F(BatchDialogTest, ADialogClosedWhileItsRunGoesOnLeavesTheBussTimer)
{
    // Closed from outside while its worker still runs (the program ending, a test closing it):
    // once it is gone the bus must not tick it any more.
    const int32_t clientsBefore = g_controler->GetTimerClientCount();
    auto* dialog = new CountingDialog(this, env.mainWindow, false);
    dialog->SetImageList(PictureList({"a.jpg", "b.jpg"}), 1, 2);
    bool wasRunning = false;
    Run(dialog, {[&] {
                     Click(GetDlgItem(dialog->GetHwnd(), kStart));
                     return true;
                 },
                 [&] {
                     if (dialog->started < 2)
                         return false;
                     wasRunning = dialog->IsRunning();
                     dialog->Close(0);
                     return true;
                 }});
    EXPECT_TRUE(wasRunning);
    delete dialog;   // ends the worker
    EXPECT_EQ(g_controler->GetTimerClientCount(), clientsBefore);
    if (g_controler->HasTimerClients())
        g_controler->TickTimerClients();   // with the dialog still registered: a call on a freed object
}
