/*
 * Draws the slide show's surface in two states: the settings form's background, or one decoded
 * picture at a time on black. The loader side asks HasRoom and then calls AddPicture, which moves
 * a decoded bitmap into the write slot. OnTick moves the read slot on once the interval is over,
 * and OnPaint draws that slot. SetRunning(true) resets the ring and its indices without the lock,
 * so it has to come before the loader starts.
 */
#include "export/dialogs/UDialogCreateSlideShowBaseView.h"

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CStringObject.h"
#include "export/dialogs/UDialogCreateSlideShow.h"
#include "imaging/CImageRecord.h"
#include "platform/KernelSync.h"
#include "ui/CDibBitmap.h"
#include "ui/CGdiFont.h"
#include "ui/UControlHelpers.h"

#include <chrono>
#include <cstring>

namespace
{
constexpr COLORREF kFrameColor = 0xFFBB77;
constexpr COLORREF kNameColor = 0xE6E6E6;

COLORREF Highlight() { return ui::ThemeHighlightColor(); }

void FillSolid(HDC hdc, const RECT& rect, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    ::FillRect(hdc, &rect, brush);
    DeleteObject(brush);
}

void Frame(HDC hdc, int32_t width, int32_t height)
{
    RECT rect{0, 0, width, height - 1};
    HBRUSH brush = CreateSolidBrush(Highlight());
    ::FrameRect(hdc, &rect, brush);
    DeleteObject(brush);
}
}  // namespace

// Defaulted here because the header only declares CDibBitmap, and unique_ptr needs the complete
// type to delete the bitmap.
SlideShowRingEntry::~SlideShowRingEntry() = default;

UDialogCreateSlideShowBaseView::UDialogCreateSlideShowBaseView(UDialogCreateSlideShow* owner, int32_t id, int32_t x,
                                                               int32_t y, int32_t width, int32_t height,
                                                               DWORD exStyle, bool createNow)
    : UDialogBaseView(owner, id, x, y, width, height, exStyle, createNow), dialog(owner),
      nameFont(std::make_unique<CGdiFont>(20, new CStringObject("Tahoma"), false))
{
}

UDialogCreateSlideShowBaseView::~UDialogCreateSlideShowBaseView()
{
    // The timer client goes first, so that no later tick asks for a paint from a view whose ring
    // is being emptied.
    if (running && g_controler)
        g_controler->RemoveTimerClient(this);
    ClearRing();
}

// False means the time ran out: the caller then does not own the mutex and must not call Unlock.
bool UDialogCreateSlideShowBaseView::Lock(uint32_t milliseconds)
{
    return lock.try_lock_for(std::chrono::milliseconds(milliseconds));
}

void UDialogCreateSlideShowBaseView::Unlock() { lock.unlock(); }

// Takes no lock, so it may only run while no loader is adding pictures and no paint is reading the
// ring.
void UDialogCreateSlideShowBaseView::ClearRing()
{
    for (auto& entry : ring)
        entry.reset();
}

void UDialogCreateSlideShowBaseView::SetShowNames(bool on)
{
    std::lock_guard<CTimedMutex> guard(lock);
    showNames = on;
}

// A deadline already set stays as it is; the new value counts from the next time one is computed.
void UDialogCreateSlideShowBaseView::SetInterval(int32_t milliseconds)
{
    std::lock_guard<CTimedMutex> guard(lock);
    interval = milliseconds;
}

void UDialogCreateSlideShowBaseView::SetRunning(bool on)
{
    if (on) {
        // No loader runs yet: the ring is ours alone.
        ClearRing();
        writeIndex = readIndex = queuedCount = 0;
        hasPicture = false;
        firstDue = false;
        fresh = true;
        deadline = timeGetTime() + uint32_t(interval);
        running = true;
        if (g_controler)
            g_controler->AddTimerClient(this);
    } else {
        running = false;
        if (g_controler)
            g_controler->RemoveTimerClient(this);
    }
    Invalidate(false);
    Update();
}

bool UDialogCreateSlideShowBaseView::HasRoom()
{
    if (!Lock(kLockWaitMs))
        return false;
    // The indices are equal both in an empty and in a full ring; fresh marks the empty one. After
    // 32 additions without a move writeIndex is back at 0, equal to readIndex, and there is no
    // room until OnTick moves readIndex to 1. The picture on screen thus keeps its slot.
    const bool room = fresh ? writeIndex == 0 : writeIndex != readIndex;
    Unlock();
    return room;
}

UDialogCreateSlideShowBaseView::AddResult UDialogCreateSlideShowBaseView::AddPicture(const uint8_t* data,
                                                                                     int32_t size, int32_t width,
                                                                                     int32_t height, int32_t mode,
                                                                                     const CImageRecord* source)
{
    // The product is taken in 64 bits so that it cannot overflow. 8192 x 8192 is exactly the limit
    // and still passes; at 4 bytes a pixel the buffer below is then 256 MiB.
    if (!data || size <= 0 || width <= 0 || height <= 0 || int64_t(width) * height > 64LL * 1024 * 1024)
        return AddResult::Unusable;
    // Decoded before the lock: the display keeps painting meanwhile.
    CImageRecord record;
    record.pixels = new uint8_t[size_t(width) * size_t(height) * 4]();
    decoder.DecodeBlob(&record, data, size, width, height, mode);
    auto entry = std::make_unique<SlideShowRingEntry>();
    if (source)
        entry->fileName = source->filename;
    entry->bitmap = std::make_unique<CDibBitmap>(width, height, true);
    const bool made = entry->bitmap->Create();
    if (made) {
        entry->bitmap->SetPixelsRGB(record.pixels, 3);
        entry->bitmap->UpdateHandle();
    }
    delete[] record.pixels;
    if (!made)
        return AddResult::Unusable;   // takes no slot, so the ring never stalls on it

    // On a timeout the decoded entry is dropped and no index has moved, so offering the picture
    // again also decodes it again.
    if (!Lock(kLockWaitMs))
        return AddResult::Retry;
    // The move frees the older picture of this slot. Room is not tested here: in a full ring this
    // is the slot on screen, so HasRoom has to be asked first.
    ring[size_t(writeIndex)] = std::move(entry);
    if (!hasPicture) {
        deadline = 0;   // the first picture shows at the next tick
        firstDue = true;
    }
    fresh = false;
    hasPicture = true;
    writeIndex = (writeIndex + 1) % kRingSize;
    if (queuedCount < kRingSize)
        ++queuedCount;
    Unlock();
    return AddResult::Shown;
}

void UDialogCreateSlideShowBaseView::OnTick()
{
    if (!running)
        return;
    if (!Lock(kLockWaitMs))
        return;
    const uint32_t now = timeGetTime();
    // The signed difference copes with timeGetTime wrapping to 0: with deadline 0xFFFFFF00 and now
    // 0x00000100 it is 512, so the deadline counts as passed.
    if (!hasPicture || int32_t(now - deadline) <= 0) {
        Unlock();
        return;
    }
    // Counted from now and not from the old deadline, so a late tick does not shorten the time of
    // the next picture.
    deadline = now + uint32_t(interval);
    if (firstDue) {
        firstDue = false;
    } else if (queuedCount > 1) {
        --queuedCount;
        readIndex = (readIndex + 1) % kRingSize;
    }
    // Given back before the repaint, because OnPaint takes the same lock.
    Unlock();
    Invalidate(false);
    Update();
}

bool UDialogCreateSlideShowBaseView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!running || !paint)
        return UDialogBaseView::OnPaint(nullptr, paint);
    // This paint draws nothing rather than hold up the user-interface thread any longer.
    if (!Lock(kLockWaitMs))
        return true;
    if (!hasPicture) {
        Unlock();
        return UDialogBaseView::OnPaint(nullptr, paint);
    }
    HDC hdc = paint->hdc;
    const int32_t width = GetWidth();
    const int32_t height = GetHeight();
    FillSolid(hdc, RECT{0, 0, width, height}, 0);
    Frame(hdc, width, height);
    const SlideShowRingEntry* entry = ring[size_t(readIndex)].get();
    if (entry && entry->bitmap && entry->bitmap->GetHandle()) {
        const int32_t bw = entry->bitmap->GetAllocWidth();
        const int32_t bh = entry->bitmap->GetAllocHeight();
        // In a window 1920 wide a bitmap of 1024 starts at 960 - 512 = 448; one wider than the
        // window gets a negative start and stays centred.
        entry->bitmap->Draw(hdc, width / 2 - bw / 2, height / 2 - bh / 2);
        if (showNames)
            DrawFileName(hdc, 10, 10, width, 30, entry->fileName.c_str());
    }
    Unlock();
    return true;
}

bool UDialogCreateSlideShowBaseView::OnEraseBackground(WPARAM wParam, LPARAM)
{
    auto hdc = reinterpret_cast<HDC>(wParam);
    const int32_t width = GetWidth();
    const int32_t height = GetHeight();
    FillSolid(hdc, RECT{0, 0, width, height}, running ? 0 : ui::ThemeColor(1));
    if (!running)
        Line(hdc, CIntPair(width - 10, 63), CIntPair(10, 63), 0x505050, 1);
    Frame(hdc, width, height);
    return true;
}

bool UDialogCreateSlideShowBaseView::OnLButtonDown(WPARAM wParam, LPARAM lParam)
{
    if (running) {
        dialog->RequestStop();
        return false;   // no drag during a show
    }
    return UDialogBaseView::OnLButtonDown(wParam, lParam);
}

bool UDialogCreateSlideShowBaseView::OnKeyUp(WPARAM, LPARAM)
{
    dialog->RequestStop();
    return true;
}

// OnPaint calls this with the lock held, since text points into a ring entry. The former font,
// mode and colour are put back for whatever is drawn next on the same device context.
void UDialogCreateSlideShowBaseView::DrawFileName(HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height,
                                                  const char* text)
{
    if (!hdc || !text)
        return;
    RECT rect{x + 3, y, x + width - 2, y + height - 2};
    HGDIOBJ oldFont = SelectObject(hdc, nameFont->GetHandle());
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(hdc, kNameColor);
    std::string copy(text);
    DrawTextA(hdc, copy.data(), int(copy.size()), &rect, DT_SINGLELINE | DT_WORD_ELLIPSIS | DT_END_ELLIPSIS | DT_LEFT);
    SetTextColor(hdc, oldColor);
    SetBkMode(hdc, oldMode);
    SelectObject(hdc, oldFont);
}

std::string UDialogCreateSlideShowBaseView::GetCurrentName()
{
    // The name is copied under the lock, because the loader may replace the entry once its slot is
    // free.
    std::lock_guard<CTimedMutex> guard(lock);
    const SlideShowRingEntry* entry = ring[size_t(readIndex)].get();
    return hasPicture && entry ? entry->fileName : std::string();
}

// Counts the picture on screen too, so 1 means that none is waiting.
int32_t UDialogCreateSlideShowBaseView::GetQueuedCount()
{
    std::lock_guard<CTimedMutex> guard(lock);
    return queuedCount;
}
