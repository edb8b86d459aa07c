#include "app/TovixEntry.h"

#include "app/CAppPrefs.h"
#include "app/CTovixApp.h"
#include "core/ApplicationGlobals.h"
#include "core/CLanguageStore.h"
#include "platform/TerminationRequests.h"
#include "ui/UControlHelpers.h"

#include <cstdio>

namespace tovix_entry {

namespace {
CTovixApp* g_application = nullptr;

// A termination request (the session ends, kill, Ctrl+C) closes the main window like the close
// box does, so that the program shuts down as usual and keeps what it must save. One that comes
// while the program starts (the catalogue's check can take minutes) waits for the end of the
// start: closed by a loop inside the start, the window went while the start went on, and the
// program was left running without a window, deaf to further requests, and every later start
// handed over to it and ended.
HWND g_closedWindow = nullptr;
bool g_closeAsked = false;
bool g_startDone = false;
bool g_closePosted = false;

void PostCloseWhenStarted()
{
    if (!g_closeAsked || !g_startDone || g_closePosted)
        return;
    g_closePosted = true;
    PostMessageA(g_closedWindow, WM_CLOSE, 0, 0);
}

void CloseOnTerminationRequest(HWND mainWindow)
{
    g_closedWindow = mainWindow;
    g_closeAsked = g_startDone = g_closePosted = false;
    platform::AnswerTerminationRequests([] {
        g_closeAsked = true;
        // A question of the start would otherwise wait for its answer, deaf to the request.
        if (!g_startDone && g_application)
            g_application->AbandonStart();
        PostCloseWhenStarted();
    });
}

void StartDone()
{
    g_startDone = true;
    PostCloseWhenStarted();
}
}  // namespace

namespace {
constexpr int32_t kTextStillEnding = 2122;
// How long a start waits for a program that holds the lock without a window to end.
constexpr DWORD kEndingWaitMilliseconds = 8000;

enum class InstanceLock { kTaken, kWindowBroughtForward, kStillEnding };

// The single-instance lock, or the running program's window brought forward. A program that
// was killed keeps the lock until the system has quite ended it (seconds, for a large one),
// long after its window went; one that starts has the lock a moment before its window: while
// the lock is held and no window answers, the start waits for either.
InstanceLock TakeInstanceLock(HANDLE* mutex)
{
    const DWORD began = GetTickCount();
    for (;;) {
        *mutex = CreateMutexA(nullptr, TRUE, CTovixApp::kInstanceMutex);
        if (!*mutex || GetLastError() != ERROR_ALREADY_EXISTS)
            return InstanceLock::kTaken;
        CloseHandle(*mutex);
        *mutex = nullptr;
        if (HWND running = FindWindowA(CTovixApp::kWindowClass, nullptr)) {
            if (IsIconic(running))
                ShowWindow(running, SW_SHOW);
            SetForegroundWindow(running);
            return InstanceLock::kWindowBroughtForward;
        }
        if (GetTickCount() - began >= kEndingWaitMilliseconds)
            return InstanceLock::kStillEnding;
        Sleep(100);
    }
}

// Tells the person why nothing starts, in the language of the settings (read, never written:
// the program that holds them may still write them).
void SayStillEnding(HINSTANCE instance)
{
    CApplicationBase texts(instance);   // its language store reads lang.xml beside the program
    CPrefsStore prefs(CAppPrefs::UserDataFolder().c_str());
    prefs.SetReadOnly(true);
    if (g_languageStore)
        g_languageStore->SelectLanguageByKey(prefs.GetString("dlgprefs.lang", "de"));
    std::fprintf(stderr, "tovix: another run holds the lock and shows no window: %s\n", ui::LanguageText(kTextStillEnding));
    MessageBoxA(nullptr, ui::LanguageText(kTextStillEnding), "Tovix ", MB_ICONINFORMATION);
}

// The workers end while the application is still whole, then it goes.
void DestroyApplication(CTovixApp* application)
{
    SetApplication(nullptr);
    application->StopWorkers();
    delete application;
}
}  // namespace

void SetApplication(CTovixApp* application) { g_application = application; }
CTovixApp* Application() { return g_application; }

bool RegisterMainWindowClass(HINSTANCE instance)
{
    WNDCLASSA existing{};
    if (GetClassInfoA(instance, CTovixApp::kWindowClass, &existing))
        return true;
    WNDCLASSA wc{};
    wc.style = 0;
    wc.lpfnWndProc = &MainWindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(100));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;
    wc.lpszClassName = CTovixApp::kWindowClass;
    return RegisterClassA(&wc) != 0;
}

LRESULT MainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CTovixApp* app = g_application;
    if (!app)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        app->OnCreate(hwnd, msg, wParam, lParam);
        return 0;
    case WM_DESTROY:
        app->OnDestroy();
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        if (app->OnSize(hwnd, msg, wParam, lParam))
            return 0;
        break;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        BeginPaint(hwnd, &paint);
        const LRESULT handled = app->OnPaint(hwnd, &paint);
        EndPaint(hwnd, &paint);
        if (handled)
            return 0;
        break;
    }
    case WM_QUERYENDSESSION:
        app->OnQueryEndSession(hwnd, msg, wParam, lParam);
        break;
    case WM_ERASEBKGND:
        app->OnEraseBackground(hwnd, msg, wParam, lParam);
        return 1;
    case WM_ENDSESSION:
        app->OnEndSession(hwnd, msg, wParam, lParam);
        break;
    case WM_GETMINMAXINFO:
        app->OnGetMinMaxInfo(hwnd, msg, wParam, lParam);
        return 0;
    case WM_DRAWITEM:
        if (app->OnDrawItem(hwnd, msg, wParam, lParam))
            return 0;
        break;
    case WM_MEASUREITEM:
        if (app->OnMeasureItem(hwnd, msg, wParam, lParam))
            return 0;
        break;
    case WM_NOTIFY:
        app->OnNotify(hwnd, msg, wParam, lParam);
        break;
    case WM_CHAR:
        return app->OnChar(hwnd, msg, wParam, lParam);
    case WM_COMMAND:
        if (app->OnCommand(hwnd, msg, wParam, lParam))
            return 0;
        break;
    case WM_SYSCOMMAND:
        if (app->OnSysCommand(hwnd, msg, wParam, lParam))
            return 0;
        break;
    case WM_TIMER:
        if (app->OnTimer(hwnd, msg, wParam, lParam))
            return 0;
        break;
    case WM_MOUSEMOVE:
        app->OnMouseMove(hwnd, msg, wParam, lParam);
        return 0;
    case WM_LBUTTONDOWN:
        return app->OnLButtonDown(hwnd, msg, wParam, lParam);
    case WM_LBUTTONUP:
        app->OnLButtonUp(hwnd, msg, wParam, lParam);
        return 0;
    case WM_RBUTTONDOWN:
        app->OnRButtonDown(hwnd, msg, wParam, lParam);
        return 0;
    case WM_MOUSEWHEEL:
        if (app->RouteWheelToControl(hwnd, msg, wParam, lParam))
            return 0;
        break;
    case WM_DROPFILES:
        if (app->OnDropFiles(hwnd, msg, wParam, lParam))
            return 0;
        break;
    default:
        if (app->OnOtherMessage(hwnd, msg, wParam, lParam))
            return 0;
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

bool StartUp(CTovixApp* app, bool maximised)
{
    const int32_t width = app->GetScreenWidth() - 60;
    const int32_t height = app->GetScreenHeight() - 60;
    if (!app->CreateMainWindow(CTovixApp::kWindowClass, 10, 10, width, height))
        return false;
    CloseOnTerminationRequest(app->GetMainWindow());
    HWND desktop = GetDesktopWindow();
    HDC screen = GetDC(desktop);
    app->CreateFrame(screen, app->GetScreenWidth(), app->GetScreenHeight());
    ReleaseDC(desktop, screen);
    // The splash is on the screen: now the services and the catalogue.
    if (!app->Start())
        return false;
    app->SetTitle("Tovix");
    app->ShowStartupWindow(true);
    app->Initialize();
    app->ShowStartupWindow(false);
    if (maximised)
        ShowWindow(app->GetMainWindow(), SW_MAXIMIZE);
    else
        app->Show(true);
    StartDone();
    return true;
}

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    HANDLE mutex = nullptr;
    switch (TakeInstanceLock(&mutex)) {
    case InstanceLock::kTaken:
        break;
    case InstanceLock::kWindowBroughtForward:
        return 0;
    case InstanceLock::kStillEnding:
        SayStillEnding(instance);
        return 1;
    }
    RegisterMainWindowClass(instance);
    platform::CatchTerminationRequests();
    // The user-interface thread keeps to two processors; the process does not, so that the
    // image jobs' worker pools spread over every processor.
    DWORD_PTR allowed = 0, present = 0;
    const DWORD_PTR processors =
        UserInterfaceProcessors(GetProcessAffinityMask(GetCurrentProcess(), &allowed, &present) ? allowed : 0);
    if (SetThreadAffinityMask(GetCurrentThread(), processors) == 0)
        std::fprintf(stderr, "tovix: the user-interface thread could not be kept to processors 0x%llx (error %lu)\n",
                     static_cast<unsigned long long>(processors), static_cast<unsigned long>(GetLastError()));
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
    // Views and jobs make and drop records, bitmaps and lists by the thousand: freed memory
    // stays for the next use instead of going back to the system and being faulted in again.
    platform::KeepFreedMemoryForReuse();
    platform::PutHeapGrowthOnHugePages();

    auto* app = new CTovixApp(instance);
    SetApplication(app);
    if (!app->IsNT5OrLater() || app->IsWindows2000()) {
        // A system older than the oldest one the program knows (the version record says so).
        MessageBoxA(GetDesktopWindow(),
                    "Dieses Programm ben\xC3\xB6tigt mindestens Windows XP.\nThis programm  runs under Windows XP and higher.",
                    "Hinweis / Attention", MB_ICONERROR);
        DestroyApplication(app);
        if (mutex)
            CloseHandle(mutex);
        return 0;
    }
    if (!StartUp(app, app->StartsMaximised())) {
        // Without a usable catalogue folder the user was told why: nothing to save.
        const bool noCatalogue = app->GetMainWindow() && !app->IsStarted();
        if (!noCatalogue)
            std::fprintf(stderr, "tovix: the main window could not be created\n");
        DestroyApplication(app);
        if (mutex)
            CloseHandle(mutex);
        return noCatalogue ? 1 : 0;
    }
    const int result = app->Run();
    DestroyApplication(app);
    if (mutex)
        CloseHandle(mutex);
    return result;
}

DWORD_PTR UserInterfaceProcessors(DWORD_PTR allowed)
{
    if (allowed == 0)
        return 3;   // nothing known: processors 0 and 1
    DWORD_PTR chosen = 0;
    for (int taken = 0; taken < 2 && allowed != 0; ++taken) {
        const DWORD_PTR lowest = allowed & (~allowed + 1);
        chosen |= lowest;
        allowed &= ~lowest;
    }
    return chosen;
}

}  // namespace tovix_entry
