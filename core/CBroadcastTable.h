// Registrations of objects that the application sends each their own message: up to 32
// entries {word1, word2, word3, target}; Broadcast calls every target's HandleMessage with
// (word1, word2, word3, 0), except one.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>
#include <memory>

class CBroadcastTable
{
public:
    static constexpr int32_t kSlots = 32;

    CBroadcastTable() = default;
    CBroadcastTable(const CBroadcastTable&) = delete;
    CBroadcastTable& operator=(const CBroadcastTable&) = delete;
    virtual ~CBroadcastTable();

    // Stores the registration in the first free slot; false when all are in use.
    virtual bool Add(CRootObject* target, int32_t word1, BusWord word2, BusWord word3);
    // Frees the first registration of that target; false when there is none.
    virtual bool Remove(CRootObject* target);
    // Sends every registration in slot order whose target is not `except`; returns 0.
    virtual int32_t Broadcast(CRootObject* except);

private:
    struct Registration {
        int32_t word1;
        BusWord word2;
        BusWord word3;
        CRootObject* target;   // not owned
    };
    std::unique_ptr<Registration> slots[kSlots];
};
