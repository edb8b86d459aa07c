// The thumbnail grid of the pictures the running grab has downloaded. Its worker follows the
// grab's GrabResultList (filled by the preview window), turns each entry into an image record,
// makes thumbnails of the visible cells from the downloaded files and renders the grid into an
// off-screen bitmap that the paint handler only copies. Clicks mark pictures (Ctrl toggles,
// Shift marks a range), "a" and "d" mark all or none.
//
// A grab: 170 (a deferred 168 with the grab's list) clears the grid and, from the worker, sends
// the 168 back, which starts the grab; 167 ends the live state. The grid keeps the last grab's
// pictures until the next start.
//
// The context menu acts on the marked pictures: their files go to the trash (the delete-files
// dialog, which reports every record back so that its cell goes), or they are handed to the
// application's copy-to-virtual-folder (195) and assign-to-pattern (201) dialogs. A scroll bar
// dragged with Ctrl sets the middle column's width.
#pragma once

#include "core/CTimedMutex.h"
#include "imaging/CJpegBlobDecoder.h"
#include "ui/CCellGridLayout.h"
#include "ui/CGridPicture.h"
#include "ui/CGridSelection.h"
#include "ui/CNotifyForwarder.h"
#include "ui/USwitchableView.h"
#include "ui/CVisibleCellsWorker.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDeferredMessage;
class CFileTypeRegistry;
class CGdiFont;
class CImageRecord;
class CPtrList;
class CThumbnailCellPainter;
class GrabResultList;
class UScrollBar;

class UrlGrabberResultView : public USwitchableView, public CJpegBlobDecoder, private CVisibleCellsWorker::Steps
{
public:
    static constexpr int32_t kViewId = 30110;
    static constexpr int32_t kTitleText = 563;
    static constexpr int32_t kEmptyText = 960;
    static constexpr int32_t kMarkedText = 323;
    static constexpr int32_t kCellWidth = 165;
    static constexpr int32_t kCellHeight = 223;
    static constexpr CCellGridLayout kLayout{kCellWidth, kCellHeight};
    static constexpr int32_t kThumbnailBox = 128;
    // Context menu entries.
    static constexpr int32_t kMenuDeleteFiles = 1401;
    static constexpr int32_t kMenuCopyToFolder = 1402;
    static constexpr int32_t kMenuAssignPattern = 1403;
    static constexpr int32_t kMenuCancel = 1411;
    static constexpr int32_t kDeleteOneText = 164;
    static constexpr int32_t kDeleteSomeText = 167;
    static constexpr int32_t kCopyText = 1064;
    static constexpr int32_t kAssignOneText = 1072;
    static constexpr int32_t kAssignSomeText = 1073;
    static constexpr int32_t kCancelText = 26;

    UrlGrabberResultView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width,
                         int32_t height, DWORD exStyle, bool createNow);
    ~UrlGrabberResultView() override;

    bool HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object) override;
    void OnTick() override;
    void SetSize(int32_t width, int32_t height) override;
    // Hidden at start, the view draws first when shown (its worker may wait for that).
    void Show() override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;
    bool OnRButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnChar(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;

    // The registry that types the files (the constructor takes the application's).
    void SetFileTypeRegistry(CFileTypeRegistry* types) { registry = types; }
    void UpdateTitle();
    // Marks at a point of the client area as a click with the keys does.
    void HitTestAndMark(int32_t x, int32_t y, bool shift, bool control);
    // "a" marks every picture, "d" clears every mark.
    void MarkByKey(char key);
    // The menu over the marked pictures at the cursor and the chosen entry's action; nothing
    // while a grab runs or without pictures.
    void ShowContextMenu();
    // A new owning list of file records, one per picture of the menu's selection (name = the
    // file's path, list tag 2, source = the view's record); null without selection. A path too
    // long for a record's name is left out: the dialogs must never act on a cut path.
    CPtrList* BuildFileRecordList();
    // The delete-files dialog reports a file record before its file goes: its picture leaves
    // the grid.
    void RemoveRecord(CImageRecord* fileRecord);
    // Without asking: every file of the list (file records as BuildFileRecordList makes them)
    // that has bytes goes to the trash and its picture leaves the grid.
    void DeleteFilesOfList(CPtrList* files);
    CRootObject* OnForwardedValue(intptr_t value) override;

    // For the owner and the tests.
    int32_t GetRecordCount() const { return recordCount.load(); }
    int32_t GetState() const { return int32_t(worker.Current()); }
    bool IsLive() const { return live.load(); }
    std::vector<std::string> GetPaths();
    std::vector<bool> GetMarks();
    int32_t CountThumbnails();
    UScrollBar* GetScrollBar() const { return scrollBar; }
    // A copy of the rendered grid's pixel at x, y of the client area (0xFFFFFFFF outside).
    COLORREF RenderedPixel(int32_t x, int32_t y);

private:
    struct Entry
    {
        CImageRecord* record;
        std::string path;   // the full path (the record's name field holds at most 279 characters)
    };

    // The worker's steps: kStart (a grab begins), kFollow (its pictures come), kFinish (its
    // last ones) and kLayout (the grid after a scroll or a new size).
    using Step = CVisibleCellsWorker::State;
    void TakeStep(Step current) override;
    bool WhileIdle() override;
    bool LooksAgainWhileIdle() override;
    bool RenderCells();
    bool LoadVisibleThumbnails();
    bool LoadThumbnail(Entry& entry);
    void UpdateScrollBar();
    void TakeNewEntries();
    void ClearEntries();
    void DrawCell(HDC dc, Entry& entry, int32_t x, int32_t y, int32_t index);
    // What of the client area shows cells, for the layout's walk.
    CCellGridLayout::Viewport ShownArea();
    // The title and the grid after the marks changed.
    void ShowMarks();
    void RunMenuCommand(int32_t command);
    void DeleteFiles(CPtrList* files);
    void Redraw();
    void ClientSize(int32_t* width, int32_t* height);

    CFileTypeRegistry* registry = nullptr;
    std::atomic<bool> live{true};
    std::atomic<bool> redrawPending{false};
    std::atomic<int32_t> firstRow{0};
    std::atomic<int32_t> recordCount{0};
    std::vector<Entry> entries;               // guarded by listLock
    CTimedMutex listLock;
    CTimedMutex titleLock;
    CGridPicture picture;                     // the worker draws, the paint handler copies
    CDeferredMessage* startMessage = nullptr; // guarded by listLock
    GrabResultList* grabList = nullptr;       // the grabber view's
    std::unique_ptr<CThumbnailCellPainter> cellText;   // the cells' number and captions
    CGdiFont* messageFont = nullptr;
    UScrollBar* scrollBar = nullptr;
    std::vector<CImageRecord*> menuSelection;   // the records marked when the menu opened
    CNotifyForwarder notifier;                  // its target is the view
    // The pictures' marks (list lock).
    CGridSelection selection{[this] { return int32_t(entries.size()); },
                             [this](int32_t index) { return MarkOf(index); }};
    int32_t* MarkOf(int32_t index);
    // A thumbnail that missed its turn (the list was busy) still comes while idle.
    CVisibleCellsWorker worker{*this, std::chrono::milliseconds(20)};
};
