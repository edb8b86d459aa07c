// Root of most non-window classes: a virtual destructor, the bus message slot, the bus
// timer slot and the (unowned) preferences store.
#pragma once

#include <cstdint>

class CPrefsStore;

// A bus message word. Words often carry a pointer to data or an object, so they are
// pointer-sized (the code stays a 32-bit number).
using BusWord = intptr_t;

class CRootObject
{
public:
    CRootObject() = default;
    CRootObject(const CRootObject&) = default;            // copies the prefs pointer
    CRootObject& operator=(const CRootObject&) = default;
    virtual ~CRootObject();

    // Bus message handler; true stops the delivery. The root takes nothing.
    virtual bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3);
    // Called on every bus timer tick for registered timer clients; the root does nothing.
    virtual void OnTick();
    virtual void SetPrefs(CPrefsStore* store);
    virtual CPrefsStore* GetPrefs();

protected:
    CPrefsStore* prefs = nullptr;   // not owned
};
