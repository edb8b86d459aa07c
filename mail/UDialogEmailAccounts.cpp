/*
 * Lets the user edit the mail account and try it out. OnInitDialog loads the stored values into
 * the string members and fills the fields from them; Save and Test copy the fields back into the
 * same members. Save then stores them and closes the dialog, while Test starts the worker, whose
 * SendTestMail reads the members and posts kMailTestDone with the result for HandleMessage to show
 * in the heading. The members are shared without a lock, so they are filled before the worker
 * starts, and the buttons stay greyed until its message has arrived.
 */
#include "mail/UDialogEmailAccounts.h"

#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CControler.h"
#include "core/CPrefsStore.h"
#include "core/CStringObject.h"
#include "mail/CMailPassword.h"
#include "mail/CSmtpMailer.h"
#include "mail/MailStatus.h"
#include "platform/Controls.h"
#include "ui/CGdiFont.h"
#include "ui/CSkinBitmap.h"
#include "ui/UButton.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/UImageButton.h"
#include "ui/ULabel.h"
#include "ui/UTextView.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kLeftKey = "dlgemailaccounts.left";
constexpr const char* kTopKey = "dlgemailaccounts.top";
constexpr const char* kUnset = "?";
constexpr int32_t kClientWidth = 410;
constexpr int32_t kClientHeight = 209;
constexpr int32_t kFieldLimit = 250;
constexpr DWORD kFieldStyle = ES_AUTOHSCROLL;

std::string FieldText(UTextView* field)
{
    const char* text = field != nullptr ? field->GetText() : nullptr;
    return text != nullptr ? text : "";
}

}  // namespace

UDialogEmailAccounts::UDialogEmailAccounts(HINSTANCE instance, HWND parent) : UDialog(instance, parent)
{
    SetName("dialogemailaccounts");
}

UDialogEmailAccounts::~UDialogEmailAccounts()
{
    // A test mail still under way ends within the mailer's time-outs; the dialog waits for it.
    worker.RequestStop();
    // Needed before the members go: worker is declared ahead of the strings, so it is destroyed
    // after them, and a test still running would otherwise read strings that no longer exist.
    worker.Wait();
    ui::DeleteDialogControls(this, {revealButton, serverField, userField, passwordField, senderField, saveButton,
                                    closeButton, testButton, heading, labels[0], labels[1], labels[2], labels[3]});
}

int32_t UDialogEmailAccounts::OnEraseBackground(UINT, WPARAM wParam, LPARAM)
{
    ui::PaintSmallDialogBackground(this, reinterpret_cast<HDC>(wParam));
    return 1;
}

void UDialogEmailAccounts::OnDestroy()
{
    ui::SaveDialogPosition(this, kLeftKey, kTopKey);
}

UTextView* UDialogEmailAccounts::AddField(int32_t id, int32_t x, int32_t y, int32_t width, const char* text,
                                          DWORD style)
{
    UTextView* field = ui::AddDialogField(this, GetHwnd(), id, x, y, width, 18, kFieldLimit, style);
    field->SetText(text);
    AddChild(field);
    return field;
}

void UDialogEmailAccounts::OnInitDialog(HWND window)
{
    UDialog::OnInitDialog(window);
    ui::PlaceDialog(this, window, kLeftKey, kTopKey, kClientWidth, kClientHeight, kClientWidth, kClientHeight, 40, 40,
                    10, 10);
    const int32_t w = GetClientWidth();
    const int32_t h = GetClientHeight();

    // The buttons hang from the bottom edge: with a client height of 209 they start at y 169, ten
    // pixels below the password field, which ends at 141 + 18 = 159.
    saveButton = ui::AddDialogButton(this, kSaveButton, 12, h - 40, 76, 28, ui::LanguageText(652));
    testButton = ui::AddDialogButton(this, kTestButton, 145, h - 40, 100, 28, ui::LanguageText(200));
    closeButton = ui::AddDialogButton(this, kCloseButton, w - 97, h - 40, 87, 28, ui::LanguageText(188));
    heading = ui::AddDialogLabel(this, kHeading, 10, 21, 390, 48, ui::LanguageText(199), "center", "top", false,
                                 new CGdiFont(22, "Arial", false));

    CPrefsStore* prefs = GetPrefs();
    server = prefs ? prefs->GetString(kHostKey, kUnset) : kUnset;
    user = prefs ? prefs->GetString(kUserKey, kUnset) : kUnset;
    sender = prefs ? prefs->GetString(kSenderKey, kUnset) : kUnset;
    password = CMailPassword::Load(prefs, kUnset);

    // Captions from top to bottom in steps of 23 pixels, each one pixel below the top of its
    // field: the sender's at 73 beside the field at 72. labels[] follows this order, not that of
    // the label ids.
    const struct {
        int32_t id, y, text;
    } captions[4] = {{kSenderLabel, 73, 204}, {kServerLabel, 96, 201}, {kUserLabel, 119, 202}, {kPasswordLabel, 142, 203}};
    for (int i = 0; i < 4; ++i) {
        labels[i] = ui::AddDialogLabel(this, captions[i].id, 11, captions[i].y, 129, 16,
                                       ui::LanguageText(captions[i].text), "left", "top", false, nullptr);
        labels[i]->SetBackgroundColor(0x292929);
    }
    // The stored values as they are, the unset mark "?" included, so that the user sees which
    // were never filled in.
    senderField = AddField(kSenderField, 145, 72, 254, sender.c_str(), kFieldStyle);
    serverField = AddField(kServerField, 145, 95, 254, server.c_str(), kFieldStyle);
    userField = AddField(kUserField, 145, 118, 254, user.c_str(), kFieldStyle);
    // Narrower than the other fields to make room for the reveal button: this field ends at 145 +
    // 214 = 359, and the button takes 369 to 399, where the other fields end too.
    passwordField = AddField(kPasswordField, 145, 141, 214, password.c_str(), kFieldStyle | ES_PASSWORD);

    revealButton = new UImageButton(GetInstance(), window, kRevealButton, 369, 141, 30, 22, 0,
                                    new CSkinBitmap(GetInstance(), 9064, 0, true));
    revealButton->SetBackgroundColor(ui::ThemeColor(1));
    revealButton->Create();
    revealButton->Subclass(revealButton);
    revealButton->SetListener(this);
    revealButton->SetText("<<");
    revealButton->SetTextColor(0xF0F0F0);
    if (g_controler) g_controler->AddListener(revealButton);
    AddChild(revealButton);
    revealButton->Show();
}

void UDialogEmailAccounts::SaveSettings()
{
    // Stored as typed; the sending reports an empty value as a missing setting.
    server = FieldText(serverField);
    user = FieldText(userField);
    password = FieldText(passwordField);
    sender = FieldText(senderField);
    CPrefsStore* prefs = GetPrefs();
    if (prefs == nullptr) return;
    prefs->SetString(kHostKey, server.c_str(), kUnset);
    prefs->SetString(kUserKey, user.c_str(), kUnset);
    prefs->SetString(kSenderKey, sender.c_str(), kUnset);
    if (!CMailPassword::Save(prefs, password.c_str()))
        std::fprintf(stderr, "tovix: the mail password cannot be stored in %s\n", CMailPassword::PathFor(prefs).c_str());
}

// Runs on the worker thread and touches no control. The sender is also the recipient, so the test
// needs no other address. The outcome leaves through lastResult and the posted message; the
// thread's own return value is 0 either way.
DWORD UDialogEmailAccounts::SendTestMail()
{
    CSmtpMailer mailer;
    mailer.SetServer(server.c_str());
    mailer.SetUser(user.c_str());
    mailer.SetPassword(password.c_str());
    mailer.SetSender(sender.c_str());
    mailer.SetRecipient(sender.c_str());
    mailer.SetSubject(ui::LanguageText(1088));
    mailer.SetTimeout(timeout);
    if (!authorityFile.empty()) mailer.SetAuthorityFile(authorityFile.c_str());
    char body[2048];
    // The "%s" keeps a percent sign in the language text from being read as a format, and a text
    // longer than 2047 bytes is cut to fit.
    std::snprintf(body, sizeof(body), "%s", ui::LanguageText(1089));
    mailer.SetBody(body, static_cast<int32_t>(std::strlen(body)));
    const int result = mailer.Send(nullptr);
    if (result != 0) std::fprintf(stderr, "tovix: test mail failed (%d): %s\n", result, mailer.LastError().c_str());
    // Stored before the message is posted, so a handler of kMailTestDone already finds the new
    // value. The initial 1 is not a result of Send and so stands for no test finished yet.
    lastResult = result;
    if (g_controler) g_controler->Post(bus::kMailTestDone, result, 0, 0);
    return 0;
}

// Undoes ShowStatus: large font, one line, title text. A test calls it at its start so that the
// previous status does not stay up as if it were the new one.
void UDialogEmailAccounts::ShowTitle()
{
    if (!heading) return;
    heading->SetFont(new CGdiFont(22, "Arial", false));
    heading->SetWordWrap(false);
    heading->SetText(ui::LanguageText(199));
    heading->Invalidate(false);
}

void UDialogEmailAccounts::ShowStatus(const std::string& line)
{
    // A status is read whole: in the body's size, over as many lines as the title's room holds.
    if (!heading) return;
    heading->SetFont(new CGdiFont(13, "Arial", false));
    heading->SetWordWrap(true);
    heading->SetText(line);
    heading->Invalidate(false);
}

void UDialogEmailAccounts::SetButtonsGreyed(bool greyed)
{
    for (UButton* button : {saveButton, testButton, closeButton})
        if (button != nullptr) button->SetGreyed(greyed);
}

bool UDialogEmailAccounts::HandleMessage(int32_t code, BusWord word1, BusWord, BusWord word3)
{
    switch (code) {
    case bus::kColoursChanged:
        ui::RecolorDialogControls(this, {saveButton, closeButton, heading});
        return false;
    case kCloseButton:
        Close(0);
        return true;
    case kSaveButton:
        SetButtonsGreyed(true);
        SaveSettings();
        Close(0);   // as the close button does
        return true;
    case kTestButton:
        SetButtonsGreyed(true);
        // The values on screen, saved or not, taken here so the worker touches no control.
        server = FieldText(serverField);
        user = FieldText(userField);
        password = FieldText(passwordField);
        sender = FieldText(senderField);
        if (!CSmtpMailer::IsAccountComplete(server, user, password, sender)) {
            ShowStatus(std::string("Status: ") + ui::LanguageText(1111));
            SetButtonsGreyed(false);
            return true;
        }
        ShowTitle();
        // If the thread does not start, no kMailTestDone will come, so the buttons are released
        // here.
        if (!worker.Start()) SetButtonsGreyed(false);
        return true;
    case kServerField:
    case kUserField:
    case kPasswordField:
    case kSenderField:
        delete reinterpret_cast<CStringObject*>(word3);
        return true;
    case bus::kMailTestDone: {
        // The message is posted from inside the worker's body, so the thread may still be on its
        // way out; waiting here lets it end before the next Start.
        worker.Wait();
        SetButtonsGreyed(false);
        if (closeButton) closeButton->Enable(true);
        // Every outcome is shown: success and each failure in words, with the code.
        const int result = static_cast<int>(word1);
        // A code without a text gives 0 and leaves only the number: -13 would show as "Status
        // (-13): ".
        const int32_t textId = mail::StatusTextId(result);
        char line[512];
        std::snprintf(line, sizeof(line), "Status (%d): %s", result, textId != 0 ? ui::LanguageText(textId) : "");
        ShowStatus(line);
        return true;
    }
    case kRevealButton:
        if (passwordField) {
            // Character 0 switches the masking off, and the repaint shows what is already in the
            // field. This goes one way: the button is disabled below, and the mask is not put back
            // while the dialog is open.
            SendMessageA(passwordField->GetHwnd(), EM_SETPASSWORDCHAR, 0, 0);
            InvalidateRect(passwordField->GetHwnd(), nullptr, TRUE);
        }
        if (revealButton) {
            revealButton->SetGreyed(true);
            revealButton->Enable(false);
        }
        return true;
    default:
        return false;
    }
}
