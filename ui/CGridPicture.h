// The picture a grid's worker draws and its paint handler copies. The worker draws into a back
// picture that the paint handler never reads and swaps it in under the lock when done: a
// repaint meanwhile shows the last whole picture and waits only for the swap, never for the
// drawing. (Drawing into the shown picture while the user-interface thread copies it loses
// the drawing.)
#pragma once

#include "core/CNamedMutex.h"
#include "platform/Gdi.h"

#include <cstdint>
#include <memory>

class CDibBitmap;

class CGridPicture
{
public:
    // What Pixel answers where there is no picture.
    static constexpr COLORREF kNoPixel = 0xFFFFFFFF;

    CGridPicture();
    ~CGridPicture();
    CGridPicture(const CGridPicture&) = delete;
    CGridPicture& operator=(const CGridPicture&) = delete;

    // A device context on the back picture of this size (made anew when the size changed), or
    // null when none could be made or another thread's drawing did not end in time. One thread
    // draws at a time: End, on the same thread, follows a context given.
    HDC Begin(int32_t width, int32_t height);
    // Lets go of the context and shows what was drawn; false when the lock was not had in time
    // (the picture shown stays, and the next pass draws again).
    bool End();

    // Copies the shown picture to dc at 0, 0 and fills with fill where it does not reach (none
    // yet, or one drawn before a resize); false, drawing nothing, when the lock was not had.
    bool Paint(HDC dc, int32_t width, int32_t height, COLORREF fill);
    // The paint handler of a result grid with a caption bar above and a scroll bar at the right:
    // Paint through an off-screen buffer of the window's client size, then the bevel that frames
    // the grid between the two bars.
    void PaintFramed(HWND window, PAINTSTRUCT* paint, COLORREF fill);

    // The size of the shown picture (0 x 0 before the first).
    int32_t Width();
    int32_t Height();
    // A pixel of the shown picture; kNoPixel outside it or before the first.
    COLORREF Pixel(int32_t x, int32_t y);

private:
    static constexpr DWORD kLockWait = 1000;
    static constexpr int32_t kCaptionHeight = 26;
    static constexpr int32_t kBarWidth = 6;
    static constexpr COLORREF kBevelLight = 0x5E5E5E;
    static constexpr COLORREF kBevelDark = 0x282828;

    CNamedMutex lock{nullptr, false};     // the shown picture
    CNamedMutex drawer{nullptr, false};   // held from Begin to End
    std::unique_ptr<CDibBitmap> shown;    // under the lock
    std::unique_ptr<CDibBitmap> back;     // under the drawer
    HDC drawing = nullptr;
    HGDIOBJ previous = nullptr;
    int32_t backWidth = 0, backHeight = 0;
    int32_t shownWidth = 0, shownHeight = 0;   // under the lock
};
