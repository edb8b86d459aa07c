/*
 * Shows a category's sample pictures as a grid of cells that can be marked, chosen and deleted.
 * Input and bus requests are turned into worker steps; TakeStep carries them out, loading
 * thumbnails and drawing the whole grid into an off-screen picture that OnPaint copies to the
 * window. The cells and their marks are shared between the two sides and guarded by the list
 * mutex. A new list waits in `pending` until the install step moves it into the cells, and the
 * busy mark drops further load, clear and refresh requests until a step has finished.
 */
#include "patterns/MusterBilderView.h"

#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CHeldMutex.h"
#include "core/CLanguageStore.h"
#include "core/CPtrList.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "patterns/CCategoryDatabase.h"
#include "ui/host/CAppHost.h"
#include "catalogue/CScopedConnection.h"
#include "ui/CDibBitmap.h"
#include "ui/CGdiFont.h"
#include "core/CInt64Range.h"
#include "ui/UControlHelpers.h"
#include "ui/CPopupMenu.h"
#include "ui/CSkinBitmap.h"
#include "ui/UImageButton.h"
#include "ui/UScrollBar.h"
#include "ui_catalogue/CThumbnailCellPainter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
constexpr int32_t kFirstBarSkin = 9040;
constexpr int32_t kBarWidth = 6;
constexpr int32_t kPictureWidth = 128;
constexpr int32_t kPictureHeight = 96;
constexpr int32_t kThumbBuffer = 65536;
constexpr COLORREF kBackground = 0x303030;
constexpr COLORREF kPositiveCell = 0x445044;
constexpr COLORREF kPositiveMarked = 0x586E58;
constexpr COLORREF kCounterCell = 0x444450;
constexpr COLORREF kCounterMarked = 0x58586E;
constexpr COLORREF kMarkFrame = 0x787878;
constexpr COLORREF kBevelLight = 0x5E5E5E;
constexpr COLORREF kBevelDark = 0x282828;
constexpr COLORREF kRectFrame = 0x00C800;
constexpr COLORREF kNumberColor = 0xA0A0A0;
constexpr COLORREF kLabelColor = 0xDCDCDC;
constexpr int32_t kMissingIconSkin = 9036;   // 16 x 16
constexpr int32_t kLockIconSkin = 9056;      // 20 x 19
constexpr int32_t kSelectAllSkin = 9065;
constexpr int32_t kDeselectAllSkin = 9066;
constexpr int32_t kSelectAllTooltip = 700;
constexpr int32_t kDeselectAllTooltip = 701;
constexpr COLORREF kButtonBackground = 0x444444;

// A counter-example's source file that cannot be read or is empty.
bool SourceFileMissing(const char* path)
{
    std::error_code error;
    const std::filesystem::path file(path);
    // file_size reports a failure as the largest possible value and not as 0, so the closing test
    // of `error` is what catches a size that cannot be read.
    return path[0] == 0 || !std::filesystem::is_regular_file(file, error) || std::filesystem::file_size(file, error) == 0 ||
           error;
}

// Selects the former font again before returning, so that the device context does not keep a font
// the view will delete. The text colour and the transparent mode stay set.
void DrawTextIn(HDC dc, HFONT font, COLORREF color, const std::string& text, RECT area, UINT format)
{
    HGDIOBJ previous = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    std::string copy = text;
    DrawTextA(dc, copy.data(), int(copy.size()), &area, format);
    SelectObject(dc, previous);
}
} // namespace

MusterBilderView::MusterBilderView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width,
                                   int32_t height, DWORD exStyle, bool createNow, CCategoryDatabase* database)
    : USwitchableView(application, id, x, y, width, height, exStyle, createNow), database(database)
{
    SetUp(width, height);
}

MusterBilderView::MusterBilderView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                                   int32_t height, DWORD exStyle, bool createNow, CCategoryDatabase* database)
    : USwitchableView(instance, parent, id, x, y, width, height, exStyle, createNow), database(database)
{
    SetUp(width, height);
}

void MusterBilderView::SetUp(int32_t width, int32_t height)
{
    // The base may have been told not to create the window yet; it is created here, before the
    // scroll bar and the icons are made.
    if (!hwnd)
        Create();
    numberFont = std::make_unique<CGdiFont>(24, new CStringObject("Times New Roman"), false);
    labelFont = std::make_unique<CGdiFont>(12, new CStringObject("Verdana"), false);
    messageFont = std::make_unique<CGdiFont>(CThumbnailCellPainter::kMessageFontSize,
                                             CThumbnailCellPainter::kMessageFace, false);
    // The mutex has a name, so a second view, even in another process of the same session, gets
    // the same lock and the two wait for each other.
    listMutex = CreateMutexA(nullptr, FALSE, "MutexMusterBilderViewulistfolder");
    missingIcon = std::make_unique<CSkinBitmap>(GetInstance(), kMissingIconSkin, 0, true);
    lockIcon = std::make_unique<CSkinBitmap>(GetInstance(), kLockIconSkin, 0, true);
    scrollBar = UScrollBar::CreateForOwner(this, id + 2, width - kBarWidth, 0, kBarWidth, height,
                                           UScrollBar::kVertical, kFirstBarSkin);
    AdoptChild(scrollBar);
    scrollBar->SetCtrlDragMode(true);
    // Hidden at start: nothing is drawn before the first show or the first pictures.
    worker.StartWhenNeeded(false);
}

MusterBilderView::~MusterBilderView()
{
    // The worker goes first: it uses everything below.
    worker.Stop();
    cells.clear();
    pending.reset();
    DeleteChild(scrollBar);
    DeleteChild(selectAllButton);
    DeleteChild(deselectAllButton);
    // This closes the view's own handle only; the named mutex lives on while another view has it
    // open.
    if (listMutex)
        CloseHandle(listMutex);
}

void MusterBilderView::CreateTitleBar(bool show)
{
    ShowTitleBar(show, nullptr);
    if (!show)
        return;
    SetTitle(ui::LanguageText(kTitleText), true);
    if (captionBar) {
        captionBar->Enable(true);
        captionBar->SetListener(this);
    }
    // A button from an earlier call is kept, so showing the title bar again adds no second one.
    if (!selectAllButton)
        selectAllButton = MakeTitleButton(kSelectAll, kSelectAllSkin, kSelectAllTooltip);
    if (!deselectAllButton)
        deselectAllButton = MakeTitleButton(kDeselectAll, kDeselectAllSkin, kDeselectAllTooltip);
    SetSize(GetWidth(), GetHeight());   // their final places
}

// One of the two title-bar buttons: its skin holds the four states stacked; it sits on the
// caption bar (above it in the z-order) and reports its clicks to the view under its id.
UImageButton* MusterBilderView::MakeTitleButton(int32_t id, int32_t skinId, int32_t tooltip)
{
    auto* skin = new CSkinBitmap(GetInstance(), skinId, 0, true);
    const int32_t height = skin->GetHeight() / 4;
    // An eighth of the skin's height is half of one state, which centres the button: with a skin
    // 80 high and a title bar of 30, the button is 20 high and starts at 15 - 10 = 5. SetSize
    // moves it afterwards.
    auto* button = new UImageButton(GetInstance(), GetHwnd(), id, GetWidth() - 26,
                                    GetTitleBarHeight() / 2 - skin->GetHeight() / 8, skin->GetWidth(), height, 0, skin);
    button->SetBackgroundColor(kButtonBackground);
    button->Create();
    button->SetFaceBitmap(new CSkinBitmap(GetInstance(), kCaptionSkin));
    button->Subclass(button);
    button->SetListener(this);
    button->SetText("");
    button->AddTooltip(ui::LanguageText(tooltip), 250, nullptr);
    AdoptChild(button);
    button->Show();
    button->SetZOrder(HWND_TOP);
    return button;
}

// False on a timeout and when there is no mutex. After true the calling thread owns the mutex, and
// each caller here hands it to a CHeldMutex at once.
bool MusterBilderView::LockList(DWORD milliseconds)
{
    return listMutex && WaitForSingleObject(listMutex, milliseconds) == WAIT_OBJECT_0;
}

void MusterBilderView::ClientSize(int32_t* width, int32_t* height)
{
    // Zeroed first, so that a failing GetClientRect yields a size of 0 x 0 instead of stray
    // values.
    RECT client{};
    GetClientRect(hwnd, &client);
    *width = client.right - client.left;
    *height = client.bottom - client.top;
}

CCellGridLayout::Viewport MusterBilderView::ShownArea()
{
    int32_t w = 0, h = 0;
    ClientSize(&w, &h);
    // The first row is read afresh on each call, so a scroll between loading the thumbnails and
    // drawing can make the two see different rows; the install step checks for that.
    return {w, h, GetTitleBarHeight(), firstRow.load()};
}

// Requests from the bus and the scroll bar (user-interface thread).
bool MusterBilderView::HandleMessage(int32_t code, BusWord value, BusWord extra, BusWord object)
{
    // Bus messages and listener events share one switch, so a request behaves the same whichever
    // way it comes.
    return OnEvent(code, value, extra, object);
}

bool MusterBilderView::OnEvent(int32_t code, BusWord value, BusWord extra, BusWord object)
{
    switch (code) {
    case UScrollBar::kPositionChanged:
        // The object word names the bar that sent the event; one from another bar is reported as
        // not handled.
        if (reinterpret_cast<UScrollBar*>(object) != scrollBar)
            return false;
        // The row is stored before the request, so the install step finds it. With no list
        // pending, that step keeps the cells and just loads and draws the rows now shown.
        firstRow = int32_t(extra);
        worker.Request(Step::kInstall);
        return true;
    case UScrollBar::kCtrlDragMoved: {
        if (reinterpret_cast<UScrollBar*>(object) != scrollBar)
            return false;
        CAppHost* host = CAppHost::From(application);
        CAppHost::DragColumnWidth(host ? host->GetContentColumnWidth() : nullptr, GetHwnd(), int32_t(extra));
        return true;
    }
    case bus::kSamplesEnable:
        enabled = value == 1;
        return true;
    case bus::kSamplesLoad: {
        // The object is taken before the busy mark is tested, so it is claimed even when the
        // request is then dropped.
        auto range = bus::Take<bus::kSamplesLoad>(object);
        if (range && !busy.load())
            Load(range->GetValue());
        return true;
    }
    case bus::kSamplesClear:
        // The clear request's object is never given by a sender; it is not kept.
        delete reinterpret_cast<CRootObject*>(object);
        if (!busy.load()) {
            // Set before the request goes out, so that a second request arriving before the worker
            // starts is already refused. TakeStep clears it.
            busy = 1;
            worker.Request(Step::kClear);
        }
        return true;
    case bus::kSampleRectChanged:
        if (!busy.load()) {
            // The id has to be in place before the step is requested, because the step reads it
            // from this member.
            sampleToRefresh = int32_t(value);
            busy = 1;
            worker.Request(Step::kRefreshCell);
        }
        return true;
    case kSelectAll:
    case kDeselectAll:
        // The buttons go through the key handler, so a click on them does the same as pressing A
        // or D.
        OnKeyUp(code == kSelectAll ? 'A' : 'D', 0);
        Focus();
        return true;
    default:
        return false;
    }
}

// Reads the list of samples on the calling thread and leaves it for the install step; the pictures
// themselves are read later, and only for cells that are shown. The busy mark stays set until that
// step is done.
void MusterBilderView::Load(int64_t category)
{
    busy = 1;
    auto list = std::make_unique<CellList>();
    int32_t lockedFlag = 0;
    bool made = false;
    {
        // The connection lives in this inner block, so it is gone before the list mutex is waited
        // for.
        CScopedConnection session(database);
        CPtrList ids;
        if (session.IsOpen() && database->ListSampleIds(category, &lockedFlag, session.get(), &ids)) {
            for (int32_t i = 0; i < ids.Count(); ++i) {
                auto* entry = static_cast<SampleEntry*>(ids.GetAt(i));
                auto cell = std::make_unique<Cell>();
                // The cell keeps a copy of the entry, so the one in the id list is deleted below.
                cell->entry = *entry;
                list->push_back(std::move(cell));
                delete entry;
            }
            made = true;
        } else {
            // A listing that failed may still have added entries; they belong to this method and
            // are freed here.
            for (int32_t i = 0; i < ids.Count(); ++i)
                delete static_cast<SampleEntry*>(ids.GetAt(i));
        }
    }
    if (!made) {
        // Without a list nothing would clear the mark, and every later request would be dropped.
        busy = 0;
        return;
    }
    // A new list starts at the top. This comes before the scroll bar's update, which copies the
    // row into the bar.
    firstRow = 0;
    // The size is read here because the list is moved away below.
    UpdateScrollBar(int32_t(list->size()));
    if (LockList(1000)) {
        CHeldMutex held(listMutex);
        pending = std::move(list);
        pendingLocked = lockedFlag;
    }
    // Sent even when the lock was not obtained in time: the step then finds no new list, draws the
    // present cells and clears the busy mark.
    worker.Request(Step::kInstall);
}

void MusterBilderView::UpdateScrollBar(int32_t count)
{
    if (!scrollBar)
        return;
    const CCellGridLayout::Viewport shown = ShownArea();
    const int32_t upper = std::max((count - kLayout.VisibleRows(shown.height, shown.top)) / Columns(shown.width), 1);
    scrollBar->GetPosition()->SetUpper(upper);
    scrollBar->GetPosition()->Set(firstRow.load());
    scrollBar->Invalidate(false);
}

int32_t MusterBilderView::ScrollUpper() { return scrollBar ? scrollBar->GetPosition()->GetUpper() : 0; }

void MusterBilderView::Show()
{
    USwitchableView::Show();
    worker.Shown();
}

void MusterBilderView::SetSize(int32_t width, int32_t height)
{
    USwitchableView::SetSize(width, height);
    if (scrollBar) {
        scrollBar->MoveTo(width - kBarWidth, 0);
        scrollBar->SetSize(kBarWidth, height);
        scrollBar->Invalidate(true);
    }
    // Both buttons keep their distance from the right edge: at a width of 400 they stand at 320
    // and 350. They are null until CreateTitleBar has made them.
    const std::pair<UImageButton*, int32_t> buttons[] = {{selectAllButton, width - 80}, {deselectAllButton, width - 50}};
    for (const auto& [button, x] : buttons) {
        if (button) {
            button->MoveTo(x, 5);
            button->SetZOrder(HWND_TOP);
            button->Invalidate(true);
        }
    }
    // The off-screen picture still has the old size, and a larger window may show cells whose
    // thumbnails were not needed before.
    worker.Request(Step::kLayout);
}

// Needs the list mutex held by the caller, since it walks and changes the cells. True when at
// least one thumbnail was made, which tells the layout step to run again.
bool MusterBilderView::LoadVisibleThumbnails()
{
    if (cells.empty() || !database)
        return false;
    CScopedConnection session(database);
    if (!session.IsOpen())
        return false;
    bool made = false;
    kLayout.ForEachShown(ShownArea(), int32_t(cells.size()), [&](int32_t index, int32_t, int32_t) {
        Cell& cell = *cells[size_t(index)];
        // A thumbnail once made is kept, so scrolling back to it costs no database read. A cell
        // whose picture could not be read stays without one and is tried again on the next pass.
        if (cell.thumbnail)
            return true;
        int32_t size = 0;
        std::unique_ptr<uint8_t[]> picture(database->LoadSample(&cell.entry, session.get(), &size));
        if (picture && size > 0 && cell.entry.width > 0 && cell.entry.height > 0) {
            // A picture longer than the buffer is cut; a shorter one leaves the rest black.
            std::vector<uint8_t> buffer(kThumbBuffer, 0);
            // At three bytes per pixel a full 128 x 96 picture takes 36,864 bytes, which fits into
            // the 65,536 of the buffer.
            std::memcpy(buffer.data(), picture.get(), size_t(std::min(size, kThumbBuffer)));
            auto thumbnail = std::make_unique<CDibBitmap>(kPictureWidth, kPictureHeight, true);
            thumbnail->FitInto(cell.entry.width, cell.entry.height);
            thumbnail->Create();
            thumbnail->SetPixelsRGB(buffer.data(), 3);
            thumbnail->UpdateHandle();
            cell.thumbnail = std::move(thumbnail);
            made = true;
        }
        return true;
    });
    return made;
}

// Draws one cell from back to front: fill, mark frame, lock icon, picture, number, name and the
// missing-file icon, so each lies over the ones before. The caller holds the list mutex.
void MusterBilderView::DrawCell(HDC dc, Cell& cell, int32_t index, int32_t x, int32_t y)
{
    const bool counter = cell.entry.ignored == 1;
    const COLORREF fill = counter ? (cell.marked ? kCounterMarked : kCounterCell)
                                  : (cell.marked ? kPositiveMarked : kPositiveCell);
    FillRect(dc, fill, CRectangle(x, y, x + kCellSize - 1, y + kCellSize - 1));
    if (cell.marked) {
        const POINT frame[] = {{x, y},
                               {x + kCellSize - 2, y},
                               {x + kCellSize - 2, y + kCellSize - 2},
                               {x, y + kCellSize - 2},
                               {x, y}};
        Polyline(dc, frame, 5, kMarkFrame, 1);
    }
    if (locked == 1 && lockIcon)
        lockIcon->AlphaDraw(dc, x, y + kCellSize - 19, 20, 19, 0, 0, 20, 19);
    if (cell.thumbnail) {
        CDibBitmap& thumb = *cell.thumbnail;
        if (counter) {
            int32_t w = 0, h = 0;
            thumb.GetDisplaySize(&w, &h);
            // A counter-example is centred in the whole cell, while a positive sample is centred
            // in the cell less 20 pixels, which leaves the bottom for its name.
            const int32_t left = x + kCellSize / 2 - w / 2;
            const int32_t top = y + kCellSize / 2 - h / 2;
            SetStretchBltMode(dc, HALFTONE);
            thumb.StretchDraw(dc, left, top, w, h);
            Bevel(dc, kBevelLight, kBevelDark, CRectangle(left, top, left + w, top + h - 1));
        } else {
            int32_t boxW = 0, boxH = 0, displayW = 0, displayH = 0;
            thumb.GetBoxSize(&boxW, &boxH);
            thumb.GetDisplaySize(&displayW, &displayH);
            int32_t left = 0, top = 0, drawnW = 0, drawnH = 0;
            bool drawn = false;
            // The box size is used if it lies within 1 x 1 to 128 x 96, otherwise the display
            // size. If neither is usable, picture and sample rectangle are both left out.
            if (boxW >= 1 && boxW <= kPictureWidth && boxH >= 1 && boxH <= kPictureHeight) {
                // The lower bound keeps a picture larger than the space from starting outside its
                // cell.
                left = std::max(x + (kCellSize - 1) / 2 - boxW / 2, x);
                top = std::max(y + (kCellSize - 20) / 2 - boxH / 2, y);
                drawnW = boxW;
                drawnH = boxH;
                drawn = true;
            } else if (displayW > 0 && displayH > 0) {
                left = x + (kCellSize - 1) / 2 - displayW / 2;
                top = std::max(y + (kCellSize - 20) / 2 - displayH / 2, y);
                drawnW = displayW;
                drawnH = std::min(displayH, kPictureHeight);
                drawn = true;
            }
            if (drawn) {
                SetStretchBltMode(dc, HALFTONE);
                thumb.StretchDraw(dc, left, top, drawnW, drawnH);
                Bevel(dc, kBevelLight, kBevelDark, CRectangle(left - 1, top - 1, left + drawnW + 1, top + drawnH));
                // The sample's rectangle is added to the picture's corner without scaling: a left
                // edge of 10 on a picture drawn at 40 appears at 50.
                FrameRect(dc, kRectFrame,
                          CRectangle(left + cell.entry.left, top + cell.entry.top, left + cell.entry.right,
                                         top + cell.entry.bottom));
            }
        }
    }
    char number[16];
    std::snprintf(number, sizeof number, "%d", index + 1);
    DrawTextIn(dc, numberFont->GetHandle(), kNumberColor, number, RECT{x + 3, y, x + kCellSize, y + 30},
               DT_SINGLELINE);
    // With the lock icon in the lower left corner the name starts 12 pixels further right.
    const RECT label = locked ? RECT{x + 17, y + kCellSize - 17, x + kCellSize - 8, y + kCellSize}
                              : RECT{x + 5, y + kCellSize - 17, x + kCellSize - 4, y + kCellSize};
    DrawTextIn(dc, labelFont->GetHandle(), kLabelColor, cell.entry.name, label, DT_SINGLELINE | DT_WORD_ELLIPSIS);
    // The file system is asked last and only for counter-examples, because this runs every time a
    // cell is drawn.
    if (counter && missingIcon && SourceFileMissing(cell.entry.fileName))
        missingIcon->AlphaDraw(dc, x + kCellSize - 20, y + 4, 16, 16, 0, 0, 16, 16);
}

// Draws the whole grid, or the message for an empty one, into the off-screen picture. It reads the
// cells, so TakeStep calls it with the list mutex held; the window itself changes only with the
// next paint.
void MusterBilderView::Render()
{
    int32_t w = 0, h = 0;
    ClientSize(&w, &h);
    // The client area can be empty, for instance in a minimised window, and the picture is asked
    // for with at least 1 x 1.
    w = std::max(w, 1);
    h = std::max(h, 1);
    HDC dc = picture.Begin(w, h);
    if (!dc)
        return;
    FillRect(dc, kBackground, CRectangle(0, 0, w, h));
    if (!cells.empty()) {
        kLayout.ForEachShown(ShownArea(), int32_t(cells.size()), [&](int32_t index, int32_t x, int32_t y) {
            DrawCell(dc, *cells[size_t(index)], index, x, y);
            return true;
        });
    } else {
        CThumbnailCellPainter::DrawGridMessage(dc, messageFont->GetHandle(), w, h, ui::LanguageText(kEmptyText));
    }
    picture.End();
}

COLORREF MusterBilderView::RenderedPixel(int32_t x, int32_t y) { return picture.Pixel(x, y); }

bool MusterBilderView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    // Copies the finished picture and reads no cells, so painting does not have to wait for the
    // list mutex.
    picture.PaintFramed(hwnd, paint, kBackground);
    return true;
}

// True tells Windows that the background is dealt with; erasing it before each paint would make
// the grid flicker.
bool MusterBilderView::OnEraseBackground(WPARAM, LPARAM) { return true; }

// Carries out one step under the list mutex and then asks for a repaint. A step that ends without
// being reported as finished comes round again, which is how a layout or install pass repeats
// itself.
void MusterBilderView::TakeStep(Step current)
{
    if (!LockList())
        return;   // tried again on the next pass
    bool idle = true;
    {
        CHeldMutex held(listMutex);
        switch (current) {
        case Step::kLayout: {
            const bool loaded = LoadVisibleThumbnails();
            // Drawing comes after loading, so the new thumbnails are in this picture already.
            // Since they are kept, repeated passes run out of things to load and the step ends.
            Render();
            idle = !loaded;   // once more to show what the first pass loaded
            break;
        }
        case Step::kInstall: {
            // Remembers the row before the slow part. If the user scrolls from row 3 to row 5
            // while thumbnails load, the comparison at the end fails and the step runs again for
            // row 5.
            const int32_t remembered = firstRow.load();
            // Empty when the step was requested by a scroll; the present cells then stay.
            if (pending) {
                cells = std::move(*pending);
                pending.reset();
                locked = pendingLocked;
            }
            char title[300];
            std::snprintf(title, sizeof title, "%d %s", int32_t(cells.size()), ui::LanguageText(kTitleText));
            SetTitle(title, true);
            LoadVisibleThumbnails();
            Render();
            idle = firstRow.load() == remembered;
            break;
        }
        case Step::kClear:
            cells.clear();
            Render();
            break;
        case Step::kRefreshCell: {
            // Takes the id and leaves -1, meaning none, in a single operation, so an id is used
            // once.
            const int32_t id = sampleToRefresh.exchange(-1);
            if (id != -1) {
                for (auto& cell : cells)
                    if (cell->entry.sampleId == id) {
                        CScopedConnection session(database);
                        // Without a connection the cell keeps the rectangle it has and is simply
                        // drawn again.
                        if (session.IsOpen())
                            database->GetSampleRect(session.get(), id, &cell->entry.left, &cell->entry.top,
                                                    &cell->entry.right, &cell->entry.bottom);
                        break;
                    }
            }
            Render();
            break;
        }
        default:
            break;
        }
    }
    // Only marks the window for painting; the copy to the screen happens later in OnPaint. FALSE
    // asks for no erasing, as the picture covers the background too.
    InvalidateRect(hwnd, nullptr, FALSE);
    if (idle) {
        worker.Finish(current);
        // Every job ends with the mark cleared, so a failed one blocks no later request.
        busy = 0;
    }
}

int32_t MusterBilderView::HitTest(LPARAM lParam)
{
    // Gives a negative index when no cell lies under the point. The caller holds the list mutex,
    // because the number of cells goes into the answer.
    return kLayout.IndexAt(ShownArea(), int32_t(cells.size()), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}

void MusterBilderView::SendClicked(const Cell* cell)
{
    // The receiver gets its own copy of the entry, so it does not depend on the cell, which a
    // later load may destroy. A null object says that no sample is chosen.
    bus::Send<bus::kSampleChosen>(0, 0, cell ? std::make_unique<SampleEntry>(cell->entry) : nullptr);
}

bool MusterBilderView::OnLButtonDown(WPARAM wParam, LPARAM lParam)
{
    Focus();
    // The lock is the last condition on purpose of order: an early return for a disabled or locked
    // view happens before the mutex is taken, so it is not left held.
    if (!enabled.load() || locked == 1 || !LockList())
        return true;
    {
        CHeldMutex held(listMutex);
        if (cells.empty())
            return true;
        const int32_t hit = HitTest(lParam);
        if (wParam & MK_SHIFT) {
            // A shift-click changes the range of marks without announcing a chosen sample, and
            // asks for a redraw only if the marks changed.
            if (selection.ExtendTo(hit, CGridSelection::Anchor::kFirst, false))
                worker.Request(Step::kLayout);
            return true;
        }
        selection.Click(hit, (wParam & MK_CONTROL) != 0);
        if (hit >= 0) {
            Cell& cell = *cells[size_t(hit)];
            // A counter-example is marked like the others, but the click on it is not announced.
            if (cell.entry.ignored == 0)
                SendClicked(&cell);
        } else {
            SendClicked(nullptr);
        }
    }
    worker.Request(Step::kLayout);
    return true;
}

bool MusterBilderView::OnRButtonDown(WPARAM, LPARAM lParam)
{
    if (!enabled.load() || locked == 1 || !LockList())
        return true;
    // Both values are carried out of the locked block, because the menu opens after the mutex has
    // been released.
    int32_t marked = 0;
    bool hitCell = false;
    {
        CHeldMutex held(listMutex);
        if (cells.empty())
            return true;
        const int32_t hit = HitTest(lParam);
        if (hit >= 0) {
            hitCell = true;
            selection.Mark(hit);
            marked = selection.Count();
        } else {
            SendClicked(nullptr);
        }
    }
    if (hitCell) {
        // The menu runs its own loop; the list mutex is not held meanwhile, and the marks are
        // read again when the delete runs.
        CPopupMenu menu(hwnd, false);
        menu.Create();
        CStringObject deleteText(DeleteMenuText(marked).c_str());
        CStringObject separator("-");
        CStringObject closeText(ui::LanguageText(kCloseText));
        menu.AddItem(1400, &deleteText, false, false, false);
        menu.AddItem(1410, &separator, false, false, false);
        menu.AddItem(1411, &closeText, false, false, false);
        // Beside the pointer, as the other grids open theirs: the button's release then falls
        // outside the menu.
        POINT at{};
        GetCursorPos(&at);
        // Track gives the number of the chosen item; anything but the delete item leaves the
        // samples as they are.
        if (menu.Track(at.x + 5, at.y + 5) == 1400)
            DeleteMarkedSamples();
    }
    worker.Request(Step::kLayout);
    return true;
}

std::string MusterBilderView::DeleteMenuText(int32_t marked)
{
    // One sample has a text of its own, without a number in it.
    if (marked == 1)
        return ui::LanguageText(kDeleteOneText);
    // The text takes the count where it says "%d" (the language store keeps a file's
    // conversions those of the built-in text).
    char formatted[300];
    std::snprintf(formatted, sizeof formatted, ui::LanguageText(kDeleteSomeText), marked);
    return formatted;
}

// Deletes the marked samples from the database and from the grid and returns how many went; 0 also
// when the lock or the connection could not be had.
int32_t MusterBilderView::DeleteMarkedSamples()
{
    if (!LockList(1000))
        return 0;
    int32_t deleted = 0;
    {
        CHeldMutex held(listMutex);
        CScopedConnection session(database, true);
        if (!session.IsOpen())
            return 0;
        CellList kept;
        for (auto& cell : cells) {
            // A marked cell whose deletion fails goes to the kept ones, so the grid goes on
            // showing what the database still holds, in the former order.
            if (cell->marked && database->DeleteSample(int32_t(cell->entry.sampleId), session.get()))
                ++deleted;
            else
                kept.push_back(std::move(cell));
        }
        cells = std::move(kept);
    }
    // Announced after the block above, when the mutex is no longer held, and only if something was
    // deleted.
    if (deleted > 0 && g_controler)
        g_controler->Send(bus::kPatternsChanged, 0, 0, 0);
    worker.Request(Step::kLayout);
    return deleted;
}

bool MusterBilderView::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    // The wheel moves the bar and not the grid; a new position comes back through OnEvent as
    // kPositionChanged.
    if (scrollBar)
        scrollBar->OnMouseWheel(wParam, lParam);
    return true;
}

bool MusterBilderView::OnLButtonUp() { return true; }

bool MusterBilderView::OnKeyUp(WPARAM wParam, LPARAM)
{
    // For letters the key code is the capital's character code, so 'A' becomes 'a'. The mask keeps
    // the argument within 0 to 255, as tolower requires.
    const int key = std::tolower(int(wParam & 0xFF));
    if (key != 'a' && key != 'd')
        return true;
    bool any = false;
    if (LockList()) {
        CHeldMutex held(listMutex);
        // A marks all cells, D clears all marks.
        selection.MarkAll(key == 'a');
        any = !cells.empty();
    }
    // False as well when the lock was not obtained, so nothing is announced or redrawn for marks
    // that did not change.
    if (any) {
        SendClicked(nullptr);
        worker.Request(Step::kLayout);
    }
    return true;
}

int32_t MusterBilderView::SampleCount()
{
    // -1 means the lock was not obtained within a second, which sets it apart from 0 for an empty
    // grid.
    if (!LockList(1000))
        return -1;
    CHeldMutex held(listMutex);
    return int32_t(cells.size());
}

bool MusterBilderView::IsMarked(int32_t index)
{
    // A lock that could not be had looks the same to the caller as a cell that is not marked.
    if (!LockList(1000))
        return false;
    CHeldMutex held(listMutex);
    return selection.IsMarked(index);
}

int64_t MusterBilderView::SampleIdAt(int32_t index)
{
    if (!LockList(1000))
        return 0;
    CHeldMutex held(listMutex);
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. An index outside the list gives 0, as a missing lock does.
    return index >= 0 && size_t(index) < cells.size() ? cells[size_t(index)]->entry.sampleId : 0;
}

RECT MusterBilderView::SampleRectAt(int32_t index)
{
    if (!LockList(1000))
        return {};
    CHeldMutex held(listMutex);
    if (index < 0 || size_t(index) >= cells.size())
        return {};
    // The reference is good only while the mutex is held; the four edges are copied into the
    // result before it is released.
    const SampleEntry& e = cells[size_t(index)]->entry;
    return RECT{e.left, e.top, e.right, e.bottom};
}
