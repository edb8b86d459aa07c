/*
 * Builds, paints and updates the parts that import dialogs have in common; a bar from
 * AddProgressBar is later fed through ShowProgress, which changes its counter before repainting.
 */
#include "import/ImportDialogParts.h"

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CBoundedCounter.h"
#include "core/CIntPair.h"
#include "core/CStringObject.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialog.h"
#include "ui/UDialogControls.h"
#include "ui/UProgressBar.h"

namespace importui {

UProgressBar* AddProgressBar(UDialog* dialog, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
{
    auto* bar = new UProgressBar(dialog, id, x, y, width, height);
    bar->SetBackgroundColor(ui::ThemeColor(1));
    bar->Create();
    bar->Subclass(bar);
    bar->SetCaption("");
    if (g_controler)
        g_controler->AddListener(bar);
    // The bar is now known to both the bus and the dialog's child table, so a dialog that drops it
    // has to take it out of both.
    dialog->AddChild(bar);
    bar->Show();
    bar->Enable(false);
    return bar;
}

void PaintBackground(UDialog* dialog, HDC hdc, int32_t lowerLine)
{
    ui::PaintSmallDialogBackground(dialog, hdc);
    if (lowerLine > 0) {
        const int32_t w = dialog->GetClientWidth();
        dialog->Line(hdc, CIntPair(10, lowerLine), CIntPair(w - 10, lowerLine), 0x373737, 1);
    }
}

void ShowProgress(UProgressBar* bar, int32_t percent)
{
    bar->GetCounter()->Set(percent);
    bar->Invalidate(false);
    bar->Update();
}

}  // namespace importui
