// The control panel of the visual sort: an overview of the result map, a zoom slider, a
// progress bar, a newest-first toggle and start and stop buttons. Start hands a new run to the
// result map, which answers when it is ready; the view's worker then collects every catalogue
// picture with a large enough stored thumbnail and streams it to the map.
//
// The application's services reach the view through its constructor: the catalogue, the
// preferences, the shared zoom value and the table in which busy views are registered by
// class name (all not owned; a missing table is left alone).
#pragma once

#include "core/CThreadBase.h"
#include "ui/USwitchableView.h"

#include <atomic>
#include <memory>

class CBoundedCounter;
class CDibBitmap;
class CStringObject;
struct BitmapScaleRecord;
struct ImageInfo;
class CFloatRange;
class CMainCatalog;
class CNameCounterTable;
class CPrefsStore;
class CHueFeaturePass;
class CVisualSortCollector;
class UButton;
class ULabel;
class UProgressBar;
class UScrollBar;
class USlider;
class UVisualSortPanel;
class VisualSortRun;
class VisualSortZoomArea;

struct VisualSortServices
{
    CMainCatalog* catalog = nullptr;
    CPrefsStore* prefs = nullptr;
    CFloatRange* zoom = nullptr;
    CNameCounterTable* busyViews = nullptr;
};

class USwitchableVisualSortView : public USwitchableView, public CThreadBase
{
public:
    static constexpr int32_t kViewId = 30150;
    static constexpr int32_t kPanelId = 13642;
    static constexpr int32_t kStartId = 13644;
    static constexpr int32_t kStopId = 13645;
    static constexpr int32_t kNewestFirstId = 13646;
    static constexpr int32_t kProgressId = 13647;
    static constexpr int32_t kVerticalBarId = 13648;
    static constexpr int32_t kHorizontalBarId = 13649;
    static constexpr int32_t kSliderId = 13650;
    static constexpr int32_t kZoomAreaId = 13651;
    // Stores the hue search's colour signature of every picture that has none (no control of
    // the panel sends it).
    static constexpr int32_t kComputeFeatures = 13652;
    static constexpr const char* kNewestFirstPref = "visualsort.newimagesfirst";

    USwitchableVisualSortView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width,
                              int32_t height, DWORD exStyle, bool createNow, const VisualSortServices& services);
    USwitchableVisualSortView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                              int32_t height, DWORD exStyle, bool createNow, const VisualSortServices& services);
    ~USwitchableVisualSortView() override;

    bool HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object) override;
    void OnTick() override;
    void Show() override;
    void Hide() override;
    void SetSize(int32_t width, int32_t height) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;
    DWORD Run() override;

    // The feature pass of mode 2 on the worker: 0 on success, 1 without a connection.
    int32_t ComputeAllFeatures();

    // Start enabled and stop greyed, or the reverse.
    void EnableControls(bool enabled);

    // Scales the source into a bitmap of the record's target size and writes it as a Photoshop
    // file at the path with its extension replaced by ".psd" (both texts are taken over; the
    // second is not used). False when a step fails.
    static bool SaveAsPsd(const BitmapScaleRecord* size, CDibBitmap* source, CStringObject* path,
                          CStringObject* second, ImageInfo* info, bool writeMetadata);

    // For the owner and the tests.
    int32_t Mode() const { return mode.load(); }
    UButton* StartButton() const { return startButton; }
    UButton* StopButton() const { return stopButton; }
    UButton* NewestFirstButton() const { return newestFirstButton; }
    USlider* ZoomSlider() const { return slider; }
    UProgressBar* Progress() const { return progress; }
    VisualSortZoomArea* ZoomArea() const { return zoomArea; }
    UVisualSortPanel* Panel() const { return panel; }

private:
    void SetUp(const VisualSortServices& services);
    void SetBusy(int32_t value);
    // Marks the view busy and starts the worker in mode 1 (collect) or 2 (features).
    void BeginWork(int32_t newMode);
    template <typename Control>
    Control* OnPanel(Control* control);

    VisualSortServices services;
    std::unique_ptr<CFloatRange> ownZoom;
    std::unique_ptr<CBoundedCounter> cancel;
    std::unique_ptr<CVisualSortCollector> collector;
    std::unique_ptr<CHueFeaturePass> featurePass;
    std::atomic<int32_t> mode{0};
    std::atomic<bool> finished{false};
    std::atomic<bool> newestFirst{false};
    VisualSortRun* currentRun = nullptr;   // the result map owns it

    UScrollBar* verticalBar = nullptr;
    UScrollBar* horizontalBar = nullptr;
    UVisualSortPanel* panel = nullptr;
    VisualSortZoomArea* zoomArea = nullptr;
    ULabel* caption = nullptr;
    USlider* slider = nullptr;
    UProgressBar* progress = nullptr;
    UButton* newestFirstButton = nullptr;
    UButton* startButton = nullptr;
    UButton* stopButton = nullptr;
};
