/*
 * Lets a person choose, copy, edit, rename and delete the presets that assign XMP paths to
 * catalogue fields. OnInitDialog builds the controls and ends in FillPresetList, which reads the
 * presets, selects one and hands it to LoadPreset to fill and lock or unlock the rows. Clicks and
 * choices arrive in HandleMessage by control id and go to the copy, save or delete method, which
 * on success fills the list anew so that the rows show what the catalogue holds. Each catalogue
 * access opens a session of its own in a block. Apart from a few null checks, the methods rely on
 * OnInitDialog having created the controls.
 */
#include "views/organise/metadata/UDialogXmpIptcSettings.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/XmpIptcPresetEntry.h"
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "core/CControler.h"
#include "core/CIntPair.h"
#include "core/CPrefsStore.h"
#include "core/CObjectDeleter.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "ui/CGdiFont.h"
#include "ui/CSkinBitmap.h"
#include "ui/CTheme.h"
#include "ui/UButton.h"
#include "ui/UCheckBox.h"
#include "ui/UChoiceBox.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"
#include "ui/UStateIcon.h"
#include "ui/UTextView.h"
#include "catalogue/CScopedConnection.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr const char* kLeftKey = "dlgeditxmpiptcsettings.left";
constexpr const char* kTopKey = "dlgeditxmpiptcsettings.top";
constexpr DWORD kEditStyle = 0x10080;   // WS_TABSTOP | ES_AUTOHSCROLL
constexpr COLORREF kRowBackground = 0x292929;
constexpr int32_t kTitleText = 1475;   // the headline, without the menu's "…"
// The row labels, in the field order of the assignment table.
constexpr int32_t kRowTexts[UDialogXmpIptcSettings::kRowCount] = {985, 1016, 1017, 977, 978, 986, 987, 984,
                                                                  982, 981, 980, 979, 988, 989, 995, 950,
                                                                  967, 951, 949, 954, 1029, 1030};

// The list hands its items over as void pointers, and deleting through those would run no
// destructor. The cast gives the type back, so T must be exactly the type the items were created
// with.
template <class T>
class Deleter : public CObjectDeleter
{
public:
    void DeleteItem(void* item) override { delete static_cast<T*>(item); }
};

// The fixed values serve when no theme is loaded. A COLORREF is written as blue, green, red:
// 0x26AC43 is red 0x43, green 0xAC and blue 0x26, a green, while 0x4557E6 comes out as a red.
COLORREF OkColor() { return g_theme ? g_theme->GetOkColor() : 0x26AC43; }
COLORREF WarningColor() { return g_theme ? g_theme->GetWarningColor() : 0x4557E6; }

CGdiFont* SmallFont() { return new CGdiFont(14, "Arial", false); }

ULabel* AddLabel(UDialog* dialog, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const char* text,
                 const char* alignment, COLORREF background)
{
    ULabel* label = ui::AddDialogLabel(dialog, id, x, y, w, h, text, alignment, "top", false, SmallFont());
    label->SetBackgroundColor(background);
    return label;
}

// Cuts spaces and line breaks off both ends and keeps those inside, so "  My set \r\n" becomes "My
// set". A text of blanks alone is used up by the first loop and comes back empty. Tabs do not
// count as blank here.
std::string Trimmed(std::string text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    size_t start = 0;
    while (start < text.size() && blank(text[start]))
        ++start;
    return text.substr(start);
}
}

UDialogXmpIptcSettings::UDialogXmpIptcSettings(CApplicationBase* app, HINSTANCE instance, HWND parentWindow)
    : UDialog(instance, parentWindow), application(app)
{
    CAppHost* host = CAppHost::From(application);
    catalogue = host ? host->GetCatalogue() : nullptr;
    SetName("dialogxmpiptcsettings");
}

UDialogXmpIptcSettings::~UDialogXmpIptcSettings()
{
    // The pointers start as null and are set in OnInitDialog, so these lists hold nulls when the
    // dialog's window was never initialised.
    ui::DeleteDialogControls(this, {title, presetChoice, nameEdit, newButton, saveButton, deleteButton, closeButton,
                                    status, hint, heads[0], heads[1], heads[2]});
    for (int32_t row = 0; row < kRowCount; ++row)
        ui::DeleteDialogControls(this, {rowLabels[row], errorMarks[row], pathEdits[row], listFlags[row]});
}

UDialogXmpIptcSettings::RowLayout UDialogXmpIptcSettings::CompactLayout(int32_t room)
{
    // The rows' pitch shrinks first, then the space below the title line; the last row is
    // followed by a line, the hint and the Close button as on a screen of room.
    RowLayout layout;
    for (int32_t pitch = 21; pitch >= kLowestPitch; --pitch) {
        const int32_t lacking = kClientSize - (kRowCount - 1) * (21 - pitch) - room;
        layout.pitch = pitch;
        // The lower bound matters when a closer pitch gains more than was needed: with a room of
        // 680, pitch 20 lacks -1, and the squeeze must be 0, not a move downwards.
        layout.squeeze = std::clamp(lacking, 0, kMostSqueeze);
        if (lacking <= kMostSqueeze)
            break;
    }
    // 17 is the height of the last row's field and 15 the gap below it. With pitch 21 and no
    // squeeze this gives 165 + 441 + 32 = 638.
    layout.bottomLine = 165 - layout.squeeze + (kRowCount - 1) * layout.pitch + 17 + 15;
    // The 62 hold the hint, which ends 52 below the line, and the Close button, which begins 16
    // below it and ends at 44.
    layout.height = layout.bottomLine + 62;
    return layout;
}

void UDialogXmpIptcSettings::OnInitDialog(HWND window)
{
    UDialog::OnInitDialog(window);
    const int32_t w = kClientSize;
    // Has to come before the dialog is placed and any control is made: the window's height and the
    // y of nearly all controls derive from it, and OnEraseBackground reads it for the lines.
    rowLayout = CompactLayout(ui::FittingClientHeight(kClientSize, 0));
    const int32_t h = rowLayout.height;
    ui::PlaceDialog(this, window, kLeftKey, kTopKey, kClientSize, kClientSize, kClientSize, h, 40, 40, 10, 10);
    const int32_t s = rowLayout.squeeze;

    title = ui::AddDialogLabel(this, kTitle, 10, 21, 680, 26, ui::LanguageText(kTitleText), "center", "top", false,
                               new CGdiFont(22, "Arial", false));
    presetChoice = new UChoiceBox(this, kPresetChoice, 20, 84 - s, 314, 21);
    presetChoice->SetBackgroundColor(ui::ThemeColor(1));
    presetChoice->Subclass(presetChoice);
    presetChoice->SetListener(this);
    if (g_controler)
        g_controler->AddListener(presetChoice);
    AddChild(presetChoice);
    presetChoice->Show();

    nameEdit = new UTextView(this, kNameEdit, 20, 110 - s, 314, 17, 0, true);
    nameEdit->SetStyle(kEditStyle);
    nameEdit->SetListener(this);
    nameEdit->SetLimit(256);
    if (g_controler)
        g_controler->AddListener(nameEdit);
    AddChild(nameEdit);
    nameEdit->Show();

    newButton = ui::AddDialogButton(this, kNewButton, 372, 80 - s, 76, 28, ui::LanguageText(570));
    saveButton = ui::AddDialogButton(this, kSaveButton, 458, 80 - s, 76, 28, ui::LanguageText(652));
    saveButton->SetTextColor(OkColor());
    deleteButton = ui::AddDialogButton(this, kDeleteButton, w - 100, 80 - s, 76, 28, ui::LanguageText(653));
    deleteButton->SetTextColor(WarningColor());
    status = AddLabel(this, kStatus, 466, 111 - s, 210, 16, "", "left", kRowBackground);

    const int32_t headX[3] = {20, 218, 585};
    const int32_t headW[3] = {180, 350, 100};
    const char* headAlign[3] = {"right", "left", "left"};
    for (int32_t i = 0; i < 3; ++i)
        heads[i] = AddLabel(this, kFirstHead + i, headX[i], 140 - s, headW[i], 16, ui::LanguageText(328 + i),
                            headAlign[i], kRowBackground);

    // Each row takes one id from each of four blocks (labels, path fields, list flags, error
    // marks), the row number being the distance from the block's first id. The blocks start 23
    // apart for 22 rows, so they do not overlap, and HandleMessage can tell a path field by its
    // range.
    for (int32_t row = 0; row < kRowCount; ++row) {
        const int32_t y = 165 - s + rowLayout.pitch * row;
        // Right-aligned up to the marks; the room to the left fits the longest name.
        rowLabels[row] = AddLabel(this, kFirstRowLabel + row, 14, y + 1, 168, 16, ui::LanguageText(kRowTexts[row]),
                                  "right", kRowBackground);
        rowLabels[row]->SetTextColor(ui::ThemeHighlightColor());
        errorMarks[row] = new UStateIcon(this, kFirstErrorMark + row, 194, y + 3, 11, 11,
                                         new CSkinBitmap(GetInstance(), 9073, 0, true), false);
        errorMarks[row]->SetBackgroundColor(kRowBackground);
        errorMarks[row]->Subclass(errorMarks[row]);
        AddChild(errorMarks[row]);
        errorMarks[row]->Show();
        pathEdits[row] = new UTextView(this, kFirstPathEdit + row, 218, y, 350, 17, 0, true);
        pathEdits[row]->SetStyle(kEditStyle);
        pathEdits[row]->SetListener(this);
        pathEdits[row]->SetLimit(256);
        if (g_controler)
            g_controler->AddListener(pathEdits[row]);
        AddChild(pathEdits[row]);
        pathEdits[row]->Show();
        // No listener is set for the flag: its state is read only when the preset is saved.
        listFlags[row] = new UCheckBox(this, kFirstListFlag + row, 583, y + 3, 11, 11, false);
        listFlags[row]->SetBackgroundColor(ui::ThemeColor(1));
        listFlags[row]->Subclass(listFlags[row]);
        AddChild(listFlags[row]);
        listFlags[row]->Show();
    }
    closeButton = ui::AddDialogButton(this, kCloseButton, w - 111, h - 46, 87, 28, ui::LanguageText(188));
    hint = ui::AddDialogLabel(this, kHint, 12, rowLayout.bottomLine + 7, 556, 45, ui::LanguageText(1246), "right", "middle", true,
                              SmallFont());
    hint->SetBackgroundColor(kRowBackground);
    // Must stay last, since it goes through LoadPreset, which uses the name field, the buttons and
    // the row controls without null checks. No preset matches -1, so the first one is selected.
    FillPresetList(-1);
}

int64_t UDialogXmpIptcSettings::SelectedId()
{
    return presetChoice ? presetChoice->GetSelectedPair() : 0;
}

// The value is the one FillPresetList stored with the entry; 1 means that the preset may be edited
// and deleted.
int32_t UDialogXmpIptcSettings::SelectedDeleteable()
{
    return presetChoice ? presetChoice->GetSelectedExtra() : 0;
}

// Reads the presets, puts them into the choice box and loads the one with this id. An id that is
// not in the list, such as that of a preset just deleted, falls back to the first entry.
void UDialogXmpIptcSettings::FillPresetList(int64_t id)
{
    CPtrList presets(true, new Deleter<XmpIptcPresetInfo>());
    bool listed = false;
    {
        // The block closes this session before LoadPreset opens its own.
        CScopedConnection session(catalogue);
        listed = session.IsOpen() && catalogue->ListXmpIptcPresets(session.get(), &presets) == 0;
    }
    int32_t selected = 0;
    int64_t selectedId = 0;
    int32_t selectedDeleteable = 0;
    if (listed) {
        auto* entries = new CObjectList();
        int32_t index = 0;
        for (void* item = presets.Iterate(true); item != nullptr; item = presets.Iterate(false), ++index) {
            const auto* preset = static_cast<const XmpIptcPresetInfo*>(item);
            // The entry carries the 64-bit id as two 32-bit halves, low half first: an id of
            // 4294967301 is stored as 5 and 1. SelectedId gets them back as one number.
            entries->AddWithPair(new CStringObject(preset->name), static_cast<int32_t>(preset->presetId & 0xFFFFFFFF),
                                 static_cast<int32_t>(preset->presetId >> 32), preset->deleteable);
            // The first entry is taken as the default and replaced once the wanted id turns up.
            // With an empty list the id stays 0, and LoadPreset(0, 0) locks the rows.
            if (preset->presetId == id || index == 0) {
                selected = index;
                selectedId = preset->presetId;
                selectedDeleteable = preset->deleteable;
            }
        }
        // The choice box takes new entries over when it next paints: the preset to load is
        // taken from the list itself.
        presetChoice->SetItems(entries);
        presetChoice->Select(selected);
        LoadPreset(selectedId, selectedDeleteable);
    } else {
        // The rows keep their texts and become read-only.
        presetChoice->Select(0);
        LoadPreset(0, 0);
    }
}

// Shows one preset and sets what can be done with it. Anything but a `deleteable` of 1 hides the
// name field and disables the save and delete buttons, the paths and the flags, so a fixed preset
// can be looked at and copied but not changed.
void UDialogXmpIptcSettings::LoadPreset(int64_t id, int32_t deleteable)
{
    CPtrList entries(true, new Deleter<XmpIptcPresetEntry>());
    // Zeroed, so that the name field is emptied rather than given stray bytes when no session
    // opens.
    char name[516] = {};
    {
        CScopedConnection session(catalogue);
        if (session.IsOpen()) {
            catalogue->LoadXmpIptcPreset(session.get(), id, &entries);
            catalogue->GetXmpIptcPresetName(session.get(), id, name, sizeof name);
        }
    }
    const bool editable = deleteable == 1;
    nameEdit->SetText(name);
    nameEdit->SetGreyed(!editable);
    nameEdit->Enable(editable);
    if (editable)
        nameEdit->Show();
    else
        nameEdit->Hide();
    for (UButton* button : {saveButton, deleteButton}) {
        button->SetGreyed(!editable);
        button->Enable(editable);
    }
    for (int32_t row = 0; row < kRowCount; ++row) {
        pathEdits[row]->Enable(editable);
        listFlags[row]->Enable(editable);
        // Marks from an earlier failed save belong to the texts typed then, so they go out with
        // each load.
        errorMarks[row]->SetOn(false);
    }
    // Only a single loaded entry replaces the rows. When nothing was loaded, they keep the texts
    // they had.
    if (entries.Count() == 1) {
        const auto* entry = static_cast<const XmpIptcPresetEntry*>(entries.GetAt(0));
        for (int32_t row = 0; row < kRowCount; ++row) {
            pathEdits[row]->SetText(entry->path[row]);
            listFlags[row]->SetChecked(entry->isList[row] == 1);
        }
    }
}

// Copies the preset with this id and selects the copy. Nothing can be copied without a positive
// id, and then only the status text is cleared.
void UDialogXmpIptcSettings::CreatePresetFrom(int64_t id)
{
    if (id <= 0) {
        ShowStatus(2);
        return;
    }
    char suffix[128];
    // The suffix is a language text followed by the id of the source, so copying preset 7 gives
    // that text and "7". It tells copies of different presets apart, not two copies of the same
    // one.
    std::snprintf(suffix, sizeof suffix, "%s %lld", ui::LanguageText(990), static_cast<long long>(id));
    int64_t created = 0;
    {
        CScopedConnection session(catalogue);
        if (session.IsOpen())
            catalogue->CopyXmpIptcPreset(session.get(), id, &created, suffix);
    }
    // `created` stays 0 when no session opened, and then both the list and the status are left as
    // they were.
    if (created > 0) {
        FillPresetList(created);
        ShowStatus(3);
    }
}

// Checks `deleteable` again although LoadPreset disables the button, because the method is public
// and can be called without a click. The status text is cleared whether or not a preset was
// deleted.
void UDialogXmpIptcSettings::DeletePreset(int64_t id, int32_t deleteable)
{
    if (id > 0 && deleteable == 1) {
        bool deleted = false;
        {
            CScopedConnection session(catalogue);
            deleted = session.IsOpen() && catalogue->DeleteXmpIptcPreset(session.get(), id) == 0;
        }
        if (deleted)
            FillPresetList(-1);
    }
    ShowStatus(2);
}

// Splits the text at each "|" and keeps the alternatives of the form prefix:name.
// "dc:title|bad|photoshop:City" gives "dc:title|photoshop:City" with `valid` false, as one wrong
// part is enough. An empty text counts as one empty alternative and is not valid. Blanks are not
// removed here: CollectAssignments does that before the call.
std::string UDialogXmpIptcSettings::NormalizeXmpPath(const std::string& text, bool* valid)
{
    bool allValid = true;
    std::string result;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        const std::string alternative = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        const size_t colon = alternative.find(':');
        // Exactly one colon with text on both sides: "dc:", ":title" and "a:b:c" all fail, and so
        // does the empty part after a closing "|".
        const bool ok = colon != std::string::npos && colon > 0 && colon + 1 < alternative.size() &&
                        alternative.find(':', colon + 1) == std::string::npos;
        if (ok)
            result += (result.empty() ? "" : "|") + alternative;
        allValid = allValid && ok;
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    if (valid != nullptr)
        *valid = allValid;
    return result;
}

// `values` must have room for kRowCount strings. Each gets the list flag as its first character
// and the path right behind it, so a ticked row with dc:subject becomes "1dc:subject". The loop
// goes on after a wrong path so that every wrong row is marked in one pass.
bool UDialogXmpIptcSettings::CollectAssignments(std::string* values)
{
    bool anyInvalid = false;
    for (int32_t row = 0; row < kRowCount; ++row) {
        const std::string flag = listFlags[row]->IsChecked() ? "1" : "0";
        std::string text = pathEdits[row]->GetText() ? pathEdits[row]->GetText() : "";
        std::string compact;
        // No XMP name holds an apostrophe: one typed is kept as a double quotation mark.
        for (char c : text)
            if (c != ' ' && c != '\r' && c != '\n')
                compact += c == '\'' ? '"' : c;
        // An empty path is allowed and means that the row has no assignment; only its flag is
        // stored. It must not reach NormalizeXmpPath, which would call it wrong.
        if (compact.empty()) {
            values[row] = flag;
            errorMarks[row]->SetOn(false);
            continue;
        }
        bool valid = false;
        values[row] = flag + NormalizeXmpPath(compact, &valid);
        errorMarks[row]->SetOn(!valid);
        anyInvalid = anyInvalid || !valid;
    }
    return !anyInvalid;
}

// Stores the rows and the name of the preset. With a wrong path in any row none of the assignments
// are written, because `values` then lacks the parts that were dropped.
void UDialogXmpIptcSettings::SavePreset(int64_t id)
{
    if (id <= 0)
        return;
    std::string values[kRowCount];
    const bool valid = CollectAssignments(values);
    const std::string name = Trimmed(nameEdit->GetText() ? nameEdit->GetText() : "");
    {
        CScopedConnection session(catalogue);
        if (session.IsOpen()) {
            if (valid)
                catalogue->UpdateXmpIptcPresetEntry(session.get(), id, values);
            // The name is saved even when a path blocks the assignments.
            catalogue->RenameXmpIptcPreset(session.get(), id, name.c_str());
        }
    }
    // Returns before the list is filled again: that would load the stored rows over the typed ones
    // and put out the marks that show what to correct.
    if (!valid) {
        ShowStatus(1);
        return;
    }
    FillPresetList(id);
    ShowStatus(0);
}

void UDialogXmpIptcSettings::ShowStatus(int32_t kind)
{
    // Kept before the null check, so GetLastStatus reports the outcome even when there is no label
    // to show it.
    lastStatus = kind;
    if (status == nullptr)
        return;
    switch (kind) {
    case 0:
        status->SetTextColor(OkColor());
        status->SetText(ui::LanguageText(1247));
        break;
    case 1:
        status->SetTextColor(WarningColor());
        status->SetText(ui::LanguageText(1248));
        break;
    case 3:
        status->SetTextColor(OkColor());
        status->SetText(ui::LanguageText(1249));
        break;
    default:
        status->SetText("");
        break;
    }
    status->Invalidate(true);
}

bool UDialogXmpIptcSettings::HandleMessage(int32_t code, BusWord word1, BusWord, BusWord word3)
{
    // The edit fields send an object along in the third word, and the receiver has to delete it.
    // Its content is not needed, since SavePreset reads the fields themselves.
    if ((code >= kFirstPathEdit && code < kFirstPathEdit + kRowCount) || code == kNameEdit) {
        delete reinterpret_cast<CRootObject*>(word3);
        return true;
    }
    switch (code) {
    case kNewButton:
        CreatePresetFrom(SelectedId());
        return true;
    case kSaveButton:
        SavePreset(SelectedId());
        return true;
    case kDeleteButton:
        DeletePreset(SelectedId(), SelectedDeleteable());
        return true;
    case kPresetChoice:
        // Other notices of the choice box are taken as handled without a reload, which would
        // overwrite what was typed into the rows.
        if (word1 == UChoiceBox::kPicked) {
            LoadPreset(SelectedId(), SelectedDeleteable());
            ShowStatus(2);
        }
        return true;
    case kCloseButton:
        Close(0);
        return true;
    case bus::kColoursChanged:
        ui::RecolorDialogControls(this, {closeButton, title});
        // Answered with false, as for a message that was not handled, although the controls were
        // recoloured.
        return false;
    default:
        return false;
    }
}

int32_t UDialogXmpIptcSettings::OnEraseBackground(UINT, WPARAM wParam, LPARAM)
{
    HDC hdc = reinterpret_cast<HDC>(wParam);
    const int32_t w = GetClientWidth();
    ui::PaintDialogFrame(this, hdc);
    const int32_t s = rowLayout.squeeze;
    // The line under the title stays at 63, while the others move with the controls: each of the
    // two darker ones lies 6 above what follows it, the heads at 140 - s and the first row at 165
    // - s.
    for (const auto& [y, colour] :
         {std::pair{63, COLORREF(0x505050)}, std::pair{rowLayout.bottomLine, COLORREF(0x505050)},
          std::pair{159 - s, COLORREF(0x353535)}, std::pair{134 - s, COLORREF(0x353535)}})
        Line(hdc, CIntPair(10, y), CIntPair(w - 10, y), colour, 1);
    return 1;
}

void UDialogXmpIptcSettings::OnDestroy()
{
    // Uses the same two keys as PlaceDialog in OnInitDialog, so the dialog opens again where it
    // was left.
    ui::SaveDialogPosition(this, kLeftKey, kTopKey);
}
