// The result of the visual sort as a colour map: each collected picture's thumbnail sits in
// the cell of a 32 x 32 grid chosen by its hue (columns) and brightness (rows). The visual
// sort view hands the entries over through a run while it collects; this view's worker takes
// them, places them and draws the visible part at the shared zoom factor. The user pans by
// dragging, scrolls with two scroll bars, zooms with the wheel, sees the picture under the
// cursor highlighted and opens one by double click. The view reports its position to the
// overview (235, 237) and follows the overview's requests (233, 234, 236).
//
// The list mutex guards the entries, the grid, the layout and the hover; the worker draws the
// map into the grid picture (CGridPicture) that the paint handler copies. Every wait for the
// list is 100 ms; a step that cannot have it is left out and done on the next pass.
#pragma once

#include "search/CVisualSortGrid.h"
#include "search/CVisualSortMapLayout.h"
#include "ui/CGridPicture.h"
#include "ui/CVisibleCellsWorker.h"
#include "ui/USwitchableView.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class CDeferredMessage;
class CFloatRange;
class UScrollBar;
class VisualSortRun;
struct VisualSortItem;

class SwitchableVisualSortErgebnisView : public USwitchableView, private CVisibleCellsWorker::Steps
{
public:
    static constexpr int32_t kViewId = 30160;
    static constexpr int32_t kMaxPlaced = 8000;
    static constexpr int32_t kTitleText = 720;
    static constexpr int32_t kPlacedText = 633;

    // `zoom` is the application's shared zoom value (0.25 to 1.0, not owned); the view keeps
    // its own at 0.25 when none is given.
    SwitchableVisualSortErgebnisView(CApplicationBase* application, int32_t id, int32_t x, int32_t y,
                                     int32_t width, int32_t height, DWORD exStyle, bool createNow,
                                     CFloatRange* zoom);
    SwitchableVisualSortErgebnisView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y,
                                     int32_t width, int32_t height, DWORD exStyle, bool createNow,
                                     CFloatRange* zoom);
    ~SwitchableVisualSortErgebnisView() override;

    bool HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object) override;
    void SetSize(int32_t width, int32_t height) override;
    // Hidden at start, the view draws first when shown (its worker may wait for that).
    void Show() override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;
    bool OnLButtonDblClk(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;

    // The caption bar with the view's title (text 720).
    void SetupTitleBar(bool show);

    // For the owner and the tests.
    bool IsBusy() const { return busy.load(); }
    int32_t State() const { return int32_t(worker.Current()); }
    void SetWorkerPriority(int priority) { worker.SetPriority(priority); }
    int32_t PlacedCount();
    int32_t EntryCount();
    int32_t ColumnOffset();
    int32_t RowOffset();
    float Zoom() const;
    UScrollBar* GetVerticalBar() const { return verticalBar; }
    // The shown picture's pixel at a client point (CGridPicture::kNoPixel when there is none).
    COLORREF DisplayPixel(int32_t x, int32_t y);

private:
    void SetUp(CFloatRange* sharedZoom);
    // Clicks, the wheel and scroll requests wait this long for the list while the worker draws,
    // so that input is not lost on a loaded machine; the worker's own steps wait 100 ms.
    static constexpr DWORD kInputListWait = 2000;
    bool LockList(DWORD wait = 100);
    // Asks the worker for a new picture unless it is busy with a run (it draws anyway).
    void RequestRefresh();
    // The visible cell counts for the current client size and zoom (list mutex held).
    void SyncVisible();
    void ClientSize(int32_t* clientWidth, int32_t* clientHeight);
    void UpdateScrollBars();
    void SendPosition();
    void SendMap();
    // Worker steps: kRender (a new picture), kStart (a run was announced), kFollow (its
    // entries come) and kFinish (the run is complete).
    using Step = CVisibleCellsWorker::State;
    void TakeStep(Step current) override;
    void StepRefresh();
    void StepAnnounced();
    void StepTakeEntries();
    void StepFinish();
    // Draws the map into the grid picture (list mutex held); true when it showed one of a new
    // size.
    bool Render();
    void DrawEntry(HDC dc, VisualSortItem* entry, int32_t x, int32_t y, int32_t pitch);
    VisualSortItem* EntryAt(int32_t x, int32_t y);
    struct Picture;
    static Picture Shrink(const Picture& source, int32_t width, int32_t height);
    int32_t ClientY(LPARAM lParam);
    void FreeEntries();

    UScrollBar* verticalBar = nullptr;
    UScrollBar* horizontalBar = nullptr;
    CFloatRange* zoom = nullptr;
    std::unique_ptr<CFloatRange> ownZoom;
    std::atomic<bool> finished{false};
    std::atomic<bool> busy{false};
    std::atomic<int32_t> verticalPosition{0};
    bool dragging = false;
    std::atomic<int32_t> updatingBars{0};   // the view is setting its bars' positions

    HANDLE listMutex = nullptr;
    std::vector<VisualSortItem*> entries;   // held by the run
    // A thumbnail as the map draws it: 32-bit pixels (blue, green, red, 0), top row first.
    struct Picture
    {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint32_t> pixels;
    };
    // Made from an entry's pixels when it is first drawn (the entry's pixels are freed then).
    std::unordered_map<VisualSortItem*, Picture> thumbnails;
    // The thumbnails scaled to the current zoom, made when first drawn at it: panning then only
    // copies them. Dropped when the zoom changes.
    std::unordered_map<VisualSortItem*, Picture> scaled;
    float scaledZoom = 0.0f;
    CVisualSortGrid grid{CVisualSortGrid::kSide, CVisualSortGrid::kSide};
    CVisualSortMapLayout layout{CVisualSortGrid::kSide, CVisualSortGrid::kSide};
    VisualSortItem* hovered = nullptr;
    std::unique_ptr<VisualSortRun> run;

    CGridPicture picture;
    int32_t renderWidth = 0;   // the client size of the render under way
    int32_t renderHeight = 0;

    // What message 230 hands over until the worker takes it (a run still drawn is freed only
    // after its entries are cleared).
    std::mutex handOver;
    std::unique_ptr<CDeferredMessage> announcement;
    std::unique_ptr<VisualSortRun> announcedRun;
    CVisibleCellsWorker worker{*this};
};
