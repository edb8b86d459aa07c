/*
 * Builds a Win32 popup menu, shows it and returns the choice directly. Create must come first:
 * until then AddItem returns false and Track returns -1. The entries are then added one by one,
 * and Track can show the menu repeatedly until Create or the destructor destroys it.
 */
#include "ui/CPopupMenu.h"

#include "core/CStringObject.h"
#include "ui/UDialog.h"

#include <cstring>

CPopupMenu::CPopupMenu(HWND ownerWindow, bool ownerDraw) : ownerDraw(ownerDraw), ownerWindow(ownerWindow) {}

CPopupMenu::CPopupMenu(UDialog* owner, bool ownerDraw) : owner(owner), ownerDraw(ownerDraw) {}

CPopupMenu::~CPopupMenu()
{
    if (menu) DestroyMenu(menu);
}

UDialog* CPopupMenu::GetOwner() { return owner; }

bool CPopupMenu::Create()
{
    // Calling Create again discards the old menu with its entries, so filling starts from empty.
    if (menu) DestroyMenu(menu);
    menu = CreatePopupMenu();
    return true;
}

int32_t CPopupMenu::Track(int32_t x, int32_t y)
{
    if (!menu) return -1;
    // An owner dialog takes precedence; ownerWindow counts just when there is none.
    HWND window = owner ? owner->GetHwnd() : ownerWindow;
    return TrackPopupMenu(menu, trackFlags | TPM_RETURNCMD, x, y, 0, window, nullptr);
}

bool CPopupMenu::AddItem(int32_t id, CStringObject* text, bool columnBreak, bool disabled, bool checked)
{
    return AddItem(id, text ? text->CStr() : nullptr, columnBreak, disabled, checked);
}

bool CPopupMenu::AddItem(int32_t id, const char* text, bool columnBreak, bool disabled, bool checked)
{
    if (!menu) return false;
    char buffer[kMaxText + 1] = {};
    // The buffer is zeroed and one byte longer than the copy limit, so a text cut at 511
    // characters still ends in a zero.
    if (text) std::strncpy(buffer, text, kMaxText);
    const bool separator = std::strcmp(buffer, "-") == 0;
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fType = ownerDraw ? MFT_OWNERDRAW : 0;
    // The column break is tested first, so "-" with columnBreak set starts a column and is not a
    // separator.
    if (columnBreak) info.fType |= MFT_MENUBARBREAK;
    else if (separator) info.fType |= MFT_SEPARATOR;
    else info.fType |= MFT_STRING;
    info.fState = (disabled || columnBreak) ? MFS_GRAYED : 0;
    if (checked) info.fState |= MFS_CHECKED;
    info.fMask = MIIM_STATE | MIIM_ID | MIIM_TYPE | (checked ? MIIM_CHECKMARKS : 0);
    info.wID = static_cast<UINT>(id);
    info.dwTypeData = buffer;
    info.cch = static_cast<UINT>(std::strlen(buffer));
    // FALSE makes the second argument a command id to insert before, so a repeated id lands in
    // front of the entry that already has it.
    return InsertMenuItemA(menu, static_cast<UINT>(id), FALSE, &info) != FALSE;
}

void CPopupMenu::SetBottomAlign() { trackFlags = TPM_BOTTOMALIGN; }
void CPopupMenu::SetOwnerWindow(HWND window) { ownerWindow = window; }
