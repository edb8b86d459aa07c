// The hue-search features table: files that still need features, storing and reading them,
// and the image lists of the files that have them.
#include "catalogue/HueSortFeatures.h"
#include "catalogue/support/CatalogFixture.h"
#include "core/CPtrList.h"
#include "imaging/CImageRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The two helpers split the work: one adds rows of a chosen size, the other returns the ids still
// waiting for features, so the tests can compare plain id lists.
class CatalogHueSortTest : public CatalogTest
{
protected:
    // A file whose stored thumbnail has the given size.
    FileKey AddSized(DbConnection* conn, const std::string& path, int width, int height)
    {
        const FileKey file = AddFile(conn, path);
        // The size is written straight into breite and hoehe, because AddFile takes only a path.
        catalog->Query("UPDATE files SET breite=?, hoehe=? WHERE id=?", {width, height, file}, conn);
        return file;
    }

    std::vector<int64_t> WithoutFeatures(DbConnection* conn)
    {
        CPtrList list(true);
        // EXPECT rather than ASSERT, since a fatal gtest assertion cannot be used in a function
        // that returns a value.
        EXPECT_EQ(0, catalog->ListFilesWithoutHueData(conn, &list));
        std::vector<int64_t> ids;
        for (int32_t i = 0; i < list.Count(); ++i)
            ids.push_back(static_cast<HueFileRef*>(list.GetAt(i))->fileId);
        return ids;
    }
};

TEST_F(CatalogHueSortTest, FeaturesAreStoredReadAndListed)
{
    Connection conn(*catalog);
    // The sizes sit on both sides of the limit: 15 wide is left out although it is 200 high, while
    // 16 by 16 is listed.
    const FileKey narrow = AddSized(&conn, "/media/a/narrow.jpg", 15, 200);
    const FileKey square = AddSized(&conn, "/media/a/Square.jpg", 16, 16);
    const FileKey big = AddSized(&conn, "/media/a/big.jpg", 128, 96);
    EXPECT_EQ((std::vector<int64_t>{square, big}), WithoutFeatures(&conn));

    HueSortFeatures features{};
    // Every slot gets a different number, hue 1, 11 up to 91 and brightness 200 to 209, so a
    // shifted or swapped column shows up when the values are read back.
    for (int k = 0; k < 10; ++k) {
        features.hue[k] = 10 * k + 1;
        features.brightness[k] = 200 + k;
    }
    int32_t out[20];
    std::fill(std::begin(out), std::end(out), -7);
    // A file without stored features gives 1, and the caller's buffer keeps the -7 it was filled
    // with.
    EXPECT_EQ(1, catalog->LoadHueData(&conn, square, out));
    EXPECT_EQ(-7, out[0]);   // untouched

    EXPECT_EQ(0, catalog->StoreHueData(&conn, square, &features));
    EXPECT_EQ((std::vector<int64_t>{big}), WithoutFeatures(&conn));
    EXPECT_EQ(0, catalog->LoadHueData(&conn, square, out));
    // The twenty numbers come back as ten hues, then ten brightness values: slot 9 is the last
    // hue, 9 * 10 + 1 = 91, and slot 10 the first brightness.
    EXPECT_EQ(1, out[0]);
    EXPECT_EQ(91, out[9]);
    EXPECT_EQ(200, out[10]);
    EXPECT_EQ(209, out[19]);

    CPtrList list(true, new CImageRecordDeleter);
    EXPECT_EQ(0, catalog->ListHueSortedImages(&conn, &list));
    ASSERT_EQ(1, list.Count());
    auto* record = static_cast<CImageRecord*>(list.GetAt(0));
    EXPECT_EQ(square, record->fileId);
    EXPECT_STREQ("/media/a/Square.jpg", record->filename);
    EXPECT_EQ(0, record->sourceKind);
    EXPECT_EQ(0, record->hue[0]);   // plain listing: no features
    (void)narrow;
}

TEST_F(CatalogHueSortTest, HueQueriesFillTheCellValues)
{
    Connection conn(*catalog);
    const FileKey a = AddSized(&conn, "/media/a/a.jpg", 64, 64);
    const FileKey b = AddSized(&conn, "/media/a/b.jpg", 64, 64);
    HueSortFeatures red{}, blue{};
    for (int k = 0; k < 10; ++k) {
        red.hue[k] = 5 + k;
        red.brightness[k] = 100 + k;
        blue.hue[k] = 240;
        blue.brightness[k] = 50;
    }
    catalog->StoreHueData(&conn, a, &red);
    catalog->StoreHueData(&conn, b, &blue);

    // Only rect_0 to rect_8 are selected, nine of the ten stored cells, so the highest index
    // checked below is 8, where hue is 5 + 8 = 13.
    const std::string select =
        "SELECT f.id,medien_id,filename,rotation,effectsAvailable,orig_breite,orig_hoehe,folder_id, "
        "h.rect_0_hue,h.rect_1_hue,h.rect_2_hue,h.rect_3_hue,h.rect_4_hue,h.rect_5_hue,h.rect_6_hue,h.rect_7_hue,"
        "h.rect_8_hue, h.rect_0_bright,h.rect_1_bright,h.rect_2_bright,h.rect_3_bright,h.rect_4_bright,"
        "h.rect_5_bright,h.rect_6_bright,h.rect_7_bright,h.rect_8_bright FROM files f, huesort h "
        "where f.id = h.fk_files_id ";
    CPtrList list(true, new CImageRecordDeleter);
    // Red starts at hue 5 and blue at 240, so the limit of 20 keeps only the first file. The final
    // argument, 3, comes back as the record's sourceKind.
    EXPECT_EQ(0, catalog->QueryHueSortImages(&conn, &list, (select + "and h.rect_0_hue<=20 order by lower(filename);").c_str(), 3));
    ASSERT_EQ(1, list.Count());
    auto* record = static_cast<CImageRecord*>(list.GetAt(0));
    EXPECT_EQ(a, record->fileId);
    EXPECT_EQ(3, record->sourceKind);
    EXPECT_EQ(5, record->hue[0]);
    EXPECT_EQ(13, record->hue[8]);
    EXPECT_EQ(100, record->brightness[0]);
    EXPECT_EQ(108, record->brightness[8]);

    CPtrList none(true, new CImageRecordDeleter);
    // No row matching is still success with an empty list; only a statement that cannot run gives
    // a non-zero result.
    EXPECT_EQ(0, catalog->QueryHueSortImages(&conn, &none, (select + "and h.rect_0_hue>359;").c_str(), 0));
    EXPECT_EQ(0, none.Count());
    EXPECT_NE(0, catalog->QueryHueSortImages(&conn, &none, "SELECT nothing FROM nowhere", 0));
}
