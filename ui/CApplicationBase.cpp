/*
 * Collects what the whole program needs to know about its surroundings and runs its message loop.
 * The constructor finds the program folder first, because the language file is loaded from it,
 * then creates the global theme, controler and language store and reads the system's version,
 * screen, user and computer name; the destructor releases them and clears the globals. Run takes
 * messages until the program quits and offers them to modeless dialogs first. Most message
 * handlers here are neutral defaults, while the wheel is passed on to registered controls. Two
 * bounded tables hold plain pointers to registered objects, which are not deleted here.
 */
#include "ui/CApplicationBase.h"

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CLanguageStore.h"
#include "ui/CTheme.h"

#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <locale>
#include <memory>
#include <string>

// Wheel routing, the start-up window and the refresh broadcast call the control and dialog
// bases (UControl::GetHwnd, IsShown, OnMouseWheel; UDialog::Show, Hide, ShowIfRequested);
// a build without those bases leaves the calls out.
#if __has_include("ui/UControl.h") && __has_include("ui/UDialog.h")
#include "ui/UControl.h"
#include "ui/UDialog.h"
#define TOVIX_HAVE_WINDOW_BASES 1
#endif

namespace {

// The size must be at least 1. strncpy writes no terminator when the text fills the space, hence
// the last line; a null text gives an empty string.
void CopyBounded(char* target, size_t size, const char* text)
{
    std::strncpy(target, text ? text : "", size - 1);
    target[size - 1] = '\0';
}

// The user's locale for the number separators; the classic locale when the environment names
// none that the system has.
std::locale UserLocale()
{
    try {
        return std::locale("");
    } catch (const std::exception&) {
        return std::locale::classic();
    }
}

// A locale without the separator reports '\0', which becomes null rather than an empty text.
CStringObject* CharText(char ch)
{
    if (ch == '\0') return nullptr;
    const char text[2] = {ch, '\0'};
    return new CStringObject(text);
}

// A full table refuses the object and stays unchanged. There is no check for duplicates: an object
// added twice is visited twice.
bool AppendToTable(CRootObject** table, int32_t& count, CRootObject* object)
{
    if (count >= CApplicationBase::kTableLimit) return false;
    table[count++] = object;
    return true;
}

// The string is created on first use, so it can be set before an application object exists.
std::string& ProgramFolderOverride()
{
    static std::string folder;
    return folder;
}
}  // namespace

// Has to be called before the constructor, the only place where the override is read. Null or ""
// removes it.
void CApplicationBase::OverrideProgramFolder(const char* folder)
{
    ProgramFolderOverride() = folder ? folder : "";
}

CApplicationBase::CApplicationBase(HINSTANCE instance) : instance(instance)
{
    // The program's folder (plug-ins, files beside the program) is the folder of the
    // executable, never the working directory, which anyone who starts the program chooses.
    char directory[kFolderSize] = {};
    // A path that does not fit is reported by a length equal to the buffer size; it is dropped
    // rather than used cut off.
    const DWORD length = GetModuleFileNameA(nullptr, directory, kFolderSize);
    if (length == 0 || length >= kFolderSize) directory[0] = '\0';
    // "/opt/tovix/tovix" becomes "/opt/tovix". For a program directly in the root, "/tovix" keeps
    // its slash and becomes "/".
    if (char* slash = std::strrchr(directory, '/')) slash[slash == directory ? 1 : 0] = '\0';
    if (!ProgramFolderOverride().empty()) CopyBounded(directory, kFolderSize - 1, ProgramFolderOverride().c_str());
    MakeProgramFolder(directory, programFolder);

    // The theme, the counter table and the language store receive `this` while the constructor is
    // still running: the program folder is set by now, but the version flags, screen size and
    // names are not.
    g_theme = new CTheme(this);
    g_controler = new CControler();
    namedValues = new CNameCounterTable(this);
    servicePack = new CStringObject("-");
    g_languageStore = new CLanguageStore(this);
    // Beside the program: the working folder is whoever started it's choice.
    const bool loaded = g_languageStore->Load(new CStringObject((std::string(programFolder) + "lang.xml").c_str()));
    languageFileDamaged = CheckLanguageFile(loaded);

    OSVERSIONINFOA version{};
    // The system requires the structure's size before the call. If the call fails, the version
    // flags are left alone and the service pack text stays "-".
    version.dwOSVersionInfoSize = sizeof(version);
    if (GetVersionExA(&version)) {
        SetVersionFlags(version);
        servicePack->Assign(version.szCSDVersion);
    }
    screenWidth = GetSystemMetrics(SM_CXSCREEN);
    screenHeight = GetSystemMetrics(SM_CYSCREEN);
    GetSystemInfo(&systemInfo);
    // The size goes in as the room available and comes back as the length used, so it is set again
    // before the second call. A name that cannot be read becomes empty.
    DWORD size = kNameSize - 1;
    if (!GetUserNameA(userName, &size)) userName[0] = '\0';
    size = kNameSize - 1;
    if (!GetComputerNameA(computerName, &size)) computerName[0] = '\0';
    adminCheck = new CAdminCheck();
    BindGraphicsFunctions();
}

CApplicationBase::~CApplicationBase()
{
    // The owned objects go here, while the entries of the two tables stay with their owners. Each
    // global is cleared after its delete, so later code finds null instead of a dangling pointer.
    delete registryKey;
    if (msimg32Module) FreeLibrary(msimg32Module);
    delete g_controler;
    g_controler = nullptr;
    delete g_languageStore;
    g_languageStore = nullptr;
    delete securityAttributes;
    delete adminCheck;
    delete g_theme;
    g_theme = nullptr;
    delete namedValues;
    delete servicePack;
    delete startupWindow;
}

// True means that the file was damaged: not loaded, or with texts missing.
bool CApplicationBase::CheckLanguageFile(bool loaded)
{
    // The program carries its own copy of the file, embedded: what a damaged file lacks is
    // taken from it, so that no menu or button is left without its text. Texts are printf
    // formats: each is checked against the same copy, so that a translated text with other
    // conversions cannot read arguments that are not there (it falls back to the built-in text).
    HRSRC found = FindResourceA(nullptr, "LANGXML", RT_RCDATA);
    const char* text = found ? static_cast<const char*>(LockResource(LoadResource(nullptr, found))) : nullptr;
    // With no embedded copy to compare with, only the result of loading counts.
    if (!text || !g_languageStore)
        return !loaded;
    const auto builtIn = std::make_unique<CLanguageStore>(nullptr);
    if (!builtIn->LoadText(text, SizeofResource(nullptr, found)))
        return !loaded;
    // Gaps are filled first, so the format check below runs over the completed set.
    const int32_t filled = g_languageStore->FillMissingFrom(*builtIn);
    if (!loaded || filled > 0)
        std::fprintf(stderr, "tovix: lang.xml is damaged; %d of its texts and languages are taken from the program's own copy\n",
                     int(filled));
    // Replaced formats are reported but are not damage: a loaded file with 0 texts filled and 3
    // replaced still gives false.
    if (const int32_t replaced = g_languageStore->KeepFormatsOf(*builtIn))
        std::fprintf(stderr, "tovix: %d texts of lang.xml have other %% conversions than the program's; its own are used\n",
                     int(replaced));
    return !loaded || filled > 0;
}

void CApplicationBase::MakeProgramFolder(const char* directory, char* folder)
{
    // The copy is one character shorter than the buffer to leave room for the slash. The text has
    // at most kFolderSize - 2 characters, so the slash lands at index kFolderSize - 2 at most and
    // the terminator on the last one. "/opt/tovix" becomes "/opt/tovix/", "/" stays as it is, and
    // an empty folder stays empty. `folder` must hold kFolderSize characters.
    CopyBounded(folder, kFolderSize - 1, directory);
    const size_t length = std::strlen(folder);
    if (length > 0 && folder[length - 1] != '/') {
        folder[length] = '/';
        folder[length + 1] = '\0';
    }
}

// Only the first two letters count, in either case: "de_DE.UTF-8" is read as "de" and gives 0x07.
// "C" is too short and "POSIX" is not in the table, so both give English.
int32_t CApplicationBase::PrimaryLanguageOf(const char* localeName)
{
    struct Entry {
        const char* code;
        int32_t id;
    };
    // The numbers are the primary language identifiers of Windows. Codes may share one, as nb, no
    // and nn do for Norwegian.
    static constexpr Entry kLanguages[] = {
        {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
        {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E},
        {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14},
        {"nn", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B},
        {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F}, {"uk", 0x22}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26},
        {"lt", 0x27},
    };
    constexpr int32_t kEnglish = 0x09;
    if (!localeName || std::strlen(localeName) < 2) return kEnglish;
    // tolower is undefined for negative values, so the characters are made unsigned first.
    const char code[3] = {char(std::tolower(static_cast<unsigned char>(localeName[0]))),
                          char(std::tolower(static_cast<unsigned char>(localeName[1]))), '\0'};
    for (const Entry& entry : kLanguages)
        if (std::strcmp(entry.code, code) == 0) return entry.id;
    return kEnglish;
}

// The named flags need an exact version, while isNt5OrLater takes any NT above 4. Version 5.1 sets
// isWindowsXp and isNt5OrLater; 10.0 sets only isNt5OrLater. Each flag is assigned on every call,
// so none is left over from an earlier one.
void CApplicationBase::SetVersionFlags(const OSVERSIONINFOA& version)
{
    const bool nt = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
    const bool nine = version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
    const auto is = [&](DWORD major, DWORD minor) {
        return version.dwMajorVersion == major && version.dwMinorVersion == minor;
    };
    isWindows2000 = nt && is(5, 0);
    isWindowsXp = nt && is(5, 1);
    isWindowsVista = nt && is(6, 0);
    isWindows7 = nt && is(6, 1);
    isWindows8 = nt && is(6, 2);
    isNt5OrLater = nt && version.dwMajorVersion > 4;
    isWindows98 = nine && is(4, 10);
    isWindows95 = nine && is(4, 0);
}

// The functions are linked directly, so no library is loaded: the module handles stay null and the
// destructor has nothing to free.
void CApplicationBase::BindGraphicsFunctions()
{
    user32Module = nullptr;
    msimg32Module = nullptr;
    setLayeredWindowAttributes = &::SetLayeredWindowAttributes;
    alphaBlend = &::AlphaBlend;
    transparentBlt = &::TransparentBlt;
    gradientFill = &::GradientFill;
}

bool CApplicationBase::HandleMessage(int32_t, BusWord, BusWord, BusWord)
{
    return false;
}

int CApplicationBase::Run()
{
    MSG msg{};
    // GetMessageA gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // A modeless dialog (the information window) gets the dialog keys: Escape, Return, Tab.
        HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        // The message usually belongs to a control inside the dialog, so the top-level window is
        // looked up first. Messages without a window skip this and are dispatched normally.
        UDialog* dialog = root ? UDialog::FromWindow(root) : nullptr;
        // True means the message has already been handled; dispatching it again would process the
        // key twice.
        if (dialog && !dialog->IsModal() && IsDialogMessageA(root, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // For WM_QUIT, wParam is the exit code given to PostQuitMessage.
    return int(msg.wParam);
}

LRESULT CApplicationBase::OnCreate(HWND, UINT, WPARAM, LPARAM lParam)
{
    // Takes over the instance the window was really created with. For WM_CREATE, 0 lets the
    // creation go on and -1 would cancel it.
    if (const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam)) instance = create->hInstance;
    return 0;
}

LRESULT CApplicationBase::OnLButtonDown(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT CApplicationBase::OnRButtonDown(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT CApplicationBase::OnMouseMove(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT CApplicationBase::OnLButtonUp(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT CApplicationBase::OnChar(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT CApplicationBase::OnSize(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT CApplicationBase::OnCommand(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT CApplicationBase::OnPaint(HWND, PAINTSTRUCT*) { return 0; }
LRESULT CApplicationBase::OnEraseBackground(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT CApplicationBase::OnDropFiles(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT CApplicationBase::OnDrawItem(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT CApplicationBase::OnMeasureItem(HWND, UINT, WPARAM, LPARAM) { return 0; }

// Sends the wheel to the control under the cursor, not to the one with the focus. 1 means that a
// control has used it, 0 that nobody did.
LRESULT CApplicationBase::RouteWheelToControl(HWND, UINT, WPARAM wheel, LPARAM position)
{
    if (wheelTargetCount == 0 || !mainWindow) return 0;
    POINT cursor{};
    if (!GetCursorPos(&cursor) || !ScreenToClient(mainWindow, &cursor)) return 0;
    // The visible child of the main window under the point, topmost first.
    HWND under = nullptr;
    // GW_CHILD starts with the topmost child and GW_HWNDNEXT goes down from there. The first hit
    // ends the search, so a window covering a wheel target keeps the wheel from it, even if it is
    // not registered itself.
    for (HWND child = GetWindow(mainWindow, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child)) continue;
        RECT area{};
        GetWindowRect(child, &area);
        // The rectangle is converted as two points from screen to client coordinates, the ones the
        // cursor is already in.
        MapWindowPoints(nullptr, mainWindow, reinterpret_cast<POINT*>(&area), 2);
        // Right and bottom edges are outside, so a point on the border of two adjoining windows
        // belongs to just one.
        if (cursor.x >= area.left && cursor.x < area.right && cursor.y >= area.top && cursor.y < area.bottom) {
            under = child;
            break;
        }
    }
    if (!under) return 0;
#ifdef TOVIX_HAVE_WINDOW_BASES
    // Entries that are no controls fail the cast and are passed over. A control that declines the
    // wheel lets the search go on to the next entry.
    for (int32_t i = 0; i < wheelTargetCount; ++i) {
        auto* control = dynamic_cast<UControl*>(wheelTargets[i]);
        if (control && control->GetHwnd() == under && control->IsShown() && control->OnMouseWheel(wheel, position))
            return 1;
    }
#else
    (void)wheel;
    (void)position;
#endif
    return 0;
}

LRESULT CApplicationBase::OnNotify(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT CApplicationBase::OnOtherMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT CApplicationBase::OnSysCommand(HWND, UINT, WPARAM, LPARAM) { return 0; }
// For WM_QUERYENDSESSION, 1 agrees to the end of the session; 0 would hold up the logoff.
LRESULT CApplicationBase::OnQueryEndSession(HWND, UINT, WPARAM, LPARAM) { return 1; }
LRESULT CApplicationBase::OnEndSession(HWND, UINT, WPARAM, LPARAM) { return 1; }
LRESULT CApplicationBase::OnGetMinMaxInfo(HWND, UINT, WPARAM, LPARAM) { return 0; }
void CApplicationBase::OnDestroy() {}
bool CApplicationBase::PreCreateUI() { return true; }
bool CApplicationBase::Initialize() { return true; }

int32_t CApplicationBase::GetLanguageId()
{
    // This is the order of precedence POSIX gives these variables, and an empty one counts as
    // unset: with LC_ALL="" and LANG=fr_FR the result is French, 0x0C. The first one with a value
    // decides, even if its language is unknown and becomes English.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return PrimaryLanguageOf(value);
    }
    return PrimaryLanguageOf(nullptr);
}

bool CApplicationBase::IsWindows2000() { return isWindows2000; }
bool CApplicationBase::IsWindowsXP() { return isWindowsXp; }
bool CApplicationBase::IsWindowsVista() { return isWindowsVista; }
bool CApplicationBase::IsWindows7() { return isWindows7; }
bool CApplicationBase::IsWindows8() { return isWindows8; }
bool CApplicationBase::IsWindows98() { return isWindows98; }
bool CApplicationBase::IsWindows95() { return isWindows95; }
bool CApplicationBase::IsNT5OrLater() { return isNt5OrLater; }

CStringObject* CApplicationBase::GetServicePackText()
{
    // The object itself, not a copy; it is deleted with the application.
    return servicePack;
}

bool CApplicationBase::CreateMainWindow(const char* className, int x, int y, int width, int height)
{
    // The window class must be registered beforehand. WM_CREATE arrives during this call, when
    // mainWindow does not hold the new handle yet. After a failure it is null, and Show,
    // ShowMaximized and SetTitle do nothing.
    mainWindow = CreateWindowExA(0, className, "", WS_OVERLAPPEDWINDOW, x, y, width, height, nullptr, nullptr,
                                 instance, nullptr);
    return mainWindow != nullptr;
}

void CApplicationBase::Show(bool flag)
{
    if (mainWindow) ShowWindow(mainWindow, flag ? SW_SHOW : SW_HIDE);
}

void CApplicationBase::ShowMaximized(bool flag)
{
    // False minimizes the window; it neither restores nor hides it.
    if (mainWindow) ShowWindow(mainWindow, flag ? SW_MAXIMIZE : SW_MINIMIZE);
}

int32_t CApplicationBase::GetScreenWidth() { return screenWidth; }
int32_t CApplicationBase::GetScreenHeight() { return screenHeight; }

void CApplicationBase::SetTitle(const char* text)
{
    if (mainWindow) SetWindowTextA(mainWindow, text);
}

const char* CApplicationBase::GetProgramFolder() { return programFolder; }
int32_t CApplicationBase::GetProcessorCount() { return int32_t(systemInfo.dwNumberOfProcessors); }

bool CApplicationBase::GetMemoryStatus(DWORD* memoryLoad, ULONGLONG* totalPhysical, ULONGLONG* availablePhysical)
{
    // The structure starts zeroed and needs its length set before the call. Callers pass null for
    // values they do not want.
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    GlobalMemoryStatusEx(&status);
    if (memoryLoad) *memoryLoad = status.dwMemoryLoad;
    if (totalPhysical) *totalPhysical = status.ullTotalPhys;
    if (availablePhysical) *availablePhysical = status.ullAvailPhys;
    return true;
}

HINSTANCE CApplicationBase::GetInstance() { return instance; }
HWND CApplicationBase::GetMainWindow() { return mainWindow; }

void CApplicationBase::SetVersionText(const char* text)
{
    versionText.Assign(text ? text : "");
}

const char* CApplicationBase::GetVersionText() { return versionText.CStr(); }
CSecurityAttributes* CApplicationBase::GetSecurityAttributes() { return securityAttributes; }

void CApplicationBase::SetSecurityAttributes(CSecurityAttributes* attributes)
{
    // The application owns the attributes and frees the old ones when others come. The comparison
    // keeps an object that is set a second time from being deleted while still in use; null just
    // removes the current one.
    if (attributes != securityAttributes) delete securityAttributes;
    securityAttributes = attributes;
}

CAdminCheck* CApplicationBase::GetAdminCheck() { return adminCheck; }
CTheme* CApplicationBase::GetTheme() { return g_theme; }
CNameCounterTable* CApplicationBase::GetNameCounterTable() { return namedValues; }

const void* CApplicationBase::LoadBinaryResource(int32_t id, DWORD* size)
{
    // Cleared first, so every failure gives null together with size 0.
    if (size) *size = 0;
    HRSRC resource = FindResourceA(instance, MAKEINTRESOURCEA(id), "BINARY");
    if (!resource) return nullptr;
    HGLOBAL handle = LoadResource(instance, resource);
    const void* data = handle ? LockResource(handle) : nullptr;
    if (!data) return nullptr;
    if (size) *size = SizeofResource(instance, resource);
    // The data belongs to the loaded module: callers read it and must not free it.
    return data;
}

CStringObject* CApplicationBase::GetDecimalSeparator(bool flag)
{
    // Without the flag the answer is null, as it is when the locale has no such character; callers
    // must expect both. Otherwise each call makes a new object.
    if (!flag) return nullptr;
    return CharText(std::use_facet<std::numpunct<char>>(UserLocale()).decimal_point());
}

CStringObject* CApplicationBase::GetThousandSeparator(bool flag)
{
    if (!flag) return nullptr;
    return CharText(std::use_facet<std::numpunct<char>>(UserLocale()).thousands_sep());
}

CStringObject* CApplicationBase::GetNegativeSign(bool flag)
{
    // Every locale the system offers writes negative numbers with the hyphen-minus.
    return flag ? new CStringObject("-") : nullptr;
}

bool CApplicationBase::IsBusy(bool) { return false; }

bool CApplicationBase::ShowStartupWindow(bool flag)
{
#ifdef TOVIX_HAVE_WINDOW_BASES
    // The cast gives null for a missing window as well as for one that is no dialog; then nothing
    // happens and the result is still true.
    if (auto* dialog = dynamic_cast<UDialog*>(startupWindow)) {
        if (flag)
            dialog->Show(true);
        else
            dialog->Hide();
    }
#else
    (void)flag;
#endif
    return true;
}

bool CApplicationBase::RegisterObject(CRootObject* object)
{
    return AppendToTable(registered, registeredCount, object);
}

bool CApplicationBase::RegisterWheelTarget(CRootObject* object)
{
    return AppendToTable(wheelTargets, wheelTargetCount, object);
}

int32_t CApplicationBase::GetRegisteredCount() { return registeredCount; }

CRootObject* CApplicationBase::GetRegisteredObject(int32_t index)
{
    // An index outside the filled part gives null, never an old or unset entry.
    return index >= 0 && index < registeredCount ? registered[index] : nullptr;
}

bool CApplicationBase::BroadcastRefresh(intptr_t)
{
#ifdef TOVIX_HAVE_WINDOW_BASES
    // The count is read again on each turn, so a dialog registered while the loop runs is reached
    // too. Objects that are no dialogs are skipped.
    for (int32_t i = 0; i < registeredCount; ++i)
        if (auto* dialog = dynamic_cast<UDialog*>(registered[i])) dialog->ShowIfRequested();
#endif
    return true;
}

CRootObject* CApplicationBase::StopHttpServerView() { return nullptr; }
bool CApplicationBase::EnableMenuCommand(int32_t, bool) { return false; }
bool CApplicationBase::UpdateMenuStates() { return false; }

bool CApplicationBase::CreateRegistryKey(const char* keyPath)
{
    // Only one key is held at a time: pointers to the earlier one are invalid after this call, and
    // the destructor deletes the last.
    delete registryKey;
    registryKey = new CRegistryKey(keyPath);
    return true;
}

// Both names point into the application's own buffers and are empty when the system gave none.
const char* CApplicationBase::GetUserNameText() { return userName; }
const char* CApplicationBase::GetComputerNameText() { return computerName; }
