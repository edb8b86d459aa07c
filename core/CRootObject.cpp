/*
 * Gives non-window classes default answers for bus messages and ticks, and tells the bus when an
 * object dies in one of its slots.
 */
#include "core/CRootObject.h"

std::atomic<void (*)(CRootObject*)> CRootObject::destroyedOnBus{nullptr};

CRootObject::CRootObject(const CRootObject& other) : prefs(other.prefs)
{
}

CRootObject& CRootObject::operator=(const CRootObject& other)
{
    prefs = other.prefs;
    return *this;
}

CRootObject::~CRootObject()
{
    // destroyedOnBus is loaded once, so the pointer tested is the one called.
    if (busSlots.load() != 0)
        if (auto report = destroyedOnBus.load())
            report(this);
}

bool CRootObject::HandleMessage(int32_t, BusWord, BusWord, BusWord)
{
    return false;
}

void CRootObject::OnTick()
{
}

void CRootObject::SetPrefs(CPrefsStore* store)
{
    prefs = store;
}

CPrefsStore* CRootObject::GetPrefs()
{
    return prefs;
}
