#include "views/browse/sidepanel/SwitchablePreviewView.h"

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CLanguageStore.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "imaging/ImageAdjustments.h"
#include "ui/CApplicationBase.h"
#include "ui/CBitmapPixelReader.h"
#include "ui/CDibBitmap.h"
#include "ui/CGdiFont.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/CSkinBitmap.h"
#include "ui/UImageButton.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int32_t kLockMs = 100;
constexpr COLORREF kBackground = 0x373737;
constexpr int32_t kExpandOrCollapse = 204;
constexpr int32_t kPanelRelayout = 198;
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
        ownAdjustments = std::make_unique<ImageAdjustments>(ImageAdjustments::Neutral());
        adjustments = ownAdjustments.get();
    }
    captionFont = std::make_unique<CGdiFont>(12, new CStringObject("Verdana", 0), false);
    HINSTANCE owner = application ? application->GetInstance() : GetInstance();
    animation = std::make_unique<CSkinBitmap>(owner, 9021);
    ShowTitleBar(true, nullptr);
    SetTitle(new CStringObject(g_languageStore ? g_languageStore->GetText(997) : "", 0), false);
    if (captionBar) {
        captionBar->Enable(true);
        captionBar->SetListener(this);
        captionBar->SetIcon(new CSkinBitmap(owner, 9054), 19, 7);
    }
    if (g_controler) g_controler->AddTimerClient(this);
    state = -1;
    Start();
    SetAffinity(2);
}

SwitchablePreviewView::~SwitchablePreviewView()
{
    state = 0;
    Wait();
    if (g_controler) {
        g_controler->RemoveTimerClient(this);
        g_controler->RemoveListener(this);
    }
}

CDibBitmap* SwitchablePreviewView::GetSourceBitmap() { return source.get(); }

void SwitchablePreviewView::DeleteSourceBitmap()
{
    if (!Lock(1000)) return;
    source.reset();
    sourceWidth = sourceHeight = 0;
    Unlock();
}

bool SwitchablePreviewView::CreateTestBitmap(int32_t width, int32_t height)
{
    if (source && sourceWidth == width && sourceHeight == height) return false;
    auto bitmap = std::make_unique<CDibBitmap>(width, height, true);
    const bool created = bitmap->Create();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            bitmap->SetPixel(x, y, (x == 0 || y == 0 || x == width - 1 || y == height - 1) ? 0x00FF00 : 0x0000FF);
    bitmap->UpdateHandle();
    source = std::move(bitmap);
    sourceWidth = width;
    sourceHeight = height;
    return created;
}

void SwitchablePreviewView::SetImage(CDibBitmap* bitmap, int32_t width, int32_t height, const uint8_t* pixels)
{
    if (!bitmap || width <= 0 || height <= 0) return;
    std::unique_ptr<CDibBitmap> copy(bitmap->Clone());
    auto buffer = std::make_unique<uint32_t[]>(size_t(width) * size_t(height));
    if (pixels) std::memcpy(buffer.get(), pixels, size_t(width) * size_t(height));
    // The loader's thread hands over under the lock; a picture the worker has not taken yet
    // is replaced (and freed).
    if (Lock(1000)) {
        pending = std::move(copy);
        pendingWidth = width;
        pendingHeight = height;
        pendingWorking = std::move(buffer);
        Unlock();
    }
    SetBusy(true);
    state = 1;
}

bool SwitchablePreviewView::CreateBackBuffer(int32_t width, int32_t height)
{
    if (width != backWidth || height != backHeight) {
        backWidth = width;
        backHeight = height;
        display = std::make_unique<CDibBitmap>(std::max(width, 1), std::max(height, 1), true);
        display->Create();
    }
    return display && display->GetHandle();
}

void SwitchablePreviewView::SetBusy(bool flag) { animationCommand = flag ? 1 : 2; }
void SwitchablePreviewView::RequestRender() { state = 1; }
void SwitchablePreviewView::SetDisplayMode(int32_t mode) { displayMode = mode; }

void SwitchablePreviewView::DrawCenteredText(HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height,
                                             const char* text)
{
    RECT area{x + 3, y, x + width - 2, y + height - 2};
    HGDIOBJ previous = SelectObject(hdc, captionFont->GetHandle());
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, 0xDCDCDC);
    DrawTextA(hdc, const_cast<char*>(text ? text : ""), -1, &area,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS);
    SelectObject(hdc, previous);
}

bool SwitchablePreviewView::ScaleToWindow(int32_t width, int32_t height)
{
    display.reset();
    backWidth = backHeight = 0;
    width = std::max(width, 2);
    height = std::max(height, 2);
    // Without a picture there is nothing to scale: the view shows its background.
    if (!source) return true;
    int32_t fw = width, fh = height;
    source->FitSizeInto(&fw, &fh);
    fw = std::max(fw, 1);
    fh = std::max(fh, 1);
    display = std::make_unique<CDibBitmap>(fw, fh, true);
    if (!display->Create()) return true;
    backWidth = fw;
    backHeight = fh;
    const BitmapScaleRecord record{sourceWidth, sourceHeight, 0, 0, fw, fh};
    CBitmapPixelReader reader(record);
    std::unique_ptr<uint8_t[]> scaled(reader.ReadScaled(source.get(), display.get(), false));
    if (!scaled) return true;
    int32_t size = 0;
    // Bottom-up rows of blue, green, red: what the adjuster reads.
    std::unique_ptr<uint8_t[]> packed(reader.To24Bit(scaled.get(), &size, false));
    if (packed) display->SetExtraData(packed.get(), size);
    display->UpdateHandle();
    return true;
}

bool SwitchablePreviewView::Lock(int32_t milliseconds) { return mutex.Lock(DWORD(milliseconds)) == 1; }
void SwitchablePreviewView::Unlock() { mutex.Unlock(); }

bool SwitchablePreviewView::ApplyAdjustments()
{
    if (!display) return false;
    const uint8_t* pixels = display->GetExtraData();
    if (!pixels) return true;
    int32_t w = 0, h = 0;
    display->GetSize(&w, &h);
    working = std::make_unique<uint32_t[]>(size_t(w) * size_t(h));
    if (adjustments->enabled != 0)
        adjuster.ApplyAdjustments(pixels, working.get(), w, h, w, adjustments, true);
    else
        adjuster.ConvertToTopDown32(pixels, working.get(), w, h);
    display->SetPixelsBGR(reinterpret_cast<uint8_t*>(working.get()), 4);
    display->UpdateHandle();
    return true;
}

DWORD SwitchablePreviewView::Run()
{
    while (state.load() != 0) {
        const int32_t now = state.load();
        if (now == 1 || now == 2) {
            if (Lock(kLockMs)) {
                int32_t expected = now;
                state.compare_exchange_strong(expected, -1);
                if (now == 1 && pending) {
                    source = std::move(pending);
                    sourceWidth = pendingWidth;
                    sourceHeight = pendingHeight;
                    working = std::move(pendingWorking);
                }
                RECT client{};
                GetClientRect(GetHwnd(), &client);
                ScaleToWindow(client.right - client.left, client.bottom - client.top - kTitleHeight);
                const bool shown = ApplyAdjustments();
                Unlock();
                if (shown) {
                    if (now == 1) SetBusy(false);
                    InvalidateRect(GetHwnd(), nullptr, FALSE);
                    UpdateWindow(GetHwnd());
                }
            }
        } else if (handle) {
            WaitForSingleObject(handle, 20);
        } else {
            Sleep(20);
        }
    }
    return 0;
}

bool SwitchablePreviewView::HandleMessage(int32_t code, BusWord word1, BusWord, BusWord)
{
    if (code == GetId() + 1 || code == kExpandOrCollapse) {
        const bool collapse = code == kExpandOrCollapse ? word1 == 1 : !IsShrunk();
        if (collapse)
            Shrink();
        else
            Expand();
        if (panel) panel->HandleMessage(kPanelRelayout, 0, GetHeight(), 0);
        return true;
    }
    return false;
}

void SwitchablePreviewView::OnTick()
{
    const int32_t command = animationCommand.exchange(0);
    if (command == 1) {
        animationFrame = 0;
        animationRunning = true;
    } else if (command == 2) {
        animationFrame = 0;
        animationRunning = false;
        Invalidate(false);
        Update();
        return;
    }
    if (animationRunning) {
        animationFrame = (animationFrame + 1) % kAnimationFrames;
        Invalidate(false);
        Update();
    }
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
}

void SwitchablePreviewView::Paint(HDC target)
{
    const int32_t width = GetWidth();
    const int32_t height = GetHeight();
    CMemoryDCBitmap memory(target, width, height, 0);
    HDC hdc = memory.GetDC();
    if (!hdc) return;
    FillRect(hdc, kBackground, new CRectangle(0, 0, width, height));
    if (animationRunning && animation && animation->GetHeight() > 0) {
        const int32_t frameHeight = animation->GetHeight() / kAnimationFrames;
        const int32_t stripWidth = animation->GetWidth();
        animation->AlphaDraw(hdc, width / 2 - stripWidth / 2, height / 2 - frameHeight / 2, stripWidth, frameHeight, 0,
                             animationFrame * frameHeight, stripWidth, frameHeight);
        return;
    }
    if (Lock(kLockMs)) {
        const int32_t mode = displayMode;
        if (mode == kPicture && display) {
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
    Bevel(hdc, 0x5E5E5E, 0x282828, new CRectangle(0, kTitleHeight, width, height - 1));
}

bool SwitchablePreviewView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!IsShown() || !paint || !paint->hdc) return true;
    Paint(paint->hdc);
    return true;
}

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

bool SwitchablePreviewView::OnMouseWheel(WPARAM, LPARAM) { return true; }

void SwitchablePreviewView::GetDisplaySize(int32_t* width, int32_t* height)
{
    *width = *height = 0;
    if (!Lock(1000)) return;
    if (display) display->GetSize(width, height);
    Unlock();
}

COLORREF SwitchablePreviewView::GetDisplayPixel(int32_t x, int32_t y)
{
    COLORREF colour = 0xFFFFFFFF;
    if (!Lock(1000)) return colour;
    if (display) colour = display->GetPixel(x, y);
    Unlock();
    return colour;
}
