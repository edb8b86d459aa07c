/*
 * Lays out the visual sort's controls and runs its long work on a worker thread. A press on start
 * creates a run and announces it with an answer message packed inside; the worker starts only when
 * that answer returns with the same run. Run() then collects pictures or computes features and
 * posts a finished message, on which HandleMessage() waits for the thread and gives the buttons
 * back. Stopping goes through one cancel counter shared with the collector and the feature pass.
 */
#include "search/USwitchableVisualSortView.h"

#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CLanguageStore.h"
#include "core/CNameCounterTable.h"
#include "core/CPrefsStore.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "ui/CApplicationBase.h"
#include "search/CHueFeaturePass.h"
#include "search/CVisualSortCollector.h"
#include "search/CVisualSortZoom.h"
#include "search/UVisualSortPanel.h"
#include "search/VisualSortRun.h"
#include "search/VisualSortZoomArea.h"
#include "imaging/CPsdWriter.h"
#include "ui/CBitmapPixelReader.h"
#include "ui/CDeferredMessage.h"
#include "ui/CDibBitmap.h"
#include "ui/CFloatRange.h"
#include "ui/CTheme.h"
#include "ui/UButton.h"
#include "ui/ULabel.h"
#include "ui/UProgressBar.h"
#include "ui/UControlHelpers.h"
#include "ui/UScrollBar.h"
#include "ui/USlider.h"

#include <algorithm>
#include <string>

namespace {

constexpr int32_t kFirstBarSkin = 9040;
constexpr COLORREF kPanelColour = 0x383838;
constexpr COLORREF kLightText = 0xF0F0F0;
constexpr int32_t kStartText = 162;
constexpr int32_t kNewestFirstText = 542;
constexpr int32_t kStopText = 569;
constexpr int32_t kZoomText = 1135;

}  // namespace

USwitchableVisualSortView::USwitchableVisualSortView(CApplicationBase* application, int32_t id, int32_t x,
                                                     int32_t y, int32_t width, int32_t height, DWORD exStyle,
                                                     bool createNow, const VisualSortServices& services)
    : USwitchableView(application, id, x, y, width, height, exStyle, createNow)
{
    SetUp(services);
}

USwitchableVisualSortView::USwitchableVisualSortView(HINSTANCE instance, HWND parent, int32_t id, int32_t x,
                                                     int32_t y, int32_t width, int32_t height, DWORD exStyle,
                                                     bool createNow, const VisualSortServices& services)
    : USwitchableView(instance, parent, id, x, y, width, height, exStyle, createNow)
{
    SetUp(services);
}

// The control must be created on the panel's inner window, which adopts it here. The pointer comes
// back unchanged, so SetUp() can create, register and store a control in one statement.
template <typename Control>
Control* USwitchableVisualSortView::OnPanel(Control* control)
{
    control->Subclass(control);
    control->SetListener(this);
    control->Show();
    panel->GetClientWindow()->AdoptChild(control);
    return control;
}

void USwitchableVisualSortView::SetUp(const VisualSortServices& given)
{
    if (!hwnd)
        Create();
    services = given;
    // With no shared zoom value the view keeps a private one at the smallest setting, so later
    // uses of services.zoom need no null check.
    if (services.zoom == nullptr) {
        ownZoom = std::make_unique<CFloatRange>(CVisualSortZoom::kSmallest);
        services.zoom = ownZoom.get();
    }
    // The collector and the feature pass both get this raw pointer. The member is declared before
    // them and so is destroyed after them.
    cancel = std::make_unique<CBoundedCounter>(0);
    collector = std::make_unique<CVisualSortCollector>(services.catalog, cancel.get());

    panel = new UVisualSortPanel(GetInstance(), hwnd, kPanelId, 0, 0, UVisualSortPanel::kDesignWidth,
                                 UVisualSortPanel::kDesignHeight);
    panel->Subclass(panel);
    panel->SetClientSize(UVisualSortPanel::kDesignWidth, UVisualSortPanel::kDesignHeight);
    panel->Show();
    AdoptChild(panel);
    verticalBar = UScrollBar::CreateForOwner(this, kVerticalBarId, width - 6, 0, 6, height, UScrollBar::kVertical,
                                             kFirstBarSkin);
    AdoptChild(verticalBar);
    verticalBar->SetWheelStep(30);
    horizontalBar = UScrollBar::CreateForOwner(this, kHorizontalBarId, 0, height - 6, width, 6,
                                               UScrollBar::kHorizontal, kFirstBarSkin);
    AdoptChild(horizontalBar);
    horizontalBar->SetWheelStep(30);

    HWND inner = panel->GetClientHandle();
    HINSTANCE instance = GetInstance();
    startButton = OnPanel(new UButton(instance, inner, kStartId, 13, 400, 82, 28, 0));
    startButton->SetText(ui::LanguageText(kStartText));
    startButton->SetTextColor(g_theme ? g_theme->GetOkColor() : kLightText);
    progress = OnPanel(new UProgressBar(instance, inner, kProgressId, 13, 342, 347, 6, 0));
    progress->SetCaption("");
    progress->Enable(false);
    stopButton = OnPanel(new UButton(instance, inner, kStopId, 105, 400, 82, 28, 0));
    stopButton->SetText(ui::LanguageText(kStopText));
    stopButton->SetTextColor(kLightText);
    newestFirstButton = OnPanel(new UButton(instance, inner, kNewestFirstId, 13, 356, 174, 28, 0));
    newestFirstButton->SetToggle(1);
    newestFirstButton->SetText(ui::LanguageText(kNewestFirstText));
    newestFirstButton->SetTextColor(kLightText);
    // Only bit 0 counts: a stored 1 or 3 shows the toggle pressed, 0 or 2 released. Without
    // preferences it starts released.
    const bool pressed = services.prefs && (services.prefs->GetInt(kNewestFirstPref, 0) & 1) != 0;
    newestFirstButton->SetToggleState(pressed);
    caption = OnPanel(
        new ULabel(instance, inner, -1, 15, 299, 150, 16, ui::LanguageText(kZoomText)));
    caption->Enable(false);
    slider = OnPanel(new USlider(instance, inner, kSliderId, 13, 318, 347, 22, 1, nullptr));   // horizontal
    slider->SetValue(CVisualSortZoom::SettingToSlider(services.zoom->GetValue()));
    zoomArea = OnPanel(new VisualSortZoomArea(instance, inner, kZoomAreaId, 13, 15, 347, 261, 0));
    for (UControl* control : std::initializer_list<UControl*>{startButton, stopButton, newestFirstButton, caption,
                                                             slider, progress})
        control->SetBackgroundColor(kPanelColour);
    if (g_controler) {
        g_controler->AddListener(zoomArea);
        g_controler->AddListener(this);
    }
    // Made after the controls because it is handed the progress bar's counter.
    featurePass = std::make_unique<CHueFeaturePass>(services.catalog, nullptr, cancel.get(), progress->GetCounter());
    EnableControls(true);
}

USwitchableVisualSortView::~USwitchableVisualSortView()
{
    // A running collection is told to stop and waited for: it uses the run and the catalogue.
    cancel->Set(1);
    Kill(INFINITE);
    // The worker has ended by now. Both listeners must leave the controller before the children
    // are deleted below, or it would keep a pointer to a deleted zoom area.
    if (g_controler) {
        g_controler->RemoveTimerClient(this);
        g_controler->RemoveListener(this);
        g_controler->RemoveListener(zoomArea);
    }
    if (services.prefs)
        services.prefs->SetInt(kNewestFirstPref, newestFirstButton->IsChecked() ? 1 : 0, 0);
    // The controls report to this view: they go before its members.
    DeleteOwnedChildren();
}

void USwitchableVisualSortView::EnableControls(bool enabled)
{
    startButton->Enable(enabled);
    startButton->SetGreyed(!enabled);
    stopButton->Enable(!enabled);
    stopButton->SetGreyed(enabled);
}

void USwitchableVisualSortView::SetBusy(int32_t value)
{
    if (services.busyViews)
        services.busyViews->SetNamedValue(new CStringObject("USwitchableVisualSortView"), value);
    // The settings and the preview cache wait while the view works.
    if (application)
        application->UpdateMenuStates();
}

bool USwitchableVisualSortView::HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object)
{
    switch (code) {
    case kStartId: {
        // The buttons switch before the announcement, so a second press cannot create another run
        // while the first waits for its answer.
        EnableControls(false);
        // The run travels as a plain pointer in the answer message. Once the post succeeds the
        // result map owns it; when the post fails, ownership stays here.
        currentRun = new VisualSortRun(services.zoom->GetValue());
        if (!bus::Post<bus::kRunAnnounced>(0, 0,
                                           std::make_unique<CDeferredMessage>(bus::kBeginCollecting, 0, 0, currentRun))) {
            // Nobody will take the run: nothing starts.
            delete currentRun;
            currentRun = nullptr;
            EnableControls(true);
        }
        return true;
    }
    case bus::kBeginCollecting:
        // An answer counts only for the run of the latest start. An empty object or another run's
        // answer leaves the worker alone.
        if (object == 0 || bus::Take<bus::kBeginCollecting>(object) != currentRun)
            return false;
        BeginWork(1);
        return true;
    case kComputeFeatures:
        if (mode.load() != 0)
            return true;   // one piece of work at a time: the worker is busy
        EnableControls(false);
        BeginWork(2);
        return true;
    case kStopId:
        // This only raises the counter. The buttons, the mode and the busy entry change later,
        // when the worker's finished message arrives.
        cancel->Set(1);
        return true;
    case bus::kVisualSortFinished:
        // The thread must have ended before mode returns to 0, because 0 is what lets
        // kComputeFeatures start it again.
        Wait();
        if (g_controler)
            g_controler->Send(bus::kVisualSortBusy, 0, 0, 0);
        // Lets OnTick() pass its mode test once more although mode becomes 0, so that it can empty
        // the bar and leave the timer.
        finished = true;
        mode = 0;
        if (g_controler)
            g_controler->Post(bus::kRunComplete, 0, 0, 0);
        EnableControls(true);
        SetBusy(0);
        return true;
    case kSliderId:
        services.zoom->SetValue(CVisualSortZoom::SliderToSetting(slider->GetValue()));
        if (g_controler) {
            g_controler->Send(bus::kRegrid, 0, 0, 0);
            g_controler->Send(bus::kReportPosition, 0, 0, 0);
        }
        return true;
    case bus::kZoomChanged:
        if (currentRun != nullptr)
            slider->SetValue(CVisualSortZoom::SettingToSlider(services.zoom->GetValue()));
        return true;
    case UScrollBar::kPositionChanged: {
        // The pointer is only compared, so a foreign bar's message ends in false. The panel moves
        // against the scroll position and takes the other axis from the other bar: vertical 40
        // with horizontal at 10 gives the offset (-10, -40).
        const auto* bar = reinterpret_cast<UScrollBar*>(object);
        if (bar == verticalBar && value == UScrollBar::kVertical) {
            panel->MoveClient(-horizontalBar->GetPosition()->Get(), -int32_t(second));
        } else if (bar == horizontalBar && value == UScrollBar::kHorizontal) {
            panel->MoveClient(-int32_t(second), -verticalBar->GetPosition()->Get());
        } else {
            return false;
        }
        panel->InvalidateAll();
        return true;
    }
    default:
        return false;
    }
}

// What the worker reads is set before Start(): the cancel counter, the newest-first choice and the
// mode. The toggle is copied into an atomic so that the worker does not touch a control.
void USwitchableVisualSortView::BeginWork(int32_t newMode)
{
    SetBusy(1);
    finished = false;
    progress->GetCounter()->Set(0);
    if (g_controler) {
        g_controler->AddTimerClient(this);
        g_controler->Send(bus::kVisualSortBusy, 1, 0, 0);
    }
    cancel->Set(0);
    newestFirst = newestFirstButton->IsChecked();
    mode = newMode;
    Start();
    SetAffinity(2);
}

int32_t USwitchableVisualSortView::ComputeAllFeatures()
{
    cancel->Set(0);
    progress->GetCounter()->Set(0);
    return featurePass->Run([this] { return IsStopRequested(); });
}

// The finished message is posted whatever the result, since its handler frees the buttons and sets
// mode back to 0. That handler waits for this thread, so it must not run on it. The result travels
// along, but the handler does not read it.
DWORD USwitchableVisualSortView::Run()
{
    int32_t result = 0;
    if (mode.load() == 1) {
        result = collector->CollectPictures(currentRun, newestFirst.load());
        if (g_controler)
            g_controler->Post(bus::kRunComplete, 0, 0, 0);
    } else if (mode.load() == 2) {
        result = ComputeAllFeatures();
    }
    if (g_controler)
        g_controler->Post(bus::kVisualSortFinished, result, 0, 0);
    return 0;
}

void USwitchableVisualSortView::OnTick()
{
    const int32_t current = mode.load();
    if (current != 1 && current != 2 && !finished.load())
        return;
    int32_t p = progress->GetCounter()->Get();
    // Collecting shows movement, not a share done: the value climbs by one per tick, 98 to 99,
    // then 99 back to 0. A feature pass shows the counter's own value, held to 100.
    p = current == 1 ? (p + 1 >= 100 ? 0 : p + 1) : std::min(p, 100);
    p = std::max(p, 0);
    if (finished.load()) {
        p = 0;
        finished = false;
        if (g_controler)
            g_controler->RemoveTimerClient(this);
    }
    progress->GetCounter()->Set(p);
    progress->Invalidate(true);
}

void USwitchableVisualSortView::Show()
{
    USwitchableView::Show();
    panel->Show();
}

void USwitchableVisualSortView::Hide()
{
    USwitchableView::Hide();
    panel->Hide();
}

void USwitchableVisualSortView::SetSize(int32_t newWidth, int32_t newHeight)
{
    USwitchableView::SetSize(newWidth, newHeight);
    constexpr int32_t designWidth = UVisualSortPanel::kDesignWidth;
    constexpr int32_t designHeight = UVisualSortPanel::kDesignHeight;
    // The upper end is set before the position is compared with it, so a bar scrolled far along
    // comes back into range when the view grows. The page is a percentage and stays within 1 to
    // 100.
    auto fit = [](UScrollBar* bar, int32_t rangeEnd, int32_t pageValue) {
        bar->GetPosition()->SetUpper(rangeEnd);
        if (bar->GetPosition()->Get() > rangeEnd)
            bar->SetPosition(rangeEnd);
        bar->SetPage(std::clamp(pageValue, 1, 100));
    };
    verticalBar->MoveTo(newWidth - 6, 0);
    verticalBar->SetSize(6, newHeight);
    // A height of 400 gives the range end 542 - 400 + 26 = 168 and the page 394 * 100 / 542 = 72.
    // At 600 the range end would be -32, so it is held at 1, and the page of 109 is cut to 100.
    fit(verticalBar, std::max(1, designHeight - newHeight + 26), (newHeight - 6) * 100 / designHeight);
    horizontalBar->MoveTo(0, newHeight - 6);
    horizontalBar->SetSize(newWidth - 6, 6);
    fit(horizontalBar, std::max(1, designWidth - newWidth + 6), (newWidth - 6) * 100 / designWidth);
    panel->MoveTo(0, 26);
    panel->SetSize(newWidth - 6, newHeight - 32);
    panel->Update();
}

bool USwitchableVisualSortView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (paint && paint->hdc)
        FillRect(paint->hdc, 0x303030, CRectangle(0, 0, GetWidth(), GetHeight()));
    return true;
}

// OnPaint() fills the whole window, so a background erase beforehand would only flicker.
bool USwitchableVisualSortView::OnEraseBackground(WPARAM, LPARAM)
{
    return true;
}

bool USwitchableVisualSortView::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    return verticalBar->OnMouseWheel(wParam, lParam);
}

bool USwitchableVisualSortView::SaveAsPsd(const BitmapScaleRecord* size, CDibBitmap* source, CStringObject* path,
                                          CStringObject* second, ImageInfo* info, bool writeMetadata)
{
    // Both texts are owned before the first test, so each early return frees them too.
    std::unique_ptr<CStringObject> ownedPath(path), ownedSecond(second);
    if (size == nullptr || source == nullptr || path == nullptr || size->targetWidth <= 0 || size->targetHeight <= 0)
        return false;
    CDibBitmap target(size->targetWidth, size->targetHeight, false);
    if (!target.Create())
        return false;
    CBitmapPixelReader reader(*size);
    // The buffer serves only as a sign of success here; the writer takes its pixels from the
    // target bitmap.
    std::unique_ptr<uint8_t[]> pixels(reader.ReadScaled(source, &target, false));
    if (!pixels)
        return false;
    // The writer adds its own extension. Only a point in the file name starts an extension.
    std::string base = path->CStr();
    // For example a.b/photo.jpg becomes a.b/photo, while a.b/photo stays whole because its last
    // point, at 1, lies before the slash at 3.
    const size_t point = base.rfind('.');
    const size_t slash = base.find_last_of("/\\");
    if (point != std::string::npos && (slash == std::string::npos || point > slash))
        base.erase(point);
    CPsdWriter writer(".psd", info, writeMetadata);
    writer.SetSize(size->targetWidth, size->targetHeight);
    writer.SetSource(&target);
    // Default security: the file gets the access of any other file the program writes.
    return writer.Write(new CStringObject(base.c_str()), nullptr);
}
