/*
 * Shows the star rating and colour label of the pictures marked in a grid, lets a person change
 * both, and holds two sort choices with their directions. HandleMessage takes bus messages and the
 * clicks of the strip's controls; it updates the buttons at once and puts the slower work on a
 * command queue. The worker in Run takes one command at a time under the list lock, so the loaded
 * selection and its catalogue writes follow the order of queueing. A write covers the whole
 * selection or nothing, and a failed one puts the old display back. Sorting bypasses the worker:
 * it changes a shared selector and asks for the filter to be queried again.
 */
#include "views/browse/preview/CBottomInfoView.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CNameCounterTable.h"
#include "core/CObjectList.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "core/CRectangle.h"
#include "core/CRingQueue.h"
#include "core/CStringObject.h"
#include "core/ViewCommand.h"
#include "imaging/CImageRecord.h"
#include "ui/CApplicationBase.h"
#include "ui/CGdiFont.h"
#include "ui/CNotification.h"
#include "ui/CPainter.h"
#include "ui/CSkinBitmap.h"
#include "ui/UChoiceBox.h"
#include "ui/UImageButton.h"
#include "ui/ULabel.h"
#include "ui/UControlHelpers.h"
#include "views/browse/preview/CMarkedSummary.h"

#include <algorithm>
#include <vector>

namespace {

constexpr COLORREF kBackground = 0x363636;
// Limits how long the worker waits for the list in one try; Run decides after a failed try whether
// to try again or sleep.
constexpr int32_t kListLockMs = 100;
// Sort keys 0..7 with their language texts.
constexpr int32_t kSortTexts[8] = {1292, 52, 142, 129, 1261, 1262, 1203, 1295};
constexpr const char* kShrunkPref = "bottominfoview.shrinked";

// The cast is unchecked, so the list must hold image records; callers keep the index below the
// list's count and test the result for null.
CImageRecord* At(CPtrList* list, int32_t i) { return static_cast<CImageRecord*>(list->GetAt(i)); }

}  // namespace

// Builds the controls first and starts the worker last, because the worker's commands grey and
// check these very buttons. Without a host the selectors and the catalogue are left unset, which
// later code tests for.
CBottomInfoView::CBottomInfoView(CApplicationBase* application, HWND, int32_t id, int32_t x, int32_t y,
                                 int32_t width, int32_t height, DWORD exStyle, bool createNow)
    : USwitchableView(application, id, x, y, width, height, exStyle, createNow), application(application)
{
    CAppHost* host = CAppHost::From(application);
    if (host) {
        catalogue = host->GetCatalogue();
        selectors = {host->GetSortSelectorFirst(), host->GetSortSelectorSecond()};
    }
    commands = std::make_unique<CRingQueue>(1024, "MutexBottomInfoViewFifo");
    HINSTANCE owner = application ? application->GetInstance() : GetInstance();

    // Each button reports to this view under its own id, which is the code HandleMessage later
    // compares. Adopting it hands its deletion to DeleteOwnedChildren in the destructor.
    auto button = [&](int32_t buttonId, int32_t bx, int32_t by, int32_t w, int32_t h, int32_t skin) {
        auto* b = new UImageButton(owner, GetHwnd(), buttonId, bx, by, w, h, 0, new CSkinBitmap(owner, skin));
        b->SetBackgroundColor(kBackground);
        b->SetText("");   // the skin is the whole face
        b->Create();
        b->Subclass(b);
        b->SetListener(this);
        b->SetToggle(1);
        if (g_controler) g_controler->AddListener(b);
        AdoptChild(b);
        b->Show();
        return b;
    };
    // Colour buttons have a skin each, while the stars share one. For i = 2 the colour button sits
    // at x 165 + 54 = 219 with skin 9076, and the star at x 40 + 42 = 82.
    for (int32_t i = 0; i < kGroupSize; ++i) {
        colours[size_t(i)] = button(kFirstColourId + i, 165 + 27 * i, 36, 22, 22, 9074 + i);
        stars[size_t(i)] = button(kFirstStarId + i, 40 + 21 * i, 39, 16, 16, 9079);
    }
    for (int32_t k = 0; k < 2; ++k) {
        auto* choice = new UChoiceBox(owner, GetHwnd(), kFirstSortChoiceId + k, 124, 36, 180, 21, 0);
        choice->SetBackgroundColor(kBackground);
        choice->Create();
        choice->Subclass(choice);
        choice->SetListener(this);
        // Items are added with their sort key as value, in key order, so that the key held by the
        // selector can also serve as the position to select.
        auto* items = new CObjectList();
        for (int32_t key = 0; key < 8; ++key) items->Add(new CStringObject(ui::LanguageText(kSortTexts[key])), key, 0);
        choice->SetItems(items);
        // A selector holds the sort key together with the kDescending flag, so the flag is masked
        // off before the key picks an entry. A key outside 0 to 7 is clamped for the display
        // alone; the selector keeps its value. A missing selector shows key 0, ascending.
        const int32_t selector = selectors[size_t(k)] ? selectors[size_t(k)]->Get() : 0;
        choice->Select(std::clamp(selector & ~kDescending, 0, 7));
        if (g_controler) g_controler->AddListener(choice);
        AdoptChild(choice);
        choice->Show();
        sortChoices[size_t(k)] = choice;

        // The size of at least 1 keeps the button from getting an empty rectangle: a skin 3 pixels
        // high would give 3 / 4 = 0.
        CSkinBitmap directionSkin(owner, 9081);   // a quarter of its height per button
        UImageButton* direction = button(kFirstDirectionId + k, k == 0 ? 400 : 613, 41,
                                         std::max(1, directionSkin.GetWidth()),
                                         std::max(1, directionSkin.GetHeight() / 4), 9081);
        direction->SetChecked((selector & kDescending) != 0);
        directions[size_t(k)] = direction;

        auto* caption = new ULabel(owner, GetHwnd(), kFirstCaptionId + k, 49, 20, 178, 12,
                                   ui::LanguageText(k == 0 ? 1293 : 1294));
        caption->SetBackgroundColor(kBackground);
        caption->Create();
        caption->SetFont(new CGdiFont(12, "Arial", false));
        caption->SetAlignment("left");
        caption->SetAlignment("bottom");
        caption->Enable(false);
        AdoptChild(caption);
        caption->Show();
        captions[size_t(k)] = caption;
    }
    // Nothing is selected yet, so ratings and colours stay greyed until LoadSelection finds
    // something marked.
    SetGroupEnabled("stern", false);
    SetGroupEnabled("farblabel", false);
    Start();
    SetAffinity(1);
}

// The worker must have ended before the queue is drained and the controls go, since it uses both.
// Commands still waiting at that point are discarded, not carried out.
CBottomInfoView::~CBottomInfoView()
{
    Queue(0, 0, nullptr, kStopWorker);
    running = 0;   // also when the queue refused the stop command
    WakeWorker();
    Wait();
    // Selection notifications still queued are the strip's.
    while (RingSlot* slot = commands->Pop()) {
        auto* command = static_cast<ViewCommand*>(slot->load());
        *slot = nullptr;
        // Selection commands are the ones that carry an owned object; the others are queued with
        // null.
        if (command && command->operation == kSelection) delete static_cast<CNotification*>(command->object);
        ViewCommand::Free(command);
    }
    CAppHost* host = CAppHost::From(application);
    if (host && host->GetPrefsStore()) host->GetPrefsStore()->SetInt(kShrunkPref, IsShrunk() ? 1 : 0, 0);
    DeleteOwnedChildren();   // the controls report to this view: they go before its notification
    delete notification;
}

// The switch is made on the first call that shows the bar; later calls find it and return early.
// Checked stands for an expanded strip.
void CBottomInfoView::ShowTitleBarWithSwitch(bool flag)
{
    ShowTitleBar(flag, nullptr);
    UImageButton* bar = GetTitleBar();
    if (!flag || !bar || titleSwitch) return;
    bar->Enable(true);
    bar->SetListener(this);
    titleSwitch = AddTitleBarButton(kTitleSwitchId, 9069, GetWidth() - 49, 8, 537);
    titleSwitch->SetToggle(1);
    titleSwitch->SetChecked(!IsShrunk());
    AdoptChild(titleSwitch);
}

// Takes over the object whether or not the queue accepts the command. The count goes up before the
// push, because the worker could otherwise finish the command and count it down first, and IsIdle
// could report idle with work waiting.
void CBottomInfoView::Queue(int32_t value, int32_t second, void* object, int32_t operation)
{
    ViewCommand* command = ViewCommand::New(0, value, second, object, operation);
    ++pendingCommands;
    if (command && commands->Push(command) == 1) {
        WakeWorker();
        return;
    }
    // A full queue refused it (and logged it): the object is the strip's.
    --pendingCommands;
    ViewCommand::Free(command);
    if (operation == kSelection) delete static_cast<CNotification*>(object);
}

// A command being carried out still counts, as Run counts it down after its work is done.
bool CBottomInfoView::IsIdle() { return pendingCommands.load() == 0; }

bool CBottomInfoView::HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object)
{
    if (code == bus::kBottomInfoNoOp) return true;
    if (code == bus::kBottomInfoSelection) {
        if (object) {
            auto* n = bus::Take<bus::kBottomInfoSelection>(object).release();   // the worker's queue frees it
            Queue(n->GetValueA(), n->GetValueB(), n, kSelection);
        } else {
            starIndex = -1;
            colourIndex = -1;
            ShowDisplays(-1, -1);
            SetGroupEnabled("stern", false);
            SetGroupEnabled("farblabel", false);
        }
        return false;
    }
    if (code == bus::kBottomInfoCleared) {
        Queue(0, 0, nullptr, kCleared);
        return true;
    }
    // The switch reports 1 when checked, which stands for expanded, so any other value asks for
    // the strip to shrink.
    if (code == kTitleSwitchId) {
        ShrinkOrExpand(value != 1);
        Update();
        return true;
    }
    // The display changes before the catalogue does, and its return value is what gets stored.
    // Clicking the third colour queues 2, which is written as 3; clicking it again queues -1,
    // written as 0.
    if (code >= kFirstColourId && code < kFirstColourId + kGroupSize) {
        Queue(SetColourDisplay(code - kFirstColourId), 0, nullptr, kWriteColour);
        return true;
    }
    if (code >= kFirstStarId && code < kFirstStarId + kGroupSize) {
        Queue(SetStarDisplay(code - kFirstStarId), 0, nullptr, kWriteRating);
        return true;
    }
    if (code == kFirstSortChoiceId || code == kFirstSortChoiceId + 1) {
        CBoundedCounter* selector = selectors[size_t(code - kFirstSortChoiceId)];
        // The new key replaces the old one while the direction flag is carried over.
        if (selector) selector->Set(int32_t(second) | (selector->Get() & kDescending));
        if (g_controler) g_controler->Send(bus::kRequeryFilter, 0, 0, 0);
        return true;
    }
    if (code == kFirstDirectionId || code == kFirstDirectionId + 1) {
        CBoundedCounter* selector = selectors[size_t(code - kFirstDirectionId)];
        if (!selector) return true;
        const int32_t key = selector->Get() & ~kDescending;
        selector->Set(key | (value == 1 ? kDescending : 0));
        // The direction is kept in the selector even for key 0, but a new query is asked for only
        // with a key above 0.
        if (key > 0 && g_controler) g_controler->Send(bus::kRequeryFilter, 0, 0, 0);
        return true;
    }
    return false;
}

// Lights the stars up to the index and returns the index now shown: 2 lights the first three, and
// 2 once more turns them all off and returns -1. Both HandleMessage and the worker call it.
int32_t CBottomInfoView::SetStarDisplay(int32_t index)
{
    if (index == starIndex.load()) index = -1;   // a second click on the same star clears the rating
    starIndex = index;
    for (int32_t k = 0; k < kGroupSize; ++k) {
        stars[size_t(k)]->SetChecked(index >= 0 && k <= index);
        stars[size_t(k)]->Invalidate(false);
        stars[size_t(k)]->Update();
    }
    return index;
}

// Unlike the stars, a single button is lit. An index past the group lights the last button, yet is
// returned and remembered unchanged.
int32_t CBottomInfoView::SetColourDisplay(int32_t index)
{
    if (index == colourIndex.load()) index = -1;
    colourIndex = index;
    for (int32_t k = 0; k < kGroupSize; ++k) {
        colours[size_t(k)]->SetChecked(index >= 0 && k == std::min(index, kGroupSize - 1));
        colours[size_t(k)]->Invalidate(false);
        colours[size_t(k)]->Update();
    }
    return index;
}

// Takes "stern" for the stars and "farblabel" for the colours; a null or other name changes
// nothing.
void CBottomInfoView::SetGroupEnabled(const char* name, bool enabled)
{
    const std::string which(name ? name : "");
    auto& group = which == "stern" ? stars : colours;
    if (which != "stern" && which != "farblabel") return;
    for (UImageButton* b : group) b->SetGreyed(!enabled);
}

// Sets the displays outright instead of toggling them. The value -2 matches no index passed in, so
// a new selection with the same rating as the last one is not mistaken for a second click that
// clears it.
void CBottomInfoView::ShowDisplays(int32_t star, int32_t colour)
{
    starIndex = -2;
    colourIndex = -2;
    SetStarDisplay(star);
    SetColourDisplay(colour);
}

// Carries out at most one command for each hold of the list lock, so others can get the list
// between two commands. A lock that is not had leaves the command in the queue for the next round.
DWORD CBottomInfoView::Run()
{
    while (running.load() == 1) {
        if (commands && listMutex.Lock(kListLockMs) == 1) {
            CNameCounterTable* busyTable = application ? application->GetNameCounterTable() : nullptr;
            // The named value is 1 while the worker holds the list and goes back to 0 before the
            // lock is released.
            if (busyTable) busyTable->SetNamedValue(new CStringObject("CBottomInfoView", 0), 1);
            if (RingSlot* slot = commands->Pop()) {
                auto* command = static_cast<ViewCommand*>(slot->load());
                *slot = nullptr;
                if (command) {
                    switch (command->operation) {
                    case kSelection:
                        LoadSelection(static_cast<CNotification*>(command->object), command->value);
                        break;
                    case kCleared: ClearSelection(); break;
                    case kWriteColour: WriteColourLabel(command->value); break;
                    case kWriteRating: WriteRating(command->value); break;
                    case kStopWorker: running = 0; break;
                    default: break;
                    }
                    ViewCommand::Free(command);
                    // Counted down last, so that IsIdle turns true only when the command's effects
                    // are in place.
                    --pendingCommands;
                }
            }
            if (busyTable) busyTable->SetNamedValue(new CStringObject("CBottomInfoView", 0), 0);
            listMutex.Unlock();
        }
        if (running.load() != 1) break;
        // More queued (or the list was busy): on at once; else asleep until a command comes.
        if (commands && commands->Pending() > 0) continue;
        WaitForWork();
    }
    return 0;
}

// Takes ownership of the notification and replaces the previous one. The payload is either a list
// of records or a summary with keys; the cast that does not fit yields null, and later code tests
// which of the two it has. A null notification leaves both groups greyed and unlit.
void CBottomInfoView::LoadSelection(CNotification* next, int32_t tag)
{
    delete notification;
    notification = next;
    marked = next ? dynamic_cast<CPtrList*>(next->GetPayload()) : nullptr;
    summary = next ? dynamic_cast<CMarkedSummary*>(next->GetPayload()) : nullptr;
    listTag = tag;
    if (marked) marked->SetUserValue(tag);
    if (summary) {
        markedCount = summary->keys.Count();
        SetGroupEnabled("stern", markedCount > 0);
        SetGroupEnabled("farblabel", markedCount > 0);
        // Stored values count from 1 with 0 for none, while buttons count from 0: a rating of 3
        // becomes index 2 and lights three stars.
        ShowDisplays(summary->rating > 0 ? summary->rating - 1 : -1, summary->colorLabel > 0 ? summary->colorLabel - 1 : -1);
        return;
    }
    markedCount = marked ? marked->Count() : 0;
    // The first record with a value decides what is shown: ratings 0, 4, 2 give index 3, so four
    // stars. The buttons are enabled only if at least one record is marked.
    int32_t colour = -1, star = -1, markedRecords = 0;
    for (int32_t i = 0; i < markedCount; ++i) {
        CImageRecord* record = At(marked, i);
        if (!record) continue;
        if (colour < 0 && record->colorLabel > 0) colour = std::max(record->colorLabel - 1, 0);
        if (star < 0 && record->rating > 0) star = std::max(record->rating - 1, 0);
        if (record->marked) ++markedRecords;
    }
    SetGroupEnabled("stern", markedRecords > 0);
    SetGroupEnabled("farblabel", markedRecords > 0);
    ShowDisplays(star, colour);
}

// The list and summary pointers came from the notification's payload, so they are dropped together
// with it. With the count at 0, a write queued afterwards returns without touching the catalogue.
void CBottomInfoView::ClearSelection()
{
    SetGroupEnabled("stern", false);
    SetGroupEnabled("farblabel", false);
    ShowDisplays(-1, -1);
    delete notification;
    notification = nullptr;
    marked = nullptr;
    summary = nullptr;
    markedCount = 0;
}

int CBottomInfoView::WriteRating(int32_t index)
{
    return WriteMarked(true, index);
}

int CBottomInfoView::WriteColourLabel(int32_t index)
{
    return WriteMarked(false, index);
}

// Writes one value to every marked record, or to every key of a summary, and returns 0 on success
// or when there is nothing to write. Records in memory change only after the catalogue has
// accepted everything, so the two do not drift apart.
int CBottomInfoView::WriteMarked(bool rating, int32_t index)
{
    if ((!marked && !summary) || markedCount <= 0) return 0;
    const int32_t value = index + 1;   // -1 (cleared) stores 0
    std::vector<CImageRecord*> targets;
    std::vector<int32_t> oldValues;
    if (marked)
        for (int32_t i = 0; i < markedCount; ++i)
            if (CImageRecord* record = At(marked, i); record && record->marked == 1) {
                targets.push_back(record);
                oldValues.push_back(rating ? record->rating : record->colorLabel);
            }
    if (summary) oldValues.push_back(rating ? summary->rating : summary->colorLabel);
    CScopedConnection connection(catalogue, true);
    // A missing catalogue counts as a failure, which leads to the alert and the old display below.
    int result = catalogue ? connection.OpenResult() : 1;
    if (result == 0) {
        // The tag came with the selection: 0 means catalogue files, anything else virtual-folder
        // images, whose values are written with the virtual flag set.
        const bool isVirtual = listTag != 0;
        auto write = [&](int64_t key) {
            return rating ? catalogue->SetRating(connection.get(), key, value, isVirtual)
                          : catalogue->SetColorLabel(connection.get(), key, value, isVirtual);
        };
        for (CImageRecord* record : targets)
            if ((result = write(record->CatalogKey())) != 0) break;
        if (summary)
            for (const int64_t key : summary->keys.Keys())
                if (result != 0 || (result = write(key)) != 0) break;
        // All of them or none: a failed statement rolls the whole command back.
        if (result != 0) connection.RollBack();
        // A failing close also counts as a failed write, but does not replace an earlier error
        // code.
        if (connection.Close() != 0 && result == 0) result = 1;
    }
    if (result == 0) {
        for (CImageRecord* record : targets) (rating ? record->rating : record->colorLabel) = value;
        if (summary) (rating ? summary->rating : summary->colorLabel) = value;
    } else {
        // Nothing was saved: show what the catalogue still holds and say so.
        const int32_t old = oldValues.empty() ? 0 : oldValues.front();
        if (rating) {
            // Forgetting the shown index first keeps the restore from being read as a second
            // click, which would clear the display instead.
            starIndex = -2;
            SetStarDisplay(old > 0 ? old - 1 : -1);
        } else {
            colourIndex = -2;
            SetColourDisplay(old > 0 ? old - 1 : -1);
        }
        bus::Post<bus::kAlert>(0, 0, std::make_unique<CStringObject>(ui::LanguageText(kFailureText)));
    }
    // Sent after success and failure alike; the notification stays owned by the strip for the next
    // write.
    if (notification) notification->Send(0);
    return result;
}

bool CBottomInfoView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc) return true;
    CPainter painter;
    painter.FillFramedRect(paint->hdc, 0x323232, CRectangle(0, 0, GetWidth(), GetHeight()), kBackground);
    // The frames enclose the two button groups: x 29 to 151 around the stars, which begin at 40,
    // and x 159 to 301 around the colours, which begin at 165.
    painter.FrameRect(paint->hdc, 0x464646, CRectangle(29, 33, 29 + 122, 33 + 28));
    painter.FrameRect(paint->hdc, 0x464646, CRectangle(159, 33, 159 + 142, 33 + 28));
    return true;
}

// OnPaint fills the whole client area, so erasing it beforehand would only add flicker.
bool CBottomInfoView::OnEraseBackground(WPARAM, LPARAM) { return true; }

// The sort groups hang on the right edge, the rest on the left. At width 1000 the first choice
// goes to x 574 and, being 180 wide, ends at 754, just before its direction button at 759; the
// second pair lands at 787 and 972. As the strip narrows, the first group reaches the limit 213
// pixels before the second and is hidden earlier.
void CBottomInfoView::SetSize(int32_t width, int32_t height)
{
    USwitchableView::SetSize(width, height);
    if (UImageButton* bar = GetTitleBar()) {
        bar->SetSize(width, bar->GetHeight());
        bar->Invalidate(false);
    }
    if (titleSwitch) {
        titleSwitch->MoveTo(width - 49, 8);
        titleSwitch->Invalidate(false);
    }
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t right = k == 0 ? width - 426 : width - 213;
        // In a strip too narrow for them, a sort group would lie across the stars and colours.
        const bool fits = right >= kSortGroupsLeft;
        for (UControl* control : {static_cast<UControl*>(sortChoices[size_t(k)]),
                                  static_cast<UControl*>(directions[size_t(k)]),
                                  static_cast<UControl*>(captions[size_t(k)])})
            if (control) {
                if (fits)
                    control->Show();
                else
                    control->Hide();
            }
        if (sortChoices[size_t(k)]) sortChoices[size_t(k)]->MoveTo(right, 43);
        if (directions[size_t(k)]) directions[size_t(k)]->MoveTo(k == 0 ? width - 241 : width - 28, 48);
        if (captions[size_t(k)]) captions[size_t(k)]->MoveTo(right + 1, 30);
    }
}

// Sets the switch here as well, so that it stays right when the strip is shrunk by something other
// than a click on it.
void CBottomInfoView::Shrink()
{
    USwitchableView::Shrink();
    if (titleSwitch) titleSwitch->SetChecked(!IsShrunk());
}

// Counterpart of Shrink; the state is read after the base class has changed it, so the switch
// shows the new one.
void CBottomInfoView::Expand()
{
    USwitchableView::Expand();
    if (titleSwitch) titleSwitch->SetChecked(!IsShrunk());
}
