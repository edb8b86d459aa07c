#include "views/browse/grid/FolderContentView.h"
#include "views/browse/grid/BusyFlag.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CatalogTreeNode.h"
#include "catalogue/DateSortDay.h"
#include "catalogue/CPreviewSource.h"
#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CBroadcastTable.h"
#include "core/CControler.h"
#include "core/CNamedMutex.h"
#include "core/CNamedMutexLock.h"
#include "core/CPointerArray.h"
#include "core/CPtrList.h"
#include "core/CRingQueue.h"
#include "core/CStringObject.h"
#include "core/CWorkerPool.h"
#include "core/ViewCommand.h"
#include "imaging/CImageRecord.h"
#include "imaging/ImageAdjustments.h"
#include "ui/CDeferredMessage.h"
#include "ui/CDibBitmap.h"
#include "ui/CInt64Range.h"
#include "ui/CNotification.h"
#include "ui/CSkinBitmap.h"
#include "ui/UControlHelpers.h"
#include "ui/UImageButton.h"
#include "ui/UScrollBar.h"
#include "views/browse/grid/CFolderContentCellPainter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// How long a click or key waits for the list while the worker draws: long enough that input is
// not lost on a loaded machine (the GUI thread still runs messages sent to it while it waits).
constexpr DWORD kInputListWait = 2000;

constexpr COLORREF kGridFill = 0x303030;
constexpr int32_t kQueueSize = 2048;
constexpr int64_t kMaxThumbnailPixels = 25'000'000;
// Threads that decode the visible thumbnails side by side (a screen has some 40).
constexpr int32_t kDecoderThreads = 4;

// Operations of the command queue besides the message codes that name themselves.
enum Operation : int32_t {
    kResync = 1,
    kAfterRotate = 2,
    kRemoveFromVirtualFolder = 3,
    kDaySource = 7,
    kReload = 8,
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

int64_t ImageIdOf(const CImageRecord* record, int32_t listTag) { return listTag != 0 ? record->folderId : record->fileId; }

void FreePictures(CPtrList* list) { CFolderContentCellPainter::FreePictures(list); }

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
    case kMarkedToKeywords:
    case kMarkedToEntry: {
        auto* list = static_cast<CPtrList*>(object);
        FreePictures(list);
        delete list;
        break;
    }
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
    : USwitchableView(application, id, x, y, width, height, exStyle, true)
{
    (void)titleBar;   // the factory calls CreateTitleBar itself
    CAppHost* host = CAppHost::From(application);
    catalogue = host ? host->GetCatalogue() : nullptr;
    previewSource = new CPreviewSource(catalogue);
    decoders = std::make_unique<CWorkerPool>(std::min(kDecoderThreads, CWorkerPool::DefaultThreadCount()));
    painter = std::make_unique<CFolderContentCellPainter>(GetInstance());
    bitmapLock = new CNamedMutex("MutexFolderContentView", false);
    listLock = new CNamedMutex("MutexContentViewulistfolder", false);
    titleLock = new CNamedMutex(nullptr, false);
    picture = new CDibBitmap(32, 32, false);
    picture->Create();
    HINSTANCE instance = GetInstance();

    scrollBar = new UScrollBar(this, id + 2, width - 6, 0, 6, height, UScrollBar::kVertical);
    CSkinBitmap* skins[8];
    for (int32_t i = 0; i < 8; ++i) skins[i] = new CSkinBitmap(instance, 9040 + i);
    scrollBar->SetSkinBitmaps(skins);
    scrollBar->SetPage(100);
    scrollBar->SetCtrlDragMode(true);
    scrollBar->Subclass(scrollBar);
    scrollBar->SetListener(this);
    scrollBar->Show();
    AddChild(scrollBar);

    commands = new CRingQueue(kQueueSize, "MutexFolderContentViewFifo");
    clientWidth = width;
    clientHeight = height;
    Start();
    SetAffinity(1);
}

FolderContentView::~FolderContentView()
{
    state = kStop;
    Kill(10000);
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
    FreeList();
    if (scrollBar) {
        RemoveChild(scrollBar);
        delete scrollBar;
    }
    delete clearNotification;
    delete markAllButton;
    delete unmarkAllButton;
    delete filterButton;
    painter.reset();
    delete picture;
    delete backPicture;
    delete previewSource;
    delete bitmapLock;
    delete listLock;
    delete titleLock;
}

// --- geometry ----------------------------------------------------------------------------------

int32_t FolderContentView::Columns(int32_t width)
{
    // A row holds the cells that fit after the 1-pixel margin: the placement walk, the first
    // shown index and the scroll range all use this one count, so every image can be reached.
    return std::max(1, (width - 1) / kCellWidth);
}

int32_t FolderContentView::VisibleRows()
{
    return std::max(1, (clientHeight.load() - GetTitleBarHeight()) / kCellHeight);
}

bool FolderContentView::ClaimBusy() { return ClaimBusyFlag(busy); }

bool FolderContentView::IsIdle()
{
    return state.load() == kIdle && !commandRunning.load() && commands && commands->Pending() == 0 &&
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
    }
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
    case 135:
        if (object) Queue(135, value, second, reinterpret_cast<void*>(object), kInstall);
        return true;
    case 137:
        Queue(137, 0, 0, nullptr, kClear);
        Queue(262, 0, 0, nullptr, kMarkedToEntry);
        return true;
    case 139:
        if (object) Queue(139, value, second, reinterpret_cast<void*>(object), kClearNotify);
        return true;
    case 141:
    case 142:
        if (object) Queue(code, value, second, reinterpret_cast<void*>(object), code);
        return true;
    case 143: {
        auto* range = reinterpret_cast<CInt64Range*>(object);
        const int64_t id = range ? range->GetValue() : -1;
        delete range;
        if (!range) return true;
        if (ClaimBusy()) {
            showImageId = id;
            state = kShowImage;
        } else {
            // The grid draws (a hover, the click before): the worker shows the image when it is
            // done, so the strip's click is not lost and the user-interface thread does not wait.
            pendingShowImageId = id;
        }
        return true;
    }
    case 145:
        Queue(145, 0, 0, nullptr, kReload);
        return true;
    case 127: {
        auto* node = reinterpret_cast<CatalogTreeNode*>(object);
        if (node && ClaimBusy()) {
            folderSource = node->folderId;
            state = kFolderSource;
        }
        delete node;
        return true;
    }
    case 173: {
        auto* range = reinterpret_cast<CInt64Range*>(object);
        if (range && ClaimBusy()) {
            virtualFolderSource = range->GetValue();
            firstShownRow = 0;
            state = kVirtualFolderSource;
        }
        delete range;
        return true;
    }
    case 221:
        if (object) Queue(221, value, second, reinterpret_cast<void*>(object), kDaySource);
        return true;
    case 148:
        if (ClaimBusy()) Queue(148, 0, 0, nullptr, kResync);
        return true;
    case 13510:
    case 13511:
        OnKeyUp(code == 13510 ? 'A' : 'D', 0);
        Focus();
        return true;
    case 13513:
        if (g_controler) g_controler->Post(13514, 0, 0, 0);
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
    markAllButton = AddTitleBarButton(13510, 9065, GetWidth() - 26, kCentred, 700);
    unmarkAllButton = AddTitleBarButton(13511, 9066, GetWidth() - 26, kCentred, 701);
    filterButton = AddTitleBarButton(13513, 9050, GetWidth() - 120, kCentred, 1200);
}

// --- worker ------------------------------------------------------------------------------------

DWORD FolderContentView::Run()
{
    while (state.load() != kStop && !IsStopRequested()) {
        if (commands) {
            ScopedLock lock(listLock, 100);
            if (lock) {
                // Marked before the queue is emptied, so that no moment looks idle while the
                // command runs.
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
        }
        RunState();
    }
    return 0;
}

void FolderContentView::RunState()
{
    switch (state.load()) {
    case kLayout: {
        ScopedLock lock(listLock, 200);
        if (!lock) return;
        rowSnapshot = firstShownRow;
        const bool decoded = DecodeVisible();
        Render();
        if (imageList) UpdateScrollBar();
        if (!decoded && firstShownRow == rowSnapshot && clientWidth == lastWidth && clientHeight == lastHeight) {
            FinishStep(kLayout);
        }
        lock.Release();
        Redraw();
        return;
    }
    case kRedraw: {
        ScopedLock lock(listLock, 100);
        if (!lock) return;
        BecomeIdle();
        if (imageList && imageList->Count() > 0) {
            DecodeVisible();
            Render();
        }
        lock.Release();
        Redraw();
        return;
    }
    case kShowImage:
        ShowImageStep();
        return;
    case kFolderSource:
    case kVirtualFolderSource:
        LoadDirectSource(state.load() == kVirtualFolderSource);
        return;
    default:
        if (pendingShowImageId.load() >= 0 && ClaimBusy()) {
            showImageId = pendingShowImageId.exchange(-1);
            state = kShowImage;
            return;
        }
        Sleep(20);
        return;
    }
}

void FolderContentView::LoadDirectSource(bool isVirtual)
{
    ScopedLock lock(listLock, 100);
    if (!lock) return;
    loadSnapshot = firstShownRow;
    DbConnection connection{};
    CRowCollector collector(&connection);
    connection.collector = &collector;
    bool loaded = false;
    if (catalogue && catalogue->OpenConnection(&connection) == 0) {
        auto* list = new CPtrList(true, new CImageRecordDeleter());
        list->SetUserValue(isVirtual ? 1 : 0);
        const bool ok = isVirtual ? catalogue->ListVirtualFolderImages(&connection, virtualFolderSource, list) == 0
                                  : catalogue->ListFolderImages(folderSource, &connection, list, nullptr);
        if (ok) {
            for (int32_t i = 0; i < list->Count(); ++i)
                if (CImageRecord* record = At(list, i)) record->sourceKind = isVirtual ? 1 : 0;
            firstShownRow = 0;
            Install(list);
            UpdateScrollBar();
            loaded = true;
        } else {
            delete list;
        }
    }
    if (catalogue) catalogue->CloseConnection(&connection);
    // A failed query leaves the state set: the source is loaded again on the next pass.
    if (loaded && firstShownRow == loadSnapshot) FinishStep(isVirtual ? kVirtualFolderSource : kFolderSource);
    loadSnapshot = firstShownRow;
    lock.Release();
    if (loaded) Redraw();
}

void FolderContentView::ShowImageStep()
{
    ScopedLock lock(listLock, 100);
    if (!lock) return;
    firstShownRow = 0;
    const int32_t n = imageList ? imageList->Count() : 0;
    const int32_t rows = VisibleRows();
    const int32_t columns = Columns(clientWidth);
    const int32_t tag = imageList ? imageList->GetUserValue() : 0;
    for (int32_t i = 0; i < n; ++i) {
        CImageRecord* record = At(imageList, i);
        if (!record) continue;
        if (ImageIdOf(record, tag) == showImageId.load()) {
            record->marked = 1;
            firstShownRow = i < rows * columns ? 0 : std::max(0, (i - columns * (rows / 2)) / columns);
        } else {
            record->marked = 0;
        }
        record->hovered = 0;
    }
    UpdateTitle(true);
    lock.Release();
    int32_t own = kShowImage;
    state.compare_exchange_strong(own, kLayout);
}

void FolderContentView::FreeList()
{
    FreePictures(imageList);
    delete imageList;
    imageList = nullptr;
    hovered = nullptr;
}

void FolderContentView::Install(CPtrList* list)
{
    FreeList();
    imageList = list;
    imageCount = list->Count();
    UpdateTitle(false);
    list->SetIndexed(true);
    list->BuildIndex();
    DecodeVisible();
    Render();
}

void FolderContentView::RunCommand(ViewCommand* command)
{
    switch (command->operation) {
    case kInstall:
        firstShownRow = 0;
        loadSnapshot = 0;
        hovered = nullptr;
        Install(static_cast<CPtrList*>(command->object));
        UpdateScrollBar();
        Redraw();
        if (firstShownRow == loadSnapshot) BecomeIdle();
        loadSnapshot = firstShownRow;
        return;
    case kClear:
        FreeList();
        imageCount = -1;
        Render();
        Redraw();
        if (bottomInfoView) bottomInfoView->HandleMessage(267, 0, 0, 0);
        return;
    case kClearNotify:
        delete clearNotification;
        clearNotification = static_cast<CDeferredMessage*>(command->object);
        FreeList();
        imageCount = 0;
        Render();
        Redraw();
        clearNotification->Post();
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
        const int32_t n = imageList ? imageList->Count() : 0;
        for (int32_t i = 0; id >= 0 && i < n; ++i) {
            CImageRecord* record = At(imageList, i);
            if (record && ImageIdOf(record, command->value) == id) {
                record->effectsAvailable = command->argument;
                break;
            }
        }
        Render();
        Redraw();
        return;
    }
    case kReload: {
        BecomeIdle();
        FreePictures(imageList);
        const int32_t n = imageList ? imageList->Count() : 0;
        for (int32_t i = 0; i < n; ++i)
            if (CImageRecord* record = At(imageList, i)) record->keywordsLength = -1;
        DecodeVisible();
        Render();
        Redraw();
        return;
    }
    case kResync:
        firstShownRow = scrollBar ? scrollBar->GetPosition()->Get() : 0;
        rowSnapshot = firstShownRow;
        DecodeVisible();
        Render();
        Redraw();
        UpdateScrollBar();
        BecomeIdle();
        return;
    case kAfterRotate: {
        BecomeIdle();
        CPtrList* rotated = GetCurrentMarked();
        const int32_t n = rotated ? rotated->Count() : 0;
        for (int32_t i = 0; i < n; ++i)
            if (CImageRecord* record = At(rotated, i)) {
                delete record->bitmap;
                record->bitmap = nullptr;
            }
        DecodeVisible();
        Render();
        Redraw();
        SetCurrentMarked(nullptr);
        return;
    }
    case kRemoveFromVirtualFolder:
        RemoveMarkedFromVirtualFolder();
        return;
    case kDaySource: {
        std::unique_ptr<DateSortDay> day(static_cast<DateSortDay*>(command->object));
        if (hovered) hovered->marked = hovered->hovered = 0;
        hovered = nullptr;
        loadSnapshot = firstShownRow;
        DbConnection connection{};
        CRowCollector collector(&connection);
        connection.collector = &collector;
        CPtrList* list = nullptr;
        if (catalogue && catalogue->OpenConnection(&connection) == 0) {
            list = new CPtrList(true, new CImageRecordDeleter());
            catalogue->ListImagesOfDay(day->year, day->month, day->day, &connection, list);
            firstShownRow = 0;
        }
        if (catalogue) catalogue->CloseConnection(&connection);
        if (list) {
            Install(list);
            UpdateScrollBar();
            Redraw();
        }
        return;
    }
    case kMarkedToKeywords: {
        auto* marked = static_cast<CPtrList*>(command->object);
        if (bottomInfoView) {
            auto* notification = new CNotification(this);
            notification->SetMessageId(145);
            notification->SetSecondReceiver(smallStrip, 175);
            notification->SetValues(command->value, 0);
            if (marked) notification->SetPayload(CopyRecords(marked, command->value));
            bottomInfoView->HandleMessage(266, command->value, 0, reinterpret_cast<BusWord>(notification));
        }
        if (keywordAdapter)
            keywordAdapter->HandleMessage(261, command->value, 0, reinterpret_cast<BusWord>(marked));
        else
            delete marked;
        return;
    }
    case kMarkedToEntry: {
        auto* marked = static_cast<CPtrList*>(command->object);
        if (keywordEntryView)
            keywordEntryView->HandleMessage(262, command->value, 0, reinterpret_cast<BusWord>(marked));
        else
            delete marked;
        return;
    }
    default:
        return;
    }
}

// --- drawing -----------------------------------------------------------------------------------

namespace {

// The bitmap of a stored thumbnail blob, turned as the record says: straight from the JPEG
// stream when it has the stored size, else through the record's pixel buffer as any blob.
// Touches nothing but its arguments, so it runs on the decoding pool.
CDibBitmap* ThumbnailBitmap(const uint8_t* blob, int32_t size, int32_t width, int32_t height, int32_t algo,
                            int32_t rotation)
{
    const bool turned = rotation >= 1 && rotation <= 3;
    if (algo == 0 && !turned)
        if (CDibBitmap* direct = CJpegBlobDecoder::DecodeToBitmap(blob, size, width, height)) return direct;
    CJpegBlobDecoder decoder;
    CImageRecord scratch;
    scratch.pixels = new uint8_t[std::max<size_t>(size_t(width) * height * 4, 5000)]();
    std::unique_ptr<uint8_t[]> pixels(scratch.pixels);
    decoder.DecodeBlob(&scratch, blob, size, width, height, algo);
    auto* thumbnail = new CDibBitmap(width, height, true);
    thumbnail->Create();
    thumbnail->SetPixelsRGB(pixels.get(), 3);
    thumbnail->UpdateHandle();
    if (turned) {
        const bool swapped = rotation != 2;
        const int32_t nw = swapped ? height : width;
        const int32_t nh = swapped ? width : height;
        std::unique_ptr<uint8_t[]> rotated(thumbnail->RotateOwnPixels(pixels.get(), 3, rotation, nw, nh, false));
        if (rotated) {
            delete thumbnail;
            thumbnail = new CDibBitmap(nw, nh, true);
            thumbnail->Create();
            thumbnail->SetPixelsRGB(rotated.get(), 3);
            thumbnail->UpdateHandle();
        }
    }
    return thumbnail;
}

}  // namespace

// One visible cell's thumbnail: read on the worker, decoded on the pool.
struct FolderContentView::ThumbnailJob {
    CImageRecord* record = nullptr;
    std::unique_ptr<uint8_t[]> blob;
    int32_t size = 0, width = 0, height = 0, algo = 0, rotation = 0;
    CDibBitmap* bitmap = nullptr;
    uint64_t ticket = 0;
};

bool FolderContentView::ReadThumbnail(CImageRecord* record, std::vector<std::unique_ptr<ThumbnailJob>>& jobs)
{
    const int32_t tag = imageList->GetUserValue();
    const bool isVirtual = tag != 0;
    const int64_t id = ImageIdOf(record, tag);
    auto job = std::make_unique<ThumbnailJob>();
    job->record = record;
    job->blob.reset(previewSource->LoadThumbnail(isVirtual, id, &job->size, &job->width, &job->height, &job->algo));
    record->previewLength = previewSource->GetPreviewLength(id, isVirtual);
    if (!job->blob || job->size <= 0 || job->width <= 0 || job->height <= 0 ||
        int64_t(job->width) * job->height > kMaxThumbnailPixels)
        return false;
    job->rotation = record->rotation;
    ThumbnailJob* own = job.get();
    // The pool refuses tasks only while it stops (the view is going): then it decodes here.
    own->ticket = decoders->Submit([own] {
        own->bitmap = ThumbnailBitmap(own->blob.get(), own->size, own->width, own->height, own->algo, own->rotation);
    });
    if (own->ticket == 0)
        own->bitmap = ThumbnailBitmap(own->blob.get(), own->size, own->width, own->height, own->algo, own->rotation);
    jobs.push_back(std::move(job));
    return true;
}

bool FolderContentView::DecodeVisible()
{
    const int32_t n = imageList ? imageList->Count() : 0;
    if (n == 0 || imageCount <= 0 || !catalogue) return false;
    const int32_t width = clientWidth;
    const int32_t height = clientHeight;
    const int32_t tag = imageList->GetUserValue();
    const bool isVirtual = tag != 0;
    // No transaction: the catalogue's begins take the write lock, which would hold off the
    // user-interface thread's writes (rotation, adjustments) for the whole pass.
    previewSource->OpenKeptConnection(false);
    // The catalogue is read here, one cell after another, while the pool decodes the
    // thumbnails already read.
    std::vector<std::unique_ptr<ThumbnailJob>> jobs;
    int32_t i = std::min(Columns(width) * firstShownRow.load(), n - 1);
    int32_t x = 1;
    int32_t y = GetTitleBarHeight() + 1;
    while (y < height && i < n) {
        CImageRecord* record = At(imageList, i);
        if (record) {
            if (!record->bitmap) ReadThumbnail(record, jobs);
            if (record->keywordsLength == -1) {
                const int64_t id = ImageIdOf(record, tag);
                record->keywordsLength = previewSource->HasKeywords(id, isVirtual) ? 1 : 0;
                record->colorLabel = previewSource->GetColorLabel(id, isVirtual);
                record->rating = previewSource->GetRating(id, isVirtual);
            }
        }
        ++i;
        x += kCellWidth;
        if (x + kCellWidth > width) {
            x = 1;
            y += kCellHeight;
        }
    }
    previewSource->CloseKeptConnection();
    bool decoded = false;
    for (auto& job : jobs) {
        if (job->ticket != 0 && !decoders->WaitFor(job->ticket)) continue;
        if (!job->bitmap) continue;
        delete job->record->bitmap;
        job->record->bitmap = job->bitmap;
        decoded = true;
    }
    return decoded;
}

void FolderContentView::Render()
{
    const int32_t width = clientWidth;
    const int32_t height = clientHeight;
    // Drawn into the back picture, which the paint handler never reads, and swapped in under
    // the bitmap lock: a repaint meanwhile shows the last whole picture.
    if (!backPicture || width != lastWidth || height != lastHeight) {
        delete backPicture;
        backPicture = new CDibBitmap(std::max(width, 1), std::max(height, 1), false);
        if (!backPicture->Create()) {
            delete backPicture;
            backPicture = nullptr;
            lastWidth = lastHeight = -1;
            return;
        }
        lastWidth = width;
        lastHeight = height;
    }
    CDibBitmap* target = backPicture;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, target->GetHandle());
    FillRect(dc, kGridFill, new CRectangle(0, 0, width, height));
    const int32_t n = imageList ? imageList->Count() : 0;
    if (!imageList || imageCount < 1) {
        painter->DrawMessage(dc, width, height, ui::LanguageText(imageCount == 0 ? 1074 : 814));
    } else {
        int32_t i = Columns(width) * firstShownRow.load();
        int32_t x = 1;
        int32_t y = GetTitleBarHeight() + 1;
        while (y < height && i < n) {
            CImageRecord* record = At(imageList, i);
            if (record)
                painter->DrawGridCell(dc, record, x, y, kCellWidth, kCellHeight, i);
            ++i;
            x += kCellWidth;
            if (x + kCellWidth > width) {
                x = 1;
                y += kCellHeight;
            }
        }
    }
    Bevel(dc, 0x5E5E5E, 0x282828, new CRectangle(0, 26, width - 6, height - 1));
    SelectObject(dc, previous);
    DeleteDC(dc);
    ScopedLock swap(bitmapLock, 1000);
    if (!swap) return;   // the next pass draws again
    std::swap(picture, backPicture);
    // A back picture of another size (the first, or one from before a resize) is made anew.
    int32_t bw = 0, bh = 0;
    if (backPicture) backPicture->GetSize(&bw, &bh);
    if (bw != std::max(width, 1) || bh != std::max(height, 1)) lastWidth = lastHeight = -1;
}

void FolderContentView::Redraw()
{
    // Through the platform layer: from the worker this queues the repaint to the
    // user-interface thread, which only needs the bitmap lock to paint.
    Invalidate(false);
}

void FolderContentView::UpdateScrollBar()
{
    if (!scrollBar) return;
    const int32_t rows = VisibleRows();
    const int32_t columns = Columns(clientWidth);
    const int32_t count = imageList ? imageList->Count() : 0;
    const int32_t gridRows = (count + columns - 1) / columns;
    scrollBar->GetPosition()->SetUpper(std::max(0, gridRows - rows));
    scrollBar->SetPosition(firstShownRow);
    const int32_t perRow = std::max(1, count / rows);
    scrollBar->SetPage(std::clamp(rows * 100 / perRow, 20, 100));
    scrollBar->Invalidate(false);
}

void FolderContentView::UpdateTitle(bool withMarks)
{
    ScopedLock lock(titleLock, 1000);
    if (!lock) return;
    char text[512];
    std::snprintf(text, sizeof text, "%s %d %s", ui::LanguageText(613), std::max(0, imageCount.load()),
                  ui::LanguageText(321));
    std::string title = text;
    const int32_t marked = withMarks ? CountMarked(imageList) : 0;
    if (marked > 0) {
        std::snprintf(text, sizeof text, " (%d %s)", marked, ui::LanguageText(323));
        title += text;
    }
    pendingTitle = title;
    // The caption is the user-interface thread's: a one-shot timer of the window carries the
    // text over there, from whichever thread the title changed on.
    if (GetHwnd()) SetTimer(GetHwnd(), kTitleTimer, 1, &FolderContentView::TitleTimer);
}

void FolderContentView::TitleTimer(HWND hwnd, UINT, UINT_PTR id, DWORD)
{
    KillTimer(hwnd, id);
    auto* control = reinterpret_cast<UControl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    auto* grid = dynamic_cast<FolderContentView*>(control);
    if (!grid) return;
    std::string title;
    {
        ScopedLock lock(grid->titleLock, 1000);
        if (!lock) return;
        title = grid->pendingTitle;
    }
    grid->SetTitle(new CStringObject(title.c_str()), true);
}

void FolderContentView::BroadcastMarked()
{
    const int32_t tag = imageList ? imageList->GetUserValue() : 0;
    CPtrList marked(false);
    const int32_t n = CopyMarked(imageList, &marked);
    if (n > 0) {
        Queue(261, tag, 0, CopyRecords(&marked, tag), kMarkedToKeywords);
        Queue(262, tag, 0, CopyRecords(&marked, tag), kMarkedToEntry);
    } else {
        Queue(261, 0, 0, nullptr, kMarkedToKeywords);
        Queue(262, 0, 0, nullptr, kMarkedToEntry);
    }
}

// --- window ------------------------------------------------------------------------------------

void FolderContentView::SetSize(int32_t width, int32_t height)
{
    USwitchableView::SetSize(width, height);
    clientWidth = width;
    clientHeight = height;
    if (scrollBar) {
        scrollBar->MoveTo(width - 6, 0);
        scrollBar->SetSize(6, height);
    }
    if (filterButton) filterButton->MoveTo(width - 110, 5);
    if (markAllButton) markAllButton->MoveTo(width - 80, 5);
    if (unmarkAllButton) unmarkAllButton->MoveTo(width - 50, 5);
    RequestLayout();
}

bool FolderContentView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc) return true;
    ScopedLock lock(bitmapLock, 1000);
    if (!lock) return true;
    if (picture && picture->GetHandle())
        picture->Draw(paint->hdc, 0, 0);
    else
        FillRect(paint->hdc, kGridFill, new CRectangle(0, 0, GetWidth(), GetHeight()));
    return true;
}

bool FolderContentView::OnEraseBackground(WPARAM, LPARAM) { return true; }
bool FolderContentView::OnLButtonUp() { return true; }
bool FolderContentView::OnChar(WPARAM, LPARAM) { return false; }

bool FolderContentView::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(GetHwnd(), &point);
    if (point.x < 0 || point.y < 0 || point.x >= lastWidth || point.y >= lastHeight || !scrollBar) return false;
    scrollBar->OnMouseWheel(wParam, lParam);
    return true;
}

int32_t FolderContentView::HitTest(int32_t px, int32_t py, bool toggle, bool control, bool report)
{
    const int32_t n = imageList ? imageList->Count() : 0;
    if (n == 0) return -1;
    if (toggle && !control) MarkAll(imageList, 0);
    const int32_t width = clientWidth;
    const int32_t height = clientHeight;
    int32_t i = std::min(Columns(width) * firstShownRow.load(), n - 1);
    int32_t x = 1;
    int32_t y = GetTitleBarHeight() + 1;
    while (y < height && i < n) {
        CImageRecord* record = At(imageList, i);
        if (record && record->cellLeft <= px && px < record->cellRight && record->cellTop <= py &&
            py < record->cellBottom) {
            if (toggle)
                record->marked = record->marked ? 0 : 1;
            else
                record->marked = 1;
            if (report && g_controler) {
                CImageRecord* copy = record->CopyWithoutPictures();
                copy->sourceKind = imageList->GetUserValue();
                g_controler->Send(154, 0, 0, reinterpret_cast<BusWord>(copy));
            }
            return i;
        }
        ++i;
        x += kCellWidth;
        if (x + kCellWidth > width) {
            x = 1;
            y += kCellHeight;
        }
    }
    return -1;
}

bool FolderContentView::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    USwitchableView::OnMouseMove(wParam, lParam);
    Focus();
    if (imageCount <= 0) return true;
    ScopedLock lock(listLock, 100);
    if (!lock || !imageList) return true;
    const int32_t px = GET_X_LPARAM(lParam);
    const int32_t py = GET_Y_LPARAM(lParam);
    CImageRecord* found = nullptr;
    const int32_t n = imageList->Count();
    for (int32_t i = std::min(Columns(clientWidth) * firstShownRow.load(), n - 1); i >= 0 && i < n && !found; ++i) {
        CImageRecord* record = At(imageList, i);
        if (record && record->cellLeft <= px && px < record->cellRight && record->cellTop <= py &&
            py < record->cellBottom)
            found = record;
        if (record && record->cellTop > py + kCellHeight) break;
    }
    if (found != hovered) {
        if (hovered) hovered->hovered = 0;
        hovered = found;
        if (hovered) hovered->hovered = 1;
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
    if (hovered) hovered->hovered = 0;
    hovered = nullptr;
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
    if (!lock || !imageList) return true;
    if (shift) {
        const int32_t hit = HitTest(px, py, false, false, false);
        int32_t changed = 0;
        if (hit >= 0) changed = MarkRange(imageList, hit);
        if (changed > 0) BroadcastMarked();
        UpdateTitle(true);
        lock.Release();
        if (changed > 0 && ClaimBusy()) RequestLayout();
        return true;
    }
    const int32_t hit = HitTest(px, py, true, (wParam & MK_CONTROL) != 0, false);
    if (hit < 0) {
        if (g_controler) g_controler->Send(154, 1, 0, 0);
        Queue(261, 0, 0, nullptr, kMarkedToKeywords);
        Queue(262, 0, 0, nullptr, kMarkedToEntry);
    } else {
        CImageRecord* record = At(imageList, hit);
        const int32_t tag = imageList->GetUserValue();
        if (g_controler) {
            g_controler->Send(131, tag, 0, reinterpret_cast<BusWord>(new CInt64Range(ImageIdOf(record, tag))));
            CImageRecord* copy = record->CopyWithoutPictures();
            copy->sourceKind = tag;
            g_controler->Send(154, 1, 0, reinterpret_cast<BusWord>(copy));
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
        if (!lock || !imageList) return true;
        hit = HitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), false, false, true);
    }
    if (hit < 0 && g_controler) g_controler->Send(154, 0, 0, 0);
    RequestLayout();
    return true;
}

bool FolderContentView::OnKeyUp(WPARAM wParam, LPARAM)
{
    ScopedLock lock(listLock, kInputListWait);
    if (!lock) return true;
    const int key = std::tolower(static_cast<int>(wParam & 0xFF));
    int32_t changed = 0;
    if (key == 'a') changed = MarkAll(imageList, 1);
    if (key == 'd') changed = MarkAll(imageList, 0);
    BroadcastMarked();
    if (imageList) UpdateTitle(true);
    lock.Release();
    if (changed > 0) RequestLayout();
    return true;
}

// --- context menu ------------------------------------------------------------------------------

CPtrList* FolderContentView::CopyForDialog(CPtrList* marked, bool withSource)
{
    auto* copy = new CPtrList(true, new CImageRecordDeleter());
    const int32_t tag = imageList ? imageList->GetUserValue() : 0;
    copy->SetUserValue(tag);
    const int32_t n = marked ? marked->Count() : 0;
    for (int32_t i = 0; i < n; ++i) {
        CImageRecord* record = At(marked, i);
        if (!record) continue;
        auto* c = new CImageRecord();
        c->rotation = record->rotation;
        c->mediumId = record->mediumId;
        c->folderId = record->folderId;
        c->fileId = record->fileId;
        c->rating = record->rating;
        c->colorLabel = record->colorLabel;
        std::memcpy(c->filename, record->filename, sizeof c->filename);
        c->sourceKind = tag;
        if (withSource) c->sourceItem = record;
        copy->Add(c);
    }
    copy->SetIndexed(true);
    copy->BuildIndex();
    return copy;
}

bool FolderContentView::OnRButtonDown(WPARAM, LPARAM lParam)
{
    Focus();
    if (imageCount <= 0) return true;
    int32_t hit = -1;
    {
        ScopedLock lock(listLock, kInputListWait);
        if (!lock || !imageList) return true;
        hit = HitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), false, false, false);
        if (hit < 0 && g_controler) g_controler->Send(154, 0, 0, 0);
        UpdateTitle(true);
    }
    RequestLayout();
    if (hit < 0 || (application && application->IsBusy(true))) return true;

    POINT position{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(GetHwnd(), &position);
    position.x += 5;
    position.y += 5;
    // The list stays locked while the menu is open and its command runs: the records the menu
    // names must not be freed by a new list meanwhile. The worker only waits; painting needs
    // the bitmap lock alone.
    ScopedLock lock(listLock, kInputListWait);
    if (!lock || !imageList) return true;
    CImageRecord* clicked = At(imageList, hit);
    SetCurrentMarked(nullptr);
    CPointerArray* exclusions = nullptr;
    if (imageList->GetUserValue() == 1) {
        exclusions = new CPointerArray();
        exclusions->Append(reinterpret_cast<void*>(intptr_t{1423}));
    }
    int32_t command = 0;
    SetCurrentMarked(ShowContextMenu(application, GetHwnd(), position, imageList, &command, exclusions));
    if (command > 0)
        CarryOut(command, clicked);
    else
        SetCurrentMarked(nullptr);
    return true;
}

void FolderContentView::StoreAdjustments(CPtrList* copies, ImageAdjustments* adjustments)
{
    std::unique_ptr<CPtrList> list(copies);
    std::unique_ptr<ImageAdjustments> values(adjustments);
    bool failed = false;
    DbConnection connection{};
    CRowCollector collector(&connection);
    connection.collector = &collector;
    connection.beginOnOpen = 1;
    connection.commitOnClose = 1;
    if (!catalogue || catalogue->OpenConnection(&connection) != 0) {
        failed = true;
    } else {
        const int32_t n = list->Count();
        for (int32_t i = 0; i < n; ++i) {
            CImageRecord* copy = At(list.get(), i);
            if (!copy) continue;
            const int rc = copy->sourceKind == 1
                               ? catalogue->StoreVirtualAdjustments(&connection, copy->folderId, values.get())
                               : catalogue->StoreAdjustments(&connection, copy->fileId, values.get());
            if (rc == 0) {
                failed = true;
                continue;
            }
            if (auto* source = static_cast<CImageRecord*>(copy->sourceItem)) source->effectsAvailable = values->unused9;
        }
    }
    catalogue->CloseConnection(&connection);
    if (failed && g_controler)
        g_controler->Post(64, 0, 0, reinterpret_cast<BusWord>(new CStringObject(ui::LanguageText(1068))));
}

void FolderContentView::RemoveMarkedFromVirtualFolder()
{
    BecomeIdle();
    if (!imageList || imageList->Count() == 0 || !catalogue) return;
    busy = 1;
    CPtrList* stripCopy = nullptr;
    bool rebuilt = false;
    DbConnection connection{};
    CRowCollector collector(&connection);
    connection.collector = &collector;
    connection.beginOnOpen = 1;
    connection.commitOnClose = 1;
    if (catalogue->OpenConnection(&connection) == 0) {
        const int64_t folder = catalogue->GetVirtualFolderOfImage(&connection, At(imageList, 0)->folderId);
        const int32_t n = imageList->Count();
        for (int32_t i = 0; i < n; ++i) {
            CImageRecord* record = At(imageList, i);
            if (!record || !record->marked) continue;
            if (catalogue->DeleteVirtualImage(&connection, record->folderId) == 0)
                catalogue->DeleteImageKeywordLinks(&connection, record->folderId, 1);
        }
        hovered = nullptr;
        if (folder != -1) {
            catalogue->UpdateVirtualFolderCount(&connection, folder);
            FreeList();
            imageList = new CPtrList(true, new CImageRecordDeleter());
            imageList->SetUserValue(1);
            catalogue->ListVirtualFolderImages(&connection, folder, imageList);
            for (int32_t i = 0; i < imageList->Count(); ++i)
                if (CImageRecord* record = At(imageList, i)) record->sourceKind = 1;
            imageList->SetIndexed(true);
            imageList->BuildIndex();
            stripCopy = CopyRecords(imageList, 1);
            imageCount = imageList->Count();
            if (firstShownRow >= imageCount) firstShownRow = std::max(0, imageCount.load());
            rebuilt = true;
        }
    }
    catalogue->CloseConnection(&connection);
    if (g_controler) g_controler->Send(181, 0, 0, 0);
    if (rebuilt) {
        DecodeVisible();
        Render();
        UpdateTitle(false);
        Redraw();
    }
    ReleaseBusy();
    CAppHost* host = CAppHost::From(application);
    if (CBroadcastTable* table = host ? host->GetBroadcastTable() : nullptr) table->Broadcast(this);
    if (smallStrip && stripCopy)
        smallStrip->HandleMessage(136, 1, 0, reinterpret_cast<BusWord>(stripCopy));
    else
        delete stripCopy;
}

void FolderContentView::CarryOut(int32_t command, CImageRecord* clicked)
{
    ScopedLock lock(listLock, 100);
    if (!lock || !imageList) return;
    CPtrList* marked = GetCurrentMarked();
    const int32_t tag = imageList->GetUserValue();
    if (marked) marked->SetUserValue(tag);
    auto post = [](int32_t code, BusWord value, BusWord second, void* object) {
        if (g_controler) g_controler->Post(code, value, second, reinterpret_cast<BusWord>(object));
    };
    switch (command) {
    case kOpenWith:
        if (clicked)
            post(66, 0, reinterpret_cast<BusWord>(GetHwnd()), new CStringObject(clicked->filename));
        break;
    case kExport:
        post(184, 0, 0, CopyForDialog(marked, false));
        break;
    case kRotateForward:
    case kRotateBack:
    case kRotateReset: {
        const int32_t direction = command == kRotateForward ? 1 : command == kRotateBack ? 2 : 0;
        DbConnection connection{};
        CRowCollector collector(&connection);
        connection.collector = &collector;
        connection.beginOnOpen = 1;
        connection.commitOnClose = 1;
        if (catalogue && catalogue->OpenConnection(&connection) == 0) {
            const int32_t n = marked ? marked->Count() : 0;
            for (int32_t i = 0; i < n; ++i) {
                CImageRecord* record = At(marked, i);
                if (!record) continue;
                record->rotation = tag == 1 ? catalogue->RotateVirtualImage(&connection, record->folderId, direction)
                                            : catalogue->RotateImage(&connection, record->fileId, direction);
            }
            catalogue->CloseConnection(&connection);
        }
        if (tag == 0) post(152, 0, 0, CopyRecords(marked, tag));
        lock.Release();
        Queue(0, 0, 0, nullptr, kAfterRotate);
        return;   // the marked list stays for the redraw
    }
    case kRemoveOne:
    case kRemoveMarked:
        lock.Release();
        Queue(0, 0, 0, nullptr, kRemoveFromVirtualFolder);
        break;
    case kApplyAdjustments:
    case kResetAdjustments: {
        auto* adjustments = new ImageAdjustments{};
        if (command == kApplyAdjustments) {
            // The adjustment view fills in its current values, at once on this thread.
            if (g_controler) g_controler->Send(13493, 0, 0, reinterpret_cast<BusWord>(adjustments));
        } else {
            adjustments->brightness = adjustments->hue = adjustments->saturation = adjustments->contrast = 50;
            adjustments->red = adjustments->green = adjustments->blue = 50;
        }
        StoreAdjustments(CopyForDialog(marked, true), adjustments);
        lock.Release();
        state = kRedraw;
        break;
    }
    case kMetadata:
        post(192, 0, 0, CopyForDialog(marked, true));
        break;
    case kCopyToVirtualFolder:
        post(195, 0, 0, CopyForDialog(marked, true));
        break;
    case kAssignPattern:
        post(201, 0, 0, CopyForDialog(marked, true));
        break;
    case kCreateThumbnails:
        post(213, 1, reinterpret_cast<BusWord>(this), CopyForDialog(marked, true));
        break;
    case kSlideShow:
        post(214, 1, 0, CopyForDialog(marked, true));
        break;
    case kMailOne:
        post(215, 1, 0, CopyForDialog(marked, true));
        break;
    case kMailMarked:
        post(215, 2, 0, CopyForDialog(marked, true));
        break;
    case kOpenFolder: {
        CImageRecord* first = At(marked, 0);
        if (first) {
            std::string path = first->filename;
            const size_t slash = path.find_last_of("\\/");
            if (slash != std::string::npos) post(156, 0, 0, new CStringObject(path.substr(0, slash).c_str()));
        }
        break;
    }
    case kHueSearch:
        if (clicked) post(242, clicked->sourceKind, 0, new CInt64Range(clicked->fileId));
        break;
    case kImportAgain:
        post(216, 0, 0, CopyForDialog(marked, true));
        break;
    default:
        break;
    }
    SetCurrentMarked(nullptr);
}
