// Hands a stream of rows to a receiver a batch at a time: the first as soon as a screen's worth
// is there, then batches twice as large each, up to a bound, so that what the receiver redoes
// per batch (adding to its list, its title, its scroll bar) stays in proportion to the rows.
// The image search hands its hits to the result grid so (a batch an owning list of records),
// and the library hands a folder's pictures to the thumbnail grid and the strip so (a batch a
// list of keys): a person sees the first screen of a list of a million as soon as its first
// rows are read. A batch is any list with Add(row) and Count().
#pragma once

#include "core/CPtrList.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>

template <class Batch>
class CGrowingBatchesOf
{
public:
    static constexpr size_t kFirstBatch = 256;
    static constexpr size_t kLargestBatch = 32768;

    // newList makes an empty batch (an owning list of the rows' kind); hand receives each full
    // batch (taking it over), first telling whether it is the first.
    CGrowingBatchesOf(std::function<Batch*()> newList, std::function<void(Batch* batch, bool first)> hand)
        : newList(std::move(newList)), hand(std::move(hand)), batch(this->newList())
    {
    }
    CGrowingBatchesOf(const CGrowingBatchesOf&) = delete;
    CGrowingBatchesOf& operator=(const CGrowingBatchesOf&) = delete;
    ~CGrowingBatchesOf() { delete batch; }

    // Adds a row (the batch takes it over) and hands the batch on once it is full.
    template <class Row>
    void Add(Row row)
    {
        batch->Add(row);
        if (size_t(batch->Count()) >= size) {
            HandBatch();
            size = std::min(size * 2, kLargestBatch);
        }
    }
    // Hands on what is left: the first batch always (an empty list says "nothing found"), a
    // later one only when it holds rows.
    void Finish()
    {
        if (!handed || batch->Count() > 0)
            HandBatch();
    }
    bool AnyHanded() const { return handed; }

    // The receiver's side: moves a handed batch to the end of the list it shows, the list's
    // index extended (or built, if it had none) at once, so that the next look-up by position
    // does not walk the chain and a batch costs in proportion to its own rows.
    static void Append(CPtrList& list, CPtrList& batch)
    {
        list.TakeAllFrom(batch);
        list.SetIndexed(true);
        list.BuildIndex();
    }

private:
    void HandBatch()
    {
        Batch* full = batch;
        batch = newList();
        const bool first = !handed;
        handed = true;
        hand(full, first);
    }

    std::function<Batch*()> newList;
    std::function<void(Batch*, bool)> hand;
    Batch* batch;
    size_t size = kFirstBatch;
    bool handed = false;
};

using CGrowingBatches = CGrowingBatchesOf<CPtrList>;
