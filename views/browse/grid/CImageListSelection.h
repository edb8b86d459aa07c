// Which images of a grid's list are marked, and the image context menu of every grid. The
// marks live in the records (CImageRecord::marked) and are changed through CGridSelection;
// this part keeps the list of marked records that the last context menu returned, for the
// grid to act on.
#pragma once

#include "platform/Window.h"
#include "ui/CGridSelection.h"

#include <cstdint>

class CApplicationBase;
class CPointerArray;
class CPtrList;

class CImageListSelection
{
public:
    // The context menu's commands, as the grids carry them out.
    enum Command : int32_t {
        kOpenWith = 1400,
        kRemoveOne = 1401,
        kRemoveMarked = 1402,
        kExport = 1403,
        kRotateForward = 1405,
        kRotateBack = 1406,
        kRotateReset = 1407,
        kMetadata = 1408,
        kCopyToVirtualFolder = 1412,
        kApplyAdjustments = 1413,
        kResetAdjustments = 1414,
        kAssignPattern = 1415,
        kCreateThumbnails = 1418,
        kSlideShow = 1419,
        kMailOne = 1420,
        kMailMarked = 1421,
        kOpenFolder = 1422,
        kHueSearch = 1423,
        kImportAgain = 1424,
    };

    CImageListSelection() = default;
    CImageListSelection(const CImageListSelection&) = delete;
    CImageListSelection& operator=(const CImageListSelection&) = delete;
    virtual ~CImageListSelection();

    // Builds and tracks the menu for the marked records of the list at the screen point; the
    // chosen command (0 when dismissed) goes to *chosen. Returns a new non-owning list of the
    // marked records. Takes the exclusion array over (only 1423 is looked up in it).
    virtual CPtrList* ShowContextMenu(CApplicationBase* application, HWND owner, POINT position, CPtrList* list,
                                      int32_t* chosen, CPointerArray* exclusions);
    // The same menu for a list of marked records made beforehand (kept by the caller), of a
    // list with this tag.
    static void ShowMenuFor(CApplicationBase* application, HWND owner, POINT position, CPtrList* marked, int32_t listTag,
                            int32_t* chosen, CPointerArray* exclusions);
    // Appends the marked records (not copies) of source to target in list order; target's count.
    virtual int32_t CopyMarked(CPtrList* source, CPtrList* target);
    // Marks (flag's low byte not 0) or unmarks every record; the list's count.
    virtual int32_t MarkAll(CPtrList* list, int32_t flag);
    // The Shift-click range from the first other marked record to the clicked index; 0 when
    // there is no such record (nothing changes), else the list's count.
    virtual int32_t MarkRange(CPtrList* list, int32_t clickedIndex);
    virtual int32_t CountMarked(CPtrList* list);
    // A click on the record at `hit` (-1: beside the cells): with `toggle` as a click marks
    // (Ctrl keeps the other marks), else the record is marked beside the others.
    static void MarkClicked(CPtrList* list, int32_t hit, bool toggle, bool control);
    static void MarkClicked(CGridSelection marks, int32_t hit, bool toggle, bool control);

    // The marks of a list of records, for a grid's selection (the list may be null).
    static CGridSelection MarksOf(CPtrList* const& list);
    static int32_t* MarkOf(CPtrList* list, int32_t index);

    // The list the last context menu returned; taken over.
    void SetCurrentMarked(CPtrList* list);
    CPtrList* GetCurrentMarked() const { return currentMarked; }

    // The menu's items as (id, caption) for the marked records; ShowContextMenu adds them.
    struct MenuItem
    {
        int32_t id;
        char caption[1024];
    };
    static int32_t BuildItems(CPtrList* marked, int32_t listTag, bool offerHueSearch, MenuItem* items,
                              int32_t capacity);

protected:
    CPtrList* currentMarked = nullptr;
};
