// A static text with horizontal and vertical alignment, word wrap and colours; a click on it
// reports (id, 0, 0, label) to the listener unless the id is -1.
#pragma once

#include "ui/UControl.h"

#include <string_view>

class CGdiFont;
class CStringObject;

class ULabel : public UControl
{
public:
    static constexpr int32_t kAlignLeft = 0;    // also top
    static constexpr int32_t kAlignCenter = 1;  // also middle
    static constexpr int32_t kAlignRight = 2;   // also bottom

    // The caption is owned from now on.
    ULabel(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, CStringObject* caption);
    ULabel(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, CStringObject* caption);
    ULabel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
           CStringObject* caption);
    // The caption is copied.
    ULabel(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, std::string_view caption);
    ULabel(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, std::string_view caption);
    ULabel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
           std::string_view caption);
    ~ULabel() override;

    bool DrawItem(HDC hdc) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    void Update() override;

    // Takes the text over; null is ignored.
    virtual void SetText(CStringObject* text);
    // Copies the text.
    void SetText(std::string_view text);
    virtual const char* GetText();
    virtual void SetFont(CGdiFont* font);
    // Takes the largest size of `face` from `largest` down to `smallest` at which the text is
    // whole in the label's box (on one line, or wrapped when the label wraps); the smallest
    // when none is.
    void FitFont(const char* face, int32_t largest, int32_t smallest);
    // The height the text takes in the label's width and font (wrapped when the label wraps).
    int32_t NeededHeight();
    // Whether the text is whole in the label's box: on one line, or wrapped when the label wraps.
    bool ShowsTextWhole();
    // "left", "center" or "right" in any case; other words keep the alignment.
    virtual void SetAlignment(const char* text);
    // "top", "middle" or "bottom" in any case; other words keep the alignment.
    virtual void SetVerticalAlignment(const char* text);
    virtual void SetWordWrap(bool wrap);
    virtual void SetTextColor(COLORREF color);
    virtual void Init();

    int32_t GetAlignment() const { return alignment; }
    int32_t GetVerticalAlignment() const { return verticalAlignment; }
    bool GetWordWrap() const { return wordWrap; }
    COLORREF GetTextColor() const { return textColor; }
    CGdiFont* GetFont() const { return font; }
    // The DrawTextA flags of the current settings.
    UINT TextFormat() const;

protected:
    // The text's box at the label's width in that font.
    RECT MeasureText(CGdiFont* with);
    bool Fits(const RECT& measured);

    CStringObject* caption;
    CGdiFont* font = nullptr;
    int32_t alignment = kAlignLeft;
    int32_t verticalAlignment = kAlignLeft;
    bool wordWrap = false;
    COLORREF textColor = 0xE6E6E6;
};
