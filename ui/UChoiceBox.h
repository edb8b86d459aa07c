// The drop-down choice control: a framed box with the selected entry's text and a small
// arrow; a click opens a context menu of all entries below the box, and the chosen entry
// becomes the selection and is reported to the listener as (id, 1, new index, box). Each
// entry is a CStringObject with its list node's value, extra int and int pair as its data.
#pragma once

#include "ui/UControl.h"

class CGdiFont;
class CObjectList;
struct CObjectListEntry;
class CSkinBitmap;
class CStringObject;

class UChoiceBox : public UControl
{
public:
    static constexpr int32_t kArrowResource = 9053;
    static constexpr int32_t kMaxText = 1023;
    static constexpr int32_t kPicked = 1;

    UChoiceBox(UDialog* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
    UChoiceBox(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
    UChoiceBox(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
               DWORD exStyle);
    ~UChoiceBox() override;

    bool DrawItem(HDC hdc) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;
    void Enable(bool enable) override;

    virtual void Initialize();
    // Takes over the caption (kept, not drawn).
    virtual void SetCaption(CStringObject* caption);
    // The current list; a list given to SetItems replaces it at the next paint.
    virtual CObjectList* GetItems();
    // Takes over the list.
    virtual void SetItems(CObjectList* items);
    virtual int32_t GetSelectedIndex();
    virtual int32_t GetSelectedValue();
    virtual int32_t GetSelectedExtra();
    // The pair as one value, the first int in the low half.
    virtual int64_t GetSelectedPair();
    virtual void Select(int32_t index);

    bool IsHovered() const { return hover; }
    // The text the box shows for the current state.
    void GetShownText(char* buffer, size_t size);

protected:
    CObjectListEntry* EntryAt(int32_t index);
    void Repaint();

    CGdiFont* font = nullptr;
    CStringObject* caption = nullptr;
    CObjectList* items = nullptr;
    CObjectList* pendingItems = nullptr;
    CSkinBitmap* arrow = nullptr;
    bool hover = false;
    int32_t selectedIndex = -1;
    bool pendingSelection = false;
    int32_t pendingIndex = -1;

private:
    void Construct();
};
