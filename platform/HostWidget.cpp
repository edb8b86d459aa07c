#include "platform/HostWidget.h"

#include "platform/WindowInternal.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include <xcb/xcb.h>

namespace platform {

namespace {

// Depth of widget event handlers running on the GUI thread; a widget is only deleted when
// none runs, so that a window destroyed from inside a handler never pulls the widget away
// beneath Qt.
int g_eventDepth = 0;
std::vector<QPointer<HostWidget>>& graveyard() {
    static std::vector<QPointer<HostWidget>> v;
    return v;
}

void flushGraveyard() {
    if (g_eventDepth > 0) {
        QTimer::singleShot(50, QCoreApplication::instance(), &flushGraveyard);
        return;
    }
    auto widgets = std::move(graveyard());
    graveyard().clear();
    for (auto& w : widgets) delete w.data();
}

// From now on the X server keeps the window's contents while it is mapped, covered or not (a
// window manager raising one window over another, the splash leaving): an exposure then costs the
// server a copy, not the program a paint. Requests go out in order on Qt's own connection, so the
// paint that follows fills the kept contents.
void keepContentsOnServer(QWidget& widget) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    const uint32_t whenMapped = XCB_BACKING_STORE_WHEN_MAPPED;
    xcb_change_window_attributes(x11->connection(), xcb_window_t(widget.winId()), XCB_CW_BACKING_STORE, &whenMapped);
}

}  // namespace

void detail::retireWidget(HostWidget* widget) {
    if (!widget) return;
    if (g_eventDepth == 0) {
        delete widget;
        return;
    }
    bool first = graveyard().empty();
    graveyard().emplace_back(widget);
    if (first) postToGui(&flushGraveyard);
}

HostWidget* WindowHostWidget(HWND hwnd) {
    auto w = detail::find(hwnd);
    if (!w) return nullptr;
    return w->widget.data();
}

HostWidget::HostWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), hwnd_(hwnd), askedFlags_(flags) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

bool HostWidget::askWindowFlags(Qt::WindowFlags flags) {
    if (flags == askedFlags_) return false;
    askedFlags_ = flags;
    setWindowFlags(flags);
    return true;
}

void HostWidget::setMenuBar(QWidget* bar) {
    menuBar_ = bar;
    setMenuBarArea(menuBarArea_);
}

void HostWidget::setMenuBarArea(QRect area) {
    menuBarArea_ = area;
    if (!menuBar_) return;
    if (area.isEmpty()) {
        menuBar_->hide();
        return;
    }
    if (menuBar_->geometry() != area) menuBar_->setGeometry(area);
    menuBar_->show();
    menuBar_->raise();
}

bool HostWidget::event(QEvent* e) {
    ++g_eventDepth;
    bool handled;
    if (hwnd_ && isWindow() && e->type() == QEvent::WindowActivate) {
        if (IsWindowEnabled(hwnd_)) {
            detail::activate(hwnd_, true);
        } else {
            // A disabled window (the owner of a modal dialog) passes the activation on to the
            // enabled window it owns, as Windows does.
            HWND owned = nullptr;
            {
                std::lock_guard lock(detail::state().mutex);
                for (HWND h : detail::state().topLevels) {
                    auto& w = detail::state().windows.at(reinterpret_cast<uintptr_t>(h));
                    if (w->owner == hwnd_ && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED)) {
                        owned = h;
                        break;
                    }
                }
            }
            if (owned) detail::postToGui([owned] { if (IsWindow(owned)) detail::activate(owned); });
        }
        handled = true;
    } else {
        handled = QWidget::event(e);
    }
    --g_eventDepth;
    return handled;
}

void HostWidget::paintEvent(QPaintEvent* e) {
    // What the window's image does not cover (no image yet, a smaller one, or a worker drawing
    // into it right now) shows the ground: Qt does not clear its own picture of the window, and
    // what that held (black in a new one) would reach the screen.
    // A child window shows its own picture: this window's image never reaches the screen under
    // it. Qt leaves a parent's opaque children out of its paint through a list it keeps of them,
    // and that list can be stale: made while the window was hidden (its picture taken before its
    // first map), it held none of them, and showing the window did not renew it. The parent's
    // image then covered its children until each painted itself again (a view's caption bar,
    // buttons and scroll bar vanished when the view alone was painted).
    const QRegion mine = e->region() - childWindowArea();
    QRegion uncovered(mine);
    QPainter painter(this);
    painter.setClipRegion(mine);
    auto w = detail::find(hwnd_);
    if (w && w->surface) {
        std::unique_lock lock(w->surface->mutex, std::try_to_lock);
        if (!lock.owns_lock()) {
            // A worker draws into the image right now: show it a moment later.
            QTimer::singleShot(10, this, [this] { update(); });
        } else {
            if (keepContentsPending_ && isWindow() && windowHandle() && windowHandle()->isExposed()) {
                keepContentsPending_ = false;
                keepContentsOnServer(*this);
                // The kept contents start as a copy of what lies beneath: this paint has to cover all.
                if (e->rect() != rect()) update();
            }
            if (!clientOffset_.isNull()) {
                painter.fillRect(rect(), QColor(0x64, 0x64, 0x64));
                uncovered = QRegion();
            }
            const QImage& image = w->surface->image;
            if (!image.isNull()) {
                const QPoint corner = clientOffset_ + w->surface->origin;   // the image may start lower
                QRect target = e->rect().intersected(QRect(corner, image.size()));
                painter.drawImage(target, image, target.translated(-corner));
                uncovered -= target;
            }
        }
    }
    const QColor ground = QColor::fromRgb(detail::state().unpaintedGround.load(std::memory_order_relaxed));
    for (const QRect& rect : uncovered) painter.fillRect(rect, ground);
}

QRegion HostWidget::childWindowArea() const {
    QRegion area;
    for (QObject* object : children()) {
        auto* child = dynamic_cast<HostWidget*>(object);
        if (child && !child->isWindow() && child->isVisible()) area += child->geometry();
    }
    return area;
}

void HostWidget::mousePressEvent(QMouseEvent* e) { detail::routeMouse(this, e, 1); }
void HostWidget::mouseReleaseEvent(QMouseEvent* e) { detail::routeMouse(this, e, 2); }
void HostWidget::mouseDoubleClickEvent(QMouseEvent* e) { detail::routeMouse(this, e, 3); }
void HostWidget::mouseMoveEvent(QMouseEvent* e) { detail::routeMouse(this, e, 0); }
void HostWidget::wheelEvent(QWheelEvent* e) { detail::routeWheel(this, e); }
void HostWidget::keyPressEvent(QKeyEvent* e) { detail::routeKey(e, true); }
void HostWidget::keyReleaseEvent(QKeyEvent* e) { detail::routeKey(e, false); }

void HostWidget::leaveEvent(QEvent*) {
    if (isWindow()) detail::cursorLeftTopLevel();
}

void HostWidget::moveEvent(QMoveEvent*) {
    if (!hwnd_ || !isWindow() || syncing_) return;
    auto w = detail::find(hwnd_);
    if (!w) return;
    RECT next;
    {
        std::lock_guard lock(detail::state().mutex);
        if (w->style & WS_MINIMIZE) return;
        detail::Margins m = detail::nonClientMargins(w->style, w->exStyle, true);
        QPoint p = detail::usesSystemFrame(*w) ? geometry().topLeft() - QPoint(m.left, m.top) : pos();
        if (p.x() == w->rect.left && p.y() == w->rect.top) return;
        next = RECT{p.x(), p.y(), p.x() + (w->rect.right - w->rect.left), p.y() + (w->rect.bottom - w->rect.top)};
    }
    RECT asked = next;
    detail::callProc(hwnd_, WM_MOVING, 0, reinterpret_cast<LPARAM>(&asked));
    {
        std::lock_guard lock(detail::state().mutex);
        w->rect = asked;
        if (!(w->style & WS_MAXIMIZE)) w->normalRect = asked;
        detail::windowShapeChanged();
    }
    if (asked.left != next.left || asked.top != next.top) detail::syncWidgetGeometry(hwnd_);
    detail::sendMoveMessage(hwnd_);
}

void HostWidget::resizeEvent(QResizeEvent*) {
    if (!hwnd_ || !isWindow() || syncing_) return;
    auto w = detail::find(hwnd_);
    if (!w) return;
    QRect bar;
    {
        std::lock_guard lock(detail::state().mutex);
        if (w->style & WS_MINIMIZE) return;
        detail::Margins m = detail::nonClientMargins(w->style, w->exStyle, true);
        QSize s = size();
        if (detail::usesSystemFrame(*w)) s += QSize(m.left + m.right, m.top + m.bottom);
        if (s.width() == w->rect.right - w->rect.left && s.height() == w->rect.bottom - w->rect.top) return;
        w->rect.right = w->rect.left + s.width();
        w->rect.bottom = w->rect.top + s.height();
        detail::windowShapeChanged();
        // The window manager may resize before it reports the maximised state: keep the
        // normal rectangle of a window that is maximised by now.
        if (!(w->style & WS_MAXIMIZE) && !isMaximized()) w->normalRect = w->rect;
        bar = detail::menuBarArea(*w);
    }
    setMenuBarArea(bar);
    detail::resizeSurface(hwnd_);
    detail::invalidateWindow(hwnd_, nullptr, true, false);
    detail::sendSizeMessage(hwnd_);
}

void HostWidget::closeEvent(QCloseEvent* e) {
    // The window decides: WM_SYSCOMMAND SC_CLOSE, whose default closes through WM_CLOSE.
    e->ignore();
    if (hwnd_) SendMessageA(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void HostWidget::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // While the widget follows our window object (syncing), its state changes are our own.
    if (e->type() != QEvent::WindowStateChange || !hwnd_ || !isWindow() || syncing_) return;
    auto w = detail::find(hwnd_);
    if (!w) return;
    bool minimised = windowState() & Qt::WindowMinimized;
    bool maximised = windowState() & Qt::WindowMaximized;
    bool changed = false;
    {
        std::lock_guard lock(detail::state().mutex);
        auto follow = [&](bool on, DWORD bit) {
            if (on == bool(w->style & bit)) return;
            w->style = on ? (w->style | bit) : (w->style & ~bit);
            detail::windowShapeChanged();
            changed = true;
        };
        follow(minimised, WS_MINIMIZE);
        if (!minimised) follow(maximised, WS_MAXIMIZE);  // a minimised window remembers its maximised state
    }
    if (!changed) return;
    if (!minimised) detail::invalidateWindow(hwnd_, nullptr, true, true);
    detail::sendSizeMessage(hwnd_);
}

void HostWidget::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls() && detail::dropTarget(this, mapToGlobal(e->position().toPoint())))
        e->acceptProposedAction();
}

void HostWidget::dragMoveEvent(QDragMoveEvent* e) {
    if (e->mimeData()->hasUrls() && detail::dropTarget(this, mapToGlobal(e->position().toPoint())))
        e->acceptProposedAction();
    else
        e->ignore();
}

void HostWidget::dropEvent(QDropEvent* e) {
    QPoint global = mapToGlobal(e->position().toPoint());
    HWND target = detail::dropTarget(this, global);
    if (!target || !e->mimeData()->hasUrls()) return;
    std::vector<std::string> paths;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    if (paths.empty()) return;
    std::vector<const char*> raw;
    for (auto& p : paths) raw.push_back(p.c_str());
    POINT pt{global.x(), global.y()};
    ScreenToClient(target, &pt);
    PostDroppedFiles(target, raw.data(), int(raw.size()), pt);
    e->acceptProposedAction();
}

}  // namespace platform
