// The samples of the pattern chosen in the pattern configuration as a grid of 140 x 140 cells:
// each cell shows the sample's stored picture, its number, its name and, for a positive
// sample, the stored rectangle in green. The user marks samples with the mouse or the A and D
// keys, deletes marked samples through the context menu and clicks a positive sample to edit
// its rectangle in the sample picker. The view talks to the configuration only over the bus:
// 160 enable, 162 load (object: CInt64Range with the category id), 163 clear, 165 reload one
// rectangle; it sends 164 (a clicked positive sample, or none) and 161 (samples deleted).
//
// The worker thread renders into the grid picture (CGridPicture) that the paint handler copies;
// the list mutex guards the cells.
// Database work of the worker uses connections of its own, never the shared handle.
#pragma once

#include "patterns/CCategorySample.h"
#include "ui/CCellGridLayout.h"
#include "ui/CGridPicture.h"
#include "ui/CGridSelection.h"
#include "ui/CVisibleCellsWorker.h"
#include "ui/USwitchableView.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CCategoryDatabase;
class CDibBitmap;
class CGdiFont;
class CSkinBitmap;
class UImageButton;
class UScrollBar;

class MusterBilderView : public USwitchableView, private CVisibleCellsWorker::Steps
{
public:
    static constexpr int32_t kViewId = 30100;
    static constexpr int32_t kCellSize = 140;
    static constexpr CCellGridLayout kLayout{kCellSize, kCellSize};
    static constexpr int32_t kSelectAll = 13517;
    static constexpr int32_t kDeselectAll = 13518;
    // Texts.
    static constexpr int32_t kTitleText = 615;
    static constexpr int32_t kEmptyText = 960;
    static constexpr int32_t kDeleteOneText = 168;
    static constexpr int32_t kDeleteSomeText = 167;
    static constexpr int32_t kCloseText = 26;

    MusterBilderView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                     DWORD exStyle, bool createNow, CCategoryDatabase* database);
    MusterBilderView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                     DWORD exStyle, bool createNow, CCategoryDatabase* database);
    ~MusterBilderView() override;

    bool HandleMessage(int32_t code, BusWord value, BusWord extra, BusWord object) override;
    virtual bool OnEvent(int32_t code, BusWord value, BusWord extra, BusWord object);
    void SetSize(int32_t width, int32_t height) override;
    // Hidden at start, the view draws first when shown (its worker may wait for that).
    void Show() override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnRButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;
    bool OnKeyUp(WPARAM wParam, LPARAM lParam) override;
    virtual void CreateTitleBar(bool show);

    // Deletes the marked samples in one transaction, drops them from the grid and sends 161;
    // what the context menu's delete entry runs. Returns the number deleted.
    int32_t DeleteMarkedSamples();
    // The context menu's delete entry for `marked` marked samples.
    static std::string DeleteMenuText(int32_t marked);

    // For the configuration and tests.
    bool IsBusy() const { return busy.load(); }
    bool IsIdle() const { return worker.IsIdle(); }
    int32_t SampleCount();
    static int32_t Columns(int32_t clientWidth) { return kLayout.Columns(clientWidth); }
    bool IsMarked(int32_t index);
    int64_t SampleIdAt(int32_t index);
    RECT SampleRectAt(int32_t index);
    int32_t ScrollUpper();
    int32_t FirstRow() const { return firstRow.load(); }
    // A pixel of the shown picture (CGridPicture::kNoPixel when there is none).
    COLORREF RenderedPixel(int32_t x, int32_t y);
    // The title bar's select-all (13517) and deselect-all (13518) buttons; null before
    // CreateTitleBar(true).
    UImageButton* SelectAllButton() const { return selectAllButton; }
    UImageButton* DeselectAllButton() const { return deselectAllButton; }
    UScrollBar* ScrollBar() const { return scrollBar; }

private:
    struct Cell
    {
        SampleEntry entry;
        int32_t marked = 0;
        std::unique_ptr<CDibBitmap> thumbnail;
    };
    using CellList = std::vector<std::unique_ptr<Cell>>;

    void SetUp(int32_t width, int32_t height);
    bool LockList(DWORD milliseconds = 100);
    // The worker's steps: kLayout (the shown cells), kInstall (the loaded samples), kClear and
    // kRefreshCell (one sample's rectangle).
    using Step = CVisibleCellsWorker::State;
    void TakeStep(Step current) override;
    void Load(int64_t category);
    void ClientSize(int32_t* width, int32_t* height);
    // What of the client area shows cells, for the layout's walk.
    CCellGridLayout::Viewport ShownArea();
    bool LoadVisibleThumbnails();
    void UpdateScrollBar(int32_t count);
    void Render();
    void DrawCell(HDC dc, Cell& cell, int32_t index, int32_t x, int32_t y);
    int32_t HitTest(LPARAM lParam);
    void SendClicked(const Cell* cell);
    UImageButton* MakeTitleButton(int32_t id, int32_t skin, int32_t tooltip);

    CCategoryDatabase* database = nullptr;
    UScrollBar* scrollBar = nullptr;
    CellList cells;
    std::unique_ptr<CellList> pending;
    std::atomic<int32_t> busy{0};
    std::atomic<int32_t> firstRow{0};
    std::atomic<int32_t> sampleToRefresh{-1};
    std::atomic<bool> enabled{true};
    int32_t locked = 0;
    int32_t pendingLocked = 0;
    CGridPicture picture;
    std::unique_ptr<CGdiFont> numberFont;
    std::unique_ptr<CGdiFont> messageFont;
    std::unique_ptr<CGdiFont> labelFont;
    std::unique_ptr<CSkinBitmap> missingIcon;   // a counter-example whose source file is gone
    std::unique_ptr<CSkinBitmap> lockIcon;      // every cell of a locked category
    UImageButton* selectAllButton = nullptr;
    UImageButton* deselectAllButton = nullptr;
    HANDLE listMutex = nullptr;
    // The cells' marks (list mutex).
    CGridSelection selection{[this] { return int32_t(cells.size()); },
                             [this](int32_t index) { return &cells[size_t(index)]->marked; }};
    CVisibleCellsWorker worker{*this};
};
