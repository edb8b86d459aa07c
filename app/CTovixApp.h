// The one application object: it owns the preferences, the services object, the catalogue,
// the tray icon, the printer, the splash screen and the information window, keeps the shared
// values of the views, pumps the message bus from the main window's 50 ms timer and answers the
// bus codes that open dialogs. Views and dialogs reach it through CAppHost (and CImportHost),
// whose operations it implements.
//
// It creates the views of CViewFactory's table (those whose class exists), shows the views of
// the view mode (CAppLayout's table) and tiles the client area with them (CAppLayout). Bus codes
// of dialogs that are not part of the program yet are not answered (false), so that another
// listener may take them.
//
// Start-up (TovixEntry): construction (preferences, theme, language), CreateMainWindow,
// CreateFrame (the splash first, on the screen at once), Start (services, catalogue),
// Initialize (the views), splash off, Show, Run; then the destructor. The splash comes before
// the services and the catalogue because it is all a person sees until the window is shown.
// A database folder that cannot be used is reported with its path and the reason, and the
// user may choose another; without a usable folder Start() leaves the object without a
// catalogue and IsStarted() is false, so the entry ends the program before its window is shown.
#pragma once

#include "core/ProgramVersion.h"
#include "app/CAppLayout.h"
#include "ui/host/CAppHost.h"
#include "imaging/ImageAdjustments.h"
#include "ui/CApplicationBase.h"

#include <cstdint>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

class CAppPrefs;
class CAppServices;
class CAppTrayIcon;
class CBoundedCounter;
class CBroadcastTable;
class CKeyWordsViewDataAdapter;
class CFloatRange;
class CLibraryDataAdapter;
class CImportDialogFactory;
class CMainCatalog;
class CUrlDatabase;
class CPrinter;
class CStringObject;
class UControl;
class UDialogInfo;
class UMenuBar;
class USidePanelView;
class USwitchableMainCatalogView;

// Reads the start of the web resource base + path: at most `size` bytes into the buffer (which
// holds size + 1) and a zero byte after them, with their count. False when no byte came.
bool FetchUrlText(const char* base, const char* path, char* buffer, int32_t size, int32_t* count);

class CTovixApp : public CApplicationBase, public CAppHost
{
public:
    static constexpr const char* kVersion = kProgramVersion;
    static constexpr const char* kWindowClass = "TOVIX";
    static constexpr const char* kInstanceMutex = "TovixApplication";
    static constexpr UINT_PTR kBusTimer = 1405;
    static constexpr UINT kBusPeriodMs = 50;
    static constexpr int32_t kMinTrackWidth = 800;
    static constexpr int32_t kMinTrackHeight = 600;
    static constexpr int32_t kTrayShow = 1401;
    static constexpr int32_t kTrayHide = 1402;
    static constexpr int32_t kTrayCancel = 1403;
    static constexpr int32_t kSystemInfoSize = 4000;

    explicit CTovixApp(HINSTANCE instance);
    ~CTovixApp() override;
    // Stops every worker of the program's views and adapters (and deletes them), so that none
    // calls this object once its destructor has begun; the program's entry calls it right
    // before deleting the application, the destructor again (then it does nothing).
    void StopWorkers();

    // The services and the catalogue; false when no usable database folder was found (nothing
    // else is set up then). Once started, a second call only answers.
    bool Start();
    // False until Start() has opened the catalogue.
    bool IsStarted() const { return catalogue != nullptr; }
    // A termination request while the start still asks: the open question is closed and the
    // start ends (Start reports false) instead of going on with its answer.
    void AbandonStart();

    // ---- bus ----
    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;

    // ---- main window (TovixEntry's window procedure calls these) ----
    int Run() override;
    // Whether the main window is shown maximised (it was when the program last ended).
    bool StartsMaximised() const;
    LRESULT OnCreate(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnLButtonDown(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnChar(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The menu commands: quit, information, manual, page set-up, and the posts that open the
    // settings, e-mail, e-mail accounts, stored previews, external programs and presets dialogs.
    LRESULT OnCommand(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    LRESULT OnEraseBackground(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnDropFiles(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnDrawItem(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnMeasureItem(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNotify(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnOtherMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnSysCommand(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnQueryEndSession(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnEndSession(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnGetMinMaxInfo(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The three-column layout of the views over the client area; true.
    LRESULT OnSize(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Re-lays the left column only; -1 leaves the virtual folders (first) or the date sort
    // (second) where they are. 0.
    virtual int32_t LayoutLeftColumn(int32_t virtualFolderHeight, int32_t dateSort);
    // Shows and hides the views of a view mode (0..6); lays nothing out.
    virtual void SwitchViewMode(int32_t mode, bool restoring);
    void OnDestroy() override;
    bool Initialize() override;
    void Show(bool flag) override;
    bool IsBusy(bool warn) override;
    CRootObject* StopHttpServerView() override;
    bool EnableMenuCommand(int32_t commandId, bool flag) override;
    bool UpdateMenuStates() override;
    // Frame set-up: printer, menu bar, dropped files, tray icon, splash screen, database folder, window
    // placement.
    virtual bool CreateFrame(HDC screen, int32_t screenWidth, int32_t screenHeight);
    // The bus pump: one posted message per tick of timer 1405, then the timer clients.
    virtual LRESULT OnTimer(HWND hwnd, UINT msg, WPARAM timerId, LPARAM lParam);

    // ---- services for views and dialogs ----
    virtual CAppPrefs* GetAppPrefs();
    // Folder chooser: the chosen folder, or "" when cancelled (one buffer per process).
    const char* BrowseForFolder(const char* title, const char* initialFolder, bool newFolderButton,
                                HWND owner) override;
    CAppServices* GetServices() override;
    bool AddStandardMenuItems(CPopupMenu* menu, int32_t a, int32_t b, int32_t c) override;
    // Takes the text over; null shows nothing.
    void ShowAlert(CStringObject* text) override;
    virtual void ShowAlert(CStringObject* text, HWND owner);
    bool AskQuestion(CStringObject* text) override;
    int32_t AskYesNoCancel(CStringObject* text, HWND owner) override;
    bool ShowBusyAlert(HWND owner) override;
    CStringObject* GetRawPluginVersionText() override;
    CMainCatalog* GetCatalogue() override;
    CUrlDatabase* GetUrlDatabase() override;
    const char* GetUserDataFolder() override;
    int32_t GetViewMode() override;
    ImageAdjustments* GetDefaultAdjustments() override;
    ImageAdjustments* GetDefaultAdjustmentsCopy() override;
    CStringObject* MakeTimestamp(bool withTime) override;
    CFloatRange* GetFloatSetting() override;
    CBroadcastTable* GetBroadcastTable() override;
    CKeyWordsViewDataAdapter* GetKeyWordsViewDataAdapter() override;
    // The external program per file extension, loaded at start.
    CEditProgramList* GetExternalPrograms() override { return externalPrograms.get(); }
    // Replaces "&#xA;" and then "&lt;BR&gt;" by CR LF in the text (capacity bytes with its
    // NUL); false for an empty text.
    bool UnescapeLineBreaks(char* text, size_t capacity) override;
    CBoundedCounter* GetSortSelectorFirst() override;
    CBoundedCounter* GetSortSelectorSecond() override;
    // The information text: version, system and libraries, at most kSystemInfoSize bytes.
    virtual int32_t BuildSystemInfoText(char* buffer, int32_t flag);
    // Shows the information window (created on first use) with the information text.
    virtual void ShowInfo();
    // Opens a file whose type the file-type registry lists with the desktop's program for it;
    // false (nothing opened) for an empty path, a missing file or an unlisted type.
    virtual bool OpenRegisteredFile(const char* path);
    // Runs the keyword conversion when the catalogue still needs it; while another dialog's
    // loop runs it only notes the request, which the bus timer posts again afterwards.
    void OpenKeywordConversion();
    bool IsKeywordConversionWaiting() const { return keywordConversionWaiting; }
    // The desktop's "open" of a path (argv, no shell); above 32 on success. Tests watch it.
    virtual INT_PTR ShellOpen(const char* path);
    // Whether the desktop names a program for the file's type: without one the desktop's
    // "open" starts and ends without showing anything, and reports no failure.
    virtual bool HasProgramFor(const char* path);
    // Opens the file (taken over) with the program the user registered for its extension; an
    // alert names a missing or empty file and a program that did not start. False when the file
    // is missing or no program is registered.
    virtual bool OpenWithProgram(CStringObject* path, HWND owner);
    // Starts the program with the path as its one argument (no shell); above 32 on success.
    virtual INT_PTR ShellRun(const char* program, const char* path);
    // Ensures the non-deletable XMP/IPTC preset "Standard"; the result of the last statement.
    virtual int EnsureStandardXmpIptcPreset();

    // ---- CImportHost / CAppHost ----
    CFileTypeRegistry* GetFileTypeRegistry() override;
    CPrefsStore* GetPrefsStore() override;
    // The catalogue tree rebuilds itself and recounts its title (any thread).
    void RefreshCatalogueView() override;
    CBoundedCounter* GetFolderColumnWidth() override;
    CBoundedCounter* GetContentColumnWidth() override;
    CSecurityAttributes* GetImportSecurityAttributes() override;
    CStringObject* BrowseForFolder(const char* title, const char* startFolder = nullptr) override;
    HINSTANCE GetDialogInstance() override;
    HWND GetDialogParent() override;
    const char* GetDatabasePath() override;

    // ---- state the tests and the entry read ----
    UDialogInfo* GetInfoWindow() const { return infoWindow.get(); }
    CAppTrayIcon* GetTrayIcon() const { return trayIcon.get(); }
    CImportDialogFactory* GetImportDialogFactory() const { return importDialogs.get(); }
    CRootObject* GetStartupWindow() const { return startupWindow; }
    UControl* GetView(int32_t id) const;
    // The views the application hands out by their own type (null until made).
    USwitchableMainCatalogView* GetCatalogueView() const;
    USidePanelView* GetSidePanel() const;
    const CAppLayout& GetLayout() const { return layout; }
    int32_t GetLibraryFilterVisible() const { return libraryFilterVisible; }
    int32_t GetLeftColumnWidth() const;
    int32_t GetMiddleColumnWidth() const;

    // Why a database folder cannot hold the catalogue, or "" when it can: the folder is made
    // when missing (owner-only), must be a writable folder on a disk with room for a new
    // catalogue, and a catalogue file in it must be a SQLite database that passes
    // "PRAGMA quick_check" (what the check found goes to `damage`, when given). The whole
    // file is read for that, so the check is left out when the file still has the stamp
    // (CatalogueStamp) it had when this program last closed it (`closedStamp`): unchanged
    // since it was last checked and used.
    // `checkWhole` runs that check (empty: CCatalogueBackup::QuickCheck on this thread). With
    // `checkOwed` (an earlier check was ended before it was done) the stamp skips nothing.
    static std::string CheckDatabaseFolder(const std::string& folder, std::string* damage = nullptr,
                                           const std::string& closedStamp = {},
                                           const std::function<std::string(const std::string&)>& checkWhole = {},
                                           bool checkOwed = false);
    // Device, inode, size, modification and change times of the catalogue file in the folder;
    // "" when there is none. Kept in the preferences when the catalogue is closed.
    static std::string CatalogueStamp(const std::string& folder);
    // Makes the folder of the user's private stores ("prefs.xml", "category.db", "urls.db"),
    // the data folder, and keeps it owner-only (0700); the stores are created 0600. A store an
    // older version kept in the program folder is copied in when the data folder has none
    // yet, so nothing is lost (the old file stays); `oldPrefs` (may be null) is set when
    // "prefs.xml" came over that way. Returns the folder for the stores: the data folder, or
    // the program folder, as older versions had it, when something is in the data folder's way.
    static std::string PreparePrivateFolder(const std::string& programFolder, const std::string& dataFolder,
                                            bool* oldPrefs);

protected:
    // The views in the order of CViewFactory's table; null where a view does not exist.
    UControl* views[CAppLayout::kViewCount] = {};
    // Queries the images of the chosen scope for the grid and the strip (made before the views).
    std::unique_ptr<CLibraryDataAdapter> libraryAdapter;
    CAppLayout layout;

    // The layout's inputs as the views stand now (client size w x h).
    AppLayoutInput MeasureLayout(int32_t w, int32_t h);
    // Makes all twenty views, in the factory's order.
    void CreateViews();
    // Makes the view of the factory's row `index`, registers it and keeps it in views[].
    UControl* MakeView(int32_t index);
    // Hands the grid, strip and filter to each other and to the library data adapter.
    void LinkViews();
    void DeleteViews();
    bool IsViewShownAndExpanded(int32_t id);
    void SetViewShown(int32_t id, bool shown);
    bool OpenSettings(bool backupReminder);
    // HandleMessage's groups of codes, each true when it took the message.
    bool HandleWindowMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3);
    bool HandleFileMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3);
    bool HandleImageListMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3);
    bool HandleFolderMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3);
    bool HandleToolDialogMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3);
    // The whole-file check of one database file (CCatalogueBackup::QuickCheck), run on the
    // start's worker; `stop` set ends it early.
    virtual std::string CheckFile(const std::string& file, const std::atomic<bool>* stop, bool* stopped);

private:
    bool OpenCatalogue();
    // The whole-file check of the catalogue at start, on a thread of its own while the splash
    // tells how far it is; Escape or a click on the splash ends it, and the start goes on as
    // after a sound check. What it found, as CCatalogueBackup::QuickCheck says it.
    std::string CheckCatalogueWithProgress(const std::string& file);
    // The catalogue copy of the newest dated backup in the folder that passes the check, each
    // copy checked newest first as above, the splash telling which and how far; "" when none
    // passes or the person went on without waiting (Escape or a click, as for the catalogue).
    std::string FindSoundBackupWithProgress(const std::string& folder);
    // CheckFile on a worker while the splash shows `statusText` (given percent and seconds;
    // the percent from the bytes this process has read since, against the file's size).
    std::string CheckFileWithProgress(const std::string& file, bool* stopped,
                                      const std::function<std::string(uint64_t percent, int64_t seconds)>& statusText);
    // Runs `work` on a thread of its own; while it runs longer than a moment the splash shows
    // `status` (given the seconds so far), and with `canGoOn` Escape or a click on the splash
    // sets the stop flag that `work` is given.
    void WaitShowingStatus(const std::function<void(const std::atomic<bool>& stop)>& work,
                           const std::function<std::string(int64_t seconds)>& status, bool canGoOn);
    // Posts the alerts of what the start found that the person must hear of: a damaged
    // lang.xml, a read-only data folder. What an older version's write into photo files left
    // is removed without a word.
    void PostStartNotices();
    // The main window's normal place and size as they were left, inside the screen's work area.
    void PlaceMainWindow();
    // Checkpoints and deletes the catalogue and keeps its stamp in the preferences.
    void CloseCatalogue();
    // Closes and deletes the information window, when there is one.
    void CloseInfoWindow();

    // Members are destroyed from the last declared to the first, after the destructor's body:
    // the preferences go last (everything before may still write them, and deleting them
    // writes "prefs.xml"); the services' file-type registry keeps a pointer to
    // rawPluginVersionText, so the services are declared after it. The catalogue is closed in
    // the destructor's body: it is checkpointed first and its stamp is kept in the preferences.
    std::unique_ptr<CAppPrefs> prefs;
    std::unique_ptr<CBoundedCounter> sortOrderFirst;
    std::unique_ptr<CBoundedCounter> sortOrderSecond;
    std::unique_ptr<CBroadcastTable> broadcastTable;
    std::unique_ptr<CMainCatalog> catalogue;
    std::unique_ptr<CUrlDatabase> urlDatabase;
    std::unique_ptr<CStringObject> rawPluginVersionText;
    std::unique_ptr<CAppServices> services;
    std::unique_ptr<CEditProgramList> externalPrograms;
    std::unique_ptr<CBoundedCounter> leftColumnWidth;
    std::unique_ptr<CBoundedCounter> middleColumnWidth;
    std::unique_ptr<CBoundedCounter> middleColumnRoom;
    std::unique_ptr<CPrinter> printer;
    std::unique_ptr<UMenuBar> menuBar;
    std::unique_ptr<CAppTrayIcon> trayIcon;
    std::unique_ptr<UDialogInfo> infoWindow;
    std::unique_ptr<CFloatRange> sharedFactor;
    // Made by Start(), deleted by StopWorkers() before the views go.
    std::unique_ptr<CKeyWordsViewDataAdapter> keywordAdapter;
    std::unique_ptr<CImportDialogFactory> importDialogs;
    int32_t viewMode = 0;
    int32_t libraryFilterVisible = 0;
    bool keywordConversionWaiting = false;
    // The library filter's counting ahead: asked for once, after the main window has stood on
    // the screen for kKeepCountsAfterMs and the bus holds no message.
    static constexpr ULONGLONG kKeepCountsAfterMs = 3000;
    ULONGLONG mainWindowSeenAt = 0;
    bool keepCountsAsked = false;
    std::string userDataFolder;
    bool dataFolderReadOnly = false;   // the user keeps it so: used, never written
    // The catalogue's check at this start was ended before it was done: it is still owed, kept
    // so in the preferences until a check has passed, and said once the window is there.
    bool catalogueCheckOwed = false;
    bool startAbandoned = false;   // AbandonStart was called
    std::string storeFolder;   // the private data folder: preferences, address history
    ImageAdjustments defaultAdjustments{};
    ImageAdjustments defaultAdjustmentsCopy{};
    int32_t timelineHeight = 76;
    int32_t bottomInfoHeight = 67;
    UINT_PTR busTimer = 0;
    char folderChoice[1024] = {};
};
