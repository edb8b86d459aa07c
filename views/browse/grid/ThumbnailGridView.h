// What every grid of 165 x 223 thumbnail cells does alike: the thumbnail grid of the browser
// and the search result grid build on it.
//
// The grid owns one list under the list lock: the records themselves (the search results), or
// the keys of the pictures whose records are read a page at a time for the cells shown (the
// library grid, which gives the cells through CellCount and CellRecord). Its worker (CVisibleCellsWorker, the
// one every grid of cells runs; each grid gives the steps) decodes the stored thumbnails of the
// visible cells (read one after another, decoded side by side on a small pool) and renders the
// visible cells into the grid picture (CGridPicture); the paint handler only copies the shown
// picture, so a repaint never waits for the list.
// The caption is composed on any thread and carried to the user-interface thread by a one-shot
// timer. Clicks find their cell through the same walk the render places the cells by, and the
// picture context menu's commands that only hand copies of the marked records to others are
// carried out here; each grid adds its own sources, states and commands.
#pragma once

#include "core/CNamedMutex.h"
#include "core/CPtrList.h"
#include "imaging/CJpegBlobDecoder.h"
#include "ui/CCellGridLayout.h"
#include "ui/CGridPicture.h"
#include "ui/CVisibleCellsWorker.h"
#include "ui/USwitchableView.h"
#include "views/browse/grid/CImageListSelection.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFolderContentCellPainter;
class CImageRecord;
class CMainCatalog;
class CPageReader;
class CPointerArray;
class CPreviewSource;
class CPtrList;
class CThumbnailReader;
class UImageButton;
class UScrollBar;
struct ImageAdjustments;

class ThumbnailGridView : public USwitchableView,
                          public CJpegBlobDecoder,
                          public CImageListSelection,
                          protected CVisibleCellsWorker::Steps
{
public:
    static constexpr int32_t kCellWidth = 165;
    static constexpr int32_t kCellHeight = 223;
    static constexpr CCellGridLayout kLayout{kCellWidth, kCellHeight};

    ~ThumbnailGridView() override;

    void SetSize(int32_t width, int32_t height) override;
    // A grid that starts hidden draws first when shown (its worker may wait for that).
    void Show() override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;
    bool OnChar(WPARAM wParam, LPARAM lParam) override;

    // Geometry of the layout for a client size (also what tests and the benchmark ask).
    static int32_t Columns(int32_t clientWidth) { return kLayout.Columns(clientWidth); }
    int32_t VisibleRows();

    // One layout pass as the worker makes it: decodes the visible thumbnails and renders.
    // The list lock must be held (asserted in debug builds). Returns whether a thumbnail was
    // decoded.
    bool DecodeVisible();
    void Render();
    // The same pass with each cell drawn as soon as its thumbnail is decoded, while the pool
    // decodes the next ones: a new screen takes its reading and decoding or its drawing,
    // whichever is longer, instead of both. Whether a thumbnail was decoded.
    bool DecodeAndRender();
    // How many pictures Render has drawn (for tests and the benchmark: a scrolled screen is
    // shown once the next picture is drawn), and a wait until more than `seen` were drawn.
    uint64_t PicturesDrawn() const { return picturesDrawn.load(); }
    void WaitForPictureAfter(uint64_t seen) const { picturesDrawn.wait(seen); }
    // Whether the idle worker is done faulting in what the next screen's thumbnails take (for
    // tests and the benchmark: a person looks at a screen before scrolling on).
    bool NextScreenReady() const { return faultInCells.load() == 0; }
    CGridPicture& GetPicture() { return picture; }
    UScrollBar* GetScrollBar() const { return scrollBar; }
    // Runs fn with the list lock held (for tests and the benchmark); false when not had.
    template <typename Fn> bool WithList(Fn fn);

    // Carries out a context-menu command (CImageListSelection's ids) on the records of the
    // last menu; clicked is the cell the menu was opened on, or null.
    virtual void CarryOut(int32_t command, CImageRecord* clicked) = 0;
    // A new list of the marked records, as the context menu names them (with the list lock
    // held): the list's own records, or (an owning list) copies read by key.
    virtual CPtrList* MarkedRecords();

protected:
    // How long a click or key waits for the list while the worker draws: long enough that
    // input is not lost on a loaded machine (the GUI thread still runs messages sent to it
    // while it waits).
    static constexpr DWORD kInputListWait = 2000;
    // A key that still could not take the list is given again once the queue reaches it,
    // not lost (up to kInputRetries times in a row, a minute or more of a list held).
    static constexpr int32_t kInputRetries = 30;
    void RetryKeyLater(UINT message, WPARAM wParam, LPARAM lParam);
    void KeyTaken() { keyRetries = 0; }

    using Step = CVisibleCellsWorker::State;

    // idleWait: how long the idle worker rests before it looks for work of its own again
    // (CVisibleCellsWorker::kUntilRequested: only when asked).
    ThumbnailGridView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                      DWORD exStyle, bool createNow, const char* listMutexName, std::chrono::milliseconds idleWait);

    // What the cell of a record stands for: 0 a catalogue file, else a virtual-folder image.
    virtual int32_t SourceKindOf(const CImageRecord* record) const = 0;
    // The text the grid shows instead of cells, or 0 when it has cells to draw.
    virtual int32_t EmptyTextId() const = 0;

    int64_t ImageIdOf(const CImageRecord* record) const;
    static CImageRecord* At(CPtrList* list, int32_t index);

    // The grid's cells under the list lock: how many, the record of one (read when the grid
    // keeps keys; null for a picture that is not there), their marks, the list's tag (0
    // catalogue files, 1 virtual-folder images) and the cell of an image (-1 none).
    virtual int32_t CellCount();
    virtual CImageRecord* CellRecord(int32_t index);
    virtual CGridSelection Marks();
    virtual int32_t ListTag();
    virtual int32_t IndexOfImage(int64_t imageId);

    // The visible cells from the first shown row on, as the decoding, the render and the hit
    // test see them: fn(record, index, x, y) returns false to stop. The list lock is held.
    template <typename Fn> void ForEachVisibleCell(Fn fn);
    // What of the client area shows cells, for the layout's walk.
    CCellGridLayout::Viewport ShownArea();
    // Whether the shown picture was drawn at the current client size.
    bool DrawnAtClientSize();
    // The index of the visible cell under a client point, -1 for none. This and the next two
    // run under the list lock (asserted in debug builds).
    int32_t CellAt(int32_t px, int32_t py);
    // Marks only the record with this image id and returns the row that shows it, about in
    // the middle of the grid.
    int32_t MarkOnly(int64_t imageId);
    // The marked records of a rotation lose their pictures and are drawn anew; the last menu's
    // list ends.
    void RedrawRotated();
    void Redraw();
    // On the worker: the scroll bar shows the range, the row drawn and the page, without
    // reporting the row back as a scroll (which would overwrite a scroll a person made
    // meanwhile with the row it left).
    void ShowScrollRange(int32_t upper, int32_t row, int32_t page);
    virtual void FreeList();
    // Reads the visible cells' thumbnails and values and hands the thumbnails to the pool.
    void ReadVisible();
    // Render; whether a cell's thumbnail decoded for this pass was given to its record.
    bool RenderTaking();
    // The worker's last step before it ends: its kept catalogue connection closes on its own
    // thread.
    void WorkerEnds() override;
    // For the idle worker, after a screen that decoded: one slice of the pixel memory the next
    // screen's thumbnails will take, faulted in now, so that a scroll does not pay for it
    // while a person waits. Whether more is left (the worker comes back without a pause, and
    // a step asked for meanwhile goes first).
    bool FaultInNextScreen();

    // The mark-all and unmark-all buttons of the title bar (the bar is shown).
    void AddMarkButtons(int32_t markId, int32_t unmarkId);
    // Composes "title (n marked)" and hands it to the user-interface thread.
    void PostTitle(std::string title, int32_t marked);

    // Opens the picture context menu at a client point for the cell at index hit (or none) and
    // carries out the chosen command, with the list locked all the while: the records the menu
    // names must not be freed by a new list meanwhile.
    void RunContextMenu(POINT point, int32_t hit, CPointerArray* exclusions);
    // The commands that hand copies of the marked records to others; false for any other.
    // createThumbnailsMode is the value the thumbnail creation is posted with.
    bool PostCopyCommand(int32_t command, CImageRecord* clicked, CPtrList* marked, int32_t createThumbnailsMode);
    // An owning list of copies of the marked records for a dialog; with the originals as
    // source items when asked.
    CPtrList* CopyForDialog(CPtrList* marked, bool withSource);
    // Whether records of the menu's list outlive a dialog posted with them as source items:
    // the list's own records do, copies the menu made for it (an owning list) do not.
    static bool Lasting(CPtrList* marked);
    // Turns the marked records in the catalogue (1 forward, 2 back, 0 reset); the last result.
    int32_t RotateRecords(CPtrList* marked, int32_t direction);
    // The values an apply (the side panel's current ones) or reset command stores.
    static ImageAdjustments* AdjustmentsFor(int32_t command);
    // Stores the adjustments for every copied record (taking both over); false when one could
    // not be stored.
    bool StoreAdjustments(CPtrList* copies, ImageAdjustments* adjustments);

    UScrollBar* scrollBar = nullptr;
    CMainCatalog* catalogue = nullptr;
    CPreviewSource* previewSource = nullptr;
    // Reads the pages of a list held by key; the worker keeps its connection for them.
    std::unique_ptr<CPageReader> pages;
    CPtrList* imageList = nullptr;                 // under the list lock
    CImageRecord* hovered = nullptr;               // the cell under the pointer (list lock)
    std::atomic<int32_t> firstShownRow{0};
    std::atomic<int32_t> clientWidth{0};
    std::atomic<int32_t> clientHeight{0};
    CGridPicture picture;                          // the worker draws, the paint handler copies
    std::atomic<uint64_t> picturesDrawn{0};
    CNamedMutex* listLock = nullptr;
    CNamedMutex* titleLock = nullptr;
    UImageButton* markAllButton = nullptr;
    UImageButton* unmarkAllButton = nullptr;
    std::unique_ptr<CFolderContentCellPainter> painter;

private:
    int32_t keyRetries = 0;
    static void TitleTimer(HWND hwnd, UINT message, UINT_PTR id, DWORD time);
    static constexpr UINT_PTR kTitleTimer = 30011;

    // Notes what a screen that decoded took, for FaultInNextScreen.
    void DecodedScreen();

    std::unique_ptr<CThumbnailReader> thumbnails;   // the visible cells' thumbnails
    std::string pendingTitle;                // under the title lock
    // The next screen's pixel memory still to be faulted in: thumbnails of this block size,
    // this many (0: nothing). Set by a decoding pass, taken by the idle worker.
    std::atomic<size_t> faultInBlockBytes{0};
    std::atomic<int32_t> faultInCells{0};

protected:
    // Started by the grid once it is built and stopped first thing in its destructor: the
    // steps are the grid's.
    CVisibleCellsWorker worker;
};

template <typename Fn> bool ThumbnailGridView::WithList(Fn fn)
{
    if (listLock->Lock(1000) != 1) return false;
    fn(imageList);
    listLock->Unlock();
    return true;
}

template <typename Fn> void ThumbnailGridView::ForEachVisibleCell(Fn fn)
{
    kLayout.ForEachShown(ShownArea(), CellCount(), [&](int32_t index, int32_t x, int32_t y) {
        CImageRecord* record = CellRecord(index);
        return !record || fn(record, index, x, y);
    });
}
