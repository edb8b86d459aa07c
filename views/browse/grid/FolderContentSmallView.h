// The single row of small thumbnails (92 x 92 cells) under a thin scroll bar along the bottom
// of the main window. It shows every list the grid shows (136 after 138, handed by the library
// data adapter as keys: the strip reads the records of the cells it shows) and the lists of
// searches and keywords; a click makes the grid and the search results jump to the image (143,
// 144), a double click opens it in the full-window preview (126 (4, 1), 204, 203), a right
// click opens the context menu of the marked images.
//
// Like the grid it has a worker at idle priority that sleeps until woken, a command queue for
// the callers on other threads, a list lock, the grid picture its worker draws (CGridPicture)
// and a busy flag. The list is the worker's: every list handed over (the library's, a search's,
// a folder's) and a medium deletion (150) reach it through the queue, in order, and none is
// dropped. The busy flag keeps a click, a hover or a focus request away while the worker
// still draws for the one before; it is claimed by them alone and ends when the worker rests.
#pragma once

#include "core/CNamedMutex.h"
#include "ui/CGridPicture.h"
#include "ui/CGridSelection.h"
#include "views/browse/grid/CPictureList.h"
#include "ui/CVisibleCellsWorker.h"
#include "ui/USwitchableView.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CBottomInfoView;
class CDibBitmap;
class CGdiFont;
class CImageRecord;
class CMainCatalog;
class CPageReader;
class CPreviewSource;
class CPtrList;
class CRingQueue;
class CSkinBitmap;
class CThumbnailReader;
class UScrollBar;

class FolderContentSmallView : public USwitchableView, private CVisibleCellsWorker::Steps
{
public:
    static constexpr int32_t kCell = 92;
    static constexpr int32_t kBarHeight = 6;
    static constexpr float kThumbnailScale = 0.65f;

    FolderContentSmallView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width,
                           int32_t height, DWORD exStyle, bool createNow);
    ~FolderContentSmallView() override;

    virtual int32_t SpareSlotA() { return 0; }
    virtual int32_t SpareSlotB() { return 0; }
    virtual int32_t SpareSlotC() { return 0; }
    virtual int32_t SpareSlotD() { return 0; }
    virtual void SpareSlotE() {}
    virtual void SetGridView(CRootObject* grid);
    virtual void SetBottomInfoView(CRootObject* view);

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    void SetSize(int32_t width, int32_t height) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnRButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDblClk(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;
    bool OnKeyUp(WPARAM wParam, LPARAM lParam) override;

    // Carries out a context menu item on the marked images (the menu's choice).
    void RunMenuItem(int32_t item);

    // For the tests and the application.
    bool IsIdle();
    int32_t GetImageCount() const { return imageCount; }
    int32_t GetFirstShown() const { return firstShown.load(); }
    // Marked flags of the shown list, in order.
    std::string MarkedPattern();
    CImageRecord* GetRecord(int32_t index);
    COLORREF GetOffscreenPixel(int32_t x, int32_t y);
    int32_t VisibleCells();

private:
    // The worker's steps: kLayout, kRender, kInstall and kFocus, asked for by the
    // user-interface thread; it redraws from the list it holds and goes back to idle.
    using Step = CVisibleCellsWorker::State;
    // What a queued command does; its object goes with it to the worker, which owns it then.
    enum class Operation : int32_t {
        kInstall = 1,
        kAppend,
        kClear,
        kLetGo,
        kReloadThumbnails,
        kRatings,
        kRotations,
        kKeywordQuery,
    };

    void TakeStep(Step now) override;
    bool TakeCommand() override;
    // The worker's last step: the connection it kept closes on its thread.
    void WorkerEnds() override;
    void Queue(int32_t code, int32_t value, void* object, Operation operation);
    static void FreeObject(Operation operation, void* object);
    void RunCommand(Operation operation, int32_t value, void* object);
    bool ClaimBusy();
    // A click or double click waits for the worker to finish drawing the one before, so that
    // no click of the user is lost (at most kInputWaitMs).
    bool ClaimBusyForInput();
    void ReleaseBusy() { busy = 0; }
    // A step is done: the worker rests unless another was asked for meanwhile, and only then
    // does a claim end (the next step still draws for it).
    void FinishStep(Step own)
    {
        if (worker.RequestFrom(own, Step::kIdle)) ReleaseBusy();
    }
    void SyncScrollBar(CPictureList* list);
    bool LoadVisibleThumbnails();
    void Render();
    void InstallPending();
    void ClearList(bool cleared);
    void Repaint(bool now);
    int32_t HitCell(int32_t x, int32_t y, bool byXOnly);
    // Copies of the marked records in list order (owning), read by key where not held.
    CPtrList* CollectMarked();
    CPtrList* CopyForDialog();
    void SendMarkedNotification(CPtrList* marked);
    // The keys of a folder or virtual folder as a list for the strip; null without a connection.
    CPictureList* ReadFolder(int64_t id, bool virtualFolder);
    int32_t ListTag();

    UScrollBar* scrollBar = nullptr;
    CMainCatalog* catalogue = nullptr;
    CPictureList* images = nullptr;
    CPictureList* pendingList = nullptr;
    CGridPicture picture;
    std::atomic<int32_t> firstShown{0};
    std::unique_ptr<CGdiFont> numberFont;
    std::unique_ptr<CGdiFont> messageFont;
    int32_t imageCount = 0;
    std::atomic<int32_t> busy{0};
    // Set before a command leaves the queue and cleared once it ran: between the two the
    // queue is empty and the state may still read idle.
    std::atomic<bool> commandRunning{false};
    std::unique_ptr<CSkinBitmap> leftEdge;
    std::unique_ptr<CSkinBitmap> rightEdge;
    CNamedMutex listMutex{"MutexFolderContentSmallViewulistfolder", false};
    int32_t hovered = -1;   // the index of the cell under the pointer
    int64_t focusId = 0;
    int32_t focusTag = 0;
    std::unique_ptr<CPreviewSource> previewSource;
    std::unique_ptr<CThumbnailReader> thumbnails;   // goes before the preview source
    std::unique_ptr<CPageReader> pages;              // the pages of the list held by key
    COLORREF highlight = 0xFFBB77;
    std::unique_ptr<CRingQueue> commands;
    CRootObject* grid = nullptr;
    CRootObject* bottomInfo = nullptr;
    // The marks of the shown list (list lock).
    CGridSelection selection{[this] { return images ? images->Count() : 0; },
                             [this] { return images ? images->Marks() : nullptr; }};
    CVisibleCellsWorker worker{*this};
};
