// The e-mail dialog's frame: controls, pages, commands and the worker loop.
#include "mail/UDialogEmailRecipients.h"
#include "core/BusCodes.h"
#include "mail/UDialogEmailRecipientsPanel.h"

#include "catalogue/AddressBookEntry.h"
#include "catalogue/CMainCatalog.h"
#include "ui/host/CImportHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CNamedMutex.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "platform/Controls.h"
#include "ui/CGdiFont.h"
#include "ui/CListViewAdapter.h"
#include "ui/CPopupMenu.h"
#include "ui/CSkinBitmap.h"
#include "ui/UButton.h"
#include "ui/UCheckBox.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/UImageButton.h"
#include "ui/ULabel.h"
#include "ui/UListView.h"
#include "ui/UPanel.h"
#include "ui/UProgressBar.h"
#include "ui/UScrollBar.h"
#include "ui/USlider.h"
#include "ui/UTextView.h"
#include "ui_catalogue/CMultiImageCellPainter.h"
#include "ui_catalogue/UImageView.h"
#include "ui_catalogue/UMultiImageView.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <cstring>

namespace {

constexpr const char* kLeftKey = "dlgemailrecipients.left";
constexpr const char* kTopKey = "dlgemailrecipients.top";
constexpr const char* kWidthKey = "vemailsimagewidth";
constexpr const char* kHeightKey = "vemailsimageheight";
constexpr const char* kQualityKey = "vemailsimagequality";
// Also the width of one page. The pages lie side by side in the panel's inner window, 4 * 800 =
// 3200 pixels wide, so a control's x tells its page: 1620 is 20 pixels into the third page, the
// one that starts at 1600.
constexpr int32_t kClientWidth = 800;
constexpr int32_t kClientHeight = 500;
// Panel, progress bar and buttons share the height without overlap: the panel runs from 69 to 440,
// and in a client area 500 high the bar runs from 445 to 451 and the buttons start at 456.
constexpr int32_t kPanelHeight = 371;
constexpr DWORD kSingleLine = ES_AUTOHSCROLL;
constexpr DWORD kMultiLine = ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;

// The decimal number at the start of a text (blanks and a sign allowed); 0 without digits.
int32_t LeadingNumber(const std::string& text)
{
    return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

UDialogEmailRecipients::UDialogEmailRecipients(CImportHost* application, HINSTANCE instance, HWND parent)
    : UDialog(instance, parent),
      application(application),
      historyMutex(std::make_unique<CNamedMutex>("MutexCDialogEmailUListHistoryImages", false))
{
    SetName("dialogemailrecipients");
    // The worker waits idle for commands from now on, on one processor as the other dialogs.
    worker.Start();
    worker.SetAffinity(1);
}

UDialogEmailRecipients::~UDialogEmailRecipients()
{
    // A running command (a send among them) is finished first. The stop request outlives a
    // command that sets the state back to idle when it ends.
    worker.RequestStop();
    workerState = kStop;
    // Has to come before the controls are deleted, because the worker's commands grey and enable
    // them.
    worker.Wait();
    // All controls leave the bus and the child list before the first one is deleted, so neither
    // can still lead to a freed control.
    for (auto& [id, control] : controls) {
        if (g_controler) g_controler->RemoveListener(control);
        RemoveChild(control);
    }
    // Children of the panel's inner window first, then the panel and the dialog's own.
    for (auto& [id, control] : controls)
        if (control != panel) delete control;
    delete panel;
    // The list of bus::kEmail is the dialog's; a list that does not own its records leaves them too.
    if (images != nullptr && !images->OwnsItems())
        for (int32_t i = 0; i < images->Count(); ++i) delete static_cast<CImageRecord*>(images->GetAt(i));
    delete images;
}

// Takes over the list, which the destructor deletes. Has to be called before OnInitDialog, because
// mode decides there which controls exist: 2 picks recipients and sends the images, 1 gives a
// picture to an address, and 0 manages the address book and is the only one with the Delete
// button.
void UDialogEmailRecipients::SetImageList(CPtrList* list, int32_t value)
{
    images = list;
    mode = value;
}

CMainCatalog* UDialogEmailRecipients::Catalogue()
{
    return application != nullptr ? application->GetCatalogue() : nullptr;
}

// Null for a control that this mode did not create. Much of the code below relies on that: it
// names controls of all modes and skips the missing ones.
UControl* UDialogEmailRecipients::FindControl(int32_t id) const
{
    auto it = controls.find(id);
    return it == controls.end() ? nullptr : it->second;
}

// Puts a control into the map that FindControl searches and the destructor deletes from, and on
// the bus. The id is the key, so it has to be unique in the dialog: a second control with the same
// id would push the first out of the map and out of the destructor's reach.
void UDialogEmailRecipients::Register(UControl* control)
{
    if (control == nullptr) return;
    controls[control->GetId()] = control;
    if (g_controler) g_controler->AddListener(control);
}

int32_t UDialogEmailRecipients::OnKeyDown(UINT, WPARAM, LPARAM)
{
    return 1;
}

int32_t UDialogEmailRecipients::OnEraseBackground(UINT, WPARAM wParam, LPARAM)
{
    HDC hdc = reinterpret_cast<HDC>(wParam);
    ui::PaintSmallDialogBackground(this, hdc);
    return 1;
}

void UDialogEmailRecipients::OnDestroy()
{
    ui::SaveDialogPosition(this, kLeftKey, kTopKey);
}

UButton* UDialogEmailRecipients::AddBottomButton(int32_t id, int32_t x, int32_t width, int32_t text)
{
    UButton* button = ui::AddDialogButton(this, id, x, GetClientHeight() - 44, width, 28, ui::LanguageText(text));
    controls[id] = button;
    return button;
}

// Needs pages, the panel's inner window, as its parent, so it works only after OnInitDialog has
// made the panel. The label is disabled because it takes no input.
ULabel* UDialogEmailRecipients::AddPageLabel(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                             const char* text)
{
    auto* label = new ULabel(GetInstance(), pages, id, x, y, width, height, text);
    label->SetBackgroundColor(0x292929);
    label->SetAlignment("left");
    label->SetVerticalAlignment("top");
    label->Subclass(label);
    label->Show();
    label->Enable(false);
    Register(label);
    return label;
}

UTextView* UDialogEmailRecipients::AddPageField(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                                int32_t limit, DWORD style)
{
    UTextView* field = ui::AddDialogField(this, pages, id, x, y, width, height, limit, style);
    controls[id] = field;
    return field;
}

// Builds all pages at once, each in its place beside the others; later only the panel slides and
// ShowPage switches the buttons. Which controls are made depends on mode, and the order counts:
// first the panel, whose inner window is the parent of the pages' controls, then the controls, and
// only then the first filling of the list and ShowPage.
void UDialogEmailRecipients::OnInitDialog(HWND window)
{
    UDialog::OnInitDialog(window);
    ui::PlaceDialog(this, window, kLeftKey, kTopKey, kClientWidth, kClientHeight, kClientWidth, kClientHeight, 40, 40,
                    10, 10);
    CPrefsStore* prefs = GetPrefs();
    const int32_t w = GetClientWidth();
    const int32_t h = GetClientHeight();

    ULabel* header = ui::AddDialogLabel(this, kHeader, 10, 10, 780, 50, "", "center", "middle", false,
                                        new CGdiFont(22, "Arial", false));
    controls[kHeader] = header;

    panel = new UDialogEmailRecipientsPanel(GetInstance(), window, kPanel, 1, 69, w - 2, kPanelHeight);
    panel->Subclass(panel);
    panel->SetListener(this);
    panel->SetClientSize(4 * kClientWidth, kPanelHeight);
    panel->Show();
    controls[kPanel] = panel;
    AddChild(panel);
    pages = panel->GetClientHandle();

    // Page 0: search, the marked-only box (mode 2) and the address list.
    UTextView* search = AddPageField(kSearchField, 10, 4, 400, 20, 500, kSingleLine);
    search->SetNotifyOnKey(true);
    auto* searchButton = new UImageButton(GetInstance(), pages, kSearchButton, 420, 3, 76, 22, 0,
                                          new CSkinBitmap(GetInstance(), 9064, 0, true));
    searchButton->Create();
    searchButton->Subclass(searchButton);
    searchButton->SetListener(this);
    searchButton->SetText(ui::LanguageText(568));
    searchButton->SetTextColor(0xF0F0F0);
    searchButton->Show();
    Register(searchButton);
    if (mode == 2) {
        selectedOnlyBox = new UCheckBox(GetInstance(), pages, kSelectedOnlyBox, 516, 8, 11, 11, false);
        selectedOnlyBox->Subclass(selectedOnlyBox);
        selectedOnlyBox->SetListener(this);
        selectedOnlyBox->Show();
        Register(selectedOnlyBox);
        AddPageLabel(kSelectedOnlyLabel, 532, 5, 250, 15, ui::LanguageText(1096));
    }
    SetupAddressList(pages);

    // Page 800: one address.
    const int32_t captionTexts[3] = {195, 196, 197};
    // Relies on consecutive ids from kFirstNameLabel and from kFirstNameField on, one per row. The
    // fields come to stand at y 50, 80 and 110.
    for (int i = 0; i < 3; ++i) {
        AddPageLabel(kFirstNameLabel + i, 990, 51 + 30 * i, 120, 15, ui::LanguageText(captionTexts[i]));
        AddPageField(kFirstNameField + i, 1120, 50 + 30 * i, 400, 20, 500, kSingleLine);
    }
    pictureView = new UImageView(GetInstance(), pages, kPictureView, 839, 54, 130, 130, 0, true);
    pictureView->Subclass(pictureView);
    pictureView->Show();
    Register(pictureView);
    for (auto [id, y, text] : {std::tuple{kChoosePictureButton, 202, 1082}, std::tuple{kRemovePictureButton, 240, 1083},
                               std::tuple{kHistoryButton, 318, 1146}}) {
        auto* button = new UButton(GetInstance(), pages, id, id == kHistoryButton ? 1475 : 834, y,
                                   id == kHistoryButton ? 100 : 142, 28, 0);
        button->SetBackgroundColor(ui::ThemeColor(1));
        button->Subclass(button);
        button->SetListener(this);
        button->SetText(ui::LanguageText(text));
        button->SetTextColor(0xF0F0F0);
        button->Show();
        Register(button);
    }
    if (mode != 2) {
        AddPageLabel(kMailsSentLabel, 990, 160, 200, 16, "");
        AddPageLabel(kImagesSentLabel, 990, 190, 200, 16, "");
    }

    // Page 1600: the send page (mode 2).
    if (mode == 2) {
        AddPageLabel(kSubjectLabel, 1620, 15, 440, 16, ui::LanguageText(1086));
        AddPageField(kSubjectField, 1620, 36, 440, 20, 250, kSingleLine);
        AddPageLabel(kTextLabel, 1620, 66, 440, 16, ui::LanguageText(1087));
        AddPageField(kTextField, 1620, 87, 440, 260, 10000, kMultiLine);
        AddPageLabel(kSizeLabel, 2080, 15, 160, 16, ui::LanguageText(666));
        // Clamped on reading as well as on saving, so a stored number outside the range does not
        // reach the field: 5000 appears as 2048, and a missing one as 32.
        const int32_t width = Clamp(prefs ? prefs->GetInt(kWidthKey, 32) : 32, 32, 2048);
        const int32_t height = Clamp(prefs ? prefs->GetInt(kHeightKey, 32) : 32, 32, 2048);
        const int32_t quality = Clamp(prefs ? prefs->GetInt(kQualityKey, 80) : 80, 1, 100);
        char number[16];
        for (auto [id, x, value] : {std::tuple{kWidthField, 2250, width}, std::tuple{kHeightField, 2320, height}}) {
            // Only digits can be typed, at most five, so 99999 is possible; the handler of the
            // field's message brings such a number back into 32 to 2048.
            UTextView* field = AddPageField(id, x, 15, 60, 20, 5, kSingleLine | ES_CENTER | ES_NUMBER);
            std::snprintf(number, sizeof(number), "%d", value);
            field->SetText(number);
        }
        char caption[256];
        std::snprintf(caption, sizeof(caption), "%s %d", ui::LanguageText(947), quality);
        AddPageLabel(kQualityLabel, 2080, 45, 140, 16, caption);
        qualitySlider = new USlider(GetInstance(), pages, kQualitySlider, 2230, 45, 150, 22, 1, nullptr);
        // The page's colour around the bar, as its labels have it (otherwise black bars).
        qualitySlider->SetBackgroundColor(0x292929);
        qualitySlider->Subclass(qualitySlider);
        qualitySlider->SetListener(this);
        qualitySlider->GetCounter()->SetUpper(100);
        qualitySlider->SetValue(quality);
        qualitySlider->Show();
        Register(qualitySlider);
        AddPageLabel(kRecipientsLabel, 2080, 93, 250, 16, "");
        AddPageLabel(kImagesLabel, 2080, 125, 250, 16, "");
        ULabel* status = AddPageLabel(kStatusLabel, 2080, 262, 300, 85, "Status:\nOK.");
        status->SetFont(new CGdiFont(13, "Tahoma", false));
        status->SetWordWrap(true);
        // Its parent is the dialog's window, not the pages' one, so it stays in place while the
        // panel slides and is added to the dialog's children as the panel is.
        progressBar = new UProgressBar(GetInstance(), window, kProgressBar, 10, h - 55, 780, 6, 0);
        progressBar->Subclass(progressBar);
        progressBar->SetCaption("");
        progressBar->Show();
        progressBar->Enable(false);
        Register(progressBar);
        AddChild(progressBar);
    }

    // Page 2400: the history (its back button in every mode).
    if (mode != 2) {
        historyList = new UListView(GetInstance(), pages, kHistoryList, 2480, 10, 492, 280, nullptr, 0);
        historyList->Subclass(historyList);
        historyList->SetRowHeight(20);
        historyList->SetColumnCount(4);
        const int32_t titles[4] = {1143, 582, 1144, 321};
        for (int32_t c = 0; c < 4; ++c) {
            char key[64];
            std::snprintf(key, sizeof(key), "vsentemailslistview.%c", 'a' + c);
            historyList->SetColumnWidth(c, Clamp(prefs ? prefs->GetInt(key, 120) : 120, 10, 300));
            historyList->AddColumnTitle(c, new CStringObject(ui::LanguageText(titles[c])));
            historyList->SetColumnOrder(c, c);
        }
        historyList->SetListener(this);
        historyList->Show();
        Register(historyList);
        UTextView* text = AddPageField(kHistoryText, 2480, 295, 704, 70, 7900, kMultiLine);
        text->SetMultiline(true);
        historyView = new UMultiImageView(GetInstance(), pages, kHistoryImages, 2977, 10, 200, 280, 0, true);
        historyView->Subclass(historyView);
        historyView->SetCellPainter(new CMultiImageCellPainter(1.0f));
        historyView->Show();
        Register(historyView);
        auto* bar = new UScrollBar(GetInstance(), pages, kHistoryScrollBar, 3177, 10, 6, 280, UScrollBar::kVertical, 0);
        bar->Subclass(bar);
        bar->SetListener(historyView);
        bar->Show();
        Register(bar);
    }
    {
        auto* back = new UButton(GetInstance(), pages, kHistoryBackButton, 2420, 334, 50, 28, 0);
        back->SetBackgroundColor(ui::ThemeColor(1));
        back->Subclass(back);
        back->SetListener(this);
        back->SetText("<");
        back->SetTextColor(0xF0F0F0);
        back->Show();
        Register(back);
    }

    // The bottom row. The LDIF import and New are there in every mode, so that a person who
    // opens the dialog on pictures with an empty address book can still reach an address.
    AddBottomButton(kLdifButton, 10, 76, 849);
    // Shares its place at the left with the LDIF button. ShowPage never shows both: LDIF belongs
    // to the address page, Back to the other three.
    AddBottomButton(kBackButton, 10, 160, 1080);
    AddBottomButton(kSaveButton, 180, 100, 1081);
    if (mode != 2) AddBottomButton(kEditButton, 290, 100, 252);
    // The buttons from Save on stand 110 pixels apart. Mode 2 has no Edit button, so New moves
    // into its place at 290 and leaves 400 to Next.
    AddBottomButton(kNewButton, mode == 2 ? 290 : 400, 100, 1090);
    if (mode == 0) AddBottomButton(kDeleteButton, 510, 100, 1091);
    if (mode == 2) {
        AddBottomButton(kNextButton, 400, 100, 327);
        AddBottomButton(kSendButton, 510, 100, 317);
    }
    AddBottomButton(kCloseButton, w - 97, 87, 188);

    search->Focus();
    SetAllSelected(0);  // every opening starts with no recipient marked
    RefreshAddressList();
    // Comes after the marks are cleared, since in mode 2 it sets the Next button from their
    // number.
    ShowPage(kAddressPage);
    // ShowPage has just enabled Edit along with the page's other buttons. No row is chosen yet, so
    // it is switched off again, which has to happen after that call.
    if (UControl* edit = FindControl(kEditButton)) {
        edit->SetGreyed(true);
        edit->Enable(false);
    }
}

// Switches visibility, grey look and input together, so that a hidden button is not left enabled.
// Null is accepted, because ShowPage's table names buttons that some modes lack.
void UDialogEmailRecipients::SetVisible(UControl* control, bool on)
{
    if (control == nullptr) return;
    if (on) control->Show();
    else control->Hide();
    control->SetGreyed(!on);
    control->Enable(on);
}

// Sets the buttons for the page at this offset; it does not move the panel. It runs once at the
// start and then when a slide has ended, and so also undoes the disabling that SlideTo did.
void UDialogEmailRecipients::ShowPage(int32_t offset)
{
    const struct {
        int32_t page;
        std::initializer_list<int32_t> on;
        std::initializer_list<int32_t> off;
    } table[] = {
        {kAddressPage, {kLdifButton, kEditButton, kNewButton, kDeleteButton}, {kBackButton, kSaveButton, kSendButton}},
        {kEditPage, {kBackButton, kSaveButton}, {kLdifButton, kEditButton, kNextButton, kSendButton}},
        {kSendPage, {kBackButton, kSendButton}, {kLdifButton, kSaveButton, kEditButton, kNextButton}},
        {kHistoryPage, {kBackButton}, {kLdifButton, kSaveButton, kEditButton, kNextButton, kSendButton}},
    };
    for (const auto& row : table) {
        if (row.page != offset) continue;
        for (int32_t id : row.on) SetVisible(FindControl(id), true);
        for (int32_t id : row.off) SetVisible(FindControl(id), false);
    }
    // New and Delete are not in the off lists: they stay in view but greyed on the edit and send
    // pages and vanish only on the history page.
    for (int32_t id : {kNewButton, kDeleteButton}) {
        UControl* button = FindControl(id);
        if (button == nullptr || offset == kAddressPage) continue;
        button->SetGreyed(true);
        if (offset == kHistoryPage) button->Hide();
    }
    if (offset == kAddressPage)
        for (int32_t id : {kNewButton, kDeleteButton})
            if (UControl* button = FindControl(id)) button->Show();
    if (UControl* close = FindControl(kCloseButton)) {
        close->SetGreyed(false);
        close->Enable(true);
    }
    if (addressList) addressList->Enable(offset == kAddressPage);
    // Next is not in the address page's row of the table, because there it depends on the marks:
    // it is shown, but usable only with at least one recipient marked.
    if (UControl* next = FindControl(kNextButton)) {
        if (offset == kAddressPage) {
            next->Show();
            UpdateNextButton();
        } else {
            next->Hide();
        }
    }
}

void UDialogEmailRecipients::UpdateNextButton()
{
    UControl* next = FindControl(kNextButton);
    if (next == nullptr) return;
    const bool any = CountSelected() > 0;
    next->SetGreyed(!any);
    next->Enable(any);
}

// Used to block input during a slide or a command. New and Delete are only greyed, not disabled,
// and Next and Send are left alone, so a caller that has to block those two does it itself.
void UDialogEmailRecipients::EnableButtons(bool on)
{
    for (int32_t id : {kLdifButton, kBackButton, kSaveButton, kCloseButton, kEditButton})
        if (UControl* button = FindControl(id)) button->Enable(on);
    SetButtonsGreyed({kNewButton, kDeleteButton}, !on);
}

void UDialogEmailRecipients::SaveSettings()
{
    CPrefsStore* prefs = GetPrefs();
    if (prefs == nullptr) return;
    char key[64];
    if (addressList)
        for (int32_t c = 0; c < 3; ++c) {
            std::snprintf(key, sizeof(key), "vemailslistview.%c", 'a' + c);
            prefs->SetInt(key, addressList->GetColumnWidth(c), 120);
        }
    // The check protects the stored size: in a mode without these fields FieldText gives "",
    // LeadingNumber 0 and Clamp 32, and that would overwrite the user's values. The slider and the
    // history list are tested for the same reason.
    if (FindControl(kWidthField)) {
        prefs->SetInt(kWidthKey, Clamp(LeadingNumber(FieldText(kWidthField)), 32, 2048), 32);
        prefs->SetInt(kHeightKey, Clamp(LeadingNumber(FieldText(kHeightField)), 32, 2048), 32);
    }
    if (qualitySlider) prefs->SetInt(kQualityKey, Clamp(qualitySlider->GetValue(), 1, 100), 80);
    if (historyList)
        for (int32_t c = 0; c < 4; ++c) {
            std::snprintf(key, sizeof(key), "vsentemailslistview.%c", 'a' + c);
            prefs->SetInt(key, historyList->GetColumnWidth(c), 120);
        }
}

// Expects low <= high. Clamp(0, 32, 2048) gives 32, Clamp(5000, 32, 2048) gives 2048, and a value
// in between comes back as it is.
int32_t UDialogEmailRecipients::Clamp(int32_t value, int32_t low, int32_t high)
{
    if (value < low) value = low;
    if (value > high) value = high;
    return value;
}

std::string UDialogEmailRecipients::FieldText(int32_t id) const
{
    auto* field = dynamic_cast<UTextView*>(FindControl(id));
    const char* text = field != nullptr ? field->GetText() : nullptr;
    return text != nullptr ? text : "";
}

void UDialogEmailRecipients::SetFieldText(int32_t id, const char* text)
{
    if (auto* field = dynamic_cast<UTextView*>(FindControl(id))) field->SetText(text ? text : "");
}

void UDialogEmailRecipients::SetLabel(ULabel* label, const char* text)
{
    if (label == nullptr) return;
    label->SetText(text);
    label->Invalidate(false);
}

void UDialogEmailRecipients::SetHeaderText()
{
    char text[512];
    if (mode == 1)
        std::snprintf(text, sizeof(text), "%s", ui::LanguageText(198));
    else if (mode == 2)
        std::snprintf(text, sizeof(text), "%s", ui::LanguageText(1085));
    else if (addressCount < 1)
        std::snprintf(text, sizeof(text), "%s", ui::LanguageText(194));
    else
        std::snprintf(text, sizeof(text), "%s (%d)", ui::LanguageText(194), addressCount);
    SetLabel(dynamic_cast<ULabel*>(FindControl(kHeader)), text);
}

// The buttons are off until the panel's message arrives: HandleMessage then calls ShowPage, which
// sets them for the new page. The message also chooses whether the address list is reloaded on
// arrival.
void UDialogEmailRecipients::SlideTo(int32_t offset, int32_t message)
{
    EnableButtons(false);
    if (panel) panel->SlideToPost(offset, 0, message);
}

void UDialogEmailRecipients::ShowSendPage()
{
    EnableButtons(false);
    // EnableButtons does not touch Next, so it is taken away here; otherwise it could be pressed
    // again during the slide.
    if (UControl* next = FindControl(kNextButton)) SetVisible(next, false);
    char text[512];
    std::snprintf(text, sizeof(text), "%s %d", ui::LanguageText(1094), CountSelected());
    SetLabel(dynamic_cast<ULabel*>(FindControl(kRecipientsLabel)), text);
    std::snprintf(text, sizeof(text), "%s %d", ui::LanguageText(1095), images ? images->Count() : 0);
    SetLabel(dynamic_cast<ULabel*>(FindControl(kImagesLabel)), text);
    SlideTo(kSendPage, bus::kSlideEnded);
}

// busy goes first. The worker can pick up the state at once and clear busy when it finishes; set
// the other way round, busy could be raised after a short command had already ended and would then
// stay set. Handlers of user input test busy before they call this.
void UDialogEmailRecipients::StartCommand(int32_t state)
{
    busy = true;
    workerState = state;
}

// Called on the worker thread. busy is cleared last, so no new command is accepted before the
// buttons are back.
void UDialogEmailRecipients::EndCommand()
{
    SetButtonsGreyed({kLdifButton, kCloseButton, kNewButton, kDeleteButton}, false);
    if (UControl* close = FindControl(kCloseButton)) close->Enable(true);
    busy = false;
}

void UDialogEmailRecipients::SetButtonsGreyed(std::initializer_list<int32_t> ids, bool on)
{
    for (int32_t id : ids)
        if (UControl* button = FindControl(id)) {
            button->SetGreyed(on);
            button->Invalidate(false);
        }
}

// The worker's loop, with room for one command: a handler puts it into workerState, and the loop
// takes it out and runs it. busy, not the state, keeps handlers from starting a second one,
// because the state is already idle again while a command such as kSend still runs.
DWORD UDialogEmailRecipients::RunCommands()
{
    for (;;) {
        const int32_t state = workerState.load();
        if (state == kStop || worker.IsStopRequested()) break;
        switch (state) {
        case kImportLdif: {
            workerState = kIdle;
            SetButtonsGreyed({kLdifButton, kCloseButton}, true);
            int32_t count = 0;
            if (ImportLdif(&count) == 0 && count > 0) RefreshAddressList();
            EndCommand();
            break;
        }
        case kRefresh:
            workerState = kIdle;
            SetButtonsGreyed({kLdifButton, kCloseButton}, true);
            RefreshAddressList();
            EndCommand();
            break;
        case kStorePicture:
            workerState = kIdle;
            StoreChosenPicture();
            busy = false;
            EnableButtons(true);
            break;
        case kSend:
            workerState = kIdle;
            SendImages();
            // The counterpart of the kSendButton case in HandleMessage: both name the same buttons
            // and fields, and one missing here would stay greyed or disabled after the mail.
            SetButtonsGreyed({kCloseButton, kSendButton, kBackButton}, false);
            for (int32_t id : {kSubjectField, kTextField, kWidthField, kHeightField, kQualitySlider})
                if (UControl* control = FindControl(id)) control->Enable(true);
            busy = false;
            break;
        case kLoadMail:
            // If the lock is not had within two seconds, state and busy stay as they are and the
            // loop comes round again, testing for a stop in between. That is why this case sets
            // the state to idle after the work and not before it.
            if (!historyMutex->Lock(2000)) break;  // tried again at once
            LoadCurrentMail();
            historyMutex->Unlock();
            workerState = kIdle;
            busy = false;
            break;
        default:
            // With nothing to do the loop looks again about every 20 milliseconds, so an idle
            // worker takes up a command after roughly that time at most.
            Sleep(20);
            break;
        }
    }
    return 0;
}

// Handles both bus messages and the controls' own, whose code is the control's id; true means the
// message was dealt with. For the lists word1 is the event and word3 the row; for text fields
// word3 is a string to free. Slow work such as import, refresh and sending is handed to the
// worker, so the window goes on answering.
bool UDialogEmailRecipients::HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    auto entryOf = [](BusWord word) { return reinterpret_cast<AddressBookEntry*>(word); };
    switch (code) {
    case bus::kColoursChanged:
        for (int32_t id : {kLdifButton, kCloseButton, kHeader})
            if (UControl* control = FindControl(id)) control->SetBackgroundColor(ui::ThemeColor(1));
        Invalidate();
        return false;
    case bus::kSlideEnded:
    case bus::kSlideEndedRefresh:
        if (word1 != 1) return false;
        ShowPage(static_cast<int32_t>(word2));
        // Reached after a new address was saved: the list is reloaded only once the address page
        // is back in view.
        if (code == bus::kSlideEndedRefresh) StartCommand(kRefresh);
        return true;
    case kAddressList: {
        AddressBookEntry* row = entryOf(word3);
        switch (word1) {
        case UListView::kDoubleClick:
            if (row == nullptr) return true;
            selectedEntry = row;
            if (mode != 2) {
                EditSelectedAddress();
            } else {
                // A double click marks or unmarks the recipient, and the new mark is stored at
                // once. In the other modes the same click opens the address for editing.
                row->selected = row->selected ? 0 : 1;
                StoreSelectedFlag(row);
                if (addressList) addressList->Refresh();
                UpdateNextButton();
            }
            return true;
        case UListView::kRightClick:
        case UListView::kRowClicked:
            selectedEntry = row;
            if (UControl* edit = FindControl(kEditButton)) {
                edit->Enable(row != nullptr);
                edit->SetGreyed(row == nullptr);
            }
            if (mode == 2) UpdateNextButton();
            return true;
        case UListView::kMarkToggled:
            if (mode == 2 && addressList && addressList->GetAdapter()) {
                // The row comes from the adapter by its index, not from word3, and it is passed on
                // as it stands, without the flip that the double click does.
                auto* toggled = static_cast<AddressBookEntry*>(addressList->GetAdapter()->GetRow(addressList->GetSelectedRow()));
                if (toggled) StoreSelectedFlag(toggled);
                addressList->Refresh();
                UpdateNextButton();
            }
            return true;
        case UListView::kNothingSelected:
            if (UControl* edit = FindControl(kEditButton)) {
                edit->Enable(false);
                edit->SetGreyed(true);
            }
            return true;
        default:
            return true;
        }
    }
    case kHistoryList: {
        auto* mail = reinterpret_cast<SentMailEntry*>(word3);
        if (word1 == UListView::kRowClicked && mail != nullptr) {
            if (busy) return true;
            busy = true;
            pendingMail = mail;
            // Set last: from here on the worker may start, and pendingMail and busy have to be in
            // place by then.
            workerState = kLoadMail;
        } else if (word1 == UListView::kRightClick && mail != nullptr) {
            CPopupMenu menu(this, false);
            menu.Create();
            menu.AddItem(kHistoryMenuDelete, ui::LanguageText(1147), false, false, false);
            menu.AddItem(1408, "-", false, false, false);
            menu.AddItem(1409, ui::LanguageText(26), false, false, false);
            POINT cursor{};
            GetCursorPos(&cursor);
            if (menu.Track(cursor.x, cursor.y) == kHistoryMenuDelete) DeleteCurrentMail(mail);
        } else if (word1 == UListView::kRightClick || word1 == UListView::kRowClicked ||
                   word1 == UListView::kNothingSelected) {
            // A click that hits no mail, or a lost selection, empties the text and the images, so
            // nothing stays on view that belongs to no selected row.
            SetFieldText(kHistoryText, "");
            ClearHistoryImages();
        }
        return true;
    }
    case kHistoryText:
    case kSubjectField:
    case kTextField:
        delete reinterpret_cast<CStringObject*>(word3);
        return true;
    case kHistoryBackButton:
        SetFieldText(kHistoryText, "");
        if (historyList) historyList->ClearSelection();
        ClearHistoryImages();
        SlideTo(kEditPage, bus::kSlideEnded);
        return true;
    case kLdifButton:
        if (!busy) StartCommand(kImportLdif);
        return true;
    case kHistoryButton:
        SlideTo(kHistoryPage, bus::kSlideEnded);
        return true;
    case kSearchButton:
        if (!busy) {
            // Copied before the command starts and left alone while busy, so the filter does not
            // change under a running refresh. A text longer than the buffer is cut.
            std::snprintf(filter, sizeof(filter), "%s", FieldText(kSearchField).c_str());
            StartCommand(kRefresh);
        }
        return true;
    case kSearchField:
        // The string is freed before the test of busy, since it has to go even when the search is
        // not run.
        delete reinterpret_cast<CStringObject*>(word3);
        if (!busy) {
            std::snprintf(filter, sizeof(filter), "%s", FieldText(kSearchField).c_str());
            StartCommand(kRefresh);
        }
        return true;
    case kSelectedOnlyBox:
        if (!busy) {
            SetFieldText(kSearchField, "");
            filter[0] = 0;
            StartCommand(kRefresh);
        }
        return true;
    case kCloseButton:
        SaveSettings();
        Close(0);
        return true;
    case kBackButton:
        SlideTo(kAddressPage, bus::kSlideEnded);
        return true;
    case kSaveButton:
    case kFirstNameField:
    case kLastNameField:
    case kEmailField: {
        if (code != kSaveButton) delete reinterpret_cast<CStringObject*>(word3);
        // Read before the save, which could give a new address its id. A changed address is
        // already in the list, so the panel just slides back; a new one needs the reload that
        // kSlideEndedRefresh starts.
        const bool existing = editedAddressId != 0;
        TakePictureFromImage();
        SaveAddress();
        SlideTo(kAddressPage, existing ? bus::kSlideEnded : bus::kSlideEndedRefresh);
        return true;
    }
    case kChoosePictureButton:
        ChoosePicture();
        return true;
    case kRemovePictureButton:
        if (RemovePicture(editedAddressId) == 0 && selectedEntry) selectedEntry->hasPicture = 0;
        pictureFromImage = 0;
        return true;
    case kEditButton:
        if (selectedEntry) EditSelectedAddress();
        return true;
    case kNewButton:
        ClearEditFields();
        // Opened on a picture to give it to an address: a new address gets it as well.
        pictureFromImage = mode == 1 ? 1 : 0;
        SlideTo(kEditPage, bus::kSlideEnded);
        return true;
    case kDeleteButton: {
        if (busy) return true;
        // Set before the menu opens, so no other command is started while the user is choosing.
        busy = true;
        EnableButtons(false);
        CPopupMenu menu(this, false);
        menu.Create();
        menu.AddItem(1400, ui::LanguageText(1092), false, false, false);
        menu.AddItem(1401, ui::LanguageText(1093), false, false, false);
        menu.AddItem(1402, "-", false, false, false);
        menu.AddItem(1403, ui::LanguageText(26), false, false, false);
        POINT cursor{};
        GetCursorPos(&cursor);
        const int32_t choice = menu.Track(cursor.x, cursor.y);
        if (choice == 1400) DeleteAddresses(false);
        if (choice == 1401) {
            DeleteAddresses(true);
            workerState = kRefresh;  // busy stays set until the refresh has run
        } else {
            EnableButtons(true);
            busy = false;
        }
        return true;
    }
    case kNextButton:
        ShowSendPage();
        return true;
    case kSendButton:
        if (busy) return true;
        busy = true;
        SetButtonsGreyed({kCloseButton, kSendButton, kBackButton}, true);
        for (int32_t id : {kSubjectField, kTextField, kWidthField, kHeightField, kQualitySlider})
            if (UControl* control = FindControl(id)) control->Enable(false);
        // Set last, after the controls are disabled: otherwise a send that ended quickly could
        // enable them first, and the lines above would then switch them off with nothing left to
        // bring them back.
        workerState = kSend;
        return true;
    case kWidthField:
    case kHeightField: {
        delete reinterpret_cast<CStringObject*>(word3);
        const int32_t typed = LeadingNumber(FieldText(code));
        const int32_t value = Clamp(typed, 32, 2048);
        // The text is compared too, not just the number: "5" becomes 32 because of the range,
        // while "0400" is in range as 400 but is rewritten as "400". A field that already reads
        // right is not set again.
        if (value != typed || FieldText(code) != std::to_string(value)) {
            char number[16];
            std::snprintf(number, sizeof(number), "%d", value);
            SetFieldText(code, number);
        }
        return true;
    }
    case kQualitySlider: {
        char caption[256];
        // The lowest quality shown is 1, the same floor that SaveSettings applies, even if the
        // slider stands at 0.
        const int32_t value = qualitySlider ? std::max(1, qualitySlider->GetValue()) : 1;
        std::snprintf(caption, sizeof(caption), "%s %d", ui::LanguageText(947), value);
        SetLabel(dynamic_cast<ULabel*>(FindControl(kQualityLabel)), caption);
        return true;
    }
    case kSurface:
    case 13548:  // a notification of the dialog's range that needs nothing done
        return true;
    default:
        (void)word2;
        return false;
    }
}
