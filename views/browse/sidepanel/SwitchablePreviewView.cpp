/*
 * Shows one picture, scaled and adjusted, below a title bar. SetImage leaves a bitmap in pending,
 * guarded by handOver, and wakes the worker; Run moves it to source, fits and adjusts it into
 * picture under the view's mutex, then has the window repainted, and Paint draws the result under
 * the same mutex. The state carries the requests: 1 renders, 2 refits after a resize, -1 is idle
 * and 0 ends the worker. Setters change the state first and then call WakeWorker.
 */
#include "views/browse/sidepanel/SwitchablePreviewView.h"

#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CControler.h"
#include "core/CLanguageStore.h"
#include "core/CRectangle.h"
#include "core/CRequestPriority.h"
#include "core/CStringObject.h"
#include "imaging/ImageAdjustments.h"
#include "ui/CApplicationBase.h"
#include "ui/CDibBitmap.h"
#include "ui/CGdiFont.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/CSkinBitmap.h"
#include "ui/UImageButton.h"
#include "views/browse/preview/CBusyAnimation.h"
#include "views/browse/preview/CFittedPicture.h"

#include <algorithm>

namespace {
// The longest wait for the view's mutex in Run and Paint. After a timeout Run tries again, as its
// request still stands, while Paint leaves the picture out of that frame.
constexpr int32_t kLockMs = 100;
constexpr COLORREF kBackground = 0x373737;
}  // namespace

SwitchablePreviewView::SwitchablePreviewView(CApplicationBase* application, HWND parent, int32_t id, int32_t x,
                                             int32_t y, int32_t width, int32_t height, CRootObject* panel,
                                             ImageAdjustments* shared)
    : USwitchableView(application ? application->GetInstance() : nullptr, parent, id, x, y, width, height, 0, true),
      panel(panel),
      adjustments(shared)
{
    this->application = application;
    if (!adjustments) {
        // Without shared values the view owns neutral ones, so the worker has a set to apply.
        // Shared values are kept by pointer and must outlive the worker.
        ownAdjustments = std::make_unique<ImageAdjustments>(ImageAdjustments::Neutral());
        adjustments = ownAdjustments.get();
    }
    captionFont = std::make_unique<CGdiFont>(12, new CStringObject("Verdana", 0), false);
    HINSTANCE owner = application ? application->GetInstance() : GetInstance();
    animation = std::make_unique<CBusyAnimation>(owner);
    ShowTitleBar(true, nullptr);
    SetTitle(g_languageStore ? g_languageStore->GetText(997) : "", false);
    if (captionBar) {
        captionBar->Enable(true);
        captionBar->SetListener(this);
        captionBar->SetIcon(new CSkinBitmap(owner, 9054), 19, 7);
    }
    // Registered after the animation is made, because OnTick uses it without a check.
    if (g_controler) g_controler->AddTimerClient(this);
    // Must be set before Start: Run returns at once if it finds 0.
    state = -1;
    Start();
    SetAffinity(2);
}

SwitchablePreviewView::~SwitchablePreviewView()
{
    // The worker has to end before the members it uses are destroyed. The state goes to 0 first,
    // then the wake gets it out of WaitForWork, and Wait lasts until Run has returned.
    state = 0;
    WakeWorker();
    Wait();
    if (g_controler) {
        g_controler->RemoveTimerClient(this);
        g_controler->RemoveListener(this);
    }
}

CDibBitmap* SwitchablePreviewView::GetSourceBitmap() { return source.get(); }

void SwitchablePreviewView::DeleteSourceBitmap()
{
    // If the worker keeps the mutex for a second, the picture stays. A bitmap still in pending is
    // not touched either way.
    if (!Lock(1000)) return;
    source.reset();
    sourceWidth = sourceHeight = 0;
    Unlock();
}

bool SwitchablePreviewView::CreateTestBitmap(int32_t width, int32_t height)
{
    // False also means that a source of this size is already there and is kept.
    if (source && sourceWidth == width && sourceHeight == height) return false;
    auto bitmap = std::make_unique<CDibBitmap>(width, height, true);
    const bool created = bitmap->Create();
    // Edge pixels get one colour and inner pixels the other: a 4 x 3 bitmap has 10 edge pixels and
    // 2 inner ones.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            bitmap->SetPixel(x, y, (x == 0 || y == 0 || x == width - 1 || y == height - 1) ? 0x00FF00 : 0x0000FF);
    bitmap->UpdateHandle();
    source = std::move(bitmap);
    sourceWidth = width;
    sourceHeight = height;
    return created;
}

void SwitchablePreviewView::SetImage(CDibBitmap* bitmap, int32_t width, int32_t height)
{
    if (!bitmap || width <= 0 || height <= 0) return;
    // The clone goes to the worker; the caller keeps its own bitmap.
    SetImage(std::unique_ptr<CDibBitmap>(bitmap->Clone()), width, height);
}

void SwitchablePreviewView::SetImage(std::unique_ptr<CDibBitmap> bitmap, int32_t width, int32_t height)
{
    if (!bitmap || width <= 0 || height <= 0) return;
    {
        // A picture the worker has not taken yet is replaced (and freed).
        std::lock_guard<std::mutex> guard(handOver);
        pending = std::move(bitmap);
        pendingWidth = width;
        pendingHeight = height;
    }
    // Started before the request is made. The other way round, a quick worker could stop the
    // animation before it started, and it would then run on over the finished picture.
    SetBusy(true);
    state = 1;
    WakeWorker();
}

void SwitchablePreviewView::SetBusy(bool flag)
{
    if (flag)
        animation->Start();
    else
        animation->Stop();
}
void SwitchablePreviewView::RequestRender()
{
    // With nothing in pending, the worker fits and adjusts the source it already has, which is how
    // changed adjustment values reach the screen.
    state = 1;
    WakeWorker();
}
void SwitchablePreviewView::SetDisplayMode(int32_t mode) { displayMode = mode; }

void SwitchablePreviewView::DrawCenteredText(HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height,
                                             const char* text)
{
    // The text box is inset by 3 on the left and 2 on the right and bottom: 200 x 100 at 0, 0
    // gives 3, 0 to 198, 98.
    CFittedPicture::DrawCentredText(hdc, captionFont.get(), RECT{x + 3, y, x + width - 2, y + height - 2}, text);
}

bool SwitchablePreviewView::CreateBackBuffer(int32_t width, int32_t height)
{
    if (!Lock(1000)) return false;
    // Blanked only when the size changes; a repeated call with the same size leaves the picture as
    // it is.
    if (width != backWidth || height != backHeight) {
        backWidth = width;
        backHeight = height;
        picture.Blank(width, height);
    }
    CDibBitmap* display = picture.Bitmap();
    const bool exists = display && display->GetHandle();
    Unlock();
    return exists;
}

// Run calls this with the mutex held. A shrunk view may have no height left below its title bar,
// so each side is raised to at least 2: 200 x -5 is fitted as 200 x 2.
bool SwitchablePreviewView::ScaleToWindow(int32_t width, int32_t height)
{
    // Without a picture there is nothing to scale: the view shows its background.
    picture.Fit(source.get(), std::max(width, 2), std::max(height, 2));
    return true;
}

bool SwitchablePreviewView::Lock(int32_t milliseconds) { return mutex.Lock(DWORD(milliseconds)) == 1; }
void SwitchablePreviewView::Unlock() { mutex.Unlock(); }

bool SwitchablePreviewView::ApplyAdjustments()
{
    if (!picture.Bitmap()) return false;
    picture.Adjust(adjustments);
    return true;
}

DWORD SwitchablePreviewView::Run()
{
    while (state.load() != 0) {
        const int32_t now = state.load();
        if (now == 1 || now == 2) {
            CRequestPriority::Scope serving;   // the picture handed over or the new size
            // On a timeout the state is unchanged, so the loop comes straight back to the same
            // request.
            if (Lock(kLockMs)) {
                int32_t expected = now;
                // Goes idle only if the state is still the one read above. A newer request, or the
                // 0 from the destructor, survives and is seen on the next turn.
                state.compare_exchange_strong(expected, -1);
                // Taken after the request was cleared: a picture handed over later asks again.
                // A resize (2) that came after the hand-over (1) wrote over its request, so the
                // picture is taken whatever the request.
                bool taken = false;
                {
                    std::lock_guard<std::mutex> guard(handOver);
                    if (pending) {
                        source = std::move(pending);
                        sourceWidth = pendingWidth;
                        sourceHeight = pendingHeight;
                        taken = true;
                    }
                }
                RECT client{};
                GetClientRect(GetHwnd(), &client);
                // The size is read from the window here, so a resize request carries none and
                // several in a row need just one fit.
                ScaleToWindow(client.right - client.left, client.bottom - client.top - kTitleHeight);
                const bool shown = ApplyAdjustments();
                // Released before UpdateWindow, which has the window's thread run Paint while this
                // one waits. With the mutex still held, Paint would time out and draw no picture.
                Unlock();
                if (shown) {
                    // A plain resize leaves the animation alone, since a picture may still be
                    // loading. If 2 overwrote a 1, now is 2 but taken is true, and the animation
                    // stops.
                    if (now == 1 || taken) SetBusy(false);
                    InvalidateRect(GetHwnd(), nullptr, FALSE);
                    UpdateWindow(GetHwnd());
                }
            }
        } else {
            WaitForWork();   // until a picture, a resize or the stop is asked for
        }
    }
    return 0;
}

bool SwitchablePreviewView::HandleMessage(int32_t code, BusWord word1, BusWord, BusWord)
{
    if (code == GetId() + 1 || code == bus::kExpandPreview) {
        // The view's own id plus 1 toggles; kExpandPreview sets the state outright, 1 to shrink
        // and another value to expand.
        const bool collapse = code == bus::kExpandPreview ? word1 == 1 : !IsShrunk();
        if (collapse)
            Shrink();
        else
            Expand();
        // Sent after the change, so the panel receives the new height.
        if (panel) panel->HandleMessage(bus::kPreviewResized, 0, GetHeight(), 0);
        return true;
    }
    return false;
}

void SwitchablePreviewView::OnTick()
{
    // No repaint is made unless the animation reports a step.
    if (!animation->Tick()) return;
    Invalidate(false);
    Update();
}

void SwitchablePreviewView::SetSize(int32_t width, int32_t height)
{
    USwitchableView::SetSize(width, height);
    if (captionBar) {
        captionBar->SetSize(width, captionHeight);
        captionBar->MoveTo(0, 0);
        captionBar->Invalidate(false);
    }
    state = 2;
    WakeWorker();
}

void SwitchablePreviewView::Paint(HDC target)
{
    const int32_t width = GetWidth();
    const int32_t height = GetHeight();
    CMemoryDCBitmap memory(target, width, height, 0);
    HDC hdc = memory.GetDC();
    if (!hdc) return;
    FillRect(hdc, kBackground, CRectangle(0, 0, width, height));
    // While the animation draws, it takes the place of the picture, the text and the bevel.
    if (animation->Draw(hdc, width, height)) return;
    if (Lock(kLockMs)) {
        const int32_t mode = displayMode;
        if (CDibBitmap* display = picture.Bitmap(); mode == kPicture && display) {
            // Fitted again at paint time, because the bitmap may still have the size from before a
            // resize. The result is centred below the title: a fitted height of 100 in an area of
            // 200 starts 100 - 50 = 50 under the bar.
            int32_t fw = width, fh = height - kTitleHeight;
            display->FitSizeInto(&fw, &fh);
            SetStretchBltMode(hdc, HALFTONE);
            display->StretchDraw(hdc, std::max(0, width / 2 - fw / 2),
                                 kTitleHeight + std::max(0, (height - kTitleHeight) / 2 - fh / 2), fw, fh);
        } else if (mode != kNothing) {
            DrawCenteredText(hdc, 0, 0, width, height, g_languageStore ? g_languageStore->GetText(1065) : "");
        }
        Unlock();
    }
    Bevel(hdc, 0x5E5E5E, 0x282828, CRectangle(0, kTitleHeight, width, height - 1));
}

bool SwitchablePreviewView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!IsShown() || !paint || !paint->hdc) return true;
    Paint(paint->hdc);
    return true;
}

// True tells Windows that the background is done; Paint fills the whole area itself, so erasing
// first would only flicker.
bool SwitchablePreviewView::OnEraseBackground(WPARAM, LPARAM) { return true; }

bool SwitchablePreviewView::OnLButtonDown(WPARAM, LPARAM)
{
    if (auto* control = dynamic_cast<UControl*>(panel))
        control->Focus();
    else
        Focus();
    return true;
}

bool SwitchablePreviewView::OnRButtonDown(WPARAM, LPARAM)
{
    Focus();
    return true;
}

// The wheel climbs to the side panel, which scrolls its column.
bool SwitchablePreviewView::OnMouseWheel(WPARAM, LPARAM) { return false; }

void SwitchablePreviewView::GetDisplaySize(int32_t* width, int32_t* height)
{
    *width = *height = 0;
    // After a timeout the caller gets 0 x 0, the same as without a picture.
    if (!Lock(1000)) return;
    if (CDibBitmap* display = picture.Bitmap()) display->GetSize(width, height);
    Unlock();
}

COLORREF SwitchablePreviewView::GetDisplayPixel(int32_t x, int32_t y)
{
    // Stands for no pixel: a real RGB COLORREF has a zero top byte.
    COLORREF colour = 0xFFFFFFFF;
    if (!Lock(1000)) return colour;
    if (CDibBitmap* display = picture.Bitmap()) colour = display->GetPixel(x, y);
    Unlock();
    return colour;
}
