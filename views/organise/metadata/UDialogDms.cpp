/*
 * Turns two degree/minute/second texts into decimal degrees for editing and back again on OK.
 * OnInitDialog builds the controls, places the window and fills the edits, so SetCursorPosition
 * and SetTextPair have to be called before the dialog is initialised. From then on HandleMessage
 * does the work: OK formats both edits and sends them over the bus before closing, while Cancel
 * closes without sending.
 */
#include "views/organise/metadata/UDialogDms.h"

#include "core/BusCodes.h"
#include "core/CControler.h"
#include "core/CStringObject.h"
#include "core/CRectangle.h"
#include "imaging/CGpsFormatter.h"
#include "ui/CGdiFont.h"
#include "ui/UButton.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"
#include "ui/UTextView.h"
#include "views/organise/metadata/GpsTextPair.h"

#include <cstdio>
#include <string>

namespace
{
constexpr DWORD kEditStyle = 0x10080;   // WS_TABSTOP | ES_AUTOHSCROLL
constexpr int32_t kEditLimit = 64;
}

UDialogDms::UDialogDms(CApplicationBase* app, HINSTANCE instance, HWND parentWindow)
    : UDialog(instance, parentWindow), application(app)
{
    SetName("dialogdms");
}

UDialogDms::~UDialogDms()
{
    ui::DeleteDialogControls(this, {okButton, cancelButton, title, latitudeLabel, longitudeLabel, latitudeEdit,
                                    longitudeEdit});
    // The block is still held here, as filling the edits only reads it.
    delete pair;
}

void UDialogDms::SetCursorPosition(int32_t x, int32_t y)
{
    cursorX = x;
    cursorY = y;
}

void UDialogDms::SetTextPair(GpsTextPair* textPair)
{
    delete pair;
    pair = textPair;
}

// Both edits share one column: x 95 plus the width of 133 ends at 228, inside the client width of
// 250. The dialog is made the listener, so the edit's id comes back as a code in HandleMessage.
UTextView* UDialogDms::AddEdit(int32_t id, int32_t y)
{
    auto* edit = new UTextView(GetInstance(), GetHwnd(), id, 95, y, 133, 16, 0, true, static_cast<int32_t>(kEditStyle));
    edit->SetListener(this);
    edit->SetLimit(kEditLimit);
    edit->Show();
    if (g_controler)
        g_controler->AddListener(edit);
    AddChild(edit);
    return edit;
}

// The right-aligned text ends at x 88, 7 pixels before the edits.
ULabel* UDialogDms::AddCaption(int32_t id, int32_t y, const char* text)
{
    ULabel* label = ui::AddDialogLabel(this, id, 10, y, 78, 18, text, "right", "top", false,
                                       new CGdiFont(14, "Arial", false));
    label->SetBackgroundColor(ui::ThemeColor(1));
    return label;
}

void UDialogDms::OnInitDialog(HWND window)
{
    UDialog::OnInitDialog(window);
    // An alpha of zero or less leaves the window unlayered.
    if (const int32_t alpha = ui::ThemeDialogAlpha(); alpha > 0) {
        SetLayered(true);
        SetAlpha(alpha);
    }
    SetLayoutRect(10, 10, kClientWidth, kClientHeight);
    // The size has to be set here, because the move below passes SWP_NOSIZE. With the cursor at
    // (600, 500) the window goes to x 600 - 250 - 10 = 340 and y 500 - 150 - 40 = 310.
    SetClientSize(kClientWidth, kClientHeight);
    // Above and to the left of the cursor, even where that leaves the screen.
    SetWindowPos(window, nullptr, cursorX - kClientWidth - 10, cursorY - kClientHeight - 40, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    const int32_t w = kClientWidth;
    const int32_t h = kClientHeight;

    okButton = ui::AddDialogButton(this, kOkButton, 20, h - 40, 90, 28, ui::LanguageText(651));
    cancelButton = ui::AddDialogButton(this, kCancelButton, w - 110, h - 40, 90, 28, ui::LanguageText(26));
    title = ui::AddDialogLabel(this, kTitle, 10, 15, w - 20, 26, ui::LanguageText(1142), "center", "top", false,
                               new CGdiFont(22, "Arial", false));
    title->SetBackgroundColor(ui::ThemeColor(1));
    // The program's texts are UTF-8, so the degree sign is U+00B0.
    latitudeLabel = AddCaption(kLatitudeLabel, 51, "Latitude \xC2\xB0");
    longitudeLabel = AddCaption(kLongitudeLabel, 76, "Longitude \xC2\xB0");
    latitudeEdit = AddEdit(kLatitudeEdit, 50);
    longitudeEdit = AddEdit(kLongitudeEdit, 75);
    latitudeEdit->Focus();

    // It takes both texts to fill the edits: if either is empty, both edits stay empty.
    if (pair != nullptr && pair->latitude[0] != '\0' && pair->longitude[0] != '\0') {
        // The block's texts are read within their fields even without a terminator.
        pair->latitude[sizeof pair->latitude - 1] = '\0';
        pair->longitude[sizeof pair->longitude - 1] = '\0';
        // The second argument tells the axis, 1 for latitude and 0 for longitude, and
        // FormatRounded under OK takes the same values.
        CGpsFormatter gps;
        char text[64];
        // Six decimals hold a position to a few thousandths of a second, so OK without an
        // edit sends the seconds that came in.
        std::snprintf(text, sizeof text, "%.6f", gps.ParseDms(pair->latitude, 1, nullptr, nullptr, nullptr, nullptr));
        latitudeEdit->SetText(text);
        std::snprintf(text, sizeof text, "%.6f", gps.ParseDms(pair->longitude, 0, nullptr, nullptr, nullptr, nullptr));
        longitudeEdit->SetText(text);
    }
}

bool UDialogDms::HandleMessage(int32_t code, BusWord, BusWord, BusWord word3)
{
    switch (code) {
    case kOkButton: {
        const char* lat = latitudeEdit ? latitudeEdit->GetText() : nullptr;
        const char* lon = longitudeEdit ? longitudeEdit->GetText() : nullptr;
        // With either edit empty the click is used up and the dialog stays open.
        if (lat == nullptr || lon == nullptr || lat[0] == '\0' || lon[0] == '\0')
            return true;
        CGpsFormatter gps;
        // The bus message carries bare pointers into these two strings, which die at the end of
        // this case, so a receiver must copy the texts if it keeps them.
        const std::string latitude = gps.FormatRounded(lat, 1);
        const std::string longitude = gps.FormatRounded(lon, 0);
        if (g_controler)
            g_controler->Send(bus::kGpsTexts, reinterpret_cast<BusWord>(latitude.c_str()),
                              reinterpret_cast<BusWord>(longitude.c_str()), 0);
        Close(0);
        return true;
    }
    case kCancelButton:
        Close(0);
        return true;
    case kLatitudeEdit:
        // The object that comes in word3 is this handler's to delete. The focus then goes to the
        // other edit, so the two edits pass it back and forth.
        delete reinterpret_cast<CRootObject*>(word3);
        if (longitudeEdit)
            longitudeEdit->Focus();
        return true;
    case kLongitudeEdit:
        delete reinterpret_cast<CRootObject*>(word3);
        if (latitudeEdit)
            latitudeEdit->Focus();
        return true;
    case bus::kColoursChanged:
        ui::RecolorDialogControls(this, {okButton, cancelButton, title});
        // Gives false, as for an unknown code, although the controls were recoloured.
        return false;
    default:
        return false;
    }
}

int32_t UDialogDms::OnEraseBackground(UINT, WPARAM wParam, LPARAM)
{
    ui::PaintDialogFrame(this, reinterpret_cast<HDC>(wParam));
    // A non-zero answer tells Windows that the background is already painted.
    return 1;
}

void UDialogDms::OnDestroy()
{
    // The position is not kept: the dialog always opens at the cursor.
    RECT rect{};
    GetWindowRect(GetHwnd(), &rect);
}
