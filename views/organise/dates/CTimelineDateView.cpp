#include "views/organise/dates/CTimelineDateView.h"

#include "catalogue/DateSortDay.h"
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CNameCounterTable.h"
#include "core/CNamedMutexLock.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "core/CRectangle.h"
#include "core/CRingQueue.h"
#include "core/CStringObject.h"
#include "core/ViewCommand.h"
#include "ui/CApplicationBase.h"
#include "ui/CDibBitmap.h"
#include "ui/CGdiFont.h"
#include "ui/CSkinBitmap.h"
#include "ui/CTheme.h"
#include "ui/UControlHelpers.h"
#include "ui/UImageButton.h"
#include "ui/UScrollBar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kScrollChanged = 16;
constexpr int32_t kListWait = 100;   // the worker tries again after it while commands wait
constexpr int32_t kScrollBarHeight = 6;
constexpr int32_t kFrameTop = 26;
constexpr int32_t kLabelWidth = 120;
constexpr COLORREF kBackground = 0x303030;
constexpr COLORREF kEmptyFill = 0x444444;
constexpr COLORREF kFrame = 0x5E5E5E;
constexpr COLORREF kDark = 0x282828;
constexpr COLORREF kLabelText = 0x0A0A0A;
constexpr COLORREF kBoxFill = 0xB4B4B4;
constexpr COLORREF kMessageText = 0xDCDCDC;
constexpr int32_t kMonthTexts = 1234;   // January; the eleven others follow
constexpr int32_t kEmptyText = 1221;
constexpr int32_t kToggleTooltip = 537;
constexpr const char* kShrunkPref = "timelinedateview.shrinked";
constexpr const char* kBusyName = "CTimelineDateView";

using ScopedLock = CNamedMutexLock;

// The object of a command that is not run (refused, or still queued at the end).
void FreeCommandObject(ViewCommand* command)
{
    if (!command) return;
    if (command->operation == CTimelineDateView::kTakeDays) delete static_cast<CPtrList*>(command->object);
    command->object = nullptr;
}

}  // namespace

CTimelineDateView::CTimelineDateView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width,
                                     int32_t height, DWORD exStyle, bool createNow)
    : USwitchableView(application, id, x, y, width, height, exStyle, createNow)
{
    CAppHost* host = CAppHost::From(application);
    catalogue = host ? host->GetCatalogue() : nullptr;
    commands = std::make_unique<CRingQueue>(kQueueSize, "MutexTimelineDateViewFifo");
    textFont = std::make_unique<CGdiFont>(13, new CStringObject("Verdana"), false);
    labelFont = std::make_unique<CGdiFont>(11, new CStringObject("Verdana"), false);
    picture = new CDibBitmap(32, 32, false);
    picture->Create();
    if (g_theme) highlight = g_theme->GetHighlightColor();
    for (int32_t m = 0; m < 12; ++m)
        std::snprintf(monthNames[size_t(m)].data(), monthNames[size_t(m)].size(), "%s",
                      ui::LanguageText(kMonthTexts + m));
    clientWidth = width;
    clientHeight = height;

    scrollBar = new UScrollBar(this, id + 2, 0, height - kScrollBarHeight, width, kScrollBarHeight,
                               UScrollBar::kHorizontal);
    CSkinBitmap* skins[8];
    for (int32_t i = 0; i < 8; ++i) skins[i] = new CSkinBitmap(GetInstance(), 9040 + i);
    scrollBar->SetSkinBitmaps(skins);
    scrollBar->SetPage(kColumnWidth);
    scrollBar->Subclass(scrollBar);
    scrollBar->SetListener(this);
    scrollBar->Show();
    AdoptChild(scrollBar);
    scrollBar->SetZOrder(HWND_TOP);

    Start();
    SetAffinity(1);
}

CTimelineDateView::~CTimelineDateView()
{
    Queue(kStopWorker);
    running = 0;   // also when the queue refused the stop command
    Kill(INFINITE);
    while (RingSlot* slot = commands->Pop()) {
        auto* command = static_cast<ViewCommand*>(slot->load());
        *slot = nullptr;
        FreeCommandObject(command);
        ViewCommand::Free(command);
    }
    CAppHost* host = CAppHost::From(application);
    if (host && host->GetPrefsStore()) host->GetPrefsStore()->SetInt(kShrunkPref, IsShrunk() ? 1 : 0, 0);
    if (g_controler) g_controler->RemoveListener(this);
    DeleteOwnedChildren();   // the scroll bar and the toggle report to this view: they go before its days
    delete days;
    delete picture;
}

bool CTimelineDateView::Queue(int32_t operation, int32_t value, int32_t argument, void* object)
{
    ViewCommand* command = ViewCommand::New(0, value, argument, object, operation);
    ++pendingCommands;
    if (command && commands && commands->Push(command) == 1) {
        WakeWorker();
        return true;
    }
    // A full queue refused it (and logged it): the object is still the view's.
    --pendingCommands;
    if (command) {
        FreeCommandObject(command);
        ViewCommand::Free(command);
    } else if (operation == kTakeDays) {
        delete static_cast<CPtrList*>(object);
    }
    return false;
}

void CTimelineDateView::ShowTitleBar(bool flag)
{
    USwitchableView::ShowTitleBar(flag, nullptr);
    UImageButton* bar = GetTitleBar();
    if (!flag || !bar || toggle) return;
    bar->Enable(true);
    bar->SetListener(this);
    auto* skin = new CSkinBitmap(GetInstance(), 9069, 0, true);
    const int32_t w = std::max(1, skin->GetWidth());
    const int32_t h = std::max(1, skin->GetHeight() / 4);
    // On the view above its caption bar (as the date list's menu button): a child of the
    // caption bar is never painted by it.
    toggle = new UImageButton(GetInstance(), GetHwnd(), kToggleId, GetWidth() - 26, captionHeight / 2 - h / 2, w, h,
                              0, skin);
    toggle->SetBackgroundColor(0x444444);
    toggle->Create();
    toggle->SetFaceBitmap(new CSkinBitmap(GetInstance(), 9049));
    toggle->SetFaceOffset(2, 5);
    toggle->Subclass(toggle);
    toggle->SetListener(this);
    toggle->SetText("");
    toggle->AddTooltip(ui::LanguageText(kToggleTooltip), 250, nullptr);
    toggle->SetToggle(1);
    toggle->SetChecked(!IsShrunk());
    if (g_controler) g_controler->AddListener(toggle);
    AdoptChild(toggle);
    toggle->Show();
    toggle->SetZOrder(HWND_TOP);
}

void CTimelineDateView::SetDays(CPtrList* list)
{
    if (!list) return;
    Queue(kTakeDays, 0, 0, list);
}

void CTimelineDateView::UpdateDayCount(const DateSortDay* day)
{
    if (day) Queue(kSetDayCount, day->index, day->imageCount);
}

bool CTimelineDateView::HandleMessage(int32_t code, BusWord value, BusWord data, BusWord extra)
{
    switch (code) {
    case kScrollChanged: {
        if (reinterpret_cast<UScrollBar*>(extra) != scrollBar) return false;
        const int32_t position = static_cast<int32_t>(data);
        if (scrollPosition.exchange(position) != position) Queue(kRender);
        return true;
    }
    case bus::kSelectInTimeline:
        Queue(kSelectDay, static_cast<int32_t>(value));
        return true;
    case kToggleId:
        ShrinkOrExpand(value != 1);
        Queue(kRender);
        return true;
    default:
        return false;
    }
}

// --- mouse (user-interface thread) ---

int32_t CTimelineDateView::DayIndexAtCursor(int32_t x)
{
    const int32_t index = (x + 1) / kColumnWidth + scrollPosition.load();
    return index >= 0 && index < dayCount.load() ? index : -1;
}

int32_t CTimelineDateView::VisibleColumns() { return clientWidth.load() / kColumnWidth; }

// The mouse handlers never wait for the day list, which the worker may hold for a while (a
// render, a new list), so that no move or click is passed over: they count the day under the
// pointer here, from the x and the scroll position the event came at, and hand it to the
// worker, which marks it in its turn.

void CTimelineDateView::PointAt(int32_t index)
{
    // Only the latest place of the pointer matters: the moves that come while a hover waits in
    // the queue change its day instead of queueing more (a stuck worker would otherwise fill
    // the queue with moves and refuse a click).
    pointedIndex = index;
    if (hoverQueued.exchange(true)) return;
    if (!Queue(kHoverDay)) hoverQueued = false;   // refused (logged): the next move tries again
}

bool CTimelineDateView::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    UControl::OnMouseMove(wParam, lParam);
    Focus();
    if (dayCount.load() > 0) PointAt(DayIndexAtCursor(GET_X_LPARAM(lParam)));
    return true;
}

bool CTimelineDateView::OnMouseLeave()
{
    PointAt(-1);
    return true;
}

bool CTimelineDateView::OnLButtonDown(WPARAM, LPARAM lParam)
{
    Focus();
    // A day's index is its row in the date list, whose listeners are told here on this thread
    // before the worker sends the day.
    const int32_t generation = listGeneration.load();   // before the count: a list taken meanwhile is seen
    if (dayCount.load() < 1) return true;
    const int32_t index = DayIndexAtCursor(GET_X_LPARAM(lParam));
    if (commands->Pending() >= commands->Capacity()) {
        // Nothing is told then, so that the date list does not show a day the grid never got.
        std::fprintf(stderr, "tovix: timeline queue full, click on day %d refused\n", index);
        return true;
    }
    if (index >= 0 && g_controler) {
        g_controler->Send(bus::kSelectInDateList, index, 0, 0);
        g_controler->Send(bus::kReloadKeywordList, 0, 0, 0);
    }
    Queue(kChooseDay, index, generation);   // refused only when the queue filled since (logged)
    return true;
}

bool CTimelineDateView::OnRButtonDown(WPARAM, LPARAM)
{
    Focus();
    return true;
}

bool CTimelineDateView::OnLButtonDblClk(WPARAM, LPARAM)
{
    Focus();
    return true;
}

bool CTimelineDateView::OnLButtonUp() { return true; }

bool CTimelineDateView::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    if (scrollBar) {
        scrollBar->OnMouseWheel(wParam, lParam);
        CBoundedCounter* position = scrollBar->GetPosition();
        int32_t value = position ? position->Get() : scrollPosition.load();
        const int32_t extra = (LOWORD(wParam) & MK_SHIFT) ? 29 : (LOWORD(wParam) & MK_CONTROL) ? 9 : 0;
        if (extra) {
            value += GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? -extra : extra;
            value = std::clamp(value, 0, position ? std::max(0, position->GetUpper()) : 0);
            scrollBar->SetPosition(value);
            scrollBar->Invalidate(false);
        }
        scrollPosition = value;
    }
    Queue(kRender);
    return true;
}

// --- size and paint (user-interface thread) ---

void CTimelineDateView::PlaceScrollBar(int32_t width, int32_t height)
{
    if (!scrollBar) return;
    if (IsShrunk()) {
        scrollBar->Hide();
        return;
    }
    scrollBar->SetSize(width, scrollBar->GetHeight());
    scrollBar->MoveTo(0, height - scrollBar->GetHeight());
    scrollBar->Show();
    scrollBar->Invalidate(false);
}

void CTimelineDateView::SetSize(int32_t width, int32_t height)
{
    UControl::SetSize(width, height);
    clientWidth = width;
    clientHeight = height;
    if (captionBar) {
        captionBar->MoveTo(0, 0);
        captionBar->SetSize(width, captionHeight);
        captionBar->Invalidate(false);
    }
    PlaceScrollBar(width, height);
    if (toggle) {
        toggle->MoveTo(width - 49, std::max(0, (captionHeight - toggle->GetHeight()) / 2));
        toggle->Invalidate(false);
    }
    UpdateScrollRange();
    Queue(kRender);
}

void CTimelineDateView::Shrink()
{
    USwitchableView::Shrink();
    PlaceScrollBar(GetWidth(), GetHeight());
    if (toggle) toggle->SetChecked(!IsShrunk());
}

void CTimelineDateView::Expand()
{
    USwitchableView::Expand();
    PlaceScrollBar(GetWidth(), GetHeight());
    if (toggle) toggle->SetChecked(!IsShrunk());
}

bool CTimelineDateView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc) return true;
    ScopedLock lock(bitmapMutex, 1000);
    if (!lock) return true;
    if (picture && picture->GetHandle() && cachedWidth > 0)
        picture->Draw(paint->hdc, 0, 0);
    else
        FillFramedRect(paint->hdc, kFrame, CRectangle(0, kFrameTop, GetWidth(), GetHeight() - kScrollBarHeight),
                       kEmptyFill);
    return true;
}

bool CTimelineDateView::OnEraseBackground(WPARAM, LPARAM) { return true; }

COLORREF CTimelineDateView::PixelAt(int32_t x, int32_t y)
{
    ScopedLock lock(bitmapMutex, 1000);
    if (!lock || !picture || x < 0 || y < 0 || x >= cachedWidth || y >= cachedHeight) return 0xFFFFFFFF;
    return picture->GetPixel(x, y);
}

int32_t CTimelineDateView::GetSelectedIndex()
{
    ScopedLock lock(listMutex, 1000);
    return lock && selectedDay ? selectedDay->index : -1;
}

bool CTimelineDateView::GetDay(int32_t index, DateSortDay* out)
{
    ScopedLock lock(listMutex, 1000);
    DateSortDay* day = lock ? DayAt(index) : nullptr;
    if (day && out) *out = *day;
    return day != nullptr;
}

DateSortDay* CTimelineDateView::DayAt(int32_t index)
{
    if (!days || index < 0 || index >= days->Count()) return nullptr;
    return static_cast<DateSortDay*>(days->GetAt(index));
}

// --- worker ---

DWORD CTimelineDateView::Run()
{
    while (running.load() == 1 && !IsStopRequested()) {
        if (commands && listMutex.Lock(kListWait) == 1) {
            CNameCounterTable* busy = application ? application->GetNameCounterTable() : nullptr;
            if (busy) busy->SetNamedValue(new CStringObject(kBusyName, 0), 1);
            bool repaint = false;
            DateSortDay* chosen = nullptr;
            bool ran = false;
            if (RingSlot* slot = commands->Pop()) {
                auto* command = static_cast<ViewCommand*>(slot->load());
                *slot = nullptr;
                if (command) {
                    switch (command->operation) {
                    case kTakeDays:
                        ApplyDays(static_cast<CPtrList*>(command->object));
                        command->object = nullptr;
                        repaint = true;
                        break;
                    case kRender:
                        Render();
                        repaint = true;
                        break;
                    case kChooseDay:
                        // Sent below, without holding the list: the receivers run on this thread.
                        chosen = ChooseDay(command->value, command->argument);
                        repaint = true;
                        break;
                    case kSelectDay:
                        SelectDay(command->value);
                        repaint = true;
                        break;
                    case kSetDayCount:
                        SetDayCount(command->value, command->argument);
                        repaint = true;
                        break;
                    case kHoverDay:
                        repaint = HoverDay() || repaint;
                        break;
                    case kStopWorker: running = 0; break;
                    default: break;
                    }
                    FreeCommandObject(command);
                    ViewCommand::Free(command);
                    ran = true;
                }
            }
            listMutex.Unlock();
            if (chosen) SendDay(chosen);
            if (repaint) Invalidate(false);
            if (ran) --pendingCommands;
            if (busy) busy->SetNamedValue(new CStringObject(kBusyName, 0), 0);
        }
        if (running.load() != 1) break;
        if (commands && commands->Pending() > 0) continue;
        WaitForWork();   // until a command comes
    }
    return 0;
}

void CTimelineDateView::SendDay(DateSortDay* day)
{
    bus::Send<bus::kDayChosen>(0, 0, std::unique_ptr<DateSortDay>(day));
}

void CTimelineDateView::ApplyDays(CPtrList* list)
{
    // No count first, then the new generation: a click that sees the new generation counts
    // its day on this list or finds none.
    dayCount = 0;
    ++listGeneration;
    delete days;
    days = list;
    selectedDay = nullptr;
    hoveredIndex = -1;
    if (!days) return;
    days->SetIndexed(true);
    days->BuildIndex();
    const int32_t count = days->Count();
    size_t yearColour = 0, monthColour = 0;
    int32_t lastYear = -1, lastMonth = -1;
    for (int32_t i = 0; i < count; ++i) {
        DateSortDay* day = DayAt(i);
        if (!day) continue;
        if (day->year != lastYear) yearColour = (yearColour + 1) % kBandColours.size();
        if (day->month != lastMonth) monthColour = (monthColour + 1) % kBandColours.size();
        lastYear = day->year;
        lastMonth = day->month;
        day->selected = 0;
        day->hovered = 0;
        day->yearColour = kBandColours[yearColour];
        day->monthColour = kBandColours[monthColour];
    }
    scrollPosition = 0;   // before the count, for the same reason
    dayCount = count;
    UpdateScrollRange();
    Render();
}

void CTimelineDateView::UpdateScrollRange()
{
    if (!scrollBar || !scrollBar->GetPosition()) return;
    scrollBar->GetPosition()->SetUpper(std::max(1, dayCount.load() - VisibleColumns()));
    scrollBar->SetPosition(scrollPosition.load());
    scrollBar->Invalidate(false);
}

void CTimelineDateView::SelectDay(int32_t index)
{
    scrollPosition = std::clamp(index, 0, std::max(0, dayCount.load() - VisibleColumns()));
    if (selectedDay) {
        selectedDay->selected = 0;
        selectedDay->hovered = 0;
    }
    selectedDay = nullptr;
    if (DateSortDay* day = DayAt(index)) {
        day->selected = 1;
        selectedDay = day;
    }
    if (scrollBar) {
        scrollBar->SetPosition(scrollPosition.load());
        scrollBar->Invalidate(false);
    }
    Render();
}

DateSortDay* CTimelineDateView::ChooseDay(int32_t index, int32_t generation)
{
    if (generation != listGeneration.load()) {
        // A refill's list came in between: the day clicked went with the old list.
        std::fprintf(stderr, "tovix: timeline click on day %d of a replaced day list left\n", index);
        return nullptr;
    }
    if (selectedDay) selectedDay->selected = 0;
    selectedDay = nullptr;
    DateSortDay* day = DayAt(index);
    if (day) {
        day->selected = 1;
        selectedDay = day;
    }
    Render();
    if (!day) return nullptr;
    // The grid's source carries the date only.
    auto* chosen = new DateSortDay{};
    chosen->day = day->day;
    chosen->month = day->month;
    chosen->year = day->year;
    return chosen;
}

bool CTimelineDateView::HoverDay()
{
    hoverQueued = false;   // before the read: a move from now on queues another hover
    int32_t index = pointedIndex.load();
    if (!DayAt(index)) index = -1;
    const int32_t old = hoveredIndex.load();
    if (old == index) return false;
    if (DateSortDay* day = DayAt(old)) day->hovered = 0;
    hoveredIndex = index;
    if (DateSortDay* day = DayAt(index)) day->hovered = 1;
    Render();
    return true;
}

void CTimelineDateView::SetDayCount(int32_t index, int32_t count)
{
    if (DateSortDay* day = DayAt(index)) day->imageCount = count;
    Render();
}

std::string CTimelineDateView::HoverText(const DateSortDay& day)
{
    char text[300];
    if (day.imageCount >= 0)
        std::snprintf(text, sizeof text, "%02d.%02d.%04d (%d)", day.day, day.month, day.year, day.imageCount);
    else
        std::snprintf(text, sizeof text, "%02d.%02d.%04d (?)", day.day, day.month, day.year);
    if (day.comment[0] != '\0') {
        const size_t used = std::strlen(text);
        std::snprintf(text + used, sizeof text - used, ", %.*s", kCommentChars, day.comment);
    }
    return text;
}

int32_t CTimelineDateView::BarHeight(int32_t count) { return std::clamp(count, kMinBarHeight, kMaxBarHeight); }

std::vector<std::string> CTimelineDateView::YearLabels(int32_t year)
{
    char full[16], brief[16];
    std::snprintf(full, sizeof full, "%d", year);
    std::snprintf(brief, sizeof brief, "'%02d", ((year % 100) + 100) % 100);
    return {full, brief};
}

std::vector<std::string> CTimelineDateView::MonthLabels(const std::string& name, int32_t month)
{
    // The first three characters (not bytes: "März" keeps its "ä").
    size_t end = 0;
    for (int characters = 0; end < name.size() && characters < 3; ++characters)
        for (++end; end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80;) ++end;
    return {name, name.substr(0, end), std::to_string(month)};
}

std::vector<CTimelineDateView::LabelPlace> CTimelineDateView::PlaceLabels(
    const std::vector<int32_t>& starts, const std::vector<std::vector<int32_t>>& widths, int32_t end, int32_t maxWidth)
{
    std::vector<LabelPlace> places;
    int32_t previousEnd = 0;   // where the text of the label before ends
    for (size_t k = 0; k < starts.size() && k < widths.size(); ++k) {
        const int32_t x = starts[k];
        const int32_t limit = std::min(k + 1 < starts.size() ? starts[k + 1] : end, end);
        // One pixel of room stays free after the text, so that it never touches what follows.
        const int32_t room = std::min(maxWidth, limit - x) - 1;
        LabelPlace place{x, -1};
        for (size_t f = 0; f < widths[k].size(); ++f)
            if (widths[k][f] <= room) {
                place.form = int32_t(f);
                break;
            }
        if (place.form < 0 && k + 1 == starts.size() && !widths[k].empty()) {
            // A cut name says nothing: the last label moves left into the strip instead.
            const int32_t shortest = int32_t(widths[k].size()) - 1;
            const int32_t shifted = end - 1 - widths[k][size_t(shortest)];
            if (shifted >= previousEnd + 1 && shifted >= 0) place = {shifted, shortest};
        }
        if (place.form >= 0) previousEnd = place.x + widths[k][size_t(place.form)];
        places.push_back(place);
    }
    return places;
}

std::vector<int32_t> CTimelineDateView::MeasureForms(HDC dc, const std::vector<std::string>& forms)
{
    HGDIOBJ old = SelectObject(dc, labelFont->GetHandle());
    std::vector<int32_t> widths;
    for (std::string form : forms) {   // a copy: the call takes writable text
        RECT measured{0, 0, 1000, 10};
        DrawTextA(dc, form.data(), -1, &measured, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
        widths.push_back(measured.right - measured.left);
    }
    SelectObject(dc, old);
    return widths;
}

void CTimelineDateView::DrawLabel(HDC dc, std::string text, int32_t x, int32_t y)
{
    HGDIOBJ old = SelectObject(dc, labelFont->GetHandle());
    RECT box{x, y, x + kLabelWidth, y + 10};
    SetTextColor(dc, kLabelText);
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, text.data(), -1, &box, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, old);
}

void CTimelineDateView::DrawCentredText(HDC dc, const char* text, int32_t width, int32_t height)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s", text);
    RECT box{3, 20, width - 2, height - 2};
    HGDIOBJ old = SelectObject(dc, textFont->GetHandle());
    SetTextColor(dc, kMessageText);
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, buffer, -1, &box, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS);
    SelectObject(dc, old);
}

void CTimelineDateView::Render()
{
    // Drawn under the lock the paint shows the picture with: a bitmap is drawn through one
    // context at a time, so a render that met a paint drew nothing, and the old picture stayed
    // on the screen until the next change (a hovered day's box never came).
    ScopedLock drawing(bitmapMutex, 1000);
    if (!drawing) {
        Queue(kRender);   // the worker's next turn draws it: no change is left unshown
        return;
    }
    const int32_t W = std::max(1, clientWidth.load());
    const int32_t H = std::max(1, clientHeight.load());
    CDibBitmap* fresh = nullptr;
    CDibBitmap* target = picture;
    if (W != cachedWidth || H != cachedHeight) {
        fresh = new CDibBitmap(W, H, false);
        if (fresh->Create()) {
            target = fresh;
        } else {
            delete fresh;
            fresh = nullptr;
        }
    }
    if (!target) return;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, target->GetHandle());
    FillRect(dc, kBackground, CRectangle(0, 0, W, H));

    const int32_t count = dayCount.load();
    const int32_t first = std::clamp(scrollPosition.load(), 0, std::max(0, count - W / kColumnWidth));
    const int32_t y0 = GetTitleBarHeight() + 1;
    const DateSortDay* hovered = nullptr;
    int32_t hoverX = 0;
    if (days && count > 0) {
        // Bands and bars first, then the labels over them: a label runs over the following
        // columns up to the next label of its band (a shorter form where that is too short).
        struct Label {
            int32_t x, y;
            int32_t text;   // a year, or a month index + 1 for a month name
        };
        std::vector<Label> years, months;
        int32_t lastYear = -1, lastMonth = -1;
        int32_t bandEnd = 1;   // the labels end with the last column drawn, inside the strip
        for (int32_t i = first, x = 1; x <= W && i < count; ++i, x += kColumnWidth) {
            const DateSortDay* day = DayAt(i);
            if (!day) continue;
            FillRect(dc, day->yearColour, CRectangle(x, y0, x + kColumnWidth, y0 + 10));
            FillRect(dc, day->monthColour, CRectangle(x, y0 + 11, x + kColumnWidth, y0 + 21));
            bandEnd = std::min(x + kColumnWidth, W);
            if (day->year != lastYear) years.push_back({x, y0, day->year});
            if (day->month != lastMonth) months.push_back({x, y0 + 11, std::clamp(day->month - 1, 0, 11)});
            lastYear = day->year;
            lastMonth = day->month;
            const int32_t bar = BarHeight(day->imageCount);
            const bool isHovered = day->hovered && i == hoveredIndex.load();
            FillFramedRect(dc, isHovered ? highlight : kFrame, CRectangle(x, y0 + 22, x + 18, y0 + 22 + bar),
                           day->selected ? highlight : kEmptyFill);
            if (isHovered) {
                hovered = day;
                hoverX = x;
            }
        }
        for (const std::vector<Label>* labels : {&years, &months}) {
            std::vector<std::vector<std::string>> forms;
            std::vector<std::vector<int32_t>> widths;
            std::vector<int32_t> starts;
            for (const Label& label : *labels) {
                forms.push_back(labels == &years ? YearLabels(label.text)
                                                 : MonthLabels(monthNames[size_t(label.text)].data(), label.text + 1));
                widths.push_back(MeasureForms(dc, forms.back()));
                starts.push_back(label.x);
            }
            const std::vector<LabelPlace> places = PlaceLabels(starts, widths, bandEnd, kLabelWidth);
            for (size_t k = 0; k < places.size(); ++k)
                if (places[k].form >= 0)
                    DrawLabel(dc, forms[k][size_t(places[k].form)], places[k].x, (*labels)[k].y);
        }
    }
    if (hovered) {
        // Beside the column, else left of it; always inside the strip, which in a narrow middle
        // column is less wide than the box's own 260 pixels.
        const int32_t boxWidth = std::min(kBoxWidth, W - 2);
        int32_t boxX = hoverX + 20 < W - kBoxWidth ? hoverX + 20 : hoverX - kBoxWidth;
        boxX = std::clamp(boxX, 1, std::max(1, W - 1 - boxWidth));
        FillFramedRect(dc, kFrame, CRectangle(boxX, y0 + 2, boxX + boxWidth, y0 + 2 + 17), kBoxFill);
        std::string text = HoverText(*hovered);
        RECT box{boxX + 2, y0 + 2, boxX + boxWidth, y0 + 18};
        HGDIOBJ old = SelectObject(dc, textFont->GetHandle());
        SetTextColor(dc, kLabelText);
        SetBkMode(dc, TRANSPARENT);
        DrawTextA(dc, text.data(), -1, &box, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS);
        SelectObject(dc, old);
    }
    if (count == 0) DrawCentredText(dc, ui::LanguageText(kEmptyText), W, H);
    Bevel(dc, kFrame, kDark, CRectangle(0, kFrameTop, W, H - 1));
    SelectObject(dc, previous);
    DeleteDC(dc);
    if (fresh) {
        delete picture;
        picture = fresh;
        cachedWidth = W;
        cachedHeight = H;
    }
}
