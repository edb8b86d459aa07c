/*
 * Pairs a cloned name with a bounded counter at the same index in fixed parallel arrays. Setting
 * and reading both take the lock, then find the slot by a linear scan.
 */
#include "core/CNameCounterTable.h"

#include <memory>

CNameCounterTable::CNameCounterTable(CRootObject* owner) : owner(owner) {}

CNameCounterTable::~CNameCounterTable()
{
    for (int32_t i = 0; i < size; ++i) {
        delete names[i];
        delete counters[i];
    }
}

// Does not lock: the caller must already hold the lock. Returns -1 when no slot has the name.
int32_t CNameCounterTable::FindSlot(const CStringObject& name) const
{
    for (int32_t i = 0; i < size; ++i)
        if (names[i] && names[i]->Equals(&name)) return i;
    return -1;
}

bool CNameCounterTable::SetNamedValue(CStringObject* name, int32_t value)
{
    const std::unique_ptr<CStringObject> owned(name);
    if (!name || name->IsNull()) return false;
    const std::lock_guard<std::mutex> guard(lock);
    const int32_t found = FindSlot(*name);
    if (found >= 0) {
        counters[found]->Set(value);
        return true;
    }
    for (int32_t i = 0; i < size; ++i) {
        if (names[i]) continue;
        // The table keeps its own clone because the caller's string is deleted when this method
        // returns.
        names[i] = name->Clone();
        counters[i] = new CBoundedCounter(value);
        return true;
    }
    return false;
}

int32_t CNameCounterTable::GetNamedValue(CStringObject* name)
{
    const std::unique_ptr<CStringObject> owned(name);
    if (!name || name->IsNull()) return 0;
    const std::lock_guard<std::mutex> guard(lock);
    const int32_t found = FindSlot(*name);
    return found >= 0 ? counters[found]->Get() : 0;
}
