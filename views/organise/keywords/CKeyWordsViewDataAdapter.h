// The database side of the keyword list: which keywords exist for a list type (0 catalogue
// files, 1 virtual-folder images) with the number of images linked to each, and which
// keywords the marked images carry. Requests arrive as bus messages or direct calls from any
// thread, wait in a ring of 2048 records and are served one after another by the adapter's
// own worker, which hands every result to the one client on that worker thread.
//
//   257 (list type)            load the keyword list unless that type is the last one loaded
//   258 (list type)            load it in any case
//   259                        load the last loaded type again (the broadcast after changes)
//   261 (type, 0, marked keys)  the keywords of these images; a null object: no images marked
//   263 (value, 0, object)     the client repaints its list
#pragma once

#include "core/CNamedMutex.h"
#include "core/CRootObject.h"
#include "core/CThreadBase.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

class CApplicationBase;
class CKeywordListClient;
class CMainCatalog;
class CPrefsStore;
class CMarkedKeys;
class CPtrList;
class CStringObject;
class CObjectList;

struct KeywordRequest
{
    int32_t value;        // the list type
    int32_t kind;         // 1 keyword list, 2 keywords of images, 3 no images marked, 4 refresh
    int32_t flag;         // 1 for kinds 1 to 3, 0 for kind 4
    BusWord extraValue;   // the object of kind 4, else 0
    CMarkedKeys* images;  // kind 2 only; owned from the moment it is queued
};

class CKeyWordsViewDataAdapter : public CRootObject, public CThreadBase
{
public:
    static constexpr int32_t kRingSize = 2048;

    // Registers on the bus and starts the worker.
    explicit CKeyWordsViewDataAdapter(CApplicationBase* application);
    // For tests and tools: a catalogue without an application object; not on the bus.
    explicit CKeyWordsViewDataAdapter(CMainCatalog* catalogue);
    ~CKeyWordsViewDataAdapter() override;

    bool HandleMessage(int32_t code, BusWord value, BusWord data, BusWord extra) override;

    virtual void SetClient(CKeywordListClient* client);
    // 1 when queued or skipped as already loaded, 0 when refused (lock not obtained, ring full).
    virtual int32_t RequestKeywordList(int32_t typeOfList, bool force);
    // Takes the list over in every case.
    virtual int32_t RequestImageKeywords(CMarkedKeys* images, int32_t typeOfList);
    virtual int32_t RequestClearMarks();
    virtual int32_t RequestRefresh(BusWord object, int32_t value);
    // The images of every list type that carry the keyword, by the text columns; 1 when no
    // connection could be opened.
    virtual int CountKeywordUsage(bool isVirtual, CStringObject* keyword, CObjectList* sink);

    int32_t GetLastLoadedType() const { return lastLoadedType.load(); }

    DWORD Run() override;

private:
    int32_t Queue(const KeywordRequest& request);
    void Serve(KeywordRequest& request);
    void LoadKeywordList(int32_t typeOfList);
    void LoadImageKeywords(CMarkedKeys* images, int32_t typeOfList);
    void Start();

    CApplicationBase* application = nullptr;
    CPrefsStore* prefs = nullptr;
    CMainCatalog* catalogue = nullptr;
    std::atomic<CKeywordListClient*> client{nullptr};
    std::atomic<int32_t> lastLoadedType{-1};
    CNamedMutex mutex{"CKeyWordsViewDataAdapter_mutex", false};
    std::atomic<bool> running{false};
    std::atomic<int32_t> writeIndex{0};
    std::atomic<int32_t> readIndex{0};
    std::array<KeywordRequest, kRingSize> ring{};
    bool onBus = false;
};
