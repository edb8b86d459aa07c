/*
 * Checks how the catalogue keeps preview images, the adjustment values stored beside them and the
 * count of views. A preview row can come from storing a picture or from storing adjustments, and a
 * picture stored later keeps the adjustments already there. Loading a preview returns a new array
 * and raises the view count, except for the uncounted load. A flag kept with the file or virtual
 * image tells whether the adjustments differ from neutral; deleting the preview clears it. Virtual
 * images use tables of their own.
 */
#include "catalogue/support/CatalogFixture.h"
#include "imaging/ImageAdjustments.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The record's sixteen values in order (the seven stored ones are 1, 2, 4, 5, 6, 7 and 8).
std::array<int32_t, 16> ValuesOf(const ImageAdjustments& a)
{
    // Copies the record's raw bytes so that it can be compared by position. This needs a record of
    // at most sixteen 32-bit values; a larger one would be written past the array.
    std::array<int32_t, 16> v{};
    std::memcpy(v.data(), &a, sizeof a);
    return v;
}

ImageAdjustments Record(const std::array<int32_t, 16>& v)
{
    // Values missing from a short list are 0, since the array fills up with zeros.
    ImageAdjustments a{};
    std::memcpy(&a, v.data(), sizeof a);
    return a;
}

TEST_F(CatalogTest, PreviewStoreLoadAndViewCount)
{
    Connection conn(*catalog);
    FileKey file = AddFile(&conn, "/media/pics/a.jpg");
    // Starts at -1 so that the 0 below has to come from the call: a file without a preview is a
    // success with length 0.
    int32_t length = -1;
    EXPECT_EQ(0, catalog->GetPreviewDataLength(file, &conn, false, &length));
    EXPECT_EQ(0, length);

    std::vector<uint8_t> bytes(20000);
    // Keeping the low byte makes the pattern wrap: i = 20 gives 260, stored as 4. All 256 values
    // occur, zero included, so data handled as text would not survive.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 13);
    const char* path = "/media/pics/O'Neil's 100%.jpg";
    ASSERT_EQ(0, catalog->StorePreview(file, &conn, bytes.data(), int32_t(bytes.size()), 1024, 768, 0, 90,
                                       new CStringObject(path)));
    std::unique_ptr<CStringObject> today(catalog->NowText(false));
    // 350 is seven adjustments at their default of 50. The last 0 is the files row's pending mark,
    // which is 1 by default and is cleared by storing the preview.
    EXPECT_EQ(std::string(path) + "|350|" + today->CStr() + "|0",
              Scalar(*catalog, &conn, "select filename||'|'||(brightness+contrast+saturation+contrast2+red+green+blue)"
                                      "||'|'||datum||'|'||(select pending from files) from previewimage"));
    EXPECT_EQ(0, catalog->GetPreviewDataLength(file, &conn, false, &length));
    EXPECT_EQ(20000, length);

    for (int i = 0; i < 2; ++i) {
        int32_t size = 0, width = 0, height = 0, algo = -1;
        // The array belongs to the caller. Each of the two loads adds one view, which gives the 2
        // checked below.
        std::unique_ptr<uint8_t[]> loaded(catalog->LoadPreview(file, &conn, &size, &width, &height, &algo, nullptr));
        ASSERT_NE(nullptr, loaded);
        EXPECT_EQ(bytes, std::vector<uint8_t>(loaded.get(), loaded.get() + size));
        EXPECT_EQ(1024, width);
        EXPECT_EQ(768, height);
        EXPECT_EQ(0, algo);
    }
    EXPECT_EQ("2", Scalar(*catalog, &conn, "select viewed from previewimage"));

    // Storing again updates the same row and keeps adjustments and the view count.
    ASSERT_EQ(0, catalog->Query("update previewimage set brightness=70", {}, &conn));
    ASSERT_EQ(0, catalog->StorePreview(file, &conn, bytes.data(), 100, 640, 480, 0, 75, new CStringObject(path)));
    EXPECT_EQ("1|70|2|640|100", Scalar(*catalog, &conn, "select count(*)||'|'||brightness||'|'||viewed||'|'||breite||'|'||"
                                                       "length(imagedata) from previewimage"));

    EXPECT_EQ(0, catalog->DeletePreview(file, &conn));
    EXPECT_EQ("0", Scalar(*catalog, &conn, "select count(*) from previewimage"));
    EXPECT_EQ(nullptr, catalog->LoadPreview(file, &conn, nullptr, nullptr, nullptr, nullptr, nullptr));

    // Two rows for one image are not one preview: the load finds none and a store adds a row.
    ASSERT_EQ(0, catalog->StorePreview(file, &conn, bytes.data(), 100, 640, 480, 0, 75, new CStringObject(path)));
    ASSERT_EQ(0, catalog->Query("insert into previewimage (files_id,breite,hoehe) select files_id,breite,hoehe "
                                "from previewimage", {}, &conn));
    EXPECT_EQ(nullptr, catalog->LoadPreview(file, &conn, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, catalog->StorePreview(file, &conn, bytes.data(), 100, 640, 480, 0, 75, new CStringObject(path)));
    // Three rows with no view among them: loads that return nothing do not count.
    EXPECT_EQ("3|0", Scalar(*catalog, &conn, "select count(*)||'|'||sum(viewed) from previewimage"));
}

TEST_F(CatalogTest, SevenAdjustmentValuesAndTheEffectsFlag)
{
    Connection conn(*catalog);
    FileKey file = AddFile(&conn, "/media/pics/a.jpg");

    // Adjustments of a file without a preview row create the row; it holds no preview yet.
    ImageAdjustments neutral = Record({50, 50, 7, 50, 50, 50, 50, 50, 1, 9, 0});
    // The return value is the number of rows written, not 0 for success. The record is changed as
    // well: its flag at index 9, passed in as 9, comes back as 0.
    EXPECT_EQ(1, catalog->StoreAdjustments(&conn, file, &neutral));
    EXPECT_EQ(0, ValuesOf(neutral)[9]);   // all neutral: no effects (the 3rd value does not count)
    EXPECT_EQ("0", Scalar(*catalog, &conn, "select effectsAvailable from files"));
    // The row alone is not a preview, and the failed load leaves viewed at 0.
    EXPECT_EQ(nullptr, catalog->LoadPreview(file, &conn, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ("0", Scalar(*catalog, &conn, "select viewed from previewimage"));

    ImageAdjustments changed = Record({10, 20, 0, 30, 40, 60, 70, 80, 1, 0, 0});
    EXPECT_EQ(1, catalog->StoreAdjustments(&conn, file, &changed));   // one row changed
    EXPECT_EQ(1, ValuesOf(changed)[9]);
    EXPECT_EQ("1", Scalar(*catalog, &conn, "select effectsAvailable from files"));

    const uint8_t bytes[] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};
    // Updates the row made by the adjustments. The number before the path is the quality, stored
    // here as 0.
    ASSERT_EQ(0, catalog->StorePreview(file, &conn, bytes, sizeof bytes, 200, 100, 0, 0, new CStringObject("/p.jpg")));
    // Written by SQL to get a value past the upper limit into the row: index 5, stored as 60
    // before, is read as 100. Index 8, given as 1 above, is not among the stored values and comes
    // back as 0.
    ASSERT_EQ(0, catalog->Query("update previewimage set red=150", {}, &conn));
    ImageAdjustments read{};
    int32_t size = 0, width = 0, height = 0, algo = 0;
    std::unique_ptr<uint8_t[]> loaded(catalog->LoadPreview(file, &conn, &size, &width, &height, &algo, &read));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ((std::array<int32_t, 16>{10, 20, 0, 30, 40, 100, 70, 80, 0, 0, 1}), ValuesOf(read));   // clamped, quality >= 1

    // The adjustments go with the row, so the flag must fall back to 0.
    EXPECT_EQ(0, catalog->DeletePreview(file, &conn));
    EXPECT_EQ("0", Scalar(*catalog, &conn, "select effectsAvailable from files"));
}

TEST_F(CatalogTest, VirtualPreviewsAndThumbnails)
{
    Connection conn(*catalog);
    ASSERT_EQ(0, catalog->Query("insert into vfolderdata (filename) values ('/v/a.jpg')", {}, &conn));
    const int64_t image = catalog->LastInsertRowId(&conn);
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_EQ(0, catalog->StoreVirtualThumbnail(image, &conn, bytes, sizeof bytes, 128, 128, 0, 90));
    int32_t size = 0, width = 0, height = 0, algo = -1;
    std::unique_ptr<uint8_t[]> thumb(catalog->LoadVirtualThumbnail(image, &conn, &size, &width, &height, &algo));
    ASSERT_NE(nullptr, thumb);
    EXPECT_EQ(0, std::memcmp(thumb.get(), bytes, sizeof bytes));

    ASSERT_EQ(0, catalog->StoreVirtualPreview(image, &conn, bytes, sizeof bytes, 64, 64, 0, 75, new CStringObject("/v/a.jpg")));
    std::unique_ptr<uint8_t[]> preview(catalog->LoadVirtualPreview(image, &conn, &size, &width, &height, &algo, nullptr));
    ASSERT_NE(nullptr, preview);
    EXPECT_EQ(int32_t(sizeof bytes), size);
    EXPECT_EQ("1", Scalar(*catalog, &conn, "select viewed from vfolderpreviewimage"));
    // A holder that counts its views itself loads without counting and writes them later.
    for (bool isVirtual : {true, false}) {
        SCOPED_TRACE(isVirtual ? "virtual" : "file");
        const char* table = isVirtual ? "vfolderpreviewimage" : "previewimage";
        const int64_t id = isVirtual ? image : AddFile(&conn, "/media/pics/counted.jpg");
        if (!isVirtual)
            ASSERT_EQ(0, catalog->StorePreview(id, &conn, bytes, sizeof bytes, 64, 64, 0, 75, new CStringObject("/c.jpg")));
        const std::string viewed = std::string("select viewed from ") + table + " where " +
                                   (isVirtual ? "vfolderdata_id=" : "files_id=") + std::to_string(id);
        // The virtual image has been loaded once, the new file not at all, so adding 3 leads from
        // 1 to 4 and from 0 to 3.
        const std::string before = Scalar(*catalog, &conn, viewed);
        std::unique_ptr<uint8_t[]> uncounted(
            catalog->LoadPreviewUncounted(isVirtual, id, &conn, &size, &width, &height, &algo, nullptr));
        ASSERT_NE(nullptr, uncounted);
        EXPECT_EQ(0, std::memcmp(uncounted.get(), bytes, sizeof bytes));
        EXPECT_EQ(before, Scalar(*catalog, &conn, viewed));
        EXPECT_EQ(0, catalog->AddPreviewViewsIn(isVirtual, id, 3, &conn));
        EXPECT_EQ(std::to_string(std::stoi(before) + 3), Scalar(*catalog, &conn, viewed));
    }
    // Turning the image leaves the preview row in place with an empty picture.
    EXPECT_EQ(1, catalog->RotateVirtualImage(&conn, image, 1));
    EXPECT_EQ("0", Scalar(*catalog, &conn, "select length(imagedata) from vfolderpreviewimage"));
    // A single 51 among the neutral 50s is enough to set the flag.
    ImageAdjustments values = Record({50, 50, 0, 50, 50, 51, 50, 50});
    EXPECT_EQ(1, catalog->StoreVirtualAdjustments(&conn, image, &values));
    EXPECT_EQ("1", Scalar(*catalog, &conn, "select effectsAvailable from vfolderdata"));
    EXPECT_EQ(0, catalog->DeleteVirtualPreview(image, &conn));
    EXPECT_EQ("0|0", Scalar(*catalog, &conn, "select (select count(*) from vfolderpreviewimage)||'|'||effectsAvailable "
                                             "from vfolderdata"));
}
}
