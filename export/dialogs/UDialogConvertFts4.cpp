#include "export/dialogs/UDialogConvertFts4.h"

#include "catalogue/CMainCatalog.h"
#include "ui/host/CImportHost.h"
#include "core/CBoundedCounter.h"
#include "ui/CApplicationBase.h"
#include "ui/CGdiFont.h"
#include "ui/UButton.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"

namespace
{
UBatchDialog::Frame MakeFrame()
{
    // No start button (its id stays unused): the conversion starts when the dialog opens.
    UBatchDialog::Frame frame = UBatchDialog::ShortForm("dialogconvertfts4", "dlgconvertfts4", 13656,
                                                        UDialogConvertFts4::kClose, UDialogConvertFts4::kEnded);
    frame.defaultLeft = 40;
    frame.defaultTop = 40;
    return frame;
}
}  // namespace

UDialogConvertFts4::UDialogConvertFts4(CImportHost* application, HINSTANCE instance, HWND parent)
    : UBatchDialog(application, instance, parent, MakeFrame())
{
}

UDialogConvertFts4::~UDialogConvertFts4()
{
    // The worker runs this dialog's body: it ends before the dialog's own part goes.
    Kill(INFINITE);
}

void UDialogConvertFts4::BuildControls(int32_t, int32_t h)
{
    AddCloseButton(275, h - 40, 87, 28, ui::LanguageText(188));
    AddProgressBar(kProgressBar, 48, 157, 314, 6);
    titleLabel = ui::AddDialogLabel(this, kTitle, 10, 21, 390, 26, ui::LanguageText(1137), "center", "top", false,
                                    ui::MakeHeadlineFont());
    Adopt(titleLabel);
    ULabel* nameLabel = ui::AddDialogLabel(this, kNameLabel, 48, 69, 314, 32, "", "left", "top", true,
                                           new CGdiFont(14, "Arial", false));
    nameLabel->SetTextColor(ui::ThemeHighlightColor());
    nameLabel->SetBackgroundColor(0x353535);
    Adopt(nameLabel);
    resultLabel = ui::AddDialogLabel(this, kResultLabel, 48, 103, 314, 47, "", "left", "top", true, nullptr);
    resultLabel->SetBackgroundColor(0x353535);
    Adopt(resultLabel);
    StartRun();
}

int32_t UDialogConvertFts4::RunWorker()
{
    CMainCatalog* catalogue = application ? application->GetCatalogue() : nullptr;
    // A running search or grab holds the catalogue: wait until every busy view is idle.
    if (auto* shell = dynamic_cast<CApplicationBase*>(application))
        while (shell->IsBusy(false) && !StopRequested())
            Sleep(500);
    if (!catalogue || StopRequested())
        return 0;
    return catalogue->ConvertMetadataToFts4(Progress(), 0);
}

void UDialogConvertFts4::AfterRun(int32_t result, bool)
{
    // The catalogue rolls a failed conversion back; the user learns which way it went.
    if (resultLabel) {
        resultLabel->SetText(ui::LanguageText(result == kSteps ? kConvertedText : kFailedText));
        resultLabel->Invalidate(true);
    }
}

void UDialogConvertFts4::Recolor()
{
    if (titleLabel)
        titleLabel->SetBackgroundColor(ui::ThemeColor(1));
}
