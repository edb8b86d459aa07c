// Holds two picture-record lists, each made on first request with the given parameters and
// destroyed with the pair (or on request, to start afresh).
#pragma once

#include "core/CRootObject.h"

#include <cstdint>

class CPictureRecordList;

class CPictureListPair : public CRootObject
{
public:
    CPictureListPair() = default;
    CPictureListPair(const CPictureListPair&) = delete;
    CPictureListPair& operator=(const CPictureListPair&) = delete;
    ~CPictureListPair() override;

    // The first list: with `reset` the held one is destroyed first; when none is held a new
    // CPictureRecordList(rasterSide, secondParameter) is made. The pair keeps it.
    virtual CPictureRecordList* First(bool reset, int32_t rasterSide, int32_t secondParameter);
    virtual CPictureRecordList* Second(bool reset, int32_t rasterSide, int32_t secondParameter);

private:
    static CPictureRecordList* Held(CPictureRecordList*& list, bool reset, int32_t rasterSide,
                                    int32_t secondParameter);

    CPictureRecordList* first = nullptr;
    CPictureRecordList* second = nullptr;
};
