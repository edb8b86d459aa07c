/*
 * Shows the text of the selected entry beside an arrow and offers the whole list as a popup menu.
 * A press runs the complete choice: OnLButtonDown fills the menu, waits for it, stores the index
 * and tells the listener. A new list is only parked by SetItems and taken over by the next
 * DrawItem, so until then the getters and the menu still work on the old one. The box owns both
 * lists.
 */
#include "ui/UChoiceBox.h"

#include "core/CObjectList.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "ui/CGdiFont.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/CPopupMenu.h"
#include "ui/CSkinBitmap.h"
#include "ui/UDialog.h"

#include <cstdio>
#include <memory>

UChoiceBox::UChoiceBox(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
    : UControl(parent, id, x, y, width, height, 0, false)
{
    Construct();
}

UChoiceBox::UChoiceBox(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
    : UControl(parent, id, x, y, width, height, 0, false)
{
    parentDialog = parent ? parent->GetParentDialog() : nullptr;
    Construct();
}

UChoiceBox::UChoiceBox(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                       int32_t height, DWORD exStyle)
    : UControl(instance, parent, id, x, y, width, height, exStyle, false, 0)
{
    Construct();
}

// Font, list and arrow have to exist before Create, since drawing uses the font untested.
void UChoiceBox::Construct()
{
    Initialize();
    Create();
}

UChoiceBox::~UChoiceBox()
{
    delete font;
    delete caption;
    delete items;
    delete pendingItems;
    delete arrow;
}

// Each pointer must be null or owned on entry, because the old object is deleted before it is
// replaced. A second call thus gives an empty box with no selection and drops a parked list.
void UChoiceBox::Initialize()
{
    delete font;
    font = new CGdiFont(13, "Tahoma", false);
    delete caption;
    caption = new CStringObject("");
    delete items;
    items = new CObjectList();
    delete pendingItems;
    pendingItems = nullptr;
    delete arrow;
    arrow = new CSkinBitmap(parentDialog ? parentDialog->GetInstance() : GetInstance(), kArrowResource, 0, true);
    hover = false;
    selectedIndex = -1;
    pendingSelection = false;
    pendingIndex = -1;
}

void UChoiceBox::SetCaption(CStringObject* newCaption)
{
    if (newCaption != caption) delete caption;
    caption = newCaption;
}

CObjectList* UChoiceBox::GetItems() { return items; }

// Takes the list over and deletes one still waiting to be drawn. Null merely cancels the waiting
// list; the current one stays.
void UChoiceBox::SetItems(CObjectList* newItems)
{
    if (newItems != pendingItems) delete pendingItems;
    pendingItems = newItems;
}

// Walks from the start using the list's own cursor, so it must not be called inside another walk
// over `items`. An index of -1 or past the end gives null.
CObjectListEntry* UChoiceBox::EntryAt(int32_t index)
{
    if (!items || index < 0) return nullptr;
    int32_t i = 0;
    for (CObjectListEntry* entry = items->IterateNodes(true); entry; entry = items->IterateNodes(false), ++i)
        if (i == index) return entry;
    return nullptr;
}

int32_t UChoiceBox::GetSelectedIndex() { return selectedIndex; }

// Gives 0 without a selection, which a caller cannot tell from an entry whose value is 0.
int32_t UChoiceBox::GetSelectedValue()
{
    CObjectListEntry* entry = EntryAt(selectedIndex);
    return entry ? entry->value : 0;
}

int32_t UChoiceBox::GetSelectedExtra()
{
    CObjectListEntry* entry = EntryAt(selectedIndex);
    return entry ? entry->extra : 0;
}

int64_t UChoiceBox::GetSelectedPair()
{
    CObjectListEntry* entry = EntryAt(selectedIndex);
    if (!entry) return 0;
    // pair[0] is the low half: {-1, 2} gives 0x2FFFFFFFF. The unsigned casts keep a negative low
    // half from overwriting the high one.
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(entry->pair[1])) << 32 |
                                static_cast<uint32_t>(entry->pair[0]));
}

void UChoiceBox::Repaint()
{
    Invalidate(false);
    Update();
}

// The index is stored twice: at once for the getters, and as pending for DrawItem, which applies
// it after taking over a parked list. It is not checked; one outside the list shows "-". The
// listener is not told.
void UChoiceBox::Select(int32_t index)
{
    selectedIndex = index;
    pendingIndex = index;
    pendingSelection = true;
    Repaint();
}

bool UChoiceBox::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    UControl::OnMouseMove(wParam, lParam);
    hover = true;
    Repaint();
    return true;
}

bool UChoiceBox::OnMouseLeave()
{
    hover = false;
    Repaint();
    return true;
}

bool UChoiceBox::OnLButtonUp()
{
    // The choice was already finished in OnLButtonDown, so only the look is refreshed.
    Repaint();
    return true;
}

bool UChoiceBox::OnLButtonDown(WPARAM, LPARAM)
{
    auto menu = std::make_unique<CPopupMenu>(GetHwnd(), false);
    menu->Create();
    const int32_t count = items ? items->Count() : 0;
    int32_t i = 0;
    for (CObjectListEntry* entry = items ? items->IterateNodes(true) : nullptr; entry && i < count;
         entry = items->IterateNodes(false), ++i) {
        char text[kMaxText + 1] = {};
        // An entry that holds no string still gets an empty line, so that menu positions keep
        // matching list indexes.
        auto* item = dynamic_cast<CStringObject*>(entry->item);
        std::snprintf(text, sizeof text, "%s", item && item->CStr() ? item->CStr() : "");
        CStringObject label(text);
        menu->AddItem(i + 1, &label, false, false, false);
    }
    RECT window{};
    GetWindowRect(GetHwnd(), &window);
    const int32_t chosen = menu->Track(window.left + 2, window.bottom);
    if (chosen > 0) selectedIndex = chosen - 1;
    // The menu is gone and the box redrawn before the listener is called. Choosing the entry
    // already selected is reported too.
    menu.reset();
    Repaint();
    if (chosen > 0 && listener)
        listener->HandleMessage(GetId(), kPicked, selectedIndex, reinterpret_cast<BusWord>(this));
    return true;
}

void UChoiceBox::Enable(bool enable)
{
    UControl::Enable(enable);
    // The text colour depends on `enabled`.
    Repaint();
}

// "-" stands for no selection, an empty list or an entry without a string; an empty string is
// shown as empty.
void UChoiceBox::GetShownText(char* buffer, size_t size)
{
    CObjectListEntry* entry = items && items->Count() > 0 ? EntryAt(selectedIndex) : nullptr;
    auto* text = entry ? dynamic_cast<CStringObject*>(entry->item) : nullptr;
    std::snprintf(buffer, size, "%s", text && text->CStr() ? text->CStr() : "-");
}

bool UChoiceBox::DrawItem(HDC target)
{
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    CMemoryDCBitmap buffer(target, w, h, 0);
    HDC dc = buffer.GetDC();
    if (!dc) return true;
    // The list is replaced before the index is applied and the text fetched, so all three belong
    // together. Without a buffer the function has already returned and both stay pending.
    if (pendingItems) {
        delete items;
        items = pendingItems;
        pendingItems = nullptr;
    }
    if (pendingSelection) {
        selectedIndex = pendingIndex;
        pendingSelection = false;
        pendingIndex = 0;
    }
    char text[kMaxText + 1];
    GetShownText(text, sizeof text);
    FillFramedRect(dc, 0x444444, CRectangle(0, 0, w, h), hover ? 0x5F5F5F : backgroundColor);
    // In a box 100 wide the text ends at 86 and the 11-pixel arrow starts at 87, so they do not
    // overlap.
    RECT area{3, 3, w - 14, h - 2};
    HGDIOBJ previousFont = SelectObject(dc, font->GetHandle());
    const int previousMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF previousColour = ::SetTextColor(dc, enabled ? 0xDCDCDC : 0xB4B4B4);
    const COLORREF previousBackground = GetBkColor(dc);
    DrawTextA(dc, text, -1, &area, DT_SINGLELINE | DT_VCENTER);
    SetBkColor(dc, previousBackground);
    ::SetTextColor(dc, previousColour);
    SetBkMode(dc, previousMode);
    SelectObject(dc, previousFont);
    if (arrow) arrow->AlphaDraw(dc, w - 13, h / 2 - arrow->GetHeight() / 2, 11, 11, 0, 0, 11, 11);
    return true;
}

bool UChoiceBox::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (IsShown() && paint) DrawItem(paint->hdc);
    return true;   // painted: the button procedure must not paint over it
}
