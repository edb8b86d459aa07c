/*
 * Turns mouse messages into a look and a click, and draws the button from back to front:
 * background, face bitmap, skin, caption, icon, decoration. A plain button keeps its look in
 * `state`; a toggle button (toggle == 1) keeps checked or unchecked there and its mouse look in
 * `toggleLook`, and SkinRow merges the two. OnLButtonDown arms `pressed`; OnLButtonUp consumes it,
 * changes the state and then calls the listener. With a mouse target set, moves, presses and
 * releases go to that control instead.
 */
#include "ui/UButton.h"

#include "core/CStringObject.h"
#include "core/TakenText.h"
#include "platform/Controls.h"
#include "ui/CCutTextReport.h"
#include "ui/CGdiFont.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/CSkinBitmap.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialog.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>

CButtonDecoration::~CButtonDecoration() = default;

namespace {

// Each button loads a skin of its own, which ReplaceSkin or the destructor deletes.
CSkinBitmap* LoadButtonSkin(HINSTANCE instance)
{
    return new CSkinBitmap(instance, UButton::kSkinResource, 0, true);
}

// The part of the caption area that no shown child window covers (the buttons a view lays on its
// title bar): a child right of the centre ends the room on the right, one left of it on the left.
// The smallest size a caption is shrunk to before it takes an ellipsis.
constexpr LONG kSmallestCaptionSize = 9;

RECT FreeCaptionArea(HWND hwnd, RECT area)
{
    RECT own{};
    GetWindowRect(hwnd, &own);
    const LONG centre = (area.left + area.right) / 2;
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child)) continue;
        RECT r{};
        GetWindowRect(child, &r);
        // Both rectangles are in screen coordinates; the difference gives offsets from the
        // button's left edge.
        const LONG left = r.left - own.left, right = r.right - own.left;
        // For an area of 4 to 196 the centre is 100: a child at 150 to 190 moves the right end to
        // 146, four pixels short of it. A child that spans the centre moves neither end.
        if (left >= centre)
            area.right = std::min<LONG>(area.right, left - 4);
        else if (right <= centre)
            area.left = std::max<LONG>(area.left, right + 4);
    }
    // Children that crowd both sides leave an empty area, not one of negative width.
    area.right = std::max(area.right, area.left);
    return area;
}

}  // namespace

UButton::UButton(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, DWORD exStyle)
    : UControl(parent, id, x, y, width, height, exStyle, true),
      skin(LoadButtonSkin(parent ? parent->GetInstance() : nullptr)),
      font(new CGdiFont(14, ui::ThemeFontName(1), false)),
      caption(new CStringObject("button"))
{
}

UButton::UButton(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, DWORD exStyle)
    : UControl(parent, id, x, y, width, height, exStyle, false)
{
    // The dialog has to be known before the skin is loaded, because its instance is passed to the
    // loader.
    parentDialog = parent ? parent->GetParentDialog() : nullptr;
    skin = LoadButtonSkin(parentDialog ? parentDialog->GetInstance() : nullptr);
    font = new CGdiFont(10, "MS Sans Serif", false);
    caption = new CStringObject("button");
    Create();
}

UButton::UButton(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                 DWORD exStyle)
    : UControl(instance, parent, id, x, y, width, height, exStyle, false, 0),
      skin(LoadButtonSkin(instance)),
      font(new CGdiFont(14, ui::ThemeFontName(1), false)),
      caption(new CStringObject("button"))
{
    Create();
}

UButton::~UButton()
{
    delete skin;
    delete font;
    delete caption;
    delete decoration;
}

// Takes the new skin over. With null, DrawItem leaves the skin out and SkinRow gives 0.
void UButton::ReplaceSkin(CSkinBitmap* bitmap)
{
    delete skin;
    skin = bitmap;
}

// The result is a pixel offset into the strip. A skin 80 high has pictures of 20: greyed 0, normal
// 20, hover 40, pressed 60. A checked toggle button gives 60 whatever the mouse does; an unchecked
// one follows `toggleLook`.
int32_t UButton::SkinRow()
{
    if (IsGreyed()) return 0;
    int32_t pictureHeight = skin ? skin->GetHeight() / 4 : 0;
    auto rowOf = [pictureHeight](int32_t look) {
        switch (look) {
        case kStatePressed: return 3 * pictureHeight;
        case kStateHover: return 2 * pictureHeight;
        default: return pictureHeight;
        }
    };
    const int32_t now = state.load();
    if (toggle == 1) return now == kStatePressed ? 3 * pictureHeight : rowOf(toggleLook);
    return rowOf(now);
}

bool UButton::DrawItem(HDC target)
{
    CMemoryDCBitmap buffer(target, GetWidth(), GetHeight(), 0);
    HDC dc = buffer.GetDC();
    if (!dc) return true;
    RECT client{};
    RECT window{};
    GetClientRect(GetHwnd(), &client);
    GetWindowRect(GetHwnd(), &window);
    const int32_t fullWidth = window.right - window.left;
    const int32_t fullHeight = height;
    const int32_t row = SkinRow();

    // Painted first because the skin is blended over it by its alpha.
    HBRUSH brush = CreateSolidBrush(ownBackground ? ownBackgroundColor : GetSysColor(COLOR_BTNFACE));
    ::FillRect(dc, &client, brush);
    DeleteObject(brush);

    if (faceBitmap) faceBitmap->DrawPart(dc, 0, 0, faceOffsetX, faceOffsetY, fullWidth, fullHeight);

    if (skin) {
        const int32_t skinWidth = skin->GetWidth();
        if (skinWidth == fullWidth) {
            skin->AlphaDraw(dc, 0, 0, fullWidth, fullHeight, 0, row, skinWidth, fullHeight);
        } else {
            // The two-pixel side edges keep their shape; only the middle stretches.
            skin->AlphaDraw(dc, 0, 0, 2, fullHeight, 0, row, 2, fullHeight);
            // With a 60-pixel skin on a 100-pixel button, the 56 middle pixels stretch to 96.
            skin->AlphaDraw(dc, 2, 0, fullWidth - 4, fullHeight, 2, row, skinWidth - 4, fullHeight);
            skin->AlphaDraw(dc, fullWidth - 2, 0, 2, fullHeight, skinWidth - 2, row, 2, fullHeight);
        }
    }

    char text[1024] = "";
    {
        // The text is copied so that a worker setting the caption waits only for the copy, not for
        // the drawing. Bytes past 1023 are cut.
        std::lock_guard<std::mutex> lock(captionMutex);
        if (caption && caption->CStr()) std::snprintf(text, sizeof text, "%s", caption->CStr());
    }
    if (text[0] != '\0') {
        HGDIOBJ previousFont = SelectObject(dc, font ? font->GetHandle() : nullptr);
        RECT area = client;
        area.left = 4;
        area.right -= 4;
        int previousMode = SetBkMode(dc, TRANSPARENT);
        COLORREF previousColor = ::SetTextColor(dc, IsGreyed() ? kGreyedTextColor : textColor);
        // Centred on the whole button unless that runs under a button laid on it; then centred
        // in the free part, with an ellipsis where even that is too narrow.
        const RECT free = FreeCaptionArea(GetHwnd(), area);
        RECT measured = area;
        DrawTextA(dc, text, -1, &measured, DT_SINGLELINE | DT_CALCRECT);
        const LONG textWidth = measured.right - measured.left;
        const LONG centre = (area.left + area.right) / 2;
        UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        HFONT smaller = nullptr;
        // The halves are rounded so that an odd pixel counts on the right. Around centre 100, a
        // text 100 wide ends at 150; if the free part is 4 to 146, it is centred there instead,
        // and since it fits those 142 pixels it keeps its font.
        if (centre - textWidth / 2 < free.left || centre + (textWidth + 1) / 2 > free.right) {
            area = free;
            // A caption is read whole: a smaller size of its font first, an ellipsis only
            // where even the smallest readable size does not fit.
            LOGFONTA shape{};
            if (textWidth > free.right - free.left && font && font->GetHandle() &&
                GetObjectA(font->GetHandle(), sizeof shape, &shape) == int(sizeof shape)) {
                // The sign of lfHeight tells GDI whether character or cell height is meant, so it
                // is kept: from -14 the loop tries -13 down to -9.
                const LONG sign = shape.lfHeight < 0 ? -1 : 1;
                for (LONG size = std::abs(shape.lfHeight) - 1; size >= kSmallestCaptionSize; --size) {
                    shape.lfHeight = sign * size;
                    HFONT candidate = CreateFontIndirectA(&shape);
                    if (!candidate) break;
                    // The new candidate is selected before the previous one is deleted, since a
                    // font must not be deleted while a dc has it selected. After the loop the last
                    // candidate is still selected and `smaller` owns it.
                    SelectObject(dc, candidate);
                    if (smaller) DeleteObject(smaller);
                    smaller = candidate;
                    measured = area;
                    DrawTextA(dc, text, -1, &measured, DT_SINGLELINE | DT_CALCRECT);
                    if (measured.right - measured.left <= free.right - free.left) break;
                }
            }
            // Has an effect only if the text is still wider than the area.
            format |= DT_END_ELLIPSIS;
        }
        CCutTextReport::Check(dc, text, area, format);
        DrawTextA(dc, text, -1, &area, format);
        // The button's font goes back into the dc first, so that the smaller one is free to be
        // deleted.
        if (smaller) {
            SelectObject(dc, font ? font->GetHandle() : nullptr);
            DeleteObject(smaller);
        }
        if (previousColor != CLR_INVALID) ::SetTextColor(dc, previousColor);
        SetBkMode(dc, previousMode);
        if (previousFont) SelectObject(dc, previousFont);
    }

    if (iconBitmap) {
        const int32_t iconWidth = iconBitmap->GetWidth();
        const int32_t iconHeight = iconBitmap->GetHeight();
        iconBitmap->AlphaDraw(dc, iconX, iconY, iconWidth, iconHeight, 0, 0, iconWidth, iconHeight);
    }
    if (decoration) decoration->Draw(dc);
    return true;
}

void UButton::SetBackgroundColor(COLORREF color)
{
    ownBackgroundColor = color;
    ownBackground = true;
}

bool UButton::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (IsShown() && paint) DrawItem(paint->hdc);
    return true;
}

bool UButton::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    if (mouseTarget) {
        mouseTarget->OnMouseMove(wParam, lParam);
        return true;
    }
    UControl::OnMouseMove(wParam, lParam);
    // A toggle button must not touch `state` here, or passing over it would change whether it is
    // checked.
    if (toggle == 1)
        toggleLook = kStateHover;
    else
        state = pressed ? kStatePressed : kStateHover;
    Invalidate(false);
    return true;
}

bool UButton::OnMouseLeave()
{
    UControl::OnMouseLeave();
    if (toggle == 1)
        toggleLook = kStateNormal;
    else
        state = kStateNormal;
    Invalidate(false);
    return true;
}

bool UButton::OnLButtonDown(WPARAM wParam, LPARAM lParam)
{
    pressed = true;
    if (mouseTarget) {
        mouseTarget->OnLButtonDown(wParam, lParam);
        return true;
    }
    // With the capture the release arrives here even if the pointer has left the button, so
    // `pressed` does not stay set.
    SetCapture(GetHwnd());
    if (toggle == 1)
        toggleLook = kStatePressed;
    else
        state = kStatePressed;
    Invalidate(false);
    return true;
}

bool UButton::OnLButtonUp()
{
    const bool wasPressed = pressed;
    pressed = false;
    if (mouseTarget) {
        mouseTarget->OnLButtonUp();
        return true;
    }
    ReleaseCapture();
    // A release whose press began elsewhere is no click.
    if (!wasPressed) return true;
    if (toggle == 1) {
        // From 1 (unchecked) a click leads to 2 and the listener hears 1; the next click leads
        // back to 1 and it hears 0.
        state = state.load() == kStateNormal ? kStatePressed : kStateNormal;
        toggleLook = kStateHover;   // the pointer is still on it; the state shows the press
    } else {
        // Set before the listener is called, whose value is taken from `state`: a plain button
        // therefore reports 0.
        state = kStateNormal;
    }
    Invalidate(false);
    // Last: the listener may close the dialog that holds this button.
    if (listener && !IsGreyed()) listener->HandleMessage(GetId(), state == kStatePressed ? 1 : 0, 0, 0);
    return true;
}

void UButton::SetGreyed(bool on)
{
    UControl::SetGreyed(on);
    Invalidate(false);
}

// A null text leaves the caption as it is. The cast selects the overload below, which does the
// locking.
void UButton::SetText(CStringObject* text)
{
    if (text) SetText(std::string_view(TakeText(text)));
}

void UButton::SetText(std::string_view text)
{
    if (!caption) return;
    // A string_view need not end in a zero, which Assign's plain pointer relies on. Copying before
    // the lock also keeps the allocation outside it.
    const std::string copy(text);
    std::lock_guard<std::mutex> lock(captionMutex);
    caption->Assign(copy.c_str());
}

const char* UButton::GetText() { return caption ? caption->CStr() : nullptr; }
// Neither redraws nor resets the mouse look, unlike SetToggleState.
void UButton::SetChecked(bool checked) { state = checked ? kStatePressed : kStateNormal; }
// Also true for a plain button while it is held down, since both cases share one value.
bool UButton::IsChecked() { return state == kStatePressed; }
void UButton::SetTextColor(COLORREF color) { textColor = color; }
// Only the value 1 makes a toggle button; with others it behaves as a plain one.
void UButton::SetToggle(int32_t value) { toggle = value; }

// Ignored by a plain button, and the listener is not told.
void UButton::SetToggleState(bool checked)
{
    if (toggle != 1) return;
    state = checked ? kStatePressed : kStateNormal;
    // A press or hover look from the mouse (the pointer may have left while the button held
    // it, with no leave to follow) must not outlive the state: a tab released by its bar would
    // stay drawn lit beside the newly chosen one. The next mouse move over it lights it again.
    toggleLook = kStateNormal;
    Invalidate(false);
}

// The button owns the new font from here on. Nothing is redrawn, so the change shows at the next
// paint.
void UButton::SetFont(CGdiFont* newFont)
{
    delete font;
    font = newFont;
}

bool UButton::SetDecoration(CButtonDecoration* newDecoration)
{
    decoration = newDecoration;
    return true;
}

CButtonDecoration* UButton::GetDecoration() { return decoration; }
