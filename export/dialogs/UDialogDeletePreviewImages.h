// The preview cache dialog: shows how much room the stored previews of catalogue images and of
// virtual-folder images take, and empties the ticked kinds (blobs and dates cleared in one
// transaction, rows kept so the previews are made again on demand), then compacts the
// catalogue file and closes by itself.
#pragma once

#include "export/dialogs/UBatchDialog.h"

#include <cstdint>
#include <string>

class UCheckBox;
class ULabel;

class UDialogDeletePreviewImages : public UBatchDialog
{
public:
    static constexpr int32_t kWindowTitleText = 1476;
    static constexpr int32_t kStart = 13623;
    static constexpr int32_t kClose = 13624;
    static constexpr int32_t kProgressBar = 13625;
    static constexpr int32_t kTitle = 13626;
    static constexpr int32_t kExplanation = 13627;
    static constexpr int32_t kPreviewsBox = 13628;
    static constexpr int32_t kVirtualBox = 13629;
    static constexpr int32_t kPreviewsLabel = 13630;
    static constexpr int32_t kVirtualLabel = 13631;
    static constexpr int32_t kEnded = 13633;

    UDialogDeletePreviewImages(CImportHost* application, HINSTANCE instance, HWND parent);
    ~UDialogDeletePreviewImages() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    // It shares its name (and so its place) with the creating dialog, not its title.
    int32_t TitleText() override { return kWindowTitleText; }
    void OnTick() override;

    // Reads the byte sums of both preview tables: 0 on success, 1 when no connection opened,
    // else the failing query's code.
    int32_t QueryPreviewSizes();
    // "%4.1f %s": kilobytes scaled by 1024 while above 1024, at most four times (KB to PB).
    static std::string FormatSize(double kilobytes);
    // The display of a byte count: FormatSize of its whole kilobytes.
    static std::string FormatBytes(int64_t bytes);

    UButton* GetStartButton() const { return startButton; }
    ULabel* GetSizeLabel(bool virtualPreviews) const { return virtualPreviews ? virtualLabel : previewsLabel; }
    int64_t GetPreviewBytes() const { return previewBytes; }
    int64_t GetVirtualPreviewBytes() const { return virtualPreviewBytes; }

protected:
    void BuildControls(int32_t clientWidth, int32_t clientHeight) override;
    int32_t RunWorker() override;
    bool BeforeStart() override;
    void EnableInputs(bool on) override;
    void Recolor() override;

private:
    void UpdateStartButton();

    UCheckBox* previewsBox = nullptr;
    UCheckBox* virtualBox = nullptr;
    ULabel* titleLabel = nullptr;
    ULabel* previewsLabel = nullptr;
    ULabel* virtualLabel = nullptr;
    int32_t spinner = 0;
    bool clearPreviews = true;        // the boxes as the worker reads them
    bool clearVirtualPreviews = true;
    int64_t previewBytes = 0;
    int64_t virtualPreviewBytes = 0;
};
