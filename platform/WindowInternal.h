// The window half's own state: the table of window objects behind the handles, the GUI
// thread's message queue and the helpers the Window*.cpp files share. Not for use above
// platform/.
#pragma once

#include "platform/Window.h"

#include <QImage>
#include <QPointer>
#include <QRegion>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class QObject;
class QTimer;
class QMouseEvent;
class QWheelEvent;
class QKeyEvent;

namespace platform {

class HostWidget;

namespace detail {

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int clsExtra = 0;
    int wndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
};

// The backing image of one window and the mutex that guards it. Surfaces are never freed
// while the process runs (a destroyed window's image is released), so that a reference to
// the mutex stays valid for a thread that still holds it.
// The image holds only the part of the client area the window's ancestors let be seen (a
// column's inner window scrolled in its room shows a room's worth of it): `origin` is where
// that part starts, in client coordinates. `drawn` tells that the window has been drawn into,
// so that the part it gains when it moves or grows must be painted.
struct Surface {
    std::recursive_mutex mutex;
    QImage image;
    QPoint origin;
    bool drawn = false;
};

struct Margins {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct WindowObject {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    HWND parent = nullptr;  // child windows
    HWND owner = nullptr;   // top-level windows
    std::vector<HWND> children;  // z-order, topmost first
    RECT rect{};                 // window rectangle: parent's client coordinates for a child, screen for a top-level
    RECT normalRect{};           // top-level rectangle before minimising or maximising
    bool destroying = false;  // visibility, disabling, minimising and maximising live in the style bits
    std::string text;
    std::vector<unsigned char> extra;  // window extra bytes (dialogs keep DWLP_* there)
    QRegion invalid;              // client coordinates
    bool erase = false;
    bool internalPaint = false;
    // Counts the times the update region was taken (BeginPaint): a paint that took it has
    // validated what it paints, and what is invalid after it was asked for while it painted.
    unsigned updatesTaken = 0;
    Surface* surface = nullptr;
    BYTE alpha = 255;
    COLORREF colorKey = 0;
    DWORD layeredFlags = 0;
    HRGN windowRegion = nullptr;
    bool trackLeave = false;
    HCURSOR cursor = nullptr;
    // Dialogs
    bool isDialog = false;
    bool modal = false;
    bool dialogEnded = false;
    INT_PTR dialogResult = 0;
    HWND lastFocus = nullptr;
    int baseUnitX = 0;  // dialog units of the template's font
    int baseUnitY = 0;
    int menuBar = 0;  // height of the menu bar between the frame and the client area; 0 without one
    QPointer<HostWidget> widget;  // GUI thread only
};

// A queued message. Keys and the wheel go to the window with the keyboard focus, and a move or
// click queued before them may still move the focus (a view takes it when the pointer comes
// over it, a click in a list gives it to the list): their window is settled when a loop takes
// them, as on Windows, from the focus then (`followsFocus`); a wheel goes, failing that, to the
// window it turned over (`wheelOver`, found when it was queued), a key to the active window.
struct PostedMessage : MSG {
    PostedMessage(const MSG& m, bool followsFocus = false, HWND wheelOver = nullptr)
        : MSG(m), followsFocus(followsFocus), wheelOver(wheelOver) {}
    bool followsFocus;
    HWND wheelOver;
};

// Process-wide state of the window half. `mutex` guards everything except the surfaces'
// images (their own mutexes) and the widgets (GUI thread only). Never take a surface mutex
// while holding `mutex`.
struct State {
    std::recursive_mutex mutex;
    std::map<uintptr_t, std::shared_ptr<WindowObject>> windows;  // by handle; creation order
    // The windows that may wait for a paint (an invalid region or an internal paint), in the
    // order of `windows`: more than those, never fewer (nextWindowToPaint drops the others), so
    // that the loop's look for a window to paint, made for every message, does not walk all
    // windows.
    std::set<uintptr_t> awaitingPaint;
    // Windows with something to paint that were hidden or out of view when last looked at, and
    // the shape generation they were looked at in. Whether a window can be painted changes only
    // with the shape (a window shown or hidden, moved or sized, given a new parent, style or menu
    // bar: `windowShapeChanged`), so until then the loop does not look at them again: the views
    // hidden at start wait with their first paint, and the look made for every message walked
    // them all.
    std::set<uintptr_t> awaitingShow;
    uint64_t awaitingShowGeneration = 0;
    uint64_t shapeGeneration = 0;
    std::map<std::string, std::shared_ptr<WindowClass>> classes;  // by lower-case name
    std::vector<HWND> topLevels;                                  // z-order, topmost first
    std::deque<Surface> surfaces;
    uintptr_t nextHandle = 0x10000;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    HWND hover = nullptr;  // window under the cursor, for mouse-leave tracking
    POINT cursorPos{};
    bool cursorKnown = false;
    HCURSOR currentCursor = nullptr;
    BYTE keys[256]{};      // bit 0x80: down, bit 0x01: toggled
    std::deque<PostedMessage> posted;
    bool quitPending = false;
    int quitCode = 0;
    DWORD messageTime = 0;
    POINT messagePos{};
    RECT screen{0, 0, 1024, 768};  // primary screen and its work area, read on the GUI thread
    RECT workArea{0, 0, 1024, 768};
    int menuBarHeight = 0;  // one row of a menu bar in the current style; 0 until measured
    // What a window's image shows where it has not been drawn into yet (the room a resize adds):
    // the ground of the last top-level window mapped (Window.cpp), not black, since a screen
    // may show an image before its window's next paint.
    std::atomic<uint32_t> unpaintedGround{0xFF000000u};
};

State& state();

// One row of a menu bar in the style in use, measured on the GUI thread when first asked for.
// Not at start: the menu bar Qt makes for it loads the style's icons and with them every
// image-format plug-in, before the splash could be shown. Call it without state().mutex held.
int menuBarHeight();

// The window object behind a handle (null for unknown and destroyed ones). The shared pointer
// keeps the object alive while the caller uses it; its fields are read under state().mutex.
std::shared_ptr<WindowObject> find(HWND hwnd);

// Starts Qt when nothing did yet; the calling thread becomes the GUI thread.
void ensureGui();
bool onGuiThread();

// Runs a task on the GUI thread and waits for its result; the GUI thread runs it between
// its other work and from every wait that pumps sent messages. On the GUI thread: at once.
LRESULT runOnGui(const std::function<LRESULT()>& task);
// Queues work for the GUI thread without waiting (widget updates).
void postToGui(std::function<void()> task);

// Calls a window procedure with the bookkeeping of a sent message.
LRESULT callProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Geometry helpers (read under state().mutex).
// The frame alone (borders and caption) that a window of that style has.
Margins nonClientMargins(DWORD style, DWORD exStyle, bool topLevel);
// Everything between the window rectangle and the client area: the frame and the menu bar.
Margins nonClientMargins(const WindowObject& w);
// Where the menu bar lies in the window's widget (empty without one).
QRect menuBarArea(const WindowObject& w);
bool isTopLevel(const WindowObject& w);
bool usesSystemFrame(const WindowObject& w);
POINT clientOriginOnScreen(const WindowObject& w);
SIZE clientSize(const WindowObject& w);
HWND rootOf(HWND hwnd);
bool isVisibleChain(HWND hwnd);
// Something that decides whether windows can be seen changed (see State::awaitingShow). The
// caller holds state().mutex.
void windowShapeChanged();
// Whether the window lies wholly outside the client area of one of its ancestors (a control
// scrolled out of its panel's room): nothing of it can be seen, so it is neither given an image
// nor painted until it comes into view.
bool isOutOfView(HWND hwnd);
// The part of the window's client area (client coordinates) that lies within every ancestor's
// client area: all that can ever be seen of it where it stands. Read under state().mutex.
QRect shownClientPart(const WindowObject& w);
// What of the shown part the window's own image has to hold: the shown part less what its visible
// child windows cover (each shows its own picture there, HostWidget::paintEvent), as one
// rectangle; empty for a container its children fill. Read under state().mutex.
QRect surfacePart(const WindowObject& w);
// The window's surface (null when it has none), read under state().mutex.
Surface* surfaceOf(const WindowObject& w);
// surfacePart read under state().mutex, which the caller does not hold (it may hold the
// surface's own mutex, which is always taken first).
QRect lockedSurfacePart(const WindowObject& w);
bool isEnabledChain(HWND hwnd);

// Mirrors the object's state onto its widget (GUI thread; queued from other threads).
void syncWidget(HWND hwnd);
// Stacks a child's widget among its siblings' where the parent's child list has the window, so
// that what is drawn on top is what takes the clicks (Qt puts a new widget over its siblings,
// and leaves them as they are when the window list's order changes).
void stackAmongSiblings(HWND hwnd);
void syncWidgetGeometry(HWND hwnd);
// The window moved or changed size: the images of it and of its descendants that were drawn
// into shrink to their shown parts, and what they newly show is to be painted; an image grows
// when that paint comes (WindowBackingImage), to what the window shows then, for a layout sizes
// a window before its children. A window not drawn into yet gets its image when it first is,
// at the size it has then.
void resizeSurface(HWND hwnd);
// A child was shown, hidden, moved, sized or destroyed: the parent paints what the child no
// longer covers, and its image grows to it when it does.
void refitParentSurface(HWND child);
// Exact: the image is made for `part` alone. Holding: an image that holds `part` and is not
// more than twice its size stays (children shown and hidden, or moved about, do not make their
// parent's image anew each time).
enum class SurfaceFit { Exact, Holding };
// Fits the image to `part` of the client area (client coordinates), keeping what the old
// image held there; returns the part the old image did not hold. The caller holds the surface mutex.
QRegion fitSurfaceImage(Surface& surface, const QRect& part, SurfaceFit fit = SurfaceFit::Exact);
// Makes room for the window's menu bar above the client area, or gives it back; the client
// area shrinks or grows and the window hears WM_SIZE and WM_MOVE. Waits for the GUI thread.
void setMenuBarShown(HWND hwnd, bool shown);
// Takes the window's menu bar out of use while the window is disabled (a modal dialog over
// it), as the system does: its commands would reach a window that takes no input.
void syncMenuBarEnabled(HWND hwnd);

// Painting cycle.
void schedulePaint();
HWND nextWindowToPaint();
void dispatchPaint(HWND hwnd);
void invalidateWindow(HWND hwnd, const QRegion* region, bool erase, bool children);

// Queue.
DWORD messageClock();  // milliseconds, the time stamp of queued messages
void postMessageInternal(const PostedMessage& msg);
void wakeGui();
void removeTimerMessages(HWND hwnd, UINT_PTR id);
void killWindowTimers(HWND hwnd);
void startInstanceServer(const std::string& className);

// Input (WindowInput.cpp): Qt's events of a widget become the messages Windows would queue.
void routeMouse(HostWidget* receiver, QMouseEvent* e, int kind);  // kind: 0 move, 1 press, 2 release, 3 double click
void routeWheel(HostWidget* receiver, QWheelEvent* e);
// The window a wheel turned over `over` goes to: the focus window while it is shown, else that
// one; null when the window is disabled (the wheel goes nowhere).
HWND wheelTarget(HWND over);
// The window a key goes to: the focus window, else the active one; null when there is none.
HWND keyTarget();
void routeKey(QKeyEvent* e, bool press);
void cursorLeftTopLevel();
HWND dropTarget(HostWidget* receiver, QPoint global);
void forgetWindowInput(HWND hwnd);
std::string takeKeyText(int slot);
// Shift, Control and Alt as they were when the key-down message with this lParam happened
// (none for a message that did not come from the keyboard).
Qt::KeyboardModifiers keyDownModifiers(LPARAM lParam);
void activate(HWND top, bool fromWindowSystem = false);
void installGuiHooks();
// The session is ending: WM_QUERYENDSESSION to every top-level window, then WM_ENDSESSION with
// the outcome; false when a window refused.
bool askEndSession();
void sendSizeMessage(HWND hwnd);
void sendMoveMessage(HWND hwnd);

// Widgets waiting to be deleted at a point where none of their event handlers runs.
void retireWidget(HostWidget* widget);

// Dialogs.
const DLGTEMPLATEA* findDialogTemplate(WORD id);

}  // namespace detail
}  // namespace platform
