// The XMP/IPTC assignment presets: for each of the 22 catalogue text fields, the XMP property
// path the import reads it from and whether that property is a list. The read-only preset
// "Standard" can be copied into editable ones, which are edited, saved and deleted here. Opened
// by the application's dialog factory on bus::kXmpIptcPresets (menu command 40028).
#pragma once

#include "ui/UDialog.h"

#include <cstdint>
#include <string>

class CApplicationBase;
class CMainCatalog;
class UButton;
class UCheckBox;
class UChoiceBox;
class ULabel;
class UStateIcon;
class UTextView;

class UDialogXmpIptcSettings : public UDialog
{
public:
    static constexpr int32_t kRowCount = 22;
    static constexpr int32_t kTitle = 14026;
    static constexpr int32_t kPresetChoice = 14127;
    static constexpr int32_t kNameEdit = 14129;
    static constexpr int32_t kNewButton = 14123;
    static constexpr int32_t kSaveButton = 14124;
    static constexpr int32_t kDeleteButton = 14125;
    static constexpr int32_t kCloseButton = 14126;
    static constexpr int32_t kStatus = 14128;
    static constexpr int32_t kHint = 14130;
    static constexpr int32_t kFirstHead = 14119;
    static constexpr int32_t kFirstRowLabel = 14027;
    static constexpr int32_t kFirstPathEdit = 14050;
    static constexpr int32_t kFirstListFlag = 14073;
    static constexpr int32_t kFirstErrorMark = 14096;
    static constexpr int32_t kClientSize = 700;
    // On a screen lower than the dialog: the rows' closest pitch (their fields are 17 high) and
    // the most the controls below the title line move up.
    static constexpr int32_t kLowestPitch = 18;
    static constexpr int32_t kMostSqueeze = 13;

    // Where the rows go in a dialog whose client area may be `room` high.
    struct RowLayout
    {
        int32_t pitch = 21;
        int32_t squeeze = 0;      // how far the controls below the title line move up
        int32_t bottomLine = 638;   // the line below the last row
        int32_t height = kClientSize;
    };
    static RowLayout CompactLayout(int32_t room);

    UDialogXmpIptcSettings(CApplicationBase* application, HINSTANCE instance, HWND parent);
    ~UDialogXmpIptcSettings() override;

    void OnInitDialog(HWND hwnd) override;
    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    void OnDestroy() override;
    int32_t OnEraseBackground(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTick() override {}

    // id -1 selects the first preset.
    void FillPresetList(int64_t id);
    void LoadPreset(int64_t id, int32_t deleteable);
    void CreatePresetFrom(int64_t id);
    void DeletePreset(int64_t id, int32_t deleteable);
    // The stored values of the rows into `values`; false when a path is not of the
    // prefix:name form (its row is marked).
    bool CollectAssignments(std::string* values);
    void SavePreset(int64_t id);
    // 0 saved, 1 a path is wrong, 2 nothing, 3 copy made.
    void ShowStatus(int32_t kind);

    // The path with blanks and line breaks removed and its alternatives as prefix:name joined
    // by "|"; `valid` says whether every alternative had that form.
    static std::string NormalizeXmpPath(const std::string& text, bool* valid);

    UChoiceBox* GetPresetChoice() const { return presetChoice; }
    UTextView* GetNameEdit() const { return nameEdit; }
    UTextView* GetPathEdit(int32_t row) const { return row >= 0 && row < kRowCount ? pathEdits[row] : nullptr; }
    UCheckBox* GetListFlag(int32_t row) const { return row >= 0 && row < kRowCount ? listFlags[row] : nullptr; }
    UStateIcon* GetErrorMark(int32_t row) const { return row >= 0 && row < kRowCount ? errorMarks[row] : nullptr; }
    UButton* GetSaveButton() const { return saveButton; }
    UButton* GetDeleteButton() const { return deleteButton; }
    ULabel* GetStatus() const { return status; }
    int32_t GetLastStatus() const { return lastStatus; }

private:
    int64_t SelectedId();
    int32_t SelectedDeleteable();

    RowLayout rowLayout;

    CApplicationBase* application;
    CMainCatalog* catalogue = nullptr;
    ULabel* title = nullptr;
    UChoiceBox* presetChoice = nullptr;
    UTextView* nameEdit = nullptr;
    UButton* newButton = nullptr;
    UButton* saveButton = nullptr;
    UButton* deleteButton = nullptr;
    UButton* closeButton = nullptr;
    ULabel* status = nullptr;
    ULabel* hint = nullptr;
    ULabel* heads[3] = {};
    ULabel* rowLabels[kRowCount] = {};
    UStateIcon* errorMarks[kRowCount] = {};
    UTextView* pathEdits[kRowCount] = {};
    UCheckBox* listFlags[kRowCount] = {};
    int32_t lastStatus = 2;
};
