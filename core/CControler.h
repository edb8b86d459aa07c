// The program's message bus. Objects register as listeners; a message (a 32-bit code and
// three words) is offered to the listeners in slot order until one returns true. Posted
// messages wait in a ring of 2048 and are delivered one per tick of the main window's 50 ms
// bus timer (PumpTimerTick), on the user-interface thread; sent messages are delivered at
// once on the sender's thread. Objects that need a regular tick register as timer clients.
//
// Post may be called from any thread. A full ring refuses the message (Post returns false
// and logs it) instead of overwriting messages not delivered yet.
//
// An object leaves the bus (RemoveListener, RemoveTimerClient) before it goes: one destroyed
// while a slot still holds it is reported with the class that registered it
// (core/LifetimeFault.h; the test builds end there) and then taken out of every bus.
#pragma once

#include "core/CRootObject.h"
#include "core/CThreadBase.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <typeinfo>

class CControler : public CThreadBase
{
public:
    static constexpr int32_t kRingSize = 2048;
    static constexpr int32_t kMaxListeners = 2048;
    static constexpr int32_t kMaxTimerClients = 128;

    CControler();
    // Objects still registered stay alive; they are no longer counted as on a bus.
    ~CControler() override;

    // Stores the message for a later tick; false (and a log line) when the ring is full.
    virtual bool Post(int32_t code, BusWord word1, BusWord word2, BusWord word3);
    // Delivers at once on the calling thread; true when a listener took it. The code -1
    // instead drops every posted message not delivered yet.
    virtual bool Send(int32_t code, BusWord word1, BusWord word2, BusWord word3);
    virtual bool HasPending();
    // Delivers the oldest posted message (nothing when none is pending).
    virtual void DispatchOne();
    // Registers at the first free slot unless the object sits in a slot before it.
    virtual void AddListener(CRootObject* object);
    virtual void RemoveListener(CRootObject* object);
    virtual void AddTimerClient(CRootObject* object);
    virtual void RemoveTimerClient(CRootObject* object);
    virtual bool HasTimerClients();
    virtual void TickTimerClients();

    // Drops the posted messages not delivered yet whose third word is the object, keeping
    // the others in order; returns how many were dropped.
    int32_t DropPendingFor(BusWord object);

    // One tick of the bus timer: delivers one pending message, then ticks the timer clients.
    // The main window's timer calls it every 50 ms; tests call it directly.
    void PumpTimerTick();

    int32_t GetListenerCount() const { return listeners.count.load(); }
    int32_t GetTimerClientCount() const { return timerClients.count.load(); }

protected:
    // One registration table: its count, its slots and the class each registered object had
    // then (for the report of one destroyed while still held).
    template <int32_t Size>
    struct Slots
    {
        std::atomic<int32_t> count{0};
        std::atomic<CRootObject*> objects[Size] = {};
        const std::type_info* classes[Size] = {};
    };

    bool Deliver(int32_t code, BusWord word1, BusWord word2, BusWord word3);
    template <int32_t Size>
    static void AddTo(Slots<Size>& table, CRootObject* object);
    // Empties the first slot that holds the object; the class it was registered as, or null
    // when no slot held it.
    template <int32_t Size>
    static const std::type_info* RemoveFrom(Slots<Size>& table, CRootObject* object);
    // Called by the destructor of an object that a slot still holds.
    static void DestroyedWhileRegistered(CRootObject* object);

    int32_t writeIndex = 0;
    int32_t readIndex = 0;
    int32_t pending = 0;
    int32_t codes[kRingSize] = {};
    BusWord words1[kRingSize] = {};
    BusWord words2[kRingSize] = {};
    BusWord words3[kRingSize] = {};
    std::mutex ringLock;  // posts come from several threads at once

    Slots<kMaxListeners> listeners;
    Slots<kMaxTimerClients> timerClients;
    std::mutex registrationLock;   // also guards the classes
};
