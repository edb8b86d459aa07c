#include "views/browse/grid/FolderContentView.h"
#include "views/browse/grid/CPictureList.h"
#include "core/BusCodes.h"
#include "views/browse/grid/BusyFlag.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/CatalogTreeNode.h"
#include "catalogue/DateSortDay.h"
#include "catalogue/CPreviewSource.h"
#include "views/browse/grid/CPageReader.h"
#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CBroadcastTable.h"
#include "core/CControler.h"
#include "core/FreedMemory.h"
#include "core/CNamedMutex.h"
#include "core/CNamedMutexLock.h"
#include "core/CPointerArray.h"
#include "core/CPtrList.h"
#include "core/CRingQueue.h"
#include "core/CStringObject.h"
#include "core/ViewCommand.h"
#include "imaging/CImageRecord.h"
#include "imaging/ImageAdjustments.h"
#include "ui/CDeferredMessage.h"
#include "ui/CDibBitmap.h"
#include "core/CInt64Range.h"
#include "core/CMarkedKeys.h"
#include "ui/CNotification.h"
#include "ui/UControlHelpers.h"
#include "ui/UImageButton.h"
#include "ui/UScrollBar.h"
#include "views/browse/grid/CFolderContentCellPainter.h"
#include "views/browse/preview/CMarkedSummary.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int32_t kQueueSize = 2048;

// Operations of the command queue besides the message codes that name themselves.
enum Operation : int32_t {
    kResync = 1,
    kAfterRotate = 2,
    kRemoveFromVirtualFolder = 3,
    kDaySource = 7,
    kReload = 8,
    kAppend = 130,
    kInstall = 135,
    kClear = 137,
    kClearNotify = 139,
    kEffects141 = 141,
    kEffects142 = 142,
    kMarkedToKeywords = 261,
    kMarkedToEntry = 262,
};

using ScopedLock = CNamedMutexLock;

CImageRecord* At(CPtrList* list, int32_t index) { return list ? static_cast<CImageRecord*>(list->GetAt(index)) : nullptr; }

// An owning list of full copies (without pictures) with the list tag as user value.
CPtrList* CopyRecords(CPtrList* source, int32_t listTag)
{
    auto* copy = new CPtrList(true, new CImageRecordDeleter());
    copy->SetUserValue(listTag);
    const int32_t n = source ? source->Count() : 0;
    for (int32_t i = 0; i < n; ++i)
        if (CImageRecord* record = At(source, i)) {
            CImageRecord* c = record->CopyWithoutPictures();
            c->sourceKind = listTag;
            copy->Add(c);
        }
    copy->SetIndexed(true);
    copy->BuildIndex();
    return copy;
}

// The object of a command that is not run (refused, or still queued at the end).
void FreeCommandObject(ViewCommand* command)
{
    void* object = command->object;
    command->object = nullptr;
    switch (command->operation) {
    case kInstall:
    case kAppend:
        delete static_cast<CPictureList*>(object);
        break;
    case kMarkedToKeywords:
    case kMarkedToEntry:
        delete static_cast<CMarkedKeys*>(object);
        break;
    case kClearNotify:
        delete static_cast<CDeferredMessage*>(object);
        break;
    case kEffects141:
    case kEffects142:
        delete static_cast<CInt64Range*>(object);
        break;
    default:
        break;
    }
}

}  // namespace

FolderContentView::FolderContentView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width,
                                     int32_t height, DWORD exStyle, bool titleBar)
    // While a show-image request that found the grid busy waits, the idle worker looks again
    // after 20 ms: no one wakes it for that.
    : ThumbnailGridView(application, id, x, y, width, height, exStyle, true, "MutexContentViewulistfolder",
                        std::chrono::milliseconds(20))
{
    (void)titleBar;   // the factory calls CreateTitleBar itself
    commands = new CRingQueue(kQueueSize, "MutexFolderContentViewFifo");
    worker.Start(true);
}

FolderContentView::~FolderContentView()
{
    worker.Stop();
    FreeList();
    // Commands still queued own their objects.
    while (RingSlot* slot = commands->Pop()) {
        auto* command = static_cast<ViewCommand*>(slot->load());
        if (command) {
            FreeCommandObject(command);
            ViewCommand::Free(command);
        }
        slot->store(nullptr);
    }
    delete commands;
    commands = nullptr;
    delete clearNotification;
    DeleteTitleBarButton(filterButton);
}

// --- geometry ----------------------------------------------------------------------------------

int32_t FolderContentView::SourceKindOf(const CImageRecord*) const { return pictures ? pictures->Kind() : 0; }

int32_t FolderContentView::EmptyTextId() const
{
    if (pictures && imageCount > 0) return 0;
    return imageCount == 0 ? 1074 : 814;
}

int32_t FolderContentView::CellCount() { return pictures ? pictures->Count() : 0; }

CImageRecord* FolderContentView::CellRecord(int32_t index)
{
    CImageRecord* record = pictures ? pictures->At(index) : nullptr;
    if (record) {
        // The painter reads the marks from the record; they are kept by position.
        record->marked = pictures->IsMarked(index) ? 1 : 0;
        record->hovered = index == hoveredIndex ? 1 : 0;
    }
    return record;
}

CGridSelection FolderContentView::Marks()
{
    // The list member is read at each call: a new list installed later is the one marked.
    return CGridSelection([this] { return pictures ? pictures->Count() : 0; },
                          [this] { return pictures ? pictures->Marks() : nullptr; });
}

int32_t FolderContentView::ListTag() { return pictures ? pictures->Kind() : 0; }

int32_t FolderContentView::IndexOfImage(int64_t imageId)
{
    hoveredIndex = -1;
    return pictures ? pictures->IndexOf(imageId) : -1;
}

CPtrList* FolderContentView::MarkedRecords()
{
    if (!pictures) return new CPtrList(true, new CImageRecordDeleter());
    // A marked picture deleted meanwhile is left out: nothing is handed on for it.
    CPtrList* marked = pictures->CopyMarked(CPictureList::Missing::kLeaveOut);
    for (int32_t i = 0; i < marked->Count(); ++i) At(marked, i)->sourceKind = pictures->Kind();
    return marked;
}

void FolderContentView::FreeList()
{
    ThumbnailGridView::FreeList();
    const size_t keys = pictures ? size_t(pictures->Count()) : 0;
    delete pictures;
    pictures = nullptr;
    hoveredIndex = -1;
    freedmemory::GiveBackAfterFreeing(keys);
}

void FolderContentView::TakeChangesOf(CPtrList* marked)
{
    if (pictures) pictures->TakeChangesOf(marked);
}

bool FolderContentView::ClaimBusy() { return ClaimBusyFlag(busy); }

bool FolderContentView::IsIdle()
{
    return worker.IsIdle() && !commandRunning.load() && commands && commands->Pending() == 0 &&
           pendingShowImageId.load() < 0;
}

// --- messages ----------------------------------------------------------------------------------

void FolderContentView::Queue(int32_t code, BusWord value, BusWord second, void* object, int32_t operation)
{
    if (!commands) return;
    ViewCommand* command = ViewCommand::New(code, static_cast<int32_t>(value), static_cast<int32_t>(second), object,
                                            operation);
    if (!commands->Push(command)) {
        // The queue keeps nothing it refused: the object goes with the command.
        FreeCommandObject(command);
        ViewCommand::Free(command);
        return;
    }
    worker.Wake();
}

bool FolderContentView::HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object)
{
    switch (code) {
    case UScrollBar::kPositionChanged:
        firstShownRow = static_cast<int32_t>(second);
        RequestLayout();
        return true;
    case UScrollBar::kCtrlDragMoved: {
        // Ctrl-dragging the scroll bar sets the middle column's width to the pointer's place.
        CAppHost* host = CAppHost::From(application);
        CAppHost::DragColumnWidth(host ? host->GetContentColumnWidth() : nullptr, GetHwnd(), int32_t(second));
        return true;
    }
    case bus::kGridInstall:
        if (object)
            Queue(bus::kGridInstall, value, second, bus::Take<bus::kGridInstall>(object).release(),
                  second == 1 ? kAppend : kInstall);
        return true;
    case bus::kGridClear:
        Queue(bus::kGridClear, 0, 0, nullptr, kClear);
        Queue(bus::kMarkedToKeywordEntry, 0, 0, nullptr, kMarkedToEntry);
        return true;
    case bus::kGridLetGo:
        if (object) Queue(bus::kGridLetGo, value, second, bus::Take<bus::kGridLetGo>(object).release(), kClearNotify);
        return true;
    case bus::kAdjustmentsStored:
        if (object) Queue(code, value, second, bus::Take<bus::kAdjustmentsStored>(object).release(), code);
        return true;
    case bus::kPreviewStored:
        if (object) Queue(code, value, second, bus::Take<bus::kPreviewStored>(object).release(), code);
        return true;
    case bus::kGridShowImage: {
        const auto range = bus::Take<bus::kGridShowImage>(object);
        if (!range) return true;
        const int64_t id = range->GetValue();
        if (ClaimBusy()) {
            showImageId = id;
            worker.Request(Step::kFocus);
        } else {
            // The grid draws (a hover, the click before): the worker shows the image when it is
            // done, so the strip's click is not lost and the user-interface thread does not wait.
            pendingShowImageId = id;
            worker.Wake();
        }
        return true;
    }
    case bus::kGridsReloadPreviews:
        Queue(bus::kGridsReloadPreviews, 0, 0, nullptr, kReload);
        return true;
    case bus::kGridFolderSource: {
        const auto node = bus::Take<bus::kGridFolderSource>(object);
        if (node && ClaimBusy()) {
            folderSource = node->folderId;
            sourceIsVirtual = false;
            worker.Request(Step::kSource);
        }
        return true;
    }
    case bus::kGridVirtualFolderSource: {
        const auto range = bus::Take<bus::kGridVirtualFolderSource>(object);
        if (range && ClaimBusy()) {
            virtualFolderSource = range->GetValue();
            firstShownRow = 0;
            sourceIsVirtual = true;
            worker.Request(Step::kSource);
        }
        return true;
    }
    case bus::kGridDaySource:
        if (object) Queue(bus::kGridDaySource, value, second, bus::Take<bus::kGridDaySource>(object).release(), kDaySource);
        return true;
    case bus::kGridReloadThumbnails:
        if (ClaimBusy()) Queue(bus::kGridReloadThumbnails, 0, 0, nullptr, kResync);
        return true;
    case 13510:
    case 13511:
        OnKeyUp(code == 13510 ? 'A' : 'D', 0);
        Focus();
        return true;
    case 13513:
        if (g_controler) g_controler->Post(bus::kToggleLibraryFilter, 0, 0, 0);
        return true;
    default:
        return false;
    }
}

void FolderContentView::SetSmallStrip(CRootObject* strip) { smallStrip = strip; }
void FolderContentView::SetBottomInfoView(CRootObject* view) { bottomInfoView = view; }
void FolderContentView::SetKeywordEntryView(CRootObject* view) { keywordEntryView = view; }

void FolderContentView::CreateTitleBar(bool flag)
{
    ShowTitleBar(flag, nullptr);
    UImageButton* bar = GetTitleBar();
    if (!flag || !bar) return;
    bar->Enable(true);
    bar->SetListener(this);
    AddMarkButtons(13510, 13511);
    filterButton = AddTitleBarButton(13513, 9050, GetWidth() - 120, kCentred, 1200);
}

// --- worker ------------------------------------------------------------------------------------

bool FolderContentView::TakeCommand()
{
    if (!commands) return false;
    if (ScopedLock lock(listLock, 100); lock) {
        // Marked before the queue is emptied, so that no moment looks idle while the command
        // runs.
        commandRunning = true;
        if (RingSlot* slot = commands->Pop()) {
            auto* command = static_cast<ViewCommand*>(slot->load());
            if (command) {
                RunCommand(command);
                ViewCommand::Free(command);
            }
            slot->store(nullptr);
        }
        commandRunning = false;
    }
    return commands->Pending() != 0;
}

bool FolderContentView::WhileIdle()
{
    if (pendingShowImageId.load() < 0 || !ClaimBusy()) return FaultInNextScreen();
    // A step asked for meanwhile (a scroll) goes first; the image is shown on a later pass.
    if (worker.RequestFrom(Step::kIdle, Step::kFocus))
        showImageId = pendingShowImageId.exchange(-1);
    else
        ReleaseBusy();
    return true;
}

bool FolderContentView::LooksAgainWhileIdle()
{
    // Only a waiting show-image request looks again: the grid that holds the busy mark wakes
    // no one when it lets go. It is set before its wake, so an idle worker never misses it.
    return pendingShowImageId.load() >= 0;
}

void FolderContentView::TakeStep(Step now)
{
    switch (now) {
    case Step::kLayout: {
        ScopedLock lock(listLock, 200);
        if (!lock) return;
        rowSnapshot = firstShownRow;
        const bool decoded = DecodeAndRender();
        if (pictures) UpdateScrollBar();
        if (!decoded && firstShownRow == rowSnapshot && DrawnAtClientSize()) {
            FinishStep(Step::kLayout);
        }
        lock.Release();
        Redraw();
        return;
    }
    case Step::kRender: {
        ScopedLock lock(listLock, 100);
        if (!lock) return;
        BecomeIdle();
        if (CellCount() > 0) {
            DecodeAndRender();
        }
        lock.Release();
        Redraw();
        return;
    }
    case Step::kFocus:
        ShowImageStep();
        return;
    case Step::kSource:
        LoadDirectSource(sourceIsVirtual.load());
        return;
    default:
        // A step this grid does not take.
        worker.Finish(now);
        return;
    }
}

void FolderContentView::LoadDirectSource(bool isVirtual)
{
    ScopedLock lock(listLock, 100);
    if (!lock) return;
    loadSnapshot = firstShownRow;
    bool loaded = false;
    if (CScopedConnection connection(catalogue); connection) {
        // Keys only: the cells shown are read by key, so a folder of a hundred thousand costs
        // a few bytes a picture.
        std::vector<int64_t> keys;
        const bool ok = isVirtual ? catalogue->ListVirtualFolderImageKeys(connection.get(), virtualFolderSource, keys) == 0
                                  : catalogue->ListFolderImageKeys(folderSource, connection.get(), keys);
        if (ok) {
            firstShownRow = 0;
            auto* list = new CPictureList(isVirtual ? 1 : 0, std::move(keys));
            list->SetWholeScope(isVirtual ? virtualFolderSource : folderSource);
            Install(list);
            UpdateScrollBar();
            loaded = true;
        }
    }
    // A failed query leaves the state set: the source is loaded again on the next pass.
    if (loaded && firstShownRow == loadSnapshot) FinishStep(Step::kSource);
    loadSnapshot = firstShownRow;
    lock.Release();
    if (loaded) Redraw();
}

void FolderContentView::ShowImageStep()
{
    ScopedLock lock(listLock, 100);
    if (!lock) return;
    firstShownRow = MarkOnly(showImageId.load());
    UpdateTitle(true);
    lock.Release();
    worker.RequestFrom(Step::kFocus, Step::kLayout);
}

void FolderContentView::Install(CPictureList* list)
{
    FreeList();
    pictures = list;
    imageCount = list->Count();
    pictures->SetReader([this](int32_t kind, const std::vector<int64_t>& keys,
                               const std::function<void(CImageRecord*)>& found) { pages->Read(kind, keys, found); });
    UpdateTitle(false);
    DecodeAndRender();
}

void FolderContentView::RunCommand(ViewCommand* command)
{
    switch (command->operation) {
    case kInstall:
        firstShownRow = 0;
        loadSnapshot = 0;
        Install(static_cast<CPictureList*>(command->object));
        UpdateScrollBar();
        Redraw();
        if (firstShownRow == loadSnapshot) BecomeIdle();
        loadSnapshot = firstShownRow;
        return;
    case kAppend: {
        std::unique_ptr<CPictureList> batch(static_cast<CPictureList*>(command->object));
        // A batch of a list no longer shown (a clear came between) goes.
        if (!pictures) return;
        const int32_t before = pictures->Count();
        pictures->TakeAllFrom(*batch);
        if (batch->Count() == 0 && pictures->Count() == before) return;   // only the word that the list is whole
        imageCount = pictures->Count();
        UpdateTitle(true);
        UpdateScrollBar();
        // Only cells that were empty on the screen need drawing: a screen already full stays.
        const int32_t shownEnd = (firstShownRow + VisibleRows() + 1) * Columns(clientWidth);
        if (before < shownEnd) {
            DecodeAndRender();
            Redraw();
        }
        return;
    }
    case kClear:
        FreeList();
        imageCount = -1;
        Render();
        Redraw();
        if (bottomInfoView) bottomInfoView->HandleMessage(bus::kBottomInfoCleared, 0, 0, 0);
        return;
    case kClearNotify:
        delete clearNotification;
        clearNotification = static_cast<CDeferredMessage*>(command->object);
        FreeList();
        imageCount = 0;
        Render();
        Redraw();
        // What waits for the reply (a medium's deletion) does not happen: said, not silent.
        if (!clearNotification->Post())
            std::fprintf(stderr, "tovix: the grid let go of its pictures, but its reply %d was refused: what waited "
                                 "for it (a medium to delete) was not done and can be asked for again\n",
                         clearNotification->GetCode());
        delete clearNotification;
        clearNotification = nullptr;
        BecomeIdle();
        return;
    case kEffects141:
    case kEffects142: {
        auto* range = static_cast<CInt64Range*>(command->object);
        const int64_t id = range->GetValue();
        delete range;
        BecomeIdle();
        // A record not held is read with its stored effects when it is shown.
        if (pictures && id >= 0 && pictures->Kind() == (command->value != 0 ? 1 : 0))
            if (CImageRecord* record = pictures->Held(pictures->IndexOf(id))) record->effectsAvailable = command->argument;
        Render();
        Redraw();
        return;
    }
    case kReload: {
        BecomeIdle();
        // Read anew; records handed over whole keep theirs and read their values again.
        if (pictures) {
            pictures->DropPages();
            pictures->ForEachHeld([](CImageRecord* record, int32_t) { record->keywordsLength = -1; });
        }
        DecodeAndRender();
        Redraw();
        return;
    }
    case kResync:
        firstShownRow = scrollBar ? scrollBar->GetPosition()->Get() : 0;
        rowSnapshot = firstShownRow;
        // New stored thumbnails (a command made them from copies): read anew.
        if (pictures) pictures->DropPages();
        DecodeAndRender();
        Redraw();
        UpdateScrollBar();
        BecomeIdle();
        return;
    case kAfterRotate:
        BecomeIdle();
        RedrawRotated();
        return;
    case kRemoveFromVirtualFolder:
        RemoveMarkedFromVirtualFolder();
        return;
    case kDaySource: {
        std::unique_ptr<DateSortDay> day(static_cast<DateSortDay*>(command->object));
        hoveredIndex = -1;
        loadSnapshot = firstShownRow;
        CPictureList* list = nullptr;
        if (CScopedConnection connection(catalogue); connection) {
            std::vector<int64_t> keys;
            catalogue->ListImageKeysOfDay(day->year, day->month, day->day, connection.get(), keys);
            list = new CPictureList(0, std::move(keys));
            firstShownRow = 0;
        }
        if (list) {
            Install(list);
            UpdateScrollBar();
            Redraw();
        }
        return;
    }
    case kMarkedToKeywords: {
        std::unique_ptr<CMarkedKeys> marked(static_cast<CMarkedKeys*>(command->object));
        if (bottomInfoView) {
            auto* notification = new CNotification(this);
            notification->SetMessageId(bus::kGridsReloadPreviews);
            // After a write the strip reads its pages anew: it is not handed a record per picture.
            notification->SetSecondReceiver(smallStrip, bus::kGridsReloadFolder);
            notification->SetValues(command->value, 0);
            if (marked) notification->SetPayload(Summarise(*marked));
            bottomInfoView->HandleMessage(bus::kBottomInfoSelection, command->value, 0,
                                          bus::Release<bus::kBottomInfoSelection>(std::unique_ptr<CNotification>(notification)));
        }
        if (keywordAdapter)
            keywordAdapter->HandleMessage(bus::kMarkedImagesChanged, command->value, 0,
                                          bus::Release<bus::kMarkedImagesChanged>(std::move(marked)));
        return;
    }
    case kMarkedToEntry: {
        std::unique_ptr<CMarkedKeys> marked(static_cast<CMarkedKeys*>(command->object));
        if (keywordEntryView)
            keywordEntryView->HandleMessage(bus::kMarkedToKeywordEntry, command->value, 0,
                                            bus::Release<bus::kMarkedToKeywordEntry>(std::move(marked)));
        return;
    }
    default:
        return;
    }
}

// --- drawing -----------------------------------------------------------------------------------

void FolderContentView::UpdateScrollBar()
{
    if (!scrollBar) return;
    const int32_t rows = VisibleRows();
    const int32_t columns = Columns(clientWidth);
    const int32_t count = CellCount();
    const int32_t gridRows = (count + columns - 1) / columns;
    const int32_t perRow = std::max(1, count / rows);
    ShowScrollRange(std::max(0, gridRows - rows), firstShownRow, std::clamp(rows * 100 / perRow, 20, 100));
}

void FolderContentView::UpdateTitle(bool withMarks)
{
    char text[512];
    std::snprintf(text, sizeof text, "%s %d %s", ui::LanguageText(613), std::max(0, imageCount.load()),
                  ui::LanguageText(321));
    PostTitle(text, withMarks && pictures ? pictures->CountMarked() : 0);
}

CMarkedSummary* FolderContentView::Summarise(const CMarkedKeys& marked)
{
    auto* summary = new CMarkedSummary(marked);
    if (!pictures) return summary;
    // The first marked pictures, found through the marks' ranges: a mark at the end of a folder
    // of a million is not looked for cell by cell.
    int32_t read = 0;
    for (const auto& [first, end] : pictures->Marks()->Ranges()) {
        for (int32_t i = first; i < end && i < pictures->Count(); ++i) {
            if (read++ >= CMarkedSummary::kPicturesRead) return summary;
            const CImageRecord* record = pictures->At(i);
            if (!record) continue;
            if (summary->rating <= 0) summary->rating = record->rating;
            if (summary->colorLabel <= 0) summary->colorLabel = record->colorLabel;
            if (summary->rating > 0 && summary->colorLabel > 0) return summary;
        }
    }
    return summary;
}

void FolderContentView::BroadcastMarked()
{
    const int32_t tag = ListTag();
    std::optional<CMarkedKeys> marked;
    if (pictures && !pictures->Marks()->Empty()) marked = pictures->Marked();
    if (marked && marked->Count() > 0) {
        // One set of marks for every receiver, the list's keys shared: each reads what it needs.
        Queue(bus::kMarkedImagesChanged, tag, 0, new CMarkedKeys(*marked), kMarkedToKeywords);
        Queue(bus::kMarkedToKeywordEntry, tag, 0, new CMarkedKeys(*marked), kMarkedToEntry);
    } else {
        Queue(bus::kMarkedImagesChanged, 0, 0, nullptr, kMarkedToKeywords);
        Queue(bus::kMarkedToKeywordEntry, 0, 0, nullptr, kMarkedToEntry);
    }
}

// --- window ------------------------------------------------------------------------------------

void FolderContentView::SetSize(int32_t width, int32_t height)
{
    ThumbnailGridView::SetSize(width, height);
    if (filterButton) filterButton->MoveTo(width - 110, 5);
    RequestLayout();
}

int32_t FolderContentView::HitTest(int32_t px, int32_t py, bool toggle, bool control, bool report)
{
    if (CellCount() == 0) return -1;
    const int32_t i = CellAt(px, py);
    MarkClicked(Marks(), i, toggle, control);
    if (i < 0) return -1;
    CImageRecord* record = CellRecord(i);
    if (report && record && g_controler) {
        CImageRecord* copy = record->CopyWithoutPictures();
        copy->sourceKind = ListTag();
        bus::Send<bus::kCurrentImage>(0, 0, std::unique_ptr<CImageRecord>(copy));
    }
    return i;
}

bool FolderContentView::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    USwitchableView::OnMouseMove(wParam, lParam);
    Focus();
    if (imageCount <= 0) return true;
    ScopedLock lock(listLock, 100);
    if (!lock || !pictures) return true;
    const int32_t cell = CellAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    if (cell != hoveredIndex) {
        hoveredIndex = cell;
        RequestLayout();
    }
    return true;
}

bool FolderContentView::OnMouseLeave()
{
    USwitchableView::OnMouseLeave();
    if (imageCount <= 0) return true;
    ScopedLock lock(listLock, 200);
    if (!lock) return true;
    hoveredIndex = -1;
    if (ClaimBusy()) RequestLayout();
    return true;
}

bool FolderContentView::OnLButtonDown(WPARAM wParam, LPARAM lParam)
{
    Focus();
    if (imageCount <= 0) return true;
    const int32_t px = GET_X_LPARAM(lParam);
    const int32_t py = GET_Y_LPARAM(lParam);
    const bool shift = (wParam & MK_SHIFT) != 0 || (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
    ScopedLock lock(listLock, kInputListWait);
    if (!lock || !pictures) return true;
    if (shift) {
        const int32_t hit = HitTest(px, py, false, false, false);
        int32_t changed = 0;
        if (hit >= 0) changed = Marks().ExtendTo(hit, CGridSelection::Anchor::kFirst, false) ? 1 : 0;
        if (changed > 0) BroadcastMarked();
        UpdateTitle(true);
        lock.Release();
        if (changed > 0 && ClaimBusy()) RequestLayout();
        return true;
    }
    const int32_t hit = HitTest(px, py, true, (wParam & MK_CONTROL) != 0, false);
    if (hit < 0) {
        if (g_controler) g_controler->Send(bus::kCurrentImage, 1, 0, 0);
        Queue(bus::kMarkedImagesChanged, 0, 0, nullptr, kMarkedToKeywords);
        Queue(bus::kMarkedToKeywordEntry, 0, 0, nullptr, kMarkedToEntry);
    } else {
        CImageRecord* record = CellRecord(hit);
        const int32_t tag = ListTag();
        if (g_controler) {
            bus::Send<bus::kStripFocusImage>(tag, 0, std::make_unique<CInt64Range>(pictures->KeyAt(hit)));
        }
        if (g_controler && record) {
            CImageRecord* copy = record->CopyWithoutPictures();
            copy->sourceKind = tag;
            bus::Send<bus::kCurrentImage>(1, 0, std::unique_ptr<CImageRecord>(copy));
        }
        BroadcastMarked();
    }
    UpdateTitle(true);
    lock.Release();
    if (ClaimBusy()) RequestLayout();
    return true;
}

bool FolderContentView::OnLButtonDblClk(WPARAM, LPARAM lParam)
{
    Focus();
    if (imageCount <= 0) return true;
    int32_t hit = -1;
    {
        ScopedLock lock(listLock, kInputListWait);
        if (!lock || !pictures) return true;
        hit = HitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), false, false, true);
    }
    if (hit < 0 && g_controler) g_controler->Send(bus::kCurrentImage, 0, 0, 0);
    RequestLayout();
    return true;
}

bool FolderContentView::OnKeyUp(WPARAM wParam, LPARAM lParam)
{
    ScopedLock lock(listLock, kInputListWait);
    if (!lock) {
        RetryKeyLater(WM_KEYUP, wParam, lParam);
        return true;
    }
    KeyTaken();
    const int key = std::tolower(static_cast<int>(wParam & 0xFF));
    int32_t changed = 0;
    if ((key == 'a' || key == 'd') && pictures) {
        Marks().MarkAll(key == 'a');
        changed = pictures->Count();
    }
    BroadcastMarked();
    if (pictures) UpdateTitle(true);
    lock.Release();
    if (changed > 0) RequestLayout();
    return true;
}

// --- context menu ------------------------------------------------------------------------------

bool FolderContentView::OnRButtonDown(WPARAM, LPARAM lParam)
{
    Focus();
    if (imageCount <= 0) return true;
    int32_t hit = -1;
    {
        ScopedLock lock(listLock, kInputListWait);
        if (!lock || !pictures) return true;
        hit = HitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), false, false, false);
        if (hit < 0 && g_controler) g_controler->Send(bus::kCurrentImage, 0, 0, 0);
        UpdateTitle(true);
    }
    RequestLayout();
    if (hit < 0 || (application && application->IsBusy(true))) return true;

    CPointerArray* exclusions = nullptr;
    if (SourceKindOf(nullptr) == 1) {
        exclusions = new CPointerArray();
        exclusions->Append(reinterpret_cast<void*>(intptr_t{1423}));
    }
    RunContextMenu(POINT{GET_X_LPARAM(lParam) + 5, GET_Y_LPARAM(lParam) + 5}, hit, exclusions);
    return true;
}

void FolderContentView::RemoveMarkedFromVirtualFolder()
{
    assert(listLock->HeldByCallingThread() && "the list lock must be held");
    BecomeIdle();
    if (!pictures || pictures->Count() == 0 || !catalogue) return;
    busy = 1;
    CPictureList* stripCopy = nullptr;
    bool rebuilt = false;
    if (CScopedConnection connection(catalogue, true); connection) {
        const int64_t folder = catalogue->GetVirtualFolderOfImage(connection.get(), pictures->KeyAt(0));
        pictures->ForEachMarked([&](int32_t i) {
            if (catalogue->DeleteVirtualImage(connection.get(), pictures->KeyAt(i)) == 0)
                catalogue->DeleteImageKeywordLinks(connection.get(), pictures->KeyAt(i), 1);
        });
        if (folder != -1) {
            catalogue->UpdateVirtualFolderCount(connection.get(), folder);
            std::vector<int64_t> keys;
            catalogue->ListVirtualFolderImageKeys(connection.get(), folder, keys);
            auto* left = new CPictureList(1, std::move(keys));
            stripCopy = left->ShareKeys().release();
            if (firstShownRow >= left->Count()) firstShownRow = std::max(0, left->Count());
            Install(left);
            rebuilt = true;
        }
    }
    if (g_controler) g_controler->Send(bus::kReloadVirtualFolders, 0, 0, 0);
    if (rebuilt) Redraw();
    ReleaseBusy();
    CAppHost* host = CAppHost::From(application);
    if (CBroadcastTable* table = host ? host->GetBroadcastTable() : nullptr) table->Broadcast(this);
    if (smallStrip && stripCopy)
        smallStrip->HandleMessage(bus::kStripInstall, 1, 0, bus::Release<bus::kStripInstall>(std::unique_ptr<CPictureList>(stripCopy)));
    else
        delete stripCopy;
}

void FolderContentView::CarryOut(int32_t command, CImageRecord* clicked)
{
    ScopedLock lock(listLock, 100);
    if (!lock || !pictures) return;
    CPtrList* marked = GetCurrentMarked();
    const int32_t tag = ListTag();
    if (marked) marked->SetUserValue(tag);
    switch (command) {
    case kRotateForward:
    case kRotateBack:
    case kRotateReset:
        RotateRecords(marked, command == kRotateForward ? 1 : command == kRotateBack ? 2 : 0);
        TakeChangesOf(marked);
        if (tag == 0) bus::Post<bus::kStripRotations>(0, 0, bus::Owned<bus::kStripRotations>(CopyRecords(marked, tag)));
        lock.Release();
        Queue(0, 0, 0, nullptr, kAfterRotate);
        return;   // the marked list stays for the redraw
    case kRemoveOne:
    case kRemoveMarked:
        lock.Release();
        Queue(0, 0, 0, nullptr, kRemoveFromVirtualFolder);
        break;
    case kApplyAdjustments:
    case kResetAdjustments:
        // The copies' source items are the menu's copies, changed while they are there.
        StoreAdjustments(CopyForDialog(marked, true), AdjustmentsFor(command));
        TakeChangesOf(marked);
        lock.Release();
        worker.Request(Step::kRender);
        break;
    default:
        PostCopyCommand(command, clicked, marked, 1);
        break;
    }
    SetCurrentMarked(nullptr);
}
