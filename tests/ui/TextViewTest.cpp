// The text view: its procedure sees key releases before the edit, Return hands the text to
// the listener, the limit cuts typed text, and worker threads set the text under the mutex.
#include "UiTestEnv.h"

#include "core/CNamedMutex.h"
#include "core/CStringObject.h"
#include "platform/Controls.h"
#include "ui/UButton.h"
#include "ui/UControl.h"
#include "ui/UTextView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

using uitest::Environment;
using uitest::Recorder;

namespace {

struct TextViewFixture {
    Environment env;
    Recorder recorder;
    UTextView view{nullptr, env.mainWindow, 77, 10, 10, 200, 22, 0, true, 0};
    LRESULT KeyUp(int key) { return SendMessageA(view.GetHwnd(), WM_KEYUP, static_cast<WPARAM>(key), 0); }
    void Type(const char* keys)
    {
        for (const char* c = keys; *c; ++c) SendMessageA(view.GetHwnd(), WM_CHAR, static_cast<unsigned char>(*c), 0);
    }
    std::string WindowText()
    {
        char buffer[1024] = {};
        GetWindowTextA(view.GetHwnd(), buffer, sizeof buffer);
        return buffer;
    }
    // Takes over the text objects the view handed to the listener.
    std::string TakeText(size_t index)
    {
        std::unique_ptr<CStringObject> text(reinterpret_cast<CStringObject*>(recorder.reports.at(index).c));
        return text ? text->CStr() : "(null)";
    }
};

TEST(TextView, SubclassedBesideAButtonItStillTakesTypingAndTheButtonStaysAButton)
{
    TextViewFixture f;
    // The text view is subclassed first, a button after it: each passes its messages on to
    // the procedure it replaced, not to whichever control was subclassed last.
    f.view.Subclass(&f.view);
    UButton button(nullptr, f.env.mainWindow, 78, 10, 40, 80, 24, 0);
    button.Create();
    button.Subclass(&button);
    f.Type("abc");
    EXPECT_EQ(f.WindowText(), "abc");
    char className[16] = {};
    GetClassNameA(button.GetHwnd(), className, sizeof className);
    EXPECT_STREQ(className, "Button");
    SetWindowTextA(button.GetHwnd(), "OK");
    char caption[8] = {};
    GetWindowTextA(button.GetHwnd(), caption, sizeof caption);
    EXPECT_STREQ(caption, "OK");
}

TEST(TextView, IsAnEditWithTheKeptStyle)
{
    TextViewFixture f;
    char className[16] = {};
    GetClassNameA(f.view.GetHwnd(), className, sizeof className);
    EXPECT_STREQ(className, "EDIT");
    EXPECT_TRUE(f.view.GetStyle() & WS_TABSTOP);
    EXPECT_TRUE(f.view.GetStyle() & ES_AUTOHSCROLL);
    f.view.SetMultiline(true);
    EXPECT_TRUE(GetWindowLongPtrA(f.view.GetHwnd(), GWL_STYLE) & ES_MULTILINE);
    EXPECT_TRUE(GetWindowLongPtrA(f.view.GetHwnd(), GWL_STYLE) & ES_WANTRETURN);
}

TEST(TextView, ANewStyleKeepsTheEditAShownChildOfItsParent)
{
    TextViewFixture f;
    f.view.Show();
    f.view.SetStyle(WS_TABSTOP | ES_AUTOHSCROLL);
    const auto style = DWORD(GetWindowLongPtrA(f.view.GetHwnd(), GWL_STYLE));
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_TRUE(style & WS_TABSTOP);
    EXPECT_FALSE(style & ES_MULTILINE);
    EXPECT_EQ(GetParent(f.view.GetHwnd()), f.env.mainWindow);
    EXPECT_TRUE(IsWindowVisible(f.view.GetHwnd()));
    EXPECT_EQ(f.view.GetStyle(), DWORD(WS_TABSTOP | ES_AUTOHSCROLL));
}

TEST(TextView, ReturnHandsTheTextToTheListenerEvenWhenEmpty)
{
    TextViewFixture f;
    EXPECT_EQ(f.KeyUp(VK_RETURN), 0);   // without a listener nothing happens
    f.view.SetListener(&f.recorder);
    f.KeyUp(VK_RETURN);
    f.Type("Paris 2013");
    f.KeyUp(VK_RETURN);
    ASSERT_EQ(f.recorder.reports.size(), 2u);
    EXPECT_EQ(f.recorder.reports[0].code, 77);
    EXPECT_EQ(f.TakeText(0), "");
    EXPECT_EQ(f.TakeText(1), "Paris 2013");
}

TEST(TextView, NotifyOnKeyReportsEveryReleaseButTabReturnAndEscape)
{
    TextViewFixture f;
    f.view.SetListener(&f.recorder);
    f.Type("ab");
    f.KeyUp('A');
    EXPECT_TRUE(f.recorder.reports.empty());   // notify-on-key off
    f.view.SetNotifyOnKey(true);
    for (int key : {int('A'), int('B'), VK_TAB, VK_ESCAPE}) f.KeyUp(key);
    ASSERT_EQ(f.recorder.reports.size(), 2u);
    EXPECT_EQ(f.recorder.reports[0], (Recorder::Report{77, 0, 0, 0}));
    f.view.Enable(false);
    f.KeyUp('C');
    EXPECT_EQ(f.recorder.reports.size(), 2u);   // a disabled view stays silent
}

TEST(TextView, LimitCutsTypedTextAndReading)
{
    TextViewFixture f;
    f.view.SetLimit(5);
    f.Type("abcdefgh");
    EXPECT_EQ(f.WindowText(), "abcde");
    f.view.SetText(new CStringObject("0123456789"));   // set by the program: not cut by the edit
    EXPECT_STREQ(f.view.GetText(), "01234");
    f.view.ClearText();
    EXPECT_EQ(f.WindowText(), "");
    EXPECT_STREQ(f.view.GetText(), "");
}

TEST(TextView, SetTextGivesUpWhileAnotherThreadHoldsTheMutex)
{
    TextViewFixture f;
    f.view.SetText(new CStringObject("before"));
    std::atomic<bool> held{false};
    std::thread holder([&] {
        CNamedMutex mutex("Mutex77UTextView", false);
        ASSERT_EQ(mutex.Lock(1000), 1);
        held = true;
        Sleep(1600);
        mutex.Unlock();
    });
    while (!held) Sleep(5);
    f.view.SetText(new CStringObject("after"));   // deleted although not shown (leak check)
    EXPECT_EQ(f.WindowText(), "before");
    holder.join();
    f.view.SetText(new CStringObject("after"));
    EXPECT_EQ(f.WindowText(), "after");
}

TEST(TextView, WorkerThreadsSetTheText)
{
    TextViewFixture f;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i) f.view.SetText(new CStringObject(("found " + std::to_string(i)).c_str()));
        done = true;
    });
    // The user-interface thread goes on handling messages meanwhile.
    for (int round = 0; !done && round < 2000; ++round) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        Sleep(1);
    }
    worker.join();
    EXPECT_EQ(f.WindowText(), "found 19");
}

// The views and dialogs subclass their text fields like every other control, among buttons
// that are subclassed too. What the control does not handle goes on to the field's own edit
// procedure: typed characters reach the editor, also after it was disabled and enabled again
// (as a view does around its jobs), and Return still hands the text over.
TEST(TextView, SubclassedAmongButtonsItStillTakesTypingAfterBeingDisabled)
{
    TextViewFixture f;
    UControl before(nullptr, f.env.mainWindow, 80, 0, 40, 50, 20, 0, true, 0);
    before.Subclass(&before);
    f.view.SetListener(&f.recorder);
    f.view.Subclass(&f.view);
    UControl after(nullptr, f.env.mainWindow, 81, 60, 40, 50, 20, 0, true, 0);
    after.Subclass(&after);
    EXPECT_EQ(&f.view, reinterpret_cast<UControl*>(GetWindowLongPtrA(f.view.GetHwnd(), GWLP_USERDATA)));
    f.view.Enable(false);
    f.view.Enable(true);
    f.Type("Ring");
    EXPECT_EQ(f.WindowText(), "Ring");
    EXPECT_STREQ(f.view.GetText(), "Ring");
    f.KeyUp(VK_RETURN);
    ASSERT_EQ(f.recorder.reports.size(), 1u);
    EXPECT_EQ(f.TakeText(0), "Ring");
}

TEST(TextView, PutsTheEditProcedureBackWhenDestroyed)
{
    Environment env;
    auto* view = new UTextView(nullptr, env.mainWindow, 78, 0, 0, 100, 20, 0, false, 0);
    HWND hwnd = view->GetHwnd();
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC)), &TextViewProc);
    delete view;
    EXPECT_FALSE(IsWindow(hwnd));
}

}  // namespace
