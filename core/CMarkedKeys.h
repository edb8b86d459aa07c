// The marked pictures of a list as their catalogue keys (files' ids of the catalogue, or the
// images' ids of a virtual folder), in list order: what the keyword views need of a change of
// marks. The keys are not copied out of the list: a copy holds the list's blocks of keys and the
// marks' ranges, so "mark all" over a million hands on a few ranges, and each receiver reads the
// keys it needs when it needs them. A copy shares all of it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CMarkedKeys
{
public:
    using KeyBlock = std::shared_ptr<const std::vector<int64_t>>;

    // The folder (kind 0) or virtual folder (kind 1) whose pictures the list held, every one.
    struct WholeScope
    {
        int32_t kind = 0;
        int64_t id = 0;
    };

    // Keys given one by one.
    CMarkedKeys(int32_t kind, std::vector<int64_t> keys);
    // The positions in `ranges` (first, end) of a list whose keys are `blocks`, each block
    // starting at its entry in `starts`, less the positions in `leftOut` (sorted); `scope` when
    // the list is a whole folder or virtual folder.
    CMarkedKeys(int32_t kind, std::vector<KeyBlock> blocks, std::vector<int32_t> starts,
                std::vector<std::pair<int32_t, int32_t>> ranges, std::vector<int32_t> leftOut,
                const WholeScope* scope);

    // 0 catalogue files, 1 virtual-folder images.
    int32_t Kind() const { return kind; }
    int32_t Count() const { return count; }
    // The keys in list order.
    std::vector<int64_t> Keys() const;
    void ForEachKey(const std::function<void(int64_t)>& fn) const;
    // The folder or virtual folder when every one of its pictures is marked, else null: its
    // kept counts are then those of the marked.
    const WholeScope* AllOf() const { return allOf ? &*allOf : nullptr; }
    // Whether the two are copies of one set of marks (they share its keys).
    bool SharesKeysWith(const CMarkedKeys& other) const { return marked == other.marked; }

private:
    struct Shared
    {
        std::vector<KeyBlock> blocks;
        std::vector<int32_t> starts;
        std::vector<std::pair<int32_t, int32_t>> ranges;
        std::vector<int32_t> leftOut;
    };

    int32_t kind = 0;
    int32_t count = 0;
    std::shared_ptr<const Shared> marked;
    std::shared_ptr<const WholeScope> allOf;
};
