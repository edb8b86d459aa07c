// Sort key of one integer, ascending.
#pragma once

#include "core/CSortKey.h"

class CIntSortKey : public CSortKey
{
public:
    explicit CIntSortKey(int32_t key);

    int32_t Compare(const CSortKey* other) const override;
    virtual int32_t GetKey() const;

private:
    int32_t key;
};
