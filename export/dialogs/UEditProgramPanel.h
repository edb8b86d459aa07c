// The rows of the external programs dialog: per entry of the external programs registry the
// extension, an editable program path, a button that asks the desktop for the type's default
// program and a button that browses for a program. The last entry is the top row. The panel is
// as tall as its rows (at least its designed height), so that every extension can be scrolled to.
#pragma once

#include "export/dialogs/CEditProgramList.h"
#include "ui/USwitchableView.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class UButton;
class ULabel;
class UScrollBar;
class UTextView;

class UEditProgramPanel : public USwitchableView
{
public:
    static constexpr int32_t kMaxRows = 64;
    static constexpr int32_t kRowHeight = 33;
    static constexpr int32_t kTopMargin = 5;
    static constexpr int32_t kDesignHeight = 1100;
    static constexpr int32_t kFirstLabel = 13800;
    static constexpr int32_t kFirstField = 13734;
    static constexpr int32_t kFirstBrowse = 13864;
    static constexpr int32_t kFirstDefault = 13928;
    static constexpr int32_t kFieldLimit = 260;

    UEditProgramPanel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
    ~UEditProgramPanel() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    // The gaps between the rows and below the last are the rows' colour.
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;

    // The control that takes the focus and the wheel when the editor is clicked.
    virtual void SetScrollBar(UScrollBar* bar);
    // Keeps the entries (not owned) and builds the rows.
    virtual void SetEntries(std::vector<CEditProgramList::Entry>* list);
    // Every row's field text becomes its entry's program.
    virtual void CommitEdits();
    // The program the desktop opens files of the extension with, "" when it knows none.
    static std::string FindDefaultProgram(const char* extension);
    // The height the rows of n entries need (at least the designed height).
    static int32_t HeightForRows(int32_t n);

    int32_t GetRowCount() const { return rowCount; }
    UTextView* GetField(int32_t entry) const { return entry >= 0 && entry < rowCount ? fields[size_t(entry)] : nullptr; }
    ULabel* GetLabel(int32_t entry) const { return entry >= 0 && entry < rowCount ? labels[size_t(entry)] : nullptr; }

private:
    void BrowseForProgram(int32_t entry);

    std::array<ULabel*, kMaxRows> labels{};
    std::array<UTextView*, kMaxRows> fields{};
    std::array<UButton*, kMaxRows> defaultButtons{};
    std::array<UButton*, kMaxRows> browseButtons{};
    std::vector<CEditProgramList::Entry>* entries = nullptr;
    int32_t rowCount = 0;
    UScrollBar* scrollBar = nullptr;
};
