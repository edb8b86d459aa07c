// The preview source over a real catalogue: own connections per call, the kept connection.
#include "catalogue/CPreviewSource.h"
#include "catalogue/support/CatalogFixture.h"
#include "imaging/ImageAdjustments.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
TEST_F(CatalogTest, PreviewSourceReadsAndStoresOnItsOwnConnections)
{
    FileKey file;
    {
        Connection conn(*catalog, true);
        file = AddFile(&conn, "/media/pics/a.jpg");
        std::vector<uint8_t> raw(10 * 10 * 3, 9);
        catalog->StoreThumbnail(file, &conn, raw.data(), int32_t(raw.size()), 10, 10, 0, 80);
        catalog->Query("insert into vfolderdata (id,filename,breite,hoehe) values (5,'v.jpg',100,80)", {}, &conn);
    }
    CPreviewSource source(catalog.get());
    int32_t size = -1, width = -1, height = -1, algo = -1;
    std::unique_ptr<uint8_t[]> thumb(source.LoadThumbnail(false, file, &size, &width, &height, &algo));
    ASSERT_NE(nullptr, thumb);
    EXPECT_EQ(300, size);
    EXPECT_EQ(1, algo);   // 10 x 10 is raw rows
    EXPECT_EQ(nullptr, source.LoadThumbnail(false, 4242, &size, &width, &height, &algo));
    EXPECT_EQ(0, size + width + height + algo);

    EXPECT_EQ(0, source.GetPreviewLength(file, false));
    std::vector<uint8_t> preview(5000, 3);
    EXPECT_EQ(0, source.StorePreview(false, file, preview.data(), int32_t(preview.size()), 800, 600, 0, 90,
                                     new CStringObject("/media/pics/a.jpg")));
    EXPECT_EQ(5000, source.GetPreviewLength(file, false));

    ImageAdjustments adjustments{};
    std::unique_ptr<uint8_t[]> loaded(source.LoadPreview(false, file, &size, &width, &height, &algo, &adjustments));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(preview, std::vector<uint8_t>(loaded.get(), loaded.get() + size));
    EXPECT_EQ(50, adjustments.red);
    EXPECT_EQ(90, adjustments.previewQuality);

    // Virtual-folder pictures use their own tables and count views there.
    EXPECT_EQ(0, source.StorePreview(true, 5, preview.data(), 100, 64, 48, 0, 60, new CStringObject("v.jpg")));
    EXPECT_EQ(0, source.SetVirtualOriginalSize(5, 4000, 3000));
    std::unique_ptr<uint8_t[]> virtualPreview(source.LoadPreview(true, 5, &size, &width, &height, &algo, nullptr));
    EXPECT_NE(nullptr, virtualPreview);
    Connection check(*catalog);
    EXPECT_EQ("1|4000x3000", Scalar(*catalog, &check, "select (select viewed from vfolderpreviewimage)||'|'||"
                                                      "orig_breite||'x'||orig_hoehe from vfolderdata"));
    EXPECT_EQ(100, source.GetPreviewLength(5, true));
}

class RatedFileTest : public CatalogTest
{
protected:
    // A catalogue file rated 4, labelled 2, with the keyword "sea".
    FileKey AddRatedFile()
    {
        Connection conn(*catalog, true);
        const FileKey file = AddFile(&conn, "/media/pics/a.jpg");
        catalog->Query("insert into exifiptc (files_id,rating,farblabel,keywords) values (?,4,2,'sea')", {file},
                       &conn);
        return file;
    }
};

TEST_F(RatedFileTest, PreviewSourceAnswersValuesOnlyOnTheKeptConnection)
{
    const FileKey file = AddRatedFile();
    CPreviewSource source(catalog.get());
    EXPECT_EQ(0, source.GetRating(file, false));
    source.OpenKeptConnection(false);
    ASSERT_TRUE(source.IsKeptOpen());
    EXPECT_EQ(4, source.GetRating(file, false));
    EXPECT_EQ(2, source.GetColorLabel(file, false));
    EXPECT_EQ(1, source.HasKeywords(file, false));

    // A kept connection with a transaction commits its store when it closes; opening again
    // first closes the open one.
    source.OpenKeptConnection(true);
    std::vector<uint8_t> preview(64, 1);
    EXPECT_EQ(0, source.StorePreview(false, file, preview.data(), 64, 20, 20, 0, 60, new CStringObject("p")));
    source.CloseKeptConnection();
    EXPECT_FALSE(source.IsKeptOpen());
    EXPECT_EQ(64, source.GetPreviewLength(file, false));
}

// A grid's worker reads each screen in a read transaction on the connection it keeps: a
// screen sees one state of the catalogue while others write, the next screen sees their rows,
// and the connection stays open in between.
TEST_F(RatedFileTest, PreviewSourceKeepsItsConnectionFromSnapshotToSnapshot)
{
    const FileKey file = AddRatedFile();
    CPreviewSource source(catalog.get());
    ASSERT_TRUE(source.BeginKeptSnapshot());
    EXPECT_EQ(4, source.GetRating(file, false));
    {
        Connection writer(*catalog, true);
        catalog->Query("update exifiptc set rating=5 where files_id=?", {file}, &writer);
    }
    EXPECT_EQ(4, source.GetRating(file, false));
    source.EndKeptSnapshot();
    EXPECT_TRUE(source.IsKeptOpen());
    ASSERT_TRUE(source.BeginKeptSnapshot());
    EXPECT_EQ(5, source.GetRating(file, false));
    source.EndKeptSnapshot();
    // Nothing held between screens: a writer commits at once.
    {
        Connection writer(*catalog, true);
        catalog->Query("update exifiptc set rating=1 where files_id=?", {file}, &writer);
    }
    EXPECT_EQ(1, source.GetRating(file, false));
    source.CloseKeptConnection();
    EXPECT_FALSE(source.IsKeptOpen());
}

TEST(PreviewSource, ConnectionFailuresGiveTheDocumentedValues)
{
    TempFolder folder;
    // A catalogue whose file cannot be opened: its folder is a file.
    std::string blocked = folder.Path() + "/blocked";
    std::FILE* f = std::fopen(blocked.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    CMainCatalog catalog(new CStringObject(blocked.c_str()), false);
    CPreviewSource source(&catalog);
    int32_t size = 7;
    EXPECT_EQ(nullptr, source.LoadThumbnail(false, 1, &size, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, size);
    EXPECT_EQ(0, source.GetPreviewLength(1, false));
    EXPECT_EQ(-1, source.StorePreview(false, 1, nullptr, 0, 0, 0, 0, 0, new CStringObject("x")));
    EXPECT_EQ(-1, source.SetVirtualOriginalSize(1, 1, 1));
    source.OpenKeptConnection(true);
    EXPECT_FALSE(source.IsKeptOpen());
    EXPECT_FALSE(source.BeginKeptSnapshot());
    EXPECT_FALSE(source.IsKeptOpen());
    source.EndKeptSnapshot();
}
}
