// The pattern search of the image search view: runs one category's trained cascade over the
// stored thumbnail of every picture of every active medium and appends each hit at once to
// the live list that the search result view reads. Runs on the view's worker.
#pragma once

#include <cstdint>

class CBoundedCounter;
class CCategoryDatabase;
class CJpegBlobDecoder;
class CMainCatalog;
class LiveHitList;

class CPatternSearch
{
public:
    static constexpr int32_t kSmallestSide = 25;

    // The number of hits, or -1 when the category has no model. `cancel` (set to 1 by the
    // user-interface thread) is read before every picture; `newestFirst` orders the media by
    // date, newest first, instead of by folder name.
    static int32_t Run(CMainCatalog* catalog, CCategoryDatabase* categories, int32_t category, bool newestFirst,
                       CBoundedCounter* cancel, LiveHitList* live, CJpegBlobDecoder* decoder);
};
