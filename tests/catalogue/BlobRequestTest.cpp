// Thumbnail and preview requests, adjustment values, rotations and clearing of previews.
#include "catalogue/ImageBlobRequest.h"
#include "catalogue/support/CatalogFixture.h"
#include "imaging/ImageAdjustments.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Builds a request on the files table: the statement's one parameter is the row id, and it selects
// the two sizes and algo first and the id last. Clear has to run before the fields are filled. The
// request keeps a plain pointer to the connection, so the connection must outlive it.
ImageBlobRequest ThumbnailRequest(DbConnection* conn, int64_t id)
{
    ImageBlobRequest request;
    request.Clear();
    request.conn = conn;
    request.id = id;
    std::snprintf(request.sql, sizeof request.sql, "SELECT breite,hoehe,algo,id FROM files WHERE id=?");
    std::snprintf(request.table, sizeof request.table, "files");
    return request;
}

// Builds a request on previewimage, which is looked up by files_id and not by the row's own id, so
// the id comes back as the first column. With withAdjustments the statement selects eight more
// columns; the tests then also pass an ImageAdjustments to the load, and null otherwise. Keep the
// flag and that argument in step.
ImageBlobRequest PreviewRequest(DbConnection* conn, int64_t id, bool withAdjustments)
{
    ImageBlobRequest request;
    request.Clear();
    request.conn = conn;
    request.id = id;
    std::snprintf(request.sql, sizeof request.sql, "%s",
                  withAdjustments ? "SELECT id,breite,hoehe,algo,brightness,contrast,saturation,contrast2,red,green,"
                                    "blue,quality FROM previewimage WHERE files_id=?"
                                  : "SELECT id,breite,hoehe,algo FROM previewimage WHERE files_id=?");
    std::snprintf(request.table, sizeof request.table, "previewimage");
    return request;
}

TEST_F(CatalogTest, ThumbnailRequestHandsOutSmallThumbnailsAsRawRows)
{
    Connection conn(*catalog);
    // {stored width, height, algo} -> algo handed out
    struct Case
    {
        // The cases pin the bound: a side of 12 or 15 turns a stored algo 0 into 1, whichever side
        // it is, while 16 by 16 still gives 0.
        int32_t width, height, algo, expected;
    } cases[] = {{12, 200, 0, 1}, {16, 16, 0, 0}, {200, 15, 0, 1}, {128, 96, 0, 0}};
    int n = 0;
    for (const Case& c : cases) {
        FileKey file = AddFile(&conn, "/media/pics/t" + std::to_string(n++) + ".jpg");
        // The byte count fits no picture of that size (12 wide gives 43 bytes), so an equal result
        // means the blob went through as it was. n has already been raised, so the four blobs are
        // filled with 1 to 4 and a mixed-up row would show.
        std::vector<uint8_t> bytes(size_t(c.width) * 3 + 7, uint8_t(n));
        ASSERT_EQ(0, catalog->StoreThumbnail(file, &conn, bytes.data(), int32_t(bytes.size()), c.width, c.height,
                                             c.algo, 80));
        ImageBlobRequest request = ThumbnailRequest(&conn, file);
        std::unique_ptr<uint8_t[]> data(catalog->LoadThumbnailForRequest(&request));
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(c.expected, request.algo) << c.width << "x" << c.height;
        EXPECT_EQ(bytes, std::vector<uint8_t>(data.get(), data.get() + request.dataSize));
        EXPECT_EQ(file, request.id);
    }
    // Never stored: the column default 'xxx', size 0 x 0, raw rows.
    FileKey bare = AddFile(&conn, "/media/pics/bare.jpg");
    ImageBlobRequest request = ThumbnailRequest(&conn, bare);
    std::unique_ptr<uint8_t[]> data(catalog->LoadThumbnailForRequest(&request));
    ASSERT_NE(nullptr, data);
    EXPECT_EQ("xxx", std::string(reinterpret_cast<char*>(data.get()), size_t(request.dataSize)));
    EXPECT_EQ(1, request.algo);
    // Unknown id: nothing.
    ImageBlobRequest missing = ThumbnailRequest(&conn, 999);
    EXPECT_EQ(nullptr, catalog->LoadThumbnailForRequest(&missing));
    // A table outside the picture tables is refused.
    ImageBlobRequest foreign = ThumbnailRequest(&conn, bare);
    // The statement still reads a row that exists in files; the table name alone is different, so
    // the refusal comes from that name and not from an empty result.
    std::snprintf(foreign.table, sizeof foreign.table, "medien");
    EXPECT_EQ(nullptr, catalog->LoadThumbnailForRequest(&foreign));
}

// One preview row goes through all the steps, and each step rests on the state left before it:
// viewed reads 1 after the first load, 2 after the load of the cleared row and still 2 after the
// zero-sized one, and contrast stays 140 from the direct update through the second store.
TEST_F(CatalogTest, PreviewRequestCountsViewsClampsAndSurvivesClearing)
{
    Connection conn(*catalog);
    FileKey file = AddFile(&conn, "/media/pics/a.jpg");
    std::vector<uint8_t> bytes(3000, 7);
    ImageBlobRequest store;
    store.Clear();
    store.conn = &conn;
    store.id = file;
    // The request points into the vector and is used for both stores, so the vector must live
    // until the second one is done.
    store.data = bytes.data();
    store.dataSize = int32_t(bytes.size());
    store.width = 640;
    store.height = 480;
    store.quality = 75;
    // The store takes this string and leaves fileName null, which is why the second store below
    // sets a new one. The apostrophe checks that a name with a quote does not break the write.
    store.fileName = new CStringObject("/media/pics/O'Neil.jpg");
    ASSERT_EQ(0, catalog->StorePreviewForRequest(&store));
    EXPECT_EQ(nullptr, store.fileName);
    EXPECT_EQ("0", Scalar(*catalog, &conn, "select pending from files"));
    // Outside values clamped on the way out.
    catalog->Query("update previewimage set brightness=-5, contrast=140, quality=0", {}, &conn);

    ImageAdjustments adjustments{};
    ImageBlobRequest read = PreviewRequest(&conn, file, true);
    std::unique_ptr<uint8_t[]> data(catalog->LoadPreviewForRequest(&read, &adjustments));
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(bytes, std::vector<uint8_t>(data.get(), data.get() + read.dataSize));
    EXPECT_EQ(0, adjustments.brightness);
    // The contrast column arrives in the field called hue: the stored 140 comes down to 100. In
    // the same way -5 goes up to 0 and a quality of 0 up to 1.
    EXPECT_EQ(100, adjustments.hue);
    // The struct started zeroed and the update left this column alone, so 50 comes from the row
    // itself.
    EXPECT_EQ(50, adjustments.saturation);
    EXPECT_EQ(1, adjustments.previewQuality);
    EXPECT_EQ("1", Scalar(*catalog, &conn, "select viewed from previewimage"));

    // Cleared pictures: no data, but the view still counts; a new store updates the row and
    // keeps the adjustment values.
    EXPECT_EQ(0, catalog->ClearAllPreviews(&conn, true, true));
    ImageBlobRequest again = PreviewRequest(&conn, file, false);
    EXPECT_EQ(nullptr, catalog->LoadPreviewForRequest(&again, nullptr));
    EXPECT_EQ("2|0000-00-00", Scalar(*catalog, &conn, "select viewed||'|'||datum from previewimage"));
    store.fileName = new CStringObject("/media/pics/a.jpg");
    ASSERT_EQ(0, catalog->StorePreviewForRequest(&store));
    EXPECT_GT(store.previewRowId, 0);
    // One row shows that the second store updated it instead of adding another. The 140 shows that
    // the clamping on load is not written back.
    EXPECT_EQ("1|140", Scalar(*catalog, &conn, "select count(*)||'|'||max(contrast) from previewimage"));

    // A zero-sized row gives no picture and no view; two rows for one file give none either.
    catalog->Query("update previewimage set breite=0", {}, &conn);
    ImageBlobRequest zero = PreviewRequest(&conn, file, false);
    EXPECT_EQ(nullptr, catalog->LoadPreviewForRequest(&zero, nullptr));
    EXPECT_EQ("2", Scalar(*catalog, &conn, "select viewed from previewimage"));
    catalog->Query("insert into previewimage (files_id,breite,hoehe) values (?,10,10)", {file}, &conn);
    ImageBlobRequest twice = PreviewRequest(&conn, file, false);
    EXPECT_EQ(nullptr, catalog->LoadPreviewForRequest(&twice, nullptr));
}

// The preview and the picture have a rotation each, set to 3 and 2 here so that a mix-up of the
// two would show.
TEST_F(CatalogTest, RotationsAdjustmentsAndFilePath)
{
    Connection conn(*catalog);
    FileKey file = AddFile(&conn, "/media/pics/r.jpg");
    // A missing preview row reads as rotation 0, so the caller cannot tell it from a preview that
    // is not turned.
    EXPECT_EQ(0, catalog->GetPreviewRotation(&conn, file, false));   // no preview row
    ImageAdjustments a{};
    EXPECT_FALSE(catalog->LoadAdjustments(file, &conn, &a));
    // Null data of length 0 is accepted: the row is needed here just to hold a rotation and
    // adjustment values.
    ASSERT_EQ(0, catalog->StorePreview(file, &conn, nullptr, 0, 10, 10, 0, 60, new CStringObject("x")));
    EXPECT_EQ(0, catalog->SetPreviewRotation(&conn, file, 3, false));
    EXPECT_EQ(3, catalog->GetPreviewRotation(&conn, file, false));
    EXPECT_EQ(0, catalog->SetImageRotation(&conn, file, 2, false));
    EXPECT_EQ(2, catalog->GetImageRotation(&conn, file, false));
    catalog->Query("update previewimage set brightness=120, quality=0", {}, &conn);
    // Unlike LoadPreviewForRequest, this load hands values on without limits, so its caller must
    // cope with a brightness of 120.
    ASSERT_TRUE(catalog->LoadAdjustments(file, &conn, &a));
    EXPECT_EQ(120, a.brightness);   // read as stored, not clamped
    EXPECT_EQ(0, catalog->CountVirtualImages(&conn));

    // The starting text serves as a marker: a path that is found replaces it, and a failed lookup
    // must leave it alone.
    CStringObject path("untouched");
    EXPECT_TRUE(catalog->GetFilePath(file, &conn, &path));
    EXPECT_STREQ("/media/pics/r.jpg", path.CStr());
    CStringObject other("untouched");
    EXPECT_FALSE(catalog->GetFilePath(file + 100, &conn, &other));
    EXPECT_STREQ("untouched", other.CStr());
}
}
