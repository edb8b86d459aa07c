// Sort key of a text with a value. Compare answers the other text against this one,
// ignoring ASCII case, so that an array sorted by it holds the texts in DESCENDING order;
// read it from the back for ascending order.
#pragma once

#include "core/CSortKey.h"

class CStringObject;

class CTextSortKey : public CSortKey
{
public:
    // The key takes over the text.
    CTextSortKey(CStringObject* text, int32_t value);
    CTextSortKey(CStringObject* text, uint32_t low, uint32_t high);   // value64 = high:low
    CTextSortKey(const CTextSortKey&) = delete;
    CTextSortKey& operator=(const CTextSortKey&) = delete;
    ~CTextSortKey() override;

    int32_t Compare(const CSortKey* other) const override;
    virtual const CStringObject* GetText() const;
    virtual int32_t GetValue() const;
    virtual int64_t GetValue64() const;

private:
    CStringObject* text;   // owned
    int32_t value;
    int64_t value64;
};
