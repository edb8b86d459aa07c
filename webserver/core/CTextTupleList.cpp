/*
 * Holds the tuples through unique_ptr and searches them one by one in the order added, so the
 * first of equal entries wins, and removing one moves those after it to a lower index.
 */
#include "webserver/core/CTextTupleList.h"

#include <algorithm>
#include <cstring>

bool CTextTupleList::Add(CTextTuple* tuple)
{
    if (!tuple)
        return false;
    tuples.emplace_back(tuple);
    return true;
}

CTextTuple* CTextTupleList::GetAt(int32_t index) const
{
    return index >= 0 && index < Count() ? tuples[static_cast<size_t>(index)].get() : nullptr;
}

std::string CTextTupleList::JoinTexts() const
{
    // No separator is put in: the tuples ("A", "1") and ("B", "2") give "A1B2".
    std::string joined;
    for (const auto& tuple : tuples) {
        if (tuple->GetText1())
            joined += tuple->GetText1();
        if (tuple->GetText2())
            joined += tuple->GetText2();
    }
    return joined;
}

CTextTuple* CTextTupleList::FindByText1(const char* text) const
{
    if (!text)
        return nullptr;
    for (const auto& tuple : tuples)
        if (tuple->GetText1() && std::strcmp(tuple->GetText1(), text) == 0)
            return tuple.get();
    return nullptr;
}

bool CTextTupleList::Remove(CTextTuple* tuple)
{
    auto found = std::find_if(tuples.begin(), tuples.end(), [tuple](const auto& p) { return p.get() == tuple; });
    if (found == tuples.end())
        return false;
    // Released before the erase, which would otherwise delete the tuple that the caller gets back.
    found->release();
    tuples.erase(found);
    return true;
}
