// The strip under the thumbnail grid: five stars and five colour labels for the pictures
// marked in the grid, and the two sort orders of the image lists with their directions.
// Star and colour clicks are written by the strip's worker for every marked picture in one
// transaction; when a write fails nothing is kept, an alert is posted and the strip shows
// the old value again. The grid refreshes through the notification of its last selection.
#pragma once

#include "core/CNamedMutex.h"
#include "core/CThreadBase.h"
#include "ui/USwitchableView.h"

#include <array>
#include <atomic>
#include <memory>

class CMarkedSummary;
class CBoundedCounter;
class CMainCatalog;
class CNotification;
class CPtrList;
class CRingQueue;
class UChoiceBox;
class UImageButton;
class ULabel;

class CBottomInfoView : public USwitchableView, public CThreadBase
{
public:
    static constexpr int32_t kTitleSwitchId = 14134;
    static constexpr int32_t kFirstColourId = 14135;
    static constexpr int32_t kFirstStarId = 14140;
    static constexpr int32_t kFirstSortChoiceId = 14155;
    static constexpr int32_t kFirstDirectionId = 14157;
    static constexpr int32_t kFirstCaptionId = 14159;
    static constexpr int32_t kGroupSize = 5;
    // Right of the last colour button (165 + 27 x 5): where the sort groups may start.
    static constexpr int32_t kSortGroupsLeft = 300;
    static constexpr int32_t kDescending = int32_t(0x80000000u);
    static constexpr int32_t kFailureText = 1452;

    CBottomInfoView(CApplicationBase* application, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width,
                    int32_t height, DWORD exStyle, bool createNow);
    ~CBottomInfoView() override;

    virtual void ShowTitleBarWithSwitch(bool flag);

    bool HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object) override;
    void SetSize(int32_t width, int32_t height) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    void Shrink() override;
    void Expand() override;

    int32_t SetStarDisplay(int32_t index);
    int32_t SetColourDisplay(int32_t index);
    void SetGroupEnabled(const char* name, bool enabled);

    // For the tests and the application: the controls and the shown state.
    UImageButton* GetStarButton(int32_t i) const { return stars[size_t(i)]; }
    UImageButton* GetColourButton(int32_t i) const { return colours[size_t(i)]; }
    UChoiceBox* GetSortChoice(int32_t i) const { return sortChoices[size_t(i)]; }
    UImageButton* GetDirectionSwitch(int32_t i) const { return directions[size_t(i)]; }
    UImageButton* GetTitleSwitch() const { return titleSwitch; }
    int32_t GetStarIndex() const { return starIndex.load(); }
    int32_t GetColourIndex() const { return colourIndex.load(); }
    // True when no command waits and none runs.
    bool IsIdle();

protected:
    DWORD Run() override;

private:
    enum Operation : int32_t { kSelection = 1, kCleared = 2, kWriteColour = 3, kWriteRating = 4, kStopWorker = 5 };

    void Queue(int32_t value, int32_t second, void* object, int32_t operation);
    void LoadSelection(CNotification* notification, int32_t listTag);
    void ClearSelection();
    // The rating (column "rating") or colour label ("farblabel") index + 1 for every marked
    // record, in one transaction; -1 stores 0.
    int WriteRating(int32_t index);
    int WriteColourLabel(int32_t index);
    int WriteMarked(bool rating, int32_t index);
    void ShowDisplays(int32_t star, int32_t colour);

    CApplicationBase* application;
    CMainCatalog* catalogue = nullptr;
    CNamedMutex listMutex{"MutexBottomInfoView", false};
    UImageButton* titleSwitch = nullptr;
    std::unique_ptr<CRingQueue> commands;
    std::atomic<int32_t> running{1};
    std::atomic<int32_t> pendingCommands{0};
    // The notification's payload: records (the strip) or the grid's keys with their shown values.
    CPtrList* marked = nullptr;
    CMarkedSummary* summary = nullptr;
    int32_t markedCount = 0;
    int32_t listTag = 0;
    std::array<UImageButton*, kGroupSize> colours{};
    std::array<UImageButton*, kGroupSize> stars{};
    std::array<UChoiceBox*, 2> sortChoices{};
    std::array<UImageButton*, 2> directions{};
    std::array<ULabel*, 2> captions{};
    CNotification* notification = nullptr;
    std::atomic<int32_t> colourIndex{-2};
    std::atomic<int32_t> starIndex{-2};
    std::array<CBoundedCounter*, 2> selectors{};
};
