/*
 * Keeps process-wide totals of reserved bytes under one mutex. Take adds to them, sleeping on a
 * condition variable while there is no room, and Release subtracts and wakes the sleepers. The
 * count of a thread's own reservations is thread_local, so a reservation must be released on the
 * thread that took it.
 */
#include "imaging/CDecodeBudget.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

std::mutex lock;
std::condition_variable released;
int64_t heldBytes = 0;
int64_t peakBytes = 0;
int32_t holders = 0;
thread_local int32_t heldByThisThread = 0;

} // namespace

bool CDecodeBudget::Reservation::Take(int64_t bytes, bool reduced, int64_t dataBytes)
{
    Release();
    bytes = std::max<int64_t>(bytes, 0);
    // dataBytes below 2^40 keep the product in range.
    const int64_t most = std::max(kMaxReducedBytes, std::min<int64_t>(dataBytes, int64_t(1) << 40) * kBytesPerDataByte);
    if (reduced && bytes > most) {
        std::fprintf(stderr, "tovix: picture too large: decoding it would hold %lld MB, over the %lld MB limit\n",
                     static_cast<long long>(bytes >> 20), static_cast<long long>(most >> 20));
        return false;
    }
    std::unique_lock guard(lock);
    // With no holders the wait ends at once, even for a request above the total.
    if (heldByThisThread == 0)
        released.wait(guard, [&] { return holders == 0 || heldBytes + bytes <= kTotalBytes; });
    heldBytes += bytes;
    peakBytes = std::max(peakBytes, heldBytes);
    ++holders;
    ++heldByThisThread;
    held = bytes;
    taken = true;
    return true;
}

void CDecodeBudget::Reservation::Release()
{
    if (!taken)
        return;
    {
        std::lock_guard guard(lock);
        heldBytes -= held;
        --holders;
        --heldByThisThread;
    }
    // All waiters are woken because they need different amounts, and after unlocking so that they
    // can take the mutex.
    released.notify_all();
    held = 0;
    taken = false;
}

int64_t CDecodeBudget::HeldBytes()
{
    std::lock_guard guard(lock);
    return heldBytes;
}

int64_t CDecodeBudget::PeakBytes()
{
    std::lock_guard guard(lock);
    return peakBytes;
}

void CDecodeBudget::ResetPeak()
{
    std::lock_guard guard(lock);
    peakBytes = heldBytes;
}
