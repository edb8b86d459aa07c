// The full-text conversion dialog: as soon as it opens it waits until no busy view is working,
// has the catalogue turn the metadata table "exifiptc" into an FTS4 table of the same name and
// shows the steps; when the conversion has ended it says whether it succeeded and offers its
// close button.
#pragma once

#include "export/dialogs/UBatchDialog.h"

#include <cstdint>

class ULabel;

class UDialogConvertFts4 : public UBatchDialog
{
public:
    static constexpr int32_t kClose = 13657;
    static constexpr int32_t kProgressBar = 13658;
    static constexpr int32_t kTitle = 13659;
    static constexpr int32_t kNameLabel = 13660;
    static constexpr int32_t kResultLabel = 13661;
    static constexpr int32_t kEnded = 13662;
    // The statements of a complete conversion.
    static constexpr int32_t kSteps = 4;
    static constexpr int32_t kConvertedText = 1450;
    static constexpr int32_t kFailedText = 1451;

    UDialogConvertFts4(CImportHost* application, HINSTANCE instance, HWND parent);
    ~UDialogConvertFts4() override;

    ULabel* GetResultLabel() const { return resultLabel; }

protected:
    void BuildControls(int32_t clientWidth, int32_t clientHeight) override;
    int32_t RunWorker() override;
    int32_t ProgressUpper() override { return kSteps; }
    bool KeepOpenAfterRun(int32_t) override { return true; }
    void AfterRun(int32_t result, bool stopped) override;
    void Recolor() override;

private:
    ULabel* titleLabel = nullptr;
    ULabel* resultLabel = nullptr;
};
