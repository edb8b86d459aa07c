// The search result view (view 30080): the pictures an image search found, as a grid of
// 165 x 223 thumbnail cells in the middle column.
//
// A criteria search hands its hits' keys over a batch at a time: the first batch as a new list
// (bus::kSearchResults), the rest appended (kMoreSearchResults), each tagged with the search's
// number so that a late batch of a search no longer shown is dropped. The grid keeps a key and a
// mark per hit (CPictureList) and reads the records of the cells shown by key a page at a time;
// what is handed on for marked hits (menus, commands) is copies read by key, and a hit deleted
// meanwhile is an empty cell that nothing is handed on for. The hue search's take-over hands a
// whole list of records (kSearchResults), and a pattern search's hits carry their found
// regions: both are kept whole. A pattern search is announced
// (kPatternAnnounced, carrying a deferred kStartPatternSearch with the search's LiveHitList):
// the view empties itself, sends the kStartPatternSearch back from its worker, which starts
// the search, and then takes every published hit into the grid while the search runs, until
// kPatternSearchEnded says it ended.
// The worker decodes and renders the visible cells as every thumbnail grid does
// (ThumbnailGridView); a new list or batch is kInstall, a redraw kLayout, the pattern search
// kStart, kFollow and kFinish, a jump to one picture kFocus. Clicks mark and choose pictures, a
// double click opens one, "a" and "d" mark all or none, and the shared picture context menu
// acts on the marked pictures.
#pragma once

#include "views/browse/grid/ThumbnailGridView.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class CDeferredMessage;
class CImageRecord;
class CPictureList;
class CPtrList;
class LiveHitList;
struct ImageAdjustments;

class SwitchableSuchergebnisView : public ThumbnailGridView
{
public:
    static constexpr int32_t kViewId = 30080;
    static constexpr int32_t kTitleText = 616;
    static constexpr int32_t kEmptyText = 960;
    static constexpr int32_t kMarkedText = 323;
    static constexpr int32_t kMarkAllButton = 13515;
    static constexpr int32_t kUnmarkAllButton = 13516;
    using State = CVisibleCellsWorker::State;

    SwitchableSuchergebnisView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width,
                               int32_t height, DWORD exStyle, bool createNow);
    ~SwitchableSuchergebnisView() override;

    bool HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object) override;
    void SetSize(int32_t width, int32_t height) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnRButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnKeyUp(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDblClk(WPARAM wParam, LPARAM lParam) override;

    // The title bar with the mark-all and unmark-all buttons.
    virtual void SetupTitleBar(bool flag);

    CPtrList* MarkedRecords() override;

    // The rotation commands (1 forward, 2 back, 0 reset) on the marked records; the last result.
    int32_t RotateMarked(CPtrList* marked, int32_t direction);
    // Stores the adjustments for every record of the list (both taken over); false (and the person is told) when one failed.
    bool ApplyAdjustments(CPtrList* copies, ImageAdjustments* adjustments);
    // Carries out a context-menu command on the records of the last menu.
    void CarryOut(int32_t command, CImageRecord* clicked) override;
    void UpdateCaption();

    // For the owner and the tests.
    State GetState() const { return worker.Current(); }
    int32_t GetCount() const { return count.load(); }
    int32_t GetTopRow() const { return firstShownRow.load(); }
    bool IsBusy() const { return busy.load(); }
    bool IsPendingRedraw() const { return pendingRedraw.load(); }
    // Runs fn with the hits and the list lock held; false when the lock was not had.
    template <typename Fn> bool WithList(Fn fn);

protected:
    // Each record says what it stands for: a search finds catalogue files and virtual-folder
    // images alike.
    int32_t SourceKindOf(const CImageRecord* record) const override;
    int32_t EmptyTextId() const override;
    int32_t CellCount() override;
    CImageRecord* CellRecord(int32_t index) override;
    CGridSelection Marks() override;
    int32_t ListTag() override;
    int32_t IndexOfImage(int64_t imageId) override;
    void FreeList() override;

private:
    void TakeStep(Step now) override;
    // An announced pattern search, before whatever else was asked meanwhile.
    bool TakeCommand() override;
    // Batches that came while another step ran.
    bool WhileIdle() override;
    void AskRefresh();
    bool LoadVisibleThumbnails();
    void UpdateScrollRange(int32_t hits);
    // Makes a list of hits the one shown; its keys are read from the catalogue.
    void Install(CPictureList* list);
    void ClearView();
    // Frees what waits in the hand-over; the caller holds handOverLock.
    void DropIncoming();
    void TakeHits(bool includingLast);
    void StepNewList();
    // Whether every cell the screen can show is shown (under the list mutex).
    bool ScreenFull();
    void StepRedraw();
    void StepAfterRotation();
    void StepStartPattern();
    void StepLiveHits();
    void StepPatternDone();
    void StepAfterAdjustments();
    void StepReveal();
    int32_t HitTest(int32_t px, int32_t py, bool control, bool selectMode, bool open, bool* hit);

    // Handed over by 37 and 38 on any thread, taken by the worker; never waits for the list
    // mutex. incomingSearch is the number of the search whose further batches are taken (0:
    // none); every batch waiting belongs to it.
    std::mutex handOverLock;
    CPictureList* incomingList = nullptr;
    std::vector<CPictureList*> incomingBatches;
    int32_t incomingSearch = 0;
    CPictureList* pictures = nullptr;   // the hits shown; under the list lock
    int32_t lastRenderedTopRow = -1;
    std::atomic<int32_t> count{0};
    std::atomic<CDeferredMessage*> announcement{nullptr};   // owned; set by 186, sent back by the worker
    LiveHitList* hitStream = nullptr;      // the image search view's; under the list mutex
    std::atomic<bool> busy{false};
    std::atomic<bool> pendingRedraw{false};
    std::atomic<int64_t> revealKey{0};
};

template <typename Fn> bool SwitchableSuchergebnisView::WithList(Fn fn)
{
    if (listLock->Lock(1000) != 1)
        return false;
    fn(pictures);
    listLock->Unlock();
    return true;
}
