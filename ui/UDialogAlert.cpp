/*
 * Builds a message box in OnInitDialog and ends it when OK is pressed. SetText fills the buffer
 * that OnInitDialog reads once for the label, so later text does not reach an open window. The OK
 * press arrives in HandleMessage, which closes with 0; the destructor then deletes the controls.
 */
#include "ui/UDialogAlert.h"

#include "core/BusCodes.h"
#include "ui/UButton.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"

#include <cstdio>

namespace {

constexpr const char* kLeftKey = "dlgalert.left";
constexpr const char* kTopKey = "dlgalert.top";

}  // namespace

UDialogAlert::UDialogAlert(CApplicationBase* application, HINSTANCE instance, HWND parent)
    : UDialog(instance, parent), application(application)
{
    SetName("dialogalert");
}

UDialogAlert::~UDialogAlert()
{
    // Off the bus also when the dialog ended without its button.
    ui::DeleteDialogControls(this, {okButton, messageLabel, headlineLabel});
}

bool UDialogAlert::HandleMessage(int32_t code, BusWord, BusWord, BusWord)
{
    if (code == bus::kColoursChanged) {
        ui::RecolorDialogControls(this, {okButton, messageLabel, headlineLabel});
        return false;
    }
    if (code == kOkButton) {
        // The pointers stay set, because the destructor still deletes the controls through them.
        ui::RemoveDialogControls(this, {okButton, messageLabel, headlineLabel});
        Close(0);
        return true;
    }
    return false;
}

int32_t UDialogAlert::OnEraseBackground(UINT, WPARAM wParam, LPARAM)
{
    ui::PaintSmallDialogBackground(this, reinterpret_cast<HDC>(wParam));
    // Nonzero tells Windows that the background is already erased.
    return 1;
}

void UDialogAlert::OnDestroy() { ui::SaveDialogPosition(this, kLeftKey, kTopKey); }

void UDialogAlert::OnInitDialog(HWND window)
{
    UDialog::OnInitDialog(window);
    int32_t h = ui::PlaceSmallDialog(this, window, kLeftKey, kTopKey);
    // The message first: a long one makes the dialog higher, and the buttons go below it.
    messageLabel = ui::AddSmallDialogMessage(this, kMessageLabel, text, h);
    // With h at 200 the button runs from 153 to 181, ending 19 above h.
    okButton = ui::AddDialogButton(this, kOkButton, 136, h - 47, 139, 28, ui::LanguageText(12));
    headlineLabel = ui::AddDialogLabel(this, kHeadlineLabel, 49, 16, 312, 33, ui::LanguageText(274), "left", "top",
                                       false, ui::MakeHeadlineFont());
}

// Going through %s keeps percent signs in the message literal; null gives an empty text.
void UDialogAlert::SetText(const char* newText) { std::snprintf(text, sizeof text, "%s", newText ? newText : ""); }
