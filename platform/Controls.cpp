// The system classes' registration on first use, the colours controls ask their parents
// for, system colours and the child-window hit test.
#include "platform/Controls.h"

#include "platform/ControlsInternal.h"
#include "platform/GdiQt.h"

#include <cctype>
#include <string>

namespace platform::detail {

// Called by CreateWindowExA and GetClassInfoA for a class nobody registered yet.
void loadSystemClass(const char* className) {
    if (!className) return;
    std::string n = className;
    // Class names match without regard to case, so "EDIT" and "Edit" both reach the edit branch.
    // The cast matters because std::tolower is undefined for negative char values. A name that
    // matches no branch registers nothing.
    for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (n == "button")
        controls::registerButtonClass();
    else if (n == "edit")
        controls::registerEditClass();
    else if (n == "static")
        controls::registerStaticClass();
    else if (n == "tooltips_class32")
        controls::registerTooltipClass();
    else if (n == "toolbarwindow32" || n == "rebarwindow32")
        controls::registerToolbarClasses();
}

}  // namespace platform::detail

namespace platform::controls {

// Packs the control id into the low word and the code into the high word: id 5 with EN_CHANGE
// (0x0300) gives 0x03000005. SendMessageA returns only after the parent has handled the message,
// so the parent's handler runs in the middle of the caller's work.
void notifyParent(HWND hwnd, WORD code) {
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(hwnd)), code), reinterpret_cast<LPARAM>(hwnd));
}

ControlColors askParentColors(HWND hwnd, UINT msg, HDC hdc) {
    ControlColors colors;
    bool edit = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
    colors.text = GetSysColor(COLOR_WINDOWTEXT);
    colors.background = GetSysColor(edit ? COLOR_WINDOW : COLOR_BTNFACE);
    // The colours travel through a device context, so a caller without one gets a temporary memory
    // DC.
    HDC dc = hdc ? hdc : CreateCompatibleDC(nullptr);
    if (!dc) return colors;
    // Preset the defaults, so a parent that leaves the DC alone yields them again when the colours
    // are read back below. A DC passed in by the caller keeps whatever colours result.
    SetTextColor(dc, colors.text);
    SetBkColor(dc, colors.background);
    HWND parent = GetParent(hwnd);
    LRESULT r = parent ? SendMessageA(parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd))
                       : DefWindowProcA(hwnd, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd));
    colors.text = GetTextColor(dc);
    colors.background = GetBkColor(dc);
    colors.brush = reinterpret_cast<HBRUSH>(r);
    // The brush colour is filled in only when ColorOfBrush can give one; test hasBrushColor before
    // using brushColor.
    if (auto c = ColorOfBrush(colors.brush)) {
        colors.hasBrushColor = true;
        colors.brushColor = *c;
    }
    // Delete only the DC created here; one passed in still belongs to the caller.
    if (!hdc) DeleteDC(dc);
    return colors;
}

}  // namespace platform::controls

void InitCommonControls() {}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    // Only the structure size is checked; dwICC is not read.
    return init && init->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}

// A light scheme, as a fresh desktop shows it.
DWORD GetSysColor(int index) {
    switch (index) {
    case COLOR_SCROLLBAR: return RGB(200, 200, 200);
    case COLOR_BACKGROUND: return RGB(0, 0, 0);
    case COLOR_MENU: return RGB(240, 240, 240);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    // An unlisted index gives 0, which is also black, so callers cannot tell the two apart.
    default: return 0;
    }
}

HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
    RECT client;
    if (!GetClientRect(parent, &client)) return nullptr;
    // Right and bottom edges are exclusive: in a client area 100 wide, x = 99 is inside and x =
    // 100 is not.
    if (point.x < client.left || point.y < client.top || point.x >= client.right || point.y >= client.bottom)
        return nullptr;
    // GW_CHILD starts at the top of the Z order, so where siblings overlap the uppermost one that
    // passes the filters wins.
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        DWORD style = DWORD(GetWindowLongA(child, GWL_STYLE));
        DWORD ex = DWORD(GetWindowLongA(child, GWL_EXSTYLE));
        if ((flags & CWP_SKIPINVISIBLE) && !(style & WS_VISIBLE)) continue;
        if ((flags & CWP_SKIPDISABLED) && (style & WS_DISABLED)) continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (ex & WS_EX_TRANSPARENT)) continue;
        RECT r;
        GetWindowRect(child, &r);
        POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        // GetWindowRect gives screen coordinates, while the point is in the parent's client
        // coordinates.
        MapWindowPoints(nullptr, parent, corners, 2);
        if (point.x >= corners[0].x && point.x < corners[1].x && point.y >= corners[0].y && point.y < corners[1].y)
            return child;
    }
    return parent;
}

// CWP_ALL is 0, so hidden, disabled and transparent children count as hits too.
HWND ChildWindowFromPoint(HWND parent, POINT point) { return ChildWindowFromPointEx(parent, point, CWP_ALL); }
