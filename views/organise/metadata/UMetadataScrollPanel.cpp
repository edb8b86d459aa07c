#include "views/organise/metadata/UMetadataScrollPanel.h"

#include "core/CRectangle.h"

#include <algorithm>

UMetadataScrollPanel::UMetadataScrollPanel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y,
                                           int32_t width, int32_t height)
    : UPanel(instance, parent, id, x, y, width, height, 0, true)
{
}

void UMetadataScrollPanel::SetContentSize(int32_t width, int32_t height)
{
    contentWidth = width;
    contentHeight = height;
    SetClientSize(width, height);
    // The sliding window holds the whole form from the panel's top: made at the panel's own
    // place and size, it would start lower and cut the form's last rows off.
    if (UControl* client = GetClientWindow()) {
        client->MoveTo(0, 0);
        client->SetSize(width, height);
    }
}

bool UMetadataScrollPanel::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (paint == nullptr)
        return false;
    FillRect(paint->hdc, kFillColor,
             CRectangle(0, 0, std::max(GetWidth(), contentWidth), std::max(GetHeight(), contentHeight)));
    return true;
}

bool UMetadataScrollPanel::OnMouseMove(WPARAM, LPARAM)
{
    return true;
}

bool UMetadataScrollPanel::OnLButtonDown(WPARAM wParam, LPARAM lParam)
{
    Focus();
    if (UControl* target = GetMouseTarget())
        target->OnLButtonDown(wParam, lParam);
    return true;
}
