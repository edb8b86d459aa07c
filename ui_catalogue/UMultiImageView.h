// A grid of small picture cells for a list of image records, with hover, click reports and a
// scroll position by lines. The grid is rendered into an off-screen picture that paint copies.
// Without a cell painter the cells are drawn by CThumbnailCellPainter (no loading). With a
// cell painter set, thumbnails missing from a record are loaded from the catalogue
// (when one is set) and decoded once; they stay on the record until the list is replaced.
//
// Worker threads call SetList and Refresh while the user-interface thread paints and handles
// the mouse; the data mutex "MutexUMultiImageView<id>" serialises them. Paint waits at most
// 200 ms and otherwise skips the frame. Clicks reach the listener as
// HandleMessage(control id, 1, 0, record).
#pragma once

#include "imaging/CJpegBlobDecoder.h"
#include "ui_catalogue/CThumbnailCellPainter.h"
#include "ui/UControl.h"

#include <cstdint>

class CBoundedCounter;
class CDibBitmap;
class CImageRecord;
class CMainCatalog;
class CMultiImageCellPainter;
class CNamedMutex;
class CPtrList;
struct DbConnection;

class UMultiImageView : public UControl, public CJpegBlobDecoder
{
public:
    static constexpr int32_t kRecordClicked = 1;
    static constexpr int32_t kScrolled = 16;

    UMultiImageView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                    DWORD exStyle, bool createNow);
    ~UMultiImageView() override;

    // 16 with flag 0: scroll to the line given as value.
    bool HandleMessage(int32_t code, BusWord flag, BusWord value, BusWord object) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseLeave() override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;

    // Takes over the list (of CImageRecord, owning them); it becomes current at the next render.
    virtual bool SetList(CPtrList* list);
    virtual CPtrList* GetList();
    virtual bool Clear();
    // Takes over the painter.
    virtual int32_t SetCellPainter(CMultiImageCellPainter* painter);
    virtual void SetVisibleLines(int32_t lines);
    virtual void SetPerLine(int32_t count);
    virtual void SetCellWidth(int32_t value);
    virtual void SetCellHeight(int32_t value);
    virtual void SetScale(float value);
    virtual void SetHoverEnabled(int32_t on);
    virtual void SetCatalog(CMainCatalog* catalog);
    virtual bool Refresh();

    // The parent control's scroll position: SetList starts it at 0 with the lines that do not
    // fit as its maximum. Not owned.
    void SetPositionCounter(CBoundedCounter* counter) { positionCounter = counter; }
    // The record whose stored cell holds the client point, or null (the control's own
    // HitTest answers whether a point lies on the control).
    CImageRecord* HitTestRecord(int32_t px, int32_t py);
    CDibBitmap* GetPicture() const { return picture; }
    int32_t GetFirstLine() const { return firstLine; }
    CImageRecord* GetHoveredRecord() const { return hovered; }
    // Frees the decoded pixels and thumbnails of the list's records.
    static void ReleaseRecordImages(CPtrList* list);

protected:
    // Renders the grid; the data mutex is held by the caller.
    void Render();
    void LoadThumbnail(CImageRecord* record, DbConnection* connection);
    void Repaint();
    void FocusParent();
    int32_t StepX() const { return static_cast<int32_t>(cellWidth * scale); }
    int32_t StepY() const { return static_cast<int32_t>(cellHeight * scale); }

    CDibBitmap* picture = nullptr;
    HBITMAP pictureHandle = nullptr;
    CNamedMutex* dataMutex = nullptr;
    CNamedMutex* bitmapMutex = nullptr;
    CPtrList* current = nullptr;
    CPtrList* pending = nullptr;
    int32_t lastWidth = -1;
    int32_t lastHeight = -1;
    int32_t cellWidth = 130;
    int32_t cellHeight = 130;
    int32_t firstLine = 0;
    float scale = 0.5f;
    int32_t hoverEnabled = 0;
    CMultiImageCellPainter* cellPainter = nullptr;
    // Draws the cells while no cell painter is set.
    CThumbnailCellPainter plainPainter;
    int32_t visibleLines = 4;
    int32_t perLine = 3;
    CMainCatalog* catalog = nullptr;
    CImageRecord* hovered = nullptr;
    CBoundedCounter* positionCounter = nullptr;
};
