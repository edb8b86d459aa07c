// The main window's view of the URL grabber: the list of stored web addresses, the preview
// window, and a scrollable panel with the entry for new addresses, the buttons that switch
// the active flags, the filing choices, the download folder, two switches, the progress bar
// and start and stop. Every piece of work runs as one command of the grab job (CGrabJob) on
// the view's worker thread; the handler turns clicks, list events, menu choices and bus
// messages into commands.
//
// A grab: start sends 170 to the result view with a deferred 168 and a new GrabResultList;
// the result view clears itself and sends 168 back from its worker, which starts command 2;
// the job ends with 166, which re-enables the controls and posts 167 to the result view.
#pragma once

#include "core/CThreadBase.h"
#include "grabber/CGrabJob.h"
#include "ui/USwitchableView.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CBoundedCounter;
class CCategoryDatabase;
class CMainCatalog;
class CPrefsStore;
class CUrlDatabase;
class GrabResultList;
class UButton;
class UCheckBox;
class UChoiceBox;
class UListView;
class UProgressBar;
class UScrollBar;
class UTextView;
class ULabel;
class UUrlGrabberPanel;
class UUrlGrabberPreviewView;
struct UrlRecord;

class USwitchableUrlGrabberView : public USwitchableView, public CThreadBase
{
public:
    static constexpr int32_t kViewId = 30070;
    static constexpr int32_t kTitleText = 560;
    static constexpr int32_t kListId = 13183;
    static constexpr int32_t kStartId = 13279;
    static constexpr int32_t kStopId = 13280;
    static constexpr int32_t kAddId = 13281;
    static constexpr int32_t kAllActiveId = 13282;
    static constexpr int32_t kAllInactiveId = 13283;
    static constexpr int32_t kInvertId = 13284;
    static constexpr int32_t kChooseFolderId = 13285;
    static constexpr int32_t kPatternId = 13286;
    static constexpr int32_t kMatchFolderId = 13287;
    static constexpr int32_t kOtherFolderId = 13288;
    static constexpr int32_t kSeparateFolderId = 13289;
    static constexpr int32_t kAutoAddId = 13290;
    static constexpr int32_t kAddressFieldId = 13291;
    static constexpr int32_t kFolderFieldId = 13292;
    static constexpr int32_t kProgressId = 13293;
    static constexpr int32_t kOpenFolderId = 13294;
    static constexpr int32_t kPreviewId = 13295;
    static constexpr int32_t kPanelWidth = 354;
    static constexpr int32_t kPanelHeight = 600;

    USwitchableUrlGrabberView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width,
                              int32_t height, DWORD exStyle, bool createNow,
                              CCategoryDatabase* categoryDatabase = nullptr);
    ~USwitchableUrlGrabberView() override;

    // The download folder, for the view and the settings dialog alike: the one the user chose
    // ("urlgrabberpath"), else "urlgrab" below the user's data folder (an installed program's
    // own folder is not writable). The old value "database" names the folder beside the
    // catalogue, which is then stored. The folder is created when missing; empty when it
    // cannot be.
    static std::string ChosenFolder(CApplicationBase* application);

    bool HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object) override;
    void OnTick() override;
    void Show() override;
    void Hide() override;
    void SetSize(int32_t width, int32_t height) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;
    DWORD Run() override;

    void AddUrl(CStringObject* address);
    void DeleteUrl(int64_t id);
    void StoreActiveFlag(const UrlRecord& record);
    void LoadVirtualFolderChoices();
    // The pattern box: "none" and every trained category by name (not touched when the
    // category store holds no category at all).
    void LoadCategoryChoices();
    // The chosen id of a category or folder box; -1 for none or an empty box.
    static int64_t SelectedId(UChoiceBox* box);
    // Adds a trailing "/" and creates the folder when missing; true when it exists then.
    static bool EnsureFolder(std::string& folder);
    void EnableControls(bool enabled);
    // Opens an http or https address in the desktop's browser, the address as one argument;
    // false for any other address or when no browser could be started.
    static bool OpenInBrowser(const char* address);
    // The context menu's address text: cut to 60 characters with "..." after a longer one.
    static std::string MenuAddressText(const char* address);
    void FreeResultList();

    // For the owner and the tests.
    const std::string& GetGrabberFolder() const { return grabberFolder; }
    UListView* GetUrlList() const { return urlList; }
    UUrlGrabberPreviewView* GetPreview() const { return preview; }
    GrabResultList* GetResultList() const { return resultList; }
    CBoundedCounter* GetCancelFlag() const { return cancel.get(); }
    int32_t GetUrlCount() const { return urlCount.load(); }
    bool IsBusy() const { return busy.load(); }
    // Grabs ended since the view was made: what a caller waits for after a start, since a
    // grab that fails at once is over before anyone could see it busy.
    int32_t GetEndedGrabs() const { return endedGrabs.load(); }
    // The line under the buttons: what the last grab kept, or empty while one runs.
    std::string GetEndLineText() const;
    UControl* GetControl(int32_t id) const;
    CGrabJob& GetJob() { return *job; }

private:
    void CreateControls();
    void CreateUrlList();
    void StartCommand(int32_t code);
    void StartGrab();
    void ChooseFolder();
    void TakeFolderField();
    void ShowContextMenu(UrlRecord* record);
    void SetBusy(int32_t value);
    // The line under the buttons after a grab: pictures kept, pages cut short.
    void ShowEndLine();
    void ReceiveList(CPtrList* rows, int32_t count);
    template <typename Control>
    Control* Register(Control* control);

    CPrefsStore* prefs = nullptr;
    CMainCatalog* catalogue = nullptr;
    CUrlDatabase* urlDatabase = nullptr;
    CCategoryDatabase* categories = nullptr;
    std::unique_ptr<CBoundedCounter> cancel;
    std::unique_ptr<CGrabJob> job;
    std::atomic<int32_t> jobCode{0};
    std::atomic<int32_t> urlCount{0};
    std::atomic<bool> busy{false};
    std::string grabberFolder;
    GrabResultList* resultList = nullptr;

    UUrlGrabberPanel* panel = nullptr;
    UScrollBar* verticalBar = nullptr;
    UScrollBar* horizontalBar = nullptr;
    UListView* urlList = nullptr;
    // The list's columns whose width the person left in the settings: only the others widen
    // to hold their addresses and counts.
    bool columnWidthKept[6] = {};
    UUrlGrabberPreviewView* preview = nullptr;
    UTextView* addressField = nullptr;
    UTextView* folderField = nullptr;
    UChoiceBox* patternBox = nullptr;
    UChoiceBox* matchFolderBox = nullptr;
    UChoiceBox* otherFolderBox = nullptr;
    UCheckBox* separateFolderBox = nullptr;
    UCheckBox* autoAddBox = nullptr;
    UProgressBar* progress = nullptr;
    UButton* stopButton = nullptr;
    ULabel* endLine = nullptr;
    std::atomic<bool> grabRan{false};   // the command that ended was a grab
    std::atomic<int32_t> endedGrabs{0};
    std::vector<UControl*> controls;   // every control on the panel, enabled and disabled together
};
