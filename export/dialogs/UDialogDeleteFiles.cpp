#include "export/dialogs/UDialogDeleteFiles.h"

#include "core/CBoundedCounter.h"
#include "core/CFileOps.h"
#include "core/CPtrList.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "ui/CGdiFont.h"
#include "ui/CNotifyForwarder.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"

#include <cstdio>

namespace
{
constexpr int32_t kTextStart = 653;
constexpr int32_t kTextClose = 26;
constexpr int32_t kTextTitle = 655;
constexpr int32_t kTextWarning = 656;
constexpr int32_t kTextNotTrashed = 1396;   // "%d" files that stayed
constexpr int32_t kTextTrashed = 1704;      // "%d of %d pictures moved to the trash"

UBatchDialog::Frame MakeFrame()
{
    UBatchDialog::Frame frame = UBatchDialog::TallForm("dialogdeletefiles", "dlgdeletefiles", UDialogDeleteFiles::kStart,
                                                       UDialogDeleteFiles::kClose, UDialogDeleteFiles::kCompletion);
    frame.stoppable = true;   // the close button stops a run; trashed files stay in the trash
    return frame;
}
}  // namespace

UDialogDeleteFiles::UDialogDeleteFiles(CImportHost* application, HINSTANCE instance, HWND parent)
    : UBatchDialog(application, instance, parent, MakeFrame())
{
}

UDialogDeleteFiles::~UDialogDeleteFiles()
{
    // The worker runs this dialog's body: it ends before the dialog's own part goes.
    Kill(INFINITE);
}

const char* UDialogDeleteFiles::GetMessageText() const { return messageLabel ? messageLabel->GetText() : ""; }

void UDialogDeleteFiles::BuildControls(int32_t, int32_t h)
{
    AddStartButton(47, h - 47, 139, 28, ui::LanguageText(kTextStart));
    AddCloseButton(276, h - 47, 87, 28, ui::LanguageText(kTextClose));
    AddProgressBar(kProgressBar, 48, h - 73, 314, 6);
    Adopt(ui::AddDialogLabel(this, kTitle, 40, 21, 360, 30, ui::LanguageText(kTextTitle), "left", "top", false,
                             new CGdiFont(22, "Arial", false)));
    messageLabel = ui::AddDialogLabel(this, kMessage, 48, 76, 315, 90, ui::LanguageText(kTextWarning), "left", "top",
                                      true, new CGdiFont(14, "Arial", false));
    Adopt(messageLabel);
    statusLabel = messageLabel;   // the end line takes the warning's place
}

void UDialogDeleteFiles::PaintExtra(HDC hdc)
{
    // A one-pixel red frame just inside the highlight frame marks the dialog that removes files.
    Bevel(hdc, kWarningFrameColor, kWarningFrameColor,
          CRectangle(2, 2, GetClientWidth() - 2, GetClientHeight() - 3));
}

int32_t UDialogDeleteFiles::RunWorker()
{
    const int32_t n = imageList ? imageList->Count() : 0;
    int32_t trashed = 0;
    for (int32_t i = 0; i < n && !StopRequested(); ++i) {
        progress->Set(i);
        auto* record = static_cast<CImageRecord*>(imageList->GetAt(i));
        if (!record)
            continue;
        // The target learns of the record before its file goes.
        if (notifyTarget)
            notifyTarget->Forward(reinterpret_cast<intptr_t>(record));
        CFileOps file(new CStringObject(record->filename));
        if (file.GetSize32() <= 0)
            continue;   // missing, unreadable or empty: left alone
        if (file.DeleteToRecycleBin() == 0)
            ++trashed;
        else
            CountFailure();
    }
    return trashed;
}

std::string UDialogDeleteFiles::EndLine(int32_t result, bool stopped)
{
    std::string line = CountLine(kTextTrashed, result, stopped);
    if (GetFailureCount() > 0) {
        char text[512];
        std::snprintf(text, sizeof text, ui::LanguageText(kTextNotTrashed), GetFailureCount());
        line += std::string("\n") + text;
    }
    return line;
}

