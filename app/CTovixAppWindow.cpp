#include "app/CTovixApp.h"

#include "app/CAppPrefs.h"
#include "app/CAppTrayIcon.h"
#include "core/BusCodes.h"
#include "app/UDialogSplashScreen.h"
#include "catalogue/CMainCatalog.h"
#include "import/CImportDialogFactory.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CSecurityAttributes.h"
#include "core/CStringObject.h"
#include "platform/Windows.h"
#include "ui/CMenuItemList.h"
#include "ui/CPrinter.h"
#include "ui/CSkinBitmap.h"
#include "ui/CTheme.h"
#include "ui/UControlHelpers.h"
#include "ui/UMenuBar.h"
#include "views/organise/library/CLibraryDataAdapter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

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
    {260, {{40001, 261}, {0, 0}, {40011, 263}, {40012, 1392}, {-1, 0}}},
};

}  // namespace

bool CTovixApp::StartsMaximised() const
{
    return prefs && prefs->GetInt("app.maximized", 1) != 0;
}

int CTovixApp::Run()
{
    // A start that showed the window maximised already is not laid out a second time.
    if (StartsMaximised() && mainWindow && !IsZoomed(mainWindow))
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
    if (keywordConversionWaiting && g_controler && mainWindow && IsWindowEnabled(mainWindow)) {
        keywordConversionWaiting = false;
        g_controler->Post(bus::kKeywordConversion, 0, 0, 0);
    }
    // The filter's counts of large scopes are made once the start's own work has settled, so
    // that they neither hold up the first screen nor wait for a person's first click.
    if (!keepCountsAsked && g_controler && mainWindow && IsWindowVisible(mainWindow)) {
        const ULONGLONG now = GetTickCount64();
        if (mainWindowSeenAt == 0)
            mainWindowSeenAt = now;
        else if (now - mainWindowSeenAt >= kKeepCountsAfterMs && !g_controler->HasPending())
            keepCountsAsked = g_controler->Post(bus::kKeepFilterCounts, 0, 0, 0);
    }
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
                    bus::Post<bus::kImportDropped>(0, 0, std::make_unique<CStringObject>(path.c_str()));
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
        // The normal rectangle, also of a maximised window: un-maximised after the next start it
        // gets its own size back, not the screen's.
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        GetWindowPlacement(mainWindow, &placement);
        const RECT& window = placement.rcNormalPosition;
        prefs->SetInt("app.left", window.left, 10);
        prefs->SetInt("app.top", window.top, 10);
        prefs->SetInt("app.width", window.right - window.left, 1024);
        prefs->SetInt("app.height", window.bottom - window.top, 768);
        prefs->SetInt("app.currview", viewMode, 0);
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
    // The splash first, and on the screen at once: it is what a person sees while the rest
    // of the frame and the views are made.
    auto* splash = new UDialogSplashScreen(this, instance, mainWindow);
    startupWindow = splash;
    UDialog::SetCurrentDialog(splash);
    if (g_controler)
        g_controler->AddListener(splash);
    splash->SetPrefs(prefs.get());
    splash->Run(UDialogSplashScreen::kTemplate, false);
    ShowStartupWindow(true);
    printer = std::make_unique<CPrinter>(mainWindow);
    SECURITY_ATTRIBUTES* nullDacl = GetSecurityAttributes() ? GetSecurityAttributes()->GetNullDaclAttributes() : nullptr;
    menuBar = std::make_unique<UMenuBar>(this);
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
    trayIcon = std::make_unique<CAppTrayIcon>(mainWindow, CAppTrayIcon::kIconId, CAppTrayIcon::kCallbackMessage,
                                                    LoadIconA(instance, MAKEINTRESOURCEA(100)), new CStringObject(tip));
    trayIcon->Add();

    CreateDirectoryA(prefs->GetDatabasePath(), nullDacl);
    prefs->GetInt("app.maximized", 1);
    viewMode = std::clamp(prefs->GetInt("app.currview", 0), 0, 6);
    PlaceMainWindow();
    return true;
}

void CTovixApp::PlaceMainWindow()
{
    // The normal window, frame included, lies inside the screen's work area: the first start's
    // 1024 x 768 at (10, 10) on a 768-high screen, or a place kept from a larger screen, would
    // run past its edge.
    int32_t left = prefs->GetInt("app.left", 10);
    int32_t top = prefs->GetInt("app.top", 10);
    int32_t width = prefs->GetInt("app.width", 1024);
    int32_t height = prefs->GetInt("app.height", 768);
    RECT work{};
    if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) && work.right > work.left && work.bottom > work.top) {
        width = std::min<int32_t>(width, work.right - work.left);
        height = std::min<int32_t>(height, work.bottom - work.top);
        left = std::clamp<int32_t>(left, work.left, work.right - width);
        top = std::clamp<int32_t>(top, work.top, work.bottom - height);
    }
    SetWindowPos(mainWindow, nullptr, left, top, width, height, SWP_NOZORDER);
}

bool CTovixApp::Initialize()
{
    // A question or a wait of the start (a damaged catalogue, its backup taken over) runs the
    // message loop while the window is still hidden; the toolkit then hands the hidden window
    // its first size again. Placed once more, it opens as it was left, inside the screen.
    PlaceMainWindow();
    libraryFilterVisible = prefs->GetInt("libraryfilterview.visible", 0) & 1;
    if (!libraryAdapter) libraryAdapter = std::make_unique<CLibraryDataAdapter>(this);
    CreateViews();
    LinkViews();
    SwitchViewMode(viewMode, true);
    leftColumnWidth->Set(std::max(prefs->GetInt("tovixapp.folderwidth", 200), 200));
    middleColumnWidth->Set(std::max(prefs->GetInt("tovixapp.foldercontentwidth", 300), 160));
    if (mainWindow)
        OnSize(mainWindow, WM_SIZE, 0, 0);

    // First messages: the keyword conversion when the keyword index was never built, else the
    // keyword pane and adapter, and the backup reminder when one is due.
    if (g_controler && catalogue) {
        if (catalogue->GetKeywordConversionStatus() == 0) {
            g_controler->Post(bus::kKeywordConversion, 0, 0, 0);
        } else {
            g_controler->Send(bus::kKeywordListType, 0, 0, 0);
            g_controler->Post(bus::kLoadKeywordList, 0, 0, 0);
            if (catalogue->IsBackupDue())
                g_controler->Post(bus::kSettings, 1, 0, 0);
        }
    }
    PostStartNotices();
    return true;
}

void CTovixApp::Show(bool flag)
{
    if (mainWindow)
        CApplicationBase::Show(flag);
}
