/*
 * Passes messages to registered listeners, at once through Send or queued by Post until
 * DispatchOne takes them out, and gives timer clients their ticks. Both paths end in Deliver,
 * which offers the message in slot order until a listener accepts it. ringLock guards the queue
 * and registrationLock the changes to the two tables; this code holds neither while it calls
 * listeners or clients. A list of live buses lets an object destroyed while registered be removed
 * from each of them.
 */
#include "core/CControler.h"

#include "core/LifetimeFault.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Every bus alive, so that an object destroyed while registered is found on each.
struct Buses
{
    std::mutex lock;
    std::vector<CControler*> buses;
};

Buses& LiveBuses()
{
    static Buses* live = new Buses;   // never destroyed: objects may go after static destruction
    return *live;
}

}  // namespace

CControler::CControler()
{
    // The handler is static and searches the live list, so one hook serves every bus.
    CRootObject::destroyedOnBus = &CControler::DestroyedWhileRegistered;
    std::lock_guard guard(LiveBuses().lock);
    LiveBuses().buses.push_back(this);
}

CControler::~CControler()
{
    // The list lock is taken before registrationLock, as in DestroyedWhileRegistered; opposite
    // orders could deadlock. Clearing the slots also lowers busSlots of objects that outlive the
    // bus.
    std::lock_guard guard(LiveBuses().lock);
    std::erase(LiveBuses().buses, this);
    std::lock_guard registration(registrationLock);
    for (auto& slot : listeners.objects)
        if (CRootObject* object = slot.exchange(nullptr))
            --object->busSlots;
    for (auto& slot : timerClients.objects)
        if (CRootObject* object = slot.exchange(nullptr))
            --object->busSlots;
}

bool CControler::Post(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    std::lock_guard guard(ringLock);
    if (pending >= kRingSize) {
        std::fprintf(stderr, "tovix: bus ring full (%d messages), message %d refused\n", kRingSize, code);
        return false;
    }
    // The index is wrapped on use, not on increment: after the last slot is filled it equals
    // kRingSize until the next Post.
    if (writeIndex > kRingSize - 1)
        writeIndex = 0;
    codes[writeIndex] = code;
    words1[writeIndex] = word1;
    words2[writeIndex] = word2;
    words3[writeIndex] = word3;
    ++writeIndex;
    ++pending;
    return true;
}

bool CControler::Send(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    // Code -1 is not delivered: it empties the queue and returns false.
    if (code == -1) {
        std::lock_guard guard(ringLock);
        writeIndex = 0;
        readIndex = 0;
        pending = 0;
        return false;
    }
    return Deliver(code, word1, word2, word3);
}

// Packs the kept messages towards readIndex in their old order. The write index never overtakes
// the read index, so no unread message is overwritten. With pending words3 A, B, A from slot 0 and
// A dropped, B moves to slot 0, writeIndex becomes 1 and the result is 2.
int32_t CControler::DropPendingFor(BusWord object)
{
    std::lock_guard guard(ringLock);
    int32_t kept = 0;
    int32_t read = readIndex;
    int32_t write = readIndex;
    for (int32_t i = 0; i < pending; ++i, ++read) {
        if (read > kRingSize - 1)
            read = 0;
        if (words3[read] == object)
            continue;
        if (write > kRingSize - 1)
            write = 0;
        codes[write] = codes[read];
        words1[write] = words1[read];
        words2[write] = words2[read];
        words3[write] = words3[read];
        ++write;
        ++kept;
    }
    const int32_t dropped = pending - kept;
    pending = kept;
    writeIndex = write;
    return dropped;
}

bool CControler::HasPending()
{
    std::lock_guard guard(ringLock);
    return pending > 0;
}

void CControler::DispatchOne()
{
    int32_t code;
    BusWord word1, word2, word3;
    {
        std::lock_guard guard(ringLock);
        if (pending == 0)
            return;
        if (readIndex > kRingSize - 1)
            readIndex = 0;
        code = codes[readIndex];
        word1 = words1[readIndex];
        word2 = words2[readIndex];
        word3 = words3[readIndex];
        ++readIndex;
        --pending;
    }
    Deliver(code, word1, word2, word3);  // without the lock: listeners post in turn
}

bool CControler::Deliver(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    // Holding registrationLock here would deadlock a handler that adds or removes a listener.
    // Freed slots are refilled, so slot order need not be registration order.
    for (auto& slot : listeners.objects) {
        if (CRootObject* listener = slot.load())
            if (listener->HandleMessage(code, word1, word2, word3))
                return true;
    }
    return false;
}

template <int32_t Size>
void CControler::AddTo(Slots<Size>& table, CRootObject* object)
{
    if (!object)
        return;
    for (int32_t i = 0; i < Size; ++i) {
        CRootObject* held = table.objects[i].load();
        if (held == object)
            return;
        if (!held) {
            // The class is noted while the object is whole: inside a base class destructor, typeid
            // would name that base.
            table.classes[i] = &typeid(*object);
            ++object->busSlots;
            table.objects[i].store(object);
            ++table.count;
            return;
        }
    }
    std::fprintf(stderr, "tovix: bus registration table full (%d), object not registered\n", Size);
}

template <int32_t Size>
const std::type_info* CControler::RemoveFrom(Slots<Size>& table, CRootObject* object)
{
    if (!object)
        return nullptr;
    for (int32_t i = 0; i < Size; ++i) {
        if (table.objects[i].load() == object) {
            table.objects[i].store(nullptr);
            --object->busSlots;
            if (table.count.load() > 0)
                --table.count;
            // The class entry outlasts the freed slot, and a non-null result also tells the caller
            // that the object was found.
            return table.classes[i];
        }
    }
    return nullptr;
}

void CControler::AddListener(CRootObject* object)
{
    std::lock_guard guard(registrationLock);
    AddTo(listeners, object);
}

void CControler::RemoveListener(CRootObject* object)
{
    std::lock_guard guard(registrationLock);
    RemoveFrom(listeners, object);
}

void CControler::AddTimerClient(CRootObject* object)
{
    std::lock_guard guard(registrationLock);
    AddTo(timerClients, object);
}

void CControler::RemoveTimerClient(CRootObject* object)
{
    std::lock_guard guard(registrationLock);
    RemoveFrom(timerClients, object);
}

void CControler::DestroyedWhileRegistered(CRootObject* object)
{
    const std::type_info* registeredAs = nullptr;
    bool listener = false, timerClient = false;
    {
        std::lock_guard guard(LiveBuses().lock);
        for (CControler* bus : LiveBuses().buses) {
            std::lock_guard registration(bus->registrationLock);
            // RemoveFrom frees one slot per call, so it is repeated until it finds none.
            while (const std::type_info* type = RemoveFrom(bus->listeners, object)) {
                registeredAs = type;
                listener = true;
            }
            while (const std::type_info* type = RemoveFrom(bus->timerClients, object)) {
                registeredAs = type;
                timerClient = true;
            }
        }
    }
    // The report is made after the locks are released; an object found on no bus goes unreported.
    if (!registeredAs)
        return;
    ReportLifetimeFault(*registeredAs, listener && timerClient ? "destroyed while still a bus listener and timer client"
                                       : listener             ? "destroyed while still a bus listener"
                                                              : "destroyed while still a bus timer client");
}

bool CControler::HasTimerClients()
{
    return timerClients.count.load() > 0;
}

void CControler::TickTimerClients()
{
    for (auto& slot : timerClients.objects)
        if (CRootObject* client = slot.load())
            client->OnTick();
}

void CControler::PumpTimerTick()
{
    // At most one queued message is handled per call, so a backlog drains over several ticks;
    // timer clients run after it.
    if (HasPending())
        DispatchOne();
    if (HasTimerClients())
        TickTimerClients();
}
