/*
 * Finds catalogue pictures that resemble a reference picture, on a worker thread that StartRun
 * sets going from the user-interface side. StartRun copies the tolerance and the marked records,
 * sets the mode and starts the thread; Run then does the feature pass if it is still needed,
 * searches, and posts bus::kHueSortDone, on which HandleMessage calls EndRun. While running is
 * set, clicks on pictures and mark buttons change nothing, as the worker may replace the grid's
 * list. The controls exist only from OnInitDialog on, so code that can be reached earlier tests
 * them for null.
 */
#include "search/UDialogStartHueSort.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/HueSortFeatures.h"
#include "core/BusCodes.h"
#include "ui/host/CImportHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "search/CHueFeaturePass.h"
#include "search/CHueSortQuery.h"
#include "search/HueSearchRecord.h"
#include "catalogue/CScopedConnection.h"
#include "ui/CGdiFont.h"
#include "core/CRectangle.h"
#include "ui/CSkinBitmap.h"
#include "ui/UButton.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"
#include "ui/UProgressBar.h"
#include "ui/UScrollBar.h"
#include "ui/USlider.h"
#include "ui_catalogue/CMultiImageCellPainter.h"
#include "ui_catalogue/UImageView.h"
#include "ui_catalogue/UMultiImageView.h"
#include "views/browse/grid/CImageListSelection.h"
#include "views/browse/grid/CPictureList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kClientWidth = 663;
constexpr int32_t kClientHeight = 585;
constexpr const char* kAccuracyKey = "dialogstarthuesort.accuracy";
constexpr const char* kCloseKey = "dialogstarthuesort.checkboxclosedialog";
constexpr const char* kLeftKey = "dialogstarthuesort.left";
constexpr const char* kTopKey = "dialogstarthuesort.top";

CMainCatalog* CatalogueOf(CImportHost* application) { return application ? application->GetCatalogue() : nullptr; }

void ShowControl(UControl* control, bool on)
{
    if (!control)
        return;
    if (on)
        control->Show();
    else
        control->Hide();
    control->Enable(on);
}

}  // namespace

// The controls wait for OnInitDialog, which gets the window they are placed in. The two counters
// exist from the start, because the destructor sets cancel even if the dialog was never opened.
UDialogStartHueSort::UDialogStartHueSort(CImportHost* application, HINSTANCE instance, HWND parent)
    : UDialog(instance, parent)
    , application(application)
    , catalog(CatalogueOf(application))
    , cancel(std::make_unique<CBoundedCounter>(0))
    , progress(std::make_unique<CBoundedCounter>(0))
{
    SetName("dialogstarthuesort");
}

UDialogStartHueSort::~UDialogStartHueSort()
{
    // The worker uses the grid, the counters and the marked copies: it ends first.
    cancel->Set(1);
    // Without cancel set first, a feature pass under way could hold this up to its last picture.
    Kill(INFINITE);
    if (g_controler)
        g_controler->RemoveTimerClient(this);
    DeleteOwnedChildren();   // the controls report to this dialog: they go while it is whole
}

void UDialogStartHueSort::Adopt(UControl* control, bool listen)
{
    if (!control)
        return;
    control->Subclass(control);
    control->SetBackgroundColor(ui::ThemeColor(1));
    if (listen && g_controler)
        g_controler->AddListener(control);
    AdoptChild(control);
}

// text is the number of a language text, not the text itself. With the dialog as listener, a click
// arrives in HandleMessage with id as its code.
UButton* UDialogStartHueSort::AddButton(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int32_t text)
{
    auto* button = new UButton(GetInstance(), GetHwnd(), id, x, y, width, height, 0);
    Adopt(button, true);
    button->SetListener(this);
    button->SetText(ui::LanguageText(text));
    button->SetTextColor(0xF0F0F0);
    button->Show();
    return button;
}

ULabel* UDialogStartHueSort::AddLabel(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int32_t text,
                                      int32_t fontSize, const char* alignment, const char* verticalAlignment)
{
    auto* label = new ULabel(GetInstance(), GetHwnd(), id, x, y, width, height,
                             ui::LanguageText(text));
    Adopt(label, false);
    label->SetFont(new CGdiFont(fontSize, "Arial", false));
    label->SetAlignment(alignment);
    label->SetVerticalAlignment(verticalAlignment);
    label->Show();
    label->Enable(false);
    return label;
}

// Builds the controls in an order that matters in places: the scroll bar must come before the grid
// that shares its counter, and ShowReference comes last because it needs the picture view.
// SetReference has to be called before this, or the picture stays empty.
void UDialogStartHueSort::OnInitDialog(HWND hwnd)
{
    UDialog::OnInitDialog(hwnd);
    CPrefsStore* prefs = GetPrefs();
    if (prefs)
        prefs->GetInt(kCloseKey, 0);   // kept for the stored settings; the dialog has no such box
    // Without preferences the slider starts at 50; a stored value outside 0 to 99 is pulled to the
    // nearer end.
    const int32_t accuracy = std::clamp(prefs ? prefs->GetInt(kAccuracyKey, 50) : 50, 0, 99);
    ui::PlaceDialog(this, hwnd, kLeftKey, kTopKey, 663, 585, kClientWidth, kClientHeight, 40, 40, 10, 10);
    const int32_t w = GetClientWidth();

    reference = new UImageView(GetInstance(), hwnd, kReference, 27, 68, 130, 130, 0, true);
    Adopt(reference, false);
    reference->SetBackgroundColor(0x292929);
    reference->Show();
    reference->Enable(false);
    AddLabel(kReferenceCaption, 27, 49, 130, 14, 1153, 13, "center", "top");
    progressCaption = AddLabel(kProgressCaption, 50, 360, w - 100, 16, 1158, 14, "center", "top");
    progressCaption->SetTextColor(ui::ThemeHighlightColor());
    progressCaption->Hide();

    progressBar = new UProgressBar(GetInstance(), hwnd, kProgress, 50, 380, w - 100, 6, 0);
    Adopt(progressBar, true);
    progressBar->SetCaption("");
    progressBar->Hide();
    progressBar->Enable(false);

    cancelButton = AddButton(kCancel, w / 2 - 68, 395, 136, 28, 26);
    cancelButton->Hide();
    cancelButton->Enable(false);

    slider = new USlider(GetInstance(), hwnd, kTolerance, 178, 181, 456, 22, 1, nullptr);
    Adopt(slider, true);
    slider->SetListener(this);
    slider->GetCounter()->SetUpper(100);
    slider->SetValue(accuracy);
    // Eighths of the 0 to 100 range, rounded down: 12.5 becomes 12 and 37.5 becomes 37.
    static constexpr int32_t kTicks[] = {0, 12, 25, 37, 50, 62, 75, 87, 100};
    slider->SetTicks(kTicks, int32_t(std::size(kTicks)));
    slider->AddTooltip(ui::LanguageText(1152), 250, nullptr);
    slider->Show();
    AddLabel(kSliderStart, 178, 166, 200, 14, 1154, 12, "left", "middle");
    AddLabel(kSliderEnd, 434, 166, 200, 14, 1155, 12, "right", "middle");

    startButton = AddButton(kStart, 25, 211, 90, 28, 568);
    takeOverButton = AddButton(kTakeOver, 125, 211, 90, 28, 651);
    closeButton = AddButton(kClose, w - 158, 211, 137, 28, 188);
    markAllButton = AddButton(kMarkAll, 178, 55, 137, 28, 1156);
    unmarkAllButton = AddButton(kUnmarkAll, 178, 88, 137, 28, 1157);
    title = AddLabel(kTitle, 10, 15, w - 20, 24, 1149, 22, "center", "top");

    scrollBar = new UScrollBar(GetInstance(), hwnd, kScrollBar, w - 27, 248, 6, 327, UScrollBar::kVertical, 0);
    Adopt(scrollBar, true);
    CSkinBitmap* skins[8];
    for (int32_t i = 0; i < 8; ++i)
        skins[i] = new CSkinBitmap(GetInstance(), 9040 + i);
    scrollBar->SetSkinBitmaps(skins);

    auto* painter = new CMultiImageCellPainter(1.0f);
    painter->SetFrameColor(ui::ThemeHighlightColor());
    painter->SetMarkerBitmap(new CSkinBitmap(GetInstance(), 9050, 0, true));
    // The grid ends one pixel before the scroll bar: with w = 663 it reaches from 25 to 635 and
    // the bar starts at 636.
    resultGrid = new UMultiImageView(GetInstance(), hwnd, kResultGrid, 25, 248, w - 53, 327, 0, true);
    Adopt(resultGrid, true);
    resultGrid->SetCellPainter(painter);
    resultGrid->SetPerLine(9);
    resultGrid->SetVisibleLines(5);
    resultGrid->SetCellWidth(130);
    resultGrid->SetCellHeight(130);
    resultGrid->SetScale(0.5f);
    resultGrid->SetCatalog(catalog);
    resultGrid->SetListener(this);
    // Grid and bar work on one counter: the grid is given the bar's position, and the bar reports
    // its moves to the grid.
    resultGrid->SetPositionCounter(scrollBar->GetPosition());
    scrollBar->SetListener(resultGrid);
    resultGrid->Show();
    scrollBar->Show();

    ShowReference();
}

void UDialogStartHueSort::ShowReference()
{
    if (referenceId < 0 || !reference)
        return;
    CScopedConnection conn(catalog);
    if (!conn.IsOpen())
        return;
    int32_t size = 0, width = 0, height = 0, kind = 0;
    uint8_t* data = catalog->LoadThumbnail(referenceId, conn.get(), &size, &width, &height, &kind);
    if (data) {
        // The buffer belongs to this method and is freed right after the call, so the view must
        // not keep the pointer.
        reference->SetImage(data, size, width, height, kind);
        delete[] data;
    }
}

int32_t UDialogStartHueSort::OnEraseBackground(UINT, WPARAM wParam, LPARAM)
{
    auto hdc = reinterpret_cast<HDC>(wParam);
    const int32_t w = GetClientWidth();
    const int32_t h = GetClientHeight();
    FillRect(hdc, ui::ThemeColor(1), CRectangle(0, 0, w, h));
    const COLORREF highlight = ui::ThemeHighlightColor();
    Bevel(hdc, highlight, highlight, CRectangle(0, 0, w, h - 1));
    FrameRect(hdc, 0x444444, CRectangle(170, 47, 642, 205));
    FrameRect(hdc, 0x444444, CRectangle(25, 47, 158, 204));
    FrameRect(hdc, 0x505050, CRectangle(43, 352, 620, 434));
    return 1;
}

void UDialogStartHueSort::Close(INT_PTR result)
{
    if (CPrefsStore* prefs = GetPrefs()) {
        prefs->SetInt(kCloseKey, 0, 0);
        if (slider)
            prefs->SetInt(kAccuracyKey, slider->GetValue(), 50);
    }
    UDialog::Close(result);
}

void UDialogStartHueSort::OnDestroy() { ui::SaveDialogPosition(this, kLeftKey, kTopKey); }

// cancelButton is not among them: it has to stay usable while the others are locked during a run.
void UDialogStartHueSort::EnableButtons(bool on)
{
    for (UButton* button : {startButton, takeOverButton, closeButton, markAllButton, unmarkAllButton})
        if (button) {
            button->SetGreyed(!on);
            button->Enable(on);
        }
}

// Runs on the user-interface thread. Tolerance, marks and mode are set before Start, because the
// worker reads them without a lock. A call during a run does nothing.
void UDialogStartHueSort::StartRun()
{
    if (running)
        return;
    // A cancelled run leaves this at 1, which would stop the new pass at once.
    cancel->Set(0);
    progress->Set(0);
    tolerance = slider ? slider->GetValue() : 50;
    // The marks are read here, where the user sets them, not on the worker.
    markedAtStart = std::make_unique<CPtrList>(true, new CImageRecordDeleter);
    if (CPtrList* shown = resultGrid ? resultGrid->GetList() : nullptr)
        for (int32_t i = 0; i < shown->Count(); ++i) {
            auto* record = static_cast<CImageRecord*>(shown->GetAt(i));
            if (record && record->marked == 1)
                markedAtStart->Add(record->CopyWithoutPictures());
        }
    EnableButtons(false);
    // With the features in place only the search is left: the grid stays in view, and neither
    // progress nor cancel button is shown.
    if (featuresReady) {
        ShowControl(resultGrid, true);
        ShowControl(scrollBar, true);
        ShowControl(progressBar, false);
        mode = kSearchOnly;
    } else {
        if (progressCaption)
            progressCaption->Show();
        ShowControl(resultGrid, false);
        ShowControl(scrollBar, false);
        ShowControl(cancelButton, true);
        if (progressBar) {
            progressBar->Show();
            progressBar->Enable(false);
            progressBar->GetCounter()->Set(0);
            progressBar->Invalidate(true);
        }
        mode = kFeaturesThenSearch;
    }
    // Set before Start: a bus::kHueSortDone that arrives with running false is not handled, and
    // the buttons would stay off.
    running = true;
    if (g_controler)
        g_controler->AddTimerClient(this);
    // No thread means no bus::kHueSortDone, so the dialog is freed here.
    if (!Start()) {
        running = false;
        mode = kIdle;
        EndRun();
    }
}

// The done message is posted from inside Run, so the thread may still be on its way out; Wait lets
// it end before the start button is usable again.
void UDialogStartHueSort::EndRun()
{
    Wait();
    running = false;
    if (g_controler)
        g_controler->RemoveTimerClient(this);
    if (progressCaption)
        ShowControl(progressCaption, false);
    ShowControl(cancelButton, false);
    ShowControl(progressBar, false);
    ShowControl(resultGrid, true);
    ShowControl(scrollBar, true);
    EnableButtons(true);
    Invalidate();
}

// Carries the worker's percentage into the bar, so the worker itself does not touch the bar.
void UDialogStartHueSort::OnTick()
{
    if (running && progressBar && progressBar->IsShown()) {
        progressBar->GetCounter()->Set(progress->Get());
        progressBar->Invalidate(false);
    }
}

// A feature pass that returns an error, or a requested stop, leaves the search out, but the done
// message is still posted, since EndRun hangs on it.
DWORD UDialogStartHueSort::Run()
{
    int32_t result = 0;
    if (mode == kFeaturesThenSearch) {
        result = ExtractFeatures();
        if (result == 0 && !IsStopRequested())
            result = Search();
    } else if (mode == kSearchOnly) {
        result = Search();
    }
    // At most 200 tries, 10 ms apart: after about two seconds the message is given up.
    if (g_controler)
        for (int i = 0; i < 200 && !g_controler->Post(bus::kHueSortDone, result, 0, 0); ++i)
            Sleep(10);   // a full bus: the buttons would stay off
    return 0;
}

// completed is needed beside the result, because a stopped pass can also return 0. The pass writes
// its percentage to progress, and is handed both cancel and the thread's own stop request.
int32_t UDialogStartHueSort::ExtractFeatures()
{
    featuresReady = true;
    CHueFeaturePass pass(catalog, nullptr, cancel.get(), progress.get());
    bool completed = false;
    const int32_t result = pass.Run([this] { return IsStopRequested(); }, &completed);
    if (result == 0 && !completed)
        featuresReady = false;   // stopped: the next search runs the pass again
    return result;
}

// Reads only the copies taken by StartRun. BuildRanges widens the reference's ranges by the marked
// pictures and returns their ids, with which the same pictures are marked again in the new result.
int32_t UDialogStartHueSort::Search()
{
    CHueSortQuery query(catalog);
    HueSearchRecord r;
    r.tolerance = tolerance;
    query.GetFeatures(referenceId, &r);   // without a row the reference is searched with zeros
    std::vector<int64_t> marked;
    CHueSortQuery::BuildRanges(&r, markedAtStart.get(), &marked);
    CPtrList* found = query.RunQuery(&r);
    if (!found)
        return 0;   // no connection: the grid keeps what it shows
    if (found->Count() == 0) {
        delete found;
        return 0;
    }
    // Marks are set by position in the new list: with marked ids 7 and 9 and found ids 9, 4, 7,
    // places 0 and 2 are marked. This has to happen before SetList, which gives the list away.
    CGridSelection marks = CImageListSelection::MarksOf(found);
    for (int32_t i = 0; i < found->Count(); ++i) {
        auto* record = static_cast<CImageRecord*>(found->GetAt(i));
        if (std::find(marked.begin(), marked.end(), record->fileId) != marked.end())
            marks.Mark(i);
    }
    if (resultGrid)
        resultGrid->SetList(found);
    else
        delete found;
    return 0;
}

// Copies field by field, so a field added to CImageRecord reaches the result view only if it is
// added here too. The mark is left out, and the index is built once all records are in.
CPtrList* UDialogStartHueSort::CopyResultList(CPtrList* list)
{
    if (!list || list->Count() == 0)
        return nullptr;
    auto* copy = new CPtrList(true, new CImageRecordDeleter);
    for (int32_t i = 0; i < list->Count(); ++i) {
        const auto* from = static_cast<CImageRecord*>(list->GetAt(i));
        auto* to = new CImageRecord;
        std::memcpy(to->filename, from->filename, sizeof to->filename);
        to->sourceKind = from->sourceKind;
        to->mediumId = from->mediumId;
        to->folderId = from->folderId;
        to->fileId = from->fileId;
        to->rotation = from->rotation;
        to->effectsAvailable = from->effectsAvailable;
        to->origWidth = from->origWidth;
        to->origHeight = from->origHeight;
        std::copy(std::begin(from->hue), std::end(from->hue), to->hue);
        std::copy(std::begin(from->brightness), std::end(from->brightness), to->brightness);
        copy->Add(to);
    }
    copy->BuildIndex();
    return copy;
}

void UDialogStartHueSort::SetMarks(int32_t value)
{
    CPtrList* list = resultGrid ? resultGrid->GetList() : nullptr;
    if (!list)
        return;
    for (UButton* button : {markAllButton, unmarkAllButton}) {
        button->SetGreyed(true);
        button->Enable(false);
    }
    CImageListSelection::MarksOf(list).MarkAll(value != 0);
    resultGrid->Refresh();
    for (UButton* button : {markAllButton, unmarkAllButton}) {
        button->SetGreyed(false);
        button->Enable(true);
    }
}

bool UDialogStartHueSort::HandleMessage(int32_t code, BusWord word1, BusWord, BusWord word3)
{
    switch (code) {
    case kStart:
        StartRun();
        return true;
    case kCancel:
        cancel->Set(1);
        return true;
    case bus::kHueSortDone:
        if (!running)
            return false;
        EndRun();
        return true;
    case kResultGrid:
        // Left alone during a run, because the worker may replace the list that holds the clicked
        // record.
        if (int32_t(word1) == UMultiImageView::kRecordClicked && word3 && !running) {
            auto* record = reinterpret_cast<CImageRecord*>(word3);
            record->marked = record->marked == 1 ? 0 : 1;
            resultGrid->Refresh();
        }
        return true;
    case kMarkAll:
    case kUnmarkAll:
        if (!running)
            SetMarks(code == kMarkAll ? 1 : 0);
        return true;
    case kTolerance:
        return true;   // read when a search starts
    // Order counts: the old results are cleared before the new list is sent, or it would be wiped
    // as well. An empty grid gives no copy, and the dialog just closes.
    case kTakeOver: {
        Wait();
        std::unique_ptr<CPtrList> copy(CopyResultList(resultGrid ? resultGrid->GetList() : nullptr));
        if (copy && g_controler) {
            g_controler->Send(bus::kViewMode, 1, 1, BusWord(-1));
            g_controler->Send(bus::kClearSearchResults, 0, 0, 0);
            // Whoever takes the list owns it; nobody listening leaves it to us.
            // The sorted records are kept whole: their order is the sort's.
            bus::Send<bus::kSearchResults>(0, 0, std::make_unique<CPictureList>(*copy));
        }
        Close(0);
        return true;
    }
    case kClose:
        // Set before Wait, which would otherwise last until the feature pass has gone through the
        // catalogue.
        cancel->Set(1);
        Wait();
        Close(0);
        return true;
    case bus::kColoursChanged:
        // The casts give the three pointers one type, which the initializer list needs. The case
        // returns false so that other listeners can recolour too.
        for (UControl* control : {static_cast<UControl*>(startButton), static_cast<UControl*>(closeButton),
                                  static_cast<UControl*>(title)})
            if (control)
                control->SetBackgroundColor(ui::ThemeColor(1));
        Invalidate();
        return false;
    default:
        return false;
    }
}
