// Small helpers for the window tests: a recording window class and a bounded message pump.
#pragma once

#include "platform/Gdi.h"
#include "platform/HostWidget.h"
#include "platform/Window.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace wintest {

struct Entry {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Every message that reaches a window of the class "WinTestRecorder" (or "WinTestDbl", which
// has CS_DBLCLKS), in order.
inline std::vector<Entry>& log() {
    static std::vector<Entry> entries;
    return entries;
}

inline LRESULT RecorderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    log().push_back(Entry{hwnd, msg, wParam, lParam});
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

inline void registerRecorder() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecorderProc;
    wc.lpszClassName = "WinTestRecorder";
    RegisterClassA(&wc);  // 0 when an earlier test registered it already
    wc.style = CS_DBLCLKS;
    wc.lpszClassName = "WinTestDbl";
    RegisterClassA(&wc);
}

// The messages of one window (all windows for null), filtered to the given set (all for empty).
inline std::vector<UINT> messages(HWND hwnd, std::vector<UINT> only = {}) {
    std::vector<UINT> out;
    for (const Entry& e : log())
        if ((!hwnd || e.hwnd == hwnd) && (only.empty() || std::count(only.begin(), only.end(), e.msg)))
            out.push_back(e.msg);
    return out;
}

inline int count(HWND hwnd, UINT msg) { return int(messages(hwnd, {msg}).size()); }

// Runs the program's own loop (PeekMessage, TranslateMessage, DispatchMessage) until the
// condition holds or the time is up.
template <class Condition>
bool pumpUntil(Condition done, int ms = 60000) {  // the limit only ends a hang
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                PostQuitMessage(int(m.wParam));  // leave it for the test to see
                break;
            }
            TranslateMessage(&m);
            DispatchMessageA(&m);
            if (done()) return true;
        }
        if (done()) return true;
        if (timer.elapsed() > ms) return false;
        QThread::msleep(1);
    }
}

// Pumps for a while (lets nothing-should-happen checks see late messages).
inline void pumpFor(int ms) {
    pumpUntil([] { return false; }, ms);
}

// What the screen shows at a client point of a window: the picture Qt composed of the window,
// its parents and its children.
inline COLORREF OnScreen(HWND hwnd, int x, int y) {
    platform::HostWidget* widget = platform::WindowHostWidget(hwnd);
    if (!widget || !QGuiApplication::primaryScreen()) return CLR_INVALID;
    QWidget* top = widget->window();
    const QPoint at = widget->mapTo(top, widget->clientOffset() + QPoint(x, y));
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(top->winId(), at.x(), at.y(), 1, 1).toImage();
    if (!shot.valid(0, 0)) return CLR_INVALID;
    const QRgb p = shot.pixel(0, 0);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

}  // namespace wintest
