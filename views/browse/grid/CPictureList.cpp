#include "views/browse/grid/CPictureList.h"

#include "core/CPtrList.h"
#include "ui/CDibBitmap.h"
#include "imaging/CImageRecord.h"

#include <algorithm>
#include <unordered_map>

namespace {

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

std::unordered_map<int64_t, CImageRecord*> ReadByKey(const CPictureList::Reader& reader, int32_t kind,
                                                     const std::vector<int64_t>& keys)
{
    std::unordered_map<int64_t, CImageRecord*> found;
    if (!reader) return found;
    for (size_t from = 0; from < keys.size(); from += kKeysPerRead) {
        const std::vector<int64_t> part(keys.begin() + from, keys.begin() + std::min(keys.size(), from + kKeysPerRead));
        reader(kind, part, [&](CImageRecord* record) {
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

CPictureList::CPictureList(int32_t kind, std::vector<int64_t> keys)
    : kind(kind), keys(std::move(keys)), marks(this->keys.size(), 0), records(this->keys.size(), nullptr)
{
}

CPictureList::CPictureList(CPtrList& given) : kind(given.GetUserValue()), readable(false)
{
    const int32_t n = given.Count();
    keys.reserve(size_t(n));
    records.reserve(size_t(n));
    for (void* item = given.Iterate(true); item; item = given.Iterate(false)) {
        auto* record = static_cast<CImageRecord*>(item);
        keys.push_back(record->CatalogKey());
        records.push_back(record);
    }
    marks.assign(keys.size(), 0);
    for (size_t i = 0; i < records.size(); ++i) marks[i] = records[i]->marked != 0;
    CPtrList(false).TakeAllFrom(given);   // the records are this list's now
}

CPictureList::~CPictureList()
{
    for (CImageRecord*& record : records) FreeRecord(record);
}

void CPictureList::Add(int64_t key)
{
    keys.push_back(key);
    marks.push_back(0);
    records.push_back(nullptr);
}

int32_t CPictureList::IndexOf(int64_t key) const
{
    const auto at = std::find(keys.begin(), keys.end(), key);
    return at == keys.end() ? -1 : int32_t(at - keys.begin());
}

CImageRecord* CPictureList::At(int32_t index)
{
    if (index < 0 || index >= Count()) return nullptr;
    if (!readable) return records[size_t(index)];
    const int32_t page = index / kPageSize;
    if (!records[size_t(index)] && std::find(pagesHeld.begin(), pagesHeld.end(), page) == pagesHeld.end())
        ReadPage(page);
    else
        Touch(page);
    return records[size_t(index)];
}

CImageRecord* CPictureList::Held(int32_t index) const
{
    return index >= 0 && index < Count() ? records[size_t(index)] : nullptr;
}

void CPictureList::ForEachHeld(const std::function<void(CImageRecord*, int32_t)>& fn)
{
    if (!readable) {
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i]) fn(records[i], int32_t(i));
        return;
    }
    for (int32_t page : pagesHeld) {
        const int32_t end = std::min(Count(), (page + 1) * kPageSize);
        for (int32_t i = page * kPageSize; i < end; ++i)
            if (records[size_t(i)]) fn(records[size_t(i)], i);
    }
}

void CPictureList::DropPages()
{
    if (!readable) {
        for (CImageRecord* record : records)
            if (record) FreePictures(record);
        return;
    }
    while (!pagesHeld.empty()) {
        LetGo(pagesHeld.back());
        pagesHeld.pop_back();
    }
}

void CPictureList::TakeAllFrom(CPictureList& batch)
{
    const size_t before = keys.size();
    keys.insert(keys.end(), batch.keys.begin(), batch.keys.end());
    marks.insert(marks.end(), batch.marks.begin(), batch.marks.end());
    records.insert(records.end(), batch.records.begin(), batch.records.end());
    // A batch's records handed over whole stay held (a list of them has no pages to let go).
    if (readable)
        for (size_t i = before; i < records.size(); ++i)
            if (records[i]) Touch(int32_t(i) / kPageSize);
    batch.keys.clear();
    batch.marks.clear();
    batch.records.clear();
    batch.pagesHeld.clear();
}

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

int32_t CPictureList::CountMarked() const
{
    return int32_t(std::count_if(marks.begin(), marks.end(), [](int32_t mark) { return mark != 0; }));
}

std::vector<int64_t> CPictureList::MarkedKeys() const
{
    auto knownMissing = [&](size_t i) {
        if (records[i]) return false;
        return !readable || std::find(pagesHeld.begin(), pagesHeld.end(), int32_t(i) / kPageSize) != pagesHeld.end();
    };
    std::vector<int64_t> marked;
    for (size_t i = 0; i < keys.size(); ++i)
        if (marks[i] && !knownMissing(i)) marked.push_back(keys[i]);
    return marked;
}

CPtrList* CPictureList::CopyMarked(Missing whenMissing)
{
    auto* copies = new CPtrList(true, new CImageRecordDeleter());
    copies->SetUserValue(kind);
    std::vector<int64_t> missing;
    for (size_t i = 0; i < keys.size(); ++i)
        if (marks[i] && !records[i]) missing.push_back(keys[i]);
    std::unordered_map<int64_t, CImageRecord*> read = ReadByKey(reader, kind, missing);
    bool complete = true;
    // A record read for the copy is the copy (a list of every picture marked holds one record
    // a picture, not two); a key marked twice copies it.
    std::unordered_map<int64_t, const CImageRecord*> given;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!marks[i]) continue;
        CImageRecord* copy = nullptr;
        if (records[i]) {
            copy = records[i]->CopyWithoutPictures();
        } else if (const auto at = read.find(keys[i]); at != read.end() && at->second) {
            copy = at->second;
            at->second = nullptr;
            given[keys[i]] = copy;
        } else if (const auto earlier = given.find(keys[i]); earlier != given.end()) {
            copy = earlier->second->CopyWithoutPictures();
        }
        if (!copy) {
            complete = false;
            continue;
        }
        copy->marked = 1;
        copies->Add(copy);
    }
    for (auto& [key, record] : read) delete record;
    if (!complete && whenMissing == Missing::kRefuse) {
        delete copies;
        return nullptr;
    }
    copies->SetIndexed(true);
    copies->BuildIndex();
    return copies;
}

void CPictureList::ReadPage(int32_t page)
{
    const int32_t first = page * kPageSize;
    const int32_t end = std::min(Count(), first + kPageSize);
    std::vector<int64_t> wanted(keys.begin() + first, keys.begin() + end);
    std::unordered_map<int64_t, CImageRecord*> read = ReadByKey(reader, kind, wanted);
    for (int32_t i = first; i < end; ++i) {
        if (records[size_t(i)]) continue;
        const auto at = read.find(keys[size_t(i)]);
        if (at == read.end() || !at->second) continue;
        records[size_t(i)] = at->second;   // a key twice in a page: its second cell gets a copy
        at->second = nullptr;
        for (int32_t j = i + 1; j < end; ++j)
            if (keys[size_t(j)] == keys[size_t(i)] && !records[size_t(j)])
                records[size_t(j)] = records[size_t(i)]->CopyWithoutPictures();
    }
    for (auto& [key, record] : read) delete record;
    Touch(page);
}

void CPictureList::Touch(int32_t page)
{
    const auto at = std::find(pagesHeld.begin(), pagesHeld.end(), page);
    if (at == pagesHeld.begin() && at != pagesHeld.end()) return;
    if (at != pagesHeld.end()) pagesHeld.erase(at);
    pagesHeld.push_front(page);
    while (pagesHeld.size() > kPagesKept) {
        LetGo(pagesHeld.back());
        pagesHeld.pop_back();
    }
}

void CPictureList::LetGo(int32_t page)
{
    const int32_t end = std::min(Count(), (page + 1) * kPageSize);
    for (int32_t i = page * kPageSize; i < end; ++i) FreeRecord(records[size_t(i)]);
}
