#include "grabber/UrlGrabberResultView.h"

#include "core/BusCodes.h"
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
#include "ui/CMemoryDCBitmap.h"
#include "ui/CPopupMenu.h"
#include "ui/UControlHelpers.h"
#include "ui/UScrollBar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr int32_t kFirstBarSkin = 9040;
constexpr COLORREF kBackground = 0x303030;
constexpr std::chrono::milliseconds kListWait{100};
constexpr std::chrono::milliseconds kBitmapWait{1000};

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
    if (!hwnd)
        Create();
    CAppHost* host = CAppHost::From(application);
    registry = host ? host->GetFileTypeRegistry() : nullptr;
    SetTitle(new CStringObject(ui::LanguageText(kTitleText)), false);
    captionFont = new CGdiFont(11, new CStringObject("Verdana"), false);
    numberFont = new CGdiFont(12, new CStringObject("Times New Roman"), false);
    messageFont = new CGdiFont(24, new CStringObject("Times New Roman"), false);
    offscreen = std::make_unique<CDibBitmap>(32, 32, false);
    offscreen->Create();
    scrollBar = UScrollBar::CreateForOwner(this, id + 2, width - 6, 0, 6, height, UScrollBar::kVertical, kFirstBarSkin);
    scrollBar->SetPage(100);
    scrollBar->SetCtrlDragMode(true);
    scrollBar->Show();
    notifier.SetTarget(this);
    if (g_controler)
        g_controler->AddListener(this);
    Start();
    SetAffinity(1);
}

UrlGrabberResultView::~UrlGrabberResultView()
{
    // The stop request cannot be overwritten: while this thread waits it still runs messages
    // sent to it, and those may set a new state.
    RequestStop();
    state = kQuit;
    Wait();
    if (g_controler) {
        g_controler->RemoveTimerClient(this);
        g_controler->RemoveListener(this);
    }
    RemoveChild(scrollBar);
    delete scrollBar;
    ClearEntries();
    delete startMessage;
    delete captionFont;
    delete numberFont;
    delete messageFont;
}

void UrlGrabberResultView::ClearEntries()
{
    for (Entry& entry : entries)
        FreeRecord(entry.record);
    entries.clear();
    recordCount = 0;
}

bool UrlGrabberResultView::HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object)
{
    switch (code) {
    case UScrollBar::kPositionChanged:
        if (reinterpret_cast<UScrollBar*>(object) != scrollBar)
            return false;
        firstRow = int32_t(value);
        if (live.load())
            redrawPending = true;
        else
            state = kScrolled;
        return true;
    case UScrollBar::kCtrlDragMoved: {
        if (reinterpret_cast<UScrollBar*>(object) != scrollBar)
            return false;
        CAppHost* host = CAppHost::From(application);
        CAppHost::DragColumnWidth(host ? host->GetContentColumnWidth() : nullptr, GetHwnd(), int32_t(second));
        return true;
    }
    case bus::kGrabRequest: {
        auto* message = reinterpret_cast<CDeferredMessage*>(object);
        {
            std::lock_guard lock(listLock);
            delete startMessage;
            startMessage = message;
            grabList = message ? static_cast<GrabResultList*>(message->GetObject()) : nullptr;
        }
        if (g_controler)
            g_controler->AddTimerClient(this);
        live = true;
        state = kStarting;
        return true;
    }
    case bus::kGrabStopped: {
        // The end of the grab this view follows. A late end of the previous grab (posted, so it
        // may arrive after the next start) must not cancel a start that waits for the worker.
        int32_t current = state.load();
        while (current != kStarting && current != kQuit && !state.compare_exchange_weak(current, kStopping)) {
        }
        if (current != kStarting && current != kQuit && g_controler)
            g_controler->RemoveTimerClient(this);
        return true;
    }
    default:
        return false;
    }
}

void UrlGrabberResultView::OnTick() { UpdateTitle(); }

void UrlGrabberResultView::UpdateTitle()
{
    TryLock lock(titleLock, kBitmapWait);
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
    SetTitle(new CStringObject(text), true);
}

DWORD UrlGrabberResultView::Run()
{
    for (;;) {
        const int32_t current = state.load();
        if (current == kQuit || IsStopRequested())
            break;
        switch (current) {
        case kScrolled: {
            const int32_t row = firstRow.load();
            const bool loaded = LoadVisibleThumbnails();
            RenderCells();
            Redraw();
            int32_t expected = kScrolled;
            if (!loaded && row == firstRow.load())
                state.compare_exchange_strong(expected, kIdle);
            break;
        }
        case kFollowing:
            TakeNewEntries();
            if (LoadVisibleThumbnails() || redrawPending.exchange(false)) {
                RenderCells();
                Redraw();
            }
            Sleep(20);
            break;
        case kStarting: {
            {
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
                std::lock_guard lock(listLock);
                std::swap(message, startMessage);
            }
            int32_t expected = kStarting;
            state.compare_exchange_strong(expected, kFollowing);
            if (message) {
                message->Send();   // the grabber view starts the grab on this thread
                delete message;
            }
            break;
        }
        case kStopping: {
            TakeNewEntries();   // the last pictures of the grab
            LoadVisibleThumbnails();
            RenderCells();
            Redraw();
            live = false;
            int32_t expected = kStopping;
            state.compare_exchange_strong(expected, kIdle);
            break;
        }
        default:
            // Also after the grab: a thumbnail that missed its turn (the list was busy) still comes.
            if (LoadVisibleThumbnails()) {
                RenderCells();
                Redraw();
            }
            Sleep(20);
            break;
        }
    }
    state = kQuit;
    return 0;
}

void UrlGrabberResultView::TakeNewEntries()
{
    GrabResultList* list = grabList;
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
        entries.push_back(Entry{record, entry->path});
        recordCount = int32_t(entries.size());
    }
}

void UrlGrabberResultView::Redraw()
{
    Invalidate(false);
    Update();
}

void UrlGrabberResultView::ClientSize(int32_t* width, int32_t* height)
{
    RECT client{};
    if (hwnd)
        GetClientRect(hwnd, &client);
    *width = client.right;
    *height = client.bottom;
}

int32_t UrlGrabberResultView::Columns()
{
    int32_t w = 0, h = 0;
    ClientSize(&w, &h);
    return std::max(1, w / kCellWidth);
}

void UrlGrabberResultView::UpdateScrollBar()
{
    int32_t w = 0, h = 0;
    ClientSize(&w, &h);
    const int32_t visibleRows = std::max(1, (h - GetTitleBarHeight()) / kCellHeight);
    const int32_t columns = Columns();
    const int32_t count = recordCount.load();
    const int32_t rows = (count + columns - 1) / columns;
    // Every row can be scrolled into view, the last one included.
    scrollBar->GetPosition()->SetUpper(std::max(1, rows - visibleRows));
    const int32_t ratio = std::max(1, rows / visibleRows);
    scrollBar->SetPage(std::clamp(visibleRows * 100 / ratio, 20, 100));
    scrollBar->Invalidate(false);
}

bool UrlGrabberResultView::LoadThumbnail(Entry& entry)
{
    if (!registry)
        return false;
    CImageLoadJob job(registry, kThumbnailBox, kThumbnailBox, new CStringObject(entry.path.c_str()), 70);
    job.SetDecodePixelLimit(CGrabJob::kMaxDecodePixels);
    int32_t mode = 0, width = 0, height = 0, size = 0;
    std::unique_ptr<uint8_t[]> data(job.Run(&mode, &width, &height, &size, nullptr, true, nullptr, 0, nullptr));
    if (!data || size <= 0 || width <= 0 || height <= 0 || width > kThumbnailBox || height > kThumbnailBox)
        return false;
    CImageRecord* record = entry.record;
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t(width) * size_t(height) * 4]());
    record->pixels = pixels.get();
    DecodeBlob(record, data.get(), size, width, height, mode);
    record->pixels = nullptr;
    auto thumbnail = std::make_unique<CDibBitmap>(width, height, true);
    if (!thumbnail->Create() || !thumbnail->SetPixelsRGB(pixels.get(), 3))
        return false;
    thumbnail->UpdateHandle();
    thumbnail->SetDisplaySize(width, height);
    int32_t fullWidth = 0, fullHeight = 0;
    if (job.GetSourceSize(&fullWidth, &fullHeight)) {
        record->origWidth = fullWidth;
        record->origHeight = fullHeight;
    }
    record->bitmap = thumbnail.release();
    return true;
}

bool UrlGrabberResultView::LoadVisibleThumbnails()
{
    if (recordCount.load() == 0)
        return false;
    UpdateScrollBar();
    int32_t w = 0, h = 0;
    ClientSize(&w, &h);
    const int32_t columns = Columns();
    TryLock lock(listLock, kListWait);
    if (!lock.held)
        return false;
    const int32_t count = int32_t(entries.size());
    int32_t index = std::min(firstRow.load() * columns, std::max(0, count - 1));
    bool any = false;
    for (int32_t y = GetTitleBarHeight() + 1; index < count && y <= h; y += kCellHeight)
        for (int32_t column = 0; column < columns && index < count; ++column, ++index)
            if (!entries[size_t(index)].record->bitmap && LoadThumbnail(entries[size_t(index)]))
                any = true;
    return any;
}

void UrlGrabberResultView::DrawCaption(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, const char* text,
                                       UINT flags)
{
    char buffer[600];
    std::snprintf(buffer, sizeof buffer, "%s", text ? text : "");
    RECT rect{x + 3, y, x + width - 2, y + height - 2};
    HGDIOBJ previous = SelectObject(dc, captionFont->GetHandle());
    SetTextColor(dc, 0xB4B4B4);
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, buffer, -1, &rect, flags | DT_SINGLELINE | DT_WORD_ELLIPSIS);
    SelectObject(dc, previous);
}

void UrlGrabberResultView::DrawCell(HDC dc, Entry& entry, int32_t x, int32_t y, int32_t index)
{
    CImageRecord* record = entry.record;
    FillRect(dc, record->marked ? 0x585858 : 0x444444, new CRectangle(x, y, x + kCellWidth - 1, y + kCellHeight - 1));
    FillRect(dc, 0x505050, new CRectangle(x, y, x + kCellWidth - 1, y + 31));
    FillRect(dc, 0x5A5A5A, new CRectangle(x, y + kCellHeight - 26, x + kCellWidth - 1, y + kCellHeight - 1));
    if (record->marked)
        FrameRect(dc, 0xFFBB77, new CRectangle(x, y, x + kCellWidth - 1, y + kCellHeight - 1));
    if (record->bitmap) {
        int32_t tw = 0, th = 0;
        record->bitmap->GetDisplaySize(&tw, &th);
        const int32_t left = x + kCellWidth / 2 - tw / 2, top = y + kCellHeight / 2 - th / 2;
        record->bitmap->Draw(dc, left, top);
        Bevel(dc, 0x5E5E5E, 0x282828, new CRectangle(left, top, left + tw, top + th));
    }
    char number[16];
    std::snprintf(number, sizeof number, "%d", index + 1);
    RECT rect{x + 3, y, x + kCellWidth - 3, y + kCellHeight - 3};
    HGDIOBJ previous = SelectObject(dc, numberFont->GetHandle());
    SetTextColor(dc, 0xA0A0A0);
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, number, -1, &rect, DT_SINGLELINE | DT_WORD_ELLIPSIS);
    SelectObject(dc, previous);
    // The name without folder and extension at the top right, the type below it.
    const std::string& path = entry.path;
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    std::string type;
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos) {
        type = name.substr(dot + 1);
        std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        name.erase(dot);
    }
    DrawCaption(dc, x + kCellWidth - 120, y + 2, 114, 16, name.c_str(), DT_RIGHT);
    if (!type.empty())
        DrawCaption(dc, x + kCellWidth - 70, y + 16, 64, 18, type.c_str(), DT_RIGHT);
    if (record->origWidth > 0 && record->origHeight > 0) {
        char size[32];
        std::snprintf(size, sizeof size, "%d x %d", record->origWidth, record->origHeight);
        DrawCaption(dc, x, y + 16, 70, 18, size, 0);
    }
    record->cellLeft = x;
    record->cellTop = y;
    record->cellRight = x + kCellWidth - 1;
    record->cellBottom = y + kCellHeight - 1;
}

bool UrlGrabberResultView::RenderCells()
{
    int32_t w = 0, h = 0;
    ClientSize(&w, &h);
    if (w <= 0 || h <= 0)
        return false;
    // Drawing happens into a bitmap of this thread's own; only the swap is locked.
    auto target = std::make_unique<CDibBitmap>(w, h, false);
    if (!target->Create())
        return false;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, target->GetHandle());
    FillRect(dc, kBackground, new CRectangle(0, 0, w, h));
    const int32_t columns = Columns();
    {
        TryLock lock(listLock, kListWait);
        const int32_t count = lock.held ? int32_t(entries.size()) : 0;
        if (lock.held && count > 0) {
            int32_t index = std::min(firstRow.load() * columns, count - 1);
            int32_t x = 1, y = GetTitleBarHeight() + 1;
            while (index < count && y <= h) {
                DrawCell(dc, entries[size_t(index)], x, y, index);
                ++index;
                x += kCellWidth;
                if (x + kCellWidth > w) {
                    x = 1;
                    y += kCellHeight;
                }
            }
        }
        if (lock.held && count == 0) {
            char text[256];
            std::snprintf(text, sizeof text, "%s", ui::LanguageText(kEmptyText));
            RECT rect{3, 0, w - 2, h - 2};
            HGDIOBJ font = SelectObject(dc, messageFont->GetHandle());
            SetTextColor(dc, 0xDCDCDC);
            SetBkMode(dc, TRANSPARENT);
            DrawTextA(dc, text, -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS);
            SelectObject(dc, font);
        }
    }
    SelectObject(dc, previous);
    DeleteDC(dc);
    TryLock lock(bitmapLock, kBitmapWait);
    if (!lock.held)
        return false;
    offscreen = std::move(target);
    lastWidth = w;
    lastHeight = h;
    return true;
}

bool UrlGrabberResultView::OnPaint(HWND window, PAINTSTRUCT* paint)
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
        TryLock lock(bitmapLock, kBitmapWait);
        FillRect(dc, kBackground, new CRectangle(0, 0, client.right, client.bottom));
        if (lock.held && offscreen)
            offscreen->Draw(dc, 0, 0);
    }
    Bevel(dc, 0x5E5E5E, 0x282828, new CRectangle(0, 26, client.right - 6, client.bottom - 1));
    return true;
}

bool UrlGrabberResultView::OnEraseBackground(WPARAM, LPARAM) { return true; }

void UrlGrabberResultView::SetSize(int32_t width, int32_t height)
{
    USwitchableView::SetSize(width, height);
    if (!scrollBar)
        return;
    scrollBar->SetSize(6, height);
    scrollBar->MoveTo(width - 6, 0);
    scrollBar->Invalidate(false);
    if (!live.load())
        state = kScrolled;   // the grid is drawn again for the new size
}

void UrlGrabberResultView::HitTestAndMark(int32_t x, int32_t y, bool shift, bool control)
{
    bool changed = false;
    {
        TryLock lock(listLock, kListWait);
        if (!lock.held || entries.empty())
            return;
        int32_t hit = -1;
        for (size_t i = 0; i < entries.size() && hit < 0; ++i) {
            const CImageRecord* r = entries[i].record;
            if (r->cellRight > r->cellLeft && x >= r->cellLeft && x < r->cellRight && y >= r->cellTop && y < r->cellBottom)
                hit = int32_t(i);
        }
        if (hit < 0)
            return;
        if (!shift) {
            if (!control)
                for (Entry& entry : entries)
                    entry.record->marked = 0;
            entries[size_t(hit)].record->marked = entries[size_t(hit)].record->marked ? 0 : 1;
            changed = true;
        } else {
            // The range from the clicked picture to the nearest other marked one.
            int32_t other = -1;
            for (int32_t i = 0; i < int32_t(entries.size()); ++i)
                if (i != hit && entries[size_t(i)].record->marked && (other < 0 || std::abs(i - hit) < std::abs(other - hit)))
                    other = i;
            entries[size_t(hit)].record->marked = 1;
            changed = true;
            if (other >= 0)
                for (int32_t i = std::min(hit, other); i <= std::max(hit, other); ++i)
                    entries[size_t(i)].record->marked = 1;
        }
    }
    if (!changed)
        return;
    UpdateTitle();
    if (live.load())
        redrawPending = true;
    else {
        RenderCells();
        Redraw();
    }
}

bool UrlGrabberResultView::OnLButtonDown(WPARAM wParam, LPARAM lParam)
{
    Focus();
    HitTestAndMark(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), (wParam & MK_SHIFT) != 0, (wParam & MK_CONTROL) != 0);
    return true;
}

bool UrlGrabberResultView::OnLButtonUp() { return true; }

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
        menuSelection.clear();
        for (const Entry& entry : entries)
            if (entry.record->marked) {
                menuSelection.push_back(entry.record);
                if (name.empty()) {
                    const size_t slash = entry.path.find_last_of("/\\");
                    name = slash == std::string::npos ? entry.path : entry.path.substr(slash + 1);
                }
            }
    }
    const int32_t marked = int32_t(menuSelection.size());
    CPopupMenu menu(hwnd, false);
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
    RunMenuCommand(choice);
    menuSelection.clear();
    Invalidate(false);
    Update();
}

CPtrList* UrlGrabberResultView::BuildFileRecordList()
{
    std::lock_guard lock(listLock);
    if (menuSelection.empty())
        return nullptr;
    auto* files = new CPtrList(true, new CImageRecordDeleter());
    for (CImageRecord* picked : menuSelection) {
        // Only a record still in the grid (the selection may be older than a removal).
        const auto at = std::find_if(entries.begin(), entries.end(),
                                     [picked](const Entry& entry) { return entry.record == picked; });
        if (at == entries.end() || at->path.size() >= sizeof picked->filename)
            continue;
        auto* file = new CImageRecord();
        std::memcpy(file->filename, at->path.c_str(), at->path.size() + 1);
        file->sourceKind = 2;
        file->sourceItem = picked;
        files->Add(file);
    }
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
    const int32_t code = command == kMenuCopyToFolder ? bus::kCopyToVirtualFolder : bus::kAssignToPattern;
    if (!g_controler || !g_controler->Post(code, 0, 0, reinterpret_cast<BusWord>(files)))
        delete files;
}

void UrlGrabberResultView::DeleteFiles(CPtrList* files)
{
    CAppHost* host = CAppHost::From(application);
    auto dialog = std::make_unique<UDialogDeleteFiles>(host, GetInstance(), hwnd);
    UDialog::SetCurrentDialog(dialog.get());
    if (g_controler)
        g_controler->AddListener(dialog.get());
    dialog->SetImageList(files, 0, 0);
    dialog->SetNotifyTarget(&notifier);
    dialog->SetPrefs(host ? host->GetPrefsStore() : nullptr);
    dialog->Run(2000, true);
    if (g_controler)
        g_controler->RemoveListener(dialog.get());
    dialog.reset();
    UpdateTitle();
    RenderCells();
    Redraw();
}

CRootObject* UrlGrabberResultView::OnForwardedValue(intptr_t value)
{
    RemoveRecord(reinterpret_cast<CImageRecord*>(value));
    return nullptr;
}

void UrlGrabberResultView::RemoveRecord(CImageRecord* fileRecord)
{
    if (!fileRecord || !fileRecord->sourceItem)
        return;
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
    fileRecord->sourceItem = nullptr;
    std::erase(menuSelection, picked);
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
        for (Entry& entry : entries)
            if (entry.record->marked != (lower == 'a' ? 1 : 0)) {
                entry.record->marked = lower == 'a' ? 1 : 0;
                changed = true;
            }
    }
    if (!changed)
        return;
    UpdateTitle();
    if (live.load())
        redrawPending = true;
    else {
        RenderCells();
        Redraw();
    }
}

bool UrlGrabberResultView::OnChar(WPARAM wParam, LPARAM)
{
    MarkByKey(char(wParam));
    return true;
}

bool UrlGrabberResultView::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    return scrollBar ? scrollBar->OnMouseWheel(wParam, lParam) : true;
}

std::vector<std::string> UrlGrabberResultView::GetPaths()
{
    std::lock_guard lock(listLock);
    std::vector<std::string> paths;
    for (const Entry& entry : entries)
        paths.push_back(entry.path);
    return paths;
}

std::vector<bool> UrlGrabberResultView::GetMarks()
{
    TryLock lock(listLock, kListWait);
    std::vector<bool> marks;
    if (lock.held)
        for (const Entry& entry : entries)
            marks.push_back(entry.record->marked != 0);
    return marks;
}

int32_t UrlGrabberResultView::CountThumbnails()
{
    std::lock_guard lock(listLock);
    return int32_t(std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.record->bitmap; }));
}

COLORREF UrlGrabberResultView::RenderedPixel(int32_t x, int32_t y)
{
    std::lock_guard lock(bitmapLock);
    if (!offscreen || x < 0 || y < 0 || x >= lastWidth || y >= lastHeight || !offscreen->GetBits())
        return 0xFFFFFFFF;
    const uint8_t* p = offscreen->GetRow(lastHeight - 1 - y) + ptrdiff_t(x) * 4;
    return RGB(p[2], p[1], p[0]);
}
