// The base of every child window of the program: buttons, labels, sliders, list and text views,
// panels, the main window's views and the dialog surfaces. Each is an owner-drawn "Button"
// window, subclassed to ControlWindowProc, which turns window messages into the virtual
// operations below. The class keeps the geometry, id, parent, colours, face and icon bitmaps,
// the notification target (listener), a table of child controls and the children it owns
// (AdoptChild).
//
// Controls report to their listener through its HandleMessage (control id, code or state,
// value, object). User-interface thread only.
#pragma once

#include "core/CIntPair.h"
#include "core/CRootObject.h"
#include "platform/Gdi.h"
#include "platform/Window.h"
#include "ui/CPainter.h"
#include "ui/UOwnedChildren.h"

#include <atomic>
#include <cstdint>

class CRectangle;
class CSkinBitmap;
class UDialog;

class UControl : public CRootObject, public CPainter
{
public:
    static constexpr int32_t kMaxChildren = 256;
    static constexpr COLORREF kDefaultBackground = 0x303030;
    static constexpr COLORREF kBrushColor = 0x444444;

    UControl(UDialog* parentDialog, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, DWORD exStyle,
             bool createNow);
    UControl(UControl* parentControl, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
             DWORD exStyle, bool createNow);
    UControl(HINSTANCE instance, HWND parentWindow, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
             DWORD exStyle, bool createNow, int32_t extraStyle = 0);
    UControl(const UControl&) = delete;
    UControl& operator=(const UControl&) = delete;
    ~UControl() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;

    virtual int32_t GetX();
    virtual int32_t GetY();
    // The client size of GetHwnd(); kept as the control's size once its own window exists.
    virtual int32_t GetWidth();
    virtual int32_t GetHeight();
    virtual bool Create();
    virtual void Show();
    virtual void Hide();
    virtual bool DrawItem(HDC hdc);
    virtual void InvalidateArea(CRectangle* area);
    virtual void Invalidate(bool updateNow);
    // The own window; before creation the parent's window.
    virtual HWND GetHwnd();
    virtual int32_t GetId();
    virtual UDialog* GetParentDialog();
    virtual HWND GetParentHwnd();
    virtual void SetSize(int32_t width, int32_t height);
    virtual void MoveTo(int32_t x, int32_t y);
    virtual HDWP DeferMove(HDWP info, int32_t x, int32_t y);
    virtual HDWP DeferSize(HDWP info, int32_t width, int32_t height);
    virtual HDWP DeferPlace(HDWP info, int32_t x, int32_t y, int32_t width, int32_t height);
    virtual bool SetFaceBitmap(CSkinBitmap* bitmap);
    virtual void SetFaceOffset(int32_t x, int32_t y);
    virtual CSkinBitmap* GetFaceBitmap();
    virtual bool DeleteFaceBitmap();
    virtual void SetBackgroundColor(COLORREF color);
    virtual bool OnPaint(HWND hwnd, PAINTSTRUCT* paint);
    virtual int32_t OnDrawItem(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t SpareHookA();
    virtual int32_t SpareHookB();
    virtual int32_t SpareHookC();
    virtual bool OnSize(WPARAM wParam, LPARAM lParam);
    virtual bool OnDropFiles(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual bool OnEraseBackground(WPARAM wParam, LPARAM lParam);
    // Holds when the point (in the parent's client coordinates) lies on the control, edges
    // included on all four sides.
    virtual bool HitTest(int32_t px, int32_t py);
    virtual bool OnMouseMove(WPARAM wParam, LPARAM lParam);
    virtual bool OnMouseLeave();
    virtual bool OnLButtonDown(WPARAM wParam, LPARAM lParam);
    virtual bool SpareHookD();
    virtual bool OnRButtonDown(WPARAM wParam, LPARAM lParam);
    virtual bool OnMouseWheel(WPARAM wParam, LPARAM lParam);
    virtual bool OnLButtonUp();
    virtual bool OnChar(WPARAM wParam, LPARAM lParam);
    virtual int32_t OnEscape();
    virtual bool OnKeyUp(WPARAM wParam, LPARAM lParam);
    virtual bool OnKeyDown(WPARAM wParam, LPARAM lParam);
    virtual bool OnLButtonDblClk(WPARAM wParam, LPARAM lParam);
    virtual bool GetUserFlag();
    virtual void SetUserFlag(bool value);
    virtual void Subclass(UControl* object);
    virtual bool IsShown();
    virtual void SetGreyed(bool on);
    virtual bool IsGreyed();
    virtual int32_t SpareHookE();
    virtual bool DiscardObject(CRootObject* object);
    virtual int32_t SpareHookF();
    virtual bool SpareHookG(int32_t value);
    virtual bool AddChild(UControl* child);
    virtual bool RemoveChild(UControl* child);
    // Adds the child to the table (when it is not there yet) and takes it over (UOwnedChildren):
    // it is deleted before this control's own window goes, unless DeleteChild or
    // DeleteOwnedChildren deleted it before.
    bool AdoptChild(UControl* child);
    // Takes an adopted child out of the table and deletes it; any other pointer does nothing.
    void DeleteChild(UControl* child);
    virtual void SetBorder(bool on);
    virtual bool WantsDrawItem();
    virtual void SetListener(CRootObject* listener);
    virtual void Enable(bool enable);
    virtual bool IsEnabled();
    virtual void Update();
    virtual void Focus();
    virtual bool HasFocus();
    virtual void SetUserData(LONG_PTR value);
    virtual HINSTANCE GetInstance();
    virtual void SetPaintDelegate(UControl* delegate);
    virtual CIntPair* GetPosition(CIntPair* position);
    virtual RECT* GetRect(RECT* rect);
    virtual void SetParentControl(UControl* parent);
    virtual void SetIcon(CSkinBitmap* icon, int32_t x, int32_t y);
    virtual void SetBackgroundBrush(HBRUSH brush);
    virtual HBRUSH GetBackgroundBrush();
    virtual void SetMouseTarget(UControl* target);
    // The tip shows for the tool window (the control's own when null), over `area` of it when
    // given; the caller keeps the text alive.
    virtual void AddTooltip(const char* text, int32_t maxWidth, HWND toolWindow, const RECT* area = nullptr);
    virtual CRootObject* OnForwardedValue(intptr_t value);
    virtual void SetClipRect(HDC hdc, CRectangle* rect);
    virtual void ResetClip(HDC hdc);
    virtual HWND CreateFrameWindow();
    virtual void SetZOrder(HWND insertAfter);

    // Read-only views for the owners and the tests.
    CRootObject* GetListener() const { return listener; }
    int32_t GetChildCount() const { return childCount; }
    UControl* GetChild(int32_t index) const { return index >= 0 && index < childCount ? children[index] : nullptr; }
    COLORREF GetBackgroundColor() const { return backgroundColor; }
    bool IsSubclassed() const { return subclassed; }
    UControl* GetMouseTarget() const { return mouseTarget; }

    // The button procedure that Subclass replaced (the same for every control).
    static WNDPROC GetSavedButtonProc();

protected:
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    HWND hwnd = nullptr;
    DWORD exStyle;
    int32_t extraStyle = 0;
    bool drawItem = true;
    int32_t id;
    // Written by whichever thread enables the control (EnableWindow runs on the user-interface
    // thread for it), read when the control draws itself.
    std::atomic<bool> enabled{true};
    UDialog* parentDialog = nullptr;
    CSkinBitmap* faceBitmap = nullptr;
    COLORREF backgroundColor = kDefaultBackground;
    UControl* parentControl = nullptr;
    HWND parentWindow = nullptr;
    int32_t childCount = 0;
    UControl* children[kMaxChildren] = {};
    CRootObject* listener = nullptr;
    int32_t faceOffsetX = 0;
    int32_t faceOffsetY = 0;
    HINSTANCE instance = nullptr;
    CSkinBitmap* iconBitmap = nullptr;
    int32_t iconX = 0;
    int32_t iconY = 0;
    UControl* mouseTarget = nullptr;
    bool clipped = false;
    HRGN clipRegion = nullptr;
    bool userFlag = false;
    bool subclassed = false;
    bool shown = false;
    // Views' workers grey and ungrey their buttons while the user-interface thread draws them.
    std::atomic<bool> greyed{false};
    UControl* paintDelegate = nullptr;
    HBRUSH backgroundBrush = nullptr;

    // Deletes the adopted children now: for a teardown whose own steps must come after them
    // (their workers or listeners still reach this control).
    void DeleteOwnedChildren();

private:
    friend LRESULT ControlWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    int32_t MeasureClient(bool wantWidth);

    UOwnedChildren ownedChildren;
    // A left press went on to the window class, which captures the mouse until its release.
    bool classPress = false;
};

LRESULT ControlWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A topmost tooltip window on the tool window with one tool over `area` of its client area
// ((10, 10)-(maxWidth, 100) when null) that shows the text (kept alive by the caller); null
// when none could be made. The tooltip is destroyed with the tool window.
HWND CreateToolTip(HWND tool, HINSTANCE instance, const char* text, int32_t maxWidth, int32_t initialDelay,
                   const RECT* area = nullptr);
