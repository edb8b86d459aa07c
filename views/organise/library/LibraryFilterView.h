// The library filter (view 30180): four columns, each bound to one of 43 metadata fields,
// list the values that field takes among the images of the current scope with their image
// counts under a total row. A clicked value narrows the grid's images to those with that
// value; the columns combine with AND, and the title bar's toggle switches filtering off.
//
// The view runs no image query itself: the library data adapter keeps the scope, asks the view
// for the filtered query (BuildQuery) and refreshes the columns (SetScope) on its own thread,
// or, while it reads the rest of a scope's pictures, on a thread beside it. Those threads count
// the values and build the columns' lists; the window's thread installs and draws them.
// Every value of a condition is bound, never written into the SQL text, and every call builds
// its text in a buffer of its own (the adapter's thread and the user-interface thread both
// build queries).
#pragma once

#include "catalogue/CMainCatalog.h"
#include "core/CNamedMutex.h"
#include "core/CThreadBase.h"
#include "ui/USwitchableView.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CFilterValueListAdapter;
class CPtrList;
class LibraryFilterPanel;
class UImageButton;
class UListView;
class UScrollBar;

// One filter field: its position, the text shown for it and its name in the catalogue.
struct FilterFieldEntry
{
    int32_t index;
    char displayText[256];
    char fieldName[128];
};

// A query of the keys of the filtered image list in their order: fixed text with "?" for each
// bound value.
struct LibraryQuery
{
    std::string sql;
    CMainCatalog::SqlArgList args;   // views into `texts` for text values
    // Whether a column's chosen value narrows the rows: only then does the query depend on
    // what the columns show.
    bool narrowed = false;
    // Whether a condition or an order term reads the pictures' metadata rows.
    bool readsMetadata = false;

    void Bind(int64_t value) { args.emplace_back(value); }
    void Bind(std::string text)
    {
        texts.push_back(std::move(text));
        args.emplace_back(std::string_view(texts.back()));
    }

private:
    std::deque<std::string> texts;   // element addresses stay put as values are added
};

class LibraryFilterView : public USwitchableView, public CThreadBase
{
public:
    static constexpr int32_t kViewId = 30180;
    static constexpr int32_t kFieldCount = 43;
    static constexpr int32_t kColumnCount = 4;
    static constexpr int32_t kFirstColumnId = 13995;   // then every third id
    static constexpr int32_t kToggleId = 14007;
    static constexpr int32_t kPanelId = 13992;
    static constexpr COLORREF kOnColor = 0x25AC4F;
    static constexpr COLORREF kOffColor = 0xDCDCDC;
    static constexpr COLORREF kRefreshedOnColor = 0xDCDCDC;
    static constexpr COLORREF kRefreshedOffColor = 0x969696;

    LibraryFilterView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                      DWORD exStyle, bool createNow);
    ~LibraryFilterView() override;

    bool HandleMessage(int32_t code, BusWord value, BusWord data, BusWord extra) override;
    void SetSize(int32_t width, int32_t height) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseMove(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnRButtonDown(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonDblClk(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;
    bool OnLButtonUp() override;
    virtual void CreateTitleControls(bool flag);

    void BuildColumns(UControl* parent);

    // --- queries (the adapter's threads; RefreshColumn also the user-interface thread) ---
    // `stop`, when given, ends a long count early (the adapter's stop request); the columns then
    // stay as they were.
    int32_t SetScope(int64_t folderId, int32_t source, int32_t day, int32_t month, int32_t year,
                     const std::function<bool()>& stop = {});
    // The same when every shown column's counts are kept: a few thousand stored rows, no count
    // and no list of the scope's pictures. False, with the columns as they were, when one is
    // not kept; SetScope then counts them.
    bool SetScopeFromKeptCounts(int64_t folderId, int32_t source, int32_t day, int32_t month, int32_t year);
    int32_t BuildImageIdList(int64_t folderId, int32_t source, int32_t day, int32_t month, int32_t year);
    // The values of the fields over the scope with their counts (keywords counted by their
    // links), values[k] for fieldNames[k], read together.
    // keptOnly: from the kept counts alone, nothing when one of them is not kept.
    enum class Counting { any, keptOnly };
    int32_t ListFieldValues(int64_t folderId, int32_t source, const std::vector<std::string>& fieldNames,
                            const std::vector<CPtrList*>& values, int32_t day, int32_t month, int32_t year,
                            Counting counting = Counting::any, const std::function<bool()>& stop = {});
    int32_t RefreshColumn(int32_t column, bool rebuild);
    // The same for several columns at once, their fields listed in one pass; false when their
    // values could not be listed (the columns then stay as they were).
    bool RefreshColumns(const std::vector<int32_t>& columns, bool rebuild, Counting counting,
                        const std::function<bool()>& stop = {});
    // Null for a non-positive folder id outside the day scope.
    std::unique_ptr<LibraryQuery> BuildQuery(int64_t folderId, int32_t source, int32_t day, int32_t month,
                                             int32_t year, int32_t key1, bool desc1, int32_t key2, bool desc2);
    // A virtual folder's pictures have no file of their own to carry a write date: for that key
    // they are ordered by the date they were put in the folder.
    static int32_t AppendOrderBy(std::string& sql, int32_t key, bool descending, bool first,
                                 bool virtualFolder = false);

    // Chooses the field of a column (-1 no field) as the field menu does, and tells the adapter.
    void ChooseField(int32_t column, int32_t fieldIndex);
    bool IsFilterOn() const { return filterOn.load(); }
    UListView* GetColumn(int32_t column) const { return column >= 0 && column < kColumnCount ? columns[column] : nullptr; }
    const FilterFieldEntry& GetField(int32_t index) const { return fields[index]; }
    std::string GetScopeIdList();

    // The thread's work (started by kKeepFilterCounts): the counts of the columns' fields over
    // every scope large enough to be read whole are made and kept ahead of a click, at idle
    // priority, and made again once the catalogue has stood still for a look after a change.
    // The destructor stops it (nothing half-counted is kept).
    DWORD Run() override;
    static constexpr DWORD kKeepCountsLookMs = 5000;

private:
    struct Scope
    {
        int64_t folderId = 0;
        int32_t source = 0, day = 0, month = 0, year = 0;
        bool operator==(const Scope&) const = default;
    };
    Scope CurrentScope();
    void TakeScope(const Scope& chosen);
    std::vector<int32_t> ShownColumns() const;
    // The filter fields the columns are bound to.
    std::vector<std::string> ColumnFields();
    CFilterValueListAdapter* ColumnAdapter(int32_t column);
    void InstallAdapter(int32_t column, CFilterValueListAdapter* adapter, const char* title, bool headers);
    // The values, sorted under their total row, as a new adapter for a column. The rows move to
    // the adapter: `values` is left empty.
    CFilterValueListAdapter* ValuesAdapter(const std::string& title, const std::string& field, int32_t fieldIndex,
                                           CPtrList& values);
    // On the window's thread: the column shows the adapter (it takes it over), the row chosen
    // before chosen again.
    void InstallValues(int32_t column, CFilterValueListAdapter* adapter, int32_t row);
    void ShowFieldMenu(int32_t column);
    void ColourColumns(bool on);

    UScrollBar* scrollBar = nullptr;
    CMainCatalog* catalogue = nullptr;
    CNamedMutex* viewMutex = nullptr;
    LibraryFilterPanel* panel = nullptr;
    UImageButton* filterToggle = nullptr;
    UListView* columns[kColumnCount] = {};
    std::mutex scopeMutex;   // the scope and the id list, shared by the two threads
    Scope scope;
    std::string scopeIdList;
    std::optional<Scope> idListScope;   // the scope the id list was built for, once built
    // One column refresh at a time. A kernel mutex: the window's thread, waiting for it, still
    // installs what the refresh that holds it hands over.
    CNamedMutex columnMutex{nullptr, false};
    FilterFieldEntry fields[kFieldCount];
    std::string countHeader, noFieldTitle, totalLabel, emptyLabel;
    std::atomic<bool> filterOn{true};
    std::atomic<bool> countingAhead{false};   // the thread of Run was started and has not ended
    std::atomic<bool> keepCountsNow{false};   // kKeepFilterCounts came while the thread ran
};
