// The modal dialog "dialogdatesortviewcalcnumimages" that counts the pictures of every
// shooting day into the day-count cache (datumsort_numimages), on a worker with a progress bar
// and the day being counted. With "only missing" checked it counts only days without a count
// or marked for recounting (-1). Cancel stops between two days and keeps what was counted.
// At the end the date view reloads (bus::kDayCountsChanged); a catalogue that cannot be reached is reported with
// an alert and the dialog stays open, as after a cancel.
#pragma once

#include "catalogue/DateSortDay.h"
#include "import/ImportDialogParts.h"
#include "ui/UDialog.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CApplicationBase;
class CBoundedCounter;
class UButton;
class UCheckBox;
class ULabel;
class UProgressBar;

class UDialogDateSortViewCalcNumImages : public UDialog
{
public:
    static constexpr int32_t kStartButton = 13614;
    static constexpr int32_t kCancelButton = 13615;
    static constexpr int32_t kProgressBar = 13616;
    static constexpr int32_t kTitleLabel = 13617;
    static constexpr int32_t kStatusLabel = 13618;
    static constexpr int32_t kOnlyMissingBox = 13620;
    static constexpr int32_t kOptionLabel = 13621;
    // Values of bus::kDayCountDone.
    static constexpr int32_t kCounted = 0;
    static constexpr int32_t kNoCatalogue = -1;

    UDialogDateSortViewCalcNumImages(CApplicationBase* application, HINSTANCE instance, HWND parent);
    ~UDialogDateSortViewCalcNumImages() override;

    bool HandleMessage(int32_t code, BusWord value, BusWord data, BusWord extra) override;
    void OnTick() override;
    int32_t OnEraseBackground(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void OnInitDialog(HWND hwnd) override;

    // The counting itself (the worker's body without the closing message): kCounted, or
    // kNoCatalogue when no connection opened.
    int32_t CountDays(bool onlyMissing);

    UProgressBar* GetProgressBar() const { return progressBar; }
    ULabel* GetStatusLabel() const { return statusLabel; }
    UCheckBox* GetOnlyMissingBox() const { return onlyMissingBox; }
    bool IsRunning() const { return running; }

private:
    DWORD RunWorker();
    void RemoveControls();

    importui::DialogWorker worker{[this] { return RunWorker(); }};
    CApplicationBase* application;
    UButton* startButton = nullptr;
    UButton* cancelButton = nullptr;
    ULabel* optionLabel = nullptr;
    UCheckBox* onlyMissingBox = nullptr;
    UProgressBar* progressBar = nullptr;
    ULabel* titleLabel = nullptr;
    ULabel* statusLabel = nullptr;
    std::unique_ptr<CBoundedCounter> progress;
    std::unique_ptr<CBoundedCounter> cancel;
    bool cancelled = false;
    bool running = false;
    std::atomic<bool> onlyMissing{true};   // read on the worker, set when the run starts
    DateSortDay current{};
};
