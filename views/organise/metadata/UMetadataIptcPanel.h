// The scrolling form of the metadata dialog: 24 IPTC and GPS texts, each with a check box
// that marks it for writing, and the named sets of such texts kept in the catalogue
// (iptcpresets). Every set, image and write order travels as an IptcPresetRecord.
#pragma once

#include "catalogue/IptcFieldSet.h"
#include "ui/USwitchableView.h"

#include <cstdint>
#include <string>

class CApplicationBase;
class CMainCatalog;
class UButton;
class UCheckBox;
class ULabel;
class UTextView;
struct ImageInfo;

class UMetadataIptcPanel : public USwitchableView
{
public:
    static constexpr int32_t kRowCount = 24;
    static constexpr int32_t kHeight = 730;
    static constexpr int32_t kNameLabel = 13479;
    static constexpr int32_t kNameEdit = 13480;
    static constexpr int32_t kSaveButton = 13481;
    static constexpr int32_t kDeleteButton = 13482;
    static constexpr int32_t kToggleButton = 13483;
    static constexpr int32_t kFirstEdit = 13401;
    static constexpr int32_t kFirstCheckBox = 13426;
    static constexpr int32_t kFirstLabel = 13451;
    static constexpr int32_t kCaptionRow = 1;
    static constexpr const char* kUnnamed = "xxx";

    UMetadataIptcPanel(CApplicationBase* application, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                       int32_t height, DWORD exStyle, bool flag, UControl* scrollTarget);
    ~UMetadataIptcPanel() override;

    virtual void FillFromRecord(const IptcPresetRecord* record);
    virtual void SetScrollTarget(UControl* target);
    virtual void OnNewSet(int32_t flag);
    virtual void FocusName(int32_t value);
    virtual void Clear();
    // A ticked row is marked for writing only when it holds a text or the person changed its
    // text or ticked it here: a row left empty and untouched (ticked from the remembered boxes)
    // never clears what the images hold.
    virtual void CollectRecord(IptcPresetRecord* record);
    virtual void SetCheckBoxesEnabled(bool flag);
    virtual void FillFromImageInfo(ImageInfo* info);
    virtual void EnableDelete(bool on);

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnRButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;

    UTextView* GetEdit(int32_t row) const { return row >= 0 && row < kRowCount ? edits[row] : nullptr; }
    ULabel* GetLabel(int32_t row) const { return row >= 0 && row < kRowCount ? labels[row] : nullptr; }
    UCheckBox* GetCheckBox(int32_t row) const { return row >= 0 && row < kRowCount ? checkBoxes[row] : nullptr; }
    UTextView* GetNameEdit() const { return nameEdit; }
    UButton* GetDeleteButton() const { return deleteButton; }

    // The text of field `row` of a record (row order of the form), read within its field.
    static std::string FieldText(const IptcPresetRecord& record, int32_t row);
    // Puts a text into field `row` of a record, cut to the field.
    static void SetFieldText(IptcPresetRecord& record, int32_t row, const std::string& text);

private:
    void SaveSet();
    void DeleteSet();
    void ToggleAll();
    // The edit's whole text (the edit's own buffer counts bytes, a UTF-8 text may need more).
    static std::string EditText(UTextView* edit);
    static void SetEditText(UTextView* edit, const std::string& text);

    CApplicationBase* app;
    CMainCatalog* catalogue = nullptr;
    ULabel* labels[kRowCount] = {};
    UTextView* edits[kRowCount] = {};
    UCheckBox* checkBoxes[kRowCount] = {};
    ULabel* nameLabel = nullptr;
    UTextView* nameEdit = nullptr;
    UButton* toggleButton = nullptr;
    UButton* saveButton = nullptr;
    UButton* deleteButton = nullptr;
    bool toggleState = false;
    // Rows whose text the person changed or whose box the person ticked since the form was filled.
    bool touched[kRowCount] = {};
    UControl* scrollTarget = nullptr;
    bool checkBoxesEnabled = true;
};
