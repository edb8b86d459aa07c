/*
 * Builds and runs the pattern settings view: a category list above a scrolling panel with the name
 * field, sample picker, stage slider, progress display and buttons. Control events and bus
 * messages both end in OnEvent, which answers small ones at once and hands longer work to
 * StartJob. StartJob starts the worker thread, Run does the selected job there against the
 * database and posts an end message, and JobDone then joins the thread, writes the last status
 * line and unlocks the controls. While a training runs, the classifier writes counters owned by
 * the view and OnTick reads them on the timer to form the status text. Job arguments and results
 * are plain members shared by both threads, so they may be set only while no job is active.
 */
#include "patterns/USwitchableMusterkonfigurationView.h"

#include "catalogue/CPictureRecord.h"
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBinaryFile.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CLanguageStore.h"
#include "core/CNameCounterTable.h"
#include "core/CObjectList.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageLoader.h"
#include "patterns/CCategoryDatabase.h"
#include "catalogue/CScopedConnection.h"
#include "patterns/CCategoryListAdapter.h"
#include "patterns/CClassifierModelFile.h"
#include "imaging/CFileTypeRegistry.h"
#include "ui/CDeferredMessage.h"
#include "patterns/CPatternClassifier.h"
#include "patterns/CascadeStageRecord.h"
#include "patterns/UMusterkonfigurationPanel.h"
#include "patterns/USamplePicker.h"
#include "ui/CApplicationBase.h"
#include "ui/CDibBitmap.h"
#include "ui/CFileChooser.h"
#include "ui/UControlHelpers.h"
#include "ui/CFloatRange.h"
#include "ui/CGdiFont.h"
#include "core/CInt64Range.h"
#include "ui/CPopupMenu.h"
#include "ui/RenameRequest.h"
#include "ui/UButton.h"
#include "ui/ULabel.h"
#include "ui/UListView.h"
#include "ui/UProgressBar.h"
#include "ui/UScrollBar.h"
#include "ui/USlider.h"
#include "ui/UTextView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int32_t kFirstBarSkin = 9040;
// The three colour bytes are equal, so the blue-green-red order of a COLORREF makes no difference
// here.
constexpr COLORREF kControlColor = 0x383838;
// The file type number the registry must give for a background picture; LoadTrainingImage refuses
// other types.
constexpr int32_t kPgmType = 11;
constexpr int32_t kTextSamplesImported = 1752;      // "%d pattern samples imported (files: %d)"
constexpr int32_t kTextBackgroundsImported = 1753;  // "%d of %d background pictures imported"
constexpr int32_t kTextBackgroundsTooSmall = 1756;  // "%d too small (at least 1024 x 768 pixels)"
constexpr int32_t kTextBackgroundsPresent = 1757;   // "%d already there"
constexpr int32_t kTextBackgroundsUnreadable = 1758;  // "%d not readable as PGM"
constexpr int32_t kTextTrainedUntilExhausted = 1755;   // "Pattern “%s” trained: %d of %d stages, ..."
constexpr int32_t kMinPictureWidth = 1024;
constexpr int32_t kMinPictureHeight = 768;
// One exported pattern is 24 x 24 bytes, one less per side than the 25 x 25 window that the
// classifier works with.
constexpr int32_t kRecordSide = 24;
// Holds the slider position from 0 to 100, not the stage count derived from it.
constexpr const char* kStagesPref = "dlgkategs.numstages";


// Counts from system start, not from the calendar, so the value only has meaning as the difference
// between two calls, as with trainStart.
uint32_t NowSeconds() { return timeGetTime() / 1000; }
} // namespace

// The database and the registry are borrowed: the destructor does not delete them, so they must
// outlive the view and its worker thread.
USwitchableMusterkonfigurationView::USwitchableMusterkonfigurationView(CApplicationBase* application, int32_t id,
                                                                       int32_t x, int32_t y, int32_t width,
                                                                       int32_t height, DWORD exStyle, bool createNow,
                                                                       CCategoryDatabase* database,
                                                                       CFileTypeRegistry* registry)
    : USwitchableView(application, id, x, y, width, height, exStyle, createNow), database(database),
      registry(registry)
{
    SetUp(width, height);
}

// Variant for a plain parent window. No application is handed over here, so the code that needs
// one tests the pointer first; without preferences the column widths start at 80 and the slider at
// 15.
USwitchableMusterkonfigurationView::USwitchableMusterkonfigurationView(HINSTANCE instance, HWND parent, int32_t id,
                                                                       int32_t x, int32_t y, int32_t width,
                                                                       int32_t height, DWORD exStyle, bool createNow,
                                                                       CCategoryDatabase* database,
                                                                       CFileTypeRegistry* registry)
    : USwitchableView(instance, parent, id, x, y, width, height, exStyle, createNow), database(database),
      registry(registry)
{
    SetUp(width, height);
}

// Needs the panel to exist, because the label is created inside the panel's client window. The
// panel adopts the label, so the returned pointer is for later use and not for deletion. A caption
// gets its own larger font; other labels keep their default one.
ULabel* USwitchableMusterkonfigurationView::AddLabel(int32_t x, int32_t y, int32_t width, int32_t height,
                                                     const char* text, bool caption)
{
    auto* label = new ULabel(panel->GetClientWindow(), -1, x, y, width, height, text);
    label->Subclass(label);
    label->SetBackgroundColor(kControlColor);
    if (caption)
        label->SetFont(new CGdiFont(16, "Tahoma", false));
    label->SetListener(this);
    panel->AdoptChild(label);
    label->Show();
    return label;
}

// The id given here is the code under which a click later arrives in OnEvent, so it has to match a
// case there. Unlike a label, the button is also registered with the controller.
UButton* USwitchableMusterkonfigurationView::AddButton(int32_t id, int32_t x, int32_t y, int32_t width,
                                                       int32_t height, const char* text)
{
    auto* button = new UButton(panel->GetClientWindow(), id, x, y, width, height, 0);
    button->Subclass(button);
    button->SetBackgroundColor(kControlColor);
    button->SetText(text);
    button->SetListener(this);
    if (g_controler)
        g_controler->AddListener(button);
    panel->AdoptChild(button);
    button->Show();
    return button;
}

void USwitchableMusterkonfigurationView::SetUp(int32_t width, int32_t height)
{
    // The base constructor may already have created the window; the children below need its handle
    // in either case.
    if (!hwnd)
        Create();
    // The stage and column preferences live in the application's store.
    if (!prefs && application)
        prefs = application->GetPrefs();
    // These two ranges and the counters below are made once and live as long as the view.
    // TrainCategory passes their addresses to the classifier, so they must not be replaced while a
    // training runs.
    falsePositiveRate = std::make_unique<CFloatRange>(0.0f);
    secondRate = std::make_unique<CFloatRange>(0.0f);
    for (auto* counter : {&phaseCounter, &stageCounter, &phaseProgress, &phaseResult, &failureCounter,
                          &featureProgress, &cancelCounter})
        *counter = std::make_unique<CBoundedCounter>(0);
    if (g_controler)
        g_controler->AddListener(this);

    // The panel has a fixed content size and is moved under the two scroll bars when the view is
    // smaller. It comes before the labels, fields and buttons, which are created inside its client
    // window.
    panel = new UMusterkonfigurationPanel(this, kPanel, 0, 0, kPanelWidth, kPanelHeight, 0, true);
    panel->Subclass(panel);
    panel->SetListener(this);
    if (g_controler)
        g_controler->AddListener(panel);
    AdoptChild(panel);
    panel->Show();
    // The bars are children of the view and not of the panel, so they stay in place while the
    // panel's content scrolls. Their position here is provisional; SetSize places them again below
    // the list.
    verticalBar = UScrollBar::CreateForOwner(this, GetId() + 2, width - 6, 0, 6, height, UScrollBar::kVertical,
                                             kFirstBarSkin);
    AdoptChild(verticalBar);
    verticalBar->SetWheelStep(30);
    horizontalBar = UScrollBar::CreateForOwner(this, GetId() + 3, 0, height - 6, width, 6, UScrollBar::kHorizontal,
                                               kFirstBarSkin);
    AdoptChild(horizontalBar);
    horizontalBar->SetWheelStep(30);
    panel->SetClientSize(kPanelWidth, kPanelHeight);
    panel->SetScrollBars(verticalBar, horizontalBar);

    AddLabel(16, 8, 240, 15, ui::LanguageText(401), true);
    nameField = new UTextView(panel->GetClientWindow(), kNameField, kNameFieldPlace.x, kNameFieldPlace.y,
                              kNameFieldPlace.width, kNameFieldPlace.height, 0, true);
    nameField->Subclass(nameField);
    nameField->SetListener(this);
    if (g_controler)
        g_controler->AddListener(nameField);
    panel->AdoptChild(nameField);
    nameField->Show();
    newButton = AddButton(kNewButton, kNewPlace.x, kNewPlace.y, kNewPlace.width, kNewPlace.height,
                          ui::LanguageText(567));
    AddLabel(16, 104, 240, 15, ui::LanguageText(1013), true);
    picker = new USamplePicker(panel->GetClientWindow(), kPicker, 15, 129, 130, 130, 0);
    // Hands out the picker's own x, y and size counters. OnEvent reads them when the rectangle
    // changes, so these pointers are valid only as long as the picker is.
    picker->GetCounters(&pickerX, &pickerY, &pickerSize);
    picker->Subclass(picker);
    picker->SetListener(this);
    if (g_controler)
        g_controler->AddListener(picker);
    panel->AdoptChild(picker);
    picker->Show();
    growButton = AddButton(kGrowButton, 156, 189, 35, 28, "+");
    AddLabel(199, 197, 70, 14, ui::LanguageText(1012), false);
    shrinkButton = AddButton(kShrinkButton, 156, 230, 35, 28, "-");
    AddLabel(199, 239, 70, 14, ui::LanguageText(1011), false);
    AddLabel(17, 284, 240, 15, ui::LanguageText(1010), true);
    // Created empty; the text follows at the end of SetUp, once the stored slider position is
    // known.
    stageLabel = AddLabel(16, 313, 240, 14, "", false);
    stageSlider = new USlider(panel->GetClientWindow(), kStageSlider, kStageSliderPlace.x, kStageSliderPlace.y,
                              kStageSliderPlace.width, kStageSliderPlace.height, 1, nullptr);   // horizontal
    stageSlider->Subclass(stageSlider);
    stageSlider->SetBackgroundColor(kControlColor);
    stageSlider->SetListener(this);
    if (g_controler)
        g_controler->AddListener(stageSlider);
    panel->AdoptChild(stageSlider);
    stageSlider->Show();
    statusLabel = AddLabel(kStatusPlace.x, kStatusPlace.y, kStatusPlace.width, kStatusPlace.height,
                           ui::LanguageText(409), false);
    statusLabel->SetWordWrap(true);
    progressBar = new UProgressBar(panel->GetClientWindow(), kProgressBar, 17, 432, 262, 6);
    progressBar->Subclass(progressBar);
    progressBar->SetCaption("");
    progressBar->SetListener(this);
    if (g_controler)
        g_controler->AddListener(progressBar);
    panel->AdoptChild(progressBar);
    progressBar->Show();
    trainButton = AddButton(kTrainButton, kTrainPlace.x, kTrainPlace.y, kTrainPlace.width, kTrainPlace.height,
                            ui::LanguageText(410));
    cancelButton = AddButton(kCancelButton, kCancelPlace.x, kCancelPlace.y, kCancelPlace.width, kCancelPlace.height,
                             ui::LanguageText(26));

    // The list belongs to the view itself and stays outside the scrolling panel. Its height starts
    // as listWanted, which SetSize later keeps in step with the user's dragging.
    categoryList = new UListView(this, kCategoryList, 1, 27, 298, listWanted, nullptr, 0);
    categoryList->Subclass(categoryList);
    categoryList->SetListener(this);
    categoryList->SetParentControl(this);
    AdoptChild(categoryList);
    categoryList->Show();
    if (UScrollBar* bar = categoryList->GetVerticalScrollBar())
        bar->SetWheelStep(30);
    categoryList->SetColumnCount(CCategoryListAdapter::kColumns);
    // Each column has its own preference key made from a letter: column 0 uses "kategorienview.a",
    // column 1 "kategorienview.b". The destructor builds the same keys, so both places must change
    // together.
    for (int32_t i = 0; i < CCategoryListAdapter::kColumns; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "kategorienview.%c", 'a' + i);
        const int32_t stored = prefs ? prefs->GetInt(key, 80) : 80;
        // A stored width outside 10 to 200 is pulled back into that range, so a damaged preference
        // can neither hide a column nor let it fill the view.
        categoryList->SetColumnWidth(i, std::clamp(stored, 10, 200));
        categoryList->SetColumnAlignment(i, CCategoryListAdapter::kAlignments[i]);
        categoryList->AddColumnTitle(i, new CStringObject(ui::LanguageText(CCategoryListAdapter::kTitles[i])));
        categoryList->SetColumnOrder(i, i);
        // A stored or default width never cuts the column's title.
        categoryList->WidenColumnToHold(i, ui::LanguageText(CCategoryListAdapter::kTitles[i]));
    }
    // Nor the training date, whose digits are about equally wide.
    categoryList->WidenColumnToHold(CCategoryListAdapter::kTrainingDateColumn,
                                    CCategoryDatabase::TrainingDateText("2000-00-00 00:00:00").c_str());
    categoryList->SetRowHeight(20);

    // The default position 15 stands for 6 stages. The clamp guards against a stored value outside
    // the slider's range.
    const int32_t sliderValue = std::clamp(prefs ? prefs->GetInt(kStagesPref, 15) : 15, 0, 100);
    stageSlider->SetValue(sliderValue);
    stageLabel->SetText(std::to_string(SliderToStageCount(sliderValue)).c_str());
}

USwitchableMusterkonfigurationView::~USwitchableMusterkonfigurationView()
{
    // The worker uses the database, the controls and the counters of this view, so it has to end
    // before anything is taken apart. After that the controller must forget the view, or a tick or
    // message could reach a half destroyed object.
    Wait();
    if (g_controler) {
        g_controler->RemoveTimerClient(this);
        g_controler->RemoveListener(this);
    }
    // Slider position and column widths are read from the controls themselves, so this has to
    // happen before the children are deleted.
    if (prefs && stageSlider) {
        prefs->SetInt(kStagesPref, stageSlider->GetValue(), 15);
        for (int32_t i = 0; i < CCategoryListAdapter::kColumns; ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "kategorienview.%c", 'a' + i);
            prefs->SetInt(key, categoryList->GetColumnWidth(i), 0);
        }
    }
    DeleteOwnedChildren();   // the controls report to this view: they go before its members
    // The folder string is owned through a plain pointer: TrainCategory frees and renews it for
    // each training, and the last one is freed here.
    delete parameters.tileFolder;
}

// --- stage count ---

int32_t USwitchableMusterkonfigurationView::SliderToStageCount(int32_t value)
{
    // Maps the 101 slider positions onto 2 to 30 stages. Position 15 gives 15 / 3.57 = 4.2, cut to
    // 4, plus 2 is 6 stages; position 0 gives 2 and position 100 gives 28 + 2 = 30.
    const int32_t v = std::clamp(value, 0, 100);
    const int32_t q = int32_t(double(v) / 3.5714285714285716);
    return std::min(q + 2, 30);
}

int32_t USwitchableMusterkonfigurationView::StageCountToSlider(int32_t count)
{
    // The reverse direction: 16 stages give 14 * 3.57 = 50. Counts below 2 end at position 0 and
    // counts above 30 at 100.
    return std::clamp(int32_t(double(count - 2) * 3.5714285714285716), 0, 100);
}

// --- application services ---

void USwitchableMusterkonfigurationView::Alert(int32_t textId)
{
    // Without an application host the alert is dropped silently, so callers must not rely on it
    // having been seen.
    if (CAppHost* host = CAppHost::From(application))
        host->ShowAlert(new CStringObject(ui::LanguageText(textId)));
}

bool USwitchableMusterkonfigurationView::Ask(const std::string& text)
{
    // With no host to put the question the answer is no, so a deletion that depends on it does not
    // go ahead.
    CAppHost* host = CAppHost::From(application);
    return host && host->AskQuestion(new CStringObject(text.c_str()));
}

std::vector<std::string> USwitchableMusterkonfigurationView::ChooseOpenFiles(const std::string& title,
                                                                             const char* extension,
                                                                             const char* filter)
{
    // Returns an empty vector when the user cancels; callers take that as nothing to do.
    CFileChooser chooser(GetHwnd());
    chooser.SetTitle(title);
    chooser.SetDefaultExtension(new CStringObject(extension));
    auto* filterText = new CStringObject(filter);
    // The Windows file dialog wants the filter parts separated by NUL characters and closed by a
    // double one, while the callers write "|". The length has to be taken before the replacement,
    // because strlen would afterwards stop at the first part: "RAW (*.raw)|*.raw||" counts 19
    // characters before and 11 after.
    const int32_t length = int32_t(std::strlen(filter));
    filterText->ReplaceChar('|', '\0');
    chooser.SetFilter(filterText, length);
    std::vector<std::string> paths;
    if (!chooser.ChooseOpen(true))
        return paths;
    CObjectList list;
    // With several files chosen the buffer does not hold a simple path, so the list class splits
    // it into single entries. They are copied into strings because the list ends with this
    // function.
    list.AddMultiSelectFiles(chooser.GetFileBuffer(), 31999);
    for (CRootObject* item = list.Iterate(true); item; item = list.Iterate(false))
        if (auto* path = dynamic_cast<CStringObject*>(item); path && path->CStr())
            paths.emplace_back(path->CStr());
    return paths;
}

std::string USwitchableMusterkonfigurationView::ChooseSaveFile(const std::string& title, const char* extension,
                                                               const char* filter, const std::string& proposed)
{
    // An empty title and a null extension or filter leave the dialog's own settings alone. A
    // cancelled dialog gives an empty string, which callers test before they write anything.
    CFileChooser chooser(GetHwnd());
    if (!title.empty())
        chooser.SetTitle(title);
    if (extension)
        chooser.SetDefaultExtension(new CStringObject(extension));
    if (filter) {
        auto* filterText = new CStringObject(filter);
        // Measured before the separators become NUL, as in ChooseOpenFiles.
        const int32_t length = int32_t(std::strlen(filter));
        filterText->ReplaceChar('|', '\0');
        chooser.SetFilter(filterText, length);
    }
    if (!chooser.ChooseSave(new CStringObject(proposed.c_str())))
        return {};
    return chooser.GetFileBuffer() ? chooser.GetFileBuffer() : "";
}

void USwitchableMusterkonfigurationView::SetBusyValue(int32_t value)
{
    // Publishes under a shared name whether this view is working. Run sets it to 1 and back to 0,
    // and JobDone sets 0 once more.
    if (application && application->GetNameCounterTable())
        application->GetNameCounterTable()->SetNamedValue(new CStringObject(kBusyName), value);
}

void USwitchableMusterkonfigurationView::SetStatusText(const std::string& text)
{
    statusLabel->SetText(text);
    statusLabel->Invalidate(false);
}

// --- controls and list ---

void USwitchableMusterkonfigurationView::SetControlsEnabled(bool enable)
{
    // The cancel button and the stage slider are in neither list and stay usable during a job.
    // Cancelling has to work just then, and moving the slider does no harm because TrainCategory
    // reads it once before training starts.
    for (UControl* control : std::initializer_list<UControl*>{growButton, shrinkButton, newButton, trainButton})
        control->SetGreyed(!enable);
    for (UControl* control : std::initializer_list<UControl*>{nameField, picker, categoryList})
        control->Enable(enable);
}

// Called from Run, so it works on the worker thread and opens its own database connection. If
// there is no database or the connection fails, the list keeps the rows it has.
void USwitchableMusterkonfigurationView::RefreshCategoryList()
{
    if (!database)
        return;
    CScopedConnection session(database);
    if (!session.IsOpen())
        return;
    CPtrList* rows = database->ListCategoriesByName(session.get());
    // Nobody takes the rows in this case, so they are freed here; otherwise they pass to the
    // adapter and with it to the list.
    if (!categoryList) {
        delete rows;
        return;
    }
    auto* adapter = new CCategoryListAdapter();
    adapter->SetRows(rows);
    categoryList->SetAdapter(adapter, true);
    categoryList->Invalidate(false);
}

void USwitchableMusterkonfigurationView::ClearSampleImages()
{
    if (g_controler)
        g_controler->Send(bus::kSamplesClear, 0, 0, 0);
}

void USwitchableMusterkonfigurationView::ClearSamplePicker()
{
    // The same message that ShowSampleInPicker sends with a picture; an object of 0 means that
    // there is nothing to show.
    if (g_controler)
        g_controler->Send(bus::kShowSample, 0, 0, 0);
}

void USwitchableMusterkonfigurationView::RequestRefresh()
{
    // The posted message comes back through OnEvent, which starts the refresh job or queues it
    // behind the running one.
    if (g_controler)
        g_controler->Post(bus::kPatternsChanged, 0, 0, 0);
}

// --- layout and painting ---

void USwitchableMusterkonfigurationView::Show()
{
    USwitchableView::Show();
    if (panel)
        panel->Show();
}

void USwitchableMusterkonfigurationView::Hide()
{
    USwitchableView::Hide();
    if (panel)
        panel->Hide();
}

void USwitchableMusterkonfigurationView::SetSize(int32_t w, int32_t h)
{
    USwitchableView::SetSize(w, h);
    if (!categoryList || !panel)
        return;
    // A height different from the one set last time means that the user moved the list's edge, so
    // it becomes the new wish. This must be checked before the list is resized below, or the
    // dragged height would be lost.
    if (listLaidOut >= 0 && categoryList->GetHeight() != listLaidOut)
        listWanted = categoryList->GetHeight();   // the person dragged its edge
    // Asking for an absurdly large height makes ListHeight return its upper limit, which is the
    // furthest the edge may be dragged.
    categoryList->SetMaxHeight(ListHeight(h, 1 << 20));
    // The wish itself stays unchanged when the view is too low for it, so the list grows back once
    // there is room again.
    const int32_t c = ListHeight(h, listWanted);
    listLaidOut = c;
    categoryList->MoveTo(0, 26);
    categoryList->SetSize(w, c);
    // The list starts at 26, the panel and vertical bar follow below it, and the lowest 6 pixels
    // belong to the horizontal bar. For w = 300, h = 800 and c = 200 the panel gets 294 x 568 at y
    // = 226, and the vertical bar stands at x = 294 with height 574. The max calls keep sizes from
    // going negative in a tiny view.
    verticalBar->MoveTo(w - 6, c + 26);
    verticalBar->SetSize(6, std::max(h - c - 26, 0));
    horizontalBar->MoveTo(0, h - 6);
    horizontalBar->SetSize(std::max(w - 6, 0), 6);
    panel->MoveTo(0, c + 26);
    panel->SetSize(std::max(w - 6, 0), std::max(h - c - 32, 0));
    panel->Invalidate(false);
}

int32_t USwitchableMusterkonfigurationView::ListHeight(int32_t viewHeight, int32_t wanted)
{
    // Leaves room for the panel's content plus 32 pixels: 26 above the list and 6 for the
    // horizontal bar. In a low view the list may still take 150 pixels, and the panel has to be
    // scrolled instead.
    const int32_t highest = std::max(viewHeight - 32 - kPanelContentHeight, 150);
    return std::clamp(wanted, 0, highest);
}

// Nothing is drawn here, as the list, the panel and the bars paint themselves. Reporting the erase
// below as done keeps the background from being cleared behind them.
bool USwitchableMusterkonfigurationView::OnPaint(HWND, PAINTSTRUCT*) { return true; }
bool USwitchableMusterkonfigurationView::OnEraseBackground(WPARAM, LPARAM) { return true; }

bool USwitchableMusterkonfigurationView::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    // The wheel moves the panel wherever in the view the message arrives, and it counts as handled
    // even without a panel.
    if (panel)
        panel->OnMouseWheel(wParam, lParam);
    return true;
}

// --- jobs ---

bool USwitchableMusterkonfigurationView::StartJob(int32_t code, bool timerClient, bool firstProcessor)
{
    // One job at a time: its arguments and the worker thread belong to it until 159.
    if (jobActive.load())
        return false;
    // The job code has to be stored before Start, because Run reads it on the new thread. The same
    // holds for the arguments of a job, such as pendingName, importPaths or deleteInUse: callers
    // set them first. The result is true only if the worker was started.
    job = code;
    jobActive = true;
    SetControlsEnabled(false);
    // Jobs that show progress ask for timer ticks; the two flags tell OnTick that there is
    // something to report.
    if (timerClient) {
        if (g_controler)
            g_controler->AddTimerClient(this);
        running = true;
        finished = false;
    }
    // No worker means no end message either, so JobDone would never come and the lock has to be
    // released here.
    if (!Start()) {
        jobActive = false;
        SetControlsEnabled(true);
        return false;
    }
    // The affinity is a bit mask, so 1 stands for the first processor alone.
    if (firstProcessor)
        SetAffinity(1);
    return true;
}

// Runs when the message posted at the end of Run arrives. The thread may still be in its last
// instructions then, so it is joined before a new job can be started.
void USwitchableMusterkonfigurationView::JobDone()
{
    Wait();
    running = false;
    finished = true;
    if (g_controler)
        g_controler->RemoveTimerClient(this);
    progressBar->GetCounter()->Set(0);
    progressBar->Invalidate(false);
    if (job == kTrain && lastTrainedStages > 0 && lastTrainedExhausted) {
        // A job that did all it was asked ends with "Ready"; one that fell short says so: a
        // training that ran out of background windows before its last stage ...
        char line[512];
        // The arguments must match the placeholders of the language text in order and type: the
        // name, the stages kept, the stages asked for and the feature count.
        std::snprintf(line, sizeof line, ui::LanguageText(kTextTrainedUntilExhausted), lastTrainedName.c_str(),
                      lastTrainedStages, lastTrainedAsked, lastTrainedFeatures);
        SetStatusText(line);
    } else if (job == kImport && lastImportFiles > 0 &&
               (lastImportWasPatternFiles ? lastImported == 0 : lastImported < lastImportFiles)) {
        // ... and an import that did not take its files in (pattern files that held no
        // sample; a background picture already there, not PGM or too small).
        char line[256];
        // The two kinds are measured differently. One pattern file can hold many samples, so the
        // number of files says nothing and just a total of zero counts as falling short. A
        // background file gives one picture, so fewer pictures than files is already worth a line.
        if (lastImportWasPatternFiles) {
            std::snprintf(line, sizeof line, ui::LanguageText(kTextSamplesImported), lastImported, lastImportFiles);
            SetStatusText(line);
        } else {
            // The line says why the others were not taken, one count per reason.
            std::snprintf(line, sizeof line, ui::LanguageText(kTextBackgroundsImported), lastImported, lastImportFiles);
            // The first part is copied out because the buffer is used again for the reasons. With
            // 5 files, 2 taken, 2 too small and 1 present it reads: 2 of 5 background pictures
            // imported: 2 too small (at least 1024 x 768 pixels); 1 already there.
            std::string text = line;
            const char* separator = ": ";
            for (const auto& [count, textId] : {std::pair{lastImportTooSmall, kTextBackgroundsTooSmall},
                                                std::pair{lastImportPresent, kTextBackgroundsPresent},
                                                std::pair{lastImportUnreadable, kTextBackgroundsUnreadable}})
                if (count > 0) {
                    std::snprintf(line, sizeof line, ui::LanguageText(textId), count);
                    text += separator;
                    text += line;
                    separator = "; ";
                }
            SetStatusText(text);
        }
    } else {
        SetStatusText(ui::LanguageText(409));
    }
    SetControlsEnabled(true);
    // Undoes the 0 that StartTraining sent; after other jobs it merely repeats the enabled state.
    if (g_controler)
        g_controler->Send(bus::kSamplesEnable, 1, 0, 0);
    SetBusyValue(0);
    // Must be cleared before the queued refresh, since StartJob refuses while a job is active.
    jobActive = false;
    ++endedJobs;
    // The flag keeps no count, so any number of requests made during a job end in one refresh. It
    // is cleared before the start so that a request during that refresh is noted anew.
    if (refreshQueued) {
        refreshQueued = false;
        StartJob(kRefreshList, false, false);
    }
}

void USwitchableMusterkonfigurationView::StartTraining()
{
    // The checks run from the cheapest to the most specific, and the first that fails decides the
    // alert: no category selected, too few patterns, no background picture.
    if (selectedId < 0) {
        Alert(275);
        return;
    }
    // A missing database gives the same alert as too few patterns.
    if (!database || database->CountSamplesByState(int32_t(selectedId), true) < kMinPositives) {
        Alert(439);
        return;
    }
    if (database->CountSamplesByState(int32_t(selectedId), false) < 1) {
        Alert(440);
        return;
    }
    // Tested before the picker is cleared and the samples are disabled, so a press during a
    // running job leaves the display alone.
    if (jobActive.load())
        return;
    ClearSamplePicker();
    if (g_controler)
        g_controler->Send(bus::kSamplesEnable, 0, 0, 0);
    StartJob(kTrain, true, true);
}

bool USwitchableMusterkonfigurationView::StartImport(int64_t category, bool patternFiles,
                                                     const std::vector<std::string>& paths)
{
    // A running import reads the same members that are set below, so they may not be touched
    // before this test has passed. An empty list is what a cancelled file dialog delivers.
    if (paths.empty() || jobActive.load())
        return false;
    ClearSampleImages();
    ClearSamplePicker();
    importCategory = category;
    importPatternFiles = patternFiles;
    importPaths = paths;
    return StartJob(kImport, true, true);
}

// --- messages ---

bool USwitchableMusterkonfigurationView::HandleMessage(int32_t code, BusWord value, BusWord extra, BusWord object)
{
    // Bus messages take the same way as the events of the controls, so one switch serves both and
    // their codes must not collide.
    return OnEvent(code, value, extra, object);
}

// The meaning of b, c and object depends on the code, and so does ownership: the name field hands
// over its string, a list row is just lent, and bus::Take claims the object of a message. The
// result tells whether the code was handled here.
bool USwitchableMusterkonfigurationView::OnEvent(int32_t code, BusWord b, BusWord c, BusWord object)
{
    switch (code) {
    case UScrollBar::kPositionChanged:
        return panel->OnScrolled(b, c, object);
    case kGrowButton:
        picker->Grow();
        return true;
    case kShrinkButton:
        picker->Shrink();
        return true;
    case kNameField: {
        // The string was allocated by the sender and is freed here on all paths, also when the
        // name is empty or a job is running and nothing is added.
        std::unique_ptr<CStringObject> text(reinterpret_cast<CStringObject*>(object));
        if (text && text->CStr() && *text->CStr() && !jobActive.load()) {
            pendingName = text->CStr();
            hasPendingName = true;
            ClearSampleImages();
            ClearSamplePicker();
            StartJob(kAddCategory, false, false);
        }
        return true;
    }
    case kNewButton: {
        const char* text = nameField->GetText();
        if (!text || !*text)
            nameField->Focus();
        else
            OnEvent(kNameField, 0, 0, reinterpret_cast<BusWord>(new CStringObject(text)));
        return true;
    }
    case kTrainButton:
        StartTraining();
        return true;
    case kCancelButton:
        // Only leaves a note that the classifier can see through its cancel counter; the job ends
        // by itself later. TrainCategory resets the counter at its start, so a press before a
        // training has no effect on it.
        cancelCounter->Set(1);
        return true;
    case kCategoryList: {
        auto* row = reinterpret_cast<CategoryListEntry*>(object);
        // An event without a row means that no category is selected; -1 is the value that
        // StartTraining and the delete job test for.
        if (!row) {
            selectedId = -1;
            return true;
        }
        if (b == UListView::kDoubleClick) {
            ClearSamplePicker();
            if (g_controler) {
                g_controler->Send(bus::kSampleChosen, 0, 0, 0);
                // The identifier travels in an object of its own, so the posted message does not
                // depend on the row still existing when it is read.
                bus::Post<bus::kSamplesLoad>(0, 0, std::make_unique<CInt64Range>(row->identifier));
            }
        } else if (b == UListView::kRightClick) {
            ShowCategoryMenu(row);
        } else if (b == UListView::kRowClicked) {
            selectedId = row->identifier;
        }
        return true;
    }
    case bus::kSamplePickerChanged:
        // The sample's id comes in b, and -1 means that the picker shows none, so there is nothing
        // to store.
        if (database && int32_t(b) != -1) {
            // The picture's origin inside the picker is packed into c as two signed 16-bit halves,
            // x low and y high; the int16_t cast restores the sign. With c = 0x0014FFF6 the origin
            // is (-10, 20), so a picker at (50, 50) with size 100 stores the rectangle (60, 30) to
            // (160, 130).
            const int32_t originX = int32_t(int16_t(c & 0xFFFF));
            const int32_t originY = int32_t(int16_t((c >> 16) & 0xFFFF));
            const int32_t x = pickerX->Get() - originX;
            const int32_t y = pickerY->Get() - originY;
            const int32_t size = pickerSize->Get();
            database->SetSampleRect(int32_t(b), x, y, x + size, y + size);
            if (g_controler)
                g_controler->Send(bus::kSampleRectChanged, b, 0, 0);
        }
        return true;
    case kStageSlider:
        stageLabel->SetText(std::to_string(SliderToStageCount(int32_t(c))).c_str());
        stageLabel->Invalidate(false);
        return true;
    case bus::kPatternRenameReply: {
        // The rename dialog owns and frees the request.
        auto* request = bus::Take<bus::kPatternRenameReply>(object);
        // 678 is the mark that the rename command put into its reply message; replies with another
        // mark, or with an unchanged name, are ignored.
        if (b != 678 || !request || !request->changed)
            return true;
        if (database)
            database->RenameCategory(int64_t(uint32_t(request->requesterValues[0])) |
                                         (int64_t(request->requesterValues[1]) << 32),
                                     request->name);
        ClearSampleImages();
        ClearSamplePicker();
        // The name is already stored, so the list merely has to be read again, now or after the
        // running job.
        if (jobActive.load())
            refreshQueued = true;
        else
            StartJob(kRefreshList, false, false);
        return true;
    }
    case bus::kPatternJobDone:
        JobDone();
        return true;
    case bus::kPatternsChanged:
        ClearSamplePicker();
        if (jobActive.load())
            refreshQueued = true;   // runs when the current job has ended
        else
            StartJob(kRefreshList, false, false);
        return true;
    case bus::kSampleChosen: {
        // The entry is owned from here on and freed at the end of the case. A message without an
        // entry means that no sample is chosen any more.
        auto entry = bus::Take<bus::kSampleChosen>(object);
        if (!entry)
            ClearSamplePicker();
        else
            ShowSampleInPicker(entry.get());
        return true;
    }
    default:
        return false;
    }
}

void USwitchableMusterkonfigurationView::ShowSampleInPicker(const SampleEntry* source)
{
    if (!database)
        return;
    // LoadSample takes a pointer it may write through, so it gets a copy. The rectangle and size
    // below come from the caller's unchanged entry.
    SampleEntry entry = *source;
    CScopedConnection session(database);
    if (!session.IsOpen())
        return;
    int32_t size = 0;
    std::unique_ptr<uint8_t[]> pixels(database->LoadSample(&entry, session.get(), &size));
    // A sample that cannot be loaded sends no message, so the picker keeps what it shows.
    if (!pixels || size <= 0)
        return;
    CPictureRecord record;
    record.sampleId = int32_t(source->sampleId);
    record.sampleRect[0] = source->left;
    record.sampleRect[1] = source->top;
    record.sampleRect[2] = source->right;
    record.sampleRect[3] = source->bottom;
    record.width = source->width;
    record.height = source->height;
    // The buffer belongs to the unique_ptr above and is lent to the record just while the holder
    // is built. The pointer is taken back afterwards, so that the record does not go out of scope
    // still holding it.
    record.pixels = pixels.get();
    record.pixelBytes = uint32_t(size);
    auto holder = std::make_unique<CPictureRecordHolder>(&record);
    record.pixels = nullptr;
    bus::Send<bus::kShowSample>(0, 0, std::move(holder));
}

// --- status ---

void USwitchableMusterkonfigurationView::OnTick()
{
    if (!running.load() && !finished.load())
        return;
    std::string text = "-";
    // The order of these tests decides what the line shows: the end of a job first, then loading,
    // then a pending cancellation, then the phase in which phaseCounter is 1, and otherwise the
    // normal training progress.
    if (finished.load()) {
        running = false;
        finished = false;
        progressBar->GetCounter()->Set(0);
        SetStatusText(ui::LanguageText(409));
    } else {
        const uint32_t elapsed = NowSeconds() - trainStart;
        // Splits the running time for the hh:mm:ss part: 3725 seconds give 1 hour, 2 minutes and 5
        // seconds.
        const uint32_t hours = elapsed / 3600, minutes = elapsed % 3600 / 60, seconds = elapsed % 60;
        char buffer[512];
        if (loading.load()) {
            std::snprintf(buffer, sizeof buffer, "%s (%d%%)", ui::LanguageText(428), progressBar->GetCounter()->Get());
        } else if (cancelCounter->Get() == 1) {
            // The stage counter starts at 0, so 1 is added wherever a stage is shown to the user.
            std::snprintf(buffer, sizeof buffer, "%s (%s:%d/%d) %02u:%02u:%02u", ui::LanguageText(436),
                          ui::LanguageText(437),
                          stageCounter->Get() + 1, stageCounter->GetUpper(), hours, minutes, seconds);
        } else if (phaseCounter->Get() == 1) {
            std::snprintf(buffer, sizeof buffer, "%s: %s (%d/%d,%d) (%s:%d) %02u:%02u:%02u", ui::LanguageText(409),
                          ui::LanguageText(429), phaseProgress->Get(), phaseProgress->GetUpper(), phaseResult->Get(),
                          ui::LanguageText(437), stageCounter->Get() + 1, hours, minutes, seconds);
        } else {
            // The lower bound of 1 avoids a division by zero before the upper limit is set. With
            // counter 4 and 20 stages the bar stands at 5 * 100 / 20 = 25 percent, so the stage in
            // progress already counts.
            const int32_t upper = std::max(stageCounter->GetUpper(), 1);
            progressBar->GetCounter()->Set(std::min(100, (stageCounter->Get() + 1) * 100 / upper));
            const double features =
                featureProgress->GetUpper() > 0 ? featureProgress->Get() * 100.0 / featureProgress->GetUpper() : 0.0;
            std::snprintf(buffer, sizeof buffer, "(%s %4.2f%%), %s:%d/%d (FP=%6.4f) %02u:%02u:%02u",
                          ui::LanguageText(423), features, ui::LanguageText(437), stageCounter->Get() + 1,
                          stageCounter->GetUpper(), double(falsePositiveRate->GetValue()), hours, minutes, seconds);
        }
        text = buffer;
    }
    SetStatusText(text);
    progressBar->Invalidate(false);
}

// --- worker ---

DWORD USwitchableMusterkonfigurationView::Run()
{
    // Runs on the worker thread. Whatever the job code, the function ends by posting the end
    // message, because only JobDone releases the lock taken by StartJob.
    SetBusyValue(1);
    bool changed = true;
    switch (job) {
    case kTrain:
        // Taken first, because both the clock in the status line and the stored training time are
        // measured from here.
        trainStart = NowSeconds();
        TrainCategory();
        // The status line is the user-interface thread's: its tick writes the progress there
        // until the job's end message, whose handler (JobDone) writes the last line.
        RefreshCategoryList();
        break;
    case kDuplicate:
        if (database)
            database->DuplicateCategory(int32_t(selectedId), false);
        RefreshCategoryList();
        break;
    case kImport:
        RunImportJob();
        RefreshCategoryList();
        break;
    case kAddCategory:
        if (database && hasPendingName)
            database->AddCategory(pendingName.c_str());
        // The name is used up once the category is added, so the same text is not added again by a
        // later job.
        pendingName.clear();
        hasPendingName = false;
        nameField->ClearText();
        RefreshCategoryList();
        break;
    case kRefreshList:
        RefreshCategoryList();
        // Reading the list changes no data, so other views are not told of a change.
        changed = false;
        break;
    case kDeleteCategory:
        if (selectedId != -1)
            DeleteCategory(selectedId);
        // The identifier no longer stands for a category, so commands that follow must not find it
        // selected.
        selectedId = -1;
        RefreshCategoryList();
        break;
    case kDeleteSamples:
        if (database)
            database->DeleteSamplesByState(int32_t(selectedId), deleteInUse);
        RefreshCategoryList();
        break;
    case kToggleLock:
        if (database)
            database->SetLocked(int32_t(selectedId), !database->IsLocked(int32_t(selectedId)));
        RefreshCategoryList();
        changed = false;
        break;
    case kAfterModelImport:
        // The model was already stored by the menu command; the job brings the list up to date and
        // lets the change be announced.
        RefreshCategoryList();
        break;
    default:
        changed = false;
        break;
    }
    // The work is done: the application need not wait for the end message to let the user quit.
    SetBusyValue(0);
    if (g_controler) {
        // The change goes out before the end message. Both are posted: JobDone waits for this
        // thread to end, so handling the message from here would make the thread wait for itself.
        if (changed)
            g_controler->Post(bus::kCategoriesChanged, 0, 0, 0);
        g_controler->Post(bus::kPatternJobDone, 0, 0, 0);
    }
    return 0;
}

bool USwitchableMusterkonfigurationView::DeleteCategory(int64_t id)
{
    if (database)
        database->DeleteCategory(int32_t(id & 0xFFFFFFFF));
    return true;
}

void USwitchableMusterkonfigurationView::RunImportJob()
{
    // Moves the paths out of the member, which leaves nothing behind for the next import to pick
    // up.
    const std::vector<std::string> paths = std::move(importPaths);
    importPaths.clear();
    // Cleared before the early return below, so that JobDone finds no figures of an earlier import
    // and ends with the plain ready text.
    lastImported = 0;
    lastImportFiles = 0;
    lastImportTooSmall = lastImportPresent = lastImportUnreadable = 0;
    const int32_t category = int32_t(importCategory & 0xFFFFFFFF);
    if (!database || category <= 0 || paths.empty())
        return;
    const std::string prefix = ui::LanguageText(importPatternFiles ? 418 : 419);
    database->SetXmlImported(category, false);
    // The result is measured as a difference of counts instead of being added up from single
    // calls: 40 samples before and 65 after mean 25 imported, however they were spread over the
    // files.
    const int32_t before = database->CountSamplesByState(category, importPatternFiles);
    lastImportWasPatternFiles = importPatternFiles;
    CBoundedCounter* progress = progressBar->GetCounter();
    const int32_t count = int32_t(paths.size());
    for (int32_t i = 0; i < count; ++i) {
        const std::string& path = paths[size_t(i)];
        if (importPatternFiles) {
            // The database reads a pattern file itself, so no pixels are passed along and the
            // checks for pictures below do not apply.
            database->ImportSamples(new CStringObject(path.c_str()), true, category, 6000, prefix.c_str(), nullptr, 0,
                                    0, progress);
            continue;
        }
        // Shows the share of files already finished: the third of 8 files, i = 2, starts at 25
        // percent.
        progress->Set(std::min(100, i * 100 / count));
        progressBar->Invalidate(false);
        // Asked before the picture is decoded, so files that are already there cost no loading
        // time.
        if (database->FindSampleFile(new CStringObject(path.c_str()), category)) {
            ++lastImportPresent;
            continue;
        }
        // The sizes stay 0 unless the file could be opened, and that is how a refusal gets its
        // reason. A picture of 800 x 600 counts as too small; a wrong file type leaves 0 x 0 and
        // counts as unreadable, as does a large enough picture whose decoding fails.
        int32_t width = 0, height = 0, code = -1;
        std::unique_ptr<uint8_t[]> grey(LoadTrainingImage(path, &width, &height, &code));
        if (grey && code == 0 && width > 127 && height > 95)
            database->ImportSamples(new CStringObject(path.c_str()), false, category, 6000, prefix.c_str(),
                                    grey.get(), width, height, progress);
        else if (width > 0 && height > 0 && (width < kMinPictureWidth || height < kMinPictureHeight))
            ++lastImportTooSmall;
        else
            ++lastImportUnreadable;
    }
    // Kept at 0 or above in case the category lost samples in the meantime, so that the status
    // line never shows a negative number.
    lastImported = std::max(0, database->CountSamplesByState(category, importPatternFiles) - before);
    lastImportFiles = count;
}

uint8_t* USwitchableMusterkonfigurationView::LoadTrainingImage(CStringObject* path, int32_t* width, int32_t* height,
                                                               int32_t* code)
{
    // Takes over the path and frees it also when it is unusable. The returned buffer belongs to
    // the caller and must be freed with delete[].
    const std::unique_ptr<CStringObject> owned(path);
    if (!path || !path->CStr())
        return nullptr;
    return LoadTrainingImage(std::string_view(path->CStr()), width, height, code).release();
}

std::unique_ptr<uint8_t[]> USwitchableMusterkonfigurationView::LoadTrainingImage(std::string_view pathText,
                                                                                 int32_t* width, int32_t* height,
                                                                                 int32_t* code)
{
    // Returns w * h grey bytes, row after row without padding, or null. The code is 0 on success
    // and -4 for a wrong type or too small a picture. Other failures leave it as it was, so
    // callers set it to -1 beforehand.
    if (!registry)
        return nullptr;
    const std::string path(pathText);
    // Decided by the file name alone, before the file is opened.
    if (registry->TypeForFileName(path.c_str()) != kPgmType) {
        if (code)
            *code = -4;
        return nullptr;
    }
    CImageLoader loader(registry);
    int32_t w = 0, h = 0;
    if (!loader.CreateDecoder(kPgmType) || !loader.Open(path.c_str(), &w, &h))
        return nullptr;
    // Written before the size is judged, so that RunImportJob can tell a picture that is too small
    // from one that could not be read.
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (w < kMinPictureWidth || h < kMinPictureHeight) {
        if (code)
            *code = -4;
        return nullptr;
    }
    CDibBitmap bitmap(w, h, false);
    if (!bitmap.Create() || !loader.Decode(&bitmap, false, nullptr) || !bitmap.GetBits())
        return nullptr;
    // Left uninitialised because the loop below writes each byte of it.
    auto grey = std::make_unique_for_overwrite<uint8_t[]>(size_t(w) * size_t(h));
    const uint8_t* bits = bitmap.GetBits();
    // The bitmap holds 4 bytes per pixel and rows without gaps. The first byte is enough, since
    // the colour channels of a grey picture are equal. At width 1024, pixel x = 3, y = 2 has index
    // 2051 and is read from byte 8204.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            grey[size_t(y) * w + x] = bits[(size_t(y) * w + x) * 4];
    if (code)
        *code = 0;
    return grey;
}

void USwitchableMusterkonfigurationView::WriteIndent(CBinaryFile* file, int32_t count)
{
    if (!file)
        return;
    // A count of zero or less writes nothing.
    for (int32_t i = 0; i < count; ++i)
        file->WriteByte(' ');
}

void USwitchableMusterkonfigurationView::WriteIndentToStream(std::FILE* stream, int32_t count)
{
    if (!stream)
        return;
    for (int32_t i = 0; i < count; ++i)
        std::fprintf(stream, " ");
}

void USwitchableMusterkonfigurationView::ExportPatternRaw(int64_t category, CStringObject* path)
{
    // Owns the path from here on. The file gets no header: it is a row of 576-byte records, one
    // for each exported pattern, so the number of patterns follows from its size.
    std::unique_ptr<CStringObject> owned(path);
    if (!path || !path->CStr() || category <= 0 || !database)
        return;
    CPatternClassifier classifier(25, 25, false);
    const int32_t n = database->CountSamples(int32_t(category));
    // Left before the file is opened, so a category without samples does not leave an empty file
    // behind.
    if (n == 0)
        return;
    CBinaryFile file(nullptr);
    if (!file.Open(path->CStr(), 2, nullptr))
        return;
    for (int32_t i = 0; i < n; ++i) {
        std::unique_ptr<CCategorySample> sample(database->LoadSampleAt(i, int32_t(category), true));
        // Background pictures and patterns smaller than the 25 x 25 window are passed over, so the
        // file may hold fewer records than the category has samples.
        if (!sample || !sample->greyPixels || sample->width < 25 || sample->height < 25 || sample->inUse != 1)
            continue;
        std::unique_ptr<double[]> values =
            classifier.ExtractSample(sample->greyPixels, sample->left, sample->top, sample->right, sample->bottom,
                                     sample->width, sample->height);
        if (!values)
            continue;
        // Takes the upper left 24 x 24 values of the 25 x 25 window, dropping the last row and
        // column: r = 1, c = 2 reads value 27 and writes byte 26. A value of 0.5 becomes 128, and
        // 1.0 would give 256 and is held at 255.
        uint8_t record[kRecordSide * kRecordSide];
        for (int32_t r = 0; r < kRecordSide; ++r)
            for (int32_t c = 0; c < kRecordSide; ++c)
                record[r * kRecordSide + c] = uint8_t(std::min(255, int32_t(values[size_t(r * 25 + c)] * 256.0)));
        file.Write(record, int32_t(sizeof record));
    }
}

// --- training ---

void USwitchableMusterkonfigurationView::TrainCategory()
{
    // Works in three steps on the worker thread: load the samples, train, store the model. The
    // category is read once at the start, so all three steps speak of the same one.
    CBoundedCounter* progress = progressBar->GetCounter();
    const int32_t category = int32_t(selectedId);
    bool failedForUser = false;
    // With -1 in place JobDone writes no training line, and it stays so when no usable sample was
    // found.
    lastTrainedStages = -1;
    lastTrainedFeatures = 0;
    lastTrainedAsked = 0;
    lastTrainedExhausted = false;
    {
        std::unique_ptr<CStringObject> name(database ? database->GetCategoryName(category) : nullptr);
        lastTrainedName = name && name->CStr() ? name->CStr() : "";
    }
    {
        CPatternClassifier classifier(25, 25, false);
        // Reset before the classifier sees it, or a cancellation from earlier would stop the new
        // training at once.
        cancelCounter->Set(0);
        classifier.SetCancelCounter(cancelCounter.get());
        loading = true;
        // The records hold plain pointers into the buffers owned by cells, so cells must live
        // until Train has returned. Growing the vector moves the owners but not the buffers, and
        // the pointers stay valid.
        std::vector<TrainingSample> records;
        std::vector<std::unique_ptr<int32_t[]>> cells;
        const int32_t n = database ? database->CountSamples(category) : 0;
        if (n > 0) {
            CPtrList* list = database->LoadSamples(category, true);
            const int32_t m = list ? list->Count() : 0;
            for (int32_t j = 0; j < m; ++j) {
                // Loading progress in percent; OnTick shows the same counter. With 50 samples, j =
                // 24 gives 50.
                progress->Set(int32_t(double(j + 1) * 100.0 / double(m)));
                progressBar->Invalidate(false);
                auto* sample = static_cast<CCategorySample*>(list->GetAt(j));
                if (!sample || !sample->greyPixels)
                    continue;
                TrainingSample record;
                // The label 1 marks a pattern; the other samples serve as background.
                record.label = sample->inUse;
                std::unique_ptr<int32_t[]> made;
                // A pattern is cut out of its stored pixels by its rectangle and brought to the 25
                // x 25 window. A picture under 25 pixels in either direction yields no cells and
                // is left out.
                if (sample->inUse == 1) {
                    if (sample->width > 24 && sample->height > 24) {
                        std::unique_ptr<double[]> values =
                            classifier.ExtractSample(sample->greyPixels, sample->left, sample->top, sample->right,
                                                     sample->bottom, sample->width, sample->height);
                        if (values)
                            made = classifier.ToIntValues(values.get(), 25, 25);
                        record.width = 25;
                        record.height = 25;
                    }
                } else if (sample->fileName && sample->fileName->CStr() && *sample->fileName->CStr()) {
                    // A background picture is read again from its file at full size. If that file
                    // has been moved, deleted or changed into something unreadable, the sample
                    // drops out without a message.
                    int32_t w = 0, h = 0, code = -1;
                    std::unique_ptr<uint8_t[]> grey(LoadTrainingImage(sample->fileName->CStr(), &w, &h, &code));
                    if (grey && code == 0) {
                        made = classifier.ToIntBytes(grey.get(), w, h);
                        record.width = w;
                        record.height = h;
                    }
                }
                if (made) {
                    // The pointer has to be taken before the move, after which made is empty.
                    record.cells = reinterpret_cast<uint32_t*>(made.get());
                    cells.push_back(std::move(made));
                    records.push_back(record);
                }
            }
            // The cells are buffers of their own, so the loaded samples can be released before the
            // long training begins.
            CCategoryDatabase::DeleteSampleList(list);
        }
        // Records exist only if the database does, so it is used below without another test.
        // Without records nothing is stored and the category keeps its model.
        if (!records.empty()) {
            // From here OnTick shows the stages instead of the loading percentage.
            loading = false;
            classifier.SetContext(progressBar);
            classifier.SetFeatureProgress(featureProgress.get());
            classifier.SetStageCount(SliderToStageCount(stageSlider->GetValue()));
            // The counters still hold the values of the last training and are reset before Train,
            // so that the status line does not start with old figures.
            falsePositiveRate->SetValue(0.0f);
            stageCounter->Set(0);
            stageCounter->SetUpper(100);
            phaseResult->Set(0);
            phaseResult->SetUpper(0);
            featureProgress->Set(0);
            featureProgress->SetUpper(176400);
            failureCounter->Set(0);
            // The classifier gets the addresses of the view's own counters. It writes them while
            // it trains and OnTick reads them, so progress needs no messages between the threads.
            parameters.falsePositiveRate = falsePositiveRate.get();
            parameters.secondRate = secondRate.get();
            parameters.falsePositiveDisplay = falsePositiveRate.get();
            parameters.phase = phaseCounter.get();
            parameters.stage = stageCounter.get();
            parameters.phaseProgress = phaseProgress.get();
            parameters.phaseResult = phaseResult.get();
            parameters.failure = failureCounter.get();
            // Frees the folder of the previous training; a new one is made only if false positives
            // are to be saved.
            delete parameters.tileFolder;
            parameters.tileFolder = nullptr;
            if (parameters.saveFalsePositives && application)
                parameters.tileFolder = new CStringObject(application->GetProgramFolder());
            parameters.mosaicWidth = 1024;
            parameters.mosaicHeight = 768;
            parameters.tileFile = parameters.tileX = parameters.tileY = 0;
            parameters.negativesPerPositive = 0.8f;
            parameters.useWorkerThreads = 0;
            parameters.workers[0] = parameters.workers[1] = nullptr;
            parameters.tryRotatedVariants = 1;
            parameters.maxFalsePositiveRate = 0.5;
            // Seeded from the clock, so two trainings with the same samples need not give the same
            // model.
            parameters.randomSeed = uint32_t(time(nullptr));
            // The classifier works on the member itself, which is how backgroundsExhausted can be
            // read from it after the training.
            classifier.SetTrainingParameters(&parameters);

            int32_t total = 0, stages = 0, trained = 0;
            classifier.Train(records.data(), int32_t(records.size()), &total, &stages, &trained);
            const bool cancelled = cancelCounter->Get() == 1;
            const bool failed = failureCounter->Get() != 0;
            // A failure counts as no stages at all, while a cancellation gives up the last one,
            // which may be incomplete. Cancelled with 7 trained stages, 6 remain; if one of them
            // has no weak classifiers, 5 are kept.
            int32_t s = failed ? 0 : trained;
            if (cancelled)
                s -= 1;
            s = std::max(s, 0);
            const CascadeStageRecord* records0 = classifier.GetStages();
            int32_t kept = 0;
            for (int32_t a = 0; a < s && records0; ++a)
                if (records0[a].weakCount > 0)
                    ++kept;
            // No features at all is a failure unless the user cancelled, because stopping before
            // the first stage is finished is no error to report.
            failedForUser = (total == 0 && !cancelled) || failed;
            // The flat model, the trained flag and the feature count in one transaction.
            database->StoreModel(category, records0, failedForUser ? 0 : kept, failedForUser ? 0 : total);
            if (!failedForUser)
                database->SetTrainTime(category, int32_t(NowSeconds() - trainStart));
            lastTrainedStages = failedForUser ? 0 : kept;
            lastTrainedFeatures = failedForUser ? 0 : total;
            lastTrainedAsked = stages;
            // A cancelled training also ends with fewer stages than asked, but then a shortage of
            // backgrounds is not the reason to show.
            lastTrainedExhausted = parameters.backgroundsExhausted != 0 && !cancelled;
        }
        loading = false;
    }
    progressBar->SetCentered(true);
    progress->Set(0);
    progressBar->Invalidate(false);
    if (failedForUser) {
        Focus();
        // Posted instead of calling Alert, because this is the worker thread and the message box
        // belongs to the user-interface thread. The text moves into the message, which owns it
        // from then on.
        bus::Post<bus::kAlert>(0, reinterpret_cast<BusWord>(GetHwnd()), std::make_unique<CStringObject>(ui::LanguageText(412)));
    }
}

// --- context menu ---

std::string USwitchableMusterkonfigurationView::Named(int32_t text, const std::string& name)
{
    // Substituted, never used as a format: a name may hold a "%".
    std::string caption = ui::LanguageText(text);
    // Replaces the first "%s" only; a text without one comes back unchanged.
    if (const size_t at = caption.find("%s"); at != std::string::npos)
        caption.replace(at, 2, name);
    return caption;
}

void USwitchableMusterkonfigurationView::ShowCategoryMenu(CategoryListEntry* row)
{
    if (!row) {
        selectedId = -1;
        return;
    }
    // The right click also selects the row, because the jobs started from the menu take their
    // category from this member.
    selectedId = row->identifier;
    if (!database)
        return;
    const int32_t id = int32_t(selectedId);
    // These four answers decide which entries are greyed. A lock stops importing samples, deleting
    // and renaming, while exporting, duplicating and importing a model stay possible.
    const bool locked = database->IsLocked(id);
    const int32_t patterns = database->CountSamplesByState(id, true);
    const int32_t pictures = database->CountSamplesByState(id, false);
    const bool trained = database->IsTrained(id);
    CPopupMenu menu(GetHwnd(), false);
    menu.Create();
    // The last two arguments are disabled and checked, in this order. The numbers used below are
    // the cases of RunMenuCommand and must stay in step with it.
    auto add = [&](int32_t command, const std::string& text, bool disabled, bool checked) {
        CStringObject item(text.c_str());
        menu.AddItem(command, &item, false, disabled, checked);
    };
    add(1400, ui::LanguageText(414), locked, false);
    add(1401, ui::LanguageText(420), locked, false);
    add(1402, "-", false, false);
    add(1403, ui::LanguageText(415), patterns < 1, false);
    add(1404, "-", false, false);
    add(1405, ui::LanguageText(433), locked || patterns < 1, false);
    add(1406, ui::LanguageText(434), locked || pictures < 1, false);
    add(1407, "-", false, false);
    add(1408, ui::LanguageText(426), false, false);
    add(1409, "-", false, false);
    add(1410, ui::LanguageText(438), !trained, false);
    add(1411, ui::LanguageText(446), false, false);
    add(1412, "-", false, false);
    add(1413, ui::LanguageText(422), false, locked);
    add(1414, "-", false, false);
    add(1415, Named(996, row->name), locked, false);
    add(1416, Named(825, row->name), locked, false);
    add(1417, "-", false, false);
    // The cancel entry has command 0, the value that the test below treats as nothing chosen.
    add(0, ui::LanguageText(26), false, false);
    POINT cursor{};
    GetCursorPos(&cursor);
    const int32_t command = menu.Track(cursor.x, cursor.y);
    if (command > 0)
        RunMenuCommand(command, row->identifier);
}

void USwitchableMusterkonfigurationView::RunMenuCommand(int32_t command, int64_t id)
{
    // Run knows just the member and not this parameter, so it is set before any job starts.
    selectedId = id;
    switch (command) {
    case 1400:
    case 1401: {
        char title[300];
        // This title text takes a number for its placeholder; the other has none and is printed
        // through "%s", so that its text is not read as a format.
        if (command == 1400)
            std::snprintf(title, sizeof title, ui::LanguageText(416), 2000);
        else
            std::snprintf(title, sizeof title, "%s", ui::LanguageText(445));
        const auto paths = command == 1400
                               ? ChooseOpenFiles(title, "raw", "RAW (*.raw)|*.raw||")
                               : ChooseOpenFiles(title, "pgm", "PGM (*.pgm, >= 1024x768 Pixel)|*.pgm||");
        StartImport(id, command == 1400, paths);
        break;
    }
    case 1403: {
        const std::string path =
            ChooseSaveFile(ui::LanguageText(417), "raw", "RAW (*.raw)|*.raw||", "exportedPattern.raw");
        if (!path.empty()) {
            // The export runs directly on the calling thread and not as a job, so the controls are
            // locked by hand for its duration.
            SetControlsEnabled(false);
            ExportPatternRaw(id, new CStringObject(path.c_str()));
            SetControlsEnabled(true);
        }
        break;
    }
    case 1405:
    case 1406:
        // Tells the one delete job which half to remove: the patterns for 1405, the background
        // pictures for 1406.
        deleteInUse = command == 1405;
        ClearSampleImages();
        ClearSamplePicker();
        StartJob(kDeleteSamples, false, true);
        break;
    case 1408:
        StartJob(kDuplicate, false, true);
        break;
    case 1410: {
        std::unique_ptr<CStringObject> name(database ? database->GetCategoryName(int32_t(id)) : nullptr);
        // The category's name is proposed as the file name; without a name the proposal is just
        // the extension.
        const std::string proposed = std::string(name && name->CStr() ? name->CStr() : "") + ".xml";
        const std::string path = ChooseSaveFile("", nullptr, nullptr, proposed);
        if (!path.empty() && id > 0 && database) {
            int32_t count = 0;
            // The stage array belongs to this code once loaded and has to go back through
            // DeleteArray after the export.
            CascadeStageRecord* stages = database->LoadModel(int32_t(id), &count);
            if (stages) {
                SetControlsEnabled(false);
                CClassifierModelFile::Export(path.c_str(), stages, count);
                CascadeStageRecord::DeleteArray(stages);
                SetControlsEnabled(true);
            }
        }
        break;
    }
    case 1411: {
        const auto paths = ChooseOpenFiles("", "xml", "XML (*.xml)|*.xml||");
        if (paths.empty() || !database)
            break;
        // The dialog allows several files, but one model belongs to a category, so just the first
        // path is used. The import itself happens here; the job follows only on success, and
        // otherwise the result is turned into the text of an alert.
        CClassifierModelFile::ImportResult result;
        if (CClassifierModelFile::Import(*database, int32_t(id), paths[0].c_str(), &result))
            StartJob(kAfterModelImport, false, false);
        else
            Alert(CClassifierModelFile::MessageId(result));
        break;
    }
    case 1413:
        ClearSampleImages();
        ClearSamplePicker();
        StartJob(kToggleLock, false, false);
        break;
    case 1415: {
        std::unique_ptr<CStringObject> name(database ? database->GetCategoryName(int32_t(id)) : nullptr);
        const std::string question = Named(607, name && name->CStr() ? name->CStr() : "");
        // Nothing is cleared or started unless the user agrees. The job then deletes the category
        // held in selectedId.
        if (Ask(question)) {
            ClearSampleImages();
            ClearSamplePicker();
            StartJob(kDeleteCategory, false, false);
        }
        break;
    }
    case 1416: {
        std::unique_ptr<CStringObject> name(database ? database->GetCategoryName(int32_t(id)) : nullptr);
        // The request goes to the dialog, which owns it from the posting on, so it is not freed
        // here. The answer arrives later in OnEvent as kPatternRenameReply.
        auto* request = new RenameRequest();
        const char* old = name && name->CStr() ? name->CStr() : "";
        // The identifier is split into two 32-bit halves that travel with the request: 0x100000005
        // becomes 5 and 1. OnEvent joins them again in the same order.
        request->requesterValues[0] = int32_t(id & 0xFFFFFFFF);
        request->requesterValues[1] = int32_t(id >> 32);
        // Both fields start with the present name; snprintf cuts a name that is too long for its
        // buffer and still terminates it.
        std::snprintf(request->oldName, sizeof request->oldName, "%s", old);
        std::snprintf(request->name, sizeof request->name, "%s", old);
        std::snprintf(request->firstPrompt, sizeof request->firstPrompt, "%s:", ui::LanguageText(1032));
        std::snprintf(request->secondPrompt, sizeof request->secondPrompt, "%s:", ui::LanguageText(1033));
        // The reply carries the request itself and the mark 678, by which OnEvent recognises it as
        // the answer to this command. It must be attached before the request is posted.
        request->reply = new CDeferredMessage(bus::kPatternRenameReply, 678, 0, request);
        RenameRequest::Post(request);
        break;
    }
    default:
        break;
    }
}
