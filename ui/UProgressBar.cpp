/*
 * Draws a bar whose filled width follows a counter, with a caption over it. SetUp builds the skin,
 * font, caption and counter that the bar owns until its destructor. OnTick compares the counter
 * with the last shown value and invalidates on a difference; the paint that follows reads the
 * counter again.
 */
#include "ui/UProgressBar.h"

#include "core/CBoundedCounter.h"
#include "core/CStringObject.h"
#include "core/TakenText.h"
#include "ui/BitmapHelpers.h"
#include "ui/CGdiFont.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/CSkinBitmap.h"
#include "ui/UDialog.h"

#include <algorithm>
#include <string>

UProgressBar::UProgressBar(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
    : UControl(parent, id, x, y, width, height, 0, true)
{
    SetUp();
}

UProgressBar::UProgressBar(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
    : UControl(parent, id, x, y, width, height, 0, false)
{
    // Needed before SetUp, which takes the skin's module instance from the dialog when there is
    // one. Create comes last, so that everything DrawItem uses exists before the window does.
    parentDialog = parent ? parent->GetParentDialog() : nullptr;
    SetUp();
    Create();
}

UProgressBar::UProgressBar(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                           int32_t height, DWORD exStyle)
    : UControl(instance, parent, id, x, y, width, height, exStyle, false, 0)
{
    SetUp();
    Create();
}

UProgressBar::~UProgressBar()
{
    delete skin;
    delete font;
    delete caption;
    delete value;
}

void UProgressBar::SetUp()
{
    skin = new CSkinBitmap(parentDialog ? parentDialog->GetInstance() : GetInstance(), kSkinResource, 0, false);
    font = new CGdiFont(12, "Verdana", false);
    caption = new CStringObject("pbar");
    value = new CBoundedCounter(0);
    value->SetLower(0);
    value->SetUpper(100);
    shownValue = 0;
    centered = true;
}

int32_t UProgressBar::Percent(int32_t counter, int32_t upper)
{
    if (upper <= 0) return 0;
    // Multiplied in 64 bits, because a counter of 30,000,000 times 100 no longer fits 32. The
    // division truncates: 2 of 3 gives 66. A counter above its upper bound gives more than 100.
    return static_cast<int32_t>(static_cast<int64_t>(counter) * 100 / upper);
}

void UProgressBar::OnTick()
{
    // Compared as shown, so that a value stuck above 100 does not repaint on every tick.
    const int32_t current = std::min(value->Get(), 100);
    if (current == shownValue) return;
    shownValue = current;
    Invalidate(false);
}

bool UProgressBar::DrawItem(HDC target)
{
    RECT client{};
    GetClientRect(GetHwnd(), &client);
    const int32_t w = client.right - client.left;
    const int32_t h = GetHeight();
    CMemoryDCBitmap buffer(target, w, h, 0);
    HDC dc = buffer.GetDC();
    if (!dc) return true;
    if (skin && skin->GetHandle()) {
        const int32_t v = std::clamp(value->Get(), 0, 100);
        // A bar 200 wide at 45 percent has 90 filled columns.
        const int32_t filled = w * v / 100;
        // The skin holds two looks, one above the other, each as high as the bar: the empty one
        // from row 0, the filled one from row h. The filled part is copied at its own scale, so
        // the picture is uncovered as the value grows.
        if (filled > 0) StretchBitmapToDC(dc, skin->GetHandle(), 0, 0, filled, h, 0, h, filled, h);
        // The rest squeezes 400 source columns into whatever width remains, which is 0 at 100
        // percent.
        StretchBitmapToDC(dc, skin->GetHandle(), static_cast<int16_t>(filled), 0, std::max(0, w - filled), h, 0, 0,
                          400, h);
    }
    if (caption && caption->Length() > 0) {
        HGDIOBJ previousFont = SelectObject(dc, font->GetHandle());
        RECT area = client;
        area.left = centered ? 8 : 2;
        area.right = client.right - (centered ? 8 : 10);
        const int previousMode = SetBkMode(dc, TRANSPARENT);
        const COLORREF previousColour = ::SetTextColor(dc, 0x0A0A0A);
        std::string text = caption->CStr();   // DrawTextA takes a writable text
        DrawTextA(dc, text.data(), -1, &area, DT_VCENTER | DT_SINGLELINE | (centered ? DT_CENTER : 0));
        ::SetTextColor(dc, previousColour);
        SetBkMode(dc, previousMode);
        SelectObject(dc, previousFont);
    }
    return true;
}

bool UProgressBar::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (IsShown() && paint) DrawItem(paint->hdc);
    return true;
}

// The view passed on is read only during this call, since the other overload copies the text.
void UProgressBar::SetCaption(CStringObject* text) { SetCaption(std::string_view(TakeText(text))); }

// The copy supplies the terminating null that a view may lack. Nothing is invalidated here, so a
// new caption appears with the next repaint.
void UProgressBar::SetCaption(std::string_view text) { caption->Assign(std::string(text).c_str()); }

CBoundedCounter* UProgressBar::GetCounter() { return value; }
void UProgressBar::SetCentered(bool on) { centered = on; }
