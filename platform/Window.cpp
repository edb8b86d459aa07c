// Window classes, creation and destruction, window data, hierarchy, geometry and state.
#include "platform/Window.h"

#include "platform/Gdi.h"
#include "platform/HostWidget.h"
#include "platform/WindowInternal.h"

#include <QApplication>
#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstdlib>
#include <QMenuBar>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>

namespace platform::detail {

State& state() {
    static State* s = new State;  // lives as long as the process: windows may be touched at exit
    return *s;
}

std::shared_ptr<WindowObject> find(HWND hwnd) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == s.windows.end() || !it->second) return nullptr;
    return it->second;
}

namespace {

std::string lowerName(const char* name) {
    std::string n = name ? name : "";
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return n;
}

constexpr int kCaptionHeight = 23;
constexpr int kToolCaptionHeight = 17;
constexpr uintptr_t kDesktopHandle = 0x100;

HWND desktopHandle() { return reinterpret_cast<HWND>(kDesktopHandle); }

void sendSize(HWND hwnd) {
    auto w = find(hwnd);
    if (!w) return;
    WPARAM kind;
    SIZE size;
    {
        std::lock_guard lock(state().mutex);
        kind = (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        size = (w->style & WS_MINIMIZE) ? SIZE{0, 0} : clientSize(*w);
    }
    callProc(hwnd, WM_SIZE, kind, MAKELPARAM(WORD(size.cx), WORD(size.cy)));
}

void sendMove(HWND hwnd) {
    auto w = find(hwnd);
    if (!w) return;
    POINT p;
    {
        std::lock_guard lock(state().mutex);
        if (isTopLevel(*w)) {
            p = clientOriginOnScreen(*w);
        } else {
            Margins m = nonClientMargins(w->style, w->exStyle, false);
            p = POINT{w->rect.left + m.left, w->rect.top + m.top};
        }
    }
    callProc(hwnd, WM_MOVE, 0, MAKELPARAM(WORD(SHORT(p.x)), WORD(SHORT(p.y))));
}

MINMAXINFO queryMinMax(HWND hwnd) {
    State& s = state();
    MINMAXINFO mmi{};
    {
        std::lock_guard lock(s.mutex);
        auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
        Margins m{};
        if (it != s.windows.end()) m = nonClientMargins(it->second->style, it->second->exStyle, true);
        int w = s.workArea.right - s.workArea.left, h = s.workArea.bottom - s.workArea.top;
        mmi.ptMaxSize = POINT{w + m.left + m.right, h + m.top + m.bottom};
        mmi.ptMaxPosition = POINT{s.workArea.left - m.left, s.workArea.top - m.top};
        mmi.ptMinTrackSize = POINT{112, 27};
        mmi.ptMaxTrackSize = POINT{s.screen.right - s.screen.left + 12, s.screen.bottom - s.screen.top + 12};
    }
    callProc(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    return mmi;
}

}  // namespace

// The user's resizing keeps to the window's tracking limits (WM_GETMINMAXINFO): Qt's
// minimum and maximum sizes of the widget, in the widget's own terms.
void applyTrackLimits(HWND hwnd) {
    auto w = find(hwnd);
    if (!w) return;
    {
        std::lock_guard lock(state().mutex);
        if (!isTopLevel(*w) || !(w->style & WS_THICKFRAME)) return;
    }
    MINMAXINFO mmi = queryMinMax(hwnd);
    HostWidget* widget = WindowHostWidget(hwnd);
    if (!widget) return;
    QSize frame;
    {
        std::lock_guard lock(state().mutex);
        if (usesSystemFrame(*w)) {
            Margins m = nonClientMargins(w->style, w->exStyle, true);
            frame = QSize(m.left + m.right, m.top + m.bottom);
        }
    }
    QSize minimum(std::max<int>(mmi.ptMinTrackSize.x - frame.width(), 1),
                  std::max<int>(mmi.ptMinTrackSize.y - frame.height(), 1));
    QSize maximum(std::max<int>(mmi.ptMaxTrackSize.x - frame.width(), minimum.width()),
                  std::max<int>(mmi.ptMaxTrackSize.y - frame.height(), minimum.height()));
    widget->setSyncing(true);
    widget->setMinimumSize(minimum);
    widget->setMaximumSize(maximum);
    widget->setSyncing(false);
    syncWidgetGeometry(hwnd);
}

// Activates a top-level window: WM_ACTIVATE to the old and the new one; DefWindowProcA then
// gives the new one the focus unless a window inside it has it already.
void activate(HWND top, bool fromWindowSystem) {
    State& s = state();
    HWND old;
    bool changed;
    {
        std::lock_guard lock(s.mutex);
        old = s.active;
        changed = old != top;
        if (changed) {
            s.active = top;
            auto it = std::find(s.topLevels.begin(), s.topLevels.end(), top);
            if (it != s.topLevels.end()) std::rotate(s.topLevels.begin(), it, it + 1);
        }
    }
    if (changed) {
        if (old && IsWindow(old)) callProc(old, WM_ACTIVATE, 0 /*WA_INACTIVE*/, reinterpret_cast<LPARAM>(top));
        if (top) callProc(top, WM_ACTIVATE, 1 /*WA_ACTIVE*/, reinterpret_cast<LPARAM>(old));
    }
    if (fromWindowSystem) return;  // Qt made it active already; telling it again would echo back
    // The window system is asked even when the window is ours to count active already: a dialog
    // whose control takes the focus while it is built becomes active before it is on the screen,
    // and on its showing the window manager must still be asked to give it the keyboard.
    if (auto* widget = WindowHostWidget(top); widget && (changed || !widget->isActiveWindow())) {
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) widget->raise();
        widget->activateWindow();
    }
}

void sendSizeMessage(HWND hwnd) { sendSize(hwnd); }
void sendMoveMessage(HWND hwnd) { sendMove(hwnd); }

namespace {

void collectSubtree(HWND hwnd, std::vector<HWND>& out) {
    out.push_back(hwnd);
    auto w = find(hwnd);
    if (!w) return;
    std::vector<HWND> kids;
    {
        std::lock_guard lock(state().mutex);
        kids = w->children;
    }
    for (HWND k : kids) collectSubtree(k, out);
}

void sendDestroyMessages(HWND hwnd) {
    callProc(hwnd, WM_DESTROY, 0, 0);
    auto w = find(hwnd);
    if (!w) return;
    std::vector<HWND> kids;
    {
        std::lock_guard lock(state().mutex);
        kids = w->children;
    }
    for (HWND k : kids) sendDestroyMessages(k);
}

void finalDestroy(HWND hwnd) {
    auto w = find(hwnd);
    if (!w) return;
    std::vector<HWND> kids;
    {
        std::lock_guard lock(state().mutex);
        kids = w->children;
    }
    for (HWND k : kids) finalDestroy(k);
    callProc(hwnd, WM_NCDESTROY, 0, 0);
    killWindowTimers(hwnd);
    forgetWindowInput(hwnd);
    State& s = state();
    Surface* surface = nullptr;
    {
        std::lock_guard lock(s.mutex);
        if (w->parent) {
            if (auto p = s.windows.find(reinterpret_cast<uintptr_t>(w->parent)); p != s.windows.end()) {
                auto& list = p->second->children;
                list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
            }
        } else {
            s.topLevels.erase(std::remove(s.topLevels.begin(), s.topLevels.end(), hwnd), s.topLevels.end());
        }
        // A wheel waiting for the focus is given its window when it is taken.
        s.posted.erase(std::remove_if(s.posted.begin(), s.posted.end(),
                                      [&](const PostedMessage& m) { return m.hwnd == hwnd && !m.followsFocus; }),
                       s.posted.end());
        if (s.focus == hwnd) s.focus = nullptr;
        if (s.active == hwnd) s.active = nullptr;
        if (s.capture == hwnd) s.capture = nullptr;
        if (s.hover == hwnd) s.hover = nullptr;
        s.windows.erase(reinterpret_cast<uintptr_t>(hwnd));
        s.awaitingPaint.erase(reinterpret_cast<uintptr_t>(hwnd));
        s.awaitingShow.erase(reinterpret_cast<uintptr_t>(hwnd));
        surface = w->surface;
    }
    if (surface) {
        std::lock_guard surfaceLock(surface->mutex);
        surface->image = QImage();
        surface->drawn = false;
    }
    if (w->windowRegion) DeleteObject(w->windowRegion);  // SetWindowRgn gave it to the window
    if (HostWidget* widget = w->widget.data()) {
        widget->detach();
        widget->hide();
        retireWidget(widget);
    }
}

Qt::WindowFlags topLevelFlags(DWORD style, DWORD exStyle, bool owned) {
    Qt::WindowFlags f = (exStyle & WS_EX_TOOLWINDOW) || owned ? Qt::Tool : Qt::Window;
    if ((style & WS_CAPTION) != WS_CAPTION) f |= Qt::FramelessWindowHint;
    if (exStyle & WS_EX_TOPMOST) f |= Qt::WindowStaysOnTopHint;
    return f;
}

}  // namespace

Margins nonClientMargins(DWORD style, DWORD exStyle, bool topLevel) {
    int b = 0;
    if (style & WS_THICKFRAME)
        b = 4;
    else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME))
        b = 3;
    else if (style & WS_BORDER)
        b = 1;
    if (exStyle & WS_EX_CLIENTEDGE) b += 2;
    Margins m{b, b, b, b};
    if (topLevel && (style & WS_CAPTION) == WS_CAPTION)
        m.top += (exStyle & WS_EX_TOOLWINDOW) ? kToolCaptionHeight : kCaptionHeight;
    return m;
}

Margins nonClientMargins(const WindowObject& w) {
    Margins m = nonClientMargins(w.style, w.exStyle, isTopLevel(w));
    m.top += w.menuBar;
    return m;
}

bool isTopLevel(const WindowObject& w) { return !(w.style & WS_CHILD) || !w.parent; }

// Top-level windows with a caption get their frame from the window manager: their widget
// covers only the menu bar and the client area. Every other window draws its own border
// inside its widget.
bool usesSystemFrame(const WindowObject& w) { return isTopLevel(w) && (w.style & WS_CAPTION) == WS_CAPTION; }

namespace {

// The part of the non-client area that lies outside the window's widget.
Margins widgetFrame(const WindowObject& w) {
    return usesSystemFrame(w) ? nonClientMargins(w.style, w.exStyle, true) : Margins{};
}

// Where the client area starts inside the window's widget (menu bar and self-drawn borders).
QPoint widgetClientOffset(const WindowObject& w) {
    Margins m = nonClientMargins(w), frame = widgetFrame(w);
    return QPoint(m.left - frame.left, m.top - frame.top);
}

}  // namespace

SIZE clientSize(const WindowObject& w) {
    Margins m = nonClientMargins(w);
    return SIZE{std::max<LONG>(0, w.rect.right - w.rect.left - m.left - m.right),
                std::max<LONG>(0, w.rect.bottom - w.rect.top - m.top - m.bottom)};
}

POINT clientOriginOnScreen(const WindowObject& w) {
    Margins m = nonClientMargins(w);
    POINT p{w.rect.left + m.left, w.rect.top + m.top};
    if (!isTopLevel(w)) {
        State& s = state();
        auto it = s.windows.find(reinterpret_cast<uintptr_t>(w.parent));
        if (it != s.windows.end()) {
            POINT o = clientOriginOnScreen(*it->second);
            p.x += o.x;
            p.y += o.y;
        }
    }
    return p;
}

HWND rootOf(HWND hwnd) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    HWND cur = hwnd;
    for (;;) {
        auto it = s.windows.find(reinterpret_cast<uintptr_t>(cur));
        if (it == s.windows.end()) return nullptr;
        if (isTopLevel(*it->second)) return cur;
        cur = it->second->parent;
    }
}

void windowShapeChanged() { ++state().shapeGeneration; }

bool isVisibleChain(HWND hwnd) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (HWND cur = hwnd; cur;) {
        auto it = s.windows.find(reinterpret_cast<uintptr_t>(cur));
        if (it == s.windows.end()) return false;
        const WindowObject& w = *it->second;
        if (!(w.style & WS_VISIBLE) || (w.style & WS_MINIMIZE)) return false;
        if (isTopLevel(w)) return true;
        cur = w.parent;
    }
    return false;
}

bool isOutOfView(HWND hwnd) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == s.windows.end()) return false;
    const WindowObject* w = it->second.get();
    // The window's rectangle in its parent's client coordinates, cut by each ancestor's client
    // area in turn.
    QRect visible(QPoint(w->rect.left, w->rect.top), QPoint(w->rect.right - 1, w->rect.bottom - 1));
    if (visible.isEmpty()) return false;  // an empty window is painted as before (internal paints)
    while (!isTopLevel(*w)) {
        auto parent = s.windows.find(reinterpret_cast<uintptr_t>(w->parent));
        if (parent == s.windows.end()) return false;
        const WindowObject& p = *parent->second;
        const SIZE room = clientSize(p);
        visible &= QRect(0, 0, room.cx, room.cy);
        if (visible.isEmpty()) return true;
        if (isTopLevel(p)) break;
        const Margins m = nonClientMargins(p);
        visible.translate(p.rect.left + m.left, p.rect.top + m.top);
        w = &p;
    }
    return false;
}

QRect shownClientPart(const WindowObject& w) {
    const SIZE size = clientSize(w);
    QRect part(0, 0, size.cx, size.cy);
    if (part.isEmpty()) return QRect();
    // Each ancestor's client area, in the window's client coordinates, cuts the part.
    QPoint offset;
    for (const WindowObject* cur = &w; !isTopLevel(*cur);) {
        auto parent = state().windows.find(reinterpret_cast<uintptr_t>(cur->parent));
        if (parent == state().windows.end()) break;
        const Margins m = nonClientMargins(*cur);
        offset += QPoint(cur->rect.left + m.left, cur->rect.top + m.top);
        const WindowObject& p = *parent->second;
        const SIZE room = clientSize(p);
        part &= QRect(-offset.x(), -offset.y(), room.cx, room.cy);
        if (part.isEmpty()) return QRect();
        cur = &p;
    }
    return part;
}

QRect surfacePart(const WindowObject& w) {
    const QRect shown = shownClientPart(w);
    if (shown.isEmpty() || w.children.empty()) return shown;
    QRegion uncovered(shown);
    for (HWND child : w.children) {
        auto it = state().windows.find(reinterpret_cast<uintptr_t>(child));
        if (it == state().windows.end()) continue;
        const WindowObject& c = *it->second;
        // Only a child that shows a whole rectangle of its own picture hides the parent there.
        if (!(c.style & WS_VISIBLE) || (c.style & WS_MINIMIZE) || c.destroying || c.windowRegion ||
            (c.exStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT)))
            continue;
        uncovered -= QRect(QPoint(c.rect.left, c.rect.top), QPoint(c.rect.right - 1, c.rect.bottom - 1));
        if (uncovered.isEmpty()) return QRect();
    }
    return uncovered.boundingRect();
}

Surface* surfaceOf(const WindowObject& w) {
    std::lock_guard lock(state().mutex);
    return w.surface;
}

QRect lockedSurfacePart(const WindowObject& w) {
    std::lock_guard lock(state().mutex);
    return surfacePart(w);
}

bool isEnabledChain(HWND hwnd) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (HWND cur = hwnd; cur;) {
        auto it = s.windows.find(reinterpret_cast<uintptr_t>(cur));
        if (it == s.windows.end()) return false;
        const WindowObject& w = *it->second;
        if (w.style & WS_DISABLED) return false;
        if (isTopLevel(w)) return true;
        cur = w.parent;
    }
    return false;
}

void ensureGui() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "tovix";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        QGuiApplication::setQuitOnLastWindowClosed(false);
        State& s = state();
        auto readScreen = [] {
            State& st = state();
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                QRect g = screen->geometry(), a = screen->availableGeometry();
                std::lock_guard lock(st.mutex);
                st.screen = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
                st.workArea = RECT{a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
            }
        };
        readScreen();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QObject::connect(screen, &QScreen::geometryChanged, readScreen);
            QObject::connect(screen, &QScreen::availableGeometryChanged, readScreen);
        }
        (void)s;
        installGuiHooks();
    });
}

int menuBarHeight() {
    {
        std::lock_guard lock(state().mutex);
        if (state().menuBarHeight > 0) return state().menuBarHeight;
    }
    // Measured by whichever thread asks first, on the GUI thread; two measures give the same.
    const auto measure = [] {
        QMenuBar probe;
        probe.setNativeMenuBar(false);
        // An action, not a drop-down: a QMenu made this early upsets a later drag loop (offscreen).
        probe.addAction(QStringLiteral("File"));
        return LRESULT(probe.sizeHint().height());
    };
    if (!QCoreApplication::instance()) return 20;   // Qt not started: the height it starts with
    const int measured = int(runOnGui(measure));
    std::lock_guard lock(state().mutex);
    if (state().menuBarHeight <= 0) state().menuBarHeight = measured > 0 ? measured : 20;
    return state().menuBarHeight;
}

namespace {
// A window image of 2 MB or more lies on huge-page boundaries and asks the system for huge
// pages (a hint; without them it is ordinary memory): faulting in the tens of megabytes that
// the shown views' images take at start one 4 KB page at a time was most of the first layout.
QImage newSurfaceImage(LONG width, LONG height) {
    constexpr size_t kHugePage = size_t(2) << 20;
    const size_t bytes = size_t(std::max<LONG>(width, 0)) * size_t(std::max<LONG>(height, 0)) * 4;
    if (bytes < kHugePage) return QImage(std::max<LONG>(width, 0), std::max<LONG>(height, 0), QImage::Format_RGB32);
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = std::aligned_alloc(kHugePage, rounded);
    if (!memory) return QImage();
    ::madvise(memory, rounded, MADV_HUGEPAGE);
    return QImage(static_cast<uchar*>(memory), int(width), int(height), qsizetype(width) * 4, QImage::Format_RGB32,
                  [](void* data) { std::free(data); }, memory);
}
}  // namespace

namespace {
QRect imageArea(const Surface& surface) {
    return surface.image.isNull() ? QRect() : QRect(surface.origin, surface.image.size());
}

// An image that holds the part and is at most twice its size serves it.
bool imageServes(const QRect& image, const QRect& part) {
    return !part.isEmpty() && image.contains(part) &&
           qint64(part.width()) * part.height() * 2 >= qint64(image.width()) * image.height();
}
}  // namespace

QRegion fitSurfaceImage(Surface& surface, const QRect& part, SurfaceFit fit) {
    const QRect old = imageArea(surface);
    if (part.isEmpty()) {
        surface.image = QImage();   // nothing of the window can be seen: no memory for it
        return QRegion();
    }
    if (old == part) return QRegion();
    if (fit == SurfaceFit::Holding && imageServes(old, part)) return QRegion();
    QImage next = newSurfaceImage(part.width(), part.height());
    if (!next.isNull()) {
        // Row by row, each pixel written once: the old picture where it reaches, the ground beyond.
        const uint32_t ground = state().unpaintedGround.load(std::memory_order_relaxed);
        const QRect kept = old & part;
        for (int y = 0; y < next.height(); ++y) {
            auto* line = reinterpret_cast<uint32_t*>(next.scanLine(y));
            auto* end = line + next.width();
            const int row = part.top() + y;
            if (kept.isEmpty() || row < kept.top() || row > kept.bottom()) {
                std::fill(line, end, ground);
                continue;
            }
            auto* from = line + (kept.left() - part.left());
            std::fill(line, from, ground);
            const auto* source = reinterpret_cast<const uint32_t*>(surface.image.constScanLine(row - old.top()));
            std::memcpy(from, source + (kept.left() - old.left()), size_t(kept.width()) * 4);
            std::fill(from + kept.width(), end, ground);
        }
    }
    surface.image = std::move(next);
    surface.origin = part.topLeft();
    return surface.image.isNull() ? QRegion() : QRegion(part) - QRegion(old);
}

namespace {
// Fits the image of a window drawn into before to what it has to hold now, where that is no
// more than it holds; what it newly has to show is painted, as after an exposure, and the image
// grows when it is. A top-level window shown gets its image at once (it is mapped with its
// picture); any other waits until it is first drawn into.
void refitSurface(const std::shared_ptr<WindowObject>& w, bool asRoot) {
    Surface* surface = surfaceOf(*w);
    if (!surface) return;
    QRegion gained;
    {
        std::lock_guard surfaceLock(surface->mutex);
        bool shownTopLevel = false;
        if (!surface->drawn && asRoot) {
            std::lock_guard lock(state().mutex);
            shownTopLevel = isTopLevel(*w) && isVisibleChain(w->handle);
        }
        if (!surface->drawn && !shownTopLevel) return;
        const bool firstImage = !surface->drawn;
        surface->drawn = true;
        const QRect part = lockedSurfacePart(*w);
        const QRect held = imageArea(*surface);
        if (firstImage || part.isEmpty() || held.contains(part)) {
            gained = fitSurfaceImage(*surface, part);
        } else {
            // A layout sizes a window before its children: what it seems to show now is mostly
            // theirs a moment later. The room it gains is painted, and the image grows when it
            // is, to what the window shows then (WindowBackingImage).
            gained = QRegion(part) - QRegion(held);
        }
    }
    if (!gained.isEmpty()) invalidateWindow(w->handle, &gained, true, false);
}

// A child's change left the window more to show: what its image does not hold of it is painted
// when the window next paints, and the image is fitted then (WindowBackingImage), to what it
// shows then. A child hidden while another takes its place (a switch of views) leaves the
// window nothing to draw by that time.
void invalidateUnheldPart(const std::shared_ptr<WindowObject>& w) {
    Surface* surface = surfaceOf(*w);
    if (!surface) return;
    QRegion unheld;
    {
        std::lock_guard surfaceLock(surface->mutex);
        if (!surface->drawn) return;   // its first drawing makes its image for all it shows
        const QRect part = lockedSurfacePart(*w);
        const QRect held = imageArea(*surface);
        if (part.isEmpty() || imageServes(held, part)) return;
        unheld = QRegion(part) - QRegion(held);
    }
    if (!unheld.isEmpty()) invalidateWindow(w->handle, &unheld, true, false);
}
}  // namespace

void refitParentSurface(HWND child) {
    std::shared_ptr<WindowObject> parent;
    {
        std::lock_guard lock(state().mutex);
        auto it = state().windows.find(reinterpret_cast<uintptr_t>(child));
        if (it == state().windows.end() || isTopLevel(*it->second)) return;
        auto p = state().windows.find(reinterpret_cast<uintptr_t>(it->second->parent));
        if (p == state().windows.end()) return;
        parent = p->second;
    }
    invalidateUnheldPart(parent);
}

void resizeSurface(HWND hwnd) {
    // The window and everything below it: a move or a new size changes what each can show.
    std::vector<std::shared_ptr<WindowObject>> tree;
    {
        std::lock_guard lock(state().mutex);
        auto root = state().windows.find(reinterpret_cast<uintptr_t>(hwnd));
        if (root == state().windows.end()) return;
        tree.push_back(root->second);
        for (size_t i = 0; i < tree.size(); ++i)
            for (HWND k : tree[i]->children)
                if (auto it = state().windows.find(reinterpret_cast<uintptr_t>(k)); it != state().windows.end())
                    tree.push_back(it->second);
    }
    // Most views and their controls start hidden, and the first layout's sizes are not the
    // maximised ones: the images of windows not drawn into yet are made when they first are.
    for (const auto& w : tree) refitSurface(w, w == tree.front());
    // What the window covers of its parent changed too.
    refitParentSurface(hwnd);
}

namespace {
// Whether a window manager runs on the X display (it names its check window on the root).
// Other platforms (the tests' offscreen one) have none.
bool windowManagerRunning() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return false;
    xcb_connection_t* c = x11->connection();
    static const char kName[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr);
    if (!atom) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_property_reply_t* property =
        atom->atom ? xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr)
                   : nullptr;
    const bool running = property && xcb_get_property_value_length(property) >= 4;
    std::free(property);
    std::free(atom);
    return running;
}

// A top-level window is mapped with its picture: painted into its image, and that picture handed
// to the X server as the window's background before the map, so the server shows it the moment
// the window is mapped, without waiting for the program (on a busy machine the start holds the
// user-interface thread for seconds, and a mapped window showed black until the program came
// round to paint it). Any exposure before the program's first paint (the splash leaving) shows
// that picture too. Only after that paint does the server keep the window's contents (backing
// store, HostWidget::paintEvent): a window the server keeps contents for starts from a copy of
// what lies beneath, black where it is covered, and answers exposures from it, not from the
// background.
void paintBeforeMap(HWND hwnd, QWidget* widget) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* c = x11->connection();
    const auto window = xcb_window_t(widget->winId());
    const uint32_t notUseful = XCB_BACKING_STORE_NOT_USEFUL;
    xcb_change_window_attributes(c, window, XCB_CW_BACKING_STORE, &notUseful);
    if (auto* host = dynamic_cast<HostWidget*>(widget)) host->keepContentsAfterNextPaint();
    RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    // What a child not painted yet leaves shows the window's ground: the colour of the picture's
    // lower right corner (a top-level window's own picture is mostly covered by its children),
    // looked at first on its own so that the whole picture is drawn once, over that ground.
    QImage corner(1, 1, QImage::Format_RGB32);
    corner.fill(0);
    widget->render(&corner, QPoint(), QRegion(widget->width() - 1, widget->height() - 1, 1, 1));
    const uint32_t ground = corner.pixel(0, 0) & 0xFFFFFF;
    if (ground != 0) state().unpaintedGround = 0xFF000000u | ground;
    const int width = widget->width(), height = widget->height();
    if (width <= 0 || height <= 0) return;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    const bool usable = geometry && geometry->depth == 24;
    std::free(geometry);
    if (!usable) return;
    // The picture is at the widget's size, the one the window is mapped at; a maximised window
    // takes its size from the window manager only after the map. The server tiles a background
    // pixmap over the whole window, so the pixmap spans the screen at least: the room the window
    // gains shows the ground, not a second, shifted copy of the picture.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const auto pixmapWidth = uint16_t(std::max<int>(width, screen->width_in_pixels));
    const auto pixmapHeight = uint16_t(std::max<int>(height, screen->height_in_pixels));
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, 24, pixmap, window, pixmapWidth, pixmapHeight);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &ground);
    const xcb_rectangle_t beside[] = {{int16_t(width), 0, uint16_t(pixmapWidth - width), pixmapHeight},
                                      {0, int16_t(height), uint16_t(width), uint16_t(pixmapHeight - height)}};
    xcb_poly_fill_rectangle(c, pixmap, gc, 2, beside);
    // Drawn and handed over in bands of a megabyte at most, each one request (its length counts
    // four-byte units): one band's image serves them all, where a picture of the whole window
    // took megabytes of fresh memory for a moment.
    const size_t line = size_t(width) * 4;
    constexpr size_t kBandBytes = size_t(1) << 20;
    const size_t room = std::min(size_t(xcb_get_maximum_request_length(c)) * 4 - 64, kBandBytes);
    const int band = std::clamp(int(room / line), 1, height);
    QImage picture(width, band, QImage::Format_RGB32);
    if (picture.isNull()) {
        xcb_free_gc(c, gc);
        xcb_free_pixmap(c, pixmap);
        return;
    }
    for (int top = 0; top < height; top += band) {
        const int rows = std::min(band, height - top);
        picture.fill(ground);
        widget->render(&picture, QPoint(), QRegion(0, top, width, rows));
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(width), uint16_t(rows), 0, int16_t(top), 0, 24,
                      uint32_t(line * size_t(rows)), picture.constScanLine(0));
    }
    xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, pixmap);   // the window keeps it as long as it needs it
    // A widget that was a window of its own before it was placed in this one keeps its own X
    // window, whose background is none: the server left there what the screen held before (black)
    // until the program painted it. Such a window shows the picture beneath it instead, its
    // parent's background.
    const uint32_t parentRelative = XCB_BACK_PIXMAP_PARENT_RELATIVE;
    for (const QWidget* child : widget->findChildren<QWidget*>())
        if (const WId native = child->internalWinId())
            xcb_change_window_attributes(c, xcb_window_t(native), XCB_CW_BACK_PIXMAP, &parentRelative);
}
}  // namespace

void syncWidgetGeometry(HWND hwnd) {
    if (!onGuiThread()) {
        postToGui([hwnd] { syncWidgetGeometry(hwnd); });
        return;
    }
    HostWidget* widget = WindowHostWidget(hwnd);
    auto w = find(hwnd);
    if (!widget || !w) return;
    QRect geometry;
    QPoint offset;
    QRect bar;
    bool systemFrame, maximised;
    {
        std::lock_guard lock(state().mutex);
        offset = widgetClientOffset(*w);
        bar = menuBarArea(*w);
        systemFrame = usesSystemFrame(*w);
        maximised = (w->style & WS_MAXIMIZE) && !(w->style & WS_MINIMIZE);
        if (systemFrame) {
            // The window manager draws the frame: the widget holds the menu bar and the client area.
            Margins frame = widgetFrame(*w);
            geometry = QRect(w->rect.left + frame.left, w->rect.top + frame.top,
                             std::max<LONG>(w->rect.right - w->rect.left - frame.left - frame.right, 1),
                             std::max<LONG>(w->rect.bottom - w->rect.top - frame.top - frame.bottom, 1));
        } else {
            QPoint base;
            if (!isTopLevel(*w)) {
                auto p = state().windows.find(reinterpret_cast<uintptr_t>(w->parent));
                if (p != state().windows.end()) base = widgetClientOffset(*p->second);
            }
            geometry = QRect(base.x() + w->rect.left, base.y() + w->rect.top,
                             std::max<LONG>(w->rect.right - w->rect.left, 0),
                             std::max<LONG>(w->rect.bottom - w->rect.top, 0));
        }
    }
    widget->setSyncing(true);
    widget->setClientOffset(offset);
    if (systemFrame && maximised) {
        // A window manager maximises the window itself (syncWidget); without one the window
        // takes the platform's own maximised rectangle.
        if (!windowManagerRunning() && widget->geometry() != geometry) widget->setGeometry(geometry);
    } else if (widget->geometry() != geometry) {
        widget->setGeometry(geometry);
    }
    widget->setMenuBarArea(bar);
    widget->setSyncing(false);
    widget->update();
}

QRect menuBarArea(const WindowObject& w) {
    if (w.menuBar <= 0) return QRect();
    QPoint offset = widgetClientOffset(w);
    return QRect(offset.x(), offset.y() - w.menuBar, std::max<LONG>(clientSize(w).cx, 1), w.menuBar);
}

void setMenuBarShown(HWND hwnd, bool shown) {
    if (!onGuiThread()) {
        runOnGui([=] {
            setMenuBarShown(hwnd, shown);
            return LRESULT(0);
        });
        return;
    }
    auto w = find(hwnd);
    if (!w) return;
    std::vector<HWND> kids;
    bool minimised;
    const int barHeight = shown ? menuBarHeight() : 0;
    {
        std::lock_guard lock(state().mutex);
        int height = shown && isTopLevel(*w) ? barHeight : 0;
        if (w->menuBar == height) return;
        w->menuBar = height;
        windowShapeChanged();
        kids = w->children;
        minimised = w->style & WS_MINIMIZE;
    }
    // The window rectangle stays: the client area below the bar shrinks or grows, and the
    // children keep their client positions, so they move with it on the screen.
    resizeSurface(hwnd);
    syncWidgetGeometry(hwnd);
    for (HWND k : kids) syncWidgetGeometry(k);
    invalidateWindow(hwnd, nullptr, true, true);
    if (minimised) return;  // restoring reports the new size
    sendSize(hwnd);
    sendMove(hwnd);
}

void syncWidget(HWND hwnd) {
    if (!onGuiThread()) {
        postToGui([hwnd] { syncWidget(hwnd); });
        return;
    }
    HostWidget* widget = WindowHostWidget(hwnd);
    auto w = find(hwnd);
    if (!widget || !w) return;
    syncWidgetGeometry(hwnd);
    DWORD style, exStyle;
    std::string title;
    BYTE alpha;
    bool top;
    std::vector<HWND> kids;
    HWND owner;
    {
        std::lock_guard lock(state().mutex);
        style = w->style;
        exStyle = w->exStyle;
        title = w->text;
        alpha = w->alpha;
        top = isTopLevel(*w);
        kids = w->children;
        owner = w->owner;
    }
    widget->setSyncing(true);
    if (top) {
        Qt::WindowFlags wanted = topLevelFlags(style, exStyle, owner != nullptr);
        if (widget->askWindowFlags(wanted)) {
            // Qt puts the widget back where it was with a move, and a move made before the
            // native window exists places the window manager's frame there (north-west
            // gravity): the client area would come up lower by the frame on every start.
            // Setting the geometry again makes the position the client area's.
            widget->setGeometry(widget->geometry());
        }
        widget->setWindowTitle(QString::fromUtf8(title.c_str()));
        qreal opacity = (exStyle & WS_EX_LAYERED) ? alpha / 255.0 : 1.0;
        if (widget->windowOpacity() != opacity) widget->setWindowOpacity(opacity);
        bool visible = style & WS_VISIBLE;
        if (visible && !widget->isVisible()) paintBeforeMap(hwnd, widget);
        if (!visible) {
            widget->hide();
        } else if (style & WS_MINIMIZE) {
            if (!widget->isMinimized()) widget->showMinimized();
        } else if ((style & WS_MAXIMIZE) && (style & WS_CAPTION) == WS_CAPTION) {
            // Maximised by the window manager, which then keeps its frame and the state it shows.
            // A window minimised from maximised is maximised in Qt's eyes too: restoring it has
            // to take the minimised state away as well.
            if (!widget->isMaximized() || widget->isMinimized()) widget->showMaximized();
        } else {
            if (widget->isMinimized() || (widget->isMaximized() && !(style & WS_MAXIMIZE))) {
                widget->showNormal();
                widget->setSyncing(false);
                syncWidgetGeometry(hwnd);  // showNormal brings back Qt's own idea of the size
                widget->setSyncing(true);
            }
            if (!widget->isVisible()) widget->show();
        }
    } else {
        widget->setVisible(style & WS_VISIBLE);
    }
    // Children in z-order: raise from the bottom so that the first one ends on top.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (HostWidget* k = WindowHostWidget(*it)) k->raise();
    widget->setAcceptDrops(exStyle & WS_EX_ACCEPTFILES);
    widget->setSyncing(false);
}

void stackAmongSiblings(HWND hwnd) {
    HWND above = nullptr;   // the sibling just above it; none when it is the topmost
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
        if (it == s.windows.end() || !it->second || isTopLevel(*it->second)) return;
        auto parent = s.windows.find(reinterpret_cast<uintptr_t>(it->second->parent));
        if (parent == s.windows.end()) return;
        const std::vector<HWND>& list = parent->second->children;
        auto at = std::find(list.begin(), list.end(), hwnd);
        if (at == list.end()) return;
        if (at != list.begin()) above = *(at - 1);
    }
    HostWidget* widget = WindowHostWidget(hwnd);
    if (!widget) return;
    if (!above)
        widget->raise();
    else if (HostWidget* over = WindowHostWidget(above))
        widget->stackUnder(over);
}

namespace {

bool setVisibleBit(HWND hwnd, bool on) {
    auto w = find(hwnd);
    if (!w) return false;
    std::lock_guard lock(state().mutex);
    bool was = w->style & WS_VISIBLE;
    if (on)
        w->style |= WS_VISIBLE;
    else
        w->style &= ~WS_VISIBLE;
    windowShapeChanged();
    return was;
}

std::atomic<platform::ClassLoader> g_classLoader{nullptr};

}  // namespace

// Registers a system class of the controls half (Controls.cpp) when the name is one.
void loadSystemClass(const char* className);

namespace {

// Gives the system classes of the controls half, then the class loader, a chance at a class
// nobody registered yet.
void loadClass(const char* className) {
    auto known = [className] {
        std::lock_guard lock(state().mutex);
        return state().classes.count(lowerName(className)) != 0;
    };
    if (known()) return;
    loadSystemClass(className);
    platform::ClassLoader loader = g_classLoader.load();
    if (loader && !known()) loader(className);
}

// Makes the window object and enters it into the window table under a new handle; null when
// the class is unknown, the parent is not a window, or a child has no parent.
std::shared_ptr<WindowObject> registerWindow(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                                             int y, int width, int height, HWND& parent, HMENU menuOrId,
                                             HINSTANCE instance) {
    State& s = state();
    auto w = std::make_shared<WindowObject>();
    std::lock_guard lock(s.mutex);
    auto c = s.classes.find(lowerName(className));
    if (c == s.classes.end()) return nullptr;
    if (parent == desktopHandle()) parent = nullptr;
    if (parent && !s.windows.count(reinterpret_cast<uintptr_t>(parent))) return nullptr;
    if ((style & WS_CHILD) && !parent) return nullptr;
    w->cls = c->second;
    w->proc = c->second->proc;
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->instance = instance;
    w->cursor = c->second->cursor;
    w->extra.assign(size_t(std::max(0, c->second->wndExtra)), 0);
    w->text = windowName ? windowName : "";
    if (style & WS_CHILD) {
        w->parent = parent;
        w->id = reinterpret_cast<LONG_PTR>(menuOrId);
    } else if (parent) {
        // The owner of a top-level window is the top-level window of the given parent.
        HWND cur = parent;
        for (;;) {
            auto& o = s.windows.at(reinterpret_cast<uintptr_t>(cur));
            if (isTopLevel(*o)) break;
            cur = o->parent;
        }
        w->owner = cur;
    }
    const bool top = isTopLevel(*w);
    if (x == CW_USEDEFAULT) {
        x = top ? 100 : 0;
        if (y == CW_USEDEFAULT) y = top ? 100 : 0;
    }
    if (y == CW_USEDEFAULT) y = 0;
    if (width == CW_USEDEFAULT) {
        width = top ? 640 : 0;
        height = top ? 480 : 0;
    }
    if (height == CW_USEDEFAULT) height = 0;
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w->normalRect = w->rect;
    w->handle = reinterpret_cast<HWND>(s.nextHandle);
    s.nextHandle += 0x10;
    s.surfaces.emplace_back();
    w->surface = &s.surfaces.back();
    w->invalid = QRegion();
    w->erase = true;
    s.windows[reinterpret_cast<uintptr_t>(w->handle)] = w;
    if (top)
        s.topLevels.insert(s.topLevels.begin(), w->handle);
    else  // a new child goes below its siblings: creation order is z-order and tab order
        s.windows.at(reinterpret_cast<uintptr_t>(parent))->children.push_back(w->handle);
    return w;
}

// The widget of a new window, hidden until the window is shown.
void createHostWidget(WindowObject& w, bool top, HWND parent, DWORD style, DWORD exStyle) {
    QWidget* parentWidget = nullptr;
    Qt::WindowFlags flags;
    if (top) {
        parentWidget = w.owner ? WindowHostWidget(w.owner) : nullptr;
        flags = topLevelFlags(style, exStyle, w.owner != nullptr);
    } else {
        parentWidget = WindowHostWidget(parent);
    }
    w.widget = new HostWidget(w.handle, parentWidget, flags);
    if (!top) stackAmongSiblings(w.handle);   // Qt put it over its siblings; it goes below them
    syncWidget(w.handle);
}

// A framed top-level window is never made smaller than its minimum tracking size.
void applyMinimumTrackSize(WindowObject& w) {
    MINMAXINFO mmi = queryMinMax(w.handle);
    std::lock_guard lock(state().mutex);
    LONG cx = w.rect.right - w.rect.left, cy = w.rect.bottom - w.rect.top;
    if (cx < mmi.ptMinTrackSize.x || cy < mmi.ptMinTrackSize.y) {
        w.rect.right = w.rect.left + std::max<LONG>(cx, mmi.ptMinTrackSize.x);
        w.rect.bottom = w.rect.top + std::max<LONG>(cy, mmi.ptMinTrackSize.y);
        w.normalRect = w.rect;
        windowShapeChanged();
    }
}

HWND createOnGui(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                 int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
    State& s = state();
    loadClass(className);
    std::shared_ptr<WindowObject> w =
        registerWindow(exStyle, className, windowName, style, x, y, width, height, parent, menuOrId, instance);
    if (!w) return nullptr;
    const bool top = isTopLevel(*w);
    HWND hwnd = w->handle;
    resizeSurface(hwnd);
    {
        std::lock_guard lock(s.mutex);
        SIZE c = clientSize(*w);
        w->invalid = QRegion(0, 0, c.cx, c.cy);
        s.awaitingPaint.insert(reinterpret_cast<uintptr_t>(hwnd));
    }
    createHostWidget(*w, top, parent, style, exStyle);

    CREATESTRUCTA cs{param, instance, menuOrId, parent, height, width, y, x, LONG(style), windowName, className,
                     exStyle};
    if (top && ((style & WS_THICKFRAME) || (style & WS_CAPTION) == WS_CAPTION)) applyMinimumTrackSize(*w);
    resizeSurface(hwnd);
    if (!callProc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) || !IsWindow(hwnd)) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (callProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1 || !IsWindow(hwnd)) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    sendSize(hwnd);
    sendMove(hwnd);
    if (!IsWindow(hwnd)) return nullptr;
    syncWidget(hwnd);
    if (style & WS_MAXIMIZE) ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    else if (style & WS_MINIMIZE) ShowWindow(hwnd, SW_SHOWMINIMIZED);
    else if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    // A main window (top-level, without owner) can be found by another instance of the program.
    if (top && IsWindow(hwnd)) {
        std::string cls;
        {
            std::lock_guard lock(s.mutex);
            if (!w->owner) cls = w->cls->name;
        }
        if (!cls.empty() && cls[0] != '#') startInstanceServer(cls);
    }
    return IsWindow(hwnd) ? hwnd : nullptr;
}

}  // namespace
}  // namespace platform::detail

using namespace platform;
using namespace platform::detail;

// ---- Classes ---------------------------------------------------------------------------------

void platform::SetClassLoader(ClassLoader loader) { g_classLoader = loader; }

ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) return 0;
    ensureGui();
    auto c = std::make_shared<WindowClass>();
    c->name = wc->lpszClassName;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc ? wc->lpfnWndProc : DefWindowProcA;
    c->clsExtra = wc->cbClsExtra;
    c->wndExtra = wc->cbWndExtra;
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto key = lowerName(wc->lpszClassName);
    if (s.classes.count(key)) return 0;  // ERROR_CLASS_ALREADY_EXISTS
    s.classes[key] = c;
    static ATOM nextAtom = 0xC000;
    return nextAtom++;
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    if (!wc) return 0;
    WNDCLASSA a{wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance, wc->hIcon,
                wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName};
    return RegisterClassA(&a);
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    if (!className || IS_INTRESOURCE(className)) return FALSE;
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto key = lowerName(className);
    auto it = s.classes.find(key);
    if (it == s.classes.end()) return FALSE;
    for (auto& [h, w] : s.windows)
        if (w->cls == it->second) return FALSE;  // windows of the class still exist
    s.classes.erase(it);
    return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, WNDCLASSA* wc) {
    if (!className || IS_INTRESOURCE(className) || !wc) return FALSE;
    loadClass(className);
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.classes.find(lowerName(className));
    if (it == s.classes.end()) return FALSE;
    const WindowClass& c = *it->second;
    *wc = WNDCLASSA{c.style, c.proc, c.clsExtra, c.wndExtra, c.instance, c.icon, c.cursor, c.background, nullptr,
                    className};
    return TRUE;
}

int GetClassNameA(HWND hwnd, LPSTR buffer, int size) {
    auto w = find(hwnd);
    if (!w || !buffer || size <= 0) return 0;
    std::lock_guard lock(state().mutex);
    int n = std::min<int>(int(w->cls->name.size()), size - 1);
    std::memcpy(buffer, w->cls->name.data(), size_t(n));
    buffer[n] = 0;
    return n;
}

// ---- Windows ---------------------------------------------------------------------------------

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
    if (!className || IS_INTRESOURCE(className)) return nullptr;
    ensureGui();
    return reinterpret_cast<HWND>(runOnGui([&] {
        return reinterpret_cast<LRESULT>(createOnGui(exStyle, className, windowName, style, x, y, width, height,
                                                     parent, menuOrId, instance, param));
    }));
}

BOOL DestroyWindow(HWND hwnd) {
    if (!onGuiThread()) return BOOL(runOnGui([hwnd] { return LRESULT(DestroyWindow(hwnd)); }));
    auto w = find(hwnd);
    if (!w) return FALSE;
    State& s = state();
    std::vector<HWND> owned;
    {
        std::lock_guard lock(s.mutex);
        if (w->destroying) return FALSE;
        w->destroying = true;
        windowShapeChanged();
        for (auto& [h, o] : s.windows)
            if (o->owner == hwnd && !o->destroying) owned.push_back(o->handle);
    }
    for (HWND o : owned) DestroyWindow(o);
    std::vector<HWND> subtree;
    collectSubtree(hwnd, subtree);
    {
        bool releaseCapture = false;
        {
            std::lock_guard lock(s.mutex);
            releaseCapture = std::find(subtree.begin(), subtree.end(), s.capture) != subtree.end();
        }
        if (releaseCapture) ReleaseCapture();
    }
    if (HostWidget* widget = w->widget.data()) widget->hide();
    {
        std::lock_guard lock(s.mutex);
        w->style &= ~WS_VISIBLE;
        windowShapeChanged();
    }
    refitParentSurface(hwnd);
    sendDestroyMessages(hwnd);
    finalDestroy(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return hwnd == desktopHandle() || find(hwnd) != nullptr; }

BOOL IsChild(HWND parent, HWND hwnd) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (HWND cur = hwnd;;) {
        auto it = s.windows.find(reinterpret_cast<uintptr_t>(cur));
        if (it == s.windows.end() || isTopLevel(*it->second)) return FALSE;
        cur = it->second->parent;
        if (cur == parent) return TRUE;
    }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!proc) return 0;
    return proc(hwnd, msg, wParam, lParam);
}

// ---- Window data -----------------------------------------------------------------------------

namespace {

bool readExtra(const WindowObject& w, int index, void* out, size_t size) {
    if (index < 0 || size_t(index) + size > w.extra.size()) return false;
    std::memcpy(out, w.extra.data() + index, size);
    return true;
}

bool writeExtra(WindowObject& w, int index, const void* in, size_t size) {
    if (index < 0 || size_t(index) + size > w.extra.size()) return false;
    std::memcpy(w.extra.data() + index, in, size);
    return true;
}

LONG_PTR setStyle(HWND hwnd, WindowObject& w, bool extended, DWORD value) {
    DWORD old;
    {
        std::lock_guard lock(state().mutex);
        old = extended ? w.exStyle : w.style;
        if (extended) {
            w.exStyle = value;
            if ((old & WS_EX_LAYERED) != (value & WS_EX_LAYERED)) {
                w.alpha = 255;
                w.layeredFlags = 0;
            }
        } else {
            w.style = value;
        }
        windowShapeChanged();
    }
    if (old != value) {
        resizeSurface(hwnd);
        syncWidget(hwnd);
    }
    return LONG_PTR(old);
}

}  // namespace

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    auto w = find(hwnd);
    if (!w) return 0;
    std::lock_guard lock(state().mutex);
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(isTopLevel(*w) ? w->owner : w->parent);
    case GWLP_ID: return w->id;
    case GWL_STYLE: return LONG_PTR(w->style);
    case GWL_EXSTYLE: return LONG_PTR(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default: {
        LONG_PTR v = 0;
        return readExtra(*w, index, &v, sizeof v) ? v : 0;
    }
    }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    auto w = find(hwnd);
    if (!w) return 0;
    if (index == GWL_STYLE || index == GWL_EXSTYLE) return setStyle(hwnd, *w, index == GWL_EXSTYLE, DWORD(value));
    std::lock_guard lock(state().mutex);
    LONG_PTR old = 0;
    switch (index) {
    case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        if (value) w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
    case GWLP_ID: old = w->id; w->id = value; return old;
    case GWLP_USERDATA: old = w->userData; w->userData = value; return old;
    case GWLP_HWNDPARENT:
        if (!isTopLevel(*w)) return 0;
        old = reinterpret_cast<LONG_PTR>(w->owner);
        w->owner = reinterpret_cast<HWND>(value);
        return old;
    default:
        if (!readExtra(*w, index, &old, sizeof old)) return 0;
        writeExtra(*w, index, &value, sizeof value);
        return old;
    }
}

namespace {
// A pointer in a 32-bit LONG would lose its upper half: say so once, loudly, for each index.
LONG refusePointerIndex(int index) {
    static std::atomic<unsigned> warned{0};
    unsigned bit = 1u << unsigned(-index);
    if (!(warned.fetch_or(bit) & bit))
        std::fprintf(stderr, "platform: window index %d holds a pointer; use Get/SetWindowLongPtrA\n", index);
    return 0;
}
}  // namespace

LONG GetWindowLongA(HWND hwnd, int index) {
    switch (index) {
    case GWL_WNDPROC: case GWL_HINSTANCE: case GWL_HWNDPARENT: case GWL_USERDATA: return refusePointerIndex(index);
    case GWL_ID: case GWL_STYLE: case GWL_EXSTYLE: return LONG(GetWindowLongPtrA(hwnd, index));
    default: break;
    }
    auto w = find(hwnd);
    if (!w) return 0;
    std::lock_guard lock(state().mutex);
    LONG v = 0;
    return readExtra(*w, index, &v, sizeof v) ? v : 0;
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
    switch (index) {
    case GWL_WNDPROC: case GWL_HINSTANCE: case GWL_HWNDPARENT: case GWL_USERDATA: return refusePointerIndex(index);
    case GWL_STYLE: case GWL_EXSTYLE: return LONG(SetWindowLongPtrA(hwnd, index, LONG_PTR(DWORD(value))));
    case GWL_ID: return LONG(SetWindowLongPtrA(hwnd, index, value));
    default: break;
    }
    auto w = find(hwnd);
    if (!w) return 0;
    std::lock_guard lock(state().mutex);
    LONG old = 0;
    if (!readExtra(*w, index, &old, sizeof old)) return 0;
    writeExtra(*w, index, &value, sizeof value);
    return old;
}

// ---- Hierarchy -------------------------------------------------------------------------------

HWND GetDlgItem(HWND dialog, int id) {
    auto w = find(dialog);
    if (!w) return nullptr;
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (HWND k : w->children) {
        auto it = s.windows.find(reinterpret_cast<uintptr_t>(k));
        if (it != s.windows.end() && LONG(it->second->id) == id) return k;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    auto w = find(hwnd);
    if (!w) return 0;
    std::lock_guard lock(state().mutex);
    return isTopLevel(*w) ? 0 : int(w->id);
}

HWND GetParent(HWND hwnd) {
    auto w = find(hwnd);
    if (!w) return nullptr;
    std::lock_guard lock(state().mutex);
    if (w->style & WS_CHILD) return w->parent;
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND SetParent(HWND hwnd, HWND newParent) {
    if (!onGuiThread()) return reinterpret_cast<HWND>(runOnGui([=] { return reinterpret_cast<LRESULT>(SetParent(hwnd, newParent)); }));
    auto w = find(hwnd);
    if (!w) return nullptr;
    if (newParent == desktopHandle()) newParent = nullptr;
    if (newParent && (!IsWindow(newParent) || newParent == hwnd || IsChild(hwnd, newParent))) return nullptr;
    State& s = state();
    HWND old;
    {
        std::lock_guard lock(s.mutex);
        old = w->parent;
        if (w->parent) {
            auto& list = s.windows.at(reinterpret_cast<uintptr_t>(w->parent))->children;
            list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
        } else {
            s.topLevels.erase(std::remove(s.topLevels.begin(), s.topLevels.end(), hwnd), s.topLevels.end());
        }
        w->parent = newParent;
        windowShapeChanged();
        if (newParent) {
            auto& list = s.windows.at(reinterpret_cast<uintptr_t>(newParent))->children;
            list.insert(list.begin(), hwnd);
        } else {
            s.topLevels.insert(s.topLevels.begin(), hwnd);
        }
    }
    if (HostWidget* widget = w->widget.data()) {
        bool top = !newParent || !(w->style & WS_CHILD);
        QWidget* pw = newParent ? WindowHostWidget(newParent) : nullptr;
        if (top)
            widget->setParent(pw, topLevelFlags(w->style, w->exStyle, pw != nullptr));
        else
            widget->setParent(pw);
    }
    syncWidget(hwnd);
    // The old parent shows what the window covered; the new one leaves it to the window.
    if (std::shared_ptr<WindowObject> former = old ? find(old) : nullptr)
        invalidateUnheldPart(former);
    resizeSurface(hwnd);
    return old ? old : desktopHandle();
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    auto w = find(hwnd);
    if (!w) return nullptr;
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (cmd == GW_OWNER) return isTopLevel(*w) ? w->owner : nullptr;
    const std::vector<HWND>* list = &s.topLevels;
    if (!isTopLevel(*w)) list = &s.windows.at(reinterpret_cast<uintptr_t>(w->parent))->children;
    if (list->empty()) return nullptr;
    auto it = std::find(list->begin(), list->end(), hwnd);
    switch (cmd) {
    case GW_HWNDFIRST: return list->front();
    case GW_HWNDLAST: return list->back();
    case GW_HWNDNEXT: return (it == list->end() || it + 1 == list->end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == list->end() || it == list->begin()) ? nullptr : *(it - 1);
    default: return nullptr;
    }
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    if (!IsWindow(hwnd)) return nullptr;
    if (flags == GA_PARENT) {
        auto w = find(hwnd);
        std::lock_guard lock(state().mutex);
        return isTopLevel(*w) ? desktopHandle() : w->parent;
    }
    HWND root = rootOf(hwnd);
    if (flags == GA_ROOTOWNER)
        for (HWND o = GetWindow(root, GW_OWNER); o; o = GetWindow(o, GW_OWNER)) root = o;
    return root;
}

HWND GetDesktopWindow() { return desktopHandle(); }

HWND FindWindowA(LPCSTR className, LPCSTR windowName);  // WindowInstance.cpp

// ---- Geometry --------------------------------------------------------------------------------

namespace {

struct PosRequest {
    HWND hwnd;
    HWND after;
    int x, y, cx, cy;
    UINT flags;
    bool sized = false;
    bool moved = false;
    int show = 0;  // 1 show, -1 hide
};

void posChanging(PosRequest& r) {
    auto w = find(r.hwnd);
    if (!w) return;
    {
        std::lock_guard lock(state().mutex);
        if (r.flags & SWP_NOMOVE) {
            r.x = w->rect.left;
            r.y = w->rect.top;
        }
        if (r.flags & SWP_NOSIZE) {
            r.cx = w->rect.right - w->rect.left;
            r.cy = w->rect.bottom - w->rect.top;
        }
    }
    if (r.flags & SWP_NOSENDCHANGING) return;
    WINDOWPOS wp{r.hwnd, r.after, r.x, r.y, r.cx, r.cy, r.flags};
    callProc(r.hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    r.x = wp.x;
    r.y = wp.y;
    r.cx = std::max(wp.cx, 0);
    r.cy = std::max(wp.cy, 0);
    r.flags = wp.flags;
    r.after = wp.hwndInsertAfter;
}

void posApply(PosRequest& r) {
    auto w = find(r.hwnd);
    if (!w) return;
    State& s = state();
    std::lock_guard lock(s.mutex);
    RECT next{r.x, r.y, r.x + r.cx, r.y + r.cy};
    r.moved = next.left != w->rect.left || next.top != w->rect.top;
    r.sized = (next.right - next.left) != (w->rect.right - w->rect.left) ||
              (next.bottom - next.top) != (w->rect.bottom - w->rect.top);
    w->rect = next;
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normalRect = next;
    windowShapeChanged();
    if (!(r.flags & SWP_NOZORDER)) {
        bool top = isTopLevel(*w);
        std::vector<HWND>& list = top ? s.topLevels : s.windows.at(reinterpret_cast<uintptr_t>(w->parent))->children;
        list.erase(std::remove(list.begin(), list.end(), r.hwnd), list.end());
        if (r.after == HWND_TOPMOST || r.after == HWND_NOTOPMOST) {
            if (r.after == HWND_TOPMOST)
                w->exStyle |= WS_EX_TOPMOST;
            else
                w->exStyle &= ~WS_EX_TOPMOST;
            list.insert(list.begin(), r.hwnd);
        } else if (r.after == HWND_TOP) {
            list.insert(list.begin(), r.hwnd);
        } else if (r.after == HWND_BOTTOM) {
            list.push_back(r.hwnd);
        } else {
            auto it = std::find(list.begin(), list.end(), r.after);
            list.insert(it == list.end() ? list.begin() : it + 1, r.hwnd);
        }
    }
    if ((r.flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) r.show = 1;
    if ((r.flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) r.show = -1;
}

void posChanged(PosRequest& r) {
    if (!IsWindow(r.hwnd)) return;
    if (r.show == 1) callProc(r.hwnd, WM_SHOWWINDOW, TRUE, 0);
    if (r.show == -1) callProc(r.hwnd, WM_SHOWWINDOW, FALSE, 0);
    if (r.show) setVisibleBit(r.hwnd, r.show == 1);
    if (r.sized || r.moved || r.show == 1) resizeSurface(r.hwnd);
    else if (r.show == -1) refitParentSurface(r.hwnd);
    if ((r.sized || r.show == 1) && !(r.flags & SWP_NOREDRAW)) invalidateWindow(r.hwnd, nullptr, true, r.show == 1);
    // Controls that this move or size brought into view (a panel's column scrolled) still wait
    // for their first paint.
    if (r.moved || r.sized) schedulePaint();
    if (!(r.flags & SWP_NOZORDER)) stackAmongSiblings(r.hwnd);
    syncWidget(r.hwnd);
    if (r.show == 1 && !(r.flags & SWP_NOACTIVATE)) {
        auto w = find(r.hwnd);
        bool top = false;
        if (w) {
            std::lock_guard lock(state().mutex);
            top = isTopLevel(*w);
        }
        if (top) activate(r.hwnd);
    }
    UINT flags = r.flags;
    if (!r.sized) flags |= SWP_NOSIZE;
    if (!r.moved) flags |= SWP_NOMOVE;
    WINDOWPOS wp{r.hwnd, r.after, r.x, r.y, r.cx, r.cy, flags};
    callProc(r.hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
}

struct DeferInfo {
    std::vector<PosRequest> requests;
};

std::mutex& deferMutex() {
    static std::mutex m;
    return m;
}
std::vector<DeferInfo*>& deferLive() {
    static std::vector<DeferInfo*> v;
    return v;
}

}  // namespace

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!onGuiThread())
        return BOOL(runOnGui([=] { return LRESULT(SetWindowPos(hwnd, insertAfter, x, y, cx, cy, flags)); }));
    if (!IsWindow(hwnd)) return FALSE;
    PosRequest r{hwnd, insertAfter, x, y, cx, cy, flags};
    posChanging(r);
    posApply(r);
    posChanged(r);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

HDWP BeginDeferWindowPos(int count) {
    if (count < 0) return nullptr;
    auto* info = new DeferInfo;
    info->requests.reserve(size_t(count));
    std::lock_guard lock(deferMutex());
    deferLive().push_back(info);
    return reinterpret_cast<HDWP>(info);
}

HDWP DeferWindowPos(HDWP handle, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    auto* info = reinterpret_cast<DeferInfo*>(handle);
    std::lock_guard lock(deferMutex());
    auto& live = deferLive();
    if (std::find(live.begin(), live.end(), info) == live.end()) return nullptr;
    if (!IsWindow(hwnd)) {
        // As on Windows, a failed entry ends the whole batch.
        live.erase(std::remove(live.begin(), live.end(), info), live.end());
        delete info;
        return nullptr;
    }
    for (auto& r : info->requests)
        if (r.hwnd == hwnd) {
            r = PosRequest{hwnd, insertAfter, x, y, cx, cy, flags};
            return handle;
        }
    info->requests.push_back(PosRequest{hwnd, insertAfter, x, y, cx, cy, flags});
    return handle;
}

BOOL EndDeferWindowPos(HDWP handle) {
    auto* info = reinterpret_cast<DeferInfo*>(handle);
    {
        std::lock_guard lock(deferMutex());
        auto& live = deferLive();
        if (std::find(live.begin(), live.end(), info) == live.end()) return FALSE;
        live.erase(std::remove(live.begin(), live.end(), info), live.end());
    }
    std::unique_ptr<DeferInfo> owned(info);
    if (!onGuiThread()) {
        return BOOL(runOnGui([&] {
            HDWP again = BeginDeferWindowPos(0);
            reinterpret_cast<DeferInfo*>(again)->requests = std::move(owned->requests);
            return LRESULT(EndDeferWindowPos(again));
        }));
    }
    // All positions change together: first every window is asked, then every rectangle is
    // set, and only then do the windows hear of their new places.
    for (auto& r : info->requests) posChanging(r);
    for (auto& r : info->requests) posApply(r);
    std::vector<QWidget*> frozen;
    for (auto& r : info->requests) {
        HWND parent = GetParent(r.hwnd);
        if (QWidget* pw = parent ? WindowHostWidget(parent) : nullptr)
            if (pw->updatesEnabled() && std::find(frozen.begin(), frozen.end(), pw) == frozen.end()) {
                pw->setUpdatesEnabled(false);
                frozen.push_back(pw);
            }
    }
    for (auto& r : info->requests) posChanged(r);
    for (QWidget* pw : frozen) pw->setUpdatesEnabled(true);
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    if (!rect) return FALSE;
    if (hwnd == desktopHandle()) {
        std::lock_guard lock(state().mutex);
        *rect = state().screen;
        return TRUE;
    }
    auto w = find(hwnd);
    if (!w) return FALSE;
    std::lock_guard lock(state().mutex);
    if (isTopLevel(*w)) {
        *rect = w->rect;
    } else {
        auto p = state().windows.find(reinterpret_cast<uintptr_t>(w->parent));
        POINT o = p != state().windows.end() ? clientOriginOnScreen(*p->second) : POINT{0, 0};
        *rect = RECT{w->rect.left + o.x, w->rect.top + o.y, w->rect.right + o.x, w->rect.bottom + o.y};
    }
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    if (!rect) return FALSE;
    if (hwnd == desktopHandle()) {
        std::lock_guard lock(state().mutex);
        const RECT& s = state().screen;
        *rect = RECT{0, 0, s.right - s.left, s.bottom - s.top};
        return TRUE;
    }
    auto w = find(hwnd);
    if (!w) return FALSE;
    std::lock_guard lock(state().mutex);
    SIZE c = clientSize(*w);
    *rect = RECT{0, 0, c.cx, c.cy};
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    if (!point) return FALSE;
    if (hwnd == desktopHandle()) return TRUE;
    auto w = find(hwnd);
    if (!w) return FALSE;
    std::lock_guard lock(state().mutex);
    POINT o = clientOriginOnScreen(*w);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    if (!point) return FALSE;
    if (hwnd == desktopHandle()) return TRUE;
    auto w = find(hwnd);
    if (!w) return FALSE;
    std::lock_guard lock(state().mutex);
    POINT o = clientOriginOnScreen(*w);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    POINT a{0, 0}, b{0, 0};
    if (from && !ClientToScreen(from, &a)) return 0;
    if (to && !ClientToScreen(to, &b)) return 0;
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; i < count && points; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELONG(WORD(SHORT(dx)), WORD(SHORT(dy)));
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) return FALSE;
    Margins m = nonClientMargins(style, exStyle, !(style & WS_CHILD));
    if (menu && !(style & WS_CHILD)) m.top += menuBarHeight();
    rect->left -= m.left;
    rect->top -= m.top;
    rect->right += m.right;
    rect->bottom += m.bottom;
    return TRUE;
}

bool platformRemoteShow(HWND hwnd, int cmd, BOOL* result);  // WindowInstance.cpp

BOOL ShowWindow(HWND hwnd, int cmd) {
    if (BOOL remote; platformRemoteShow(hwnd, cmd, &remote)) return remote;
    if (!onGuiThread()) return BOOL(runOnGui([=] { return LRESULT(ShowWindow(hwnd, cmd)); }));
    auto w = find(hwnd);
    if (!w) return FALSE;
    State& s = state();
    DWORD style;
    bool top;
    {
        std::lock_guard lock(s.mutex);
        style = w->style;
        top = isTopLevel(*w);
    }
    bool wasVisible = style & WS_VISIBLE;
    bool show = cmd != SW_HIDE;
    bool sizeChanged = false;
    if (top) {
        if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE) {
            if (!(style & WS_MINIMIZE)) {
                std::lock_guard lock(s.mutex);
                w->style |= WS_MINIMIZE;
                windowShapeChanged();
                sizeChanged = true;
            }
        } else if (cmd == SW_MAXIMIZE) {
            MINMAXINFO mmi = queryMinMax(hwnd);
            std::lock_guard lock(s.mutex);
            if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normalRect = w->rect;
            w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
            w->rect = RECT{mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
                           mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
            windowShapeChanged();
            sizeChanged = true;
        } else if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL || cmd == SW_SHOWDEFAULT) {
            std::lock_guard lock(s.mutex);
            if (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) {
                bool wasMaximised = (w->style & WS_MAXIMIZE) && !(w->style & WS_MINIMIZE);
                bool restoreToMax = (w->style & WS_MINIMIZE) && (w->style & WS_MAXIMIZE) && cmd == SW_RESTORE;
                if (restoreToMax) {
                    w->style &= ~WS_MINIMIZE;
                } else {
                    w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
                    if (wasMaximised || (style & WS_MAXIMIZE)) w->rect = w->normalRect;
                }
                windowShapeChanged();
                sizeChanged = true;
            }
        }
    }
    if (show && !wasVisible) callProc(hwnd, WM_SHOWWINDOW, TRUE, 0);
    if (!show && wasVisible) callProc(hwnd, WM_SHOWWINDOW, FALSE, 0);
    if (!IsWindow(hwnd)) return wasVisible;
    setVisibleBit(hwnd, show);
    if (sizeChanged || (show && !wasVisible)) resizeSurface(hwnd);
    else if (!show && wasVisible) refitParentSurface(hwnd);
    syncWidget(hwnd);
    if (show && (!wasVisible || sizeChanged)) invalidateWindow(hwnd, nullptr, true, true);
    if (show && !wasVisible && top) applyTrackLimits(hwnd);
    if (sizeChanged) {
        sendSize(hwnd);
        sendMove(hwnd);
    }
    if (!show) {
        // Hiding the window that holds the focus leaves no focus inside it.
        HWND focus;
        {
            std::lock_guard lock(s.mutex);
            focus = s.focus;
        }
        if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(nullptr);
        std::lock_guard lock(s.mutex);
        if (s.active == hwnd) s.active = nullptr;
    } else if (top && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE &&
               cmd != SW_MINIMIZE) {
        activate(hwnd);
    }
    return wasVisible;
}

// WS_VISIBLE on the window and its ancestors; a minimised window still counts as visible.
BOOL IsWindowVisible(HWND hwnd) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (HWND cur = hwnd; cur;) {
        auto it = s.windows.find(reinterpret_cast<uintptr_t>(cur));
        if (it == s.windows.end() || !(it->second->style & WS_VISIBLE)) return FALSE;
        if (isTopLevel(*it->second)) return TRUE;
        cur = it->second->parent;
    }
    return FALSE;
}

BOOL IsIconic(HWND hwnd);  // WindowInstance.cpp (answers for windows of another instance too)

BOOL IsZoomed(HWND hwnd) {
    auto w = find(hwnd);
    if (!w) return FALSE;
    std::lock_guard lock(state().mutex);
    return (w->style & WS_MAXIMIZE) && !(w->style & WS_MINIMIZE);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    if (!onGuiThread()) return BOOL(runOnGui([=] { return LRESULT(EnableWindow(hwnd, enable)); }));
    auto w = find(hwnd);
    if (!w) return FALSE;
    bool wasDisabled;
    {
        std::lock_guard lock(state().mutex);
        wasDisabled = w->style & WS_DISABLED;
        if (enable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
    }
    if (wasDisabled == !enable) return wasDisabled;
    if (!enable) {
        HWND focus = GetFocus();
        if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(nullptr);
        if (GetCapture() == hwnd) ReleaseCapture();
    }
    callProc(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    syncMenuBarEnabled(hwnd);
    invalidateWindow(hwnd, nullptr, true, false);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    auto w = find(hwnd);
    if (!w) return FALSE;
    std::lock_guard lock(state().mutex);
    return !(w->style & WS_DISABLED);
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    if (!IsWindow(hwnd)) return FALSE;
    return BOOL(SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")));
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    if (!IsWindow(hwnd)) return 0;
    return int(SendMessageA(hwnd, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) {
    if (!IsWindow(hwnd)) return 0;
    return int(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

HWND SetFocus(HWND hwnd) {
    if (!onGuiThread()) return reinterpret_cast<HWND>(runOnGui([=] { return reinterpret_cast<LRESULT>(SetFocus(hwnd)); }));
    State& s = state();
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    HWND old;
    {
        std::lock_guard lock(s.mutex);
        old = s.focus;
    }
    if (old == hwnd) return old;
    if (hwnd) {
        HWND top = rootOf(hwnd);
        HWND active;
        {
            std::lock_guard lock(s.mutex);
            active = s.active;
        }
        if (top != active) activate(top);
        std::lock_guard lock(s.mutex);
        old = s.focus;
        if (old == hwnd) return old;
    }
    if (old && IsWindow(old)) callProc(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    {
        std::lock_guard lock(s.mutex);
        s.focus = hwnd;
    }
    if (hwnd) {
        callProc(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
        if (HostWidget* widget = WindowHostWidget(hwnd)) widget->setFocus(Qt::OtherFocusReason);
    }
    return IsWindow(old) ? old : nullptr;
}

HWND GetFocus() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.focus;
}

HWND GetActiveWindow() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.active;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

BOOL BringWindowToTop(HWND hwnd) {
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL SetForegroundWindow(HWND hwnd);  // WindowInstance.cpp

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    auto w = find(hwnd);
    if (!w || !placement) return FALSE;
    std::lock_guard lock(state().mutex);
    placement->flags = (w->style & WS_MINIMIZE) && (w->style & WS_MAXIMIZE) ? WPF_RESTORETOMAXIMIZED : 0;
    placement->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                         : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                    : SW_SHOWNORMAL;
    placement->ptMinPosition = POINT{-1, -1};
    placement->ptMaxPosition = POINT{-1, -1};
    placement->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normalRect : w->rect;
    return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
    auto w = find(hwnd);
    if (!w || !placement) return FALSE;
    const RECT& r = placement->rcNormalPosition;
    bool normalNow;
    {
        std::lock_guard lock(state().mutex);
        w->normalRect = r;
        normalNow = !(w->style & (WS_MINIMIZE | WS_MAXIMIZE));
    }
    if (normalNow)
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd, int(placement->showCmd));
    return TRUE;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
    auto w = find(hwnd);
    if (!w) return FALSE;
    {
        std::lock_guard lock(state().mutex);
        if (!(w->exStyle & WS_EX_LAYERED)) return FALSE;
        w->colorKey = key;
        w->layeredFlags = flags;
        w->alpha = (flags & LWA_ALPHA) ? alpha : 255;
    }
    syncWidget(hwnd);
    return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
    auto w = find(hwnd);
    if (!w) return FALSE;
    std::lock_guard lock(state().mutex);
    if (!(w->exStyle & WS_EX_LAYERED)) return FALSE;
    if (key) *key = w->colorKey;
    if (alpha) *alpha = w->alpha;
    if (flags) *flags = w->layeredFlags;
    return TRUE;
}

const char* GetWindowToolkitVersion() { return qVersion(); }

int GetSystemMetrics(int index) {
    if (index == SM_CYMENU) return menuBarHeight();
    State& s = state();
    std::lock_guard lock(s.mutex);
    int sw = s.screen.right - s.screen.left, sh = s.screen.bottom - s.screen.top;
    int ww = s.workArea.right - s.workArea.left, wh = s.workArea.bottom - s.workArea.top;
    switch (index) {
    case SM_CXSCREEN: case SM_CXVIRTUALSCREEN: return sw;
    case SM_CYSCREEN: case SM_CYVIRTUALSCREEN: return sh;
    case SM_CXFULLSCREEN: return ww;
    case SM_CYFULLSCREEN: return wh - kCaptionHeight;
    case SM_CXMAXIMIZED: return ww + 8;
    case SM_CYMAXIMIZED: return wh + 8;
    case SM_CYCAPTION: return kCaptionHeight;
    case SM_CYSMCAPTION: return kToolCaptionHeight;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXVSCROLL: case SM_CYHSCROLL: return 17;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CMONITORS: return 1;
    default: return 0;
    }
}

BOOL SystemParametersInfoA(UINT action, UINT, PVOID data, UINT) {
    if (action == SPI_GETWORKAREA && data) {
        std::lock_guard lock(state().mutex);
        *static_cast<RECT*>(data) = state().workArea;
        return TRUE;
    }
    return FALSE;
}
