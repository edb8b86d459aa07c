/*
 * Shows the texts of one image as a tall form in three boxes and lets the user edit part of them.
 * An image arrives by bus message; SetImage copies it into info and record under imageMutex, and
 * ShowInfo formats every row into its field. Save goes the other way: CollectFields reads the
 * fields back into info, which is then written to the catalogue. The row number ties this
 * together, since it indexes kRows, fields and labels and selects the case in FormatRow. The map
 * and GPS buttons read the fields themselves, so a position that is typed but not yet saved
 * already counts.
 */
#include "views/browse/sidepanel/UExifControlView.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "core/CBroadcastTable.h"
#include "core/CControler.h"
#include "core/CPtrList.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "core/CObjectList.h"
#include "imaging/CGpsFormatter.h"
#include "imaging/CImageRecord.h"
#include "imaging/ImageInfo.h"
#include "ui/CApplicationBase.h"
#include "ui/CGdiFont.h"
#include "ui/CPopupMenu.h"
#include "ui/CSkinBitmap.h"
#include "ui/UButton.h"
#include "ui/UChoiceBox.h"
#include "ui/UControlHelpers.h"
#include "ui/UImageButton.h"
#include "ui/ULabel.h"
#include "ui/UTextView.h"
#include "core/CNamedMutexLock.h"
#include "views/browse/preview/ImageInfoNotice.h"
#include "views/organise/metadata/GpsTextPair.h"

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <memory>
#include <string>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <locale.h>

namespace {

// COLORREF keeps blue in the high byte and red in the low one; in these greys the three bytes are
// equal, so the order makes no difference.
constexpr COLORREF kBackground = 0x373737;
constexpr COLORREF kLabelBackground = 0x303030;
constexpr int32_t kLabelWidth = 132;       // the label column, up to the fields at x 145
constexpr COLORREF kButtonText = 0xF0F0F0;
constexpr DWORD kEditStyle = 0x10080;        // WS_TABSTOP | ES_AUTOHSCROLL
constexpr DWORD kMultiLineStyle = 0x110C4;   // adds ES_MULTILINE, ES_AUTOVSCROLL, ES_WANTRETURN
// Long enough for a save to finish; a hand-over that waits longer is dropped.
constexpr DWORD kImageWait = 10000;
// Must stay the index of the caption_abstract entry in kRows: the row height, the multi-line edit
// style and the place of every later row depend on it.
constexpr int32_t kCaptionRow = 23;

// One row of the form: its label text, height and, for an editable text row, the record field
// it shows and the most characters it takes.
struct Row {
    int32_t labelText;
    size_t offset;   // 0 with size 0: not a plain text field
    size_t size;
    int32_t limit;
};

// Fills the last three members of a Row at once. The size is that of the whole array in ImageInfo,
// terminator included, so it can go straight to snprintf as the buffer size.
#define TEXT(name, limit) offsetof(ImageInfo, name), sizeof(ImageInfo::name), limit
// The order is fixed by code elsewhere: FormatRow's case numbers, kCaptionRow, the group ends 21
// and 42 in RowY and the k...Row constants all count entries here, so an entry inserted in the
// middle shifts them all. From kFirstEditableRow up to the last field an entry needs a real offset
// and size, because CollectFields writes through them. The limit is used for editable rows only,
// hence the 0 in the read-only text rows. The last two entries have a label and a choice box
// instead of a field.
constexpr Row kRows[UExifControlView::kRowCount] = {
    {900, TEXT(version, 0)},
    {901, TEXT(cameramake, 0)},
    {902, TEXT(cameramodel, 0)},
    {903, 0, 0, 0},
    {983, 0, 0, 0},
    {994, 0, 0, 0},
    {995, TEXT(software, 0)},
    {905, 0, 0, 0},
    {906, 0, 0, 0},
    {907, 0, 0, 0},
    {908, 0, 0, 0},
    {910, 0, 0, 0},
    {911, 0, 0, 0},
    {912, 0, 0, 0},
    {914, 0, 0, 0},
    {915, 0, 0, 0},
    {916, 0, 0, 0},
    {944, 0, 0, 0},
    {945, 0, 0, 0},
    {946, 0, 0, 0},
    {947, 0, 0, 0},
    {948, 0, 0, 0},
    {949, TEXT(object_name, 63)},
    {954, TEXT(caption_abstract, 2000)},
    {950, TEXT(copyright_notice, 128)},
    {951, TEXT(author_creator, 32)},
    {977, TEXT(writer_editor, 32)},
    {978, TEXT(headline, 256)},
    {979, TEXT(special_instructions, 256)},
    {980, TEXT(author_title, 32)},
    {981, TEXT(credit_provider, 32)},
    {982, TEXT(source, 32)},
    {984, TEXT(city, 32)},
    {985, TEXT(state_province, 32)},
    {986, TEXT(country, 64)},
    {987, TEXT(original_transmission_reference, 32)},
    {988, TEXT(category, 64)},
    {989, TEXT(supplemental_categories, 32767)},
    {967, TEXT(keywords, 32767)},
    {1014, TEXT(edit_status, 32)},
    {1015, TEXT(fixture_identifier, 32)},
    {1016, TEXT(content_location_name, 64)},
    {1017, TEXT(contact, 128)},
    {904, TEXT(datum, 20)},
    {1029, TEXT(GpsLat, 31)},
    {1030, TEXT(GpsLong, 31)},
    {1031, TEXT(GpsAlt, 20)},
    {992, 0, 0, 0},
    {955, 0, 0, 0},
};
#undef TEXT

int32_t RowHeight(int32_t row) { return row == kCaptionRow ? 90 : 18; }

// The y of every row: 66 for the first, then height + 5, with 45 more after the last row of a
// group (rows 21 and 42).
int32_t RowY(int32_t row)
{
    // Row 21 comes to 66 + 21 * 23 = 549 and row 22, after the group gap, to 549 + 68 = 617. The
    // tall caption puts row 24 at 640 + 95 = 735, and the second gap puts row 43 at 1149 + 68 =
    // 1217. The boxes in OnPaint and the header positions in the constructor are fixed numbers
    // matched to these results, so a change here has to be carried over to them.
    int32_t y = 66;
    for (int32_t r = 0; r < row; ++r) y += RowHeight(r) + ((r == 21 || r == 42) ? 50 : 5);
    return y;
}

// Meaningful only for a row whose size is not 0. For the others the offset is 0 and the result
// points at the start of the record, not at a text.
const char* FieldOf(const ImageInfo& info, int32_t row)
{
    return reinterpret_cast<const char*>(&info) + kRows[row].offset;
}

char* FieldOf(ImageInfo& info, int32_t row) { return reinterpret_cast<char*>(&info) + kRows[row].offset; }

// Stops at the terminator or at the end of the array, whichever comes first, so a field filled to
// its last byte without a terminator is not read past its end.
std::string Text(const char* value, size_t size) { return std::string(value, strnlen(value, size)); }

// The format must take exactly one double; a result of more than 63 characters is cut.
std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Language(int32_t id) { return ui::LanguageText(id); }

// The process markers the JPEG frame can carry and their language texts.
struct Process {
    int32_t marker, text;
};
// The gaps are deliberate: JPEG uses 0xC4, 0xC8 and 0xCC for something other than a frame header.
// A marker that is not listed leaves row 21 empty.
constexpr Process kProcesses[] = {{0xC0, 930}, {0xC1, 931}, {0xC2, 932}, {0xC3, 933}, {0xC5, 934},
                                  {0xC6, 935}, {0xC7, 936}, {0xC9, 937}, {0xCA, 938}, {0xCB, 939},
                                  {0xCD, 940}, {0xCE, 941}, {0xCF, 942}};

// The URLs of the map services: host, then path and query; latitude first unless swapped.
struct MapService {
    const char* menuText;
    const char* url;
    bool longitudeFirst;
};
// Each url is used as a printf format with two doubles, so it must hold exactly two conversions
// and no other percent sign. The index plus kFirstMapCommand is the menu command, so the order
// here is also the order in the menu.
constexpr MapService kMapServices[UExifControlView::kMapServiceCount] = {
    {"Google maps", "https://maps.google.com/?ll=%8.6f,%8.6f", false},
    {"Openstreetmap", "https://www.openstreetmap.org/?lat=%8.6f&lon=%8.6f&zoom=17&layers=N", false},
    {"Yahoo maps", "https://maps.yahoo.com/index.php#mvt=m&trf=0&lon=%8.6f&lat=%8.6f&mag=8&zoom=15", true},
    {"MapQuest",
     "https://www.mapquest.com/maps/map.adp?searchtype=address&formtype=latlong&latlongtype=decimal&latitude=%8.6f&"
     "longitude=%8.6f",
     false},
};

// The window has to exist before it can be subclassed, so Create comes first. The parent adopts
// the label; the pointer returned is for later access only.
ULabel* MakeLabel(UControl* parent, int32_t x, int32_t y, int32_t w, int32_t h, const char* text)
{
    auto* label = new ULabel(parent->GetInstance(), parent->GetHwnd(), -1, x, y, w, h, text);
    label->SetAlignment("left");
    label->SetBackgroundColor(kLabelBackground);
    label->Create();
    label->Subclass(label);
    label->SetListener(parent);
    label->Enable(false);
    parent->AdoptChild(label);
    label->Show();
    return label;
}

}  // namespace

UExifControlView::UExifControlView(CApplicationBase* application, HWND parent, int32_t id, int32_t x, int32_t y,
                                   int32_t width, int32_t height, DWORD exStyle, bool, UControl* focusTarget)
    : USwitchableView(application ? application->GetInstance() : nullptr, parent, id, x, y, width, height, exStyle,
                      true),
      focusTarget(focusTarget), info(std::make_unique<ImageInfo>()), record(std::make_unique<CImageRecord>())
{
    this->application = application;
    // Zero is the value for which FormatRow leaves most rows empty, so the form can be filled
    // before an image has arrived.
    std::memset(static_cast<void*>(info.get()), 0, sizeof(ImageInfo));
    if (CAppHost* host = CAppHost::From(application)) catalogue = host->GetCatalogue();
    HINSTANCE owner = GetInstance();

    ShowTitleBar(true, nullptr);
    SetTitle(ui::LanguageText(322), false);
    if (UImageButton* bar = GetTitleBar()) {
        bar->Enable(true);
        bar->SetListener(this);
        auto* skin = new CSkinBitmap(owner, 9057, 0, true);   // four states stacked
        // The skin's height is divided by four for its four states. A skin without a size still
        // gives a button of at least 1 x 1.
        iconButton = new UImageButton(static_cast<UControl*>(bar), id + 2, width - 26, 4, std::max(1, skin->GetWidth()),
                                      std::max(1, skin->GetHeight() / 4), 0, skin);
        iconButton->SetBackgroundColor(0x444444);
        iconButton->SetFaceBitmap(new CSkinBitmap(owner, 9049));
        iconButton->SetFaceOffset(2, 5);
        iconButton->MakeTitleBarButton();
        iconButton->SetListener(this);
        if (g_controler) g_controler->AddListener(iconButton);
        AdoptChild(iconButton);
        iconButton->Show();
    }

    // The two fixed words need no language text; the -1 beside them is never looked up.
    const int32_t headerTexts[3] = {-1, -1, 94};
    const char* headerWords[3] = {"Exif", "IPTC", nullptr};
    // Each header starts 5 pixels below the top of its box in OnPaint (32, 585 and 1185).
    const int32_t headerY[3] = {37, 590, 1190};
    for (int32_t g = 0; g < 3; ++g) {
        ULabel* header = MakeLabel(this, 10, headerY[g], 245, 20,
                                   headerWords[g] ? headerWords[g] : ui::LanguageText(headerTexts[g]));
        header->SetFont(new CGdiFont(18, "Tahoma", false));
        groupHeaders[size_t(g)] = header;
    }

    for (int32_t row = 0; row < kRowCount; ++row) {
        const int32_t ry = RowY(row);
        const int32_t h = RowHeight(row);
        labels[size_t(row)] = MakeLabel(this, 10, ry + 1, kLabelWidth, h, ui::LanguageText(kRows[row].labelText));
        // A label wider than its column at 13 pixels (the long IPTC names) takes the largest
        // smaller size, down to 10, at which it fits, instead of being cut.
        labels[size_t(row)]->FitFont("Tahoma", 13, 10);
        // The rows from kFieldCount on have a label only; their choice boxes are made further
        // down.
        if (row >= kFieldCount) continue;
        const bool multi = row == kCaptionRow;
        // From the date row on the fields are 126 wide instead of 250, which leaves room for a
        // button: 145 + 126 + 5 = 276, and 276 + 119 = 395 is the same right edge as 145 + 250.
        auto* field = new UTextView(owner, GetHwnd(), kFirstFieldId + row, 145, ry, row >= kDateRow ? 126 : 250, h, 0,
                                    true, int32_t(multi ? kMultiLineStyle : kEditStyle));
        if (multi) field->SetMultiline(true);
        // Keeps typed text within what the record can hold. CollectFields cuts to the array size
        // as well, so a limit larger than the array would lose characters on saving without a sign
        // to the user.
        if (row >= kFirstEditableRow) field->SetLimit(kRows[row].limit);
        // The text view keeps its own window procedure: the edit's, behind its key handling.
        field->SetListener(this);
        if (row < kFirstEditableRow) field->Enable(false);
        if (g_controler) g_controler->AddListener(field);
        AdoptChild(field);
        field->Show();
        fields[size_t(row)] = field;
    }

    auto makeChoice = [&](int32_t choiceId, int32_t row, const std::vector<std::string>& items) {
        auto* choice = new UChoiceBox(owner, GetHwnd(), choiceId, 145, RowY(row), 250, 21, 0);
        choice->SetBackgroundColor(kBackground);
        choice->Create();
        choice->Subclass(choice);
        choice->SetListener(this);
        auto* list = new CObjectList();
        // The position in the list is passed along as the item's number, so the order of the texts
        // decides what a selection means.
        for (size_t i = 0; i < items.size(); ++i) list->Add(new CStringObject(items[i].c_str()), int32_t(i), 0);
        choice->SetItems(list);
        choice->Select(0);
        if (g_controler) g_controler->AddListener(choice);
        AdoptChild(choice);
        choice->Show();
        return choice;
    };
    // Nine entries, so that the selected index is the urgency digit itself, 0 to 8. ShowInfo and
    // CollectFields convert by adding or subtracting '0' and rely on this order.
    urgency = makeChoice(kUrgencyId, 47,
                         {Language(1019), Language(1020), "2", "3", "4", Language(1021), "6", "7", Language(1022)});
    copyright = makeChoice(kCopyrightId, 48, {Language(957), Language(956)});

    auto makeButton = [&](UButton* button, const char* caption) {
        button->SetBackgroundColor(kBackground);
        button->Create();
        button->Subclass(button);
        button->SetListener(this);
        button->SetText(caption);
        button->SetTextColor(kButtonText);
        if (g_controler) g_controler->AddListener(button);
        AdoptChild(button);
        button->Show();
    };
    saveButton = new UButton(owner, GetHwnd(), kSaveButtonId, 7, 1375, 119, 28, 0);
    makeButton(saveButton, ui::LanguageText(652));
    topButton = new UButton(owner, GetHwnd(), kTopButtonId, 133, 1375, 86, 28, 0);
    makeButton(topButton, ui::LanguageText(1069));
    const int32_t buttonX = 145 + 126 + 5;
    // Two pixels above the row and 22 high, which centres the button on a field of 18. With rows
    // 23 apart, the buttons of neighbouring rows keep one pixel between them.
    dateButton = new UImageButton(owner, GetHwnd(), kDateButtonId, buttonX, RowY(kDateRow) - 2, 119, 22, 0,
                                  new CSkinBitmap(owner, 9064));
    makeButton(dateButton, ui::LanguageText(657));
    mapButton = new UImageButton(owner, GetHwnd(), kMapButtonId, buttonX, RowY(kLatitudeRow) - 2, 119, 22, 0,
                                 new CSkinBitmap(owner, 9064));
    makeButton(mapButton, ui::LanguageText(1140));
    gpsButton = new UImageButton(owner, GetHwnd(), kGpsButtonId, buttonX, RowY(kLongitudeRow) - 2, 119, 22, 0,
                                 new CSkinBitmap(owner, 9064));
    makeButton(gpsButton, "Lat/Long -> DMS");
    SetButtonState(saveButton, true, false);
    SetButtonState(dateButton, true, false);

    if (g_controler) g_controler->AddListener(this);
    // Must come after all fields, choice boxes and buttons are made, since it uses every one of
    // them through its pointer.
    EnableEditing(false);
}

UExifControlView::~UExifControlView()
{
    // The controller outlives the view and would otherwise go on sending messages to a destroyed
    // object.
    if (g_controler) g_controler->RemoveListener(this);
}

// The grey look and the ability to be clicked are set separately, so a button can be neither
// greyed nor enabled. A null button is ignored.
void UExifControlView::SetButtonState(UButton* button, bool greyed, bool enabled)
{
    if (!button) return;
    button->SetGreyed(greyed);
    button->Enable(enabled);
    button->Invalidate(false);
}

std::string UExifControlView::FieldText(int32_t row)
{
    UTextView* field = GetField(row);
    if (!field || !field->GetHwnd()) return {};
    const int length = GetWindowTextLengthA(field->GetHwnd());
    // One more than the length, for the terminator. A field without a window never gets here and
    // gives an empty text.
    std::vector<char> buffer(size_t(std::max(length, 0)) + 1, '\0');
    SendMessageA(field->GetHwnd(), WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    return buffer.data();
}

// Turns the Exif order into day, month, year and drops the seconds: "2001:02:03 04:05:06" becomes
// "03.02.2001 04:05". At least 16 characters are needed, as the minutes end there; anything
// shorter gives an empty text. A null pointer or a size of 0 leaves the output untouched.
void UExifControlView::FormatExifDate(char* out, size_t size, const char* exifDate)
{
    if (!out || !exifDate || size == 0) return;
    const std::string d(exifDate, strnlen(exifDate, 19));
    if (d.size() < 16) {
        out[0] = 0;
        return;
    }
    std::snprintf(out, size, "%02d.%02d.%04d %s", std::atoi(d.substr(8, 2).c_str()), std::atoi(d.substr(5, 2).c_str()),
                  std::atoi(d.substr(0, 4).c_str()), d.substr(11, 5).c_str());
}

// Gives the text of one row without touching the window or the view's state. A value the record
// does not have gives an empty string, which for most numbers means 0. The choice box rows and
// numbers outside the table end in the default case and are empty too.
std::string UExifControlView::FormatRow(const ImageInfo& i, int32_t row)
{
    switch (row) {
    case 3: {
        char text[64];
        std::snprintf(text, sizeof text, "%d x %d", i.orig_breite, i.orig_hoehe);
        return text;
    }
    case 4: {
        // Stored as eight digits, year first: "20010203" is shown as "03.02.2001". Any other
        // length shows nothing.
        const std::string d = Text(i.date_created, sizeof i.date_created);
        return d.size() == 8 ? d.substr(6, 2) + "." + d.substr(4, 2) + "." + d.substr(0, 4) : std::string();
    }
    case 5:
        switch (i.colorspace) {
        case 1: return "RGB";
        case 2: return "CMYK";
        case 3: return "GRAY";
        default: return {};
        }
    case 7:
    case 8: {
        const float resolution = row == 7 ? i.Xresolution : i.Yresolution;
        // Tested before the division, so a missing unit never becomes a divisor. A resolution of
        // 300 with unit 1 shows "300.0"; a quotient of 1 or less is taken as no real value and
        // left empty.
        if (i.ResolutionUnit == 0.0f || resolution == 0.0f) return {};
        const double q = double(resolution / i.ResolutionUnit);
        return q > 1.0 ? Format("%4.1f", q) : std::string();
    }
    case 9: {
        // Only a negative value means unknown here; 0 is a valid answer and shows language text 0.
        // The bits add up: 0x41 gives text 1 followed by text 1004.
        if (i.flashused < 0) return {};
        std::string text = Language((i.flashused & 1) ? 1 : 0);
        if (i.flashused & 0x20) text += Language(1003);
        if (i.flashused & 0x40) text += Language(1004);
        return text;
    }
    case 10: return i.FocalLength == 0.0f ? std::string() : Format("%4.1fmm", double(i.FocalLength));
    case 11: {
        if (i.ExposureTime == 0.0f) return {};
        std::string text = Format("%6.3f s", double(i.ExposureTime));
        // Up to half a second the fraction is added, rounded to the nearest whole divisor: 0.008
        // shows " 0.008 s (1/125)" and 0.5 ends in "(1/2)". Longer times show the seconds alone.
        if (i.ExposureTime <= 0.5f) {
            char fraction[32];
            std::snprintf(fraction, sizeof fraction, " (1/%d)", int(1.0 / double(i.ExposureTime) + 0.5));
            text += fraction;
        }
        return text;
    }
    case 12: return i.Brightness == 0.0f ? std::string() : Format("%6.3f", double(i.Brightness));
    case 13: return i.ApertureFNumber == 0.0f ? std::string() : Format("f/%3.1f", double(i.ApertureFNumber));
    case 14:
        if (i.Distance == 0.0f) return {};
        // A negative distance is a marker and gets a word instead of a number; 2.5 shows "2.50m".
        return i.Distance < 0.0f ? Language(913) : Format("%4.2fm", double(i.Distance));
    case 15: {
        if (i.ISOequivalent == 0) return {};
        char text[32];
        std::snprintf(text, sizeof text, "%2d", i.ISOequivalent);
        return text;
    }
    case 16: return i.ExposureBias == 0.0f ? std::string() : Format("%4.2f", double(i.ExposureBias));
    case 17:
        switch (i.Whitebalance) {
        case 0: return {};
        case 1: return Language(917);
        case 2: return Language(918);
        case 3: return Language(919);
        default: return Language(920);
        }
    case 18:
        switch (i.MeteringMode) {
        case 2: return Language(921);
        case 3: return Language(922);
        case 5: return Language(923);
        default: return {};
        }
    case 19:
        switch (i.ExposureProgram) {
        case 2: return Language(924);
        case 3: return Language(925);
        case 4: return Language(926);
        default: return {};
        }
    case 20:
        switch (i.CompressionLevel) {
        case 1: return Language(927);
        case 2: return Language(928);
        case 4: return Language(929);
        default: return {};
        }
    case 21:
        for (const Process& p : kProcesses)
            if (p.marker == i.process) return Language(p.text);
        return {};
    case kLatitudeRow:
    case kLongitudeRow:
    case kAltitudeRow:
        // The flag decides, not the text: with GpsInfoPresent at 0 the position rows stay empty
        // even if the arrays hold something. That is why CollectFields sets the flag for a typed
        // position.
        if (i.GpsInfoPresent == 0) return {};
        return Text(FieldOf(i, row), kRows[row].size);
    default:
        if (row >= 0 && row < kFieldCount && kRows[row].size != 0) return Text(FieldOf(i, row), kRows[row].size);
        return {};
    }
}

// Puts info into the form; with false it leaves everything as it is. SetImage and Reload call it
// while they hold imageMutex, so the mutex has to let the thread that owns it take it a second
// time. When the wait runs out, showPending keeps its value and a later Refresh can still show the
// image.
void UExifControlView::ShowInfo(bool flag)
{
    CNamedMutexLock held(imageMutex, kImageWait);
    if (!held) return;
    if (!flag) return;
    // Reload copies the caption as the catalogue stores it, so the line breaks have to be restored
    // here before the field gets the text.
    if (CAppHost* host = CAppHost::From(application))
        host->UnescapeLineBreaks(info->caption_abstract, sizeof info->caption_abstract);
    // Any non-zero value becomes 1, the value CollectFields also sets.
    if (info->GpsInfoPresent != 0) info->GpsInfoPresent = 1;
    for (int32_t row = 0; row < kFieldCount; ++row)
        fields[size_t(row)]->SetText(FormatRow(*info, row).c_str());
    // The record holds the digit as a character: '5' selects entry 5. A 0 byte selects the first
    // entry, and the clamp brings any other character into the list, so a blank (32 - 48 = -16)
    // also ends at 0.
    urgency->Select(info->urgency == 0 ? 0 : std::clamp(int32_t(info->urgency) - '0', 0, 8));
    copyright->Select(info->copyrightflag == 0 ? 0 : 1);
    showPending = 0;
    Invalidate(false);
    Update();
}

void UExifControlView::Refresh() { ShowInfo(showPending != 0); }

// Takes over a new image. A non-zero result means its metadata was loaded and is copied; with 0
// the form is emptied. The caller keeps both arguments, as only copies stay here. A null image, or
// a lock that cannot be had in time, leaves the old one in place.
void UExifControlView::SetImage(const CImageRecord* shown, const ImageInfo* loaded, int32_t result)
{
    CNamedMutexLock held(imageMutex, kImageWait);
    if (!held) return;
    if (!shown) return;
    // Notes which catalogue table and key Reload has to read from. The branch without metadata
    // sets both back to -1.
    reloadVirtual = shown->sourceKind == 1 ? 1 : 0;
    reloadId = shown->CatalogKey();
    if (result != 0) {
        std::unique_ptr<CImageRecord> copy(shown->CopyWithoutPictures());
        record = std::move(copy);
        if (loaded) {
            std::memcpy(static_cast<void*>(info.get()), loaded, sizeof(ImageInfo));
            // The copy shows texts only; the blocks stay with the caller.
            info->ThumbnailData = nullptr;
            info->ThumbnailSize = 0;
            info->IccProfileData = nullptr;
            info->IccProfileSize = 0;
        }
        if (CAppHost* host = CAppHost::From(application))
            host->UnescapeLineBreaks(info->caption_abstract, sizeof info->caption_abstract);
    } else {
        reloadVirtual = -1;
        reloadId = -1;
        std::memset(static_cast<void*>(info.get()), 0, sizeof(ImageInfo));
        record = std::make_unique<CImageRecord>();
        record->sourceKind = shown->sourceKind;
        if (shown->sourceKind == 1 && catalogue) {
            // A virtual-folder image without a metadata row gets an empty one and may be edited.
            record->folderId = shown->folderId;
            std::snprintf(record->filename, sizeof record->filename, "%s", shown->filename);
            // The connection is needed for this one step only and ends with the block. Changing
            // result to 1 is what enables the save and date buttons below.
            if (CScopedConnection conn(catalogue, true); conn) {
                if (catalogue->EnsureVirtualMetadataRow(conn.get(), shown->CatalogKey()) == 0) result = 1;
            }
        }
    }
    showPending = 1;
    // Save and OpenMetadataDialog refuse or skip the image while this is 0.
    editable = result;
    // 0 greys the two buttons and 1 enables them; any other result leaves them neither greyed nor
    // enabled. The map and position buttons work for every image, since they need only the texts
    // in the fields.
    SetButtonState(saveButton, result == 0, result == 1);
    SetButtonState(dateButton, result == 0, result == 1);
    SetButtonState(mapButton, false, true);
    SetButtonState(gpsButton, false, true);
    ShowInfo(showPending != 0);
}

// Switches the editable fields, choice boxes and buttons together. Switching off blanks the fields
// but leaves info alone, so switching on again can refill them from it through ShowInfo.
void UExifControlView::EnableEditing(bool flag)
{
    for (UButton* button : {static_cast<UButton*>(saveButton), static_cast<UButton*>(dateButton),
                            static_cast<UButton*>(mapButton), static_cast<UButton*>(gpsButton)})
        SetButtonState(button, !flag, flag);
    for (int32_t row = kFirstEditableRow; row < kFieldCount; ++row) fields[size_t(row)]->Enable(flag);
    urgency->Enable(flag);
    copyright->Enable(flag);
    if (!flag)
        for (UTextView* field : fields) field->SetText("");
    ShowInfo(flag);
}

// Stops only Reload, which returns early on a negative key. The texts, the record and the right to
// save stay as they are.
void UExifControlView::ForgetImage()
{
    reloadVirtual = -1;
    reloadId = -1;
}

// Reads the form back into info; Save calls it with imageMutex held. Each text is cut to its array
// and always terminated. The flag for a position is only ever set here, never cleared.
void UExifControlView::CollectFields()
{
    for (int32_t row = kFirstEditableRow; row < kFieldCount; ++row) {
        // Left out of the loop because the date is written last, with its own limit of 19
        // characters, the length of "2001:02:03 04:05:06".
        if (row == kDateRow) continue;
        std::snprintf(FieldOf(*info, row), kRows[row].size, "%s", FieldText(row).c_str());
    }
    // A position typed for an image that had none is kept as one.
    for (int32_t row : {kLatitudeRow, kLongitudeRow, kAltitudeRow})
        if (*FieldOf(*info, row) != 0) info->GpsInfoPresent = 1;
    // The reverse of ShowInfo: entry 5 is stored as the character '5'. The clamp turns a selection
    // of -1 into '0'.
    info->urgency = uint8_t('0' + std::clamp(urgency->GetSelectedIndex(), 0, 8));
    info->copyrightflag = copyright->GetSelectedIndex() == 1 ? 1 : 0;
    const std::string date = FieldText(kDateRow);
    std::snprintf(info->datum, sizeof info->datum, "%.19s", date.c_str());
}

// Writes the form to the catalogue and tells the other views. It does nothing without a catalogue,
// for an image that may not be edited or while another save is running.
void UExifControlView::Save()
{
    if (saveBusy.load() == 1) return;
    if (!catalogue || editable.load() == 0) return;
    int32_t idle = 0;
    // The test at the top is only a quick way out. This exchange decides: of two calls that both
    // got past the test, just one changes 0 to 1 and goes on.
    if (!saveBusy.compare_exchange_strong(idle, 1)) return;
    SetButtonState(saveButton, true, false);
    CNamedMutexLock held(imageMutex, kImageWait);
    if (!held) {
        // Both have to be undone before leaving, or the busy mark would block every later save.
        saveBusy = 0;
        SetButtonState(saveButton, false, true);
        return;
    }
    // Has to be read before CollectFields overwrites datum; it is the only trace of the day the
    // image belonged to.
    const std::string oldDay(info->datum, strnlen(info->datum, 10));
    CollectFields();
    bool dateChanged = false;
    if (CScopedConnection conn(catalogue, true); conn) {
        uint8_t newKeyword = 0;
        // Images of virtual folders have their metadata in a table of their own and are found by
        // their catalogue key; the others are found by the file id.
        if (record->sourceKind == 1)
            catalogue->UpdateVirtualMetadataFields(conn.get(), record->CatalogKey(), info.get(), &newKeyword);
        else
            catalogue->UpdateMetadataFields(conn.get(), record->fileId, info.get(), &newKeyword);
        // The day is the first ten characters, so a shorter date has none to count.
        if (strnlen(info->datum, sizeof info->datum) > 9) {
            // -1: the day's count is unknown, so the date sort counts it again.
            const std::string day(info->datum, 10);
            catalogue->RecountDay(day.c_str(), -1, conn.get());
            // The day the image left has one image less.
            if (oldDay.size() == 10 && oldDay != day) catalogue->RecountDay(oldDay.c_str(), -1, conn.get());
            // Set on every save that has a full day, even if the date is the same as before.
            dateChanged = true;
        }
    }
    held.Release();   // what follows reaches other views, which may hand over an image
    if (dateChanged && g_controler) g_controler->Post(bus::kDayCountsChanged, 0, 0, 0);
    SetButtonState(saveButton, false, true);
    saveBusy.store(0);
    if (CAppHost* host = CAppHost::From(application))
        if (CBroadcastTable* table = host->GetBroadcastTable()) table->Broadcast(this);
}

void UExifControlView::SetDateToNow()
{
    UTextView* field = GetField(kDateRow);
    if (!field) return;
    std::string stamp;
    CAppHost* host = CAppHost::From(application);
    if (std::unique_ptr<CStringObject> made(host ? host->MakeTimestamp(true) : nullptr); made && made->CStr()) {
        stamp = made->CStr();
    } else {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        stamp = text;
    }
    // Exif writes dates with colons: "2001-02-03 04:05:06" becomes "2001:02:03 04:05:06". Only the
    // field changes here; the record follows when the user saves.
    std::replace(stamp.begin(), stamp.end(), '-', ':');
    field->SetText(stamp);
    field->Invalidate(false);
    field->Update();
}

std::string UExifControlView::MapUrl(int32_t command, double latitude, double longitude)
{
    const int32_t index = command - kFirstMapCommand;
    if (index < 0 || index >= kMapServiceCount) return {};
    const MapService& service = kMapServices[index];
    // Decimal points whatever the user's locale.
    locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    // uselocale changes the calling thread only, so other threads keep formatting in the user's
    // locale.
    locale_t previous = cLocale ? uselocale(cLocale) : locale_t(0);
    char url[512];
    if (service.longitudeFirst)
        std::snprintf(url, sizeof url, service.url, longitude, latitude);
    else
        std::snprintf(url, sizeof url, service.url, latitude, longitude);
    if (cLocale) {
        // The old locale goes back first, because a locale must not be freed while the thread
        // still uses it.
        uselocale(previous);
        freelocale(cLocale);
    }
    return url;
}

std::vector<int32_t> UExifControlView::MapMenuCommands(float latitude, float longitude)
{
    std::vector<int32_t> commands;
    // Exactly 0 in either value counts as no position; the menu then has a single entry saying so
    // in place of the services.
    if (latitude == 0.0f || longitude == 0.0f) {
        commands.push_back(kNoPositionCommand);
    } else {
        for (int32_t i = 0; i < kMapServiceCount; ++i) commands.push_back(kFirstMapCommand + i);
    }
    commands.push_back(kNoPositionCommand + 1);   // separator
    commands.push_back(kCancelCommand);
    return commands;
}

int32_t UExifControlView::TrackMenu(CPopupMenu* menu)
{
    POINT cursor{};
    GetCursorPos(&cursor);
    return menu->Track(cursor.x, cursor.y);
}

void UExifControlView::ShowMapMenu()
{
    const std::string latitudeText = FieldText(kLatitudeRow);
    const std::string longitudeText = FieldText(kLongitudeRow);
    if (latitudeText.empty() || longitudeText.empty()) return;
    CGpsFormatter formatter;
    const auto latitude = float(formatter.ParseDms(latitudeText.c_str(), 1, nullptr, nullptr, nullptr, nullptr));
    const auto longitude = float(formatter.ParseDms(longitudeText.c_str(), 0, nullptr, nullptr, nullptr, nullptr));
    CPopupMenu menu(GetHwnd(), false);
    if (!menu.Create()) return;
    for (int32_t command : MapMenuCommands(latitude, longitude)) {
        // The dash stays for the separator, the one command that none of the tests below matches.
        const char* text = "-";
        if (command == kNoPositionCommand) text = ui::LanguageText(1141);
        else if (command == kCancelCommand) text = ui::LanguageText(26);
        else if (command >= kFirstMapCommand && command < kFirstMapCommand + kMapServiceCount)
            text = kMapServices[command - kFirstMapCommand].menuText;
        CStringObject item(text);
        menu.AddItem(command, &item, false, false, false);
    }
    const int32_t chosen = TrackMenu(&menu);
    // Uses the position parsed before the menu opened, so changes to the fields while it is open
    // have no effect.
    const std::string url = MapUrl(chosen, double(latitude), double(longitude));
    if (!url.empty()) OpenUrl(url.c_str());
}

void UExifControlView::OpenUrl(const char* text)
{
    // The address goes to the desktop's browser as one argument: no file, no shell.
    if (!text || std::strncmp(text, "https://", 8) != 0) return;
    ShellExecuteA(GetDesktopWindow(), "open", text, nullptr, nullptr, SW_SHOWNORMAL);
}

// Sends the two texts as they stand in the fields, together with the cursor position; the message
// takes over the request. The answer comes back separately as kGpsTexts and ends in TakeGpsTexts.
void UExifControlView::RequestGpsDialog()
{
    POINT cursor{};
    GetCursorPos(&cursor);
    auto request = std::make_unique<GpsTextPair>();
    std::snprintf(request->latitude, sizeof request->latitude, "%s", FieldText(kLatitudeRow).c_str());
    std::snprintf(request->longitude, sizeof request->longitude, "%s", FieldText(kLongitudeRow).c_str());
    bus::Post<bus::kGpsPosition>(cursor.x, cursor.y, std::move(request));
}

// A null text leaves its field unchanged. Only the fields are filled, so nothing reaches info or
// the catalogue before Save.
void UExifControlView::TakeGpsTexts(const char* latitude, const char* longitude)
{
    if (UTextView* field = GetField(kLatitudeRow); field && latitude) field->SetText(latitude);
    if (UTextView* field = GetField(kLongitudeRow); field && longitude) field->SetText(longitude);
}

// Reads the current image's metadata again, for when the catalogue has changed behind the form.
// Edits not yet saved are replaced by what the catalogue holds.
void UExifControlView::Reload()
{
    CNamedMutexLock held(imageMutex, kImageWait);
    if (!held) return;
    if (reloadId < 0 || !catalogue) return;
    CScopedConnection conn(catalogue, true);
    if (!conn) return;
    // Loaded into a buffer of its own, so that a failed read leaves the texts in info intact.
    auto buffer = std::make_unique<ImageInfo>();
    std::memset(static_cast<void*>(buffer.get()), 0, sizeof(ImageInfo));
    const bool ok = reloadVirtual == 1 ? catalogue->LoadVirtualMetadata(reloadId, conn.get(), buffer.get())
                                       : catalogue->LoadMetadata(reloadId, conn.get(), buffer.get());
    conn.Close();
    // The form shows texts only, so the loaded blocks are released at once. This comes before the
    // test of ok, so that a failed load does not leak them either, and before the copy, so that
    // info receives null pointers.
    std::free(buffer->ThumbnailData);
    buffer->ThumbnailData = nullptr;
    std::free(buffer->IccProfileData);
    buffer->IccProfileData = nullptr;
    if (!ok) return;
    std::memcpy(static_cast<void*>(info.get()), buffer.get(), sizeof(ImageInfo));
    showPending = 1;
    ShowInfo(true);
}

void UExifControlView::OpenMetadataDialog()
{
    CNamedMutexLock held(imageMutex, kImageWait);
    if (!held) return;
    auto list = std::make_unique<CPtrList>(true, new CImageRecordDeleter());
    // Without an editable image in the catalogue the list goes out empty, but the message is still
    // posted.
    if (editable.load() != 0 && record && record->CatalogKey() != 0) {
        // A copy, since the receiver works on it after the lock here is gone and record may have
        // been replaced by then.
        list->Add(record->CopyWithoutPictures());
        list->SetUserValue(record->sourceKind == 1 ? 1 : 0);
    }
    bus::Post<bus::kMetadata>(0, 0, std::move(list));
}

// Handles clicks from the title bar and the form's own controls as well as bus messages, told
// apart by code. True means the code was dealt with; an unknown one gives false.
bool UExifControlView::HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object)
{
    // The codes follow from the view's own id: the title bar reports id + 1 and folds or unfolds
    // the form, and the icon button was created with id + 2.
    if (code == GetId() + 1) {
        ShrinkOrExpand(!IsShrunk());
        Update();
        return true;
    }
    if (code == GetId() + 2) {
        OpenMetadataDialog();
        return true;
    }
    if (code >= kFirstFieldId && code < kFirstFieldId + kFieldCount) {
        // A field hands its text over on Return; the form reads the fields itself.
        delete reinterpret_cast<CStringObject*>(object);
        return true;
    }
    switch (code) {
    case kTopButtonId:
        if (g_controler) g_controler->Post(bus::kSidePanelScrollBack, 0, 0, 0);
        return true;
    case kSaveButtonId: Save(); return true;
    case kDateButtonId: SetDateToNow(); return true;
    case kMapButtonId: ShowMapMenu(); return true;
    case kGpsButtonId: RequestGpsDialog(); return true;
    case bus::kGpsTexts:
        // As the GPS position dialog sends them: the latitude, then the longitude.
        TakeGpsTexts(reinterpret_cast<const char*>(value), reinterpret_cast<const char*>(second));
        return true;
    case bus::kImageShown:
        // A message without a notice changes nothing but still counts as handled.
        if (object) {
            const auto* notice = bus::Take<bus::kImageShown>(object);
            SetImage(notice->record, notice->info, notice->metadataLoaded);
        }
        return true;
    case bus::kReloadExif: Reload(); return true;
    default: break;
    }
    return false;
}

void UExifControlView::SetSize(int32_t width, int32_t height)
{
    USwitchableView::SetSize(width, height);
    // The title bar and its icon are positioned by hand, so they have to follow each new width.
    // Both may be missing, as the icon is only made when there is a title bar.
    if (UImageButton* bar = GetTitleBar()) {
        bar->SetSize(width, bar->GetHeight());
        bar->Invalidate(false);
    }
    if (iconButton) {
        iconButton->MoveTo(width - 40, 4);
        iconButton->Invalidate(false);
    }
}

bool UExifControlView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc) return true;
    // Straight into the window's own picture, clipped to what needs painting: the form is
    // taller than the screen, and a buffer of all of it cost more than the drawing.
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    HDC dc = paint->hdc;
    FillRect(dc, kBackground, CRectangle(0, 0, w, h));
    // Left, top, right and bottom of the three groups, matched to RowY: row 21 ends at 549 + 18 =
    // 567, inside the first box, and row 42 at 1149 + 18 = 1167, inside the second. The last
    // choice box ends at 1332 + 21 = 1353, inside the third.
    const int32_t boxes[3][4] = {{6, 32, 398, 571}, {6, 585, 398, 1171}, {6, 1185, 398, 1357}};
    for (const auto& b : boxes) {
        FillRect(dc, 0x444444, CRectangle(b[0], b[1], b[2], b[3]));
        // Filling again one pixel further in leaves the lighter colour as a thin frame.
        FillRect(dc, kLabelBackground, CRectangle(b[0] + 1, b[1] + 1, b[2] - 1, b[3] - 1));
    }
    Bevel(dc, 0x5E5E5E, 0x282828, CRectangle(0, 26, w, h - 1));
    return true;
}

// Reports the background as done, since OnPaint fills the whole area itself; erasing first would
// only make the form flicker.
bool UExifControlView::OnEraseBackground(WPARAM, LPARAM) { return true; }

bool UExifControlView::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    USwitchableView::OnMouseMove(wParam, lParam);
    // Takes the focus when the mouse moves over the form, except from one of its own children;
    // otherwise a field would lose the caret while the user is typing in it.
    if (GetFocus() != GetHwnd() && !IsChild(GetHwnd(), GetFocus())) Focus();
    return true;
}

bool UExifControlView::OnLButtonDown(WPARAM, LPARAM)
{
    // The focus target, when one was given, comes before the form itself.
    if (focusTarget)
        focusTarget->Focus();
    else if (GetFocus() != GetHwnd())
        Focus();
    return true;
}

bool UExifControlView::OnRButtonDown(WPARAM, LPARAM)
{
    if (focusTarget) focusTarget->Focus();
    return true;
}

bool UExifControlView::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    // The side panel scrolls the form.
    if (focusTarget) {
        focusTarget->Focus();
        focusTarget->OnMouseWheel(wParam, lParam);
    }
    return true;
}
