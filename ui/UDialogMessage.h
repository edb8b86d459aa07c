// A dialog on template 2005 showing one text; the information window derives from it.
#pragma once

#include "ui/UDialog.h"

#include <string_view>

// A dialog on template 2005 that shows one text in its static item 1610.
class UDialogMessage : public UDialog
{
public:
    static constexpr int32_t kTextItem = 1610;

    UDialogMessage(HINSTANCE instance, HWND parent);
    ~UDialogMessage() override;

    // Takes the text over; null only looks the item up.
    virtual void SetText(CStringObject* text);
    // Copies the text.
    virtual void SetText(std::string_view text);
    virtual CStringObject* GetText();

protected:
    HWND textItem = nullptr;
    CStringObject* text;
};
