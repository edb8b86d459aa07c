/*
 * Asks a yes/no question on the shared small-dialog helpers and turns the two buttons'
 * notifications into the modal result. The text and captions wait in fixed buffers, which
 * OnInitDialog reads once as it makes the controls, so a setter called later changes only the
 * buffer. A button press takes the controls off the bus and out of the child table before closing;
 * the destructor deletes them.
 */
#include "ui/UDialogAsk.h"

#include "core/BusCodes.h"
#include "core/CStringObject.h"
#include "ui/UButton.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"

#include <cstdio>

namespace {

constexpr const char* kLeftKey = "dlgask.left";
constexpr const char* kTopKey = "dlgask.top";

// Deletes the caption after copying it, so the caller must not use it again. The array reference
// keeps the buffer's size in its type: sizeof gives 128 here, not the size of a pointer.
void CopyCaption(char (&target)[UDialogAsk::kCaptionSize], CStringObject* caption)
{
    if (!caption) return;
    std::snprintf(target, sizeof target, "%s", caption->CStr() ? caption->CStr() : "");
    delete caption;
}

}  // namespace

UDialogAsk::UDialogAsk(CApplicationBase* application, HINSTANCE instance, HWND parent)
    : UDialog(instance, parent), application(application)
{
    SetName("dialogask");
    // The default captions, which stay unless a setter brings a caption that is not null.
    std::snprintf(yesCaption, sizeof yesCaption, "%s", ui::LanguageText(1));
    std::snprintf(noCaption, sizeof noCaption, "%s", ui::LanguageText(0));
}

UDialogAsk::~UDialogAsk()
{
    // In a dialog that was never initialised these are all null, which the helper passes over.
    ui::DeleteDialogControls(this, {yesButton, noButton, questionLabel, headlineLabel});
}

bool UDialogAsk::HandleMessage(int32_t code, BusWord, BusWord, BusWord)
{
    if (code == bus::kColoursChanged) {
        ui::RecolorDialogControls(this, {yesButton, noButton, questionLabel, headlineLabel});
        return false;
    }
    if (code == kYesButton || code == kNoButton) {
        // Only unregistered here, not deleted: the pressed button may still be running the code
        // that sent this notification.
        ui::RemoveDialogControls(this, {yesButton, noButton, questionLabel, headlineLabel});
        Close(code == kYesButton ? 1 : 0);
        return true;
    }
    return false;
}

int32_t UDialogAsk::OnEraseBackground(UINT, WPARAM wParam, LPARAM)
{
    ui::PaintSmallDialogBackground(this, reinterpret_cast<HDC>(wParam));
    return 1;
}

void UDialogAsk::OnDestroy() { ui::SaveDialogPosition(this, kLeftKey, kTopKey); }

void UDialogAsk::OnInitDialog(HWND window)
{
    UDialog::OnInitDialog(window);
    int32_t h = ui::PlaceSmallDialog(this, window, kLeftKey, kTopKey);
    // The message first: a long one makes the dialog higher, and the buttons go below it.
    questionLabel = ui::AddSmallDialogMessage(this, kQuestionLabel, text, h);
    // With h at 220 the buttons stand at y 173; a message that lacks 30 pixels makes h 250 and
    // moves them to 203.
    yesButton = ui::AddDialogButton(this, kYesButton, 47, h - 47, 139, 28, yesCaption);
    noButton = ui::AddDialogButton(this, kNoButton, 276, h - 47, 87, 28, noCaption);
    headlineLabel = ui::AddDialogLabel(this, kHeadlineLabel, 49, 16, 312, 33, ui::LanguageText(608), "left", "top",
                                       false, ui::MakeHeadlineFont());
}

void UDialogAsk::SetText(const char* newText) { std::snprintf(text, sizeof text, "%s", newText ? newText : ""); }
void UDialogAsk::SetYesCaption(CStringObject* caption) { CopyCaption(yesCaption, caption); }
void UDialogAsk::SetNoCaption(CStringObject* caption) { CopyCaption(noCaption, caption); }
