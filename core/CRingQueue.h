// A bounded queue of heap blocks (the views' ViewCommand records) from producers on any
// thread to one consumer (the owner's worker). The producer side is serialised by a named
// mutex; the consumer takes no lock.
//
// A full queue refuses a new block (Push returns 0 and logs it) instead of overwriting a block
// that was not read yet; a slot also counts as taken until the consumer has cleared it.
//
// Blocks are plain C heap blocks (std::malloc, ViewCommand::New): the destructor frees those
// still queued with std::free.
#pragma once

#include "core/CNamedMutex.h"

#include <atomic>
#include <cstdint>
#include <memory>

using RingSlot = std::atomic<void*>;

class CRingQueue
{
public:
    CRingQueue(int32_t capacity, const char* mutexName);
    CRingQueue(const CRingQueue&) = delete;
    CRingQueue& operator=(const CRingQueue&) = delete;

    virtual ~CRingQueue();
    // 1 when stored; 0 when the mutex was not had within 1000 ms or the queue is full: the
    // caller then keeps (and frees) its block.
    virtual int Push(void* block);
    // The oldest slot, or null when the queue is empty. The consumer reads the block from the
    // slot, handles and frees it and then clears the slot (`*slot = nullptr`).
    virtual RingSlot* Pop();

    int32_t Capacity() const { return capacity; }
    int32_t Pending() const { return pending.load(); }

protected:
    std::atomic<int32_t> writeIndex{0};
    std::atomic<int32_t> readIndex{0};
    int32_t capacity;
    CNamedMutex* mutex;
    std::unique_ptr<RingSlot[]> slots;

private:
    std::atomic<int32_t> pending{0};
};
