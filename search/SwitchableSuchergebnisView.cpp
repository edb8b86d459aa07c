#include "search/SwitchableSuchergebnisView.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CPreviewSource.h"
#include "catalogue/CScopedConnection.h"
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "views/browse/grid/CPageReader.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CNamedMutexLock.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "imaging/ImageAdjustments.h"
#include "search/LiveHitList.h"
#include "ui/CDeferredMessage.h"
#include "ui/CDibBitmap.h"
#include "core/CInt64Range.h"
#include "ui/UControlHelpers.h"
#include "ui/UImageButton.h"
#include "ui/UScrollBar.h"
#include "views/browse/grid/CFolderContentCellPainter.h"
#include "views/browse/grid/CPictureList.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace {

using ScopedLock = CNamedMutexLock;

}  // namespace

SwitchableSuchergebnisView::SwitchableSuchergebnisView(CApplicationBase* application, int32_t id, int32_t x,
                                                       int32_t y, int32_t width, int32_t height, DWORD exStyle,
                                                       bool createNow)
    : ThumbnailGridView(application, id, x, y, width, height, exStyle, createNow, "MutexSwitchableulistfolder",
                        CVisibleCellsWorker::kUntilRequested)
{
    // Hidden at start: nothing is drawn before the first show or the first results.
    worker.StartWhenNeeded(true);
}

SwitchableSuchergebnisView::~SwitchableSuchergebnisView()
{
    worker.Stop();
    {
        std::lock_guard hold(handOverLock);
        DropIncoming();
    }
    delete announcement.exchange(nullptr);
    delete pictures;
}

void SwitchableSuchergebnisView::DropIncoming()
{
    delete incomingList;
    incomingList = nullptr;
    for (CPictureList* batch : incomingBatches)
        delete batch;
    incomingBatches.clear();
}

void SwitchableSuchergebnisView::SetupTitleBar(bool flag)
{
    ShowTitleBar(flag, nullptr);
    UImageButton* bar = GetTitleBar();
    if (!flag || !bar)
        return;
    bar->Enable(true);
    bar->SetListener(this);
    AddMarkButtons(kMarkAllButton, kUnmarkAllButton);
    SetSize(GetWidth(), GetHeight());
}

// --- geometry ------------------------------------------------------------------------------------

int32_t SwitchableSuchergebnisView::SourceKindOf(const CImageRecord* record) const { return record->sourceKind; }

int32_t SwitchableSuchergebnisView::EmptyTextId() const
{
    return count.load() == 0 || !pictures || pictures->Count() == 0 ? kEmptyText : 0;
}

int32_t SwitchableSuchergebnisView::CellCount() { return pictures ? pictures->Count() : 0; }

CImageRecord* SwitchableSuchergebnisView::CellRecord(int32_t index)
{
    CImageRecord* record = pictures ? pictures->At(index) : nullptr;
    // The painter reads the mark from the record; the marks are kept by position.
    if (record)
        record->marked = pictures->IsMarked(index) ? 1 : 0;
    return record;
}

CGridSelection SwitchableSuchergebnisView::Marks()
{
    // The list member is read at each call: a new list installed later is the one marked.
    return CGridSelection([this] { return pictures ? pictures->Count() : 0; },
                          [this] { return pictures ? pictures->Marks() : nullptr; });
}

int32_t SwitchableSuchergebnisView::ListTag() { return pictures ? pictures->Kind() : 0; }

int32_t SwitchableSuchergebnisView::IndexOfImage(int64_t imageId) { return pictures ? pictures->IndexOf(imageId) : -1; }

CPtrList* SwitchableSuchergebnisView::MarkedRecords()
{
    if (!pictures)
        return new CPtrList(true, new CImageRecordDeleter());
    // A marked hit deleted meanwhile is left out: nothing is handed on for it.
    return pictures->CopyMarked(CPictureList::Missing::kLeaveOut);
}

void SwitchableSuchergebnisView::FreeList()
{
    ThumbnailGridView::FreeList();
    delete pictures;
    pictures = nullptr;
}

void SwitchableSuchergebnisView::Install(CPictureList* list)
{
    FreeList();
    pictures = list;
    pictures->SetReader([this](int32_t kind, const std::vector<int64_t>& keys,
                               const std::function<void(CImageRecord*)>& found) {
        pages->Read(kind, keys, [&](CImageRecord* record) {
            record->sourceKind = kind;
            found(record);
        });
    });
}

void SwitchableSuchergebnisView::UpdateScrollRange(int32_t n)
{
    const int32_t rows = VisibleRows();
    const int32_t columns = Columns(clientWidth);
    const int32_t perPage = n / rows == 0 ? 1 : n / rows;
    ShowScrollRange(std::max(1, (n - rows) / columns), firstShownRow.load(),
                    std::clamp(int32_t(rows * 100.0 / perPage), 20, 100));
}

// --- state ---------------------------------------------------------------------------------------

void SwitchableSuchergebnisView::AskRefresh()
{
    if (busy.load()) {
        pendingRedraw = true;
        return;
    }
    // Every other step draws the grid as well: a refresh never replaces one.
    worker.RequestFrom(Step::kIdle, Step::kLayout);
}

bool SwitchableSuchergebnisView::HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object)
{
    switch (code) {
    case UScrollBar::kPositionChanged:
        if (reinterpret_cast<UScrollBar*>(object) != scrollBar)
            return false;
        // The bar reports the worker's own settings of its range too: only a new row counts.
        if (int32_t(second) == firstShownRow.load())
            return true;
        firstShownRow = int32_t(second);
        AskRefresh();
        return true;
    case UScrollBar::kCtrlDragMoved: {
        if (reinterpret_cast<UScrollBar*>(object) != scrollBar)
            return false;
        CAppHost* host = CAppHost::From(application);
        if (host)
            CAppHost::DragColumnWidth(host->GetContentColumnWidth(), GetHwnd(), int32_t(second));
        return true;
    }
    case bus::kSearchResults: {
        CPictureList* list = bus::Take<bus::kSearchResults>(object).release();   // handed to the worker below
        if (!list)
            return true;
        {
            // A list that was never shown makes way for the newer one, and so do the
            // batches of the search before.
            std::lock_guard hold(handOverLock);
            DropIncoming();
            incomingList = list;
            incomingSearch = int32_t(value);
        }
        if (!announcement.load())
            worker.Request(Step::kInstall);
        return true;
    }
    case bus::kMoreSearchResults: {
        auto batch = bus::Take<bus::kMoreSearchResults>(object);
        if (!batch)
            return true;
        {
            std::lock_guard hold(handOverLock);
            if (int32_t(value) == 0 || int32_t(value) != incomingSearch)
                return true;   // a search no longer shown
            incomingBatches.push_back(batch.release());
        }
        // Taken by the next list step; a step of its own only when the worker is idle or
        // about to redraw (the list step draws as well), so that no other step is lost.
        if (!worker.RequestFrom(Step::kIdle, Step::kInstall))
            worker.RequestFrom(Step::kLayout, Step::kInstall);
        worker.Wake();   // also for batches that wait for the step running now
        return true;
    }
    case bus::kSearchReveal: {
        auto key = bus::Take<bus::kSearchReveal>(object);
        if (key && !busy.load()) {
            revealKey = key->GetValue();
            worker.Request(Step::kFocus);
        }
        return true;
    }
    case bus::kSearchReloadThumbnails:
        if (!busy.load())
            AskRefresh();
        return true;
    case bus::kPatternAnnounced: {
        auto* message = bus::Take<bus::kPatternAnnounced>(object).release();   // kept as the announcement
        if (!message)
            return true;
        // Under the list mutex: the worker reads the previous search's hits only while it
        // holds it, and that list goes once this message has been taken.
        ScopedLock lock(listLock, 10000);
        {
            std::lock_guard hold(handOverLock);
            incomingSearch = 0;   // a criteria search still delivering is shown no more
            for (CPictureList* batch : incomingBatches)
                delete batch;
            incomingBatches.clear();
        }
        delete announcement.exchange(message);
        hitStream = static_cast<LiveHitList*>(message->GetObject());
        busy = true;
        worker.Request(Step::kStart);
        return true;
    }
    case bus::kPatternSearchEnded:
        busy = false;
        worker.Request(Step::kFinish);
        return true;
    case bus::kClearSearchResults:
        ClearView();
        return true;
    case kMarkAllButton:
    case kUnmarkAllButton:
        OnKeyUp(code == kMarkAllButton ? 'a' : 'd', 0);
        Focus();
        return true;
    default:
        return false;
    }
}

bool SwitchableSuchergebnisView::TakeCommand()
{
    // The announced search waits for this step whatever else was asked meanwhile: the image
    // search starts only when the announcement comes back.
    if (announcement.load())
        StepStartPattern();
    return announcement.load() != nullptr;
}

bool SwitchableSuchergebnisView::WhileIdle()
{
    bool batchesWaiting;
    {
        std::lock_guard hold(handOverLock);
        batchesWaiting = !incomingBatches.empty();
    }
    if (batchesWaiting) {
        StepNewList();
        return true;
    }
    return FaultInNextScreen();
}

void SwitchableSuchergebnisView::TakeStep(Step now)
{
    if (announcement.load())
        return;   // the next pass's command starts the announced search first
    switch (now) {
    case Step::kInstall:
        StepNewList();
        break;
    case Step::kLayout:
        StepRedraw();
        break;
    case Step::kRotated:
        StepAfterRotation();
        break;
    case Step::kStart:
        worker.RequestFrom(Step::kStart, Step::kFollow);
        break;
    case Step::kFollow:
        StepLiveHits();
        worker.Pause(std::chrono::milliseconds(20));
        break;
    case Step::kFinish:
        StepPatternDone();
        break;
    case Step::kRefreshCell:
        StepAfterAdjustments();
        break;
    case Step::kFocus:
        StepReveal();
        break;
    default:
        // A step this grid does not take.
        worker.Finish(now);
        break;
    }
}

void SwitchableSuchergebnisView::StepNewList()
{
    ScopedLock lock(listLock, 200);
    if (!lock)
        return;
    // Whatever waits is taken before anything is drawn, and the cells are drawn only when they
    // change: hits appended below a full screen change its title and scroll bar, not its cells.
    // So on a busy machine the hits reach the list as fast as the search hands them over, and
    // the screen is drawn once for all that came meanwhile instead of once a batch.
    bool screenChanged = false;
    for (;;) {
        CPictureList* list = nullptr;
        std::vector<CPictureList*> batches;
        {
            std::lock_guard hold(handOverLock);
            list = std::exchange(incomingList, nullptr);
            batches.swap(incomingBatches);
        }
        if (!list && batches.empty())
            break;
        if (list) {
            Install(list);
            firstShownRow = 0;
            screenChanged = true;
        }
        for (CPictureList* batch : batches) {
            // The batches belong to the list shown or just taken (a new list drops the older
            // search's batches), so they are appended in the order they came.
            if (pictures) {
                screenChanged = screenChanged || !ScreenFull();
                pictures->TakeAllFrom(*batch);
            }
            delete batch;
        }
        count = CellCount();
    }
    const int32_t row = firstShownRow.load();
    if (pictures) {
        UpdateScrollRange(pictures->Count());
        UpdateCaption();
        if (screenChanged || row != lastRenderedTopRow) {
            LoadVisibleThumbnails();
            Render();
            Redraw();
        }
    }
    lastRenderedTopRow = row;
    // A scroll while this step drew asked for no step of its own: the next pass draws it.
    if (row == firstShownRow.load())
        worker.Finish(Step::kInstall);
}

bool SwitchableSuchergebnisView::ScreenFull()
{
    const auto shownOf = [this](int32_t listed) {
        int32_t cells = 0;
        kLayout.ForEachShown(ShownArea(), listed, [&](int32_t, int32_t, int32_t) {
            ++cells;
            return true;
        });
        return cells;
    };
    // Full when a longer list would show no more cells.
    const int32_t listed = CellCount();
    return shownOf(listed) == shownOf(listed + 1);
}

void SwitchableSuchergebnisView::StepRedraw()
{
    ScopedLock lock(listLock, 100);
    if (!lock)
        return;
    const int32_t row = firstShownRow.load();
    const bool decoded = LoadVisibleThumbnails();
    Render();
    Redraw();
    lastRenderedTopRow = row;
    if (!decoded && row == firstShownRow.load())
        worker.Finish(Step::kLayout);
}

void SwitchableSuchergebnisView::StepAfterRotation()
{
    ScopedLock lock(listLock, 100);
    if (!lock)
        return;
    worker.Finish(Step::kRotated);
    // The grid's records take the rotation of the copies that were turned.
    if (pictures)
        pictures->TakeChangesOf(GetCurrentMarked());
    RedrawRotated();
}

void SwitchableSuchergebnisView::StepStartPattern()
{
    CDeferredMessage* message = nullptr;
    {
        ScopedLock lock(listLock, 100);
        if (!lock)
            return;
        FreeList();
        count = 0;
        firstShownRow = 0;
        scrollBar->SetPosition(0);
        scrollBar->SetPage(100);
        scrollBar->Invalidate(false);
        Render();
        Redraw();
        PostTitle(ui::LanguageText(kTitleText), 0);
        CPtrList none;
        Install(new CPictureList(none));
        message = announcement.exchange(nullptr);
        worker.Request(Step::kFollow);
    }
    if (message) {
        message->Send();   // the image search starts its pattern search on this thread
        delete message;
    }
}

void SwitchableSuchergebnisView::TakeHits(bool includingLast)
{
    LiveHitList* stream = hitStream;
    if (!stream || !pictures)
        return;
    CPtrList taken(true, new CImageRecordDeleter());
    // Only the hits published when the step began: the producer keeps appending meanwhile.
    const int32_t published = stream->Published();
    while (includingLast || stream->Consumed() < published) {
        PatternSearchHit* hit = includingLast ? stream->TakeRest() : stream->TakeNext();
        if (!hit)
            break;
        auto* record = new CImageRecord();
        // The record keeps what its name field holds; the cut name only labels the cell.
        std::strncpy(record->filename, hit->fileName, sizeof record->filename - 1);
        record->mediumId = hit->mediumId;
        record->folderId = hit->virtualEntryId;
        record->fileId = hit->fileId;
        record->rotation = hit->rotation;
        record->origWidth = hit->origWidth;
        record->origHeight = hit->origHeight;
        record->keywordsLength = hit->keywordLength;
        record->effectsAvailable = hit->effects;
        record->rating = hit->rating;
        record->colorLabel = hit->colorLabel;
        record->hits.Assign(hit->hits);
        taken.Add(record);
    }
    if (taken.Count() > 0) {
        // A pattern hit carries its found regions: it is kept whole.
        CPictureList batch(taken);
        pictures->TakeAllFrom(batch);
        count = pictures->Count();
        UpdateCaption();
        pendingRedraw = true;
    }
}

void SwitchableSuchergebnisView::StepLiveHits()
{
    ScopedLock lock(listLock, 100);
    if (!lock)
        return;
    TakeHits(false);
    const bool decoded = LoadVisibleThumbnails();
    if (decoded || pendingRedraw.exchange(false)) {
        Render();
        Redraw();
    }
}

void SwitchableSuchergebnisView::StepPatternDone()
{
    ScopedLock lock(listLock, 100);
    if (!lock)
        return;
    TakeHits(true);
    hitStream = nullptr;   // the search has ended: nothing more is read from its list
    LoadVisibleThumbnails();
    Render();
    Redraw();
    pendingRedraw = false;
    if (pictures && pictures->Count() > 0 && g_controler) {
        CPtrList copy(true, new CImageRecordDeleter());
        for (int32_t i = 0; i < pictures->Count(); ++i)
            if (CImageRecord* record = pictures->Held(i)) {
                CImageRecord* c = record->CopyWithoutPictures();
                c->folderId = 0;
                copy.Add(c);
            }
        bus::Post<bus::kStripResults>(0, 0, std::make_unique<CPictureList>(copy));
    }
    worker.Finish(Step::kFinish);
}

void SwitchableSuchergebnisView::StepAfterAdjustments()
{
    ScopedLock lock(listLock, 100);
    if (!lock)
        return;
    worker.Finish(Step::kRefreshCell);
    if (!pictures || pictures->Count() == 0)
        return;
    pictures->ForEachHeld([](CImageRecord* record, int32_t) { record->effectsAvailable = -1; });
    LoadVisibleThumbnails();
    Render();
    Redraw();
}

void SwitchableSuchergebnisView::StepReveal()
{
    ScopedLock lock(listLock, 100);
    if (!lock)
        return;
    firstShownRow = MarkOnly(revealKey.load());
    UpdateCaption();
    worker.Request(Step::kLayout);
}

// --- drawing -------------------------------------------------------------------------------------

void SwitchableSuchergebnisView::ClearView()
{
    ScopedLock lock(listLock, 300);
    if (!lock)
        return;
    FreeList();
    {
        std::lock_guard hold(handOverLock);
        DropIncoming();
        incomingSearch = 0;   // the late batches of a search still delivering stay out
    }
    firstShownRow = 0;
    UpdateScrollRange(0);
    count = 0;
    UpdateCaption();
    Render();
    lastRenderedTopRow = firstShownRow.load();
    lock.Release();
    worker.Request(Step::kIdle);
    Redraw();
}

bool SwitchableSuchergebnisView::LoadVisibleThumbnails()
{
    if (count.load() == 0 || !pictures)
        return false;
    UpdateScrollRange(pictures->Count());
    return DecodeVisible();
}

void SwitchableSuchergebnisView::SetSize(int32_t width, int32_t height)
{
    ThumbnailGridView::SetSize(width, height);
    AskRefresh();
}

// --- caption -------------------------------------------------------------------------------------

void SwitchableSuchergebnisView::UpdateCaption()
{
    char text[512];
    std::snprintf(text, sizeof text, "%s %d", ui::LanguageText(kTitleText), count.load());
    PostTitle(text, pictures ? pictures->CountMarked() : 0);
}

// --- input ---------------------------------------------------------------------------------------

int32_t SwitchableSuchergebnisView::HitTest(int32_t px, int32_t py, bool control, bool selectMode, bool open, bool* hit)
{
    *hit = false;
    ScopedLock lock(listLock, kInputListWait);
    if (!lock || !pictures)
        return -1;
    const int32_t found = CellAt(px, py);
    MarkClicked(Marks(), found, selectMode, control);
    if (found < 0)
        return -1;
    CImageRecord* record = CellRecord(found);
    *hit = true;
    // A hit deleted meanwhile has no record: nothing is opened for it.
    if (open && record && g_controler) {
        CImageRecord* copy = record->CopyWithoutPictures();
        copy->sourceKind = ListTag();
        g_controler->Send(bus::kViewMode, 0, 1, 0);
        bus::Send<bus::kCurrentImage>(0, 0, std::unique_ptr<CImageRecord>(copy));
    }
    return found;
}

bool SwitchableSuchergebnisView::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    USwitchableView::OnMouseMove(wParam, lParam);
    Focus();
    return true;
}

bool SwitchableSuchergebnisView::OnLButtonDown(WPARAM wParam, LPARAM lParam)
{
    Focus();
    if (count.load() == 0)
        return true;
    const int32_t px = GET_X_LPARAM(lParam);
    const int32_t py = GET_Y_LPARAM(lParam);
    const bool control = (wParam & MK_CONTROL) != 0;
    bool hit = false;
    if ((wParam & MK_SHIFT) == 0) {
        const int32_t index = HitTest(px, py, control, true, false, &hit);
        if (busy.load()) {
            pendingRedraw = true;
            return true;
        }
        {
            ScopedLock lock(listLock, kInputListWait);
            CImageRecord* record = lock && pictures && index >= 0 ? CellRecord(index) : nullptr;
            if (record && g_controler) {
                bus::Send<bus::kStripFocusImage>(record->sourceKind, 0, std::make_unique<CInt64Range>(record->CatalogKey()));
            }
            if (lock)
                UpdateCaption();
        }
        AskRefresh();
        return true;
    }
    const int32_t index = HitTest(px, py, false, false, false, &hit);
    if (index < 0)
        return true;
    int32_t changed = 0;
    {
        ScopedLock lock(listLock, 1000);
        if (!lock)
            return true;
        changed = Marks().ExtendTo(index, CGridSelection::Anchor::kFirst, false) ? CellCount() : 0;
        UpdateCaption();
    }
    if (changed > 0)
        AskRefresh();
    return true;
}

bool SwitchableSuchergebnisView::OnLButtonDblClk(WPARAM, LPARAM lParam)
{
    Focus();
    if (count.load() == 0)
        return true;
    bool hit = false;
    HitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), false, false, true, &hit);
    if (busy.load())
        pendingRedraw = true;
    return true;
}

bool SwitchableSuchergebnisView::OnKeyUp(WPARAM wParam, LPARAM lParam)
{
    const int key = std::tolower(static_cast<int>(wParam & 0xFF));
    if (key != 'a' && key != 'd')
        return true;
    int32_t changed = 0;
    {
        ScopedLock lock(listLock, kInputListWait);
        if (!lock) {
            RetryKeyLater(WM_KEYUP, wParam, lParam);
            return true;
        }
        KeyTaken();
        if (pictures) {
            Marks().MarkAll(key == 'a');
            changed = pictures->Count();
            UpdateCaption();
        }
    }
    if (changed > 0)
        AskRefresh();
    return true;
}

// --- context menu --------------------------------------------------------------------------------

bool SwitchableSuchergebnisView::OnRButtonDown(WPARAM, LPARAM lParam)
{
    Focus();
    if (count.load() == 0 || busy.load())
        return true;
    bool hit = false;
    const int32_t index = HitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), false, false, false, &hit);
    CImageRecord* clicked = nullptr;
    {
        ScopedLock lock(listLock, kInputListWait);
        if (lock) {
            UpdateCaption();
            clicked = hit && pictures ? CellRecord(index) : nullptr;
            if (clicked) {
                bus::Send<bus::kStripFocusImage>(clicked->sourceKind, 0, std::make_unique<CInt64Range>(clicked->CatalogKey()));
                AskRefresh();
            }
        }
    }
    RunContextMenu(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, clicked ? index : -1, nullptr);
    return true;
}

int32_t SwitchableSuchergebnisView::RotateMarked(CPtrList* marked, int32_t direction)
{
    return RotateRecords(marked, direction);
}

bool SwitchableSuchergebnisView::ApplyAdjustments(CPtrList* copies, ImageAdjustments* adjustments)
{
    return StoreAdjustments(copies, adjustments);
}

void SwitchableSuchergebnisView::CarryOut(int32_t command, CImageRecord* clicked)
{
    CPtrList* marked = GetCurrentMarked();
    switch (command) {
    case kRotateForward:
    case kRotateBack:
    case kRotateReset:
        RotateMarked(marked, command == kRotateForward ? 1 : command == kRotateBack ? 2 : 0);
        worker.Request(Step::kRotated);
        return;   // the marked list stays for the worker's redraw
    case kApplyAdjustments:
    case kResetAdjustments:
        ApplyAdjustments(CopyForDialog(marked, true), AdjustmentsFor(command));
        worker.Request(Step::kRefreshCell);
        break;
    default:
        PostCopyCommand(command, clicked, marked, 2);
        break;
    }
    SetCurrentMarked(nullptr);
}
