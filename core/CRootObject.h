// Root of most non-window classes: a virtual destructor, the bus message slot, the bus
// timer slot and the (unowned) preferences store.
#pragma once

#include <atomic>
#include <cstdint>

class CPrefsStore;

// A bus message word. Words often carry a pointer to data or an object, so they are
// pointer-sized (the code stays a 32-bit number).
using BusWord = intptr_t;

class CRootObject
{
public:
    CRootObject() = default;
    // A copy takes the prefs pointer; it is on no bus.
    CRootObject(const CRootObject& other);
    CRootObject& operator=(const CRootObject& other);
    // An object still on the bus here is reported by the bus (CControler): the bus would call
    // it after it is gone.
    virtual ~CRootObject();

    // Bus message handler; true stops the delivery. The root takes nothing.
    virtual bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3);
    // Called on every bus timer tick for registered timer clients; the root does nothing.
    virtual void OnTick();
    virtual void SetPrefs(CPrefsStore* store);
    virtual CPrefsStore* GetPrefs();

protected:
    CPrefsStore* prefs = nullptr;   // not owned

private:
    friend class CControler;
    // The bus slots (listener and timer client) that hold the object, kept by the bus.
    std::atomic<int32_t> busSlots{0};
    // Set by the bus: called by the destructor of an object that a slot still holds.
    static std::atomic<void (*)(CRootObject* object)> destroyedOnBus;
};
