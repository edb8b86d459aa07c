#include "views/organise/library/CLibraryDataAdapter.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/DateSortDay.h"
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CGrowingBatches.h"
#include "views/browse/grid/CPictureList.h"
#include "core/EveryProcessor.h"
#include "core/CInt64Range.h"
#include "views/organise/library/LibraryFilterView.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

CLibraryDataAdapter::CLibraryDataAdapter(CApplicationBase* application) : application(application)
{
    if (CAppHost* host = CAppHost::From(application)) {
        catalogue = host->GetCatalogue();
        sortFirst = host->GetSortSelectorFirst();
        sortSecond = host->GetSortSelectorSecond();
    }
    if (g_controler) g_controler->AddListener(this);
    Start();
    SetAffinity(1);
}

CLibraryDataAdapter::~CLibraryDataAdapter()
{
    Kill(INFINITE);
    if (g_controler) g_controler->RemoveListener(this);
}

void CLibraryDataAdapter::SetFilterView(LibraryFilterView* view) { filterView = view; }
void CLibraryDataAdapter::SetGridView(CRootObject* view) { gridView = view; }
void CLibraryDataAdapter::SetStripView(CRootObject* view) { stripView = view; }
void CLibraryDataAdapter::SetInfoView(CRootObject* view) { infoView = view; }

bool CLibraryDataAdapter::HandleMessage(int32_t code, BusWord value, BusWord, BusWord extra)
{
    switch (code) {
    case bus::kFilterFolderChosen: {
        auto range = bus::Take<bus::kFilterFolderChosen>(extra);
        if (!range) return true;
        const int64_t id = range->GetValue();
        QueueScope(id, static_cast<int32_t>(value));
        return true;
    }
    case bus::kRefreshFilterColumns:
        QueueColumnRefresh();
        return true;
    case bus::kDayChosen: {
        auto record = bus::Take<bus::kDayChosen>(extra);
        if (!record) return true;
        QueueDay(record->day, record->month, record->year);
        return true;
    }
    case bus::kHideLibraryFilter: {
        LibraryFilterView* view = filterView;
        if (view && view->IsShown()) {
            view->Hide();
            if (g_controler) g_controler->Send(bus::kRelayout, 0, 0, 0);
        }
        return true;
    }
    case bus::kRequeryFilter:
        QueueRequery();
        return true;
    default:
        return false;
    }
}

int32_t CLibraryDataAdapter::Queue(const LibraryQueryRequest& request)
{
    std::lock_guard<std::mutex> lock(ringMutex);
    if (pending.load() >= kRingSize) {
        // A full ring keeps what it holds: overwriting would break the order of the requests.
        std::fprintf(stderr, "tovix: library query queue full, request refused\n");
        return 0;
    }
    const int32_t index = writeIndex.load();
    ring[index] = request;
    writeIndex = (index + 1) % kRingSize;
    ++pending;
    WakeWorker();
    return 1;
}

bool CLibraryDataAdapter::NewerListWaits()
{
    if (pending.load() < 2) return false;   // the request being served counts until it is done
    std::lock_guard<std::mutex> lock(ringMutex);
    for (int32_t k = 1, waiting = pending.load(); k < waiting; ++k) {
        const int32_t kind = ring[(readIndex.load() + k) % kRingSize].kind;
        if (kind == 0 || kind == 2) return true;   // a column refresh leaves the grid as it is
    }
    return false;
}

int32_t CLibraryDataAdapter::QueueScope(int64_t id, int32_t kindOfSource)
{
    return Queue(LibraryQueryRequest{0, 0, 0, 0, kindOfSource, 1, id});
}

int32_t CLibraryDataAdapter::QueueColumnRefresh()
{
    std::lock_guard<std::mutex> lock(scopeMutex);
    return Queue(LibraryQueryRequest{3, day, month, year, source, 1, folderId});
}

int32_t CLibraryDataAdapter::QueueDay(int32_t d, int32_t m, int32_t y)
{
    {
        std::lock_guard<std::mutex> lock(scopeMutex);
        day = d;
        month = m;
        year = y;
    }
    return Queue(LibraryQueryRequest{2, d, m, y, 2, 0, 0});
}

int32_t CLibraryDataAdapter::QueueRequery()
{
    LibraryQueryRequest request{};
    {
        std::lock_guard<std::mutex> lock(scopeMutex);
        if (folderId != 0) {
            request = LibraryQueryRequest{0, day, month, year, source, 0, folderId};
        } else if (source == 2 && year != 0) {
            // The day scope has no folder: a sort or filter change queries the day again.
            request = LibraryQueryRequest{2, day, month, year, 2, 0, 0};
        } else {
            return 0;
        }
    }
    return Queue(request);
}

DWORD CLibraryDataAdapter::Run()
{
    while (!IsStopRequested()) {
        while (pending.load() > 0 && !IsStopRequested()) {
            const int32_t index = readIndex.load();
            const LibraryQueryRequest request = ring[index];
            Serve(request);
            readIndex = (index + 1) % kRingSize;
            --pending;
        }
        WaitForWork();   // until a request comes
    }
    connection.reset();
    return 0;
}

int32_t CLibraryDataAdapter::RunImageQuery(const LibraryQueryRequest& request, const LibraryQuery& query,
                                           const std::function<void()>& afterFirst)
{
    if (!catalogue) return 1;
    CScopedConnection<CMainCatalog>* kept = KeepOpen(connection, catalogue);
    if (!kept) return 1;
    const int32_t tag = request.source == 2 ? 0 : request.source;
    CGrowingBatchesOf<CPictureList> batches([tag] { return new CPictureList(tag, {}); },
                                            [&](CPictureList* batch, bool first) {
                                                if (first) {
                                                    std::lock_guard<std::mutex> lock(scopeMutex);
                                                    folderId = request.folderId;
                                                    source = request.source;
                                                    if (request.kind == 2) {
                                                        day = request.day;
                                                        month = request.month;
                                                        year = request.year;
                                                    }
                                                }
                                                Deliver(tag, batch, first);
                                                if (first && afterFirst) afterFirst();
                                            });
    bool left = false;
    // The query asks for the keys alone: the grid and the strip read the records of the cells
    // they show by key.
    // A scope whose every picture has its metadata row lists its keys without that join.
    const std::string sql = request.source == 2 ? query.sql
                                                : catalogue->LibraryKeyQuery(kept->get(), tag, request.folderId,
                                                                             query.sql, query.readsMetadata);
    // The stop request ends the reading as well: the destructor waits for it.
    const int rc = catalogue->ForEachKeyBySql(kept->get(), sql, query.args, [&](int64_t key) {
        batches.Add(key);
        if (!left && ((batches.AnyHanded() && NewerListWaits()) || IsStopRequested())) {
            left = true;
            catalogue->StopStatement(kept->get());
        }
    });
    // A query that failed before its first row hands nothing: the grid stays as it was told.
    // A list left for a newer one hands no more: that request clears the grid next.
    if (!left && (rc == 0 || batches.AnyHanded())) batches.Finish();
    // A list of every picture of a folder or virtual folder tells the grid so once it is whole:
    // with all of it marked, the scope's kept keyword counts are those of the marked.
    if (!left && rc == 0 && request.kind == 0 && (request.source == 0 || request.source == 1) && !query.narrowed)
        if (CRootObject* grid = gridView) {
            auto whole = std::make_unique<CPictureList>(tag, std::vector<int64_t>{});
            whole->SetWholeScope(request.folderId);
            grid->HandleMessage(bus::kGridInstall, tag, 1, bus::Release<bus::kGridInstall>(std::move(whole)));
        }
    return rc;
}

void CLibraryDataAdapter::Deliver(int32_t tag, CPictureList* batch, bool first)
{
    // The grid takes the batch, the strip a list sharing its keys.
    auto gridPart = std::unique_ptr<CPictureList>(batch);
    std::unique_ptr<CPictureList> stripPart = batch->ShareKeys();
    if (CRootObject* grid = gridView)
        grid->HandleMessage(bus::kGridInstall, tag, first ? 0 : 1, bus::Release<bus::kGridInstall>(std::move(gridPart)));
    if (CRootObject* strip = stripView)
        strip->HandleMessage(bus::kStripInstall, tag, first ? 0 : 1,
                             bus::Release<bus::kStripInstall>(std::move(stripPart)));
}

void CLibraryDataAdapter::Serve(const LibraryQueryRequest& request)
{
    LibraryFilterView* view = filterView;
    CRootObject* grid = gridView;
    CRootObject* strip = stripView;
    const uint32_t first = sortFirst ? static_cast<uint32_t>(sortFirst->Get()) : 0;
    const uint32_t second = sortSecond ? static_cast<uint32_t>(sortSecond->Get()) : 0;
    const int32_t key1 = static_cast<int32_t>(first & 0x7FFFFFFF);
    const int32_t key2 = static_cast<int32_t>(second & 0x7FFFFFFF);
    const bool desc1 = (first & 0x80000000u) != 0;
    const bool desc2 = (second & 0x80000000u) != 0;
    // A count of a large scope reads for seconds: the stop request ends it.
    const std::function<bool()> stopped = [this] { return IsStopRequested(); };

    if (request.kind == 2) {
        if (grid) grid->HandleMessage(bus::kGridClear, 0, 0, 0);
        if (strip) strip->HandleMessage(bus::kStripClear, 0, 0, 0);
        if (!view) return;
        // The columns take the day first: a chosen row its values do not reach goes back to the
        // total row, and the query reads the choices the columns show for the day.
        view->SetScope(request.folderId, 2, request.day, request.month, request.year, stopped);
        std::unique_ptr<LibraryQuery> query =
            view->BuildQuery(0, 2, request.day, request.month, request.year, key1, desc1, key2, desc2);
        if (!query) return;
        RunImageQuery(request, *query);
        return;
    }
    if (request.kind != 0 && request.kind != 3) return;
    if (!grid) return;
    if (request.kind == 0) {
        grid->HandleMessage(bus::kGridClear, 0, 0, 0);
        if (strip) strip->HandleMessage(bus::kStripClear, 0, 0, 0);
    }
    if (!view) return;
    auto buildQuery = [&] {
        return view->BuildQuery(request.folderId, request.source, request.day, request.month, request.year, key1,
                                desc1, key2, desc2);
    };
    // A scope without a query (no folder) leaves the columns as they are.
    std::unique_ptr<LibraryQuery> query = buildQuery();
    if (!query) return;
    if (request.kind == 0 && !query->narrowed) {
        // The rows do not depend on the columns. Counts kept for the scope are shown at once,
        // beside the grid's first screen; counts still to be made wait for that screen (a scope
        // of most of the catalogue is read on every processor) and are made beside the rest of
        // the rows (a virtual folder of every picture reads for many seconds). Either is done on
        // a thread of every processor rather than on this worker's one, at the priority of work
        // a person waits for, and before the next request reads what the columns show.
        auto takeScope = [&] {
            view->SetScope(request.folderId, request.source, request.day, request.month, request.year, stopped);
        };
        bool scoped = request.setScope != 1;
        std::atomic<bool> firstScreen{false};
        auto firstScreenShown = [&] {
            firstScreen = true;
            firstScreen.notify_all();
        };
        std::jthread columns;
        if (!scoped) {
            try {
                columns = std::jthread([&] {
                    UseEveryProcessorOfTheProcess();
                    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
                    if (view->SetScopeFromKeptCounts(request.folderId, request.source, request.day, request.month,
                                                     request.year))
                        return;
                    firstScreen.wait(false);
                    takeScope();
                });
                scoped = true;
            } catch (const std::system_error&) {
                // No thread: the columns are counted here after the first screen.
            }
        }
        struct ShownAtLast
        {
            std::function<void()> shown;
            ~ShownAtLast() { shown(); }   // a query that never handed a screen lets the columns go too
        } atLast{firstScreenShown};
        RunImageQuery(request, *query, [&] {
            firstScreenShown();
            if (scoped) return;
            scoped = true;
            takeScope();
        });
        // A query that handed nothing (it failed before its first row) still sets the scope.
        if (!scoped) takeScope();
        return;
    }
    if (request.setScope == 1) {
        view->SetScope(request.folderId, request.source, request.day, request.month, request.year, stopped);
        // The refresh puts a chosen row the new scope's values do not reach back to the total
        // row: the grid is narrowed by what the columns show now, not by the old scope's choice.
        if (request.kind == 0) query = buildQuery();
    }
    if (request.kind == 3) return;
    RunImageQuery(request, *query);
}
