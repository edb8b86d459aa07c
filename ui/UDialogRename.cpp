/*
 * Shows a RenameRequest in a modal dialog and carries the answer back through the request rather
 * than through the modal result. SetTarget must come first, because OnInitDialog reads the
 * prompts, the old name, the starting name and the secret flag from the request while it builds
 * the controls. The OK button and Return in the edit field both end in HandleMessage with
 * kOkButton, which runs Confirm and then closes. The request stays owned here until another one
 * replaces it or the destructor frees it.
 */
#include "ui/UDialogRename.h"

#include "core/BusCodes.h"
#include "core/CControler.h"
#include "core/CStringObject.h"
#include "platform/Controls.h"
#include "ui/CDeferredMessage.h"
#include "ui/RenameRequest.h"
#include "ui/UButton.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"
#include "ui/UTextView.h"

#include <cstdio>
#include <memory>

namespace {

constexpr const char* kLeftKey = "dlgrename.left";
constexpr const char* kTopKey = "dlgrename.top";
constexpr DWORD kEditStyle = 0x1080;  // ES_WANTRETURN | ES_AUTOHSCROLL

}  // namespace

UDialogRename::UDialogRename(CApplicationBase* application, HINSTANCE instance, HWND parent)
    : UDialog(instance, parent), application(application)
{
    SetName("dialogrename");
}

UDialogRename::~UDialogRename()
{
    ui::DeleteDialogControls(this, {okButton, cancelButton, headlineLabel, firstPromptLabel, oldNameLabel,
                                    secondPromptLabel, editField});
    RenameRequest::Free(request);
}

void UDialogRename::SetTarget(RenameRequest* newRequest)
{
    // Setting the same request again keeps it alive; a different one, or null, frees the one held
    // before.
    if (request && request != newRequest) RenameRequest::Free(request);
    request = newRequest;
}

bool UDialogRename::HandleMessage(int32_t code, BusWord, BusWord, BusWord object)
{
    switch (code) {
    case bus::kColoursChanged: {
        ui::RecolorDialogControls(this, {okButton, cancelButton, firstPromptLabel, headlineLabel});
        return false;
    }
    case kOkButton:
        // Confirm runs before Close, while the edit field still holds the typed name.
        Confirm();
        Close(0);
        return true;
    case kCancelButton:
        Close(0);
        return true;
    case kEditField:
        // Return in the edit field: its text copy is ours; confirm once the key is handled, from
        // the dialog's own queue (a control id is no bus code).
        delete reinterpret_cast<CStringObject*>(object);
        // The check matters because PostMessageA with a null window posts to the thread's queue
        // instead of a dialog.
        if (GetHwnd()) PostMessageA(GetHwnd(), WM_COMMAND, kOkButton, 0);
        return true;
    default:
        return false;
    }
}

void UDialogRename::Confirm()
{
    if (!editField) return;
    const std::unique_ptr<CStringObject> newName(new CStringObject(editField->GetText()));
    const char* oldName = oldNameLabel ? oldNameLabel->GetText() : nullptr;
    // Case is ignored, so changing "Cat" to "cat" counts as unchanged and sends nothing. A missing
    // request or an already used reply ends here too.
    if (newName->EqualsNoCase(oldName ? oldName : "") || !request || !request->reply) return;
    // The flag and the name are filled in before Send, so whoever gets the reply finds the request
    // complete.
    request->changed = 1;
    std::snprintf(request->name, sizeof request->name, "%s", newName->CStr() ? newName->CStr() : "");
    request->reply->Send();
    // Clearing the pointer after the delete makes a second Confirm return early and leaves no
    // dangling reply for RenameRequest::Free.
    delete request->reply;
    request->reply = nullptr;
}

int32_t UDialogRename::OnCommand(UINT, WPARAM wParam, LPARAM lParam)
{
    // Windows puts the control's window handle in lParam for a control's notification, so zero
    // tells the posted command from one sent by the button itself.
    if (LOWORD(wParam) != kOkButton || lParam != 0) return 0;   // only the confirmation Return posted
    HandleMessage(kOkButton, 0, 0, 0);
    return 1;
}

int32_t UDialogRename::OnEraseBackground(UINT, WPARAM wParam, LPARAM)
{
    auto hdc = reinterpret_cast<HDC>(wParam);
    ui::PaintSmallDialogBackground(this, hdc);
    // The upper frame encloses the first prompt and the old name, the lower one the second prompt
    // and the edit field, whose bottom is 139 + 18 = 157, above the frame's 163.
    FrameRect(hdc, 0x3C3C3C, CRectangle(44, 69, 368, 107));
    FrameRect(hdc, 0x3C3C3C, CRectangle(44, 116, 368, 163));
    return 1;
}

void UDialogRename::OnDestroy() { ui::SaveDialogPosition(this, kLeftKey, kTopKey); }

void UDialogRename::OnInitDialog(HWND window)
{
    UDialog::OnInitDialog(window);
    // The buttons are placed from the returned height: with h = 230 they span y 183 to 211.
    const int32_t h = ui::PlaceSmallDialog(this, window, kLeftKey, kTopKey);
    okButton = ui::AddDialogButton(this, kOkButton, 49, h - 47, 88, 28, ui::LanguageText(829));
    cancelButton = ui::AddDialogButton(this, kCancelButton, 276, h - 47, 88, 28, ui::LanguageText(26));
    headlineLabel = ui::AddDialogLabel(this, kHeadlineLabel, 49, 16, 312, 33, ui::LanguageText(829), "left", "top",
                                       false, ui::MakeHeadlineFont());
    firstPromptLabel = ui::AddDialogLabel(this, kFirstPromptLabel, 49, 72, 314, 20,
                                          request ? request->firstPrompt : "");
    oldNameLabel = ui::AddDialogLabel(this, kOldNameLabel, 49, 89, 314, 14, request ? request->oldName : "");
    secondPromptLabel = ui::AddDialogLabel(this, kSecondPromptLabel, 49, 118, 314, 20,
                                           request ? request->secondPrompt : "");

    // A password is masked as it is typed.
    const DWORD style = kEditStyle | (request && request->secret ? ES_PASSWORD : 0);
    editField = new UTextView(GetInstance(), window, kEditField, 49, 139, 314, 18, 0, false, style);
    // As listener, this dialog receives Return from the field as kEditField in HandleMessage.
    editField->SetListener(this);
    editField->Show();
    editField->SetText(request ? request->name : "");
    if (g_controler) g_controler->AddListener(editField);
    AddChild(editField);
    editField->Focus();
    // WM_NEXTDLGCTL with TRUE names the control by handle and lets the dialog manager keep its own
    // focus and default button state in step, which setting the focus alone does not do.
    SendMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(editField->GetHwnd()), TRUE);
}
