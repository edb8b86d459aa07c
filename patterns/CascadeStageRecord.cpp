#include "patterns/CascadeStageRecord.h"

#include <cstddef>
#include <new>

void WeakClassifierRecord::Reset()
{
    theta = 0.0;
    alpha = 0.0;
    for (uint8_t& b : reserved)
        b = 0;
    parity = 0;
}

void CascadeStageRecord::Reset()
{
    reserved0 = 1.0;
    reserved1 = 1.0;
    threshold = 0.0;
    falsePositiveGoal = 0.0;
    reservedWords[0] = reservedWords[1] = 0;
    weakCount = 0;
    reserved2 = 0;
    for (WeakClassifierRecord& w : weak)
        w.Reset();
}

CascadeStageRecord* CascadeStageRecord::NewArray(int32_t count)
{
    if (count < 1)
        return nullptr;
    return new (std::nothrow) CascadeStageRecord[size_t(count)];
}

void CascadeStageRecord::DeleteArray(CascadeStageRecord* records)
{
    delete[] records;
}
