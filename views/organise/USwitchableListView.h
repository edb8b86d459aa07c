// A view of the left column that is a caption bar with a button in its corner over a list:
// the date list and the virtual folder list. It lays the three out, paints the background,
// collapses to its caption when the caption is clicked, hands the wheel to the list and keeps
// the list's column widths and its collapsed state in the preferences.
#pragma once

#include "ui/USwitchableView.h"

#include <cstdint>
#include <string>

class UImageButton;
class UListView;

class USwitchableListView : public USwitchableView
{
public:
    static constexpr int32_t kListTop = 26;

    // The preference keys: `shrunkPref` for the collapsed state, `columnPrefix` + ".a", ".b", ...
    // for the widths of the list's columns.
    USwitchableListView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width,
                        int32_t height, DWORD exStyle, bool createNow, const char* shrunkPref,
                        const char* columnPrefix);
    ~USwitchableListView() override;

    void SetSize(int32_t width, int32_t height) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnRButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;

    UListView* GetList() const { return list; }

protected:
    // The caption with its title and icon, taking clicks, and the corner button (view id + 2)
    // that reports to this view.
    void CreateCaption(bool show, int32_t titleText);
    // The list (rows 20 high, `columns` columns with their stored widths, 10 to 400 pixels)
    // that reports to this view; the caller adds the column titles.
    void CreateList(int32_t listId, int32_t width, int32_t columns);
    // The caption's click (view id + 1): collapse to the caption or expand, and lay the main
    // window out again.
    void ToggleCollapsed();

    UListView* list = nullptr;
    UImageButton* cornerButton = nullptr;

private:
    std::string shrunkPref;
    std::string columnPrefix;
    int32_t columnCount = 0;
};
