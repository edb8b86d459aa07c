// A toolbar strip on the system toolbar control, optionally inside a rebar band, under the
// application's main window. Buttons are collected first (at most 128) and handed to the
// toolbar when it is created. The bounds are kept for the owner; the strip does not place
// itself by them.
#pragma once

#include "core/CRootObject.h"
#include "platform/Controls.h"
#include "platform/Window.h"

#include <cstdint>

class CApplicationBase;
class CRectangle;

class CToolbarStrip : public CRootObject
{
public:
    static constexpr int32_t kMaxButtons = 128;
    static constexpr int32_t kButtonFlag = 1;     // a picture button (else a separator)
    static constexpr int32_t kDisabledFlag = 4;

    // The bounds are copied.
    CToolbarStrip(CApplicationBase* owner, const CRectangle* bounds, int32_t controlId, int32_t bitmapId,
                  int32_t buttonSize);
    CToolbarStrip(const CToolbarStrip&) = delete;
    CToolbarStrip& operator=(const CToolbarStrip&) = delete;
    ~CToolbarStrip() override;

    // False when the toolbar window could not be made.
    virtual bool Create();
    // Stores the next button; returns whether there is room for another one (a 129th is
    // refused and returns false as well).
    virtual bool AddButton(int32_t flags, int32_t pictureIndex, int32_t commandId, DWORD_PTR data);
    virtual int32_t GetButtonCount();
    // The rebar in a rebar, else the toolbar.
    virtual HWND GetWindow();

    HWND GetToolbar() const { return toolbar; }
    void SetInRebar(bool value) { inRebar = value; }

private:
    CApplicationBase* owner;
    HWND toolbar = nullptr;
    HWND rebar = nullptr;
    int32_t bitmapId;
    int32_t controlId;
    int32_t boundsX = 0, boundsY = 0, boundsWidth = 0, boundsHeight = 0;
    TBBUTTON buttons[kMaxButtons] = {};
    int32_t buttonCount = 0;
    int32_t buttonSize;
    bool inRebar = true;
};
