// The list of shooting days in the left column (view 30140): one row per day with its number
// of pictures and the user's comment. A click on a day clears the other selections, counts
// the day when its count is not known yet (stored in the day-count cache), and makes the day
// the grid's source (254 with a copy of the day). The right button also offers the comment;
// the title button offers the count of all days (bus::kCountDayImages).
//
// The day list is read on the view's worker, one refill at a time; a refill asked for while
// one runs follows it.
#pragma once

#include "core/CThreadBase.h"
#include "views/organise/USwitchableListView.h"

#include <atomic>
#include <cstdint>

class CMainCatalog;
class CPtrList;
class CTimelineDateView;
struct DateSortDay;

class USwitchableDatumSortView : public USwitchableListView, public CThreadBase
{
public:
    static constexpr int32_t kViewId = 30140;
    static constexpr int32_t kListId = 13609;
    static constexpr int32_t kCommentReplyValue = 679;

    USwitchableDatumSortView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width,
                             int32_t height, DWORD exStyle, bool createNow);
    ~USwitchableDatumSortView() override;

    bool HandleMessage(int32_t code, BusWord value, BusWord data, BusWord extra) override;
    DWORD Run() override;

    // The title bar with its menu button (the factory calls this once after construction).
    virtual void CreateTitleControls(bool show);
    // The timeline that gets a copy of the days after each refill and the counts learnt
    // (null: none).
    virtual void SetTimeline(CTimelineDateView* view);
    // Starts a refill, or has one follow the refill that runs.
    virtual bool StartRefill();

    // An owning, indexed copy of every day of the list.
    static CPtrList* CopyDays(CPtrList* days);

    // The day selection of a click (right: also the comment menu).
    void SelectDay(DateSortDay* day, bool rightClick);
    // A copy of the day to the library data adapter, which loads its pictures and owns the copy.
    void SendDay(const DateSortDay& day);
    // Carries out the comment menu's choice for the day.
    void RunDayMenuItem(int32_t item, const DateSortDay* day);
    void Refill();

    int32_t GetDayCount() const { return dayCount.load(); }
    bool IsRefilling() const { return refilling.load(); }

private:
    void BuildList();
    void ShowRecountMenu();
    void SetBusy(int32_t value);

    CMainCatalog* catalogue = nullptr;
    std::atomic<CTimelineDateView*> timeline{nullptr};
    std::atomic<int32_t> dayCount{0};
    std::atomic<bool> refilling{false};
    bool refillPending = false;   // user-interface thread only
};
