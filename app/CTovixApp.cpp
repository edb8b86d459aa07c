#include "app/CTovixApp.h"

#include "app/CAppPrefs.h"
#include "app/CAppServices.h"
#include "app/CAppTrayIcon.h"
#include "app/UDialogInfo.h"
#include "app/UDialogSplashScreen.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/XmpIptcPresetEntry.h"
#include "catalogue/import/CImportDialogFactory.h"
#include "core/ApplicationGlobals.h"
#include "core/AsciiText.h"
#include "core/CBoundedCounter.h"
#include "core/CBroadcastTable.h"
#include "core/CControler.h"
#include "core/CLanguageStore.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/PreviewQuality.h"
#include "platform/Windows.h"
#include "ui/CFloatRange.h"
#include "ui/CPopupMenu.h"
#include "ui/CMenuItemList.h"
#include "ui/CPrinter.h"
#include "ui/CSkinBitmap.h"
#include "ui/CTheme.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogAlert.h"
#include "ui/UDialogAsk.h"
#include "ui/UMenuBar.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Texts of the database folder check (lang.xml).
constexpr int32_t kTextFolderUnusable = 1390;   // "%s" folder, "%s" reason; asks for another
constexpr int32_t kTextChooseFolder = 1391;     // title of the folder chooser

constexpr int32_t kBusyAlertText = 86;
constexpr int32_t kInfoTitleText = 82;
constexpr int32_t kTrayShowText = 515;
constexpr int32_t kTrayHideText = 516;
constexpr int32_t kTrayCancelText = 26;

// The view classes whose long jobs keep the program from closing.
constexpr const char* kBusyViews[] = {"USwitchableBildersucheView", "USwitchableMusterkonfigurationView",
                                      "USwitchableUrlGrabberView",  "USwitchableVisualSortView",
                                      "USwitchableDatumSortView",   "USwitchableHttpServerView"};
// The views whose work greys the settings and the preview cache commands.
constexpr const char* kMenuBusyViews[] = {"USwitchableHttpServerView", "USwitchableBildersucheView",
                                          "USwitchableUrlGrabberView", "USwitchableVisualSortView"};
constexpr int32_t kSettingsCommand = 40008;
constexpr int32_t kCloseCommand = 40000;
constexpr int32_t kInfoCommand = 40001;
constexpr int32_t kMenuBarBitmap = 8005;

// The menu bar: three drop-downs of (command, text); command 0 is a separator, -1 ends a list.
struct MenuEntry {
    int32_t command;
    int32_t text;
};
struct MenuDescription {
    int32_t title;
    MenuEntry entries[9];
};
constexpr MenuDescription kMenus[] = {
    {250, {{40000, 251}, {-1, 0}}},
    {252, {{40008, 253}, {40027, 278}, {40028, 279}, {0, 0}, {40025, 199}, {40024, 194}, {0, 0}, {40026, 205}, {-1, 0}}},
    {260, {{40001, 261}, {0, 0}, {40011, 263}, {-1, 0}}},
};
constexpr int32_t kPreviewCacheCommand = 40026;

CBoundedCounter* NewCounter(int32_t value, int32_t lower, int32_t upper)
{
    auto* counter = new CBoundedCounter(value);
    counter->SetLower(lower);
    counter->SetUpper(upper);
    return counter;
}

// The text with its first two "%s" replaced by the two values (a text with fewer keeps the
// rest after it): the values are paths and reasons, never read as a format.
std::string Format(const char* text, const std::string& first, const std::string& second)
{
    std::string result = text ? text : "";
    size_t at = 0;
    for (const std::string* value : {&first, &second}) {
        at = result.find("%s", at);
        if (at == std::string::npos) {
            result += " " + *value;
            continue;
        }
        result.replace(at, 2, *value);
        at += value->size();
    }
    return result;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

CTovixApp::CTovixApp(HINSTANCE instance) : CApplicationBase(instance)
{
    auto* attributes = new CSecurityAttributes();
    SetSecurityAttributes(attributes);
    SECURITY_ATTRIBUTES* nullDacl = attributes->GetNullDaclAttributes();

    // The neutral adjustment record: every value 50 but the third (0) and the switch (1).
    static_assert(sizeof(ImageAdjustments) == 16 * sizeof(int32_t));
    int32_t values[16] = {50, 50, 0, 50, 50, 50, 50, 50, 1};
    std::memcpy(&defaultAdjustments, values, sizeof values);
    std::memcpy(&defaultAdjustmentsCopy, &defaultAdjustments, sizeof defaultAdjustments);

    leftColumnWidth = NewCounter(0, 0, 100);
    middleColumnWidth = NewCounter(0, 0, 100);
    middleColumnRoom = NewCounter(200, 0, 100);
    rawPluginVersionText = new CStringObject("---");
    broadcastTable = new CBroadcastTable();
    sortOrderFirst = NewCounter(0, 0, 7);
    sortOrderSecond = NewCounter(0, 0, 7);
    SetVersionText(kVersion);

    const std::string dataFolder = CAppPrefs::UserDataFolder();
    prefs = new CAppPrefs(ChoosePrefsFolder(GetProgramFolder(), dataFolder).c_str(), dataFolder.c_str());
    prefs->SetSecurityAttributes(nullDacl);

    preview_quality::SetLevel(prefs->GetInt("dlgprefs.quality", 2));
    if (CTheme* theme = GetTheme()) {
        theme->SetPrefs(prefs);
        theme->LoadSettings();
    }
    SetPrefs(prefs);

    sortOrderFirst->Set(std::clamp(prefs->GetInt("sortorder.first", 0), 0, 7));
    sortOrderSecond->Set(std::clamp(prefs->GetInt("sortorder.second", 0), 0, 7));

    if (g_languageStore)
        g_languageStore->SelectLanguageByKey(prefs->GetString("dlgprefs.lang", "de"));

    services = new CAppServices(this, rawPluginVersionText, prefs->GetInt("readxmpsidecar", 1));
    services->SetPrefs(prefs);
    services->ScanDrives();
    if (g_controler)
        g_controler->AddListener(services);

    if (!OpenCatalogue())
        return;
    EnsureStandardXmpIptcPreset();
    importDialogs = new CImportDialogFactory(this);
    if (g_controler)
        g_controler->AddListener(this);
}

bool CTovixApp::OpenCatalogue()
{
    for (;;) {
        const std::string folder = prefs->GetDatabasePath();
        const std::string reason = CheckDatabaseFolder(folder);
        if (reason.empty())
            break;
        std::fprintf(stderr, "tovix: the catalogue folder %s cannot be used: %s\n", folder.c_str(), reason.c_str());
        const std::string question = Format(ui::LanguageText(kTextFolderUnusable), folder, reason);
        if (!AskQuestion(new CStringObject(question.c_str())))
            return false;
        const char* chosen = BrowseForFolder(ui::LanguageText(kTextChooseFolder), folder.c_str(), true, nullptr);
        if (!chosen || !*chosen)
            return false;
        prefs->SetDatabasePath(chosen);
    }
    catalogue = new CMainCatalog(new CStringObject(prefs->GetDatabasePath()),
                                 (prefs->GetInt("use_memorymapped_io", 0) & 1) != 0);
    return true;
}

std::string CTovixApp::CheckDatabaseFolder(const std::string& folder)
{
    namespace fs = std::filesystem;
    if (folder.empty())
        return "no folder is set";
    std::error_code error;
    const bool existed = fs::exists(folder, error);
    fs::create_directories(folder, error);
    if (error && !fs::is_directory(folder))
        return error.message();
    if (!fs::is_directory(folder))
        return "it is not a folder";
    if (!existed)
        ::chmod(folder.c_str(), S_IRWXU);   // a folder made here is the user's own; one chosen keeps its mode
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return std::strerror(errno);
    const std::string file = (fs::path(folder) / CMainCatalog::kFileName).string();
    if (!fs::exists(file, error))
        return {};
    if (::access(file.c_str(), R_OK | W_OK) != 0)
        return std::string(CMainCatalog::kFileName) + ": " + std::strerror(errno);
    sqlite3* db = nullptr;
    std::string reason;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        reason = db ? sqlite3_errmsg(db) : "cannot open";
    } else {
        sqlite3_busy_timeout(db, 5000);
        // Reading the schema is what fails on a file that is no SQLite database.
        if (sqlite3_exec(db, "select count(*) from sqlite_master;", nullptr, nullptr, nullptr) != SQLITE_OK)
            reason = sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    return reason.empty() ? reason : std::string(CMainCatalog::kFileName) + ": " + reason;
}

std::string CTovixApp::ChoosePrefsFolder(const std::string& programFolder, const std::string& dataFolder)
{
    if (!programFolder.empty() && ::access(programFolder.c_str(), W_OK | X_OK) == 0)
        return programFolder;
    std::error_code ignored;
    std::filesystem::create_directories(dataFolder, ignored);
    return dataFolder;
}

int CTovixApp::EnsureStandardXmpIptcPreset()
{
    if (!catalogue)
        return SQLITE_MISUSE;
    DbConnection conn{};
    conn.beginOnOpen = 1;
    conn.commitOnClose = 1;
    auto collector = std::make_unique<CRowCollector>(&conn);
    conn.collector = collector.get();
    int rc = catalogue->OpenConnection(&conn);
    if (rc == SQLITE_OK) {
        CPtrList presets(true);
        catalogue->ListXmpIptcPresets(&conn, &presets);
        bool found = false;
        for (void* item = presets.Iterate(true); item && !found; item = presets.Iterate(false)) {
            const auto* preset = static_cast<const XmpIptcPresetInfo*>(item);
            found = preset->name[0] && preset->deleteable == 0 && ascii::EqualsNoCase(preset->name, "Standard");
        }
        if (!found) {
            rc = catalogue->Query("insert into xmpiptc_assignments (presetname, deleteable) values (?,0);",
                                  {"Standard"}, &conn);
            if (rc == SQLITE_OK) {
                const int64_t id = catalogue->LastInsertRowId(&conn);
                if (id > 0)
                    rc = catalogue->Query(
                        "insert into xmpiptc_assignments_entry (fk_id_xmpiptc_assignments) values (?);", {id}, &conn);
            }
        }
    }
    catalogue->CloseConnection(&conn);
    return rc;
}

CTovixApp::~CTovixApp()
{
    if (g_controler) {
        g_controler->RemoveListener(this);
        if (services)
            g_controler->RemoveListener(services);
    }
    delete importDialogs;
    importDialogs = nullptr;
    if (startupWindow) {
        // The splash is a dialog of this program: it goes while the bus and theme still exist.
        delete startupWindow;
        startupWindow = nullptr;
    }
    delete sharedFactor;
    sharedFactor = nullptr;
    if (infoWindow) {
        infoWindow->CloseAndRelease();
        delete infoWindow;
        infoWindow = nullptr;
    }
    if (trayIcon) {
        trayIcon->Remove();
        delete trayIcon;
        trayIcon = nullptr;
    }
    delete menuBar;
    menuBar = nullptr;
    delete printer;
    printer = nullptr;
    delete rawPluginVersionText;
    rawPluginVersionText = nullptr;
    delete leftColumnWidth;
    delete middleColumnWidth;
    delete middleColumnRoom;
    leftColumnWidth = middleColumnWidth = middleColumnRoom = nullptr;
    delete services;
    services = nullptr;
    if (catalogue) {
        CheckpointCatalogue();
        delete catalogue;
        catalogue = nullptr;
    }
    delete broadcastTable;
    broadcastTable = nullptr;
    if (prefs) {
        prefs->SetInt("sortorder.first", sortOrderFirst->Get(), 0);
        prefs->SetInt("sortorder.second", sortOrderSecond->Get(), 0);
    }
    delete sortOrderFirst;
    delete sortOrderSecond;
    sortOrderFirst = sortOrderSecond = nullptr;
    if (GetTheme())
        GetTheme()->SetPrefs(nullptr);
    SetPrefs(nullptr);
    delete prefs;   // writes prefs.xml
    prefs = nullptr;
}

void CTovixApp::CheckpointCatalogue()
{
    // Every worker has stopped: the write-ahead log goes back into the catalogue file, so that
    // the file alone is the whole catalogue (a copy or a backup of it misses nothing).
    DbConnection conn{};
    auto collector = std::make_unique<CRowCollector>(&conn);
    conn.collector = collector.get();
    if (catalogue->OpenConnection(&conn) == SQLITE_OK)
        catalogue->Query("PRAGMA wal_checkpoint(TRUNCATE);", {}, &conn);
    catalogue->CloseConnection(&conn);
}

// ---- bus ----------------------------------------------------------------------------------------

bool CTovixApp::HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    if (code == UDialogInfo::kCloseMessage) {
        if (infoWindow) {
            infoWindow->CloseAndRelease();
            delete infoWindow;
            infoWindow = nullptr;
        }
        return true;
    }
    if (importDialogs && importDialogs->HandleMessage(code, word1, word2, word3))
        return true;
    return false;
}

// ---- main window --------------------------------------------------------------------------------

int CTovixApp::Run()
{
    if (prefs && prefs->GetInt("app.maximized", 1) != 0 && mainWindow)
        ShowWindow(mainWindow, SW_MAXIMIZE);
    return CApplicationBase::Run();
}

LRESULT CTovixApp::OnCreate(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    busTimer = SetTimer(hwnd, kBusTimer, kBusPeriodMs, nullptr);
    return CApplicationBase::OnCreate(hwnd, msg, wParam, lParam);
}

LRESULT CTovixApp::OnTimer(HWND, UINT, WPARAM timerId, LPARAM)
{
    if (timerId != kBusTimer)
        return 0;
    if (g_controler)
        g_controler->PumpTimerTick();
    return 1;
}

LRESULT CTovixApp::OnLButtonDown(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (GetAsyncKeyState(VK_LCONTROL) < 0) {
        SendMessageA(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        return 0;
    }
    return CApplicationBase::OnLButtonDown(hwnd, msg, wParam, lParam);
}

LRESULT CTovixApp::OnChar(HWND, UINT, WPARAM, LPARAM) { return 0; }

LRESULT CTovixApp::OnCommand(HWND, UINT, WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case kCloseCommand:
        if (!IsBusy(true) && mainWindow)
            PostMessageA(mainWindow, WM_CLOSE, 0, 0);
        return 0;
    case kInfoCommand:
        ShowInfo();
        return 1;
    default:
        return 0;
    }
}
LRESULT CTovixApp::OnPaint(HWND, PAINTSTRUCT* paint)
{
    // The views cover the client area; what they leave free (all of it until the views of
    // the layout exist) shows the theme's background instead of an undrawn picture.
    if (paint && paint->hdc) {
        HBRUSH brush = CreateSolidBrush(GetTheme() ? GetTheme()->GetBackgroundColor() : RGB(0x40, 0x40, 0x40));
        FillRect(paint->hdc, &paint->rcPaint, brush);
        DeleteObject(brush);
    }
    return 1;
}
LRESULT CTovixApp::OnEraseBackground(HWND, UINT, WPARAM, LPARAM) { return 1; }
LRESULT CTovixApp::OnNotify(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT CTovixApp::OnQueryEndSession(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT CTovixApp::OnEndSession(HWND, UINT, WPARAM, LPARAM) { return 0; }

LRESULT CTovixApp::OnDropFiles(HWND, UINT, WPARAM wParam, LPARAM)
{
    auto drop = reinterpret_cast<HDROP>(wParam);
    if (DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
        const UINT length = DragQueryFileA(drop, 0, nullptr, 0);
        std::string path(size_t(length) + 1, '\0');
        DragQueryFileA(drop, 0, path.data(), length + 1);
        path.resize(std::strlen(path.c_str()));
        if (path.rfind("\\\\", 0) != 0) {
            WIN32_FIND_DATAA found{};
            HANDLE search = FindFirstFileA(path.c_str(), &found);
            if (search != INVALID_HANDLE_VALUE) {
                FindClose(search);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    auto* folder = new CStringObject(path.c_str());
                    if (!g_controler || !g_controler->Post(CImportDialogFactory::kImportDropped, 0, 0,
                                                           reinterpret_cast<BusWord>(folder)))
                        delete folder;   // a full bus refuses it: the folder is not left behind
                }
            }
        }
    }
    DragFinish(drop);
    return 1;
}

LRESULT CTovixApp::OnDrawItem(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (wParam == 0)
        return menuBar ? menuBar->DrawItem(wParam, reinterpret_cast<DRAWITEMSTRUCT*>(lParam)) : 0;
    return CApplicationBase::OnDrawItem(hwnd, msg, wParam, lParam);
}

LRESULT CTovixApp::OnMeasureItem(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (wParam == 0)
        return menuBar ? menuBar->MeasureItem(wParam, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)) : 0;
    return CApplicationBase::OnMeasureItem(hwnd, msg, wParam, lParam);
}

LRESULT CTovixApp::OnOtherMessage(HWND, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg != CAppTrayIcon::kCallbackMessage || lParam != WM_LBUTTONUP)
        return 0;
    CPopupMenu menu(mainWindow, false);
    POINT cursor{};
    GetCursorPos(&cursor);
    if (menu.Create()) {
        const struct {
            int32_t id;
            int32_t text;
        } items[] = {{kTrayShow, kTrayShowText}, {kTrayHide, kTrayHideText}, {kTrayCancel, kTrayCancelText}};
        for (const auto& item : items) {
            CStringObject text(ui::LanguageText(item.text));
            menu.AddItem(item.id, &text, false, false, false);
        }
        switch (menu.Track(cursor.x, cursor.y)) {
        case kTrayShow:
            ShowWindow(mainWindow, SW_SHOW);
            ShowWindow(mainWindow, SW_MAXIMIZE);
            SetForegroundWindow(mainWindow);
            break;
        case kTrayHide:
            ShowWindow(mainWindow, SW_SHOWMINIMIZED);
            ShowWindow(mainWindow, SW_HIDE);
            break;
        default:
            break;
        }
    }
    return 0;
}

LRESULT CTovixApp::OnSysCommand(HWND, UINT, WPARAM wParam, LPARAM)
{
    if ((wParam & 0xFFF0) == SC_CLOSE && IsBusy(true))
        return 1;
    return 0;
}

LRESULT CTovixApp::OnGetMinMaxInfo(HWND, UINT, WPARAM, LPARAM lParam)
{
    if (auto* info = reinterpret_cast<MINMAXINFO*>(lParam)) {
        info->ptMinTrackSize.x = kMinTrackWidth;
        info->ptMinTrackSize.y = kMinTrackHeight;
    }
    return 1;
}

void CTovixApp::OnDestroy()
{
    if (mainWindow && prefs) {
        RECT window{};
        GetWindowRect(mainWindow, &window);
        prefs->SetInt("app.left", window.left, 10);
        prefs->SetInt("app.top", window.top, 10);
        prefs->SetInt("app.width", window.right - window.left, 1024);
        prefs->SetInt("app.height", window.bottom - window.top, 768);
        prefs->SetInt("app.currview", viewMode, 0);
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        GetWindowPlacement(mainWindow, &placement);
        prefs->SetInt("app.maximized", placement.showCmd == SW_SHOWMAXIMIZED ? 1 : 0, 1);
        prefs->SetInt("tovixapp.folderwidth", leftColumnWidth->Get(), 200);
        prefs->SetInt("tovixapp.foldercontentwidth", middleColumnWidth->Get(), 300);
    }
    StopHttpServerView();
    if (busTimer && mainWindow) {
        KillTimer(mainWindow, kBusTimer);
        busTimer = 0;
    }
}

bool CTovixApp::CreateFrame(HDC, int32_t, int32_t)
{
    InitCommonControls();
    PreCreateUI();
    printer = new CPrinter(mainWindow);
    SECURITY_ATTRIBUTES* nullDacl = GetSecurityAttributes() ? GetSecurityAttributes()->GetNullDaclAttributes() : nullptr;
    menuBar = new UMenuBar(this);
    if (menuBar->Create(true)) {
        menuBar->SetSkinBitmap(new CSkinBitmap(instance, kMenuBarBitmap));
        for (const MenuDescription& description : kMenus) {
            auto* list = new CMenuItemList(new CStringObject(ui::LanguageText(description.title)), 1);
            for (const MenuEntry& entry : description.entries) {
                if (entry.command < 0)
                    break;
                if (entry.command == 0)
                    list->AddItem(0, CMenuItemList::kSeparator, new CStringObject("separator"));
                else
                    list->AddItem(entry.command, CMenuItemList::kCommand, new CStringObject(ui::LanguageText(entry.text)));
            }
            menuBar->AddSubmenu(list);
        }
        menuBar->Attach();
    }
    DragAcceptFiles(mainWindow, TRUE);

    char tip[64];
    std::snprintf(tip, sizeof tip, "Tovix %s", GetVersionText());
    trayIcon = new CAppTrayIcon(mainWindow, CAppTrayIcon::kIconId, CAppTrayIcon::kCallbackMessage,
                                LoadIconA(instance, MAKEINTRESOURCEA(100)), new CStringObject(tip));
    trayIcon->Add();

    auto* splash = new UDialogSplashScreen(this, instance, mainWindow);
    startupWindow = splash;
    UDialog::SetCurrentDialog(splash);
    if (g_controler)
        g_controler->AddListener(splash);
    splash->SetPrefs(prefs);
    splash->Run(UDialogSplashScreen::kTemplate, false);

    CreateDirectoryA(prefs->GetDatabasePath(), nullDacl);

    const int32_t left = prefs->GetInt("app.left", 10);
    const int32_t top = prefs->GetInt("app.top", 10);
    const int32_t width = prefs->GetInt("app.width", 1024);
    const int32_t height = prefs->GetInt("app.height", 768);
    prefs->GetInt("app.maximized", 1);
    viewMode = std::clamp(prefs->GetInt("app.currview", 0), 0, 6);
    SetWindowPos(mainWindow, nullptr, left, top, width, height, SWP_NOZORDER);
    return true;
}

bool CTovixApp::Initialize()
{
    libraryFilterVisible = prefs->GetInt("libraryfilterview.visible", 0) & 1;
    sharedFactor = new CFloatRange(0.25f);
    sharedFactor->SetMinimum(0.0f);
    sharedFactor->SetMaximum(100.0f);
    leftColumnWidth->Set(std::max(prefs->GetInt("tovixapp.folderwidth", 200), 200));
    middleColumnWidth->Set(std::max(prefs->GetInt("tovixapp.foldercontentwidth", 300), 160));
    if (mainWindow)
        OnSize(mainWindow, WM_SIZE, 0, 0);
    return true;
}

void CTovixApp::Show(bool flag)
{
    if (mainWindow)
        CApplicationBase::Show(flag);
}

bool CTovixApp::IsBusy(bool warn)
{
    CNameCounterTable* counters = GetNameCounterTable();
    bool busy = false;
    for (const char* name : kBusyViews)
        if (counters && counters->GetNamedValue(new CStringObject(name)) != 0)
            busy = true;
    if (busy && warn)
        ShowBusyAlert(nullptr);
    return busy;
}

CRootObject* CTovixApp::StopHttpServerView() { return nullptr; }

bool CTovixApp::EnableMenuCommand(int32_t commandId, bool flag)
{
    return menuBar && menuBar->EnableItem(commandId, flag);
}

bool CTovixApp::UpdateMenuStates()
{
    CNameCounterTable* counters = GetNameCounterTable();
    if (!counters)
        return false;
    bool idle = true;
    for (const char* name : kMenuBusyViews)
        if (counters->GetNamedValue(new CStringObject(name)) != 0)
            idle = false;
    EnableMenuCommand(kSettingsCommand, idle);
    EnableMenuCommand(kPreviewCacheCommand, idle);
    return true;
}

// ---- services -----------------------------------------------------------------------------------

CAppPrefs* CTovixApp::GetAppPrefs() { return prefs; }
CAppServices* CTovixApp::GetServices() { return services; }

bool CTovixApp::AddStandardMenuItems(CPopupMenu* menu, int32_t a, int32_t b, int32_t c)
{
    return services && services->AddStandardMenuItems(menu, a, b, c);
}
CStringObject* CTovixApp::GetRawPluginVersionText() { return rawPluginVersionText; }
CMainCatalog* CTovixApp::GetCatalogue() { return catalogue; }
int32_t CTovixApp::GetViewMode() { return viewMode; }
ImageAdjustments* CTovixApp::GetDefaultAdjustments() { return &defaultAdjustments; }
ImageAdjustments* CTovixApp::GetDefaultAdjustmentsCopy() { return &defaultAdjustmentsCopy; }
CFloatRange* CTovixApp::GetFloatSetting() { return sharedFactor; }
CBroadcastTable* CTovixApp::GetBroadcastTable() { return broadcastTable; }
CBoundedCounter* CTovixApp::GetSortSelectorFirst() { return sortOrderFirst; }
CBoundedCounter* CTovixApp::GetSortSelectorSecond() { return sortOrderSecond; }
CFileTypeRegistry* CTovixApp::GetFileTypeRegistry() { return services ? services->GetFileTypeRegistry() : nullptr; }
CPrefsStore* CTovixApp::GetPrefsStore() { return prefs; }
CSecurityAttributes* CTovixApp::GetImportSecurityAttributes() { return GetSecurityAttributes(); }
HINSTANCE CTovixApp::GetDialogInstance() { return instance; }
HWND CTovixApp::GetDialogParent() { return mainWindow; }
const char* CTovixApp::GetDatabasePath() { return prefs ? prefs->GetDatabasePath() : ""; }
int32_t CTovixApp::GetLeftColumnWidth() const { return leftColumnWidth ? leftColumnWidth->Get() : 0; }
int32_t CTovixApp::GetMiddleColumnWidth() const { return middleColumnWidth ? middleColumnWidth->Get() : 0; }

void CTovixApp::ShowAlert(CStringObject* text) { ShowAlert(text, nullptr); }

void CTovixApp::ShowAlert(CStringObject* text, HWND)
{
    std::unique_ptr<CStringObject> owned(text);
    if (!text)
        return;
    auto dialog = std::make_unique<UDialogAlert>(this, instance, mainWindow);
    dialog->SetText(text->CStr());
    UDialog::SetCurrentDialog(dialog.get());
    if (g_controler)
        g_controler->AddListener(dialog.get());
    dialog->SetPrefs(prefs);
    dialog->Run(2000, true);
    if (g_controler)
        g_controler->RemoveListener(dialog.get());
}

bool CTovixApp::AskQuestion(CStringObject* text)
{
    std::unique_ptr<CStringObject> owned(text);
    if (!text)
        return false;
    auto dialog = std::make_unique<UDialogAsk>(this, instance, mainWindow);
    dialog->SetText(text->CStr());
    UDialog::SetCurrentDialog(dialog.get());
    if (g_controler)
        g_controler->AddListener(dialog.get());
    dialog->SetPrefs(prefs);
    const INT_PTR answer = dialog->Run(2000, true);
    if (g_controler)
        g_controler->RemoveListener(dialog.get());
    return answer != 0;
}

int32_t CTovixApp::AskYesNoCancel(CStringObject* text, HWND owner)
{
    std::unique_ptr<CStringObject> owned(text);
    if (!text)
        return 0;
    switch (MessageBoxA(owner ? owner : mainWindow, text->CStr(), "Tovix ", MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES: return 0;
    case IDNO: return 1;
    default: return 2;
    }
}

bool CTovixApp::ShowBusyAlert(HWND owner)
{
    ShowAlert(new CStringObject(ui::LanguageText(kBusyAlertText)), owner);
    return true;
}

namespace {
int BrowseCallback(HWND hwnd, UINT msg, LPARAM, LPARAM data)
{
    if (msg == BFFM_INITIALIZED && data)
        SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}
}  // namespace

const char* CTovixApp::BrowseForFolder(const char* title, const char* initialFolder, bool newFolderButton, HWND owner)
{
    std::memset(folderChoice, 0, sizeof folderChoice);
    BROWSEINFOA info{};
    info.hwndOwner = owner ? owner : mainWindow;
    info.lpszTitle = title;
    info.ulFlags = newFolderButton ? 0x70 : 0x270;
    info.lpfn = &BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(initialFolder);
    const HRESULT com = CoInitialize(nullptr);
    IMalloc* allocator = nullptr;
    SHGetMalloc(&allocator);
    if (LPITEMIDLIST list = SHBrowseForFolderA(&info)) {
        char path[MAX_PATH] = {};
        if (SHGetPathFromIDListA(list, path))
            ascii::CopyBounded(folderChoice, path, sizeof folderChoice - 1);
        if (allocator)
            allocator->Free(list);
        else
            CoTaskMemFree(list);
    }
    if (allocator)
        allocator->Release();
    if (SUCCEEDED(com))
        CoUninitialize();
    return folderChoice;
}

CStringObject* CTovixApp::BrowseForFolder(const char* title)
{
    const char* chosen = BrowseForFolder(title, nullptr, true, nullptr);
    return chosen && *chosen ? new CStringObject(chosen) : nullptr;
}

CStringObject* CTovixApp::MakeTimestamp(bool withTime)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[64];
    if (withTime)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                      now.wMinute, now.wSecond);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", now.wYear, now.wMonth, now.wDay);
    return new CStringObject(text);
}

bool CTovixApp::UnescapeLineBreaks(char* text, size_t capacity)
{
    if (!text || !*text || capacity == 0)
        return false;
    std::string value = text;
    ReplaceAll(value, "&#xA;", "\r\n");
    ReplaceAll(value, "&lt;BR&gt;", "\r\n");
    // Both escapes are longer than CR LF: the result always fits where the text was.
    ascii::CopyBounded(text, value.c_str(), capacity - 1);
    return true;
}

int32_t CTovixApp::BuildSystemInfoText(char* buffer, int32_t)
{
    if (!buffer)
        return 0;
    std::snprintf(buffer, kSystemInfoSize, "Tovix\nPhoto catalogue\n\nVersion: %s\n", GetVersionText());
    return 1;
}

void CTovixApp::ShowInfo()
{
    auto text = std::make_unique<char[]>(kSystemInfoSize);
    text[0] = '\0';
    BuildSystemInfoText(text.get(), 1);
    if (infoWindow) {
        infoWindow->SetText(new CStringObject(text.get()));
        infoWindow->Focus();
        return;
    }
    infoWindow = new UDialogInfo(instance, mainWindow);
    UDialog::SetCurrentDialog(infoWindow);
    if (!infoWindow->Run(UDialogInfo::kTemplate, false)) {
        delete infoWindow;
        infoWindow = nullptr;
        return;
    }
    infoWindow->SetText(new CStringObject(text.get()));
    infoWindow->Show(true);
    infoWindow->SetTitle(ui::LanguageText(kInfoTitleText));
}
