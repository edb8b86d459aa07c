/*
 * Scrolls an inner window larger than its room by moving it under the room's clip. A change to
 * either size goes through Fit, which limits the position, hands ranges and pages to the bars,
 * resizes the inner window and ends in Place. A bar's message arrives through HandleMessage and
 * OnScrolled, which store the new position and call Place alone. The positions top and left are
 * shared by both paths and are clamped to the current range before the window moves.
 */
#include "ui/UScrollColumn.h"

#include "core/CBoundedCounter.h"
#include "core/CRectangle.h"
#include "ui/UScrollBar.h"

#include <algorithm>

UScrollColumn::UScrollColumn(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                             DWORD exStyle, bool createNow)
    : UPanel(parent, id, x, y, width, height, exStyle, createNow)
{
    // The inner window starts at the room's corner, whatever place the room has in its parent.
    MoveClient(0, 0);
}

UScrollColumn::UScrollColumn(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                             int32_t height, DWORD exStyle, bool createNow)
    : UPanel(instance, parent, id, x, y, width, height, exStyle, createNow)
{
    MoveClient(0, 0);
}

void UScrollColumn::SetScrollBars(UScrollBar* vertical, UScrollBar* horizontal)
{
    // Either bar may be null. Fit runs at once, so that new bars start with the present range and
    // position.
    verticalBar = vertical;
    horizontalBar = horizontal;
    for (UScrollBar* bar : {verticalBar, horizontalBar})
        if (bar) bar->SetListener(this);
    Fit();
}

void UScrollColumn::SetSize(int32_t newWidth, int32_t newHeight)
{
    // The base call comes first, because Fit works from the stored sizes.
    UPanel::SetSize(newWidth, newHeight);
    Fit();
}

void UScrollColumn::SetClientSize(int32_t newWidth, int32_t newHeight)
{
    UPanel::SetClientSize(newWidth, newHeight);
    Fit();
}

// A column of 900 in a room of 300 can move 600; one of 200 gives 0, not -100.
int32_t UScrollColumn::GetVerticalRange() const { return std::max(clientHeight - height, 0); }
int32_t UScrollColumn::GetHorizontalRange() const { return std::max(clientWidth - width, 0); }

void UScrollColumn::Fit()
{
    // A shrinking range pulls the position back: at top 600, a column cut from 900 to 700 in a
    // room of 300 ends at 400.
    top = std::clamp(top, 0, GetVerticalRange());
    left = std::clamp(left, 0, GetHorizontalRange());
    struct Axis {
        UScrollBar* bar;
        int32_t range, position, room, content;
    };
    for (const Axis& axis : {Axis{verticalBar, GetVerticalRange(), top, height, clientHeight},
                             Axis{horizontalBar, GetHorizontalRange(), left, width, clientWidth}}) {
        if (!axis.bar) continue;
        // The range goes in before the position, so that the position is set against the new
        // bound.
        axis.bar->GetPosition()->SetUpper(axis.range);
        axis.bar->GetPosition()->Set(axis.position);
        // The thumb's share of the track is the room's share of the column.
        axis.bar->SetPage(axis.content > 0 ? std::clamp(axis.room * 100 / axis.content, 1, 100) : 100);
    }
    // Never smaller than the room, so a short column still covers it.
    if (UControl* inner = GetClientWindow())
        inner->SetSize(std::max(clientWidth, width), std::max(clientHeight, height));
    Place();
}

void UScrollColumn::Place()
{
    // Scrolling down moves the window up: top 120 puts it at y -120.
    MoveClient(-left, -top);
    InvalidateAll();
}

bool UScrollColumn::OnScrolled(BusWord orientation, BusWord position, BusWord bar)
{
    // A missing bar is stored as null, so a zero word would otherwise match it.
    if (bar == 0) return false;
    if (bar == reinterpret_cast<BusWord>(verticalBar) && orientation == UScrollBar::kVertical)
        top = std::clamp(int32_t(position), 0, GetVerticalRange());
    else if (bar == reinterpret_cast<BusWord>(horizontalBar) && orientation == UScrollBar::kHorizontal)
        left = std::clamp(int32_t(position), 0, GetHorizontalRange());
    else
        return false;
    Place();
    return true;
}

bool UScrollColumn::HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    // A message that OnScrolled turns down still reaches the panel.
    if (code == UScrollBar::kPositionChanged && OnScrolled(word1, word2, word3)) return true;
    return UPanel::HandleMessage(code, word1, word2, word3);
}

bool UScrollColumn::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    // The bar steps, keeps its position within the range and reports it back (OnScrolled).
    return verticalBar ? verticalBar->OnMouseWheel(wParam, lParam) : false;
}

void UScrollColumn::ScrollTo(int32_t newTop)
{
    top = std::clamp(newTop, 0, GetVerticalRange());
    if (verticalBar) {
        verticalBar->GetPosition()->Set(top);
        verticalBar->Update();
        verticalBar->Invalidate(false);
    }
    // Called directly, so the column moves even without a bar.
    Place();
}

bool UScrollColumn::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc) return true;
    // The room and the inner window paint through here; only what was laid bare is filled,
    // since the inner window of a long column is large.
    const RECT& bare = paint->rcPaint;
    FillRect(paint->hdc, GetBackgroundColor(), CRectangle(bare.left, bare.top, bare.right, bare.bottom));
    return true;
}
