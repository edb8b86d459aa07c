// The e-mail dialog's page panel: paints the background of its four pages side by side in
// its inner window (the edit page's lighter area with the picture box and the frame round the
// fields, the framed send and history pages, the line between the send page's columns).
#pragma once

#include "ui/UPanel.h"

class UDialogEmailRecipientsPanel : public UPanel
{
public:
    UDialogEmailRecipientsPanel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                                int32_t height);

    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    // The background of the inner window, `height` pixels high, in its own coordinates.
    void PaintPages(HDC hdc, int32_t height);
};
