/*
 * Collects button records in a fixed array and turns them into system windows in one step.
 * AddButton and SetInRebar belong before Create, which reads the array and the flag once; a later
 * AddButton changes only the array. With a rebar, the main window holds the rebar and the rebar
 * holds the toolbar as its band; otherwise the toolbar is the main window's direct child.
 */
#include "ui/CToolbarStrip.h"

#include "core/CRectangle.h"
#include "ui/CApplicationBase.h"

CToolbarStrip::CToolbarStrip(CApplicationBase* owner, const CRectangle* bounds, int32_t controlId, int32_t bitmapId,
                             int32_t buttonSize)
    : owner(owner), bitmapId(bitmapId), controlId(controlId), buttonSize(buttonSize)
{
    if (bounds) {
        boundsX = bounds->left;
        boundsY = bounds->top;
        boundsWidth = bounds->Width();
        boundsHeight = bounds->Height();
    }
}

CToolbarStrip::~CToolbarStrip()
{
    // The toolbar goes first: destroying the rebar destroys its child windows too, and the toolbar
    // handle would then be stale.
    if (toolbar) DestroyWindow(toolbar);
    if (rebar) DestroyWindow(rebar);
}

bool CToolbarStrip::Create()
{
    if (!owner) return false;
    HINSTANCE instance = owner->GetInstance();
    HWND mainWindow = owner->GetMainWindow();
    if (inRebar) {
        rebar = CreateWindowExA(WS_EX_TOOLWINDOW, "ReBarWindow32", nullptr,
                                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | RBS_VARHEIGHT |
                                    RBS_BANDBORDERS,
                                0, 0, 200, 100, mainWindow, reinterpret_cast<HMENU>(static_cast<intptr_t>(controlId)),
                                instance, nullptr);
    }
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS |
                        CCS_NODIVIDER | CCS_NORESIZE;
    // The toolbar takes the id after the rebar's, so a strip uses two: controlId 500 gives 500 and
    // 501.
    toolbar = CreateToolbarEx(inRebar ? rebar : mainWindow, style, static_cast<UINT>(controlId + 1), buttonCount,
                              instance, static_cast<UINT_PTR>(bitmapId), buttons, buttonCount, buttonSize, buttonSize,
                              buttonSize, buttonSize, sizeof(TBBUTTON));
    if (inRebar && rebar && toolbar) {
        REBARBANDINFOA band{};
        band.cbSize = sizeof band;
        band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_ID;
        band.fStyle = RBBS_CHILDEDGE | RBBS_NOVERT | RBBS_FIXEDBMP | RBBS_VARIABLEHEIGHT | RBBS_GRIPPERALWAYS;
        band.hwndChild = toolbar;
        band.cxMinChild = 48;
        band.cyMinChild = 56;
        band.cx = 1000;
        band.wID = static_cast<UINT>(controlId);
        // Index -1 appends the band at the end.
        SendMessageA(rebar, RB_INSERTBANDA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band));
    }
    return toolbar != nullptr;
}

bool CToolbarStrip::AddButton(int32_t flags, int32_t pictureIndex, int32_t commandId, DWORD_PTR data)
{
    if (buttonCount >= kMaxButtons) return false;
    TBBUTTON& button = buttons[buttonCount++];
    button = TBBUTTON{};
    // For a separator the toolbar control reads this field as the gap's width in pixels.
    button.iBitmap = pictureIndex;
    button.idCommand = commandId;
    button.fsState = (flags & kDisabledFlag) ? 0 : TBSTATE_ENABLED;
    button.fsStyle = (flags & kButtonFlag) ? BTNS_AUTOSIZE : BTNS_SEP;
    button.dwData = data;
    // The 127th button returns true; the 128th is stored as well but returns false, because the
    // array is then full.
    return buttonCount < kMaxButtons;
}

int32_t CToolbarStrip::GetButtonCount() { return buttonCount; }

HWND CToolbarStrip::GetWindow() { return inRebar ? rebar : toolbar; }
