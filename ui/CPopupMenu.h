// The context menu that views, lists and choice boxes open at the cursor: filled with entries,
// tracked, it returns the chosen command id (0 when dismissed).
#pragma once

#include "core/CRootObject.h"
#include "platform/Controls.h"
#include "platform/Window.h"

#include <cstdint>

class CStringObject;
class UDialog;

class CPopupMenu : public CRootObject
{
public:
    static constexpr int32_t kMaxText = 511;

    CPopupMenu(HWND ownerWindow, bool ownerDraw);
    CPopupMenu(UDialog* owner, bool ownerDraw);
    CPopupMenu(const CPopupMenu&) = delete;
    CPopupMenu& operator=(const CPopupMenu&) = delete;
    ~CPopupMenu() override;

    virtual UDialog* GetOwner();
    virtual bool Create();
    // The chosen command id, 0 when dismissed, -1 without menu.
    virtual int32_t Track(int32_t x, int32_t y);
    // The text stays the caller's; "-" makes a separator, a column break starts a new, greyed
    // column.
    virtual bool AddItem(int32_t id, CStringObject* text, bool columnBreak, bool disabled, bool checked);
    // The same from a borrowed text (copied into the menu).
    bool AddItem(int32_t id, const char* text, bool columnBreak, bool disabled, bool checked);
    virtual void SetBottomAlign();
    virtual void SetOwnerWindow(HWND window);

    HMENU GetHandle() const { return menu; }

private:
    UDialog* owner = nullptr;
    HMENU menu = nullptr;
    UINT trackFlags = 0;
    bool ownerDraw = false;
    HWND ownerWindow = nullptr;
};
