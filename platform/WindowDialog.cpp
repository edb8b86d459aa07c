// Dialogs from our in-memory templates, the dialog manager's default procedure and keyboard
// handling, and the message box.
#include "platform/Window.h"

#include "platform/HostWidget.h"
#include "platform/WindowInternal.h"

#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Group-box and static styles of the template items (the controls half defines the rest).
constexpr DWORD kGroupBox = 0x00000007;
constexpr DWORD kPushButton = 0x00000000;
constexpr DWORD kDefPushButton = 0x00000001;
constexpr DWORD kStaticLeft = 0x00000000;

// 2005: a message with an OK button.
const DLGITEMTEMPLATEA kItems2005[] = {
    {"Button", "Ok", WS_VISIBLE | WS_TABSTOP | kDefPushButton, 0, 103, 138, 36, 14, 1},
    {"STATIC", "", WS_VISIBLE | kStaticLeft, 0, 5, 5, 249, 124, 1610},
};
// 2011: the update dialog's frame, row labels and row values (placed again at run time).
const DLGITEMTEMPLATEA kItems2011[] = {
    {"Button", "", WS_VISIBLE | kGroupBox, 0, 5, 5, 249, 85, 1611},
    {"STATIC", "", WS_VISIBLE | kStaticLeft, 0, 15, 15, 73, 11, 1638},
    {"STATIC", "", WS_VISIBLE | kStaticLeft, 0, 89, 15, 158, 11, 1641},
    {"STATIC", "", WS_VISIBLE | kStaticLeft, 0, 15, 29, 73, 11, 1640},
    {"STATIC", "", WS_VISIBLE | kStaticLeft, 0, 89, 29, 158, 11, 1643},
};

// 2000: the empty template every dialog of the program builds its controls on. It has a caption
// and a close box, so that the window manager frames it, titles it and closes it.
const DLGTEMPLATEA kTemplate2000 = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, WS_EX_TOOLWINDOW, 100, 100, 274,
                                    171, "", "MS Sans Serif", 8, nullptr, 0};
// The fourth-last pair of numbers is replaced at run time: DS_CENTER makes createDialog centre the
// window in the work area, so 300, 120 has no effect. The trailing 2 must match the length of
// kItems2005, because createDialog walks that many items.
const DLGTEMPLATEA kTemplate2005 = {WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | DS_CENTER | DS_SETFONT,
                                    WS_EX_TOOLWINDOW, 300, 120, 259, 161, " Meldung", "MS Sans Serif", 8, kItems2005, 2};
// Without DS_CENTER or DS_ABSALIGN, the 100, 100 is an offset from the owner's client corner when
// there is an owner. The trailing 5 must match the length of kItems2011.
const DLGTEMPLATEA kTemplate2011 = {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | DS_SETFONT,
                                    WS_EX_TOOLWINDOW, 100, 100, 259, 104, "", "MS Sans Serif", 8, kItems2011, 5};
// With no items, the dialog procedure has to supply the controls. WS_BORDER without WS_CAPTION
// leaves it with no title bar.
const DLGTEMPLATEA kTemplate2025 = {WS_POPUP | WS_BORDER | DS_SETFONT, 0, 300, 120, 220, 86, "", "MS Sans Serif", 8,
                                    nullptr, 0};

// Guards the map of added templates. The four built-in ones are constant and are returned without
// taking it.
std::mutex g_templateMutex;
// A function-local static is built on first use, so a registration made during another file's
// static initialisation still finds a live map. Callers hold g_templateMutex.
std::map<WORD, const DLGTEMPLATEA*>& extraTemplates() {
    static std::map<WORD, const DLGTEMPLATEA*> m;
    return m;
}

platform::MessageBoxAnswer g_messageBoxAnswer = nullptr;

// The class name Windows itself gives to dialog windows.
const char* kDialogClass = "#32770";

// Registers the dialog class once per process, at the first createDialog. DefDlgProcA becomes the
// window procedure, and the extra bytes hold the DWLP_ slots: the dialog procedure, its message
// result and its user value.
void registerDialogClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS | CS_SAVEBITS;
        wc.lpfnWndProc = DefDlgProcA;
        wc.cbWndExtra = DLGWINDOWEXTRA;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = kDialogClass;
        RegisterClassA(&wc);
    });
}

// Picks an installed-font equivalent by lower-cased name. A null or unknown name gets DejaVu Sans,
// so the caller receives a usable family in every case.
QString mappedFontFamily(const char* name) {
    std::string n = name ? name : "";
    for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (n == "arial" || n == "helvetica") return QStringLiteral("Liberation Sans");
    if (n == "times new roman") return QStringLiteral("Liberation Serif");
    if (n == "courier new") return QStringLiteral("Liberation Mono");
    return QStringLiteral("DejaVu Sans");  // MS Sans Serif, MS Shell Dlg, Tahoma, Verdana
}

// Average character width and height of the template's font, as Windows measures them.
void baseUnits(const DLGTEMPLATEA& t, int* x, int* y) {
    *x = 6;
    *y = 13;
    // Without a font of its own the template keeps the default units of 6 by 13 pixels.
    if (!(t.style & DS_SETFONT) || !t.fontName) return;
    QFont font(mappedFontFamily(t.fontName));
    // Points become pixels at 96 dpi, rounded to nearest: 8 points give (768 + 36) / 72 = 11. The
    // lower bound of 1 keeps Qt from being handed a zero size.
    font.setPixelSize(std::max(1, (t.pointSize * 96 + 36) / 72));
    QFontMetrics fm(font);
    // Averages over the 52 letters. Dividing by 26, adding 1 and halving rounds the average to the
    // nearest pixel: a total of 312 gives (12 + 1) / 2 = 6, and 338 gives (13 + 1) / 2 = 7.
    int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    if (width > 0) *x = (width / 26 + 1) / 2;
    if (fm.height() > 0) *y = fm.height();
}

// Dialog units to pixels, rounded to nearest by adding half the divisor. With a base width of 6,
// 259 units become (1554 + 2) / 4 = 389 pixels. Horizontal values use divisor 4, vertical ones 8.
int toPixels(int units, int base, int divisor) { return (units * base + divisor / 2) / divisor; }

using namespace platform;
using namespace platform::detail;

// Builds the window hidden, attaches the procedure, adds the controls, sends WM_INITDIALOG and
// then shows it if the template asks. Must run on the GUI thread, which its public callers arrange
// through runOnGui. Returns null when the dialog or one of its controls cannot be made, or when
// WM_INITDIALOG destroyed it.
HWND createDialog(HINSTANCE instance, const DLGTEMPLATEA* t, HWND parent, DLGPROC proc, LPARAM param, bool modal) {
    if (!t) return nullptr;
    registerDialogClass();
    int bx, by;
    baseUnits(*t, &bx, &by);
    // Held back until the end, so that the dialog does not appear before its controls exist and
    // WM_INITDIALOG has filled them.
    DWORD style = t->style & ~WS_VISIBLE;
    bool child = style & WS_CHILD;
    // The template gives the size of the client area; the adjustment below adds the frame and
    // caption to get the outer size that CreateWindowExA takes.
    RECT r{0, 0, toPixels(t->cx, bx, 4), toPixels(t->cy, by, 8)};
    AdjustWindowRectEx(&r, style, FALSE, t->exStyle);
    int width = r.right - r.left, height = r.bottom - r.top;
    int x = toPixels(t->x, bx, 4), y = toPixels(t->y, by, 8);
    // An owner has to be a top-level window, so a control passed as parent is replaced by its
    // root. A WS_CHILD dialog uses the parent as given.
    HWND owner = parent ? rootOf(parent) : nullptr;
    if (!child && (t->style & DS_CENTER)) {
        RECT work;
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        x = work.left + (work.right - work.left - width) / 2;
        y = work.top + (work.bottom - work.top - height) / 2;
    } else if (!child && owner && !(t->style & DS_ABSALIGN)) {
        // Moves the template position to the owner's client corner. With that corner at screen x
        // 200 and a base width of 6, a template x of 100 becomes 150 pixels and ends at 350.
        POINT o{0, 0};
        ClientToScreen(owner, &o);
        x += o.x;
        y += o.y;
    }
    HWND dlg = CreateWindowExA(t->exStyle, kDialogClass, t->caption ? t->caption : "", style, x, y, width, height,
                               child ? parent : owner, nullptr, instance, nullptr);
    if (!dlg) return nullptr;
    // These marks must be set before any control or dialog procedure runs: EndDialog and
    // MapDialogRect refuse a window without isDialog, and MapDialogRect needs the base units.
    if (auto w = find(dlg)) {
        std::lock_guard lock(state().mutex);
        w->isDialog = true;
        w->modal = modal;
        w->baseUnitX = bx;
        w->baseUnitY = by;
    }
    // Messages sent during CreateWindowExA came too early for the dialog procedure; DefDlgProcA
    // finds a null one then and uses its defaults. From here on the procedure sees them, including
    // those caused by creating the controls.
    SetWindowLongPtrA(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    for (int i = 0; i < t->itemCount; ++i) {
        const DLGITEMTEMPLATEA& item = t->items[i];
        // For a child window the menu argument carries the control's id, which GetDlgItem later
        // looks up.
        HWND h = CreateWindowExA(item.exStyle, item.className, item.text, item.style | WS_CHILD,
                                 toPixels(item.x, bx, 4), toPixels(item.y, by, 8), toPixels(item.cx, bx, 4),
                                 toPixels(item.cy, by, 8), dlg, reinterpret_cast<HMENU>(uintptr_t(item.id)), instance,
                                 nullptr);
        if (!h) {  // a control that cannot be made fails the dialog, as on Windows
            DestroyWindow(dlg);
            return nullptr;
        }
    }
    // WM_INITDIALOG receives the first usable tab stop, or null when there is none. A nonzero
    // answer asks for the focus to go there; zero means the procedure has placed the focus itself.
    HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
    LRESULT focus = SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    // The procedure may have destroyed the dialog while handling WM_INITDIALOG, so the handle is
    // tested before further use.
    if (!IsWindow(dlg)) return nullptr;
    if (focus && first && IsWindow(first)) SetFocus(first);
    // The procedure may already have shown the window, in which case its show state is left alone.
    if ((t->style & WS_VISIBLE) && !(GetWindowLongA(dlg, GWL_STYLE) & WS_VISIBLE)) ShowWindow(dlg, SW_SHOWNORMAL);
    return dlg;
}

// Returns the value given to EndDialog, or -1 when the dialog could not be created. If the window
// is destroyed without EndDialog, the result stays at its initial 0.
INT_PTR runModal(HINSTANCE instance, const DLGTEMPLATEA* t, HWND parent, DLGPROC proc, LPARAM param) {
    HWND owner = parent ? rootOf(parent) : nullptr;
    // The owner is disabled before the dialog exists, so that WM_INITDIALOG sees it disabled.
    bool disabledOwner = false;
    // Only an owner disabled here is enabled again later. With nested dialogs, an owner that an
    // outer one had already disabled therefore stays disabled when the inner one closes.
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        disabledOwner = true;
    }
    HWND dlg = createDialog(instance, t, parent, proc, param, true);
    if (!dlg) {
        if (disabledOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
        return -1;
    }
    // A vanished window counts as ended, so that the loop cannot wait for a dialog that no longer
    // exists; the result is then left untouched.
    auto ended = [dlg](INT_PTR* result) {
        auto w = find(dlg);
        if (!w) return true;
        std::lock_guard lock(state().mutex);
        *result = w->dialogResult;
        return w->dialogEnded;
    };
    INT_PTR result = 0;
    // EndDialog may have been called during WM_INITDIALOG; such a dialog is never shown here.
    // Otherwise a modal dialog is shown even if its template lacks WS_VISIBLE.
    if (!ended(&result) && !(GetWindowLongA(dlg, GWL_STYLE) & WS_VISIBLE)) ShowWindow(dlg, SW_SHOWNORMAL);
    // The dialog's own loop: every window of the thread keeps getting its messages (the
    // owner's timers among them) while the dialog is open.
    while (!ended(&result)) {
        MSG msg;
        // A null window handle takes messages for all of the thread's windows. Zero means WM_QUIT
        // was taken from the queue, and a negative value is an error.
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(int(msg.wParam));  // the outer loop must see it too
            break;
        }
        if (got < 0) break;
        // Messages for the dialog and its controls are translated and dispatched inside
        // IsDialogMessageA; doing it again here would deliver them twice.
        if (!IsDialogMessageA(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    ended(&result);
    // The owner is enabled before the dialog goes away, so that it can take the activation. With
    // it still disabled, Windows would activate some other window.
    if (disabledOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
    if (IsWindow(dlg)) DestroyWindow(dlg);
    if (disabledOwner && IsWindow(owner)) SetForegroundWindow(owner);
    return result;
}

bool isDialogWindow(HWND hwnd) {
    auto w = find(hwnd);
    if (!w) return false;
    std::lock_guard lock(state().mutex);
    return w->isDialog;
}

}  // namespace

// The built-in numbers win: a template registered under 2000, 2005, 2011 or 2025 is stored but not
// found. Null means the number is unknown.
const DLGTEMPLATEA* platform::detail::findDialogTemplate(WORD id) {
    switch (id) {
    case 2000: return &kTemplate2000;
    case 2005: return &kTemplate2005;
    case 2011: return &kTemplate2011;
    case 2025: return &kTemplate2025;
    default: break;
    }
    std::lock_guard lock(g_templateMutex);
    auto it = extraTemplates().find(id);
    return it == extraTemplates().end() ? nullptr : it->second;
}

// Stores the pointer, not a copy. A second registration of a number replaces the first, and null
// removes it.
void platform::RegisterDialogTemplate(WORD id, const DLGTEMPLATEA* dlgTemplate) {
    std::lock_guard lock(g_templateMutex);
    if (dlgTemplate)
        extraTemplates()[id] = dlgTemplate;
    else
        extraTemplates().erase(id);
}

void platform::SetMessageBoxAnswer(MessageBoxAnswer answer) { g_messageBoxAnswer = answer; }

namespace {
// Accepts a number packed into the pointer or a string such as "#2005", which gives 2005. Other
// strings name no template and give null.
const DLGTEMPLATEA* templateByName(LPCSTR name) {
    if (!name) return nullptr;
    if (IS_INTRESOURCE(name)) return findDialogTemplate(WORD(reinterpret_cast<uintptr_t>(name)));
    if (name[0] == '#') return findDialogTemplate(WORD(std::atoi(name + 1)));
    return nullptr;
}
}  // namespace

// Blocks the calling thread until the dialog ends, so the lambda may capture the arguments by
// reference. -1 signals failure, the same value that runModal uses.
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dlgTemplate, HWND parent, DLGPROC proc,
                                LPARAM param) {
    if (!dlgTemplate) return -1;
    ensureGui();
    return INT_PTR(runOnGui([&] { return LRESULT(runModal(instance, dlgTemplate, parent, proc, param)); }));
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
    const DLGTEMPLATEA* t = templateByName(templateName);
    if (!t) return -1;
    return DialogBoxIndirectParamA(instance, t, parent, proc, param);
}

HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dlgTemplate, HWND parent, DLGPROC proc,
                                LPARAM param) {
    if (!dlgTemplate) return nullptr;
    ensureGui();
    // Modeless: it returns as soon as the dialog is built, disables no owner and runs no loop. The
    // caller's message loop has to pass messages to IsDialogMessageA for keyboard handling.
    return reinterpret_cast<HWND>(runOnGui(
        [&] { return reinterpret_cast<LRESULT>(createDialog(instance, dlgTemplate, parent, proc, param, false)); }));
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
    // An unknown name arrives as a null template, which the called function answers with null.
    return CreateDialogIndirectParamA(instance, templateByName(templateName), parent, proc, param);
}

// Does not destroy the window. It records the result and hides the dialog; runModal then leaves
// its loop, enables the owner and destroys it. A modeless dialog is just hidden and needs
// DestroyWindow.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    auto w = find(dialog);
    if (!w) return FALSE;
    {
        // The lock ends with this block, before ShowWindow: hiding runs window procedures, and
        // DefDlgProcA takes the same mutex for WM_ACTIVATE.
        std::lock_guard lock(state().mutex);
        if (!w->isDialog) return FALSE;
        w->dialogEnded = true;
        w->dialogResult = result;
    }
    ShowWindow(dialog, SW_HIDE);
    PostMessageA(nullptr, WM_NULL, 0, 0);  // wakes the dialog's loop
    return TRUE;
}

// The dialog procedure goes first and the defaults follow only if it returns zero. Because of
// this, a dialog procedure returns a handled flag and not the message's result, apart from the
// messages in the first switch.
LRESULT DefDlgProcA(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
    INT_PTR r = proc ? proc(dialog, msg, wParam, lParam) : 0;
    // The procedure may have destroyed the dialog, and then its window data can no longer be read.
    if (!IsWindow(dialog)) return r;
    switch (msg) {
    // These messages return the procedure's value itself.
    case WM_INITDIALOG: return r;
    // For the colour messages the returned value is the brush itself; zero falls back to the
    // default colours.
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
        return r ? r : DefWindowProcA(dialog, msg, wParam, lParam);
    default: break;
    }
    // Nonzero means handled. The real result is what the procedure stored in DWLP_MSGRESULT, so a
    // procedure that must answer a sender sets that slot first.
    if (r) return GetWindowLongPtrA(dialog, DWLP_MSGRESULT);
    switch (msg) {
    case WM_CLOSE:
        // Closing is turned into a Cancel command, and the dialog stays open unless the procedure
        // acts on it.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return 0;
    case WM_NEXTDLGCTL: {
        // A nonzero low word of lParam says that wParam is the control to focus. Otherwise wParam
        // is a direction: zero for the next tab stop, nonzero for the previous one.
        HWND target = LOWORD(DWORD_PTR(lParam)) ? reinterpret_cast<HWND>(wParam)
                                                : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
        if (target && IsWindow(target)) SetFocus(target);
        return 0;
    }
    case WM_ACTIVATE: {
        auto w = find(dialog);
        if (!w) return 0;
        // On deactivation the focused control is remembered, so that the activation branch below
        // can give it the focus back.
        if (LOWORD(wParam) == 0) {
            HWND focus = GetFocus();
            if (focus && IsChild(dialog, focus)) {
                std::lock_guard lock(state().mutex);
                w->lastFocus = focus;
            }
            return 0;
        }
        HWND target;
        {
            std::lock_guard lock(state().mutex);
            target = w->lastFocus;
        }
        // The remembered control may have been destroyed or moved elsewhere since, in which case
        // the first tab stop takes its place.
        if (!target || !IsWindow(target) || !IsChild(dialog, target)) target = GetNextDlgTabItem(dialog, nullptr, FALSE);
        HWND focus = GetFocus();
        // A control inside the dialog that already has the focus keeps it.
        if (focus && (focus == dialog || IsChild(dialog, focus)) && focus != dialog) return 0;
        if (target) {
            SetFocus(target);
            return 0;
        }
        return DefWindowProcA(dialog, msg, wParam, lParam);
    }
    case WM_SETFOCUS: {
        // The dialog window does not hold the focus itself while it has a usable tab stop, since
        // keys are meant for its controls.
        HWND target = GetNextDlgTabItem(dialog, nullptr, FALSE);
        if (target) SetFocus(target);
        return 0;
    }
    default: return DefWindowProcA(dialog, msg, wParam, lParam);
    }
}

// TRUE means the message is finished, either consumed as a dialog key or dispatched here, and the
// caller must not dispatch it again. FALSE leaves it to the caller, as for thread messages with no
// window and for windows outside the dialog.
BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
    if (!dialog || !msg || !IsWindow(dialog)) return FALSE;
    if (!msg->hwnd || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))) return FALSE;
    if (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) {
        // Asks the focused control which keys it wants. DLGC_WANTALLKEYS turns off all the
        // handling below, and DLGC_WANTTAB keeps Tab for the control.
        LRESULT code = SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        if (!(code & DLGC_WANTALLKEYS)) {
            if (msg->message == WM_KEYDOWN) {
                switch (int(msg->wParam)) {
                case VK_TAB:
                    // Leaves the switch, so the key goes on to the normal translation and dispatch
                    // at the end.
                    if (code & DLGC_WANTTAB) break;
                    // GetKeyState is negative while the key is down, so Shift+Tab walks backwards.
                    if (HWND next = GetNextDlgTabItem(dialog, GetFocus(), GetKeyState(VK_SHIFT) < 0))
                        SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
                    return TRUE;
                case VK_ESCAPE:
                    // Sent even when the dialog has no Cancel button; lParam is then null, and the
                    // procedure still gets the command.
                    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0),
                                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
                    return TRUE;
                case VK_RETURN: {
                    HWND ok = GetDlgItem(dialog, IDOK);
                    // A disabled OK button swallows the key without a command, while a dialog
                    // without one still receives IDOK.
                    if (!ok || IsWindowEnabled(ok))
                        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 0), reinterpret_cast<LPARAM>(ok));
                    return TRUE;
                }
                default: break;
                }
            } else if ((msg->wParam == '\t' && !(code & DLGC_WANTTAB)) || msg->wParam == '\r' || msg->wParam == 0x1B) {
                return TRUE;  // the key itself was handled above
            }
        }
    }
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextA(item, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
    // Leaves an empty string for the caller when the control does not exist.
    if (buffer && size > 0) buffer[0] = 0;
    HWND item = GetDlgItem(dialog, id);
    return item ? UINT(GetWindowTextA(item, buffer, size)) : 0;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    // Room for the longest text, "-2147483648", with its terminator is 12 bytes. The same bits
    // print differently by sign: 0xFFFFFFFF is "-1" signed and "4294967295" unsigned.
    char text[16];
    if (isSigned)
        std::snprintf(text, sizeof text, "%d", int(value));
    else
        std::snprintf(text, sizeof text, "%u", value);
    return SetDlgItemTextA(dialog, id, text);
}

// Failure and a real zero both return 0; only `translated` tells them apart. Trailing spaces are
// allowed but other trailing characters are not: "42 " gives 42, "42x" fails.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    char text[32];
    if (translated) *translated = FALSE;
    if (!GetDlgItemTextA(dialog, id, text, sizeof text)) return 0;
    char* end = nullptr;
    long long v = isSigned ? std::strtoll(text, &end, 10) : static_cast<long long>(std::strtoull(text, &end, 10));
    while (end && *end == ' ') ++end;
    if (!end || end == text || *end) return 0;
    // Parsing in 64 bits lets out-of-range values be refused, not cut off. Unsigned "-5" wraps in
    // strtoull, becomes -5 again in the cast and is rejected by v < 0. A signed -1 is returned as
    // 4294967295.
    if (isSigned ? (v < INT32_MIN || v > INT32_MAX) : (v < 0 || v > UINT32_MAX)) return 0;
    if (translated) *translated = TRUE;
    return UINT(v);
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessageA(item, msg, wParam, lParam) : 0;
}

// Looks at direct children only, in the order of the children list, and wraps at both ends.
// Hidden, disabled and non-WS_TABSTOP controls are skipped.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    auto w = find(dialog);
    if (!w) return nullptr;
    std::vector<HWND> kids;
    {
        std::lock_guard lock(state().mutex);
        // Copied so that the mutex is free again before the window calls in the loop below.
        kids = w->children;
    }
    std::vector<HWND> stops;
    for (HWND k : kids) {
        DWORD style = DWORD(GetWindowLongA(k, GWL_STYLE));
        if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) stops.push_back(k);
    }
    // With nowhere to go the starting control comes back, so a null start gives null.
    if (stops.empty()) return control;
    auto it = std::find(stops.begin(), stops.end(), control);
    // A null or unlisted control starts from an end of the list: the first stop going forward, the
    // last going back.
    if (it == stops.end()) return previous ? stops.back() : stops.front();
    size_t i = size_t(it - stops.begin());
    size_t n = stops.size();
    // Adding n before subtracting keeps the unsigned index from going below zero. With three
    // stops, back from index 0 is (0 + 3 - 1) % 3 = 2, and forward from 2 is 0.
    return stops[previous ? (i + n - 1) % n : (i + 1) % n];
}

// Converts in place with the units createDialog stored, so controls made at run time line up with
// those from the template. Fails for windows that createDialog did not make.
BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    auto w = find(dialog);
    if (!w || !rect) return FALSE;
    int bx, by;
    {
        std::lock_guard lock(state().mutex);
        if (!w->isDialog) return FALSE;
        bx = w->baseUnitX;
        by = w->baseUnitY;
    }
    rect->left = toPixels(rect->left, bx, 4);
    rect->right = toPixels(rect->right, bx, 4);
    rect->top = toPixels(rect->top, by, 8);
    rect->bottom = toPixels(rect->bottom, by, 8);
    return TRUE;
}

// Fixed units of 8 wide (low word) and 16 high (high word), packed as 1048584. A dialog with its
// own font has different units; MapDialogRect uses those.
LONG GetDialogBaseUnits() { return LONG(MAKELONG(8, 16)); }

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    // Answers on the calling thread, before the GUI is started, and passes the pointers on
    // unchanged, null included.
    if (g_messageBoxAnswer) return g_messageBoxAnswer(owner, text, caption, type);
    ensureGui();
    std::string body = text ? text : "";
    // Windows also titles the box "Error" when no caption is given.
    std::string title = caption ? caption : "Error";
    return int(runOnGui([&]() -> LRESULT {
        // A dialog serves as parent itself, so the box stays in front of it; for other windows the
        // top-level root is used.
        QWidget* parent = owner && !isDialogWindow(owner) ? WindowHostWidget(rootOf(owner)) : nullptr;
        if (owner && isDialogWindow(owner)) parent = WindowHostWidget(owner);
        QMessageBox box(parent);
        box.setWindowTitle(QString::fromUtf8(title.c_str()));
        box.setText(QString::fromUtf8(body.c_str()));
        switch (type & 0xF0) {
        case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
        case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
        default: break;
        }
        struct Choice {
            QMessageBox::StandardButton button;
            int id;
        };
        // Order matters here: the default button is picked by position, and the last entry is what
        // Escape or closing the box returns.
        std::vector<Choice> choices;
        switch (type & 0x0F) {
        case MB_OKCANCEL: choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
        case MB_ABORTRETRYIGNORE:
            choices = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
            break;
        case MB_YESNOCANCEL:
            choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
            break;
        case MB_YESNO: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
        case MB_RETRYCANCEL: choices = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
        default: choices = {{QMessageBox::Ok, IDOK}}; break;
        }
        QMessageBox::StandardButtons buttons;
        for (auto& c : choices) buttons |= c.button;
        box.setStandardButtons(buttons);
        // The default button as an index from zero. One beyond the last choice, such as the third
        // of an OK/Cancel box, is ignored and Qt chooses.
        size_t def = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
        if (def < choices.size()) box.setDefaultButton(choices[def].button);
        // Escape gives Cancel where there is one and otherwise the last button: No for MB_YESNO,
        // Ignore for MB_ABORTRETRYIGNORE, OK for a single button.
        box.setEscapeButton(choices.back().button);
        if (type & MB_TOPMOST) box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.exec();
        // Compares button objects to get back from Qt's button to the Windows id. Without a match
        // the last choice is returned, as for Escape.
        QAbstractButton* clicked = box.clickedButton();
        for (auto& c : choices)
            if (clicked && box.button(c.button) == clicked) return c.id;
        return choices.back().id;
    }));
}
