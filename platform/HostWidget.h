// The one Qt widget class behind every window of the layer. The window object is the source
// of truth; the widget mirrors its geometry and visibility, shows its backing image and turns
// Qt's input events into window messages. Used inside platform/ (the system controls embed
// their Qt editors in it) and by the platform tests.
#pragma once

#include "platform/WinTypes.h"

#include <QPointer>
#include <QWidget>

namespace platform {

class HostWidget : public QWidget {
public:
    HostWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags);

    HWND hwnd() const { return hwnd_; }
    void detach() { hwnd_ = nullptr; }
    // Offset of the client area inside the widget (borders drawn by the widget itself, menu bar).
    void setClientOffset(QPoint offset) { clientOffset_ = offset; }
    QPoint clientOffset() const { return clientOffset_; }
    // True while the layer itself moves or resizes the widget (not the user or the window manager).
    void setSyncing(bool on) { syncing_ = on; }
    // Gives a top-level widget the window flags the layer asks for; false when they are the ones
    // asked for last. Qt reports more flags than were asked (the title and close hints it adds),
    // so the comparison is with the request: setting flags hides the widget, and a needless call
    // unmapped and mapped the window again at every change of it (under a busy window manager a
    // dialog could stay unmapped).
    bool askWindowFlags(Qt::WindowFlags flags);
    // The window's menu bar, a child widget kept in the given area just above the client area.
    void setMenuBar(QWidget* bar);
    void setMenuBarArea(QRect area);
    // Has the X server keep the top-level window's contents from its next paint on (see
    // paintBeforeMap in Window.cpp).
    void keepContentsAfterNextPaint() { keepContentsPending_ = true; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // Where the visible child windows lie, in widget coordinates.
    QRegion childWindowArea() const;

    HWND hwnd_;
    QPoint clientOffset_;
    bool syncing_ = false;
    Qt::WindowFlags askedFlags_;
    QPointer<QWidget> menuBar_;
    QRect menuBarArea_;
    bool keepContentsPending_ = false;
};

// The widget of a window (GUI thread only); null for unknown handles and windows whose widget
// does not exist yet.
HostWidget* WindowHostWidget(HWND hwnd);

}  // namespace platform
