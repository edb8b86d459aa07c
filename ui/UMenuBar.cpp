/*
 * Builds a window menu from drop-down descriptions and, when owner drawing is on, measures and
 * paints its entries. Create must run first, since AddSubmenu refuses to work without a menu and
 * reads the owner-draw flag while it appends entries; Attach then hangs the menu on the owner's
 * main window. The descriptions are kept after the popups are built because MeasureItem and
 * DrawItem find an entry's text in them through its command id.
 */
#include "ui/UMenuBar.h"

#include "core/CStringObject.h"
#include "platform/Gdi.h"
#include "ui/CApplicationBase.h"
#include "ui/CMenuItemList.h"
#include "ui/CSkinBitmap.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kTextIndent = 10;
constexpr COLORREF kSeparatorColour = 0xC8C8C8;

// A bounded, writable copy of an entry text (DrawTextA may shorten it with an ellipsis).
struct EntryText {
    // DrawTextA with DT_MODIFYSTRING may add up to four characters to the text, so the buffer has
    // eight spare bytes. A text of 300 characters is cut to 255 and stays terminated, as the
    // buffer starts zeroed.
    char text[UMenuBar::kMaxDrawnText + 8] = {};
    int length = 0;
    explicit EntryText(const char* source)
    {
        if (!source) return;
        length = static_cast<int>(strnlen(source, UMenuBar::kMaxDrawnText));
        std::memcpy(text, source, static_cast<size_t>(length));
    }
};

void FramedRectangle(HDC dc, int style, COLORREF penColour, HBRUSH brush, int left, int top, int right, int bottom)
{
    HPEN pen = CreatePen(style, 1, penColour);
    HGDIOBJ previousPen = SelectObject(dc, pen);
    HGDIOBJ previousBrush = SelectObject(dc, brush);
    Rectangle(dc, left, top, right, bottom);
    // The previous objects go back first, because a pen must not be deleted while it is selected
    // into a device context. The brush stays the caller's.
    SelectObject(dc, previousBrush);
    SelectObject(dc, previousPen);
    DeleteObject(pen);
}

}  // namespace

UMenuBar::UMenuBar(CApplicationBase* owner) : owner(owner) {}

UMenuBar::~UMenuBar()
{
    // DestroyMenu also destroys the popups appended to the menu, so their handles need not be
    // kept.
    if (menu) DestroyMenu(menu);
    for (int32_t i = 0; i < submenuCount; ++i) delete submenus[i];
    delete highlight;
}

bool UMenuBar::Create(bool ownerDrawFlag)
{
    ownerDraw = ownerDrawFlag;
    menu = CreateMenu();
    return true;
}

bool UMenuBar::AddSubmenu(CMenuItemList* description)
{
    if (!menu || !description) {
        delete description;
        return false;
    }
    // Empty descriptions and those beyond the table's 64 places add nothing.
    if (description->GetCount() == 0 || submenuCount >= kMaxSubmenus) {
        delete description;
        return true;
    }
    submenus[submenuCount++] = description;
    HMENU popup = CreatePopupMenu();
    for (int32_t i = 0; i < description->GetCount(); ++i) {
        int32_t flags = 0;
        int32_t commandId = 0;
        CStringObject* text = description->GetItem(i, &flags, &commandId);
        if (!text) continue;
        // With MF_OWNERDRAW the system takes the last argument of AppendMenuA as item data and
        // draws no text itself, so the drawing code has to look entries up by id.
        const UINT drawn = ownerDraw ? MF_OWNERDRAW : 0;
        if (flags & CMenuItemList::kCommand) {
            const UINT grey = (flags & CMenuItemList::kDisabled) ? MF_GRAYED : 0;
            AppendMenuA(popup, MF_STRING | grey | drawn, static_cast<UINT_PTR>(commandId), text->CStr());
        } else if (flags & CMenuItemList::kSeparator) {
            AppendMenuA(popup, MF_SEPARATOR | drawn, 0, nullptr);
        }
    }
    const UINT justify = description->IsRightJustified() ? MF_RIGHTJUSTIFY : 0;
    CStringObject* title = description->GetTitle();
    AppendMenuA(menu, MF_POPUP | justify, reinterpret_cast<UINT_PTR>(popup), title ? title->CStr() : "");
    return true;
}

bool UMenuBar::Attach()
{
    HWND window = owner ? owner->GetMainWindow() : nullptr;
    if (!SetMenu(window, menu)) return false;
    return DrawMenuBar(window) != FALSE;
}

void UMenuBar::SetSkinBitmap(CSkinBitmap* bitmap)
{
    // Setting the same bitmap again must not delete it. With null, selected entries get the plain
    // background.
    if (bitmap != highlight) delete highlight;
    highlight = bitmap;
}

bool UMenuBar::FindEntry(UINT commandId, const char** text, int32_t* flags)
{
    // The first match in the order of adding wins, so an id used twice yields the earlier entry. A
    // match that is not a command also gives false, though text and flags are then filled in.
    for (int32_t s = 0; s < submenuCount; ++s) {
        CMenuItemList* list = submenus[s];
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            int32_t entryFlags = 0;
            int32_t entryId = 0;
            CStringObject* entryText = list->GetItem(i, &entryFlags, &entryId);
            if (static_cast<UINT>(entryId) != commandId) continue;
            *text = entryText ? entryText->CStr() : "";
            *flags = entryFlags;
            return (entryFlags & CMenuItemList::kCommand) != 0;
        }
    }
    return false;
}

int32_t UMenuBar::MeasureItem(WPARAM, MEASUREITEMSTRUCT* item)
{
    if (!item) return 1;
    const char* text = nullptr;
    int32_t flags = 0;
    if (!FindEntry(item->itemID, &text, &flags)) {
        // Six pixels of height leave room for the dotted line that DrawItem puts three pixels
        // below the top.
        item->itemWidth = 100;
        item->itemHeight = 6;
        return 1;
    }
    const EntryText entry(text);
    HWND window = owner ? owner->GetMainWindow() : nullptr;
    HDC dc = GetDC(window);
    SIZE size{};
    GetTextExtentPoint32A(dc, entry.text, entry.length, &size);
    ReleaseDC(window, dc);
    // A text 80 wide with a check mark 15 wide gives 80 + 15 + 4 = 99. The height is at least the
    // highlight's, so that the bitmap fits behind a small font.
    item->itemWidth = static_cast<UINT>(size.cx + LOWORD(GetMenuCheckMarkDimensions()) + 4);
    item->itemHeight = static_cast<UINT>(std::max<LONG>(size.cy, highlight ? highlight->GetHeight() : 0));
    return 1;
}

int32_t UMenuBar::DrawItem(WPARAM, DRAWITEMSTRUCT* item)
{
    if (!item || !item->hDC) return 1;
    HDC dc = item->hDC;
    const RECT& r = item->rcItem;
    const int32_t entryWidth = r.right - r.left;
    if ((item->itemState & ODS_SELECTED) && highlight) {
        const int32_t h = highlight->GetHeight();
        highlight->DrawPart(dc, 0, r.top, 0, 0, highlight->GetWidth(), h);
        // The bitmap's last 10 columns are drawn again at the right, so that its right edge shows
        // on a narrower entry: with an entry 120 wide and a bitmap 300 wide, column 290 lands at x
        // 110.
        highlight->DrawPart(dc, entryWidth - 10, r.top, highlight->GetWidth() - 10, 0, 10, h);
    } else {
        const COLORREF menuColour = GetSysColor(COLOR_MENU);
        HBRUSH brush = CreateSolidBrush(menuColour);
        FramedRectangle(dc, PS_SOLID, menuColour, brush, r.left, r.top, r.right, r.bottom);
        DeleteObject(brush);
    }
    const char* text = nullptr;
    int32_t flags = 0;
    if (!FindEntry(item->itemID, &text, &flags)) {
        FramedRectangle(dc, PS_DOT, kSeparatorColour, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), r.left + 8,
                        r.top + 3, r.right - 8, r.top + 4);
        return 1;
    }
    // Disabled entries are drawn in the system's grey text, checked ones get a tick in the
    // space left of the text, so that the owner-drawn bar shows both states.
    const bool disabled = (item->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    const COLORREF textColour = GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_MENUTEXT);
    if (item->itemState & ODS_CHECKED) {
        HPEN pen = CreatePen(PS_SOLID, 2, textColour);
        HGDIOBJ previousPen = SelectObject(dc, pen);
        const int32_t middle = (r.top + r.bottom) / 2;
        MoveToEx(dc, r.left + 2, middle, nullptr);
        LineTo(dc, r.left + 4, middle + 3);
        LineTo(dc, r.left + 9, middle - 3);
        SelectObject(dc, previousPen);
        DeleteObject(pen);
    }
    EntryText entry(text);
    const int previousMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF previousColour = SetTextColor(dc, textColour);
    RECT area = r;
    area.left += kTextIndent;
    DrawTextA(dc, entry.text, entry.length, &area, DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS | DT_MODIFYSTRING);
    SetTextColor(dc, previousColour);
    SetBkMode(dc, previousMode);
    return 1;
}

bool UMenuBar::EnableItem(int32_t commandId, bool enable)
{
    // MF_BYCOMMAND also searches the popups, so the id of a drop-down entry is enough. The
    // descriptions keep their flags; DrawItem sees the change through the item state. An unknown
    // id still gives true.
    if (!menu) return false;
    EnableMenuItem(menu, static_cast<UINT>(commandId), MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
    DrawMenuBar(owner ? owner->GetMainWindow() : nullptr);
    return true;
}
