// The slide show: a small settings form (show file names, interval) whose start button turns
// the dialog into a black window over the whole screen. The worker loads one picture after
// another (the stored preview, or one made from the file and stored for the next show) and
// hands them to the display's ring; the list repeats until a key or a click stops the show,
// which brings the form back at its old place.
//
// An image that yields no picture is passed over, so the show never stalls on it. Previews
// made during a show are stored one commit each: a show may run for hours beside other
// writers of the catalogue.
#pragma once

#include "export/dialogs/UBatchDialog.h"

#include <memory>

class CAdjustedJpegEncoder;
class CImageRecord;
class CMainCatalog;
class UCheckBox;
class USlider;
class UDialogCreateSlideShowBaseView;
struct DbConnection;

class UDialogCreateSlideShow : public UBatchDialog
{
public:
    static constexpr int32_t kSurface = 13534;
    static constexpr int32_t kStart = 13535;
    static constexpr int32_t kClose = 13536;
    static constexpr int32_t kTitle = 13538;
    static constexpr int32_t kNamesLabel = 13539;
    static constexpr int32_t kCompletion = 13540;
    static constexpr int32_t kNamesBox = 13541;
    static constexpr int32_t kIntervalLabel = 13542;
    static constexpr int32_t kSlider = 13543;
    static constexpr int32_t kPreviewQuality = 80;
    static constexpr int32_t kPreviewBox = 1024;
    static constexpr const char* kDurationKey = "dlgcreateslideshow.duration";

    UDialogCreateSlideShow(CImportHost* application, HINSTANCE instance, HWND parent);
    ~UDialogCreateSlideShow() override;

    // Seconds for a slider value: (value + 1) / 2 within 1..50.
    static int32_t SecondsFromDurationValue(int32_t value);

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    int32_t OnKeyDown(UINT msg, WPARAM wParam, LPARAM lParam) override;
    int32_t OnEraseBackground(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void OnTick() override {}

    // Asks a running show to stop (the loader sees it within one turn).
    void RequestStop() { stopRequest = 1; }
    void ShowSettingsControls(bool show);

    UDialogCreateSlideShowBaseView* GetDisplay() const { return display; }
    USlider* GetSlider() const { return slider; }
    const char* GetIntervalText() const;
    // The interval the last show used, in milliseconds.
    int32_t GetIntervalMs() const { return intervalMs; }

protected:
    void BuildControls(int32_t clientWidth, int32_t clientHeight) override;
    bool BeforeStart() override;
    int32_t RunWorker() override;
    void AfterRun(int32_t result, bool stopped) override;
    int32_t ProgressUpper() override { return 100; }

private:
    // The picture of one entry as a JPEG (delete[]), or null when it yields none.
    uint8_t* LoadPicture(CMainCatalog* catalogue, DbConnection* conn, const CImageRecord* record, int32_t* size,
                         int32_t* width, int32_t* height, int32_t* mode);
    void ShowInterval(int32_t value);

    UDialogCreateSlideShowBaseView* display = nullptr;
    UCheckBox* namesBox = nullptr;
    ULabel* namesLabel = nullptr;
    ULabel* titleLabel = nullptr;
    ULabel* intervalLabel = nullptr;
    USlider* slider = nullptr;
    std::unique_ptr<CAdjustedJpegEncoder> adjuster;
    int32_t savedX = 0, savedY = 0, savedWidth = 0, savedHeight = 0;
    LONG savedStyle = 0;   // the form's frame, given back when the show ends
    int32_t intervalMs = 2500;
    bool showNames = true;
};
