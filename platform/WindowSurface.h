// Where the windows and the drawing halves of the platform layer meet.
// The window half implements these (each window keeps a 32-bit backing image of its
// client area); the drawing half builds GetDC, BeginPaint and the rest on them.
#pragma once

#include "platform/WinTypes.h"

#include <mutex>

class QImage;
class QPoint;
class QRegion;

namespace platform {

// The backing image of a window's client area, QImage::Format_RGB32 (bytes B, G, R, x); null
// for an unknown or destroyed handle. It covers the part of the client area that the window's
// ancestors let be seen (all of it for a window within its parent), starting at `origin` in
// client coordinates; a null image when nothing can be seen. The image may be replaced when the
// window moves or is resized: hold WindowSurfaceMutex while using the pointer.
QImage* WindowBackingImage(HWND hwnd, QPoint* origin = nullptr);

// Whether the window has a backing image at all, without making or resizing it.
bool WindowHasSurface(HWND hwnd);

// Guards the backing image of one window against resizing and the GUI thread's copy.
// Recursive; any thread may take it. Unknown handles get a shared dummy mutex.
std::recursive_mutex& WindowSurfaceMutex(HWND hwnd);

// Asks the window's widget to show the given client area of the backing image again
// (null: all of it). Safe from any thread.
void WindowSurfaceChanged(HWND hwnd, const RECT* area);

// The window's invalid region in client coordinates, and whether the background must be
// erased; validates the window (the region becomes empty). For BeginPaint.
QRegion WindowTakeUpdateRegion(HWND hwnd, bool* erase);

}  // namespace platform
