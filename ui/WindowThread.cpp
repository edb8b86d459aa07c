/*
 * Passes a pointer to the caller's task in a window message, and RunSentTask calls it on the
 * window's thread.
 */
#include "ui/WindowThread.h"

#include "ui/UControl.h"

namespace {

// The task travels as the message's second value.
constexpr UINT kRunTaskMessage = WM_APP + 0x3A1;

}  // namespace

void ui::RunOnWindowThread(UControl& control, const std::function<void()>& task)
{
    HWND hwnd = control.GetHwnd();
    if (!hwnd || !control.IsSubclassed() || platform::IsGuiThread()) {
        task();
        return;
    }
    // SendMessageA returns only after the message is handled, so the task outlives its use there.
    SendMessageA(hwnd, kRunTaskMessage, 0, reinterpret_cast<LPARAM>(&task));
}

bool ui::RunSentTask(UINT message, LPARAM value)
{
    if (message != kRunTaskMessage || !value) return false;
    (*reinterpret_cast<const std::function<void()>*>(value))();
    return true;
}
