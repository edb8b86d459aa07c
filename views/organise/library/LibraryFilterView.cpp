#include "views/organise/library/LibraryFilterView.h"

#include "catalogue/CItemNameComparator.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/CatalogFieldNames.h"
#include "catalogue/ExifDayRange.h"
#include "catalogue/FilterValueRow.h"
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CNamedMutex.h"
#include "core/CNamedMutexLock.h"
#include "core/CObjectList.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "ui/CPopupMenu.h"
#include "ui/CSkinBitmap.h"
#include "ui/UControlHelpers.h"
#include "ui/UImageButton.h"
#include "ui/UListView.h"
#include "ui/UScrollBar.h"
#include "ui/WindowThread.h"
#include "views/organise/library/CFilterValueListAdapter.h"
#include "views/organise/library/LibraryFilterPanel.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct FieldSpec
{
    const char* name;
    int32_t text;
};

// The program's own field names; no user text ever becomes one.
constexpr FieldSpec kFields[LibraryFilterView::kFieldCount] = {
    {"cameramake", 901}, {"cameramodel", 902}, {"orig_breite", 628}, {"orig_hoehe", 629},
    {"flashused", 907}, {"FocalLength", 908}, {"ExposureTime", 910}, {"ApertureFNumber", 912},
    {"ISOEquivalent", 915}, {"Distance", 914}, {"ExposureBias", 916}, {"Brightness", 911},
    {"WhiteBalance", 944}, {"MeteringMode", 945}, {"ExposureProgram", 946}, {"Xresolution", 905},
    {"Yresolution", 906}, {"software", 995}, {"datum", 582}, {"dateityp", 1203},
    {"colorspace", 994}, {"keywords", 967}, {"object_name", 969}, {"category", 1006},
    {"supplemental_categories", 1023}, {"special_instructions", 964}, {"author_creator", 968}, {"city", 965},
    {"state_province", 1024}, {"country", 1007}, {"original_transmission_reference", 1028}, {"headline", 1005},
    {"source", 1008}, {"copyright_notice", 966}, {"caption_abstract", 961}, {"edit_status", 1027},
    {"content_location_name", 1025}, {"contact", 1018}, {"GpsLat", 1029}, {"GpsLong", 1030},
    {"GpsAlt", 1031}, {"rating", 1261}, {"farblabel", 1262},
};

const char* const kOrderTerms[] = {"", " f.filename ", " e.datum ", " f.lastwritedatum ", " e.rating ",
                                   " e.farblabel ", " dateityp(f.filename) ", " e.date_created "};

// The rows whose date starts with the prefix. LIKE ignores case, so no index serves it; a
// prefix without letters or wildcards is asked as the same rows' range of the date index.
void AppendDatePrefix(LibraryQuery& query, const std::string& prefix)
{
    query.readsMetadata = true;
    const ExifDayRange range = ExifDayRange::OfPrefix(prefix);
    if (range.bounded && ExifDayRange::MatchesLikeExactly(prefix)) {
        query.sql += "and e.datum>=? and e.datum<? ";
        query.Bind(range.first);
        query.Bind(range.after);
    } else {
        query.sql += "and e.datum like ? ";
        query.Bind(prefix + "%");
    }
}

CPrefsStore* PrefsOf(CApplicationBase* application)
{
    CAppHost* host = CAppHost::From(application);
    return host ? host->GetPrefsStore() : nullptr;
}

}  // namespace

LibraryFilterView::LibraryFilterView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width,
                                     int32_t height, DWORD exStyle, bool createNow)
    : USwitchableView(application, id, x, y, width, height, exStyle, createNow)
{
    CAppHost* host = CAppHost::From(application);
    catalogue = host ? host->GetCatalogue() : nullptr;
    viewMutex = new CNamedMutex("MutexLibraryFilterView", false);
    countHeader = ui::LanguageText(1145);
    noFieldTitle = ui::LanguageText(1201);
    totalLabel = ui::LanguageText(1202);
    emptyLabel = ui::LanguageText(943);
    for (int32_t i = 0; i < kFieldCount; ++i) {
        fields[i].index = i;
        std::string text = ui::LanguageText(kFields[i].text);
        if (!text.empty() && text.back() == ':') text.pop_back();
        std::snprintf(fields[i].displayText, sizeof fields[i].displayText, "%s", text.c_str());
        std::snprintf(fields[i].fieldName, sizeof fields[i].fieldName, "%s", kFields[i].name);
    }

    HINSTANCE instance = GetInstance();
    scrollBar = new UScrollBar(this, id + 2, width - 6, 0, 6, height, UScrollBar::kVertical);
    CSkinBitmap* skins[8];
    for (int32_t i = 0; i < 8; ++i) skins[i] = new CSkinBitmap(instance, 9040 + i);
    scrollBar->SetSkinBitmaps(skins);
    scrollBar->Subclass(scrollBar);
    scrollBar->SetListener(this);
    scrollBar->Show();
    AdoptChild(scrollBar);

    panel = new LibraryFilterPanel(this, kPanelId, 1, 26, 1192, std::max(height, 1));
    panel->SetBackgroundColor(ui::ThemeColor(1));
    panel->Subclass(panel);
    panel->SetListener(this);
    panel->Show();
    AdoptChild(panel);
    panel->SetClientSize(1192, std::max(height, 1));
    panel->MoveClient(0, 0);   // the lists start at the panel's top, not a title bar's height below it
    BuildColumns(panel->GetClientWindow() ? panel->GetClientWindow() : panel);
}

LibraryFilterView::~LibraryFilterView()
{
    Kill(INFINITE);   // the counting ahead reads the columns and the catalogue
    CPrefsStore* store = PrefsOf(application);
    if (store) store->SetInt("libraryfilterview.visible", IsShown() ? 1 : 0, 0);
    if (g_controler) g_controler->RemoveListener(this);
    for (int32_t k = 0; k < kColumnCount; ++k) {
        if (!columns[k]) continue;
        if (store) {
            char key[64];
            for (int32_t c = 0; c < 2; ++c) {
                std::snprintf(key, sizeof key, "libraryfilterview_%c.%c", 'a' + k, 'a' + c);
                store->SetInt(key, columns[k]->GetColumnWidth(c), c == 0 ? 130 : 70);
            }
            if (CFilterValueListAdapter* adapter = ColumnAdapter(k)) {
                std::snprintf(key, sizeof key, "libraryfilterview_lastfilter.%c", 'a' + k);
                store->SetInt(key, adapter->GetFieldIndex(), -1);
            }
        }
    }
    DeleteOwnedChildren();   // the columns report to this view: they go while it is whole
    delete viewMutex;
}

// --- columns -------------------------------------------------------------------------------------

void LibraryFilterView::BuildColumns(UControl* parent)
{
    CPrefsStore* store = PrefsOf(application);
    const int32_t w4 = GetWidth() / 4;
    for (int32_t k = 0; k < kColumnCount; ++k) {
        char key[64];
        std::snprintf(key, sizeof key, "libraryfilterview_lastfilter.%c", 'a' + k);
        const int32_t field = std::clamp(store ? store->GetInt(key, -1) : -1, -1, kFieldCount - 1);
        const char* title = field < 0 ? noFieldTitle.c_str() : fields[field].displayText;
        auto* adapter = new CFilterValueListAdapter(title, field < 0 ? "-" : fields[field].fieldName, field);
        adapter->SetRows(new CPtrList(true));
        auto* column = new UListView(parent, kFirstColumnId + 3 * k, (w4 + 10) * k, 0, std::max(w4 - 10, 10), 100,
                                     adapter, 0);
        column->SetRowHeight(20);
        column->SetMaxColumnWidth(400);
        column->SetColumnCount(2);
        // The list view takes the titles over.
        column->AddColumnTitle(0, new CStringObject((" " + std::string(title)).c_str()));
        column->AddColumnTitle(1, new CStringObject((" " + countHeader).c_str()));
        for (int32_t c = 0; c < 2; ++c) {
            std::snprintf(key, sizeof key, "libraryfilterview_%c.%c", 'a' + k, 'a' + c);
            const int32_t width = store ? store->GetInt(key, c == 0 ? 130 : 70) : (c == 0 ? 130 : 70);
            column->SetColumnWidth(c, std::clamp(width, 10, 400));
        }
        column->SelectRow(0);
        column->Subclass(column);   // it paints itself and takes its own clicks and wheel
        column->SetListener(this);
        column->Show();
        AdoptChild(column);
        columns[k] = column;
    }
}

CFilterValueListAdapter* LibraryFilterView::ColumnAdapter(int32_t column)
{
    UListView* list = GetColumn(column);
    return list ? dynamic_cast<CFilterValueListAdapter*>(list->GetAdapter()) : nullptr;
}

void LibraryFilterView::InstallAdapter(int32_t column, CFilterValueListAdapter* adapter, const char* title,
                                       bool headers)
{
    UListView* list = columns[column];
    if (headers) {
        auto* titles = new CObjectList();
        titles->Add(new CStringObject(title), 0, 0);
        titles->Add(new CStringObject(countHeader.c_str()), 0, 0);
        list->SetColumnTitles(titles);
    }
    list->SetAdapter(adapter, false);
}

void LibraryFilterView::ChooseField(int32_t column, int32_t fieldIndex)
{
    if (column < 0 || column >= kColumnCount || !columns[column]) return;
    if (fieldIndex >= kFieldCount || (fieldIndex >= 0 && fields[fieldIndex].displayText[0] == '\0')) return;
    const bool none = fieldIndex < 0;
    const char* title = none ? noFieldTitle.c_str() : fields[fieldIndex].displayText;
    auto* adapter = new CFilterValueListAdapter(title, none ? "-" : fields[fieldIndex].fieldName, none ? -1 : fieldIndex);
    adapter->SetRows(new CPtrList(true));
    {
        CNamedMutexLock lock(columnMutex, INFINITE);
        InstallAdapter(column, adapter, title, true);
        columns[column]->SelectRow(0);
        columns[column]->Invalidate(false);
    }
    RefreshColumn(column, true);
    if (g_controler) g_controler->Send(bus::kRefreshFilterColumns, 0, 0, 0);
}

void LibraryFilterView::ShowFieldMenu(int32_t column)
{
    if (viewMutex->IsLocked() || viewMutex->Lock(1000) != 1) return;
    CFilterValueListAdapter* adapter = ColumnAdapter(column);
    const int32_t current = adapter ? adapter->GetFieldIndex() : 0;
    CPopupMenu menu(GetHwnd(), false);
    int32_t chosen = 0;
    if (menu.Create()) {
        CStringObject none(noFieldTitle.c_str());
        menu.AddItem(1400, &none, false, false, current == -1);
        CStringObject separator("-");
        menu.AddItem(1401, &separator, false, false, false);
        for (int32_t i = 0; i < kFieldCount; ++i) {
            CStringObject text(fields[i].displayText);
            menu.AddItem(1410 + i, &text, false, false, current == i);
        }
        POINT cursor{};
        GetCursorPos(&cursor);
        chosen = menu.Track(cursor.x, cursor.y);
    }
    viewMutex->Unlock();
    if (chosen == 1400) ChooseField(column, -1);
    else if (chosen >= 1410 && chosen < 1410 + kFieldCount) ChooseField(column, chosen - 1410);
}

void LibraryFilterView::ColourColumns(bool on)
{
    if (viewMutex->IsLocked() || viewMutex->Lock(1000) != 1) return;
    for (int32_t k = 0; k < kColumnCount; ++k)
        if (CFilterValueListAdapter* adapter = ColumnAdapter(k)) {
            adapter->SetTextColor(on ? kOnColor : kOffColor);
            columns[k]->Invalidate(false);
        }
    viewMutex->Unlock();
}

// --- messages and window -------------------------------------------------------------------------

bool LibraryFilterView::HandleMessage(int32_t code, BusWord value, BusWord, BusWord)
{
    if (code == bus::kKeepFilterCounts) {
        // A thread that runs already makes what is missing at once instead of at its next look.
        keepCountsNow = true;
        if (countingAhead)
            WakeWorker();
        else
            countingAhead = Start();
        return true;
    }
    for (int32_t k = 0; k < kColumnCount; ++k) {
        if (code != kFirstColumnId + 3 * k) continue;
        if (value == UListView::kRightClick) {
            ShowFieldMenu(k);
        } else if (value == UListView::kRowClicked) {
            if (g_controler) g_controler->Send(bus::kRequeryFilter, 0, 0, 0);
        } else if (value == UListView::kNothingSelected) {
            columns[k]->SelectRow(0);
            columns[k]->Invalidate(false);
        }
        return true;
    }
    if (code == kToggleId) {
        const bool on = value == 1;
        filterOn = on;
        if (g_controler) g_controler->Send(bus::kRefreshFilterColumns, 0, 0, 0);
        ColourColumns(on);
        return true;
    }
    return false;
}

void LibraryFilterView::CreateTitleControls(bool flag)
{
    ShowTitleBar(flag, nullptr);
    UImageButton* bar = GetTitleBar();
    if (!flag || !bar) return;
    bar->Enable(true);
    bar->SetListener(this);
    filterToggle = AddTitleBarButton(kToggleId, 9069, GetWidth() - 26, kCentred, 537);
    filterToggle->SetToggle(1);
    filterToggle->SetChecked(true);
    AdoptChild(filterToggle);
}

void LibraryFilterView::SetSize(int32_t width, int32_t height)
{
    USwitchableView::SetSize(width, height);
    if (scrollBar) {
        scrollBar->MoveTo(width - 6, 0);
        scrollBar->SetSize(6, height);
        scrollBar->Invalidate(true);
    }
    if (panel) panel->SetSize(std::max(width - 7, 1), std::max(height - 26, 1));
    // Four lists side by side while each is as wide as its value column, so that its title
    // ("(no field)" or the field's name) shows whole; a narrower view puts them in two rows of two.
    int32_t valueWidth = 0;
    for (int32_t k = 0; k < kColumnCount; ++k)
        if (columns[k]) valueWidth = std::max(valueWidth, columns[k]->GetColumnWidth(0));
    const int32_t perRow = width / 4 - 8 >= valueWidth ? kColumnCount : kColumnCount / 2;
    const int32_t rows = kColumnCount / perRow;
    const int32_t listWidth = std::max(width / perRow - 8, 10);
    const int32_t rowHeight = (height - 28) / rows;
    const int32_t listHeight = std::max(rowHeight - 2, 10);
    for (int32_t k = 0; k < kColumnCount; ++k)
        if (columns[k]) {
            columns[k]->MoveTo((listWidth + 2) * (k % perRow) + 2, rowHeight * (k / perRow) + 2);
            columns[k]->SetSize(listWidth, listHeight);
            columns[k]->Invalidate(false);
        }
    if (filterToggle) {
        filterToggle->MoveTo(width - 49, 8);
        filterToggle->Invalidate(false);
    }
}

bool LibraryFilterView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc) return true;
    FillFramedRect(paint->hdc, 0x5E5E5E, CRectangle(0, 26, GetWidth() - 6, GetHeight()), 0x444444);
    return true;
}

bool LibraryFilterView::OnEraseBackground(WPARAM, LPARAM) { return true; }

bool LibraryFilterView::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    UControl::OnMouseMove(wParam, lParam);
    Focus();
    return true;
}

bool LibraryFilterView::OnLButtonDown(WPARAM, LPARAM)
{
    Focus();
    return true;
}

bool LibraryFilterView::OnRButtonDown(WPARAM, LPARAM)
{
    Focus();
    return true;
}

bool LibraryFilterView::OnLButtonDblClk(WPARAM, LPARAM)
{
    Focus();
    return true;
}

bool LibraryFilterView::OnMouseWheel(WPARAM, LPARAM) { return true; }
bool LibraryFilterView::OnLButtonUp() { return true; }

// --- queries -------------------------------------------------------------------------------------

LibraryFilterView::Scope LibraryFilterView::CurrentScope()
{
    std::lock_guard<std::mutex> lock(scopeMutex);
    return scope;
}

std::string LibraryFilterView::GetScopeIdList()
{
    std::lock_guard<std::mutex> lock(scopeMutex);
    return scopeIdList;
}

void LibraryFilterView::TakeScope(const Scope& chosen)
{
    std::lock_guard<std::mutex> lock(scopeMutex);
    scope = chosen;
    // An id list of an earlier setting may be out of date; the counts read the scope anew.
    idListScope.reset();
}

std::vector<int32_t> LibraryFilterView::ShownColumns() const
{
    std::vector<int32_t> shown;
    for (int32_t k = 0; k < kColumnCount; ++k)
        if (columns[k] && columns[k]->GetRowCount() >= 0) shown.push_back(k);
    return shown;
}

std::vector<std::string> LibraryFilterView::ColumnFields()
{
    CNamedMutexLock lock(columnMutex, INFINITE);
    std::vector<std::string> names;
    for (int32_t column : ShownColumns())
        if (CFilterValueListAdapter* adapter = ColumnAdapter(column))
            if (CatalogFieldNames::IsFilterField(adapter->GetFieldName())) names.emplace_back(adapter->GetFieldName());
    return names;
}

DWORD LibraryFilterView::Run()
{
    struct Ended
    {
        std::atomic<bool>& running;
        ~Ended() { running = false; }
    } ended{countingAhead};
    if (!catalogue) return 1;
    CScopedConnection connection(catalogue);
    if (!connection.get()) return 1;
    // The catalogue's mark of other connections' commits (SQLite's data_version): it stands
    // still while no one writes.
    auto changeMark = [&] {
        int64_t mark = -1;
        catalogue->QueryInt64(connection.get(), "pragma data_version", &mark);
        return mark;
    };
    // The counts are made at once, then again whenever the catalogue changed since (pictures
    // that came or went drop their scope's counts) or the columns took other fields, but only
    // once the catalogue has stood still for a whole look: counts made beside an import would be
    // dropped by its next batch.
    keepCountsNow = false;
    bool due = true;
    int64_t countedAt = -1, lastLook = -1;
    std::vector<std::string> countedFields;
    while (!IsStopRequested()) {
        if (due) {
            countedFields = ColumnFields();
            countedAt = changeMark();
            const int rc =
                catalogue->KeepScopeCounts(connection.get(), countedFields, [this] { return IsStopRequested(); });
            if (rc == SQLITE_INTERRUPT) break;
            if (rc == SQLITE_BUSY) countedAt = -1;   // a writer held the file: again after the next quiet look
            due = false;
        }
        WaitForWork(kKeepCountsLookMs);
        if (IsStopRequested()) break;
        const int64_t mark = changeMark();
        due = keepCountsNow.exchange(false) ||
              (mark == lastLook && (mark != countedAt || ColumnFields() != countedFields));
        lastLook = mark;
    }
    return 0;
}

int32_t LibraryFilterView::SetScope(int64_t folderId, int32_t source, int32_t day, int32_t month, int32_t year,
                                    const std::function<bool()>& stop)
{
    TakeScope(Scope{folderId, source, day, month, year});
    // The shown columns are counted together: a scope of most of the catalogue is read once.
    // They go before the id list: a scope whose counts are kept needs no list of its pictures
    // (a million ids for a virtual folder of every picture).
    RefreshColumns(ShownColumns(), false, Counting::any, stop);
    if (stop && stop()) return 0;
    BuildImageIdList(folderId, source, day, month, year);
    return 0;
}

bool LibraryFilterView::SetScopeFromKeptCounts(int64_t folderId, int32_t source, int32_t day, int32_t month,
                                               int32_t year)
{
    if (source == 2) return false;   // a day's counts are never kept
    TakeScope(Scope{folderId, source, day, month, year});
    // No id list after them: kept counts never need one, a field chosen later builds its own,
    // and a list of a million ids would hold up the next scope a person clicks.
    return RefreshColumns(ShownColumns(), false, Counting::keptOnly);
}

int32_t LibraryFilterView::BuildImageIdList(int64_t folderId, int32_t source, int32_t day, int32_t month, int32_t year)
{
    CScopedConnection connection(catalogue);
    if (!connection.get()) return 1;
    CStringObject ids("");
    const int32_t rc = catalogue->BuildImageIdList(connection.get(), &ids, folderId, source, day, month, year);
    std::lock_guard<std::mutex> lock(scopeMutex);
    scopeIdList = ids.CStr() ? ids.CStr() : "";
    if (rc == 0)
        idListScope = Scope{folderId, source, day, month, year};
    else
        idListScope.reset();
    return rc;
}

int32_t LibraryFilterView::ListFieldValues(int64_t folderId, int32_t source, const std::vector<std::string>& fieldNames,
                                           const std::vector<CPtrList*>& values, int32_t day, int32_t month,
                                           int32_t year, Counting counting, const std::function<bool()>& stop)
{
    CScopedConnection connection(catalogue);
    if (!connection.get()) return 1;
    if (counting == Counting::keptOnly)
        return catalogue->ListKeptScopeValues(connection.get(), folderId, source, fieldNames, values);
    // The catalogue takes the scope's id list when it was built for this very scope.
    std::optional<std::string> ids;
    {
        std::lock_guard<std::mutex> lock(scopeMutex);
        if (idListScope == Scope{folderId, source, day, month, year}) ids = scopeIdList;
    }
    return catalogue->ListScopeValues(connection.get(), folderId, source, fieldNames, values, day, month, year,
                                      ids ? &*ids : nullptr, stop);
}

int32_t LibraryFilterView::RefreshColumn(int32_t column, bool rebuild)
{
    RefreshColumns({column}, rebuild, Counting::any);
    return 0;
}

bool LibraryFilterView::RefreshColumns(const std::vector<int32_t>& wanted, bool rebuild, Counting counting,
                                       const std::function<bool()>& stop)
{
    struct Column
    {
        int32_t index;
        std::string title, field;
        int32_t fieldIndex;
        int32_t row;
        std::unique_ptr<CPtrList> values;
        std::unique_ptr<CFilterValueListAdapter> shown{};
    };
    CNamedMutexLock refresh(columnMutex, INFINITE);
    const Scope s = CurrentScope();
    std::vector<Column> refreshed;
    for (int32_t column : wanted) {
        if (column < 0 || column >= kColumnCount || !columns[column]) continue;
        CFilterValueListAdapter* adapter = ColumnAdapter(column);
        // A column without a field keeps what it shows, as the catalogue lists no values for it.
        if (!adapter || !CatalogFieldNames::IsFilterField(adapter->GetFieldName())) continue;
        refreshed.push_back({column, adapter->GetTitle(), adapter->GetFieldName(), adapter->GetFieldIndex(),
                             columns[column]->GetSelectedRow(), std::make_unique<CPtrList>(true)});
    }
    if (refreshed.empty()) return true;
    if (rebuild) BuildImageIdList(s.folderId, s.source, s.day, s.month, s.year);
    std::vector<std::string> fieldNames;
    std::vector<CPtrList*> lists;
    for (const Column& c : refreshed) {
        fieldNames.push_back(c.field);
        lists.push_back(c.values.get());
    }
    // The values come with their counts (keywords counted by their links); on an error the
    // columns stay as they were.
    if (ListFieldValues(s.folderId, s.source, fieldNames, lists, s.day, s.month, s.year, counting, stop) != 0)
        return false;
    for (Column& c : refreshed) c.shown.reset(ValuesAdapter(c.title, c.field, c.fieldIndex, *c.values));
    // The columns are drawn and read on the window's thread: it takes the finished lists over,
    // while this refresh still holds the column lock (a refresh's threads wait for it there).
    ui::RunOnWindowThread(*this, [&] {
        for (Column& c : refreshed) InstallValues(c.index, c.shown.release(), c.row);
    });
    return true;
}

void LibraryFilterView::InstallValues(int32_t column, CFilterValueListAdapter* adapter, int32_t row)
{
    InstallAdapter(column, adapter, nullptr, false);
    // The row chosen before is chosen again; one the values do not reach goes back to the
    // total row, and an empty column chooses nothing.
    const int32_t values = adapter->GetRowCount() - 1;
    if (values >= 0) columns[column]->SelectRow(row > values || row < 0 ? 0 : row);
    columns[column]->Invalidate(false);
}

CFilterValueListAdapter* LibraryFilterView::ValuesAdapter(const std::string& title, const std::string& field,
                                                          int32_t fieldIndex, CPtrList& values)
{
    if (values.Count() == 0) {
        auto* empty = new CFilterValueListAdapter(title.c_str(), field.c_str(), fieldIndex);
        empty->SetRows(new CPtrList(true));
        return empty;
    }
    const int32_t n = values.Count();
    auto* fresh = new CFilterValueListAdapter(title.c_str(), field.c_str(), fieldIndex);
    fresh->SetTextColor(filterToggle && filterOn ? kRefreshedOnColor : kRefreshedOffColor);
    int32_t total = 0;
    // Sorted by display text, ignoring case; of equal texts the later comes first, as a sorted
    // insertion of each row on its arrival places them. Sorted at once rather than inserted one
    // by one: a whole catalogue's column holds thousands of days or keywords.
    std::vector<FilterValueRow*> sorted;
    sorted.reserve(size_t(n));
    for (int32_t i = n - 1; i >= 0; --i) sorted.push_back(static_cast<FilterValueRow*>(values.GetAt(i)));
    // The rows move to the column's list: `values` lets go of them without freeing any.
    CPtrList(false).TakeAllFrom(values);
    for (FilterValueRow*& value : sorted) {
        total = field == "keywords" ? std::max(total, value->count) : total + value->count;
        if (value->displayText[0]) continue;
        // An empty value shows as the empty label; the whole stored value travels with the row.
        FilterValueRow* shown = FilterValueRow::Create(emptyLabel, value->ValueView());
        shown->count = value->count;
        ::operator delete(value);
        value = shown;
    }
    CItemNameComparator byName;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](FilterValueRow* a, FilterValueRow* b) { return byName.Compare(a, b) < 0; });
    auto* rows = new CPtrList(true);
    FilterValueRow* totalRow = FilterValueRow::Create(totalLabel, "");
    totalRow->kind = 1;
    totalRow->count = total;
    rows->Add(totalRow);
    for (FilterValueRow* r : sorted) rows->Add(r);
    rows->SetIndexed(true);
    rows->BuildIndex();
    fresh->SetRows(rows);
    return fresh;
}

int32_t LibraryFilterView::AppendOrderBy(std::string& sql, int32_t key, bool descending, bool first,
                                         bool virtualFolder)
{
    sql += first ? " order by " : " , ";
    if (virtualFolder && key == 3)
        sql += " f.datum ";   // vfolderdata has no lastwritedatum: asked for, the query would fail
    else
        sql += key >= 1 && key <= 7 ? kOrderTerms[key] : kOrderTerms[1];
    if (descending) sql += " desc ";
    return 0;
}

std::unique_ptr<LibraryQuery> LibraryFilterView::BuildQuery(int64_t folderId, int32_t source, int32_t day,
                                                            int32_t month, int32_t year, int32_t key1, bool desc1,
                                                            int32_t key2, bool desc2)
{
    {
        std::lock_guard<std::mutex> lock(scopeMutex);
        scope.folderId = folderId;
        scope.source = source;
    }
    if (folderId <= 0 && source != 2) return nullptr;
    auto query = std::make_unique<LibraryQuery>();
    // Only the keys: the grid and the strip read the records of the cells they show by key.
    query->sql = CMainCatalog::LibraryKeySelect(source == 1 ? 1 : 0);
    if (source == 0) {
        query->sql += "and f.folder_id=? ";
        query->Bind(int64_t{folderId});
    } else if (source == 2) {
        AppendDatePrefix(*query, ExifDayRange::Of(year, month, day).first);
    } else {
        query->sql += "and f.vfolder_id=? ";
        query->Bind(int64_t{folderId});
    }
    const int32_t keywordList = source == 1 ? 1 : 0;

    if (filterOn) {
        for (int32_t k = 0; k < kColumnCount; ++k) {
            UListView* list = columns[k];
            if (!list || list->GetRowCount() <= 0 || !list->Lock(200)) continue;
            auto* adapter = dynamic_cast<CFilterValueListAdapter*>(list->GetAdapter());
            const int32_t r = list->GetSelectedRow();
            auto* row = adapter && r > 0 ? static_cast<FilterValueRow*>(adapter->GetRow(r)) : nullptr;
            if (row && row->kind == 0) {
                query->narrowed = true;
                const std::string field = adapter->GetFieldName();
                if (field == "datum") {
                    const std::string shown = row->displayText;
                    if (shown.size() >= 10)
                        AppendDatePrefix(*query, shown.substr(6, 4) + ":" + shown.substr(3, 2) + ":" +
                                                     shown.substr(0, 2));
                } else if (field == "dateityp") {
                    query->sql += "and dateitypequal(f.filename,?) ";
                    query->Bind(std::string(row->ValueView()));
                } else if (field == "keywords") {
                    // Through the keyword links, as the column counted its images.
                    query->sql += "and f.id in (select ef.files_id from exifkeywords_files ef, exifkeywords k "
                                  "where k.id=ef.exifkeywords_id and k.typeoflist=? and lower(k.keyword)=lower(?)) ";
                    query->Bind(int64_t{keywordList});
                    query->Bind(std::string(row->ValueView()));
                } else if (CatalogFieldNames::IsFilterField(field)) {
                    query->readsMetadata = true;
                    query->sql += "and e." + field + "=? ";
                    query->Bind(std::string(row->ValueView()));
                }
            }
            list->Unlock();
        }
    }
    if (key1 > 0) {
        const size_t orderAt = query->sql.size();
        AppendOrderBy(query->sql, key1, desc1, true, source == 1);
        if (key2 > 0) AppendOrderBy(query->sql, key2, desc2, false, source == 1);
        if (query->sql.find(" e.", orderAt) != std::string::npos) query->readsMetadata = true;
        // Pictures alike in the chosen order come in name order, whichever index SQLite reads
        // the scope through (the keys alone come through another index than whole rows did).
        auto byName = [](int32_t key) { return key < 2 || key > 7; };
        if (!byName(key1) && (key2 <= 0 || !byName(key2))) query->sql += " , f.filename ";
    } else if (source != 2) {
        // Unsorted is the order the pictures were stored in, said out loud: left to itself SQLite
        // may read the folder through its name index and hand the rows in name order.
        query->sql += " order by f.id ";
    }
    return query;
}
