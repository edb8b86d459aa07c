// Mouse and keyboard input: routing Qt's events to windows as Windows does, capture,
// mouse-leave tracking, key state, cursors and dropped files.
#include "platform/Window.h"

#include "platform/HostWidget.h"
#include "platform/WindowInternal.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>
#include <set>

namespace platform::detail {

namespace {

std::string g_keyText[256];  // characters of the queued key-down messages, by slot (under state().mutex)
// Shift, Control and Alt as they were when each queued key-down happened, by slot: the message
// is handled later, when the modifier may already be up again (a fast Ctrl+A).
Qt::KeyboardModifiers g_keyModifiers[256];
// Runs from 1 to 255 and back to 1. Slot 0 stands for "no slot", and the number has to fit the
// eight bits it gets in a key message's lParam. After 255 further key-downs a slot is used again
// and its old text is overwritten.
int g_nextKeySlot = 1;

// The answer is cached at the first call, so that call has to come after QGuiApplication exists;
// before that the platform name is empty.
bool offscreen() {
    static const bool value = QGuiApplication::platformName() == QLatin1String("offscreen");
    return value;
}

// Right and bottom edges are outside, as with Windows rectangles: a window from 0 to 10 contains x
// = 9 but not x = 10, so two adjoining windows do not both claim a pixel.
bool containsPoint(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The deepest visible window under a screen point, starting at a top-level window (state
// lock held). Disabled windows take no input: the point then belongs to their parent.
HWND descend(HWND top, POINT pt) {
    State& s = state();
    HWND cur = top;
    for (;;) {
        // at() throws for an unknown handle. hitTest passes a top-level it has just looked up, and
        // each later value of cur was found in the map by the loop below, all under the same lock.
        const WindowObject& w = *s.windows.at(reinterpret_cast<uintptr_t>(cur));
        POINT o = clientOriginOnScreen(w);
        HWND next = nullptr;
        // The first match wins, so where siblings overlap the order of the children list decides
        // which one gets the input.
        for (HWND k : w.children) {
            auto it = s.windows.find(reinterpret_cast<uintptr_t>(k));
            if (it == s.windows.end()) continue;
            const WindowObject& c = *it->second;
            if (!(c.style & WS_VISIBLE) || (c.style & WS_DISABLED)) continue;
            // Child rectangles are relative to the parent's client area. With the client origin at
            // (100, 50), the screen point (130, 70) is tested against the children as (30, 20).
            if (containsPoint(c.rect, pt.x - o.x, pt.y - o.y)) {
                next = k;
                break;
            }
        }
        if (!next) return cur;
        cur = next;
    }
}

HWND hitTest(HostWidget* receiver, POINT pt) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto visibleTop = [&](HWND h) {
        auto it = s.windows.find(reinterpret_cast<uintptr_t>(h));
        if (it == s.windows.end()) return false;
        const WindowObject& w = *it->second;
        return (w.style & WS_VISIBLE) && !(w.style & WS_MINIMIZE) && !w.destroying && containsPoint(w.rect, pt.x, pt.y);
    };
    // An event that came through a widget belongs to that widget's top-level window, whatever the
    // z-order list says. If the point lies outside that window, as it can during a mouse grab, the
    // search goes on through all top-levels.
    if (receiver) {
        if (auto* top = dynamic_cast<HostWidget*>(receiver->window()); top && top->hwnd() && visibleTop(top->hwnd()))
            return descend(top->hwnd(), pt);
    }
    // Topmost windows first, then the others, each group in z-order.
    for (int pass = 0; pass < 2; ++pass)
        for (HWND h : s.topLevels) {
            bool topmost = s.windows.at(reinterpret_cast<uintptr_t>(h))->exStyle & WS_EX_TOPMOST;
            if (topmost == (pass == 0) && visibleTop(h)) return descend(h, pt);
        }
    return nullptr;
}

WPARAM keyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    WPARAM f = 0;
    if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
    if (buttons & Qt::RightButton) f |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) f |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier) f |= MK_SHIFT;
    if (mods & Qt::ControlModifier) f |= MK_CONTROL;
    return f;
}

// Bit 0x80 means down, bit 0x01 is the toggle state. From 0x00 a press gives 0x81, an auto-repeat
// leaves 0x81, the release gives 0x01, and the next press and release give 0x80 and 0x00. The
// caller holds the state lock.
void setKey(int vk, bool down) {
    BYTE& k = state().keys[vk & 0xFF];
    if (down && !(k & 0x80)) k ^= 0x01;  // toggled on each press
    k = BYTE(down ? (k | 0x80) : (k & ~0x80));
}

// The window under the cursor changed: a window that asked for WM_MOUSELEAVE gets it once.
void setHover(HWND hover) {
    HWND leaving = nullptr;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        if (s.hover == hover) return;
        if (s.hover) {
            auto it = s.windows.find(reinterpret_cast<uintptr_t>(s.hover));
            if (it != s.windows.end() && it->second->trackLeave) {
                // One request buys one message: the window has to call TrackMouseEvent again to
                // hear of the next leave.
                it->second->trackLeave = false;
                leaving = s.hover;
            }
        }
        s.hover = hover;
    }
    // Posted after the block above has released the lock, so the state is already consistent when
    // the message is queued.
    if (leaving) PostMessageA(leaving, WM_MOUSELEAVE, 0, 0);
}

bool hasDoubleClicks(HWND hwnd) {
    auto w = find(hwnd);
    if (!w) return false;
    std::lock_guard lock(state().mutex);
    return w->cls->style & CS_DBLCLKS;
}

// Returns 0 for a key without a Windows code; routeKey then falls back to 0xFF. Qt reports left
// and right modifiers as the same key, so the native code tells them apart, and a native code not
// compared here counts as the left key.
int virtualKeyFor(const QKeyEvent* e, bool* right) {
    *right = false;
    const quint32 native = e->nativeVirtualKey();
    int key = e->key();
    switch (key) {
    case Qt::Key_Shift: *right = native == 0xffe2; return VK_SHIFT;
    case Qt::Key_Control: *right = native == 0xffe4; return VK_CONTROL;
    case Qt::Key_Alt: case Qt::Key_AltGr: *right = key == Qt::Key_AltGr || native == 0xffea; return VK_MENU;
    case Qt::Key_Backspace: return VK_BACK;
    // Qt turns Shift+Tab into a key of its own. Windows programs expect VK_TAB and look at the
    // Shift state themselves.
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Meta: return VK_LWIN;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    // The same character can come from the main block or the number pad, and Windows has separate
    // codes for the two. KeypadModifier decides here and in the cases below that test it.
    case Qt::Key_Asterisk: return (e->modifiers() & Qt::KeypadModifier) ? VK_MULTIPLY : '8';
    case Qt::Key_Plus: return (e->modifiers() & Qt::KeypadModifier) ? VK_ADD : 0xBB;
    case Qt::Key_Minus: return (e->modifiers() & Qt::KeypadModifier) ? VK_SUBTRACT : 0xBD;
    case Qt::Key_Slash: return (e->modifiers() & Qt::KeypadModifier) ? VK_DIVIDE : 0xBF;
    case Qt::Key_Comma: return 0xBC;
    case Qt::Key_Period: return (e->modifiers() & Qt::KeypadModifier) ? VK_DECIMAL : 0xBE;
    default: break;
    }
    // Both sets of function keys are numbered without gaps, so the distance from F1 carries over:
    // Key_F10 becomes VK_F1 + 9.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return (e->modifiers() & Qt::KeypadModifier) ? VK_NUMPAD0 + (key - Qt::Key_0) : key;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;  // same codes as Windows
    return 0;
}

}  // namespace

// The kind is 0 for a move, 1 for a press, 2 for a release and 3 for a double click. The message
// is queued here and handled when a message loop takes it; WM_SETCURSOR is the exception and is
// delivered at once.
void routeMouse(HostWidget* receiver, QMouseEvent* e, int kind) {
    QPoint gp = e->globalPosition().toPoint();
    POINT pt{gp.x(), gp.y()};
    State& s = state();
    HWND capture;
    {
        std::lock_guard lock(s.mutex);
        s.cursorPos = pt;
        s.cursorKnown = true;
        // Taken from the full set of held buttons, not from the one that changed, so a press or
        // release that was missed is put right by the next mouse event. setKey does not flip the
        // toggle bit for a button that is already down.
        setKey(VK_LBUTTON, e->buttons() & Qt::LeftButton);
        setKey(VK_RBUTTON, e->buttons() & Qt::RightButton);
        setKey(VK_MBUTTON, e->buttons() & Qt::MiddleButton);
        capture = s.capture;
    }
    HWND hit = hitTest(receiver, pt);
    // The hover follows the window really under the cursor, even while another window has the
    // capture and receives the messages.
    setHover(hit);
    HWND target = capture ? capture : hit;
    if (!target) return;
    // hitTest passes over disabled children but can still return a disabled top-level window, for
    // instance one behind a modal dialog; its input ends here. A capturing window is not subject
    // to this test.
    if (!capture && !isEnabledChain(target)) return;
    // Activation comes before the button message is queued, so the window is already active when
    // it handles the click.
    if (kind == 1 || kind == 3) {
        HWND top = rootOf(target);
        if (top && top != GetActiveWindow()) activate(top);
    }
    UINT msg = WM_MOUSEMOVE;
    if (kind != 0) {
        Qt::MouseButton b = e->button();
        UINT down = b == Qt::RightButton ? WM_RBUTTONDOWN : b == Qt::MiddleButton ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
        if (kind == 1) msg = down;
        // Windows numbers down, up and double click consecutively for each button: WM_LBUTTONDOWN
        // is 0x201, so + 1 gives WM_LBUTTONUP and + 2 gives WM_LBUTTONDBLCLK.
        if (kind == 2) msg = down + 1;
        // A window class without CS_DBLCLKS gets the second press as an ordinary button-down, so
        // that quick clicks are not lost on it.
        if (kind == 3) msg = hasDoubleClicks(target) ? down + 2 : down;
    }
    if (msg == WM_MOUSEMOVE && !capture)
        callProc(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(WORD(HTCLIENT), WORD(WM_MOUSEMOVE)));
    POINT client = pt;
    // Converts in place. pt keeps the screen position, which the MSG carries separately.
    ScreenToClient(target, &client);
    // On a release Qt's buttons() no longer contains the released button, so WM_LBUTTONUP arrives
    // without MK_LBUTTON, as on Windows.
    WPARAM wParam = keyFlags(e->buttons(), e->modifiers());
    // With capture the cursor may be left of or above the client area. The SHORT cast keeps the
    // sign for the receiver: x = -5 is stored as 0xFFFB.
    LPARAM lParam = MAKELPARAM(WORD(SHORT(client.x)), WORD(SHORT(client.y)));
    if (msg == WM_MOUSEMOVE) {
        // Successive moves to one window merge into the latest, as on Windows.
        std::lock_guard lock(s.mutex);
        // Merging looks at the newest queued message alone, so a move is never carried back across
        // a click or key that came in between. A different wParam also prevents it, which keeps
        // changes of buttons or modifiers visible.
        if (!s.posted.empty()) {
            MSG& last = s.posted.back();
            if (last.message == WM_MOUSEMOVE && last.hwnd == target && last.wParam == wParam) {
                last.lParam = lParam;
                last.pt = pt;
                return;
            }
        }
    }
    postMessageInternal(MSG{target, msg, wParam, lParam, messageClock(), pt});
}

// The focus window has priority over the window under the cursor, which steps in when there is no
// focus or the focus window is hidden. A visible but disabled focus window yields nullptr, not the
// window under the cursor.
HWND wheelTarget(HWND over) {
    HWND target = GetFocus();
    if (!target || !isVisibleChain(target)) target = over;
    return target && isEnabledChain(target) ? target : nullptr;
}

// routeKey calls this with the state lock already held, so it relies on that mutex being
// recursive. A focus handle whose window is gone gives nullptr; the active window is not tried in
// its place.
HWND keyTarget() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const HWND target = s.focus ? s.focus : s.active;
    return target && s.windows.count(reinterpret_cast<uintptr_t>(target)) ? target : nullptr;
}

void routeWheel(HostWidget* receiver, QWheelEvent* e) {
    QPoint gp = e->globalPosition().toPoint();
    POINT pt{gp.x(), gp.y()};
    const HWND over = hitTest(receiver, pt);
    // The window it would reach now; the loop that takes it settles it again (PostedMessage).
    HWND target = wheelTarget(over);
    if (!target) return;
    QPoint delta = e->angleDelta();
    // One message carries one axis. The vertical movement wins, and a horizontal one is used when
    // there is no vertical part.
    UINT msg = delta.y() != 0 ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL;
    int amount = delta.y() != 0 ? delta.y() : delta.x();
    // Qt and Windows both count 120 for a wheel notch, so no scaling is needed. One notch down
    // with Control held puts -120, or 0xFF88, in the high word and MK_CONTROL in the low word.
    WPARAM wParam = MAKEWPARAM(WORD(keyFlags(e->buttons(), e->modifiers())), WORD(SHORT(amount)));
    // Wheel messages carry screen coordinates in lParam, unlike the button and move messages of
    // routeMouse.
    postMessageInternal(PostedMessage(
        MSG{target, msg, wParam, MAKELPARAM(WORD(SHORT(pt.x)), WORD(SHORT(pt.y))), messageClock(), pt}, true, over));
}

void routeKey(QKeyEvent* e, bool press) {
    if (!press && e->isAutoRepeat()) return;  // Windows repeats key-downs only
    bool right;
    int vk = virtualKeyFor(e, &right);
    State& s = state();
    HWND target;
    bool wasDown;
    int slot = 0;
    bool alt = e->modifiers() & Qt::AltModifier;
    QByteArray text;
    {
        std::lock_guard lock(s.mutex);
        // The window it would reach now; the loop that takes it settles it again (PostedMessage).
        target = keyTarget();
        if (!vk) {
            // Keys without a virtual-key code still carry characters.
            vk = 0xFF;
        }
        // Must be read before setKey changes the entry; it becomes the "was already down" bit that
        // tells an auto-repeat from a first press.
        wasDown = s.keys[vk] & 0x80;
        setKey(vk, press);
        // The side-specific entry is kept beside the general one, so both VK_SHIFT and VK_LSHIFT
        // can be queried. The same goes for Control and Alt.
        if (vk == VK_SHIFT) setKey(right ? VK_RSHIFT : VK_LSHIFT, press);
        if (vk == VK_CONTROL) setKey(right ? VK_RCONTROL : VK_LCONTROL, press);
        if (vk == VK_MENU) setKey(right ? VK_RMENU : VK_LMENU, press);
        text = e->text().toUtf8();
        // Releases and the Alt key itself take no slot and send 0, for which takeKeyText and
        // keyDownModifiers return nothing.
        if (press && vk != VK_MENU) {
            slot = g_nextKeySlot;
            g_nextKeySlot = g_nextKeySlot == 255 ? 1 : g_nextKeySlot + 1;
            g_keyText[slot] = text.toStdString();
            g_keyModifiers[slot] = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        }
    }
    // Checked after the key table was updated, so GetKeyState stays right even when no window
    // takes the key.
    if (!target) return;
    // VK_F1 + 9 is F10, which Windows treats as a system key even without Alt.
    bool sys = alt || vk == VK_MENU || vk == VK_F1 + 9;
    UINT msg = press ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // Bits 0-15 hold the repeat count 1, bits 16-23 the slot, bit 29 Alt, bit 30 "was down" and
    // bit 31 a release. An auto-repeat with Alt held in slot 5 gives 0x60050001. Windows has the
    // scan code where the slot is, so code reading these bits must expect a slot.
    DWORD lParam = 1u | (DWORD(slot) << 16) | (alt ? (1u << 29) : 0u);
    if (press && wasDown) lParam |= 1u << 30;
    if (!press) lParam |= (1u << 30) | (1u << 31);
    // A key with neither a code nor text has nothing to tell the window. One with text goes out
    // with wParam 0, and its characters are fetched through the slot.
    if (vk == 0xFF && text.isEmpty()) return;
    postMessageInternal(
        PostedMessage(MSG{target, msg, WPARAM(vk == 0xFF ? 0 : vk), LPARAM(lParam), messageClock(), state().cursorPos},
                      true));
}

// Leaves the slot as it is, so it can be asked repeatedly for the same message, unlike
// takeKeyText.
Qt::KeyboardModifiers keyDownModifiers(LPARAM lParam) {
    const int slot = int((DWORD(lParam) >> 16) & 0xFF);
    if (slot <= 0 || slot > 255) return {};
    std::lock_guard lock(state().mutex);
    return g_keyModifiers[slot];
}

// Hands the characters out once: a second call for the same slot returns an empty string until a
// new key-down fills it.
std::string takeKeyText(int slot) {
    if (slot <= 0 || slot > 255) return {};
    std::lock_guard lock(state().mutex);
    std::string text = std::move(g_keyText[slot]);
    // A moved-from string has unspecified contents, so it is emptied explicitly.
    g_keyText[slot].clear();
    return text;
}

void cursorLeftTopLevel() {
    bool captured;
    {
        std::lock_guard lock(state().mutex);
        captured = state().capture != nullptr;
    }
    // During capture the moves keep arriving through routeMouse, which sets the hover itself.
    if (!captured) setHover(nullptr);
}

HWND dropTarget(HostWidget* receiver, QPoint global) {
    HWND h = hitTest(receiver, POINT{global.x(), global.y()});
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Climbs from the window under the point to the nearest one that accepts files. The climb ends
    // at the top-level window, so its owner is not offered the drop.
    while (h) {
        auto it = s.windows.find(reinterpret_cast<uintptr_t>(h));
        if (it == s.windows.end()) return nullptr;
        if (it->second->exStyle & WS_EX_ACCEPTFILES) return h;
        h = isTopLevel(*it->second) ? nullptr : it->second->parent;
    }
    return nullptr;
}

// Gives back Qt's mouse grab if this window's widget holds it. The capture recorded in the state
// is not changed here.
void forgetWindowInput(HWND hwnd) {
    if (HostWidget* widget = WindowHostWidget(hwnd))
        if (QWidget::mouseGrabber() == widget) widget->releaseMouse();
}

}  // namespace platform::detail

using namespace platform;
using namespace platform::detail;

// ---- Capture and tracking --------------------------------------------------------------------

namespace {

void grab(HWND hwnd, bool on) {
    auto apply = [hwnd, on] {
        // Looked up when the lambda runs, not when it is queued: from another thread the call is
        // deferred, and the widget may be gone by then. The release below checks the current
        // grabber, so a late one cannot end another window's grab.
        HostWidget* widget = WindowHostWidget(hwnd);
        if (!widget || offscreen()) return;  // nothing to grab without a window system
        if (on && widget->isVisible())
            widget->grabMouse();
        else if (!on && QWidget::mouseGrabber() == widget)
            widget->releaseMouse();
    };
    if (onGuiThread())
        apply();
    else
        postToGui(apply);
}

}  // namespace

HWND SetCapture(HWND hwnd) {
    if (!IsWindow(hwnd)) return nullptr;
    HWND old;
    {
        std::lock_guard lock(state().mutex);
        old = state().capture;
        state().capture = hwnd;
    }
    // The new capture is already recorded and the lock released when the old window is told, so
    // its handler sees the new window in GetCapture. Capturing the same window again sends
    // nothing.
    if (old && old != hwnd) {
        grab(old, false);
        SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    }
    grab(hwnd, true);
    return old;
}

BOOL ReleaseCapture() {
    HWND old;
    {
        std::lock_guard lock(state().mutex);
        old = state().capture;
        // Cleared before WM_CAPTURECHANGED is sent: a handler that calls ReleaseCapture itself
        // finds no capture, and the calls do not recurse.
        state().capture = nullptr;
    }
    if (old) {
        grab(old, false);
        SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND GetCapture() {
    std::lock_guard lock(state().mutex);
    return state().capture;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
    if (!track || track->cbSize < sizeof(TRACKMOUSEEVENT)) return FALSE;
    auto w = find(track->hwndTrack);
    if (!w) return FALSE;
    bool leaveNow = false;
    {
        std::lock_guard lock(state().mutex);
        if (track->dwFlags & TME_CANCEL) {
            if (track->dwFlags & TME_LEAVE) w->trackLeave = false;
            return TRUE;
        }
        if (track->dwFlags & TME_LEAVE) {
            // Asked while the cursor is elsewhere: the leave has happened already.
            if (state().hover == track->hwndTrack)
                w->trackLeave = true;
            else
                leaveNow = true;
        }
    }
    if (leaveNow) PostMessageA(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
    return TRUE;
}

// ---- Cursor and keys -------------------------------------------------------------------------

BOOL GetCursorPos(LPPOINT point) {
    if (!point) return FALSE;
    // QCursor is asked on the GUI thread alone. Other threads, and the offscreen platform, get the
    // position last stored by a mouse event or SetCursorPos.
    if (onGuiThread() && !offscreen()) {
        QPoint p = QCursor::pos();
        std::lock_guard lock(state().mutex);
        state().cursorPos = POINT{p.x(), p.y()};
    }
    std::lock_guard lock(state().mutex);
    *point = state().cursorPos;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    {
        std::lock_guard lock(state().mutex);
        // Stored at once, because from another thread the real move is deferred and a GetCursorPos
        // right after this call should already see the new position.
        state().cursorPos = POINT{x, y};
        state().cursorKnown = true;
    }
    if (onGuiThread())
        QCursor::setPos(x, y);
    else
        postToGui([x, y] { QCursor::setPos(x, y); });
    return TRUE;
}

HWND WindowFromPoint(POINT point) { return hitTest(nullptr, point); }

// The high bit makes the result negative while the key is down, and the low bit is the toggle
// state: a stored 0x81 becomes 0x8001. The table changes when Qt delivers the event, not when the
// message is taken; keyDownModifiers has the state at the key-down.
SHORT GetKeyState(int key) {
    std::lock_guard lock(state().mutex);
    BYTE k = state().keys[key & 0xFF];
    return SHORT((k & 0x80 ? 0x8000 : 0) | (k & 0x01));
}

SHORT GetAsyncKeyState(int key) {
    BYTE k;
    {
        std::lock_guard lock(state().mutex);
        k = state().keys[key & 0xFF];
    }
    bool down = k & 0x80;
    if (onGuiThread() && !offscreen()) {
        // The keyboard's real state, also for keys pressed while another program had the focus.
        Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
        auto side = [&](Qt::KeyboardModifier mod, int generic, int left, int rightKey) {
            if (key != generic && key != left && key != rightKey) return;
            // Qt's answer overrides the table: a modifier released while another program had the
            // focus is still marked down there.
            if (!(mods & mod)) {
                down = false;
                return;
            }
            if (key == generic) down = true;
            std::lock_guard lock(state().mutex);
            bool l = state().keys[left] & 0x80, r = state().keys[rightKey] & 0x80;
            if (!l && !r) down = key == left;  // side unknown: count it as the left key
        };
        side(Qt::ShiftModifier, VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
        side(Qt::ControlModifier, VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
        side(Qt::AltModifier, VK_MENU, VK_LMENU, VK_RMENU);
        Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
        if (key == VK_LBUTTON) down = buttons & Qt::LeftButton;
        if (key == VK_RBUTTON) down = buttons & Qt::RightButton;
    }
    return SHORT(down ? 0x8000 : 0);
}

namespace {

// Cursor handles are plain numbers, not pointers, and nothing has to be freed. The base keeps
// ArrowCursor, whose value is 0, from becoming a null handle; IBeamCursor, with value 4, becomes
// 0x1004.
constexpr uintptr_t kCursorBase = 0x1000;

HCURSOR cursorHandle(Qt::CursorShape shape) { return reinterpret_cast<HCURSOR>(kCursorBase + uintptr_t(shape)); }

// Returns false and leaves *shape alone for a handle outside the range cursorHandle makes.
bool cursorShape(HCURSOR cursor, Qt::CursorShape* shape) {
    auto v = reinterpret_cast<uintptr_t>(cursor);
    if (v < kCursorBase || v > kCursorBase + Qt::LastCursor) return false;
    *shape = Qt::CursorShape(v - kCursorBase);
    return true;
}

int g_cursorCount = 0;

}  // namespace

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
    // Predefined cursors are asked for by a number carried in the pointer itself. A real string
    // names a cursor resource, and the call then returns null.
    if (!IS_INTRESOURCE(name)) return nullptr;
    switch (reinterpret_cast<uintptr_t>(name)) {
    case 32512: return cursorHandle(Qt::ArrowCursor);
    case 32513: return cursorHandle(Qt::IBeamCursor);
    case 32514: return cursorHandle(Qt::WaitCursor);
    case 32515: return cursorHandle(Qt::CrossCursor);
    case 32516: return cursorHandle(Qt::UpArrowCursor);
    case 32642: return cursorHandle(Qt::SizeFDiagCursor);
    case 32643: return cursorHandle(Qt::SizeBDiagCursor);
    case 32644: return cursorHandle(Qt::SizeHorCursor);
    case 32645: return cursorHandle(Qt::SizeVerCursor);
    case 32646: return cursorHandle(Qt::SizeAllCursor);
    case 32648: return cursorHandle(Qt::ForbiddenCursor);
    case 32649: return cursorHandle(Qt::PointingHandCursor);
    case 32650: return cursorHandle(Qt::BusyCursor);
    case 32651: return cursorHandle(Qt::WhatsThisCursor);
    default: return nullptr;
    }
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old;
    HWND where;
    {
        std::lock_guard lock(state().mutex);
        old = state().currentCursor;
        state().currentCursor = cursor;
        where = state().capture ? state().capture : state().hover;
    }
    // A null cursor hides the pointer, as on Windows, while a handle that is not one of ours shows
    // the arrow.
    Qt::CursorShape shape = Qt::BlankCursor;
    if (cursor && !cursorShape(cursor, &shape)) shape = Qt::ArrowCursor;
    auto apply = [where, shape] {
        if (HostWidget* widget = WindowHostWidget(where)) widget->setCursor(shape);
    };
    // With neither capture nor hover the cursor is just recorded, and no widget is changed.
    if (where) {
        if (onGuiThread())
            apply();
        else
            postToGui(apply);
    }
    return old;
}

HCURSOR GetCursor() {
    std::lock_guard lock(state().mutex);
    return state().currentCursor;
}

int ShowCursor(BOOL show) {
    std::lock_guard lock(state().mutex);
    g_cursorCount += show ? 1 : -1;
    return g_cursorCount;
}

UINT GetDoubleClickTime() {
    if (onGuiThread()) return UINT(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    // The style hints are read on the GUI thread; elsewhere the Windows default of 500 ms is
    // returned.
    return 500;
}

// ---- Dropped files ---------------------------------------------------------------------------

namespace {

struct DropData {
    std::vector<std::string> paths;
    POINT point;
};

std::mutex g_dropMutex;
std::set<DropData*> g_drops;

// Compares the address with the live set before anything reads through it, so a finished or
// foreign handle gives nullptr. The caller holds g_dropMutex for as long as it uses the result.
DropData* liveDrop(HDROP drop) {
    auto* d = reinterpret_cast<DropData*>(drop);
    return g_drops.count(d) ? d : nullptr;
}

}  // namespace

// The handle lives until DragFinish. Null entries in paths are skipped, so DragQueryFileA may
// report fewer files than count.
HDROP platform::CreateDropHandle(const char* const* paths, int count, POINT clientPoint) {
    if (!paths || count <= 0) return nullptr;
    auto* d = new DropData;
    for (int i = 0; i < count; ++i)
        if (paths[i]) d->paths.emplace_back(paths[i]);
    d->point = clientPoint;
    std::lock_guard lock(g_dropMutex);
    g_drops.insert(d);
    return reinterpret_cast<HDROP>(d);
}

bool platform::PostDroppedFiles(HWND hwnd, const char* const* paths, int count, POINT clientPoint) {
    if (!IsWindow(hwnd) || !paths || count <= 0) return false;
    auto* d = reinterpret_cast<DropData*>(CreateDropHandle(paths, count, clientPoint));
    // Once posted, the handle belongs to the receiver of WM_DROPFILES, which ends it with
    // DragFinish. If posting fails, nobody else would free it.
    if (!PostMessageA(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(d), 0)) {
        DragFinish(reinterpret_cast<HDROP>(d));
        return false;
    }
    return true;
}

// Sets or clears the style bit that dropTarget looks for. The cast widens the flag before it is
// inverted, so the other bits of ex survive.
void DragAcceptFiles(HWND hwnd, BOOL accept) {
    LONG_PTR ex = GetWindowLongPtrA(hwnd, GWL_EXSTYLE);
    SetWindowLongPtrA(hwnd, GWL_EXSTYLE, accept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~LONG_PTR(WS_EX_ACCEPTFILES)));
}

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size) {
    std::lock_guard lock(g_dropMutex);
    DropData* d = liveDrop(drop);
    if (!d) return 0;
    // This index asks for the number of files instead of a path.
    if (index == 0xFFFFFFFFu) return UINT(d->paths.size());
    if (index >= d->paths.size()) return 0;
    const std::string& p = d->paths[index];
    // The length leaves out the terminating zero, so the caller needs a buffer one byte larger.
    if (!buffer) return UINT(p.size());
    if (size == 0) return 0;
    // One byte is kept for the terminator: a path of 10 bytes and a size of 5 copy 4 bytes, add
    // the zero and return 4. The test above keeps size - 1 from wrapping around.
    size_t n = std::min<size_t>(p.size(), size - 1);
    std::memcpy(buffer, p.data(), n);
    buffer[n] = 0;
    return UINT(n);
}

BOOL DragQueryPoint(HDROP drop, LPPOINT point) {
    std::lock_guard lock(g_dropMutex);
    DropData* d = liveDrop(drop);
    if (!d || !point) return FALSE;
    *point = d->point;
    return TRUE;
}

void DragFinish(HDROP drop) {
    std::lock_guard lock(g_dropMutex);
    DropData* d = liveDrop(drop);
    // A second DragFinish for the same handle ends here, because the first one took it out of the
    // set.
    if (!d) return;
    g_drops.erase(d);
    delete d;
}
