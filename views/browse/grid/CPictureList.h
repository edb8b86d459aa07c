// The pictures a strip of cells shows, a list of catalogue keys in their order: a folder of a
// million costs its keys (8 bytes a picture), and the grid and the strip showing the same folder
// share them (blocks of keys that are never changed once shared). Marks take room only once a
// picture is marked. The whole records (name, rating, label, thumbnail) are read by key a page
// at a time for the cells a person looks at, and only a few pages are kept; a list whose
// records were handed over whole (a search's hits) keeps them all, as it has no catalogue to
// read them from again.
#pragma once

#include "core/CMarkedKeys.h"
#include "ui/CMarkRanges.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CImageRecord;
class CPtrList;

class CPictureList
{
public:
    static constexpr int32_t kPageSize = 64;
    static constexpr size_t kPagesKept = 16;

    // Reads the records of keys of a list's kind (0 catalogue files, 1 virtual-folder
    // images), handing each to found (which takes it over); keys not found give nothing.
    using Reader =
        std::function<void(int32_t kind, const std::vector<int64_t>& keys, const std::function<void(CImageRecord*)>& found)>;

    // Keys whose records are read once a reader is given.
    CPictureList(int32_t kind, std::vector<int64_t> keys);
    // The records of an owning list (taken over, emptied): kept, never read again.
    explicit CPictureList(CPtrList& records);
    CPictureList(const CPictureList&) = delete;
    CPictureList& operator=(const CPictureList&) = delete;
    ~CPictureList();

    // Frees the thumbnail a view made for a record (the record frees neither).
    static void FreePictures(CImageRecord* record);

    // A list of the same keys in the same order that shares them rather than copying them (the
    // strip beside the grid); its marks, pages and reader are its own, nothing marked or held.
    std::unique_ptr<CPictureList> ShareKeys() const;

    void SetReader(Reader value) { reader = std::move(value); }
    int32_t Kind() const { return kind; }
    int32_t Count() const { return count; }
    // A key read after the others, unmarked (a batch of a query's keys as it is read).
    void Add(int64_t key);
    int64_t KeyAt(int32_t index) const;
    // The first index of key, -1 when it is not in the list.
    int32_t IndexOf(int64_t key) const;

    // The record at index, its page read when not held (null: out of range or not found).
    // A page read may let the least recently used page go: a caller that holds records of
    // more than kPagesKept - 1 other pages at once must not use them after this.
    CImageRecord* At(int32_t index);
    // The record at index when it is held, without reading.
    CImageRecord* Held(int32_t index) const;
    // Calls fn(record, index) for every held record.
    void ForEachHeld(const std::function<void(CImageRecord*, int32_t)>& fn);
    // Lets every readable page go (a reload reads them anew); records handed over stay and
    // lose only their pictures.
    void DropPages();

    // The held records of the pictures a command changed take the rotation and adjustments of
    // their changed copies (found by key) and lose their pictures, to be drawn anew.
    void TakeChangesOf(CPtrList* changed);

    // The list's other batches go on at its end (the batch is emptied).
    void TakeAllFrom(CPictureList& batch);

    // The marks as ranges of positions (a click over a million is one range).
    CMarkRanges* Marks() { return &marks; }
    void SetMarked(int32_t index, bool marked);
    bool IsMarked(int32_t index) const { return marks.IsMarked(index); }
    int32_t CountMarked() const;
    // Calls fn(index) for every marked picture in list order.
    void ForEachMarked(const std::function<void(int32_t)>& fn) const;
    // The marked pictures' keys in list order, without reading and without copying the keys
    // (the list's blocks and the marks' ranges): a picture whose page was read and did not
    // find it (deleted meanwhile) is left out. Says which scope is marked whole, when the list
    // holds a whole folder or virtual folder and every picture of it is marked.
    CMarkedKeys Marked() const;
    // The list holds every picture of the folder (kind 0) or virtual folder (kind 1) `id`, as
    // read: set on a list read whole, or on the last batch of one (carried on by TakeAllFrom).
    void SetWholeScope(int64_t id) { wholeScope = id; }
    // What CopyMarked does with a marked picture whose record cannot be read (deleted
    // meanwhile): refuse the whole copy, or leave that picture out.
    enum class Missing { kRefuse, kLeaveOut };
    // An owning list of copies of the marked records in list order, each marked, read by key
    // where not held, with the list's kind as user value; null when a marked picture could
    // not be read and whenMissing says kRefuse.
    CPtrList* CopyMarked(Missing whenMissing = Missing::kRefuse);

private:
    // A page's records as far as its keys went when it was read (a page at the end of a list
    // still growing is read short, and read on when asked past what it holds); null where the
    // catalogue did not have the key.
    struct Page
    {
        int32_t number = 0;
        std::vector<CImageRecord*> records;
    };

    using KeyBlock = std::shared_ptr<std::vector<int64_t>>;

    CImageRecord* const* FindHeld(int32_t index) const;
    Page& Touch(std::deque<Page>::iterator page);
    void ReadOn(Page& page);
    void LetGoOldPages();
    static void LetGo(Page& page);
    std::vector<int64_t> KeysBetween(int32_t first, int32_t end) const;
    void AppendBlocks(const std::vector<KeyBlock>& more);
    void Clear();

    int32_t kind = 0;
    int32_t count = 0;
    // The keys in blocks (batches as they came), each starting at its entry in starts; a block
    // is written only while this list holds the one reference to it.
    std::vector<KeyBlock> blocks;
    std::vector<int32_t> starts;
    CMarkRanges marks;
    std::deque<Page> pagesHeld;           // read pages, most recently used first
    std::vector<CImageRecord*> given;     // a list handed its records: all of them
    bool readable = true;                 // false: the records were handed over, all held
    Reader reader;
    std::optional<int64_t> wholeScope;    // the folder or virtual folder of every picture listed
};
