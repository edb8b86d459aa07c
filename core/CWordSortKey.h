// Sort key of one unsigned 16-bit value with 12 extra values, ascending (0xFFFF largest).
#pragma once

#include "core/CSortKey.h"

class CWordSortKey : public CSortKey
{
public:
    static constexpr int32_t kExtraCount = 12;

    explicit CWordSortKey(uint16_t key);

    int32_t Compare(const CSortKey* other) const override;
    virtual void SetExtra(int32_t index, uint16_t value);   // ignored outside 0 to 11
    virtual uint16_t GetKey() const;
    virtual uint16_t GetExtra(int32_t index) const;         // 0 outside 0 to 11

private:
    uint16_t key;
    uint16_t extra[kExtraCount] = {};
};
