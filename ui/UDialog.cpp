/*
 * Ties dialog windows made from resource templates to UDialog objects and turns their messages
 * into calls of virtual handlers. Whoever runs a dialog names it with SetCurrentDialog first,
 * because the window has no object of its own until WM_INITDIALOG stores the pointer in its user
 * data. From then on DialogWindowProc looks the object up by window. The base handlers pass mouse
 * and draw messages on to the child controls, and let a press on empty ground drag the window.
 * Removed children leave null slots in the arrays, so every walk over them has to test for null.
 */
#include "ui/UDialog.h"

#include "core/CPointerArray.h"
#include "core/CPrefsStore.h"
#include "core/CStringObject.h"
#include "platform/Controls.h"
#include "ui/CSkinBitmap.h"
#include "ui/DialogTitles.h"
#include "ui/UButton.h"
#include "ui/UControl.h"
#include "ui/UControlHelpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The dialog whose window is being created (set by whoever runs it), and the brush that the
// colour messages of dialog items return.
UDialog* g_currentDialog = nullptr;
// Borrowed from the dialog that last received a message. That dialog deletes the brush and clears
// this pointer if it still refers to it.
HBRUSH g_dialogBrush = nullptr;
// The dialogs whose windows are open (user-interface thread only).
std::vector<UDialog*> g_openDialogs;

// DWLP_USER of a dialog window is 1 once WM_INITDIALOG bound it (or found nothing to bind):
// from then on the window is never given the current dialog again.
constexpr LONG_PTR kWindowInitialised = 1;

// Pixel distance from a screen edge at which a dragged dialog jumps to it; the next value is the
// whole window height of a rolled-up dialog, and the third the strip that Show keeps within reach.
constexpr int32_t kSnapDistance = 15;
constexpr int32_t kRolledUpHeight = 24;
constexpr int32_t kReachableMargin = 30;
constexpr int32_t kMinColumnWidth = 10;
constexpr size_t kKeySize = 512;

// Mouse coordinates can be negative, with a captured mouse for instance; LOWORD alone would turn
// -1 into 65535.
int16_t LowWordSigned(LPARAM value) { return static_cast<int16_t>(LOWORD(DWORD_PTR(value))); }
int16_t HighWordSigned(LPARAM value) { return static_cast<int16_t>(HIWORD(DWORD_PTR(value))); }

// Prefix "files" and column 2 give "files.c"; a missing prefix gives ".c". Columns 0 to 25 map to
// the letters a to z, and a key too long for the buffer is cut off.
void ColumnKey(char (&key)[kKeySize], const CStringObject* prefix, int32_t column)
{
    std::snprintf(key, sizeof key, "%s.%c", prefix && prefix->CStr() ? prefix->CStr() : "", char('a' + column));
}

}  // namespace

void UDialog::SetCurrentDialog(UDialog* dialog) { g_currentDialog = dialog; }
UDialog* UDialog::GetCurrentDialog() { return g_currentDialog; }

// Reads the user data as a UDialog without a check, so it may be asked only about windows that
// keep such a pointer, or nothing, there.
UDialog* UDialog::FromWindow(HWND window)
{
    return window ? reinterpret_cast<UDialog*>(GetWindowLongPtrA(window, GWLP_USERDATA)) : nullptr;
}

// Returns the match opened first. Names decide, so two dialogs that keep the constructor's default
// name count as the same; a null name finds nothing.
UDialog* UDialog::FindOpen(const char* name)
{
    for (UDialog* dialog : g_openDialogs)
        if (name && std::strcmp(dialog->GetName(), name) == 0 && dialog->GetHwnd() && IsWindow(dialog->GetHwnd()))
            return dialog;
    return nullptr;
}

int32_t UDialog::TitleText() { return ui::DialogTitleText(GetName()); }

// An override that returns false lets several modal dialogs of the same name be open together.
bool UDialog::IsSingleCopy() { return true; }

// Looks for a child button whose text equals one of four language texts and acts as if it had been
// pressed, so the dialog's own clean-up runs. The outer loop goes over the texts, which makes an
// earlier text win over an earlier child. Without such a button the dialog closes with 0.
void UDialog::OnCancel()
{
    for (const int32_t caption : {188, 26, 0, 12}) {
        const char* wanted = ui::LanguageText(caption);
        for (int32_t i = 0; i < childCount; ++i) {
            auto* button = dynamic_cast<UButton*>(children[i]);
            if (!button || !button->GetText() || std::strcmp(button->GetText(), wanted) != 0)
                continue;
            // A matching button that cannot be pressed also blocks Escape and the close box: the
            // dialog stays open.
            if (button->IsGreyed() || !button->IsEnabled() || !button->GetListener())
                return;
            button->GetListener()->HandleMessage(button->GetId(), 0, 0, 0);
            return;
        }
    }
    Close(0);
}

// No window exists yet; hwnd stays null until Run creates one and WM_INITDIALOG hands it over.
UDialog::UDialog(HINSTANCE instance, HWND parent)
    : instance(instance), parent(parent), backgroundBrush(CreateSolidBrush(kBrushColor))
{
    SetName("xxx");
}

UDialog::~UDialog()
{
    // A window that outlives its object (a modeless dialog never closed) must not reach it.
    if (hwnd && IsWindow(hwnd) && FromWindow(hwnd) == this) SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    if (g_currentDialog == this) g_currentDialog = nullptr;
    // Leaves the list before anything is freed, so FindOpen cannot return a half-destroyed dialog.
    std::erase(g_openDialogs, this);
    ownedChildren.DeleteAll();
    delete backgroundBitmap;
    backgroundBitmap = nullptr;
    if (hwnd && IsWindow(hwnd)) SetLayered(false);
    // The shared pointer is cleared before the brush is deleted, or the next colour message could
    // return a dead handle.
    if (g_dialogBrush == backgroundBrush) g_dialogBrush = nullptr;
    if (backgroundBrush) DeleteObject(backgroundBrush);
}

bool UDialog::HandleMessage(int32_t, BusWord, BusWord, BusWord) { return false; }

// Zero from a default handler means not handled, which in a dialog procedure leaves the message to
// the system's dialog manager.
int32_t UDialog::OnCommand(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnSize(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnPaint(HWND, PAINTSTRUCT*) { return 0; }
int32_t UDialog::OnChar(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnKeyDown(UINT, WPARAM, LPARAM) { return 0; }

// Gives the point in the coordinates HitTest expects. A child without a window, or one placed
// directly in the dialog, needs no conversion.
POINT UDialog::PointForChild(UControl* child, LPARAM lParam)
{
    POINT point{LowWordSigned(lParam), HighWordSigned(lParam)};
    // The child's geometry is kept in its parent window's client coordinates; for the
    // dialog's direct children that is the dialog's own client area.
    HWND childWindow = child->GetHwnd();
    HWND childParent = childWindow && childWindow != hwnd ? GetParent(childWindow) : nullptr;
    if (hwnd && childParent && childParent != hwnd) {
        ClientToScreen(hwnd, &point);
        ScreenToClient(childParent, &point);
    }
    return point;
}

// Goes in the order the children were added, so where two overlap the earlier one gets the click.
UControl* UDialog::ChildAt(LPARAM lParam)
{
    for (int32_t i = 0; i < childCount; ++i) {
        UControl* child = children[i];
        if (!child) continue;
        POINT point = PointForChild(child, lParam);
        if (child->HitTest(point.x, point.y)) return child;
    }
    return nullptr;
}

// A child under the cursor takes the press and no drag begins. Everywhere else the dialog acts as
// its own title bar.
int32_t UDialog::OnLButtonDown(UINT, WPARAM wParam, LPARAM lParam)
{
    if (UControl* child = ChildAt(lParam)) {
        child->OnLButtonDown(wParam, lParam);
        return 0;
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    int32_t left = 0, top = 0;
    GetPosition(&left, &top);
    // The grip is the cursor's offset from the window corner: cursor 500 and left edge 420 give
    // 80, so a move to 530 puts the edge at 450. Screen coordinates are used because client ones
    // shift along with the window.
    grabX = cursor.x - left;
    grabY = cursor.y - top;
    // With the capture, moves and the release still arrive when a fast drag leaves the window.
    SetCapture(hwnd);
    dragging = true;
    dragStarted = true;
    return 1;
}

int32_t UDialog::OnLButtonUp(UINT, WPARAM, LPARAM lParam)
{
    // The release that ends a drag is not passed to the children, as none of them saw the press.
    if (dragging) {
        dragging = false;
        dragStarted = false;
        ReleaseCapture();
        return 1;
    }
    if (childCount == 0) return 0;
    if (UControl* child = ChildAt(lParam)) child->OnLButtonUp();
    return 1;
}

int32_t UDialog::OnLButtonDblClk(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnRButtonDown(UINT, WPARAM, LPARAM) { return 0; }

// Returning 0 without a bitmap lets the system erase the background in its usual way.
int32_t UDialog::OnEraseBackground(UINT, WPARAM wParam, LPARAM)
{
    if (!backgroundBitmap) return 0;
    backgroundBitmap->Draw(reinterpret_cast<HDC>(wParam), 0, 0);
    return 1;
}

int32_t UDialog::SpareHookA() { return 0; }

int32_t UDialog::HasSecondaryChildren()
{
    for (int32_t i = 0; i < secondaryCount; ++i)
        if (secondaryChildren[i]) return 1;
    return 0;
}

int32_t UDialog::OnVScroll(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnHScroll(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnMouseWheel(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnNotifyClick(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnNotifyRightClick(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnListGetDispInfo(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnListBeginLabelEdit(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnListEndLabelEdit(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnListKeyDown(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnTreeGetDispInfo(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnTreeSelChanging(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnTreeSelChanged(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnTreeBeginLabelEdit(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnTreeEndLabelEdit(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnListColumnClick(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnNotifyDoubleClick(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnListItemChanged(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnSetFocus(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnKillFocus(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnGetMinMaxInfo(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::SpareHookB() { return 0; }
int32_t UDialog::OnDeviceChange(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnMoving(UINT, WPARAM, LPARAM) { return 0; }

// A double click on the title bar rolls the window up to its caption or back down. The handler
// runs for the whole non-client area, so clicks below the caption's height are turned away first.
int32_t UDialog::OnNcLButtonDblClk(UINT, WPARAM, LPARAM)
{
    POINT cursor{};
    RECT window{};
    if (GetCursorPos(&cursor) && GetWindowRect(hwnd, &window) &&
        cursor.y > window.top + GetSystemMetrics(SM_CYCAPTION))
        return 0;
    if (rolledUp) {
        rolledUp = false;
        // Only the saved size is used, not the saved position: a dialog moved while rolled up
        // unrolls where it now stands.
        SetWindowPos(hwnd, nullptr, 0, 0, savedRect.right - savedRect.left, savedRect.bottom - savedRect.top,
                     SWP_NOMOVE | SWP_NOZORDER);
    } else {
        rolledUp = true;
        // The size must be read before the window shrinks, as it is the only record of the full
        // height.
        GetWindowRect(hwnd, &savedRect);
        SetWindowPos(hwnd, nullptr, 0, 0, savedRect.right - savedRect.left, kRolledUpHeight,
                     SWP_NOMOVE | SWP_NOZORDER);
    }
    return 0;
}

int32_t UDialog::OnMouseMove(UINT, WPARAM wParam, LPARAM lParam)
{
    if (dragging && dragStarted) {
        POINT cursor{};
        GetCursorPos(&cursor);
        int32_t left = cursor.x - grabX;
        int32_t top = cursor.y - grabY;
        // A negative value means the key is down, so holding the left Shift key drags without
        // snapping.
        if (GetAsyncKeyState(VK_LSHIFT) >= 0) {
            int32_t screenWidth = GetSystemMetrics(SM_CXFULLSCREEN);
            int32_t screenHeight = GetSystemMetrics(SM_CYFULLSCREEN);
            int32_t clientWidth = GetClientWidth();
            int32_t clientHeight = GetClientHeight();
            if (left < kSnapDistance) left = 0;
            if (top < kSnapDistance) top = 0;
            // On a screen 1920 wide, a dialog with a client width of 400 snaps once left passes
            // 1505 and lands at 1520. This test follows the left-edge one, so a dialog wider than
            // the screen ends up aligned to the right.
            if (left > screenWidth - clientWidth - kSnapDistance) left = screenWidth - clientWidth;
            if (top > screenHeight - clientHeight - kSnapDistance) top = screenHeight - clientHeight;
        }
        MoveTo(left, top);
    }
    if (childCount == 0) return 0;
    // Each move tells every child not under the cursor that the mouse has left, again and again,
    // so OnMouseLeave in a control must bear repeated calls.
    for (int32_t i = 0; i < childCount; ++i) {
        UControl* child = children[i];
        if (!child) continue;
        POINT point = PointForChild(child, lParam);
        if (child->HitTest(point.x, point.y))
            child->OnMouseMove(wParam, lParam);
        else
            child->OnMouseLeave();
    }
    return 1;
}

int32_t UDialog::OnDrawItem(UINT, WPARAM, LPARAM lParam)
{
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    if (item) {
        for (int32_t i = 0; i < childCount; ++i) {
            UControl* child = children[i];
            // Controls may share an id (labels carry -1): the item's window names the one to draw.
            if (child && (item->CtlType != ODT_MENU && item->hwndItem ? child->GetHwnd() == item->hwndItem : UINT(child->GetId()) == item->CtlID))
                child->DrawItem(item->hDC);
        }
    }
    // Reports the message as handled as soon as the dialog has children, even if none of them
    // matched.
    return childCount >= 1 ? 1 : 0;
}

int32_t UDialog::OnNotify(UINT, WPARAM, LPARAM) { return 0; }
int32_t UDialog::OnDropFiles(UINT, WPARAM, LPARAM) { return 0; }
void UDialog::OnDestroy() {}

// A modal run returns only when the dialog ends, with the value given to Close, or -1 if one of
// the same name is already open. A modeless run returns at once with 1, or 0 on failure.
// SetCurrentDialog must come first in both cases, since messages sent during creation find their
// object through it.
INT_PTR UDialog::Run(int32_t templateId, bool runModal)
{
    modal = runModal;
    // Needed for more than tidiness: DialogWindowProc refuses to bind a new window to a dialog
    // that still holds another live one.
    hwnd = nullptr;  // a dialog run again gets a new window
    LPCSTR name = MAKEINTRESOURCEA(templateId);
    if (modal && IsSingleCopy()) {
        if (UDialog* open = FindOpen(GetName()); open && open != this) {
            // Opened again from a menu or by a message: the open one comes to the front.
            open->BringToTop();
            SetForegroundWindow(open->GetHwnd());
            return -1;
        }
    }
    if (modal) return DialogBoxParamA(instance, name, parent, &DialogWindowProc, 0);
    HWND created = CreateDialogParamA(instance, name, parent, &DialogWindowProc, 0);
    hwnd = created;
    // Covers a window that WM_INITDIALOG did not bind, as when another dialog was current during
    // the creation.
    if (created) SetWindowLongPtrA(created, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return created ? 1 : 0;
}

void UDialog::Focus()
{
    if (hwnd) SetFocus(hwnd);
}

void UDialog::BringToTop()
{
    if (hwnd) BringWindowToTop(hwnd);
}

// The result reaches the caller of Run only for a modal dialog. Without a window nothing happens,
// so closing before Run does no harm.
void UDialog::Close(INT_PTR result)
{
    if (!hwnd) return;
    if (modal) {
        EndDialog(hwnd, result);
        return;
    }
    // Unbinding comes first: messages caused by the closing find no object any more and none of
    // its handlers run.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    EndDialog(hwnd, 0);
}

// For a modal dialog this is the only place where hwnd is set while it runs. An override has to
// call it before it uses methods that need the window.
void UDialog::OnInitDialog(HWND window) { hwnd = window; }
HINSTANCE UDialog::GetInstance() { return instance; }
int32_t UDialog::OnCustomDraw(UINT, WPARAM, LPARAM) { return 0; }

void UDialog::Invalidate()
{
    if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
}

void UDialog::Update()
{
    if (hwnd) UpdateWindow(hwnd);
}

// Takes ownership of the prefix and deletes it on every path, also when there is no list or no
// store; the three methods after it do the same.
void UDialog::SaveListColumnWidths(HWND list, CStringObject* prefix, int32_t count)
{
    if (list && count > 0 && prefs) {
        char key[kKeySize];
        for (int32_t i = 0; i < count; ++i) {
            ColumnKey(key, prefix, i);
            auto value = int32_t(SendMessageA(list, kListGetColumnWidth, WPARAM(i), 0));
            prefs->SetInt(key, value, 0);
        }
    }
    delete prefix;
}

// The defaults hold plain integers in their pointer slots, and their number decides how many
// columns are set.
void UDialog::LoadListColumnWidths(HWND list, CStringObject* prefix, CPointerArray* defaults)
{
    int32_t count = defaults ? defaults->Count() : 0;
    if (list && count > 0 && prefs) {
        char key[kKeySize];
        for (int32_t i = 0; i < count; ++i) {
            ColumnKey(key, prefix, i);
            auto fallback = int32_t(reinterpret_cast<intptr_t>(defaults->GetAt(i)));
            // The lower limit brings back a column that was saved with width 0, which the user
            // could no longer see to grab.
            int32_t value = std::max(prefs->GetInt(key, fallback), kMinColumnWidth);
            SendMessageA(list, kListSetColumnWidth, WPARAM(i), LPARAM(value));
        }
    }
    delete prefix;
}

// Builds the keys just as the widths do, so order and widths need different prefixes or they
// overwrite each other's values.
void UDialog::LoadListColumnOrder(HWND list, CStringObject* prefix, CPointerArray* defaults)
{
    int32_t count = defaults ? defaults->Count() : 0;
    if (list && count > 0 && prefs) {
        std::vector<int> order(size_t(count), 0);
        char key[kKeySize];
        for (int32_t i = 0; i < count; ++i) {
            ColumnKey(key, prefix, i);
            auto fallback = int32_t(reinterpret_cast<intptr_t>(defaults->GetAt(i)));
            int32_t value = prefs->GetInt(key, fallback);
            // Entry i names the column shown at position i, counted from the left. A negative
            // stored value falls back to the default for that position.
            order[size_t(i)] = value < 0 ? fallback : value;
        }
        // The list takes the order only as a whole, hence the array is filled before the single
        // message.
        SendMessageA(list, kListSetColumnOrderArray, WPARAM(count), reinterpret_cast<LPARAM>(order.data()));
    }
    delete prefix;
}

void UDialog::SaveListColumnOrder(HWND list, CStringObject* prefix, int32_t count)
{
    if (list && count > 0 && prefs) {
        std::vector<int> order(size_t(count), 0);
        // The count must be the list's real number of columns. The array starts as zeros, so a
        // failed message would store zeros.
        SendMessageA(list, kListGetColumnOrderArray, WPARAM(count), reinterpret_cast<LPARAM>(order.data()));
        char key[kKeySize];
        for (int32_t i = 0; i < count; ++i) {
            ColumnKey(key, prefix, i);
            prefs->SetInt(key, order[size_t(i)], 0);
        }
    }
    delete prefix;
}

// Tells what Show and Hide last did, not what the window really does: CenterOnScreen can show the
// window without changing this flag.
bool UDialog::IsShown() { return shown; }
void UDialog::SetForeground() { SetForegroundWindow(hwnd); }
void UDialog::HideDialog() { Hide(); }

// Pulls the window back before it changes visibility, in case it was left beyond the right or
// bottom edge. On a screen 1920 wide a left edge of 2000 becomes 1890, so 30 pixels stay in reach.
// The left and top sides are not limited.
void UDialog::Show(bool show)
{
    if (!hwnd) return;
    RECT window{};
    GetWindowRect(hwnd, &window);
    int32_t left = window.left;
    int32_t top = window.top;
    int32_t maxLeft = GetSystemMetrics(SM_CXSCREEN) - kReachableMargin;
    int32_t maxTop = GetSystemMetrics(SM_CYSCREEN) - kReachableMargin;
    if (left > maxLeft) left = maxLeft;
    if (top > maxTop) top = maxTop;
    if (left != window.left || top != window.top) MoveTo(left, top);
    shown = show;
    ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
}

void UDialog::Hide()
{
    ShowWindow(hwnd, SW_HIDE);
    shown = false;
}

HWND UDialog::GetParentWindow() { return parent; }

void UDialog::TakeFocus()
{
    if (hwnd) SetFocus(hwnd);
}

HWND UDialog::GetHwnd() { return hwnd; }

void UDialog::GetPosition(int32_t* left, int32_t* top)
{
    RECT window{};
    GetWindowRect(hwnd, &window);
    if (left) *left = window.left;
    if (top) *top = window.top;
}

void UDialog::MoveTo(int32_t left, int32_t top)
{
    SetWindowPos(hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// Ignored while rolled up, since a new size would unroll the window while the flag still says
// otherwise. SetClientSize goes through here and is ignored as well.
void UDialog::Resize(int32_t width, int32_t height)
{
    if (rolledUp) return;
    SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

// Measures the frame as window size minus client size and adds it to the request. A window of 416
// x 339 with a client area of 400 x 300 has a frame of 16 x 39, so asking for 500 x 200 makes it
// 516 x 239.
void UDialog::SetClientSize(int32_t width, int32_t height)
{
    RECT window{};
    RECT client{};
    GetWindowRect(hwnd, &window);
    GetClientRect(hwnd, &client);
    int32_t frameWidth = (window.right - window.left) - (client.right - client.left);
    int32_t frameHeight = (window.bottom - window.top) - (client.bottom - client.top);
    Resize(width + frameWidth, height + frameHeight);
}

int32_t UDialog::GetClientWidth()
{
    RECT client{};
    GetClientRect(hwnd, &client);
    return client.right - client.left;
}

int32_t UDialog::GetClientHeight()
{
    RECT client{};
    GetClientRect(hwnd, &client);
    return client.bottom - client.top;
}

int32_t* UDialog::GetLayoutRect() { return layout; }
bool UDialog::GetUserFlag() { return userFlag; }
void UDialog::SetUserFlag(bool value) { userFlag = value; }

void UDialog::GetWindowSize(int32_t* width, int32_t* height)
{
    RECT window{};
    GetWindowRect(hwnd, &window);
    if (width) *width = window.right - window.left;
    if (height) *height = window.bottom - window.top;
}

void UDialog::AddTooltip(HWND tool, const char* text, int32_t maxWidth)
{
    CreateToolTip(tool, instance, text, maxWidth, 0);
}

void* UDialog::SpareHookC() { return nullptr; }

// Also makes the window topmost, and it stays so afterwards. With show false the visibility is
// left as it was.
void UDialog::CenterOnScreen(bool show)
{
    int32_t width = 0, height = 0;
    GetWindowSize(&width, &height);
    int32_t left = GetSystemMetrics(SM_CXSCREEN) / 2 - width / 2;
    int32_t top = GetSystemMetrics(SM_CYSCREEN) / 2 - height / 2;
    SetWindowPos(hwnd, HWND_TOPMOST, left, top, 0, 0, SWP_NOSIZE | (show ? SWP_SHOWWINDOW : 0));
}

void UDialog::ShowIfRequested()
{
    if (showRequested) Show(true);
}

const char* UDialog::GetName() { return name; }
HBRUSH UDialog::GetBackgroundBrush() { return backgroundBrush; }
void UDialog::EnableItem(HWND item, bool enable) { EnableWindow(item, enable ? TRUE : FALSE); }
void UDialog::SetItemCheck(HWND item, bool state) { SendMessageA(item, BM_SETCHECK, state ? 1 : 0, 0); }
// The third state of a three-state box counts as not checked.
bool UDialog::IsItemChecked(HWND item) { return SendMessageA(item, BM_GETCHECK, 0, 0) == LRESULT(BST_CHECKED); }
void UDialog::SetItemText(HWND item, const char* text) { SendMessageA(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)); }

void UDialog::SetLayoutRect(int32_t a, int32_t b, int32_t c, int32_t d)
{
    layout[0] = a;
    layout[1] = b;
    layout[2] = c;
    layout[3] = d;
}

// A null text keeps the present name, and a long one is cut to the buffer. The name is the key for
// FindOpen and for the title text, so it has to be set before Run.
void UDialog::SetName(const char* text)
{
    if (!text) return;
    std::snprintf(name, sizeof name, "%s", text);
}

bool UDialog::AddChild(UControl* child)
{
    if (childCount >= kMaxChildren) return false;
    children[childCount++] = child;
    return childCount < kMaxChildren - 1;
}

// Empties the slot instead of closing the gap, so a loop that is running over the children keeps
// its positions. The count does not fall and the slot is not used again by AddChild.
bool UDialog::RemoveChild(UControl* child)
{
    for (int32_t i = 0; i < childCount; ++i) {
        if (children[i] == child) {
            children[i] = nullptr;
            break;
        }
    }
    return true;
}

// Ownership is taken before the child is listed, so the dialog owns it even if the array is full.
// A child already listed is not added twice, which would send it each message twice.
bool UDialog::AdoptChild(UControl* child)
{
    ownedChildren.Adopt(child);
    return UOwnedChildren::Lists(children, childCount, child) || AddChild(child);
}

// Ownership without a place in the child list: this call alone brings the control no mouse or draw
// messages from the dialog.
void UDialog::TakeOver(UControl* control) { ownedChildren.Adopt(control); }

void UDialog::DeleteChild(UControl* child) { ownedChildren.Delete(child, children, childCount); }

void UDialog::DeleteOwnedChildren() { ownedChildren.DeleteAll(children, childCount); }

// The mouse and draw handlers here do not walk this second list.
bool UDialog::AddSecondaryChild(UControl* child)
{
    if (secondaryCount >= kMaxChildren) return false;
    secondaryChildren[secondaryCount++] = child;
    return secondaryCount < kMaxChildren - 1;
}

bool UDialog::RemoveSecondaryChild(UControl* child)
{
    for (int32_t i = 0; i < secondaryCount; ++i) {
        if (secondaryChildren[i] == child) {
            secondaryChildren[i] = nullptr;
            break;
        }
    }
    return true;
}

// The dialog becomes the owner: the destructor deletes the bitmap. An earlier one is not deleted
// here, so DeleteBackgroundBitmap goes first when it is replaced.
void UDialog::SetBackgroundBitmap(CSkinBitmap* bitmap) { backgroundBitmap = bitmap; }
CSkinBitmap* UDialog::GetBackgroundBitmap() { return backgroundBitmap; }

void UDialog::DeleteBackgroundBitmap()
{
    delete backgroundBitmap;
    backgroundBitmap = nullptr;
}

void UDialog::SetTitle(const char* text) { SetWindowTextA(hwnd, text); }

void UDialog::SetLayered(bool on)
{
    auto exStyle = DWORD(GetWindowLongA(hwnd, GWL_EXSTYLE));
    if (on) {
        SetWindowLongA(hwnd, GWL_EXSTYLE, LONG(exStyle | WS_EX_LAYERED));
        // Windows does not show a layered window until its attributes are set; 255 makes it opaque
        // to begin with.
        SetLayeredWindowAttributes(hwnd, 0, 255, LWA_ALPHA);
    } else {
        SetWindowLongA(hwnd, GWL_EXSTYLE, LONG(exStyle & ~WS_EX_LAYERED));
        // Without the layered style the window has to paint itself again, frame and children
        // included.
        RedrawWindow(hwnd, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    layered = on;
}

// Works only after SetLayered(true) and reports false otherwise, leaving the stored value alone.
// Values are brought into 0 to 255, so 300 counts as 255.
bool UDialog::SetAlpha(int32_t value)
{
    if (!layered) return false;
    alpha = std::clamp(value, 0, 255);
    SetLayeredWindowAttributes(hwnd, 0, BYTE(alpha), LWA_ALPHA);
    return true;
}

// Serves all dialogs. The object is looked up anew for each message and may be missing, before
// binding or after closing, so every case tests it.
INT_PTR DialogWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    UDialog* object = UDialog::FromWindow(hwnd);
    if (!object && GetWindowLongPtrA(hwnd, DWLP_USER) != kWindowInitialised && g_currentDialog) {
        // A window that is still being created belongs to the current dialog, unless that
        // dialog already has a live window of its own.
        HWND own = g_currentDialog->GetHwnd();
        if (!own || own == hwnd || !IsWindow(own)) object = g_currentDialog;
    }
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrA(hwnd, DWLP_USER, kWindowInitialised);
        // An existing binding is kept. Without this step later messages would find no object, as
        // the mark just set shuts out the current-dialog route.
        if (object && !UDialog::FromWindow(hwnd)) SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
    }
    // Done for every message, so that a colour message returns the brush of the dialog it was sent
    // to.
    if (object) g_dialogBrush = object->GetBackgroundBrush();

    switch (msg) {
    case WM_DESTROY:
        if (object) std::erase(g_openDialogs, object);
        // After OnDestroy the object's address is compared but nothing is read through it. Keep it
        // so, because a handler may delete its own dialog.
        if (object) object->OnDestroy();
        if (!object || g_currentDialog == object) g_currentDialog = nullptr;
        if (object) SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        return 0;
    case WM_SIZE:
        return object && object->OnSize(msg, wParam, lParam) ? 1 : 0;
    case WM_SETFOCUS:
        if (object) object->OnSetFocus(msg, wParam, lParam);
        return 0;
    case WM_KILLFOCUS:
        if (object) object->OnKillFocus(msg, wParam, lParam);
        return 0;
    case WM_PAINT: {
        if (!object) return 0;
        PAINTSTRUCT paint{};
        // BeginPaint marks the area as painted; without the pair Windows would send WM_PAINT over
        // and over, even to a dialog that draws nothing.
        BeginPaint(hwnd, &paint);
        int32_t painted = object->OnPaint(hwnd, &paint);
        EndPaint(hwnd, &paint);
        return painted ? 1 : 0;
    }
    case WM_ERASEBKGND:
        return object && object->OnEraseBackground(msg, wParam, lParam) ? 1 : 0;
    case WM_GETMINMAXINFO:
        if (object) object->OnGetMinMaxInfo(msg, wParam, lParam);
        return 0;
    case WM_DRAWITEM:
        return object && object->OnDrawItem(msg, wParam, lParam) ? 1 : 0;
    case WM_NOTIFY: {
        // A nonzero result from OnNotify ends the matter, and the special handlers below are not
        // called.
        if (!object || object->OnNotify(msg, wParam, lParam)) return 0;
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (!header) return 0;
        switch (header->code) {
        case NM_CLICK: object->OnNotifyClick(msg, wParam, lParam); return 0;
        case NM_DBLCLK: object->OnNotifyDoubleClick(msg, wParam, lParam); return 0;
        case NM_RCLICK: object->OnNotifyRightClick(msg, wParam, lParam); return 0;
        case NM_CUSTOMDRAW: return object->OnCustomDraw(msg, wParam, lParam) ? 1 : 0;
        case UDialog::kListItemChanged: object->OnListItemChanged(msg, wParam, lParam); return 0;
        case UDialog::kListBeginLabelEdit: return object->OnListBeginLabelEdit(msg, wParam, lParam) ? 1 : 0;
        case UDialog::kListEndLabelEdit: return object->OnListEndLabelEdit(msg, wParam, lParam) ? 1 : 0;
        case UDialog::kListColumnClick: object->OnListColumnClick(msg, wParam, lParam); return 0;
        case UDialog::kListGetDispInfo: object->OnListGetDispInfo(msg, wParam, lParam); return 0;
        case UDialog::kListKeyDown: return object->OnListKeyDown(msg, wParam, lParam) ? 1 : 0;
        case UDialog::kTreeSelChanging: return object->OnTreeSelChanging(msg, wParam, lParam) ? 1 : 0;
        case UDialog::kTreeSelChanged: object->OnTreeSelChanged(msg, wParam, lParam); return 0;
        case UDialog::kTreeGetDispInfo: object->OnTreeGetDispInfo(msg, wParam, lParam); return 0;
        case UDialog::kTreeBeginLabelEdit: object->OnTreeBeginLabelEdit(msg, wParam, lParam); return 0;
        case UDialog::kTreeEndLabelEdit: return object->OnTreeEndLabelEdit(msg, wParam, lParam) ? 1 : 0;
        default: return 0;
        }
    }
    case WM_NCLBUTTONDBLCLK:
        if (object) object->OnNcLButtonDblClk(msg, wParam, lParam);
        return 0;
    case WM_KEYDOWN:
        if (object) object->OnKeyDown(msg, wParam, lParam);
        return 0;
    case WM_CHAR:
        if (object) object->OnChar(msg, wParam, lParam);
        return 0;
    case WM_INITDIALOG: {
        if (!object) return 1;
        // A dialog that runs again may still be listed; a second entry would make FindOpen see it
        // twice.
        if (std::find(g_openDialogs.begin(), g_openDialogs.end(), object) == g_openDialogs.end())
            g_openDialogs.push_back(object);
        object->OnInitDialog(hwnd);
        // A framed dialog is named in its title bar unless it named itself.
        const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
        // OnInitDialog may already have closed the window, hence the test. WS_CAPTION consists of
        // two style bits, so both are compared; a plain border alone would pass a simple test for
        // nonzero.
        if (IsWindow(hwnd) && (style & WS_CAPTION) == WS_CAPTION && GetWindowTextLengthA(hwnd) == 0)
            if (const int32_t title = object->TitleText(); title > 0)
                SetWindowTextA(hwnd, ui::LanguageText(title));
        // Zero keeps the system from giving the focus to the first control, so a focus set in
        // OnInitDialog stays.
        return 0;
    }
    case WM_COMMAND:
        // Escape and the close box arrive as IDCANCEL; a modal dialog with a close box ends by
        // them (modeless ones end their own way).
        if (object && !object->OnCommand(msg, wParam, lParam) && object->IsModal() && LOWORD(wParam) == IDCANCEL &&
            HIWORD(wParam) == 0 &&
            (GetWindowLongA(hwnd, GWL_STYLE) & WS_SYSMENU) && !GetDlgItem(hwnd, IDCANCEL))
            object->OnCancel();
        return 0;
    case WM_HSCROLL:
        if (object) object->OnHScroll(msg, wParam, lParam);
        return 0;
    case WM_VSCROLL:
        if (object) object->OnVScroll(msg, wParam, lParam);
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
        auto hdc = reinterpret_cast<HDC>(wParam);
        SetTextColor(hdc, 0xF0F0F0);
        SetBkColor(hdc, 0x444444);
        // For colour messages the return value is the brush itself and not a handled flag. It
        // fills the item's background, while the two colours above apply to its text.
        return reinterpret_cast<INT_PTR>(g_dialogBrush);
    }
    case WM_MOUSEMOVE:
        if (object) object->OnMouseMove(msg, wParam, lParam);
        return 0;
    case WM_LBUTTONDOWN:
        if (object) object->OnLButtonDown(msg, wParam, lParam);
        return 0;
    case WM_LBUTTONUP:
        if (object) object->OnLButtonUp(msg, wParam, lParam);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (object) object->OnLButtonDblClk(msg, wParam, lParam);
        return 0;
    case WM_RBUTTONDOWN:
        if (object) object->OnRButtonDown(msg, wParam, lParam);
        return 0;
    case WM_MOUSEWHEEL:
        if (object) object->OnMouseWheel(msg, wParam, lParam);
        return 0;
    case WM_MOVING:
        return object && object->OnMoving(msg, wParam, lParam) ? 1 : 0;
    case WM_DEVICECHANGE:
        return object && object->OnDeviceChange(msg, wParam, lParam) ? 1 : 0;
    case WM_DROPFILES:
        if (object) object->OnDropFiles(msg, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}
