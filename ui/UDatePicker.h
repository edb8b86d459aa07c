// A compact date field (day, month, year). A click opens it into a small calendar over the
// controls below it (the owner hides those while it is open): arrows change month and year, a
// click on a day selects it, a click anywhere else closes it again. The part under the caret (day, month or year, chosen by
// a click on it or with Left and Right) takes typed digits, and Up and Down step it. The listener
// hears (id, 1, 0, picker) when the calendar opens and (id, 2, 0, picker) when it closes; it
// reads the date with GetDate. The grid offers only the days of the shown month.
#pragma once

#include "ui/UControl.h"

#include <string>

class CDibBitmap;
class CGdiFont;
class CSkinBitmap;

class UDatePicker : public UControl
{
public:
    static constexpr int32_t kOpened = 1;
    static constexpr int32_t kClosed = 2;
    static constexpr int32_t kClosedWidth = 171;
    static constexpr int32_t kHeaderHeight = 26;
    static constexpr int32_t kFirstYear = 1970;
    enum State { kClosedState = 0, kPressed = 1, kOpen = 2 };

    UDatePicker(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
    UDatePicker(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
    UDatePicker(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
    ~UDatePicker() override;

    bool DrawItem(HDC hdc) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;
    // A quick second click on an arrow counts like the first.
    bool OnLButtonDblClk(WPARAM wParam, LPARAM lParam) override;
    bool OnKeyDown(WPARAM wParam, LPARAM lParam) override;
    bool OnChar(WPARAM wParam, LPARAM lParam) override;
    void Enable(bool enable) override;

    virtual void SetOpenSize(int32_t width, int32_t height);
    // Days beyond the month's length are brought back to its last day.
    virtual void SetDate(int32_t year, int32_t month, int32_t day, int32_t selectedDay);
    virtual bool GetDate(int32_t* year, int32_t* month, int32_t* day);
    virtual void Refresh();
    virtual void Init();

    // The day under a point of the open calendar (0 for none): the header at y < 26, the day
    // grid below it; sets the header zone and arrow flags.
    int32_t HitTestDay(int32_t px, int32_t py);
    enum Part { kDayPart = 0, kMonthPart = 1, kYearPart = 2 };
    int32_t GetCaretPart() const { return caretPart; }
    // The number of days the grid offers for a month (31 outside 1..12).
    static int32_t DaysInMonth(int32_t year, int32_t month);

    int32_t GetState() const { return state; }
    int32_t GetSelectedDay() const { return selectedDay; }
    int32_t GetHoverDay() const { return hoverDay; }
    bool IsMonthZone() const { return monthZone; }
    bool IsYearZone() const { return yearZone; }
    CDibBitmap* GetPicture() const { return picture; }

protected:
    void Render();
    void MakePicture(int32_t pictureWidth, int32_t pictureHeight);
    void KeepDaysInMonth();
    void Notify(int32_t code);
    void OpenCalendar();
    void CloseCalendar();
    void StepPart(int32_t delta);
    void MoveCaret(int32_t part);
    // Takes the digits typed into the caret's part when they make a valid value.
    void CommitTyped();

    int32_t state = kClosedState;
    bool hover = false;
    bool monthZone = false;
    bool yearZone = false;
    CDibBitmap* picture = nullptr;
    HBITMAP pictureHandle = nullptr;
    CGdiFont* smallFont = nullptr;
    CGdiFont* largeFont = nullptr;
    int32_t openWidth = 0;
    int32_t openHeight = 0;
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t selectedDay = 0;
    int32_t hoverDay = 0;
    CSkinBitmap* upArrow = nullptr;
    CSkinBitmap* downArrow = nullptr;
    bool monthUp = false;
    bool monthDown = false;
    bool yearUp = false;
    bool yearDown = false;
    COLORREF textColour = 0xDCDCDC;
    int32_t caretPart = kDayPart;
    std::string typed;   // digits typed into the caret's part, not yet taken
    int32_t typedDay = 0;   // the day last typed, kept through the month's and year's typing
};
