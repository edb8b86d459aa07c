/*
 * Shows a horizontal strip of small thumbnails and keeps it in step with the lists, changes and
 * focus requests that arrive as bus messages. Lists and changes go into a ring queue, from which
 * the worker runs one command at a time under listMutex, while mouse input reads and marks the
 * list under the same mutex. Commands and steps load the visible thumbnails, render into an
 * off-screen picture and invalidate the window, and OnPaint copies that picture. Input claims the
 * busy flag first and either releases it itself or leaves it claimed for the step it requests.
 */
#include "views/browse/grid/FolderContentSmallView.h"
#include "core/BusCodes.h"
#include "core/CForegroundWork.h"
#include "core/FreedMemory.h"
#include "views/browse/grid/BusyFlag.h"
#include "views/browse/grid/CPageReader.h"
#include "views/browse/grid/CThumbnailReader.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/CPreviewSource.h"
#include "catalogue/CatalogTreeNode.h"
#include "ui/host/CImportHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CLanguageStore.h"
#include "core/CNamedMutexLock.h"
#include "core/CPtrList.h"
#include "core/CRectangle.h"
#include "core/CRingQueue.h"
#include "core/CStringObject.h"
#include "core/ViewCommand.h"
#include "imaging/CImageRecord.h"
#include "ui/CApplicationBase.h"
#include "ui/CDeferredMessage.h"
#include "ui/CDibBitmap.h"
#include "ui/CGdiFont.h"
#include "ui/UControlHelpers.h"
#include "core/CInt64Range.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/CNotification.h"
#include "ui/CPopupMenu.h"
#include "ui/CSkinBitmap.h"
#include "ui/CTheme.h"
#include "ui/UScrollBar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The worker and the hover handlers give up on the list after this time and don't hold up their
// thread. Left clicks wait for the longer kInputWaitMs, so that a slow step doesn't swallow them.
constexpr int32_t kListLockMs = 100;
constexpr int32_t kInputWaitMs = 2000;
// Label n takes entry n - 1. Render draws no bar for a label below 1 and uses the last entry for
// one above 5.
constexpr COLORREF kLabelColours[5] = {0x757491, 0x6E9190, 0x758A75, 0x917D74, 0x92747E};

using ScopedLock = CNamedMutexLock;

CPtrList* NewRecordList() { return new CPtrList(true, new CImageRecordDeleter()); }

void FreePictures(CImageRecord* record) { CPictureList::FreePictures(record); }

// Deletes a list of records together with their thumbnails.
void DeleteList(CPtrList* list)
{
    if (!list) return;
    for (void* item = list->Iterate(true); item; item = list->Iterate(false))
        FreePictures(static_cast<CImageRecord*>(item));
    // Counted before the delete, because the number is needed once the list is gone.
    const size_t records = size_t(list->Count());
    delete list;
    freedmemory::GiveBackAfterFreeing(records);
}

void DeleteList(CPictureList* list)
{
    if (!list) return;
    const size_t pictures = size_t(list->Count());
    delete list;
    freedmemory::GiveBackAfterFreeing(pictures);
}

// A list of records read whole (a folder, a keyword's pictures) as the strip shows it.
CPictureList* Shown(CPtrList* records)
{
    if (!records) return nullptr;
    // The constructor takes the records over and empties the source, so the delete below frees
    // just the empty CPtrList.
    auto* list = new CPictureList(*records);
    delete records;
    return list;
}

// Gives false without a controller, so callers need no test of their own.
bool Send(int32_t code, BusWord value = 0, BusWord second = 0, BusWord object = 0)
{
    return g_controler && g_controler->Send(code, value, second, object);
}


}  // namespace

FolderContentSmallView::FolderContentSmallView(CApplicationBase* application, int32_t id, int32_t x, int32_t y,
                                               int32_t width, int32_t height, DWORD exStyle, bool createNow)
    : USwitchableView(application, id, x, y, width, height, exStyle, createNow)
{
    // An application that isn't a CImportHost gives no catalogue. ReadFolder, CPageReader and the
    // keyword query each test for that.
    if (auto* host = dynamic_cast<CImportHost*>(application)) catalogue = host->GetCatalogue();
    // Has to exist before the page reader and the thumbnail reader, which both keep hold of it.
    // Through it a page of records and its thumbnails are read on the same connection on the
    // worker's thread.
    previewSource = std::make_unique<CPreviewSource>(catalogue);
    pages = std::make_unique<CPageReader>(catalogue, *previewSource, worker);
    thumbnails = std::make_unique<CThumbnailReader>(previewSource.get());
    numberFont = std::make_unique<CGdiFont>(11, new CStringObject("Times New Roman", 0), false);
    messageFont = std::make_unique<CGdiFont>(12, new CStringObject("Verdana", 0), false);
    if (g_theme) highlight = g_theme->GetHighlightColor();
    commands = std::make_unique<CRingQueue>(2048, "MutexFolderContentSmallViewFifo");
    HINSTANCE owner = application ? application->GetInstance() : GetInstance();
    leftEdge = std::make_unique<CSkinBitmap>(owner, 9051);
    rightEdge = std::make_unique<CSkinBitmap>(owner, 9052);

    scrollBar = new UScrollBar(this, id + 2, 0, 0, width, kBarHeight, UScrollBar::kHorizontal);
    CSkinBitmap* skins[UScrollBar::kSkinCount];
    for (int32_t i = 0; i < UScrollBar::kSkinCount; ++i) skins[i] = new CSkinBitmap(owner, 9040 + i);
    scrollBar->SetSkinBitmaps(skins);
    scrollBar->Subclass(scrollBar);
    scrollBar->GetPage()->Set(100);
    scrollBar->SetListener(this);
    scrollBar->Show();
    AdoptChild(scrollBar);

    imageCount = 0;
    firstShown = 0;
    // Started last, since the worker's commands and steps use the members set up above.
    worker.Start(false);
}

FolderContentSmallView::~FolderContentSmallView()
{
    // Stopped before anything is freed, because a running command or step still uses the queue,
    // the lists and the scroll bar.
    worker.Stop();
    // Commands still queued carry objects the strip owns.
    while (RingSlot* slot = commands->Pop()) {
        auto* command = static_cast<ViewCommand*>(slot->load());
        if (command) {
            FreeObject(Operation(command->operation), command->object);
            ViewCommand::Free(command);
        }
        *slot = nullptr;
    }
    DeleteList(images);
    DeleteList(pendingList);
    DeleteChild(scrollBar);
}

void FolderContentSmallView::SetGridView(CRootObject* value) { grid = value; }
void FolderContentSmallView::SetBottomInfoView(CRootObject* value) { bottomInfo = value; }

bool FolderContentSmallView::ClaimBusy() { return ClaimBusyFlag(busy); }

bool FolderContentSmallView::ClaimBusyForInput() { return ClaimBusyFlagWithin(busy, kInputWaitMs); }

// A popped command no longer counts as pending, so commandRunning stands for it until it has run.
bool FolderContentSmallView::IsIdle()
{
    return worker.IsIdle() && !commandRunning.load() && busy.load() == 0 && commands->Pending() == 0;
}

int32_t FolderContentSmallView::ListTag() { return images ? images->Kind() : 0; }

// The operation tells the real type behind the untyped pointer. An operation that starts to carry
// an object needs a case here, or the object leaks when its command is dropped or still queued at
// the end.
void FolderContentSmallView::FreeObject(Operation operation, void* object)
{
    switch (operation) {
    case Operation::kInstall:
    case Operation::kAppend: DeleteList(static_cast<CPictureList*>(object)); break;
    case Operation::kRatings:
    case Operation::kRotations: DeleteList(static_cast<CPtrList*>(object)); break;
    case Operation::kKeywordQuery: delete static_cast<CStringObject*>(object); break;
    case Operation::kLetGo: delete static_cast<CDeferredMessage*>(object); break;
    default: break;
    }
}

// Takes the object over whether or not the command gets into the queue: RunCommand receives it
// later, or it is freed here. Callers must not touch it after this call.
void FolderContentSmallView::Queue(int32_t code, int32_t value, void* object, Operation operation)
{
    ViewCommand* command = ViewCommand::New(code, value, 0, object, int32_t(operation));
    if (command && commands->Push(command) == 1) {
        worker.Wake();
        return;
    }
    ViewCommand::Free(command);
    // A full queue (it logged it): a deletion must not stall, so its reply goes at once.
    if (operation == Operation::kLetGo) static_cast<CDeferredMessage*>(object)->Post();
    FreeObject(operation, object);
}

// A whole cell is added before dividing, so that a cell cut off at the right edge counts too: if
// kCell were 100, a width of 250 would give 3. The result is at least 1, even for a window without
// width.
int32_t FolderContentSmallView::VisibleCells()
{
    RECT client{};
    GetClientRect(GetHwnd(), &client);
    return std::max<int32_t>((client.right - client.left + kCell) / kCell, 1);
}

// Null means that no connection was to be had; the caller then queues nothing and the strip keeps
// its list. A folder without pictures gives an empty list, which does replace the one shown.
CPictureList* FolderContentSmallView::ReadFolder(int64_t id, bool virtualFolder)
{
    if (!catalogue) return nullptr;
    CScopedConnection conn(catalogue);
    if (!conn) return nullptr;
    // Keys only, as the grid holds them: the cells shown are read by key.
    std::vector<int64_t> keys;
    if (virtualFolder)
        catalogue->ListVirtualFolderImageKeys(conn.get(), id, keys);
    else
        catalogue->ListFolderImageKeys(id, conn.get(), keys);
    return new CPictureList(virtualFolder ? 1 : 0, std::move(keys));
}

bool FolderContentSmallView::HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    switch (code) {
    case UScrollBar::kPositionChanged:
        if (int32_t(word2) != firstShown.load()) {
            // The kInstall step also serves scrolling: with no list pending, InstallPending keeps
            // the current one, loads the cells that came into view and redraws.
            firstShown = int32_t(word2);
            worker.Request(Step::kInstall);
        }
        return true;
    case bus::kStripFolderSource:
    case bus::kStripVirtualFolderSource: {
        int64_t id = 0;
        if (code == bus::kStripFolderSource) {
            const auto node = bus::Take<bus::kStripFolderSource>(word3);
            id = node ? node->folderId : 0;
        } else {
            const auto range = bus::Take<bus::kStripVirtualFolderSource>(word3);
            id = range ? range->GetValue() : 0;
        }
        // Read here, installed by the worker in turn with the lists queued before it.
        if (CPictureList* list = ReadFolder(id, code == bus::kStripVirtualFolderSource))
            Queue(code, 0, list, Operation::kInstall);
        return true;
    }
    case bus::kStripFocusImage: {
        const auto range = bus::Take<bus::kStripFocusImage>(word3);
        const int64_t id = range ? range->GetValue() : 0;
        // Claimed before focusId is written, because the worker's focus step reads it. When the
        // strip is busy the message counts as handled and the focus stays where it was.
        if (!ClaimBusy()) return true;
        focusId = id;
        focusTag = int32_t(word1);
        worker.Request(Step::kFocus);
        return true;
    }
    case bus::kStripResults:
        // A search's thread sends its hits while the library may hand the strip its lists: the
        // list is the worker's alone, so every list reaches it through the queue.
        Queue(code, 0, bus::Take<bus::kStripResults>(word3).release(), Operation::kInstall);
        return true;
    case bus::kStripInstall:
        // A second word of 1: a further batch of the list installed last.
        Queue(code, int32_t(word1), bus::Take<bus::kStripInstall>(word3).release(),
              word2 == 1 ? Operation::kAppend : Operation::kInstall);
        return true;
    case bus::kStripClear: Queue(code, 0, nullptr, Operation::kClear); return true;
    case bus::kStripLetGo:
        // Through the queue: a step asked for could be replaced by the next request.
        Queue(code, 0, bus::Take<bus::kStripLetGo>(word3).release(), Operation::kLetGo);
        return true;
    case bus::kStripRotations:
        // The worker walks the list: it goes through the queue, never into a member the worker reads.
        Queue(code, 0, bus::Take<bus::kStripRotations>(word3).release(), Operation::kRotations);
        return true;
    case bus::kGridsReloadFolder: Queue(code, 0, nullptr, Operation::kReloadThumbnails); return true;
    case bus::kStripRatings: {
        // The payload stays the notification's: the strip works on a copy of the changes.
        CPtrList* source = bus::Take<bus::kStripRatings>(word3);
        // Made even when there is no source: the empty list then merely causes a redraw.
        CPtrList* copy = NewRecordList();
        if (source)
            for (void* item = source->Iterate(true); item; item = source->Iterate(false))
                copy->Add(static_cast<CImageRecord*>(item)->CopyWithoutPictures());
        if (source) copy->SetUserValue(source->GetUserValue());
        Queue(code, 0, copy, Operation::kRatings);
        return true;
    }
    // The first word travels as the command's value; RunCommand uses it both as the kind of the
    // resulting list and as the list type bound in the query.
    case bus::kShowKeywordImages:
        Queue(code, int32_t(word1), bus::Take<bus::kShowKeywordImages>(word3).release(), Operation::kKeywordQuery);
        return true;
    default: return false;
    }
}

void FolderContentSmallView::SyncScrollBar(CPictureList* list)
{
    const int32_t v = VisibleCells();
    const int32_t n = list ? list->Count() : 0;
    // The visible count includes a cell that may be cut off, so one more position is allowed to
    // bring the last picture fully into view: 10 pictures and 4 cells give 7. A list shorter than
    // the strip gives 0.
    const int32_t upper = std::max(n - v + 1, 0);
    CBoundedCounter* position = scrollBar->GetPosition();
    position->SetUpper(upper);
    if (firstShown.load() > upper) firstShown = upper;
    position->Set(firstShown.load());
    // The visible share of the list in percent, kept between 20 and 100: 10 cells of 200 pictures
    // would be 5 and become 20. The inner max prevents a division by zero for an empty list.
    scrollBar->GetPage()->Set(std::clamp(v * 100 / std::max(n, 1), 20, 100));
    scrollBar->Invalidate(true);
}

bool FolderContentSmallView::LoadVisibleThumbnails()
{
    if (!images || images->Count() == 0) return false;
    CForegroundWork::Scope waitedFor;
    const int32_t count = images->Count();
    // The list isn't empty at this point, so the upper bound is at least 0, as std::clamp
    // requires. A position left from a longer list is pulled back to the last picture.
    firstShown = std::clamp(firstShown.load(), 0, count - 1);
    SyncScrollBar(images);
    const bool isVirtual = images->Kind() == 1;
    // One state of the catalogue for the screen, on the connection the worker keeps.
    previewSource->BeginKeptSnapshot();
    const int32_t last = std::min(count, firstShown.load() + VisibleCells());
    for (int32_t i = firstShown.load(); i < last; ++i) {
        // May read a whole page of records through the list's reader. On the worker that read uses
        // the kept connection as well, and so falls inside the snapshot begun above.
        CImageRecord* record = images->At(i);
        // A record that has its bitmap is passed over, so a scroll by one cell loads what came
        // into view. To have a thumbnail loaded again, its pictures have to be freed first.
        if (record && !record->bitmap) thumbnails->Read(record, isVirtual, record->CatalogKey());
    }
    // The snapshot can end before the decoding does, because the decoders work on blobs that were
    // already read.
    previewSource->EndKeptSnapshot();
    // Waits for the decodings before anything else can let pages go, since the jobs point at
    // records the list owns.
    return thumbnails->Finish();
}

void FolderContentSmallView::Render()
{
    RECT client{};
    GetClientRect(GetHwnd(), &client);
    const int32_t width = std::max<int32_t>(client.right - client.left, 1);
    const int32_t height = std::max<int32_t>(client.bottom - client.top, 1);
    HDC dc = picture.Begin(width, height);
    if (!dc) return;
    FillRect(dc, 0x303030, CRectangle(0, 0, width, height));
    Line(dc, CIntPair(0, 0), CIntPair(width, 0), 0x444444, 1);
    SetBkMode(dc, TRANSPARENT);
    if (images && images->Count() > 0) {
        const int32_t count = images->Count();
        HGDIOBJ previousFont = SelectObject(dc, numberFont->GetHandle());
        SetStretchBltMode(dc, HALFTONE);
        int32_t x = 1;
        // Starts at the last picture when firstShown lies beyond the list. HitCell uses the same
        // start, so the two have to be changed together.
        for (int32_t i = std::min(firstShown.load(), count - 1); i < count && x <= width; ++i, x += kCell) {
            CImageRecord* record = images->At(i);
            // A picture without a record leaves its place blank: the loop still advances x, so the
            // cells after it keep their positions.
            if (!record) continue;
            const bool marked = images->IsMarked(i);
            FillRect(dc, marked ? 0x585858 : 0x444444, CRectangle(x, 2, x + 91, 93));
            // The label covers the bottom nine rows of the cell, from 84 to 92, and is drawn after
            // the background so that it stays visible.
            if (record->colorLabel >= 1)
                FillRect(dc, kLabelColours[std::min(record->colorLabel, 5) - 1], CRectangle(x, 84, x + 91, 93));
            if (marked || i == hovered) {
                // The first point is repeated at the end because Polyline doesn't close a figure
                // by itself.
                const POINT outline[5] = {{x, 2}, {x + 90, 2}, {x + 90, 92}, {x, 92}, {x, 2}};
                Polyline(dc, outline, 5, highlight, 1);
            }
            if (record->bitmap) {
                int32_t bw = 0, bh = 0;
                record->bitmap->GetSize(&bw, &bh);
                const int32_t w = int32_t(float(bw) * kThumbnailScale);
                const int32_t h = int32_t(float(bh) * kThumbnailScale);
                // Centres the scaled picture on the point 46 pixels into the cell each way: one of
                // 60 by 40 is drawn from x + 16 and 28.
                const int32_t left = x + 46 - w / 2, top = 2 + 46 - h / 2;
                record->bitmap->StretchDraw(dc, left, top, w, h);
                // A previewLength under 4 is treated as no stored preview and gets a plain bevel;
                // other pictures get a frame in the highlight colour. The thumbnail reader fills
                // the length in when it reads the record.
                if (record->previewLength < 4)
                    Bevel(dc, 0x5E5E5E, 0x282828, CRectangle(left - 1, top - 1, left + w + 1, top + h + 1));
                else
                    FrameRect(dc, highlight, CRectangle(left - 1, top - 1, left + w + 1, top + h + 1));
            }
            char number[16];
            // Positions count from 0, the numbers shown from 1. Sixteen bytes hold any 32-bit
            // number with its sign and terminator.
            std::snprintf(number, sizeof number, "%d", i + 1);
            SetTextColor(dc, 0xA0A0A0);
            RECT area{x + 3, 2, x + 91, 93};
            DrawTextA(dc, number, -1, &area, DT_SINGLELINE | DT_WORD_ELLIPSIS);
        }
        SelectObject(dc, previousFont);
        if (leftEdge && leftEdge->GetHeight() > 0) leftEdge->AlphaDraw(dc, 0, 1, 90, height - 1, 0, 0, 32, height - 1);
        if (rightEdge && rightEdge->GetHeight() > 0)
            rightEdge->AlphaDraw(dc, width - 90, 1, 90, height - 1, 0, 0, 32, height - 1);
    } else {
        HGDIOBJ previousFont = SelectObject(dc, messageFont->GetHandle());
        SetTextColor(dc, 0xDCDCDC);
        RECT area{3, 0, width - 2, height - 2};
        // An imageCount of -1, set when a clear was asked for, selects a different text from that
        // of a strip that simply has no pictures. The cast is harmless, as DrawTextA changes the
        // text only with DT_MODIFYSTRING.
        DrawTextA(dc, const_cast<char*>(ui::LanguageText(imageCount == -1 ? 814 : 1074)), -1, &area,
                  DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_WORD_ELLIPSIS);
        SelectObject(dc, previousFont);
    }
    picture.End();
}

// UpdateWindow paints at once and doesn't wait for the message queue to run empty. Called from the
// worker, it returns after the window's own thread has handled the paint.
void FolderContentSmallView::Repaint(bool now)
{
    InvalidateRect(GetHwnd(), nullptr, FALSE);
    if (now) UpdateWindow(GetHwnd());
}

void FolderContentSmallView::WorkerEnds() { previewSource->CloseKeptConnection(); }

// Shows the waiting list when there is one, else refreshes the current list at its present scroll
// position. It runs under listMutex, since it replaces and deletes images.
void FolderContentSmallView::InstallPending()
{
    if (pendingList) {
        DeleteList(images);
        images = pendingList;
        pendingList = nullptr;
    }
    // The index belonged to the list or scroll position shown before.
    hovered = -1;
    if (images) {
        imageCount = images->Count();
        // Set before the thumbnails are loaded, because without a reader the list finds no
        // records. The reader captures this view, so the list must not outlive it.
        images->SetReader([this](int32_t kind, const std::vector<int64_t>& keys,
                                 const std::function<void(CImageRecord*)>& found) {
            pages->Read(kind, keys, found);
        });
        LoadVisibleThumbnails();
        Render();
        Repaint(true);
    }
}

// The argument decides which text Render shows in the empty strip, by way of imageCount. The
// pointer is nulled before Render, which would otherwise walk the deleted list.
void FolderContentSmallView::ClearList(bool cleared)
{
    DeleteList(images);
    images = nullptr;
    hovered = -1;
    imageCount = cleared ? -1 : 0;
    Render();
    Repaint(true);
}

// Runs with listMutex held and takes the object over. Each case has to free it or store it, as
// TakeCommand afterwards frees just the command.
void FolderContentSmallView::RunCommand(Operation operation, int32_t value, void* object)
{
    switch (operation) {
    case Operation::kInstall:
        // A list still waiting from a keyword query gives way to this newer one.
        DeleteList(pendingList);
        pendingList = static_cast<CPictureList*>(object);
        firstShown = 0;
        SyncScrollBar(pendingList);
        InstallPending();
        break;
    case Operation::kAppend: {
        auto* batch = static_cast<CPictureList*>(object);
        // A batch of a list no longer shown (a clear came between) goes.
        if (!images) {
            DeleteList(batch);
            break;
        }
        const int32_t before = images->Count();
        images->TakeAllFrom(*batch);
        // Emptied by TakeAllFrom, so there is no large block of records to give back and a plain
        // delete will do.
        delete batch;
        imageCount = images->Count();
        SyncScrollBar(images);
        // Redraws when the new pictures reach into the visible cells. With 40 pictures listed and
        // ten cells shown from the start, a further batch changes nothing but the scroll bar.
        if (before < firstShown.load() + VisibleCells()) {
            LoadVisibleThumbnails();
            Render();
            Repaint(true);
        }
        break;
    }
    case Operation::kClear:
        ClearList(true);
        break;
    case Operation::kLetGo: {
        // The list and its thumbnails are gone before the message is posted, so its receiver can
        // count on the strip having let go of them.
        ClearList(false);
        auto* message = static_cast<CDeferredMessage*>(object);
        if (message) {
            message->Post();
            delete message;
        }
        break;
    }
    case Operation::kReloadThumbnails:
        if (images) {
            // Read pages are read anew; records handed over whole lose their pictures.
            images->DropPages();
            // After DropPages the records still held are those handed over whole, so this loop
            // reaches no others.
            images->ForEachHeld([](CImageRecord* record, int32_t) { record->keywordsLength = -1; });
        }
        LoadVisibleThumbnails();
        Render();
        Repaint(true);
        break;
    case Operation::kRatings: {
        auto* changes = static_cast<CPtrList*>(object);
        if (changes && images)
            for (void* c = changes->Iterate(true); c; c = changes->Iterate(false)) {
                auto* changed = static_cast<CImageRecord*>(c);
                // Changes without the mark are skipped. CopyMarked sets it on each copy it makes,
                // and those copies are what the strip sends out with its selection.
                if (!changed->marked) continue;
                // Records not held are read with the new values when shown.
                images->ForEachHeld([&](CImageRecord* record, int32_t) {
                    // Goes on after a match, because a key may stand in the list more than once.
                    if (record->CatalogKey() == changed->CatalogKey()) {
                        record->rating = changed->rating;
                        record->colorLabel = changed->colorLabel;
                    }
                });
            }
        DeleteList(changes);
        Render();
        Repaint(true);
        break;
    }
    case Operation::kKeywordQuery: {
        // The keyword arrives as a value (never as SQL text) and is bound with the list type.
        auto* keyword = static_cast<CStringObject*>(object);
        CPtrList* list = NewRecordList();
        list->SetUserValue(value);
        // Stays 0 when no query runs, so a missing keyword or connection leads to an empty list
        // being installed, not to the old pictures staying.
        int result = 0;
        if (CScopedConnection conn(keyword && keyword->CStr() ? catalogue : nullptr); conn) {
            // The bound values follow the order of the question marks: the list type first, then
            // the keyword.
            result = catalogue->ListImagesForIdQuery(
                conn.get(),
                "select files_id from exifkeywords e, exifkeywords_files ef where e.id=ef.exifkeywords_id and "
                "typeoflist=? and keyword=?;",
                list, {value, std::string(keyword->CStr())});
        }
        delete keyword;
        if (result == 0) {
            DeleteList(pendingList);
            // Not shown from here: the list waits in pendingList until the kInstall step takes it,
            // and the destructor frees it if that step doesn't come.
            pendingList = Shown(list);
            worker.Request(Step::kInstall);
        } else {
            DeleteList(list);
        }
        break;
    }
    case Operation::kRotations: {
        auto* changes = static_cast<CPtrList*>(object);
        if (changes && images) {
            for (void* u = changes->Iterate(true); u; u = changes->Iterate(false)) {
                auto* changed = static_cast<CImageRecord*>(u);
                images->ForEachHeld([&](CImageRecord* record, int32_t) {
                    if (record->mediumId == changed->mediumId && record->folderId == changed->folderId &&
                        record->fileId == changed->fileId) {
                        // Without its bitmap the record is picked up again by
                        // LoadVisibleThumbnails below, which decodes the thumbnail with the new
                        // rotation. Records out of view get theirs when they are scrolled in.
                        FreePictures(record);
                        record->rotation = changed->rotation;
                    }
                });
            }
            LoadVisibleThumbnails();
            Render();
            Repaint(true);
        }
        DeleteList(changes);
        break;
    }
    default: break;
    }
}

// Runs at most one command and reports whether more are waiting. When the list can't be locked in
// time nothing is popped, so the command keeps its place in the queue.
bool FolderContentSmallView::TakeCommand()
{
    ScopedLock lock(listMutex, kListLockMs);
    if (lock) {
        // Set before the pop, so that there is no moment when a command has left the queue without
        // being counted as running.
        commandRunning = true;
        if (RingSlot* slot = commands->Pop()) {
            auto* command = static_cast<ViewCommand*>(slot->load());
            *slot = nullptr;
            if (command) {
                RunCommand(Operation(command->operation), command->value, command->object);
                ViewCommand::Free(command);
            }
        }
        commandRunning = false;
    }
    return commands->Pending() != 0;
}

// Steps that have nothing left to do call FinishStep. Returning without it, as when the lock isn't
// obtained, leaves the step unfinished.
void FolderContentSmallView::TakeStep(Step now)
{
    {
        ScopedLock lock(listMutex, kListLockMs);
        if (!lock) return;
        switch (now) {
        case Step::kLayout: {
            LoadVisibleThumbnails();
            Render();
            Repaint(true);
            SyncScrollBar(images);
            RECT client{};
            GetClientRect(GetHwnd(), &client);
            // The window can be resized while the worker draws. The layout counts as finished only
            // if the picture matches the window's size now.
            if (client.right - client.left == picture.Width() && client.bottom - client.top == picture.Height())
                FinishStep(Step::kLayout);
            break;
        }
        case Step::kRender:
            Render();
            Repaint(true);
            FinishStep(Step::kRender);
            break;
        case Step::kInstall: {
            const int32_t shownBefore = firstShown.load();
            InstallPending();
            // The position can move while the cells are being loaded, by a scroll or by a clamp to
            // the list. The step is then left unfinished, as the picture may show the cells of the
            // old position.
            if (firstShown.load() == shownBefore) FinishStep(Step::kInstall);
            break;
        }
        case Step::kFocus: {
            firstShown = 0;
            const int32_t count = images ? images->Count() : 0;
            hovered = -1;
            int32_t focused = -1;
            for (int32_t i = 0; i < count; ++i)   // the last of a key given twice, as it always was
                if (images->KeyAt(i) == focusId) focused = i;
            selection.MarkOnly(focused);
            const int32_t v = VisibleCells();
            // Puts the focused picture in the middle. With 100 pictures and 10 cells, index 50
            // starts the strip at 45, and index 98 at 90, so that no empty space follows the last
            // picture. For a list shorter than the strip the outer max gives 0.
            if (focused >= 0) firstShown = std::max(0, std::min(focused - v / 2, count - v));
            // This step draws nothing itself; the layout step loads and renders the cells at the
            // new position.
            worker.RequestFrom(now, Step::kLayout);
            break;
        }
        default: break;
        }
    }
}

// The scroll bar is moved at once, keeping its height at the bottom edge. The cells follow when
// the worker takes the layout step, so until then the picture still has the old size.
void FolderContentSmallView::SetSize(int32_t width, int32_t height)
{
    USwitchableView::SetSize(width, height);
    if (scrollBar) {
        const int32_t h = scrollBar->GetHeight();
        scrollBar->SetSize(width, h);
        scrollBar->MoveTo(0, height - h);
        scrollBar->Invalidate(false);
        scrollBar->Update();
    }
    worker.Request(Step::kLayout);
}

// Takes no lock on the list and must not: the worker calls Repaint(true) while it holds listMutex
// and waits for this paint to end. Whatever is to appear here has to be in the picture already.
bool FolderContentSmallView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc) return true;
    RECT client{};
    GetClientRect(GetHwnd(), &client);
    const int32_t width = client.right - client.left, height = client.bottom - client.top;
    CMemoryDCBitmap memory(paint->hdc, width, height, 0);
    HDC dc = memory.GetDC();
    if (!dc) return true;
    picture.Paint(dc, width, height, 0x303030);
    Bevel(dc, 0x5E5E5E, 0x282828, CRectangle(0, 0, width, height - 7));
    return true;
}

// Reports the background as erased. OnPaint covers the whole client area, and erasing first would
// make the strip flicker.
bool FolderContentSmallView::OnEraseBackground(WPARAM, LPARAM) { return true; }

int32_t FolderContentSmallView::HitCell(int32_t x, int32_t y, bool byXOnly)
{
    // The cells as Render places them: from the first shown on, kCell apart, 91 wide.
    const int32_t count = images ? images->Count() : 0;
    if (count == 0 || x < 1 || (!byXOnly && (y < 2 || y >= 93))) return -1;
    const int32_t column = (x - 1) / kCell;
    // The space between two cells belongs to neither. If kCell were 96, x = 93 would fall in the
    // gap, while x = 97 would be the first pixel of column 1.
    if (x - 1 - column * kCell >= 91) return -1;
    const int32_t index = std::min(firstShown.load(), count - 1) + column;
    // Held and not At, so that pointing at a cell doesn't read from the catalogue. A cell whose
    // record is missing gives no hit, which also spares the callers a null record.
    return index < count && images->Held(index) ? index : -1;
}

// The result belongs to the caller and isn't null. CopyMarked refuses by default, so a single
// marked picture that can't be read makes the whole result empty.
CPtrList* FolderContentSmallView::CollectMarked()
{
    CPtrList* marked = images ? images->CopyMarked() : nullptr;
    if (!marked) {
        // Nothing marked could be read: the commands find nothing marked.
        marked = NewRecordList();
        marked->SetUserValue(ListTag());
    }
    return marked;
}

// Takes the list over: it is deleted here when it is empty or has no receiver, else it goes along
// as the notification's payload.
void FolderContentSmallView::SendMarkedNotification(CPtrList* marked)
{
    if (marked->Count() == 0 || !bottomInfo) {
        delete marked;
        return;
    }
    auto* notification = new CNotification(this);
    // Names the message under which changed ratings come back to this strip, where HandleMessage
    // copies them and queues kRatings.
    notification->SetMessageId(bus::kStripRatings);
    if (grid) notification->SetSecondReceiver(grid, bus::kGridsReloadPreviews);
    notification->SetValues(ListTag(), 0);
    notification->SetPayload(marked);
    bottomInfo->HandleMessage(bus::kBottomInfoSelection, ListTag(), 0,
                              bus::Release<bus::kBottomInfoSelection>(std::unique_ptr<CNotification>(notification)));
}

bool FolderContentSmallView::OnLButtonDown(WPARAM wParam, LPARAM lParam)
{
    // The claim is tested last, because returning for one of the earlier reasons would otherwise
    // leave it taken. The same order is kept in the other mouse handlers.
    if (!images || images->Count() == 0 || !ClaimBusyForInput()) return true;
    Focus();
    const int32_t x = int16_t(LOWORD(lParam)), y = int16_t(HIWORD(lParam));
    {
        ScopedLock lock(listMutex, kInputWaitMs);
        if (!lock) {
            // No step follows on this path, so the claim is given back by hand.
            ReleaseBusy();
            return true;
        }
        const int32_t hit = HitCell(x, y, false);
        // Beside the cells every mark goes, with Ctrl too.
        selection.Click(hit, hit >= 0 && (wParam & MK_CONTROL) != 0);
        if (hit < 0) {
            Send(bus::kCurrentImage);
            hovered = -1;
            if (bottomInfo) bottomInfo->HandleMessage(bus::kBottomInfoCleared, 0, 0, 0);
        } else {
            const int64_t id = images->KeyAt(hit);
            bus::Send<bus::kGridShowImage>(ListTag(), 0, std::make_unique<CInt64Range>(id));
            bus::Send<bus::kSearchReveal>(ListTag(), 0, std::make_unique<CInt64Range>(id));
            SendMarkedNotification(CollectMarked());
        }
    }
    // Requested after the block has let go of the mutex, which the worker needs for the step. The
    // claim stays taken here, whether or not a cell was hit.
    worker.Request(Step::kLayout);
    return true;
}

bool FolderContentSmallView::OnLButtonDblClk(WPARAM, LPARAM lParam)
{
    Focus();
    if (!images || images->Count() == 0 || !ClaimBusyForInput()) return true;
    {
        ScopedLock lock(listMutex, kInputWaitMs);
        if (lock) {
            Send(bus::kViewMode, 4, 1, 0);
            Send(bus::kExpandPreview, 1, 0, 0);
            // Only the horizontal position counts, so a double click just above or below a cell
            // opens its picture too.
            const int32_t hit = HitCell(int16_t(LOWORD(lParam)), 0, true);
            if (hit >= 0) {
                // HitCell answered with a position whose record is held, so this finds it without
                // a read and the result isn't null.
                CImageRecord* record = images->At(hit);
                selection.Mark(hit);
                // The message takes ownership of what it carries, so this receiver and the side
                // panel below each get a copy of their own.
                bus::Send<bus::kBigPreviewShow>(0, 0, std::unique_ptr<CImageRecord>(record->CopyWithoutPictures()));
                // The side panel names the same picture as the big preview. Information only
                // (kind 1): the side preview was just collapsed and stays so.
                CImageRecord* shown = record->CopyWithoutPictures();
                shown->sourceKind = ListTag();
                bus::Send<bus::kCurrentImage>(1, 0, std::unique_ptr<CImageRecord>(shown));
            }
        }
    }
    worker.Request(Step::kLayout);
    return true;
}

bool FolderContentSmallView::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    // A move that finds the strip busy is dropped without waiting; the next one brings a newer
    // position anyway.
    if (!images || images->Count() == 0 || !ClaimBusy()) return false;
    UControl::OnMouseMove(wParam, lParam);
    ScopedLock lock(listMutex, kListLockMs);
    if (!lock) {
        ReleaseBusy();
        return false;
    }
    const int32_t previous = hovered;
    hovered = HitCell(int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam)), false);
    // Moving about within one cell needs no redraw. As no step follows then, the claim is released
    // at once.
    if (hovered >= 0 && hovered != previous)
        worker.Request(Step::kRender);
    else
        ReleaseBusy();
    return false;
}

bool FolderContentSmallView::OnMouseLeave()
{
    if (!ClaimBusy()) return false;
    UControl::OnMouseLeave();
    {
        ScopedLock lock(listMutex, kListLockMs);
        if (lock) hovered = -1;
    }
    // Requested even when the lock wasn't obtained, because the claim made above isn't released
    // here.
    worker.Request(Step::kRender);
    return false;
}

// Carries over the file name, the ids, the rotation and the source kind; other fields keep what a
// new record has. Null when there is no list or a marked picture couldn't be read, and the menu
// commands then post nothing.
CPtrList* FolderContentSmallView::CopyForDialog()
{
    std::unique_ptr<CPtrList> marked(images ? images->CopyMarked() : nullptr);
    if (!marked) return nullptr;
    CPtrList* copies = NewRecordList();
    for (void* item = marked->Iterate(true); item; item = marked->Iterate(false)) {
        const auto* record = static_cast<const CImageRecord*>(item);
        auto* copy = new CImageRecord();
        std::memcpy(copy->filename, record->filename, sizeof copy->filename);
        copy->mediumId = record->mediumId;
        copy->folderId = record->folderId;
        copy->fileId = record->fileId;
        copy->rotation = record->rotation;
        copy->sourceKind = record->sourceKind;
        copies->Add(copy);
    }
    copies->SetUserValue(ListTag());
    return copies;
}

// Works on copies of the marked records, so posted commands don't depend on the list staying as it
// is.
void FolderContentSmallView::RunMenuItem(int32_t item)
{
    CPtrList* marked = CollectMarked();
    // Set when exactly one picture is marked, for the items that work on a single file. It points
    // into marked and is valid as long as that list is.
    CImageRecord* only = marked->Count() == 1 ? static_cast<CImageRecord*>(marked->GetAt(0)) : nullptr;
    switch (item) {
    case 1400:
        if (only && only->filename[0])
            bus::Post<bus::kOpenWithProgram>(0, reinterpret_cast<BusWord>(GetHwnd()), std::make_unique<CStringObject>(only->filename, 0));
        break;
    case 1422:
        if (only) {
            CStringObject path(only->filename, 0);
            if (CStringObject* folder = path.DirectoryPart()) bus::Post<bus::kOpenFile>(0, 0, bus::Owned<bus::kOpenFile>(folder));
        }
        break;
    case 1408:
        if (CPtrList* copies = CopyForDialog()) bus::Post<bus::kMetadata>(0, 0, bus::Owned<bus::kMetadata>(copies));
        break;
    case 1421:
        if (CPtrList* copies = CopyForDialog()) bus::Post<bus::kEmail>(2, 0, bus::Owned<bus::kEmail>(copies));
        break;
    case 1412:
        if (CPtrList* copies = CopyForDialog()) bus::Post<bus::kCopyToVirtualFolder>(0, 0, bus::Owned<bus::kCopyToVirtualFolder>(copies));
        break;
    case 1423:
        selection.MarkAll(true);
        // The copies made on entry don't cover the new marks and are collected again. From here on
        // only points at a deleted record and must not be used.
        delete marked;
        marked = CollectMarked();
        if (marked->Count() > 0 && bottomInfo) {
            auto* notification = new CNotification(this);
            notification->SetMessageId(bus::kStripRatings);
            notification->SetValues(ListTag(), 0);
            notification->SetPayload(marked);
            // The notification has the list now; with null here the delete at the end does
            // nothing.
            marked = nullptr;
            bottomInfo->HandleMessage(bus::kBottomInfoSelection, ListTag(), 0,
                                      bus::Release<bus::kBottomInfoSelection>(std::unique_ptr<CNotification>(notification)));
        }
        break;
    // Items without a case, such as 1411 and the two separators, end up here and have no effect
    // beyond closing the menu.
    default: break;
    }
    delete marked;
}

bool FolderContentSmallView::OnRButtonDown(WPARAM, LPARAM lParam)
{
    Focus();
    if ((application && application->IsBusy(true)) || !images || images->Count() == 0 || !ClaimBusy()) return true;
    {
        ScopedLock lock(listMutex, kListLockMs);
        if (lock) {
            // As with a double click, the height of the pointer doesn't matter.
            const int32_t hit = HitCell(int16_t(LOWORD(lParam)), 0, true);
            if (hit >= 0) {
                selection.Mark(hit);
                CPtrList* marked = CollectMarked();
                const int32_t count = marked->Count();
                std::string name;
                if (count == 1) {
                    const char* path = static_cast<CImageRecord*>(marked->GetAt(0))->filename;
                    // Takes whichever separator stands further right, so a path that mixes both
                    // kinds still yields the bare file name. A path that ends in a separator or
                    // has none is shown whole.
                    const char* slash = std::max(std::strrchr(path, '/'), std::strrchr(path, '\\'));
                    name = slash && slash[1] ? slash + 1 : path;
                }
                // The name was copied into a string, so the list can go before the menu appears.
                delete marked;
                // The count is 0 when the marked pictures couldn't be read; no menu is shown then.
                if (count > 0) {
                    CPopupMenu menu(application ? application->GetMainWindow() : GetHwnd(), false);
                    menu.Create();
                    auto add = [&](int32_t id, const std::string& text) {
                        CStringObject entry(text.c_str(), 0);
                        menu.AddItem(id, &entry, false, false, false);
                    };
                    char buffer[1024];
                    if (count == 1) {
                        // The text is a format that takes the file name. snprintf cuts a long
                        // result to the buffer and ends it properly.
                        std::snprintf(buffer, sizeof buffer, ui::LanguageText(277), name.c_str());
                        add(1400, buffer);
                        add(1422, ui::LanguageText(1128));
                    }
                    std::snprintf(buffer, sizeof buffer, "%s...", ui::LanguageText(1036));
                    add(1408, buffer);
                    add(1421, ui::LanguageText(1085));
                    add(1412, ui::LanguageText(1064));
                    add(1413, "-");
                    add(1423, ui::LanguageText(1156));
                    add(1410, "-");
                    add(1411, ui::LanguageText(26));
                    POINT cursor{};
                    GetCursorPos(&cursor);
                    // The menu is open while listMutex is held, so the worker can't replace the
                    // list between the count above and the chosen command. Its own tries for the
                    // lock run out meanwhile, and queued commands stay queued.
                    RunMenuItem(menu.Track(cursor.x + 5, cursor.y + 5));
                }
            }
        }
    }
    worker.Request(Step::kRender);
    return true;
}

bool FolderContentSmallView::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    // The strip doesn't scroll by itself: it moves when the bar reports a new position through
    // kPositionChanged.
    if (scrollBar) scrollBar->OnMouseWheel(wParam, lParam);
    return false;
}

bool FolderContentSmallView::OnKeyUp(WPARAM, LPARAM) { return false; }

// One character a picture in list order: with the first and third of four marked the result is
// 1010. Without a list it is empty.
std::string FolderContentSmallView::MarkedPattern()
{
    std::string pattern;
    ScopedLock lock(listMutex, 1000);
    for (int32_t i = 0; images && i < images->Count(); ++i) pattern += selection.IsMarked(i) ? '1' : '0';
    return pattern;
}

// May read a page from the catalogue when the record isn't held. The record stays the list's, so
// the pointer is good until its page is let go or the list is replaced.
CImageRecord* FolderContentSmallView::GetRecord(int32_t index)
{
    return images ? images->At(index) : nullptr;
}

COLORREF FolderContentSmallView::GetOffscreenPixel(int32_t x, int32_t y)
{
    return picture.Pixel(x, y);
}
