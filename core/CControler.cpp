#include "core/CControler.h"

#include <cstdio>

CControler::CControler() = default;

CControler::~CControler() = default;

bool CControler::Post(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    std::lock_guard guard(ringLock);
    if (pending >= kRingSize) {
        std::fprintf(stderr, "tovix: bus ring full (%d messages), message %d refused\n", kRingSize, code);
        return false;
    }
    if (writeIndex > kRingSize - 1)
        writeIndex = 0;
    codes[writeIndex] = code;
    words1[writeIndex] = word1;
    words2[writeIndex] = word2;
    words3[writeIndex] = word3;
    ++writeIndex;
    ++pending;
    return true;
}

bool CControler::Send(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    if (code == -1) {
        std::lock_guard guard(ringLock);
        writeIndex = 0;
        readIndex = 0;
        pending = 0;
        return false;
    }
    return Deliver(code, word1, word2, word3);
}

int32_t CControler::DropPendingFor(BusWord object)
{
    std::lock_guard guard(ringLock);
    int32_t kept = 0;
    int32_t read = readIndex;
    int32_t write = readIndex;
    for (int32_t i = 0; i < pending; ++i, ++read) {
        if (read > kRingSize - 1)
            read = 0;
        if (words3[read] == object)
            continue;
        if (write > kRingSize - 1)
            write = 0;
        codes[write] = codes[read];
        words1[write] = words1[read];
        words2[write] = words2[read];
        words3[write] = words3[read];
        ++write;
        ++kept;
    }
    const int32_t dropped = pending - kept;
    pending = kept;
    writeIndex = write;
    return dropped;
}

bool CControler::HasPending()
{
    std::lock_guard guard(ringLock);
    return pending > 0;
}

void CControler::DispatchOne()
{
    int32_t code;
    BusWord word1, word2, word3;
    {
        std::lock_guard guard(ringLock);
        if (pending == 0)
            return;
        if (readIndex > kRingSize - 1)
            readIndex = 0;
        code = codes[readIndex];
        word1 = words1[readIndex];
        word2 = words2[readIndex];
        word3 = words3[readIndex];
        ++readIndex;
        --pending;
    }
    Deliver(code, word1, word2, word3);  // without the lock: listeners post in turn
}

bool CControler::Deliver(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    for (auto& slot : listeners) {
        if (CRootObject* listener = slot.load())
            if (listener->HandleMessage(code, word1, word2, word3))
                return true;
    }
    return false;
}

void CControler::AddTo(std::atomic<CRootObject*>* slots, int32_t size, std::atomic<int32_t>& count, CRootObject* object)
{
    if (!object)
        return;
    for (int32_t i = 0; i < size; ++i) {
        CRootObject* held = slots[i].load();
        if (held == object)
            return;
        if (!held) {
            slots[i].store(object);
            ++count;
            return;
        }
    }
    std::fprintf(stderr, "tovix: bus registration table full (%d), object not registered\n", size);
}

void CControler::RemoveFrom(std::atomic<CRootObject*>* slots, int32_t size, std::atomic<int32_t>& count,
                            CRootObject* object)
{
    if (!object)
        return;
    for (int32_t i = 0; i < size; ++i) {
        if (slots[i].load() == object) {
            slots[i].store(nullptr);
            if (count.load() > 0)
                --count;
            return;
        }
    }
}

void CControler::AddListener(CRootObject* object)
{
    std::lock_guard guard(registrationLock);
    AddTo(listeners, kMaxListeners, listenerCount, object);
}

void CControler::RemoveListener(CRootObject* object)
{
    std::lock_guard guard(registrationLock);
    RemoveFrom(listeners, kMaxListeners, listenerCount, object);
}

void CControler::AddTimerClient(CRootObject* object)
{
    std::lock_guard guard(registrationLock);
    AddTo(timerClients, kMaxTimerClients, timerClientCount, object);
}

void CControler::RemoveTimerClient(CRootObject* object)
{
    std::lock_guard guard(registrationLock);
    RemoveFrom(timerClients, kMaxTimerClients, timerClientCount, object);
}

bool CControler::HasTimerClients()
{
    return timerClientCount.load() > 0;
}

void CControler::TickTimerClients()
{
    for (auto& slot : timerClients)
        if (CRootObject* client = slot.load())
            client->OnTick();
}

void CControler::PumpTimerTick()
{
    if (HasPending())
        DispatchOne();
    if (HasTimerClients())
        TickTimerClients();
}
