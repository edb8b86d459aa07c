// The program's entry and the main window procedure: one instance per user (the mutex
// "TovixApplication"; a second start brings the first one's window to the front and ends
// with 0), the window class "TOVIX", the one application object, start-up, the message loop
// and shut-down.
#pragma once

#include "platform/Windows.h"

class CTovixApp;

namespace tovix_entry {

// Runs the program; returns the process's exit code.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// The procedure of the class "TOVIX": every message to one operation of the application.
LRESULT MainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Registers the class "TOVIX" (once per process).
bool RegisterMainWindowClass(HINSTANCE instance);

// The application object the window procedure serves (one per process).
void SetApplication(CTovixApp* application);
CTovixApp* Application();

// Steps 6 to 12 of the start: main window, frame, splash on, views, splash off, show (maximised
// at once with `maximised`, so that the views are laid out and painted once). False when the
// main window could not be created.
bool StartUp(CTovixApp* application, bool maximised = false);

// The processors the user-interface thread keeps to, out of those the process may use
// (`allowed`): 0 and 1 where both are allowed, otherwise the first two allowed ones (a
// container or taskset may leave 0 and 1 out); one when only one is allowed.
DWORD_PTR UserInterfaceProcessors(DWORD_PTR allowed);

}  // namespace tovix_entry
