// An owning list of text tuples with a lookup by the first text.
#pragma once

#include "webserver/core/CTextTuple.h"

#include <memory>
#include <string>
#include <vector>

class CTextTupleList
{
public:
    CTextTupleList() = default;
    CTextTupleList(const CTextTupleList&) = delete;
    CTextTupleList& operator=(const CTextTupleList&) = delete;
    virtual ~CTextTupleList() = default;

    // Takes the tuple over; false for null.
    bool Add(CTextTuple* tuple);
    int32_t Count() const { return static_cast<int32_t>(tuples.size()); }
    CTextTuple* GetAt(int32_t index) const;
    // The underlying list, in the order added.
    const std::vector<std::unique_ptr<CTextTuple>>& GetList() const { return tuples; }
    // Tuple by tuple in order: text 1, then text 2 when it is not empty. Empty when the list is.
    std::string JoinTexts() const;
    // The first tuple whose text 1 equals the text exactly (case-sensitive), or null.
    CTextTuple* FindByText1(const char* text) const;
    // Unlinks the tuple without deleting it: the caller owns it again. True when found.
    bool Remove(CTextTuple* tuple);

private:
    std::vector<std::unique_ptr<CTextTuple>> tuples;
};
