/*
 * Shows one caption with its own font, alignment and colour, and can measure it to choose a
 * fitting font. The constructors all take ownership of a caption object, set the defaults in Init
 * and then create the window. Drawing and measuring use the same caption and wrap setting. SetText
 * and SetFont do not repaint, so Update has to follow them; the alignment, wrap and colour setters
 * invalidate by themselves.
 */
#include "ui/ULabel.h"

#include "core/CStringObject.h"
#include "core/TakenText.h"
#include "ui/CCutTextReport.h"
#include "ui/CGdiFont.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/UControlHelpers.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// The index of the word among the three (ignoring case), or the current value.
int32_t WordIndex(const char* text, const char* const (&words)[3], int32_t current)
{
    // The position found is the stored alignment value, so the word lists must keep the order of
    // the tables in TextFormat. An unknown word leaves the alignment unchanged.
    for (int32_t i = 0; i < 3; ++i)
        if (CStringObject(text).EqualsNoCase(words[i])) return i;
    return current;
}

}  // namespace

ULabel::ULabel(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
               CStringObject* caption)
    : UControl(parent, id, x, y, width, height, 0, true), caption(caption)
{
    Init();
    Create();
}

ULabel::ULabel(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
               CStringObject* caption)
    : UControl(parent, id, x, y, width, height, 0, false), caption(caption)
{
    // Here the dialog is reached through the parent control, as no dialog is passed in.
    parentDialog = parent ? parent->GetParentDialog() : nullptr;
    Init();
    Create();
}

ULabel::ULabel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
               CStringObject* caption)
    : UControl(instance, parent, id, x, y, width, height, 0, false, 0), caption(caption)
{
    Init();
    Create();
}

ULabel::ULabel(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
               std::string_view caption)
    : ULabel(parent, id, x, y, width, height, CopyText(caption).release())
{
}

ULabel::ULabel(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
               std::string_view caption)
    : ULabel(parent, id, x, y, width, height, CopyText(caption).release())
{
}

ULabel::ULabel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
               std::string_view caption)
    : ULabel(instance, parent, id, x, y, width, height, CopyText(caption).release())
{
}

ULabel::~ULabel()
{
    delete caption;
    delete font;
}

void ULabel::Init()
{
    delete font;
    font = new CGdiFont(13, "Tahoma", false);
    alignment = kAlignLeft;
    // The value serves as index 0 of the vertical table as well, which is DT_TOP.
    verticalAlignment = kAlignLeft;
    wordWrap = false;
    textColor = g_theme ? g_theme->GetContrastTextColor(0) : 0xE6E6E6;
}

UINT ULabel::TextFormat() const
{
    static constexpr UINT kHorizontal[] = {DT_LEFT, DT_CENTER, DT_RIGHT};
    static constexpr UINT kVertical[] = {DT_TOP, DT_VCENTER, DT_BOTTOM};
    // Both indices must be 0 to 2. Windows applies DT_VCENTER and DT_BOTTOM only to single-line
    // text, so a wrapped label starts at the top whatever its vertical alignment.
    UINT format = kHorizontal[alignment] | kVertical[verticalAlignment];
    return format | (wordWrap ? DT_WORDBREAK | DT_MODIFYSTRING : DT_SINGLELINE | DT_WORD_ELLIPSIS);
}

bool ULabel::DrawItem(HDC target)
{
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    CMemoryDCBitmap buffer(target, w, h, 0);
    HDC dc = buffer.GetDC();
    if (!dc) return true;
    FillRect(dc, backgroundColor, CRectangle(0, 0, w, h));
    if (caption && font && caption->CStr()) {
        HGDIOBJ previousFont = SelectObject(dc, font->GetHandle());
        int previousMode = SetBkMode(dc, TRANSPARENT);
        COLORREF previousColor = ::SetTextColor(dc, textColor);
        // Room for DT_MODIFYSTRING's ellipsis as well.
        char text[1024 + 4] = {};
        // At most 1023 characters and the null are written, leaving four bytes of the 1028 spare.
        std::snprintf(text, 1024, "%s", caption->CStr());
        RECT area{0, 0, w, h};
        // The check comes first because DrawTextA may change the text under DT_MODIFYSTRING.
        CCutTextReport::Check(dc, text, area, TextFormat());
        DrawTextA(dc, text, -1, &area, TextFormat());
        if (previousColor != CLR_INVALID) ::SetTextColor(dc, previousColor);
        SetBkMode(dc, previousMode);
        // Taking the font out of the DC lets SetFont or the destructor delete it later.
        if (previousFont) SelectObject(dc, previousFont);
    }
    return true;
}

bool ULabel::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (IsShown() && paint) DrawItem(paint->hdc);
    return true;
}

bool ULabel::OnLButtonDown(WPARAM wParam, LPARAM lParam)
{
    UControl::OnLButtonDown(wParam, lParam);
    // The label's id serves as the message code; a label with id -1 reports no clicks.
    if (listener && GetId() != -1) listener->HandleMessage(GetId(), 0, 0, reinterpret_cast<BusWord>(this));
    return false;
}

void ULabel::Update() { Invalidate(false); }

void ULabel::SetText(CStringObject* text)
{
    if (text) SetText(std::string_view(TakeText(text)));
}

void ULabel::SetText(std::string_view text)
{
    // The copy adds the terminating null and keeps the characters intact even if the view points
    // into the caption being replaced.
    const std::string copy(text);
    if (caption)
        caption->Assign(copy.c_str());
    else
        caption = new CStringObject(copy.c_str());
}

const char* ULabel::GetText() { return caption ? caption->CStr() : nullptr; }

void ULabel::SetFont(CGdiFont* newFont)
{
    if (!newFont) return;
    // The label owns its font, so newFont must not be the one it already holds.
    delete font;
    font = newFont;
}

RECT ULabel::MeasureText(CGdiFont* with)
{
    // The measurement starts from the label's width. DT_CALCRECT draws nothing: it sets the right
    // edge to a single line's width, or extends the bottom for wrapped lines. Without a DC or font
    // the height stays 0, which Fits accepts.
    RECT measured{0, 0, GetWidth(), 0};
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc || !with) {
        if (dc) DeleteDC(dc);
        return measured;
    }
    std::string writable = caption && caption->CStr() ? caption->CStr() : "";   // DrawTextA takes a writable text
    HGDIOBJ previous = SelectObject(dc, with->GetHandle());
    DrawTextA(dc, writable.data(), -1, &measured, DT_CALCRECT | (wordWrap ? DT_WORDBREAK : DT_SINGLELINE));
    // The font is deselected first, so FitFont can delete a rejected candidate.
    SelectObject(dc, previous);
    DeleteDC(dc);
    return measured;
}

int32_t ULabel::NeededHeight()
{
    const RECT measured = MeasureText(font);
    return measured.bottom - measured.top;
}

// The width counts for wrapped text too, since a single word wider than the label widens the
// measured rectangle.
bool ULabel::Fits(const RECT& measured) { return measured.right <= GetWidth() && measured.bottom <= GetHeight(); }

bool ULabel::ShowsTextWhole() { return Fits(MeasureText(font)); }

void ULabel::FitFont(const char* face, int32_t largest, int32_t smallest)
{
    // With largest 16 and smallest 12 the sizes 16, 15, 14 and so on are tried; 12 is taken even
    // if the text does not fit. If largest is below smallest, the font stays as it is.
    for (int32_t size = largest; size >= smallest; --size) {
        auto candidate = std::make_unique<CGdiFont>(size, new CStringObject(face), false);
        if (Fits(MeasureText(candidate.get())) || size == smallest) {
            // release passes the candidate to the label; rejected ones are deleted at the end of
            // their turn.
            SetFont(candidate.release());
            break;
        }
    }
}

void ULabel::SetAlignment(const char* text)
{
    if (!text) return;
    static constexpr const char* kWords[3] = {"left", "center", "right"};
    alignment = WordIndex(text, kWords, alignment);
    Invalidate(false);
}

void ULabel::SetVerticalAlignment(const char* text)
{
    if (!text) return;
    static constexpr const char* kWords[3] = {"top", "middle", "bottom"};
    verticalAlignment = WordIndex(text, kWords, verticalAlignment);
    Invalidate(false);
}

void ULabel::SetWordWrap(bool wrap)
{
    // This also changes what NeededHeight and ShowsTextWhole report, as MeasureText follows the
    // wrap setting.
    wordWrap = wrap;
    Invalidate(false);
}

void ULabel::SetTextColor(COLORREF color)
{
    // This replaces the colour Init took from the theme.
    textColor = color;
    Invalidate(false);
}
