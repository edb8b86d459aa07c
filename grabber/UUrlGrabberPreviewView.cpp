/*
 * Shows grabbed pictures one at a time on a fixed-size canvas and collects the paths of those that
 * could be shown. A list-start message begins a new round and may bring the result list; each
 * image message then passes its path through the duplicate check to ShowImageFile, which decodes,
 * scales and draws it. OnPaint only copies the finished canvas, so the two share it under
 * canvasLock. SetApplication has to supply the file type registry first, since nothing is decoded
 * without it.
 */
#include "grabber/UUrlGrabberPreviewView.h"

#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "core/CObjectList.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "grabber/CGrabJob.h"
#include "grabber/GrabResultList.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/CImageLoader.h"
#include "ui/CDibBitmap.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/CSkinBitmap.h"
#include "ui/UControlHelpers.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr int32_t kTitleText = 997;
constexpr int32_t kTitleSkin = 9055;

// The 4 bytes of pixel (x, line) of a bitmap drawn on screen: its bottom line comes first,
// blue, green, red.
uint8_t* Pixel(CDibBitmap& bitmap, int32_t height, int32_t x, int32_t line)
{
    return bitmap.GetRow(height - 1 - line) + ptrdiff_t(x) * 4;
}

// Copies a decoded picture (top line first, red, green, blue, as the decoders deliver it) into
// the target rectangle of the canvas, averaging the source pixels each target pixel covers
// when it shrinks (the half-tone look).
void StretchInto(CDibBitmap& source, int32_t sw, int32_t sh, CDibBitmap& target, int32_t tw, int32_t th,
                 const RECT& place)
{
    const int32_t w = place.right - place.left, h = place.bottom - place.top;
    if (w <= 0 || h <= 0)
        return;
    for (int32_t ty = 0; ty < h; ++ty) {
        const int32_t line = place.top + ty;
        if (line < 0 || line >= th)
            continue;
        const int32_t y0 = int32_t(int64_t(ty) * sh / h), y1 = std::max(y0 + 1, int32_t(int64_t(ty + 1) * sh / h));
        for (int32_t tx = 0; tx < w; ++tx) {
            const int32_t column = place.left + tx;
            if (column < 0 || column >= tw)
                continue;
            const int32_t x0 = int32_t(int64_t(tx) * sw / w), x1 = std::max(x0 + 1, int32_t(int64_t(tx + 1) * sw / w));
            uint32_t sum[3] = {0, 0, 0}, n = 0;
            for (int32_t y = y0; y < y1 && y < sh; ++y)
                for (int32_t x = x0; x < x1 && x < sw; ++x, ++n) {
                    const uint8_t* p = source.GetRow(y) + ptrdiff_t(x) * 4;
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            uint8_t* d = Pixel(target, th, column, line);
            // The source holds red first and the canvas blue first, so the outer two channels
            // change places here.
            d[0] = uint8_t(n ? sum[2] / n : 0);
            d[1] = uint8_t(n ? sum[1] / n : 0);
            d[2] = uint8_t(n ? sum[0] / n : 0);
            d[3] = 0;
        }
    }
}

void Fill(CDibBitmap& bitmap, int32_t width, int32_t height, COLORREF color)
{
    const uint8_t r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    for (int32_t line = 0; line < height; ++line)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = Pixel(bitmap, height, x, line);
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = 0;
        }
}

}  // namespace

UUrlGrabberPreviewView::UUrlGrabberPreviewView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y,
                                               int32_t width, int32_t height, DWORD exStyle, bool createNow)
    : USwitchableView(instance, parent, id, x, y, width, height, exStyle, createNow)
{
    ShowTitleBar(true, new CSkinBitmap(instance, kTitleSkin, 0, true));
    SetTitle(ui::LanguageText(kTitleText), false);
    CreateCanvas();
    seenList = new CObjectList();
}

UUrlGrabberPreviewView::~UUrlGrabberPreviewView()
{
    delete currentPath;
    delete shownImage;
    delete canvas;
    delete seenList;
}

void UUrlGrabberPreviewView::CreateCanvas()
{
    // When the bitmap can't be created, canvas stays null: ShowImageFile then refuses every
    // picture, and OnPaint draws only the background and bevel.
    canvas = new CDibBitmap(kCanvasWidth, kCanvasHeight, false);
    if (!canvas->Create()) {
        delete canvas;
        canvas = nullptr;
        return;
    }
    Fill(*canvas, kCanvasWidth, kCanvasHeight, kCanvasColor);
    canvas->UpdateHandle();
}

void UUrlGrabberPreviewView::SetApplication(CApplicationBase* application)
{
    app = application;
    CAppHost* host = CAppHost::From(application);
    registry = host ? host->GetFileTypeRegistry() : nullptr;
}

const char* UUrlGrabberPreviewView::GetCurrentPath() const { return currentPath ? currentPath->CStr() : nullptr; }

bool UUrlGrabberPreviewView::HandleMessage(int32_t code, BusWord, BusWord, BusWord word3)
{
    if (code == bus::kGrabListStart) {
        // A start message without a list keeps the list from before, but still clears the seen
        // paths below.
        if (word3)
            grabList = bus::Take<bus::kGrabListStart>(word3);
        delete seenList;   // every file of the new grab is shown again
        seenList = new CObjectList();
        return true;
    }
    if (code != bus::kGrabImageArrived)
        return false;
    auto* path = bus::Take<bus::kGrabImageArrived>(word3).release();
    if (!path)
        return true;
    // The view owns the path taken from the message. It becomes the current path even if it is a
    // repeat or can't be shown, and a pointer from GetCurrentPath is valid only until the next
    // arrival.
    delete currentPath;
    currentPath = path;
    if (seenList->ContainsNoCase(path) || !path->CStr())
        return true;
    // The seen list gets its own copy because currentPath is deleted on the next arrival. Adding
    // it before the picture is shown means a file that fails to decode isn't tried again in the
    // same grab.
    seenList->Add(new CStringObject(path->CStr()), 0, 0);
    // Every picture that could be shown is published, the last of a grab too.
    if (ShowImageFile(path->CStr()) && grabList)
        grabList->Append(path->CStr());
    return true;
}

// Centres a picture in a cw by ch area, shrinking it in proportion but never enlarging it. Width
// is fitted first, then height if still too tall: 1000 x 1000 in 400 x 300 becomes 400 x 400, then
// 300 x 300, placed at x 50, y 0.
RECT UUrlGrabberPreviewView::PlacePicture(int32_t w, int32_t h, int32_t cw, int32_t ch)
{
    int32_t pw = w, ph = h;
    if (w > cw || h > ch) {
        double ratio = double(w) / double(h == 0 ? 1 : h);
        // A zero width gives ratio 0, which would otherwise be a divisor below.
        if (ratio == 0)
            ratio = 1;
        if (pw > cw) {
            pw = cw;
            ph = int32_t(cw / ratio);
        }
        if (ph > ch) {
            pw = int32_t(ch * ratio);
            ph = ch;
        }
    }
    const int32_t x = std::max(0, cw / 2 - pw / 2), y = std::max(0, ch / 2 - ph / 2);
    return RECT{x, y, x + pw, y + ph};
}

bool UUrlGrabberPreviewView::ShowImageFile(const char* path)
{
    if (!path || !registry || !canvas)
        return false;
    CImageLoader loader(registry);
    const int32_t type = registry->TypeForFileName(path);
    if (type <= 0 || !loader.CreateDecoder(type))
        return false;
    // Decoded no larger than needed to cover the canvas: a huge download stays cheap.
    loader.SetDecodeBox(kCanvasWidth, kCanvasHeight);
    loader.SetDecodePixelLimit(CGrabJob::kMaxDecodePixels);
    int32_t w = 0, h = 0;
    // GetDecodeSize replaces the size that Open reported, so the bitmap and the placement below
    // use the decoded dimensions.
    if (!loader.Open(path, &w, &h) || !loader.GetDecodeSize(&w, &h) || w <= 0 || h <= 0)
        return false;
    auto picture = std::make_unique<CDibBitmap>(w, h, false);
    if (!picture->Create() || !loader.Decode(picture.get(), false, nullptr))
        return false;

    RECT client{};
    if (HWND window = GetHwnd())
        GetClientRect(window, &client);
    int32_t cw = client.right, ch = client.bottom;
    // Without a window, or with an empty client area, the picture is laid out for the canvas size
    // instead.
    if (cw <= 0 || ch <= 0) {
        cw = kCanvasWidth;
        ch = kCanvasHeight;
    }
    {
        // Decoding is finished by now, so the lock covers only the swap and the redraw, and a
        // failed decode leaves the former picture in place.
        std::lock_guard lock(canvasLock);
        delete shownImage;
        shownImage = picture.release();
        Fill(*canvas, kCanvasWidth, kCanvasHeight, kCanvasColor);
        StretchInto(*shownImage, w, h, *canvas, kCanvasWidth, kCanvasHeight, PlacePicture(w, h, cw, ch));
        canvas->UpdateHandle();
    }
    // This runs after the lock is released, because the repaint leads to OnPaint, which takes
    // canvasLock itself.
    if (IsShown() && !IsShrunk()) {
        Invalidate(false);
        Update();
    }
    return true;
}

COLORREF UUrlGrabberPreviewView::CanvasPixel(int32_t x, int32_t y)
{
    std::lock_guard lock(canvasLock);
    // The failure value can't be mistaken for a colour, since RGB leaves the top byte zero.
    if (!canvas || x < 0 || y < 0 || x >= kCanvasWidth || y >= kCanvasHeight)
        return 0xFFFFFFFF;
    const uint8_t* p = Pixel(*canvas, kCanvasHeight, x, y);
    return RGB(p[2], p[1], p[0]);
}

bool UUrlGrabberPreviewView::OnLButtonDown(WPARAM, LPARAM lParam)
{
    // Only the top strip, the part left when shrunk, toggles the view; clicks below it are
    // reported as not handled.
    if (GET_Y_LPARAM(lParam) >= kShrunkHeight)
        return false;
    if (IsShrunk()) {
        Hide();
        Expand();
    } else {
        Shrink();
    }
    // The listener gets this view's id as the message code after either change.
    if (listener)
        listener->HandleMessage(GetId(), 0, 0, 0);
    return true;
}

// Reporting the background as erased keeps Windows from clearing it before OnPaint covers it,
// which would flicker.
bool UUrlGrabberPreviewView::OnEraseBackground(WPARAM, LPARAM) { return true; }

bool UUrlGrabberPreviewView::OnPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    if (!paint || !IsShown())
        return true;
    RECT client{};
    GetClientRect(hwnd, &client);
    CMemoryDCBitmap buffer(paint->hdc, client.right, client.bottom, 0);
    HDC dc = buffer.GetDC();
    if (!dc)
        return true;
    FillRect(dc, 0x303030, CRectangle(0, kShrunkHeight, client.right, client.bottom));
    {
        std::lock_guard lock(canvasLock);
        // The canvas is centred in the client area; in a smaller window the offset stops at 0, so
        // its left and top edges stay visible.
        if (canvas)
            canvas->Draw(dc, std::max<int32_t>(0, client.right / 2 - kCanvasWidth / 2),
                         std::max<int32_t>(0, client.bottom / 2 - kCanvasHeight / 2));
    }
    Bevel(dc, 0x5E5E5E, 0x282828, CRectangle(0, kShrunkHeight, client.right, client.bottom - 1));
    return true;
}
