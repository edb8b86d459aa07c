// What the import and compaction dialogs share beyond the small dialogs' helpers: their
// background thread, their disabled progress bar and its display, and their background.
#pragma once

#include "core/CThreadBase.h"
#include "platform/Gdi.h"

#include <cstdint>
#include <functional>
#include <utility>

class UDialog;
class UProgressBar;

namespace importui {

// The dialogs' background thread: runs the body it was made with (the dialog's worker
// function) each time it is started.
class DialogWorker : public CThreadBase
{
public:
    explicit DialogWorker(std::function<DWORD()> body) : body(std::move(body)) {}
    // The body runs until the thread ends: it goes only after that.
    ~DialogWorker() override { Kill(INFINITE); }
    DWORD Run() override { return body(); }

private:
    std::function<DWORD()> body;
};

// A disabled progress bar with an empty caption (clicks reach the dialog, which drags
// itself), registered with the bus and in the child table.
UProgressBar* AddProgressBar(UDialog* dialog, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);

// The small dialogs' background (theme colour, the line under the headline, the frame); a
// second line above the buttons at `lowerLine` when it is above 0.
void PaintBackground(UDialog* dialog, HDC hdc, int32_t lowerLine);

// Sets the bar's counter to the percentage and repaints the bar at once.
void ShowProgress(UProgressBar* bar, int32_t percent);

}  // namespace importui
