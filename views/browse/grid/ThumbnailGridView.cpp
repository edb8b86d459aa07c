/*
 * Draws a grid of thumbnails into an off-screen picture and handles its title, scroll bar, mouse
 * wheel and image commands. Reading takes the catalogue values and stored thumbnails of the
 * visible cells, a pool decodes them, and rendering collects the results cell by cell; painting
 * the window then only shows the finished picture. Cells are reached through overridable methods
 * such as CellCount, CellRecord and Marks, so a derived grid may keep its pictures in another form
 * than imageList. The list lock must be held while cells are read or hit-tested, and a second lock
 * guards the title text passed between threads. Menu commands work on a list of marked records and
 * mostly hand copies to the bus.
 */
#include "views/browse/grid/ThumbnailGridView.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/CPreviewSource.h"
#include "core/BusCodes.h"
#include "core/CForegroundWork.h"
#include "core/FreedMemory.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CNamedMutexLock.h"
#include "core/CPointerArray.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "imaging/ImageAdjustments.h"
#include "platform/PixelMemory.h"
#include "ui/CDibBitmap.h"
#include "core/CInt64Range.h"
#include "ui/CSkinBitmap.h"
#include "ui/UControlHelpers.h"
#include "ui/UImageButton.h"
#include "core/CBoundedCounter.h"
#include "ui/UScrollBar.h"
#include "ui/host/CAppHost.h"
#include "views/browse/grid/CFolderContentCellPainter.h"
#include "views/browse/grid/CPageReader.h"
#include "views/browse/grid/CThumbnailReader.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

namespace {

constexpr COLORREF kGridFill = 0x303030;

using ScopedLock = CNamedMutexLock;


}  // namespace

// The preview source is made before the page and thumbnail readers, which are given it, and the
// destructor takes them down the other way round. The window must exist before the scroll bar is
// made as its child, so it is created here if the base constructor has not done so.
ThumbnailGridView::ThumbnailGridView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width,
                                     int32_t height, DWORD exStyle, bool createNow, const char* listMutexName,
                                     std::chrono::milliseconds idleWait)
    : USwitchableView(application, id, x, y, width, height, exStyle, createNow), worker(*this, idleWait)
{
    if (!hwnd) Create();
    CAppHost* host = CAppHost::From(application);
    // Null when there is no host; RotateRecords and StoreAdjustments test for that before they
    // write.
    catalogue = host ? host->GetCatalogue() : nullptr;
    previewSource = new CPreviewSource(catalogue);
    pages = std::make_unique<CPageReader>(catalogue, *previewSource, worker);
    thumbnails = std::make_unique<CThumbnailReader>(previewSource);
    painter = std::make_unique<CFolderContentCellPainter>(GetInstance());
    listLock = new CNamedMutex(listMutexName, false);
    titleLock = new CNamedMutex(nullptr, false);
    HINSTANCE instance = GetInstance();

    // The bar takes the rightmost 6 pixels over the full height, at x 994 for a width of 1000;
    // SetSize keeps it there.
    scrollBar = new UScrollBar(this, id + 2, width - 6, 0, 6, height, UScrollBar::kVertical);
    CSkinBitmap* skins[8];
    for (int32_t i = 0; i < 8; ++i) skins[i] = new CSkinBitmap(instance, 9040 + i);
    scrollBar->SetSkinBitmaps(skins);
    scrollBar->SetPage(100);
    scrollBar->SetCtrlDragMode(true);
    scrollBar->Subclass(scrollBar);
    scrollBar->SetListener(this);
    scrollBar->Show();
    AdoptChild(scrollBar);
    clientWidth = width;
    clientHeight = height;
}

// The order matters: the worker uses the list, the readers and the locks, so it ends first; the
// readers go before the preview source they were given, and the locks last. FreeList called from
// here is this class's own version even where a derived grid overrides it, so a derived grid has
// to free its own list in its own destructor.
ThumbnailGridView::~ThumbnailGridView()
{
    // The grid's own destructor has stopped the worker already (its steps are the grid's).
    worker.Stop();
    if (GetHwnd()) KillTimer(GetHwnd(), kTitleTimer);
    DeleteChild(scrollBar);
    FreeList();
    DeleteTitleBarButton(markAllButton);
    DeleteTitleBarButton(unmarkAllButton);
    painter.reset();
    thumbnails.reset();
    pages.reset();
    delete previewSource;
    delete listLock;
    delete titleLock;
}

// --- geometry ----------------------------------------------------------------------------------

int32_t ThumbnailGridView::VisibleRows() { return kLayout.VisibleRows(clientHeight, GetTitleBarHeight()); }

CCellGridLayout::Viewport ThumbnailGridView::ShownArea()
{
    return {clientWidth, clientHeight, GetTitleBarHeight(), firstShownRow};
}

// Compares with at least 1 x 1 because rendering never asks for a smaller picture: a client area
// of 0 x 0 counts as drawn when the picture is 1 x 1.
bool ThumbnailGridView::DrawnAtClientSize()
{
    return picture.Width() == std::max<int32_t>(clientWidth, 1) && picture.Height() == std::max<int32_t>(clientHeight, 1);
}

// A null list gives null, but the index is passed on as it is. Callers also test the result, since
// an entry may be null.
CImageRecord* ThumbnailGridView::At(CPtrList* list, int32_t index)
{
    return list ? static_cast<CImageRecord*>(list->GetAt(index)) : nullptr;
}

// For a record of a nonzero source kind the image's own id is in folderId, not fileId. The
// catalogue's calls for virtual images take that same field, so the two ids must not be mixed.
int64_t ThumbnailGridView::ImageIdOf(const CImageRecord* record) const
{
    return SourceKindOf(record) != 0 ? record->folderId : record->fileId;
}

int32_t ThumbnailGridView::CellCount() { return imageList ? imageList->Count() : 0; }
CImageRecord* ThumbnailGridView::CellRecord(int32_t index) { return At(imageList, index); }
CGridSelection ThumbnailGridView::Marks() { return MarksOf(imageList); }
int32_t ThumbnailGridView::ListTag() { return imageList ? imageList->GetUserValue() : 0; }

// Besides searching, this clears the hover flag of the records, which is why the loop does not
// stop at a match. If an id occurs twice the last position wins; -1 means it is not in the list.
int32_t ThumbnailGridView::IndexOfImage(int64_t imageId)
{
    const int32_t n = imageList ? imageList->Count() : 0;
    int32_t shown = -1;
    for (int32_t i = 0; i < n; ++i) {
        CImageRecord* record = At(imageList, i);
        if (!record) continue;
        if (ImageIdOf(record) == imageId) shown = i;
        record->hovered = 0;
    }
    return shown;
}

// The list returned does not own its records: they stay those of imageList and are gone after
// FreeList. Lasting tells such a list from one that owns copies.
CPtrList* ThumbnailGridView::MarkedRecords()
{
    auto* marked = new CPtrList(false);
    CopyMarked(imageList, marked);
    return marked;
}

int32_t ThumbnailGridView::CellAt(int32_t px, int32_t py)
{
    assert(listLock->HeldByCallingThread() && "the list lock must be held");
    return kLayout.IndexAt(ShownArea(), CellCount(), px, py);
}

// Marks one image and returns the first row to scroll to, so that the image lands near the middle.
// With 4 visible rows of 5 columns, index 33 (row 6) gives (33 - 5 * 2) / 5 = 4, two rows above
// it. An index below 20 is on the first screen and gives 0, as does an image that is not found
// (-1).
int32_t ThumbnailGridView::MarkOnly(int64_t imageId)
{
    assert(listLock->HeldByCallingThread() && "the list lock must be held");
    const int32_t rows = VisibleRows();
    const int32_t columns = Columns(clientWidth);
    const int32_t shown = IndexOfImage(imageId);
    Marks().MarkOnly(shown);
    return shown < rows * columns ? 0 : std::max(0, (shown - columns * (rows / 2)) / columns);
}

// --- list and drawing --------------------------------------------------------------------------

void ThumbnailGridView::FreeList()
{
    // The pictures are released while the records holding them still exist, and the count is read
    // before the list is deleted.
    CFolderContentCellPainter::FreePictures(imageList);
    const size_t records = imageList ? size_t(imageList->Count()) : 0;
    delete imageList;
    imageList = nullptr;
    freedmemory::GiveBackAfterFreeing(records);
    // Points at a record of the list just deleted, so it may not outlive it.
    hovered = nullptr;
    // The last menu's records were the list's.
    SetCurrentMarked(nullptr);
}

bool ThumbnailGridView::DecodeVisible()
{
    ReadVisible();
    const bool decoded = thumbnails->Finish();
    if (decoded) DecodedScreen();
    return decoded;
}

// Drawing starts while the pool is still decoding, so the work overlaps. DecodeVisible does the
// same reading without drawing. The result tells whether any thumbnail was decoded.
bool ThumbnailGridView::DecodeAndRender()
{
    ReadVisible();
    const bool taken = RenderTaking();
    // Finish stands first on purpose: with the operands swapped, a true taken would skip the call
    // and leave the decoding unfinished.
    const bool decoded = thumbnails->Finish() || taken;
    if (decoded) DecodedScreen();
    return decoded;
}

void ThumbnailGridView::DecodedScreen()
{
    // A grid keeps the thumbnails it decoded, so the next screen's take fresh memory: as many
    // as this screen shows, of its largest thumbnail's size.
    int32_t cells = 0;
    size_t blockBytes = 0;
    ForEachVisibleCell([&](CImageRecord* record, int32_t, int32_t, int32_t) {
        ++cells;
        if (record->bitmap) blockBytes = std::max(blockBytes, platform::PixelBlockBytes(record->bitmap->GetHandle()));
        return true;
    });
    // The size is stored before the count, because FaultInNextScreen reads the count first and
    // takes a positive one to mean that a size is there. With no bitmap on the screen the count
    // becomes 0 and nothing is prepared.
    faultInBlockBytes = blockBytes;
    faultInCells = blockBytes > 0 ? cells : 0;
}

// Does a part of the work per call and returns true while there may be more, so the caller can
// look for other work in between.
bool ThumbnailGridView::FaultInNextScreen()
{
    const int32_t cells = faultInCells.load();
    if (cells <= 0) return false;
    if (platform::FaultInPixelBlocks(faultInBlockBytes.load(), cells)) return true;
    // Done, or nothing of the kind to do; a screen decoded meanwhile asks anew.
    int32_t expected = cells;
    // Clears the count only if it is still the one read above: if 20 was read and a new screen has
    // stored 24 since, the exchange fails and the 24 stays for the next call.
    faultInCells.compare_exchange_strong(expected, 0);
    return false;
}

void ThumbnailGridView::ReadVisible()
{
    assert(listLock->HeldByCallingThread() && "the list lock must be held");
    // With a message in place of the cells, or no cells, no snapshot is opened.
    if (EmptyTextId() != 0 || CellCount() == 0) return;
    CForegroundWork::Scope waitedFor;
    // One read transaction for the screen: it takes no write lock (the user-interface thread's
    // writes, rotation and adjustments, go on), and while an import commits every moment the
    // reads keep their pages instead of reading them anew at each statement. The worker keeps
    // its connection from screen to screen.
    previewSource->BeginKeptSnapshot();
    // The catalogue is read here, one cell after another, while the pool decodes the
    // thumbnails already read.
    ForEachVisibleCell([&](CImageRecord* record, int32_t, int32_t, int32_t) {
        const bool isVirtual = SourceKindOf(record) != 0;
        const int64_t id = ImageIdOf(record);
        // A record that has its bitmap is not read again, so whoever wants a fresh thumbnail must
        // delete the bitmap and set it to null, as RedrawRotated does.
        if (!record->bitmap) thumbnails->Read(record, isVirtual, id);
        // -1 marks a record whose values have not been read. Afterwards the field holds 0 or 1, so
        // the three queries are not repeated when the cell is drawn again; setting it back to -1
        // makes them run anew.
        if (record->keywordsLength == -1) {
            record->keywordsLength = previewSource->HasKeywords(id, isVirtual) ? 1 : 0;
            record->colorLabel = previewSource->GetColorLabel(id, isVirtual);
            record->rating = previewSource->GetRating(id, isVirtual);
        }
        return true;
    });
    previewSource->EndKeptSnapshot();
}

void ThumbnailGridView::Render() { RenderTaking(); }

// Returns whether a thumbnail was taken from the pool during drawing, which DecodeAndRender needs
// to know. False also when no drawing surface was had; then nothing is drawn or counted.
bool ThumbnailGridView::RenderTaking()
{
    bool taken = false;
    // The size is read once, so the surface, the fill and the border agree even if the window is
    // resized during the drawing.
    const int32_t width = clientWidth;
    const int32_t height = clientHeight;
    CForegroundWork::Scope waitedFor;   // a person waits for the picture
    HDC dc = picture.Begin(std::max(width, 1), std::max(height, 1));
    if (!dc) return false;
    if (const int32_t empty = EmptyTextId()) {
        FillRect(dc, kGridFill, CRectangle(0, 0, width, height));
        painter->DrawMessage(dc, width, height, ui::LanguageText(empty));
    } else {
        // The grid's colour only where no cell's background goes (the cells fill theirs first):
        // under the cells it was a third of the pixels a screen writes.
        HRGN uncovered = CreateRectRgn(0, 0, width, height);
        ForEachVisibleCell([&](CImageRecord*, int32_t, int32_t x, int32_t y) {
            const CRectangle cell = painter->BackgroundOf(x, y, kCellWidth, kCellHeight);
            if (HRGN covered = CreateRectRgn(cell.left, cell.top, cell.right, cell.bottom)) {
                CombineRgn(uncovered, uncovered, covered, RGN_DIFF);
                DeleteObject(covered);
            }
            return true;
        });
        SelectClipRgn(dc, uncovered);
        FillRect(dc, kGridFill, CRectangle(0, 0, width, height));
        // The clip must be lifted before the cells are drawn, or they would show only in the gaps
        // between them. Selecting a clip region copies it, so the original can be deleted.
        SelectClipRgn(dc, nullptr);
        DeleteObject(uncovered);
        // The cells whose thumbnails are there first, then the others, each once its thumbnail
        // is decoded: the cells do not overlap, so the order leaves the picture the same, and
        // the worker waits for the pool as seldom as it can (on a busy machine every wait
        // costs a wait for a processor after it).
        struct Cell {
            CImageRecord* record;
            int32_t index, x, y;
        };
        std::vector<Cell> later;
        ForEachVisibleCell([&](CImageRecord* record, int32_t index, int32_t x, int32_t y) {
            if (thumbnails->IsDecoding(record)) {
                later.push_back({record, index, x, y});
                return true;
            }
            taken |= thumbnails->Take(record);
            painter->DrawGridCell(dc, record, x, y, kCellWidth, kCellHeight, index);
            return true;
        });
        // Take is called here for thumbnails that were still being decoded on the first pass, so
        // this is where the drawing may have to wait.
        for (const Cell& cell : later) {
            taken |= thumbnails->Take(cell.record);
            painter->DrawGridCell(dc, cell.record, cell.x, cell.y, kCellWidth, kCellHeight, cell.index);
        }
    }
    // Drawn after the cells so that they do not cover it; it stops 6 pixels short of the right
    // edge, where the scroll bar is.
    Bevel(dc, 0x5E5E5E, 0x282828, CRectangle(0, 26, width - 6, height - 1));
    picture.End();   // when the swap was not had, the next pass draws again
    // Counts finished drawings, the message included, and wakes threads waiting for the number to
    // change.
    picturesDrawn.fetch_add(1);
    picturesDrawn.notify_all();
    return taken;
}

// Ends the connection that ReadVisible keeps open from one screen to the next.
void ThumbnailGridView::WorkerEnds() { previewSource->CloseKeptConnection(); }

void ThumbnailGridView::Redraw()
{
    // Through the platform layer: from the worker this queues the repaint to the
    // user-interface thread, which only needs the picture lock to paint.
    Invalidate(false);
}

void ThumbnailGridView::ShowScrollRange(int32_t upper, int32_t row, int32_t page)
{
    scrollBar->GetPosition()->SetUpper(upper);
    scrollBar->GetPosition()->Set(row);
    scrollBar->GetPage()->Set(page);
    scrollBar->UpdateThumb(0, false);
    scrollBar->Invalidate(false);
    scrollBar->Update();
}

// Dropping the bitmaps makes ReadVisible fetch the thumbnails again. They must be set to null as
// well, since a leftover pointer would be taken for a loaded thumbnail and drawn after its
// deletion.
void ThumbnailGridView::RedrawRotated()
{
    assert(listLock->HeldByCallingThread() && "the list lock must be held");
    CPtrList* rotated = GetCurrentMarked();
    const int32_t n = rotated ? rotated->Count() : 0;
    for (int32_t i = 0; i < n; ++i)
        if (CImageRecord* record = At(rotated, i)) {
            delete record->bitmap;
            record->bitmap = nullptr;
        }
    DecodeAndRender();
    Redraw();
    SetCurrentMarked(nullptr);
}

// --- title -------------------------------------------------------------------------------------

void ThumbnailGridView::AddMarkButtons(int32_t markId, int32_t unmarkId)
{
    markAllButton = AddTitleBarButton(markId, 9065, GetWidth() - 26, kCentred, 700);
    unmarkAllButton = AddTitleBarButton(unmarkId, 9066, GetWidth() - 26, kCentred, 701);
}

// Callable from any thread; the text is dropped if the title lock is not had within a second. With
// marked images their number follows the title, as in "Name (3 ...)", where a language text takes
// the place of the dots.
void ThumbnailGridView::PostTitle(std::string title, int32_t marked)
{
    ScopedLock lock(titleLock, 1000);
    if (!lock) return;
    if (marked > 0) {
        char text[128];
        std::snprintf(text, sizeof text, " (%d %s)", marked, ui::LanguageText(323));
        title += text;
    }
    // Only the newest text counts: a change before the timer fires overwrites this one, and
    // setting a timer with the same id replaces the pending one.
    pendingTitle = title;
    // The caption is the user-interface thread's: a one-shot timer of the window carries the
    // text over there, from whichever thread the title changed on.
    if (GetHwnd()) SetTimer(GetHwnd(), kTitleTimer, 1, &ThumbnailGridView::TitleTimer);
}

// Runs on the window's thread. Killing the timer first makes it fire once; the grid is found
// through the window's user data, and the cast rejects a window that is no thumbnail grid.
void ThumbnailGridView::TitleTimer(HWND hwnd, UINT, UINT_PTR id, DWORD)
{
    KillTimer(hwnd, id);
    auto* control = reinterpret_cast<UControl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    auto* grid = dynamic_cast<ThumbnailGridView*>(control);
    if (!grid) return;
    std::string title;
    {
        // The text is copied and the lock released before SetTitle, so that a thread posting a
        // title need not wait for the caption to be drawn.
        ScopedLock lock(grid->titleLock, 1000);
        if (!lock) return;
        title = grid->pendingTitle;
    }
    grid->SetTitle(title, true);
}

// --- window ------------------------------------------------------------------------------------

void ThumbnailGridView::SetSize(int32_t width, int32_t height)
{
    USwitchableView::SetSize(width, height);
    // Nothing is redrawn here: after a real change of size DrawnAtClientSize is false until a
    // picture of the new size has been rendered.
    clientWidth = width;
    clientHeight = height;
    if (scrollBar) {
        scrollBar->MoveTo(width - 6, 0);
        scrollBar->SetSize(6, height);
        scrollBar->Invalidate(false);
    }
    // The buttons exist only in grids that called AddMarkButtons. At a width of 800 they go to x
    // 720 and 750.
    if (markAllButton) markAllButton->MoveTo(width - 80, 5);
    if (unmarkAllButton) unmarkAllButton->MoveTo(width - 50, 5);
}

void ThumbnailGridView::Show()
{
    USwitchableView::Show();
    worker.Shown();
}

// Needs neither the list nor its lock, so the window can be repainted while the worker is busy
// with the cells.
bool ThumbnailGridView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc) return true;
    picture.Paint(paint->hdc, GetWidth(), GetHeight(), kGridFill);
    return true;
}

// The background is reported as done, which spares the flicker of an erase before each paint.
bool ThumbnailGridView::OnEraseBackground(WPARAM, LPARAM) { return true; }
bool ThumbnailGridView::OnLButtonUp() { return true; }
bool ThumbnailGridView::OnChar(WPARAM, LPARAM) { return false; }

bool ThumbnailGridView::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    // Wheel messages carry screen coordinates, unlike the other mouse messages. Over anything but
    // the picture the wheel is left unhandled.
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(GetHwnd(), &point);
    if (point.x < 0 || point.y < 0 || point.x >= picture.Width() || point.y >= picture.Height() || !scrollBar)
        return false;
    scrollBar->OnMouseWheel(wParam, lParam);
    return true;
}

void ThumbnailGridView::RetryKeyLater(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Puts the key message back into the queue for another try. With a limit of 3, three calls
    // post it again and the fourth drops the key and starts the count afresh.
    if (++keyRetries <= kInputRetries)
        PostMessageA(GetHwnd(), message, wParam, lParam);
    else
        keyRetries = 0;
}

// --- context menu ------------------------------------------------------------------------------

void ThumbnailGridView::RunContextMenu(POINT point, int32_t hit, CPointerArray* exclusions)
{
    ClientToScreen(GetHwnd(), &point);
    // The worker only waits meanwhile; painting needs the picture lock alone.
    ScopedLock lock(listLock, kInputListWait);
    if (!lock || CellCount() == 0) {
        // This method owns the exclusions until it passes them to ShowMenuFor, so leaving early
        // must delete them.
        delete exclusions;
        return;
    }
    // A copy: reading the marked records may let the clicked one's page go.
    const CImageRecord* record = hit >= 0 ? CellRecord(hit) : nullptr;
    // The copy lives until this method returns, so CarryOut may use it but must not keep the
    // pointer.
    std::unique_ptr<CImageRecord> clicked(record ? record->CopyWithoutPictures() : nullptr);
    SetCurrentMarked(nullptr);
    int32_t command = 0;
    CPtrList* marked = MarkedRecords();
    ShowMenuFor(application, GetHwnd(), point, marked, ListTag(), &command, exclusions);
    // The marked list becomes the current one before the command runs. The list lock is still
    // held, from before the menu until after CarryOut, so the list cannot be exchanged under the
    // command by a thread that takes the lock.
    SetCurrentMarked(marked);
    if (command > 0)
        CarryOut(command, clicked.get());
    else
        SetCurrentMarked(nullptr);
}

// Builds a list that owns its records, so the receiver can use it after the grid's list has
// changed. Bitmaps and marks are not copied; a null list gives an empty one.
CPtrList* ThumbnailGridView::CopyForDialog(CPtrList* marked, bool withSource)
{
    auto* copy = new CPtrList(true, new CImageRecordDeleter());
    copy->SetUserValue(ListTag());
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
        c->sourceKind = SourceKindOf(record);
        // Links the copy to its original so that a later change can be written back, as
        // StoreAdjustments does. Ask for it only when the originals outlive the copy.
        if (withSource) c->sourceItem = record;
        copy->Add(c);
    }
    copy->SetIndexed(true);
    copy->BuildIndex();
    return copy;
}

// A list that owns its items holds copies that die with it, so no link to them may be handed out;
// records of a list that does not own them belong to the grid. Null gives false.
bool ThumbnailGridView::Lasting(CPtrList* marked) { return marked && !marked->OwnsItems(); }

// True means the command is one of these, even if nothing was posted because no cell was clicked
// or no record was marked. False leaves the command to the caller.
bool ThumbnailGridView::PostCopyCommand(int32_t command, CImageRecord* clicked, CPtrList* marked,
                                        int32_t createThumbnailsMode)
{
    switch (command) {
    case kOpenWith:
        if (clicked) bus::Post<bus::kOpenWithProgram>(0, reinterpret_cast<BusWord>(GetHwnd()), std::make_unique<CStringObject>(clicked->filename));
        return true;
    case kExport:
        // Export gets no links back to the records, whatever kind of list is marked.
        bus::Post<bus::kImageExport>(0, 0, bus::Owned<bus::kImageExport>(CopyForDialog(marked, false)));
        return true;
    case kMetadata:
        bus::Post<bus::kMetadata>(0, 0, bus::Owned<bus::kMetadata>(CopyForDialog(marked, Lasting(marked))));
        return true;
    case kCopyToVirtualFolder:
        bus::Post<bus::kCopyToVirtualFolder>(0, 0, bus::Owned<bus::kCopyToVirtualFolder>(CopyForDialog(marked, Lasting(marked))));
        return true;
    case kAssignPattern:
        bus::Post<bus::kAssignToPattern>(0, 0, bus::Owned<bus::kAssignToPattern>(CopyForDialog(marked, Lasting(marked))));
        return true;
    case kCreateThumbnails:
        // The grid passes itself along as the second value.
        bus::Post<bus::kCreateThumbnails>(createThumbnailsMode, reinterpret_cast<BusWord>(this), bus::Owned<bus::kCreateThumbnails>(CopyForDialog(marked, Lasting(marked))));
        return true;
    case kSlideShow:
        bus::Post<bus::kSlideShow>(1, 0, bus::Owned<bus::kSlideShow>(CopyForDialog(marked, Lasting(marked))));
        return true;
    case kMailOne:
        bus::Post<bus::kEmail>(1, 0, bus::Owned<bus::kEmail>(CopyForDialog(marked, Lasting(marked))));
        return true;
    case kMailMarked:
        bus::Post<bus::kEmail>(2, 0, bus::Owned<bus::kEmail>(CopyForDialog(marked, Lasting(marked))));
        return true;
    case kOpenFolder:
        if (CImageRecord* first = At(marked, 0)) {
            const std::string path = first->filename;
            // Both kinds of separator are accepted: "C:\Photos\a.jpg" opens "C:\Photos". A name
            // without a separator opens nothing, and of several marked images only the first
            // counts.
            const size_t slash = path.find_last_of("\\/");
            if (slash != std::string::npos) bus::Post<bus::kOpenFile>(0, 0, std::make_unique<CStringObject>(path.substr(0, slash).c_str()));
        }
        return true;
    case kHueSearch:
        if (clicked) bus::Post<bus::kHueSearch>(clicked->sourceKind, 0, std::make_unique<CInt64Range>(clicked->fileId));
        return true;
    case kImportAgain:
        bus::Post<bus::kUpdateImages>(0, 0, bus::Owned<bus::kUpdateImages>(CopyForDialog(marked, Lasting(marked))));
        return true;
    default:
        return false;
    }
}

// Uses one writing connection for all the records and returns the last rotation, or 0 when there
// was no catalogue, connection or record.
int32_t ThumbnailGridView::RotateRecords(CPtrList* marked, int32_t direction)
{
    if (!catalogue) return 0;
    int32_t result = 0;
    if (CScopedConnection writing(catalogue, true); writing) {
        const int32_t n = marked ? marked->Count() : 0;
        for (int32_t i = 0; i < n; ++i) {
            CImageRecord* record = At(marked, i);
            if (!record) continue;
            // The record takes the rotation the catalogue returns instead of working it out, so
            // both hold the same value.
            record->rotation = SourceKindOf(record) != 0
                                   ? catalogue->RotateVirtualImage(writing.get(), record->folderId, direction)
                                   : catalogue->RotateImage(writing.get(), record->fileId, direction);
            result = record->rotation;
        }
    }
    return result;
}

// The caller owns the result and normally hands it to StoreAdjustments. Commands other than
// kApplyAdjustments get 50 in all seven values.
ImageAdjustments* ThumbnailGridView::AdjustmentsFor(int32_t command)
{
    auto* adjustments = new ImageAdjustments{};
    // Sent, not posted: the values must be filled in before this method returns them.
    if (command == kApplyAdjustments) {
        // The side panel fills in its current values, at once on this thread.
        bus::Send<bus::kFillAdjustments>(0, 0, adjustments);
    } else {
        adjustments->brightness = adjustments->hue = adjustments->saturation = adjustments->contrast = 50;
        adjustments->red = adjustments->green = adjustments->blue = 50;
    }
    return adjustments;
}

// Takes ownership of both arguments and frees them on every path, also when it fails at once.
bool ThumbnailGridView::StoreAdjustments(CPtrList* copies, ImageAdjustments* adjustments)
{
    std::unique_ptr<CPtrList> list(copies);
    std::unique_ptr<ImageAdjustments> values(adjustments);
    bool failed = !list || !values || !catalogue;
    CScopedConnection writing(failed ? nullptr : catalogue, true);
    if (!writing) failed = true;
    if (!failed) {
        for (int32_t i = 0; i < list->Count(); ++i) {
            CImageRecord* copy = At(list.get(), i);
            if (!copy) continue;
            const int rc = copy->sourceKind != 0
                               ? catalogue->StoreVirtualAdjustments(writing.get(), copy->folderId, values.get())
                               : catalogue->StoreAdjustments(writing.get(), copy->fileId, values.get());
            // 0 means this image was not stored. The others are still tried, and the user gets a
            // single alert at the end however many failed.
            if (rc == 0) {
                failed = true;
                continue;
            }
            // Only copies made with their source have this link; through it the grid's record
            // learns whether the image now has stored effects.
            if (auto* source = static_cast<CImageRecord*>(copy->sourceItem)) source->effectsAvailable = values->effectsStored;
        }
    }
    // The writing connection is given up before the alert is posted, not held until the method
    // returns.
    writing.Close();
    if (failed)
        bus::Post<bus::kAlert>(0, 0, std::make_unique<CStringObject>(ui::LanguageText(1068)));
    return !failed;
}
