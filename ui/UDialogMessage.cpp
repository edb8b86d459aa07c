#include "ui/UDialogMessage.h"

#include "core/CStringObject.h"

UDialogMessage::UDialogMessage(HINSTANCE instance, HWND parent) : UDialog(instance, parent), text(new CStringObject(""))
{
}

UDialogMessage::~UDialogMessage() { delete text; }

void UDialogMessage::SetText(CStringObject* newText)
{
    if (!textItem) textItem = GetDlgItem(hwnd, kTextItem);
    if (!newText) return;
    SetWindowTextA(textItem, newText->CStr() ? newText->CStr() : "");
    text->Assign(newText->CStr());
    delete newText;
}

CStringObject* UDialogMessage::GetText() { return text; }
