// A plain child window that keeps an owner object for the views derived from it.
#pragma once

#include "ui/UControl.h"

class UChildView : public UControl
{
public:
    UChildView(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, CRootObject* owner);
    UChildView(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, CRootObject* owner);
    UChildView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
               CRootObject* owner);

    // Keeps the new size and stops WM_SIZE there.
    bool OnSize(WPARAM wParam, LPARAM lParam) override;
    CRootObject* GetOwner() const { return owner; }

protected:
    CRootObject* owner;
};
