/*
 * Owns two picture record lists, each made when first asked for.
 */
#include "ui_catalogue/CPictureListPair.h"

#include "catalogue/CPictureRecordList.h"

CPictureListPair::~CPictureListPair()
{
    delete first;
    delete second;
}

// The two sizes count only when a list is made; an existing list is returned unchanged. A reset
// deletes the list, so pointers handed out earlier become invalid.
CPictureRecordList* CPictureListPair::Held(CPictureRecordList*& list, bool reset, int32_t rasterSide,
                                           int32_t secondParameter)
{
    if (reset) {
        delete list;
        list = nullptr;
    }
    if (!list)
        list = new CPictureRecordList(rasterSide, secondParameter);
    return list;
}

CPictureRecordList* CPictureListPair::First(bool reset, int32_t rasterSide, int32_t secondParameter)
{
    return Held(first, reset, rasterSide, secondParameter);
}

CPictureRecordList* CPictureListPair::Second(bool reset, int32_t rasterSide, int32_t secondParameter)
{
    return Held(second, reset, rasterSide, secondParameter);
}
