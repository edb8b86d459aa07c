/*
 * Lays out a row of toggle buttons and links them to the controler in both directions. A press
 * arrives in HandleMessage as the button's id, which is turned into a view mode, shown by
 * SelectButton and posted on; busy codes take the other branch and start or stop a marker. All
 * arrays are indexed by view mode, while the place on screen comes only from the x values in the
 * table. The constructor registers the bar as a listener and the destructor removes it before
 * anything is torn down.
 */
#include "views/browse/UViewTabBar.h"

#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CControler.h"
#include "core/CLanguageStore.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "ui/CApplicationBase.h"
#include "ui/CSkinBitmap.h"
#include "ui/CTimerTask.h"
#include "ui/UImageButton.h"

#include <algorithm>

namespace {

struct ButtonSpec {
    // Position at full width, which also encodes the place in the row: SetSize recovers it as (x -
    // 10) / 150, so each x must be 10 plus a multiple of 150.
    int32_t x;
    int32_t caption;
    int32_t markerPeriod;   // 0: no busy marker
};

// Index = view mode; from left to right the buttons read 0, 4, 1, 2, 3, 5, 6.
constexpr ButtonSpec kButtons[UViewTabBar::kButtonCount] = {
    {10, 91, 0}, {310, 92, 125}, {460, 93, 0}, {610, 560, 125}, {160, 719, 125}, {760, 720, 125}, {910, 722, 1000},
};

constexpr int32_t kButtonWidth = 139;
constexpr int32_t kButtonHeight = 28;
constexpr int32_t kMargin = 10;    // before the first tab and after the last
constexpr int32_t kSpacing = 11;   // between two tabs
constexpr int32_t kStep = kButtonWidth + kSpacing;

// The busy message of each view mode's button (-1: none).
int32_t ButtonForBusyMessage(int32_t code)
{
    // Modes 0 and 2 have no busy code, matching their marker period of 0 in the table.
    switch (code) {
    case 13250: return 1;
    case 13252: return 3;
    case 13253: return 4;
    case 13254: return 5;
    case 13255: return 6;
    default: return -1;
    }
}

// Draws the button's busy marker over its face.
class MarkerDecoration : public CButtonDecoration
{
public:
    explicit MarkerDecoration(CBlinkMarker* marker) : marker(marker) {}
    void Draw(HDC hdc) override { marker->Paint(hdc); }

private:
    // Not owned: the bar deletes the marker, after the button that holds this decoration.
    CBlinkMarker* marker;
};

}  // namespace

UViewTabBar::UViewTabBar(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width,
                         int32_t height, DWORD exStyle, bool createNow)
    : USwitchableView(application, id, x, y, width, height, exStyle, createNow)
{
    HINSTANCE owner = application ? application->GetInstance() : GetInstance();
    for (int32_t i = 0; i < kButtonCount; ++i) {
        auto* button = new UImageButton(owner, GetHwnd(), kFirstButtonId + i, kButtons[i].x, 2, kButtonWidth, kButtonHeight, 0,
                                        new CSkinBitmap(owner, 9048));
        if (kButtons[i].markerPeriod > 0) {
            markers[size_t(i)] = new CBlinkMarker(button);
            markers[size_t(i)]->SetPeriod(kButtons[i].markerPeriod);
            button->SetDecoration(new MarkerDecoration(markers[size_t(i)]));
        }
        button->SetBackgroundColor(0x303030);
        button->Create();
        button->Subclass(button);
        button->SetListener(this);
        button->SetToggle(1);
        button->SetTextColor(0xF0F0F0);
        button->SetText(g_languageStore ? g_languageStore->GetText(kButtons[i].caption) : "");
        // Hands the button to the bar's owned children, which the destructor deletes; the array
        // keeps a plain pointer for access by mode.
        AdoptChild(button);
        button->Show();
        buttons[size_t(i)] = button;
    }
    if (g_controler) g_controler->AddListener(this);
}

UViewTabBar::~UViewTabBar()
{
    // Unregistered first, so that no message from the controler reaches buttons or markers that
    // are being deleted.
    if (g_controler) g_controler->RemoveListener(this);
    for (CBlinkMarker* marker : markers)
        if (marker) marker->Stop();
    DeleteOwnedChildren();   // the buttons, their decorations with them, before the markers they show
    for (CBlinkMarker* marker : markers) delete marker;
}

UImageButton* UViewTabBar::GetButton(int32_t index) const
{
    return index >= 0 && index < kButtonCount ? buttons[size_t(index)] : nullptr;
}

CBlinkMarker* UViewTabBar::GetMarker(int32_t index) const
{
    return index >= 0 && index < kButtonCount ? markers[size_t(index)] : nullptr;
}

void UViewTabBar::SetSize(int32_t width, int32_t height)
{
    USwitchableView::SetSize(width, height);
    // One spacing is added back because seven tabs have only six gaps. A width of 800 gives (800 -
    // 20 + 11) / 7 = 113, so tabs are 102 wide and the last runs from 688 to 790, leaving the
    // margin of 10.
    const int32_t room = (width - 2 * kMargin + kSpacing) / kButtonCount;
    // Never wider than the full step of 150, never below 51, which leaves a 40 pixel button; a bar
    // too narrow for that lets the last tabs run past its edge.
    const int32_t step = std::clamp(room, kSpacing + 40, kStep);
    for (int32_t i = 0; i < kButtonCount; ++i) {
        UImageButton* button = buttons[size_t(i)];
        // An entry is null until the constructor has built its button.
        if (!button) continue;
        // Mode 4 has x = 160 and so takes slot 1, directly after mode 0.
        const int32_t slot = (kButtons[i].x - kMargin) / kStep;   // its place from the left
        button->MoveTo(kMargin + slot * step, 2);
        button->SetSize(step - kSpacing, kButtonHeight);
        button->Invalidate(false);
    }
}

void UViewTabBar::SelectButton(int32_t index)
{
    // Nothing is posted here, so the application can call this after its own switch without
    // causing another one. An index outside 0 to 6 releases all buttons.
    for (int32_t j = 0; j < kButtonCount; ++j) {
        buttons[size_t(j)]->SetToggleState(j == index);
        buttons[size_t(j)]->Invalidate(false);
        buttons[size_t(j)]->Update();
    }
}

bool UViewTabBar::HandleMessage(int32_t code, BusWord word1, BusWord, BusWord)
{
    // The button ids run from 13242 to 13248, below the first busy code, so the two branches
    // cannot overlap.
    if (code >= kFirstButtonId && code < kFirstButtonId + kButtonCount) {
        const int32_t index = code - kFirstButtonId;
        SelectButton(index);
        if (g_controler) g_controler->Post(bus::kViewMode, index, 0, 0);
        return false;
    }
    const int32_t index = ButtonForBusyMessage(code);
    if (index < 0) return false;
    if (CBlinkMarker* marker = markers[size_t(index)]) {
        if (word1 == 1)
            marker->Start();
        else
            marker->Stop();
        buttons[size_t(index)]->Invalidate(false);
    }
    return true;
}

bool UViewTabBar::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc) return true;
    const int32_t w = GetWidth(), h = GetHeight();
    FillRect(paint->hdc, 0x303030, CRectangle(0, 0, w, h));
    Line(paint->hdc, CIntPair(0, h - 1), CIntPair(w, h - 1), 0x444444, 1);
    return true;
}

// OnPaint fills the whole client area itself, so a separate erase would only paint it twice.
bool UViewTabBar::OnEraseBackground(WPARAM, LPARAM) { return true; }
