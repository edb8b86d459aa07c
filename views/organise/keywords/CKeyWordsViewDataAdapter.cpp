/*
 * Runs keyword queries on a worker thread, so that whoever asks over the bus does not wait for the
 * catalogue. HandleMessage and the request methods put a request into a ring under a mutex and
 * wake the worker; Run takes the requests out in order, and Serve picks the work by kind. Results
 * go to the client as messages sent from the worker thread. Writers move only the write index and
 * the worker moves only the read index; equal indexes mean an empty ring.
 */
#include "views/organise/keywords/CKeyWordsViewDataAdapter.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/IdTextRecord.h"
#include "catalogue/MarkedKeywordCounts.h"
#include "core/FreedMemory.h"
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "views/organise/keywords/CKeywordListClient.h"
#include "views/organise/keywords/ImageKeywordsRecord.h"

#include <cstdio>
#include <memory>

namespace {

constexpr DWORD kLockWait = 1000;
constexpr DWORD kPauseAfterRequest = 10;

int32_t Next(int32_t index) { return index >= CKeyWordsViewDataAdapter::kRingSize - 1 ? 0 : index + 1; }

}  // namespace

CKeyWordsViewDataAdapter::CKeyWordsViewDataAdapter(CApplicationBase* application) : application(application)
{
    if (CAppHost* host = CAppHost::From(application)) {
        prefs = host->GetPrefsStore();
        catalogue = host->GetCatalogue();
    }
    if (g_controler) {
        g_controler->AddListener(this);
        onBus = true;
    }
    // Started last, so the worker finds the catalogue already set.
    Start();
}

// Stays off the bus: requests come only through direct calls.
CKeyWordsViewDataAdapter::CKeyWordsViewDataAdapter(CMainCatalog* catalogue) : catalogue(catalogue) { Start(); }

void CKeyWordsViewDataAdapter::Start()
{
    CThreadBase::Start();
    SetAffinity(1);
}

CKeyWordsViewDataAdapter::~CKeyWordsViewDataAdapter()
{
    // The worker is ended and the bus left before the sweep below, so nothing takes or adds a
    // request while the image lists are freed.
    running = false;
    Kill(INFINITE);
    if (onBus && g_controler) g_controler->RemoveListener(this);
    // Requests still waiting are not served; their image lists go with them.
    for (int32_t i = readIndex.load(); i != writeIndex.load(); i = Next(i)) delete ring[i].images;
}

bool CKeyWordsViewDataAdapter::HandleMessage(int32_t code, BusWord value, BusWord /*data*/, BusWord extra)
{
    switch (code) {
    case bus::kLoadKeywordList:
        RequestKeywordList(static_cast<int32_t>(value), false);
        return true;
    case bus::kReloadKeywordList:
        RequestKeywordList(static_cast<int32_t>(value), true);
        return true;
    case bus::kReloadLastKeywordList:
        // Forced, because the type equals the last loaded one and would otherwise be turned away.
        RequestKeywordList(lastLoadedType.load(), true);
        return true;
    case bus::kMarkedImagesChanged:
        // No payload means that nothing is marked. Otherwise the list is taken out of the message
        // and its ownership passes to RequestImageKeywords.
        if (extra == 0) RequestClearMarks();
        else RequestImageKeywords(bus::Take<bus::kMarkedImagesChanged>(extra).release(), static_cast<int32_t>(value));
        return true;
    case bus::kRefreshImageKeywords:
        if (extra != 0) RequestRefresh(extra, static_cast<int32_t>(value));
        return true;
    default:
        return false;
    }
}

// The worker reads the client afresh for each answer; while it is null, answers are dropped.
void CKeyWordsViewDataAdapter::SetClient(CKeywordListClient* newClient) { client = newClient; }

// Gives 1 when queued and 0 when the mutex stays busy or the ring is full. On 0 the image list
// still belongs to the caller.
int32_t CKeyWordsViewDataAdapter::Queue(const KeywordRequest& request)
{
    if (mutex.Lock(kLockWait) == 0) return 0;
    const int32_t index = writeIndex.load();
    // One slot stays empty, since a completely filled ring would have equal indexes and look
    // empty. It therefore holds kRingSize - 1 requests at most.
    if (Next(index) == readIndex.load()) {
        // A full ring refuses the request rather than overwrite one not served yet.
        mutex.Unlock();
        std::fprintf(stderr, "tovix: keyword request ring full, request of kind %d refused\n", request.kind);
        return 0;
    }
    // The slot is filled before the index moves, because the worker may read it as soon as the
    // indexes differ.
    ring[index] = request;
    int32_t expected = index;
    writeIndex.compare_exchange_strong(expected, Next(index));
    mutex.Unlock();
    WakeWorker();
    return 1;
}

int32_t CKeyWordsViewDataAdapter::RequestKeywordList(int32_t typeOfList, bool force)
{
    // Counts as success although the client gets no new list. The type is recorded only when the
    // worker begins the load, so two quick requests for a new type are both queued.
    if (!force && typeOfList == lastLoadedType.load()) return 1;
    return Queue({typeOfList, 1, 1, 0, nullptr});
}

// Takes the image list over in every case; a refused request frees it here.
int32_t CKeyWordsViewDataAdapter::RequestImageKeywords(CMarkedKeys* images, int32_t typeOfList)
{
    const int32_t queued = Queue({typeOfList, 2, 1, 0, images});
    if (queued == 0) delete images;
    return queued;
}

int32_t CKeyWordsViewDataAdapter::RequestClearMarks() { return Queue({0, 3, 1, 0, nullptr}); }

int32_t CKeyWordsViewDataAdapter::RequestRefresh(BusWord object, int32_t value)
{
    return Queue({value, 4, 0, object, nullptr});
}

DWORD CKeyWordsViewDataAdapter::Run()
{
    running = true;
    while (running && !IsStopRequested()) {
        // A stop is noticed between requests. The one being served is finished first, and the rest
        // are left to the destructor.
        while (readIndex.load() != writeIndex.load() && !IsStopRequested()) {
            const int32_t index = readIndex.load();
            KeywordRequest request = ring[index];
            // Emptied before serving, so the image list has a single owner and the destructor,
            // which sweeps from the read index, cannot free it again.
            ring[index] = KeywordRequest{};
            Serve(request);
            int32_t expected = index;
            // Moved only after serving, so the slot counts as taken until then.
            readIndex.compare_exchange_strong(expected, Next(index));
            Sleep(kPauseAfterRequest);
        }
        WaitForWork();   // until a request comes
    }
    running = false;
    return 0;
}

void CKeyWordsViewDataAdapter::Serve(KeywordRequest& request)
{
    switch (request.kind) {
    case 1:
        LoadKeywordList(request.value);
        break;
    case 2:
        LoadImageKeywords(request.images, request.value);
        // LoadImageKeywords has taken the list over and frees it or passes it on.
        request.images = nullptr;
        break;
    case 3:
        if (CKeywordListClient* c = client.load()) c->HandleMessage(bus::kKeywordMarksCleared, 0, 0, 0);
        break;
    case 4:
        if (CKeywordListClient* c = client.load()) c->RefreshDisplay();
        break;
    default:
        delete request.images;
        break;
    }
}

void CKeyWordsViewDataAdapter::LoadKeywordList(int32_t typeOfList)
{
    // Recorded before the query, so unforced requests for this type are turned away while it is
    // still running.
    lastLoadedType = typeOfList;
    auto list = std::make_unique<CObjectList>();
    // Starts as a failure, so a connection that does not open sends no message; 0 means success.
    int rc = 1;
    {
        CScopedConnection conn(catalogue);
        if (conn.IsOpen()) rc = catalogue->ListKeywordsWithCounts(conn.get(), typeOfList, list.get());
    }
    CKeywordListClient* c = client.load();
    // Release gives the list to the message. It is reached only with a client present; otherwise
    // the list is freed here.
    if (rc == 0 && c) c->HandleMessage(bus::kKeywordList, typeOfList, 0, bus::Release<bus::kKeywordList>(std::move(list)));
}

void CKeyWordsViewDataAdapter::LoadImageKeywords(CMarkedKeys* images, int32_t typeOfList)
{
    if (!images) return;
    std::unique_ptr<CMarkedKeys> owned(images);
    // An empty list gets the same answer as a request to clear the marks, without a query.
    if (images->Count() == 0) {
        if (CKeywordListClient* c = client.load()) c->HandleMessage(bus::kKeywordMarksCleared, 0, 0, 0);
        return;
    }
    auto links = std::make_unique<CPtrList>(true);
    links->SetUserValue(typeOfList);
    int rc = 1;
    {
        CScopedConnection conn(catalogue);
        // One count a keyword, not a row a link: a million marked give as many rows as there
        // are keywords, and a whole scope marked reads its kept counts.
        if (conn.IsOpen()) rc = MarkedKeywordCounts::Count(*catalogue, conn.get(), typeOfList, *images, links.get());
    }
    // The statements' transient memory of a large list goes back to the system.
    if (!images->AllOf()) freedmemory::GiveBackAfterFreeing(size_t(images->Count()));
    CKeywordListClient* c = client.load();
    // On failure or without a client both lists are freed on return and no message goes out.
    if (rc != 0 || !c) return;

    // The raw pointer to the images is not used beyond this point, as its owner moves into the
    // record.
    auto record = std::make_unique<ImageKeywordsRecord>();
    // The keys go on as they came: the view keeps them for a click that assigns a keyword.
    record->images = std::move(owned);
    record->links = std::move(links);
    c->HandleMessage(bus::kImageKeywords, typeOfList, 0, bus::Release<bus::kImageKeywords>(std::move(record)));
}

// Runs on the caller's thread and bypasses the ring. If no connection opens, the keyword is freed
// here and 1 returned, so the caller must not use it afterwards.
int CKeyWordsViewDataAdapter::CountKeywordUsage(bool isVirtual, CStringObject* keyword, CObjectList* sink)
{
    CScopedConnection conn(catalogue);
    if (!conn.IsOpen()) {
        delete keyword;
        return 1;
    }
    return catalogue->CountKeywordUsageByField(conn.get(), isVirtual, "keywords", keyword, sink);
}
