/*
 * Shows the catalogue's keywords for one list type as rows with their image counts, marks the ones
 * carried by the marked images, and lets clicks assign, remove, look up or delete a keyword.
 * Keyword lists and marks arrive as bus messages, which HandleMessage queues and the worker in Run
 * applies one at a time; clicks and deletions run directly in the message handler. Both sides use
 * the current adapter with its rows and image list, so messageMutex keeps it from being replaced
 * during use. A toggle or deletion writes to the catalogue and then broadcasts the change. Marks
 * are matched against loaded rows, so a list has to be applied before its marks.
 */
#include "views/organise/keywords/USwitchableKeyWordsView.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/IdTextRecord.h"
#include "catalogue/KeywordListRow.h"
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBroadcastTable.h"
#include "core/CControler.h"
#include "core/CObjectList.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "core/ViewCommand.h"
#include "imaging/CImageRecord.h"
#include "ui/CPopupMenu.h"
#include "ui/CSkinBitmap.h"
#include "ui/UControlHelpers.h"
#include "ui/UImageButton.h"
#include "ui/UKeywordListView.h"
#include "ui/UScrollBar.h"
#include "views/organise/keywords/CKeyWordsListAdapter.h"
#include "views/organise/keywords/CKeyWordsViewDataAdapter.h"
#include "views/organise/keywords/ImageKeywordsRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

// The rows belong to the list once handed to it: the user-interface thread draws them under
// the list's lock, so the worker marks them under it too.
struct ListRowsLock {
    // A null list or a lock that cannot be had leaves held false; callers must test it before
    // touching rows.
    explicit ListRowsLock(UListView* list) : list(list), held(list && list->Lock(5000)) {}
    ~ListRowsLock() { Release(); }
    ListRowsLock(const ListRowsLock&) = delete;
    ListRowsLock& operator=(const ListRowsLock&) = delete;
    // Can be called early to drop the lock before a redraw; clearing held makes the destructor's
    // second call harmless.
    void Release()
    {
        if (held) list->Unlock();
        held = false;
    }
    UListView* list;
    bool held;
};

// These colours are greys with three equal channels, so COLORREF's blue-green-red order does not
// show; a tinted replacement would need its bytes in that order.
constexpr COLORREF kBackground = 0x373737;
constexpr COLORREF kLightEdge = 0x5E5E5E;
constexpr COLORREF kDarkEdge = 0x282828;
constexpr COLORREF kButtonBackground = 0x444444;
constexpr int32_t kSortColumnSkin = 9082;
constexpr int32_t kSortOrderSkin = 9081;
constexpr const char* kSortColumnPref = "keywordsview.sortcolumn";
constexpr const char* kSortOrderPref = "keywordsview.sortorder";
constexpr int32_t kContextDeleteText = 622;
constexpr int32_t kContextDeleteAllText = 634;
constexpr int32_t kContextCancelText = 26;

// Held for a scope; the lock may fail.
class Held
{
public:
    // Callers test locked before using what the mutex guards; the destructor unlocks only if the
    // lock was obtained.
    Held(CNamedMutex& mutex, DWORD wait) : mutex(mutex), locked(mutex.Lock(wait) != 0) {}
    ~Held()
    {
        if (locked) mutex.Unlock();
    }

private:
    CNamedMutex& mutex;

public:
    const bool locked;
};

// Blanks at both ends and every CR and LF anywhere go.
std::string TrimKeyword(const char* text)
{
    // Line breaks go first, so that blanks in front of them become end blanks: "tree \r\n" turns
    // into "tree " and then "tree". Inner blanks and tabs stay, and text of blanks alone gives an
    // empty string. The text must not be null.
    std::string out;
    for (const char* p = text; *p; ++p)
        if (*p != '\r' && *p != '\n') out += *p;
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// A copy sharing the keys.
CMarkedKeys* CopyImages(const CMarkedKeys* images) { return new CMarkedKeys(*images); }

// Folds a number of images into three states: 0 for none, 1 for exactly one, 2 for two or more, so
// 7 gives 2.
int32_t CheckState(int32_t counter) { return counter >= 2 ? 2 : counter == 1 ? 1 : 0; }

}  // namespace

// Buttons and list are built after the saved sort order is read, since both take their first state
// from it. The worker starts after them, so it finds the list in place when it handles its first
// command.
USwitchableKeyWordsView::USwitchableKeyWordsView(CApplicationBase* application, HWND parent, int32_t id, int32_t x,
                                                 int32_t y, int32_t width, int32_t height, DWORD exStyle, bool flag,
                                                 CRootObject* sidePanel)
    : USwitchableView(application ? application->GetInstance() : nullptr, parent, id, x, y, width, height, exStyle,
                      flag),
      application(application), sidePanel(sidePanel)
{
    if (CAppHost* host = CAppHost::From(application)) catalogue = host->GetCatalogue();
    ShowTitleBar(true, nullptr);
    titleText = ui::LanguageText(kTitleText);
    SetTitle(titleText, false);
    if (UImageButton* bar = GetTitleBar()) {
        bar->Enable(true);
        bar->SetListener(this);
    }
    if (CPrefsStore* prefs = PrefsStore()) {
        // The mask keeps a damaged setting within the two columns: a stored 3 becomes 1 and a
        // stored 2 becomes 0.
        sortColumn = prefs->GetInt(kSortColumnPref, 0) & 1;
        descending = (prefs->GetInt(kSortOrderPref, 0) & 1) != 0;
    }
    CreateSortButtons();
    CreateList(width, height);
    if (g_controler) g_controler->AddListener(this);
    Start();
    SetAffinity(2);
}

// The host's store wins and the application's own is the fallback. The result can be null, which
// callers must test.
CPrefsStore* USwitchableKeyWordsView::PrefsStore()
{
    CAppHost* host = CAppHost::From(application);
    if (host && host->GetPrefsStore()) return host->GetPrefsStore();
    return application ? application->GetPrefs() : nullptr;
}

// The first button gets the view's id + 3 and picks the column, the second gets id + 4 and picks
// the direction; HandleMessage relies on these ids.
void USwitchableKeyWordsView::CreateSortButtons()
{
    UImageButton** buttons[] = {&sortColumnButton, &sortOrderButton};
    const int32_t skins[] = {kSortColumnSkin, kSortOrderSkin};
    const bool checked[] = {sortColumn == 1, descending};
    for (int i = 0; i < 2; ++i) {
        auto* skin = new CSkinBitmap(GetInstance(), skins[i], 0, true);
        // Four state pictures stacked: the button is a quarter of the bitmap high.
        const int32_t w = std::max(skin->GetWidth(), 1), h = std::max(skin->GetHeight() / 4, 1);
        // Centred vertically in the collapsed view's height, so the button fits the title strip: a
        // bitmap 64 high gives a button 16 high. The lower bound of 1 keeps the size valid if the
        // bitmap is empty.
        auto* button = new UImageButton(this, GetId() + 3 + i, GetWidth() - 26, (kShrunkHeight - h) / 2, w, h, 0, skin);
        button->SetBackgroundColor(kButtonBackground);
        button->SetText(new CStringObject("", 0));   // the skin is the whole face
        button->SetListener(this);
        button->SetToggle(1);
        button->SetToggleState(checked[i]);
        button->Subclass(button);
        button->Show();
        AdoptChild(button);
        if (g_controler) g_controler->AddListener(button);
        *buttons[i] = button;
    }
}

void USwitchableKeyWordsView::CreateList(int32_t width, int32_t height)
{
    list = new UKeywordListView(this, kListId, 4, 30, width, height - 16, nullptr, 4);
    list->SetName("listviewKeywords");
    list->SetRowHeight(20);
    if (UScrollBar* bar = list->GetHorizontalScrollBar()) bar->SetWheelStep(30);
    if (UScrollBar* bar = list->GetVerticalScrollBar()) bar->SetWheelStep(2);
    list->SetMaxColumnWidth(400);
    list->SetColumnCount(2);
    CPrefsStore* prefs = PrefsStore();
    const int32_t headings[] = {kTitleText, kCountHeadingText};
    const int32_t defaults[] = {300, 52};
    for (int32_t column = 0; column < 2; ++column) {
        char key[64];
        // Gives "keywordsview.a" and "keywordsview.b". The destructor builds the same keys to save
        // the widths, so both places must change together.
        std::snprintf(key, sizeof key, "%s.%c", "keywordsview", 'a' + column);
        const int32_t stored = prefs ? prefs->GetInt(key, defaults[column]) : defaults[column];
        list->AddColumnTitle(column, new CStringObject(ui::LanguageText(headings[column])));
        list->SetColumnAlignment(column, column == 0 ? 0 : 1);
        // A stored width outside 10 to 400 is pulled to the nearer bound, so a column can neither
        // vanish nor exceed the list's maximum: 3 becomes 10 and 900 becomes 400.
        list->SetColumnWidth(column, std::clamp(stored, 10, 400));
        list->SetColumnOrder(column, column);
    }
    list->Subclass(list);   // its own mouse and wheel handling: the clicks on a row, the context menu
    list->SetListener(this);
    list->Show();
    list->SetSortColumn(sortColumn);
    list->SetSortReversed(descending);
    AdoptChild(list);
    if (g_controler) g_controler->AddListener(list);
    list->Invalidate(false);
}

// The worker is ended first, so that the queue has a single reader while it is emptied and the
// widths and button states are read afterwards.
USwitchableKeyWordsView::~USwitchableKeyWordsView()
{
    running = false;
    Kill(INFINITE);
    // Commands not run yet still own what they carry.
    while (RingSlot* slot = queue.Pop()) {
        auto* command = static_cast<ViewCommand*>(slot->load());
        // The carried object goes before the command is freed, because the command's code is what
        // tells its type.
        if (command) DeleteCommandObject(command->code, command->object);
        ViewCommand::Free(command);
        *slot = nullptr;
    }
    CPrefsStore* prefs = PrefsStore();
    if (list) {
        if (prefs) {
            for (int32_t column = 0; column < 2; ++column) {
                char key[64];
                std::snprintf(key, sizeof key, "%s.%c", "keywordsview", 'a' + column);
                prefs->SetInt(key, list->GetColumnWidth(column), 0);
            }
        }
    }
    if (prefs) {
        // Saved from the buttons rather than the fields; a missing button is stored as 0.
        prefs->SetInt(kSortColumnPref, sortColumnButton && sortColumnButton->IsChecked() ? 1 : 0, 0);
        prefs->SetInt(kSortOrderPref, sortOrderButton && sortOrderButton->IsChecked() ? 1 : 0, 0);
    }
    if (g_controler) g_controler->RemoveListener(this);
}

// A void pointer does not know its type, so the code selects the destructor. A new command that
// carries an object needs its own branch here, or a refused or leftover one leaks. Codes without
// an object fall through.
void USwitchableKeyWordsView::DeleteCommandObject(int32_t code, void* object)
{
    if (code == bus::kKeywordList) delete static_cast<CObjectList*>(object);
    else if (code == bus::kImageKeywords) delete static_cast<ImageKeywordsRecord*>(object);
}

// Takes ownership of the object whatever the result: on success the worker's handler frees it, on
// refusal it is deleted here. Callers must not touch it after the call.
bool USwitchableKeyWordsView::QueueCommand(int32_t code, int32_t value, void* object)
{
    ViewCommand* command = ViewCommand::New(code, value, 0, object, code == kStopCommand ? 2 : 1);
    // New may give null and Push answers 1 only when the command was accepted; either failure
    // leads to the clean-up below. The worker is woken after the push, so it finds the command
    // when it looks.
    if (command && queue.Push(command) == 1) {
        WakeWorker();
        return true;
    }
    // A refused command gives back what it carried: the receiver owns it.
    DeleteCommandObject(code, object);
    ViewCommand::Free(command);
    return false;
}

// Only work that replaces rows or marks goes to the worker; collapsing, sorting and row clicks are
// done on the calling thread.
bool USwitchableKeyWordsView::HandleMessage(int32_t code, BusWord value, BusWord data, BusWord extra)
{
    const int32_t id = GetId();
    if (code == id + 1) {
        ShrinkOrExpand(!IsShrunk());
        if (sidePanel) sidePanel->HandleMessage(bus::kKeywordListResized, 0, 0, 0);
        return true;
    }
    // The buttons toggle themselves, so their new state is read here instead of being flipped a
    // second time.
    if (code == id + 3 || code == id + 4) {
        if (code == id + 3) sortColumn = sortColumnButton && sortColumnButton->IsChecked() ? 1 : 0;
        else descending = sortOrderButton && sortOrderButton->IsChecked();
        SortList();
        return false;
    }
    switch (code) {
    case bus::kKeywordList:
        // Take turns the message word back into an owning pointer and release passes that
        // ownership to QueueCommand, so the list has one owner at each step. A message without a
        // list is acknowledged and dropped.
        if (extra) QueueCommand(code, static_cast<int32_t>(value), bus::Take<bus::kKeywordList>(extra).release());
        return true;
    case bus::kImageKeywords:
        if (extra) QueueCommand(code, static_cast<int32_t>(value), bus::Take<bus::kImageKeywords>(extra).release());
        return true;
    // Carries no object; the worker clears marks and image list in its turn, after commands queued
    // earlier.
    case bus::kKeywordMarksCleared:
        QueueCommand(code, 0, nullptr);
        return true;
    case kListId: {
        auto* row = reinterpret_cast<KeywordListRow*>(extra);
        // A click that hits no row brings null and is treated as handled.
        if (!row) return true;
        if (value == UListView::kRightClick) {
            CPopupMenu menu(GetHwnd(), false);
            menu.Create();
            // The menu copies each text.
            CStringObject deleteOne(ui::LanguageText(kContextDeleteText));
            CStringObject deleteAll(ui::LanguageText(kContextDeleteAllText));
            CStringObject separator("-");
            CStringObject cancel(ui::LanguageText(kContextCancelText));
            // The single deletion is offered only for a named keyword shown with no images. That
            // count may be out of date, so DeleteUnusedKeywords asks the catalogue again.
            if (row->count == 0 && row->keyword[0]) menu.AddItem(kDeleteUnused, &deleteOne, false, false, false);
            menu.AddItem(kDeleteAllUnused, &deleteAll, false, false, false);
            menu.AddItem(1410, &separator, false, false, false);
            menu.AddItem(1411, &cancel, false, false, false);
            POINT cursor{};
            GetCursorPos(&cursor);
            // Opened slightly beside the cursor. A result other than the two delete ids, such as
            // the cancel entry, changes nothing.
            const int32_t chosen = menu.Track(cursor.x + 5, cursor.y + 5);
            if (chosen == kDeleteUnused || chosen == kDeleteAllUnused)
                DeleteUnusedKeywords(row, chosen == kDeleteAllUnused);
            return row->marked == 1;
        }
        if (value == UListView::kRowClicked) return ToggleKeyword(row) == 1;
        if (value == UKeywordListView::kStripClicked) ShowImagesWithKeyword(row);
        return true;
    }
    default:
        (void)data;
        return false;
    }
}

DWORD USwitchableKeyWordsView::Run()
{
    running = true;
    while (running && !IsStopRequested()) {
        // Held for the whole command, so that ToggleKeyword and DeleteUnusedKeywords do not see
        // the adapter change under them. The bounded wait lets the loop check for a stop while a
        // click holds the lock.
        if (messageMutex.Lock(100) != 0) {
            // One command per pass: the lock is let go between commands, which gives a waiting
            // click its chance.
            if (RingSlot* slot = queue.Pop()) {
                auto* command = static_cast<ViewCommand*>(slot->load());
                if (command) {
                    switch (command->code) {
                    case kStopCommand: running = false; break;
                    case bus::kKeywordList: LoadKeywordRows(command->value, command->object); break;
                    case bus::kKeywordMarksCleared: ClearMarks(); break;
                    case bus::kImageKeywords: ApplyImageKeywords(command->object); break;
                    default: break;
                    }
                }
                // The handlers have taken over the carried object by now, so only the command
                // itself is freed.
                ViewCommand::Free(command);
                *slot = nullptr;
            }
            messageMutex.Unlock();
        }
        // More queued (or the lock was busy): on at once; else asleep until a command comes.
        if (queue.Pending() > 0) continue;
        WaitForWork();
    }
    running = false;
    return 0;
}

// Runs on the worker with messageMutex held. It owns the received list and builds fresh rows from
// it, leaving the shown ones alone until the new adapter is complete.
void USwitchableKeyWordsView::LoadKeywordRows(int32_t typeOfList, void* object)
{
    std::unique_ptr<CObjectList> keywords(static_cast<CObjectList*>(object));
    if (!list || !keywords) return;
    auto* adapter = new CKeyWordsListAdapter();
    auto* rows = new CPtrList(true);
    // The list type is kept with the rows, so that the next load can tell whether it is a reload
    // of the same type.
    rows->SetUserValue(typeOfList);
    int32_t count = 0, extra = 0;
    // The first call starts the iteration and later ones continue it; count receives the number
    // stored with the item, which becomes the row's image count.
    for (CRootObject* item = keywords->IterateWithValue(true, &count, &extra); item;
         item = keywords->IterateWithValue(false, &count, &extra)) {
        // The braces zero the row, so it starts unmarked with check state 0.
        auto* row = new KeywordListRow{};
        const std::string text = TrimKeyword(static_cast<CStringObject*>(item)->CStr());
        // A keyword longer than the row's buffer is cut, and the text stays terminated.
        std::snprintf(row->keyword, sizeof row->keyword, "%s", text.c_str());
        row->count = count;
        row->typeOfList = typeOfList;
        rows->Add(row);
    }
    UpdateTitle(rows->Count());
    adapter->SetRows(rows);
    // A reload of the same list type (the broadcast after a change) keeps the marked images,
    // so that a click right after it still reaches them; their marks follow with the next 265.
    if (currentAdapter && currentAdapter->GetImageList() && currentAdapter->GetRows() &&
        currentAdapter->GetRows()->GetUserValue() == typeOfList) {
        // The new adapter gets a copy of its own, made while the old adapter is still in place.
        // With another list type the image list stays empty until new marks arrive.
        adapter->SetImageList(CopyImages(currentAdapter->GetImageList()));
    }
    list->ClearSelection();
    // currentAdapter follows directly after the list's change, still under messageMutex, so a
    // click sees both agree.
    list->SetAdapter(adapter, false);
    currentAdapter = adapter;
    list->Invalidate(false);
}

void USwitchableKeyWordsView::ClearMarks()
{
    if (!currentAdapter) return;
    {
        ListRowsLock rows(list);
        // Without the lock nothing is changed, so the image list and the marks stay consistent
        // with each other.
        if (!rows.held) return;
        // With no image list, ToggleKeyword assigns nothing and RequestMarksAgain sends nothing.
        currentAdapter->SetImageList(nullptr);
        for (int32_t i = 0; i < currentAdapter->GetRowCount(); ++i) {
            auto* row = static_cast<KeywordListRow*>(currentAdapter->GetRow(i));
            row->marked = 0;
            row->checkState = 0;
        }
    }
    if (list) {
        list->ClearSelection();
        list->Invalidate(false);
    }
}

// Sets the marks from the links of the marked images. Rows are first zeroed, then used as
// counters, and at the end reduced to a 0 or 1 flag plus a check state.
void USwitchableKeyWordsView::ApplyImageKeywords(void* object)
{
    std::unique_ptr<ImageKeywordsRecord> record(static_cast<ImageKeywordsRecord*>(object));
    if (!record) {
        ClearMarks();
        return;
    }
    // A record without images leaves the present marks as they are; clearing them is a separate
    // command.
    if (!record->images || record->images->Count() == 0) return;
    ListRowsLock rows(list);
    if (!rows.held || !currentAdapter || currentAdapter->GetRowCount() == 0) return;
    const int32_t rowCount = currentAdapter->GetRowCount();
    for (int32_t i = 0; i < rowCount; ++i) {
        auto* row = static_cast<KeywordListRow*>(currentAdapter->GetRow(i));
        row->marked = 0;
        row->checkState = 0;
    }
    // Ownership moves to the adapter, and record->images is null from here on.
    currentAdapter->SetImageList(record->images.release());
    if (record->links) {
        for (int32_t l = 0; l < record->links->Count(); ++l) {
            const auto* link = static_cast<const IdTextRecord*>(record->links->GetAt(l));
            for (int32_t i = 0; i < rowCount; ++i) {
                auto* row = static_cast<KeywordListRow*>(currentAdapter->GetRow(i));
                // Case is ignored and the first matching row takes the link; the break keeps it
                // from being counted in a second row.
                if (strcasecmp(row->keyword, link->text) == 0) {
                    // Adding instead of assigning joins spellings: links "Sea" with 2 and "sea"
                    // with 1 give 3 on one row, hence check state 2 and marked 1.
                    row->marked += int32_t(link->id);   // the marked images that carry it
                    break;
                }
            }
        }
    }
    for (int32_t i = 0; i < rowCount; ++i) {
        auto* row = static_cast<KeywordListRow*>(currentAdapter->GetRow(i));
        if (row->marked > 0) {
            // The state has to be taken before marked is cut to 1, since the number is lost
            // afterwards.
            row->checkState = CheckState(row->marked);
            row->marked = 1;
        }
    }
    rows.Release();
    list->Invalidate(false);
}

// The worker writes the title while other threads may ask for it, hence the mutex. Twelve rows put
// "12 " before the title text; no rows give the text alone.
void USwitchableKeyWordsView::UpdateTitle(int32_t rows)
{
    Held held(titleMutex, 1000);
    if (!held.locked) return;
    const char* text = ui::LanguageText(kTitleText);
    titleText = rows > 0 ? std::to_string(rows) + " " + text : std::string(text);
    SetTitle(titleText, false);
}

// Returns a copy, made before the lock is let go, so the caller's string does not change with the
// next load.
std::string USwitchableKeyWordsView::GetTitleText()
{
    Held held(titleMutex, 1000);
    return titleText;
}

// The lock ends with the call, so the worker may replace the adapter at its next list; callers
// should not keep the pointer.
CKeyWordsListAdapter* USwitchableKeyWordsView::GetCurrentAdapter()
{
    Held held(messageMutex, 1000);
    return currentAdapter;
}

void USwitchableKeyWordsView::SortList()
{
    if (list) list->SortByColumn(sortColumn, descending);
}

void USwitchableKeyWordsView::BroadcastChange(CRootObject* except)
{
    CAppHost* host = CAppHost::From(application);
    if (CBroadcastTable* table = host ? host->GetBroadcastTable() : nullptr) table->Broadcast(except);
}

// Sends a copy of the image list, because the receiver takes ownership and the adapter still needs
// its own. It reads currentAdapter without locking: the caller must hold messageMutex, as
// ToggleKeyword does.
void USwitchableKeyWordsView::RequestMarksAgain(int32_t typeOfList)
{
    CAppHost* host = CAppHost::From(application);
    CKeyWordsViewDataAdapter* adapter = host ? host->GetKeyWordsViewDataAdapter() : nullptr;
    if (!adapter || !currentAdapter || !currentAdapter->GetImageList()) return;
    adapter->HandleMessage(bus::kMarkedImagesChanged, typeOfList, 0,
                           bus::Release<bus::kMarkedImagesChanged>(std::unique_ptr<CMarkedKeys>(CopyImages(currentAdapter->GetImageList()))));
}

// Flips the keyword for all marked images and returns the new state, 1 or 0. If the lock is not
// obtained, the row's present state comes back unchanged.
int32_t USwitchableKeyWordsView::ToggleKeyword(KeywordListRow* row)
{
    if (!row) return 0;
    // The rows and the image list belong to the list's adapter, which the worker replaces:
    // the toggle holds the worker's lock so that neither goes while it is used.
    Held held(messageMutex, 1000);
    if (!held.locked) return row->marked;
    // A row counts as marked even if only some of the images carry the keyword, so a click on such
    // a row removes it from all of them rather than completing it.
    const int32_t assign = row->marked ? 0 : 1;
    const CMarkedKeys* images = currentAdapter ? currentAdapter->GetImageList() : nullptr;
    if (!images) {
        row->marked = 0;
        return 0;
    }
    row->marked = assign;
    if (images->Count() == 0) return assign;
    int32_t done = 0;
    {
        // The inner scope ends the connection before the change is broadcast, so it is not held
        // while the receivers reload.
        CScopedConnection conn(catalogue, true);
        if (!conn.IsOpen()) return assign;
        for (const int64_t id : images->Keys()) {
            // Zero means success. An image whose link cannot be changed is skipped without
            // stopping the others, and its text is left alone.
            if (catalogue->SetKeywordAssigned(conn.get(), row->typeOfList, id, new CStringObject(row->keyword),
                                              assign != 0) != 0)
                continue;
            // The image's keyword text follows its links.
            CStringObject text("");
            // The text is read back from the links after the change, so it includes the image's
            // other keywords. Only images whose text was also written count as done.
            if (catalogue->GetImageKeywords(conn.get(), row->typeOfList, id, &text) == 0 &&
                catalogue->SetKeywordsText(conn.get(), row->typeOfList != 0, id, new CStringObject(text.CStr())) == 0)
                ++done;
        }
    }
    // The marks show at once; the counts come back from the catalogue: the broadcast makes the
    // keyword adapter reload the list (bus::kReloadLastKeywordList), and the marks are asked for again after it.
    row->checkState = assign ? CheckState(done) : 0;
    row->marked = assign;
    // Copied out first, so that nothing after the broadcast has to read the row.
    const int32_t typeOfList = row->typeOfList;
    BroadcastChange(this);
    RequestMarksAgain(typeOfList);
    if (list) list->Invalidate(false);
    return assign;
}

bool USwitchableKeyWordsView::ShowImagesWithKeyword(KeywordListRow* row)
{
    // The strip is null until SetThumbnailStrip has been called. A true result means that the
    // request was sent, not that images were found.
    if (!row || !row->keyword[0] || !strip) return false;
    // The keyword travels as a value; the strip binds it into its query.
    strip->HandleMessage(bus::kShowKeywordImages, row->typeOfList, 0,
                         bus::Release<bus::kShowKeywordImages>(std::make_unique<CStringObject>(row->keyword)));
    return true;
}

// Deletes one keyword or all shown ones, provided the catalogue has no links for them. False means
// that nothing was broadcast.
bool USwitchableKeyWordsView::DeleteUnusedKeywords(KeywordListRow* row, bool all)
{
    if (!row) return false;
    Held held(messageMutex, 1000);
    if (!held.locked || !catalogue) return false;
    CPtrList* rows = currentAdapter ? currentAdapter->GetRows() : nullptr;
    // Starts as a failure, so a single keyword that turns out to be in use, and is therefore not
    // deleted, ends in false.
    int rc = 1;
    bool emptyList = false;
    {
        CScopedConnection conn(catalogue, true);
        if (!conn.IsOpen()) return false;
        // The shown count may be stale: only keywords that no image links in the catalogue go.
        auto linkCount = [&](const KeywordListRow* r) {
            // A failed query gives -1, not 0, so an error is not mistaken for an unused keyword.
            // The query covers all spellings that differ only in case within the list type.
            int64_t links = -1;
            if (catalogue->QueryInt64(conn.get(),
                                      "select count(*) from exifkeywords_files where exifkeywords_id in (select id "
                                      "from exifkeywords where typeoflist=? and lower(keyword)=lower(?));",
                                      &links, {r->typeOfList, std::string(r->keyword)}) != 0)
                return int64_t(-1);
            return links;
        };
        if (!all) {
            if (row->keyword[0] && linkCount(row) == 0)
                rc = catalogue->DeleteKeyword(conn.get(), row->typeOfList, new CStringObject(row->keyword), 0);
        } else if (!rows || rows->Count() == 0) {
            // Nothing shown means nothing to delete; this counts as success and still broadcasts,
            // although rc is 1.
            emptyList = true;
        } else {
            CPtrList unused(true);
            // The live link count decides: rows shown with counts 0, 0 and 3 but linked 0, 2 and 0
            // times put the first and third on the list.
            for (int32_t i = 0; i < rows->Count(); ++i) {
                const auto* r = static_cast<const KeywordListRow*>(rows->GetAt(i));
                if (!r || linkCount(r) != 0) continue;
                // The shown rows belong to the adapter, so the owning list gets copies that it can
                // free.
                auto* copy = new KeywordListRow(*r);
                copy->count = 0;
                unused.Add(copy);
            }
            rc = catalogue->DeleteKeywordIgnoringCase(conn.get(), row->typeOfList, &unused);
        }
    }
    if (rc != 0 && !emptyList) return false;
    BroadcastChange(this);
    return true;
}

void USwitchableKeyWordsView::RefreshDisplay()
{
    if (list) list->Invalidate(true);
}

// Kept as a plain pointer that this view does not delete; it must stay valid while clicks can
// reach ShowImagesWithKeyword.
void USwitchableKeyWordsView::SetThumbnailStrip(CRootObject* view) { strip = view; }

void USwitchableKeyWordsView::SetSize(int32_t width, int32_t height)
{
    USwitchableView::SetSize(width, height);
    if (list) {
        HDWP positions = BeginDeferWindowPos(3);
        // DeferWindowPos may return another handle, or null on failure, so its result replaces the
        // old one and is tested again. The list starts at 4, 30, so these sizes leave a margin of
        // 4 at the right and bottom: a view of 300 by 400 gets a list of 292 by 366.
        if (positions) positions = DeferWindowPos(positions, list->GetHwnd(), nullptr, 0, 0, width - 8, height - 34,
                                                  SWP_NOMOVE | SWP_NOZORDER);
        if (positions) EndDeferWindowPos(positions);
    }
    if (sortColumnButton) {
        // Both buttons keep a fixed distance from the right edge: at width 300 they stand at 230
        // and 253.
        sortColumnButton->MoveTo(width - 70, 4);
        sortColumnButton->Invalidate(false);
    }
    if (sortOrderButton) {
        sortOrderButton->MoveTo(width - 47, 9);
        sortOrderButton->Invalidate(false);
    }
}

bool USwitchableKeyWordsView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc) return true;
    const int32_t w = GetWidth(), h = GetHeight();
    FillRect(paint->hdc, kBackground, CRectangle(0, 0, w, h));
    Bevel(paint->hdc, kLightEdge, kDarkEdge, CRectangle(0, 26, w, h - 1));
    return true;
}

// Reports the background as done, because OnPaint fills the whole area; erasing first would only
// add flicker.
bool USwitchableKeyWordsView::OnEraseBackground(WPARAM, LPARAM) { return true; }

// The wheel climbs to the side panel holding the view, which scrolls its column.
bool USwitchableKeyWordsView::OnMouseWheel(WPARAM, LPARAM) { return false; }
