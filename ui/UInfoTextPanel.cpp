/*
 * Draws a background, a sprite frame and a text, and steps the sprite with each tick. Two members
 * drive the animation: running lets OnTick advance, and frame picks the picture, with -1 meaning
 * no sprite. A new panel shows frame 0 standing still until StartAnimation is called.
 */
#include "ui/UInfoTextPanel.h"

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CStringObject.h"
#include "core/TakenText.h"
#include "ui/CGdiFont.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/CSkinBitmap.h"
#include "ui/UDialog.h"

#include <cstdio>

namespace {

constexpr int32_t kSpriteWidth = 96;
constexpr int32_t kSpriteHeight = 192;
// Frames are stacked at a pitch of 208 but are 192 high, leaving 16 unused rows between them;
// frame 2 starts at y = 416.
constexpr int32_t kSpritePitch = 208;

HINSTANCE InstanceOf(UDialog* dialog) { return dialog ? dialog->GetInstance() : nullptr; }

}  // namespace

UInfoTextPanel::UInfoTextPanel(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
    : UControl(parent, id, x, y, width, height, 0, false),
      font(new CGdiFont(13, "Tahoma", false)),
      text(new CStringObject()),
      sprites(new CSkinBitmap(InstanceOf(parent), kSpriteResource, 0, false)),
      background(new CSkinBitmap(InstanceOf(parent), kBackgroundResource, 0, false))
{
}

UInfoTextPanel::~UInfoTextPanel()
{
    running = false;
    // The panel leaves the timer's clients before its members are deleted, so no tick is sent to a
    // half-destroyed object.
    if (g_controler) g_controler->RemoveTimerClient(this);
    delete font;
    delete text;
    delete sprites;
    delete background;
}

void UInfoTextPanel::OnTick()
{
    if (!running) return;
    // Starting from 0, fifteen ticks reach frame 15; the sixteenth makes it 16, which stops the
    // run and sets -1. The repaint below then removes the sprite.
    if (++frame > kLastFrame) {
        running = false;
        frame = -1;
    }
    Invalidate(false);
}

bool UInfoTextPanel::DrawItem(HDC target)
{
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    CMemoryDCBitmap buffer(target, w, h, 0);
    HDC dc = buffer.GetDC();
    if (!dc) return true;
    background->Draw(dc, 0, 0);
    if (frame != -1)
        sprites->DrawPart(dc, w - kSpriteWidth, h - kSpriteHeight, 0, frame * kSpritePitch, kSpriteWidth,
                          kSpriteHeight);
    RECT client{};
    GetClientRect(GetHwnd(), &client);
    RECT area{290, 20, client.right - 8, client.bottom - 8};
    HGDIOBJ previousFont = SelectObject(dc, font->GetHandle());
    char buffered[1024];
    // The text is cut to 1023 characters, and percent signs in it are not read as formats because
    // it is passed as an argument.
    std::snprintf(buffered, sizeof buffered, "%s", text && text->CStr() ? text->CStr() : "?no text?");
    int previousMode = SetBkMode(dc, TRANSPARENT);
    COLORREF previousColor = ::SetTextColor(dc, 0xD2D2D2);
    DrawTextA(dc, buffered, -1, &area, DT_WORDBREAK | DT_VCENTER);
    if (previousColor != CLR_INVALID) ::SetTextColor(dc, previousColor);
    SetBkMode(dc, previousMode);
    if (previousFont) SelectObject(dc, previousFont);
    return true;
}

bool UInfoTextPanel::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (IsShown() && paint) DrawItem(paint->hdc);
    return true;
}

bool UInfoTextPanel::OnLButtonDown(WPARAM, LPARAM)
{
    // A click during a run is ignored, and so is one before the first run, when frame is still 0.
    if (frame == -1 && !running) StartAnimation();
    return true;
}

void UInfoTextPanel::SetText(CStringObject* newText)
{
    if (newText) SetText(std::string_view(TakeText(newText)));
}

void UInfoTextPanel::SetText(std::string_view newText)
{
    // This only stores the text; it shows with the next paint.
    if (text) text->Assign(std::string(newText).c_str());
}

void UInfoTextPanel::StartAnimation()
{
    frame = 0;
    running = true;
}
