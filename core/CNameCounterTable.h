// The application's 32 named integer values: long-running views set a value under their class
// name while they work, and the application reads them back to answer whether it is busy.
// Names compare exactly (case-sensitive). Workers set values while the user-interface thread
// reads them: every look at the slots holds the table's lock.
#pragma once

#include "core/CBoundedCounter.h"
#include "core/CRootObject.h"
#include "core/CStringObject.h"

#include <cstdint>
#include <mutex>

class CNameCounterTable : public CRootObject
{
public:
    static constexpr int32_t kSize = 32;

    explicit CNameCounterTable(CRootObject* owner);
    CNameCounterTable(const CNameCounterTable&) = delete;
    CNameCounterTable& operator=(const CNameCounterTable&) = delete;
    ~CNameCounterTable() override;

    // Takes over the name. Sets the value of the entry of that name, or stores a new entry in
    // the first free slot; false (nothing stored) for a null name or a full table.
    virtual bool SetNamedValue(CStringObject* name, int32_t value);
    // Takes over the name; 0 when no entry has it.
    virtual int32_t GetNamedValue(CStringObject* name);

private:
    int32_t FindSlot(const CStringObject& name) const;

    CRootObject* owner;
    mutable std::mutex lock;   // guards names and counters
    CStringObject* names[kSize] = {};
    CBoundedCounter* counters[kSize] = {};
    int32_t size = kSize;
};
