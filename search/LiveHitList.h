// The running hand-over of pattern-search hits: the search's worker appends hits while the
// search result view's worker takes them. A hit is published (the count raised) only once a
// successor is linked behind it, so the consumer never reads a hit whose next link may still
// change; the last hit is taken when the search has ended (TakeRest).
#pragma once

#include "imaging/CImageRecord.h"

#include <atomic>
#include <cstdint>

struct PatternSearchHit
{
    int64_t mediumId = 0;
    int64_t virtualEntryId = 0;
    int64_t fileId = 0;
    int32_t rotation = 0;
    int32_t origWidth = 0;
    int32_t origHeight = 0;
    int32_t keywordLength = 0;
    int32_t effects = 0;
    int32_t rating = 0;
    int32_t colorLabel = 0;
    char fileName[516] = {};
    PatternHitList hits;
    int32_t reserved = 0;
    PatternSearchHit* next = nullptr;
};

class LiveHitList
{
public:
    LiveHitList() = default;
    ~LiveHitList();   // frees every hit
    LiveHitList(const LiveHitList&) = delete;
    LiveHitList& operator=(const LiveHitList&) = delete;

    // Producer: takes the hit over and links it behind the last one.
    void Append(PatternSearchHit* hit);
    // Consumer: the next published hit, or null while none is waiting.
    PatternSearchHit* TakeNext();
    // Consumer, after the search has ended: the next hit including the unpublished last one.
    PatternSearchHit* TakeRest();

    int32_t Published() const { return published.load(); }
    int32_t Consumed() const { return consumed.load(); }
    PatternSearchHit* First() const { return first; }
    PatternSearchHit* Last() const { return last; }
    PatternSearchHit* NextToConsume() const { return nextToConsume; }

private:
    std::atomic<int32_t> published{0};
    std::atomic<int32_t> consumed{0};
    PatternSearchHit* first = nullptr;
    PatternSearchHit* last = nullptr;
    PatternSearchHit* nextToConsume = nullptr;
    bool restTaken = false;
};
