// The strip's list of pictures: keys in order, records read by key a page at a time, a few
// pages kept, marks kept by index whatever page is held, the marked records copied in order.
#include "views/browse/grid/CPictureList.h"

#include "core/CPtrList.h"
#include "imaging/CImageRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kPage = CPictureList::kPageSize;

// Keys that are not the indexes (every seventh number from 1000 on), so that a look-up by
// index where a key was meant shows.
int64_t KeyOf(int32_t index) { return 1000 + int64_t(index) * 7; }

std::string NameOf(int64_t key) { return "/p/" + std::to_string(key) + ".jpg"; }

// A catalogue of the keys, minus the missing ones; it hands records back in reverse order and
// remembers what it was asked.
struct FakeCatalogue
{
    std::vector<int64_t> missing;
    std::vector<std::vector<int64_t>> asked;

    CPictureList::Reader Reader()
    {
        return [this](int32_t kind, const std::vector<int64_t>& keys, const std::function<void(CImageRecord*)>& found) {
            asked.push_back(keys);
            for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
                if (std::find(missing.begin(), missing.end(), *key) != missing.end()) continue;
                auto* record = new CImageRecord();
                record->sourceKind = kind;
                if (kind == 0)
                    record->fileId = *key;
                else
                    record->folderId = *key;
                std::snprintf(record->filename, sizeof record->filename, "%s", NameOf(*key).c_str());
                found(record);
            }
        };
    }
};

std::unique_ptr<CPictureList> ListOf(int32_t count, int32_t kind, FakeCatalogue& catalogue)
{
    std::vector<int64_t> keys;
    for (int32_t i = 0; i < count; ++i) keys.push_back(KeyOf(i));
    auto list = std::make_unique<CPictureList>(kind, std::move(keys));
    list->SetReader(catalogue.Reader());
    return list;
}

std::vector<std::string> Names(CPtrList* list)
{
    std::vector<std::string> names;
    for (void* item = list->Iterate(true); item; item = list->Iterate(false))
        names.push_back(static_cast<CImageRecord*>(item)->filename);
    return names;
}

TEST(PictureList, ReadsOnlyThePageOfARecordAskedFor)
{
    for (const int32_t kind : {0, 1}) {
        SCOPED_TRACE(kind);
        FakeCatalogue catalogue;
        auto list = ListOf(5 * kPage + 3, kind, catalogue);
        EXPECT_TRUE(catalogue.asked.empty()) << "nothing is read before a cell asks";
        EXPECT_EQ(list->Held(2 * kPage + 1), nullptr);

        const CImageRecord* record = list->At(2 * kPage + 1);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->CatalogKey(), KeyOf(2 * kPage + 1));
        EXPECT_STREQ(record->filename, NameOf(KeyOf(2 * kPage + 1)).c_str());
        ASSERT_EQ(catalogue.asked.size(), 1u);
        EXPECT_EQ(catalogue.asked[0].front(), KeyOf(2 * kPage));
        EXPECT_EQ(catalogue.asked[0].back(), KeyOf(3 * kPage - 1));

        // The rest of the page is held: no second read. The short last page reads its three.
        EXPECT_EQ(list->At(2 * kPage + 40)->CatalogKey(), KeyOf(2 * kPage + 40));
        EXPECT_EQ(catalogue.asked.size(), 1u);
        EXPECT_EQ(list->At(5 * kPage + 2)->CatalogKey(), KeyOf(5 * kPage + 2));
        ASSERT_EQ(catalogue.asked.size(), 2u);
        EXPECT_EQ(catalogue.asked[1].size(), 3u);
        EXPECT_EQ(list->At(5 * kPage + 3), nullptr) << "past the end";
        EXPECT_EQ(list->IndexOf(KeyOf(5 * kPage)), 5 * kPage);
        EXPECT_EQ(list->IndexOf(7), -1);
    }
}

TEST(PictureList, MarksOutliveThePagesTheyWereMadeOn)
{
    FakeCatalogue catalogue;
    const int32_t pages = int32_t(CPictureList::kPagesKept) + 4;
    auto list = ListOf(pages * kPage, 0, catalogue);
    list->At(1);
    list->SetMarked(1, true);
    list->SetMarked(pages * kPage - 1, true);   // a page never read

    // Scrolled through every page: the first is let go and read anew when shown again.
    for (int32_t page = 0; page < pages; ++page) list->At(page * kPage);
    EXPECT_EQ(list->Held(1), nullptr);
    const size_t readsBefore = catalogue.asked.size();
    EXPECT_EQ(list->At(1)->CatalogKey(), KeyOf(1));
    EXPECT_EQ(catalogue.asked.size(), readsBefore + 1);
    EXPECT_TRUE(list->IsMarked(1));
    EXPECT_TRUE(list->IsMarked(pages * kPage - 1));
    EXPECT_FALSE(list->IsMarked(0));

    // Held records are those of the pages kept, never more.
    int32_t held = 0;
    list->ForEachHeld([&](CImageRecord* record, int32_t index) {
        EXPECT_EQ(record->CatalogKey(), KeyOf(index));
        ++held;
    });
    EXPECT_EQ(held, int32_t(CPictureList::kPagesKept) * kPage);
}

TEST(PictureList, TheMarkedAreCopiedInListOrderReadByKeyWhereNotHeld)
{
    FakeCatalogue catalogue;
    auto list = ListOf(40 * kPage, 1, catalogue);
    const std::vector<int32_t> marked = {3, 39 * kPage + 5, kPage + 1, 20 * kPage};
    list->At(kPage + 1);   // held; the others are not
    for (int32_t index : marked) list->SetMarked(index, true);
    catalogue.asked.clear();

    std::unique_ptr<CPtrList> copies(list->CopyMarked());
    ASSERT_NE(copies, nullptr);
    EXPECT_EQ(Names(copies.get()), (std::vector<std::string>{NameOf(KeyOf(3)), NameOf(KeyOf(kPage + 1)),
                                                             NameOf(KeyOf(20 * kPage)), NameOf(KeyOf(39 * kPage + 5))}));
    EXPECT_EQ(copies->GetUserValue(), 1);
    for (void* item = copies->Iterate(true); item; item = copies->Iterate(false))
        EXPECT_TRUE(static_cast<CImageRecord*>(item)->marked);
    // Only the pictures not held were asked for, and not their pages.
    ASSERT_EQ(catalogue.asked.size(), 1u);
    EXPECT_EQ(catalogue.asked[0], (std::vector<int64_t>{KeyOf(3), KeyOf(20 * kPage), KeyOf(39 * kPage + 5)}));
    EXPECT_EQ(list->Held(3), nullptr);

    // A marked picture the catalogue no longer has: no list, rather than a shorter one.
    catalogue.missing = {KeyOf(20 * kPage)};
    EXPECT_EQ(list->CopyMarked(), nullptr);
    // Or, when asked, a list without it (what the grid hands on for the others).
    std::unique_ptr<CPtrList> others(list->CopyMarked(CPictureList::Missing::kLeaveOut));
    ASSERT_NE(others, nullptr);
    EXPECT_EQ(Names(others.get()),
              (std::vector<std::string>{NameOf(KeyOf(3)), NameOf(KeyOf(kPage + 1)), NameOf(KeyOf(39 * kPage + 5))}));
    // Nothing marked: an empty list.
    for (int32_t index : marked) list->SetMarked(index, false);
    std::unique_ptr<CPtrList> none(list->CopyMarked());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->Count(), 0);
}

TEST(PictureList, BatchesGoOnAtTheEndWithTheirMarks)
{
    FakeCatalogue catalogue;
    auto list = ListOf(3, 0, catalogue);
    CPictureList batch(0, {KeyOf(3), KeyOf(4)});
    batch.SetMarked(1, true);
    list->TakeAllFrom(batch);
    EXPECT_EQ(batch.Count(), 0);
    ASSERT_EQ(list->Count(), 5);
    EXPECT_EQ(list->KeyAt(4), KeyOf(4));
    EXPECT_TRUE(list->IsMarked(4));
    EXPECT_STREQ(list->At(4)->filename, NameOf(KeyOf(4)).c_str());
}

std::vector<int64_t> KeysOf(const CPictureList& list)
{
    std::vector<int64_t> keys;
    for (int32_t i = 0; i < list.Count(); ++i) keys.push_back(list.KeyAt(i));
    return keys;
}

std::vector<int64_t> KeysFrom(int32_t first, int32_t end)
{
    std::vector<int64_t> keys;
    for (int32_t i = first; i < end; ++i) keys.push_back(KeyOf(i));
    return keys;
}

// The grid and the strip of one folder, handed its keys in batches as the library hands them:
// the grid takes each batch, the strip a list sharing its keys.
TEST(PictureList, ListsSharingKeysTakeTheirBatchesAndKeepTheirOwnMarksAndPages)
{
    FakeCatalogue gridCatalogue;
    FakeCatalogue stripCatalogue;
    const std::vector<int32_t> batchSizes = {5, kPage, 3 * kPage + 7, 1};
    std::unique_ptr<CPictureList> grid;
    std::unique_ptr<CPictureList> strip;
    int32_t total = 0;
    for (const int32_t size : batchSizes) {
        auto batch = std::make_unique<CPictureList>(1, std::vector<int64_t>{});
        for (int32_t i = 0; i < size; ++i) batch->Add(KeyOf(total + i));
        total += size;
        std::unique_ptr<CPictureList> stripPart = batch->ShareKeys();
        if (!grid) {
            grid = std::move(batch);
            strip = std::move(stripPart);
            grid->SetReader(gridCatalogue.Reader());
            strip->SetReader(stripCatalogue.Reader());
            // Read and marked before the other batches come.
            ASSERT_NE(grid->At(2), nullptr);
            grid->SetMarked(1, true);
            continue;
        }
        grid->TakeAllFrom(*batch);
        strip->TakeAllFrom(*stripPart);
        EXPECT_EQ(batch->Count(), 0);
        EXPECT_EQ(stripPart->Count(), 0);
    }
    ASSERT_EQ(grid->Count(), total);
    EXPECT_EQ(KeysOf(*grid), KeysFrom(0, total));
    EXPECT_EQ(KeysOf(*strip), KeysFrom(0, total));
    EXPECT_EQ(grid->IndexOf(KeyOf(total - 1)), total - 1);
    EXPECT_EQ(strip->IndexOf(KeyOf(kPage + 5)), kPage + 5);

    // Marks are each list's own, and a mark made before a batch keeps its place after it.
    strip->SetMarked(total - 1, true);
    EXPECT_TRUE(grid->IsMarked(1));
    EXPECT_FALSE(grid->IsMarked(total - 1));
    EXPECT_FALSE(strip->IsMarked(1));
    EXPECT_EQ(grid->Marked().Keys(), (std::vector<int64_t>{KeyOf(1)}));
    EXPECT_EQ(strip->Marked().Keys(), (std::vector<int64_t>{KeyOf(total - 1)}));

    // So are pages: the strip reads its own through its own reader.
    EXPECT_NE(grid->Held(2), nullptr);
    EXPECT_EQ(strip->Held(2), nullptr);
    ASSERT_NE(strip->At(3 * kPage), nullptr);
    EXPECT_STREQ(strip->At(3 * kPage)->filename, NameOf(KeyOf(3 * kPage)).c_str());
    EXPECT_EQ(grid->Held(3 * kPage), nullptr);
    EXPECT_EQ(stripCatalogue.asked, (std::vector<std::vector<int64_t>>{KeysFrom(3 * kPage, 4 * kPage)}));

    // A key added to one list is not the other's, though their last blocks were shared.
    auto copy = grid->ShareKeys();
    grid->Add(7);
    copy->Add(8);
    EXPECT_EQ(grid->KeyAt(total), 7);
    EXPECT_EQ(copy->KeyAt(total), 8);
    EXPECT_EQ(strip->Count(), total);
    // The keys outlive the list they came from.
    grid.reset();
    EXPECT_EQ(KeysOf(*strip), KeysFrom(0, total));
    EXPECT_EQ(copy->KeyAt(total - 1), KeyOf(total - 1));
}

// A grid shows the short end of a list whose next batch has not come yet; once it has, the
// cells after the short end are read, and the records already shown stay.
TEST(PictureList, AShortLastPageReadBeforeABatchIsReadWholeAfterIt)
{
    struct Case
    {
        const char* name;
        bool byBatch;   // the later keys come as a batch, or one at a time
    };
    for (const Case& c : {Case{"a batch", true}, Case{"keys added", false}}) {
        SCOPED_TRACE(c.name);
        FakeCatalogue catalogue;
        auto list = ListOf(kPage + 3, 0, catalogue);
        const CImageRecord* shown = list->At(kPage + 1);
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(catalogue.asked.size(), 1u);
        EXPECT_EQ(catalogue.asked[0], KeysFrom(kPage, kPage + 3));
        list->SetMarked(kPage + 2, true);

        if (c.byBatch) {
            CPictureList batch(0, KeysFrom(kPage + 3, 3 * kPage));
            list->TakeAllFrom(batch);
        } else {
            for (int32_t i = kPage + 3; i < 3 * kPage; ++i) list->Add(KeyOf(i));
        }
        ASSERT_EQ(list->Count(), 3 * kPage);
        // Not read yet: the cells after the short end are not known to be missing.
        list->SetMarked(kPage + 20, true);
        EXPECT_EQ(list->Marked().Keys(), (std::vector<int64_t>{KeyOf(kPage + 2), KeyOf(kPage + 20)}));

        for (const int32_t index : {kPage + 3, kPage + 20, 2 * kPage - 1}) {
            const CImageRecord* record = list->At(index);
            ASSERT_NE(record, nullptr) << index;
            EXPECT_EQ(record->CatalogKey(), KeyOf(index));
        }
        // Only the rest of the page was asked for, once; the shown record is the same.
        ASSERT_EQ(catalogue.asked.size(), 2u);
        EXPECT_EQ(catalogue.asked[1], KeysFrom(kPage + 3, 2 * kPage));
        EXPECT_EQ(list->At(kPage + 1), shown);
        EXPECT_EQ(catalogue.asked.size(), 2u);
        EXPECT_TRUE(list->IsMarked(kPage + 2));
        EXPECT_FALSE(list->IsMarked(kPage + 3));
    }
}

TEST(PictureList, RecordsHandedOverAreAllKeptAndNeverRead)
{
    auto* records = new CPtrList(true, new CImageRecordDeleter());
    records->SetUserValue(2);
    for (int32_t i = 0; i < 3 * kPage; ++i) {
        auto* record = new CImageRecord();
        record->fileId = KeyOf(i);
        record->marked = i == 5;
        std::snprintf(record->filename, sizeof record->filename, "/hit/%d.jpg", i);
        records->Add(record);
    }
    CPictureList list(*records);
    EXPECT_EQ(records->Count(), 0);
    delete records;
    FakeCatalogue catalogue;
    list.SetReader(catalogue.Reader());

    EXPECT_EQ(list.Kind(), 2);
    EXPECT_TRUE(list.IsMarked(5));
    for (int32_t i = 0; i < list.Count(); ++i) ASSERT_STREQ(list.At(i)->filename, ("/hit/" + std::to_string(i) + ".jpg").c_str());
    list.DropPages();
    EXPECT_STREQ(list.At(0)->filename, "/hit/0.jpg");
    std::unique_ptr<CPtrList> copies(list.CopyMarked());
    EXPECT_EQ(Names(copies.get()), (std::vector<std::string>{"/hit/5.jpg"}));
    EXPECT_TRUE(catalogue.asked.empty());
}

}  // namespace

// The marks handed on hold the list's keys, not a copy: the keys of the marked across the
// blocks of batches, in list order, less those whose read page did not find them. A list is the
// whole of its scope from the word that it is (the last, empty batch) until a key comes after
// it; only all of such a list marked names the scope.
TEST(PictureList, TheMarkedHandedOnNameTheScopeOnlyWhenAllOfAWholeListIsMarked)
{
    struct Case
    {
        const char* name;
        std::function<void(CPictureList&, FakeCatalogue&)> change;
        std::vector<int32_t> marked;   // the indexes whose keys are handed on
        bool allOf;
    };
    const int32_t total = 3 * kPage;
    auto all = [&](std::vector<int32_t> except) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < total; ++i)
            if (std::find(except.begin(), except.end(), i) == except.end()) out.push_back(i);
        return out;
    };
    const Case cases[] = {
        {"all marked", [](CPictureList&, FakeCatalogue&) {}, all({}), true},
        {"all but one", [](CPictureList& l, FakeCatalogue&) { l.SetMarked(kPage + 1, false); }, all({kPage + 1}),
         false},
        {"one missing from a read page",
         [](CPictureList& l, FakeCatalogue& c) {
             c.missing = {KeyOf(2 * kPage + 5)};
             l.At(2 * kPage);
         },
         all({2 * kPage + 5}), false},
        {"missing but its page not read", [](CPictureList&, FakeCatalogue& c) { c.missing = {KeyOf(5)}; }, all({}),
         true},
        {"a key after the word, all marked",
         [&](CPictureList& l, FakeCatalogue&) {
             l.Add(KeyOf(total));
             l.Marks()->Set(0, total + 1, true);
         },
         [&] {
             std::vector<int32_t> out = all({});
             out.push_back(total);
             return out;
         }(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCatalogue catalogue;
        // Three batches as the library hands them, then the word that the list is whole.
        auto list = ListOf(kPage, 1, catalogue);
        for (int32_t from : {kPage, 2 * kPage}) {
            std::vector<int64_t> keys;
            for (int32_t i = from; i < from + kPage; ++i) keys.push_back(KeyOf(i));
            CPictureList batch(1, std::move(keys));
            list->TakeAllFrom(batch);
        }
        CPictureList whole(1, {});
        whole.SetWholeScope(77);
        list->TakeAllFrom(whole);
        list->Marks()->Set(0, total, true);
        c.change(*list, catalogue);
        const CMarkedKeys marked = list->Marked();
        std::vector<int64_t> expected;
        for (int32_t i : c.marked) expected.push_back(KeyOf(i));
        EXPECT_EQ(marked.Keys(), expected);
        EXPECT_EQ(marked.Count(), int32_t(expected.size()));
        EXPECT_EQ(marked.Kind(), 1);
        ASSERT_EQ(marked.AllOf() != nullptr, c.allOf);
        if (c.allOf) {
            EXPECT_EQ(marked.AllOf()->kind, 1);
            EXPECT_EQ(marked.AllOf()->id, 77);
        }
    }
}
