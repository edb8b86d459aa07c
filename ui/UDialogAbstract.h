// A dialog with one operation of its own that derived dialogs fill; nothing uses it yet.
#pragma once

#include "ui/UDialog.h"

// An abstract dialog variant with one operation of its own for derived dialogs to fill.
class UDialogAbstract : public UDialog
{
public:
    UDialogAbstract(HINSTANCE instance, HWND parent);
    ~UDialogAbstract() override;

    virtual int32_t Perform() = 0;
};
