// The main thumbnail grid (view 30010): the images of the chosen scope as 165 x 223 cells,
// marking, the image context menu, and the reports of the current and the marked images.
//
// Lists arrive from the library data adapter on its thread (137 clear, 135 the new list, the
// keys of the pictures in their order) and are queued; the grid's worker installs them, decodes the stored thumbnails of the visible
// cells and renders them as every thumbnail grid does (ThumbnailGridView). The worker takes
// the queued commands one at a time under the list lock; direct folder and virtual-folder
// sources (kSource) and show-image requests (kFocus) are steps of their own.
// The grid keeps a key and a mark per picture (CPictureList): the records of the cells shown
// are read by key a page at a time, and what is handed on for marked pictures (menus,
// commands, reports) is copies read by key.
#pragma once

#include "views/browse/grid/ThumbnailGridView.h"

#include <atomic>
#include <cstdint>

class CDeferredMessage;
struct ViewCommand;
class CImageRecord;
class CMarkedKeys;
class CMarkedSummary;
class CPictureList;
class CPtrList;
class CRingQueue;

class FolderContentView : public ThumbnailGridView
{
public:
    static constexpr int32_t kViewId = 30010;

    FolderContentView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                      DWORD exStyle, bool titleBar);
    ~FolderContentView() override;

    // Safe on any thread: state changes and queued commands only.
    bool HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object) override;
    void SetSize(int32_t width, int32_t height) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnRButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnKeyUp(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDblClk(WPARAM wParam, LPARAM lParam) override;

    virtual void CreateTitleBar(bool flag);
    // The neighbours that hear of marked images; none is owned.
    virtual void SetSmallStrip(CRootObject* strip);
    virtual void SetBottomInfoView(CRootObject* view);
    virtual void SetKeywordEntryView(CRootObject* view);
    void SetKeywordDataAdapter(CRootObject* adapter) { keywordAdapter = adapter; }

    // The number of records of the list, 0 for an empty one, -1 after a clear.
    int32_t GetImageCount() const { return imageCount.load(); }
    int32_t GetFirstShownRow() const { return firstShownRow.load(); }
    // True when the worker has no command pending or running and rests.
    bool IsIdle();
    // Carries out a context-menu command (CImageListSelection's ids) on the marked images, as
    // the menu does; clicked is the cell the menu was opened on, or null.
    void CarryOut(int32_t command, CImageRecord* clicked) override;
    CPtrList* MarkedRecords() override;
    // Runs fn with the list of keys and the list lock held (for tests and the benchmark);
    // false when the lock was not had.
    template <typename Fn> bool WithList(Fn fn);

protected:
    // The list's tag: 0 catalogue files, 1 virtual-folder images.
    int32_t SourceKindOf(const CImageRecord* record) const override;
    int32_t EmptyTextId() const override;
    int32_t CellCount() override;
    CImageRecord* CellRecord(int32_t index) override;
    CGridSelection Marks() override;
    int32_t ListTag() override;
    int32_t IndexOfImage(int64_t imageId) override;
    void FreeList() override;
    void Queue(int32_t code, BusWord value, BusWord second, void* object, int32_t operation);
    void RunCommand(ViewCommand* command);
    // The worker's steps: kLayout, kRender, kFocus (show an image) and kSource (a direct
    // folder or virtual-folder source).
    void TakeStep(Step now) override;
    bool TakeCommand() override;
    // A show-image request that came while the grid was busy is taken once it is free.
    bool WhileIdle() override;
    bool LooksAgainWhileIdle() override;
    void Install(CPictureList* list);
    // The held records of the marked pictures take what a command changed in their copies.
    void TakeChangesOf(CPtrList* marked);
    void UpdateTitle(bool withMarks);
    void UpdateScrollBar();
    void BroadcastMarked();
    // The bottom strip's part of a change of marks: the keys and the values it shows, read from
    // the first marked pictures (the list lock held).
    CMarkedSummary* Summarise(const CMarkedKeys& marked);
    void ShowImageStep();
    int32_t HitTest(int32_t px, int32_t py, bool toggle, bool control, bool report);
    bool ClaimBusy();
    void ReleaseBusy() { busy.store(0); }
    // Back to rest after a command or a redraw: a source or show-image request that arrived
    // meanwhile is kept for the next pass, never overwritten.
    void BecomeIdle()
    {
        if (worker.RequestUnless({Step::kSource, Step::kFocus}, Step::kIdle)) ReleaseBusy();
    }
    // A new layout pass, unless a source or show-image request waits (it lays out itself).
    void RequestLayout() { worker.RequestUnless({Step::kSource, Step::kFocus}, Step::kLayout); }
    // A request's own step is done: from that step to rest, and its claim ends.
    void FinishStep(Step own)
    {
        if (worker.RequestFrom(own, Step::kIdle)) ReleaseBusy();
    }
    // The worker's removal of the marked virtual-folder images (under the list lock, asserted
    // in debug builds).
    void RemoveMarkedFromVirtualFolder();
    // The direct folder (127) or virtual-folder (173) source, on the worker.
    void LoadDirectSource(bool isVirtual);

    CPictureList* pictures = nullptr;   // under the list lock
    int32_t hoveredIndex = -1;          // the cell under the pointer (list lock)
    int32_t rowSnapshot = 0;
    std::atomic<int32_t> imageCount{0};
    std::atomic<int32_t> busy{0};
    std::atomic<bool> commandRunning{false};
    CDeferredMessage* clearNotification = nullptr;
    int32_t loadSnapshot = -1;
    int64_t effectsImage = -1;
    int64_t folderSource = 0;
    int64_t virtualFolderSource = 0;
    std::atomic<bool> sourceIsVirtual{false};   // which of the two kSource reads
    UImageButton* filterButton = nullptr;
    std::atomic<int64_t> showImageId{-1};
    // A show-image request that came while the grid was busy; -1 none.
    std::atomic<int64_t> pendingShowImageId{-1};
    CRootObject* keywordAdapter = nullptr;
    CRingQueue* commands = nullptr;
    CRootObject* smallStrip = nullptr;
    CRootObject* bottomInfoView = nullptr;
    CRootObject* keywordEntryView = nullptr;
};

template <typename Fn> bool FolderContentView::WithList(Fn fn)
{
    if (listLock->Lock(1000) != 1) return false;
    fn(pictures);
    listLock->Unlock();
    return true;
}
