// A header bar drawn from the theme's gradient elements (element 5 while the mouse is over
// it, else element 4) with a caption in the theme's contrast text colour.
#pragma once

#include "ui/UControl.h"

#include <string_view>

class CGdiFont;
class CSkinBitmap;
class CStringObject;

class UGradientHeader : public UControl
{
public:
    UGradientHeader(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
    ~UGradientHeader() override;

    bool DrawItem(HDC hdc) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;

    // Copies the text and deletes the object.
    virtual void SetCaption(CStringObject* text);
    // Copies the text.
    void SetCaption(std::string_view text);
    virtual void SpareHook();

    bool IsHovered() const { return hover; }

private:
    CGdiFont* font = nullptr;
    CStringObject* caption = nullptr;
    COLORREF textColour = 0xE6E6E6;
    bool hover = false;
    CSkinBitmap* face = nullptr;      // theme element 4, not owned
    CSkinBitmap* hovered = nullptr;   // theme element 5, not owned
};
