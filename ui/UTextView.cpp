/*
 * Wraps a system edit window by putting TextViewProc in place of its window procedure and storing
 * the control in the window's user data, where TextViewProc finds it again. The constructors end
 * in Construct, which makes the mutex, font and text before the window that uses them. Key
 * releases go from TextViewProc to OnReturn, OnEscape or OnKeyRelease; OnReturn and OnKeyRelease
 * refresh the kept text through GetText before they call the listener. What TextViewProc does not
 * consume goes through PassOn to the replaced procedure, which is held in one variable for the
 * text views together.
 */
#include "ui/UTextView.h"

#include "core/CNamedMutex.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "core/TakenText.h"
#include "platform/Controls.h"
#include "ui/CGdiFont.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/UDialog.h"

#include <cstdio>
#include <vector>

namespace {

// The "EDIT" procedure that the text views replace (the same for all of them).
WNDPROC g_editProc = nullptr;

// The replaced procedure must be called through CallWindowProcA, because SetWindowLongPtrA may
// return a handle rather than a plain address. Until Create has stored it, messages fall to
// DefWindowProcA.
LRESULT PassOn(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return g_editProc ? CallWindowProcA(g_editProc, hwnd, msg, wParam, lParam)
                      : DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

UTextView::UTextView(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, DWORD exStyle,
                     bool tabStop)
    : UControl(parent, id, x, y, width, height, exStyle, false), tabStop(tabStop)
{
    Construct();
}

UTextView::UTextView(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                     DWORD exStyle, bool tabStop)
    : UControl(parent, id, x, y, width, height, exStyle, false), tabStop(tabStop)
{
    // Create tests parentControl before parentDialog, so knowing the dialog does not change the
    // parent window when a parent control is set.
    parentDialog = parent ? parent->GetParentDialog() : nullptr;
    Construct();
}

UTextView::UTextView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                     int32_t height, DWORD exStyle, bool tabStop, int32_t styleBits)
    : UControl(instance, parent, id, x, y, width, height, exStyle, false, styleBits), tabStop(tabStop)
{
    Construct();
}

// Initialize comes first because Create reads the limit and the font is sent to the new window.
// Both are virtual, but during construction the versions of this class run, not a derived class's
// overrides.
void UTextView::Construct()
{
    Initialize();
    Create();
    if (hwnd) SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font->GetHandle()), TRUE);
}

UTextView::~UTextView()
{
    // The window is detached before the members go: with the user data at 0, TextViewProc sees no
    // view and passes messages on without touching deleted objects.
    if (hwnd) {
        if (g_editProc) SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_editProc));
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    }
    delete font;
    delete text;
    delete mutex;
}

void UTextView::Initialize()
{
    drawItem = false;
    multiline = false;
    limit = kDefaultLimit;
    // The name is built from the id, so id 12 gives "Mutex12UTextView" and views with equal ids
    // use the same name. The longest result, with an 11-character number, is 25 characters and
    // fits.
    char name[64];
    std::snprintf(name, sizeof name, "Mutex%dUTextView", GetId());
    delete mutex;
    mutex = new CNamedMutex(name, false);
    delete font;
    font = new CGdiFont(13, "Tahoma", false);
    delete text;
    text = new CStringObject("");
    notifyOnKey = false;
}

bool UTextView::Create()
{
    if (hwnd) return true;
    DWORD style = static_cast<DWORD>(extraStyle) | WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
    if (tabStop) style |= WS_TABSTOP;
    // The complete style is written back so that GetStyle, and SetMultiline through it, start from
    // the bits the window was created with.
    extraStyle = static_cast<int32_t>(style);
    HWND parent = nullptr;
    HINSTANCE owner = nullptr;
    if (parentControl) {
        parent = parentControl->GetHwnd();
    } else if (parentDialog) {
        parent = parentDialog->GetHwnd();
        owner = parentDialog->GetInstance();
    } else {
        parent = parentWindow;
        owner = instance;
    }
    // For a child window the menu argument carries the control id.
    hwnd = CreateWindowExA(exStyle, "EDIT", "", style, x, y, width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), owner, nullptr);
    if (!hwnd) return false;
    shown = true;
    // The pointer is stored as a UControl*, and TextViewProc must cast back through that same type
    // before it goes down to UTextView.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<UControl*>(this)));
    auto previous =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TextViewProc)));
    // If TextViewProc were stored as its own predecessor, PassOn would call it again without end.
    if (previous && previous != &TextViewProc) g_editProc = previous;
    if (limit != kDefaultLimit) SendMessageA(hwnd, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
    return true;
}

bool UTextView::DrawItem(HDC target)
{
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    CMemoryDCBitmap buffer(target, w, h, 0);
    HDC dc = buffer.GetDC();
    if (!dc) return true;
    HGDIOBJ previousFont = SelectObject(dc, font->GetHandle());
    FillRect(dc, kBrushColor, CRectangle(0, 0, w, h));
    SelectObject(dc, previousFont);
    return true;
}

bool UTextView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (IsShown() && paint) DrawItem(paint->hdc);
    return false;
}

int32_t UTextView::OnEscape() { return 0; }

// The result of TakeText lives until the end of this statement, so the view on it stays valid
// during the inner call.
void UTextView::SetText(CStringObject* newText) { SetText(std::string_view(TakeText(newText))); }

void UTextView::SetText(std::string_view newText)
{
    // The copy supplies the closing NUL that a string_view may lack, and it keeps the input intact
    // if it points into the text replaced below. When the lock is not obtained, the text and the
    // window stay as they were.
    const std::string copy(newText);
    if (mutex->Lock(kLockMs)) {
        text->Assign(copy.c_str());
        // Called from another thread, this returns only after the window's thread has handled the
        // message, and the mutex is held until then.
        if (hwnd) SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text->CStr()));
        mutex->Unlock();
    }
}

const char* UTextView::GetText()
{
    // WM_GETTEXT counts the closing NUL, hence the extra byte: a limit of 512 gives 513 bytes. A
    // negative limit counts as 0, and without a window the kept text becomes empty.
    std::vector<char> buffer(static_cast<size_t>(limit > 0 ? limit : 0) + 1, '\0');
    if (hwnd) SendMessageA(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    text->Assign(buffer.data());
    return text->CStr();
}

int32_t UTextView::OnReturn(UINT, WPARAM, LPARAM)
{
    GetText();
    if (listener) listener->HandleMessage(GetId(), 0, 0, reinterpret_cast<BusWord>(new CStringObject(*text)));
    return 0;
}

DWORD UTextView::GetStyle() { return static_cast<DWORD>(extraStyle); }

void UTextView::SetStyle(DWORD style)
{
    // Before the window exists the style is only recorded, and Create adds its own bits to it.
    extraStyle = static_cast<int32_t>(style);
    // The edit's own bits change; it stays a child of its parent, shown or hidden and enabled
    // or disabled as it was (without WS_CHILD it would become a window of its own).
    const DWORD kept = hwnd ? DWORD(GetWindowLongPtrA(hwnd, GWL_STYLE)) & (WS_CHILD | WS_VISIBLE | WS_DISABLED) : 0;
    if (hwnd) SetWindowLongPtrA(hwnd, GWL_STYLE, static_cast<LONG_PTR>(style | kept));
}

void UTextView::ClearText()
{
    text->Assign("");
    if (hwnd) SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text->CStr()));
}

void UTextView::SetMultiline(bool on)
{
    multiline = on;
    if (on) SetStyle(GetStyle() | ES_MULTILINE | ES_WANTRETURN);
}

// The limit bounds typing in the window and the buffer in GetText. Text already present is not
// cut, so with 150 characters in the window and a limit of 100, GetText returns the first 100.
void UTextView::SetLimit(int32_t characters)
{
    limit = characters;
    if (hwnd) SendMessageA(hwnd, EM_LIMITTEXT, static_cast<WPARAM>(characters), 0);
}

bool UTextView::HasListener() { return listener != nullptr; }
void UTextView::SetNotifyOnKey(bool on) { notifyOnKey = on; }
bool UTextView::GetNotifyOnKey() { return notifyOnKey; }

int32_t UTextView::OnKeyRelease(UINT, WPARAM, LPARAM)
{
    GetText();
    // The last value is 0 here but a string in OnReturn; the other arguments are the same, so it
    // alone tells the two messages apart.
    if (listener) listener->HandleMessage(GetId(), 0, 0, 0);
    return 0;
}

LRESULT TextViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* view = static_cast<UTextView*>(reinterpret_cast<UControl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)));
    if (msg == WM_KEYUP && view) {
        switch (static_cast<int>(wParam)) {
        case VK_TAB:
            if (!view->GetParentDialog()) {
                HWND parent = GetParent(hwnd);
                HWND next = GetNextDlgTabItem(parent, hwnd, FALSE);
                // GetNextDlgTabItem returns the edit itself when there is no other tab stop.
                if (next && next != hwnd) SetFocus(next);
            }
            break;   // the edit sees Tab too
        case VK_RETURN:
            view->OnReturn(msg, wParam, lParam);
            return 0;
        case VK_ESCAPE:
            view->OnEscape();
            return 0;
        default:
            // The character went in with the key press, so on release GetText already sees it. A
            // reported release does not reach the edit.
            if (view->IsEnabled() && view->HasListener() && view->GetNotifyOnKey()) {
                view->OnKeyRelease(msg, wParam, lParam);
                return 0;
            }
            break;
        }
    }
    return PassOn(hwnd, msg, wParam, lParam);
}
