/*
 * Loads the picture named by a bus message, fits and adjusts it and draws it into a back buffer,
 * all on a worker thread; OnPaint only copies that buffer. Messages leave the wanted step in one
 * state variable, and Run carries it out under the view's lock, while a new record waits in a slot
 * with a mutex of its own. Loading is followed by fitting, adjusting and drawing, and a later step
 * repeats only what comes after it. A hidden view only loads and owes the fit until Show. The
 * destructor waits for the worker before it frees what the worker uses.
 */
#include "views/browse/preview/SwitchableBigPreviewImageView.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "core/BusCodes.h"
#include "core/CForegroundWork.h"
#include "core/CRequestPriority.h"
#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "imaging/ImageAdjustments.h"
#include "imaging/ImageInfo.h"
#include "ui/CApplicationBase.h"
#include "ui/CDibBitmap.h"
#include "ui/CGdiFont.h"
#include "core/CInt64Range.h"
#include "ui/CMemoryDCBitmap.h"
#include "ui/CPopupMenu.h"
#include "ui/CSkinBitmap.h"
#include "ui/UControlHelpers.h"
#include "ui/UImageButton.h"
#include "ui/USplitter.h"
#include "views/browse/preview/CBusyAnimation.h"
#include "views/browse/preview/CShootingDataOverlay.h"
#include "views/browse/preview/ImageInfoNotice.h"
#include "views/browse/sidepanel/CPreviewFetcher.h"
#include "views/browse/sidepanel/CPreviewJpegQuality.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kLockMs = 100;
constexpr const char* kOverlayPref = "bigpreview.showexifdata";

// The information record keeps texts only here; the blocks it may carry are freed at once.
void ClearInfo(ImageInfo* info)
{
    // Zeroing the record also drops both pointers, so a second call frees nothing twice.
    std::free(info->ThumbnailData);
    std::free(info->IccProfileData);
    std::memset(static_cast<void*>(info), 0, sizeof(ImageInfo));
}

const char* FilePart(const char* path)
{
    // Only forward slashes separate here: "a/b.jpg" gives "b.jpg", while a path that ends in a
    // slash comes back whole. The result points into the given path and lives no longer than it.
    const char* slash = std::strrchr(path, '/');
    return slash && slash[1] ? slash + 1 : path;
}

CPrefsStore* PrefsOf(CApplicationBase* application)
{
    auto* host = dynamic_cast<CImportHost*>(application);
    return host ? host->GetPrefsStore() : nullptr;
}

}  // namespace

SwitchableBigPreviewImageView::SwitchableBigPreviewImageView(CApplicationBase* application, HWND, int32_t id,
                                                             int32_t x, int32_t y, int32_t width, int32_t height,
                                                             DWORD exStyle, bool createNow)
    : USwitchableView(application, id, x, y, width, height, exStyle, createNow), application(application),
      captionFont(std::make_unique<CGdiFont>(12, new CStringObject("Verdana", 0), false)),
      info(std::make_unique<ImageInfo>()), overlay(std::make_unique<CShootingDataOverlay>())
{
    std::memset(static_cast<void*>(info.get()), 0, sizeof(ImageInfo));
    if (auto* host = dynamic_cast<CImportHost*>(application)) {
        catalogue = host->GetCatalogue();
        registry = host->GetFileTypeRegistry();
    }
    // The host's default adjustments are shared, not copied, so a reset or load here changes them
    // for the host too. Without them the view uses a neutral set of its own, so the pointer is
    // never null after construction.
    if (CAppHost* host = CAppHost::From(application)) adjustments = host->GetDefaultAdjustments();
    if (!adjustments) {
        ownAdjustments = std::make_unique<ImageAdjustments>(ImageAdjustments::Neutral());
        adjustments = ownAdjustments.get();
    }
    CPrefsStore* prefs = PrefsOf(application);
    overlay->SetShown(prefs && (prefs->GetInt(kOverlayPref, 0) & 1) != 0);
    SetTitle(ui::LanguageText(997), false);
    animation = std::make_unique<CBusyAnimation>(application ? application->GetInstance() : GetInstance());
    // The drag bar at the right edge sets the width of the main window's middle column.
    splitterPosition = std::make_unique<CBoundedCounter>(0);
    splitterPosition->SetUpper(1600);
    splitter = new USplitter(GetInstance(), GetHwnd(), kSplitterId, width - kSplitterWidth, kTitleHeight,
                             kSplitterWidth, std::max(height - kTitleHeight, 1), 0);
    splitter->SetMinimum(kMinimumColumn);
    splitter->SetModel(splitterPosition.get());
    splitter->Create();
    splitter->Subclass(splitter);
    splitter->SetListener(this);
    splitter->Show();
    AdoptChild(splitter);
    if (g_controler) g_controler->AddListener(splitter);
    if (g_controler) g_controler->AddTimerClient(this);
    // The worker is started after the members above are set up, because Run uses them from its
    // first pass.
    Start();
    SetAffinity(2);
}

SwitchableBigPreviewImageView::~SwitchableBigPreviewImageView()
{
    // The order matters: the worker must have ended before the records, bitmaps and controls it
    // works with go. A stop set during a step survives, since Run clears only the step it took.
    SetState(kStop);
    Wait();
    if (g_controler) g_controler->RemoveTimerClient(this);
    if (CPrefsStore* prefs = PrefsOf(application)) prefs->SetInt(kOverlayPref, overlay->IsShown() ? 1 : 0, 0);
    DeleteOwnedChildren();   // the buttons report to this view: they go before the pictures it shows
    // The bitmaps are deleted here by hand, both of the shown record and of one still waiting.
    if (current) delete current->bitmap;
    if (pending) delete pending->bitmap;
    ClearInfo(info.get());
}

void SwitchableBigPreviewImageView::ShowTitleBarWithButtons(bool flag)
{
    ShowTitleBar(flag, nullptr);
    UImageButton* bar = GetTitleBar();
    // A second call only shows or hides the bar; the buttons are added once.
    if (!bar || menuButton) return;
    bar->Enable(true);
    bar->SetListener(this);
    // The ids, two and three above the view's own, are the codes HandleMessage compares with.
    menuButton = AddTitleBarButton(GetId() + 2, 9050, GetWidth() - 70, 5, 0);
    overlaySwitch = AddTitleBarButton(GetId() + 3, 9069, GetWidth() - 40, 8, 0);
    AdoptChild(menuButton);
    AdoptChild(overlaySwitch);
    overlaySwitch->SetToggle(1);
    overlaySwitch->SetChecked(overlay->IsShown());
}

void SwitchableBigPreviewImageView::RequestAdjust() { SetState(kAdjust); }

void SwitchableBigPreviewImageView::SetHasImage(bool flag) { hasPicture = flag; }

void SwitchableBigPreviewImageView::SetState(int32_t value)
{
    {
        // The state is atomic, yet it is set under the mutex: otherwise the worker could find it
        // idle, miss the notification and then fall asleep with a step waiting.
        std::lock_guard<std::mutex> guard(wakeMutex);
        state = value;
    }
    wake.notify_one();   // the worker starts at once instead of at the end of its pause
}
void SwitchableBigPreviewImageView::SetBusy(bool on)
{
    if (on)
        animation->Start();
    else
        animation->Stop();
}

void SwitchableBigPreviewImageView::OnTick()
{
    // Without a running wheel or a new request the tick ends here and costs no painting.
    if (!animation->Tick()) return;
    Invalidate(false);
    Update();
}

// False means that the lock was not taken in time; the callers then leave the guarded pictures
// alone and do not call Unlock.
bool SwitchableBigPreviewImageView::Lock(int32_t milliseconds) { return mutex.Lock(DWORD(milliseconds)) == 1; }
void SwitchableBigPreviewImageView::Unlock() { mutex.Unlock(); }

// The loading flag is set with the waiting record and cleared only when no further record waits,
// so it covers the gap between storing a record and setting the step.
bool SwitchableBigPreviewImageView::IsIdle()
{
    std::lock_guard<std::mutex> guard(pendingMutex);
    return state.load() == kIdle && !stepRunning.load() && !pending && !loading.load();
}

bool SwitchableBigPreviewImageView::HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object)
{
    const int32_t id = GetId();
    if (code == id + 1) return true;
    if (code == id + 2) {
        if (!application || !application->IsBusy(true)) ShowContextMenu();
        return true;
    }
    if (code == id + 3) {
        // Only a redraw is needed: the switch changes neither the fitted pixels nor the adjusted
        // ones.
        overlay->SetShown(value != 0);
        SetState(kRedraw);
        return true;
    }
    switch (code) {
    case USplitter::kMoved:
        DragMiddleColumn(int32_t(second));
        return true;
    case bus::kBigPreviewShow: {
        const auto record = bus::Take<bus::kBigPreviewShow>(object);
        if (!record) return true;
        // The view keeps a copy of its own, because the worker reads it after this message has
        // returned.
        std::unique_ptr<CImageRecord> copy(record->CopyWithoutPictures());
        {
            // A record that comes while one loads waits here and is shown next.
            std::lock_guard<std::mutex> guard(pendingMutex);
            // Only the newest waiting record is kept. If B and then C arrive while A loads, B is
            // dropped and C is shown after A.
            if (pending) delete pending->bitmap;
            pending = std::move(copy);
            loading = true;
        }
        SetBusy(true);
        if (g_controler) g_controler->Send(bus::kBigPreviewBusy, 1, 0, 0);
        SetState(kLoad);
        return true;
    }
    case bus::kAdjustmentSet:
    case bus::kAdjustmentsNeutral:
    case bus::kAdjustmentsRestored:
        // These three codes write the values to the catalogue before the redraw; the two below
        // only redraw, so they cause no database write.
        StoreAdjustments();
        SetState(kAdjust);
        return true;
    case bus::kAdjustmentMoved:
    case bus::kAdjustmentsEnabled:
        SetState(kAdjust);
        return true;
    default:
        return false;
    }
}

bool SwitchableBigPreviewImageView::CreateBackBuffer(int32_t width, int32_t height)
{
    // Run compares the buffer's size using the same lower limit of 2. Both must change together,
    // or a tiny view would get a new buffer at each step.
    backWidth = std::max(width, 2);
    backHeight = std::max(height, 2);
    backBuffer = std::make_unique<CDibBitmap>(backWidth, backHeight, true);
    return backBuffer->Create();
}

// Fills the view's record and the adjustment values for one picture; source kind 1 selects the
// virtual variants of both reads. The result speaks for the metadata only.
bool SwitchableBigPreviewImageView::LoadImageInfo(CImageRecord* record, DbConnection* conn)
{
    if (!catalogue || !conn) return false;
    ClearInfo(info.get());
    // Reset before the read, so no value of the previous picture is left standing.
    adjustments->ResetValues();
    const bool isVirtual = record->sourceKind == 1;
    const bool loaded = isVirtual ? catalogue->LoadVirtualMetadata(record->CatalogKey(), conn, info.get())
                                  : catalogue->LoadMetadata(record->CatalogKey(), conn, info.get());
    if (isVirtual)
        catalogue->LoadVirtualAdjustments(record->CatalogKey(), conn, adjustments);
    else
        catalogue->LoadAdjustments(record->CatalogKey(), conn, adjustments);
    return loaded;
}

// Runs on the worker with the view's lock held. It takes the waiting record, tells the other views
// about it and then fetches the preview; without a waiting record the current one is loaded again.
void SwitchableBigPreviewImageView::LoadImage()
{
    {
        std::lock_guard<std::mutex> guard(pendingMutex);
        if (pending) {
            if (current) delete current->bitmap;
            current = std::move(pending);
        }
    }
    if (!current) {
        SetTitle(caption, false);
        return;
    }
    CImageRecord* record = current.get();
    caption = FilePart(record->filename);
    // The overlay still points at the old copy here. Both branches below give it a new pointer,
    // and it is rendered by this same thread only after that.
    infoCopy.reset();
    // One connection for the metadata and the preview, kept for the pictures to come: each
    // open reads the catalogue's schema.
    auto* conn = KeepOpen(connection, catalogue);
    const bool loaded = LoadImageInfo(record, conn ? conn->get() : nullptr);
    if (loaded) {
        infoCopy = std::make_unique<ImageInfo>();
        std::memcpy(static_cast<void*>(infoCopy.get()), info.get(), sizeof(ImageInfo));
        infoCopy->ThumbnailData = nullptr;   // the blocks stay the view's record's
        infoCopy->IccProfileData = nullptr;
        overlay->SetInfo(infoCopy.get());
    } else {
        overlay->SetInfo(nullptr);
    }
    // The notice lies on the stack and is sent even when the metadata could not be read; its last
    // field then is 0.
    ImageInfoNotice notice{record, info.get(), loaded ? 1 : 0};
    bus::Send<bus::kImageShown>(0, 0, &notice);
    bus::Send<bus::kShowAdjustments>(0, 0, adjustments);

    // Cleared before the fetch, so that if no bitmap comes of it DrawImage shows the "no picture"
    // text.
    SetHasImage(false);
    if (conn) {
        CPreviewJpegQuality quality;
        adjustments->ResetValues();
        CPreviewFetcher fetcher(catalogue, registry);
        // The view of a stored preview is written once the worker is idle (uncountedViews):
        // writing it here would wait for the write lock, which an import holds for its batches.
        fetcher.Fetch(record, conn->get(), adjustments, quality.GetValue());
        if (fetcher.ViewToCount()) uncountedViews.Add(record->sourceKind == 1, record->CatalogKey());
        if (fetcher.WasDecoded()) ++decodeCount;
        if (CDibBitmap* bitmap = fetcher.MakeBitmap(record, this)) {
            delete record->bitmap;
            record->bitmap = bitmap;
            SetHasImage(true);
        }
    }
    SetTitle(caption, false);
}

void SwitchableBigPreviewImageView::FitToWindow()
{
    // Leaves a margin around the picture: a view of 800 x 600 gives a box of 750 x 524. In a very
    // small view the box can turn negative, which Fit raises to 1. A null source clears the old
    // picture.
    picture.Fit(current && hasPicture ? current->bitmap : nullptr, GetWidth() - 50, GetHeight() - 76);
}

const uint8_t* SwitchableBigPreviewImageView::GetFittedPixels() { return picture.FittedPixels(); }

void SwitchableBigPreviewImageView::ApplyAdjustments() { picture.Adjust(adjustments); }

// Draws in the back buffer's coordinates, where row 0 lies directly under the title bar.
bool SwitchableBigPreviewImageView::DrawImage()
{
    if (!backBuffer) return false;
    const int32_t width = GetWidth(), height = GetHeight();
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, backBuffer->GetHandle());
    FillRect(dc, kBackground, CRectangle(0, 0, width, height - kTitleHeight));
    overlayDrawn = false;
    if (CDibBitmap* display = picture.Bitmap()) {
        int32_t bw = 0, bh = 0;
        display->GetSize(&bw, &bh);
        // Centres the picture in the area left of the last six pixels, the same area the bevel
        // below encloses. With a width of 806 and a picture 600 wide, x is 400 - 300 = 100.
        const int32_t x = (width - 6) / 2 - bw / 2, y = (height - kTitleHeight) / 2 - bh / 2;
        display->DrawToDevice(dc, x, y, bw, bh);
        FrameRect(dc, 0x5A5A5A, CRectangle(x - 1, y - 1, x + bw + 1, y + bh));
        DrawOverlay(dc, x, y, x + bw, y + bh);
    } else if (current && !hasPicture) {
        // Reached only once a record is there; before the first picture the area stays plain.
        CFittedPicture::DrawCentredText(dc, captionFont.get(), RECT{3, 0, width - 2, height - kTitleHeight - 2},
                                        ui::LanguageText(1065));
    }
    Bevel(dc, 0x5E5E5E, 0x282828, CRectangle(0, 0, width - 6, height - kTitleHeight - 1));
    // The buffer must be out of this context before OnPaint can select it into another one.
    SelectObject(dc, previous);
    DeleteDC(dc);
    return true;
}

void SwitchableBigPreviewImageView::DrawOverlay(HDC hdc, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // A picture smaller than the box itself, 200 x 98, gets no overlay, as the box would stick out
    // over its edge.
    if (right - left < 200 || bottom - top < 98 || !infoCopy || !overlay->IsShown()) return;
    overlay->SetSize(200, 98);
    overlay->SetLineHeight(14);
    overlay->SetMargin(7);
    overlay->SetInfo(infoCopy.get());
    overlay->Render();
    // For a picture that ends at x 700 and y 500 the box starts at 499 and 400, which leaves one
    // pixel free at the right and two at the bottom.
    overlay->DrawAt(hdc, right - 201, bottom - 100);
    overlayDrawn = true;
}

// Writes the current values for the shown picture and posts a notice with its key. The lock keeps
// the worker from changing the picture between reading the key and writing the values.
void SwitchableBigPreviewImageView::StoreAdjustments()
{
    if (!Lock(1000)) return;
    std::unique_ptr<CInt64Range> range;
    int32_t listTag = 0;
    if (current && catalogue) {
        const bool isVirtual = current->sourceKind == 1;
        const int64_t key = current->CatalogKey();
        listTag = current->sourceKind;
        adjustments->effectsStored = 0;
        if (CScopedConnection conn(catalogue, true); conn) {
            if (isVirtual)
                catalogue->StoreVirtualAdjustments(conn.get(), key, adjustments);
            else
                catalogue->StoreAdjustments(conn.get(), key, adjustments);
        }
        range = std::make_unique<CInt64Range>(key);
        // The maximum carries the record's source kind here, not the end of a span of keys.
        range->SetMaximum(listTag);
    }
    Unlock();
    if (range)
        bus::Post<bus::kAdjustmentsStored>(listTag, adjustments->effectsStored, std::move(range));
}

// Each pass either sleeps, writes owed view counts or carries out one step. The state is read once
// per pass, so the whole pass works on the same step even if another is asked for meanwhile.
DWORD SwitchableBigPreviewImageView::Run()
{
    while (state.load() != kStop) {
        const int32_t now = state.load();
        if (now != kAdjust && now != kFit && now != kLoad && now != kRedraw) {
            std::unique_lock<std::mutex> lock(wakeMutex);
            const auto asked = [this] { return state.load() != kIdle; };
            if (uncountedViews.Empty()) {
                wake.wait(lock, asked);   // nothing to write: asleep until a step is asked for
                continue;
            }
            // The counts are written after 20 ms without a request; a new step ends this wait
            // early and goes first.
            if (!wake.wait_for(lock, std::chrono::milliseconds(20), asked)) {
                // SetState needs this mutex, so holding it during a database write would stall the
                // threads that send messages.
                lock.unlock();
                uncountedViews.Write(catalogue, connection);
            }
            continue;
        }
        if (!Lock(kLockMs)) continue;   // tried again on the next pass
        // Set before the state goes back to idle; the other way round, IsIdle could see neither
        // the step nor its running flag.
        stepRunning = true;
        CForegroundWork::Scope waitedFor;   // until the step is painted
        CRequestPriority::Scope serving;
        int32_t expected = now;
        // Goes back to idle only if the state is still the step taken above. A newer request or a
        // stop stays and is seen on the next pass.
        state.compare_exchange_strong(expected, kIdle);
        // A hidden view only loads (what it tells the other views); its picture is fitted and
        // drawn when it is shown. The owed fit is noted before the look, as Show notes the
        // other way round.
        fitWhenShown = true;
        const bool drawn = !hidden.load();
        if (drawn) fitWhenShown = false;
        // A picture loaded or adjusted while the view had no image at its size yet.
        if (drawn && now != kFit &&
            (!backBuffer || backWidth != std::max(GetWidth(), 2) || backHeight != std::max(GetHeight() - kTitleHeight, 2))) {
            // The old buffer and fitted pixels belong to another size, so both are renewed before
            // the step draws with them.
            CreateBackBuffer(GetWidth(), GetHeight() - kTitleHeight);
            FitToWindow();
        }
        if (now == kLoad) LoadImage();
        if (drawn) {
            switch (now) {
            case kAdjust: ApplyAdjustments(); DrawImage(); break;
            case kFit:
                CreateBackBuffer(GetWidth(), GetHeight() - kTitleHeight);
                FitToWindow();
                ApplyAdjustments();
                DrawImage();
                break;
            case kLoad:
                FitToWindow();
                ApplyAdjustments();
                DrawImage();
                break;
            default: DrawImage(); break;
            }
        }
        // Released before painting is asked for: OnPaint takes the same lock, and while it is held
        // here would give up after 100 ms and show an empty background.
        Unlock();
        if (now == kLoad) {
            bool more = false;
            {
                // The look and the clearing happen under one lock, so a record that arrives now is
                // either seen here or sets the flag again afterwards. With another record waiting,
                // the wheel keeps turning.
                std::lock_guard<std::mutex> guard(pendingMutex);
                more = pending != nullptr;
                if (!more) loading = false;
            }
            if (!more) {
                SetBusy(false);
                if (g_controler) g_controler->Send(bus::kBigPreviewBusy, 0, 0, 0);
            }
        }
        Invalidate(false);
        Update();
        stepRunning = false;
    }
    // Counts still owed when the stop came are written before the thread ends.
    uncountedViews.Write(catalogue, connection);
    connection.reset();   // closed by the thread that used it
    return 0;
}

void SwitchableBigPreviewImageView::SetSize(int32_t width, int32_t height)
{
    USwitchableView::SetSize(width, height);
    if (UImageButton* bar = GetTitleBar()) bar->SetSize(width, bar->GetHeight());
    // The offsets from the right edge, 70 and 40, repeat those used when the buttons were added
    // and must stay equal to them.
    if (menuButton) menuButton->MoveTo(width - 70, 5);
    if (overlaySwitch) overlaySwitch->MoveTo(width - 40, 8);
    if (splitter) {
        splitter->SetSize(kSplitterWidth, std::max(height - kTitleHeight, 1));
        splitter->MoveTo(width - kSplitterWidth, kTitleHeight);
    }
    if (hidden.load())
        fitWhenShown = true;
    else
        SetState(kFit);
}

void SwitchableBigPreviewImageView::Hide()
{
    // Set before the window is hidden, so that from here on the worker no longer fits or draws for
    // it.
    hidden = true;
    USwitchableView::Hide();
}

void SwitchableBigPreviewImageView::Show()
{
    USwitchableView::Show();
    // Shown before the owed fit is looked at: a step the worker ran meanwhile either drew
    // (it saw the view shown) or left the fit owed before this look.
    hidden = false;
    // Taking the debt and clearing it is one step, so a fit is asked for once per debt. A view
    // shown again with nothing owed keeps its back buffer.
    if (!fitWhenShown.exchange(false)) return;
    {
        // A step already asked for (a picture to load) is kept: the worker fits before it.
        std::lock_guard<std::mutex> guard(wakeMutex);
        int32_t idle = kIdle;
        state.compare_exchange_strong(idle, kFit);
    }
    wake.notify_one();
}

void SwitchableBigPreviewImageView::DragMiddleColumn(int32_t screenPoint)
{
    CAppHost* host = CAppHost::From(application);
    CBoundedCounter* column = host ? host->GetContentColumnWidth() : nullptr;
    if (!column) return;
    // A drag further left is held at the smallest width. One at or beyond the upper bound is
    // ignored below, so the column keeps its last width.
    const int32_t x = std::max(CAppHost::ClientXOfScreenPoint(GetHwnd(), screenPoint), kMinimumColumn);
    // The application keeps the room the middle column may take as the width's upper bound.
    if (x == column->Get() || x >= column->GetUpper()) return;
    column->Set(x);
    if (g_controler) g_controler->Send(bus::kRelayout, 0, 0, 0);
}

bool SwitchableBigPreviewImageView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!IsShown() || !paint || !paint->hdc) return true;
    const int32_t width = GetWidth(), height = GetHeight();
    CMemoryDCBitmap memory(paint->hdc, width, height, 0);
    HDC hdc = memory.GetDC();
    if (!hdc) return true;
    // The worker holds the lock during the whole load, so the wheel is drawn without asking for
    // it; otherwise every frame could wait up to 100 ms.
    if (animation->IsRunning()) {
        FillRect(hdc, kBackground, CRectangle(0, 0, width, height));
        animation->Draw(hdc, width, height);
        Bevel(hdc, 0x5E5E5E, 0x282828, CRectangle(0, kTitleHeight, width - 7, height - 1));
        return true;
    }
    if (Lock(kLockMs)) {
        if (backBuffer) backBuffer->DrawToDevice(hdc, 0, kTitleHeight, backWidth, backHeight);
        Unlock();
    } else {
        // The worker is busy with a step. Plain background is enough for now, because the worker
        // asks for a new paint when the step ends.
        FillRect(hdc, kBackground, CRectangle(0, 0, width, height));
        Bevel(hdc, 0x5E5E5E, 0x282828, CRectangle(0, kTitleHeight, width - 7, height - 1));
    }
    return true;
}

// Erasing first would flicker, since OnPaint draws the background itself.
bool SwitchableBigPreviewImageView::OnEraseBackground(WPARAM, LPARAM) { return true; }

void SwitchableBigPreviewImageView::GetDisplaySize(int32_t* width, int32_t* height)
{
    *width = *height = 0;
    // Both sizes stay 0 when the lock is not taken in time, just as without a picture.
    if (!Lock(1000)) return;
    if (CDibBitmap* display = picture.Bitmap()) display->GetSize(width, height);
    Unlock();
}

COLORREF SwitchableBigPreviewImageView::GetBackPixel(int32_t x, int32_t y)
{
    // The value Windows uses for an invalid colour; it is returned without a buffer or without the
    // lock. The coordinates are the buffer's, so y 0 lies under the title bar.
    COLORREF colour = 0xFFFFFFFF;
    if (!Lock(1000)) return colour;
    if (backBuffer) colour = backBuffer->GetPixel(x, y);
    Unlock();
    return colour;
}

// Returns a list with one record that the caller must free, or null without a picture or without
// the lock. Its user value holds the record's source kind.
CPtrList* SwitchableBigPreviewImageView::CopyCurrent()
{
    if (!Lock(1000)) return nullptr;
    CPtrList* list = nullptr;
    if (current) {
        // No bitmap goes with the copy: the view frees the shown one at the next picture,
        // while a dialog may hold its list longer.
        CImageRecord* copy = current->CopyWithoutPictures();
        list = new CPtrList(true, new CImageRecordDeleter());
        list->SetUserValue(current->sourceKind);
        list->Add(copy);
    }
    Unlock();
    return list;
}

void SwitchableBigPreviewImageView::ShowContextMenu()
{
    CPtrList* list = CopyCurrent();
    if (!list) return;
    auto* record = static_cast<CImageRecord*>(list->GetAt(0));
    const std::string name = record->filename[0] ? FilePart(record->filename) : "";
    CPopupMenu menu(application ? application->GetMainWindow() : GetHwnd(), false);
    menu.Create();
    auto add = [&](int32_t item, const std::string& text) {
        CStringObject entry(text.c_str(), 0);
        menu.AddItem(item, &entry, false, false, false);
    };
    char buffer[1024];
    add(1400, ui::LanguageText(713));
    std::snprintf(buffer, sizeof buffer, ui::LanguageText(277), name.empty() ? record->filename : name.c_str());
    add(1401, buffer);
    std::snprintf(buffer, sizeof buffer, ui::LanguageText(1001), name.empty() ? record->filename : name.c_str());
    add(1402, std::string(buffer).substr(0, 120));
    add(1404, ui::LanguageText(723));
    add(1405, "-");
    add(1409, ui::LanguageText(26));
    POINT cursor{};
    GetCursorPos(&cursor);
    // RunMenuItem takes over the list whatever was chosen, so it must not be touched after this
    // call.
    RunMenuItem(menu.Track(cursor.x, cursor.y), list);
}

void SwitchableBigPreviewImageView::RunMenuItem(int32_t item, CPtrList* list)
{
    std::unique_ptr<CPtrList> owned(list);   // freed here unless posted
    auto* record = list ? static_cast<CImageRecord*>(list->GetAt(0)) : nullptr;
    switch (item) {
    // The list goes along with the message, and the receiver then owns it.
    case 1400: bus::Post<bus::kCopyToVirtualFolder>(0, 0, std::move(owned)); return;
    case 1401:
        // Only the path is sent, in a string of its own; the list is freed on return.
        if (record)
            bus::Post<bus::kOpenWithProgram>(0, reinterpret_cast<BusWord>(GetHwnd()),
                                             std::make_unique<CStringObject>(record->filename, 0));
        break;
    case 1402: bus::Post<bus::kImageExport>(0, 0, std::move(owned)); return;
    case 1404: bus::Post<bus::kEmail>(2, 0, std::move(owned)); return;
    default: break;
    }
}

bool SwitchableBigPreviewImageView::OnLButtonDown(WPARAM, LPARAM)
{
    Focus();
    return true;
}

bool SwitchableBigPreviewImageView::OnRButtonDown(WPARAM, LPARAM)
{
    Focus();
    ShowContextMenu();
    return true;
}

bool SwitchableBigPreviewImageView::OnLButtonDblClk(WPARAM, LPARAM)
{
    Focus();
    return true;
}

// Reported as handled although nothing happens, so turning the wheel over the picture has no
// effect here.
bool SwitchableBigPreviewImageView::OnMouseWheel(WPARAM, LPARAM) { return true; }
