// The pictures a strip of cells shows, a list of catalogue keys in their order with a mark for
// each: a folder of a million costs a few bytes a picture. The whole records (name, rating,
// label, thumbnail) are read by key a page at a time for the cells a person looks at, and a
// few pages are kept; a list whose records were handed over whole (a search's hits) keeps
// them all, as it has no catalogue to read them from again.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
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

    void SetReader(Reader value) { reader = std::move(value); }
    int32_t Kind() const { return kind; }
    int32_t Count() const { return int32_t(keys.size()); }
    const std::vector<int64_t>& Keys() const { return keys; }
    // A key read after the others, unmarked (a batch of a query's keys as it is read).
    void Add(int64_t key);
    int64_t KeyAt(int32_t index) const { return keys[size_t(index)]; }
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

    int32_t* MarkOf(int32_t index) { return index >= 0 && index < Count() ? &marks[size_t(index)] : nullptr; }
    bool IsMarked(int32_t index) const { return index >= 0 && index < Count() && marks[size_t(index)] != 0; }
    int32_t CountMarked() const;
    // The keys of the marked pictures in list order, without reading: a picture whose page was
    // read and did not find it (deleted meanwhile) is left out.
    std::vector<int64_t> MarkedKeys() const;
    // What CopyMarked does with a marked picture whose record cannot be read (deleted
    // meanwhile): refuse the whole copy, or leave that picture out.
    enum class Missing { kRefuse, kLeaveOut };
    // An owning list of copies of the marked records in list order, each marked, read by key
    // where not held, with the list's kind as user value; null when a marked picture could
    // not be read and whenMissing says kRefuse.
    CPtrList* CopyMarked(Missing whenMissing = Missing::kRefuse);

private:
    void ReadPage(int32_t page);
    void LetGo(int32_t page);
    void Touch(int32_t page);

    int32_t kind = 0;
    std::vector<int64_t> keys;
    std::vector<int32_t> marks;
    std::vector<CImageRecord*> records;   // null where not held
    std::deque<int32_t> pagesHeld;        // read pages, most recently used first
    bool readable = true;                 // false: the records were handed over, all held
    Reader reader;
};
