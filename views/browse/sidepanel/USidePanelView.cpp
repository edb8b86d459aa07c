#include "views/browse/sidepanel/USidePanelView.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CLanguageStore.h"
#include "core/CPrefsStore.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "core/CRequestPriority.h"
#include "core/CWorkerPool.h"
#include "imaging/CImageDecoder.h"
#include "imaging/CImageLoadJob.h"
#include "imaging/CImageRecord.h"
#include "imaging/ImageAdjustments.h"
#include "imaging/ImageInfo.h"
#include "ui/CApplicationBase.h"
#include "ui/CDibBitmap.h"
#include "core/CInt64Range.h"
#include "ui/CSkinBitmap.h"
#include "ui/UScrollBar.h"
#include "ui/UScrollColumn.h"
#include "ui/USplitter.h"
#include "views/browse/sidepanel/CPreviewFetcher.h"
#include "views/browse/sidepanel/CPreviewJpegQuality.h"
#include "views/browse/sidepanel/SwitchablePreviewView.h"
#include "views/browse/sidepanel/UExifControlView.h"
#include "views/browse/sidepanel/UImageControlPanel.h"
#include "views/browse/sidepanel/UImageControlView.h"
#include "views/organise/keywords/CKeyWordsStructureView.h"
#include "views/organise/keywords/USwitchableEditKeyWordsView.h"
#include "views/organise/keywords/USwitchableKeyWordsView.h"

#include <lcms2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

constexpr int32_t kKeywordEntryHeight = 170;
constexpr int32_t kKeywordListHeight = 600;
constexpr int32_t kKeywordStructureHeight = 240;
constexpr int32_t kBigPreviewMode = 4;

void FreeInfoBlocks(ImageInfo* info)
{
    std::free(info->ThumbnailData);
    info->ThumbnailData = nullptr;
    std::free(info->IccProfileData);
    info->IccProfileData = nullptr;
}

void ZeroInfo(ImageInfo* info)
{
    FreeInfoBlocks(info);
    std::memset(static_cast<void*>(info), 0, sizeof(ImageInfo));
}

const char* FilePart(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash && slash[1] ? slash + 1 : path;
}

// The seven values the sliders change, in the order of the slider codes 13041 to 13047.
int32_t* SliderValue(ImageAdjustments* a, int32_t code)
{
    switch (code) {
    case 13041: return &a->brightness;
    case 13042: return &a->hue;
    case 13043: return &a->saturation;
    case 13044: return &a->contrast;
    case 13045: return &a->red;
    case 13046: return &a->green;
    case 13047: return &a->blue;
    default: return nullptr;
    }
}

void SetNeutral(ImageAdjustments* a)
{
    for (int32_t code = 13041; code <= 13047; ++code) *SliderValue(a, code) = 50;
}

}  // namespace

USidePanelView::USidePanelView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width,
                               int32_t height)
    : USwitchableView(application, id, x, y, width, height, 0, true), imageInfo(std::make_unique<ImageInfo>())
{
    std::memset(static_cast<void*>(imageInfo.get()), 0, sizeof(ImageInfo));
    if (auto* host = dynamic_cast<CImportHost*>(application)) {
        catalogue = host->GetCatalogue();
        registry = host->GetFileTypeRegistry();
        if (host->GetPrefsStore()) SetPrefs(host->GetPrefsStore());
    }
    if (CAppHost* host = CAppHost::From(application)) {
        adjustments = host->GetDefaultAdjustments();
        savedAdjustments = host->GetDefaultAdjustmentsCopy();
    }
    for (auto& own : ownAdjustments) own = std::make_unique<ImageAdjustments>(ImageAdjustments::Neutral());
    if (!adjustments) adjustments = ownAdjustments[0].get();
    if (!savedAdjustments) savedAdjustments = ownAdjustments[1].get();

    HINSTANCE owner = application ? application->GetInstance() : GetInstance();
    scrollBar = new UScrollBar(this, id + 2, width - kBarWidth, 0, kBarWidth, height, UScrollBar::kVertical);
    CSkinBitmap* skins[UScrollBar::kSkinCount];
    for (int32_t i = 0; i < UScrollBar::kSkinCount; ++i) skins[i] = new CSkinBitmap(owner, 9040 + i);
    scrollBar->SetSkinBitmaps(skins);
    scrollBar->SetWheelStep(56);
    scrollBar->Subclass(scrollBar);
    AdoptChild(scrollBar);
    scrollBar->Show();

    // The sub-views stand in one column below the caption; the scroll bar and the wheel move it.
    column = new UScrollColumn(owner, GetHwnd(), id + 16, 0, captionHeight, std::max(width - kBarWidth, 0),
                               std::max(height - captionHeight, 0), 0, true);
    column->Subclass(column);
    column->SetScrollBars(scrollBar, nullptr);
    AdoptChild(column);
    column->Show();
    UControl* inside = column->GetClientWindow();
    const HWND insideHwnd = inside->GetHwnd();

    controls = new UImageControlView(application, insideHwnd, id + 3, 0, 26, width, UImageControlView::kHeight, this);
    controls->Subclass(controls);
    inside->AdoptChild(controls);
    controls->Show();
    if (GetPrefs() && GetPrefs()->GetInt("imagecontrolview.shrinked", 0) != 0) controls->Shrink();

    preview = new SwitchablePreviewView(application, insideHwnd, id + 6, 0, 261, width, 600, this, adjustments);
    preview->Subclass(preview);
    preview->SetListener(this);
    inside->AdoptChild(preview);
    preview->Show();
    if (g_controler) g_controler->AddListener(preview);
    if (GetPrefs() && GetPrefs()->GetInt("imagepreviewview.shrinked", 0) != 0) preview->Shrink();

    // The image information form in its scrollable panel.
    infoPanel = new UImageControlPanel(owner, insideHwnd, id + 9, 0, 26, 400, infoPanelHeight);
    infoPanel->Subclass(infoPanel);
    infoPanel->SetListener(this);
    inside->AdoptChild(infoPanel);
    infoPanel->Show();
    infoView = new UExifControlView(application, infoPanel->GetClientWindow()->GetHwnd(), id + 11, 0, 0, width,
                                    infoPanelHeight, 0, true, this);
    infoView->Subclass(infoView);
    infoView->SetListener(this);
    infoPanel->GetClientWindow()->AdoptChild(infoView);
    infoView->Show();
    if (GetPrefs() && GetPrefs()->GetInt("exifcontrolview.shrinked", 0) != 0) infoView->Shrink();

    // The keyword entry and the keyword list, each collapsed as it was left.
    editKeywords = new USwitchableEditKeyWordsView(application, insideHwnd, id + 12, 0, 0, width, kKeywordEntryHeight, 0,
                                                   true, this);
    keywords = new USwitchableKeyWordsView(application, insideHwnd, id + 13, 0, 0, width, kKeywordListHeight, 0, true,
                                           this);
    const char* shrunkPrefs[] = {"exifeditkeywordsview.shrinked", "exifkeywordsview.shrinked"};
    USwitchableView* keywordViews[] = {editKeywords, keywords};
    for (int i = 0; i < 2; ++i) {
        keywordViews[i]->Subclass(keywordViews[i]);
        keywordViews[i]->SetListener(this);
        inside->AdoptChild(keywordViews[i]);
        keywordViews[i]->Show();
        if (GetPrefs() && GetPrefs()->GetInt(shrunkPrefs[i], 0) != 0) keywordViews[i]->Shrink();
    }

    // The keyword hierarchy, built once from the catalogue's keyword links by the worker, since
    // reading every link grows with the catalogue, when it first comes into sight; it shows
    // once loaded.
    structure = new CKeyWordsStructureView(owner, insideHwnd, id + 15, 0, 0, width, kKeywordStructureHeight, 0);
    structure->Subclass(structure);
    inside->AdoptChild(structure);
    structure->Show();
    structure->SetCatalogue(catalogue);

    splitterModel = std::make_unique<CBoundedCounter>(0);
    splitterModel->Set(preview->GetHeight());
    UpdateSplitterLimit();
    splitter = new USplitter(GetInstance(), insideHwnd, id + 14, 0, 261, width, kBarWidth, USplitter::kHorizontal);
    splitter->SetModel(splitterModel.get());
    splitter->SetMinimum(kMinimumPreview);
    splitter->Create();
    splitter->Subclass(splitter);
    splitter->SetListener(this);
    inside->AdoptChild(splitter);
    splitter->Show();

    SetTitle(g_languageStore ? g_languageStore->GetText(593) : "", false);
    state = 1;
    Start();
    SetAffinity(1);
    if (g_controler) g_controler->AddTimerClient(this);
}

USidePanelView::~USidePanelView()
{
    {
        std::lock_guard<std::mutex> guard(queueMutex);
        state = 0;
    }
    queueSignal.notify_one();
    Wait();
    if (g_controler) g_controler->RemoveTimerClient(this);
    if (GetPrefs()) {
        GetPrefs()->SetInt("imagepreviewview.shrinked", preview->IsShrunk() ? 1 : 0, 0);
        GetPrefs()->SetInt("imagecontrolview.shrinked", controls->IsShrunk() ? 1 : 0, 0);
        GetPrefs()->SetInt("exifeditkeywordsview.shrinked", editKeywords->IsShrunk() ? 1 : 0, 0);
        GetPrefs()->SetInt("exifkeywordsview.shrinked", keywords->IsShrunk() ? 1 : 0, 0);
        GetPrefs()->SetInt("exifcontrolview.shrinked", infoView->IsShrunk() ? 1 : 0, 0);
    }
    // The column (and the views in it) and the scroll bar; the views report to this panel and the
    // splitter moves its model: they go while the panel is whole.
    DeleteOwnedChildren();
    ReleaseRecord(current);
    for (Selection& waiting : queue) ReleaseRecord(waiting.record);
    FreeInfoBlocks(imageInfo.get());
}

void USidePanelView::ReleaseRecord(std::unique_ptr<CImageRecord>& record)
{
    if (!record) return;
    delete record->bitmap;
    delete[] record->pixels;
    record.reset();
}

bool USidePanelView::IsLoading()
{
    std::lock_guard<std::mutex> guard(queueMutex);
    return loading || !queue.empty();
}

bool USidePanelView::HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    switch (code) {
    case USplitter::kMoved:
        UpdateSplitterLimit();
        preview->SetSize(preview->GetWidth(), splitterModel->Get());
        SetSize(GetWidth(), GetHeight());
        return true;
    case bus::kCurrentImage: {
        auto record = bus::Take<bus::kCurrentImage>(word3);
        Selection selection{int32_t(word1), nullptr, nullptr};
        if (record) {
            if (word1 != 1 && preview->IsShrunk() && g_controler) g_controler->Send(bus::kExpandPreview, 0, 0, 0);
            // The copy owns nothing of the sender's pictures.
            selection.record.reset(record->CopyWithoutPictures());
            selection.waitedFor = std::make_unique<CForegroundWork::Scope>();
            record.reset();
            if (word1 == 0) {
                preview->SetBusy(true);
                loadRunning = true;
            }
        }
        {
            std::lock_guard<std::mutex> guard(queueMutex);
            queue.push_back(std::move(selection));   // loaded in order after a load that runs
        }
        queueSignal.notify_one();
        return true;
    }
    case bus::kSidePanelScrollBack:
        scrollBack = true;
        return true;
    case bus::kPreviewResized:
        UpdateSplitterLimit();
        splitterModel->Set(int32_t(word2));
        preview->SetSize(preview->GetWidth(), int32_t(word2));
        SetSize(GetWidth(), GetHeight());
        return true;
    case bus::kKeywordListResized:
        if (keywords) infoPanelHeight = 1455;
        SetSize(GetWidth(), GetHeight());
        return true;
    case bus::kFillAdjustments:
        if (auto* adjustments = bus::Take<bus::kFillAdjustments>(word3)) *adjustments = *savedAdjustments;
        return true;
    default: break;
    }
    if ((code >= 13041 && code <= 13047) || (code >= 13051 && code <= 13054)) {
        AdjustmentChanged(code, int32_t(word1), int32_t(word2), word3 != 0);
        return true;
    }
    return false;
}

void USidePanelView::ShowAdjustmentsChanged(int32_t bigPreviewCode, int32_t value)
{
    CAppHost* host = CAppHost::From(application);
    const int32_t mode = host ? host->GetViewMode() : 0;
    if (mode == 0)
        preview->RequestRender();
    else if (mode == kBigPreviewMode && g_controler)
        g_controler->Send(bigPreviewCode, value, 0, 0);
}

void USidePanelView::ChangeAdjustments(const std::function<void(ImageAdjustments&)>& change)
{
    // The preview's worker reads the record under the preview's lock while it renders: a
    // change made under the same lock never gives it a frame of old and new values mixed.
    // The wait is generous; the preview holds the lock only for one render.
    const bool locked = preview && preview->Lock(kAdjustmentsLockMs);
    change(*adjustments);
    if (locked)
        preview->Unlock();
}

void USidePanelView::AdjustmentChanged(int32_t code, int32_t value, int32_t data, bool fromSlider)
{
    CAppHost* host = CAppHost::From(application);
    const int32_t mode = host ? host->GetViewMode() : 0;
    if (code >= 13041 && code <= 13047) {
        if (value != 1 && value != 2) return;
        if (value == 2 || fromSlider)
            ChangeAdjustments([&](ImageAdjustments& a) { *SliderValue(&a, code) = data; });
        controls->UpdateValueLabels();
        if (value == 1) {
            ShowAdjustmentsChanged(bus::kAdjustmentMoved, 0);
        } else {
            if (mode == 0) StoreAdjustments();
            ShowAdjustmentsChanged(bus::kAdjustmentSet, 0);
        }
        return;
    }
    switch (code) {
    case 13051:
        ChangeAdjustments([](ImageAdjustments& a) { SetNeutral(&a); });
        if (mode == 0) StoreAdjustments();
        controls->ResetValues();
        ShowAdjustmentsChanged(bus::kAdjustmentsNeutral, 0);
        break;
    case 13052:
        ChangeAdjustments([&](ImageAdjustments& a) { a.enabled = value; });
        ShowAdjustmentsChanged(bus::kAdjustmentsEnabled, value);
        break;
    case 13053: *savedAdjustments = *adjustments; break;
    case 13054: {
        const int32_t enabled = adjustments->enabled;
        ChangeAdjustments([&](ImageAdjustments& a) {
            a = *savedAdjustments;
            a.enabled = enabled;
        });
        controls->SetValues(adjustments);
        if (mode == 0) StoreAdjustments();
        ShowAdjustmentsChanged(bus::kAdjustmentsRestored, enabled);
        break;
    }
    default: break;
    }
}

void USidePanelView::StoreAdjustments()
{
    if (!current || !catalogue) return;
    const bool isVirtual = current->sourceKind == 1;
    const int64_t id = current->CatalogKey();
    adjustments->effectsStored = 0;
    if (CScopedConnection conn(catalogue, true); conn) {
        if (isVirtual)
            catalogue->StoreVirtualAdjustments(conn.get(), id, adjustments);
        else
            catalogue->StoreAdjustments(conn.get(), id, adjustments);
    }
    auto range = std::make_unique<CInt64Range>(id);
    range->SetMaximum(isVirtual ? 1 : 0);
    bus::Post<bus::kAdjustmentsStored>(isVirtual ? 1 : 0, adjustments->effectsStored, std::move(range));
}

DWORD USidePanelView::Run()
{
    // Made here so that its threads take the worker's priority: with the worker, four threads
    // decode and fit a file's first preview.
    CWorkerPool decoders(std::min(3, CWorkerPool::DefaultThreadCount()));
    while (state.load() != 0) {
        Selection next{0, nullptr, nullptr};
        {
            // Idle, the worker sleeps until a selection comes, the keyword structure comes into
            // sight or the panel goes; with views counted, it writes them after a pause in
            // which no selection came.
            std::unique_lock<std::mutex> lock(queueMutex);
            const auto woken = [this] {
                return !queue.empty() || state.load() == 0 || (structureWanted && !structureLoaded && catalogue);
            };
            if (uncountedViews.Empty())
                queueSignal.wait(lock, woken);
            else
                queueSignal.wait_for(lock, std::chrono::milliseconds(20), woken);
            if (state.load() == 0) break;
            if (queue.empty()) {
                lock.unlock();
                uncountedViews.Write(catalogue, connection);
                // The keyword structure loads while no selection waits, once it is in sight:
                // reading every keyword link costs a start much for a part seldom scrolled to.
                if (structureWanted && !structureLoaded && catalogue) {
                    structure->Load();
                    structureLoaded = true;
                    structureShown = false;
                }
                continue;
            }
            next = std::move(queue.front());
            queue.pop_front();
            loading = true;
        }
        if (next.record) {
            CRequestPriority::Scope serving;   // with the pool's tasks for it
            LoadPreview(next, decoders);
            infoView->EnableEditing(true);
        } else {
            infoView->EnableEditing(false);
            infoView->ForgetImage();
            ZeroInfo(imageInfo.get());
            ClearCurrent();
        }
        std::lock_guard<std::mutex> guard(queueMutex);
        loading = false;
        if (queue.empty()) {
            loadRunning = false;
            loadFinished = true;
        }
    }
    uncountedViews.Write(catalogue, connection);
    connection.reset();   // closed by the thread that used it
    return 0;
}

void USidePanelView::ClearCurrent()
{
    ReleaseRecord(current);
    SetCurrentTitle(nullptr);
}

void USidePanelView::SetCurrentTitle(const char* text)
{
    if (!text) text = g_languageStore ? g_languageStore->GetText(593) : "";
    SetTitle(text, false);
    Invalidate(false);
    Update();
}

int32_t USidePanelView::LoadImageInfo(CImageRecord* record, DbConnection* conn)
{
    if (!catalogue || !conn) return 0;
    ZeroInfo(imageInfo.get());
    const bool ok = record->sourceKind == 1
                        ? catalogue->LoadVirtualMetadata(record->CatalogKey(), conn, imageInfo.get())
                        : catalogue->LoadMetadata(record->CatalogKey(), conn, imageInfo.get());
    FreeInfoBlocks(imageInfo.get());   // the panel shows texts only
    return ok ? 1 : 0;
}

void USidePanelView::LoadPreview(Selection& selection, CWorkerPool& decoders)
{
    ReleaseRecord(current);
    current = std::move(selection.record);
    preview->Invalidate(false);
    preview->Update();
    CImageRecord* record = current.get();
    // Opening a connection took as long as reading and decoding a stored preview: the worker
    // keeps its own for the pictures to come.
    auto* kept = KeepOpen(connection, catalogue);
    DbConnection* conn = kept ? kept->get() : nullptr;
    infoView->SetImage(record, imageInfo.get(), LoadImageInfo(record, conn));
    const std::string title = FilePart(record->filename);

    if (selection.kind == 1) {
        ReleaseRecord(current);
        preview->SetDisplayMode(SwitchablePreviewView::kNothing);
        preview->DeleteSourceBitmap();
        preview->Invalidate(false);
        preview->Update();
        preview->SetBusy(false);
        SetCurrentTitle(title.c_str());
        return;
    }
    if (!conn) {
        preview->SetBusy(false);
        SetCurrentTitle(title.c_str());
        return;
    }
    const bool isVirtual = record->sourceKind == 1;
    const int64_t id = record->CatalogKey();
    CPreviewJpegQuality quality;
    // Fetched into a copy: the catalogue read must not hold the preview's lock.
    ImageAdjustments fetched{};
    ChangeAdjustments([&](ImageAdjustments& a) { fetched = a; });
    SetNeutral(&fetched);
    CPreviewFetcher fetcher(catalogue, registry, &decoders);
    // The view of a stored preview is written once no selection waits (uncountedViews): writing
    // it here would wait for the write lock, which an import holds for its batches.
    fetcher.Fetch(record, conn, &fetched, quality.GetValue());
    if (fetcher.ViewToCount()) uncountedViews.Add(isVirtual, id);
    ChangeAdjustments([&](ImageAdjustments& a) { a = fetched; });
    controls->SetValues(&fetched);   // the stored values of this picture, or neutral
    if (fetcher.WasDecoded()) {
        ++decodeCount;
        bus::Post<bus::kPreviewStored>(isVirtual ? 1 : 0, 0, std::make_unique<CInt64Range>(id));
    }
    CDibBitmap* bitmap = fetcher.MakeBitmap(record, this);
    // The mode comes first: the wheel's stop and the preview's worker repaint the view, and
    // nothing repaints it after a later change of mode.
    if (!bitmap) {
        preview->SetDisplayMode(SwitchablePreviewView::kMissingText);
        preview->SetBusy(false);
    } else {
        int32_t w = 0, h = 0;
        bitmap->GetSize(&w, &h);
        preview->SetDisplayMode(SwitchablePreviewView::kPicture);
        preview->SetImage(std::unique_ptr<CDibBitmap>(bitmap), w, h);
    }
    SetCurrentTitle(title.c_str());
}

void USidePanelView::UpdateSplitterLimit()
{
    // The factor is the single-precision 0.7 (a 1000-pixel panel gives 699).
    const int32_t limit = int32_t(double(GetHeight()) * double(0.7f));
    splitterModel->SetUpper(limit);
    if (splitterModel->Get() > limit) splitterModel->Set(limit);
}

void USidePanelView::SetSize(int32_t width, int32_t height)
{
    const bool changed = width != lastWidth || height != lastHeight;
    lastWidth = width;
    lastHeight = height;
    USwitchableView::SetSize(width, height);
    UpdateSplitterLimit();
    const int32_t inner = std::max(width - kBarWidth, 0);
    int32_t y = 0;   // down the column, below the caption
    if (preview) {
        const int32_t g = preview->GetHeight();
        preview->MoveTo(0, y);
        preview->SetSize(inner, g);
        preview->Invalidate(false);
        preview->Update();
        y += g;
    }
    if (splitter) {
        splitter->MoveTo(0, y);
        splitter->SetSize(inner, kBarWidth);
        splitter->Invalidate(false);
        y += kBarWidth;
    }
    if (controls) {
        const int32_t g = std::max(controls->GetHeight(), 26);
        controls->MoveTo(0, y);
        controls->SetSize(inner, g);
        controls->Invalidate(true);
        controls->Update();
        y += g;
    }
    for (USwitchableView* view : {static_cast<USwitchableView*>(editKeywords), static_cast<USwitchableView*>(keywords)}) {
        if (!view) continue;
        const int32_t h = view->GetHeight();
        view->MoveTo(0, y);
        view->SetSize(inner, h);
        view->Invalidate(false);
        y += std::max(h, int32_t(kShrunkHeight));
    }
    if (structure) {
        structure->MoveTo(0, y);
        structure->SetSize(inner, structure->GetHeight());
        structure->Invalidate(false);
        y += structure->GetHeight();
    }
    if (infoPanel) {
        infoPanel->SetSize(inner, infoPanelHeight);
        infoPanel->SetClientSize(inner, infoPanelHeight);
        UControl* client = infoPanel->GetClientWindow();
        client->SetSize(inner, infoPanelHeight);
        client->Invalidate(false);
        infoPanel->MoveTo(0, y);
        client->MoveTo(0, 0);
        infoView->MoveTo(0, 0);
        infoView->SetSize(inner, infoPanelHeight);
        infoView->Invalidate(true);
        infoView->Update();
        y += infoPanelHeight;
    }
    if (column) {
        column->MoveTo(0, captionHeight);
        column->SetClientSize(inner, y);
        column->SetSize(inner, std::max(height - captionHeight, 0));
    }
    if (changed && scrollBar) {
        scrollBar->SetSize(kBarWidth, height);
        scrollBar->MoveTo(width - kBarWidth, 0);
        scrollBar->Invalidate(false);
        scrollBar->Update();
    }
}

void USidePanelView::OnTick()
{
    if (!structureWanted && StructureInSight()) {
        {
            std::lock_guard<std::mutex> guard(queueMutex);
            structureWanted = true;
        }
        queueSignal.notify_one();
    }
    if (structureLoaded && !structureShown.exchange(true)) structure->Invalidate(false);
    if (loadRunning || loadFinished) {
        Invalidate(false);
        Update();
        if (loadFinished.exchange(false)) loadRunning = false;
    } else if (scrollBack) {
        // The column glides back until the information form's top shows: a fifth of the way
        // per tick, at least 2 pixels.
        const int32_t top = column->GetTop();
        const int32_t target = std::min(top, infoPanel->GetY());
        column->ScrollTo(std::max(top - std::max((top - target) / 5, 2), target));
        scrollBack = column->GetTop() > target;
    }
}

bool USidePanelView::StructureInSight()
{
    // Not before the first layout: until then every part stands at the column's top.
    if (!structure || !column || lastHeight < 0 || !IsWindowVisible(structure->GetHwnd())) return false;
    // The column shows its rows from its top on, as far as its own height reaches.
    const int32_t top = column->GetTop();
    const int32_t y = structure->GetY();
    return y < top + column->GetHeight() && y + structure->GetHeight() > top;
}

bool USidePanelView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    // The room of the sub-views that do not exist yet shows the views' background.
    if (paint && paint->hdc) FillRect(paint->hdc, 0x303030, CRectangle(0, 0, GetWidth(), GetHeight()));
    return true;
}
bool USidePanelView::OnEraseBackground(WPARAM, LPARAM) { return true; }

bool USidePanelView::OnLButtonDown(WPARAM, LPARAM)
{
    Focus();
    return true;
}

bool USidePanelView::OnRButtonDown(WPARAM, LPARAM)
{
    Focus();
    return true;
}

bool USidePanelView::OnLButtonDblClk(WPARAM, LPARAM)
{
    Focus();
    return true;
}

bool USidePanelView::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    if (column) column->OnMouseWheel(wParam, lParam);
    return true;
}
