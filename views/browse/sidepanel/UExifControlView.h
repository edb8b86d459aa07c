// The image information form of the side panel: the current image's camera data (display
// only), its IPTC texts, date and GPS position (editable) with a save button that writes them
// back to the catalogue, a date button (now), map links for the position (opened in the
// desktop's browser), the GPS position dialog and the metadata dialog. The side panel hands it
// every loaded image (SetImage on its worker); the big preview does the same over the bus (bus::kImageShown).
#pragma once

#include "core/CNamedMutex.h"

#include "ui/USwitchableView.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CImageRecord;
class CMainCatalog;
class CPopupMenu;
class UButton;
class UChoiceBox;
class UImageButton;
class ULabel;
class UTextView;
struct ImageInfo;

class UExifControlView : public USwitchableView
{
public:
    static constexpr int32_t kRowCount = 49;
    static constexpr int32_t kFieldCount = 47;       // rows 0 to 46 are text fields
    static constexpr int32_t kFirstEditableRow = 22;
    static constexpr int32_t kDateRow = 43;
    static constexpr int32_t kLatitudeRow = 44;
    static constexpr int32_t kLongitudeRow = 45;
    static constexpr int32_t kAltitudeRow = 46;
    static constexpr int32_t kFirstFieldId = 13332;
    static constexpr int32_t kUrgencyId = 13392;
    static constexpr int32_t kCopyrightId = 13393;
    static constexpr int32_t kDateButtonId = 13327;
    static constexpr int32_t kMapButtonId = 13328;
    static constexpr int32_t kGpsButtonId = 13329;
    static constexpr int32_t kTopButtonId = 13330;
    static constexpr int32_t kSaveButtonId = 13331;
    static constexpr int32_t kHeight = 1535;
    // Map menu commands: the four services, the fallback entry without a position, cancel.
    static constexpr int32_t kFirstMapCommand = 1400;
    static constexpr int32_t kMapServiceCount = 4;
    static constexpr int32_t kNoPositionCommand = 1420;
    static constexpr int32_t kCancelCommand = 1422;

    UExifControlView(CApplicationBase* application, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                     int32_t height, DWORD exStyle, bool flag, UControl* focusTarget);
    ~UExifControlView() override;

    virtual void ShowInfo(bool flag);
    virtual void Refresh();
    // Record, information and the load's result (0: nothing loaded); copies both.
    virtual void SetImage(const CImageRecord* record, const ImageInfo* info, int32_t result);
    // Opens the address in the desktop's browser.
    virtual void OpenUrl(const char* text);
    virtual void EnableEditing(bool flag);
    virtual void ForgetImage();

    // Writes the edited fields of the shown image back to the catalogue (save button).
    void Save();
    // The Exif date "YYYY:MM:DD HH:MM:SS" as "DD.MM.YYYY HH:MM"; nothing for a null text.
    static void FormatExifDate(char* out, size_t size, const char* exifDate);
    // The text row `row` shows for the record (rows 0 to 46).
    static std::string FormatRow(const ImageInfo& info, int32_t row);
    // The address of a map service (commands 1400 to 1403) at the position; "" for others.
    static std::string MapUrl(int32_t command, double latitude, double longitude);
    // The commands of the map menu for a position (either at 0.0: only the fallback entry).
    static std::vector<int32_t> MapMenuCommands(float latitude, float longitude);

    bool HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object) override;
    void SetSize(int32_t width, int32_t height) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnRButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;

    UTextView* GetField(int32_t row) const { return row >= 0 && row < kFieldCount ? fields[size_t(row)] : nullptr; }
    ULabel* GetRowLabel(int32_t row) const { return labels[size_t(row)]; }
    UChoiceBox* GetUrgencyChoice() const { return urgency; }
    UChoiceBox* GetCopyrightChoice() const { return copyright; }
    UButton* GetSaveButton() const { return saveButton; }
    UImageButton* GetDateButton() const { return dateButton; }
    UImageButton* GetMapButton() const { return mapButton; }
    UImageButton* GetGpsButton() const { return gpsButton; }
    const ImageInfo& GetShownInfo() const { return *info; }
    bool IsEditable() const { return editable != 0; }
    bool IsShowPending() const { return showPending != 0; }

protected:
    // Shows the menu at the cursor and returns the chosen command (0 for none).
    virtual int32_t TrackMenu(CPopupMenu* menu);

private:
    void CollectFields();
    void SetDateToNow();
    void ShowMapMenu();
    void RequestGpsDialog();
    void TakeGpsTexts(const char* latitude, const char* longitude);
    void Reload();
    void OpenMetadataDialog();
    void SetButtonState(UButton* button, bool greyed, bool enabled);
    std::string FieldText(int32_t row);

    CMainCatalog* catalogue = nullptr;
    UControl* focusTarget = nullptr;
    UImageButton* iconButton = nullptr;
    UImageButton* dateButton = nullptr;
    UImageButton* mapButton = nullptr;
    UImageButton* gpsButton = nullptr;
    UButton* saveButton = nullptr;
    UButton* topButton = nullptr;
    std::array<ULabel*, 3> groupHeaders{};
    std::array<ULabel*, kRowCount> labels{};
    std::array<UTextView*, kFieldCount> fields{};
    UChoiceBox* urgency = nullptr;
    UChoiceBox* copyright = nullptr;
    std::unique_ptr<ImageInfo> info;
    // The side panel's worker and the big preview's worker (through the bus) both hand over the
    // shown image, while the user-interface thread saves or reloads it: the record and its
    // information change only under this lock.
    CNamedMutex imageMutex{"MutexUExifControlViewImage", false};
    std::unique_ptr<CImageRecord> record;
    std::atomic<uint8_t> showPending{0};
    std::atomic<int32_t> editable{0};
    std::atomic<int32_t> saveBusy{0};
    int32_t reloadVirtual = -1;
    int64_t reloadId = -1;
};
