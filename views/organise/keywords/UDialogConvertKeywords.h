// The modal dialog "dialogconvertkeywords" that rebuilds the keyword index (tables exifkeywords
// and exifkeywords_files) from the keyword texts of all images, catalogue files first, then
// virtual-folder images. It starts at once on its worker, waits while a view is busy (the
// close button still works then), shows the progress, marks the
// catalogue as converted when both passes succeeded, asks the keyword adapter to reload (bus::kLoadKeywordList) and
// closes itself. A pass that fails is rolled back, so the old index stays and the status stays 0:
// the dialog then stays open with what failed until it is closed, and the application opens it
// again at the next start.
#pragma once

#include "import/ImportDialogParts.h"
#include "ui/UDialog.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class CApplicationBase;
class CMainCatalog;
class UButton;
class ULabel;
class UProgressBar;

class UDialogConvertKeywords : public UDialog
{
public:
    static constexpr int32_t kCloseButton = 270;
    static constexpr int32_t kProgressBar = 271;
    static constexpr int32_t kTitleLabel = 272;
    static constexpr int32_t kTitleText = 1137;
    static constexpr int32_t kTextLabel = 274;

    UDialogConvertKeywords(CApplicationBase* application, HINSTANCE instance, HWND parent);
    ~UDialogConvertKeywords() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    void OnTick() override;
    int32_t OnEraseBackground(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void OnInitDialog(HWND hwnd) override;

    // One pass for a list type (0 catalogue files, 1 virtual-folder images) in one transaction:
    // the keyword texts split at commas and linked once per image; for type 0 the old index
    // goes first. 0 on success, else the failing result (1 when nothing could be started).
    // progress receives (index, count) per image.
    static int RebuildKeywords(CMainCatalog* catalogue, int32_t typeOfList,
                               const std::function<void(int32_t, int32_t)>& progress);
    // Both passes and, when they succeed, the conversion status 1.
    static int RebuildAll(CMainCatalog* catalogue, const std::function<void(int32_t, int32_t)>& progress);

    // The text under the title: the wait, then, after a failure, the line that says what failed.
    std::string GetStatusText() const;
    // The headline above the progress.
    std::string GetTitleText() const;

private:
    DWORD RunWorker();
    void RemoveControls();

    importui::DialogWorker worker{[this] { return RunWorker(); }};
    CApplicationBase* application;
    CMainCatalog* catalogue = nullptr;
    UButton* closeButton = nullptr;
    UProgressBar* progressBar = nullptr;
    ULabel* titleLabel = nullptr;
    ULabel* textLabel = nullptr;
    static constexpr int32_t kBusyWaitSlices = 10;    // 500 ms between two looks at the views
    static constexpr DWORD kBusyWaitSliceMs = 50;
    std::atomic<bool> rebuilding{false};   // the wait for busy views is over; closing is refused
    std::atomic<int32_t> progressValue{0};
    std::atomic<int32_t> progressMaximum{0};
};
