// The strip across the middle column (view 30200) that shows every shooting day as one
// 20-pixel column: a year band, a month band with the month's name and a bar that grows with
// the day's number of pictures. The date sort view hands it a copy of its day list after every
// refill and each count it learns; the two views follow each other's selection. Hovering a
// column shows the day's date, count and comment; a click selects the day in both views and
// makes it the grid's source (bus::kDayChosen).
//
// Everything is drawn by the view's worker into an off-screen bitmap that the paint handler
// copies; the worker takes its work from a command queue (1024 entries). The mouse handlers
// never wait for the worker's day list: they count the day under the pointer and queue it.
#pragma once

#include "core/CNamedMutex.h"
#include "core/CThreadBase.h"
#include "ui/USwitchableView.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDibBitmap;
class CGdiFont;
class CMainCatalog;
class CPtrList;
class CRingQueue;
class UImageButton;
class UScrollBar;
struct DateSortDay;

class CTimelineDateView : public USwitchableView, public CThreadBase
{
public:
    static constexpr int32_t kViewId = 30200;
    static constexpr int32_t kToggleId = 14024;
    static constexpr int32_t kColumnWidth = 20;
    static constexpr int32_t kMaxBarHeight = 20;
    static constexpr int32_t kMinBarHeight = 5;
    static constexpr int32_t kQueueSize = 1024;
    static constexpr int32_t kBoxWidth = 260;
    static constexpr int32_t kCommentChars = 128;
    static constexpr std::array<uint32_t, 10> kBandColours = {0x4953DD, 0x49A3DD, 0x49DBDD, 0x49DDA7, 0x9FDC48,
                                                              0xDCBF48, 0xDB6448, 0xDB4898, 0xCB48DB, 0x6E48DB};

    // Commands of the worker's queue.
    enum Command : int32_t {
        kTakeDays = 1,    // object: the new day list (owned from then on)
        kRender = 2,
        kChooseDay = 3,   // value: the day index a click hit (-1: none), argument: the list's generation then
        kSelectDay = 4,   // value: day index
        kSetDayCount = 5, // value: day index, argument: count
        kStopWorker = 6,
        kHoverDay = 7,    // the day at pointedIndex; one at most in the queue
    };

    CTimelineDateView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                      DWORD exStyle, bool createNow);
    ~CTimelineDateView() override;

    bool HandleMessage(int32_t code, BusWord value, BusWord data, BusWord extra) override;
    void SetSize(int32_t width, int32_t height) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnRButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDblClk(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;
    void Shrink() override;
    void Expand() override;

    using USwitchableView::ShowTitleBar;
    // The caption bar with the collapse switch (the factory calls this once after construction).
    virtual void ShowTitleBar(bool flag);
    // Takes over an owning list of DateSortDay copies (null: nothing).
    virtual void SetDays(CPtrList* days);
    // The count the date sort view learnt for one of its days.
    virtual void UpdateDayCount(const DateSortDay* day);

    // The day under the cursor at client x, or -1.
    int32_t DayIndexAtCursor(int32_t x);
    int32_t VisibleColumns();
    // Height of a day's bar for its count.
    static int32_t BarHeight(int32_t count);
    // The hover box's text: date, count (? when not counted) and the comment's first 128
    // characters.
    static std::string HoverText(const DateSortDay& day);
    // The forms of a year's and a month's label, longest first: "1998", "'98"; the month's
    // name, its first three characters, its number.
    static std::vector<std::string> YearLabels(int32_t year);
    static std::vector<std::string> MonthLabels(const std::string& name, int32_t month);

    // Where a band's labels go and which form each shows. A label starts at its first column
    // and may run over the following ones up to the next label, at most `maxWidth`, never past
    // `end` (the end of the last column drawn, within the strip). It shows its longest form
    // that fits (`widths`: each form's width, longest form first); the last label, when none
    // fits, moves left until its shortest form ends at `end`, as long as it stays clear of the
    // label before; else it is left out (form -1).
    struct LabelPlace {
        int32_t x;
        int32_t form;
    };
    static std::vector<LabelPlace> PlaceLabels(const std::vector<int32_t>& starts,
                                               const std::vector<std::vector<int32_t>>& widths, int32_t end,
                                               int32_t maxWidth);

    // For the tests and the application: the shown state.
    bool IsIdle() const { return pendingCommands.load() == 0; }
    int32_t GetDayCount() const { return dayCount.load(); }
    int32_t GetScrollPosition() const { return scrollPosition.load(); }
    int32_t GetSelectedIndex();
    int32_t GetHoveredIndex() const { return hoveredIndex.load(); }
    // A copy of the day at the index (false when there is none).
    bool GetDay(int32_t index, DateSortDay* out);
    // A pixel of the last rendered picture (0xFFFFFFFF outside it).
    COLORREF PixelAt(int32_t x, int32_t y);
    UScrollBar* GetScrollBar() const { return scrollBar; }
    UImageButton* GetToggle() const { return toggle; }

protected:
    DWORD Run() override;

private:
    bool Queue(int32_t operation, int32_t value = 0, int32_t argument = 0, void* object = nullptr);
    void ApplyDays(CPtrList* days);
    void UpdateScrollRange();
    void SelectDay(int32_t index);
    // A click's selection of the day at the index, made on the list of that generation; the
    // copy of the chosen day's date to send (null when no day is chosen).
    DateSortDay* ChooseDay(int32_t index, int32_t generation);
    // The day under the pointer (-1: none) for the worker, which shows its box.
    void PointAt(int32_t index);
    // Marks the day at pointedIndex as hovered and renders when that changed it (true then).
    bool HoverDay();
    void SetDayCount(int32_t index, int32_t count);
    // The chosen day to the library data adapter, which owns it from then on.
    void SendDay(DateSortDay* day);
    void Render();
    // A label drawn in the longest of its forms that fits the room up to the next label.
    // The width of each form in the label font.
    std::vector<int32_t> MeasureForms(HDC dc, const std::vector<std::string>& forms);
    void DrawLabel(HDC dc, std::string text, int32_t x, int32_t y);
    void DrawCentredText(HDC dc, const char* text, int32_t width, int32_t height);
    DateSortDay* DayAt(int32_t index);
    void PlaceScrollBar(int32_t width, int32_t height);

    CMainCatalog* catalogue = nullptr;   // not used for queries
    UScrollBar* scrollBar = nullptr;
    UImageButton* toggle = nullptr;
    CNamedMutex listMutex{"MutexTimelineDateView", false};
    CNamedMutex bitmapMutex{"MutexBitmapTimelineDateView", false};
    std::unique_ptr<CRingQueue> commands;
    std::unique_ptr<CGdiFont> textFont;    // height 13: box and message
    std::unique_ptr<CGdiFont> labelFont;   // height 11: year and month labels
    CPtrList* days = nullptr;              // owning; under listMutex
    int32_t cachedWidth = -1;
    int32_t cachedHeight = -1;
    CDibBitmap* picture = nullptr;         // under bitmapMutex
    std::atomic<int32_t> hoveredIndex{-1};   // written by the worker
    std::atomic<int32_t> pointedIndex{-1};   // the pointer's latest day, written by the mouse handlers
    std::atomic<bool> hoverQueued{false};    // a kHoverDay waits in the queue
    DateSortDay* selectedDay = nullptr;
    std::atomic<int32_t> scrollPosition{0};
    std::atomic<int32_t> dayCount{0};
    std::atomic<int32_t> listGeneration{0};   // counts the lists taken: a click names the one it hit
    std::atomic<int32_t> clientWidth{0};
    std::atomic<int32_t> clientHeight{0};
    COLORREF highlight = 0xFFBB77;
    std::array<std::array<char, 128>, 12> monthNames{};
    std::atomic<int32_t> running{1};
    std::atomic<int32_t> pendingCommands{0};
};
