/*
 * Links hits into one chain and counts them on both sides. After three appends published is 2:
 * TakeNext yields two hits, TakeRest the third.
 */
#include "search/LiveHitList.h"

LiveHitList::~LiveHitList()
{
    // Hits already taken are still linked and are freed here too.
    for (PatternSearchHit* hit = first; hit;) {
        PatternSearchHit* next = hit->next;
        delete hit;
        hit = next;
    }
}

void LiveHitList::Append(PatternSearchHit* hit)
{
    if (!hit)
        return;
    hit->next = nullptr;
    if (!first) {
        first = last = nextToConsume = hit;
        return;
    }
    last->next = hit;
    last = hit;
    // The release pairs with TakeNext's acquire, so the link is visible before the count.
    published.fetch_add(1, std::memory_order_release);
}

PatternSearchHit* LiveHitList::TakeNext()
{
    if (consumed.load() >= published.load(std::memory_order_acquire) || !nextToConsume)
        return nullptr;
    PatternSearchHit* hit = nextToConsume;
    nextToConsume = hit->next;
    consumed.fetch_add(1);
    return hit;
}

PatternSearchHit* LiveHitList::TakeRest()
{
    if (PatternSearchHit* hit = TakeNext())
        return hit;
    // Only the last hit is left unpublished.
    if (restTaken || !nextToConsume || nextToConsume != last)
        return nullptr;
    // nextToConsume stays on the last hit, so this flag prevents a second hand-out.
    restTaken = true;
    consumed.fetch_add(1);
    return last;
}
