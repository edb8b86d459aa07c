// The marked pictures of a list as their catalogue keys (files' ids of the catalogue, or the
// images' ids of a virtual folder), in list order: what the keyword views need of a change of
// marks. A copy shares the keys, so each receiver holds one vector for all of them, never a
// record per marked picture.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CMarkedKeys
{
public:
    CMarkedKeys(int32_t kind, std::vector<int64_t> keys)
        : kind(kind), keys(std::make_shared<const std::vector<int64_t>>(std::move(keys)))
    {
    }

    // 0 catalogue files, 1 virtual-folder images.
    int32_t Kind() const { return kind; }
    int32_t Count() const { return int32_t(keys->size()); }
    const std::vector<int64_t>& Keys() const { return *keys; }

private:
    int32_t kind = 0;
    std::shared_ptr<const std::vector<int64_t>> keys;
};
