/*
 * Implements the base child window: it creates an owner-drawn button, keeps its geometry and
 * parent links, and routes its messages to virtual handlers. Creation alone leaves the window with
 * its class procedure; Subclass then stores an object in the window's user data and installs
 * ControlWindowProc, which looks that object up for each message. A handler that returns false
 * lets the message go on to the procedure that was replaced. A control that is not subclassed can
 * still be drawn, because its parent receives WM_DRAWITEM and OnDrawItem finds the child in its
 * table. Destruction undoes the subclassing first, then deletes owned children, then the window.
 */
#include "ui/UControl.h"
#include "ui/WindowThread.h"

#include "core/CRectangle.h"
#include "platform/Controls.h"
#include "ui/CSkinBitmap.h"
#include "ui/UDialog.h"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

// The first procedure a subclassed control replaced (a "Button" procedure).
WNDPROC g_buttonProc = nullptr;
// The procedure each subclassed window replaced: controls of other classes (text views are
// "EDIT" windows) are subclassed too, so one saved procedure cannot serve all of them.
std::mutex g_procMutex;
std::unordered_map<HWND, WNDPROC> g_previousProcs;

// Copies the saved procedure out and releases the lock before anyone calls it. Window procedures
// can re-enter through nested messages, and std::mutex is not recursive, so holding the lock
// across the call would deadlock. A window without an entry falls back to the first procedure
// saved.
WNDPROC PreviousProc(HWND hwnd)
{
    std::lock_guard lock(g_procMutex);
    const auto it = g_previousProcs.find(hwnd);
    return it != g_previousProcs.end() ? it->second : g_buttonProc;
}

LRESULT PassOn(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const WNDPROC previous = PreviousProc(hwnd);
    // CallWindowProcA is required here: the value SetWindowLongPtrA returned may be a special
    // handle instead of a plain function address, so it must not be called directly.
    return previous ? CallWindowProcA(previous, hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

WNDPROC UControl::GetSavedButtonProc() { return g_buttonProc; }

UControl::UControl(UDialog* parentDialog, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                   DWORD exStyle, bool createNow)
    : x(x), y(y), width(width), height(height), exStyle(exStyle), id(id), parentDialog(parentDialog)
{
    // During construction the virtual call resolves to this class's Create, so an override in a
    // derived class does not run. A class that needs its own Create passes false for createNow and
    // calls it once it is built.
    if (createNow) Create();
}

UControl::UControl(UControl* parentControl, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                   DWORD exStyle, bool createNow)
    : x(x), y(y), width(width), height(height), exStyle(exStyle), id(id), parentControl(parentControl),
      instance(parentControl ? parentControl->GetInstance() : nullptr)
{
    if (createNow) Create();
}

UControl::UControl(HINSTANCE instance, HWND parentWindow, int32_t id, int32_t x, int32_t y, int32_t width,
                   int32_t height, DWORD exStyle, bool createNow, int32_t extraStyle)
    : x(x), y(y), width(width), height(height), exStyle(exStyle), extraStyle(extraStyle), id(id),
      parentWindow(parentWindow), instance(instance)
{
    if (createNow) Create();
}

UControl::~UControl()
{
    if (hwnd) {
        // Nothing may reach the half-destroyed object any more.
        if (subclassed) {
            // The old procedure goes back before the user data is cleared and before
            // DestroyWindow, so the messages sent during destruction reach the window class and no
            // longer this object.
            if (const WNDPROC previous = PreviousProc(hwnd))
                SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
            // PreviousProc has already released the mutex at this point; taking the lock any
            // earlier in this block would deadlock on that call.
            std::lock_guard lock(g_procMutex);
            g_previousProcs.erase(hwnd);
        }
    }
    // The children's windows go before their parent's.
    ownedChildren.DeleteAll();
    // The face and icon bitmaps belong to the control from the moment they are set, as does a
    // brush passed to SetBackgroundBrush. Callers must not delete them or share them between
    // controls.
    delete faceBitmap;
    delete iconBitmap;
    if (hwnd) DestroyWindow(hwnd);
    if (clipRegion) DeleteObject(clipRegion);
    if (backgroundBrush) DeleteObject(backgroundBrush);
}

bool UControl::HandleMessage(int32_t, BusWord, BusWord, BusWord) { return false; }

int32_t UControl::GetX() { return x; }
int32_t UControl::GetY() { return y; }

// Measures whatever window GetHwnd names. For a control not yet created inside an 800 pixel wide
// parent, GetWidth returns 800 while the width field keeps the value from the constructor.
int32_t UControl::MeasureClient(bool wantWidth)
{
    RECT client{};
    GetClientRect(GetHwnd(), &client);
    int32_t value = wantWidth ? client.right - client.left : client.bottom - client.top;
    // Before creation the parent is measured; that must not become the control's own size.
    // Only the user-interface thread keeps the size: it alone writes it (WM_SIZE, SetSize),
    // and a worker that measures a view gets the value without storing it.
    if (hwnd && platform::IsGuiThread()) (wantWidth ? width : height) = value;
    return value;
}

int32_t UControl::GetWidth() { return MeasureClient(true); }
int32_t UControl::GetHeight() { return MeasureClient(false); }

bool UControl::Create()
{
    // A repeated call keeps the existing window, so Create can be called again without making a
    // second one.
    if (hwnd) return true;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | BS_OWNERDRAW;
    HWND parent = nullptr;
    HINSTANCE owner = nullptr;
    if (parentWindow) {
        parent = parentWindow;
        owner = instance;
    } else if (parentControl) {
        // GetHwnd falls back to an ancestor while the parent control has no window of its own.
        // Create the parent first, or this window becomes a child of that ancestor.
        parent = parentControl->GetHwnd();
    } else if (parentDialog) {
        parent = parentDialog->GetHwnd();
        owner = parentDialog->GetInstance();
    }
    hwnd = CreateWindowExA(exStyle, "Button", "", style, x, y, width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), owner, nullptr);
    if (hwnd) {
        shown = true;
        // Zero user data means that no object is attached; Subclass fills it in later.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    }
    return hwnd != nullptr;
}

void UControl::Show()
{
    if (hwnd) ShowWindow(hwnd, SW_SHOW);
    shown = true;
}

void UControl::Hide()
{
    if (hwnd) ShowWindow(hwnd, SW_HIDE);
    shown = false;
}

bool UControl::DrawItem(HDC) { return false; }

// Takes over the rectangle and deletes it even when there is no window yet, so the caller must
// allocate it with new and not touch it afterwards.
void UControl::InvalidateArea(CRectangle* area)
{
    if (!area) return;
    if (hwnd) {
        RECT r{area->left, area->top, area->right, area->bottom};
        InvalidateRect(hwnd, &r, FALSE);
    }
    delete area;
}

void UControl::Invalidate(bool updateNow)
{
    if (!hwnd) return;
    InvalidateRect(hwnd, nullptr, FALSE);
    if (updateNow) UpdateWindow(hwnd);
}

// Never fails merely because the control has not been created: the nearest parent's window stands
// in. Code that must act on the control's own window tests the hwnd field instead, as the methods
// here do.
HWND UControl::GetHwnd()
{
    if (hwnd) return hwnd;
    if (parentDialog) return parentDialog->GetHwnd();
    if (parentControl) return parentControl->GetHwnd();
    return parentWindow;
}

int32_t UControl::GetId() { return id; }
UDialog* UControl::GetParentDialog() { return parentDialog; }
HWND UControl::GetParentHwnd() { return parentWindow; }

// Without a window nothing changes, not even the stored size, so a call before Create is lost.
void UControl::SetSize(int32_t newWidth, int32_t newHeight)
{
    if (!hwnd) return;
    SetWindowPos(hwnd, nullptr, 0, 0, newWidth, newHeight, SWP_NOMOVE | SWP_NOZORDER);
    // SetWindowPos delivers WM_SIZE before it returns, and on a subclassed window OnSize has then
    // stored the client size. These lines put the requested outer size back: with a one pixel
    // border, a request for 100 goes from 98 to 100.
    width = newWidth;
    height = newHeight;
}

void UControl::MoveTo(int32_t newX, int32_t newY)
{
    if (!hwnd) return;
    SetWindowPos(hwnd, nullptr, newX, newY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    x = newX;
    y = newY;
}

// Adds the move to a DeferWindowPos batch. The caller must carry on with the returned handle,
// since it can differ from the one passed in, and must abandon the batch if it is null. The fields
// change at once, but the window only moves at EndDeferWindowPos. A control without a window
// returns the handle untouched, so calls can be chained over a mixed set.
HDWP UControl::DeferMove(HDWP info, int32_t newX, int32_t newY)
{
    if (!hwnd) return info;
    x = newX;
    y = newY;
    return DeferWindowPos(info, hwnd, nullptr, newX, newY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

HDWP UControl::DeferSize(HDWP info, int32_t newWidth, int32_t newHeight)
{
    if (!hwnd) return info;
    width = newWidth;
    height = newHeight;
    return DeferWindowPos(info, hwnd, nullptr, 0, 0, newWidth, newHeight, SWP_NOMOVE | SWP_NOZORDER);
}

HDWP UControl::DeferPlace(HDWP info, int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight)
{
    if (!hwnd) return info;
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
    return DeferWindowPos(info, hwnd, nullptr, newX, newY, newWidth, newHeight, SWP_NOZORDER);
}

// Ownership passes to the control, but a bitmap set earlier is not deleted here; DeleteFaceBitmap
// does that and clears the pointer.
bool UControl::SetFaceBitmap(CSkinBitmap* bitmap)
{
    faceBitmap = bitmap;
    return true;
}

void UControl::SetFaceOffset(int32_t offsetX, int32_t offsetY)
{
    faceOffsetX = offsetX;
    faceOffsetY = offsetY;
}

CSkinBitmap* UControl::GetFaceBitmap() { return faceBitmap; }

bool UControl::DeleteFaceBitmap()
{
    delete faceBitmap;
    faceBitmap = nullptr;
    return true;
}

// Invalidate only marks the window; Update then forces the paint, so the new colour is on screen
// before the call returns.
void UControl::SetBackgroundColor(COLORREF color)
{
    backgroundColor = color;
    Invalidate(false);
    Update();
}

// The delegate paints into this control's window, with this control's handle and paint record.
// Without a delegate the result is false and the message goes on to the window class.
bool UControl::OnPaint(HWND window, PAINTSTRUCT* paint)
{
    return paintDelegate ? paintDelegate->OnPaint(window, paint) : false;
}

int32_t UControl::OnDrawItem(UINT, WPARAM, LPARAM lParam)
{
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    // Only requests to draw the whole item are served; pure focus or selection changes return 0
    // and go on to the replaced procedure.
    if (!item || item->itemAction != ODA_DRAWENTIRE) return 0;
    // Controls may share an id (labels carry -1): the item's window names the one to draw.
    for (int32_t i = 0; i < childCount; ++i) {
        UControl* child = children[i];
        // RemoveChild leaves null slots in the table, hence the null test. For a menu, hwndItem
        // holds a menu handle instead of a window, so the id is compared in that case. The first
        // match draws and ends the search.
        if (child && child->WantsDrawItem() &&
            (item->CtlType != ODT_MENU && item->hwndItem ? child->GetHwnd() == item->hwndItem : UINT(child->GetId()) == item->CtlID)) {
            child->DrawItem(item->hDC);
            return 1;
        }
    }
    return 0;
}

int32_t UControl::SpareHookA() { return 0; }
int32_t UControl::SpareHookB() { return 0; }
int32_t UControl::SpareHookC() { return 0; }

// Stores the new client size and returns false so that the window class sees the resize too.
bool UControl::OnSize(WPARAM, LPARAM lParam)
{
    width = LOWORD(DWORD_PTR(lParam));
    height = HIWORD(DWORD_PTR(lParam));
    return false;
}

bool UControl::OnDropFiles(UINT, WPARAM, LPARAM) { return false; }
// Claims the background as already erased, which keeps the system from filling it before each
// paint and so avoids flicker. The drawing code therefore has to cover the whole area.
bool UControl::OnEraseBackground(WPARAM, LPARAM) { return true; }

bool UControl::HitTest(int32_t px, int32_t py)
{
    // With x = 10 and width = 100, px from 10 to 110 hits, so two controls that touch both claim
    // their common edge.
    return px >= x && px <= x + width && py >= y && py <= y + height;
}

// Leave tracking ends after each WM_MOUSELEAVE, so it is requested again on every move. An
// override that relies on OnMouseLeave must call this method or make the request itself.
bool UControl::OnMouseMove(WPARAM, LPARAM)
{
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof(track);   // the platform refuses a smaller record
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = GetHwnd();
    TrackMouseEvent(&track);
    return false;
}

bool UControl::OnMouseLeave() { return false; }
bool UControl::OnLButtonDown(WPARAM, LPARAM) { return false; }
bool UControl::SpareHookD() { return false; }
bool UControl::OnRButtonDown(WPARAM, LPARAM) { return false; }
bool UControl::OnMouseWheel(WPARAM, LPARAM) { return false; }
bool UControl::OnLButtonUp() { return false; }
bool UControl::OnChar(WPARAM, LPARAM) { return false; }
int32_t UControl::OnEscape() { return 0; }
bool UControl::OnKeyUp(WPARAM, LPARAM) { return false; }
bool UControl::OnKeyDown(WPARAM, LPARAM) { return false; }
bool UControl::OnLButtonDblClk(WPARAM, LPARAM) { return false; }
bool UControl::GetUserFlag() { return userFlag; }
void UControl::SetUserFlag(bool value) { userFlag = value; }

// Routes this window's messages to the given object, which may be a different control from the one
// that owns the window. The object must outlive the routing, which ends when the window's owner is
// destroyed.
void UControl::Subclass(UControl* object)
{
    if (!hwnd || !object) return;
    // The object is stored before the procedure is swapped, so the first message through
    // ControlWindowProc already finds it.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
    subclassed = true;
    auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlWindowProc)));
    // A second Subclass of the same window must not save our own procedure as the button's:
    // passing a message on would then loop for ever.
    if (previous && previous != &ControlWindowProc) {
        if (!g_buttonProc) g_buttonProc = previous;
        std::lock_guard lock(g_procMutex);
        g_previousProcs[hwnd] = previous;
    }
}

bool UControl::IsShown() { return shown; }
// Changes only the flag; this method asks for no repaint, so the new look appears with the next
// drawing.
void UControl::SetGreyed(bool on) { greyed = on; }
bool UControl::IsGreyed() { return greyed; }
int32_t UControl::SpareHookE() { return 0; }

bool UControl::DiscardObject(CRootObject* object)
{
    delete object;
    return false;
}

int32_t UControl::SpareHookF() { return 0; }
bool UControl::SpareHookG(int32_t) { return false; }

bool UControl::AddChild(UControl* child)
{
    // A full table of 256 refuses the child and leaves the table as it was.
    if (childCount >= kMaxChildren) return false;
    children[childCount++] = child;
    return childCount < kMaxChildren - 1;
}

// Empties the slot without closing the gap: childCount and the indexes of the other children stay
// the same, and AddChild keeps appending at the end. The child itself is not deleted. Anything
// that walks the table must expect null entries.
bool UControl::RemoveChild(UControl* child)
{
    for (int32_t i = 0; i < childCount; ++i) {
        if (children[i] == child) {
            children[i] = nullptr;
            break;
        }
    }
    return true;
}

// Ownership is taken before the table is considered, so a child that finds no free slot is still
// deleted with this control. A child already listed is not entered twice, since OnDrawItem and
// GetChild work on that table.
bool UControl::AdoptChild(UControl* child)
{
    ownedChildren.Adopt(child);
    return UOwnedChildren::Lists(children, childCount, child) || AddChild(child);
}

void UControl::DeleteChild(UControl* child) { ownedChildren.Delete(child, children, childCount); }

// The table goes along here because the control lives on and must not keep pointers to deleted
// children; the destructor has no further use for it.
void UControl::DeleteOwnedChildren() { ownedChildren.DeleteAll(children, childCount); }

void UControl::SetBorder(bool on)
{
    if (!hwnd) return;
    LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    style = on ? LONG(DWORD(style) | WS_BORDER) : LONG(DWORD(style) & ~WS_BORDER);
    SetWindowLongA(hwnd, GWL_STYLE, style);
}

bool UControl::WantsDrawItem() { return drawItem; }
void UControl::SetListener(CRootObject* object) { listener = object; }

void UControl::Enable(bool enable)
{
    // Without a window the request is dropped and the control stays enabled, so disable it after
    // Create.
    if (!hwnd) return;
    enabled = enable;   // before the window's state, so that the repaint it causes draws the new one
    EnableWindow(hwnd, enable ? TRUE : FALSE);
}

bool UControl::IsEnabled() { return enabled; }

void UControl::Update()
{
    if (hwnd) UpdateWindow(hwnd);
}

void UControl::Focus() { SetFocus(hwnd); }
bool UControl::HasFocus() { return GetFocus() == hwnd; }

void UControl::SetUserData(LONG_PTR value)
{
    // Zero is ignored, so this cannot detach a control. On a subclassed window ControlWindowProc
    // reads the value as a UControl pointer, so nothing else may be stored there.
    if (hwnd && value != 0) SetWindowLongPtrA(hwnd, GWLP_USERDATA, value);
}

HINSTANCE UControl::GetInstance() { return instance; }
void UControl::SetPaintDelegate(UControl* delegate) { paintDelegate = delegate; }

CIntPair* UControl::GetPosition(CIntPair* position)
{
    if (position) {
        position->first = x;
        position->second = y;
    }
    return position;
}

RECT* UControl::GetRect(RECT* rect)
{
    if (rect) *rect = RECT{x, y, x + width, y + height};
    return rect;
}

void UControl::SetParentControl(UControl* parent) { parentControl = parent; }

void UControl::SetIcon(CSkinBitmap* icon, int32_t offsetX, int32_t offsetY)
{
    iconBitmap = icon;
    iconX = offsetX;
    iconY = offsetY;
}

void UControl::SetBackgroundBrush(HBRUSH brush) { backgroundBrush = brush; }

// Makes the default brush on first use and keeps it for the control's lifetime. Callers get a
// borrowed handle and must not delete it.
HBRUSH UControl::GetBackgroundBrush()
{
    if (!backgroundBrush) backgroundBrush = CreateSolidBrush(kBrushColor);
    return backgroundBrush;
}

void UControl::SetMouseTarget(UControl* target) { mouseTarget = target; }

HWND CreateToolTip(HWND tool, HINSTANCE instance, const char* text, int32_t maxWidth, int32_t initialDelay,
                   const RECT* area)
{
    HWND tip = CreateWindowExA(WS_EX_TOPMOST, "tooltips_class32", nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, tool, nullptr, instance,
                               nullptr);
    if (!tip) return nullptr;
    SetWindowPos(tip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    TOOLINFOA info{};
    info.cbSize = sizeof(info);
    info.uFlags = TTF_SUBCLASS | TTF_TRANSPARENT;
    info.hwnd = tool;
    // The tool is identified by its window plus id 0 instead of by a window handle as id, which is
    // what makes the rectangle below count. TTF_SUBCLASS lets the tooltip watch the tool window's
    // mouse messages itself, so nobody has to relay them.
    info.uId = 0;
    info.rect = area ? *area : RECT{10, 10, maxWidth, 100};
    info.lpszText = const_cast<LPSTR>(text);
    SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
    SendMessageA(tip, TTM_SETDELAYTIME, TTDT_INITIAL, initialDelay);
    // Delays are in milliseconds: the tip stays for ten seconds while the mouse rests on the tool.
    SendMessageA(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 10000);
    // Setting a maximum width also turns on line wrapping; without it the text would stay on one
    // line.
    SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, maxWidth);
    return tip;
}

void UControl::AddTooltip(const char* text, int32_t maxWidth, HWND toolWindow, const RECT* area)
{
    HWND tool = toolWindow ? toolWindow : GetHwnd();
    HINSTANCE owner = instance;
    // A control built on a dialog has no instance of its own, so the dialog is asked first and
    // then the parent control.
    if (!owner && parentDialog) owner = parentDialog->GetInstance();
    if (!owner && parentControl) owner = parentControl->GetInstance();
    // An initial delay of one millisecond makes the tip appear practically at once.
    HWND tip = CreateToolTip(tool, owner, text, maxWidth, 1, area);
    if (!tip) return;
    SendMessageA(tip, TTM_SETTIPBKCOLOR, 0x414141, 0);
    SendMessageA(tip, TTM_SETTIPTEXTCOLOR, 0xD7D7D7, 0);
}

CRootObject* UControl::OnForwardedValue(intptr_t) { return nullptr; }

// Limits drawing on the device context to the rectangle, which stays the caller's, unlike the one
// given to InvalidateArea. Call ResetClip with the same device context when the drawing is done.
void UControl::SetClipRect(HDC hdc, CRectangle* rect)
{
    if (clipRegion) DeleteObject(clipRegion);
    clipRegion = nullptr;
    if (!rect) return;
    clipRegion = CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
    // The device context works with a copy of the region, so deleting clipRegion later does not
    // lift the clipping; ResetClip does that by selecting a null region.
    SelectClipRgn(hdc, clipRegion);
    clipped = true;
}

void UControl::ResetClip(HDC hdc)
{
    SelectClipRgn(hdc, nullptr);
    if (clipRegion) DeleteObject(clipRegion);
    clipRegion = nullptr;
    clipped = false;
}

HWND UControl::CreateFrameWindow()
{
    // An existing window is returned as it is. Only a control built on a plain window handle can
    // get a frame; with a dialog or control as parent the result is null.
    if (hwnd || !parentWindow) return hwnd;
    hwnd = CreateWindowExA(exStyle, "Button", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, x, y, width,
                           height, parentWindow, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), instance,
                           nullptr);
    return hwnd;
}

void UControl::SetZOrder(HWND insertAfter)
{
    SetWindowPos(hwnd, insertAfter, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

LRESULT ControlWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Runs before the object lookup, so a sent task is served even when no control is attached to
    // the window.
    if (ui::RunSentTask(msg, lParam)) return 0;
    auto* control = reinterpret_cast<UControl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!control) return PassOn(hwnd, msg, wParam, lParam);
    // Fetched for every message, so the default brush exists from the first message on, though
    // only the two colour cases use it.
    HBRUSH brush = control->GetBackgroundBrush();
    switch (msg) {
    case WM_MOUSEMOVE:
        if (control->OnMouseMove(wParam, lParam)) return 1;
        break;
    case WM_LBUTTONDOWN:
        if (control->OnLButtonDown(wParam, lParam)) return 0;
        control->classPress = true;
        break;
    case WM_LBUTTONUP: {
        // A press the control left to the window class (a double click it does not take) has
        // the mouse captured until the class sees the release. When the control takes the
        // release itself, that press ends here; otherwise every later click would come here.
        // The flag is read first: the control may be gone once it has handled the release.
        const bool classPress = std::exchange(control->classPress, false);
        if (control->OnLButtonUp()) {
            // Only locals and the window handle are used here, because the handler may have
            // deleted the control. The capture test avoids taking the mouse away from another
            // window that captured it in the meantime.
            if (classPress && GetCapture() == hwnd) ReleaseCapture();
            return 1;
        }
        break;
    }
    case WM_LBUTTONDBLCLK:
        if (control->OnLButtonDblClk(wParam, lParam)) return 1;
        // The second press of a double click arrives as this message instead of WM_LBUTTONDOWN,
        // and the class captures the mouse for it as well, so it is recorded in the same way.
        control->classPress = true;
        break;
    case WM_RBUTTONDOWN:
        if (control->OnRButtonDown(wParam, lParam)) return 1;
        break;
    case WM_MOUSEWHEEL:
        if (control->OnMouseWheel(wParam, lParam)) return 1;
        break;
    case WM_MOUSELEAVE:
        if (control->OnMouseLeave()) return 1;
        break;
    case WM_DROPFILES:
        if (control->OnDropFiles(msg, wParam, lParam)) return 0;
        break;
    case WM_KEYDOWN:
        if (control->OnKeyDown(wParam, lParam)) return 0;
        break;
    case WM_KEYUP:
        if (control->OnKeyUp(wParam, lParam)) return 0;
        break;
    case WM_CHAR:
    case WM_SYSCHAR:
        if (control->OnChar(wParam, lParam)) return 0;
        break;
    case WM_SIZE:
        if (control->OnSize(wParam, lParam)) return 0;
        break;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        BeginPaint(hwnd, &paint);
        bool painted = control->OnPaint(hwnd, &paint);
        EndPaint(hwnd, &paint);
        if (painted) return 0;
        break;
    }
    case WM_ERASEBKGND:
        if (control->OnEraseBackground(wParam, lParam)) return 1;
        break;
    case WM_DRAWITEM:
        if (control->OnDrawItem(msg, wParam, lParam)) return 1;
        break;
    // Sent by a child text window to its parent before it draws. The returned brush fills the
    // child's background and remains the control's property; transparent mode lets it show behind
    // the letters.
    case WM_CTLCOLORSTATIC: {
        auto hdc = reinterpret_cast<HDC>(wParam);
        SetTextColor(hdc, 0xF0F0F0);
        SetBkMode(hdc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(brush);
    }
    case WM_CTLCOLOREDIT: {
        auto hdc = reinterpret_cast<HDC>(wParam);
        SetTextColor(hdc, 0xF0F0F0);
        // The colour behind the characters equals kBrushColor, so text and the surrounding field
        // match as long as the default brush is in use.
        SetBkColor(hdc, 0x444444);
        return reinterpret_cast<LRESULT>(brush);
    }
    default:
        break;
    }
    // Reached by unhandled messages and by those whose handler returned false. It uses only the
    // window handle, not the control, which a handler may have deleted.
    return PassOn(hwnd, msg, wParam, lParam);
}
