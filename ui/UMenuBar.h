// The main window's menu bar, built from drop-down descriptions. With owner drawing on, the
// application forwards WM_MEASUREITEM and WM_DRAWITEM of the menus here: entries are drawn in
// the system menu colours with the highlight bitmap behind the selected one.
#pragma once

#include "platform/Controls.h"
#include "platform/Window.h"

#include <cstdint>

class CApplicationBase;
class CMenuItemList;
class CSkinBitmap;

class UMenuBar
{
public:
    static constexpr int32_t kMaxSubmenus = 64;
    static constexpr int32_t kMaxDrawnText = 255;

    explicit UMenuBar(CApplicationBase* owner);
    UMenuBar(const UMenuBar&) = delete;
    UMenuBar& operator=(const UMenuBar&) = delete;
    virtual ~UMenuBar();

    virtual bool Create(bool ownerDraw);
    // Takes over the description (a description without entries adds no drop-down).
    virtual bool AddSubmenu(CMenuItemList* description);
    virtual bool Attach();
    // Takes over the bitmap.
    virtual void SetSkinBitmap(CSkinBitmap* bitmap);
    virtual int32_t DrawItem(WPARAM wParam, DRAWITEMSTRUCT* item);
    virtual int32_t MeasureItem(WPARAM wParam, MEASUREITEMSTRUCT* item);
    virtual bool EnableItem(int32_t commandId, bool enable);

    HMENU GetHandle() const { return menu; }

private:
    // The text and flags of the first entry with the command id; false (a separator) when none.
    bool FindEntry(UINT commandId, const char** text, int32_t* flags);

    HMENU menu = nullptr;
    CApplicationBase* owner;
    int32_t submenuCount = 0;
    CMenuItemList* submenus[kMaxSubmenus] = {};
    bool ownerDraw = false;
    CSkinBitmap* highlight = nullptr;
};
