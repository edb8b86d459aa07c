// The menu bar lies between the frame and the client area: attaching it shrinks the client
// area and moves its origin down, removing it gives the room back, and the widget, the mouse,
// the children and the backing image all agree on where the client area starts.
#include "WindowTestUtil.h"

#include "platform/Controls.h"
#include "platform/HostWidget.h"
#include "platform/Window.h"
#include "platform/WindowSurface.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMenuBar>
#include <QMouseEvent>

#include <future>
#include <string>

inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline void PrintTo(const RECT& r, std::ostream* os) {
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

using namespace wintest;

namespace {

POINT clientOrigin(HWND hwnd) {
    POINT p{0, 0};
    ClientToScreen(hwnd, &p);
    return p;
}

RECT clientRect(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    return r;
}

RECT windowRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

// lParam of the last message of a kind to a window (-1 when none came).
LPARAM lastParam(HWND hwnd, UINT msg) {
    for (auto it = log().rbegin(); it != log().rend(); ++it)
        if (it->hwnd == hwnd && it->msg == msg) return it->lParam;
    return -1;
}

QMenuBar* visibleBar(HWND hwnd) {
    auto* bar = platform::WindowHostWidget(hwnd)->findChild<QMenuBar*>();
    return bar && bar->isVisibleTo(platform::WindowHostWidget(hwnd)) ? bar : nullptr;
}

// A click on the window's widget at a point of the widget's own layout.
void clickWidgetAt(HWND hwnd, QPoint local) {
    QWidget* widget = platform::WindowHostWidget(hwnd);
    QPointF global = QPointF(widget->mapToGlobal(local));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

class MenuBarLayout : public ::testing::TestWithParam<DWORD> {
protected:
    void SetUp() override {
        registerRecorder();
        log().clear();
        frame = CreateWindowExA(0, "WinTestRecorder", "frame", GetParam() | WS_VISIBLE, 60, 50, 400, 300, nullptr,
                                nullptr, nullptr, nullptr);
        child = CreateWindowExA(0, "WinTestRecorder", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 40, frame, nullptr, nullptr,
                                nullptr);
        ASSERT_TRUE(frame && child);
        bar = CreateMenu();
        HMENU file = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, 40001, "Import");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "File");
        pumpFor(10);
        barHeight = GetSystemMetrics(SM_CYMENU);
        ASSERT_GT(barHeight, 0);
    }
    void TearDown() override {
        DestroyWindow(frame);
        DestroyMenu(bar);
    }

    HWND frame = nullptr, child = nullptr;
    HMENU bar = nullptr;
    int barHeight = 0;
};

TEST_P(MenuBarLayout, BarTakesItsHeightFromTheClientAreaAndGivesItBack) {
    const RECT outer = windowRect(frame), client = clientRect(frame);
    const POINT origin = clientOrigin(frame);
    const LONG width = client.right, height = client.bottom;

    log().clear();
    ASSERT_TRUE(SetMenu(frame, bar));
    ASSERT_TRUE(DrawMenuBar(frame));
    EXPECT_EQ(windowRect(frame), outer);
    EXPECT_EQ(clientRect(frame), (RECT{0, 0, width, height - barHeight}));
    EXPECT_EQ(lastParam(frame, WM_SIZE), MAKELPARAM(width, height - barHeight));
    EXPECT_EQ(clientOrigin(frame).x, origin.x);
    EXPECT_EQ(clientOrigin(frame).y, origin.y + barHeight);
    // The frame around that client area with a menu is the window as it stands.
    RECT adjusted{0, 0, width, height - barHeight};
    AdjustWindowRectEx(&adjusted, GetParam(), TRUE, 0);
    EXPECT_EQ(adjusted.right - adjusted.left, outer.right - outer.left);
    EXPECT_EQ(adjusted.bottom - adjusted.top, outer.bottom - outer.top);

    // The bar spans the client width just above the client area; the child at client (0, 0)
    // and the backing image start right below it.
    QMenuBar* qbar = visibleBar(frame);
    ASSERT_TRUE(qbar);
    const QRect barOnScreen(qbar->mapToGlobal(QPoint(0, 0)), qbar->size());
    EXPECT_EQ(barOnScreen, QRect(origin.x, origin.y, width, barHeight));
    EXPECT_EQ(platform::WindowHostWidget(child)->mapToGlobal(QPoint(0, 0)),
              QPoint(origin.x, origin.y + barHeight));
    EXPECT_EQ(windowRect(child), (RECT{origin.x, origin.y + barHeight, origin.x + 50, origin.y + barHeight + 40}));
    {
        std::lock_guard lock(platform::WindowSurfaceMutex(frame));
        QImage* image = platform::WindowBackingImage(frame);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(width, height - barHeight));
    }

    // Clicks at client points of the widget's own layout arrive with those coordinates.
    platform::HostWidget* widget = platform::WindowHostWidget(frame);
    EXPECT_EQ(widget->mapToGlobal(widget->clientOffset()), QPoint(origin.x, origin.y + barHeight));
    log().clear();
    clickWidgetAt(frame, widget->clientOffset() + QPoint(5, 5));  // on the child
    clickWidgetAt(frame, widget->clientOffset() + QPoint(100, 5));
    ASSERT_TRUE(pumpUntil([&] { return count(child, WM_LBUTTONUP) == 1 && count(frame, WM_LBUTTONUP) == 1; }));
    EXPECT_EQ(lastParam(child, WM_LBUTTONDOWN), MAKELPARAM(5, 5));
    EXPECT_EQ(lastParam(frame, WM_LBUTTONDOWN), MAKELPARAM(100, 5));

    // Without the menu the room comes back.
    log().clear();
    ASSERT_TRUE(SetMenu(frame, nullptr));
    EXPECT_EQ(windowRect(frame), outer);
    EXPECT_EQ(clientRect(frame), client);
    EXPECT_EQ(lastParam(frame, WM_SIZE), MAKELPARAM(width, height));
    EXPECT_EQ(clientOrigin(frame).y, origin.y);
    EXPECT_FALSE(visibleBar(frame));
    EXPECT_EQ(platform::WindowHostWidget(child)->mapToGlobal(QPoint(0, 0)), QPoint(origin.x, origin.y));
    // A second removal changes nothing and says nothing.
    log().clear();
    ASSERT_TRUE(SetMenu(frame, nullptr));
    EXPECT_EQ(count(frame, WM_SIZE), 0);
}

TEST_P(MenuBarLayout, DestroyingTheMenuOrAttachingFromAWorkerKeepsTheRoomRight) {
    const LONG height = clientRect(frame).bottom;
    // From another thread SetMenu returns once the window has its new client area.
    auto attached = std::async(std::launch::async, [this] { return SetMenu(frame, bar); });
    ASSERT_TRUE(pumpUntil([&] { return attached.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    ASSERT_TRUE(attached.get());
    EXPECT_EQ(clientRect(frame).bottom, height - barHeight);
    // A destroyed menu leaves no bar and no room behind.
    ASSERT_TRUE(DestroyMenu(bar));
    bar = nullptr;
    EXPECT_EQ(clientRect(frame).bottom, height);
    pumpFor(10);
    EXPECT_FALSE(visibleBar(frame));
}

TEST_P(MenuBarLayout, BarFollowsTheWidthWhenTheUserResizes) {
    ASSERT_TRUE(SetMenu(frame, bar));
    const LONG width = clientRect(frame).right;
    platform::HostWidget* widget = platform::WindowHostWidget(frame);
    // As the window manager would: the widget changes size first, the window follows.
    widget->resize(widget->size() + QSize(80, 30));
    ASSERT_TRUE(pumpUntil([&] { return clientRect(frame).right == width + 80; }));
    const RECT client = clientRect(frame);
    QMenuBar* qbar = visibleBar(frame);
    ASSERT_TRUE(qbar);
    EXPECT_EQ(qbar->width(), client.right);
    EXPECT_EQ(qbar->mapToGlobal(QPoint(0, qbar->height())), widget->mapToGlobal(widget->clientOffset()));
    EXPECT_EQ(lastParam(frame, WM_SIZE), MAKELPARAM(client.right, client.bottom));
}

// A frame drawn by the window manager, and one the window draws itself around the bar.
INSTANTIATE_TEST_SUITE_P(Frames, MenuBarLayout, ::testing::Values(DWORD(WS_OVERLAPPEDWINDOW), DWORD(WS_POPUP | WS_THICKFRAME)),
                         [](const ::testing::TestParamInfo<DWORD>& info) {
                             return std::string(info.param == WS_OVERLAPPEDWINDOW ? "SystemFrame" : "OwnFrame");
                         });

}  // namespace
