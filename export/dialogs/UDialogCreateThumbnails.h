// Makes the stored 128 x 128 thumbnails of a list of images again from their files and
// replaces the catalogue's stored ones (catalogue images and virtual-folder images alike).
// Opened by the thumbnail grid (source 1) and the search result view (source 2) for their
// marked images; the views drop their decoded copies of the processed images so that they
// decode the new thumbnails. Can be stopped; what was stored stays.
#pragma once

#include "export/dialogs/UBatchDialog.h"

#include <vector>

class UDialogCreateThumbnails : public UBatchDialog
{
public:
    static constexpr int32_t kSurface = 13527;
    static constexpr int32_t kStart = 13528;
    static constexpr int32_t kClose = 13529;
    static constexpr int32_t kProgressBar = 13530;
    static constexpr int32_t kTitle = 13531;
    static constexpr int32_t kStatus = 13532;
    static constexpr int32_t kCompletion = 13533;
    static constexpr int32_t kQuality = 80;   // the quality column of every new thumbnail

    UDialogCreateThumbnails(CImportHost* application, HINSTANCE instance, HWND parent);
    ~UDialogCreateThumbnails() override;

    const char* GetTitleText() const;

protected:
    void BuildControls(int32_t clientWidth, int32_t clientHeight) override;
    int32_t RunWorker() override;
    void AfterRun(int32_t result, bool stopped) override;
    std::string EndLine(int32_t result, bool stopped) override;

private:
    ULabel* titleLabel = nullptr;
    std::vector<int32_t> processed;   // indices whose view copies are dropped after the run
};
