// Base class of the application object. It owns what every part of the program reaches
// through the application: the system version flags, the screen size and system information,
// the program's folder, the user and computer names, the main window and its message loop,
// the message bus, the language store and the theme (kept in the globals of
// core/ApplicationGlobals.h), the graphics functions, the registry key, the administrator
// check, the 32 named busy values and two tables of registered objects.
//
// Its virtual operations are the hooks the program entry and the main window procedure call,
// one per window message plus start-up steps, queries and utilities; each is a neutral
// default here (0, false or nothing) that the derived application overrides as it needs.
// The window-message hooks take the window, the message and its two parameters and return
// what the window procedure returns.
#pragma once

#include "core/CAdminCheck.h"
#include "core/CNameCounterTable.h"
#include "core/CRegistryKey.h"
#include "core/CRootObject.h"
#include "core/CSecurityAttributes.h"
#include "core/CStringObject.h"
#include "platform/Windows.h"

#include <cstdint>

class CTheme;

class CApplicationBase : public CRootObject
{
public:
    static constexpr int32_t kTableSlots = 128;
    static constexpr int32_t kTableLimit = 127;
    static constexpr int32_t kFolderSize = 1024;
    static constexpr int32_t kNameSize = 256;

    using TransparentBltFunction = BOOL (*)(HDC, int, int, int, int, HDC, int, int, int, int, UINT);
    using AlphaBlendFunction = BOOL (*)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);
    using GradientFillFunction = BOOL (*)(HDC, TRIVERTEX*, ULONG, void*, ULONG, ULONG);
    using SetLayeredWindowAttributesFunction = BOOL (*)(HWND, COLORREF, BYTE, DWORD);

    // Creates, in this order, the theme, the bus, the named values and the language store
    // (loading "lang.xml" from the current folder; a missing file leaves it empty).
    explicit CApplicationBase(HINSTANCE instance);
    CApplicationBase(const CApplicationBase&) = delete;
    CApplicationBase& operator=(const CApplicationBase&) = delete;
    ~CApplicationBase() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;

    // The message loop until WM_QUIT; returns the quit message's parameter.
    virtual int Run();
    // Takes the instance handle of the creation record (lParam).
    virtual LRESULT OnCreate(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnLButtonDown(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnRButtonDown(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnMouseMove(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnLButtonUp(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnChar(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnSize(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnCommand(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnPaint(HWND hwnd, PAINTSTRUCT* paint);
    virtual LRESULT OnEraseBackground(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnDropFiles(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnDrawItem(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnMeasureItem(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // 1 when a registered wheel target under the cursor took the wheel message, else 0.
    virtual LRESULT RouteWheelToControl(HWND hwnd, UINT msg, WPARAM wheel, LPARAM position);
    virtual LRESULT OnNotify(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnOtherMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnSysCommand(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnQueryEndSession(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnEndSession(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnGetMinMaxInfo(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual void OnDestroy();
    virtual bool PreCreateUI();
    virtual bool Initialize();
    // The primary language of the user's locale (Windows primary language numbers).
    virtual int32_t GetLanguageId();
    virtual bool IsWindows2000();
    virtual bool IsWindowsXP();
    virtual bool IsWindowsVista();
    virtual bool IsWindows7();
    virtual bool IsWindows8();
    virtual bool IsWindows98();
    virtual bool IsWindows95();
    virtual bool IsNT5OrLater();
    virtual CStringObject* GetServicePackText();
    virtual bool CreateMainWindow(const char* className, int x, int y, int width, int height);
    virtual void Show(bool flag);
    virtual void ShowMaximized(bool flag);
    virtual int32_t GetScreenWidth();
    virtual int32_t GetScreenHeight();
    virtual void SetTitle(const char* text);
    virtual const char* GetProgramFolder();
    virtual int32_t GetProcessorCount();
    virtual bool GetMemoryStatus(DWORD* memoryLoad, ULONGLONG* totalPhysical, ULONGLONG* availablePhysical);
    virtual HINSTANCE GetInstance();
    virtual HWND GetMainWindow();
    virtual void SetVersionText(const char* text);
    virtual const char* GetVersionText();
    virtual CSecurityAttributes* GetSecurityAttributes();
    virtual void SetSecurityAttributes(CSecurityAttributes* attributes);
    virtual CAdminCheck* GetAdminCheck();
    virtual CTheme* GetTheme();
    virtual CNameCounterTable* GetNameCounterTable();
    // The bytes of the "BINARY" resource with that number (valid for the program's life);
    // null with size 0 when there is none.
    virtual const void* LoadBinaryResource(int32_t id, DWORD* size);
    // The user's locale's separators and negative sign, as new strings; null when the flag
    // is false or the locale gives nothing.
    virtual CStringObject* GetDecimalSeparator(bool flag);
    virtual CStringObject* GetThousandSeparator(bool flag);
    virtual CStringObject* GetNegativeSign(bool flag);
    virtual bool IsBusy(bool warn);
    virtual bool ShowStartupWindow(bool flag);
    // Append to the first (dialogs) or second (wheel targets) table; false when it already
    // holds 127 objects.
    virtual bool RegisterObject(CRootObject* object);
    virtual bool RegisterWheelTarget(CRootObject* object);
    virtual int32_t GetRegisteredCount();
    virtual CRootObject* GetRegisteredObject(int32_t index);
    // Shows every registered dialog whose show was requested; returns true.
    virtual bool BroadcastRefresh(intptr_t ignored);
    virtual CRootObject* StopHttpServerView();
    virtual bool EnableMenuCommand(int32_t commandId, bool flag);
    virtual bool UpdateMenuStates();

    bool CreateRegistryKey(const char* keyPath);
    void BindGraphicsFunctions();
    const char* GetUserNameText();
    const char* GetComputerNameText();

    // The program folder for a current directory: the directory with a separator appended
    // when it does not end with one (at most 1023 characters).
    static void MakeProgramFolder(const char* directory, char* folder);
    // Fills what a damaged lang.xml lacks from the built-in copy and replaces texts whose
    // printf conversions differ from the built-in texts'. True when the file was damaged
    // (`loaded`: its closing line was read).
    static bool CheckLanguageFile(bool loaded);
    // The lang.xml beside the program was damaged (its gaps were filled from the built-in copy).
    bool IsLanguageFileDamaged() const { return languageFileDamaged; }
    // Tests that build the application in-process name the folder the program would run from
    // (null or empty: the executable's folder again).
    static void OverrideProgramFolder(const char* folder);
    // The Windows primary language number of a locale name ("de_DE.UTF-8" -> 7); English
    // for names it does not know.
    static int32_t PrimaryLanguageOf(const char* localeName);

protected:
    // The eight version flags from a version record.
    void SetVersionFlags(const OSVERSIONINFOA& version);

    HINSTANCE instance = nullptr;
    bool languageFileDamaged = false;
    bool isNt5OrLater = false;
    bool isWindows2000 = false;
    bool isWindowsXp = false;
    bool isWindowsVista = false;
    bool isWindows7 = false;
    bool isWindows98 = false;
    bool isWindows95 = false;
    bool isWindows8 = false;
    HWND mainWindow = nullptr;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    CRegistryKey* registryKey = nullptr;
    SYSTEM_INFO systemInfo{};
    // The graphics functions belong to the program itself: there are no modules to load, and
    // every pointer is bound.
    HMODULE user32Module = nullptr;
    HMODULE msimg32Module = nullptr;
    TransparentBltFunction transparentBlt = nullptr;
    AlphaBlendFunction alphaBlend = nullptr;
    GradientFillFunction gradientFill = nullptr;
    SetLayeredWindowAttributesFunction setLayeredWindowAttributes = nullptr;
    char programFolder[kFolderSize] = {};
    CStringObject versionText{""};
    char userName[kNameSize] = {};
    char computerName[kNameSize] = {};
    CSecurityAttributes* securityAttributes = nullptr;
    CAdminCheck* adminCheck = nullptr;
    CNameCounterTable* namedValues = nullptr;
    CStringObject* servicePack = nullptr;
    CRootObject* startupWindow = nullptr;   // the start-up dialog, owned
    int32_t registeredCount = 0;
    CRootObject* registered[kTableSlots] = {};
    int32_t wheelTargetCount = 0;
    CRootObject* wheelTargets[kTableSlots] = {};
};
