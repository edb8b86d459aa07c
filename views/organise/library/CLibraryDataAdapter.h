// Runs the image queries of the library filter away from the user-interface thread. It keeps
// the current scope (a catalogue folder, a virtual folder or one day), takes scope changes and
// refreshes from the bus, queues them, and serves them in order on its worker: the filter view
// builds the query (and refreshes its columns when the scope changed), the catalogue runs it
// with its values bound, and the rows' keys go to the grid (137, then 135 with the first batch
// and 135 marked as further records with each next one) and copies to the small strip (138,
// 136), by direct calls of their message handlers: a folder of a million shows its first screen
// once its first keys are read, and its whole list once its keys are.
#pragma once

#include "catalogue/CScopedConnection.h"
#include "core/CRootObject.h"
#include "core/CThreadBase.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

class CApplicationBase;
class CBoundedCounter;
class CMainCatalog;
class CPictureList;
class LibraryFilterView;
class UControl;

struct LibraryQueryRequest
{
    int32_t kind;        // 0 query the scope, 2 query one day, 3 refresh the filter columns only
    int32_t day, month, year;
    int32_t source;      // 0 catalogue folder, 1 virtual folder, 2 one day
    int32_t setScope;    // 1: the filter view takes the scope (refreshes its columns)
    int64_t folderId;
};

class CLibraryDataAdapter : public CRootObject, public CThreadBase
{
public:
    static constexpr int32_t kRingSize = 512;

    explicit CLibraryDataAdapter(CApplicationBase* application);
    ~CLibraryDataAdapter() override;

    bool HandleMessage(int32_t code, BusWord value, BusWord data, BusWord extra) override;

    virtual void SetFilterView(LibraryFilterView* view);
    virtual void SetGridView(CRootObject* view);
    virtual void SetStripView(CRootObject* view);
    virtual void SetInfoView(CRootObject* view);
    // Each returns 1 when queued, 0 when the queue could not take it.
    virtual int32_t QueueScope(int64_t folderId, int32_t source);
    virtual int32_t QueueColumnRefresh();
    virtual int32_t QueueDay(int32_t day, int32_t month, int32_t year);
    virtual int32_t QueueRequery();

    DWORD Run() override;

    // True when no request waits.
    bool IsIdle() const { return pending.load() == 0; }

private:
    int32_t Queue(const LibraryQueryRequest& request);
    // True when a request behind the one being served replaces the grid's pictures.
    bool NewerListWaits();
    void Serve(const LibraryQueryRequest& request);
    // Runs the scope's query and hands its rows to the grid and the strip a batch at a time (the
    // first as soon as a screen's worth is read); the scope is kept once the first batch goes,
    // and afterFirst (when given) runs right after that batch, before the rest is read. Once the
    // first batch is handed, a newer request for the grid ends the reading: the rest of a list
    // left behind would only hold that request up. 0 when the query ran to its end.
    int32_t RunImageQuery(const LibraryQueryRequest& request, const struct LibraryQuery& query,
                          const std::function<void()>& afterFirst = {});
    void Deliver(int32_t source, CPictureList* batch, bool first);

    CApplicationBase* application;
    CMainCatalog* catalogue = nullptr;
    // The worker's connection, kept from request to request: opening one reads the catalogue's
    // schema, which on every click cost as much as reading a folder's keys. Opened and closed
    // on the worker's thread; between queries it holds no lock and no snapshot.
    std::optional<CScopedConnection<CMainCatalog>> connection;
    std::mutex scopeMutex;   // the stored scope: written by the worker, read by the bus handler
    int64_t folderId = 0;
    int32_t source = 0, day = 0, month = 0, year = 0;
    std::atomic<LibraryFilterView*> filterView{nullptr};
    std::atomic<CRootObject*> gridView{nullptr};
    std::atomic<CRootObject*> stripView{nullptr};
    std::atomic<CRootObject*> infoView{nullptr};
    std::mutex ringMutex;    // writers of the ring
    std::array<LibraryQueryRequest, kRingSize> ring{};
    std::atomic<int32_t> writeIndex{0};
    std::atomic<int32_t> readIndex{0};
    std::atomic<int32_t> pending{0};
    CBoundedCounter* sortFirst = nullptr;
    CBoundedCounter* sortSecond = nullptr;
};
