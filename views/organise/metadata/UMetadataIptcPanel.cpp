/*
 * Builds a form of IPTC text rows, each with a label, a field and a check box, and carries the
 * texts between the form, an IptcPresetRecord and the catalogue. One row number addresses
 * everything: the controls, the write flag, the stored tick and, through two offset tables, the
 * text's place in a record or an ImageInfo. FillFromRecord loads the form and CollectRecord reads
 * it back, deciding from the tick, the text and touched[] which fields are to be written. SaveSet
 * and DeleteSet work on such a collected record and then announce the change on the bus.
 */
#include "views/organise/metadata/UMetadataIptcPanel.h"

#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "core/AsciiText.h"
#include "core/CControler.h"
#include "core/CPrefsStore.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "imaging/ImageInfo.h"
#include "ui/UButton.h"
#include "ui/UCheckBox.h"
#include "ui/UControlHelpers.h"
#include "ui/ULabel.h"
#include "ui/UTextView.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

namespace
{
constexpr COLORREF kPanelColor = 0x373737;
constexpr int32_t kLabelWidth = 133;   // up to the fields at x 145
constexpr DWORD kEditStyle = 0x10080;        // WS_TABSTOP | ES_AUTOHSCROLL
constexpr DWORD kMultiLineStyle = 0x110C4;   // adds ES_MULTILINE, ES_AUTOVSCROLL, ES_WANTRETURN

// Describes one row: `limit` is the number of characters the field lets a person type, while
// `offset` and `size` give the bytes of the text inside IptcPresetRecord, terminator included. The
// two bounds are independent, so SetFieldText cuts to `size` whatever `limit` says.
struct Row
{
    int32_t labelText;
    int32_t height;
    bool multiLine;
    int32_t limit;
    size_t offset;
    size_t size;
};

// Expands to two initialisers, the offset and the size. It works only for members that are char
// arrays: the size of a pointer would be taken for the length of the text.
#define ROW_FIELD(name) offsetof(IptcPresetRecord, name), sizeof(IptcPresetRecord::name)
// The form's rows; their order is the order of the write flags and of the catalogue's columns.
// The caption takes the longest caption an image brings (2003 characters).
const Row kRows[UMetadataIptcPanel::kRowCount] = {
    {949, 18, false, 63, ROW_FIELD(object_name)},
    {954, 90, true, 2003, ROW_FIELD(caption_abstract)},
    {950, 18, false, 128, ROW_FIELD(copyright_notice)},
    {951, 18, false, 32, ROW_FIELD(author_creator)},
    {977, 18, false, 32, ROW_FIELD(writer_editor)},
    {978, 18, false, 256, ROW_FIELD(headline)},
    {979, 18, false, 256, ROW_FIELD(special_instructions)},
    {980, 18, false, 32, ROW_FIELD(author_title)},
    {981, 18, false, 32, ROW_FIELD(credit_provider)},
    {982, 18, false, 32, ROW_FIELD(source)},
    {984, 18, false, 32, ROW_FIELD(city)},
    {985, 18, false, 32, ROW_FIELD(state_province)},
    {986, 18, false, 64, ROW_FIELD(country)},
    {987, 18, false, 32, ROW_FIELD(original_transmission_reference)},
    {988, 18, false, 64, ROW_FIELD(category)},
    {989, 18, false, 32767, ROW_FIELD(supplemental_categories)},
    {967, 18, false, 32767, ROW_FIELD(keywords)},
    {1014, 18, false, 32, ROW_FIELD(edit_status)},
    {1015, 18, false, 32, ROW_FIELD(fixture_identifier)},
    {1016, 18, false, 64, ROW_FIELD(content_location_name)},
    {1017, 18, false, 128, ROW_FIELD(contact)},
    {1029, 18, false, 40, ROW_FIELD(GpsLat)},
    {1030, 18, false, 40, ROW_FIELD(GpsLong)},
    {1031, 18, false, 40, ROW_FIELD(GpsAlt)},
};
#undef ROW_FIELD

// The same texts of an image, by the ImageInfo fields of the same names.
#define INFO_FIELD(name) offsetof(ImageInfo, name), sizeof(ImageInfo::name)
// Has to keep the order of kRows entry by entry, as both are read with the same row number. The
// compiler does not notice two swapped entries; the texts would just land in each other's rows.
const struct {
    size_t offset;
    size_t size;
} kInfoFields[UMetadataIptcPanel::kRowCount] = {
    {INFO_FIELD(object_name)},       {INFO_FIELD(caption_abstract)},
    {INFO_FIELD(copyright_notice)},  {INFO_FIELD(author_creator)},
    {INFO_FIELD(writer_editor)},     {INFO_FIELD(headline)},
    {INFO_FIELD(special_instructions)}, {INFO_FIELD(author_title)},
    {INFO_FIELD(credit_provider)},   {INFO_FIELD(source)},
    {INFO_FIELD(city)},              {INFO_FIELD(state_province)},
    {INFO_FIELD(country)},           {INFO_FIELD(original_transmission_reference)},
    {INFO_FIELD(category)},          {INFO_FIELD(supplemental_categories)},
    {INFO_FIELD(keywords)},          {INFO_FIELD(edit_status)},
    {INFO_FIELD(fixture_identifier)}, {INFO_FIELD(content_location_name)},
    {INFO_FIELD(contact)},           {INFO_FIELD(GpsLat)},
    {INFO_FIELD(GpsLong)},           {INFO_FIELD(GpsAlt)},
};
#undef INFO_FIELD

// Does not check the row; SetFieldText does so before calling.
char* FieldOf(IptcPresetRecord* record, int32_t row)
{
    return reinterpret_cast<char*>(record) + kRows[row].offset;
}

// The key holds the row number, for example "dlgmetadataiptc_cb.3", so moving a row within kRows
// would hand its stored tick to another field.
std::string CheckBoxKey(int32_t row)
{
    char key[64];
    std::snprintf(key, sizeof key, "dlgmetadataiptc_cb.%d", row);
    return key;
}


// Creates the window before subclassing and showing it, and hands the label to the parent with
// AdoptChild. The pointer that is returned is for use, not for deleting.
ULabel* MakeLabel(UControl* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const char* text)
{
    auto* label = new ULabel(parent->GetInstance(), parent->GetHwnd(), id, x, y, w, h, text);
    label->SetAlignment("left");
    label->SetBackgroundColor(kPanelColor);
    label->Create();
    label->Subclass(label);
    label->Show();
    label->Enable(false);
    parent->AdoptChild(label);
    return label;
}

// The panel becomes the button's listener, so a click comes back to HandleMessage with the `id`
// given here.
UButton* MakeButton(UMetadataIptcPanel* panel, int32_t id, int32_t x, int32_t y, int32_t w, const char* text,
                    COLORREF textColor)
{
    auto* button = new UButton(panel->GetInstance(), panel->GetHwnd(), id, x, y, w, 28, 0);
    button->SetBackgroundColor(kPanelColor);
    button->Create();
    button->Subclass(button);
    button->SetListener(panel);
    button->SetText(text);
    button->SetTextColor(textColor);
    if (g_controler)
        g_controler->AddListener(button);
    button->Show();
    panel->AdoptChild(button);
    return button;
}
}

// Creates all controls at once, from top to bottom, with the ticks taken from the preferences.
UMetadataIptcPanel::UMetadataIptcPanel(CApplicationBase* application, HWND parent, int32_t id, int32_t x, int32_t y,
                                       int32_t width, int32_t height, DWORD exStyle, bool, UControl* target)
    : USwitchableView(application ? application->GetInstance() : nullptr, parent, id, x, y, width, height, exStyle,
                      true),
      app(application), scrollTarget(target)
{
    Subclass(this);
    CAppHost* host = CAppHost::From(application);
    catalogue = host ? host->GetCatalogue() : nullptr;
    // Must come before the rows are built, since their ticks are read from this store. A store
    // that the view already has is kept.
    if (host != nullptr && GetPrefs() == nullptr)
        SetPrefs(host->GetPrefsStore());
    CPrefsStore* prefs = GetPrefs();

    nameLabel = MakeLabel(this, kNameLabel, 10, 6, 125, 18, ui::LanguageText(1038));
    nameEdit = new UTextView(GetInstance(), GetHwnd(), kNameEdit, 145, 5, 230, 18, 0, true,
                             static_cast<int32_t>(kEditStyle));
    nameEdit->SetListener(this);
    nameEdit->SetLimit(128);
    nameEdit->Show();
    if (g_controler)
        g_controler->AddListener(nameEdit);
    AdoptChild(nameEdit);

    // The rows are stacked by their own heights with 5 between them: the first lies at 48, the
    // caption at 48 + 18 + 5 = 71 and, as the caption is 90 high, the third at 166.
    int32_t rowY = 48;
    for (int32_t row = 0; row < kRowCount; ++row) {
        const Row& r = kRows[row];
        labels[row] = MakeLabel(this, kFirstLabel + row, 10, rowY + 1, kLabelWidth, r.height, ui::LanguageText(r.labelText));
        // The long IPTC names take a smaller size of the font, as in the side panel's form,
        // rather than being cut.
        labels[row]->FitFont("Tahoma", 13, 10);
        edits[row] = new UTextView(GetInstance(), GetHwnd(), kFirstEdit + row, 145, rowY, 230, r.height, 0, true,
                                   static_cast<int32_t>(r.multiLine ? kMultiLineStyle : kEditStyle));
        if (r.multiLine)
            edits[row]->SetMultiline(true);
        edits[row]->SetListener(this);
        edits[row]->SetLimit(r.limit);
        // HandleMessage needs these notices to tick a row as soon as something is typed into it.
        edits[row]->SetNotifyOnKey(true);
        edits[row]->Show();
        if (g_controler)
            g_controler->AddListener(edits[row]);
        AdoptChild(edits[row]);
        // A row is ticked when there is no store or nothing stored yet; after that only a stored 1
        // ticks it.
        const bool checked = prefs == nullptr || prefs->GetInt(CheckBoxKey(row).c_str(), 1) == 1;
        // Counted from the row's lower edge, so the box lies 3 above it in each row: 4 below the
        // top of a row 18 high, 76 below the top of the caption.
        checkBoxes[row] = new UCheckBox(GetInstance(), GetHwnd(), kFirstCheckBox + row, 383, rowY + r.height - 14, 11,
                                        11, checked);
        checkBoxes[row]->SetBackgroundColor(kPanelColor);
        checkBoxes[row]->Create();
        checkBoxes[row]->Subclass(checkBoxes[row]);
        checkBoxes[row]->SetListener(this);
        checkBoxes[row]->Show();
        AdoptChild(checkBoxes[row]);
        rowY += r.height + 5;
    }
    const int32_t buttonY = rowY + 15;
    toggleButton = MakeButton(this, kToggleButton, 10, buttonY, 90, ui::LanguageText(1041), 0xF0F0F0);
    saveButton = MakeButton(this, kSaveButton, 145, buttonY, 120, ui::LanguageText(652), 0xF0F0F0);
    deleteButton = MakeButton(this, kDeleteButton, 305, buttonY, 80, ui::LanguageText(622), 0x3078EF);
    // Deleting is off until EnableDelete(true) is called from outside.
    EnableDelete(false);
    OnNewSet(0);
}

// Stores the ticks under the keys the constructor reads. What is kept is their last state, whether
// it came from a click, from typing, from ToggleAll or from a record that was shown.
UMetadataIptcPanel::~UMetadataIptcPanel()
{
    CPrefsStore* prefs = GetPrefs();
    for (int32_t row = 0; row < kRowCount; ++row)
        if (prefs != nullptr && checkBoxes[row] != nullptr)
            prefs->SetInt(CheckBoxKey(row).c_str(), checkBoxes[row]->IsChecked() ? 1 : 0, 0);
}

std::string UMetadataIptcPanel::FieldText(const IptcPresetRecord& record, int32_t row)
{
    if (row < 0 || row >= kRowCount)
        return {};
    const char* text = reinterpret_cast<const char*>(&record) + kRows[row].offset;
    // strnlen stops at the end of the field, so a text that fills it to the last byte without a
    // terminator is not read beyond it.
    return std::string(text, strnlen(text, kRows[row].size));
}

// Cuts the text to one less than the size of the field, which leaves the last byte for the
// terminator: a field of 64 bytes takes 63 characters. A row out of range changes nothing.
void UMetadataIptcPanel::SetFieldText(IptcPresetRecord& record, int32_t row, const std::string& text)
{
    if (row >= 0 && row < kRowCount)
        ascii::CopyBounded(FieldOf(&record, row), text.c_str(), kRows[row].size - 1);
}

// Asks the window itself for its text, whatever its length. A field without a window gives an
// empty string.
std::string UMetadataIptcPanel::EditText(UTextView* edit)
{
    if (edit == nullptr || edit->GetHwnd() == nullptr)
        return {};
    const int length = GetWindowTextLengthA(edit->GetHwnd());
    // WM_GETTEXT counts the terminator in the size it is given, hence the extra byte; it also
    // keeps the buffer from being empty when the length is 0.
    std::vector<char> buffer(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    SendMessageA(edit->GetHwnd(), WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    return buffer.data();
}

void UMetadataIptcPanel::SetEditText(UTextView* edit, const std::string& text)
{
    if (edit != nullptr)
        edit->SetText(text);
}

// Puts a record into the form and starts the bookkeeping afresh. A row is ticked when the record
// has a text for it, so a record with only a city leaves just that row ticked, and no row counts
// as touched.
void UMetadataIptcPanel::FillFromRecord(const IptcPresetRecord* record)
{
    if (record == nullptr)
        return;
    const std::string name(record->presetname, strnlen(record->presetname, sizeof record->presetname));
    // An unnamed set shows an empty name field, ready for typing, not the placeholder.
    SetEditText(nameEdit, strcasecmp(name.c_str(), kUnnamed) == 0 ? std::string() : name);
    for (int32_t row = 0; row < kRowCount; ++row) {
        const std::string text = FieldText(*record, row);
        SetEditText(edits[row], text);
        checkBoxes[row]->SetChecked(!text.empty());
        touched[row] = false;
    }
    Invalidate(true);
}

void UMetadataIptcPanel::SetScrollTarget(UControl* target)
{
    scrollTarget = target;
}

void UMetadataIptcPanel::OnNewSet(int32_t) {}

// Only -1 moves the focus; other values are ignored.
void UMetadataIptcPanel::FocusName(int32_t value)
{
    if (value == -1 && nameEdit != nullptr)
        nameEdit->Focus();
}

// Goes through an empty record so that the name, texts, ticks and touched marks are reset in the
// same way as for any other record.
void UMetadataIptcPanel::Clear()
{
    const auto empty = std::make_unique<IptcPresetRecord>();
    FillFromRecord(empty.get());
}

// Reads the form into a record. All texts are copied, even those of unticked rows; editFlags alone
// says which ones are to be written.
void UMetadataIptcPanel::CollectRecord(IptcPresetRecord* record)
{
    if (record == nullptr)
        return;
    // Texts are kept as typed (an apostrophe stays one): the catalogue binds them.
    // An empty name stays empty: saving then asks for a name.
    const std::string name = EditText(nameEdit);
    ascii::CopyBounded(record->presetname, name.c_str(), sizeof record->presetname - 1);
    for (int32_t row = 0; row < kRowCount; ++row) {
        const std::string text = EditText(edits[row]);
        // A ticked row with a text gives 1. A ticked but empty row gives 1 only when it was
        // touched, which means that the field is to be cleared; untouched it gives 0, so a tick
        // left over from the preferences clears nothing. An unticked row always gives 0.
        record->editFlags[row] = checkBoxes[row]->IsChecked() && (!text.empty() || touched[row]) ? 1 : 0;
        SetFieldText(*record, row, text);
    }
}

void UMetadataIptcPanel::SetCheckBoxesEnabled(bool flag)
{
    checkBoxesEnabled = flag;
}

// Shows the texts of an image as a set without a name, going through a record so that ticks and
// touched marks follow the rules of FillFromRecord. Texts longer than the record's field are cut
// on the way.
void UMetadataIptcPanel::FillFromImageInfo(ImageInfo* info)
{
    if (info == nullptr)
        return;
    if (CAppHost* host = CAppHost::From(app))
        host->UnescapeLineBreaks(info->caption_abstract, sizeof info->caption_abstract);
    const auto record = std::make_unique<IptcPresetRecord>();
    for (int32_t row = 0; row < kRowCount; ++row) {
        const char* text = reinterpret_cast<const char*>(info) + kInfoFields[row].offset;
        const std::string value(text, strnlen(text, kInfoFields[row].size));
        SetFieldText(*record, row, value);
    }
    FillFromRecord(record.get());
}

void UMetadataIptcPanel::EnableDelete(bool on)
{
    if (deleteButton == nullptr)
        return;
    deleteButton->SetGreyed(!on);
    deleteButton->Enable(on);
}

// Saves the form as a set. An empty name, or the placeholder in whatever case, is refused: the bus
// is told that the name is missing and nothing is written.
void UMetadataIptcPanel::SaveSet()
{
    if (catalogue == nullptr)
        return;
    const auto record = std::make_unique<IptcPresetRecord>();
    CollectRecord(record.get());
    if (record->presetname[0] == '\0' || strcasecmp(record->presetname, kUnnamed) == 0) {
        if (g_controler)
            g_controler->Post(bus::kMetadataNameMissing, 0, 0, 0);
        return;
    }
    {
        // The block ends the session before the message below goes out, so a listener that reads
        // the sets again does not find this one still open.
        CScopedConnection session(catalogue, true);
        if (session.IsOpen())
            catalogue->AddIptcPreset(session.get(), record.get());
    }
    if (g_controler)
        g_controler->Post(bus::kMetadataSetsChanged, 0, 0, 0);
}

// Keeps no id of the set shown: the set to delete is looked up with the record collected from the
// form. When the lookup finds none it returns -1 and nothing is deleted, but the form is still
// cleared.
void UMetadataIptcPanel::DeleteSet()
{
    if (catalogue == nullptr)
        return;
    const auto record = std::make_unique<IptcPresetRecord>();
    CollectRecord(record.get());
    {
        CScopedConnection session(catalogue, true);
        if (session.IsOpen()) {
            const int64_t id = catalogue->FindIptcPreset(session.get(), record.get());
            if (id != -1)
                catalogue->DeleteIptcPreset(session.get(), id);
        }
    }
    Clear();
    if (g_controler)
        g_controler->Post(bus::kMetadataSetsChanged, 0, 0, 0);
}

// Flips one remembered state and gives it to all boxes, whatever each showed before, so a mixed
// form becomes uniform with the first click. CollectRecord still leaves out an empty row whose
// touched mark is off, even when it is ticked.
void UMetadataIptcPanel::ToggleAll()
{
    toggleState = !toggleState;
    for (UCheckBox* box : checkBoxes)
        box->SetChecked(toggleState);
}

bool UMetadataIptcPanel::HandleMessage(int32_t code, BusWord value, BusWord, BusWord word3)
{
    // The notice of a field carries an object that has to be deleted here. Typing ticks the row
    // and marks it as touched, so emptying a city by hand leaves a ticked, touched and empty row,
    // which CollectRecord flags for clearing.
    if (code >= kFirstEdit && code < kFirstEdit + kRowCount) {
        delete reinterpret_cast<CRootObject*>(word3);
        checkBoxes[code - kFirstEdit]->SetChecked(true);
        touched[code - kFirstEdit] = true;
        return true;
    }
    if (code >= kFirstCheckBox && code < kFirstCheckBox + kRowCount) {
        // Ticked by hand: an empty row then means "clear it".
        touched[code - kFirstCheckBox] = value != 0;
        return true;
    }
    switch (code) {
    case kNameEdit:
        // The name has no check box and no write flag, so its notice only needs the object
        // deleted.
        delete reinterpret_cast<CRootObject*>(word3);
        return true;
    case kSaveButton:
        SaveSet();
        return true;
    case kDeleteButton:
        DeleteSet();
        return true;
    case kToggleButton:
        ToggleAll();
        return true;
    default:
        return false;
    }
}

bool UMetadataIptcPanel::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (paint == nullptr)
        return false;
    HDC hdc = paint->hdc;
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    FillRect(hdc, kPanelColor, CRectangle(0, 0, w, h));
    // Frames the line of the name, whose field reaches from y 5 to 23, apart from the rows that
    // begin at 48.
    FrameRect(hdc, 0x5E5E5E, CRectangle(2, 3, w - 12, 25));
    return true;
}

// Reports the background as done without drawing: OnPaint fills the whole area, and erasing it
// first would only make it flicker.
bool UMetadataIptcPanel::OnEraseBackground(WPARAM, LPARAM)
{
    return true;
}

// A click on the bare panel gives the focus to the scroll target when there is one, so that keys
// and the wheel reach the view that scrolls. The panel only borrows that pointer, so
// SetScrollTarget must be called again before the target goes away.
bool UMetadataIptcPanel::OnLButtonDown(WPARAM, LPARAM)
{
    if (scrollTarget != nullptr)
        scrollTarget->Focus();
    else
        Focus();
    return true;
}

bool UMetadataIptcPanel::OnRButtonDown(WPARAM, LPARAM)
{
    Focus();
    return true;
}

// Passes the wheel on to the mouse target and returns its answer; without a target the message
// counts as not handled.
bool UMetadataIptcPanel::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    UControl* target = GetMouseTarget();
    return target != nullptr && target->OnMouseWheel(wParam, lParam);
}
