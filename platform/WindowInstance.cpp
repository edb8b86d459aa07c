// Finding windows, bringing them to the front, and the windows of another running instance
// of the program: each top-level window class listens on a local socket in the user's runtime
// folder, so that a second start finds the first one's window by class and shows it.
#include "platform/Window.h"

#include "platform/Gdi.h"
#include "platform/GdiQt.h"
#include "platform/HostWidget.h"
#include "platform/WindowInternal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegion>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QWindow>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>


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

// A local stream socket, closed with its owner.
struct SocketHandle {
    int fd = -1;
    explicit SocketHandle(int f = -1) : fd(f) {}
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    ~SocketHandle() {
        if (fd >= 0) ::close(fd);
    }
};

bool socketAddress(const QString& path, sockaddr_un* address) {
    const QByteArray native = QFile::encodeName(path);
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (size_t(native.size()) >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, native.constData(), size_t(native.size()));
    return true;
}

// Waits until the socket is ready for `events` or the time is up.
bool waitFor(int fd, short events, int milliseconds) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, milliseconds);
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
    }
}

// A connection to the socket at `path` within the time, or none (no listener there).
int connectTo(const QString& path, int milliseconds) {
    sockaddr_un address;
    if (!socketAddress(path, &address)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    if (errno == EINPROGRESS || errno == EAGAIN) {
        int error = 0;
        socklen_t length = sizeof error;
        if (waitFor(fd, POLLOUT, milliseconds) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
            error == 0)
            return fd;
    }
    ::close(fd);
    return -1;
}

// One request to the instance that owns the class; the answer line, or empty on failure.
std::string ask(const std::string& cls, const std::string& request) {
    SocketHandle socket(connectTo(socketPath(cls), 1000));
    if (socket.fd < 0) return {};
    const std::string line = request + "\n";
    size_t sent = 0;
    while (sent < line.size()) {
        if (!waitFor(socket.fd, POLLOUT, 1000)) return {};
        const ssize_t n = ::send(socket.fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR && errno != EAGAIN) return {};
        if (n > 0) sent += size_t(n);
    }
    std::string answer;
    while (answer.find('\n') == std::string::npos) {
        if (!waitFor(socket.fd, POLLIN, 2000)) return {};
        char buffer[65];
        const ssize_t n = ::recv(socket.fd, buffer, sizeof buffer, 0);
        if (n == 0) return {};
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return {};
        }
        answer.append(buffer, size_t(n));
        if (answer.size() > 64) return {};
    }
    return answer.substr(0, answer.find('\n'));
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

// One client of an instance server: requests of a line each (64 bytes at most), answered in turn.
class InstanceClient : public QObject {
public:
    InstanceClient(int fd, std::string className, QObject* parent)
        : QObject(parent), socket_(fd), className_(std::move(className)),
          notifier_(fd, QSocketNotifier::Read, this) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { readRequests(); });
    }

private:
    void readRequests() {
        char buffer[256];
        const ssize_t n = ::recv(socket_.fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n <= 0) return finish();
        pending_.append(buffer, size_t(n));
        for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            QByteArray line = QByteArray(pending_.data(), qsizetype(end)).trimmed();
            pending_.erase(0, end + 1);
            const std::string answer = answerRequest(className_, line) + "\n";
            // A few bytes into an empty socket buffer: the send does not wait.
            if (::send(socket_.fd, answer.data(), answer.size(), MSG_NOSIGNAL) != ssize_t(answer.size()))
                return finish();
        }
        if (pending_.size() > 64) finish();   // no line of that length is a request
    }

    void finish() {
        notifier_.setEnabled(false);
        deleteLater();
    }

    SocketHandle socket_;
    std::string className_;
    std::string pending_;
    QSocketNotifier notifier_;
};

// Listens for the requests of other instances for one window class, on the GUI thread.
class InstanceServer : public QObject {
public:
    InstanceServer(int fd, std::string className)
        : socket_(fd), className_(std::move(className)), notifier_(fd, QSocketNotifier::Read, this) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] {
            for (;;) {
                const int client = ::accept4(socket_.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (client < 0) break;
                new InstanceClient(client, className_, this);
            }
        });
    }

private:
    SocketHandle socket_;
    std::string className_;
    QSocketNotifier notifier_;
};

// Kept to the end of the process: the servers' notifiers belong to the GUI thread's loop,
// which is gone when static objects are destroyed.
std::map<std::string, std::unique_ptr<InstanceServer>>& servers() {
    static auto& m = *new std::map<std::string, std::unique_ptr<InstanceServer>>;
    return m;
}

// A socket listening at `path` that only this user can reach: bound in a private folder
// beside it, made owner-only there and then moved to its place, so that no one else can
// connect in between.
int listenAt(const QString& path) {
    sockaddr_un final;
    if (!socketAddress(path, &final)) return -1;
    QByteArray privateFolder = QFile::encodeName(QFileInfo(path).absolutePath() + QStringLiteral("/tovix-XXXXXX"));
    if (!::mkdtemp(privateFolder.data())) return -1;
    const QByteArray bound = privateFolder + "/socket";
    sockaddr_un address;
    int fd = -1;
    if (socketAddress(QFile::decodeName(bound), &address)) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const bool ready = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                           ::chmod(bound.constData(), S_IRUSR | S_IWUSR) == 0 && ::listen(fd, 16) == 0 &&
                           ::rename(bound.constData(), final.sun_path) == 0;
        if (!ready && fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::unlink(bound.constData());
    ::rmdir(privateFolder.constData());
    return fd;
}

}  // namespace

void startInstanceServer(const std::string& className) {
    std::string key = lowerName(className.c_str());
    if (servers().count(key)) return;
    const QString path = socketPath(className);
    {
        // A live server of another instance keeps its socket; a stale file is removed.
        SocketHandle probe(connectTo(path, 200));
        if (probe.fd >= 0) {
            servers()[key] = nullptr;
            return;
        }
    }
    ::unlink(QFile::encodeName(path).constData());
    const int fd = listenAt(path);
    servers()[key] = fd < 0 ? nullptr : std::make_unique<InstanceServer>(fd, className);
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
