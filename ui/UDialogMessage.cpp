/*
 * Puts a text into a dialog item and keeps a copy for GetText. The item's handle is looked up
 * once, so the dialog's window must exist before SetText can show anything.
 */
#include "ui/UDialogMessage.h"

#include "core/CStringObject.h"
#include "core/TakenText.h"

#include <string>

UDialogMessage::UDialogMessage(HINSTANCE instance, HWND parent) : UDialog(instance, parent), text(new CStringObject(""))
{
}

UDialogMessage::~UDialogMessage() { delete text; }

void UDialogMessage::SetText(CStringObject* newText)
{
    if (!newText) {
        if (!textItem) textItem = GetDlgItem(hwnd, kTextItem);
        return;
    }
    SetText(std::string_view(TakeText(newText)));
}

void UDialogMessage::SetText(std::string_view newText)
{
    if (!textItem) textItem = GetDlgItem(hwnd, kTextItem);
    // A string_view need not end in a null character, which both calls below rely on.
    const std::string copy(newText);
    SetWindowTextA(textItem, copy.c_str());
    text->Assign(copy.c_str());
}

// The dialog still owns the returned object and deletes it in its destructor.
CStringObject* UDialogMessage::GetText() { return text; }
