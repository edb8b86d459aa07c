/*
 * Empties the catalogue's stored previews, those of catalogue images, of virtual folders or both,
 * and then compacts the database. BuildControls reads the present sizes and shows them beside two
 * check boxes, which decide whether the start button can be used. BeforeStart copies the choice
 * into two flags, and RunWorker works from these flags and not from the controls. Since the work
 * reports no steps, OnTick keeps the progress bar moving by itself.
 */
#include "export/dialogs/UDialogDeletePreviewImages.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "ui/host/CImportHost.h"
#include "core/CControler.h"
#include "platform/Gdi.h"
#include "ui/CGdiFont.h"
#include "ui/UButton.h"
#include "ui/UCheckBox.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"

#include <cstdio>

namespace
{
UBatchDialog::Frame MakeFrame()
{
    UBatchDialog::Frame frame = UBatchDialog::ShortForm("dialogcreatepreviewimages", "dlgdeletepreviewimages",
                                          UDialogDeletePreviewImages::kStart, UDialogDeletePreviewImages::kClose,
                                          UDialogDeletePreviewImages::kEnded);
    frame.defaultLeft = 40;
    frame.defaultTop = 40;
    // Taller than needed for the text alone: the two check boxes stand below the progress bar.
    // designHeight and clientHeight are kept equal.
    frame.designHeight = 249;
    frame.clientHeight = 249;
    return frame;
}

}  // namespace

UDialogDeletePreviewImages::UDialogDeletePreviewImages(CImportHost* application, HINSTANCE instance, HWND parent)
    : UBatchDialog(application, instance, parent, MakeFrame())
{
}

UDialogDeletePreviewImages::~UDialogDeletePreviewImages()
{
    // The worker runs this dialog's body: it ends before the dialog's own part goes.
    Kill(INFINITE);
}

// Divides by 1024 only while the value is above it, so 1024 stays "1024.0 KB" while 1536 becomes "
// 1.5 MB", padded to four characters before the unit. At most four divisions are made, so the
// largest unit reached is PB and still larger values stay in it.
std::string UDialogDeletePreviewImages::FormatSize(double kilobytes)
{
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    int unit = 0;
    for (int step = 0; step < 4 && kilobytes > 1024.0; ++step) {
        kilobytes /= 1024.0;
        ++unit;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%4.1f %s", kilobytes, units[unit]);
    return ui::LanguageNumber(text);
}

// The integer division drops the part below one kilobyte: 1023 bytes show as 0.0 KB and 2047 bytes
// as 1.0 KB.
std::string UDialogDeletePreviewImages::FormatBytes(int64_t bytes) { return FormatSize(double(bytes / 1024)); }

// Returns 0 only when both sums were read, and 1 without a connection. The second query is skipped
// after a failed first one, so the caller must not use either size unless the result is 0.
int32_t UDialogDeletePreviewImages::QueryPreviewSizes()
{
    CMainCatalog* catalogue = application ? application->GetCatalogue() : nullptr;
    CScopedConnection connection(catalogue);
    if (!connection)
        return 1;
    int rc = catalogue->QueryInt64(connection.get(), "select sum(length(imagedata)) from previewimage;",
                                   &previewBytes);
    if (rc == 0)
        rc = catalogue->QueryInt64(connection.get(), "select sum(length(imagedata)) from vfolderpreviewimage;",
                                   &virtualPreviewBytes);
    return rc;
}

void UDialogDeletePreviewImages::BuildControls(int32_t, int32_t h)
{
    // With a client height of 249 the buttons start at 249 - 40 = 209, below the second check box
    // at 188.
    AddStartButton(48, h - 40, 76, 28, ui::LanguageText(206));
    AddCloseButton(275, h - 40, 87, 28, ui::LanguageText(188));
    AddProgressBar(kProgressBar, 48, 157, 314, 6);
    titleLabel = ui::AddDialogLabel(this, kTitle, 10, 21, 390, 26, ui::LanguageText(kWindowTitleText), "center", "top",
                                    false,
                                    ui::MakeHeadlineFont());
    titleLabel->FitFont("Arial", 32, 20);   // the German title is wider than the dialog at 32
    Adopt(titleLabel);
    ULabel* explanation = ui::AddDialogLabel(this, kExplanation, 48, 69, 314, 83, ui::LanguageText(207), "left",
                                             "top", true, new CGdiFont(14, "Arial", false));
    explanation->SetTextColor(ui::ThemeHighlightColor());
    Adopt(explanation);

    auto addBox = [&](int32_t id, int32_t y) {
        UCheckBox* box = ui::AddDialogCheckBox(this, id, 48, y, true);
        Adopt(box);
        return box;
    };
    previewsBox = addBox(kPreviewsBox, 168);
    virtualBox = addBox(kVirtualBox, 188);

    // The sizes are read once; without them the labels show their texts alone.
    const bool sized = QueryPreviewSizes() == 0;
    auto addSizeLabel = [&](int32_t id, int32_t y, int32_t textId, int64_t bytes) {
        std::string text = ui::LanguageText(textId);
        // One failed query takes the size from both labels, even if the first sum had been read.
        // The tilde fits the rounding in FormatBytes.
        if (sized)
            text += ", ~ " + FormatBytes(bytes);
        ULabel* label = ui::AddDialogLabel(this, id, 69, y, 335, 14, text.c_str(), "left", "top", false,
                                           new CGdiFont(13, "Arial", false));
        Adopt(label);
        return label;
    };
    previewsLabel = addSizeLabel(kPreviewsLabel, 167, 1138, previewBytes);
    virtualLabel = addSizeLabel(kVirtualLabel, 187, 1139, virtualPreviewBytes);
}

// The start button can be used while at least one box is checked. Its grey look and its reaction
// to input are set separately, so both calls are needed to keep them in step.
void UDialogDeletePreviewImages::UpdateStartButton()
{
    if (!startButton)
        return;
    const bool any = (previewsBox && previewsBox->IsChecked()) || (virtualBox && virtualBox->IsChecked());
    startButton->SetGreyed(!any);
    startButton->Enable(any);
}

// The flags are taken from the boxes here, before the worker needs them, so RunWorker does not
// have to touch controls. The result is false when neither kind is chosen, and the bar's counter
// starts again from 0.
bool UDialogDeletePreviewImages::BeforeStart()
{
    clearPreviews = previewsBox && previewsBox->IsChecked();
    clearVirtualPreviews = virtualBox && virtualBox->IsChecked();
    spinner = 0;
    return clearPreviews || clearVirtualPreviews;
}

void UDialogDeletePreviewImages::EnableInputs(bool on)
{
    // Either box may still be null if this is called before BuildControls has made it.
    for (UCheckBox* box : {previewsBox, virtualBox})
        if (box)
            box->Enable(on);
}

void UDialogDeletePreviewImages::Recolor()
{
    if (titleLabel)
        titleLabel->SetBackgroundColor(ui::ThemeColor(1));
}

bool UDialogDeletePreviewImages::HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    // Only the two boxes are handled here. Every other code goes on to the base class, which must
    // still get the messages of the buttons it was given.
    if (code == kPreviewsBox || code == kVirtualBox) {
        UpdateStartButton();
        return true;
    }
    return UBatchDialog::HandleMessage(code, word1, word2, word3);
}

void UDialogDeletePreviewImages::OnTick()
{
    // The work has no countable steps: the bar runs from empty to full and starts over.
    spinner = spinner >= 99 ? 0 : spinner + 1;
    ShowProgressValue(spinner);
}

int32_t UDialogDeletePreviewImages::RunWorker()
{
    CMainCatalog* catalogue = application ? application->GetCatalogue() : nullptr;
    int32_t result = 0;
    {
        CScopedConnection clearing(catalogue, true);
        if (clearing)
            result = catalogue->ClearAllPreviews(clearing.get(), clearPreviews, clearVirtualPreviews);
    }
    {
        CScopedConnection compaction(catalogue);
        // Compaction comes after the clearing so that it works on the emptied tables. It is also
        // tried when the clearing reported an error, and its own outcome does not enter the
        // result.
        if (compaction)
            catalogue->Vacuum(compaction.get());
    }
    return result;
}
