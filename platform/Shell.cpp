// The desktop shell: opening files, folders and programs (xdg-open; arguments as single argv
// elements, never a shell string), finding a file's program (xdg-mime and the desktop entry),
// the freedesktop trash, the tray icon and COM's start-up calls.
#include "platform/Shell.h"

#include "platform/ControlsInternal.h"
#include "platform/GdiQt.h"
#include "platform/KernelInternal.h"
#include "platform/WindowInternal.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Serves Windows-style shell calls on a freedesktop system: callers pass C strings and flags and
// get back Windows-style codes, while the work goes to child processes, the file system or Qt. The
// launch calls share one path that decides between starting a program and handing the target to
// the desktop, and program lookups go from MIME type to desktop entry to a path. Deleting tries
// the home trash first and then a trash on the file's own mount. Tray calls run on the GUI thread
// and share two process-wide maps keyed by window and id. COM start-up is only a counter for each
// thread.
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDropTarget = {0x00000122, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDropSource = {0x00000121, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IMalloc = {0x00000002, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// The Windows convention packs a status number into the handle: above 32 is success, anything else
// an error code. The value is never a pointer to follow.
HINSTANCE result(INT_PTR code) { return reinterpret_cast<HINSTANCE>(code); }

bool hasScheme(const QString& s) {
    // "http://...", "mailto:..." (not a drive-like one-letter prefix).
    int colon = int(s.indexOf(QLatin1Char(':')));
    if (colon < 2) return false;
    // A slash before the colon ends the test, so "/photos/a:b.jpg" counts as a path.
    for (int i = 0; i < colon; ++i)
        if (!s[i].isLetterOrNumber() && s[i] != QLatin1Char('+') && s[i] != QLatin1Char('-') && s[i] != QLatin1Char('.'))
            return false;
    return true;
}

// A program to run rather than a document to open: executable and of a program's type, so that
// a photo on a card whose file system marks every file executable still opens in a viewer.
bool isProgram(const QFileInfo& info) {
    // Folders usually carry the execute bit too, so the isFile test must come along with it.
    if (!info.isFile() || !info.isExecutable()) return false;
    // The type comes from the content alone, so a file's extension cannot make it count as a
    // program or hide that it is one.
    QMimeType type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchContent);
    for (const char* name : {"application/x-executable", "application/x-pie-executable", "application/x-sharedlib",
                             "application/x-shellscript", "text/x-python3", "text/x-python", "application/x-perl"})
        if (type.inherits(QLatin1String(name))) return true;
    return false;
}

// Starts a program that outlives this process. 33 says only that the start worked; how the program
// ends later is not known here.
INT_PTR startDetached(const QString& program, const QStringList& args, const QString& directory) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    if (!directory.isEmpty()) process.setWorkingDirectory(directory);
    // The child reads end-of-file at once instead of sharing this process's standard input.
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached() ? 33 : SE_ERR_NOASSOC;
}

// The desktop's handler: xdg-open, or Qt's desktop services where xdg-open is missing.
INT_PTR openWithDesktop(const QString& target) {
    if (!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return startDetached(QStringLiteral("xdg-open"), {target}, QString());
    QUrl url = hasScheme(target) ? QUrl(target) : QUrl::fromLocalFile(target);
    // The Qt fallback needs a running GUI, so it is set up first and the call is made on the GUI
    // thread, whatever thread the caller is on.
    platform::detail::ensureGui();
    return platform::detail::runOnGui([&] { return LRESULT(QDesktopServices::openUrl(url)); }) ? 33 : SE_ERR_NOASSOC;
}

// The common path of ShellExecuteA and ShellExecuteExA. A URL is settled before any file test,
// since it would not exist on disk; a path must exist, and only then does the verb decide. A null
// verb means "open", but an empty one matches no verb and gives SE_ERR_NOASSOC.
INT_PTR shellExecute(const char* verb, const char* file, const char* parameters, const char* directory) {
    if (!file || !*file) return SE_ERR_FNF;
    QString v = verb ? QString::fromUtf8(verb).toLower() : QStringLiteral("open");
    QString target = QString::fromUtf8(file);
    QString dir = directory ? QString::fromUtf8(directory) : QString();
    QString params = parameters ? QString::fromUtf8(parameters) : QString();
    if (hasScheme(target)) return v == QLatin1String("open") ? openWithDesktop(target) : SE_ERR_NOASSOC;
    // The directory serves twice: it completes a relative target here and becomes the working
    // directory of a started program below. Without it a relative target is looked up from the
    // process's current directory.
    QFileInfo info(!dir.isEmpty() && QDir::isRelativePath(target) ? QDir(dir).filePath(target) : target);
    if (!info.exists()) return SE_ERR_FNF;
    QString path = info.absoluteFilePath();
    // A file manager is wanted here, so a file is replaced by the folder that holds it; opening
    // the file itself would start its viewer.
    if (v == QLatin1String("explore")) return openWithDesktop(info.isDir() ? path : info.absolutePath());
    if (v != QLatin1String("open") && v != QLatin1String("edit") && v != QLatin1String("properties"))
        return SE_ERR_NOASSOC;
    if (v == QLatin1String("properties")) return openWithDesktop(info.isDir() ? path : info.absolutePath());
    if (isProgram(info)) {
        QStringList args;
        // Spaces do not split the text: "-a -b" reaches the program as one argument. Empty
        // parameters add no argument at all.
        if (!params.isEmpty()) args << params;  // one argument, as given
        return startDetached(path, args, dir);
    }
    return openWithDesktop(path);
}

// The program named by a desktop entry's Exec line (its first word, found on PATH).
QString programOfDesktopEntry(const QString& desktopName) {
    QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& d : dirs) {
        QFile f(QDir(d).filePath(desktopName));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        bool inEntry = false;
        while (!f.atEnd()) {
            QString line = QString::fromUtf8(f.readLine()).trimmed();
            // Other groups, such as "[Desktop Action new]", may have Exec lines of their own; the
            // flag keeps those from being taken for the main program.
            if (line.startsWith(QLatin1Char('['))) inEntry = line == QLatin1String("[Desktop Entry]");
            if (!inEntry || !line.startsWith(QLatin1String("Exec="))) continue;
            QString command = line.mid(5).trimmed();
            QString first = command.section(QLatin1Char(' '), 0, 0);
            // A quoted program may contain spaces. For "/opt/My App/run" %f the first word is only
            // "/opt/My with its opening quote, so the command is cut again at the closing quote,
            // giving /opt/My App/run.
            if (first.startsWith(QLatin1Char('"'))) first = command.mid(1).section(QLatin1Char('"'), 0, 0);
            if (first.isEmpty()) return {};
            if (QDir::isAbsolutePath(first)) return QFileInfo(first).isExecutable() ? first : QString();
            return QStandardPaths::findExecutable(first);
        }
    }
    return {};
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int) {
    return result(shellExecute(verb, file, parameters, directory));
}

// Adds the structure's handling to shellExecute: a null file becomes an empty one and fails with
// SE_ERR_FNF, the code goes into hInstApp, and the return value says whether it was above 32.
// hProcess is null even after a success, so callers have no process to wait for.
BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA info) {
    if (!info || info->cbSize < sizeof(SHELLEXECUTEINFOA)) return FALSE;
    std::string file = info->lpFile ? info->lpFile : "";
    // A path the caller quoted for a command line is one path here.
    if (file.size() >= 2 && file.front() == '"' && file.back() == '"') file = file.substr(1, file.size() - 2);
    INT_PTR code = shellExecute(info->lpVerb, file.c_str(), info->lpParameters, info->lpDirectory);
    info->hInstApp = result(code);
    info->hProcess = nullptr;
    return code > 32;
}

namespace {

// The default program of a MIME type as the desktop's database names it (xdg-mime), copied
// into out (MAX_PATH characters).
INT_PTR defaultProgramOfType(const QString& mime, LPSTR out) {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mime});
    // Also false when xdg-mime could not be started. A query that hangs is killed after five
    // seconds, and the second wait lets the ended child be collected before the QProcess is
    // destroyed.
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return SE_ERR_NOASSOC;
    }
    QString entry = QString::fromUtf8(query.readAllStandardOutput()).trimmed().section(QLatin1Char('\n'), 0, 0);
    if (entry.isEmpty()) return SE_ERR_NOASSOC;
    QString program = programOfDesktopEntry(entry);
    if (program.isEmpty()) return SE_ERR_NOASSOC;
    QByteArray bytes = program.toUtf8();
    // The terminating NUL has to fit too, so the longest path accepted is MAX_PATH - 1 bytes. A
    // longer one is refused rather than cut, since a shortened path would name something else.
    if (bytes.size() >= MAX_PATH) return SE_ERR_NOASSOC;
    std::memcpy(out, bytes.constData(), size_t(bytes.size()) + 1);
    // Any value above 32 reads as success to the callers.
    return 42;
}

}  // namespace

HINSTANCE FindExecutableA(LPCSTR file, LPCSTR directory, LPSTR out) {
    // Cleared before any check, so that each failure leaves an empty string rather than the
    // caller's old buffer content.
    if (out) out[0] = 0;
    if (!file || !*file || !out) return result(SE_ERR_FNF);
    QString f = QString::fromUtf8(file);
    if (directory && *directory && QDir::isRelativePath(f)) f = QDir(QString::fromUtf8(directory)).filePath(f);
    QFileInfo info(f);
    if (!info.exists()) return result(SE_ERR_FNF);
    return result(defaultProgramOfType(QMimeDatabase().mimeTypeForFile(info).name(), out));
}

HINSTANCE FindExecutableForExtensionA(LPCSTR extension, LPSTR out) {
    if (out) out[0] = 0;
    if (!extension || !*extension || !out) return result(SE_ERR_NOASSOC);
    // Builds a made-up name for the type lookup; ".jpg" and "jpg" both end up as "file.jpg".
    // Nothing with that name has to exist, because only the extension is matched.
    QString name = QStringLiteral("file") + QString::fromUtf8(extension);
    if (extension[0] != '.') name = QStringLiteral("file.") + QString::fromUtf8(extension);
    QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // The default type is the database's answer for an unknown extension; asking for its program
    // would give one unrelated to the extension.
    if (!type.isValid() || type.isDefault()) return result(SE_ERR_NOASSOC);
    return result(defaultProgramOfType(type.name(), out));
}

// ---- Trash ------------------------------------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

// Encodes the path for the Path line of a trash info file. Slashes stay as they are, so "/home/a
// b" becomes "/home/a%20b".
std::string percentEncoded(const std::string& path) {
    return QUrl::toPercentEncoding(QString::fromUtf8(path.c_str()), "/").toStdString();
}

// The mount point that holds a path (the last folder on the same device).
fs::path topDirectory(const fs::path& path) {
    struct stat st{};
    // lstat looks at a symbolic link itself, not at its target, which may be on another device; it
    // is the link that gets moved.
    if (::lstat(path.c_str(), &st) != 0) return {};
    dev_t device = st.st_dev;
    fs::path cur = path.parent_path();
    for (;;) {
        fs::path up = cur.parent_path();
        struct stat ust{};
        if (up == cur || ::stat(up.c_str(), &ust) != 0 || ust.st_dev != device) return cur;
        cur = up;
    }
}

// Moves one path into a trash folder (files/ and info/): the info file is made first, with
// O_EXCL, so that two programs never pick the same name; the move itself never copies.
int moveIntoTrash(const fs::path& source, const fs::path& trash, const std::string& recordedPath) {
    std::error_code ec;
    fs::create_directories(trash / "files", ec);
    fs::create_directories(trash / "info", ec);
    ::chmod(trash.c_str(), 0700);
    std::string base = source.filename().string();
    QString when = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // A second "a.jpg" becomes "a.jpg.2", then "a.jpg.3". The info file and the moved item share
    // this name, which is how a trash program pairs them.
    for (int n = 1; n < 10000; ++n) {
        std::string name = n == 1 ? base : base + "." + std::to_string(n);
        fs::path info = trash / "info" / (name + ".trashinfo");
        int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno == EACCES ? 5 : 1;
        }
        std::string text = "[Trash Info]\nPath=" + percentEncoded(recordedPath) + "\nDeletionDate=" + when.toStdString() + "\n";
        bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        ::close(fd);
        fs::path target = trash / "files" / name;
        // rename silently replaces an existing file, so a target already in files/ has to be ruled
        // out first, even when its info file is missing.
        if (!written || fs::exists(target, ec) || ::rename(source.c_str(), target.c_str()) != 0) {
            int err = written ? errno : EIO;
            ::unlink(info.c_str());
            // The info file is removed before this, so no failed attempt leaves an entry without
            // an item. If the name turned out to be taken, the next number is tried.
            if (fs::exists(target, ec)) continue;
            return err == EXDEV ? -1 : (err == EACCES || err == EPERM) ? 5 : 1;
        }
        return 0;
    }
    return 1;
}

// Tries the home trash first and, only when that is on another file system, a trash on the item's
// own mount. The path should be absolute, as it is recorded unchanged in the home trash.
int trashPath(const fs::path& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone can still be trashed.
    if (!fs::exists(fs::symlink_status(path, ec))) return 2;  // ERROR_FILE_NOT_FOUND
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    fs::path home = dataHome && *dataHome ? fs::path(dataHome)
                                          : fs::path(std::getenv("HOME") ? std::getenv("HOME") : "/") / ".local/share";
    int r = moveIntoTrash(path, home / "Trash", path.string());
    if (r != -1) return r;
    // Another file system: its own trash at the top of the mount, with a relative path.
    fs::path top = topDirectory(path);
    if (top.empty()) return 1;
    // The user's own trash there: created private, refused when another user owns the name.
    fs::path trash = top / (".Trash-" + std::to_string(::getuid()));
    // This must come before moveIntoTrash, whose create_directories would accept a folder that
    // already exists, whoever owns it.
    if (!platform::kernel::EnsurePrivateFolder(trash.string())) return 5;  // ERROR_ACCESS_DENIED
    r = moveIntoTrash(path, trash, fs::relative(path, top, ec).string());
    return r == -1 ? 1 : r;  // never deleted instead of trashed
}

}  // namespace

// Handles the paths in order and stops at the first failure; those already handled are not brought
// back. An empty list does nothing and returns 0.
int SHFileOperationA(LPSHFILEOPSTRUCTA op) {
    if (!op) return 87;  // ERROR_INVALID_PARAMETER
    op->fAnyOperationsAborted = FALSE;
    if (op->wFunc != FO_DELETE) return 1;  // ERROR_INVALID_FUNCTION: only deleting is offered
    if (!op->pFrom) return 87;
    for (const char* p = op->pFrom; *p; p += std::strlen(p) + 1) {
        // Made absolute and freed of "." and ".." before the root test, so that "/home/.." is
        // recognised as the root. The trash code also relies on a full path to find the parent
        // folders.
        fs::path path = fs::absolute(fs::path(p)).lexically_normal();
        if (path.filename().empty()) path = path.parent_path();  // "folder/" names the folder
        if (path == path.root_path()) return 5;                   // never the root itself
        int r;
        if (op->fFlags & FOF_ALLOWUNDO) {
            r = trashPath(path);
        } else {
            std::error_code ec;
            if (!fs::exists(fs::symlink_status(path, ec))) {
                r = 2;
            } else {
                // Removes a folder with all its content; a symbolic link is removed itself and its
                // target stays.
                fs::remove_all(path, ec);
                r = ec ? 5 : 0;
            }
        }
        if (r != 0) {
            op->fAnyOperationsAborted = TRUE;
            return r;
        }
    }
    return 0;
}

// ---- Tray icon -----------------------------------------------------------------------------------

namespace {

// The id is unique only within one window, so both parts form the key. The ordering is what
// std::map needs.
struct TrayKey {
    HWND hwnd;
    UINT id;
    bool operator<(const TrayKey& o) const { return hwnd != o.hwnd ? hwnd < o.hwnd : id < o.id; }
};
// Allocated once and never freed, so no destructor runs on the map at exit. The icons are children
// of the application object and go with it; QPointer then reads as null instead of dangling. There
// is no lock, because Shell_NotifyIconA brings the calls to the GUI thread.
std::map<TrayKey, QPointer<QSystemTrayIcon>>& trayIcons() {
    static auto* icons = new std::map<TrayKey, QPointer<QSystemTrayIcon>>;
    return *icons;
}
// The callback message of each icon. An icon has no entry until a call passes NIF_MESSAGE, and its
// mouse events are dropped until then.
std::map<TrayKey, UINT>& trayMessages() {
    static auto* messages = new std::map<TrayKey, UINT>;
    return *messages;
}

// Falls back from the given icon to the application's and then to a plain grey square, so the tray
// never gets an empty icon.
QIcon iconFor(HICON icon) {
    QImage image = platform::controls::iconImage(icon);
    if (!image.isNull()) return QIcon(QPixmap::fromImage(image));
    QIcon app = QApplication::windowIcon();
    if (!app.isNull()) return app;
    QPixmap plain(16, 16);
    plain.fill(QColor(0x44, 0x44, 0x44));
    return QIcon(plain);
}

BOOL notifyIcon(DWORD message, const NOTIFYICONDATAA& d) {
    TrayKey key{d.hWnd, d.uID};
    auto& icons = trayIcons();
    auto it = icons.find(key);
    switch (message) {
    case NIM_ADD: {
        // A second add with the same window and id fails and leaves the first icon untouched;
        // changes go through NIM_MODIFY.
        if (it != icons.end() || !IsWindow(d.hWnd)) return FALSE;
        auto* tray = new QSystemTrayIcon(qApp);
        icons[key] = tray;
        HWND hwnd = d.hWnd;
        UINT id = d.uID;
        // Window and id are captured by value because the caller's structure is gone when an event
        // arrives. The message number is looked up for each event, so one changed by NIM_MODIFY
        // takes effect at once.
        QObject::connect(tray, &QSystemTrayIcon::activated, tray, [hwnd, id](QSystemTrayIcon::ActivationReason why) {
            auto m = trayMessages().find(TrayKey{hwnd, id});
            if (m == trayMessages().end() || !IsWindow(hwnd)) return;
            // Reasons other than the context and double click, the middle button among them, are
            // reported as a left click.
            LPARAM mouse = why == QSystemTrayIcon::Context ? WM_RBUTTONUP
                           : why == QSystemTrayIcon::DoubleClick ? WM_LBUTTONDBLCLK
                                                                 : WM_LBUTTONUP;
            PostMessageA(hwnd, m->second, WPARAM(id), mouse);
        });
        // The iterator was found before the insertion and still means "not found"; the shared code
        // below needs the new entry.
        it = icons.find(key);
        break;
    }
    case NIM_MODIFY:
        if (it == icons.end() || !it->second) return FALSE;
        break;
    case NIM_DELETE:
        if (it == icons.end()) return FALSE;
        // The pointer may already be null if Qt destroyed the icon; deleting null does nothing,
        // and both map entries still go.
        delete it->second.data();
        icons.erase(it);
        trayMessages().erase(key);
        return TRUE;
    default: return FALSE;
    }
    QSystemTrayIcon* tray = it->second.data();
    if (d.uFlags & NIF_MESSAGE) trayMessages()[key] = d.uCallbackMessage;
    // A new icon gets an image even without NIF_ICON, through the fallback of iconFor, while a
    // change without that flag keeps the current one.
    if ((d.uFlags & NIF_ICON) || message == NIM_ADD) tray->setIcon(iconFor((d.uFlags & NIF_ICON) ? d.hIcon : nullptr));
    // strnlen keeps the read inside the array when the text fills all 128 bytes without a NUL.
    if (d.uFlags & NIF_TIP) tray->setToolTip(QString::fromUtf8(d.szTip, int(strnlen(d.szTip, sizeof d.szTip))));
    if (message == NIM_ADD) tray->show();
    return TRUE;
}

}  // namespace

BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data) {
    if (!data) return FALSE;
    platform::detail::ensureGui();
    // Works on a copy, so the caller's structure is neither changed nor read again on the GUI
    // thread.
    NOTIFYICONDATAA copy = *data;
    return BOOL(platform::detail::runOnGui([message, copy] { return LRESULT(notifyIcon(message, copy)); }));
}

// ---- COM start-up and the shell allocator -----------------------------------------------------------

namespace {
thread_local int t_comStarts = 0;

// The shell allocator as a thin face over the C heap. Its blocks come from the same malloc as
// CoTaskMemAlloc, so a block from either may be freed through the other. Reference counts are
// constant because the object is never destroyed by Release.
class ShellMalloc final : public IMalloc {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IMalloc) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }  // one allocator for the process
    void* STDMETHODCALLTYPE Alloc(SIZE_T size) override { return CoTaskMemAlloc(size); }
    void* STDMETHODCALLTYPE Realloc(void* memory, SIZE_T size) override { return std::realloc(memory, size); }
    void STDMETHODCALLTYPE Free(void* memory) override { CoTaskMemFree(memory); }
    // -1 here and in DidAlloc means that no answer is available: no record of the blocks is kept.
    SIZE_T STDMETHODCALLTYPE GetSize(void*) override { return SIZE_T(-1); }
    int STDMETHODCALLTYPE DidAlloc(void*) override { return -1; }
    void STDMETHODCALLTYPE HeapMinimize() override {}
};
}  // namespace

// The count goes up in both cases, so a start answered with S_FALSE needs its CoUninitialize as
// well. Two starts give S_OK and then S_FALSE, and two stops bring the count back to 0.
HRESULT CoInitialize(LPVOID) { return t_comStarts++ == 0 ? S_OK : S_FALSE; }
HRESULT CoInitializeEx(LPVOID reserved, DWORD) { return CoInitialize(reserved); }
void CoUninitialize() {
    // A stop without a start is ignored; a negative count would make the next first start answer
    // S_FALSE.
    if (t_comStarts > 0) --t_comStarts;
}
HRESULT OleInitialize(LPVOID reserved) { return CoInitialize(reserved); }
void OleUninitialize() { CoUninitialize(); }
// malloc(0) may return null, which callers would take for a lack of memory, so an empty request
// gets one byte.
void* CoTaskMemAlloc(SIZE_T size) { return std::malloc(size ? size : 1); }
void CoTaskMemFree(void* memory) { std::free(memory); }

HRESULT SHGetMalloc(IMalloc** malloc) {
    if (!malloc) return E_POINTER;
    // Built on the first call and shared by all callers and threads; it has no state of its own to
    // guard.
    static ShellMalloc shared;
    *malloc = &shared;
    return S_OK;
}
