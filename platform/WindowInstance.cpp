// Finding windows, bringing them to the front, and the windows of another running instance
// of the program: each top-level window class listens on a local socket in the user's runtime
// folder, so that a second start finds the first one's window by class and shows it.
#include "platform/Window.h"

#include "platform/Gdi.h"
#include "platform/GdiQt.h"
#include "platform/HostWidget.h"
#include "platform/WindowInternal.h"

#include <QDir>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegion>
#include <QStandardPaths>
#include <QWindow>

#include <cstring>


namespace platform::detail {

namespace {

std::string lowerName(const char* name) {
    std::string n = name ? name : "";
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return n;
}

// Socket path for a window class: only letters, digits, '-' and '_' reach the file name.
QString socketPath(const std::string& className) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    QString name = QStringLiteral("tovix-window-");
    for (char c : lowerName(className.c_str()))
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? QChar(c) : QChar('_');
    return dir + QLatin1Char('/') + name;
}

std::mutex g_remoteMutex;
std::map<uintptr_t, std::string> g_remoteWindows;  // handle -> class of a window in another process

bool remoteClass(HWND hwnd, std::string* cls) {
    std::lock_guard lock(g_remoteMutex);
    auto it = g_remoteWindows.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == g_remoteWindows.end()) return false;
    *cls = it->second;
    return true;
}

// One request to the instance that owns the class; the answer line, or empty on failure.
std::string ask(const std::string& cls, const std::string& request) {
    QLocalSocket socket;
    socket.connectToServer(socketPath(cls));
    if (!socket.waitForConnected(1000)) return {};
    socket.write((request + "\n").c_str());
    if (!socket.waitForBytesWritten(1000)) return {};
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(2000)) return {};
        answer += socket.readAll();
        if (answer.size() > 64) return {};
    }
    return answer.left(answer.indexOf('\n')).toStdString();
}

HWND localTopLevelOfClass(const std::string& cls) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    std::string key = lowerName(cls.c_str());
    for (HWND h : s.topLevels) {
        auto& w = s.windows.at(reinterpret_cast<uintptr_t>(h));
        if (!w->destroying && lowerName(w->cls->name.c_str()) == key) return h;
    }
    return nullptr;
}

std::string answerRequest(const std::string& cls, const QByteArray& line) {
    HWND h = localTopLevelOfClass(cls);
    if (!h) return "0";
    if (line == "iconic") return IsIconic(h) ? "1" : "0";
    if (line == "foreground") return SetForegroundWindow(h) ? "1" : "0";
    if (line.startsWith("show ")) {
        bool ok = false;
        int cmd = line.mid(5).toInt(&ok);
        if (!ok || cmd < SW_HIDE || cmd > SW_SHOWDEFAULT) return "0";
        // Showing a minimised window from outside means bringing it back.
        if (cmd == SW_SHOW && IsIconic(h)) cmd = SW_RESTORE;
        ShowWindow(h, cmd);
        return "1";
    }
    return "0";
}

std::map<std::string, QLocalServer*>& servers() {
    static std::map<std::string, QLocalServer*> m;
    return m;
}

}  // namespace

void startInstanceServer(const std::string& className) {
    std::string key = lowerName(className.c_str());
    if (servers().count(key)) return;
    QString path = socketPath(className);
    {
        // A live server of another instance keeps its socket; a stale file is removed.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(200)) {
            servers()[key] = nullptr;
            return;
        }
    }
    QLocalServer::removeServer(path);
    auto* server = new QLocalServer;
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        delete server;
        servers()[key] = nullptr;
        return;
    }
    servers()[key] = server;
    QObject::connect(server, &QLocalServer::newConnection, server, [server, className] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, className] {
                if (socket->bytesAvailable() > 64 && !socket->canReadLine()) {
                    socket->abort();
                    return;
                }
                while (socket->canReadLine()) {
                    QByteArray line = socket->readLine(65).trimmed();
                    socket->write((answerRequest(className, line) + "\n").c_str());
                }
            });
        }
    });
}

}  // namespace platform::detail

using namespace platform;
using namespace platform::detail;

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
    ensureGui();  // the single-instance check runs before anything else started Qt
    bool byClass = className && !IS_INTRESOURCE(className);
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        std::string key = byClass ? lowerName(className) : std::string();
        for (HWND h : s.topLevels) {
            auto& w = s.windows.at(reinterpret_cast<uintptr_t>(h));
            if (w->destroying) continue;
            if (byClass && lowerName(w->cls->name.c_str()) != key) continue;
            if (windowName && w->text != windowName) continue;
            return h;
        }
    }
    if (!byClass || windowName) return nullptr;
    if (ask(className, "iconic").empty()) return nullptr;
    std::lock_guard lock(g_remoteMutex);
    for (auto& [h, cls] : g_remoteWindows)
        if (cls == className) return reinterpret_cast<HWND>(h);
    uintptr_t handle;
    {
        std::lock_guard stateLock(state().mutex);
        handle = state().nextHandle;
        state().nextHandle += 0x10;
    }
    g_remoteWindows[handle] = className;
    return reinterpret_cast<HWND>(handle);
}

bool platformRemoteShow(HWND hwnd, int cmd, BOOL* result) {
    std::string cls;
    if (!remoteClass(hwnd, &cls)) return false;
    *result = ask(cls, "show " + std::to_string(cmd)) == "1";
    return true;
}

BOOL IsIconic(HWND hwnd) {
    std::string cls;
    if (remoteClass(hwnd, &cls)) return ask(cls, "iconic") == "1";
    auto w = find(hwnd);
    if (!w) return FALSE;
    std::lock_guard lock(state().mutex);
    return (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND hwnd) {
    std::string cls;
    if (remoteClass(hwnd, &cls)) return ask(cls, "foreground") == "1";
    if (!onGuiThread()) return BOOL(runOnGui([hwnd] { return LRESULT(SetForegroundWindow(hwnd)); }));
    HWND top = rootOf(hwnd);
    if (!top) return FALSE;
    activate(top);
    if (HostWidget* widget = WindowHostWidget(top)) {
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) widget->raise();
        widget->activateWindow();
        if (QWindow* window = widget->windowHandle()) window->requestActivate();
    }
    return TRUE;
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
    auto w = find(hwnd);
    if (!w) return 0;
    HRGN old;
    {
        std::lock_guard lock(state().mutex);
        old = w->windowRegion;
        w->windowRegion = region;
    }
    if (old && old != region) DeleteObject(old);  // the window owned it
    // A shaped child no longer hides all of its rectangle of the parent.
    detail::refitParentSurface(hwnd);
    // The window owns the region from now on; its shape is taken at once.
    QRegion shape = region ? RegionFromHandle(region) : QRegion();
    bool haveShape = region != nullptr;
    auto apply = [hwnd, shape, haveShape] {
        if (HostWidget* widget = WindowHostWidget(hwnd)) {
            if (haveShape)
                widget->setMask(shape);
            else
                widget->clearMask();
        }
    };
    if (onGuiThread())
        apply();
    else
        postToGui(apply);
    if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
    return 1;
}
