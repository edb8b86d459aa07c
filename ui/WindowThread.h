// Runs work on the thread of a control's window (the user-interface thread) for a worker that
// hands over what only that thread may change: the call returns once the work has run.
#pragma once

#include "platform/Window.h"

#include <functional>

class UControl;

namespace ui {

// Runs the task at once on the window's thread (or for a control whose window is not
// subclassed), otherwise through a message sent to the window, which that thread runs also
// while it waits for a kernel lock or a thread.
void RunOnWindowThread(UControl& control, const std::function<void()>& task);

// For the controls' window procedure: runs the task a message carries; whether it was one.
bool RunSentTask(UINT message, LPARAM value);

}  // namespace ui
