// The base of every top-level window of the program except the main frame: alerts,
// questions, import and settings dialogs, the splash screen, the information window. A dialog
// is created from a template by Run, with DialogWindowProc as its one dialog procedure; it
// builds its controls in code in OnInitDialog, keeps them in a child table, saves its
// position in OnDestroy and receives control notifications and bus messages in HandleMessage.
//
// The standard way to open a dialog: construct it, make it the current dialog
// (UDialog::SetCurrentDialog), register it with the bus, give it the preferences store,
// Run(2000, true), unregister it and delete it. The dialog procedure binds each dialog window
// to the current dialog when the window gets WM_INITDIALOG; from then on the window reaches
// its own object, so dialogs opened from inside another dialog each keep theirs.
//
// User-interface thread only.
#pragma once

#include "core/CRootObject.h"
#include "platform/Gdi.h"
#include "platform/Window.h"
#include "ui/CPainter.h"
#include "ui/UOwnedChildren.h"

#include <cstdint>

class CPointerArray;
class CSkinBitmap;
class CStringObject;
class UControl;

class UDialog : public CRootObject, public CPainter
{
public:
    static constexpr int32_t kMaxChildren = 128;
    static constexpr int32_t kNameSize = 256;
    static constexpr COLORREF kBrushColor = 0x444444;

    // Window messages and notifications of the system list and tree views that the dialogs
    // route and send (Windows' numbers).
    static constexpr UINT kListGetColumnWidth = 0x1000 + 29;
    static constexpr UINT kListSetColumnWidth = 0x1000 + 30;
    static constexpr UINT kListSetColumnOrderArray = 0x1000 + 58;
    static constexpr UINT kListGetColumnOrderArray = 0x1000 + 59;
    static constexpr UINT kListItemChanged = UINT(-101);
    static constexpr UINT kListBeginLabelEdit = UINT(-105);
    static constexpr UINT kListEndLabelEdit = UINT(-106);
    static constexpr UINT kListColumnClick = UINT(-108);
    static constexpr UINT kListGetDispInfo = UINT(-150);
    static constexpr UINT kListKeyDown = UINT(-155);
    static constexpr UINT kTreeSelChanging = UINT(-401);
    static constexpr UINT kTreeSelChanged = UINT(-402);
    static constexpr UINT kTreeGetDispInfo = UINT(-403);
    static constexpr UINT kTreeBeginLabelEdit = UINT(-410);
    static constexpr UINT kTreeEndLabelEdit = UINT(-411);

    UDialog(HINSTANCE instance, HWND parent);
    UDialog(const UDialog&) = delete;
    UDialog& operator=(const UDialog&) = delete;
    ~UDialog() override;

    // The dialog that the next dialog window created by DialogWindowProc belongs to.
    static void SetCurrentDialog(UDialog* dialog);
    static UDialog* GetCurrentDialog();
    // The dialog a window is bound to, or null.
    static UDialog* FromWindow(HWND hwnd);
    // The dialog of that name whose window is open, or null.
    static UDialog* FindOpen(const char* name);

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;

    virtual int32_t OnCommand(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnSize(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnPaint(HWND hwnd, PAINTSTRUCT* paint);
    virtual int32_t OnChar(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnKeyDown(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnLButtonDown(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnLButtonUp(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnLButtonDblClk(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnRButtonDown(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnEraseBackground(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t SpareHookA();
    virtual int32_t HasSecondaryChildren();
    virtual int32_t OnVScroll(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnHScroll(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnMouseWheel(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnNotifyClick(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnNotifyRightClick(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnListGetDispInfo(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnListBeginLabelEdit(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnListEndLabelEdit(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnListKeyDown(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnTreeGetDispInfo(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnTreeSelChanging(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnTreeSelChanged(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnTreeBeginLabelEdit(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnTreeEndLabelEdit(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnListColumnClick(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnNotifyDoubleClick(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnListItemChanged(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnSetFocus(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnKillFocus(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnGetMinMaxInfo(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t SpareHookB();
    virtual int32_t OnDeviceChange(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnMoving(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnNcLButtonDblClk(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnMouseMove(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnDrawItem(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnNotify(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int32_t OnDropFiles(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual void OnDestroy();
    // Modal: the value given to Close, or -1 when no dialog was made. Modeless: 1 when a
    // window was made, else 0.
    virtual INT_PTR Run(int32_t templateId, bool modal);
    virtual void Focus();
    virtual void BringToTop();
    virtual void Close(INT_PTR result);
    virtual void OnInitDialog(HWND hwnd);
    virtual HINSTANCE GetInstance();
    virtual int32_t OnCustomDraw(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual void Invalidate();
    virtual void Update();
    virtual void SaveListColumnWidths(HWND list, CStringObject* prefix, int32_t count);
    virtual void LoadListColumnWidths(HWND list, CStringObject* prefix, CPointerArray* defaults);
    virtual void LoadListColumnOrder(HWND list, CStringObject* prefix, CPointerArray* defaults);
    virtual void SaveListColumnOrder(HWND list, CStringObject* prefix, int32_t count);
    virtual bool IsShown();
    virtual void SetForeground();
    virtual void HideDialog();
    virtual void Show(bool show);
    virtual void Hide();
    virtual HWND GetParentWindow();
    virtual void TakeFocus();
    virtual HWND GetHwnd();
    virtual void GetPosition(int32_t* left, int32_t* top);
    virtual void MoveTo(int32_t left, int32_t top);
    virtual void Resize(int32_t width, int32_t height);
    virtual void SetClientSize(int32_t width, int32_t height);
    virtual int32_t GetClientWidth();
    virtual int32_t GetClientHeight();
    virtual int32_t* GetLayoutRect();
    virtual bool GetUserFlag();
    virtual void SetUserFlag(bool value);
    virtual void GetWindowSize(int32_t* width, int32_t* height);
    virtual void AddTooltip(HWND tool, const char* text, int32_t maxWidth);
    virtual void* SpareHookC();
    virtual void CenterOnScreen(bool show);
    virtual void ShowIfRequested();
    virtual const char* GetName();
    virtual HBRUSH GetBackgroundBrush();
    virtual void EnableItem(HWND item, bool enable);
    virtual void SetItemCheck(HWND item, bool state);
    virtual bool IsItemChecked(HWND item);
    virtual void SetItemText(HWND item, const char* text);
    virtual void SetLayoutRect(int32_t a, int32_t b, int32_t c, int32_t d);
    virtual void SetName(const char* text);
    // The language text of the window's title (0: none). By default the title that belongs to
    // the dialog's name.
    virtual int32_t TitleText();
    // Escape and the close box: presses the dialog's own closing button (Close, Cancel, No or
    // OK, in that order) so that the dialog ends the way that button ends it; a greyed button
    // (a job that cannot be left) does nothing. A dialog without such a button closes with 0.
    virtual void OnCancel();
    // False for dialogs of which several may be open at once (messages and questions); the
    // others run modally once: running one while one of its name is open brings that one to
    // the front and returns -1.
    virtual bool IsSingleCopy();

    // At most 128 controls; false for a full table and for the 127th and 128th control.
    bool AddChild(UControl* child);
    bool RemoveChild(UControl* child);
    // Adds the child to the table (when it is not there yet) and takes it over (UOwnedChildren):
    // it is deleted when the dialog goes, unless DeleteChild or DeleteOwnedChildren deleted it
    // before.
    bool AdoptChild(UControl* child);
    // Takes an adopted child out of the table and deletes it; any other pointer does nothing.
    void DeleteChild(UControl* child);
    bool AddSecondaryChild(UControl* child);
    bool RemoveSecondaryChild(UControl* child);
    void SetBackgroundBitmap(CSkinBitmap* bitmap);
    CSkinBitmap* GetBackgroundBitmap();
    void DeleteBackgroundBitmap();
    void SetTitle(const char* text);
    void SetLayered(bool on);
    bool SetAlpha(int32_t value);

    int32_t GetChildCount() const { return childCount; }
    UControl* GetChild(int32_t index) const { return index >= 0 && index < childCount ? children[index] : nullptr; }
    bool IsRolledUp() const { return rolledUp; }
    bool IsLayered() const { return layered; }
    int32_t GetAlpha() const { return alpha; }
    bool IsModal() const { return modal; }
    void RequestShow(bool request) { showRequested = request; }

protected:
    // Offers a dialog point to the children; the first child that holds it, or null.
    UControl* ChildAt(LPARAM lParam);
    // Takes a control over without listing it (a helper listed it already, or it is not to be
    // listed): it goes like an adopted child.
    void TakeOver(UControl* control);
    // Deletes the adopted children now: for a teardown whose own steps must come after them.
    void DeleteOwnedChildren();
    // The point of a dialog message in the coordinates the child's geometry is kept in.
    POINT PointForChild(UControl* child, LPARAM lParam);

    HINSTANCE instance;
    HWND parent;
    HWND hwnd = nullptr;
    bool modal = false;
    bool shown = false;
    bool rolledUp = false;
    RECT savedRect{};
    bool showRequested = false;
    int32_t layout[4] = {};
    bool userFlag = false;
    int32_t childCount = 0;
    UControl* children[kMaxChildren] = {};
    int32_t secondaryCount = 0;
    UControl* secondaryChildren[kMaxChildren] = {};
    CSkinBitmap* backgroundBitmap = nullptr;
    bool layered = false;
    int32_t alpha = 0;
    char name[kNameSize] = {};
    bool dragging = false;
    bool dragStarted = false;
    int32_t grabX = 0;
    int32_t grabY = 0;
    HBRUSH backgroundBrush = nullptr;

private:
    UOwnedChildren ownedChildren;
};

INT_PTR DialogWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
