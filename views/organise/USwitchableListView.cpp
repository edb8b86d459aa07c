/*
 * Lays out and runs a view made of a caption, a corner button and a list, for derived views that
 * supply the rows. A derived class calls CreateCaption and CreateList, and SetSize then places
 * whichever of the parts exist. ToggleCollapsed switches between the full view and the caption
 * alone. Column widths are read from the preferences in CreateList and written back in the
 * destructor, both through ColumnKey, so the two ends agree on the key names.
 */
#include "views/organise/USwitchableListView.h"

#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CPrefsStore.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "ui/CApplicationBase.h"
#include "ui/CSkinBitmap.h"
#include "ui/UControlHelpers.h"
#include "ui/UImageButton.h"
#include "ui/UListView.h"
#include "ui/UScrollBar.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr COLORREF kBackground = 0x303030;

CPrefsStore* PrefsOf(CApplicationBase* application)
{
    CAppHost* host = CAppHost::From(application);
    return host ? host->GetPrefsStore() : nullptr;
}

// Column 0 of the prefix "vfolderlistview" gives "vfolderlistview.a", column 1 gives ".b". One
// letter per column keeps the keys readable up to 26 columns; changing the scheme would orphan the
// widths already stored.
std::string ColumnKey(const std::string& prefix, int32_t column)
{
    char key[64];
    std::snprintf(key, sizeof key, "%s.%c", prefix.c_str(), 'a' + column);
    return key;
}

}  // namespace

USwitchableListView::USwitchableListView(CApplicationBase* application, int32_t id, int32_t x, int32_t y,
                                         int32_t width, int32_t height, DWORD exStyle, bool createNow,
                                         const char* shrunkPref, const char* columnPrefix)
    : USwitchableView(application, id, x, y, width, height, exStyle, createNow),
      shrunkPref(shrunkPref ? shrunkPref : ""),
      columnPrefix(columnPrefix ? columnPrefix : "")
{
}

USwitchableListView::~USwitchableListView()
{
    // The state and the widths are read from the live window and list, so this has to happen while
    // both still exist. An empty shrunkPref means the collapsed state is not kept.
    CPrefsStore* prefs = PrefsOf(application);
    if (prefs && !shrunkPref.empty()) prefs->SetInt(shrunkPref.c_str(), IsShrunk() ? 1 : 0, 0);
    if (list && prefs)
        for (int32_t c = 0; c < columnCount; ++c)
            prefs->SetInt(ColumnKey(columnPrefix, c).c_str(), list->GetColumnWidth(c), 80);
}

void USwitchableListView::CreateCaption(bool show, int32_t titleText)
{
    ShowTitleBar(show, nullptr);
    SetTitle(ui::LanguageText(titleText), false);
    if (!show) return;
    HINSTANCE owner = application ? application->GetInstance() : GetInstance();
    if (captionBar) {
        captionBar->Enable(true);
        captionBar->SetListener(this);
        captionBar->SetIcon(new CSkinBitmap(owner, 9054), 19, 7);
    }
    // A repeated call refreshes the title and the icon but keeps the button that is already there.
    if (cornerButton) return;
    auto* skin = new CSkinBitmap(owner, 9050, 0, true);
    const int32_t buttonHeight = skin->GetHeight() / 4;   // four states stacked
    // An eighth of the bitmap is half of one state, which centres the button: a bitmap 80 high
    // gives a button 20 high whose top lies 10 above the middle of the caption.
    const int32_t buttonY = captionHeight / 2 - skin->GetHeight() / 8;
    cornerButton = new UImageButton(GetInstance(), GetHwnd(), GetId() + 2, GetWidth() - 26, buttonY,
                                    skin->GetWidth(), buttonHeight, 0, skin);
    cornerButton->SetBackgroundColor(0x444444);
    cornerButton->Create();
    cornerButton->SetFaceBitmap(new CSkinBitmap(owner, 9049));
    cornerButton->Subclass(cornerButton);
    cornerButton->SetListener(this);
    cornerButton->SetText("");
    if (g_controler) g_controler->AddListener(cornerButton);
    AdoptChild(cornerButton);
    cornerButton->Show();
    cornerButton->SetZOrder(HWND_TOP);   // above the caption bar it sits on
}

void USwitchableListView::CreateList(int32_t listId, int32_t width, int32_t columns)
{
    // Kept for the destructor, which stores this many widths.
    columnCount = columns;
    list = new UListView(this, listId, 1, kListTop, width, 500, nullptr, 0);
    list->SetRowHeight(20);
    if (UScrollBar* bar = list->GetVerticalScrollBar()) bar->SetWheelStep(4);
    if (UScrollBar* bar = list->GetHorizontalScrollBar()) bar->SetWheelStep(10);
    list->SetMaxColumnWidth(400);
    list->SetColumnCount(columns);
    CPrefsStore* prefs = PrefsOf(application);
    // A stored width outside the limits is pulled back, so 3 becomes 10 and 900 becomes 400, the
    // same maximum the list was just given. A column without a stored width starts at 80.
    for (int32_t c = 0; c < columns; ++c)
        list->SetColumnWidth(c, std::clamp(prefs ? prefs->GetInt(ColumnKey(columnPrefix, c).c_str(), 80) : 80, 10, 400));
    list->Subclass(list);   // its own mouse and wheel handling
    list->SetListener(this);
    list->Show();
    AdoptChild(list);
}

void USwitchableListView::ToggleCollapsed()
{
    if (IsShrunk()) {
        Hide();
        Expand();
        if (list) list->Show();
    } else {
        Shrink();
        if (list) list->Hide();
    }
    // The other views share the column's height with this one, so the main window is laid out anew
    // before this view repaints at its new size.
    if (application) application->OnSize(application->GetMainWindow(), 5, 0, 0);
    Invalidate(false);
    Update();
}

void USwitchableListView::SetSize(int32_t width, int32_t height)
{
    USwitchableView::SetSize(width, height);
    if (captionBar) {
        captionBar->MoveTo(0, 0);
        captionBar->SetSize(width, captionHeight);
        captionBar->Invalidate(false);
    }
    if (list) {
        list->MoveTo(0, kListTop);
        // At a height of 200 the list gets 174. Collapsed to 26 or less it would get zero or a
        // negative height, so one pixel is the floor.
        list->SetSize(width, std::max(height - kListTop, 1));
        list->Invalidate(false);
    }
    if (cornerButton) {
        cornerButton->MoveTo(width - 40, 5);
        cornerButton->Invalidate(false);
    }
}

bool USwitchableListView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (paint && paint->hdc) FillRect(paint->hdc, kBackground, CRectangle(0, 0, GetWidth(), GetHeight()));
    return true;
}

// Reports the background as erased, because OnPaint fills the whole area itself; erasing it first
// would flicker.
bool USwitchableListView::OnEraseBackground(WPARAM, LPARAM) { return true; }

bool USwitchableListView::OnLButtonDown(WPARAM, LPARAM)
{
    Focus();
    return true;
}

bool USwitchableListView::OnRButtonDown(WPARAM, LPARAM)
{
    Focus();
    return true;
}

bool USwitchableListView::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    // The coordinates are signed 16-bit values: on a monitor left of the primary one 0xFFF6 means
    // -10, which LOWORD alone would turn into 65526.
    const int32_t px = int16_t(LOWORD(lParam));
    const int32_t py = int16_t(HIWORD(lParam));
    if (list && HitTest(px, py))
        if (UScrollBar* bar = list->GetVerticalScrollBar()) bar->OnMouseWheel(wParam, lParam);
    return false;
}
