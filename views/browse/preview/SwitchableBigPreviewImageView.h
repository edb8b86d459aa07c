// The picture as large as the window allows. The small strip sends the record to show
// (bus::kBigPreviewShow); the worker takes the stored preview, or decodes the file once and
// stores it as the preview, turns it by its orientation, fits it to the window, applies the
// picture's adjustment values and draws it centred with the shooting-data box in its lower
// right corner. It tells the information view (kImageShown) and the adjustment view
// (kShowAdjustments) about the picture, and the side panel's adjustment commands (kAdjustmentSet
// to kAdjustmentsRestored) re-apply or store the values.
//
// A record that arrives while another loads replaces the waiting one and is shown next.
// The view's mutex guards the bitmaps, the working pixels and the current record between the
// worker and paint; handlers only set the state or the pending record.
#pragma once

#include "catalogue/CScopedConnection.h"
#include "catalogue/CUncountedViews.h"
#include "core/CNamedMutex.h"
#include "core/CThreadBase.h"
#include "core/CWorkerPool.h"
#include "imaging/CJpegBlobDecoder.h"
#include "ui/USwitchableView.h"
#include "views/browse/preview/CBusyAnimation.h"
#include "views/browse/preview/CFittedPicture.h"

#include <algorithm>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CBoundedCounter;
struct DbConnection;
class CDibBitmap;
class CFileTypeRegistry;
class CGdiFont;
class CImageRecord;
class CMainCatalog;
class CPtrList;
class CShootingDataOverlay;
class UImageButton;
class USplitter;
struct ImageAdjustments;
struct ImageInfo;

class SwitchableBigPreviewImageView : public USwitchableView, public CThreadBase, public CJpegBlobDecoder
{
public:
    static constexpr int32_t kTitleHeight = 26;
    static constexpr int32_t kBackground = 0x303030;
    static constexpr int32_t kSplitterId = 13526;
    static constexpr int32_t kSplitterWidth = 6;
    static constexpr int32_t kMinimumColumn = 100;
    enum State : int32_t { kStop = 0, kIdle = -1, kAdjust = 1, kFit = 2, kLoad = 3, kRedraw = 4 };

    SwitchableBigPreviewImageView(CApplicationBase* application, HWND parent, int32_t id, int32_t x, int32_t y,
                                  int32_t width, int32_t height, DWORD exStyle, bool createNow);
    ~SwitchableBigPreviewImageView() override;

    // Starts or stops the busy animation (from any thread; the timer tick runs it).
    virtual void SetBusy(bool on);
    virtual void RequestAdjust();
    // Whether the last load gave a picture (without one the worker draws the missing-picture text).
    virtual void SetHasImage(bool flag);
    virtual bool CreateBackBuffer(int32_t width, int32_t height);
    virtual bool Lock(int32_t milliseconds);
    virtual void Unlock();
    virtual bool DrawImage();
    virtual void ShowTitleBarWithButtons(bool flag);
    // The menu of the shown picture at the cursor; the chosen item goes to RunMenuItem.
    virtual void ShowContextMenu();
    // Carries out a menu item for the owning list that holds a copy of the shown record; the
    // list goes with the message that takes it over, else it is deleted.
    virtual void RunMenuItem(int32_t item, CPtrList* list);
    // An owning list with a copy of the shown record (null without one).
    CPtrList* CopyCurrent();

    bool HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object) override;
    void OnTick() override;
    void SetSize(int32_t width, int32_t height) override;
    // Hidden at start and while another mode shows, the view fits and draws its picture at its
    // size when shown, not at every layout.
    void Show() override;
    void Hide() override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnRButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDblClk(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;
    DWORD Run() override;

    // For the tests: idle with nothing waiting; the shown picture's fitted size; a pixel of
    // the composed picture (x, y from the top of the area under the title bar).
    bool IsIdle();
    void GetDisplaySize(int32_t* width, int32_t* height);
    COLORREF GetBackPixel(int32_t x, int32_t y);
    bool IsAnimating() const { return animation->IsRunning(); }
    bool IsOverlayDrawn() const { return overlayDrawn; }
    int32_t GetDecodeCount() const { return decodeCount; }
    CShootingDataOverlay* GetOverlay() const { return overlay.get(); }
    USplitter* GetSplitter() const { return splitter; }
    const uint32_t* GetWorkingPixels() const { return picture.AdjustedPixels(); }
    // The fitted, unadjusted pixels (bottom-up rows of blue, green, red).
    const uint8_t* GetFittedPixels();

private:
    void LoadImage();
    bool LoadImageInfo(CImageRecord* record, DbConnection* conn);
    void FitToWindow();
    void ApplyAdjustments();
    void DrawOverlay(HDC hdc, int32_t left, int32_t top, int32_t right, int32_t bottom);
    void StoreAdjustments();
    void SetState(int32_t value);
    // The splitter was dragged to the screen point: the middle column takes its width.
    void DragMiddleColumn(int32_t screenPoint);

    CApplicationBase* application;
    std::atomic<int32_t> state{kIdle};
    std::atomic<bool> hidden{true};         // for the worker: a hidden view's picture is made when shown
    std::atomic<bool> fitWhenShown{true};   // sized, loaded or adjusted while hidden: Show fits and draws
    CMainCatalog* catalogue = nullptr;
    CFileTypeRegistry* registry = nullptr;
    UImageButton* menuButton = nullptr;
    UImageButton* overlaySwitch = nullptr;
    std::unique_ptr<CBoundedCounter> splitterPosition;
    USplitter* splitter = nullptr;
    std::unique_ptr<CGdiFont> captionFont;
    std::unique_ptr<CDibBitmap> backBuffer;
    int32_t backWidth = 0, backHeight = 0;
    ImageAdjustments* adjustments = nullptr;
    std::unique_ptr<ImageAdjustments> ownAdjustments;
    std::unique_ptr<ImageInfo> infoCopy;
    std::unique_ptr<ImageInfo> info;
    CNamedMutex mutex{"MutexSwitchableBigPreviewImageView", false};
    bool hasPicture = false;
    std::mutex wakeMutex;   // with wake: a new state starts the worker at once
    std::condition_variable wake;
    std::mutex pendingMutex;   // the pending record between the handler and the worker
    std::unique_ptr<CImageRecord> pending;
    std::unique_ptr<CImageRecord> current;
    std::optional<CScopedConnection<CMainCatalog>> connection;   // the worker's, kept while it runs
    CUncountedViews uncountedViews;                               // the worker's
    std::string caption;
    std::unique_ptr<CShootingDataOverlay> overlay;
    // With the worker itself, four threads adjust a 1024-pixel preview well within a frame.
    CWorkerPool adjustPool{std::min(3, CWorkerPool::DefaultThreadCount())};
    CFittedPicture picture{&adjustPool};
    std::atomic<bool> overlayDrawn{false};
    std::atomic<int32_t> decodeCount{0};
    std::atomic<bool> loading{false};
    std::atomic<bool> stepRunning{false};   // the worker runs a step (the state is already idle)
    std::unique_ptr<CBusyAnimation> animation;
};
