// The "ToolbarWindow32" class (a row of picture buttons that send WM_COMMAND) and the
// "ReBarWindow32" class (a strip that holds its bands' child windows).
#include "platform/Controls.h"

#include "platform/ControlsInternal.h"

#include <vector>

namespace platform::controls {
namespace {

// Separators have this fixed width in pixels, whatever the button width is.
constexpr int kSeparatorWidth = 8;

struct ToolbarState {
    // Copies of the caller's entries in display order. The position in this vector is the index
    // used by pressed and by the hit test.
    std::vector<TBBUTTON> buttons;
    // Owned by the toolbar and deleted in WM_NCDESTROY. One strip of pictures side by side, each
    // pictureWidth wide.
    HBITMAP pictures = nullptr;
    int buttonWidth = 24, buttonHeight = 22, pictureWidth = 16, pictureHeight = 15;
    int pressed = -1;  // index of the button held down
};

// Allocated once and never freed, so toolbars destroyed during program exit still find their
// state.
StateTable<ToolbarState>& toolbars() {
    static auto* table = new StateTable<ToolbarState>;
    return *table;
}

// Adds up the widths of all entries before the index, which must be valid. With 24 pixel buttons,
// the button after one button and one separator starts at 24 + 8 = 32 and ends at 56.
RECT buttonRect(const ToolbarState& s, size_t index) {
    int x = 0;
    for (size_t i = 0; i < index; ++i) x += (s.buttons[i].fsStyle & BTNS_SEP) ? kSeparatorWidth : s.buttonWidth;
    int w = (s.buttons[index].fsStyle & BTNS_SEP) ? kSeparatorWidth : s.buttonWidth;
    return RECT{x, 0, x + w, s.buttonHeight};
}

// Uses the same rectangles as the painting, so what is seen is what is hit. Separators and the
// space after the last button give -1.
int buttonAt(const ToolbarState& s, int x, int y) {
    for (size_t i = 0; i < s.buttons.size(); ++i) {
        RECT r = buttonRect(s, i);
        if (!(s.buttons[i].fsStyle & BTNS_SEP) && x >= r.left && x < r.right && y >= r.top && y < r.bottom) return int(i);
    }
    return -1;
}

// Separators are skipped because their idCommand does not stand for a command. If two buttons
// share a command, the first one is found.
int buttonIndex(const ToolbarState& s, int command) {
    for (size_t i = 0; i < s.buttons.size(); ++i)
        if (s.buttons[i].idCommand == command && !(s.buttons[i].fsStyle & BTNS_SEP)) return int(i);
    return -1;
}

void paintToolbar(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    auto s = toolbars().get(hwnd);
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(hdc, &rc, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1)));
    // Stays null without a picture strip; the drawing and the clean-up below both test it.
    HDC source = s->pictures ? CreateCompatibleDC(hdc) : nullptr;
    HGDIOBJ old = source ? SelectObject(source, s->pictures) : nullptr;
    for (size_t i = 0; i < s->buttons.size(); ++i) {
        const TBBUTTON& b = s->buttons[i];
        if (b.fsStyle & BTNS_SEP) continue;
        RECT r = buttonRect(*s, i);
        // The held button is marked by a frame alone; its picture does not move.
        if (int(i) == s->pressed) {
            HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
            FrameRect(hdc, &r, frame);
            DeleteObject(frame);
        }
        if (source && b.iBitmap >= 0) {
            // Centres the picture in the button: with the default sizes the offsets are (24 - 16)
            // / 2 = 4 and (22 - 15) / 2 = 3, rounded down.
            int x = r.left + (s->buttonWidth - s->pictureWidth) / 2, y = r.top + (s->buttonHeight - s->pictureHeight) / 2;
            // iBitmap counts pictures, not pixels: number 3 with 16 pixel pictures is copied from
            // x 48 of the strip.
            BitBlt(hdc, x, y, s->pictureWidth, s->pictureHeight, source, b.iBitmap * s->pictureWidth, 0, SRCCOPY);
            if (!(b.fsState & TBSTATE_ENABLED)) {  // greyed: a veil of the face colour over the picture
                // A constant alpha of 160 out of 255 leaves about 37 percent of the picture
                // visible under the face colour.
                BLENDFUNCTION veil{AC_SRC_OVER, 0, 160, 0};
                HDC face = CreateCompatibleDC(hdc);
                HBITMAP plain = CreateCompatibleBitmap(hdc, s->pictureWidth, s->pictureHeight);
                HGDIOBJ o = SelectObject(face, plain);
                RECT all{0, 0, s->pictureWidth, s->pictureHeight};
                FillRect(face, &all, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1)));
                AlphaBlend(hdc, x, y, s->pictureWidth, s->pictureHeight, face, 0, 0, s->pictureWidth, s->pictureHeight, veil);
                // A bitmap cannot be deleted while it is selected into a DC, so the old one goes
                // back first.
                SelectObject(face, o);
                DeleteObject(plain);
                DeleteDC(face);
            }
        }
    }
    if (source) {
        // Takes the strip out of the temporary DC. The toolbar keeps the bitmap for the next
        // paint, and it can be selected into only one DC at a time.
        SelectObject(source, old);
        DeleteDC(source);
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK ToolbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCDESTROY: {
        auto s = toolbars().get(hwnd);
        // The state holds the only handle kept here, so the bitmap must be deleted before the
        // state is dropped.
        if (s->pictures) DeleteObject(s->pictures);
        toolbars().drop(hwnd);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    case WM_PAINT: paintToolbar(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case TB_BUTTONSTRUCTSIZE: return 0;
    case TB_ADDBUTTONSA: {
        auto* buttons = reinterpret_cast<const TBBUTTON*>(lParam);
        if (!buttons) return FALSE;
        auto s = toolbars().get(hwnd);
        // wParam is the sender's count; one message adds at most 1024 entries.
        for (WPARAM i = 0; i < wParam && i < 1024; ++i) s->buttons.push_back(buttons[i]);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TB_BUTTONCOUNT: return LRESULT(toolbars().get(hwnd)->buttons.size());
    case TB_ENABLEBUTTON:
    case TB_ISBUTTONENABLED: {
        auto s = toolbars().get(hwnd);
        // wParam is a command id, not a position, and an unknown id returns FALSE.
        int i = buttonIndex(*s, int(wParam));
        if (i < 0) return FALSE;
        if (msg == TB_ISBUTTONENABLED) return (s->buttons[size_t(i)].fsState & TBSTATE_ENABLED) ? TRUE : FALSE;
        BYTE& state = s->buttons[size_t(i)].fsState;
        // Only the enabled bit changes; the other state bits are kept.
        state = LOWORD(DWORD_PTR(lParam)) ? BYTE(state | TBSTATE_ENABLED) : BYTE(state & ~TBSTATE_ENABLED);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TB_SETBUTTONSIZE: {
        auto s = toolbars().get(hwnd);
        // A size of zero is raised to 1, so a button rectangle is never empty.
        s->buttonWidth = std::max(1, int(LOWORD(DWORD_PTR(lParam))));
        s->buttonHeight = std::max(1, int(HIWORD(DWORD_PTR(lParam))));
        return TRUE;
    }
    case TB_AUTOSIZE: return 0;
    case WM_LBUTTONDOWN: {
        auto s = toolbars().get(hwnd);
        int i = buttonAt(*s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if (i >= 0 && (s->buttons[size_t(i)].fsState & TBSTATE_ENABLED)) {
            s->pressed = i;
            // With the capture the release arrives here even if the mouse has left the toolbar;
            // otherwise the button would stay pressed.
            SetCapture(hwnd);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        auto s = toolbars().get(hwnd);
        // The press is copied and cleared, and the capture released, before the command is sent.
        // The parent may run long work or open a dialog in its handler, and the toolbar must be
        // back at rest by then.
        int pressed = s->pressed;
        s->pressed = -1;
        if (GetCapture() == hwnd) ReleaseCapture();
        InvalidateRect(hwnd, nullptr, FALSE);
        // The command is sent only if the release falls on the button that took the press, so
        // dragging off it cancels the click.
        if (pressed >= 0 && buttonAt(*s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)) == pressed)
            if (HWND parent = GetParent(hwnd))
                SendMessageA(parent, WM_COMMAND, MAKEWPARAM(WORD(s->buttons[size_t(pressed)].idCommand), 0),
                             reinterpret_cast<LPARAM>(hwnd));
        return 0;
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// ---- Rebar ---------------------------------------------------------------------------------------

struct Band {
    // Not owned: the band only places this window. May be null for a band without a child.
    HWND child = nullptr;
    UINT id = 0;
    UINT minWidth = 0, minHeight = 0, width = 0;
};

struct RebarState {
    std::vector<Band> bands;
};

StateTable<RebarState>& rebars() {
    static auto* table = new StateTable<RebarState>;
    return *table;
}

// Pixels kept free at the left edge; each child starts to the right of them.
constexpr int kGripper = 10;

// Stacks the bands from top to bottom, one per row. In a client area 300 wide, two bands with
// heights 22 and 24 and a smaller minimum width get x 10, width 290, and y 0 and 24.
void layoutBands(HWND hwnd) {
    auto s = rebars().get(hwnd);
    RECT rc;
    GetClientRect(hwnd, &rc);
    int y = 0;
    for (const Band& b : s->bands) {
        // A band whose child is missing or already destroyed takes up no row.
        if (!IsWindow(b.child)) continue;
        int height = int(b.minHeight);
        // Without a minimum height the child keeps the height it has now.
        if (height <= 0) {
            RECT c;
            GetWindowRect(b.child, &c);
            height = c.bottom - c.top;
        }
        // The minimum width wins over the space available, so a child may reach past the right
        // edge.
        int width = std::max<int>(int(b.minWidth), int(rc.right) - kGripper);
        SetWindowPos(b.child, nullptr, kGripper, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        y += height + 2;
    }
}

LRESULT CALLBACK RebarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCDESTROY: rebars().drop(hwnd); return DefWindowProcA(hwnd, msg, wParam, lParam);
    case RB_INSERTBANDA: {
        auto* info = reinterpret_cast<const REBARBANDINFOA*>(lParam);
        if (!info) return FALSE;
        Band b;
        // A field of the caller's structure is valid only if its mask bit is set; the others keep
        // the band's zero defaults.
        if (info->fMask & RBBIM_CHILD) b.child = info->hwndChild;
        if (info->fMask & RBBIM_ID) b.id = info->wID;
        if (info->fMask & RBBIM_CHILDSIZE) {
            b.minWidth = info->cxMinChild;
            b.minHeight = info->cyMinChild;
        }
        if (info->fMask & RBBIM_SIZE) b.width = info->cx;
        // The child must belong to the rebar: layoutBands places it in the rebar's client
        // coordinates, and its notifications come to this procedure to be passed on.
        if (b.child && GetParent(b.child) != hwnd) SetParent(b.child, hwnd);
        auto s = rebars().get(hwnd);
        int at = int(wParam);  // -1 (as unsigned: beyond the end) appends
        // Both -1 and a position past the end append: with 2 bands, 7 becomes 2.
        if (at < 0 || size_t(at) > s->bands.size()) at = int(s->bands.size());
        s->bands.insert(s->bands.begin() + at, b);
        layoutBands(hwnd);
        return TRUE;
    }
    case RB_GETBANDCOUNT: return LRESULT(rebars().get(hwnd)->bands.size());
    case WM_SIZE: layoutBands(hwnd); return 0;
    // The bands' notifications go on to the rebar's parent.
    case WM_COMMAND:
    case WM_NOTIFY:
        // The parameters are passed on unchanged, so lParam still names the control that sent the
        // message, and the parent's answer goes back to it.
        if (HWND parent = GetParent(hwnd)) return SendMessageA(parent, msg, wParam, lParam);
        return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

void registerToolbarClasses() {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = ToolbarProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "ToolbarWindow32";
    RegisterClassA(&wc);
    // The same structure is reused, so the rebar class takes over the toolbar's style and cursor.
    wc.lpfnWndProc = RebarProc;
    // RebarProc leaves erasing to the default procedure, which fills with this brush. The toolbar
    // class needs none because it paints its own background.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1));
    wc.lpszClassName = "ReBarWindow32";
    RegisterClassA(&wc);
}

}  // namespace platform::controls

// Creates the window first, since the state is kept by window handle, then writes sizes and
// pictures straight into that state. The two unnamed parameters have no effect.
HWND CreateToolbarEx(HWND parent, DWORD style, UINT id, int, HINSTANCE instance, UINT_PTR bitmapId, LPCTBBUTTON buttons,
                     int buttonCount, int dxButton, int dyButton, int dxBitmap, int dyBitmap, UINT) {
    // Four pixels taller than the buttons: 22 gives 26.
    int height = std::max(dyButton, 1) + 4;
    HWND toolbar = CreateWindowExA(0, "ToolbarWindow32", "", style | WS_CHILD, 0, 0, 100, height, parent,
                                   reinterpret_cast<HMENU>(uintptr_t(id)), instance, nullptr);
    if (!toolbar) return nullptr;
    auto s = platform::controls::toolbars().get(toolbar);
    s->buttonWidth = std::max(dxButton, 1);
    s->buttonHeight = std::max(dyButton, 1);
    s->pictureWidth = std::max(dxBitmap, 1);
    s->pictureHeight = std::max(dyBitmap, 1);
    // The toolbar owns the loaded strip from here on. With a zero id there is none and the buttons
    // are drawn without pictures.
    if (bitmapId) s->pictures = LoadBitmapA(instance, MAKEINTRESOURCEA(WORD(bitmapId)));
    // The handler copies the entries, so the caller's array is not needed after the call.
    if (buttons && buttonCount > 0)
        SendMessageA(toolbar, TB_ADDBUTTONSA, WPARAM(buttonCount), reinterpret_cast<LPARAM>(buttons));
    return toolbar;
}
