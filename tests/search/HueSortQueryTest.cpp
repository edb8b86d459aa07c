// The hue search's ranges, its statement and the query against a catalogue with stored
// features.
#include "catalogue/CMainCatalog.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "search/CHueSortQuery.h"
#include "search/HueSearchRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Fills all ten entries alike, so each cell must end with the same range.
HueSearchRecord Reference(int32_t hue, int32_t bright, int32_t tolerance)
{
    HueSearchRecord r;
    for (int k = 0; k < 10; ++k) {
        r.features.hue[k] = hue;
        r.features.brightness[k] = bright;
    }
    r.tolerance = tolerance;
    return r;
}

// A record as the result view would hold it; only the nine cells are filled, since the ranges are
// compared for those alone.
CImageRecord* Shown(int64_t id, int32_t hue, int32_t bright, int32_t marked)
{
    auto* record = new CImageRecord;
    record->fileId = id;
    record->marked = marked;
    for (int k = 0; k < 9; ++k) {
        record->hue[k] = hue;
        record->brightness[k] = bright;
    }
    return record;
}

}  // namespace

TEST(HueSortRangeTest, RangesFromToleranceAndMarkedPictures)
{
    struct Case
    {
        const char* what;
        int32_t hue, bright, tolerance;
        std::vector<CImageRecord*> shown;
        int32_t minHue, maxHue, minBright, maxBright;
        std::vector<int64_t> marked;
    };
    // Without a marked picture the range is reference plus and minus tolerance, not yet clamped:
    // 20 and 50 give -30 to 70. With marked ones the numbers fit a start of 99 to 101 for
    // reference 100. A marked value v then lowers the minimum to v - 10 if that is lower, and
    // otherwise raises the maximum to v + 10 if that is higher.
    const Case cases[] = {
        {"nothing marked", 20, 230, 50, {}, -30, 70, 180, 280, {}},
        {"tolerance 0", 20, 230, 0, {Shown(1, 40, 100, 0)}, 20, 20, 230, 230, {}},
        {"marked at the reference", 100, 100, 10, {Shown(7, 100, 100, 1)}, 90, 101, 90, 101, {7}},
        {"marked above", 100, 100, 10, {Shown(8, 120, 130, 1), Shown(9, 0, 0, 0)}, 99, 130, 99, 140, {8}},
        {"two marked widen both ends", 100, 100, 10, {Shown(3, 80, 100, 1), Shown(4, 120, 100, 1)}, 70, 130, 90,
         110, {3, 4}},
    };
    for (const Case& c : cases) {
        // The list receives a deleter for the records and takes over the raw pointers of this
        // case, so they are not to be used after its iteration.
        CPtrList shown(true, new CImageRecordDeleter);
        for (CImageRecord* record : c.shown)
            shown.Add(record);
        HueSearchRecord r = Reference(c.hue, c.bright, c.tolerance);
        // The old entry 99 must vanish: the ids are replaced, not appended, even when nothing is
        // marked.
        std::vector<int64_t> marked{99};
        CHueSortQuery::BuildRanges(&r, &shown, &marked);
        for (int k = 0; k < 9; ++k) {
            EXPECT_EQ(c.minHue, r.minHue[k]) << c.what;
            EXPECT_EQ(c.maxHue, r.maxHue[k]) << c.what;
            EXPECT_EQ(c.minBright, r.minBright[k]) << c.what;
            EXPECT_EQ(c.maxBright, r.maxBright[k]) << c.what;
        }
        EXPECT_EQ(c.marked, marked) << c.what;
    }
}

TEST(HueSortRangeTest, StatementClampsOnlyTheOuterEndsAndDoesNotWrap)
{
    HueSearchRecord r = Reference(20, 230, 50);
    // Null for the shown pictures means nothing is marked, and null for the ids means they are not
    // wanted. The ranges are hue -30 to 70 and brightness 180 to 280.
    CHueSortQuery::BuildRanges(&r, nullptr, nullptr);
    r.minHue[4] = 400;   // a minimum above the range stays as it is
    r.maxBright[4] = -3;
    const std::string sql = CHueSortQuery::BuildStatement(r);
    // -30 is raised to 0 and 280 lowered to 255, while the inner ends 70 and 180 pass unchanged.
    EXPECT_NE(std::string::npos, sql.find("and h.rect_0_hue>=0 and h.rect_0_hue<=70 "
                                          "and h.rect_0_bright>=180 and h.rect_0_bright<=255 "));
    // Neither 400 as a minimum nor -3 as a maximum is corrected, so this cell can match nothing.
    EXPECT_NE(std::string::npos, sql.find("and h.rect_4_hue>=400 and h.rect_4_hue<=70 "
                                          "and h.rect_4_bright>=180 and h.rect_4_bright<=-3 "));
    // The sort clause follows cell 8 directly; entry 9, the whole picture, adds no condition
    // there.
    EXPECT_NE(std::string::npos, sql.find("and h.rect_8_bright>=180 and h.rect_8_bright<=255 order by lower(filename);"));
    EXPECT_EQ(std::string::npos, sql.find("359"));   // hue 2 - 50 never becomes a wrapped range
    EXPECT_EQ(0u, sql.find("SELECT f.id,medien_id,filename,rotation,effectsAvailable,orig_breite,orig_hoehe,folder_id, "));
}

// Sets up a real catalogue in a temporary folder, so that storing features, reading them back and
// the range statement are tested against the same tables.
class HueSortQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device random;
        // Two random numbers in the name keep runs at the same time out of each other's folders.
        folder = std::filesystem::temp_directory_path()
                 / ("tovix-huequery-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(folder);
        catalog = std::make_unique<CMainCatalog>(new CStringObject(folder.string().c_str()), false);
        collector = std::make_unique<CRowCollector>(&conn);
        // The connection only borrows the collector and has to have it before it is opened.
        conn.collector = collector.get();
        ASSERT_EQ(catalog->OpenConnection(&conn), 0);
        medium = catalog->AddMedium(new CStringObject("/media/h"), &conn);
        folderId = catalog->AddFolder(medium, 1, new CStringObject("/media/h/f"), &conn);
    }
    void TearDown() override
    {
        // The order matters: close the connection, release the catalogue, and only then delete the
        // folder that holds its files. The error code overload keeps a failed deletion from
        // throwing.
        catalog->CloseConnection(&conn);
        catalog.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // A file whose stored features are one hue and brightness in every cell (none when hue < 0).
    FileKey AddPicture(const std::string& name, int32_t hue, int32_t bright)
    {
        bool changed = false, existed = false;
        const FileKey id = catalog->AddFile(medium, folderId, new CStringObject(name.c_str()), 1, nullptr, &conn,
                                            &changed, &existed);
        // A negative hue leaves the file in the catalogue without a feature row, which is the case
        // GetFeatures has to report.
        if (hue >= 0) {
            HueSortFeatures f{};
            for (int k = 0; k < 10; ++k) {
                f.hue[k] = hue;
                f.brightness[k] = bright;
            }
            f.hue[4] = hue + 1;   // one cell apart, so a swapped column would show
            EXPECT_EQ(0, catalog->StoreHueData(&conn, id, &f));
        }
        return id;
    }

    std::filesystem::path folder;
    std::unique_ptr<CMainCatalog> catalog;
    DbConnection conn{};
    std::unique_ptr<CRowCollector> collector;
    MediumKey medium = 0;
    FolderKey folderId = 0;
};

TEST_F(HueSortQueryTest, FeaturesAndRangeQuery)
{
    // With tolerance 50 the near picture fits hue up to 70 and brightness from 180 with its 60 and
    // 190. The far one fails by hue 200 alone, the dark one by brightness 100 alone.
    const FileKey ref = AddPicture("/media/h/f/b-ref.jpg", 20, 230);
    const FileKey near = AddPicture("/media/h/f/A-near.jpg", 60, 190);
    AddPicture("/media/h/f/c-far.jpg", 200, 230);
    AddPicture("/media/h/f/d-dark.jpg", 20, 100);
    const FileKey bare = AddPicture("/media/h/f/e-bare.jpg", -1, 0);

    CHueSortQuery query(catalog.get());
    HueSearchRecord r;
    EXPECT_EQ(0, query.GetFeatures(ref, &r));
    EXPECT_EQ(20, r.features.hue[0]);
    EXPECT_EQ(21, r.features.hue[4]);
    EXPECT_EQ(230, r.features.brightness[9]);

    HueSearchRecord none;
    // A nonzero result signals missing features, and the record keeps its zeros.
    EXPECT_NE(0, query.GetFeatures(bare, &none));
    EXPECT_EQ(0, none.features.hue[0]);

    r.tolerance = 50;
    // The features and the tolerance must be in the record first, because the ranges are derived
    // from both and RunQuery reads them from the record.
    CHueSortQuery::BuildRanges(&r, nullptr, nullptr);
    // The caller owns the returned list.
    std::unique_ptr<CPtrList> list(query.RunQuery(&r));
    ASSERT_TRUE(list);
    ASSERT_EQ(2, list->Count());
    auto* first = static_cast<CImageRecord*>(list->GetAt(0));
    // The reference was added first, so an order by id would put it in front.
    EXPECT_EQ(near, first->fileId);   // by file name without regard to case
    EXPECT_EQ(61, first->hue[4]);
    EXPECT_EQ(190, first->brightness[8]);
    EXPECT_EQ(ref, static_cast<CImageRecord*>(list->GetAt(1))->fileId);

    r.tolerance = 0;
    // Changing the tolerance alone leaves the old ranges in the record; they have to be built
    // again. With 0 each range shrinks to the reference's own value, and cell 4 to 21.
    CHueSortQuery::BuildRanges(&r, nullptr, nullptr);
    list.reset(query.RunQuery(&r));
    ASSERT_TRUE(list);
    ASSERT_EQ(1, list->Count());
    EXPECT_EQ(ref, static_cast<CImageRecord*>(list->GetAt(0))->fileId);
}
