/*
 * Shows the shooting days as a list whose rows are read from the catalogue on the view's own
 * thread. StartRefill locks the list and starts the thread, Refill replaces the rows and gives the
 * timeline its own copies, and the posted bus::kDateRefillEnded lets HandleMessage wait for the
 * thread and unlock the list. The flags refilling and refillPending keep one refill running at a
 * time. A clicked row goes through SelectDay, which clears the other selections, counts the day if
 * that is still due and sends a copy of it on as the chosen day.
 */
#include "views/organise/dates/USwitchableDatumSortView.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/DateSortDay.h"
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CNameCounterTable.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "ui/CPopupMenu.h"
#include "ui/CSkinBitmap.h"
#include "ui/RenameRequest.h"
#include "ui/UControlHelpers.h"
#include "ui/UImageButton.h"
#include "ui/UListView.h"
#include "ui/UScrollBar.h"
#include "views/organise/dates/CDateSortListAdapter.h"
#include "views/organise/dates/CTimelineDateView.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr const char* kBusyName = "USwitchableDatumSortView";
constexpr int32_t kDaysText = 1118;
constexpr int32_t kOneDayText = 2160;   // "day": one day is not counted in the plural


bool Send(int32_t code, BusWord value = 0, BusWord extra = 0)
{
    return g_controler && g_controler->Send(code, value, 0, extra);
}

}  // namespace

USwitchableDatumSortView::USwitchableDatumSortView(CApplicationBase* application, int32_t id, int32_t x, int32_t y,
                                                   int32_t width, int32_t height, DWORD exStyle, bool createNow)
    : USwitchableListView(application, id, x, y, width, height, exStyle, createNow, "datumsortview.shrinked",
                          "datumsortview")
{
    CAppHost* host = CAppHost::From(application);
    catalogue = host ? host->GetCatalogue() : nullptr;
    BuildList();
    if (list) list->Enable(false);   // until the first refill ends
}

USwitchableDatumSortView::~USwitchableDatumSortView()
{
    Kill(INFINITE);   // the refill uses the list that the base removes
}

void USwitchableDatumSortView::CreateTitleControls(bool show) { CreateCaption(show, 1114); }

void USwitchableDatumSortView::BuildList()
{
    CreateList(kListId, 606, 5);
    const int32_t titles[5] = {1115, 1116, 1117, 716, 1119};
    for (int32_t c = 0; c < 5; ++c) {
        list->SetColumnAlignment(c, c < 4 ? 2 : 0);
        list->AddColumnTitle(c, new CStringObject((" " + std::string(ui::LanguageText(titles[c]))).c_str(), 0));
        list->SetColumnOrder(c, c);
    }
}

// Refill sets 1 on the worker and the kDateRefillEnded case sets 0 after the wait, so the mark
// covers the whole run, including the time until its end is handled.
void USwitchableDatumSortView::SetBusy(int32_t value)
{
    CNameCounterTable* table = application ? application->GetNameCounterTable() : nullptr;
    if (table) table->SetNamedValue(new CStringObject(kBusyName, 0), value);
}

void USwitchableDatumSortView::SetTimeline(CTimelineDateView* view) { timeline = view; }

// The rows are duplicated because the list adapter and the timeline each keep their own list. A
// null list gives an empty copy and null entries are skipped; the index is built last, when all
// rows are in.
CPtrList* USwitchableDatumSortView::CopyDays(CPtrList* days)
{
    auto* copy = new CPtrList(true);
    const int32_t n = days ? days->Count() : 0;
    for (int32_t i = 0; i < n; ++i)
        if (auto* day = static_cast<DateSortDay*>(days->GetAt(i))) copy->Add(new DateSortDay(*day));
    copy->SetIndexed(true);
    copy->BuildIndex();
    return copy;
}

bool USwitchableDatumSortView::StartRefill()
{
    // Requests during a run are merged: three of them set the same flag and cause one further
    // refill, which reads the catalogue after the current run has ended.
    if (refilling) {
        refillPending = true;
        return true;
    }
    if (list) list->Enable(false);
    // Set before the thread starts, so that the end message finds it set however fast the refill
    // is; a failed start takes it back.
    refilling = true;
    if (!Start()) {
        refilling = false;
        return false;
    }
    SetAffinity(2);
    return true;
}

DWORD USwitchableDatumSortView::Run()
{
    Refill();
    if (g_controler) g_controler->Post(bus::kDateRefillEnded, 0, 0, 0);
    return 0;
}

void USwitchableDatumSortView::Refill()
{
    SetBusy(1);
    auto* days = new CPtrList(true);
    int32_t count = 0;
    if (catalogue) {
        // The connection lives only for this read and is released before the controls are updated.
        // Without a catalogue or a connection the list stays empty and the count 0.
        if (CScopedConnection conn(catalogue); conn) catalogue->ListDateSortDays(&count, days, conn.get());
    }
    dayCount = count;
    // The copy is made before the adapter takes the rows over. An empty result is not passed on,
    // so the timeline then keeps the days it has. The pointer is loaded once, so the test and the
    // call use the same view.
    if (CTimelineDateView* view = timeline.load(); view && days->Count() > 0) view->SetDays(CopyDays(days));
    if (list) {
        UScrollBar* bar = list->GetVerticalScrollBar();
        // Read before the rows are swapped and set again afterwards, so that a refill leaves the
        // user at the same place in the list.
        const int32_t position = bar && bar->GetPosition() ? bar->GetPosition()->Get() : 0;
        list->SetAdapter(new CDateSortListAdapter(days), true);   // deletes the previous one
        list->Invalidate(false);
        list->Update();
        if (bar) bar->SetPosition(position);
    } else {
        delete days;
    }
    char title[600];
    // A count of 1 takes the singular text; 0 and 2 both take the plural.
    std::snprintf(title, sizeof title, "%s (%d %s)", ui::LanguageText(1114), count,
                  ui::LanguageText(count == 1 ? kOneDayText : kDaysText));
    SetTitle(title, true);
}

void USwitchableDatumSortView::SelectDay(DateSortDay* day, bool rightClick)
{
    if (!day) return;
    Send(bus::kClearTreeSelection);
    Send(bus::kClearVirtualFolderSelection);
    Send(bus::kReloadKeywordList);
    Send(bus::kKeywordListType, 0);
    Send(bus::kCurrentImage);
    Send(bus::kSelectInTimeline, day->index);
    // -1 marks a day not counted yet. The count is stored in the row, so later clicks skip the
    // query; if no connection opens, the row keeps -1 and the next click tries again.
    if (day->imageCount == -1 && catalogue) {
        if (CScopedConnection conn(catalogue, true); conn) {
            int64_t rowId = -1;
            const int64_t count = catalogue->CountImagesOfDay(day->year, day->month, day->day, conn.get(), &rowId);
            // A row id of -1 means the count reported no cache row, so the id already known is
            // kept; the comment dialog needs it later.
            if (rowId != -1) day->cacheRowId = rowId;
            day->imageCount = static_cast<int32_t>(count);
            if (list) {
                list->Invalidate(false);
                list->Update();
            }
            // The timeline holds its own copy of the day, which would go on showing the old count.
            if (CTimelineDateView* view = timeline.load()) view->UpdateDayCount(day);
        }
    }
    SendDay(*day);
    if (!rightClick) return;

    const DateSortDay chosen = *day;   // a refill while the menu is open replaces the rows
    auto menu = std::make_unique<CPopupMenu>(GetHwnd(), false);
    menu->Create();
    auto add = [&](int32_t id, const char* text) {
        CStringObject item(text, 0);
        menu->AddItem(id, &item, false, false, false);
    };
    add(1400, ui::LanguageText(1120));
    add(1404, "-");
    add(1405, ui::LanguageText(26));
    POINT cursor{};
    GetCursorPos(&cursor);
    const int32_t item = menu->Track(cursor.x, cursor.y);
    // The menu is gone before its command runs, so the rename request does not start with the
    // popup still in place.
    menu.reset();
    RunDayMenuItem(item, &chosen);
}

void USwitchableDatumSortView::SendDay(const DateSortDay& day)
{
    // The receiver gets its own copy, so it does not depend on a row that the next refill deletes.
    bus::Send<bus::kDayChosen>(0, 0, std::make_unique<DateSortDay>(day));
}

void USwitchableDatumSortView::RunDayMenuItem(int32_t item, const DateSortDay* day)
{
    // Only 1400 does anything; the separator, the cancel entry and a dismissed menu end here. The
    // new text comes back later as bus::kDayCommentReply, carrying kCommentReplyValue.
    if (item != 1400 || !day) return;
    RenameRequest::Post(RenameRequest::Make(day->comment, ui::LanguageText(1121), ui::LanguageText(1122), day->cacheRowId, bus::kDayCommentReply,
                                            kCommentReplyValue));
}

void USwitchableDatumSortView::ShowRecountMenu()
{
    auto menu = std::make_unique<CPopupMenu>(GetHwnd(), false);
    menu->Create();
    for (const auto& [id, text] : {std::pair<int32_t, const char*>{1400, ui::LanguageText(1123)}, {1404, "-"}, {1405, ui::LanguageText(26)}}) {
        CStringObject item(text, 0);
        menu->AddItem(id, &item, false, false, false);
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    const int32_t item = menu->Track(cursor.x, cursor.y);
    menu.reset();
    if (item == 1400 && g_controler) g_controler->Post(bus::kCountDayImages, 0, 0, 0);
}

bool USwitchableDatumSortView::HandleMessage(int32_t code, BusWord value, BusWord, BusWord extra)
{
    const int32_t id = GetId();
    // The title bar's commands are numbered from the view's own id, known only at run time, so
    // they cannot be case labels: a view with id 500 collapses on 501 and opens the recount menu
    // on 502.
    if (code == id + 1) {
        ToggleCollapsed();
        return true;
    }
    if (code == id + 2) {
        if (!(application && application->IsBusy(true))) ShowRecountMenu();
        return true;
    }
    switch (code) {
    case kListId: {
        auto* day = reinterpret_cast<DateSortDay*>(extra);
        if (day && (value == UListView::kRowClicked || value == UListView::kRightClick))
            SelectDay(day, value == UListView::kRightClick);
        return true;
    }
    case bus::kDateRefillEnded:
        if (!refilling) return true;
        Wait();
        // Cleared before the pending request is served, otherwise StartRefill would only mark it
        // pending again. The list is unlocked only when no further run follows.
        refilling = false;
        SetBusy(0);
        if (refillPending) {
            refillPending = false;
            StartRefill();
        } else if (list) {
            list->Enable(true);
        }
        return true;
    case bus::kDayCommentReply: {
        auto* request = bus::Take<bus::kDayCommentReply>(extra);
        // Replies with another value, without a request or with unchanged text write nothing and
        // cause no refill.
        if (value != kCommentReplyValue || !request || !request->changed) return true;
        if (catalogue) {
            // Committed here, before the refill reads.
            if (CScopedConnection conn(catalogue, true); conn)
                catalogue->SetDayComment(conn.get(), request->ItemId(),
                                         new CStringObject(request->name, 0));
        }
        StartRefill();
        return true;
    }
    case bus::kSelectInDateList:
        // Ignored during a refill, when the worker may be exchanging the rows that the index
        // refers to.
        if (list && !refilling) list->SelectRow(static_cast<int32_t>(value));
        return true;
    case bus::kClearDateSelection:
        if (list) list->ClearSelection();
        return true;
    case bus::kDayCountsChanged:
        StartRefill();
        return true;
    default:
        return false;
    }
}
