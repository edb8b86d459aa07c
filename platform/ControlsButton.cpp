// The "Button" class: push buttons, check boxes, radio buttons, group boxes and owner-drawn
// buttons, whose every paint asks the parent to draw through WM_DRAWITEM.
#include "platform/Controls.h"

#include "platform/ControlsInternal.h"

#include <string>

namespace platform::controls {
namespace {

// Runs the "Button" class from one window procedure: input and messages change a per-window state,
// and a later WM_PAINT draws it. Mouse and space key go through setPushed, and a completed press
// ends in click, which steps the check mark by messages to the window itself and then sends
// BN_CLICKED. State changes just invalidate the window; paint then picks WM_DRAWITEM for
// owner-drawn buttons and paintFace for the rest. The state is made at its first lookup and
// dropped at WM_NCDESTROY, so lookups don't return null.
struct ButtonState {
    WPARAM check = BST_UNCHECKED;
    bool pushed = false;    // the mouse went down on it and is held
    bool tracking = false;  // captured between button down and up
    HFONT font = nullptr;
};

// The table is allocated once and not freed, so it is still there for windows destroyed during
// program exit.
StateTable<ButtonState>& buttons() {
    static auto* table = new StateTable<ButtonState>;
    return *table;
}

// The type is one number in the low style bits, not a set of flags, so callers compare it with ==.
DWORD buttonType(HWND hwnd) { return DWORD(GetWindowLongA(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

bool isCheckType(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
           type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

std::string windowText(HWND hwnd) {
    // The extra byte takes the terminating null: for "OK" n is 2, the buffer has 3 bytes, and the
    // resize trims it back to 2.
    int n = GetWindowTextLengthA(hwnd);
    std::string text(size_t(n) + 1, '\0');
    GetWindowTextA(hwnd, text.data(), n + 1);
    text.resize(size_t(n));
    return text;
}

void paintFace(HWND hwnd, HDC hdc, const ButtonState& s, DWORD type) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    bool enabled = IsWindowEnabled(hwnd);
    ControlColors colors = askParentColors(hwnd, WM_CTLCOLORBTN, hdc);
    // A system colour index plus one, cast to HBRUSH, is the Win32 form of a system colour brush.
    // Neither it nor the parent's brush is created here, so face is not deleted below.
    HBRUSH face = colors.brush ? colors.brush : reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1));
    FillRect(hdc, &rc, face);
    if (s.font) SelectObject(hdc, s.font);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, enabled ? colors.text : GetSysColor(COLOR_GRAYTEXT));
    std::string text = windowText(hwnd);
    HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
    if (type == BS_GROUPBOX) {
        // The frame starts 6 pixels down so that its top edge runs at the height of the caption,
        // which has the strip from 0 to 14.
        RECT box{rc.left, rc.top + 6, rc.right, rc.bottom};
        FrameRect(hdc, &box, frame);
        RECT label{rc.left + 8, rc.top, rc.right - 8, rc.top + 14};
        DrawTextA(hdc, text.data(), int(text.size()), &label, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    } else if (isCheckType(type)) {
        int size = 13;
        // Centres the 13 pixel box: in a client area 21 high, top is (21 - 13) / 2 = 4 and the box
        // ends at 17.
        int top = rc.top + (rc.bottom - rc.top - size) / 2;
        RECT box{rc.left, top, rc.left + size, top + size};
        HBRUSH white = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
        FillRect(hdc, &box, white);
        DeleteObject(white);
        FrameRect(hdc, &box, frame);
        if (s.check != BST_UNCHECKED) {
            RECT mark{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3};
            // The indeterminate state uses the same mark as the checked one and differs just by
            // its grey ink.
            HBRUSH ink = CreateSolidBrush(s.check == BST_CHECKED ? colors.text : GetSysColor(COLOR_GRAYTEXT));
            FillRect(hdc, &mark, ink);
            DeleteObject(ink);
        }
        RECT label{box.right + 4, rc.top, rc.right, rc.bottom};
        DrawTextA(hdc, text.data(), int(text.size()), &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    } else {
        FrameRect(hdc, &rc, frame);
        RECT label = rc;
        if (s.pushed) label = RECT{label.left + 1, label.top + 1, label.right + 1, label.bottom + 1};
        DrawTextA(hdc, text.data(), int(text.size()), &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    DeleteObject(frame);
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    auto s = buttons().get(hwnd);
    DWORD type = buttonType(hwnd);
    // The parent draws during SendMessageA, so both the structure on the stack and the device
    // context stay valid until it returns. EndPaint must come after that.
    if (type == BS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = UINT(GetDlgCtrlID(hwnd));
        dis.itemAction = ODA_DRAWENTIRE;
        if (s->pushed) dis.itemState |= ODS_SELECTED;
        if (!IsWindowEnabled(hwnd)) dis.itemState |= ODS_DISABLED;
        if (GetFocus() == hwnd) dis.itemState |= ODS_FOCUS;
        if (s->check == BST_CHECKED) dis.itemState |= ODS_CHECKED;
        dis.hwndItem = hwnd;
        dis.hDC = hdc;
        GetClientRect(hwnd, &dis.rcItem);
        if (HWND parent = GetParent(hwnd))
            SendMessageA(parent, WM_DRAWITEM, WPARAM(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
    } else {
        paintFace(hwnd, hdc, *s, type);
    }
    EndPaint(hwnd, &ps);
}

// Radio buttons of one group: the siblings from the previous WS_GROUP item to the next.
void uncheckGroupSiblings(HWND hwnd) {
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    HWND first = hwnd;
    // Goes back to the start of the group. With siblings A (WS_GROUP), B, C, D (WS_GROUP) and C
    // clicked, first ends at A; the loop below clears A and B and stops at D.
    while (!(GetWindowLongA(first, GWL_STYLE) & WS_GROUP)) {
        HWND prev = GetWindow(first, GW_HWNDPREV);
        if (!prev) break;
        first = prev;
    }
    for (HWND h = first; h; h = GetWindow(h, GW_HWNDNEXT)) {
        // The first window normally carries WS_GROUP itself, so it must not end the walk.
        if (h != first && (GetWindowLongA(h, GWL_STYLE) & WS_GROUP)) break;
        if (h != hwnd && buttonType(h) == BS_AUTORADIOBUTTON) SendMessageA(h, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// The check changes before BN_CLICKED goes out, so a parent that asks for BM_GETCHECK in its
// handler reads the new value. Types without "AUTO" keep their check, and the parent sets it.
void click(HWND hwnd) {
    DWORD type = buttonType(hwnd);
    if (type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE) {
        // Goes through messages, not the table, so a procedure that subclasses the button sees the
        // change.
        WPARAM now = SendMessageA(hwnd, BM_GETCHECK, 0, 0);
        WPARAM next = now == BST_UNCHECKED ? BST_CHECKED
                      : (now == BST_CHECKED && type == BS_AUTO3STATE) ? BST_INDETERMINATE
                                                                      : BST_UNCHECKED;
        SendMessageA(hwnd, BM_SETCHECK, next, 0);
    } else if (type == BS_AUTORADIOBUTTON) {
        SendMessageA(hwnd, BM_SETCHECK, BST_CHECKED, 0);
        uncheckGroupSiblings(hwnd);
    }
    notifyParent(hwnd, BN_CLICKED);
}

// Returns early when nothing changes, since mouse moves and a repeating space key call this again
// and again.
void setPushed(HWND hwnd, bool on) {
    auto s = buttons().get(hwnd);
    if (s->pushed == on) return;
    s->pushed = on;
    InvalidateRect(hwnd, nullptr, FALSE);
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCDESTROY:
        buttons().drop(hwnd);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_PAINT: paint(hwnd); return 0;
    case WM_ERASEBKGND: return 1;  // the paint fills the whole face
    case BM_GETCHECK: return isCheckType(buttonType(hwnd)) || buttonType(hwnd) == BS_OWNERDRAW
                                 ? LRESULT(buttons().get(hwnd)->check)
                                 : 0;
    case BM_SETCHECK: {
        auto s = buttons().get(hwnd);
        // Other non-zero values count as checked: a wParam of 5 stores BST_CHECKED.
        WPARAM value = wParam == BST_INDETERMINATE ? BST_INDETERMINATE : (wParam ? BST_CHECKED : BST_UNCHECKED);
        if (s->check != value) {
            s->check = value;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    }
    case BM_GETSTATE: {
        auto s = buttons().get(hwnd);
        // The check value fills the low two bits and the flags lie above: checked, pushed and
        // focused gives 1 | 4 | 8 = 13.
        return LRESULT(s->check | (s->pushed ? BST_PUSHED : 0) | (GetFocus() == hwnd ? BST_FOCUS : 0));
    }
    case BM_SETSTATE: setPushed(hwnd, wParam != 0); return 0;
    case BM_SETSTYLE: {
        LONG style = GetWindowLongA(hwnd, GWL_STYLE);
        // Replaces the low 16 bits, which belong to the button, and keeps the window's general
        // style bits such as WS_VISIBLE.
        SetWindowLongA(hwnd, GWL_STYLE, LONG((DWORD(style) & ~0xFFFFu) | (DWORD(wParam) & 0xFFFFu)));
        if (lParam) InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    case BM_CLICK: click(hwnd); return 0;
    case WM_LBUTTONDOWN:
    // The second press of a fast pair arrives as a double click and must act as a press, or quick
    // clicking would lose every other click.
    case WM_LBUTTONDBLCLK: {
        SetFocus(hwnd);
        // Capture keeps the moves and the release coming here while the pointer is outside the
        // button.
        SetCapture(hwnd);
        buttons().get(hwnd)->tracking = true;
        setPushed(hwnd, true);
        return 0;
    }
    case WM_MOUSEMOVE: {
        auto s = buttons().get(hwnd);
        // Without a mouse press that began here, moves must not disturb a button held down by the
        // space key.
        if (!s->tracking) return 0;
        RECT rc;
        GetClientRect(hwnd, &rc);
        int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        setPushed(hwnd, x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom);
        return 0;
    }
    case WM_LBUTTONUP: {
        auto s = buttons().get(hwnd);
        if (!s->tracking) return 0;
        // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise look like a
        // cancelled press.
        s->tracking = false;
        // The last move left pushed telling whether the pointer was inside; it must be read before
        // setPushed clears it.
        bool inside = s->pushed;
        setPushed(hwnd, false);
        if (GetCapture() == hwnd) ReleaseCapture();
        // Comes last because the parent's handler may destroy the window.
        if (inside) click(hwnd);
        return 0;
    }
    case WM_CAPTURECHANGED: {
        auto s = buttons().get(hwnd);
        // Another window took the capture: the press ends without a click.
        if (s->tracking && reinterpret_cast<HWND>(lParam) != hwnd) {
            s->tracking = false;
            setPushed(hwnd, false);
        }
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) setPushed(hwnd, true);
        return 0;
    case WM_KEYUP:
        // A space pressed while another window had the focus left no pushed state here, so its
        // release doesn't click.
        if (wParam == VK_SPACE && buttons().get(hwnd)->pushed) {
            setPushed(hwnd, false);
            click(hwnd);
        }
        return 0;
    case WM_GETDLGCODE: {
        DWORD type = buttonType(hwnd);
        if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (type == BS_GROUPBOX) return DLGC_STATIC;
        return DLGC_BUTTON;
    }
    case WM_SETFONT:
        buttons().get(hwnd)->font = reinterpret_cast<HFONT>(wParam);
        if (lParam) InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(buttons().get(hwnd)->font);
    case WM_SETTEXT: {
        // The default procedure stores the text that windowText reads at the next paint.
        LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return r;
    }
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

void registerButtonClass() {
    WNDCLASSA wc{};
    // A resize must redraw the whole face, since frame and centred caption depend on its size;
    // CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive.
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
    wc.lpfnWndProc = ButtonProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "Button";
    RegisterClassA(&wc);
}

}  // namespace platform::controls
