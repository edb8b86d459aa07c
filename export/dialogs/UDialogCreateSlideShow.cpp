/*
 * Plays a list of images as a full-screen slide show that repeats until stopped. BeforeStart
 * copies the settings from the controls, saves the window's placement and stretches it over the
 * screen; a worker then feeds pictures to the display child whenever that has room, and AfterRun
 * puts the form back. Pictures come from the stored previews, a missing one being made and stored
 * on the way, and get the image's adjustments applied before display. The worker works from the
 * copied settings and leaves the controls alone.
 */
#include "export/dialogs/UDialogCreateSlideShow.h"

#include "core/BusCodes.h"
#include "ui/host/CImportHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "export/dialogs/CBatchImageEncoder.h"
#include "export/dialogs/UDialogCreateSlideShowBaseView.h"
#include "imaging/CImageAdjuster.h"
#include "imaging/CImageRecord.h"
#include "imaging/ImageAdjustments.h"
#include "ui/CGdiFont.h"
#include "ui/UButton.h"
#include "ui/UCheckBox.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"
#include "ui/USlider.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr int32_t kTextStart = 1078;
constexpr int32_t kTextClose = 26;
constexpr int32_t kTextTitle = 1079;
constexpr int32_t kTextNames = 1126;
constexpr int32_t kTextInterval = 1127;   // one integer: the seconds
constexpr COLORREF kButtonText = 0xF0F0F0;
constexpr COLORREF kLabelBackground = 0x292929;
constexpr DWORD kTurnWaitMs = 20;

UBatchDialog::Frame MakeFrame()
{
    UBatchDialog::Frame frame = UBatchDialog::ShortForm("dialogcreateslideshow", "dlgcreateslideshow",
                                                        UDialogCreateSlideShow::kStart, UDialogCreateSlideShow::kClose,
                                                        UDialogCreateSlideShow::kCompletion);
    frame.defaultLeft = 40;
    frame.stoppable = true;
    return frame;
}

}  // namespace

// Turns a slider position of 0 to 100 into 1 to 50 seconds, about two positions per second.
// Position 50 gives 51 / 2 = 25, and 100 is first held at 100 and gives 50. Position 0 gives 1 / 2
// = 0 in whole numbers, which the second clamp raises to 1, so the interval cannot become zero.
int32_t UDialogCreateSlideShow::SecondsFromDurationValue(int32_t value)
{
    const int32_t s = std::clamp(value + 1, 1, 100) / 2;
    return std::clamp(s, 1, 50);
}

UDialogCreateSlideShow::UDialogCreateSlideShow(CImportHost* application, HINSTANCE instance, HWND parent)
    : UBatchDialog(application, instance, parent, MakeFrame()),
      adjuster(std::make_unique<CAdjustedJpegEncoder>(100))
{
}

UDialogCreateSlideShow::~UDialogCreateSlideShow()
{
    // The loader talks to the display: it ends before the display goes.
    Kill(INFINITE);
}

const char* UDialogCreateSlideShow::GetIntervalText() const
{
    return intervalLabel ? intervalLabel->GetText() : "";
}

void UDialogCreateSlideShow::BuildControls(int32_t w, int32_t h)
{
    display = new UDialogCreateSlideShowBaseView(this, kSurface, 0, 0, w, h, 0, true);
    display->Subclass(display);
    display->SetListener(this);
    AddChild(display);
    display->Show();
    // A starting value only: BeforeStart sets the interval again from the slider when a show
    // begins.
    display->SetInterval(intervalMs);
    Adopt(display);

    AddStartButton(48, h - 40, 76, 28, ui::LanguageText(kTextStart))->SetTextColor(kButtonText);
    AddCloseButton(275, h - 40, 87, 28, ui::LanguageText(kTextClose))->SetTextColor(kButtonText);
    titleLabel = ui::AddDialogLabel(this, kTitle, 10, 21, 390, 26, ui::LanguageText(kTextTitle), "center", "top",
                                    false, new CGdiFont(22, "Arial", false));
    Adopt(titleLabel);

    namesBox = ui::AddDialogCheckBox(this, kNamesBox, 48, 74, true);
    Adopt(namesBox);
    namesLabel = ui::AddDialogLabel(this, kNamesLabel, 64, 72, 300, 20, ui::LanguageText(kTextNames), "left", "top",
                                    false, nullptr);
    namesLabel->SetBackgroundColor(kLabelBackground);
    Adopt(namesLabel);
    intervalLabel = ui::AddDialogLabel(this, kIntervalLabel, 48, 99, 150, 18, "", "left", "bottom", false, nullptr);
    intervalLabel->SetBackgroundColor(kLabelBackground);
    Adopt(intervalLabel);

    CPrefsStore* prefs = GetPrefs();
    // Clamped because the stored preference may lie outside the slider's range. Without a store or
    // a saved value the position is 50, which means 25 seconds.
    const int32_t value = std::clamp(prefs ? prefs->GetInt(kDurationKey, 50) : 50, 0, 100);
    slider = new USlider(this, kSlider, 48, 119, 316, 22, 1, nullptr);   // horizontal
    slider->SetBackgroundColor(ui::ThemeColor(1));
    slider->Create();
    slider->Subclass(slider);
    slider->SetListener(this);
    slider->SetValue(value);
    if (g_controler)
        g_controler->AddListener(slider);
    AddChild(slider);
    slider->Show();
    Adopt(slider);
    ShowInterval(value);
    // The display covers the whole client area: it goes beneath the form's controls, which
    // would otherwise stay hidden behind it.
    SetWindowPos(display->GetHwnd(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Takes the slider position, not seconds. The label is redrawn at once so that the text keeps up
// with the slider.
void UDialogCreateSlideShow::ShowInterval(int32_t value)
{
    if (!intervalLabel)
        return;
    char text[256];
    std::snprintf(text, sizeof text, ui::LanguageText(kTextInterval), SecondsFromDurationValue(value));
    intervalLabel->SetText(text);
    intervalLabel->Invalidate(false);
    intervalLabel->Update();
}

// Hides or shows the form's controls as a group, so that they do not lie over the pictures during
// a show. A control added to the form has to be added to this list as well.
void UDialogCreateSlideShow::ShowSettingsControls(bool show)
{
    for (UControl* control : std::initializer_list<UControl*>{startButton, closeButton, titleLabel, namesBox,
                                                              namesLabel, intervalLabel, slider})
        if (control) {
            if (show)
                control->Show();
            else
                control->Hide();
        }
}

bool UDialogCreateSlideShow::HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    switch (code) {
    case kSlider:
        ShowInterval(int32_t(word2));   // the slider sends its event, then its value
        return true;
    case kNamesBox:
        return true;
    case bus::kColoursChanged:
        if (titleLabel)
            titleLabel->SetBackgroundColor(ui::ThemeColor(1));
        // The base class still gets the colour change, but its answer is dropped and false is
        // returned.
        UBatchDialog::HandleMessage(code, word1, word2, word3);
        return false;
    default:
        return UBatchDialog::HandleMessage(code, word1, word2, word3);
    }
}

// A key press only raises the stop request. The worker finishes the picture in hand before it
// looks at the request, and the form comes back in AfterRun.
int32_t UDialogCreateSlideShow::OnKeyDown(UINT, WPARAM, LPARAM)
{
    RequestStop();
    return 1;
}

int32_t UDialogCreateSlideShow::OnEraseBackground(UINT, WPARAM, LPARAM)
{
    return 1;   // the display paints the whole client area
}

void UDialogCreateSlideShow::OnDestroy()
{
    // The slider position is saved, not the seconds, because two positions can share one interval:
    // 49 and 50 both give 25. It is read before the base class handles the destruction.
    if (CPrefsStore* prefs = GetPrefs(); prefs && slider)
        prefs->SetInt(kDurationKey, slider->GetValue(), 0);
    UBatchDialog::OnDestroy();
}

bool UDialogCreateSlideShow::BeforeStart()
{
    // Read on this thread: the loader does not touch the controls.
    showNames = namesBox ? namesBox->IsChecked() : true;
    // Milliseconds for the display: position 50 becomes 25 * 1000 = 25000.
    intervalMs = SecondsFromDurationValue(slider ? slider->GetValue() : 50) * 1000;
    RECT window{};
    GetWindowRect(GetHwnd(), &window);
    // The position is that of the outer window, while the size is that of the client area.
    // AfterRun must hand them back the same way, through MoveTo and SetClientSize. All of this has
    // to be read before the style and size change below.
    savedX = window.left;
    savedY = window.top;
    savedWidth = GetClientWidth();
    savedHeight = GetClientHeight();
    const int32_t screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int32_t screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // The show is the whole screen: without the form's title bar and frame, which would push
    // it below the screen's bottom edge.
    savedStyle = GetWindowLongA(GetHwnd(), GWL_STYLE);
    // Windows applies a changed frame style only when SetWindowPos is called with
    // SWP_FRAMECHANGED, so the two calls belong together.
    SetWindowLongA(GetHwnd(), GWL_STYLE, savedStyle & ~LONG(WS_CAPTION | WS_THICKFRAME | WS_BORDER));
    SetWindowPos(GetHwnd(), HWND_TOP, 0, 0, screenWidth, screenHeight, SWP_FRAMECHANGED);
    if (display) {
        display->SetSize(screenWidth, screenHeight);
        display->SetShowNames(showNames);
        display->SetInterval(intervalMs);
    }
    ShowSettingsControls(false);
    if (display) {
        display->SetRunning(true);
        SetForeground();
        SetFocus(display->GetHwnd());
    }
    return true;
}

void UDialogCreateSlideShow::AfterRun(int32_t, bool)
{
    // The frame comes back before the size is restored, so that the client size is set on a window
    // that has its title bar and border again. The zeros in the next call are ignored because of
    // the no-move and no-size flags.
    SetWindowLongA(GetHwnd(), GWL_STYLE, savedStyle);
    SetWindowPos(GetHwnd(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    SetClientSize(savedWidth, savedHeight);
    if (display)
        display->SetSize(savedWidth, savedHeight);
    MoveTo(savedX, savedY);
    if (display)
        display->SetRunning(false);
    ShowSettingsControls(true);
    Invalidate();
    // Back in the form with the keyboard: while the screen-sized window shrank, the window
    // manager handed the focus to the main window, where the next Escape would go unheard.
    SetForeground();
    Focus();
}

// Returns a JPEG buffer that the caller must free with delete[], or null when there is neither a
// usable preview nor a file that can be encoded. Size, dimensions and mode describe the returned
// buffer. Without a catalogue or connection it still works from the file, but stores nothing.
uint8_t* UDialogCreateSlideShow::LoadPicture(CMainCatalog* catalogue, DbConnection* conn, const CImageRecord* r,
                                             int32_t* size, int32_t* width, int32_t* height, int32_t* mode)
{
    ImageAdjustments adjustments = ImageAdjustments::Neutral();
    const bool isVirtual = r->sourceKind != 0;
    uint8_t* jpeg = nullptr;
    if (catalogue && conn) {
        jpeg = isVirtual ? catalogue->LoadVirtualPreview(r->CatalogKey(), conn, size, width, height, mode, &adjustments)
                         : catalogue->LoadPreview(r->fileId, conn, size, width, height, mode, &adjustments);
    }
    // A preview of zero length counts as missing. The adjustments go back to neutral as well,
    // since the failed load may have written to them; a picture made from the file is therefore
    // shown without adjustments this time.
    if (!jpeg || *size <= 0) {
        delete[] jpeg;
        jpeg = nullptr;
        adjustments = ImageAdjustments::Neutral();
        CBatchImageEncoder encoder(application->GetFileTypeRegistry(), kPreviewBox, kPreviewQuality, true, 1);
        // The mask keeps the rotation within 0 to 3, so 5 becomes 1.
        BatchEncodedImage made = encoder.Encode(r->filename, r->rotation & 3);
        if (!made.data)
            return nullptr;
        *size = made.size;
        *width = made.width;
        *height = made.height;
        *mode = made.mode;
        if (catalogue && conn) {
            // A failed store is ignored, because the picture in memory can be shown all the same.
            // The path object is handed over to the catalogue, so it is not freed here.
            if (isVirtual)
                catalogue->StoreVirtualPreview(r->CatalogKey(), conn, made.data.get(), made.size, made.width,
                                               made.height, made.mode, kPreviewQuality, new CStringObject(r->filename));
            else
                catalogue->StorePreview(r->fileId, conn, made.data.get(), made.size, made.width, made.height,
                                        made.mode, kPreviewQuality, new CStringObject(r->filename));
        }
        // Released only after the store calls, which read the buffer through made.data; from here
        // on the plain pointer owns it.
        jpeg = made.data.release();
    }
    int32_t adjustedSize = 0;
    // Adjusting is optional: if it yields nothing, or an empty buffer, the unadjusted JPEG is
    // returned. Just one of the two buffers survives, and the size and mode change only together
    // with the swap.
    if (uint8_t* adjusted = adjuster->Encode(jpeg, *size, *width, *height, *mode, &adjustments, &adjustedSize)) {
        if (adjustedSize > 0) {
            delete[] jpeg;
            jpeg = adjusted;
            *size = adjustedSize;
            *mode = 0;
        } else
            delete[] adjusted;
    }
    return jpeg;
}

int32_t UDialogCreateSlideShow::RunWorker()
{
    CMainCatalog* catalogue = application ? application->GetCatalogue() : nullptr;
    // No transaction for the show: each stored preview commits at once, so a long show never
    // keeps other writers of the catalogue out.
    CScopedConnection connection(catalogue);
    const int32_t n = imageList ? imageList->Count() : 0;
    // An empty list must leave here: the outer loop would otherwise spin without ever reaching the
    // Sleep, as the inner loop would have no turns.
    if (!connection || n == 0 || !display) {
        stopRequest = 0;   // ended by itself: the dialog closes
        return 0;
    }
    progress->SetUpper(n);
    while (!StopRequested()) {
        // The index moves on only in the body, so a full display or a Retry answer brings the same
        // image round again after the wait. After the last image the outer loop starts over at the
        // first.
        for (int32_t i = 0; i < n;) {
            progress->Set(i);
            if (StopRequested())
                return 0;
            auto* r = static_cast<CImageRecord*>(imageList->GetAt(i));
            if (!r) {
                ++i;
            } else if (display->HasRoom()) {
                int32_t size = 0, width = 0, height = 0, mode = 0;
                // Owns the buffer for this turn only. On Retry the picture is freed and loaded
                // anew at the next turn, by then usually from the stored preview.
                std::unique_ptr<uint8_t[]> jpeg(
                    LoadPicture(catalogue, connection.get(), r, &size, &width, &height, &mode));
                // An image without a picture is passed over; the display keeps showing the last.
                if (!jpeg || display->AddPicture(jpeg.get(), size, width, height, mode, r) !=
                                 UDialogCreateSlideShowBaseView::AddResult::Retry)
                    ++i;
            }
            // Waits after every turn, including those that moved on, so the loop does not keep a
            // processor busy while the display is full. It also limits feeding to about 50
            // pictures a second.
            Sleep(kTurnWaitMs);
        }
    }
    return 0;
}
