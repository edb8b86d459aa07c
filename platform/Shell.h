// The shell half of the platform layer: common dialogs (open, save, folder, colour, print,
// page set-up), the desktop shell (opening files and programs, finding a file's program, the
// trash, the tray icon), the clipboard, global memory blocks, and OLE drag and drop.
// Programs are started with their arguments as single argv elements, never through a shell.
#pragma once

#include "platform/Window.h"

#include <string>
#include <vector>

// ---- Global memory -----------------------------------------------------------------------------
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
SIZE_T GlobalSize(HGLOBAL memory);
// Null on success, the block itself on failure (as on Windows). Drop handles (CF_HDROP) are
// freed too.
HGLOBAL GlobalFree(HGLOBAL memory);

// ---- COM basics --------------------------------------------------------------------------------
using HRESULT = LONG;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002);
constexpr HRESULT E_POINTER = HRESULT(0x80004003);
constexpr HRESULT E_FAIL = HRESULT(0x80004005);
constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000E);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057);
constexpr HRESULT DV_E_FORMATETC = HRESULT(0x80040064);
constexpr HRESULT DV_E_TYMED = HRESULT(0x80040069);
constexpr HRESULT STG_E_UNKNOWN = HRESULT(0x800300FD);
constexpr HRESULT DRAGDROP_E_NOTREGISTERED = HRESULT(0x80040100);
constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = HRESULT(0x80040101);
constexpr HRESULT DRAGDROP_E_INVALIDHWND = HRESULT(0x80040102);
constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

#ifndef STDMETHODCALLTYPE
#define STDMETHODCALLTYPE
#endif

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using IID = GUID;
using REFIID = const IID&;
inline bool operator==(const GUID& a, const GUID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           __builtin_memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
extern const IID IID_IUnknown;
extern const IID IID_IDropTarget;
extern const IID IID_IDropSource;
extern const IID IID_IDataObject;
extern const IID IID_IMalloc;

class IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

class IMalloc : public IUnknown {
public:
    virtual void* STDMETHODCALLTYPE Alloc(SIZE_T size) = 0;
    virtual void* STDMETHODCALLTYPE Realloc(void* memory, SIZE_T size) = 0;
    virtual void STDMETHODCALLTYPE Free(void* memory) = 0;
    virtual SIZE_T STDMETHODCALLTYPE GetSize(void* memory) = 0;
    virtual int STDMETHODCALLTYPE DidAlloc(void* memory) = 0;
    virtual void STDMETHODCALLTYPE HeapMinimize() = 0;

protected:
    ~IMalloc() = default;
};
using LPMALLOC = IMalloc*;

// Started and stopped per thread on Windows; here they only count, so that every start has
// its stop. OleInitialize and CoInitialize answer S_OK (S_FALSE when the thread had started).
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD flags);
void CoUninitialize();
HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();
void* CoTaskMemAlloc(SIZE_T size);
void CoTaskMemFree(void* memory);
HRESULT SHGetMalloc(IMalloc** malloc);

// ---- Clipboard ---------------------------------------------------------------------------------
using CLIPFORMAT = WORD;
constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT CF_HDROP = 15;
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// The clipboard takes over the block (CF_TEXT: UTF-8 text with its NUL; CF_DIB: a
// BITMAPINFOHEADER followed by the pixels). Only between OpenClipboard and CloseClipboard.
HANDLE SetClipboardData(UINT format, HANDLE data);
// A block that stays the clipboard's (do not free it), valid until the clipboard closes.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

// ---- Common dialogs ----------------------------------------------------------------------------
using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;        // pairs of description and pattern ("*.jpg;*.png"), NUL-separated, double NUL at the end
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;        // 1-based
    LPSTR lpstrFile;           // in: the proposed name; out: the choice
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
using LPOPENFILENAMEA = OPENFILENAMEA*;
constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;
// With OFN_ALLOWMULTISELECT and several files the result is "folder\0name1\0name2\0\0"; one
// file gives its full path. A buffer too small fails with FNERR_BUFFERTOOSMALL and holds the
// size needed in its first two bytes.
BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
// The error of the last common dialog that failed (0 after a cancel).
DWORD CommDlgExtendedError();

struct ITEMIDLIST_;
using ITEMIDLIST = ITEMIDLIST_;
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = LPITEMIDLIST;
using BFFCALLBACK = int (*)(HWND hwnd, UINT msg, LPARAM lParam, LPARAM data);
struct BROWSEINFOA {
    HWND hwndOwner;
    LPCITEMIDLIST pidlRoot;
    LPSTR pszDisplayName;  // MAX_PATH characters: the chosen folder's name
    LPCSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};
using LPBROWSEINFOA = BROWSEINFOA*;
constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
constexpr UINT BIF_EDITBOX = 0x0010;
constexpr UINT BIF_VALIDATE = 0x0020;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;
constexpr UINT BIF_NONEWFOLDERBUTTON = 0x0200;
constexpr UINT BFFM_INITIALIZED = 1;
constexpr UINT BFFM_SELCHANGED = 2;
constexpr UINT BFFM_SETSELECTIONA = WM_USER + 102;
// The callback gets BFFM_INITIALIZED with the browser's window, to which it may send
// BFFM_SETSELECTIONA (TRUE, path) to preselect a folder. The result is freed with
// CoTaskMemFree or the shell allocator.
LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA info);
// Copies the folder of an item list (at most MAX_PATH characters with the NUL).
BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path);

struct CHOOSECOLORA {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;
    COLORREF* lpCustColors;  // 16 entries
    DWORD Flags;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
};
using LPCHOOSECOLORA = CHOOSECOLORA*;
constexpr DWORD CC_RGBINIT = 0x0001;
constexpr DWORD CC_FULLOPEN = 0x0002;
constexpr DWORD CC_ANYCOLOR = 0x0100;
// On OK the colour and the custom colours come back; a cancel leaves both unchanged.
BOOL ChooseColorA(LPCHOOSECOLORA cc);

struct PRINTDLGA {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    HDC hDC;
    DWORD Flags;
    WORD nFromPage;
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;
    HINSTANCE hInstance;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnPrintHook;
    LPOFNHOOKPROC lpfnSetupHook;
    LPCSTR lpPrintTemplateName;
    LPCSTR lpSetupTemplateName;
    HGLOBAL hPrintTemplate;
    HGLOBAL hSetupTemplate;
};
using LPPRINTDLGA = PRINTDLGA*;
constexpr DWORD PD_ALLPAGES = 0x00000000;
constexpr DWORD PD_PAGENUMS = 0x00000002;
constexpr DWORD PD_RETURNDC = 0x00000100;
constexpr DWORD PD_COLLATE = 0x00000010;
// With PD_RETURNDC the printer device context of the chosen printer (PDF output when none).
BOOL PrintDlgA(LPPRINTDLGA pd);

struct PAGESETUPDLGA {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    DWORD Flags;
    POINT ptPaperSize;       // thousandths of inches or hundredths of millimetres
    RECT rtMinMargin;
    RECT rtMargin;
    HINSTANCE hInstance;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnPageSetupHook;
    LPOFNHOOKPROC lpfnPagePaintHook;
    LPCSTR lpPageSetupTemplateName;
    HGLOBAL hPageSetupTemplate;
};
using LPPAGESETUPDLGA = PAGESETUPDLGA*;
constexpr DWORD PSD_INTHOUSANDTHSOFINCHES = 0x00000004;
constexpr DWORD PSD_INHUNDREDTHSOFMILLIMETERS = 0x00000008;
constexpr DWORD PSD_DISABLEMARGINS = 0x00000010;
constexpr DWORD PSD_DISABLEPRINTER = 0x00000020;
constexpr DWORD PSD_MARGINS = 0x00000002;
BOOL PageSetupDlgA(LPPAGESETUPDLGA psd);

// ---- Shell -------------------------------------------------------------------------------------
// ShellExecuteA: "open" (or null) opens a file or folder with the desktop's handler
// (xdg-open), or starts a program given by path with `parameters` as its one argument;
// "explore" opens a folder. Results above 32 mean success; errors are SE_ERR_ values.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show);
constexpr INT_PTR SE_ERR_FNF = 2;
constexpr INT_PTR SE_ERR_PNF = 3;
constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
constexpr INT_PTR SE_ERR_OOM = 8;
constexpr INT_PTR SE_ERR_NOASSOC = 31;

struct SHELLEXECUTEINFOA {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCSTR lpVerb;
    LPCSTR lpFile;
    LPCSTR lpParameters;
    LPCSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    void* lpIDList;
    LPCSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
};
using LPSHELLEXECUTEINFOA = SHELLEXECUTEINFOA*;
constexpr ULONG SEE_MASK_INVOKEIDLIST = 0x0000000C;
constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;
// "properties" shows the file's folder in the file manager (the desktop has no common
// properties sheet); other verbs as ShellExecuteA.
BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA info);

// The program that opens the file (xdg-mime's default application for its type), as a path
// in `result` (MAX_PATH characters). Above 32 on success; SE_ERR_FNF for a missing file,
// SE_ERR_NOASSOC when no program is known.
HINSTANCE FindExecutableA(LPCSTR file, LPCSTR directory, LPSTR result);
// The same for files of an extension (".jpg"), without a file: the type comes from the name
// alone. SE_ERR_NOASSOC when no program is known.
HINSTANCE FindExecutableForExtensionA(LPCSTR extension, LPSTR result);

struct SHFILEOPSTRUCTA {
    HWND hwnd;
    UINT wFunc;
    LPCSTR pFrom;  // NUL-separated paths, double NUL at the end
    LPCSTR pTo;
    WORD fFlags;
    BOOL fAnyOperationsAborted;
    LPVOID hNameMappings;
    LPCSTR lpszProgressTitle;
};
using LPSHFILEOPSTRUCTA = SHFILEOPSTRUCTA*;
constexpr UINT FO_MOVE = 1;
constexpr UINT FO_COPY = 2;
constexpr UINT FO_DELETE = 3;
constexpr UINT FO_RENAME = 4;
constexpr WORD FOF_SILENT = 0x0004;
constexpr WORD FOF_NOCONFIRMATION = 0x0010;
constexpr WORD FOF_ALLOWUNDO = 0x0040;
constexpr WORD FOF_NOERRORUI = 0x0400;
// FO_DELETE: with FOF_ALLOWUNDO each path moves into the freedesktop trash
// ($XDG_DATA_HOME/Trash: files/ and info/<name>.trashinfo); without it the files are deleted.
// 0 on success; otherwise an error code, and the paths not yet handled stay.
int SHFileOperationA(LPSHFILEOPSTRUCTA op);

struct NOTIFYICONDATAA {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    CHAR szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    CHAR szInfo[256];
    UINT uTimeoutOrVersion;
    CHAR szInfoTitle[64];
    DWORD dwInfoFlags;
};
using PNOTIFYICONDATAA = NOTIFYICONDATAA*;
constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;
constexpr UINT NIF_MESSAGE = 0x01;
constexpr UINT NIF_ICON = 0x02;
constexpr UINT NIF_TIP = 0x04;
// The icon (its own copy: the caller may destroy its handle) shows in the desktop's tray;
// mouse events on it reach the window as the callback message (wParam the id, lParam the
// mouse message: WM_LBUTTONUP, WM_RBUTTONUP, WM_LBUTTONDBLCLK).
BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data);

// ---- OLE drag and drop -------------------------------------------------------------------------
struct POINTL {
    LONG x;
    LONG y;
};
struct DVTARGETDEVICE;
struct IEnumFORMATETC;
struct IAdviseSink;
struct IEnumSTATDATA;
struct FORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};
using LPFORMATETC = FORMATETC*;
struct STGMEDIUM {
    DWORD tymed;
    union {
        HBITMAP hBitmap;
        HGLOBAL hGlobal;
        void* pstm;
    };
    IUnknown* pUnkForRelease;
};
using LPSTGMEDIUM = STGMEDIUM*;
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD TYMED_NULL = 0;
constexpr DWORD TYMED_HGLOBAL = 1;
constexpr DWORD DATADIR_GET = 1;
// Frees the medium's block (unless an owner releases it) and clears the medium.
void ReleaseStgMedium(LPSTGMEDIUM medium);

class IDataObject : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) = 0;
    virtual HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) = 0;
    virtual HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** advise) = 0;

protected:
    ~IDataObject() = default;
};
using LPDATAOBJECT = IDataObject*;

class IDropSource : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
    virtual HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) = 0;

protected:
    ~IDropSource() = default;
};
using LPDROPSOURCE = IDropSource*;

class IDropTarget : public IUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) = 0;
    virtual HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL pt, DWORD* effect) = 0;
    virtual HRESULT STDMETHODCALLTYPE DragLeave() = 0;
    virtual HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) = 0;

protected:
    ~IDropTarget() = default;
};
using LPDROPTARGET = IDropTarget*;

constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;
constexpr DWORD DROPEFFECT_LINK = 4;
// Key states in the drag calls (the MK_ values of the mouse messages, and Alt).
constexpr DWORD MK_ALT = 0x20;

// The window takes drags: files from other programs (CF_HDROP, read with DragQueryFileA) and
// CF_TEXT blocks dragged inside this program. A CF_TEXT block offered by another program is
// not handed over (it could name memory of ours). The window holds a reference to the target.
HRESULT RegisterDragDrop(HWND hwnd, LPDROPTARGET target);
HRESULT RevokeDragDrop(HWND hwnd);
// Runs a drag of the data object's CF_TEXT block (and nothing else) inside the program; the
// source decides when it ends (QueryContinueDrag). DRAGDROP_S_DROP or DRAGDROP_S_CANCEL.
HRESULT DoDragDrop(LPDATAOBJECT data, LPDROPSOURCE source, DWORD okEffects, LPDWORD effect);
HRESULT CoLockObjectExternal(LPUNKNOWN object, BOOL lock, BOOL lastUnlockReleases);

namespace platform {

// What a common dialog asks; tests answer it instead of a person (SetCommonDialogAnswer).
struct CommonDialogRequest {
    enum class Kind { Open, Save, Folder, Color, Print, PageSetup };
    Kind kind = Kind::Open;
    std::string title;
    std::string folder;       // initial folder (open, save, folder browser)
    std::string name;         // proposed name (save)
    std::vector<std::pair<std::string, std::string>> filters;  // description, patterns
    int filterIndex = 0;      // 1-based, 0 for none
    bool multiSelect = false;
    COLORREF color = 0;       // the colour to start from
};
struct CommonDialogResult {
    std::vector<std::string> paths;  // full paths (open, save, folder)
    int filterIndex = 0;             // 1-based filter chosen, 0 to keep
    COLORREF color = 0;
    std::string printer;             // print and page set-up: the printer chosen (empty: PDF output)
    LONG paperWidth = 0;             // page set-up: the paper in hundredths of a millimetre (0: A4)
    LONG paperHeight = 0;
};
// Returns false for a cancelled dialog. Null restores the real dialogs.
using CommonDialogAnswer = bool (*)(const CommonDialogRequest& request, CommonDialogResult* result);
void SetCommonDialogAnswer(CommonDialogAnswer answer);
// The language of the common dialogs' own texts: the program's language key ("de", "en").
// Applied when a dialog opens, where the system has the translation.
void SetStandardDialogLanguage(const std::string& key);

// Drag and drop inside tests: the drop a drag would end in at a screen point (the layer's
// windows registered with RegisterDragDrop), run without a window system.
HRESULT SimulateFileDrop(HWND hwnd, const std::vector<std::string>& paths, POINT screenPoint, DWORD keyState);

}  // namespace platform
