/*
 * Runs the URL grabber's screen: the address list on top, the preview beneath it and a scrolling
 * panel of settings and buttons below. Longer work goes to one worker thread: StartCommand waits
 * for the previous run, stores the command code and starts Run, which passes it to the grab job;
 * the end message returns to HandleMessage, which enables the controls again. Single edits are
 * written at once and followed by a reload of the list. A grab first offers a new result list on
 * the bus and starts on the reply, or directly when nobody accepts the offer.
 */
#include "grabber/USwitchableUrlGrabberView.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/CSqliteDatabase.h"
#include "catalogue/VirtualFolderEntry.h"
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/AsciiText.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CDirectoryOps.h"
#include "core/CNameCounterTable.h"
#include "core/CObjectList.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "grabber/CUrlDatabase.h"
#include "grabber/CUrlListAdapter.h"
#include "grabber/GrabResultList.h"
#include "grabber/UUrlGrabberPanel.h"
#include "grabber/UUrlGrabberPreviewView.h"
#include "patterns/CCategoryDatabase.h"
#include "patterns/CCategorySample.h"
#include "platform/KernelSync.h"
#include "ui/CDeferredMessage.h"
#include "ui/CGdiFont.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/CPopupMenu.h"
#include "ui/CSkinBitmap.h"
#include "ui/RenameRequest.h"
#include "ui/UButton.h"
#include "ui/UCheckBox.h"
#include "ui/UChoiceBox.h"
#include "ui/UControlHelpers.h"
#include "ui/UImageButton.h"
#include "ui/ULabel.h"
#include "ui/UListView.h"
#include "ui/UProgressBar.h"
#include "ui/UScrollBar.h"
#include "ui/UTextView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <type_traits>

namespace {

constexpr int32_t kFirstBarSkin = 9040;
constexpr COLORREF kPanelColour = 0x383838;
constexpr int32_t kListColumns = 6;
// Language text ids of the column titles, in the order in which CUrlListAdapter::GetCellText
// numbers its columns.
constexpr int32_t kColumnTexts[kListColumns] = {562, 563, 579, 582, 583, 588};
constexpr int32_t kWidestColumn = 600;   // an address of a usual length is read whole

// Context menu commands.
constexpr int32_t kMenuDelete = 1400;
constexpr int32_t kMenuDeleteAutoAdded = 1401;
constexpr int32_t kMenuDeleteByCrc = 1402;
constexpr int32_t kMenuKeep = 1403;
constexpr int32_t kMenuSeparator = 1404;
constexpr int32_t kMenuCancel = 1405;
constexpr int32_t kMenuRename = 1406;
constexpr int32_t kMenuBrowser = 1407;

// Puts the value in place of the first two-character placeholder: "x %s y" with "abc" gives "x abc
// y". The value is inserted and not used as a format, so a percent sign inside an address does no
// harm. A text without a placeholder comes back unchanged.
std::string Format(int32_t textId, const std::string& value)
{
    std::string text = ui::LanguageText(textId);
    const size_t at = text.find('%');
    if (at != std::string::npos && at + 1 < text.size())
        text.replace(at, 2, value);
    return text;
}

// Column 0 gives "urllistview.a" and column 5 "urllistview.f". The keys are saved settings, so a
// changed column order would give the stored widths to other columns.
std::string ColumnKey(int32_t column)
{
    return std::string("urllistview.") + char('a' + column);
}

}  // namespace

// The order matters: the cancel counter and the folder must exist before CreateControls, which
// passes the one to the job and shows the other in its field. The first command comes after the
// controls because it fills the pattern box and the list.
USwitchableUrlGrabberView::USwitchableUrlGrabberView(CApplicationBase* application, int32_t id, int32_t x,
                                                     int32_t y, int32_t width, int32_t height, DWORD exStyle,
                                                     bool createNow, CCategoryDatabase* categoryDatabase)
    : USwitchableView(application, id, x, y, width, height, exStyle, createNow), categories(categoryDatabase)
{
    if (!hwnd)
        Create();
    CAppHost* host = CAppHost::From(application);
    prefs = host ? host->GetPrefsStore() : nullptr;
    catalogue = host ? host->GetCatalogue() : nullptr;
    urlDatabase = host ? host->GetUrlDatabase() : nullptr;
    cancel = std::make_unique<CBoundedCounter>(0);

    grabberFolder = ChosenFolder(application);

    if (g_controler)
        g_controler->AddListener(this);
    CreateControls();
    // The controls stay off until the end message of the first load switches them on.
    EnableControls(false);
    StartCommand(LoadChoicesAndList);
    SetAffinity(2);
}

// Common set-up for the panel's controls. Each one reports to this view, becomes a child of the
// panel's client window and joins the list that EnableControls and GetControl walk through. A
// control created without this call would stay usable while a command runs.
template <typename Control>
Control* USwitchableUrlGrabberView::Register(Control* control)
{
    // Text fields keep their own window procedure (return, tab and escape).
    if constexpr (!std::is_same_v<Control, UTextView>)
        control->Subclass(control);
    control->SetListener(this);
    control->SetBackgroundColor(kPanelColour);
    control->Show();
    panel->GetClientWindow()->AdoptChild(control);
    if (g_controler)
        g_controler->AddListener(control);
    controls.push_back(control);
    return control;
}

// Builds the panel first, because the other settings controls are created inside its client
// window. Positions are relative to that window, so scrolling does not change them. The sizes
// given to the list, the preview and the bars are only starting values; SetSize lays them out.
void USwitchableUrlGrabberView::CreateControls()
{
    const int32_t width = GetWidth(), height = GetHeight();
    panel = new UUrlGrabberPanel(this, id + 1, 0, 0, kPanelWidth, kPanelHeight, 0, true);
    panel->Subclass(panel);
    panel->SetClientSize(kPanelWidth, kPanelHeight);
    panel->SetListener(this);
    panel->Show();
    AdoptChild(panel);
    verticalBar = UScrollBar::CreateForOwner(this, id + 3, width - 6, 0, 6, height, UScrollBar::kVertical, kFirstBarSkin);
    AdoptChild(verticalBar);
    verticalBar->SetWheelStep(30);
    horizontalBar =
        UScrollBar::CreateForOwner(this, id + 4, 0, height - 6, width, 6, UScrollBar::kHorizontal, kFirstBarSkin);
    AdoptChild(horizontalBar);
    horizontalBar->SetWheelStep(30);
    panel->SetScrollBars(verticalBar, horizontalBar);

    HWND inner = panel->GetClientHandle();
    HINSTANCE instance = GetInstance();
    // Labels carry the id -1, so GetControl cannot be used to pick out a certain one.
    auto label = [&](int32_t x, int32_t y, int32_t w, int32_t h, int32_t text, int32_t size) {
        ULabel* l = Register(new ULabel(instance, inner, -1, x, y, w, h, ui::LanguageText(text)));
        l->SetFont(new CGdiFont(size, "Tahoma", false));
        return l;
    };
    auto button = [&](int32_t buttonId, int32_t x, int32_t y, int32_t w, int32_t h, CStringObject* text) {
        UButton* b = Register(new UButton(instance, inner, buttonId, x, y, w, h, 0));
        b->SetText(text);
        return b;
    };
    label(15, 17, 222, 18, 610, 15);
    addressField = Register(new UTextView(instance, inner, kAddressFieldId, 16, 37, 221, 18, 0, true, 0));
    button(kAddId, 248, 29, 82, 28, new CStringObject(ui::LanguageText(567)));
    label(15, 78, 222, 18, 611, 15);
    button(kAllActiveId, 16, 100, 97, 28, new CStringObject(ui::LanguageText(564)));
    button(kAllInactiveId, 126, 100, 97, 28, new CStringObject(ui::LanguageText(565)));
    button(kInvertId, 236, 100, 97, 28, new CStringObject(ui::LanguageText(566)));
    label(15, 156, 222, 18, 265, 15);
    label(15, 180, 258, 15, 603, 13);
    patternBox = Register(new UChoiceBox(instance, inner, kPatternId, 15, 198, 258, 21, 0));
    label(15, 234, 258, 15, 599, 13);
    matchFolderBox = Register(new UChoiceBox(instance, inner, kMatchFolderId, 15, 251, 258, 21, 0));
    label(15, 288, 258, 15, 600, 13);
    otherFolderBox = Register(new UChoiceBox(instance, inner, kOtherFolderId, 15, 305, 258, 21, 0));
    label(15, 348, 230, 16, 612, 15);
    folderField = Register(new UTextView(instance, inner, kFolderFieldId, 16, 368, 221, 18, 0, true, 0));
    folderField->SetText(grabberFolder);
    button(kOpenFolderId, 250, 362, 22, 28, new CStringObject("^"));
    button(kChooseFolderId, 274, 362, 56, 28, new CStringObject("..."));
    // Without a settings store the separate folder is on and adding found addresses is off, the
    // same as the defaults for missing keys. Only the lowest bit of the stored number counts.
    const bool separate = !prefs || (prefs->GetInt("dlgurlgrab.separatefolder", 1) & 1) != 0;
    const bool autoAdd = prefs && (prefs->GetInt("dlgurlgrab.autoaddurls", 0) & 1) != 0;
    separateFolderBox = Register(new UCheckBox(instance, inner, kSeparateFolderId, 17, 415, 11, 11, separate));
    label(44, 414, 293, 15, 575, 13);
    autoAddBox = Register(new UCheckBox(instance, inner, kAutoAddId, 17, 439, 11, 11, autoAdd));
    label(44, 437, 293, 15, 589, 13);
    label(15, 472, 258, 18, 595, 15);
    progress = Register(new UProgressBar(instance, inner, kProgressId, 15, 492, 315, 6, 0));
    progress->SetCaption("");
    progress->Enable(false);
    button(kStartId, 148, 512, 82, 28, new CStringObject(ui::LanguageText(568)));
    stopButton = button(kStopId, 248, 512, 82, 28, new CStringObject(ui::LanguageText(569)));
    endLine = Register(new ULabel(instance, inner, -1, 15, 548, 320, 45, ""));
    endLine->SetFont(new CGdiFont(13, "Tahoma", false));
    endLine->SetWordWrap(true);
    // The job keeps working with the progress bar's counter and the cancel counter, so it is made
    // after both. The receiver calls back into this view with the loaded rows.
    job = std::make_unique<CGrabJob>(urlDatabase, cancel.get(), progress->GetCounter());
    job->SetListReceiver([this](CPtrList* rows, int32_t count) { ReceiveList(rows, count); });
    {
        CAppHost* host = CAppHost::From(application);
        job->SetFilingServices({catalogue, categories, host ? host->GetFileTypeRegistry() : nullptr});
    }

    CreateUrlList();
    preview = new UUrlGrabberPreviewView(GetInstance(), hwnd, kPreviewId, 0, 437, 300, 200, 0, true);
    preview->Subclass(preview);
    preview->SetBackgroundColor(kPanelColour);
    preview->SetApplication(application);
    preview->SetListener(this);
    preview->SetInitialSize(-1, 200);
    // The preview starts shrunk unless a stored 0 says that it was left open.
    if (!prefs || prefs->GetInt("dlgurlgrab.previewviewshrinked", 1) != 0)
        preview->Shrink();
    preview->Show();
    AdoptChild(preview);
    if (g_controler)
        g_controler->AddListener(preview);
}

// Creates the address list with its titles and column widths. A width found in the settings is
// kept as it is; any other column starts at 80 and may grow to its title now and to its contents
// in ReceiveList.
void USwitchableUrlGrabberView::CreateUrlList()
{
    urlList = new UListView(GetInstance(), hwnd, kListId, 1, 26, 1206, 500, nullptr, UListView::kStyleCheckBoxes);
    urlList->Subclass(urlList);
    urlList->SetColumnCount(kListColumns);
    urlList->SetRowHeight(20);
    urlList->SetMaxColumnWidth(kWidestColumn);
    // The loop below writes one flag per column, so the array in the class must grow together with
    // kListColumns.
    static_assert(std::size(decltype(columnWidthKept){}) == kListColumns);
    for (int32_t i = 0; i < kListColumns; ++i) {
        // -1 stands for a missing key. A stored 450 is limited to 300 and a stored 4 is raised to
        // 10, while a missing width gives 80.
        const int32_t stored = prefs ? prefs->GetInt(ColumnKey(i).c_str(), -1) : -1;
        columnWidthKept[i] = stored >= 0;
        urlList->SetColumnWidth(i, columnWidthKept[i] ? std::clamp(stored, 10, 300) : 80);
        urlList->SetColumnAlignment(i, i == 0 ? 0 : 2);
        urlList->AddColumnTitle(i, new CStringObject(ui::LanguageText(kColumnTexts[i])));
        if (!columnWidthKept[i])
            urlList->WidenColumnToHoldAll(i);
    }
    urlList->SetListener(this);
    urlList->Show();
    AdoptChild(urlList);
}

// The worker uses the controls, the job and the result list, so it has to end before any of them
// goes. The settings are read from the controls and must therefore be saved before the children
// are deleted.
USwitchableUrlGrabberView::~USwitchableUrlGrabberView()
{
    // Asks a running grab to stop, so that the wait in the next call can end soon.
    cancel->Set(1);
    Kill(INFINITE);
    if (g_controler) {
        g_controler->RemoveTimerClient(this);
        g_controler->RemoveListener(this);
    }
    if (prefs) {
        prefs->SetInt("dlgurlgrab.separatefolder", separateFolderBox->IsChecked() ? 1 : 0, 1);
        prefs->SetInt("dlgurlgrab.autoaddurls", autoAddBox->IsChecked() ? 1 : 0, 0);
        prefs->SetInt("dlgurlgrab.previewviewshrinked", preview->IsShrunk() ? 1 : 0, 1);
        for (int32_t i = 0; i < kListColumns; ++i)
            prefs->SetInt(ColumnKey(i).c_str(), urlList->GetColumnWidth(i), 80);
    }
    DeleteOwnedChildren();   // the controls report to this view: they go before its result list
    FreeResultList();
}

// Returns the first control with this id, or null. It knows the controls that went through
// Register, so the list, the preview and the scroll bars are not found here.
UControl* USwitchableUrlGrabberView::GetControl(int32_t controlId) const
{
    for (UControl* control : controls)
        if (control->GetId() == controlId)
            return control;
    return nullptr;
}

// Finds the folder for grabbed files: the stored path, or "urlgrab" in the user's data folder when
// none is stored. The result ends with a slash and its folder exists; an empty string means that
// it could not be made.
std::string USwitchableUrlGrabberView::ChosenFolder(CApplicationBase* application)
{
    CAppHost* host = CAppHost::From(application);
    CPrefsStore* store = host ? host->GetPrefsStore() : nullptr;
    std::string folder = CAppHost::InUserDataFolder(application, "urlgrab");
    if (store) {
        folder = store->GetString("urlgrabberpath", folder.c_str());
        // The stored word "database" is a marker and not a path. It is replaced by the folder
        // under the program and written back, so the next start reads a real path.
        if (ascii::EqualsNoCase(folder.c_str(), "database") && application) {
            folder = std::string(application->GetProgramFolder()) + "database/urlgrab";
            store->SetString("urlgrabberpath", folder.c_str(), "");
        }
    }
    return EnsureFolder(folder) ? folder : std::string();
}

// Adds the closing slash to the caller's string and creates the folder. The string is changed even
// when the creation fails, so callers that want to keep an old path pass a copy.
bool USwitchableUrlGrabberView::EnsureFolder(std::string& folder)
{
    if (folder.empty())
        return false;
    if (folder.back() != '/')
        folder += '/';
    return CDirectoryOps::CreateOwnPath(folder);
}

// Switches the registered controls and the list together. Callers switch them off before
// StartCommand, and the end message switches them on again, which keeps a second command from
// being started by hand in between.
void USwitchableUrlGrabberView::EnableControls(bool enabled)
{
    for (UControl* control : controls) {
        if (!enabled)
            control->SetGreyed(true);
        control->Enable(enabled);
        if (enabled)
            control->SetGreyed(false);
    }
    // These exceptions come after the loop because it has just set all registered controls alike.
    // The progress bar never takes input, while the preview and the open-folder button stay usable
    // during a grab.
    progress->Enable(false);
    urlList->Enable(enabled);
    preview->Enable(true);
    if (UControl* open = GetControl(kOpenFolderId)) {
        open->Enable(true);
        open->SetGreyed(false);
    }
}

// Records whether a command runs and tells the rest of the program through a named counter. It
// looks at jobCode, which Run empties, so the call with 1 must come before the thread starts.
void USwitchableUrlGrabberView::SetBusy(int32_t value)
{
    busy = value != 0;
    // The list load at start-up does not hold the program's shut-down or menus: the view's
    // destructor waits for it anyway.
    if (value != 0 && jobCode.load() == LoadChoicesAndList)
        return;
    if (application) {
        if (CNameCounterTable* table = application->GetNameCounterTable())
            table->SetNamedValue(new CStringObject("USwitchableUrlGrabberView"), value);
        application->UpdateMenuStates();   // the settings wait while the grabber works
    }
}

// The code is stored before SetBusy, which looks at it, and before Start, because Run fetches it
// as its first step. Callers have already switched the controls off.
void USwitchableUrlGrabberView::StartCommand(int32_t code)
{
    Wait();   // one command at a time: the previous thread has ended or is about to
    jobCode = code;
    SetBusy(1);
    Start();
}

// The worker thread's body. It collects what the command needs from the controls and lets the job
// do the work; the end message then leads to the clean-up in HandleMessage.
DWORD USwitchableUrlGrabberView::Run()
{
    // Fetching and clearing in one step means that a code is used for one run only.
    const int32_t code = jobCode.exchange(0);
    if (code == LoadChoicesAndList)
        LoadCategoryChoices();
    if (code == Grab) {
        // The job gets its own copy of the settings. The controls are switched off at this point,
        // so the values read here belong together.
        CGrabJob::Settings& settings = job->GetSettings();
        settings.folder = grabberFolder;
        settings.separateFolder = separateFolderBox->IsChecked();
        settings.addFoundAddresses = autoAddBox->IsChecked();
        settings.category = SelectedId(patternBox);
        settings.matchFolder = SelectedId(matchFolderBox);
        settings.otherFolder = SelectedId(otherFolderBox);
        if (g_controler)
            g_controler->AddTimerClient(this);
    }
    // Set before the job runs, because the end message can be handled as soon as it is posted,
    // while this method is still repainting the list.
    grabRan = code == Grab;
    job->RunJob(code, resultList);   // posts 166 at the end
    // These commands can change rows that are already on screen.
    if (code == Grab || code == ActivateAll || code == DeactivateAll || code == InvertAll) {
        urlList->Invalidate(false);
        urlList->Update();
    }
    return 0;
}

// Called by the job with freshly loaded rows. The columns are widened with the new adapter before
// it is put into the list, so the first repaint already has the final widths. The row count also
// goes into the title.
void USwitchableUrlGrabberView::ReceiveList(CPtrList* rows, int32_t count)
{
    auto* adapter = new CUrlListAdapter();
    adapter->SetRows(rows);
    // Every address and count whole, as far as the widest column reaches, unless the person
    // chose the column's width.
    for (int32_t i = 0; i < kListColumns; ++i)
        if (!columnWidthKept[i])
            urlList->WidenColumnToHoldAll(i, adapter);
    urlList->SetAdapter(adapter, true);
    urlCount = count;
    urlList->Invalidate(false);
    urlList->Update();
    char title[256];
    std::snprintf(title, sizeof title, "%s (%d)", ui::LanguageText(kTitleText), count);
    SetTitle(title, true);
}

// Takes over a path typed by hand. It works on a copy, so a path that cannot be created leaves
// both grabberFolder and the stored setting alone. On success the field shows the path with its
// closing slash.
void USwitchableUrlGrabberView::TakeFolderField()
{
    std::string folder = folderField->GetText() ? folderField->GetText() : "";
    if (!EnsureFolder(folder))
        return;   // the previous folder stays in use
    grabberFolder = folder;
    folderField->SetText(grabberFolder);
    if (prefs)
        prefs->SetString("urlgrabberpath", grabberFolder.c_str(), "");
}

// Clearing the pointer allows a second call, and lets kGrabReady compare against the list in use.
void USwitchableUrlGrabberView::FreeResultList()
{
    delete resultList;
    resultList = nullptr;
}

std::string USwitchableUrlGrabberView::GetEndLineText() const
{
    const char* text = endLine ? endLine->GetText() : nullptr;
    return text ? text : "";
}

// Builds the sentence shown after a grab. With 12 pictures, no capped page and 2 pages out of time
// it consists of the first and the third part. It reads the job's summary and settings, so the
// worker must have ended.
void USwitchableUrlGrabberView::ShowEndLine()
{
    const CGrabJob::Summary& summary = job->GetSummary();
    const CGrabJob::Settings& settings = job->GetSettings();
    char part[512];
    // The language texts serve as formats here. Each translation needs the same number
    // placeholders in the same order as the arguments: one in 1786, two each in 1787 and 1788.
    std::snprintf(part, sizeof part, ui::LanguageText(1786), summary.pictures);
    std::string text = part;
    if (summary.pagesCapped > 0) {
        std::snprintf(part, sizeof part, ui::LanguageText(1787), settings.maxLinksPerPage, summary.pagesCapped);
        text += std::string(" ") + part;
    }
    if (summary.pagesOutOfTime > 0) {
        // The cast makes the argument match an integer placeholder, whatever type the setting has.
        std::snprintf(part, sizeof part, ui::LanguageText(1788), static_cast<int>(settings.pageSeconds),
                      summary.pagesOutOfTime);
        text += std::string(" ") + part;
    }
    endLine->SetText(text);
}

// Prepares a grab and asks the result view to clear itself first. The grab begins when the view
// sends the enclosed kGrabReady message back, so that the view does not still show the old list
// when new files arrive.
void USwitchableUrlGrabberView::StartGrab()
{
    TakeFolderField();
    endLine->SetText("");
    // Each grab gets a list of its own, and its address identifies the reply in HandleMessage.
    FreeResultList();
    resultList = new GrabResultList();
    auto ready = std::make_unique<CDeferredMessage>(bus::kGrabReady, 0, 0, resultList);
    // A stop from the previous grab would otherwise end this one as well.
    cancel->Set(0);
    EnableControls(false);
    // Must follow EnableControls, which has just switched off the stop button with the others.
    stopButton->Enable(true);
    stopButton->SetGreyed(false);
    if (!bus::Send<bus::kGrabRequest>(1, 0, std::move(ready))) {
        // No result view took the request: the grab starts without it.
        jobCode = Grab;
        StartCommand(Grab);
    }
}

// Takes the text over and frees it on each path. An empty address is ignored. The new row starts
// with zero counts, today's date, and 0 for both the auto-added mark and the checksum, which marks
// it as typed by hand.
void USwitchableUrlGrabberView::AddUrl(CStringObject* address)
{
    std::unique_ptr<CStringObject> text(address);
    if (!urlDatabase || !text || !text->CStr() || !*text->CStr())
        return;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    if (CScopedConnection conn(urlDatabase, true); conn) {
        urlDatabase->InsertUrlChecked(conn.get(), text->CStr(), 0, 0, 0, 0, 0, uint8_t(now.wDay),
                                      uint8_t(now.wMonth), uint16_t(now.wYear), 0, 0);
    }
}

void USwitchableUrlGrabberView::DeleteUrl(int64_t rowId)
{
    if (CScopedConnection conn(urlDatabase, true); conn) {
        urlDatabase->DeleteUrl(conn.get(), rowId);
    }
}

// Writes the flag as it stands in the record, so the adapter must have flipped it before.
void USwitchableUrlGrabberView::StoreActiveFlag(const UrlRecord& record)
{
    if (CScopedConnection conn(urlDatabase, true); conn) {
        urlDatabase->SetActiveById(record.id, record.aktiviert, conn.get());
    }
}

// Gives the 64-bit id behind the chosen item, or -1 for no choice. The first item is stored with
// -1 in both halves and so ends up as no choice too.
int64_t USwitchableUrlGrabberView::SelectedId(UChoiceBox* box)
{
    // An empty box, or its first item, chooses nothing.
    if (!box || !box->GetItems() || box->GetItems()->Count() == 0 || box->GetSelectedIndex() < 0)
        return -1;
    const int64_t id = box->GetSelectedPair();
    return id < 0 ? -1 : id;
}

// Fills the pattern box. It runs on the worker at start-up and again from HandleMessage when the
// patterns change. If the database cannot be opened or has no rows, the present items stay.
void USwitchableUrlGrabberView::LoadCategoryChoices()
{
    if (!categories)
        return;
    CScopedConnection session(categories);
    if (!session.IsOpen())
        return;
    std::unique_ptr<CPtrList> rows(categories->ListCategoriesByName(session.get()));
    if (!rows || rows->Count() == 0)
        return;   // no category at all: the box stays as it is
    auto* items = new CObjectList();
    // The first item means that no pattern is chosen; SelectedId returns -1 for it.
    items->AddWithPair(new CStringObject(ui::LanguageText(601)), -1, -1, 0);
    for (int32_t i = 0; i < rows->Count(); ++i) {
        const auto* row = static_cast<CategoryListEntry*>(rows->GetAt(i));
        // Only a trained pattern can be looked for.
        if (row && row->trained == 1)
            items->AddWithPair(new CStringObject(row->name), int32_t(row->identifier & 0xFFFFFFFF),
                               int32_t(uint64_t(row->identifier) >> 32), 0);
    }
    // The selection goes back to the first item, because an old index could point to another
    // pattern in the new list.
    patternBox->Select(0);
    patternBox->SetItems(items);
    patternBox->Invalidate(false);
    patternBox->Update();
}

// Fills both folder boxes from one reading of the catalogue. Unlike the pattern box, they are
// refilled even when the reading gives nothing, and then offer just the item for no choice.
void USwitchableUrlGrabberView::LoadVirtualFolderChoices()
{
    if (!catalogue)
        return;
    CPtrList folders(true);
    int32_t count = 0;
    if (CScopedConnection conn(catalogue); conn) {
        catalogue->ListVirtualFolders(&count, &folders, conn.get());
    }
    // Each box gets its own item list, and Iterate(true) starts the shared folder list again from
    // its beginning for the second box.
    for (UChoiceBox* box : {matchFolderBox, otherFolderBox}) {
        auto* items = new CObjectList();
        items->AddWithPair(new CStringObject(ui::LanguageText(601)), -1, -1, 0);
        for (void* item = folders.Iterate(true); item; item = folders.Iterate(false)) {
            const auto* folder = static_cast<VirtualFolderEntry*>(item);
            items->AddWithPair(new CStringObject(folder->foldername), int32_t(folder->id & 0xFFFFFFFF),
                               int32_t(folder->id >> 32), 0);
        }
        box->Select(0);
        box->SetItems(items);
        box->Invalidate(false);
        box->Update();
    }
}

// Shortens an address for a menu item: 61 characters or more become the first 60 and three dots, a
// shorter one stays whole. Null gives an empty text.
std::string USwitchableUrlGrabberView::MenuAddressText(const char* address)
{
    std::string text = address ? address : "";
    if (text.size() > 60)
        text = text.substr(0, 60) + "...";
    return text;
}

// Opens http and https addresses only, with the scheme in upper or lower case; a file path or
// another scheme is refused. ShellExecuteA reports success with a value above 32, which is what
// the last line tests.
bool USwitchableUrlGrabberView::OpenInBrowser(const char* address)
{
    if (!address)
        return false;
    const std::string text = address;
    const bool web = text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0 ||
                     strncasecmp(address, "http://", 7) == 0 || strncasecmp(address, "https://", 8) == 0;
    if (!web)
        return false;
    // Control characters are refused. The loop uses unsigned char because bytes from 0x80 up could
    // otherwise be negative and fall under 0x20.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return false;
    // The address is one argument of the desktop's opener: no shell, no temporary file.
    return reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

// Builds the menu for one row, waits for the choice and carries it out. The record belongs to the
// list's rows, so the caller opens the menu only while no command is running that could replace
// them.
void USwitchableUrlGrabberView::ShowContextMenu(UrlRecord* record)
{
    if (!record)
        return;
    const std::string shown = MenuAddressText(record->urlname);
    char crcText[16];
    // Written in the same hexadecimal form as the list's checksum column, so that both can be
    // compared by eye.
    std::snprintf(crcText, sizeof crcText, "%x", static_cast<unsigned>(record->crc));
    CPopupMenu menu(hwnd, false);
    menu.Create();
    menu.AddItem(kMenuDelete, Format(996, shown).c_str(), false, false, false);
    menu.AddItem(kMenuDeleteAutoAdded, ui::LanguageText(586), false, false, false);
    // Checksum 0 is what AddUrl stores for a typed address and names no source page. In the same
    // way, the next item has a purpose only for an address that the grab added itself.
    menu.AddItem(kMenuDeleteByCrc, Format(587, crcText).c_str(), false, record->crc == 0, false);
    menu.AddItem(kMenuKeep, ui::LanguageText(596), false, record->autoAdded == 0, false);
    menu.AddItem(kMenuRename, Format(825, shown).c_str(), false, false, false);
    menu.AddItem(kMenuBrowser, Format(848, shown).c_str(), false, false, false);
    menu.AddItem(kMenuSeparator, "-", false, false, false);
    menu.AddItem(kMenuCancel, ui::LanguageText(26), false, false, false);
    POINT cursor{};
    GetCursorPos(&cursor);
    const int32_t chosen = menu.Track(cursor.x, cursor.y);
    // A case that breaks has changed the table and goes on to the reload at the end. One that
    // returns has either changed nothing or, for the rename, leaves the reload to the reply.
    switch (chosen) {
    case kMenuDelete:
        DeleteUrl(record->id);
        break;
    case kMenuDeleteAutoAdded:
        if (urlDatabase)
            urlDatabase->DeleteAutoAdded();
        break;
    case kMenuDeleteByCrc:
        if (urlDatabase)
            urlDatabase->DeleteByCrc(record->crc);
        break;
    case kMenuKeep:
        if (urlDatabase)
            urlDatabase->ClearAutoAdded(record->id);
        record->autoAdded = 0;
        record->crc = 0;
        break;
    case kMenuRename: {
        auto* request = new RenameRequest();
        // An address longer than the request's fields is cut there (the list keeps it whole).
        const size_t length = std::min(std::strlen(record->urlname), sizeof request->name - 1);
        std::memcpy(request->oldName, record->urlname, length);
        std::memcpy(request->name, record->urlname, length);
        std::snprintf(request->firstPrompt, sizeof request->firstPrompt, "%s", ui::LanguageText(717));
        std::snprintf(request->secondPrompt, sizeof request->secondPrompt, "%s", ui::LanguageText(718));
        // The reply carries the request back, with 678 to recognise it by. The row id travels
        // inside the request, because the record may be gone when the answer arrives.
        request->reply = new CDeferredMessage(bus::kGrabRenameReply, 678, 0, request);
        request->requesterValues[0] = record->id;
        RenameRequest::Post(request);
        return;
    }
    case kMenuBrowser:
        OpenInBrowser(record->urlname);
        return;
    default:
        return;
    }
    EnableControls(false);
    StartCommand(ReloadList);
}

// Handles the controls' reports and the bus messages, with control ids and bus codes in one
// switch. The result tells whether the message was dealt with; false lets others have it.
bool USwitchableUrlGrabberView::HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object)
{
    switch (code) {
    case UScrollBar::kPositionChanged:
        return panel->OnScrolled(value, second, object);
    case kStartId:
        StartGrab();
        return true;
    case kStopId:
        cancel->Set(1);
        return true;
    case kAddressFieldId:
        // The field's message brings a text object that is released here. The address itself is
        // read from the field, so the return key and the add button share the code below.
        delete reinterpret_cast<CStringObject*>(object);
        [[fallthrough]];
    case kAddId: {
        const char* text = addressField->GetText();
        if (!text || !*text) {
            // With nothing typed no command starts; the cursor just goes to the field.
            addressField->Focus();
            return true;
        }
        AddUrl(new CStringObject(text));
        addressField->SetText("");
        EnableControls(false);
        StartCommand(ReloadList);
        return true;
    }
    case kAllActiveId:
    case kAllInactiveId:
    case kInvertId:
        EnableControls(false);
        StartCommand(code == kAllActiveId ? ActivateAll : code == kAllInactiveId ? DeactivateAll : InvertAll);
        return true;
    case kChooseFolderId:
        ChooseFolder();
        return true;
    case kOpenFolderId:
        // Takes over a path that was typed but not yet used, so the folder opened is the one a
        // grab would write to.
        TakeFolderField();
        bus::Post<bus::kOpenFile>(0, 0, std::make_unique<CStringObject>(grabberFolder.c_str()));
        return true;
    case kPreviewId:
        // The preview was shrunk or opened. Laying out again with the same size moves the panel
        // below it.
        SetSize(GetWidth(), GetHeight());
        Invalidate(false);
        Update();
        return true;
    case bus::kGrabRenameReply: {
        auto* request = bus::Take<bus::kGrabRenameReply>(object);
        // Replies with another number belong to other requests.
        if (value != 678 || !request)
            return false;
        // A cancelled rename leaves the table and the list as they are, so no reload is needed.
        if (request->changed && urlDatabase) {
            if (CScopedConnection conn(urlDatabase, true); conn) {
                urlDatabase->RenameUrl(conn.get(), request->requesterValues[0], request->name);
            }
            EnableControls(false);
            StartCommand(ReloadList);
        }
        return true;
    }
    case kListId: {
        if (value == UListView::kMarkToggled) {
            // The toggled row is the list's selected row; the adapter has flipped its flag.
            CListViewAdapter* adapter = urlList->GetAdapter();
            const int32_t row = urlList->GetSelectedRow();
            auto* record = adapter && row >= 0 ? static_cast<UrlRecord*>(adapter->GetRow(row)) : nullptr;
            // A record without a database id has no row to update.
            if (record && record->id != 0) {
                StoreActiveFlag(*record);
                urlList->Invalidate(false);
                urlList->Update();
            }
            return true;
        }
        if (value == UListView::kRightClick) {
            // While a command runs, ReceiveList could exchange the rows that an open menu still
            // refers to.
            if (object && !busy.load())
                ShowContextMenu(reinterpret_cast<UrlRecord*>(object));
            return true;
        }
        return false;
    }
    case bus::kGrabEnded: {
        if (g_controler)
            g_controler->RemoveTimerClient(this);
        // The end message is posted from inside Run, which may still be repainting the list.
        // Waiting here makes the summary final and the thread free before the controls come back.
        Wait();
        // Fetching and clearing the mark keeps a later reload from showing the end line again or
        // counting as a grab.
        const bool grabEnded = grabRan.exchange(false);
        if (grabEnded)
            ShowEndLine();
        EnableControls(true);
        if (g_controler) {
            g_controler->Send(bus::kGrabHighlight, 0, 0, 0);
            g_controler->Post(bus::kGrabStopped, 0, 0, 0);
        }
        SetBusy(0);
        // Raised last, so a changed count means that the end line and the controls are already up
        // to date.
        if (grabEnded)
            ++endedGrabs;
        return true;
    }
    case bus::kGrabReady:
        // Sent by the result view from its worker when it has cleared itself.
        if (bus::Take<bus::kGrabReady>(object) != resultList)
            return false;
        StartCommand(Grab);
        return true;
    case bus::kVirtualFoldersReloaded:
        LoadVirtualFolderChoices();
        return true;
    case bus::kCategoriesChanged:
        LoadCategoryChoices();
        return false;   // the other views of the patterns hear it too
    default:
        return false;
    }
}

// Lets the user pick a folder. A cancelled dialog changes nothing. If the chosen folder cannot be
// created, the old one stays in use, and the field is set back to show it.
void USwitchableUrlGrabberView::ChooseFolder()
{
    CAppHost* host = CAppHost::From(application);
    std::unique_ptr<CStringObject> chosen(host ? host->BrowseForFolder(ui::LanguageText(6)) : nullptr);
    if (!chosen)
        return;
    std::string folder = chosen->CStr() ? chosen->CStr() : "";
    if (!folder.empty() && EnsureFolder(folder)) {
        grabberFolder = folder;
        if (prefs)
            prefs->SetString("urlgrabberpath", grabberFolder.c_str(), "");
    }
    folderField->SetText(grabberFolder);
    folderField->Invalidate(false);
    folderField->Update();
}

// Repaints the progress bar from the counter that the job advances. Ticks arrive only during a
// grab: Run signs up for them, and the end message or the destructor signs off.
void USwitchableUrlGrabberView::OnTick()
{
    progress->Invalidate(false);
    progress->Update();
}

void USwitchableUrlGrabberView::Show()
{
    UControl::Show();
    panel->Show();
}

void USwitchableUrlGrabberView::Hide()
{
    UControl::Hide();
    panel->Hide();
}

// Stacks 26 pixels of title, the list, the preview, the panel and the 6-pixel bar. With a height
// of 800, a preview of 200 and a list of 500, the panel starts at 726 and is 68 high, so it ends
// at 794 where the horizontal bar begins.
void USwitchableUrlGrabberView::SetSize(int32_t width, int32_t height)
{
    USwitchableView::SetSize(width, height);
    // A size can arrive before CreateControls has made these parts.
    if (!panel || !urlList || !preview)
        return;
    preview->Show();
    const int32_t previewHeight = preview->GetHeight();
    // Leaves 100 pixels for title, bar and a strip of the panel, but keeps at least 52 for the
    // list in a very low window.
    const int32_t room = std::max(52, height - (previewHeight + 100));
    const int32_t listHeight = std::min(urlList->GetHeight(), room);
    urlList->SetMaxHeight(room);
    urlList->SetSize(width, listHeight);
    urlList->MoveTo(0, 26);
    preview->SetSize(width - 6, previewHeight);
    preview->MoveTo(0, listHeight + 26);
    // A low window can make the remainder negative, so it stops at 0.
    const int32_t panelHeight = std::max(0, height - listHeight - previewHeight - 32);
    panel->MoveTo(0, listHeight + previewHeight + 26);
    horizontalBar->MoveTo(0, height - 6);
    horizontalBar->SetSize(std::max(0, width - 6), 6);
    verticalBar->MoveTo(width - 6, listHeight + 26);
    verticalBar->SetSize(6, std::max(0, height - listHeight - 26));
    // The panel's room is set last: the bars' ranges follow it.
    panel->SetSize(width - 6, panelHeight);
}

// Fills only the part below kShrunkHeight; the strip above it is not touched here.
bool USwitchableUrlGrabberView::OnPaint(HWND window, PAINTSTRUCT* paint)
{
    if (!paint)
        return true;
    RECT client{};
    GetClientRect(window, &client);
    FillRect(paint->hdc, 0x303030, CRectangle(0, kShrunkHeight, client.right, client.bottom));
    return true;
}

// Reports the background as erased, because OnPaint fills it; a separate erase could flicker.
bool USwitchableUrlGrabberView::OnEraseBackground(WPARAM, LPARAM) { return true; }

// Passes the wheel to the panel, the part of the view that scrolls with the two bars.
bool USwitchableUrlGrabberView::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    return panel ? panel->OnMouseWheel(wParam, lParam) : true;
}
