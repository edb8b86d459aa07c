/*
 * Keeps a date as plain numbers and paints the whole face, header and day grid, into one
 * off-screen picture that painting only copies to the window. Mouse and key handlers change the
 * numbers and flags, then Render redraws the picture and Invalidate with Update shows it. A press
 * and its release open the calendar, which holds the mouse capture until a click outside, Enter or
 * Escape closes it. Typed digits wait in a buffer that belongs to the caret's part, so they are
 * committed or dropped before the caret moves or the date is stepped.
 */
#include "ui/UDatePicker.h"

#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "ui/CDibBitmap.h"
#include "ui/CGdiFont.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/CSkinBitmap.h"
#include "ui/UDialog.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <tuple>

namespace {

// Grid geometry in pixels, shared by HitTestDay and Render so that a day is hit where it is drawn.
// Five rows of seven give 35 cells, enough for 31 days; the columns are plain sevens and not
// weekdays.
constexpr int32_t kCellWidth = 24;
constexpr int32_t kCellHeight = 16;
constexpr int32_t kGridTop = 39;
constexpr int32_t kGridLeft = 1;
constexpr int32_t kRows = 5;
constexpr int32_t kColumns = 7;
constexpr int32_t kArrowWidth = 11;
constexpr int32_t kArrowHeight = 10;

// Indexed by Part, so the order must stay day, month, year. The gaps to the right of month and
// year leave room for the arrows.
constexpr RECT kPartAreas[] = {{10, 6, 50, 20}, {50, 6, 90, 20}, {110, 6, 150, 20}};

// The rectangle comes by value because DrawTextA takes it by pointer. Sixteen characters hold even
// the longest int with a dot and the terminator.
void DrawCentred(HDC dc, const char* format, int32_t value, RECT area)
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    DrawTextA(dc, text, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace

UDatePicker::UDatePicker(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
    : UControl(parent, id, x, y, width, height, 0, true)
{
    Init();
}

UDatePicker::UDatePicker(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
    : UControl(parent, id, x, y, width, height, 0, false)
{
    // Must be set before Init, which takes the instance for the arrow bitmaps from the parent
    // dialog when there is one.
    parentDialog = parent ? parent->GetParentDialog() : nullptr;
    Init();
    Create();
}

UDatePicker::UDatePicker(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                         int32_t height)
    : UControl(instance, parent, id, x, y, width, height, 0, false, 0)
{
    Init();
    Create();
}

UDatePicker::~UDatePicker()
{
    delete picture;
    delete smallFont;
    delete largeFont;
    delete upArrow;
    delete downArrow;
}

// The century rule matters for the leap day: 1900 divides by 100 but not by 400 and gives 28,
// while 2000 divides by 400 and gives 29.
int32_t UDatePicker::DaysInMonth(int32_t year, int32_t month)
{
    switch (month) {
    case 4: case 6: case 9: case 11: return 30;
    case 2: {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    default: return 31;
    }
}

// The cached handle belongs to the picture just deleted, so it is fetched again here. The new
// picture has no content until Render runs.
void UDatePicker::MakePicture(int32_t pictureWidth, int32_t pictureHeight)
{
    delete picture;
    picture = new CDibBitmap(pictureWidth, pictureHeight, false);
    picture->Create();
    pictureHandle = picture->GetHandle();
}

// Deletes what an earlier call made, so it can run again. It also sets the date to zeros and the
// open size to the control's own size: without a later SetOpenSize the calendar opens no larger
// than the field.
void UDatePicker::Init()
{
    state = kClosedState;
    hover = monthZone = yearZone = false;
    monthUp = monthDown = yearUp = yearDown = false;
    openWidth = width;
    openHeight = height;
    year = month = day = selectedDay = 0;
    hoverDay = 0;
    textColour = 0xDCDCDC;
    delete smallFont;
    smallFont = new CGdiFont(13, "Arial", false);
    delete largeFont;
    largeFont = new CGdiFont(15, "Arial", false);
    HINSTANCE owner = parentDialog ? parentDialog->GetInstance() : GetInstance();
    delete upArrow;
    upArrow = new CSkinBitmap(owner, 9062, 0, false);
    delete downArrow;
    downArrow = new CSkinBitmap(owner, 9063, 0, false);
    MakePicture(width, height);
    if (pictureHandle) Render();
}

// The picture only grows here: each side takes the larger of the new and the allocated size. With
// 171 x 26 allocated, a request for 171 x 120 makes a picture of 171 x 120; a later smaller
// request keeps it.
void UDatePicker::SetOpenSize(int32_t newWidth, int32_t newHeight)
{
    openWidth = newWidth;
    openHeight = newHeight;
    // The picture must hold the open calendar, not only the closed header.
    if (picture && (newWidth > picture->GetAllocWidth() || newHeight > picture->GetAllocHeight())) {
        MakePicture(std::max(newWidth, picture->GetAllocWidth()), std::max(newHeight, picture->GetAllocHeight()));
        if (pictureHandle) Render();
    }
}

// Runs after each change of month or year, which can leave the day too high: 31 March stepped back
// to February 2023 becomes 28. The lost day is not remembered, so going on to March again gives
// 28.
void UDatePicker::KeepDaysInMonth()
{
    const int32_t last = DaysInMonth(year, month);
    day = std::min(day, last);
    selectedDay = std::min(selectedDay, last);
}

// Drops pending digits and the remembered typed day first, or a later commit would write them over
// the new date. Nothing is repainted here; Refresh shows the new date.
void UDatePicker::SetDate(int32_t newYear, int32_t newMonth, int32_t newDay, int32_t newSelectedDay)
{
    typed.clear();
    typedDay = 0;
    year = newYear;
    month = newMonth;
    day = newDay;
    selectedDay = newSelectedDay;
    KeepDaysInMonth();
}

bool UDatePicker::GetDate(int32_t* outYear, int32_t* outMonth, int32_t* outDay)
{
    if (outYear) *outYear = year;
    if (outMonth) *outMonth = month;
    if (outDay) *outDay = day;
    return true;
}

void UDatePicker::Refresh()
{
    Render();
    Invalidate(false);
    Update();
}

void UDatePicker::Notify(int32_t code)
{
    if (listener) listener->HandleMessage(GetId(), code, 0, reinterpret_cast<BusWord>(this));
}

// Clears the zone and arrow flags on every call, so they always describe the last point tested.
// Below the header they all stay false.
int32_t UDatePicker::HitTestDay(int32_t px, int32_t py)
{
    monthZone = yearZone = false;
    monthUp = monthDown = yearUp = yearDown = false;
    if (py <= kHeaderHeight) {
        monthZone = px > 52 && px <= 105;
        yearZone = px > 105 && px <= 169;
        const bool upRow = py > 1 && py <= 11;
        const bool downRow = py > 13 && py <= 23;
        const bool monthArrows = px > 91 && px <= 102;
        const bool yearArrows = px > 154 && px <= 165;
        monthUp = monthArrows && upRow;
        monthDown = monthArrows && downRow;
        yearUp = yearArrows && upRow;
        yearDown = yearArrows && downRow;
    }
    const int32_t last = DaysInMonth(year, month);
    for (int32_t row = 0; row < kRows; ++row) {
        const int32_t top = kGridTop + row * kCellHeight;
        for (int32_t column = 1; column <= kColumns; ++column) {
            const int32_t left = kGridLeft + (column - 1) * kCellWidth;
            // Both edges count, so neighbouring cells share a border pixel and the first one wins:
            // px 25 falls to column 1. Cells past the month's end give its last day: in a February
            // of 28 days, row 4 column 1 is 29 and returns 28.
            if (left <= px && px <= left + kCellWidth && top <= py && py <= top + kCellHeight)
                return std::clamp(column + row * kColumns, 1, last);
        }
    }
    return 0;
}

// Draws from the back to the front: frame, header zones, day cells, header values, arrows. The
// grid is drawn in the closed state too; it starts at y 39, below the closed height of 26, so it
// stays out of sight until the window grows.
void UDatePicker::Render()
{
    if (!pictureHandle) return;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previousBitmap = SelectObject(dc, pictureHandle);
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    if (state == kOpen) hover = false;
    FillFramedRect(dc, state == kOpen ? 0xFFBB77 : 0x3D3D3D, CRectangle(0, 0, w, h), hover ? 0x4B4B4B : 0x292929);
    const int previousMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF previousColour = ::SetTextColor(dc, textColour);
    Line(dc, CIntPair(w - 1, kHeaderHeight), CIntPair(1, kHeaderHeight), 0x505050, 1);
    if (monthZone) FillFramedRect(dc, 0x5E5E5E, CRectangle(53, 2, 105, 25), 0x525252);
    if (yearZone) FillFramedRect(dc, 0x5E5E5E, CRectangle(106, 2, 168, 25), 0x525252);

    HGDIOBJ previousFont = SelectObject(dc, smallFont->GetHandle());
    const int32_t last = DaysInMonth(year, month);
    for (int32_t d = 1; d <= last; ++d) {
        // Day 17 gives row 16 / 7 = 2 and column 16 % 7 + 1 = 3, the inverse of the sum in
        // HitTestDay.
        const int32_t row = (d - 1) / kColumns;
        const int32_t column = (d - 1) % kColumns + 1;
        const int32_t cx = kGridLeft + (column - 1) * kCellWidth;
        const int32_t cy = kGridTop + row * kCellHeight;
        if (d == selectedDay)
            FillFramedRect(dc, 0xFFBB77, CRectangle(cx, cy, cx + kCellWidth, cy + kCellHeight), 0x505050);
        else
            FillRect(dc, 0x292929, CRectangle(cx, cy, cx + kCellWidth, cy + kCellHeight));
        if (d == hoverDay)
            FillFramedRect(dc, 0x969696, CRectangle(cx, cy, cx + kCellWidth, cy + kCellHeight), 0x787878);
        DrawCentred(dc, "%d", d, RECT{cx, cy, cx + 26, cy + kCellHeight});
    }
    SelectObject(dc, largeFont->GetHandle());
    const int32_t values[] = {selectedDay, month, year};
    const char* formats[] = {"%d.", "%d.", "%d"};
    // The caret also shows on a closed field that has the focus, since digits and arrow keys work
    // there without opening the calendar.
    const bool caretShown = enabled && (state == kOpen || GetFocus() == GetHwnd());
    for (int32_t part = kDayPart; part <= kYearPart; ++part) {
        RECT area = kPartAreas[part];
        if (part == caretPart && caretShown) {
            // The part that takes typed digits is underlined; digits typed so far show in it.
            Line(dc, CIntPair(area.left + 4, 21), CIntPair(area.right - 4, 21), 0xFFBB77, 1);
            if (!typed.empty()) {
                DrawCentred(dc, "%d", std::atoi(typed.c_str()), area);
                continue;
            }
        }
        DrawCentred(dc, formats[part], values[part], area);
    }
    for (const auto& [arrow, ax, ay] : {std::tuple{upArrow, 92, 2}, std::tuple{upArrow, 155, 2},
                                        std::tuple{downArrow, 92, 14}, std::tuple{downArrow, 155, 14}})
        if (arrow) arrow->AlphaDraw(dc, ax, ay, kArrowWidth, kArrowHeight, 0, 0, kArrowWidth, kArrowHeight);
    // The old objects go back in before the DC is deleted. A bitmap can be selected into only one
    // DC at a time, so the picture must be released here before anything else can select it.
    SelectObject(dc, previousFont);
    ::SetTextColor(dc, previousColour);
    SetBkMode(dc, previousMode);
    SelectObject(dc, previousBitmap);
    DeleteDC(dc);
}

// Reports true even when the buffer gives no DC; nothing is drawn then. The picture may be taller
// than the closed window, whose edge cuts off the grid.
bool UDatePicker::DrawItem(HDC target)
{
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    CMemoryDCBitmap buffer(target, w, h, 0);
    HDC dc = buffer.GetDC();
    if (!dc) return true;
    FillRect(dc, backgroundColor, CRectangle(0, 0, w, h));
    if (picture) picture->Draw(dc, 0, 0);
    return true;
}

bool UDatePicker::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (IsShown() && paint) DrawItem(paint->hdc);
    return true;
}

bool UDatePicker::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    if (!enabled) return true;
    UControl::OnMouseMove(wParam, lParam);
    hover = true;
    // The words are read as signed, because a captured mouse left of or above the window has
    // negative coordinates. The call also sets the header flags that Render uses.
    hoverDay = HitTestDay(static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
    Refresh();
    return true;
}

bool UDatePicker::OnMouseLeave()
{
    if (!enabled) return true;
    UControl::OnMouseLeave();
    hover = false;
    hoverDay = 0;
    monthZone = yearZone = false;
    Refresh();
    return true;
}

void UDatePicker::MoveCaret(int32_t part)
{
    // Committing comes before the caret changes, since CommitTyped decides by caretPart where the
    // digits go. Left on the day and Right on the year stay where they are through the clamp.
    CommitTyped();
    caretPart = std::clamp(part, int32_t(kDayPart), int32_t(kYearPart));
}

bool UDatePicker::OnLButtonDown(WPARAM, LPARAM lParam)
{
    if (!enabled) return true;
    const int32_t px = static_cast<int16_t>(LOWORD(lParam));
    const int32_t py = static_cast<int16_t>(HIWORD(lParam));
    // A click on the day, the month or the year puts the caret there.
    if (py >= 0 && py <= kHeaderHeight) {
        if (px >= 0 && px < 50)
            MoveCaret(kDayPart);
        else if (px >= 50 && px <= 91)
            MoveCaret(kMonthPart);
        else if (px >= 103 && px <= 154)
            MoveCaret(kYearPart);
    }
    // The press only arms the field; OnLButtonUp opens it, so the capture is not taken in the
    // middle of a click.
    if (state == kClosedState) {
        state = kPressed;
    } else if (state == kOpen) {
        // Captured clicks left of or above the calendar arrive with negative coordinates: they
        // are outside as well.
        if (px >= 0 && py >= 0 && px <= GetWidth() && py <= GetHeight()) {
            if (py > kHeaderHeight) {
                hoverDay = HitTestDay(px, py);
                if (hoverDay != 0) {
                    typed.clear();
                    typedDay = 0;
                    selectedDay = hoverDay;
                    day = hoverDay;
                }
            } else {
                // Called for its arrow flags; the result is not needed, as the header holds no
                // days.
                HitTestDay(px, py);
                // A click on an arrow drops unfinished digits instead of committing them. The
                // arrows lie outside the ranges that move the caret, so the digits are still
                // pending at this point.
                if (monthUp || monthDown || yearUp || yearDown) {
                    typed.clear();
                    typedDay = 0;
                }
                // Unlike the Up key, the arrow carries into the year: December 2023 goes to
                // January 2024.
                if (monthUp && ++month > 12) {
                    month = 1;
                    ++year;
                }
                if (monthDown && --month < 1) {
                    month = 12;
                    year = std::max(year - 1, kFirstYear);
                }
                if (yearUp) ++year;
                if (yearDown) year = std::max(year - 1, kFirstYear);
                KeepDaysInMonth();
            }
            hover = true;
            Render();
        } else {
            CloseCalendar();
        }
    }
    Invalidate(false);
    Update();
    return true;
}

bool UDatePicker::OnLButtonDblClk(WPARAM wParam, LPARAM lParam)
{
    // The second click of a quick pair arrives as a double click: it steps the arrow again.
    if (state == kOpen) return OnLButtonDown(wParam, lParam);
    return true;
}

bool UDatePicker::OnLButtonUp()
{
    if (!enabled) return true;
    if (state == kPressed) {
        OpenCalendar();
        return true;
    }
    Invalidate(false);
    Update();
    return true;
}

void UDatePicker::OpenCalendar()
{
    // The state changes before the listener is told, so a listener that asks GetState already sees
    // the open calendar.
    state = kOpen;
    Notify(kOpened);
    // The calendar grows over the controls below the field; the owner hides what it covers.
    HDWP info = BeginDeferWindowPos(1);
    info = DeferSize(info, openWidth, openHeight);
    EndDeferWindowPos(info);
    SetWindowPos(GetHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Focus();
    hover = false;
    Render();
    Invalidate(false);
    Update();
    // The capture comes last and brings clicks outside the window to OnLButtonDown, which closes
    // the calendar on them.
    SetCapture(GetHwnd());
}

void UDatePicker::CloseCalendar()
{
    // Pending digits are taken before the listener hears of the closing, so its GetDate reads the
    // finished date. Enter, Escape and a click outside all come through here and keep the changes.
    CommitTyped();
    state = kClosedState;
    ReleaseCapture();
    Notify(kClosed);
    SetSize(kClosedWidth, kHeaderHeight);
    Render();
}

// A value out of range is dropped and the old one stays. The day typed last is applied again after
// every commit: 31 typed while February 2023 shows gives 28 at first, and typing month 3 next
// brings 31 back.
void UDatePicker::CommitTyped()
{
    if (typed.empty()) return;
    const int32_t value = std::atoi(typed.c_str());
    typed.clear();
    switch (caretPart) {
    case kDayPart:
        // A day typed before its month (31 while February shows) holds once the month is typed.
        if (value >= 1 && value <= 31) typedDay = value;
        break;
    case kMonthPart:
        if (value >= 1 && value <= 12) month = value;
        break;
    default:
        if (value >= kFirstYear && value <= 9999) year = value;
        break;
    }
    if (typedDay) day = selectedDay = typedDay;
    KeepDaysInMonth();
}

void UDatePicker::StepPart(int32_t delta)
{
    CommitTyped();
    // A step ends the typed entry; otherwise a later typed month would bring the old typed day
    // back.
    typedDay = 0;
    switch (caretPart) {
    case kDayPart: {
        const int32_t last = DaysInMonth(year, month);
        // Wraps within the month: from 31 of 31, Up gives (30 + 1 + 31) % 31 + 1 = 1, and from 1,
        // Down gives (0 - 1 + 31) % 31 + 1 = 31. Adding the length keeps the left side of % from
        // going negative.
        day = selectedDay = (std::clamp(selectedDay, 1, last) - 1 + delta + last) % last + 1;
        break;
    }
    case kMonthPart:
        // Wraps the same way and leaves the year alone: Up from 12 gives 1 of the same year.
        month = (std::clamp(month, 1, 12) - 1 + delta + 12) % 12 + 1;
        break;
    default:
        year = std::max(year + delta, kFirstYear);
        break;
    }
    KeepDaysInMonth();
}

// False means the key was not used. That includes Enter and Escape on a closed field, and
// Backspace edits only digits that are still pending.
bool UDatePicker::OnKeyDown(WPARAM wParam, LPARAM)
{
    if (!enabled) return false;
    switch (wParam) {
    case VK_UP: StepPart(1); break;
    case VK_DOWN: StepPart(-1); break;
    case VK_LEFT: MoveCaret(caretPart - 1); break;
    case VK_RIGHT: MoveCaret(caretPart + 1); break;
    case VK_HOME: MoveCaret(kDayPart); break;
    case VK_END: MoveCaret(kYearPart); break;
    case VK_BACK:
        if (!typed.empty()) typed.pop_back();
        break;
    case VK_RETURN:
    case VK_ESCAPE:
        if (state != kOpen) return false;
        CloseCalendar();
        break;
    default:
        return false;
    }
    Refresh();
    return true;
}

bool UDatePicker::OnChar(WPARAM wParam, LPARAM)
{
    if (!enabled || wParam < '0' || wParam > '9') return false;
    typed.push_back(char(wParam));
    const int32_t value = std::atoi(typed.c_str());
    // The part is complete once no further digit could make a valid value: the caret then
    // goes on to the next part.
    const bool complete = caretPart == kYearPart ? typed.size() >= 4
                          : caretPart == kMonthPart ? typed.size() >= 2 || value > 1
                                                    : typed.size() >= 2 || value > 3;
    if (complete) {
        // The commit must see the old caret part. After the year the caret stays, and the emptied
        // buffer lets the next digit begin a new year.
        CommitTyped();
        if (caretPart < kYearPart) ++caretPart;
    }
    Refresh();
    return true;
}

void UDatePicker::Enable(bool enable)
{
    UControl::Enable(enable);
    // The colour is baked into the picture, so the change shows only after the Refresh below.
    textColour = enable ? 0xDCDCDC : 0xB4B4B4;
    Refresh();
}
