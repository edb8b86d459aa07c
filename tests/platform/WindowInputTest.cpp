// Mouse and keyboard routing from synthetic Qt events, capture, mouse-leave tracking, key
// state and dropped files.
#include "WindowTestUtil.h"

#include "platform/HostWidget.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWheelEvent>

using namespace wintest;

namespace {

bool offscreen() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

class WindowInput : public ::testing::Test {
protected:
    void SetUp() override {
        registerRecorder();
        top = CreateWindowExA(0, "WinTestRecorder", "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200, nullptr, nullptr,
                              nullptr, nullptr);
        a = CreateWindowExA(0, "WinTestRecorder", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, nullptr, nullptr, nullptr);
        b = CreateWindowExA(0, "WinTestRecorder", "", WS_CHILD | WS_VISIBLE, 100, 100, 50, 50, top, nullptr, nullptr,
                            nullptr);
        ASSERT_TRUE(top && a && b);
        pumpFor(10);
        log().clear();
    }
    void TearDown() override {
        ReleaseCapture();
        DestroyWindow(top);
    }

    // Sends a Qt mouse event at a screen point to the top-level window's widget.
    void mouse(QEvent::Type type, int x, int y, Qt::MouseButton button = Qt::NoButton,
               Qt::MouseButtons buttons = Qt::NoButton, HWND receiver = nullptr) {
        QWidget* widget = platform::WindowHostWidget(receiver ? receiver : top);
        QPointF global(x, y);
        QPointF local = global - QPointF(widget->mapToGlobal(QPoint(0, 0)));
        QMouseEvent e(type, local, global, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &e);
    }
    void key(QEvent::Type type, int qtKey, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(type, qtKey, mods, text);
        QCoreApplication::sendEvent(platform::WindowHostWidget(top), &e);
    }
    // (x, y) of the last message of a kind to a window.
    static POINT lastPoint(HWND hwnd, UINT msg) {
        for (auto it = log().rbegin(); it != log().rend(); ++it)
            if (it->hwnd == hwnd && it->msg == msg) return POINT{GET_X_LPARAM(it->lParam), GET_Y_LPARAM(it->lParam)};
        return POINT{-9999, -9999};
    }

    HWND top = nullptr, a = nullptr, b = nullptr;
};

TEST_F(WindowInput, MovesGoToTheWindowUnderTheCursorUnlessCaptured) {
    mouse(QEvent::MouseMove, 160, 160);  // over the parent, between the children
    ASSERT_TRUE(pumpUntil([&] { return count(top, WM_MOUSEMOVE) == 1; }));
    EXPECT_EQ(lastPoint(top, WM_MOUSEMOVE).x, 60);
    mouse(QEvent::MouseMove, 110, 120);  // over child a
    ASSERT_TRUE(pumpUntil([&] { return count(a, WM_MOUSEMOVE) == 1; }));
    EXPECT_EQ(lastPoint(a, WM_MOUSEMOVE).y, 20);

    EXPECT_EQ(SetCapture(a), nullptr);
    EXPECT_EQ(GetCapture(), a);
    // Captured: moves over the parent, beyond the window and left of the screen origin reach a.
    mouse(QEvent::MouseMove, 160, 160);
    mouse(QEvent::MouseMove, 450, 420);
    ASSERT_TRUE(pumpUntil([&] { return count(a, WM_MOUSEMOVE) == 2; }));
    EXPECT_EQ(lastPoint(a, WM_MOUSEMOVE).x, 350);
    EXPECT_EQ(lastPoint(a, WM_MOUSEMOVE).y, 320);
    mouse(QEvent::MouseMove, 40, 30);
    ASSERT_TRUE(pumpUntil([&] { return count(a, WM_MOUSEMOVE) == 3; }));
    EXPECT_EQ(lastPoint(a, WM_MOUSEMOVE).x, -60);
    EXPECT_EQ(lastPoint(a, WM_MOUSEMOVE).y, -70);
    mouse(QEvent::MouseButtonRelease, 450, 420, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return count(a, WM_LBUTTONUP) == 1; }));
    EXPECT_EQ(count(top, WM_MOUSEMOVE), 1);

    ASSERT_TRUE(ReleaseCapture());
    EXPECT_EQ(count(a, WM_CAPTURECHANGED), 1);
    mouse(QEvent::MouseMove, 450, 420);  // outside every window: nobody
    mouse(QEvent::MouseMove, 160, 160);
    ASSERT_TRUE(pumpUntil([&] { return count(top, WM_MOUSEMOVE) == 2; }));
    EXPECT_EQ(count(a, WM_MOUSEMOVE), 3);
}

TEST_F(WindowInput, LeavingATrackedWindowSendsMouseLeaveOnce) {
    mouse(QEvent::MouseMove, 110, 110);
    TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE, a, 0};
    ASSERT_TRUE(TrackMouseEvent(&t));
    mouse(QEvent::MouseMove, 120, 120);  // still inside
    mouse(QEvent::MouseMove, 170, 170);  // out of a
    mouse(QEvent::MouseMove, 110, 110);  // back in, but not tracked any more
    mouse(QEvent::MouseMove, 170, 170);
    pumpFor(30);
    EXPECT_EQ(count(a, WM_MOUSELEAVE), 1);
    EXPECT_EQ(count(top, WM_MOUSELEAVE), 0);
    // Tracking asked while the cursor is elsewhere reports the leave at once.
    ASSERT_TRUE(TrackMouseEvent(&t));
    ASSERT_TRUE(pumpUntil([&] { return count(a, WM_MOUSELEAVE) == 2; }));
    // Leaving the top-level window altogether.
    TRACKMOUSEEVENT tt{sizeof(TRACKMOUSEEVENT), TME_LEAVE, top, 0};
    ASSERT_TRUE(TrackMouseEvent(&tt));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(platform::WindowHostWidget(top), &leave);
    ASSERT_TRUE(pumpUntil([&] { return count(top, WM_MOUSELEAVE) == 1; }));
}

TEST_F(WindowInput, DoubleClicksFollowTheClassStyle) {
    struct Case {
        const char* cls;
        std::vector<UINT> expected;
    };
    const Case cases[] = {
        {"WinTestDbl", {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
        {"WinTestRecorder", {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
    };
    for (const Case& c : cases) {
        HWND w = CreateWindowExA(0, c.cls, "", WS_CHILD | WS_VISIBLE, 100, 0, 50, 50, top, nullptr, nullptr, nullptr);
        ASSERT_TRUE(w);
        log().clear();
        mouse(QEvent::MouseButtonPress, 210, 110, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, 210, 110, Qt::LeftButton, Qt::NoButton);
        mouse(QEvent::MouseButtonDblClick, 210, 110, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, 210, 110, Qt::LeftButton, Qt::NoButton);
        std::vector<UINT> buttons{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK};
        ASSERT_TRUE(pumpUntil([&] { return messages(w, buttons).size() == 4; })) << c.cls;
        EXPECT_EQ(messages(w, buttons), c.expected) << c.cls;
        for (const Entry& e : log()) {
            if (e.hwnd == w && (e.msg == WM_LBUTTONDOWN || e.msg == WM_LBUTTONDBLCLK)) {
                EXPECT_TRUE(e.wParam & MK_LBUTTON);
                EXPECT_EQ(e.lParam, MAKELPARAM(10, 10));
            }
        }
        DestroyWindow(w);
    }
    mouse(QEvent::MouseButtonPress, 160, 160, Qt::RightButton, Qt::RightButton);
    ASSERT_TRUE(pumpUntil([&] { return count(top, WM_RBUTTONDOWN) == 1; }));
}

TEST_F(WindowInput, WheelReachesTheFocusWindowAndClimbsToItsParent) {
    SetFocus(b);
    EXPECT_EQ(GetFocus(), b);
    EXPECT_EQ(count(b, WM_SETFOCUS), 1);
    QWheelEvent wheel(QPointF(10, 10), QPointF(110, 110), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(platform::WindowHostWidget(a), &wheel);
    ASSERT_TRUE(pumpUntil([&] { return count(b, WM_MOUSEWHEEL) == 1; }));
    EXPECT_EQ(count(a, WM_MOUSEWHEEL), 0);
    EXPECT_EQ(count(top, WM_MOUSEWHEEL), 1);  // DefWindowProcA passed it up
    for (const Entry& e : log()) {
        if (e.hwnd == b && e.msg == WM_MOUSEWHEEL) {
            EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(e.wParam), 120);
            EXPECT_EQ(GET_X_LPARAM(e.lParam), 110);  // screen coordinates
        }
    }
    SetFocus(a);
    EXPECT_EQ(count(b, WM_KILLFOCUS), 1);
}

// A view that takes the keyboard focus when the pointer comes over it, as the thumbnail grid does.
LRESULT FocusOnMoveProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_MOUSEMOVE) SetFocus(hwnd);
    return RecorderProc(hwnd, msg, wParam, lParam);
}

// The two loops that empty the queue: the program's own and Qt's (under a Qt dialog), each
// until `done` holds.
std::vector<std::pair<const char*, std::function<bool(std::function<bool()>)>>> queueLoops() {
    return {
        {"own loop", [](std::function<bool()> done) { return pumpUntil(done); }},
        {"Qt's loop",
         [](std::function<bool()> done) {
             QElapsedTimer timer;
             timer.start();
             while (!done() && timer.elapsed() < 60000)   // the limit only ends a hang
                 QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
             return done();
         }},
    };
}

// A busy program reads the pointer's move onto a view and what comes right after it (the wheel
// turned there, a key typed) in one go, before it takes any of them from its queue: each goes to
// the focus the move gave the view, not to the window that had it when it came (the wheel would
// scroll that window instead, a Delete meant for the view would reach the other). Both ways the
// queue is emptied: the program's own loop and Qt's (under a Qt dialog).
TEST_F(WindowInput, InputQueuedBehindAMoveGoesWhereTheMoveTookTheFocus) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = FocusOnMoveProc;
    wc.lpszClassName = "WinTestFocusOnMove";
    RegisterClassA(&wc);
    HWND view = CreateWindowExA(0, "WinTestFocusOnMove", "", WS_CHILD | WS_VISIBLE, 100, 0, 50, 50, top, nullptr,
                                nullptr, nullptr);
    ASSERT_TRUE(view);
    const struct {
        const char* what;
        std::function<void()> send;
        std::vector<UINT> taken;   // what the view gets after the move, in order
    } inputs[] = {
        {"wheel",
         [&] {
             QWheelEvent wheel(QPointF(120, 20), QPointF(220, 120), QPoint(), QPoint(0, -120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(platform::WindowHostWidget(top), &wheel);
         },
         {WM_MOUSEWHEEL}},
        {"key",
         [&] {
             key(QEvent::KeyPress, Qt::Key_Delete, QString());
             key(QEvent::KeyRelease, Qt::Key_Delete, QString());
         },
         {WM_KEYDOWN, WM_KEYUP}},
    };
    for (const auto& input : inputs) {
        for (const auto& [loop, pump] : queueLoops()) {
            const std::string name = std::string(input.what) + ", " + loop;
            SetFocus(a);
            pumpFor(10);
            log().clear();
            mouse(QEvent::MouseMove, 220, 120);
            input.send();
            const UINT last = input.taken.back();
            ASSERT_TRUE(pump([&] { return count(view, last) + count(a, last) > 0; })) << name;
            EXPECT_EQ(GetFocus(), view) << name;
            std::vector<UINT> kinds{WM_MOUSEMOVE};
            kinds.insert(kinds.end(), input.taken.begin(), input.taken.end());
            EXPECT_EQ(messages(view, kinds), kinds) << name;
            EXPECT_EQ(count(a, input.taken.front()), 0) << name;
        }
    }
    DestroyWindow(view);
}

TEST_F(WindowInput, KeysGoToTheFocusWindowAndTranslateIntoCharacters) {
    SetFocus(a);
    log().clear();
    key(QEvent::KeyPress, Qt::Key_Shift, QString());
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    // On a real display the asynchronous state is the keyboard's, which synthetic events do not press.
    if (offscreen()) {
        EXPECT_LT(GetAsyncKeyState(VK_LSHIFT), 0);
        EXPECT_GE(GetAsyncKeyState(VK_RSHIFT), 0);
    }
    key(QEvent::KeyPress, Qt::Key_A, QStringLiteral("A"), Qt::ShiftModifier);
    key(QEvent::KeyRelease, Qt::Key_A, QStringLiteral("A"), Qt::ShiftModifier);
    key(QEvent::KeyRelease, Qt::Key_Shift, QString());
    EXPECT_GE(GetAsyncKeyState(VK_LSHIFT), 0);
    key(QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r"));
    std::vector<UINT> keys{WM_KEYDOWN, WM_KEYUP, WM_CHAR};
    ASSERT_TRUE(pumpUntil([&] { return messages(a, keys).size() == 6; }));
    std::vector<std::pair<UINT, WPARAM>> seen;
    for (const Entry& e : log())
        if (e.hwnd == a && (e.msg == WM_KEYDOWN || e.msg == WM_KEYUP || e.msg == WM_CHAR)) seen.emplace_back(e.msg, e.wParam);
    std::vector<std::pair<UINT, WPARAM>> expected{{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'A'},    {WM_CHAR, 'A'},
                                                  {WM_KEYUP, 'A'},        {WM_KEYUP, VK_SHIFT}, {WM_KEYDOWN, VK_RETURN}};
    EXPECT_EQ(seen, expected);
    ASSERT_TRUE(pumpUntil([&] { return count(a, WM_CHAR) == 2; }));
    EXPECT_EQ(count(top, WM_KEYDOWN), 0);
}

TEST_F(WindowInput, DisabledWindowsGetNoMouseInput) {
    EnableWindow(a, FALSE);
    EXPECT_FALSE(IsWindowEnabled(a));
    mouse(QEvent::MouseButtonPress, 110, 110, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return count(top, WM_LBUTTONDOWN) == 1; }));  // the parent gets it
    EXPECT_EQ(count(a, WM_LBUTTONDOWN), 0);
    EnableWindow(top, FALSE);
    mouse(QEvent::MouseButtonPress, 160, 160, Qt::LeftButton, Qt::LeftButton);
    pumpFor(30);
    EXPECT_EQ(count(top, WM_LBUTTONDOWN), 1);
}

TEST_F(WindowInput, DroppedFilesArriveAsOneMessageWithEveryPath) {
    const std::vector<std::string> paths{"/tmp/a b.jpg", "/tmp/c;d.png", "/tmp/\xC3\xA4.tif"};
    QMimeData mime;
    QList<QUrl> urls;
    for (auto& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    mime.setUrls(urls);
    auto drop = [&] {
        // Qt hands a drop only to the widget that accepted the drag's entry.
        QWidget* widget = platform::WindowHostWidget(top);
        QDragEnterEvent enter(QPoint(20, 30), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &enter);
        QDropEvent e(QPointF(20, 30), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &e);
    };
    drop();  // the window does not accept files yet
    pumpFor(20);
    EXPECT_EQ(count(nullptr, WM_DROPFILES), 0);
    DragAcceptFiles(top, TRUE);
    drop();
    ASSERT_TRUE(pumpUntil([&] { return count(nullptr, WM_DROPFILES) == 1; }));
    HDROP handle = nullptr;
    for (const Entry& e : log())
        if (e.msg == WM_DROPFILES) {
            EXPECT_EQ(e.hwnd, top);  // child a does not accept: the drop climbs to the parent
            handle = reinterpret_cast<HDROP>(e.wParam);
        }
    ASSERT_EQ(DragQueryFileA(handle, 0xFFFFFFFF, nullptr, 0), 3u);
    for (UINT i = 0; i < 3; ++i) {
        char buffer[MAX_PATH];
        EXPECT_EQ(DragQueryFileA(handle, i, nullptr, 0), paths[i].size());
        EXPECT_EQ(DragQueryFileA(handle, i, buffer, sizeof buffer), paths[i].size());
        EXPECT_EQ(std::string(buffer), paths[i]);
    }
    char small[5];
    EXPECT_EQ(DragQueryFileA(handle, 0, small, sizeof small), 4u);
    EXPECT_STREQ(small, "/tmp");
    POINT pt;
    EXPECT_TRUE(DragQueryPoint(handle, &pt));
    EXPECT_EQ(pt.x, 20);
    DragFinish(handle);
    EXPECT_EQ(DragQueryFileA(handle, 0xFFFFFFFF, nullptr, 0), 0u);  // a finished handle is dead
    DragFinish(handle);
}

TEST_F(WindowInput, CursorsLoadAndSwap) {
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    HCURSOR sizeWE = LoadCursorA(nullptr, IDC_SIZEWE);
    ASSERT_TRUE(arrow && sizeWE);
    EXPECT_NE(arrow, sizeWE);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
    SetCursor(arrow);
    EXPECT_EQ(SetCursor(sizeWE), arrow);
    EXPECT_EQ(GetCursor(), sizeWE);
    if (!offscreen()) return;  // a real display reports the real pointer, which synthetic events do not move
    mouse(QEvent::MouseMove, 130, 140);
    POINT p;
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 130);
    EXPECT_EQ(p.y, 140);
}

}  // namespace
