// The right-hand column of the main window: the small preview, a drag bar that sets its
// height, and a scroll bar at the right edge. When a grid sends the current image (154: kind
// 1 information only, kind 0 information and picture, a record copy or null) the panel's
// worker reads the image's information from the catalogue and, for kind 0, shows its stored
// preview or decodes the file (at most 1024 x 1024, an embedded ICC profile converted to
// sRGB), stores that as the preview and posts 142. Selections that arrive while one loads wait
// in order and are loaded next. Slider changes of the adjustment values are stored per image
// (141) and shown in the preview.
//
// Below the drag bar come the adjustment sliders, the keyword entry, the keyword list, the
// keyword structure (loaded by the worker while no selection waits once the tick finds it in
// sight, shown on the next tick)
// and the image information form. All of them stand in one column below the
// caption, which the scroll bar and the wheel move when it is taller than the panel.
#pragma once

#include "catalogue/CScopedConnection.h"
#include "catalogue/CUncountedViews.h"
#include "core/CForegroundWork.h"
#include "core/CThreadBase.h"
#include "imaging/CImageAdjuster.h"
#include "imaging/CJpegBlobDecoder.h"
#include "ui/USwitchableView.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class CBoundedCounter;
class CImageRecord;
class CMainCatalog;
class CWorkerPool;
class CFileTypeRegistry;
class SwitchablePreviewView;
class UExifControlView;
class UImageControlPanel;
class UImageControlView;
class UScrollBar;
class UScrollColumn;
class USplitter;
class USwitchableEditKeyWordsView;
class USwitchableKeyWordsView;
class CKeyWordsStructureView;
struct DbConnection;
struct ImageAdjustments;
struct ImageInfo;

class USidePanelView : public USwitchableView, public CThreadBase, public CJpegBlobDecoder
{
public:
    static constexpr int32_t kPreviewBox = 1024;
    static constexpr int32_t kBarWidth = 6;
    static constexpr int32_t kMinimumPreview = 26;

    USidePanelView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
    ~USidePanelView() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    void OnTick() override;
    void SetSize(int32_t width, int32_t height) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnRButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDblClk(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;
    DWORD Run() override;

    // Stores the current adjustment values for the current image and posts 141.
    void StoreAdjustments();
    void UpdateSplitterLimit();

    SwitchablePreviewView* GetPreviewView() const { return preview; }
    UImageControlView* GetAdjustmentView() const { return controls; }
    USwitchableEditKeyWordsView* GetEditKeywordsView() const { return editKeywords; }
    USwitchableKeyWordsView* GetKeywordsView() const { return keywords; }
    CKeyWordsStructureView* GetKeywordStructureView() const { return structure; }
    UExifControlView* GetInfoView() const { return infoView; }
    UImageControlPanel* GetInfoPanel() const { return infoPanel; }
    int32_t GetInfoPanelHeight() const { return infoPanelHeight; }
    UScrollBar* GetScrollBar() const { return scrollBar; }
    UScrollColumn* GetColumn() const { return column; }
    bool IsScrollingBack() const { return scrollBack; }
    // True while selections wait or one loads.
    bool IsLoading();
    // How many files the panel decoded for a preview so far (stored previews are not counted).
    int32_t GetDecodeCount() const { return decodeCount; }
    const ImageInfo& GetImageInfo() const { return *imageInfo; }
    CBoundedCounter* GetSplitterModel() const { return splitterModel.get(); }

private:
    struct Selection {
        int32_t kind;
        std::unique_ptr<CImageRecord> record;   // null: no current image
        // From the selection until its preview is shown, background work gives way.
        std::unique_ptr<CForegroundWork::Scope> waitedFor;
    };

    // decoders: the worker's pool, on which a file's decoding spreads.
    void LoadPreview(Selection& selection, CWorkerPool& decoders);
    int32_t LoadImageInfo(CImageRecord* record, DbConnection* conn);
    void ClearCurrent();
    void SetCurrentTitle(const char* text);
    void ReleaseRecord(std::unique_ptr<CImageRecord>& record);
    // Whether some of the keyword structure shows: the panel visible and the structure within
    // the column's shown part.
    bool StructureInSight();
    void AdjustmentChanged(int32_t code, int32_t value, int32_t data, bool fromSlider);
    void ShowAdjustmentsChanged(int32_t bigPreviewCode, int32_t value);
    // Changes the adjustment record under the preview's lock.
    void ChangeAdjustments(const std::function<void(ImageAdjustments&)>& change);
    static constexpr int32_t kAdjustmentsLockMs = 5000;

    UScrollBar* scrollBar = nullptr;
    UScrollColumn* column = nullptr;   // the sub-views below the caption, moved by the scroll bar
    SwitchablePreviewView* preview = nullptr;
    UImageControlView* controls = nullptr;   // the adjustment sliders
    USplitter* splitter = nullptr;
    USwitchableEditKeyWordsView* editKeywords = nullptr;
    USwitchableKeyWordsView* keywords = nullptr;
    CKeyWordsStructureView* structure = nullptr;   // the keyword hierarchy below the list
    UImageControlPanel* infoPanel = nullptr;
    UExifControlView* infoView = nullptr;
    std::unique_ptr<CBoundedCounter> splitterModel;
    CMainCatalog* catalogue = nullptr;
    CFileTypeRegistry* registry = nullptr;
    ImageAdjustments* adjustments = nullptr;
    ImageAdjustments* savedAdjustments = nullptr;
    std::unique_ptr<ImageAdjustments> ownAdjustments[2];
    std::unique_ptr<ImageInfo> imageInfo;
    CImageAdjuster adjuster{3};

    std::atomic<int32_t> state{-1};   // 0 stops the worker
    std::mutex queueMutex;
    std::condition_variable queueSignal;   // wakes the worker when a selection arrives
    std::deque<Selection> queue;
    bool loading = false;              // a selection is being loaded (under queueMutex)
    std::unique_ptr<CImageRecord> current;
    std::optional<CScopedConnection<CMainCatalog>> connection;   // the worker's, kept while it runs
    CUncountedViews uncountedViews;   // the worker's
    std::atomic<bool> loadRunning{false};
    std::atomic<bool> loadFinished{false};
    int32_t infoPanelHeight = 1535;
    bool scrollBack = false;   // the column slides back to its top on the timer
    int32_t lastWidth = -1;
    int32_t lastHeight = -1;
    std::atomic<int32_t> decodeCount{0};
    std::atomic<bool> structureWanted{false};   // it came into sight: the worker loads it (set under queueMutex)
    std::atomic<bool> structureLoaded{false};   // the worker loaded the keyword structure
    std::atomic<bool> structureShown{true};     // the timer has asked it to paint since
};
