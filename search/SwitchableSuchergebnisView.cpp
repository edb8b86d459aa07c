#include "search/SwitchableSuchergebnisView.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CPreviewSource.h"
#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CPtrList.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "imaging/ImageAdjustments.h"
#include "search/LiveHitList.h"
#include "ui/CDeferredMessage.h"
#include "ui/CDibBitmap.h"
#include "ui/CInt64Range.h"
#include "ui/CMemoryDCBitmap.h"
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

namespace {

// How long a click or key waits for the list while the worker draws: long enough that input is
// not lost on a loaded machine.
constexpr DWORD kInputListWait = 2000;
constexpr COLORREF kGridFill = 0x303030;
constexpr int64_t kMaxThumbnailPixels = 25'000'000;

class ScopedLock
{
public:
    ScopedLock(CNamedMutex* mutex, DWORD milliseconds) : mutex(mutex), held(mutex && mutex->Lock(milliseconds) == 1) {}
    ~ScopedLock() { Release(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;
    explicit operator bool() const { return held; }
    void Release()
    {
        if (held)
            mutex->Unlock();
        held = false;
    }

private:
    CNamedMutex* mutex;
    bool held;
};

CImageRecord* At(CPtrList* list, int32_t index)
{
    return list ? static_cast<CImageRecord*>(list->GetAt(index)) : nullptr;
}

void FreePictures(CPtrList* list) { CFolderContentCellPainter::FreePictures(list); }

}  // namespace

SwitchableSuchergebnisView::SwitchableSuchergebnisView(CApplicationBase* application, int32_t id, int32_t x,
                                                       int32_t y, int32_t width, int32_t height, DWORD exStyle,
                                                       bool createNow)
    : USwitchableView(application, id, x, y, width, height, exStyle, createNow)
{
    if (!hwnd)
        Create();
    CAppHost* host = CAppHost::From(application);
    catalogue = host ? host->GetCatalogue() : nullptr;
    previewSource = new CPreviewSource(catalogue);
    painter = std::make_unique<SearchResultCellPainter>(GetInstance());
    pictureLock = new CNamedMutex("MutexSwitchableSuchergebnisView", false);
    listLock = new CNamedMutex("MutexSwitchableulistfolder", false);
    captionLock = new CNamedMutex(nullptr, false);
    picture = new CDibBitmap(32, 32, false);
    picture->Create();
    HINSTANCE instance = GetInstance();

    scrollBar = new UScrollBar(this, id + 2, width - 6, 0, 6, height, UScrollBar::kVertical);
    CSkinBitmap* skins[8];
    for (int32_t i = 0; i < 8; ++i)
        skins[i] = new CSkinBitmap(instance, 9040 + i);
    scrollBar->SetSkinBitmaps(skins);
    scrollBar->SetPage(100);
    scrollBar->SetCtrlDragMode(true);
    scrollBar->Subclass(scrollBar);
    scrollBar->SetListener(this);
    scrollBar->Show();
    AddChild(scrollBar);
    Start();
    SetAffinity(1);
}

SwitchableSuchergebnisView::~SwitchableSuchergebnisView()
{
    Kill(10000);
    if (GetHwnd())
        KillTimer(GetHwnd(), kTitleTimer);
    RemoveChild(scrollBar);
    delete scrollBar;
    FreeResultList();
    if (CPtrList* waiting = incomingList.exchange(nullptr)) {
        FreePictures(waiting);
        delete waiting;
    }
    SetCurrentMarked(nullptr);
    delete announcement.exchange(nullptr);
    delete markAllButton;
    delete unmarkAllButton;
    painter.reset();
    delete picture;
    delete previewSource;
    delete pictureLock;
    delete listLock;
    delete captionLock;
}

void SwitchableSuchergebnisView::SetupTitleBar(bool flag)
{
    ShowTitleBar(flag, nullptr);
    UImageButton* bar = GetTitleBar();
    if (!flag || !bar)
        return;
    bar->Enable(true);
    bar->SetListener(this);
    markAllButton = AddTitleBarButton(kMarkAllButton, 9065, GetWidth() - 26, kCentred, 700);
    unmarkAllButton = AddTitleBarButton(kUnmarkAllButton, 9066, GetWidth() - 26, kCentred, 701);
    SetSize(GetWidth(), GetHeight());
}

// --- geometry ------------------------------------------------------------------------------------

int32_t SwitchableSuchergebnisView::Columns(int32_t clientWidth) { return std::max(1, clientWidth / kCellWidth); }

int32_t SwitchableSuchergebnisView::VisibleRows()
{
    int32_t w = 0, h = 0;
    ClientSize(&w, &h);
    return std::max(1, (h - GetTitleBarHeight()) / kCellHeight);
}

void SwitchableSuchergebnisView::ClientSize(int32_t* width, int32_t* height)
{
    RECT client{};
    if (GetHwnd())
        GetClientRect(GetHwnd(), &client);
    *width = client.right;
    *height = client.bottom;
}

// The cells from the first visible record on, as the thumbnail pass, the render and the hit
// test see them: fn(record, index, x, y). The list mutex is held.
template <typename Fn> void SwitchableSuchergebnisView::Walk(int32_t width, int32_t height, Fn fn)
{
    const int32_t n = resultList ? resultList->Count() : 0;
    if (n == 0)
        return;
    int32_t index = std::min(Columns(width) * topRow.load(), n - 1);
    int32_t x = 1;
    int32_t y = GetTitleBarHeight() + 1;
    while (y < height && index < n) {
        if (CImageRecord* record = At(resultList, index))
            if (!fn(record, index, x, y))
                return;
        ++index;
        if (x + 2 * kCellWidth > width) {
            x = 1;
            y += kCellHeight;
        } else {
            x += kCellWidth;
        }
    }
}

void SwitchableSuchergebnisView::UpdateScrollRange(CPtrList* list)
{
    int32_t w = 0, h = 0;
    ClientSize(&w, &h);
    const int32_t rows = VisibleRows();
    const int32_t columns = Columns(w);
    const int32_t n = list ? list->Count() : 0;
    scrollBar->GetPosition()->SetUpper(std::max(1, (n - rows) / columns));
    scrollBar->SetPosition(topRow.load());
    const int32_t perPage = n / rows == 0 ? 1 : n / rows;
    scrollBar->SetPage(std::clamp(int32_t(rows * 100.0 / perPage), 20, 100));
    scrollBar->Invalidate(false);
}

// --- state ---------------------------------------------------------------------------------------

void SwitchableSuchergebnisView::SetState(int32_t value) { state.store(value); }

void SwitchableSuchergebnisView::AskRefresh()
{
    if (busy.load()) {
        pendingRedraw = true;
        return;
    }
    // Every other step draws the grid as well: a refresh never replaces one.
    int32_t expected = kIdle;
    state.compare_exchange_strong(expected, kRedraw);
}

bool SwitchableSuchergebnisView::HandleMessage(int32_t code, BusWord, BusWord second, BusWord object)
{
    switch (code) {
    case UScrollBar::kPositionChanged:
        if (reinterpret_cast<UScrollBar*>(object) != scrollBar)
            return false;
        // The bar reports the worker's own settings of its range too: only a new row counts.
        if (int32_t(second) == topRow.load())
            return true;
        topRow = int32_t(second);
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
    case kResultList: {
        auto* list = reinterpret_cast<CPtrList*>(object);
        if (!list)
            return true;
        // A list that was never shown makes way for the newer one.
        if (CPtrList* older = incomingList.exchange(list)) {
            FreePictures(older);
            delete older;
        }
        if (!announcement.load())
            SetState(kNewList);
        return true;
    }
    case kReveal: {
        std::unique_ptr<CInt64Range> key(reinterpret_cast<CInt64Range*>(object));
        if (key && !busy.load()) {
            revealKey = key->GetValue();
            SetState(kRevealStep);
        }
        return true;
    }
    case kRefresh:
        if (!busy.load())
            AskRefresh();
        return true;
    case kPatternAnnounced: {
        auto* message = reinterpret_cast<CDeferredMessage*>(object);
        if (!message)
            return true;
        // Under the list mutex: the worker reads the previous search's hits only while it
        // holds it, and that list goes once this message has been taken.
        ScopedLock lock(listLock, 10000);
        delete announcement.exchange(message);
        hitStream = static_cast<LiveHitList*>(message->GetObject());
        busy = true;
        SetState(kStartPattern);
        return true;
    }
    case kPatternEnded:
        busy = false;
        SetState(kPatternDone);
        return true;
    case kClear:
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

DWORD SwitchableSuchergebnisView::Run()
{
    while (!IsStopRequested()) {
        // An announced pattern search waits for this step whatever else was asked meanwhile:
        // the image search starts only when the announcement comes back.
        if (announcement.load()) {
            StepStartPattern();
            continue;
        }
        switch (state.load()) {
        case kNewList:
            StepNewList();
            break;
        case kRedraw:
            StepRedraw();
            break;
        case kAfterRotation:
            StepAfterRotation();
            break;
        case kStartPattern:
            SetState(kLiveHits);
            break;
        case kLiveHits:
            StepLiveHits();
            WaitForSingleObject(GetHandle(), 20);
            break;
        case kPatternDone:
            StepPatternDone();
            break;
        case kAfterAdjustments:
            StepAfterAdjustments();
            break;
        case kRevealStep:
            StepReveal();
            break;
        default:
            WaitForSingleObject(GetHandle(), 20);
            break;
        }
    }
    return 0;
}

void SwitchableSuchergebnisView::StepNewList()
{
    ScopedLock lock(listLock, 200);
    if (!lock)
        return;
    if (CPtrList* list = incomingList.exchange(nullptr)) {
        FreeResultList();
        resultList = list;
        topRow = 0;
        UpdateScrollRange(resultList);
    }
    if (resultList) {
        count = resultList->Count();
        UpdateCaption();
        resultList->SetIndexed(true);
        resultList->BuildIndex();
        LoadVisibleThumbnails();
        Render();
        Repaint();
    }
    const int32_t row = topRow.load();
    if (row == lastRenderedTopRow) {
        int32_t expected = kNewList;
        state.compare_exchange_strong(expected, kIdle);
    }
    lastRenderedTopRow = row;
}

void SwitchableSuchergebnisView::StepRedraw()
{
    ScopedLock lock(listLock, 100);
    if (!lock)
        return;
    const int32_t row = topRow.load();
    const bool decoded = LoadVisibleThumbnails();
    Render();
    Repaint();
    if (!decoded && row == topRow.load()) {
        int32_t expected = kRedraw;
        state.compare_exchange_strong(expected, kIdle);
    }
}

void SwitchableSuchergebnisView::StepAfterRotation()
{
    ScopedLock lock(listLock, 100);
    if (!lock)
        return;
    int32_t expected = kAfterRotation;
    state.compare_exchange_strong(expected, kIdle);
    CPtrList* marked = GetCurrentMarked();
    for (int32_t i = 0; marked && i < marked->Count(); ++i)
        if (CImageRecord* record = At(marked, i)) {
            delete record->bitmap;
            record->bitmap = nullptr;
        }
    LoadVisibleThumbnails();
    Render();
    Repaint();
    SetCurrentMarked(nullptr);
}

void SwitchableSuchergebnisView::StepStartPattern()
{
    CDeferredMessage* message = nullptr;
    {
        ScopedLock lock(listLock, 100);
        if (!lock)
            return;
        FreeResultList();
        count = 0;
        topRow = 0;
        scrollBar->SetPosition(0);
        scrollBar->SetPage(100);
        scrollBar->Invalidate(false);
        Render();
        Repaint();
        {
            ScopedLock caption(captionLock, 1000);
            pendingTitle = ui::LanguageText(kTitleText);
        }
        if (GetHwnd())
            SetTimer(GetHwnd(), kTitleTimer, 1, &SwitchableSuchergebnisView::TitleTimer);
        resultList = new CPtrList(true, new CImageRecordDeleter());
        message = announcement.exchange(nullptr);
        SetState(kLiveHits);
    }
    if (message) {
        message->Send();   // the image search starts its pattern search on this thread
        delete message;
    }
}

void SwitchableSuchergebnisView::TakeHits(bool includingLast)
{
    LiveHitList* stream = hitStream;
    if (!stream || !resultList)
        return;
    bool took = false;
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
        resultList->Add(record);
        count = resultList->Count();
        took = true;
    }
    if (took) {
        resultList->SetIndexed(true);
        resultList->BuildIndex();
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
        Repaint();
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
    Repaint();
    pendingRedraw = false;
    if (resultList && resultList->Count() > 0 && g_controler) {
        resultList->SetIndexed(true);
        resultList->BuildIndex();
        auto* copy = new CPtrList(true, new CImageRecordDeleter());
        for (int32_t i = 0; i < resultList->Count(); ++i)
            if (CImageRecord* record = At(resultList, i)) {
                CImageRecord* c = record->CopyWithoutPictures();
                c->folderId = 0;
                copy->Add(c);
            }
        if (!g_controler->Post(132, 0, 0, reinterpret_cast<BusWord>(copy)))
            delete copy;
    }
    int32_t expected = kPatternDone;
    state.compare_exchange_strong(expected, kIdle);
}

void SwitchableSuchergebnisView::StepAfterAdjustments()
{
    ScopedLock lock(listLock, 100);
    if (!lock)
        return;
    int32_t expected = kAfterAdjustments;
    state.compare_exchange_strong(expected, kIdle);
    if (!resultList || resultList->Count() == 0)
        return;
    for (int32_t i = 0; i < resultList->Count(); ++i)
        if (CImageRecord* record = At(resultList, i))
            record->effectsAvailable = -1;
    LoadVisibleThumbnails();
    Render();
    Repaint();
}

void SwitchableSuchergebnisView::StepReveal()
{
    ScopedLock lock(listLock, 100);
    if (!lock)
        return;
    int32_t w = 0, h = 0;
    ClientSize(&w, &h);
    const int32_t rows = VisibleRows();
    const int32_t columns = Columns(w);
    const int32_t n = resultList ? resultList->Count() : 0;
    int32_t row = 0;
    for (int32_t i = 0; i < n; ++i) {
        CImageRecord* record = At(resultList, i);
        if (!record)
            continue;
        if (record->CatalogKey() == revealKey.load()) {
            record->marked = 1;
            row = i < rows * columns ? 0 : std::clamp((i - columns * (rows / 2)) / columns, 0, std::max(0, n - 1));
        } else {
            record->marked = 0;
        }
        record->hovered = 0;
    }
    topRow = row;
    UpdateCaption();
    SetState(kRedraw);
}

// --- drawing -------------------------------------------------------------------------------------

void SwitchableSuchergebnisView::FreeResultList()
{
    FreePictures(resultList);
    delete resultList;
    resultList = nullptr;
    // The last menu's records were the list's.
    SetCurrentMarked(nullptr);
}

void SwitchableSuchergebnisView::ClearView()
{
    ScopedLock lock(listLock, 300);
    if (!lock)
        return;
    FreeResultList();
    if (CPtrList* waiting = incomingList.exchange(nullptr)) {
        FreePictures(waiting);
        delete waiting;
    }
    topRow = 0;
    UpdateScrollRange(nullptr);
    count = 0;
    UpdateCaption();
    Render();
    lastRenderedTopRow = topRow.load();
    lock.Release();
    SetState(kIdle);
    Repaint();
}

bool SwitchableSuchergebnisView::DecodeThumbnail(CImageRecord* record)
{
    const bool isVirtual = record->sourceKind != 0;
    const int64_t id = record->CatalogKey();
    int32_t size = 0, tw = 0, th = 0, algo = 0;
    std::unique_ptr<uint8_t[]> blob(previewSource->LoadThumbnail(isVirtual, id, &size, &tw, &th, &algo));
    record->previewLength = previewSource->GetPreviewLength(record->fileId, false);
    if (!blob || size <= 0 || tw <= 0 || th <= 0 || int64_t(tw) * th > kMaxThumbnailPixels)
        return false;
    CDibBitmap* thumbnail = DecodeUpright(record, blob.get(), size, tw, th, algo);
    delete record->bitmap;
    record->bitmap = thumbnail;
    return true;
}

bool SwitchableSuchergebnisView::LoadVisibleThumbnails()
{
    if (count.load() == 0 || !resultList)
        return false;
    UpdateScrollRange(resultList);
    int32_t w = 0, h = 0;
    ClientSize(&w, &h);
    // No transaction: a begin takes the catalogue's write lock for the whole pass.
    previewSource->OpenKeptConnection(false);
    bool decoded = false;
    Walk(w, h, [&](CImageRecord* record, int32_t, int32_t, int32_t) {
        if (!record->bitmap && DecodeThumbnail(record))
            decoded = true;
        return true;
    });
    previewSource->CloseKeptConnection();
    return decoded;
}

void SwitchableSuchergebnisView::Render()
{
    int32_t width = 0, height = 0;
    ClientSize(&width, &height);
    if (width <= 0 || height <= 0)
        return;
    // Every pass draws into a picture of its own that only the swap below hands to the paint
    // handler: drawing into the shown picture while the user-interface thread copies it loses
    // the drawing on this platform (the grid stayed black).
    auto* fresh = new CDibBitmap(width, height, false);
    if (!fresh->Create()) {
        delete fresh;
        return;
    }
    CDibBitmap* target = fresh;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, target->GetHandle());
    FillRect(dc, kGridFill, new CRectangle(0, 0, width, height));
    if (count.load() == 0 || !resultList || resultList->Count() == 0) {
        painter->DrawMessage(dc, width, height, ui::LanguageText(kEmptyText));
    } else {
        Walk(width, height, [&](CImageRecord* record, int32_t index, int32_t x, int32_t y) {
            return painter->DrawGridCell(dc, record, x, y, kCellWidth, kCellHeight, index);
        });
    }
    SelectObject(dc, previous);
    DeleteDC(dc);
    ScopedLock swap(pictureLock, 1000);
    if (!swap) {
        delete fresh;
        return;
    }
    delete picture;
    picture = fresh;
    lastWidth = width;
    lastHeight = height;
}

void SwitchableSuchergebnisView::Repaint()
{
    // From the worker this queues the repaint to the user-interface thread.
    Invalidate(false);
}

bool SwitchableSuchergebnisView::OnPaint(HWND window, PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc)
        return true;
    RECT client{};
    GetClientRect(window, &client);
    CMemoryDCBitmap buffer(paint->hdc, client.right, client.bottom, 0);
    HDC dc = buffer.GetDC();
    if (!dc)
        return true;
    {
        ScopedLock lock(pictureLock, 1000);
        if (lock) {
            if (picture && picture->GetHandle())
                picture->Draw(dc, 0, 0);
            else
                FillRect(dc, kGridFill, new CRectangle(0, 0, client.right, client.bottom));
        }
    }
    Bevel(dc, 0x5E5E5E, 0x282828, new CRectangle(0, 26, client.right - 6, client.bottom - 1));
    return true;
}

bool SwitchableSuchergebnisView::OnEraseBackground(WPARAM, LPARAM) { return true; }

void SwitchableSuchergebnisView::SetSize(int32_t width, int32_t height)
{
    USwitchableView::SetSize(width, height);
    if (scrollBar) {
        scrollBar->SetSize(6, height);
        scrollBar->MoveTo(width - 6, 0);
        scrollBar->Invalidate(false);
    }
    if (markAllButton) {
        markAllButton->MoveTo(width - 80, 5);
        markAllButton->Invalidate(false);
    }
    if (unmarkAllButton) {
        unmarkAllButton->MoveTo(width - 50, 5);
        unmarkAllButton->Invalidate(false);
    }
    AskRefresh();
}

// --- caption -------------------------------------------------------------------------------------

void SwitchableSuchergebnisView::UpdateCaption()
{
    ScopedLock lock(captionLock, 1000);
    if (!lock)
        return;
    char text[512];
    std::snprintf(text, sizeof text, "%s %d", ui::LanguageText(kTitleText), count.load());
    std::string title = text;
    const int32_t marked = CountMarked(resultList);
    if (marked > 0) {
        std::snprintf(text, sizeof text, " (%d %s)", marked, ui::LanguageText(kMarkedText));
        title += text;
    }
    pendingTitle = title;
    // The caption belongs to the user-interface thread: a one-shot timer of the window carries
    // the text there from whichever thread changed it.
    if (GetHwnd())
        SetTimer(GetHwnd(), kTitleTimer, 1, &SwitchableSuchergebnisView::TitleTimer);
}

void SwitchableSuchergebnisView::TitleTimer(HWND hwnd, UINT, UINT_PTR id, DWORD)
{
    KillTimer(hwnd, id);
    auto* view = dynamic_cast<SwitchableSuchergebnisView*>(reinterpret_cast<UControl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)));
    if (!view)
        return;
    std::string title;
    {
        ScopedLock lock(view->captionLock, 1000);
        if (!lock)
            return;
        title = view->pendingTitle;
    }
    view->SetTitle(new CStringObject(title.c_str()), true);
}

// --- input ---------------------------------------------------------------------------------------

int32_t SwitchableSuchergebnisView::HitTest(int32_t px, int32_t py, bool control, bool selectMode, bool open, bool* hit)
{
    *hit = false;
    ScopedLock lock(listLock, kInputListWait);
    if (!lock || !resultList)
        return -1;
    if (selectMode && !control)
        MarkAll(resultList, 0);
    int32_t w = 0, h = 0;
    ClientSize(&w, &h);
    int32_t found = -1;
    Walk(w, h, [&](CImageRecord* record, int32_t index, int32_t, int32_t) {
        if (record->cellLeft <= px && px < record->cellRight && record->cellTop <= py && py < record->cellBottom) {
            found = index;
            return false;
        }
        return true;
    });
    if (found < 0)
        return -1;
    CImageRecord* record = At(resultList, found);
    record->marked = selectMode ? (record->marked ? 0 : 1) : 1;
    *hit = true;
    if (open && g_controler) {
        CImageRecord* copy = record->CopyWithoutPictures();
        copy->sourceKind = resultList->GetUserValue();
        g_controler->Send(126, 0, 1, 0);
        g_controler->Send(154, 0, 0, reinterpret_cast<BusWord>(copy));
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
            if (lock && resultList && index >= 0 && g_controler) {
                CImageRecord* record = At(resultList, index);
                g_controler->Send(131, record->sourceKind, 0, reinterpret_cast<BusWord>(new CInt64Range(record->CatalogKey())));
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
        changed = MarkRange(resultList, index);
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

bool SwitchableSuchergebnisView::OnKeyUp(WPARAM wParam, LPARAM)
{
    const int key = std::tolower(static_cast<int>(wParam & 0xFF));
    if (key != 'a' && key != 'd')
        return true;
    int32_t changed = 0;
    {
        ScopedLock lock(listLock, kInputListWait);
        if (!lock)
            return true;
        changed = MarkAll(resultList, key == 'a' ? 1 : 0);
        if (resultList)
            UpdateCaption();
    }
    if (changed > 0)
        AskRefresh();
    return true;
}

bool SwitchableSuchergebnisView::OnChar(WPARAM, LPARAM) { return false; }
bool SwitchableSuchergebnisView::OnLButtonUp() { return true; }

bool SwitchableSuchergebnisView::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    return scrollBar ? scrollBar->OnMouseWheel(wParam, lParam) : true;
}

// --- context menu --------------------------------------------------------------------------------

CPtrList* SwitchableSuchergebnisView::CopyList(CPtrList* marked, bool full)
{
    auto* copy = new CPtrList(true, new CImageRecordDeleter());
    const int32_t n = marked ? marked->Count() : 0;
    for (int32_t i = 0; i < n; ++i) {
        CImageRecord* record = At(marked, i);
        if (!record)
            continue;
        auto* c = new CImageRecord();
        std::memcpy(c->filename, record->filename, sizeof c->filename);
        c->rotation = record->rotation;
        if (full) {
            c->mediumId = record->mediumId;
            c->folderId = record->folderId;
            c->fileId = record->fileId;
            c->sourceKind = record->sourceKind;
            c->rating = record->rating;
            c->colorLabel = record->colorLabel;
        }
        copy->Add(c);
    }
    copy->SetIndexed(true);
    copy->BuildIndex();
    return copy;
}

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
            if (hit && resultList) {
                clicked = At(resultList, index);
                if (g_controler)
                    g_controler->Send(131, clicked->sourceKind, 0,
                                      reinterpret_cast<BusWord>(new CInt64Range(clicked->CatalogKey())));
                AskRefresh();
            }
        }
    }
    POINT position{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(GetHwnd(), &position);
    // The list stays locked while the menu is open and its command runs: the records it names
    // must not be freed by a new list meanwhile.
    ScopedLock lock(listLock, 2000);
    if (!lock || !resultList)
        return true;
    SetCurrentMarked(nullptr);
    int32_t command = 0;
    SetCurrentMarked(ShowContextMenu(application, GetHwnd(), position, resultList, &command, nullptr));
    if (command > 0)
        CarryOut(command, clicked);
    return true;
}

int32_t SwitchableSuchergebnisView::RotateMarked(CPtrList* marked, int32_t direction)
{
    int32_t result = 0;
    DbConnection connection{};
    CRowCollector collector(&connection);
    connection.collector = &collector;
    connection.beginOnOpen = 1;
    connection.commitOnClose = 1;
    if (!catalogue || catalogue->OpenConnection(&connection) != 0) {
        if (catalogue)
            catalogue->CloseConnection(&connection);
        return 0;
    }
    for (int32_t i = 0; marked && i < marked->Count(); ++i)
        if (CImageRecord* record = At(marked, i)) {
            record->rotation = catalogue->RotateImage(&connection, record->fileId, direction);
            result = record->rotation;
        }
    catalogue->CloseConnection(&connection);
    return result;
}

bool SwitchableSuchergebnisView::ApplyAdjustments(CPtrList* copies, ImageAdjustments* adjustments)
{
    std::unique_ptr<CPtrList> list(copies);
    std::unique_ptr<ImageAdjustments> values(adjustments);
    if (!list || !values || !catalogue)
        return true;
    DbConnection connection{};
    CRowCollector collector(&connection);
    connection.collector = &collector;
    connection.beginOnOpen = 1;
    connection.commitOnClose = 1;
    if (catalogue->OpenConnection(&connection) != 0) {
        catalogue->CloseConnection(&connection);
        return true;   // nothing was changed, so there is nothing to report
    }
    bool stored = true;
    list->SetIndexed(true);
    list->BuildIndex();
    for (int32_t i = 0; i < list->Count(); ++i) {
        CImageRecord* copy = At(list.get(), i);
        if (!copy)
            continue;
        const int rc = copy->sourceKind != 0 ? catalogue->StoreVirtualAdjustments(&connection, copy->folderId, values.get())
                                             : catalogue->StoreAdjustments(&connection, copy->fileId, values.get());
        if (rc == 0)
            stored = false;
    }
    catalogue->CloseConnection(&connection);
    return stored;
}

void SwitchableSuchergebnisView::CarryOut(int32_t command, CImageRecord* clicked)
{
    CPtrList* marked = GetCurrentMarked();
    auto post = [](int32_t code, BusWord value, BusWord second, void* object) {
        if (g_controler)
            g_controler->Post(code, value, second, reinterpret_cast<BusWord>(object));
    };
    switch (command) {
    case kOpenWith:
        if (clicked)
            post(66, 0, reinterpret_cast<BusWord>(GetHwnd()), new CStringObject(clicked->filename));
        break;
    case kExport:
        post(184, 0, 0, CopyList(marked, true));
        break;
    case kRotateForward:
    case kRotateBack:
    case kRotateReset:
        RotateMarked(marked, command == kRotateForward ? 1 : command == kRotateBack ? 2 : 0);
        SetState(kAfterRotation);
        return;   // the marked list stays for the worker's redraw
    case kMetadata:
        post(192, 0, 0, CopyList(marked, true));
        break;
    case kCopyToVirtualFolder:
        post(195, 0, 0, CopyList(marked, true));
        break;
    case kApplyAdjustments:
    case kResetAdjustments: {
        auto* adjustments = new ImageAdjustments{};
        if (command == kApplyAdjustments) {
            // The side panel fills in its current values, at once on this thread.
            if (g_controler)
                g_controler->Send(13493, 0, 0, reinterpret_cast<BusWord>(adjustments));
        } else {
            adjustments->brightness = adjustments->hue = adjustments->saturation = adjustments->contrast = 50;
            adjustments->red = adjustments->green = adjustments->blue = 50;
        }
        if (!ApplyAdjustments(CopyList(marked, true), adjustments))
            post(64, 0, 0, new CStringObject(ui::LanguageText(1068)));
        SetState(kAfterAdjustments);
        break;
    }
    case kAssignPattern:
        post(201, 0, 0, CopyList(marked, true));
        break;
    case kCreateThumbnails:
        post(213, 2, reinterpret_cast<BusWord>(this), CopyList(marked, true));
        break;
    case kSlideShow:
        post(214, 1, 0, CopyList(marked, true));
        break;
    case kMailOne:
        post(215, 1, 0, CopyList(marked, true));
        break;
    case kMailMarked:
        post(215, 2, 0, CopyList(marked, true));
        break;
    case kOpenFolder:
        if (CImageRecord* first = At(marked, 0)) {
            std::unique_ptr<CStringObject> name(new CStringObject(first->filename));
            if (CStringObject* folder = name->DirectoryPart())
                post(156, 0, 0, folder);
        }
        break;
    case kHueSearch:
        if (clicked)
            post(242, clicked->sourceKind, 0, new CInt64Range(clicked->fileId));
        break;
    case kImportAgain:
        post(216, 0, 0, CopyList(marked, true));
        break;
    default:
        break;
    }
    SetCurrentMarked(nullptr);
}
