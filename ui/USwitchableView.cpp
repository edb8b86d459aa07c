/*
 * Provides a view that can fold down to a fixed low height and open again, with an optional
 * caption bar on top. ShowTitleBar builds the bar, SetTitle keeps the text and passes a copy to
 * it, and SetSize keeps the bar in step with the view. Shrink and Expand both work through
 * SetSize, using the remembered full height to come back. Buttons for the caption are built on the
 * bar, so the bar has to exist before AddTitleBarButton is called.
 */
#include "ui/USwitchableView.h"

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CStringObject.h"
#include "core/TakenText.h"
#include "ui/CApplicationBase.h"
#include "ui/CGdiFont.h"
#include "ui/CSkinBitmap.h"
#include "ui/UControlHelpers.h"
#include "ui/UImageButton.h"

#include <algorithm>

// A null application gives a null instance and parent. The size given here is the one Expand first
// returns to in height.
USwitchableView::USwitchableView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width,
                                 int32_t height, DWORD exStyle, bool createNow)
    : UControl(application ? application->GetInstance() : nullptr,
               application ? application->GetMainWindow() : nullptr, id, x, y, width, height, exStyle, createNow, 0),
      application(application),
      backgroundBitmap(new CSkinBitmap(application ? application->GetInstance() : nullptr, kBackgroundResource)),
      fullWidth(width),
      fullHeight(height)
{
}

USwitchableView::USwitchableView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                                 int32_t height, DWORD exStyle, bool createNow)
    : UControl(instance, parent, id, x, y, width, height, exStyle, createNow, 0),
      backgroundBitmap(new CSkinBitmap(instance, kBackgroundResource)),
      fullWidth(width),
      fullHeight(height)
{
}

USwitchableView::~USwitchableView()
{
    delete title;
    delete backgroundBitmap;
}

void USwitchableView::SetSize(int32_t newWidth, int32_t newHeight)
{
    UControl::SetSize(newWidth, newHeight);
    // Without a caption there is nothing more to fit; otherwise the bar is kept 6 narrower than
    // the view.
    if (!captionBar) return;
    captionBar->SetSize(newWidth - 6, captionHeight);
    captionBar->MoveTo(0, 0);
    captionBar->Invalidate(false);
    captionBar->Update();
}

// Takes over the bitmap in both cases: it is deleted here when the flag is false and goes to the
// caption button otherwise.
void USwitchableView::ShowTitleBar(bool flag, CSkinBitmap* bitmap)
{
    captionFlag = flag;
    if (!flag) {
        delete bitmap;  // nothing keeps it
        return;
    }
    // The former bar goes before a new one is built, so repeated calls do not pile up bars.
    DeleteChild(captionBar);
    captionBar = nullptr;
    if (!bitmap) {
        HINSTANCE owner = application ? application->GetInstance() : GetInstance();
        bitmap = new CSkinBitmap(owner, kCaptionSkin, 0, true);
    }
    captionHeight = bitmap->GetHeight() / 4;  // four states one above the other
    captionBar = new UImageButton(GetInstance(), GetHwnd(), GetId() + 1, 0, 0, kCaptionWidth, captionHeight, 0, bitmap);
    captionBar->SetBackgroundColor(0x444444);
    captionBar->Create();
    captionBar->Subclass(captionBar);
    captionBar->SetListener(this);
    captionBar->Enable(false);  // it shows the caption and takes no clicks
    captionBar->SetTextColor(0xDCDCDC);
    captionBar->SetFont(new CGdiFont(13, "Verdana", false));
    // The bar gets its own copy, because the view deletes its title itself.
    if (title) captionBar->SetText(title->Clone());
    AdoptChild(captionBar);
    captionBar->Show();
}

void USwitchableView::SetTitle(std::string_view newTitle, bool repaint)
{
    // The copy's ownership passes to the overload below, which stores it.
    SetTitle(CopyText(newTitle).release(), repaint);
}

// Takes over newTitle, which must not be the title already held, as that is deleted first.
void USwitchableView::SetTitle(CStringObject* newTitle, bool repaint)
{
    delete title;
    title = newTitle;
    if (title && captionBar) {
        captionBar->SetText(title->Clone());
        // The buttons laid on the caption are drawn again with it: a caption repainted alone
        // left them blank, their look only coming back under the pointer.
        RedrawWindow(captionBar->GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    if (repaint) {
        Invalidate(false);
        Update();
    }
}

void USwitchableView::Expand()
{
    // Keeps the current width and restores only the height. Shrinking leaves fullHeight alone, so
    // a view of 300 comes back to 300.
    SetSize(GetWidth(), fullHeight);
    shrunk = false;
}

void USwitchableView::Shrink()
{
    SetSize(GetWidth(), kShrunkHeight);
    shrunk = true;
}

void USwitchableView::ShrinkOrExpand(bool shrink)
{
    if (shrink)
        Shrink();
    else
        Expand();
    // Runs the application's size handling directly, as the main window itself has not changed
    // size; the zero arguments carry no dimensions.
    if (application && application->GetMainWindow())
        application->OnSize(application->GetMainWindow(), WM_SIZE, 0, 0);
    Invalidate(true);
}

UImageButton* USwitchableView::GetTitleBar() { return captionBar; }
bool USwitchableView::IsShrunk() { return shrunk; }

// Resizes nothing: a new height shows at the next Expand. A value of -1 keeps that dimension as it
// was.
void USwitchableView::SetInitialSize(int32_t newWidth, int32_t newHeight)
{
    if (newWidth != -1) fullWidth = newWidth;
    if (newHeight != -1) fullHeight = newHeight;
}

void USwitchableView::GetInitialSize(int32_t* outWidth, int32_t* outHeight)
{
    // Either pointer may be null when only the other dimension is wanted.
    if (outWidth) *outWidth = fullWidth;
    if (outHeight) *outHeight = fullHeight;
}

// Gives 0 until a caption bar has been built, whatever captionHeight holds.
int32_t USwitchableView::GetTitleBarHeight() { return captionBar ? captionHeight : 0; }

// The button is registered as a listener with the controller, so it should be removed through
// DeleteTitleBarButton. A tooltip of 0 means none.
UImageButton* USwitchableView::AddTitleBarButton(int32_t id, int32_t skin, int32_t x, int32_t y, int32_t tooltip)
{
    HINSTANCE instance = GetInstance();
    auto* states = new CSkinBitmap(instance, skin, 0, true);
    // At least 1, even when the picture is less than four rows high.
    const int32_t height = std::max(1, states->GetHeight() / 4);
    // A caption of 24 and a button of 16 give y = 12 - 8 = 4.
    if (y == kCentred) y = GetTitleBarHeight() / 2 - height / 2;
    auto* button = new UImageButton(static_cast<UControl*>(captionBar), id, x, y, std::max(1, states->GetWidth()),
                                    height, 0, states);
    button->SetBackgroundColor(0x444444);
    button->SetFaceBitmap(new CSkinBitmap(instance, kCaptionSkin));
    button->SetFaceOffset(2, 5);
    button->MakeTitleBarButton();
    if (tooltip) button->AddTooltip(ui::LanguageText(tooltip), 250, nullptr);
    button->SetListener(this);
    if (g_controler) g_controler->AddListener(button);
    button->Show();
    return button;
}

void USwitchableView::DeleteTitleBarButton(UImageButton*& button)
{
    if (!button) return;
    // Deregistered before the delete, so that the controller is not left with a dead pointer.
    if (g_controler) g_controler->RemoveListener(button);
    delete button;
    // The caller's own pointer is cleared through the reference, which makes a second call
    // harmless.
    button = nullptr;
}
