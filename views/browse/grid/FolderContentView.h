// The main thumbnail grid (view 30010): the images of the chosen scope as 165 x 223 cells,
// marking, the image context menu, and the reports of the current and the marked images.
//
// Lists arrive from the library data adapter on its thread (137 clear, 135 the new list) and
// are queued; the grid's worker installs them, decodes the stored thumbnails of the visible
// cells, renders every visible cell into an off-screen bitmap and invalidates the window, whose
// paint handler only copies that bitmap under the bitmap lock (never the list lock, so a
// repaint asked for while the worker holds the list never waits on it).
#pragma once

#include "imaging/CJpegBlobDecoder.h"
#include "core/CNamedMutex.h"
#include "core/CThreadBase.h"
#include "ui/USwitchableView.h"
#include "views/browse/grid/CImageListSelection.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDeferredMessage;
struct ViewCommand;
class CDibBitmap;
class CFolderContentCellPainter;
class CImageRecord;
class CMainCatalog;
class CNamedMutex;
class CPreviewSource;
class CPtrList;
class CRingQueue;
class CWorkerPool;
class UImageButton;
class UScrollBar;

class FolderContentView : public USwitchableView, public CThreadBase, public CJpegBlobDecoder, public CImageListSelection
{
public:
    static constexpr int32_t kViewId = 30010;
    static constexpr int32_t kCellWidth = 165;
    static constexpr int32_t kCellHeight = 223;
    enum State : int32_t {
        kIdle = -1, kStop = 0, kLayout = 1, kFolderSource = 4, kRedraw = 5, kShowImage = 6,
        kVirtualFolderSource = 128
    };

    FolderContentView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                      DWORD exStyle, bool titleBar);
    ~FolderContentView() override;

    // Safe on any thread: state changes and queued commands only.
    bool HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object) override;
    void SetSize(int32_t width, int32_t height) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnRButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;
    bool OnChar(WPARAM wParam, LPARAM lParam) override;
    bool OnKeyUp(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDblClk(WPARAM wParam, LPARAM lParam) override;

    virtual void CreateTitleBar(bool flag);
    // The neighbours that hear of marked images; none is owned.
    virtual void SetSmallStrip(CRootObject* strip);
    virtual void SetBottomInfoView(CRootObject* view);
    virtual void SetKeywordEntryView(CRootObject* view);
    void SetKeywordDataAdapter(CRootObject* adapter) { keywordAdapter = adapter; }

    DWORD Run() override;

    // Geometry of the layout for a client size (also what tests and the benchmark ask).
    static int32_t Columns(int32_t clientWidth);
    int32_t VisibleRows();
    // The number of records of the list, 0 for an empty one, -1 after a clear.
    int32_t GetImageCount() const { return imageCount.load(); }
    int32_t GetFirstShownRow() const { return firstShownRow.load(); }
    // True when the worker has no command pending or running and rests.
    bool IsIdle();
    // Runs fn with the list lock held (for tests and the benchmark); false when not had.
    template <typename Fn> bool WithList(Fn fn);
    CDibBitmap* GetPicture() const { return picture; }

    // One layout pass as the worker makes it: decodes the visible thumbnails and renders.
    // The list lock must be held. Returns whether a thumbnail was decoded.
    bool DecodeVisible();
    void Render();
    // Carries out a context-menu command (CImageListSelection's ids) on the marked images, as
    // the menu does; clicked is the cell the menu was opened on, or null.
    void CarryOut(int32_t command, CImageRecord* clicked);

protected:
    void Queue(int32_t code, BusWord value, BusWord second, void* object, int32_t operation);
    void RunCommand(ViewCommand* command);
    void Install(CPtrList* list);
    void FreeList();
    void Redraw();
    void UpdateTitle(bool withMarks);
    static void TitleTimer(HWND hwnd, UINT message, UINT_PTR id, DWORD time);
    static constexpr UINT_PTR kTitleTimer = 30011;
    void UpdateScrollBar();
    void BroadcastMarked();
    void RunState();
    void ShowImageStep();
    int32_t HitTest(int32_t px, int32_t py, bool toggle, bool control, bool report);
    CPtrList* CopyForDialog(CPtrList* marked, bool withSource);
    bool ClaimBusy();
    void ReleaseBusy() { busy.store(0); }
    // Back to rest after a command or a redraw: a source or show-image request that arrived
    // meanwhile (4, 6, 128) is kept for the next pass, never overwritten.
    void BecomeIdle()
    {
        int32_t current = state.load();
        while (current != kFolderSource && current != kVirtualFolderSource && current != kShowImage &&
               current != kStop) {
            if (state.compare_exchange_weak(current, kIdle)) {
                ReleaseBusy();
                return;
            }
        }
    }
    // A new layout pass, unless a source or show-image request waits (it lays out itself).
    void RequestLayout()
    {
        int32_t current = state.load();
        while (current != kFolderSource && current != kVirtualFolderSource && current != kShowImage &&
               current != kStop) {
            if (state.compare_exchange_weak(current, kLayout)) return;
        }
    }
    // A request's own step is done: from that state to rest, and its claim ends.
    void FinishStep(int32_t own)
    {
        int32_t expected = own;
        if (state.compare_exchange_strong(expected, kIdle)) ReleaseBusy();
    }
    struct ThumbnailJob;
    // Reads the record's stored thumbnail and hands its decoding to the pool; false when it
    // has none to decode.
    bool ReadThumbnail(CImageRecord* record, std::vector<std::unique_ptr<ThumbnailJob>>& jobs);
    // Stores the adjustments for every copied record (taking both over); 64 with text 1068
    // when one could not be stored.
    void StoreAdjustments(CPtrList* copies, struct ImageAdjustments* adjustments);
    // The worker's removal of the marked virtual-folder images (list lock held).
    void RemoveMarkedFromVirtualFolder();
    // The direct folder (127) or virtual-folder (173) source, on the worker.
    void LoadDirectSource(bool isVirtual);

    UScrollBar* scrollBar = nullptr;
    CMainCatalog* catalogue = nullptr;
    CPtrList* imageList = nullptr;
    std::atomic<int32_t> state{kIdle};
    CDibBitmap* picture = nullptr;       // shown by the paint handler (bitmap lock)
    CDibBitmap* backPicture = nullptr;   // the worker's drawing, swapped in when done
    int32_t lastWidth = -1;
    int32_t lastHeight = -1;
    std::atomic<int32_t> firstShownRow{0};
    int32_t rowSnapshot = 0;
    std::atomic<int32_t> imageCount{0};
    std::atomic<int32_t> busy{0};
    std::atomic<bool> commandRunning{false};
    CDeferredMessage* clearNotification = nullptr;
    int32_t loadSnapshot = -1;
    int64_t effectsImage = -1;
    int64_t folderSource = 0;
    int64_t virtualFolderSource = 0;
    CNamedMutex* bitmapLock = nullptr;
    CNamedMutex* listLock = nullptr;
    CNamedMutex* titleLock = nullptr;
    UImageButton* markAllButton = nullptr;
    UImageButton* unmarkAllButton = nullptr;
    UImageButton* filterButton = nullptr;
    CPreviewSource* previewSource = nullptr;
    std::atomic<int64_t> showImageId{-1};
    // A show-image request that came while the grid was busy; -1 none.
    std::atomic<int64_t> pendingShowImageId{-1};
    CRootObject* keywordAdapter = nullptr;
    CRingQueue* commands = nullptr;
    CImageRecord* hovered = nullptr;
    CRootObject* smallStrip = nullptr;
    CRootObject* bottomInfoView = nullptr;
    CRootObject* keywordEntryView = nullptr;
    std::unique_ptr<CFolderContentCellPainter> painter;
    std::unique_ptr<CWorkerPool> decoders;   // the visible thumbnails' decoding
    std::atomic<int32_t> clientWidth{0};
    std::atomic<int32_t> clientHeight{0};
    std::string pendingTitle;   // under the title lock
};

template <typename Fn> bool FolderContentView::WithList(Fn fn)
{
    if (listLock->Lock(1000) != 1) return false;
    fn(imageList);
    listLock->Unlock();
    return true;
}
