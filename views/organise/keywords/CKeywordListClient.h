// What the keyword data adapter hands its results to (the keyword list of the side panel):
// its message handler, called on the adapter's thread with 260 (keyword list), 264 (no marked
// images) and 265 (keywords of the marked images), and a repaint of its list.
#pragma once

#include "core/CRootObject.h"

class CKeywordListClient
{
public:
    virtual ~CKeywordListClient() = default;
    virtual bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) = 0;
    virtual void RefreshDisplay() = 0;
};
