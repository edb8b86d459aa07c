/*
 * Holds a list of catalogue keys in shareable blocks and turns positions into records in one of
 * two ways. A readable list loads pages by key through its reader and lets the least recently used
 * go, while a list built from handed-over records answers from those alone. Positions map to keys
 * through the start of each block, so blocks, starts and count have to change together. Marks are
 * kept by position and don't depend on whether a record is held. Held records belong to the list,
 * which frees their pictures before the records themselves.
 */
#include "views/browse/grid/CPictureList.h"

#include "core/CPtrList.h"
#include "ui/CDibBitmap.h"
#include "imaging/CImageRecord.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Pictures go first, because deleting the record leaves them allocated. The slot is nulled so that
// a second pass over it does nothing.
void FreeRecord(CImageRecord*& record)
{
    if (!record) return;
    CPictureList::FreePictures(record);
    delete record;
    record = nullptr;
}

// Reads the records of keys a bounded number at a time (the statement binds each key) and
// hands them back by key.
constexpr size_t kKeysPerRead = 500;

// With 1200 keys the reader is called three times, for 500, 500 and 200. The caller owns the
// records in the returned map and has to delete those it doesn't take. Without a reader the map is
// empty, which callers treat as keys not found.
std::unordered_map<int64_t, CImageRecord*> ReadByKey(const CPictureList::Reader& reader, int32_t kind,
                                                     const std::vector<int64_t>& keys)
{
    std::unordered_map<int64_t, CImageRecord*> found;
    if (!reader) return found;
    for (size_t from = 0; from < keys.size(); from += kKeysPerRead) {
        const std::vector<int64_t> part(keys.begin() + from, keys.begin() + std::min(keys.size(), from + kKeysPerRead));
        reader(kind, part, [&](CImageRecord* record) {
            // A key asked for twice may come back twice, for instance from two parts. The first
            // record stays in the map and the later one is deleted here, so it doesn't leak.
            auto [at, added] = found.emplace(record->CatalogKey(), record);
            if (!added) delete record;
        });
    }
    return found;
}

}  // namespace

void CPictureList::FreePictures(CImageRecord* record)
{
    delete record->bitmap;
    record->bitmap = nullptr;
    delete[] record->pixels;
    record->pixels = nullptr;
}

CPictureList::CPictureList(int32_t kind, std::vector<int64_t> keys) : kind(kind)
{
    if (!keys.empty()) AppendBlocks({std::make_shared<std::vector<int64_t>>(std::move(keys))});
}

// The kind comes from the list's user value. With readable false, lookups go to given, where the
// record at index i belongs to the key at index i; marks are set by that same index.
CPictureList::CPictureList(CPtrList& records) : kind(records.GetUserValue()), readable(false)
{
    std::vector<int64_t> keys;
    keys.reserve(size_t(records.Count()));
    given.reserve(size_t(records.Count()));
    for (void* item = records.Iterate(true); item; item = records.Iterate(false)) {
        auto* record = static_cast<CImageRecord*>(item);
        if (record->marked) marks.Set(int32_t(keys.size()), true);
        keys.push_back(record->CatalogKey());
        given.push_back(record);
    }
    if (!keys.empty()) AppendBlocks({std::make_shared<std::vector<int64_t>>(std::move(keys))});
    CPtrList(false).TakeAllFrom(records);   // the records are this list's now
}

CPictureList::~CPictureList()
{
    Clear();
}

void CPictureList::Clear()
{
    for (Page& page : pagesHeld) LetGo(page);
    pagesHeld.clear();
    for (CImageRecord*& record : given) FreeRecord(record);
    given.clear();
    blocks.clear();
    starts.clear();
    marks.Clear();
    count = 0;
    wholeScope.reset();
}

std::unique_ptr<CPictureList> CPictureList::ShareKeys() const
{
    auto list = std::make_unique<CPictureList>(kind, std::vector<int64_t>{});
    // Copies the pointers to the blocks, not the keys. Each block now has more than one holder,
    // which is what makes a later Add on either list open a block of its own.
    list->blocks = blocks;
    list->starts = starts;
    list->count = count;
    return list;
}

// A block's start is the count before it is added: blocks of 10 and 5 keys put into an empty list
// give starts 0 and 10 and a count of 15.
void CPictureList::AppendBlocks(const std::vector<KeyBlock>& more)
{
    for (const KeyBlock& block : more) {
        if (!block || block->empty()) continue;
        starts.push_back(count);
        blocks.push_back(block);
        count += int32_t(block->size());
    }
}

void CPictureList::Add(int64_t key)
{
    // A block another list holds too stays as it is: the key starts a block of this list's own.
    if (blocks.empty() || blocks.back().use_count() != 1) {
        blocks.push_back(std::make_shared<std::vector<int64_t>>());
        starts.push_back(count);
    }
    blocks.back()->push_back(key);
    ++count;
    // With one more key the list may no longer be exactly the folder, so the claim to hold it
    // whole is dropped.
    wholeScope.reset();
    // Keeps given as long as the key list; the new position holds null, as no record came with the
    // key.
    if (!readable) given.resize(size_t(count), nullptr);
}

// upper_bound finds the first block that starts after index, and the block before it holds the
// key: with starts 0 and 10, index 12 is block 1, offset 2. The index has to lie between 0 and
// count - 1.
int64_t CPictureList::KeyAt(int32_t index) const
{
    const size_t block = size_t(std::upper_bound(starts.begin(), starts.end(), index) - starts.begin()) - 1;
    return (*blocks[block])[size_t(index - starts[block])];
}

int32_t CPictureList::IndexOf(int64_t key) const
{
    for (size_t b = 0; b < blocks.size(); ++b) {
        const auto at = std::find(blocks[b]->begin(), blocks[b]->end(), key);
        if (at != blocks[b]->end()) return starts[b] + int32_t(at - blocks[b]->begin());
    }
    return -1;
}

// Takes the positions from first up to but not including end, block by block. With blocks of 10
// and 5 keys, 8 to 12 takes two keys from the first block and two from the second. The end must
// not exceed count, or the loop would go past the last block.
std::vector<int64_t> CPictureList::KeysBetween(int32_t first, int32_t end) const
{
    std::vector<int64_t> keys;
    keys.reserve(size_t(std::max(0, end - first)));
    if (first >= end) return keys;
    size_t b = size_t(std::upper_bound(starts.begin(), starts.end(), first) - starts.begin()) - 1;
    for (int32_t i = first; i < end; ++b) {
        const std::vector<int64_t>& block = *blocks[b];
        const size_t from = size_t(i - starts[b]);
        const size_t to = std::min(block.size(), from + size_t(end - i));
        keys.insert(keys.end(), block.begin() + from, block.begin() + to);
        i += int32_t(to - from);
    }
    return keys;
}

// Returns the slot's address, so that "no page here" (null) differs from "looked at, no record" (a
// slot containing null). It doesn't move the page to the front, so looking has no effect on which
// page is let go next.
CImageRecord* const* CPictureList::FindHeld(int32_t index) const
{
    if (!readable) return size_t(index) < given.size() ? &given[size_t(index)] : nullptr;
    const int32_t number = index / kPageSize;
    for (const Page& page : pagesHeld) {
        if (page.number != number) continue;
        const size_t offset = size_t(index - number * kPageSize);
        return offset < page.records.size() ? &page.records[offset] : nullptr;
    }
    return nullptr;
}

CImageRecord* CPictureList::At(int32_t index)
{
    if (index < 0 || index >= Count()) return nullptr;
    if (!readable) return size_t(index) < given.size() ? given[size_t(index)] : nullptr;
    const int32_t number = index / kPageSize;
    const auto held = std::find_if(pagesHeld.begin(), pagesHeld.end(), [&](const Page& page) { return page.number == number; });
    Page* page = nullptr;
    if (held == pagesHeld.end()) {
        // A new page starts with no records, so the offset lies past its end and ReadOn below
        // fills it. Index 130 is page 2, offset 2.
        pagesHeld.push_front(Page{number, {}});
        page = &pagesHeld.front();
    } else {
        page = &Touch(held);
    }
    const size_t offset = size_t(index - number * kPageSize);
    // A page read while it was the list's short end is read on once keys came after it.
    if (offset >= page->records.size()) ReadOn(*page);
    CImageRecord* record = offset < page->records.size() ? page->records[offset] : nullptr;
    // The page just used stands at the front and trimming works from the back, so the record about
    // to be returned stays held.
    LetGoOldPages();
    return record;
}

CImageRecord* CPictureList::Held(int32_t index) const
{
    if (index < 0 || index >= Count()) return nullptr;
    CImageRecord* const* held = FindHeld(index);
    return held ? *held : nullptr;
}

// Pages are walked in order of use, not in list order. The callback must not call At, which can
// reorder or drop the pages being walked.
void CPictureList::ForEachHeld(const std::function<void(CImageRecord*, int32_t)>& fn)
{
    if (!readable) {
        for (size_t i = 0; i < given.size(); ++i)
            if (given[i]) fn(given[i], int32_t(i));
        return;
    }
    for (const Page& page : pagesHeld)
        for (size_t i = 0; i < page.records.size(); ++i)
            if (page.records[i]) fn(page.records[i], page.number * kPageSize + int32_t(i));
}

void CPictureList::DropPages()
{
    for (CImageRecord* record : given)
        if (record) FreePictures(record);
    for (Page& page : pagesHeld) LetGo(page);
    pagesHeld.clear();
}

void CPictureList::TakeAllFrom(CPictureList& batch)
{
    if (&batch == this) return;
    const int32_t before = count;
    AppendBlocks(batch.blocks);
    marks.Append(batch.marks, before);
    // A batch that names the scope speaks for the whole list so far. One that adds keys without
    // naming it makes an earlier claim untrue, while an empty one changes nothing.
    if (batch.wholeScope)
        wholeScope = batch.wholeScope;
    else if (count > before)
        wholeScope.reset();
    // Records handed over go with their keys into a list that keeps them all; a list that
    // reads its pages reads theirs by key like the others.
    if (!readable) {
        // Padding to the old length first puts the batch's records at the positions of their keys;
        // the resize below fills up with nulls when the batch brought keys alone.
        given.resize(size_t(before), nullptr);
        if (!batch.readable) {
            given.insert(given.end(), batch.given.begin(), batch.given.end());
            // The pointers now stand in this list too, so they are taken out of the batch before
            // its Clear, which would free them.
            batch.given.clear();
        }
        given.resize(size_t(count), nullptr);
    }
    // Frees what wasn't taken over: the batch's read pages, and its handed-over records when this
    // list reads its own.
    batch.Clear();
}

// Looks up each held record's key among the changed copies; if a key was changed twice, the later
// copy counts. The copies stay the caller's, and the map merely points at them.
void CPictureList::TakeChangesOf(CPtrList* changed)
{
    if (!changed) return;
    std::unordered_map<int64_t, const CImageRecord*> copies;
    for (void* item = changed->Iterate(true); item; item = changed->Iterate(false))
        if (const auto* copy = static_cast<const CImageRecord*>(item)) copies[copy->CatalogKey()] = copy;
    ForEachHeld([&](CImageRecord* record, int32_t index) {
        const auto at = copies.find(KeyAt(index));
        if (at == copies.end()) return;
        record->rotation = at->second->rotation;
        record->effectsAvailable = at->second->effectsAvailable;
        FreePictures(record);
    });
}

void CPictureList::SetMarked(int32_t index, bool marked)
{
    if (index >= 0 && index < Count()) marks.Set(index, marked);
}

int32_t CPictureList::CountMarked() const
{
    return marks.Count();
}

void CPictureList::ForEachMarked(const std::function<void(int32_t)>& fn) const
{
    for (const auto& [first, end] : marks.Ranges())
        for (int32_t i = first; i < end; ++i) fn(i);
}

CMarkedKeys CPictureList::Marked() const
{
    // Known missing: its page was read (or its record handed over) and it is not there. Only
    // the held pages are looked at, not every marked position.
    std::vector<int32_t> leftOut;
    auto leaveOutMissing = [&](int32_t i, CImageRecord* record) {
        if (!record && marks.IsMarked(i)) leftOut.push_back(i);
    };
    if (!readable) {
        for (size_t i = 0; i < size_t(count); ++i)
            leaveOutMissing(int32_t(i), i < given.size() ? given[i] : nullptr);
    } else {
        for (const Page& page : pagesHeld)
            for (size_t i = 0; i < page.records.size(); ++i)
                leaveOutMissing(page.number * kPageSize + int32_t(i), page.records[i]);
    }
    // The pages were walked in order of use, so the positions are brought into list order here.
    std::sort(leftOut.begin(), leftOut.end());
    std::vector<CMarkedKeys::KeyBlock> shared(blocks.begin(), blocks.end());
    std::vector<std::pair<int32_t, int32_t>> ranges;
    // Cuts the ranges to the list: 90 to 120 in a list of 100 becomes 90 to 100.
    for (const auto& [first, end] : marks.Ranges())
        if (first < count) ranges.emplace_back(first, std::min(end, count));
    const CMarkedKeys::WholeScope scope{kind, wholeScope.value_or(0)};
    return CMarkedKeys(kind, std::move(shared), starts, std::move(ranges), std::move(leftOut),
                       wholeScope ? &scope : nullptr);
}

// Goes over the marks twice: first to gather the keys of records not held, so that they are read
// in batches, then to build the copies in list order. The records read don't enter pagesHeld, so a
// large selection doesn't push out the pages on screen. With nothing marked the result is an empty
// list, not null.
CPtrList* CPictureList::CopyMarked(Missing whenMissing)
{
    auto* copies = new CPtrList(true, new CImageRecordDeleter());
    copies->SetUserValue(kind);
    std::vector<int64_t> missing;
    ForEachMarked([&](int32_t i) {
        if (!Held(i)) missing.push_back(KeyAt(i));
    });
    std::unordered_map<int64_t, CImageRecord*> read = ReadByKey(reader, kind, missing);
    bool complete = true;
    // A record read for the copy is the copy (a list of every picture marked holds one record
    // a picture, not two); a key marked twice copies it.
    std::unordered_map<int64_t, const CImageRecord*> taken;
    ForEachMarked([&](int32_t i) {
        const int64_t key = KeyAt(i);
        CImageRecord* copy = nullptr;
        if (const CImageRecord* held = Held(i)) {
            copy = held->CopyWithoutPictures();
        } else if (const auto at = read.find(key); at != read.end() && at->second) {
            copy = at->second;
            // The copy list owns the record now; nulling the entry keeps the clean-up loop below
            // from deleting it.
            at->second = nullptr;
            taken[key] = copy;
        } else if (const auto earlier = taken.find(key); earlier != taken.end()) {
            copy = earlier->second->CopyWithoutPictures();
        }
        if (!copy) {
            complete = false;
            return;
        }
        copy->marked = 1;
        copies->Add(copy);
    });
    for (auto& [key, record] : read) delete record;
    if (!complete && whenMissing == Missing::kRefuse) {
        delete copies;
        return nullptr;
    }
    copies->SetIndexed(true);
    copies->BuildIndex();
    return copies;
}

// Reads from the end of what the page holds to the end of the page or list, whichever comes first.
// Page 1 with 10 records in a list of 100 reads positions 74 to 99.
void CPictureList::ReadOn(Page& page)
{
    const int32_t pageStart = page.number * kPageSize;
    const int32_t first = pageStart + int32_t(page.records.size());
    const int32_t end = std::min(Count(), pageStart + kPageSize);
    if (first >= end) return;
    const std::vector<int64_t> wanted = KeysBetween(first, end);
    std::unordered_map<int64_t, CImageRecord*> read = ReadByKey(reader, kind, wanted);
    const size_t from = page.records.size();
    // Keys not found keep a null slot and still count as read, so At doesn't ask the catalogue for
    // them again.
    page.records.resize(size_t(end - pageStart), nullptr);
    for (size_t j = from; j < page.records.size(); ++j) {
        // Already filled by an earlier cell with the same key.
        if (page.records[j]) continue;
        const auto at = read.find(wanted[j - from]);
        if (at == read.end() || !at->second) continue;
        page.records[j] = at->second;   // a key twice in a page: its second cell gets a copy
        at->second = nullptr;
        for (size_t k = j + 1; k < page.records.size(); ++k)
            if (wanted[k - from] == wanted[j - from] && !page.records[k])
                page.records[k] = page.records[j]->CopyWithoutPictures();
    }
    for (auto& [key, record] : read) delete record;
}

// The rotation keeps the order of the other pages. It moves pages between slots, so a reference to
// a page taken earlier may name another page afterwards.
CPictureList::Page& CPictureList::Touch(std::deque<Page>::iterator page)
{
    std::rotate(pagesHeld.begin(), page, std::next(page));
    return pagesHeld.front();
}

void CPictureList::LetGoOldPages()
{
    while (pagesHeld.size() > kPagesKept) {
        LetGo(pagesHeld.back());
        pagesHeld.pop_back();
    }
}

void CPictureList::LetGo(Page& page)
{
    for (CImageRecord*& record : page.records) FreeRecord(record);
    page.records.clear();
}
