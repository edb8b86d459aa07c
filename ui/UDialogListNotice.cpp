/*
 * Shows a message above a scrolling list and returns which of its buttons ended it. SetContent
 * must come before RunModal, because OnInitDialog reads the message, lines and button settings
 * once as it makes the controls. RunModal keeps the dialog on the bus while it runs; a button's
 * code reaches HandleMessage, and End unregisters the controls and closes with the result. The
 * controls themselves live until the destructor.
 */
#include "ui/UDialogListNotice.h"

#include "core/BusCodes.h"
#include "core/CControler.h"
#include "core/CRootObject.h"
#include "ui/UButton.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"
#include "ui/UTextView.h"

namespace {

constexpr int32_t kTextHeadline = 274;   // "Note"
constexpr int32_t kTextClose = 188;
// A read-only list of several lines that scrolls both ways (a line wider than the list is
// reached, not cut): ES_MULTILINE, ES_AUTOVSCROLL, ES_READONLY, WS_VSCROLL, WS_HSCROLL,
// WS_TABSTOP.
constexpr DWORD kListStyle = 0x4 | 0x40 | 0x800 | 0x00200000 | 0x00100000 | 0x10000;

}  // namespace

// The keys are kept as members because they are needed twice, to restore the position in
// OnInitDialog and to save it in OnDestroy.
UDialogListNotice::UDialogListNotice(HINSTANCE instance, HWND parent, std::string positionKey)
    : UDialog(instance, parent), leftKey(positionKey + ".left"), topKey(positionKey + ".top")
{
    SetName("dialoglistnotice");
}

UDialogListNotice::~UDialogListNotice()
{
    ui::DeleteDialogControls(this, {actionButton, closeButton, headlineLabel, messageLabel, list});
}

void UDialogListNotice::SetContent(std::string text, std::vector<std::string> entries, int32_t buttonText,
                                   bool buttonEnabled)
{
    // The arguments are the function's own copies, so they can be moved into the members.
    message = std::move(text);
    lines = std::move(entries);
    actionText = buttonText;
    actionEnabled = buttonEnabled;
}

INT_PTR UDialogListNotice::RunModal(CPrefsStore* prefs)
{
    UDialog::SetCurrentDialog(this);
    if (g_controler)
        g_controler->AddListener(this);
    // Has to precede Run, since OnInitDialog reads the saved position from these preferences. A
    // null argument leaves the dialog's present ones in place.
    if (prefs)
        SetPrefs(prefs);
    const INT_PTR answer = Run(2000, true);
    // Run returns only after the modal dialog has ended, so the listener is registered for exactly
    // that time.
    if (g_controler)
        g_controler->RemoveListener(this);
    return answer;
}

void UDialogListNotice::End(INT_PTR result)
{
    ui::RemoveDialogControls(this, {actionButton, closeButton, headlineLabel, messageLabel, list});
    Close(result);
}

bool UDialogListNotice::HandleMessage(int32_t code, BusWord, BusWord, BusWord word3)
{
    switch (code) {
    case bus::kColoursChanged:
        // The list is left out and keeps its own background colour.
        ui::RecolorDialogControls(this, {actionButton, closeButton, headlineLabel, messageLabel});
        return false;
    case kActionButton:
        End(kAction);
        return true;
    case kCloseButton:
        End(0);
        return true;
    case kList:
        // The list's notification brings an object that this dialog has to delete. The list is
        // read-only, so its content is of no use here.
        delete reinterpret_cast<CRootObject*>(word3);
        return true;
    default:
        return false;
    }
}

int32_t UDialogListNotice::OnEraseBackground(UINT, WPARAM wParam, LPARAM)
{
    ui::PaintSmallDialogBackground(this, reinterpret_cast<HDC>(wParam));
    return 1;
}

void UDialogListNotice::OnDestroy()
{
    ui::SaveDialogPosition(this, leftKey.c_str(), topKey.c_str());
}

void UDialogListNotice::OnInitDialog(HWND window)
{
    UDialog::OnInitDialog(window);
    const int32_t w = kClientWidth;
    const int32_t h =
        ui::PlaceDialog(this, window, leftKey.c_str(), topKey.c_str(), w, kClientHeight, w, kClientHeight);
    headlineLabel = ui::AddDialogLabel(this, kHeadlineLabel, 49, 16, w - 98, 33, ui::LanguageText(kTextHeadline),
                                       "left", "top", false, ui::MakeHeadlineFont());
    // The message begins clear of the separator under the headline.
    const int32_t messageTop = ui::kHeadlineSeparatorY + 9;
    messageLabel = ui::AddDialogLabel(this, kMessageLabel, 20, messageTop, w - 40, 66, message.c_str(), "left", "top",
                                      true, nullptr);
    const int32_t listTop = messageTop + 66 + 4;
    // The list takes up what the message and the button row leave. listTop is 63 + 9 + 66 + 4 =
    // 142, so a client height of 420 gives a list 218 high, and one cut to 380 by a low screen
    // gives 178. It ends 60 above the lower edge, clear of the buttons at 47.
    list = ui::AddDialogField(this, window, kList, 20, listTop, w - 40, h - listTop - 60, 1 << 20, kListStyle);
    // AddDialogField leaves this step to its caller.
    AddChild(list);
    std::string text;
    // An edit control breaks lines at "\r\n", which goes between entries and not after the last:
    // "a" and "b" give "a\r\nb". Empty entries at the start add nothing, as the text is still
    // empty then.
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\r\n") + line;
    list->SetText(text);
    // Without a text the button is not made and its pointer stays null, which the control helpers
    // pass over.
    if (actionText != 0) {
        actionButton = ui::AddDialogButton(this, kActionButton, 20, h - 47, 180, 28, ui::LanguageText(actionText));
        if (!actionEnabled) {
            // The grey look and the refusal of input are set separately.
            actionButton->SetGreyed(true);
            actionButton->Enable(false);
        }
    }
    closeButton = ui::AddDialogButton(this, kCloseButton, w - 20 - 120, h - 47, 120, 28, ui::LanguageText(kTextClose));
    // The list would keep Escape for itself: the note starts on its Close button.
    closeButton->Focus();
}
