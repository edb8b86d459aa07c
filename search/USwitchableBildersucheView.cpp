/*
 * Runs the image search form and its two searches, by criteria (mode 1) and by pattern (mode 2),
 * on one worker thread; mode 0 means idle. A criteria search goes straight from the button to
 * StartSearch, while a pattern search is first announced to the view that shows the hits and
 * starts when bus::kStartPatternSearch arrives. StartSearch locks the form and starts the thread,
 * Run does the search and posts bus::kImageSearchEnded, and FinishSearch waits for the thread and
 * frees the form. The lock matters, because the worker reads the criteria from the controls
 * themselves.
 */
#include "search/USwitchableBildersucheView.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/ImageSearchCriteria.h"
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CNameCounterTable.h"
#include "core/CObjectList.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "patterns/CCategoryDatabase.h"
#include "patterns/CCategorySample.h"
#include "search/CCriteriaSearch.h"
#include "search/CPatternSearch.h"
#include "search/LiveHitList.h"
#include "search/UBildersuchePanel.h"
#include "ui/CDeferredMessage.h"
#include "ui/CGdiFont.h"
#include "ui/CSkinBitmap.h"
#include "ui/UButton.h"
#include "ui/UCheckBox.h"
#include "ui/UChoiceBox.h"
#include "ui/UControlHelpers.h"
#include "ui/UDatePicker.h"
#include "ui/UImageButton.h"
#include "ui/ULabel.h"
#include "ui/UProgressBar.h"
#include "ui/UScrollBar.h"
#include "ui/UTextView.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <type_traits>

namespace {

constexpr int32_t kFirstBarSkin = 9040;
constexpr COLORREF kPanelColour = 0x383838;
constexpr COLORREF kButtonText = 0xF0F0F0;
constexpr int32_t kFormWidth = UBildersuchePanel::kFormWidth;
constexpr int32_t kFormHeight = UBildersuchePanel::kFormHeight;

// An entry's place in kFieldSpecs is also the choice stored in the preferences, so inserting one
// in the middle changes what stored forms select. The column carries the table alias (e or f) that
// the query has to use.
struct FieldSpec
{
    int32_t text;
    const char* column;
};

// The searchable columns in the order of the field choice boxes.
constexpr FieldSpec kFieldSpecs[USwitchableBildersucheView::kFieldCount] = {
    {969, "e.object_name"},
    {961, "e.caption_abstract"},
    {968, "e.author_creator"},
    {962, "e.cameramake"},
    {963, "e.cameramodel"},
    {964, "e.special_instructions"},
    {965, "e.city"},
    {966, "e.copyright_notice"},
    {1018, "e.contact"},
    {967, "e.keywords"},
    {1009, "e.software"},
    {1005, "e.headline"},
    {1006, "e.category"},
    {1023, "e.supplemental_categories"},
    {1007, "e.country"},
    {1024, "e.state_province"},
    {1008, "e.source"},
    {1025, "e.content_location_name"},
    {1026, "e.fixture_identifier"},
    {1027, "e.edit_status"},
    {1028, "e.original_transmission_reference"},
    {52, "f.filename"},
};

// Each pair is a language text number and the value its entry stands for; values may repeat.
CObjectList* Items(std::initializer_list<std::pair<int32_t, int32_t>> textsAndValues)
{
    auto* items = new CObjectList();
    for (const auto& [text, value] : textsAndValues)
        items->Add(new CStringObject(ui::LanguageText(text)), value, 0);
    return items;
}

// Today's local date, the default of both date pickers.
void Today(int32_t* year, int32_t* month, int32_t* day)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r writes to the caller's struct rather than a shared one. tm_year counts from 1900
    // and tm_mon from 0, so both are shifted below.
    localtime_r(&now, &local);
    *year = local.tm_year + 1900;
    *month = local.tm_mon + 1;
    *day = local.tm_mday;
}

}  // namespace

// The order matters: the form needs a window as its parent, the choice boxes need the registered
// fields, and the preferences need the boxes. The view joins the bus last, so that no bus message
// meets a half-built form.
USwitchableBildersucheView::USwitchableBildersucheView(CApplicationBase* application, int32_t id, int32_t x,
                                                       int32_t y, int32_t width, int32_t height, DWORD exStyle,
                                                       bool createNow, CCategoryDatabase* categories)
    : USwitchableView(application, id, x, y, width, height, exStyle, createNow), categories(categories)
{
    if (!hwnd)
        Create();
    CAppHost* host = CAppHost::From(application);
    catalogue = host ? host->GetCatalogue() : nullptr;
    prefsStore = host ? host->GetPrefsStore() : nullptr;
    cancel = std::make_unique<CBoundedCounter>(0);
    // Room for 32 fields; RegisterField writes by index without a test, so kFieldCount must not
    // exceed this.
    fields.resize(32);
    for (int32_t i = 0; i < kFieldCount; ++i)
        RegisterField(i, kFieldSpecs[i].text, kFieldSpecs[i].column);
    CreateForm(width, height);
    LoadPrefs();
    if (g_controler)
        g_controler->AddListener(this);
}

USwitchableBildersucheView::~USwitchableBildersucheView()
{
    // A running search stops at its next picture; the worker uses the form and the hit list.
    cancel->Set(1);
    Kill(INFINITE);
    if (g_controler) {
        g_controler->RemoveTimerClient(this);
        g_controler->RemoveListener(this);
    }
    // Before the children are deleted, because the values are read from the controls.
    SavePrefs();
    DeleteOwnedChildren();   // the form reports to this view: it goes before the view's own state
    FreeLiveHitList();
}

void USwitchableBildersucheView::RegisterField(int32_t index, int32_t text, const char* column)
{
    SearchFieldEntry& entry = fields[size_t(index)];
    entry.value = index;
    std::snprintf(entry.label, sizeof entry.label, "%s", ui::LanguageText(text));
    std::snprintf(entry.column, sizeof entry.column, "%s", column);
}

// Common steps for a form control; the panel must exist already. The control is a child of the
// panel's client window, so it slides with the form, but it reports to this view. The template
// hands back the control's own type, so callers need no cast.
template <typename Control>
Control* USwitchableBildersucheView::Register(Control* control)
{
    // Text fields keep their own window procedure (return, tab and escape).
    if constexpr (!std::is_same_v<Control, UTextView>) {
        control->Subclass(control);
        control->SetBackgroundColor(kPanelColour);
    }
    control->SetListener(this);
    if (g_controler)
        g_controler->AddListener(control);
    panel->GetClientWindow()->AdoptChild(control);
    control->Show();
    return control;
}

// Builds the panel first, since its client window is the parent of the form's controls, then the
// two bars, then the form. Positions in the form are fixed and do not depend on width and height,
// which only place the bars.
void USwitchableBildersucheView::CreateForm(int32_t width, int32_t height)
{
    panel = new UBildersuchePanel(GetInstance(), hwnd, kPanelId, 0, 0, kFormWidth, kFormHeight);
    panel->Subclass(panel);
    // 806 high, the same extra 20 as the panel's painted surface, so the lowest box is not cut
    // off.
    panel->SetClientSize(kFormWidth, kFormHeight + 20);
    panel->Show();
    AdoptChild(panel);
    verticalBar = UScrollBar::CreateForOwner(this, kVerticalBar, width - 6, 0, 6, height, UScrollBar::kVertical,
                                             kFirstBarSkin);
    AdoptChild(verticalBar);
    verticalBar->SetWheelStep(30);
    horizontalBar = UScrollBar::CreateForOwner(this, kHorizontalBar, 0, height - 6, width, 6,
                                               UScrollBar::kHorizontal, kFirstBarSkin);
    AdoptChild(horizontalBar);
    horizontalBar->SetWheelStep(30);

    HWND inner = panel->GetClientHandle();
    HINSTANCE instance = GetInstance();
    auto button = [&](int32_t buttonId, int32_t x, int32_t y, int32_t w, int32_t h, int32_t text) {
        UButton* b = Register(new UButton(instance, inner, buttonId, x, y, w, h, 0));
        b->SetText(ui::LanguageText(text));
        b->SetTextColor(kButtonText);
        return b;
    };
    auto heading = [&](int32_t x, int32_t y, int32_t w, int32_t h, int32_t text) {
        ULabel* label =
            Register(new ULabel(instance, inner, -1, x, y, w, h, ui::LanguageText(text)));
        label->SetFont(new CGdiFont(15, "Tahoma", false));
        return label;
    };
    auto choice = [&](int32_t boxId, int32_t x, int32_t y, CObjectList* items, int32_t selected) {
        UChoiceBox* box = Register(new UChoiceBox(instance, inner, boxId, x, y, 154, 21, 0));
        box->SetItems(items);
        box->Select(selected);
        return box;
    };
    auto field = [&](int32_t fieldId, int32_t x, int32_t y, int32_t style) {
        return Register(new UTextView(instance, inner, fieldId, x, y, 168, 18, 0, true, style));
    };

    searchButton = button(kSearchButton, 265, 571, 82, 28, 568);
    patternButton = button(kPatternButton, 265, 687, 82, 28, 568);
    heading(10, 13, 330, 18, 970);
    heading(10, 623, 164, 18, 265);
    // Each row gets a list of its own with all fields and starts on a different one: row 0 on
    // field 0, row 1 on field 1. Rows are 35 apart, so row 2 lies at y = 41 + 70 = 111.
    for (int32_t row = 0; row < kRows; ++row) {
        auto* items = new CObjectList();
        for (int32_t i = 0; i < kFieldCount; ++i)
            items->Add(new CStringObject(fields[size_t(i)].label), fields[size_t(i)].value, 0);
        fieldChoices[row] = Register(new UChoiceBox(instance, inner, kFirstFieldChoice + row, 10, 41 + 35 * row, 154, 21, 0));
        fieldChoices[row]->SetItems(items);
        fieldChoices[row]->Select(row);
        valueFields[row] = field(kFirstValueField + row, 176, 42 + 35 * row, ES_AUTOHSCROLL);
    }
    // Set before FillCategoryChoice, which returns at once while the box is null.
    categoryChoice = Register(new UChoiceBox(instance, inner, kCategoryChoice, 10, 643, 164, 21, 0));
    FillCategoryChoice();
    newestFirstButton = button(kNewestFirstButton, 184, 637, 163, 28, 542);
    newestFirstButton->SetToggle(1);
    widthRelation = choice(kWidthRelation, 10, 331, Items({{971, 0}, {972, 1}, {973, 2}}), 1);
    // ES_NUMBER stops other characters from being typed but not from being pasted, so
    // ResetNegativeSizes still has to look at the text.
    widthField = field(kWidthField, 176, 332, ES_NUMBER);
    heightRelation = choice(kHeightRelation, 10, 361, Items({{974, 0}, {975, 1}, {976, 2}}), 1);
    heightField = field(kHeightField, 176, 362, ES_NUMBER);
    startRelation = choice(kStartRelation, 10, 401, Items({{318, 0}, {851, 1}, {852, 2}}), 0);
    endRelation = choice(kEndRelation, 10, 428, Items({{318, 0}, {850, 1}}), 0);
    progress = Register(new UProgressBar(instance, inner, kProgress, 10, 781, 337, 6, 0));
    progress->SetCaption("");
    progress->Enable(false);
    heading(10, 752, 247, 18, 409);
    cancelButton = button(kCancelButton, 265, 743, 82, 28, 569);
    startDate = Register(new UDatePicker(instance, inner, kStartDate, 175, 398, 170, 26));
    startDate->SetOpenSize(170, 125);
    endDate = Register(new UDatePicker(instance, inner, kEndDate, 175, 425, 170, 26));
    endDate->SetOpenSize(170, 125);
    fileDateBox = Register(new UCheckBox(instance, inner, kFileDateBox, 10, 457, 11, 11, false));
    fileDateLabel = Register(new ULabel(instance, inner, kFileDateLabel, 23, 457, 150, 18,
                                        ui::LanguageText(853)));
    fileDateLabel->SetFont(new CGdiFont(13, "Arial", false));
    ratingRelation = choice(kRatingRelation, 10, 495, Items({{318, 0}, {1271, 0}, {1272, 1}, {1270, 2}}), 0);
    labelRelation = choice(kLabelRelation, 10, 525, Items({{318, 0}, {1271, 0}, {1272, 1}, {1270, 2}}), 0);
    // The ids run on from kFirstStar, and HandleMessage subtracts it again to get the button's
    // place. All five share bitmap 9079; x goes from 169 to 253.
    for (int32_t k = 0; k < 5; ++k) {
        stars[k] = Register(new UImageButton(instance, inner, kFirstStar + k, 169 + 21 * k, 497, 16, 16, 0,
                                             new CSkinBitmap(instance, 9079, 0, true)));
        stars[k]->SetText("");
        stars[k]->SetToggle(1);
    }
    for (int32_t k = 0; k < 5; ++k) {
        labelButtons[k] = Register(new UImageButton(instance, inner, kFirstLabelButton + k, 169 + 27 * k, 525, 22, 22,
                                                    0, new CSkinBitmap(instance, 9074 + k, 0, true)));
        labelButtons[k]->SetText("");
        labelButtons[k]->SetToggle(1);
    }
    EnableMarkButtons("stern", false);
    EnableMarkButtons("farblabel", false);
}

// --- preferences ---------------------------------------------------------------------------------

void USwitchableBildersucheView::LoadPrefs()
{
    // Today stands in for each date part that is not stored, and for both dates when there is no
    // preferences store at all.
    int32_t year = 0, month = 0, day = 0;
    Today(&year, &month, &day);
    if (!prefsStore) {
        for (UDatePicker* picker : {startDate, endDate}) {
            picker->SetDate(year, month, day, day);
            picker->Refresh();
        }
        return;
    }
    for (int32_t row = 0; row < kRows; ++row) {
        // Row 0 is kept under the letter a, row 1 under b. The clamp keeps an old or damaged
        // number from selecting an entry the box does not have.
        const std::string key = std::string("imagesearchcombosel.") + char('a' + row);
        fieldChoices[row]->Select(std::clamp(prefsStore->GetInt(key.c_str(), row), 0, kFieldCount - 1));
    }
    newestFirstButton->SetToggleState((prefsStore->GetInt("imagesearch.newimagesfirst", 0) & 1) != 0);
    for (auto [picker, prefix] : {std::pair{startDate, "datesearch1."}, std::pair{endDate, "datesearch2."}}) {
        const std::string p = prefix;
        // Each part is limited by itself: a stored month of 13 becomes 12, and a year before 1970
        // becomes 1970.
        const int32_t y = std::max(1970, prefsStore->GetInt((p + "year").c_str(), year));
        const int32_t m = std::clamp(prefsStore->GetInt((p + "month").c_str(), month), 1, 12);
        const int32_t d = std::clamp(prefsStore->GetInt((p + "day").c_str(), day), 1, 31);
        picker->SetDate(y, m, d, d);
        picker->Refresh();
    }
    fileDateBox->SetChecked((prefsStore->GetInt("datesearch.chkusefiledate", 0) & 1) != 0);
}

void USwitchableBildersucheView::SavePrefs()
{
    if (!prefsStore)
        return;
    for (int32_t row = 0; row < kRows; ++row) {
        const std::string key = std::string("imagesearchcombosel.") + char('a' + row);
        prefsStore->SetInt(key.c_str(), fieldChoices[row]->GetSelectedIndex(), row);
    }
    prefsStore->SetInt("imagesearch.newimagesfirst", newestFirstButton->IsChecked() ? 1 : 0, 0);
    for (auto [picker, prefix] : {std::pair{startDate, "datesearch1."}, std::pair{endDate, "datesearch2."}}) {
        const std::string p = prefix;
        int32_t y = 0, m = 0, d = 0;
        if (!picker->GetDate(&y, &m, &d))
            continue;
        prefsStore->SetInt((p + "year").c_str(), y, y);
        prefsStore->SetInt((p + "month").c_str(), m, m);
        prefsStore->SetInt((p + "day").c_str(), d, d);
    }
    prefsStore->SetInt("datesearch.chkusefiledate", fileDateBox->IsChecked() ? 1 : 0, 0);
}

// --- form ----------------------------------------------------------------------------------------

void USwitchableBildersucheView::FillCategoryChoice()
{
    // Called at the start and again on bus::kCategoriesChanged. Without a connection the old
    // entries stay; otherwise the list is replaced and the first entry selected, so an earlier
    // choice is lost.
    if (!categories || !categoryChoice)
        return;
    CScopedConnection connection(categories);
    if (!connection)
        return;
    auto* items = new CObjectList();
    std::unique_ptr<CPtrList> rows(categories->ListCategoriesByName(connection.get()));
    for (int32_t i = 0; rows && i < rows->Count(); ++i) {
        auto* row = static_cast<CategoryListEntry*>(rows->GetAt(i));
        // Only trained categories are offered; the entry's value is the category's identifier,
        // which StartSearch picks up.
        if (row && row->trained == 1)
            items->Add(new CStringObject(row->name), int32_t(row->identifier), 0);
    }
    connection.Close();
    categoryChoice->SetItems(items);
    categoryChoice->Select(0);
}

// Returns the group's array of five buttons. For an unknown name it returns null, which the
// callers treat as nothing to do.
UImageButton** USwitchableBildersucheView::Group(const char* group)
{
    if (group && std::strcmp(group, "stern") == 0)
        return stars;
    if (group && std::strcmp(group, "farblabel") == 0)
        return labelButtons;
    return nullptr;
}

// Sets only the greyed state: a pressed mark stays pressed and comes back with the group, and
// GetPressedMark still reports it.
void USwitchableBildersucheView::EnableMarkButtons(const char* group, bool on)
{
    if (UImageButton** buttons = Group(group))
        for (int32_t k = 0; k < 5; ++k) {
            buttons[k]->SetGreyed(!on);
            buttons[k]->Invalidate(false);
        }
}

// Makes the group behave like radio buttons that can all be off: the pressed button keeps its own
// toggle state, so a second click on it leaves no mark set.
void USwitchableBildersucheView::ReleaseOtherMarkButtons(const char* group, int32_t pressed)
{
    if (UImageButton** buttons = Group(group))
        for (int32_t k = 0; k < 5; ++k)
            if (k != pressed && buttons[k]->IsChecked()) {
                buttons[k]->SetToggleState(false);
                buttons[k]->Invalidate(false);
            }
}

int32_t USwitchableBildersucheView::GetPressedMark(const char* group)
{
    if (UImageButton** buttons = Group(group))
        for (int32_t k = 0; k < 5; ++k)
            if (buttons[k]->IsChecked())
                return k + 1;
    return 0;
}

int32_t USwitchableBildersucheView::MarkModeFromRelation(int32_t relation)
{
    return CCriteriaSearch::MarkModeFromRelation(relation);
}

void USwitchableBildersucheView::ResetNegativeSizes()
{
    // Only a value below zero is replaced: -5 becomes 0, while an empty text, which strtol reads
    // as 0, stays empty.
    for (UTextView* sizeField : {widthField, heightField}) {
        const char* text = sizeField->GetText();
        if (text && std::strtol(text, nullptr, 10) < 0)
            sizeField->SetText("0");
    }
}

void USwitchableBildersucheView::EnableForm(bool on)
{
    auto enable = [on](UControl* control) {
        if (control)
            control->Enable(on);
    };
    for (int32_t row = 0; row < kRows; ++row) {
        enable(fieldChoices[row]);
        enable(valueFields[row]);
    }
    for (UControl* control : std::initializer_list<UControl*>{widthRelation, heightRelation, widthField, heightField,
                                                             startRelation, endRelation, categoryChoice,
                                                             newestFirstButton, startDate, endDate, fileDateBox})
        enable(control);
    newestFirstButton->SetGreyed(!on);
    searchButton->SetGreyed(!on);
    patternButton->SetGreyed(!on);
    // A group whose relation is at index 0 is skipped, so unlocking the form does not enable marks
    // that have no relation.
    for (auto [box, group] : {std::pair{ratingRelation, "stern"}, std::pair{labelRelation, "farblabel"}}) {
        if (box->GetSelectedIndex() != 0)
            EnableMarkButtons(group, on);
        box->Enable(on);
    }
    // Set in both directions, because cancel must stay usable while the rest is locked.
    cancelButton->Enable(true);
    cancelButton->SetGreyed(false);
}

// --- searches ------------------------------------------------------------------------------------

void USwitchableBildersucheView::SetBusy(int32_t value)
{
    // Raised by Run on the worker and cleared by FinishSearch. The counter is set before the menus
    // are updated, so that they see the new value.
    if (!application)
        return;
    if (CNameCounterTable* table = application->GetNameCounterTable())
        table->SetNamedValue(new CStringObject(kBusyName), value);
    application->UpdateMenuStates();
}

// searchMode is 1 for criteria and 2 for patterns. sendFirst decides whether bus::kImageSearchBusy
// goes out before the form is locked or after it; Enter in a field uses the latter. cancel, the
// category, the order and mode have to be set before Start, since the worker reads them.
void USwitchableBildersucheView::StartSearch(int32_t searchMode, bool sendFirst)
{
    // One search at a time: a finished worker that has not been waited for yet is waited for.
    Wait();
    progress->GetCounter()->Set(0);
    if (g_controler)
        g_controler->AddTimerClient(this);
    ResetNegativeSizes();
    if (sendFirst && g_controler)
        g_controler->Send(bus::kImageSearchBusy, 1, 0, 0);
    cancel->Set(0);
    // Taken here, so the worker does not ask the box; without a selection the category is 0.
    if (searchMode == 2)
        patternCategory = categoryChoice->GetSelectedIndex() >= 0 ? categoryChoice->GetSelectedValue() : 0;
    newestFirst = newestFirstButton->IsChecked();
    mode = searchMode;
    // From here on the user cannot change the fields under the worker, which reads them in
    // ReadForm.
    EnableForm(false);
    if (!sendFirst && g_controler)
        g_controler->Send(bus::kImageSearchBusy, 1, 0, 0);
    Start();
    SetAffinity(2);
}

// Starts nothing itself. The announcement carries bus::kStartPatternSearch together with the new
// hit list, and the search begins when that message reaches HandleMessage.
void USwitchableBildersucheView::AnnouncePatternSearch()
{
    // The old list stays until the result view has taken the new one: its worker may still be
    // reading the hits of the last search.
    LiveHitList* previous = liveHits;
    auto* fresh = new LiveHitList();
    auto* announcement = new CDeferredMessage(bus::kStartPatternSearch, 0, 0, fresh);
    // Set before the Send, since the start message may come back during the call and the worker
    // then needs the new list.
    liveHits = fresh;
    EnableForm(false);
    if (!bus::Send<bus::kPatternAnnounced>(1, 0, std::unique_ptr<CDeferredMessage>(announcement)))
        EnableForm(true);   // nobody shows the hits: nothing starts
    delete previous;
}

// Order counts: Run posts its message shortly before it ends, so the thread is waited for first;
// only then does mode go to 0 and let a new search begin.
void USwitchableBildersucheView::FinishSearch(int32_t result)
{
    Wait();
    mode = 0;
    if (g_controler)
        g_controler->RemoveTimerClient(this);
    progress->GetCounter()->Set(0);
    progress->Invalidate(false);
    EnableForm(true);
    if (result < 0)
        bus::Post<bus::kAlert>(0, reinterpret_cast<BusWord>(GetHwnd()), std::make_unique<CStringObject>(ui::LanguageText(kNoModelText)));
    SetBusy(0);
    if (g_controler)
        g_controler->Send(bus::kImageSearchBusy, 0, 0, 0);
}

// Only mode 1 or 2 searches; the result goes along in the end message. The posting gives up after
// 200 tries 10 ms apart, about two seconds.
DWORD USwitchableBildersucheView::Run()
{
    SetBusy(1);
    int32_t result = 0;
    if (mode.load() == 1)
        result = RunCriteriaSearch();
    else if (mode.load() == 2)
        result = RunPatternSearch();
    // Posted until the bus takes it: finishing must run, or the form stays disabled.
    for (int i = 0; g_controler && i < 200 && !g_controler->Post(bus::kImageSearchEnded, result, 0, 0); ++i)
        Sleep(10);
    return 0;
}

ImageSearchForm USwitchableBildersucheView::ReadForm()
{
    ImageSearchForm form;
    for (int32_t row = 0; row < kRows; ++row) {
        const int32_t selected = fieldChoices[row]->GetSelectedIndex();
        const char* text = valueFields[row]->GetText();
        // A row counts only with a valid choice and a text in it, so empty rows do not narrow the
        // search.
        if (selected < 0 || selected >= kFieldCount || !text || !*text)
            continue;
        form.textRows.emplace_back(fields[size_t(selected)].column, text);
    }
    form.widthText = widthField->GetText() ? widthField->GetText() : "";
    form.heightText = heightField->GetText() ? heightField->GetText() : "";
    form.widthRelation = widthRelation->GetSelectedIndex();
    form.heightRelation = heightRelation->GetSelectedIndex();
    startDate->GetDate(&form.startYear, &form.startMonth, &form.startDay);
    endDate->GetDate(&form.endYear, &form.endMonth, &form.endDay);
    form.fileDate = fileDateBox->IsChecked();
    form.startDateMode = startRelation->GetSelectedValue();
    form.endDateMode = endRelation->GetSelectedValue();
    // Rating and label go by the index, not the value as the dates do, because two of their
    // entries share the value 0.
    form.ratingRelation = ratingRelation->GetSelectedIndex();
    form.pressedStar = GetPressedMark("stern");
    form.labelRelation = labelRelation->GetSelectedIndex();
    form.pressedLabel = GetPressedMark("farblabel");
    return form;
}

int32_t USwitchableBildersucheView::RunCriteriaSearch()
{
    return CCriteriaSearch::Run(catalogue, ReadForm());
}

int32_t USwitchableBildersucheView::RunPatternSearch()
{
    // Works with the category and order copied by StartSearch, and fills the list that
    // AnnouncePatternSearch put in liveHits.
    return CPatternSearch::Run(catalogue, categories, patternCategory.load(), newestFirst.load(), cancel.get(),
                               liveHits, this);
}

void USwitchableBildersucheView::FreeLiveHitList()
{
    delete liveHits;
    liveHits = nullptr;
}

// --- messages ------------------------------------------------------------------------------------

bool USwitchableBildersucheView::HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object)
{
    const auto a = int32_t(value);
    switch (code) {
    case UScrollBar::kPositionChanged: {
        const auto* bar = reinterpret_cast<UScrollBar*>(object);
        // The form moves against the bar: position 40 puts its top at -40. The other axis is read
        // from the other bar, because MoveClient sets both at once.
        if (bar == verticalBar && a == UScrollBar::kVertical)
            panel->MoveClient(-horizontalBar->GetPosition()->Get(), -int32_t(second));
        else if (bar == horizontalBar && a == UScrollBar::kHorizontal)
            panel->MoveClient(-int32_t(second), -verticalBar->GetPosition()->Get());
        else
            return false;
        panel->InvalidateAll();
        panel->Update();
        return true;
    }
    case bus::kImageSearchEnded:
        FinishSearch(a);
        return true;
    case bus::kStartPatternSearch:
        StartSearch(2, true);
        return true;
    case bus::kCategoriesChanged:
        FillCategoryChoice();
        return false;   // the other pattern lists reload too
    case kFileDateLabel:
        fileDateBox->SetChecked(!fileDateBox->IsChecked());
        fileDateBox->Invalidate(false);
        return true;
    case kStartDate:
    case kEndDate: {
        if (a != UDatePicker::kOpened && a != UDatePicker::kClosed)
            return true;
        // The open calendar covers the controls below it.
        const bool closed = a == UDatePicker::kClosed;
        // The start date's calendar also hides the end picker; for the end date that place is null
        // and skipped. Closing brings the controls back.
        UControl* covered[] = {searchButton, code == kStartDate ? endDate : nullptr};
        for (UControl* control : covered) {
            if (!control)
                continue;
            control->Enable(closed);
            if (closed)
                control->Show();
            else
                control->Hide();
        }
        return true;
    }
    case kSearchButton:
        if (mode.load() == 0)
            StartSearch(1, true);
        return true;
    case kPatternButton:
        if (mode.load() == 0)
            AnnouncePatternSearch();
        return true;
    case kCancelButton:
        // Only sets the counter that the pattern search is given; the form is freed by
        // bus::kImageSearchEnded, as after a full run.
        cancel->Set(1);
        return true;
    case kWidthRelation:
    case kHeightRelation:
        (code == kWidthRelation ? widthField : heightField)->Focus();
        return true;
    case kStartRelation:
    case kEndRelation:
        return true;
    case kRatingRelation:
    case kLabelRelation: {
        UChoiceBox* box = code == kRatingRelation ? ratingRelation : labelRelation;
        EnableMarkButtons(code == kRatingRelation ? "stern" : "farblabel", box->GetSelectedIndex() != 0);
        return true;
    }
    default:
        break;
    }
    if (code >= kFirstValueField && code < kFirstValueField + kRows) {
        // Enter in a value field: the object is a copy of its text.
        if (object) {
            // The text copy belongs to this handler and is deleted even when a running search
            // keeps a new one from starting. The size fields below work the same way.
            if (mode.load() == 0)
                StartSearch(1, false);
            delete reinterpret_cast<CStringObject*>(object);
        }
        return true;
    }
    if (code == kWidthField || code == kHeightField) {
        if (object) {
            if (mode.load() == 0)
                StartSearch(1, false);
            delete reinterpret_cast<CStringObject*>(object);
        }
        return true;
    }
    if (code >= kFirstFieldChoice && code < kFirstFieldChoice + kRows) {
        valueFields[code - kFirstFieldChoice]->Focus();
        return true;
    }
    if (code >= kFirstStar && code < kFirstStar + 5) {
        ReleaseOtherMarkButtons("stern", code - kFirstStar);
        return true;
    }
    if (code >= kFirstLabelButton && code < kFirstLabelButton + 5) {
        ReleaseOtherMarkButtons("farblabel", code - kFirstLabelButton);
        return true;
    }
    return false;
}

// --- window --------------------------------------------------------------------------------------

void USwitchableBildersucheView::OnTick()
{
    // Shows that work goes on, not how far it is: the value climbs by 1 a tick and goes from 99
    // back to 0.
    CBoundedCounter* counter = progress->GetCounter();
    const int32_t next = counter->Get() + 1;
    counter->Set(next >= 100 ? 0 : next);
    progress->Invalidate(false);
    progress->Update();
}

void USwitchableBildersucheView::Show()
{
    USwitchableView::Show();
    panel->Show();
}

void USwitchableBildersucheView::Hide()
{
    USwitchableView::Hide();
    panel->Hide();
}

void USwitchableBildersucheView::SetSize(int32_t width, int32_t height)
{
    USwitchableView::SetSize(width, height);
    // Sets a bar for the new size. A position beyond the new end is pulled back, or the form would
    // stay moved too far; the page share stays within 1 to 100 even when the window is larger than
    // the form.
    auto fit = [](UScrollBar* bar, int32_t rangeEnd, int32_t pageValue) {
        bar->GetPosition()->SetUpper(rangeEnd);
        if (bar->GetPosition()->Get() > rangeEnd)
            bar->SetPosition(rangeEnd);
        bar->SetPage(std::clamp(pageValue, 1, 100));
    };
    verticalBar->SetSize(6, height);
    verticalBar->MoveTo(width - 6, 0);
    // With height 600 the range ends at 786 - 600 + 26 = 212, and the page is 594 * 100 / 786 = 75
    // after cutting. The lower limit of 1 keeps the range from being empty or negative in a tall
    // window.
    fit(verticalBar, std::max(1, kFormHeight - height + 26), int32_t((height - 6) * 100.0 / kFormHeight));
    verticalBar->Invalidate(false);
    horizontalBar->SetSize(width - 6, 6);
    horizontalBar->MoveTo(0, height - 6);
    fit(horizontalBar, std::max(1, kFormWidth - width + 6), int32_t((width - 6) * 100.0 / kFormWidth));
    horizontalBar->Invalidate(false);
    panel->MoveTo(0, 26);
    panel->SetSize(width - 6, height - 32);
    panel->InvalidateAll();
    panel->Update();
}

bool USwitchableBildersucheView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (paint && paint->hdc)
        FillRect(paint->hdc, 0x303030, CRectangle(0, 0, GetWidth(), GetHeight()));
    return true;
}

// Reports the erasing as done without drawing, since OnPaint fills the whole area; erasing first
// would only flicker.
bool USwitchableBildersucheView::OnEraseBackground(WPARAM, LPARAM) { return true; }

bool USwitchableBildersucheView::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    // The wheel moves the vertical bar, and the form follows through UScrollBar::kPositionChanged.
    verticalBar->OnMouseWheel(wParam, lParam);
    return true;
}
