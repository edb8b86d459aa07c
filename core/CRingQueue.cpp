/*
 * Passes heap blocks from producers to a consumer through a fixed ring of slots. Push works under
 * the mutex, while Pop takes no lock and therefore suits one consumer at a time. Blocks must come
 * from the malloc family, as ViewCommand::New's do, because the destructor frees those left over.
 */
#include "core/CRingQueue.h"
#include "core/ViewCommand.h"

#include <cstdio>
#include <cstdlib>

ViewCommand* ViewCommand::New(int32_t code, int32_t value, int32_t argument, void* object, int32_t operation)
{
    auto* command = static_cast<ViewCommand*>(std::calloc(1, sizeof(ViewCommand)));
    if (command)
        *command = ViewCommand{code, value, argument, object, operation};
    return command;
}

void ViewCommand::Free(void* command)
{
    std::free(command);
}

CRingQueue::CRingQueue(int32_t capacityIn, const char* mutexName)
    : capacity(capacityIn > 0 ? capacityIn : 1), mutex(new CNamedMutex(mutexName, false)),
      slots(new RingSlot[static_cast<size_t>(capacityIn > 0 ? capacityIn : 1)])
{
    for (int32_t i = 0; i < capacity; ++i)
        slots[i].store(nullptr);
}

CRingQueue::~CRingQueue()
{
    for (int32_t i = 0; i < capacity; ++i)
        std::free(slots[i].exchange(nullptr));
    delete mutex;
}

int CRingQueue::Push(void* block)
{
    // Gives up after a second; on any result of 0 the block still belongs to the caller.
    if (!block || !mutex->Lock(1000))
        return 0;
    const int32_t index = writeIndex.load();
    // The slot is checked too, because Pop lowers the count before the consumer has emptied the
    // slot.
    if (pending.load() >= capacity || slots[index].load() != nullptr) {
        mutex->Unlock();
        std::fprintf(stderr, "tovix: command queue full (%d entries), command refused\n", capacity);
        return 0;
    }
    slots[index].store(block);
    writeIndex.store(index + 1 < capacity ? index + 1 : 0);
    pending.fetch_add(1);  // publishes the slot to the consumer
    mutex->Unlock();
    return 1;
}

RingSlot* CRingQueue::Pop()
{
    if (pending.load() == 0)
        return nullptr;
    const int32_t index = readIndex.load();
    readIndex.store(index + 1 < capacity ? index + 1 : 0);
    pending.fetch_sub(1);
    // Hands out the slot, not the block: the consumer must take the block and store null, or Push
    // refuses once it comes round to this slot.
    RingSlot* slot = &slots[index];
    return slot->load() ? slot : nullptr;
}
