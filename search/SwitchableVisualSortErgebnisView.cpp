/*
 * Shows a visual sort as a scrollable, zoomable map of thumbnails, filled in while the sort runs.
 * The user-interface thread handles messages, scrolling, dragging and hovering, and asks a worker
 * for steps; the worker rebuilds the grid from the entries and draws it into an off-screen picture
 * that painting copies to the window. A run goes through kStart, kFollow and kFinish, and kRender
 * redraws in between. Entries, grid, layout and hover state are shared under listMutex, while a
 * newly announced run passes from one thread to the other under handOver. Where both locks are
 * needed, listMutex is taken first.
 */
#include "search/SwitchableVisualSortErgebnisView.h"

#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CHeldMutex.h"
#include "core/CLanguageStore.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "search/CVisualSortZoom.h"
#include "search/VisualSortRun.h"
#include "ui/CDeferredMessage.h"
#include "ui/CFloatRange.h"
#include "ui/UControlHelpers.h"
#include "ui/UScrollBar.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kFirstBarSkin = 9040;
// A COLORREF holds red in its lowest byte, the reverse of the 32-bit pixel words built in
// DrawEntry. These greys have three equal bytes, so the order does not show here; a coloured value
// would have to respect it.
constexpr COLORREF kBackground = 0x303030;
constexpr COLORREF kHoverFill = 0x585858;
constexpr COLORREF kHoverFrame = 0x787878;
constexpr COLORREF kCellLight = 0x4B4B4B;
constexpr COLORREF kCellDark = 0x3A3A3A;

}  // namespace

SwitchableVisualSortErgebnisView::SwitchableVisualSortErgebnisView(
    CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
    DWORD exStyle, bool createNow, CFloatRange* sharedZoom)
    : USwitchableView(application, id, x, y, width, height, exStyle, createNow)
{
    SetUp(sharedZoom);
}

SwitchableVisualSortErgebnisView::SwitchableVisualSortErgebnisView(
    HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
    DWORD exStyle, bool createNow, CFloatRange* sharedZoom)
    : USwitchableView(instance, parent, id, x, y, width, height, exStyle, createNow)
{
    SetUp(sharedZoom);
}

// Shared by both constructors. The window must exist before the scroll bars, which are made for
// it, and the worker is started last because its steps use the zoom, the grid and the mutex set up
// here.
void SwitchableVisualSortErgebnisView::SetUp(CFloatRange* sharedZoom)
{
    if (!hwnd)
        Create();
    zoom = sharedZoom;
    // A shared zoom is only pointed to, so it has to outlive the view, and a change made through
    // it elsewhere is seen here at the next read. Without one the view owns a range that starts at
    // the smallest zoom.
    if (zoom == nullptr) {
        ownZoom = std::make_unique<CFloatRange>(CVisualSortZoom::kSmallest);
        zoom = ownZoom.get();
    }
    grid.Allocate();
    grid.Clear();
    listMutex = CreateMutexA(nullptr, FALSE, "MutexSwitchableVisualSortErgebnisViewfolder");
    verticalBar = UScrollBar::CreateForOwner(this, id + 2, width - 6, 0, 6, height, UScrollBar::kVertical,
                                           kFirstBarSkin);
    AdoptChild(verticalBar);
    verticalBar->SetCtrlDragMode(true);
    horizontalBar = UScrollBar::CreateForOwner(this, id + 3, 0, height - 6, width, 6,
                                             UScrollBar::kHorizontal, kFirstBarSkin);
    AdoptChild(horizontalBar);
    horizontalBar->SetWheelStep(30);
    // Hidden at start: nothing is drawn before the first show or the first sort.
    worker.StartWhenNeeded(true);
}

SwitchableVisualSortErgebnisView::~SwitchableVisualSortErgebnisView()
{
    // The worker goes first: it uses everything below.
    worker.Stop();
    // The entries are let go before the run, because FreeEntries still writes to the items they
    // point to. No lock is taken, as the worker has ended by now.
    FreeEntries();
    DeleteChild(verticalBar);
    DeleteChild(horizontalBar);
    run.reset();
    announcedRun.reset();
    announcement.reset();
    if (listMutex)
        CloseHandle(listMutex);
}

void SwitchableVisualSortErgebnisView::SetupTitleBar(bool show)
{
    ShowTitleBar(show, nullptr);
    SetTitle(ui::LanguageText(kTitleText), true);
}

// True means the calling thread now owns the mutex, and the callers put a CHeldMutex around their
// work straight after it. On false the list, grid and layout must not be touched.
bool SwitchableVisualSortErgebnisView::LockList(DWORD wait)
{
    return listMutex && WaitForSingleObject(listMutex, wait) == WAIT_OBJECT_0;
}

float SwitchableVisualSortErgebnisView::Zoom() const
{
    return zoom->GetValue();
}

// Asks for a redraw only from the idle state, so that it does not push aside a kStart, kFollow or
// kFinish in progress. Those steps call Render themselves, so the change still reaches the screen.
void SwitchableVisualSortErgebnisView::RequestRefresh() { worker.RequestFrom(Step::kIdle, Step::kRender); }

void SwitchableVisualSortErgebnisView::ClientSize(int32_t* clientWidth, int32_t* clientHeight)
{
    // Read from the window, so that the worker never writes the control's own size fields.
    RECT client{};
    GetClientRect(hwnd, &client);
    *clientWidth = client.right - client.left;
    *clientHeight = client.bottom - client.top;
}

// Gives the layout the number of columns and rows that fit the present window and zoom. Call it
// with listMutex held and before any scrolling or limiting of offsets, since a resize or a zoom
// change makes the earlier counts stale.
void SwitchableVisualSortErgebnisView::SyncVisible()
{
    int32_t w = 0, h = 0;
    ClientSize(&w, &h);
    layout.SetVisible(CVisualSortZoom::VisibleColumns(w, Zoom()),
                      CVisualSortZoom::VisibleRows(h, GetTitleBarHeight(), Zoom()));
}

// Copies the two positions out under the mutex and sets the bars after releasing it. Setting a bar
// makes it report a new position to HandleMessage; updatingBars is above zero meanwhile, so that
// report is swallowed instead of scrolling the map again. If the lock is not had, the bars stay as
// they were.
void SwitchableVisualSortErgebnisView::UpdateScrollBars()
{
    int32_t vertical = 0, horizontal = 0;
    if (!LockList())
        return;
    {
        CHeldMutex held(listMutex);
        vertical = layout.VerticalBarPosition();
        horizontal = layout.HorizontalBarPosition();
    }
    verticalPosition = vertical;
    ++updatingBars;
    verticalBar->SetPosition(vertical);
    verticalBar->SetPage(50);
    horizontalBar->SetPosition(horizontal);
    horizontalBar->SetPage(50);
    --updatingBars;
    verticalBar->Invalidate(false);
    horizontalBar->Invalidate(false);
}

void SwitchableVisualSortErgebnisView::SendPosition()
{
    if (!g_controler || !LockList())
        return;
    uint32_t position = 0, gridSize = 0, visible = 0;
    {
        CHeldMutex held(listMutex);
        position = layout.PositionWord();
        gridSize = layout.GridSizeWord();
        visible = layout.VisibleSizeWord();
    }
    g_controler->Send(bus::kMapPosition, BusWord(position), BusWord(gridSize), BusWord(visible));
}

void SwitchableVisualSortErgebnisView::SendMap()
{
    if (!g_controler || !LockList())
        return;
    std::unique_ptr<int32_t[]> table;
    int32_t columns = 0, rows = 0;
    {
        CHeldMutex held(listMutex);
        grid.GetSize(&columns, &rows);
        table = grid.MakeCellTable();
    }
    // Rows go in the upper 16 bits and columns in the lower: 40 columns by 30 rows give 30 * 65536
    // + 40 = 1966120. The masks keep one count from spilling into the other.
    const BusWord size = BusWord((uint32_t(rows) & 0xFFFF) << 16 | (uint32_t(columns) & 0xFFFF));
    // The receiver owns the table; a table nobody takes is freed here.
    bus::Send<bus::kNewMap>(size, 0, std::move(table));
}

bool SwitchableVisualSortErgebnisView::HandleMessage(int32_t code, BusWord value, BusWord second,
                                                     BusWord object)
{
    switch (code) {
    case 9:
        if (object == 0)
            return false;
        delete reinterpret_cast<CRootObject*>(object);
        return true;
    case UScrollBar::kCtrlDragMoved: {
        // The map sits in the middle column: dragging its bar sideways with Ctrl sets that width.
        if (reinterpret_cast<UScrollBar*>(object) != verticalBar)
            return false;
        CAppHost* host = CAppHost::From(application);
        CAppHost::DragColumnWidth(host ? host->GetContentColumnWidth() : nullptr, GetHwnd(), int32_t(second));
        return true;
    }
    case UScrollBar::kPositionChanged: {
        const auto* bar = reinterpret_cast<UScrollBar*>(object);
        // A report counts as a scroll only when the sending bar and the stated direction agree.
        // Anything else just has its position noted and a redraw asked for, and is returned as not
        // handled.
        const bool fromVertical = bar == verticalBar && value == UScrollBar::kVertical;
        const bool fromHorizontal = bar == horizontalBar && value == UScrollBar::kHorizontal;
        if (!fromVertical && !fromHorizontal) {
            verticalPosition = int32_t(second);
            RequestRefresh();
            return false;
        }
        // The bars report the positions the view itself sets; following them would round
        // the offsets through the percentages.
        if (updatingBars.load() > 0)
            return true;
        // The wait is limited because this is the input path. When the lock is not had this
        // movement is dropped, but the position is still sent and a redraw still asked for.
        if (LockList(kInputListWait)) {
            CHeldMutex held(listMutex);
            SyncVisible();
            if (fromVertical)
                layout.ScrollVertical(int32_t(second));
            else
                layout.ScrollHorizontal(int32_t(second));
        }
        SendPosition();
        RequestRefresh();
        return true;
    }
    case bus::kRunAnnounced: {
        auto deferred = bus::Take<bus::kRunAnnounced>(object);
        if (deferred == nullptr)
            return false;
        // Cleared before kStart is asked for. Otherwise the first kFollow pass would still read
        // true from the run before and go on to kFinish while the new run had hardly begun.
        finished = false;
        {
            std::lock_guard<std::mutex> lock(handOver);
            // The run inside the message becomes the view's property, while the message itself is
            // kept so that the worker can send it back once the old entries are gone. Both change
            // under one lock, so the worker picks up a matching pair.
            announcedRun.reset(static_cast<VisualSortRun*>(deferred->GetObject()));
            announcement = std::move(deferred);
        }
        busy = true;
        // The vertical bar starts again at the top; its window belongs to this thread, so it
        // is reset here rather than by the worker.
        ++updatingBars;
        verticalBar->SetPosition(0);
        verticalBar->SetPage(50);
        --updatingBars;
        verticalBar->Invalidate(false);
        worker.Request(Step::kStart);
        return true;
    }
    case bus::kRunComplete:
        finished = true;
        return true;
    case bus::kSendMap:
        SendMap();
        return true;
    case bus::kRegrid:
        if (LockList(kInputListWait)) {
            CHeldMutex held(listMutex);
            SyncVisible();
            // The visible counts are brought up to date first, as the new grid shape is derived
            // from them. The offsets are limited afterwards, because the old ones may lie outside
            // the new shape.
            grid.Regrid(layout.VisibleColumns(), layout.VisibleRows());
            layout.LimitOffsets();
        }
        UpdateScrollBars();
        RequestRefresh();
        return true;
    case bus::kReportPosition:
        SendPosition();
        return true;
    case bus::kScrollRequest:
        if (LockList(kInputListWait)) {
            CHeldMutex held(listMutex);
            SyncVisible();
            // Each word carries two 16-bit numbers, the lower half first: a value of 0x00050003 is
            // passed on as 3 and 5.
            layout.MoveToOverview(int32_t(value & 0xFFFF), int32_t((value >> 16) & 0xFFFF),
                                  int32_t(second & 0xFFFF), int32_t((second >> 16) & 0xFFFF));
        }
        UpdateScrollBars();
        RequestRefresh();
        return true;
    default:
        return false;
    }
}

void SwitchableVisualSortErgebnisView::Show()
{
    USwitchableView::Show();
    worker.Shown();
}

void SwitchableVisualSortErgebnisView::SetSize(int32_t newWidth, int32_t newHeight)
{
    USwitchableView::SetSize(newWidth, newHeight);
    // The bars are made after the window, so a size set before then finds none. At 700 x 500 the
    // vertical bar stands at x 694 over the full height and the horizontal one at y 494 with a
    // width of 694, which leaves the corner to the vertical bar.
    if (verticalBar) {
        verticalBar->MoveTo(newWidth - 6, 0);
        verticalBar->SetSize(6, newHeight);
        verticalBar->Invalidate(false);
    }
    if (horizontalBar) {
        horizontalBar->MoveTo(0, newHeight - 6);
        horizontalBar->SetSize(newWidth - 6, 6);
        horizontalBar->Invalidate(false);
    }
    RequestRefresh();
}

// Claims the background as erased, since OnPaint covers it from the finished picture; erasing
// first would flicker.
bool SwitchableVisualSortErgebnisView::OnEraseBackground(WPARAM, LPARAM)
{
    return true;
}

bool SwitchableVisualSortErgebnisView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    picture.PaintFramed(hwnd, paint, kBackground);
    return true;
}

int32_t SwitchableVisualSortErgebnisView::ClientY(LPARAM lParam)
{
    // Moves the origin below the title bar, so a point on the bar gets a negative y.
    return GET_Y_LPARAM(lParam) - GetTitleBarHeight();
}

// The caller holds listMutex. The result is null for an empty cell, and otherwise points to an
// item of the run, so it must not be kept beyond FreeEntries.
VisualSortItem* SwitchableVisualSortErgebnisView::EntryAt(int32_t x, int32_t y)
{
    int32_t column = 0, row = 0;
    layout.CellAt(x, y, Zoom(), &column, &row);
    return grid.GetAt(column, row);
}

bool SwitchableVisualSortErgebnisView::OnLButtonDown(WPARAM, LPARAM lParam)
{
    if (!LockList(kInputListWait))
        return true;
    CHeldMutex held(listMutex);
    if (entries.empty())
        return true;
    dragging = true;
    // With the capture, moves and the button release still arrive when the pointer leaves the
    // window, so a drag is ended properly by OnLButtonUp.
    SetCapture(GetHwnd());
    SetCursor(LoadCursorA(nullptr, IDC_SIZEALL));
    layout.BeginDrag(GET_X_LPARAM(lParam), ClientY(lParam));
    return true;
}

bool SwitchableVisualSortErgebnisView::OnLButtonUp()
{
    if (dragging) {
        dragging = false;
        ReleaseCapture();
    }
    return true;
}

bool SwitchableVisualSortErgebnisView::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    UControl::OnMouseMove(wParam, lParam);
    Focus();
    if (!LockList())
        return true;
    bool changed = false;
    {
        CHeldMutex held(listMutex);
        SyncVisible();
        if (dragging) {
            SetCursor(LoadCursorA(nullptr, IDC_SIZEALL));
            layout.DragTo(GET_X_LPARAM(lParam), ClientY(lParam), Zoom());
        } else {
            // The old mark is removed before the new item is looked up, so at most one item has
            // hover set. The mark is only a flag here; the worker draws it in DrawEntry at the
            // next render.
            if (hovered != nullptr) {
                hovered->hover = 0;
                hovered = nullptr;
                changed = true;
            }
            if (!entries.empty()) {
                hovered = EntryAt(GET_X_LPARAM(lParam), ClientY(lParam));
                if (hovered != nullptr) {
                    hovered->hover = 1;
                    changed = true;
                }
            }
        }
    }
    // Done after the mutex is released, because both calls take it themselves and then send
    // messages to others.
    if (dragging) {
        UpdateScrollBars();
        SendPosition();
        RequestRefresh();
    } else if (changed) {
        RequestRefresh();
    }
    return true;
}

bool SwitchableVisualSortErgebnisView::OnLButtonDblClk(WPARAM, LPARAM lParam)
{
    if (!LockList(kInputListWait))
        return true;
    CImageRecord* record = nullptr;
    {
        CHeldMutex held(listMutex);
        const VisualSortItem* entry = entries.empty() ? nullptr : EntryAt(GET_X_LPARAM(lParam), ClientY(lParam));
        if (entry == nullptr)
            return true;
        // The data is copied into a record of its own under the lock, so what is sent does not
        // depend on the entry, which a new run may free at any time afterwards.
        record = new CImageRecord();
        std::strncpy(record->filename, entry->fileName.c_str(), CImageRecord::kFileNameSize - 1);
        record->mediumId = entry->mediumId;
        record->fileId = entry->fileId;
        record->origWidth = entry->fullWidth;
        record->origHeight = entry->fullHeight;
    }
    if (g_controler)
        g_controler->Send(bus::kViewMode, 0, 1, 0);
    bus::Send<bus::kCurrentImage>(0, 0, std::unique_ptr<CImageRecord>(record));   // freed when nobody took it
    return true;
}

bool SwitchableVisualSortErgebnisView::OnMouseWheel(WPARAM wParam, LPARAM)
{
    {
        std::lock_guard<std::mutex> lock(handOver);
        if (!run && !announcedRun)
            return true;
    }
    if (!verticalBar)
        return true;
    // The upper half of wParam is a signed distance: 0xFF88 must become -120, one notch back, and
    // not 65416.
    const int32_t delta = int32_t(int16_t(HIWORD(DWORD_PTR(wParam))));
    zoom->SetValue(CVisualSortZoom::WheelStep(Zoom(), delta));
    if (LockList(kInputListWait)) {
        CHeldMutex held(listMutex);
        SyncVisible();
        layout.LimitOffsets();
    }
    UpdateScrollBars();
    if (g_controler)
        g_controler->Send(bus::kZoomChanged, 0, 0, 0);
    SendPosition();
    RequestRefresh();
    return true;
}

// Both picture caches use the item's address as their key, so they have to go together with the
// entries; a later item at the same address would otherwise show an old picture. The items
// themselves are not deleted, as they belong to the run. Except in the destructor, the caller
// holds listMutex.
void SwitchableVisualSortErgebnisView::FreeEntries()
{
    hovered = nullptr;
    thumbnails.clear();
    scaled.clear();
    for (VisualSortItem* entry : entries)
        entry->pixels.reset();
    entries.clear();
    grid.Clear();
}

// Returns -1 when the lock was not had, which keeps that case apart from an empty map with 0.
int32_t SwitchableVisualSortErgebnisView::PlacedCount()
{
    if (!LockList(kInputListWait))
        return -1;
    CHeldMutex held(listMutex);
    return grid.GetCount();
}

int32_t SwitchableVisualSortErgebnisView::EntryCount()
{
    if (!LockList(kInputListWait))
        return -1;
    CHeldMutex held(listMutex);
    return static_cast<int32_t>(entries.size());
}

int32_t SwitchableVisualSortErgebnisView::ColumnOffset()
{
    if (!LockList(kInputListWait))
        return 1;
    CHeldMutex held(listMutex);
    return layout.ColumnOffset();
}

int32_t SwitchableVisualSortErgebnisView::RowOffset()
{
    if (!LockList(kInputListWait))
        return 1;
    CHeldMutex held(listMutex);
    return layout.RowOffset();
}

COLORREF SwitchableVisualSortErgebnisView::DisplayPixel(int32_t x, int32_t y)
{
    return picture.Pixel(x, y);
}

void SwitchableVisualSortErgebnisView::TakeStep(Step current)
{
    switch (current) {
    case Step::kRender:
        StepRefresh();
        break;
    case Step::kStart:
        StepAnnounced();
        break;
    // kFollow repeats until StepTakeEntries moves on to kFinish. The pause sets the pace at which
    // new entries are collected and drawn.
    case Step::kFollow:
        StepTakeEntries();
        worker.Pause(std::chrono::milliseconds(20));
        break;
    case Step::kFinish:
        StepFinish();
        break;
    default:
        worker.Finish(current);
        break;
    }
}

void SwitchableVisualSortErgebnisView::StepRefresh()
{
    bool madeNew = false;
    if (!LockList()) {
        Sleep(20);
        return;
    }
    {
        CHeldMutex held(listMutex);
        madeNew = Render();
    }
    const int32_t noted = verticalPosition.load();
    // The request is not finished after a render that changed the picture's size. The next pass
    // finds the size unchanged, gets false from Render and can finish.
    if (!madeNew && noted == verticalPosition.load()) {
        worker.Finish(Step::kRender);
    }
    Invalidate(false);
}

void SwitchableVisualSortErgebnisView::StepAnnounced()
{
    // Without the lock nothing is changed, so kStart stays asked for and is tried again after a
    // short sleep.
    if (!LockList()) {
        Sleep(20);
        return;
    }
    std::unique_ptr<CDeferredMessage> toSend;
    {
        CHeldMutex held(listMutex);
        FreeEntries();
        {
            // The previous run goes only now that nothing points into it any more.
            std::lock_guard<std::mutex> lock(handOver);
            // The run is replaced with both locks held, so holding either one is enough to read
            // it: StepTakeEntries relies on listMutex, OnMouseWheel on handOver.
            run = std::move(announcedRun);
            toSend = std::move(announcement);
        }
        verticalPosition = 0;   // the bar itself was reset on the user-interface thread (230)
        Render();
        // Following is asked for before the announcement goes back, so the worker is already due
        // to collect when the first items arrive.
        worker.Request(Step::kFollow);
        SetTitle(ui::LanguageText(kTitleText), true);
        if (toSend)
            toSend->Send();   // the visual sort view starts collecting
    }
    Invalidate(false);
}

void SwitchableVisualSortErgebnisView::StepTakeEntries()
{
    if (!LockList())
        return;
    // Read before the entries are taken. If the run ends during this pass, the flag is seen by the
    // next one, which takes the rest; read afterwards, it could end the collecting with the last
    // entries still waiting.
    const bool complete = finished.load();
    int32_t placed = 0;
    {
        CHeldMutex held(listMutex);
        if (run)
            run->Take(complete, entries);
        Render();
        placed = grid.GetCount();
    }
    if (complete) {
        std::string title = std::string(ui::LanguageText(kPlacedText)) + " " + std::to_string(placed);
        SetTitle(title, true);
        // Moves on only from kFollow, so that a kStart asked for by a new announcement meanwhile
        // is not overwritten.
        worker.RequestFrom(Step::kFollow, Step::kFinish);
    }
    Invalidate(false);
}

void SwitchableVisualSortErgebnisView::StepFinish()
{
    if (!LockList()) {
        Sleep(20);
        return;
    }
    {
        CHeldMutex held(listMutex);
        Render();
    }
    Invalidate(false);
    worker.Finish(Step::kFinish);
    busy = false;
    if (g_controler)
        g_controler->Post(bus::kSendMap, 0, 0, 0);
}

// The caller holds listMutex. The grid is built anew from the entries each time, so placing
// follows their order and needs no record of what was placed before. Returns true only when a
// picture of a new size was completed.
bool SwitchableVisualSortErgebnisView::Render()
{
    int32_t w = 0, h = 0;
    ClientSize(&w, &h);
    w = std::max(w, 1);
    h = std::max(h, 1);
    renderWidth = w;
    renderHeight = h;
    const bool resized = picture.Width() != w || picture.Height() != h;
    SyncVisible();
    grid.Clear();
    // Entries beyond the limit are never placed.
    const size_t count = std::min(entries.size(), size_t(kMaxPlaced));
    for (size_t i = 0; i < count; ++i)
        grid.Place(entries[i]);

    HDC dc = picture.Begin(w, h);
    if (!dc)
        return false;
    FillRect(dc, kBackground, CRectangle(0, 0, w, h));
    // The map starts below the title bar.
    const int32_t top = GetTitleBarHeight() + 1;
    const int32_t pitch = CVisualSortZoom::Pitch(Zoom());
    for (int32_t k = 0; k < CVisualSortGrid::kSide; ++k)
        for (int32_t j = 0; j < CVisualSortGrid::kSide; ++j) {
            // k and j count cells on the screen, and the offset shifts them to grid cells: with a
            // column offset of -3, screen column 0 shows grid column 3.
            VisualSortItem* entry = grid.GetAt(k - layout.ColumnOffset(), j - layout.RowOffset());
            if (entry != nullptr)
                DrawEntry(dc, entry, k * pitch, top + j * pitch, pitch);
        }
    // End stands first so that it is called even when the size is unchanged; the other way round
    // the short circuit would skip it.
    return picture.End() && resized;
}

void SwitchableVisualSortErgebnisView::DrawEntry(HDC dc, VisualSortItem* entry, int32_t x, int32_t y,
                                                 int32_t pitch)
{
    Picture& thumbnail = thumbnails[entry];
    // The conversion happens once per entry and before the test for being off screen, so the raw
    // bytes are released for entries outside the window too. The bytes 0x10, 0x20, 0x30 become
    // 0x00102030, the layout a 32-bit bitmap expects.
    if (thumbnail.pixels.empty() && entry->pixels && entry->width > 0 && entry->height > 0) {
        thumbnail.width = entry->width;
        thumbnail.height = entry->height;
        thumbnail.pixels.resize(size_t(entry->width) * entry->height);
        const uint8_t* rgb = entry->pixels.get();
        for (uint32_t& p : thumbnail.pixels) {
            p = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
            rgb += 3;
        }
        entry->pixels.reset();
    }
    if (x >= renderWidth || y >= renderHeight)
        return;
    const float z = Zoom();
    if (entry->hover)
        FillRect(dc, kHoverFill, CRectangle(x + 1, y + 1, x + pitch + 1, y + pitch + 1));
    // The fraction is cut off: 100 x 75 at a zoom of 0.5 gives 50 x 37. A size that comes to 0
    // draws only the cell's border.
    const int32_t tw = static_cast<int32_t>(float(entry->width) * z);
    const int32_t th = static_cast<int32_t>(z * float(entry->height));
    if (!thumbnail.pixels.empty() && tw > 0 && th > 0) {
        // The reduced pictures fit one zoom only, so a change drops them all, and each is made
        // again when its cell is next drawn.
        if (z != scaledZoom) {
            scaled.clear();
            scaledZoom = z;
        }
        Picture& small = scaled[entry];
        if (small.pixels.empty())
            small = Shrink(thumbnail, tw, th);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = small.width;
        info.bmiHeader.biHeight = -small.height;   // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        const int32_t half = pitch / 2;
        // Centres the picture in its cell: with a pitch of 60, a 50 x 37 picture starts 30 - 25 =
        // 5 pixels from the left and 30 - 18 = 12 from the top.
        SetDIBitsToDevice(dc, x + half - tw / 2, y + half - th / 2, DWORD(small.width), DWORD(small.height), 0, 0,
                          0, UINT(small.height), small.pixels.data(), &info, DIB_RGB_COLORS);
    }
    if (entry->hover)
        FrameRect(dc, kHoverFrame, CRectangle(x + 1, y + 1, x + pitch + 1, y + pitch + 1));
    else
        Bevel(dc, kCellLight, kCellDark, CRectangle(x + 1, y + 1, x + pitch + 1, y + pitch + 1));
}

SwitchableVisualSortErgebnisView::Picture SwitchableVisualSortErgebnisView::Shrink(const Picture& source,
                                                                                   int32_t width, int32_t height)
{
    // Each target pixel is the mean of the source pixels its area covers (a smooth
    // reduction); an enlargement repeats the nearest pixel. Blue and red are summed together
    // in the two 16-bit halves of one word, green in another: a box holds at most a few
    // hundred pixels, far below the 257 x 255 that would overflow a half.
    Picture out;
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * height);
    // One more entry than there are columns, so that the last column also finds its end. Reducing
    // 10 pixels to 4 gives the starts 0, 2, 5, 7, 10, which cover every source pixel once.
    std::vector<int32_t> columnStart(size_t(width) + 1);
    for (int32_t tx = 0; tx <= width; ++tx)
        columnStart[size_t(tx)] = tx * source.width / width;
    for (int32_t ty = 0; ty < height; ++ty) {
        const int32_t y0 = ty * source.height / height;
        // At least one row is taken even when enlarging, where start and end can coincide.
        // Together with the same rule for columns this keeps n at 1 or more for the divisions
        // below.
        const int32_t y1 = std::max(y0 + 1, (ty + 1) * source.height / height);
        uint32_t* target = &out.pixels[size_t(ty) * width];
        for (int32_t tx = 0; tx < width; ++tx) {
            const int32_t x0 = columnStart[size_t(tx)];
            const int32_t x1 = std::max(x0 + 1, columnStart[size_t(tx) + 1]);
            uint32_t blueRed = 0, green = 0;
            for (int32_t sy = y0; sy < y1; ++sy) {
                const uint32_t* row = &source.pixels[size_t(sy) * source.width];
                for (int32_t sx = x0; sx < x1; ++sx) {
                    blueRed += row[sx] & 0x00FF00FFu;
                    green += row[sx] & 0x0000FF00u;
                }
            }
            const uint32_t n = uint32_t((y1 - y0) * (x1 - x0));
            // For the two pixels 0x00102030 and 0x00304050 the sums are 0x00400080 and 0x6000;
            // divided by 2 they give red 0x20, green 0x30 and blue 0x40, so 0x00203040.
            target[tx] = ((blueRed >> 16) / n) << 16 | ((green >> 8) / n) << 8 | ((blueRed & 0xFFFF) / n);
        }
    }
    return out;
}
