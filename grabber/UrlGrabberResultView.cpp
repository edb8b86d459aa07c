/*
 * Shows a grab's pictures as a grid of thumbnails, dividing the work between the interface thread
 * and a worker. Messages, scrolls and clicks store state and ask the worker for a step or set
 * redrawPending; TakeStep then moves new list entries into records, loads thumbnails for the
 * visible cells and renders them into `picture`, which OnPaint copies. A grab runs through kStart,
 * kFollow and kFinish in that order, and kLayout serves the quiet time after it. `entries` and the
 * records in it belong to listLock, while recordCount repeats their number for readers that do not
 * take the lock. Menu commands work on separate file records that point back to the grid's
 * records, so a deleted file can be matched to its cell.
 */
#include "grabber/UrlGrabberResultView.h"

#include "core/BusCodes.h"
#include "core/CFileOps.h"
#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CRectangle.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "export/dialogs/UDialogDeleteFiles.h"
#include "grabber/CGrabJob.h"
#include "grabber/GrabResultList.h"
#include "imaging/CImageLoadJob.h"
#include "imaging/CImageRecord.h"
#include "platform/KernelSync.h"
#include "ui/CDeferredMessage.h"
#include "ui/CDibBitmap.h"
#include "ui/CGdiFont.h"
#include "ui/CPopupMenu.h"
#include "ui/UControlHelpers.h"
#include "ui/UScrollBar.h"
#include "ui_catalogue/CThumbnailCellPainter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr int32_t kFirstBarSkin = 9040;
constexpr COLORREF kBackground = 0x303030;
// The limit for the steps that may be skipped or repeated, such as drawing and marking. Work that
// must not be lost, such as RemoveRecord, uses a plain lock_guard on the same mutex instead.
constexpr std::chrono::milliseconds kListWait{100};
constexpr std::chrono::milliseconds kTitleWait{1000};

// A scoped lock that may fail: test `held` before touching the guarded data. The destructor
// unlocks only what was gained, so an early return is fine in both cases.
struct TryLock
{
    TryLock(CTimedMutex& mutex, std::chrono::milliseconds wait) : mutex(mutex), held(mutex.try_lock_for(wait)) {}
    ~TryLock()
    {
        if (held)
            mutex.unlock();
    }
    CTimedMutex& mutex;
    bool held;
};

// The grid owns the thumbnail and the pixel buffer of its records, so both go with the record.
// Null is accepted.
void FreeRecord(CImageRecord* record)
{
    if (!record)
        return;
    delete record->bitmap;
    delete[] record->pixels;
    delete record;
}

}  // namespace

UrlGrabberResultView::UrlGrabberResultView(CApplicationBase* application, int32_t id, int32_t x, int32_t y,
                                           int32_t width, int32_t height, DWORD exStyle, bool createNow)
    : USwitchableView(application, id, x, y, width, height, exStyle, createNow)
{
    // The window must exist before the scroll bar is made for it, so it is created here if the
    // base constructor has not done so.
    if (!hwnd)
        Create();
    CAppHost* host = CAppHost::From(application);
    // Without a host there is no registry, and LoadThumbnail then fails for every entry until
    // SetFileTypeRegistry supplies one.
    registry = host ? host->GetFileTypeRegistry() : nullptr;
    SetTitle(ui::LanguageText(kTitleText), false);
    cellText = std::make_unique<CThumbnailCellPainter>();
    messageFont = new CGdiFont(CThumbnailCellPainter::kMessageFontSize, CThumbnailCellPainter::kMessageFace, false);
    // Six pixels wide at the right edge over the full height; SetSize repeats this geometry and
    // must stay in step with it.
    scrollBar = UScrollBar::CreateForOwner(this, id + 2, width - 6, 0, 6, height, UScrollBar::kVertical, kFirstBarSkin);
    AdoptChild(scrollBar);
    scrollBar->SetPage(100);
    scrollBar->SetCtrlDragMode(true);
    scrollBar->Show();
    // DeleteFiles gives this notifier to its dialog; what the dialog reports arrives in
    // OnForwardedValue.
    notifier.SetTarget(this);
    if (g_controler)
        g_controler->AddListener(this);
    // Hidden at start: nothing is drawn before the first show or the first grab.
    worker.StartWhenNeeded(true);
}

UrlGrabberResultView::~UrlGrabberResultView()
{
    // While this thread waits it still runs messages sent to it; the stopped worker takes no
    // step they ask for.
    worker.Stop();
    if (g_controler) {
        g_controler->RemoveTimerClient(this);
        g_controler->RemoveListener(this);
    }
    DeleteChild(scrollBar);
    // Cleared without the list lock, unlike in kStart: the worker has been stopped and the
    // listener removed by now.
    ClearEntries();
    // A start message that the worker has not taken yet is still owned here.
    delete startMessage;
    delete messageFont;
}

// The mark lives in the record, not in the vector, so it stays with its picture when entries are
// removed or the vector grows. The index is not checked: it must be below entries.size(), with the
// list lock held.
int32_t* UrlGrabberResultView::MarkOf(int32_t index) { return &entries[size_t(index)].record->marked; }

// The caller holds the list lock, or is the destructor. Pointers to the records are dead
// afterwards; BuildFileRecordList therefore looks its picks up again.
void UrlGrabberResultView::ClearEntries()
{
    for (Entry& entry : entries)
        FreeRecord(entry.record);
    entries.clear();
    recordCount = 0;
}

bool UrlGrabberResultView::HandleMessage(int32_t code, BusWord /*value*/, BusWord second, BusWord object)
{
    switch (code) {
    case UScrollBar::kPositionChanged:
        if (reinterpret_cast<UScrollBar*>(object) != scrollBar)
            return false;
        firstRow = int32_t(second);   // the bar sends its orientation first, then the position
        // During a grab the worker must stay in kFollow, which a kLayout request would displace.
        // The flag makes the next kFollow pass draw the new position.
        if (live.load())
            redrawPending = true;
        else
            worker.Request(Step::kLayout);
        return true;
    case UScrollBar::kCtrlDragMoved: {
        if (reinterpret_cast<UScrollBar*>(object) != scrollBar)
            return false;
        CAppHost* host = CAppHost::From(application);
        CAppHost::DragColumnWidth(host ? host->GetContentColumnWidth() : nullptr, GetHwnd(), int32_t(second));
        return true;
    }
    case bus::kGrabRequest: {
        auto* message = bus::Take<bus::kGrabRequest>(object).release();   // kept until the next request
        {
            // The worker swaps the message out under the same lock. A request that comes before
            // that replaces the waiting message, so only the newest one is sent back.
            std::lock_guard lock(listLock);
            delete startMessage;
            startMessage = message;
            grabList = message ? static_cast<GrabResultList*>(message->GetObject()) : nullptr;
        }
        // The ticks keep the title's count current while the pictures come in.
        if (g_controler)
            g_controler->AddTimerClient(this);
        // Set before the step is requested, so that scrolls and marks from here on go through
        // redrawPending.
        live = true;
        worker.Request(Step::kStart);
        return true;
    }
    case bus::kGrabStopped: {
        // The end of the grab this view follows. A late end of the previous grab (posted, so it
        // may arrive after the next start) must not cancel a start that waits for the worker.
        if (worker.RequestUnless({Step::kStart}, Step::kFinish) && g_controler)
            g_controler->RemoveTimerClient(this);
        return true;
    }
    default:
        return false;
    }
}

void UrlGrabberResultView::OnTick() { UpdateTitle(); }

// With 12 pictures, 3 of them marked, the title is the language text followed by "(12)" and "(3
// ...)". GetMarks takes the list lock itself, so callers let go of it first. If it cannot get the
// lock it returns no marks, and the title shows the count alone until the next update.
void UrlGrabberResultView::UpdateTitle()
{
    TryLock lock(titleLock, kTitleWait);
    if (!lock.held)
        return;
    char text[512];
    std::snprintf(text, sizeof text, "%s (%d)", ui::LanguageText(kTitleText), recordCount.load());
    int32_t marked = 0;
    for (bool mark : GetMarks())
        marked += mark ? 1 : 0;
    if (marked > 0) {
        const size_t used = std::strlen(text);
        std::snprintf(text + used, sizeof text - used, " (%d %s)", marked, ui::LanguageText(kMarkedText));
    }
    SetTitle(text, true);
}

// Runs on the worker. A step that is not finished or replaced is taken again, which kLayout and
// kFollow rely on.
void UrlGrabberResultView::TakeStep(Step current)
{
    switch (current) {
    case Step::kLayout: {
        // Read before the drawing and compared after it: if the user scrolled meanwhile, the step
        // stays and draws again for the new row.
        const int32_t row = firstRow.load();
        const bool loaded = LoadVisibleThumbnails();
        RenderCells();
        Redraw();
        // A pass that loaded thumbnails is followed by another. If the first loads six and the
        // second none, the second ends the step.
        if (!loaded && row == firstRow.load())
            worker.Finish(Step::kLayout);
        break;
    }
    case Step::kFollow:
        TakeNewEntries();
        // When thumbnails were loaded the flag is not read, so a pending redraw stays set and is
        // served by the next pass.
        if (LoadVisibleThumbnails() || redrawPending.exchange(false)) {
            RenderCells();
            Redraw();
        }
        // kFollow does not end by itself; the pause keeps it from polling the grab's list without
        // a break.
        worker.Pause(std::chrono::milliseconds(20));
        break;
    case Step::kStart: {
        {
            // The lock covers just the clearing, because RenderCells below takes it again.
            std::lock_guard lock(listLock);
            ClearEntries();
        }
        firstRow = 0;
        scrollBar->SetPosition(0);
        scrollBar->SetPage(100);
        scrollBar->Invalidate(false);
        RenderCells();
        Redraw();
        CDeferredMessage* message = nullptr;
        {
            // Taking the message out under the lock makes this thread its owner, so a new
            // kGrabRequest cannot delete it during the send.
            std::lock_guard lock(listLock);
            std::swap(message, startMessage);
        }
        // This must come before the send. If the grab ended at once while the step was still
        // kStart, HandleMessage would refuse kFinish and the view would stay live. Moving on from
        // kStart alone also leaves a newer request in place.
        worker.RequestFrom(Step::kStart, Step::kFollow);
        if (message) {
            message->Send();   // the grabber view starts the grab on this thread
            delete message;
        }
        break;
    }
    case Step::kFinish:
        TakeNewEntries();   // the last pictures of the grab
        LoadVisibleThumbnails();
        RenderCells();
        Redraw();
        // Cleared after the last drawing; from here on scrolls ask for kLayout and ShowMarks draws
        // by itself.
        live = false;
        worker.Finish(Step::kFinish);
        break;
    default:
        worker.Finish(current);
        break;
    }
}

bool UrlGrabberResultView::WhileIdle()
{
    // Also after the grab: a thumbnail that missed its turn (the list was busy) still comes.
    if (LoadVisibleThumbnails()) {
        RenderCells();
        Redraw();
    }
    return false;
}

bool UrlGrabberResultView::LooksAgainWhileIdle()
{
    // Without pictures there is no thumbnail to miss; the first ones come with a step.
    return recordCount.load() > 0;
}

// Turns the list's untaken entries into records. If the lock is not gained, nothing is taken from
// the list, and the entries wait for the next call.
void UrlGrabberResultView::TakeNewEntries()
{
    GrabResultList* list = grabList;
    // The comparison spares the lock on the many passes without news.
    if (!list || list->Taken() >= list->Count())
        return;
    TryLock lock(listLock, kListWait);
    if (!lock.held)
        return;
    while (const GrabResultEntry* entry = list->Take()) {
        auto* record = new CImageRecord();
        // A longer path is cut in the record, which only shows it; the entry keeps it whole.
        const size_t length = std::min(std::strlen(entry->path), sizeof record->filename - 1);
        std::memcpy(record->filename, entry->path, length);
        record->sourceKind = 2;
        // The record is owned by `entries` from here and freed by ClearEntries or RemoveRecord.
        entries.push_back(Entry{record, entry->path});
        recordCount = int32_t(entries.size());
    }
}

void UrlGrabberResultView::Redraw()
{
    Invalidate(false);
    Update();
}

// A client rectangle starts at 0, 0, so right and bottom are its size. Without a window both are
// 0, and RenderCells then draws nothing.
void UrlGrabberResultView::ClientSize(int32_t* width, int32_t* height)
{
    RECT client{};
    if (hwnd)
        GetClientRect(hwnd, &client);
    *width = client.right;
    *height = client.bottom;
}

// Drawing, loading, hit testing and the scroll bar all use this area, so that a click finds the
// cell drawn at that point. The title bar's height is the top of the first visible row.
CCellGridLayout::Viewport UrlGrabberResultView::ShownArea()
{
    int32_t w = 0, h = 0;
    ClientSize(&w, &h);
    return {w, h, GetTitleBarHeight(), firstRow.load()};
}

void UrlGrabberResultView::UpdateScrollBar()
{
    const CCellGridLayout::Viewport shown = ShownArea();
    const int32_t visibleRows = kLayout.VisibleRows(shown.height, shown.top);
    const int32_t columns = kLayout.Columns(shown.width);
    const int32_t count = recordCount.load();
    // Rounded up, so a partly filled row counts: 10 pictures in 4 columns give (10 + 3) / 4 = 3
    // rows. The layout must report at least one column and one visible row, as both are divisors
    // here.
    const int32_t rows = (count + columns - 1) / columns;
    // Every row can be scrolled into view, the last one included.
    scrollBar->GetPosition()->SetUpper(std::max(1, rows - visibleRows));
    // The page shrinks as the grid grows: 12 rows with 3 visible give the ratio 4 and a page of
    // 300 / 4 = 75. With 20 rows and 2 visible it is 200 / 10 = 20, the lower limit.
    const int32_t ratio = std::max(1, rows / visibleRows);
    scrollBar->SetPage(std::clamp(visibleRows * 100 / ratio, 20, 100));
    scrollBar->Invalidate(false);
}

// Makes the thumbnail of one entry from its downloaded file; the caller holds the list lock. On
// failure the bitmap stays null, so a later pass over the visible cells tries the file again.
bool UrlGrabberResultView::LoadThumbnail(Entry& entry)
{
    if (!registry)
        return false;
    CImageLoadJob job(registry, kThumbnailBox, kThumbnailBox, new CStringObject(entry.path.c_str()), 70);
    job.SetDecodePixelLimit(CGrabJob::kMaxDecodePixels);
    int32_t mode = 0, width = 0, height = 0, size = 0;
    std::unique_ptr<uint8_t[]> data(job.Run(&mode, &width, &height, &size, nullptr, true, nullptr, 0, nullptr));
    // The sizes come from the decoded file, so they are checked before the buffer is sized from
    // them; past this test it takes at most 128 * 128 * 4 = 65536 bytes.
    if (!data || size <= 0 || width <= 0 || height <= 0 || width > kThumbnailBox || height > kThumbnailBox)
        return false;
    CImageRecord* record = entry.record;
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t(width) * size_t(height) * 4]());
    // DecodeBlob writes through the record, which borrows the buffer for this one call. The
    // pointer must be null again before `pixels` frees the buffer, or FreeRecord would delete it a
    // second time.
    record->pixels = pixels.get();
    DecodeBlob(record, data.get(), size, width, height, mode);
    record->pixels = nullptr;
    auto thumbnail = std::make_unique<CDibBitmap>(width, height, true);
    if (!thumbnail->Create() || !thumbnail->SetPixelsRGB(pixels.get(), 3))
        return false;
    thumbnail->UpdateHandle();
    thumbnail->SetDisplaySize(width, height);
    int32_t fullWidth = 0, fullHeight = 0;
    // The size of the picture itself, not of the thumbnail. If it is unknown the fields stay as
    // they were, and DrawCell prints a size only when both are above 0.
    if (job.GetSourceSize(&fullWidth, &fullHeight)) {
        record->origWidth = fullWidth;
        record->origHeight = fullHeight;
    }
    // Set last, so a record with a bitmap has a complete thumbnail and is not loaded again.
    record->bitmap = thumbnail.release();
    return true;
}

// Returns true when at least one thumbnail was added, which tells the callers to draw again. False
// also covers an empty grid and a lock that was not gained.
bool UrlGrabberResultView::LoadVisibleThumbnails()
{
    if (recordCount.load() == 0)
        return false;
    UpdateScrollBar();
    const CCellGridLayout::Viewport shown = ShownArea();
    // Held through the decoding, because LoadThumbnail works on a reference into `entries` that a
    // removal would break.
    TryLock lock(listLock, kListWait);
    if (!lock.held)
        return false;
    bool any = false;
    kLayout.ForEachShown(shown, int32_t(entries.size()), [&](int32_t index, int32_t, int32_t) {
        if (!entries[size_t(index)].record->bitmap && LoadThumbnail(entries[size_t(index)]))
            any = true;
        return true;
    });
    return any;
}

// Draws one cell with its corner at x, y; the caller holds the list lock, since the record and its
// bitmap are read throughout.
void UrlGrabberResultView::DrawCell(HDC dc, Entry& entry, int32_t x, int32_t y, int32_t index)
{
    CImageRecord* record = entry.record;
    FillRect(dc, record->marked ? 0x585858 : 0x444444, CRectangle(x, y, x + kCellWidth - 1, y + kCellHeight - 1));
    FillRect(dc, 0x505050, CRectangle(x, y, x + kCellWidth - 1, y + 31));
    FillRect(dc, 0x5A5A5A, CRectangle(x, y + kCellHeight - 26, x + kCellWidth - 1, y + kCellHeight - 1));
    if (record->marked)
        FrameRect(dc, 0xFFBB77, CRectangle(x, y, x + kCellWidth - 1, y + kCellHeight - 1));
    if (record->bitmap) {
        int32_t tw = 0, th = 0;
        record->bitmap->GetDisplaySize(&tw, &th);
        // Centres the thumbnail in the cell: one of 100 x 80 starts at x + 82 - 50 = x + 32 and y
        // + 111 - 40 = y + 71.
        const int32_t left = x + kCellWidth / 2 - tw / 2, top = y + kCellHeight / 2 - th / 2;
        record->bitmap->Draw(dc, left, top);
        Bevel(dc, 0x5E5E5E, 0x282828, CRectangle(left, top, left + tw, top + th));
    }
    // The index counts from 0, the number shown from 1.
    cellText->DrawNumber(dc, x, y, kCellWidth - 1, kCellHeight - 1, index + 1);
    // The name without folder and extension at the top right, the type below it.
    const std::string& path = entry.path;
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    std::string type;
    // Split at the last dot: "C:/pics/cat.one.jpg" gives the name "cat.one" and the type "JPG". A
    // name without a dot is shown whole and has no type.
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos) {
        type = name.substr(dot + 1);
        // Taking the character as unsigned matters for letters outside ASCII: std::toupper is
        // undefined for negative values.
        std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        name.erase(dot);
    }
    // This caption and the type below it both end at x + 159: 45 + 114 here, 95 + 64 there.
    cellText->DrawCaption(dc, x + kCellWidth - 120, y + 2, 114, 16, name.data(), DT_RIGHT);
    if (!type.empty())
        cellText->DrawCaption(dc, x + kCellWidth - 70, y + 16, 64, 18, type.data(), DT_RIGHT);
    if (record->origWidth > 0 && record->origHeight > 0) {
        // Both numbers are positive here, so 10 digits each, the separator and the terminator need
        // at most 24 bytes.
        char size[32];
        std::snprintf(size, sizeof size, "%d x %d", record->origWidth, record->origHeight);
        cellText->DrawCaption(dc, x, y + 16, 70, 18, size, 0);
    }
}

// Draws the whole visible grid off screen; false when there is no area or no device context. The
// caller must not hold the list lock and calls Redraw afterwards to bring the result to the
// window.
bool UrlGrabberResultView::RenderCells()
{
    const CCellGridLayout::Viewport shown = ShownArea();
    if (shown.width <= 0 || shown.height <= 0)
        return false;
    HDC dc = picture.Begin(shown.width, shown.height);
    if (!dc)
        return false;
    FillRect(dc, kBackground, CRectangle(0, 0, shown.width, shown.height));
    {
        TryLock lock(listLock, kListWait);
        const int32_t count = lock.held ? int32_t(entries.size()) : 0;
        kLayout.ForEachShown(shown, count, [&](int32_t index, int32_t x, int32_t y) {
            DrawCell(dc, entries[size_t(index)], x, y, index);
            return true;
        });
        // The lock is part of the condition because the count is also 0 when it was not gained,
        // and that says nothing about the grid being empty.
        if (lock.held && count == 0)
            CThumbnailCellPainter::DrawGridMessage(dc, messageFont->GetHandle(), shown.width, shown.height,
                                                   ui::LanguageText(kEmptyText));
    }
    return picture.End();
}

bool UrlGrabberResultView::OnPaint(HWND window, PAINTSTRUCT* paint)
{
    picture.PaintFramed(window, paint, kBackground);
    return true;
}

// Nothing is erased, since OnPaint covers the window itself; erasing first would make it flicker.
bool UrlGrabberResultView::OnEraseBackground(WPARAM, LPARAM) { return true; }

void UrlGrabberResultView::Show()
{
    // The view is shown before the worker is told, as the worker may be waiting for that to draw.
    USwitchableView::Show();
    worker.Shown();
}

void UrlGrabberResultView::SetSize(int32_t width, int32_t height)
{
    USwitchableView::SetSize(width, height);
    // The window is created before the scroll bar, so a size may arrive while there is no bar yet.
    if (!scrollBar)
        return;
    scrollBar->SetSize(6, height);
    scrollBar->MoveTo(width - 6, 0);
    scrollBar->Invalidate(false);
    if (!live.load())
        worker.Request(Step::kLayout);   // the grid is drawn again for the new size
}

// Called after the list lock is released, because both the title and the drawing take it again.
void UrlGrabberResultView::ShowMarks()
{
    UpdateTitle();
    if (live.load())
        redrawPending = true;   // the worker draws while a grab runs
    else {
        RenderCells();
        Redraw();
    }
}

void UrlGrabberResultView::HitTestAndMark(int32_t x, int32_t y, bool shift, bool control)
{
    bool changed = false;
    {
        // The lock ends with this block, before ShowMarks. A click that cannot get it changes
        // nothing.
        TryLock lock(listLock, kListWait);
        if (!lock.held || entries.empty())
            return;
        const int32_t hit = kLayout.IndexAt(ShownArea(), int32_t(entries.size()), x, y);
        if (hit < 0)
            return;
        if (!shift)
            selection.Click(hit, control);
        else   // the range from the clicked picture to the nearest other marked one
            selection.ExtendTo(hit, CGridSelection::Anchor::kNearest, true);
        changed = true;
    }
    if (changed)
        ShowMarks();
}

bool UrlGrabberResultView::OnLButtonDown(WPARAM wParam, LPARAM lParam)
{
    // The view needs the focus for the "a" and "d" keys to reach OnChar.
    Focus();
    HitTestAndMark(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), (wParam & MK_SHIFT) != 0, (wParam & MK_CONTROL) != 0);
    return true;
}

bool UrlGrabberResultView::OnLButtonUp() { return true; }

// The menu is for the marked pictures, not the one under the pointer, so a right click leaves the
// marks alone.
bool UrlGrabberResultView::OnRButtonDown(WPARAM, LPARAM)
{
    ShowContextMenu();
    return true;
}

void UrlGrabberResultView::ShowContextMenu()
{
    if (live.load() || recordCount.load() == 0)
        return;
    std::string name;
    {
        TryLock lock(listLock, kListWait);
        if (!lock.held || entries.empty())
            return;
        // The picks are kept as bare pointers, which BuildFileRecordList checks against the grid
        // again after the menu has closed.
        menuSelection.clear();
        for (const Entry& entry : entries)
            if (entry.record->marked) {
                menuSelection.push_back(entry.record);
                // The first marked picture's file name, used in the delete entry when it is the
                // only one.
                if (name.empty()) {
                    const size_t slash = entry.path.find_last_of("/\\");
                    name = slash == std::string::npos ? entry.path : entry.path.substr(slash + 1);
                }
            }
    }
    const int32_t marked = int32_t(menuSelection.size());
    CPopupMenu menu(hwnd, false);
    // Stays 0 if the menu cannot be created; RunMenuCommand ignores any value that is not one of
    // its three commands.
    int32_t choice = 0;
    if (menu.Create()) {
        auto add = [&menu](int32_t id, const std::string& text) {
            CStringObject caption(text.substr(0, 120).c_str());
            menu.AddItem(id, &caption, false, false, false);
        };
        char text[1024];
        if (marked == 1) {
            add(kMenuCopyToFolder, ui::LanguageText(kCopyText));
            add(kMenuAssignPattern, ui::LanguageText(kAssignOneText));
            add(1416, "-");
            // The language text is itself the format: this one must contain a single %s, and
            // kDeleteSomeText a single %d.
            std::snprintf(text, sizeof text, ui::LanguageText(kDeleteOneText), name.c_str());
            add(kMenuDeleteFiles, text);
        } else if (marked > 1) {
            add(kMenuCopyToFolder, ui::LanguageText(kCopyText));
            add(kMenuAssignPattern, ui::LanguageText(kAssignSomeText));
            add(1416, "-");
            std::snprintf(text, sizeof text, ui::LanguageText(kDeleteSomeText), marked);
            add(kMenuDeleteFiles, text);
        }
        add(1417, "-");
        add(kMenuCancel, ui::LanguageText(kCancelText));
        POINT at{};
        GetCursorPos(&at);
        choice = menu.Track(at.x, at.y);
    }
    // The selection must last until the command has built its list, so it is cleared afterwards.
    RunMenuCommand(choice);
    menuSelection.clear();
    Invalidate(false);
    Update();
}

CPtrList* UrlGrabberResultView::BuildFileRecordList()
{
    // RemoveRecord changes both menuSelection and `entries` under this lock.
    std::lock_guard lock(listLock);
    if (menuSelection.empty())
        return nullptr;
    auto* files = new CPtrList(true, new CImageRecordDeleter());
    for (CImageRecord* picked : menuSelection) {
        // Only a record still in the grid (the selection may be older than a removal).
        const auto at = std::find_if(entries.begin(), entries.end(),
                                     [picked](const Entry& entry) { return entry.record == picked; });
        // The name needs room for its terminator: with the 279 characters a record can hold, a
        // path of 280 is left out.
        if (at == entries.end() || at->path.size() >= sizeof picked->filename)
            continue;
        auto* file = new CImageRecord();
        std::memcpy(file->filename, at->path.c_str(), at->path.size() + 1);
        file->sourceKind = 2;
        // The link back to the grid's record, by which RemoveRecord finds the cell once the file
        // is dealt with.
        file->sourceItem = picked;
        files->Add(file);
    }
    // No list at all instead of an empty one, so callers need a single null test.
    if (files->Count() == 0) {
        delete files;
        return nullptr;
    }
    return files;
}

void UrlGrabberResultView::RunMenuCommand(int32_t command)
{
    if (command != kMenuDeleteFiles && command != kMenuCopyToFolder && command != kMenuAssignPattern)
        return;
    CPtrList* files = BuildFileRecordList();
    if (!files)
        return;
    if (command == kMenuDeleteFiles) {
        DeleteFiles(files);
        return;
    }
    // The application opens the dialog with the list and owns it from then on.
    std::unique_ptr<CPtrList> owned(files);
    if (command == kMenuCopyToFolder)
        bus::Post<bus::kCopyToVirtualFolder>(0, 0, std::move(owned));
    else
        bus::Post<bus::kAssignToPattern>(0, 0, std::move(owned));
}

void UrlGrabberResultView::DeleteFiles(CPtrList* files)
{
    CAppHost* host = CAppHost::From(application);
    auto dialog = std::make_unique<UDialogDeleteFiles>(host, GetInstance(), hwnd);
    UDialog::SetCurrentDialog(dialog.get());
    if (g_controler)
        g_controler->AddListener(dialog.get());
    // During Run the dialog reports records through the notifier, and RemoveRecord takes their
    // cells out. The title and the grid are brought up to date once, after it has closed.
    dialog->SetImageList(files, 0, 0);
    dialog->SetNotifyTarget(&notifier);
    dialog->SetPrefs(host ? host->GetPrefsStore() : nullptr);
    dialog->Run(2000, true);
    // Before the dialog is destroyed, so the controller keeps no pointer to it.
    if (g_controler)
        g_controler->RemoveListener(dialog.get());
    dialog.reset();
    UpdateTitle();
    RenderCells();
    Redraw();
}

CRootObject* UrlGrabberResultView::OnForwardedValue(intptr_t value)
{
    // The value is a file record from BuildFileRecordList, not one of the grid's own records.
    RemoveRecord(reinterpret_cast<CImageRecord*>(value));
    return nullptr;
}

void UrlGrabberResultView::RemoveRecord(CImageRecord* fileRecord)
{
    if (!fileRecord || !fileRecord->sourceItem)
        return;
    // Used just for comparison until it is found in `entries`: a new grab may have freed this
    // record in the meantime.
    auto* picked = static_cast<CImageRecord*>(fileRecord->sourceItem);
    // Called on the dialog's worker: the list lock is waited for, so no removal is lost.
    std::lock_guard lock(listLock);
    const auto at = std::find_if(entries.begin(), entries.end(),
                                 [picked](const Entry& entry) { return entry.record == picked; });
    if (at == entries.end())
        return;
    FreeRecord(at->record);
    entries.erase(at);
    recordCount = int32_t(entries.size());
    // A second report of the same file record then ends at the first test.
    fileRecord->sourceItem = nullptr;
    std::erase(menuSelection, picked);
}

void UrlGrabberResultView::DeleteFilesOfList(CPtrList* files)
{
    if (!files)
        return;
    for (int32_t i = 0; i < files->Count(); ++i) {
        auto* file = static_cast<CImageRecord*>(files->GetAt(i));
        if (!file)
            continue;
        CFileOps ops(new CStringObject(file->filename));
        // A file that is missing or has no bytes is left alone, and its picture stays in the grid.
        if (ops.GetSize32() <= 0)
            continue;
        ops.DeleteToRecycleBin();
        // Takes the list lock itself, so the loop runs without it.
        RemoveRecord(file);
    }
    UpdateTitle();
    RenderCells();
    Redraw();
}

void UrlGrabberResultView::MarkByKey(char key)
{
    const char lower = char(std::tolower(static_cast<unsigned char>(key)));
    if (lower != 'a' && lower != 'd')
        return;
    bool changed = false;
    {
        TryLock lock(listLock, kListWait);
        if (!lock.held)
            return;
        // False when no mark changed, which saves the redraw.
        changed = selection.MarkAll(lower == 'a');
    }
    if (changed)
        ShowMarks();
}

bool UrlGrabberResultView::OnChar(WPARAM wParam, LPARAM)
{
    MarkByKey(char(wParam));
    return true;
}

bool UrlGrabberResultView::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    // The bar handles the wheel; the grid follows when the bar reports its new position to
    // HandleMessage.
    return scrollBar ? scrollBar->OnMouseWheel(wParam, lParam) : true;
}

// Returns copies, which stay valid after the lock is released. It waits for the lock without a
// limit, so it must not be called with the lock held.
std::vector<std::string> UrlGrabberResultView::GetPaths()
{
    std::lock_guard lock(listLock);
    std::vector<std::string> paths;
    for (const Entry& entry : entries)
        paths.push_back(entry.path);
    return paths;
}

// Empty when the lock is not gained in time, so the result may be shorter than GetRecordCount.
std::vector<bool> UrlGrabberResultView::GetMarks()
{
    TryLock lock(listLock, kListWait);
    std::vector<bool> marks;
    if (lock.held)
        for (int32_t i = 0; i < int32_t(entries.size()); ++i)
            marks.push_back(selection.IsMarked(i));
    return marks;
}

int32_t UrlGrabberResultView::CountThumbnails()
{
    std::lock_guard lock(listLock);
    return int32_t(std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.record->bitmap; }));
}

COLORREF UrlGrabberResultView::RenderedPixel(int32_t x, int32_t y) { return picture.Pixel(x, y); }
