// The program's own skinned scroll bar, vertical or horizontal. Position and page are two
// bounded counters (0..100 by default); the page's share of the upper bound is the thumb's
// share of the track. Arrow clicks step the position (repeating on the bus's 50 ms tick while
// held), the wheel moves it by the wheel step and a dragged thumb moves it continuously.
// Every new position reaches the listener as HandleMessage(16, orientation, position, bar). With Ctrl
// held in Ctrl-drag mode the bar is a drag handle and reports the cursor's screen point as
// (17, orientation, y << 16 | x, bar). The views' workers set position, page and upper bound
// while the user-interface thread draws: the thumb computed from them is kept under a lock
// that the drawing takes too. Everything else is user-interface thread only.
#pragma once

#include "ui/UControl.h"

#include <mutex>

class CBoundedCounter;
class CSkinBitmap;

class UScrollBar : public UControl
{
public:
    static constexpr int32_t kHorizontal = 1;
    static constexpr int32_t kVertical = 0;
    static constexpr int32_t kArrowSize = 16;
    static constexpr int32_t kMinThumb = 50;
    static constexpr int32_t kRepeatMs = 50;
    static constexpr int32_t kFirstSkin = 9000;
    static constexpr int32_t kSkinCount = 8;
    static constexpr int32_t kPositionChanged = 16;
    static constexpr int32_t kCtrlDragMoved = 17;

    enum Zone { kNone = 0, kUp = 1, kDown = 2, kLeft = 3, kRight = 4, kVerticalThumb = 5, kHorizontalThumb = 6 };

    UScrollBar(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int32_t orientation);
    UScrollBar(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
               int32_t orientation);
    UScrollBar(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
               int32_t orientation, DWORD exStyle);
    ~UScrollBar() override;

    // A bar on the owner's window with the eight skins from firstSkin on, reporting to the
    // owner and held in its child table (the owner removes and deletes it).
    static UScrollBar* CreateForOwner(UControl* owner, int32_t id, int32_t x, int32_t y, int32_t width,
                                      int32_t height, int32_t orientation, int32_t firstSkin);

    void OnTick() override;
    bool DrawItem(HDC hdc) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnSize(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;
    void Update() override;

    virtual CBoundedCounter* GetPosition();
    virtual void SetPosition(int32_t value);
    virtual CBoundedCounter* GetPage();
    virtual void SetPage(int32_t value);
    // Takes over the eight pictures (up, right, down, left arrow, vertical and horizontal
    // thumb, vertical and horizontal track); a null array does nothing.
    virtual void SetSkinBitmaps(CSkinBitmap** bitmaps);
    virtual void SetWheelStep(int32_t value);
    virtual void SetCtrlDragMode(bool on);
    virtual void SetDragCursor(WPARAM keys);
    virtual void Initialize();
    virtual int32_t HitTestZone(LPARAM lParam);
    virtual void UpdateThumb(int32_t ignored, bool notify);
    virtual void SetThumbFromDrag(bool notify);

    int32_t GetZone() const { return zone; }
    int32_t GetThumbPosition() const;
    int32_t GetThumbLength() const;
    bool IsDraggingThumb() const { return thumbDrag; }

protected:
    int32_t Size();
    int32_t Track();
    void StepArrow(int32_t arrow);
    void Notify();

    int32_t zone = kNone;
    bool thumbDrag = false;
    int32_t grabOffset = 0;
    int32_t draggedPosition = 0;
    // Guards thumbPosition and thumbLength, which are drawn as one pair.
    mutable std::mutex thumbMutex;
    int32_t thumbPosition = 0;
    int32_t thumbLength = 80;
    int32_t orientation = kVertical;
    int32_t arrowStep = 1;
    int32_t wheelStep = 1;
    CSkinBitmap* skins[kSkinCount] = {};
    CBoundedCounter* position = nullptr;
    CBoundedCounter* page = nullptr;
    bool ctrlDragMode = false;
    bool ctrlDragging = false;
    int32_t lastReportedPoint = -1;
    int32_t repeatingZone = kNone;
    DWORD repeatTime = 0;
};
