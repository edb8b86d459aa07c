// The common dialogs on Qt's dialogs: open and save (with filters and multiple selection),
// the folder browser with its initial-selection callback, colour, print and page set-up.
// An injectable answer stands in for the person in tests.
#include "platform/Shell.h"

#include "platform/ControlsInternal.h"
#include "platform/GdiQt.h"
#include "platform/HostWidget.h"
#include "platform/WindowInternal.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QTranslator>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace {

// Null means the real Qt dialogs run. Atomic because it is set and read without a lock, possibly
// on different threads.
std::atomic<platform::CommonDialogAnswer> g_answer{nullptr};
// Kept per thread and set only in code that runs on the caller's thread, so CommDlgExtendedError
// answers for the last call made by the same thread.
thread_local DWORD t_lastError = 0;

// Climbs from a child control to its top-level window, so the dialog is parented to the whole
// window. A null owner gives a dialog without a parent.
QWidget* ownerWidget(HWND owner) {
    if (!owner) return nullptr;
    HWND root = GetAncestor(owner, GA_ROOT);
    return platform::WindowHostWidget(root ? root : owner);
}

// Runs a dialog on the GUI thread (the caller waits, as for a sent message).
bool runDialog(const platform::CommonDialogRequest& request, platform::CommonDialogResult* result, HWND owner);

// Turns the pair "Images", "*.bmp;*.pgm" into "Images (*.bmp *.pgm)", the form Qt expects, and
// joins the entries with ";;". `selected` is left untouched when the index names no entry.
QString joinFilters(const platform::CommonDialogRequest& r, QString* selected) {
    QStringList list;
    for (size_t i = 0; i < r.filters.size(); ++i) {
        QString patterns = QString::fromUtf8(r.filters[i].second.c_str());
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString entry = QString::fromUtf8(r.filters[i].first.c_str()) + QStringLiteral(" (") + patterns + QLatin1Char(')');
        list << entry;
        // filterIndex counts from 1 as in OPENFILENAME, so index 2 selects the entry at i = 1.
        if (int(i) + 1 == r.filterIndex) *selected = entry;
    }
    return list.join(QStringLiteral(";;"));
}

// Where a chooser opens: the given folder, or the nearest folder above it that exists, and the
// user's home folder when none is given (never the program's working folder).
QString startFolder(const std::string& given) {
    QString path = QString::fromUtf8(given.c_str());
    // A relative path would be resolved against the working folder, so it counts as no folder at
    // all.
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return QDir::homePath();
    path = QDir::cleanPath(path);
    // With only "/data" present, "/data/a/b" is cut to "/data/a" and then to "/data". A slash at
    // position 0 or none at all ends the search at the root, so the loop terminates.
    while (!QFileInfo(path).isDir()) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) return QStringLiteral("/");
        path.truncate(slash);
    }
    return path;
}

// The standard dialogs' own texts ("Look in:", "File name:", Cancel) in the program's language:
// Qt's translation of its base module, installed on the GUI thread when a dialog opens (where
// none is installed for the language they stay English).
std::mutex g_languageLock;
// Guarded by g_languageLock: the setter may run on another thread than the one that opens the
// dialog.
std::string g_dialogLanguage;

// The two statics need no lock because this runs only on the GUI thread, through runQtDialog.
void installDialogLanguage() {
    static std::string installedKey;
    static QTranslator* installed = nullptr;
    std::string key;
    {
        // The key is copied out so that the lock is not held while the translation file is loaded.
        std::lock_guard lock(g_languageLock);
        key = g_dialogLanguage;
    }
    if (key == installedKey) return;
    // Remembered before loading, so a language without a translation file is not tried again at
    // each dialog, only after the key changes.
    installedKey = key;
    // The old translator goes even if no new one follows; otherwise a switch to English or to a
    // language without a file would keep the previous language's texts.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    if (key.empty() || key == "en") return;
    auto translator = std::make_unique<QTranslator>();
    // The key "de" loads "qtbase_de". Qt keeps just the pointer, so ownership is released only
    // once both loading and installing have succeeded; on failure the translator is freed here.
    if (translator->load(QStringLiteral("qtbase_") + QString::fromStdString(key),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator.get()))
        installed = translator.release();
}

// Must run on the GUI thread, since it creates widgets. Returns false on cancel, with `out`
// unchanged.
bool runQtDialog(const platform::CommonDialogRequest& r, platform::CommonDialogResult* out, HWND owner) {
    using Kind = platform::CommonDialogRequest::Kind;
    installDialogLanguage();
    QWidget* parent = ownerWidget(owner);
    QString title = QString::fromUtf8(r.title.c_str());
    switch (r.kind) {
    case Kind::Open:
    case Kind::Save: {
        QString selected;
        QString filters = joinFilters(r, &selected);
        QString start = startFolder(r.folder);
        // Qt's filePath returns an absolute name as it is, so a full path in the name field
        // overrides the start folder.
        if (!r.name.empty()) start = QDir(start).filePath(QString::fromUtf8(r.name.c_str()));
        QStringList chosen;
        if (r.kind == Kind::Save) {
            QString one = QFileDialog::getSaveFileName(parent, title, start, filters, &selected);
            if (!one.isEmpty()) chosen << one;
        } else if (r.multiSelect) {
            chosen = QFileDialog::getOpenFileNames(parent, title, start, filters, &selected);
        } else {
            QString one = QFileDialog::getOpenFileName(parent, title, start, filters, &selected);
            if (!one.isEmpty()) chosen << one;
        }
        if (chosen.isEmpty()) return false;
        for (const QString& p : chosen) out->paths.push_back(QDir::toNativeSeparators(p).toStdString());
        QStringList all = filters.split(QStringLiteral(";;"));
        // indexOf gives -1 for an unknown filter, which becomes 0; fileDialog then leaves the
        // caller's index alone. The second entry gives 2.
        out->filterIndex = int(all.indexOf(selected)) + 1;
        return true;
    }
    case Kind::Folder: {
        QString dir = QFileDialog::getExistingDirectory(parent, title, startFolder(r.folder));
        if (dir.isEmpty()) return false;
        out->paths.push_back(dir.toStdString());
        return true;
    }
    case Kind::Color: {
        QColor c = QColorDialog::getColor(platform::controls::toQColor(r.color), parent, title);
        if (!c.isValid()) return false;
        out->color = RGB(BYTE(c.red()), BYTE(c.green()), BYTE(c.blue()));
        return true;
    }
    case Kind::Print: {
        QPrinter printer;
        QPrintDialog dialog(&printer, parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        // Only the name leaves this scope, as the QPrinter is local; PrintDlgA makes its device
        // context from that name.
        out->printer = printer.printerName().toStdString();
        return true;
    }
    case Kind::PageSetup: {
        QPrinter printer;
        QPageSetupDialog dialog(&printer, parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        // The paper size is passed on in hundredths of a millimetre: A4 upright, 210 x 297 mm,
        // gives 21000 x 29700. The full rectangle follows the chosen orientation.
        QSizeF mm = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
        out->printer = printer.printerName().toStdString();
        out->paperWidth = LONG(mm.width() * 100);
        out->paperHeight = LONG(mm.height() * 100);
        return true;
    }
    }
    return false;
}

bool runDialog(const platform::CommonDialogRequest& request, platform::CommonDialogResult* result, HWND owner) {
    // An injected answer is called directly on the calling thread, and Qt is not started for it.
    // Callers that need Qt afterwards must start it themselves.
    if (platform::CommonDialogAnswer answer = g_answer.load()) return answer(request, result);
    platform::detail::ensureGui();
    // The lambda can capture by reference because the caller waits until the dialog has ended. The
    // bool travels as an LRESULT, nonzero for accepted.
    return platform::detail::runOnGui([&] { return LRESULT(runQtDialog(request, result, owner)); }) != 0;
}

// "desc\0pattern\0desc\0pattern\0\0" into pairs.
std::vector<std::pair<std::string, std::string>> parseFilters(const char* filter) {
    // An empty string ends the list. A null filter gives no pairs, and a last description without
    // a pattern is dropped.
    std::vector<std::pair<std::string, std::string>> out;
    if (!filter) return out;
    const char* p = filter;
    while (*p) {
        std::string description = p;
        p += description.size() + 1;
        if (!*p) break;
        std::string patterns = p;
        p += patterns.size() + 1;
        out.emplace_back(std::move(description), std::move(patterns));
    }
    return out;
}

std::string folderOf(const std::string& path) {
    std::filesystem::path p(path);
    return p.parent_path().string();
}

// Writes the choice into the caller's buffer in Windows' form.
bool storeFiles(LPOPENFILENAMEA ofn, const std::vector<std::string>& paths) {
    // Several files are laid out as "folder\0a.txt\0b.txt\0\0", a single one as "/data/a.txt\0".
    // One chosen file takes the single form even when multiple selection was allowed.
    std::string block;
    WORD fileOffset = 0;
    if (paths.size() > 1 && (ofn->Flags & OFN_ALLOWMULTISELECT)) {
        std::string folder = folderOf(paths.front());
        block = folder;
        block.push_back('\0');
        for (const std::string& p : paths) {
            if (folderOf(p) != folder) {  // one folder per choice, as the Explorer form holds
                t_lastError = CDERR_INITIALIZATION;
                return false;
            }
            block += std::filesystem::path(p).filename().string();
            block.push_back('\0');
        }
        block.push_back('\0');
        // The first name starts just after the folder and its NUL: "/data" gives 6. The field is a
        // WORD, so larger offsets are capped.
        fileOffset = WORD(std::min<size_t>(folder.size() + 1, 0xFFFF));
    } else {
        block = paths.front();
        block.push_back('\0');
        size_t slash = paths.front().rfind('/');
        fileOffset = WORD(std::min<size_t>(slash == std::string::npos ? 0 : slash + 1, 0xFFFF));
    }
    // block.size() already counts the terminating NULs. If the buffer is too small, its first two
    // bytes receive the needed size, as Windows does, so the caller can allocate and ask again.
    if (!ofn->lpstrFile || block.size() > ofn->nMaxFile) {
        t_lastError = FNERR_BUFFERTOOSMALL;
        if (ofn->lpstrFile && ofn->nMaxFile >= 2) {
            WORD needed = WORD(std::min<size_t>(block.size(), 0xFFFF));
            std::memcpy(ofn->lpstrFile, &needed, 2);
        }
        return false;
    }
    std::memcpy(ofn->lpstrFile, block.data(), block.size());
    ofn->nFileOffset = fileOffset;
    std::string first = paths.front();
    size_t dot = first.rfind('.');
    // The comparison with fileOffset keeps a dot in a folder name from counting: "/v1.2/readme"
    // gives 0, while "/data/a.txt" has its dot at 7 and gives 8. Several files also give 0.
    ofn->nFileExtension = WORD(dot != std::string::npos && dot >= fileOffset && paths.size() == 1 ? dot + 1 : 0);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
        std::string title = std::filesystem::path(first).filename().string();
        size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
        std::memcpy(ofn->lpstrFileTitle, title.data(), n);
        ofn->lpstrFileTitle[n] = 0;
    }
    return true;
}

// Shared road of open and save: checks the structure, translates it into a request, runs the
// dialog and writes the choice back. A cancel returns FALSE with the error still 0, which is how
// callers tell it from a failure.
BOOL fileDialog(LPOPENFILENAMEA ofn, bool save) {
    t_lastError = 0;
    // Accepts the older, shorter structure that ends before pvReserved; the fields used here all
    // lie before that point.
    if (!ofn || ofn->lStructSize < offsetof(OPENFILENAMEA, pvReserved)) {
        t_lastError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    platform::CommonDialogRequest r;
    r.kind = save ? platform::CommonDialogRequest::Kind::Save : platform::CommonDialogRequest::Kind::Open;
    r.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
    r.folder = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
    // The caller's buffer holds the proposed name on entry and the result on return. strnlen keeps
    // the read inside the buffer if it has no terminator.
    if (ofn->lpstrFile && ofn->nMaxFile > 0) r.name.assign(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
    r.filters = parseFilters(ofn->lpstrFilter);
    r.filterIndex = int(ofn->nFilterIndex);
    r.multiSelect = !save && (ofn->Flags & OFN_ALLOWMULTISELECT);
    platform::CommonDialogResult result;
    if (!runDialog(r, &result, ofn->hwndOwner) || result.paths.empty()) return FALSE;
    // "plan" with the default "txt" becomes "plan.txt", while "plan.old" stays. This comes before
    // storeFiles so that the size check and the offsets include the added extension.
    if (save && ofn->lpstrDefExt && *ofn->lpstrDefExt) {
        std::string& p = result.paths.front();
        if (std::filesystem::path(p).extension().empty()) p += std::string(".") + ofn->lpstrDefExt;
    }
    if (!storeFiles(ofn, result.paths)) return FALSE;
    if (result.filterIndex > 0) ofn->nFilterIndex = DWORD(result.filterIndex);
    return TRUE;
}

// ---- Folder browser ------------------------------------------------------------------------------

constexpr uint32_t kIdListMagic = 0x44494C54;  // item lists of ours carry this first

// What callers receive as an opaque item list: the magic followed by the path in one allocation.
struct IdList {
    uint32_t magic;
    char path[1];  // NUL-terminated, allocated to its length
};

// Gives null for a null list or one without our magic, so a foreign list is not read as a path.
const IdList* asIdList(LPCITEMIDLIST list) {
    auto* l = reinterpret_cast<const IdList*>(list);
    return l && l->magic == kIdListMagic ? l : nullptr;
}

// The browser's window while the callback runs: keeps the selection the callback asks for.
struct BrowserState {
    // Stays empty when there is no callback or it selects nothing; the chooser then opens in the
    // home folder.
    std::string selection;
};

LRESULT CALLBACK BrowserProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == BFFM_SETSELECTIONA) {
        auto* state = reinterpret_cast<BrowserState*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        // A nonzero wParam says that lParam is a path string; with zero it would be an item list,
        // which is ignored. The text is copied because the callback's buffer need not outlive the
        // message.
        if (state && wParam && lParam) state->selection = reinterpret_cast<const char*>(lParam);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

// Takes effect when the next Qt dialog opens; one already open keeps its texts.
void platform::SetStandardDialogLanguage(const std::string& key) {
    std::lock_guard lock(g_languageLock);
    g_dialogLanguage = key;
}

void platform::SetCommonDialogAnswer(CommonDialogAnswer answer) { g_answer = answer; }

DWORD CommDlgExtendedError() { return t_lastError; }

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return fileDialog(ofn, false); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return fileDialog(ofn, true); }

// The callback runs first, against an unseen window, to learn the initial folder; only then does
// the folder dialog open. The returned list comes from CoTaskMemAlloc and is the caller's to free.
LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA info) {
    t_lastError = 0;
    if (!info) return nullptr;
    BrowserState state;
    if (info->lpfn) {
        static std::once_flag once;
        std::call_once(once, [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = BrowserProc;
            wc.lpszClassName = "#FolderBrowser";
            RegisterClassA(&wc);
        });
        HWND browser = CreateWindowExA(0, "#FolderBrowser", info->lpszTitle, WS_POPUP, 0, 0, 1, 1, info->hwndOwner,
                                       nullptr, nullptr, nullptr);
        if (browser) {
            // Attached before the callback runs, since it sends its selection message from inside
            // BFFM_INITIALIZED. Detached again before the window is destroyed, so no later message
            // reaches this stack object.
            SetWindowLongPtrA(browser, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
            info->lpfn(browser, BFFM_INITIALIZED, 0, info->lParam);
            SetWindowLongPtrA(browser, GWLP_USERDATA, 0);
            DestroyWindow(browser);
        }
    }
    platform::CommonDialogRequest r;
    r.kind = platform::CommonDialogRequest::Kind::Folder;
    r.title = info->lpszTitle ? info->lpszTitle : "";
    r.folder = state.selection;
    platform::CommonDialogResult result;
    if (!runDialog(r, &result, info->hwndOwner) || result.paths.empty()) return nullptr;
    const std::string& path = result.paths.front();
    // The one-byte path member already accounts for the NUL, so adding path.size() is enough.
    auto* list = static_cast<IdList*>(CoTaskMemAlloc(sizeof(IdList) + path.size()));
    if (!list) return nullptr;
    list->magic = kIdListMagic;
    std::memcpy(list->path, path.c_str(), path.size() + 1);
    if (info->pszDisplayName) {
        std::string name = std::filesystem::path(path).filename().string();
        // The root folder "/" has no last component, so the whole path is shown.
        if (name.empty()) name = path;
        size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
        std::memcpy(info->pszDisplayName, name.data(), n);
        info->pszDisplayName[n] = 0;
    }
    return reinterpret_cast<LPITEMIDLIST>(list);
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path) {
    const IdList* l = asIdList(list);
    if (!l || !path) return FALSE;
    size_t n = std::strlen(l->path);
    // A path that does not fit into MAX_PATH with its NUL is refused and the buffer emptied,
    // rather than returning a shortened path that names another folder.
    if (n >= MAX_PATH) {
        path[0] = 0;
        return FALSE;
    }
    std::memcpy(path, l->path, n + 1);
    return TRUE;
}

// ---- Colour, print, page set-up ------------------------------------------------------------------

BOOL ChooseColorA(LPCHOOSECOLORA cc) {
    t_lastError = 0;
    if (!cc || cc->lStructSize < sizeof(CHOOSECOLORA)) {
        t_lastError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    platform::CommonDialogRequest r;
    r.kind = platform::CommonDialogRequest::Kind::Color;
    r.color = (cc->Flags & CC_RGBINIT) ? cc->rgbResult : 0;
    // Qt holds the custom colours itself, so the caller's 16 go in before the dialog and come back
    // after acceptance. Both copies are skipped for an injected answer, which shows no Qt dialog.
    if (cc->lpCustColors && !g_answer.load())
        for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, platform::controls::toQColor(cc->lpCustColors[i]));
    platform::CommonDialogResult result;
    if (!runDialog(r, &result, cc->hwndOwner)) return FALSE;  // the colour stays as it was
    cc->rgbResult = result.color;
    if (cc->lpCustColors && !g_answer.load())
        for (int i = 0; i < 16; ++i) {
            QColor c = QColorDialog::customColor(i);
            cc->lpCustColors[i] = RGB(BYTE(c.red()), BYTE(c.green()), BYTE(c.blue()));
        }
    return TRUE;
}

BOOL PrintDlgA(LPPRINTDLGA pd) {
    t_lastError = 0;
    // Structures are accepted from the size that covers nCopies, the last field used here.
    if (!pd || pd->lStructSize < offsetof(PRINTDLGA, hInstance)) {
        t_lastError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    platform::CommonDialogRequest r;
    r.kind = platform::CommonDialogRequest::Kind::Print;
    platform::CommonDialogResult result;
    if (!runDialog(r, &result, pd->hwndOwner)) return FALSE;
    platform::detail::ensureGui();  // printers need Qt running
    // A device context is made only on request; otherwise hDC keeps the caller's value.
    if (pd->Flags & PD_RETURNDC) pd->hDC = platform::CreatePrinterDC(QString::fromUtf8(result.printer.c_str()));
    if (pd->nCopies == 0) pd->nCopies = 1;
    return TRUE;
}

BOOL PageSetupDlgA(LPPAGESETUPDLGA psd) {
    t_lastError = 0;
    if (!psd || psd->lStructSize < offsetof(PAGESETUPDLGA, hInstance)) {
        t_lastError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    platform::CommonDialogRequest r;
    r.kind = platform::CommonDialogRequest::Kind::PageSetup;
    platform::CommonDialogResult result;
    if (!runDialog(r, &result, psd->hwndOwner)) return FALSE;
    // The paper: what the dialog chose, A4 when the answer does not say.
    long width = result.paperWidth > 0 ? result.paperWidth : 21000;
    // Height falls back separately from width, so an answer giving only one of them is completed
    // with the A4 value.
    long height = result.paperHeight > 0 ? result.paperHeight : 29700;
    if (psd->Flags & PSD_INTHOUSANDTHSOFINCHES) {
        // An inch is 2540 hundredths of a millimetre: 21000 becomes 8267 and 29700 becomes 11692
        // thousandths of an inch. Multiplying before dividing keeps the precision, and the
        // remainder is cut off.
        width = width * 1000 / 2540;
        height = height * 1000 / 2540;
    }
    psd->ptPaperSize = POINT{LONG(width), LONG(height)};
    return TRUE;
}
