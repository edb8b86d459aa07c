// The hue search dialog "dialogstarthuesort": shows a reference picture, a tolerance slider
// and a grid of the catalogue pictures whose 3 x 3 colour layout resembles the reference.
// The first search of a dialog first stores the hue features of every catalogue picture that
// has none; pictures marked in the result widen the ranges of the next search; the take-over
// button hands the result to the search result view and closes the dialog.
//
// The search runs on the dialog's worker thread, once per start; it posts bus::kHueSortDone with its
// result, and the user-interface thread then shows the grid again and frees the buttons. The
// worker only writes the progress counter (shown on the bus tick) and hands lists to the
// result grid, which guards its list itself; cancel and close stop it cooperatively.
#pragma once

#include "core/CThreadBase.h"
#include "imaging/CJpegBlobDecoder.h"
#include "ui/UDialog.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CBoundedCounter;
class CImportHost;
class CMainCatalog;
class CPtrList;
class UButton;
class UControl;
class UImageView;
class ULabel;
class UMultiImageView;
class UProgressBar;
class UScrollBar;
class USlider;

class UDialogStartHueSort : public UDialog, public CThreadBase, public CJpegBlobDecoder
{
public:
    // Control ids (and the codes of their notifications).
    static constexpr int32_t kStart = 13673;
    static constexpr int32_t kTakeOver = 13674;
    static constexpr int32_t kReference = 13675;
    static constexpr int32_t kTolerance = 13676;
    static constexpr int32_t kSliderStart = 13677;
    static constexpr int32_t kSliderEnd = 13678;
    static constexpr int32_t kReferenceCaption = 13680;
    static constexpr int32_t kProgressCaption = 13681;
    static constexpr int32_t kProgress = 13682;
    static constexpr int32_t kCancel = 13683;
    static constexpr int32_t kScrollBar = 13684;
    static constexpr int32_t kClose = 13685;
    static constexpr int32_t kTitle = 13686;
    static constexpr int32_t kResultGrid = 13689;
    static constexpr int32_t kMarkAll = 13691;
    static constexpr int32_t kUnmarkAll = 13692;
    enum Mode { kIdle = 0, kFeaturesThenSearch = 1, kSearchOnly = 2 };

    // The application gives the catalogue.
    UDialogStartHueSort(CImportHost* application, HINSTANCE instance, HWND parent);
    ~UDialogStartHueSort() override;

    void SetReference(int64_t fileId) { referenceId = fileId; }

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    void OnTick() override;
    void OnInitDialog(HWND hwnd) override;
    int32_t OnEraseBackground(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void Close(INT_PTR result) override;

    // The dialog's Run stays in reach beside the thread's.
    using UDialog::Run;
    // CThreadBase: the feature pass and/or the search, then bus::kHueSortDone with the result.
    DWORD Run() override;

    // Stores the features of every picture without a "huesort" row whose stored thumbnail is
    // at least 16 x 16. 0 on success; 1 when no connection opened.
    int32_t ExtractFeatures();
    // One range query from the reference picture and the marked pictures of the shown result;
    // a non-empty result goes to the grid with the marks kept. Returns 0.
    int32_t Search();
    // A new owning, indexed list of unmarked copies without pixels, or null for an empty list.
    static CPtrList* CopyResultList(CPtrList* list);

    bool IsRunning() const { return running; }
    int32_t GetMode() const { return mode; }
    bool FeaturesReady() const { return featuresReady; }
    UMultiImageView* GetResultGrid() const { return resultGrid; }
    USlider* GetSlider() const { return slider; }
    CBoundedCounter* GetProgressCounter() const { return progress.get(); }

private:
    void StartRun();
    void EndRun();
    void EnableButtons(bool on);
    void SetMarks(int32_t value);
    UButton* AddButton(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int32_t text);
    ULabel* AddLabel(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int32_t text, int32_t fontSize,
                     const char* alignment, const char* verticalAlignment);
    void Adopt(UControl* control, bool listen);
    void ShowReference();

    CImportHost* application;
    CMainCatalog* catalog;
    int64_t referenceId = -1;
    std::atomic<int32_t> mode{kIdle};
    std::atomic<bool> featuresReady{false};
    std::atomic<bool> running{false};
    std::unique_ptr<CBoundedCounter> cancel;
    std::unique_ptr<CBoundedCounter> progress;   // percent of the feature pass
    // Read on the user-interface thread when a run starts: the tolerance and copies of the
    // marked pictures of the shown result.
    int32_t tolerance = 50;
    std::unique_ptr<CPtrList> markedAtStart;

    UImageView* reference = nullptr;
    ULabel* progressCaption = nullptr;
    UProgressBar* progressBar = nullptr;
    UButton* cancelButton = nullptr;
    USlider* slider = nullptr;
    UButton* startButton = nullptr;
    UButton* takeOverButton = nullptr;
    UButton* closeButton = nullptr;
    UButton* markAllButton = nullptr;
    UButton* unmarkAllButton = nullptr;
    ULabel* title = nullptr;
    UScrollBar* scrollBar = nullptr;
    UMultiImageView* resultGrid = nullptr;
};
