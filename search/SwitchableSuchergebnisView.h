// The search result view (view 30080): the pictures an image search found, as a grid of
// 165 x 223 thumbnail cells in the middle column.
//
// A criteria search (and the hue search's take-over) hands over a finished list (37); a
// pattern search is announced (186, carrying a deferred 187 with the search's LiveHitList): the
// view empties itself, sends the 187 back from its worker, which starts the search, and then
// takes every published hit into the grid while the search runs, until 189 says it ended.
// The worker decodes the stored thumbnails of the visible cells and renders the grid into an
// off-screen picture that the paint handler only copies. Clicks mark and choose pictures, a
// double click opens one, "a" and "d" mark all or none, and the shared picture context menu
// acts on the marked pictures.
#pragma once

#include "core/CNamedMutex.h"
#include "core/CThreadBase.h"
#include "imaging/CJpegBlobDecoder.h"
#include "ui/USwitchableView.h"
#include "views/browse/grid/CImageListSelection.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class CDeferredMessage;
class CDibBitmap;
class CFolderContentCellPainter;
class CImageRecord;
class CMainCatalog;
class CPreviewSource;
class CPtrList;
class LiveHitList;
class UImageButton;
class UScrollBar;
struct ImageAdjustments;

// The grid's cells are drawn as the thumbnail grid draws them, with the same fonts.
using SearchResultCellPainter = CFolderContentCellPainter;

class SwitchableSuchergebnisView : public USwitchableView,
                                   public CThreadBase,
                                   public CJpegBlobDecoder,
                                   public CImageListSelection
{
public:
    static constexpr int32_t kViewId = 30080;
    static constexpr int32_t kTitleText = 616;
    static constexpr int32_t kEmptyText = 960;
    static constexpr int32_t kMarkedText = 323;
    static constexpr int32_t kCellWidth = 165;
    static constexpr int32_t kCellHeight = 223;
    static constexpr int32_t kMarkAllButton = 13515;
    static constexpr int32_t kUnmarkAllButton = 13516;
    // Messages.
    static constexpr int32_t kResultList = 37;
    static constexpr int32_t kReveal = 144;
    static constexpr int32_t kRefresh = 149;
    static constexpr int32_t kPatternAnnounced = 186;
    static constexpr int32_t kPatternEnded = 189;
    static constexpr int32_t kClear = 190;

    enum State : int32_t {
        kIdle = -1,
        kNewList = 1,
        kRedraw = 3,
        kAfterRotation = 4,
        kStartPattern = 5,
        kLiveHits = 6,
        kPatternDone = 7,
        kAfterAdjustments = 8,
        kRevealStep = 9,
    };

    SwitchableSuchergebnisView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width,
                               int32_t height, DWORD exStyle, bool createNow);
    ~SwitchableSuchergebnisView() override;

    bool HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object) override;
    void SetSize(int32_t width, int32_t height) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnRButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;
    bool OnChar(WPARAM wParam, LPARAM lParam) override;
    bool OnKeyUp(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDblClk(WPARAM wParam, LPARAM lParam) override;
    DWORD Run() override;

    // The title bar with the mark-all and unmark-all buttons.
    virtual void SetupTitleBar(bool flag);

    // Geometry of the grid for a client size (also what the tests ask).
    static int32_t Columns(int32_t clientWidth);
    int32_t VisibleRows();
    // The rotation commands (1 forward, 2 back, 0 reset) on the marked records; the last result.
    int32_t RotateMarked(CPtrList* marked, int32_t direction);
    // Stores the adjustments for every record of the list (both taken over); false when one failed.
    bool ApplyAdjustments(CPtrList* copies, ImageAdjustments* adjustments);
    // Carries out a context-menu command on the records of the last menu.
    void CarryOut(int32_t command, CImageRecord* clicked);
    void UpdateCaption();

    // For the owner and the tests.
    int32_t GetState() const { return state.load(); }
    int32_t GetCount() const { return count.load(); }
    int32_t GetTopRow() const { return topRow.load(); }
    bool IsBusy() const { return busy.load(); }
    bool IsPendingRedraw() const { return pendingRedraw.load(); }
    UScrollBar* GetScrollBar() const { return scrollBar; }
    CDibBitmap* GetPicture() const { return picture; }
    // Runs fn with the list mutex held (for tests); false when not had.
    template <typename Fn> bool WithList(Fn fn);

private:
    template <typename Fn> void Walk(int32_t width, int32_t height, Fn fn);
    void ClientSize(int32_t* width, int32_t* height);
    void AskRefresh();
    void SetState(int32_t value);
    bool LoadVisibleThumbnails();
    bool DecodeThumbnail(CImageRecord* record);
    void Render();
    void Repaint();
    void UpdateScrollRange(CPtrList* list);
    void FreeResultList();
    void ClearView();
    void TakeHits(bool includingLast);
    void StepNewList();
    void StepRedraw();
    void StepAfterRotation();
    void StepStartPattern();
    void StepLiveHits();
    void StepPatternDone();
    void StepAfterAdjustments();
    void StepReveal();
    int32_t HitTest(int32_t px, int32_t py, bool control, bool selectMode, bool open, bool* hit);
    CPtrList* CopyList(CPtrList* marked, bool full);
    static void TitleTimer(HWND hwnd, UINT message, UINT_PTR id, DWORD time);
    static constexpr UINT_PTR kTitleTimer = 30081;

    std::atomic<int32_t> state{kIdle};
    CPtrList* resultList = nullptr;        // under the list mutex
    // Handed over by 37 on any thread, taken by the worker; never waits for the list mutex.
    std::atomic<CPtrList*> incomingList{nullptr};
    CDibBitmap* picture = nullptr;         // under the picture mutex
    int32_t lastWidth = -1;
    int32_t lastHeight = -1;
    std::atomic<int32_t> topRow{0};
    int32_t lastRenderedTopRow = -1;
    std::atomic<int32_t> count{0};
    std::atomic<CDeferredMessage*> announcement{nullptr};   // owned; set by 186, sent back by the worker
    CMainCatalog* catalogue = nullptr;
    LiveHitList* hitStream = nullptr;      // the image search view's; under the list mutex
    std::atomic<bool> busy{false};
    std::atomic<bool> pendingRedraw{false};
    CNamedMutex* pictureLock = nullptr;
    CNamedMutex* listLock = nullptr;
    CNamedMutex* captionLock = nullptr;
    UImageButton* markAllButton = nullptr;
    UImageButton* unmarkAllButton = nullptr;
    CPreviewSource* previewSource = nullptr;
    std::atomic<int64_t> revealKey{0};
    UScrollBar* scrollBar = nullptr;
    std::unique_ptr<SearchResultCellPainter> painter;
    std::string pendingTitle;              // under the caption lock
};

template <typename Fn> bool SwitchableSuchergebnisView::WithList(Fn fn)
{
    if (listLock->Lock(1000) != 1)
        return false;
    fn(resultList);
    listLock->Unlock();
    return true;
}
