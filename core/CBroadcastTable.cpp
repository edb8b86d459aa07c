/*
 * Holds registrations in a fixed array of owned slots and sends targets their stored messages. Add
 * does not look for duplicates, so a target registered twice gets two messages and needs two
 * Remove calls. Results of HandleMessage are ignored, so one target cannot stop the others.
 */
#include "core/CBroadcastTable.h"

CBroadcastTable::~CBroadcastTable() = default;

bool CBroadcastTable::Add(CRootObject* target, int32_t word1, BusWord word2, BusWord word3)
{
    for (auto& slot : slots) {
        if (slot) continue;
        slot = std::make_unique<Registration>(Registration{word1, word2, word3, target});
        return true;
    }
    return false;
}

bool CBroadcastTable::Remove(CRootObject* target)
{
    for (auto& slot : slots) {
        if (!slot || slot->target != target) continue;
        slot.reset();
        return true;
    }
    return false;
}

int32_t CBroadcastTable::Broadcast(CRootObject* except)
{
    for (auto& slot : slots) {
        if (!slot || slot->target == except || !slot->target) continue;
        // A handler may remove registrations: copy before the call.
        const Registration entry = *slot;
        // The stored word1 arrives as the message code.
        entry.target->HandleMessage(entry.word1, entry.word2, entry.word3, 0);
    }
    return 0;
}
