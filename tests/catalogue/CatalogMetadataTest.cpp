/*
 * Checks that image metadata written to the catalogue's SQLite file comes back unchanged, for
 * files and for virtual images. The tests fill a record with awkward values, store it through a
 * connection, then look at the result from two sides: SQL on the stored rows, and the load methods
 * that fill a record. A store creates the row or updates it, so the order of stores and edits
 * decides what the row holds. The last test watches the connection's prepared statements instead
 * of the data.
 */
#include "catalogue/support/CatalogFixture.h"
#include "imaging/ImageInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// Records come from NewImageInfo and have to go back through DiscardImageInfo, so the smart
// pointer must not use plain delete.
struct InfoDeleter
{
    void operator()(ImageInfo* info) const { DiscardImageInfo(info); }
};
using InfoPtr = std::unique_ptr<ImageInfo, InfoDeleter>;

InfoPtr NewInfo()
{
    return InfoPtr(NewImageInfo());
}

// N is deduced from the array, so a text that is too long is cut to N - 1 characters and still
// ends in a zero byte. Passing the text through "%s" keeps its own percent signs, as in "100%
// sure", from being read as format directives.
template <size_t N> void Set(char (&field)[N], const std::string& text)
{
    std::snprintf(field, N, "%s", text.c_str());
}

InfoPtr SampleInfo()
{
    InfoPtr info = NewInfo();
    Set(info->version, "0230");
    Set(info->cameramake, "NIKON");
    Set(info->cameramodel, "E5700");
    Set(info->datum, "2013:03:05 09:07:03");
    info->orig_breite = 2560;
    info->orig_hoehe = 1920;
    info->orientation = 6;
    info->iscolor = 1;
    info->process = 192;
    info->flashused = 16;
    info->FocalLength = 35.0f;
    info->ExposureTime = 0.004f;
    info->ApertureFNumber = 2.8f;
    info->ExposureBias = -0.7f;
    info->FocalplaneXRes = 3200.5f;
    info->FocalplaneUnits = 0.3937008f;
    info->ISOequivalent = 400;
    info->IsExif = 1;
    // 65535 does not fit a signed 16-bit number and becomes -1 here. The column still has to read
    // 65535, and the comparison after loading casts back to uint16_t.
    info->colorspace = int16_t(uint16_t(65535));
    info->copyrightflag = 1;
    info->urgency = '5';
    Set(info->comments, "100% sure, it's \"fine\"");
    Set(info->software, "Tovix 2.8");
    Set(info->object_name, "x'); DROP TABLE files; --");
    // 1990 letters plus 8 characters with a quote and the LIKE wildcards. Set cuts the text if the
    // field is shorter, and the round trip is compared with what the record then holds.
    Set(info->caption_abstract, std::string(1990, 'c') + "O'Neil%_");
    Set(info->headline, "Rock 'n' roll");
    Set(info->city, "L'Aquila");
    Set(info->supplemental_categories, std::string(3000, 's') + "'%");
    Set(info->keywords, "Beach, Sea");
    Set(info->GpsLat, "N 48d 51m 23.45s");
    Set(info->GpsLong, "E 2d 21m 7.99s");
    Set(info->GpsAlt, " 35.00m");
    info->GpsInfoPresent = 1;
    return info;
}

TEST_F(CatalogTest, MetadataRoundTripsExactlyAndNumbersKeepTheirStoredForm)
{
    Connection conn(*catalog);
    FileKey file = AddFile(&conn, "/media/pics/a.jpg");
    InfoPtr stored = SampleInfo();
    ASSERT_EQ(0, catalog->StoreMetadata(file, &conn, stored.get(), true));
    conn.Close();

    // The sqlite3 program sees the values as stored.
    EXPECT_EQ("2.79999995|0.39370081|65535|5||NIKON\n",
              RunSqlite3(DbPath(), "select ApertureFNumber, FocalplaneUnits, colorspace, urgency, '', cameramake "
                                   "from exifiptc;\n"));
    // The text reads like SQL but is only data: it comes back letter for letter, and files still
    // exists with its one row.
    EXPECT_EQ("x'); DROP TABLE files; --|1\n",
              RunSqlite3(DbPath(), "select object_name, (select count(*) from files) from exifiptc;\n"));
    EXPECT_EQ("2560|1920\n", RunSqlite3(DbPath(), "select orig_breite, orig_hoehe from files;\n"));

    Connection again(*catalog);
    InfoPtr loaded = NewInfo();
    ASSERT_TRUE(catalog->LoadMetadata(file, &again, loaded.get()));
    // 2.8f is really about 2.7999999523, so with eight decimals the column reads 2.79999995;
    // 0.3937008f reads 0.39370081 in the same way. Both texts convert back to the very same float,
    // which is why plain equality works here.
    EXPECT_EQ(2.8f, loaded->ApertureFNumber);
    EXPECT_EQ(35.0f, loaded->FocalLength);
    EXPECT_EQ(-0.7f, loaded->ExposureBias);
    EXPECT_EQ(3200.5f, loaded->FocalplaneXRes);
    EXPECT_EQ(0.3937008f, loaded->FocalplaneUnits);
    EXPECT_EQ(uint16_t(65535), uint16_t(loaded->colorspace));
    EXPECT_EQ('5', loaded->urgency);
    EXPECT_EQ(1, loaded->IsExif);
    EXPECT_EQ(6, loaded->orientation);
    EXPECT_EQ(400, loaded->ISOequivalent);
    for (const ImageInfoField& field : kImageInfoFields) {
        if (field.kind == ImageInfoFieldKind::Text && std::strcmp(field.name, "ReservedText") != 0) {
            EXPECT_STREQ(reinterpret_cast<const char*>(stored.get()) + field.offset,
                         reinterpret_cast<const char*>(loaded.get()) + field.offset)
                << field.name;
        }
    }
}

// StoreMetadata and UpdateMetadataFields write the same row but mark it differently: the edit sets
// modified to 1, and storing again sets it back to 0.
TEST_F(CatalogTest, StoreUpdatesTheOneRowAndTheEditUpdateMarksItModified)
{
    Connection conn(*catalog);
    FileKey file = AddFile(&conn, "/media/pics/a.jpg");
    InfoPtr info = SampleInfo();
    ASSERT_EQ(0, catalog->StoreMetadata(file, &conn, info.get(), true));
    uint8_t newKeyword = 0;
    Set(info->caption_abstract, "It's edited");
    // The list is normalised on the way in: blanks are trimmed, empty parts dropped, and "sea"
    // counts as a repeat of "Sea", leaving "Sea, Harbour". Beach loses its link, so two links
    // remain.
    Set(info->keywords, "Sea,  Harbour , sea,,");
    ASSERT_EQ(0, catalog->UpdateMetadataFields(&conn, file, info.get(), &newKeyword));
    EXPECT_EQ(1, newKeyword);   // Harbour is new
    EXPECT_EQ("1|It's edited|Sea, Harbour",
              Scalar(*catalog, &conn, "select modified||'|'||caption_abstract||'|'||keywords from exifiptc"));

    // Storing again without the IPTC group keeps the row's texts and the keyword links.
    info->urgency = 0;
    Set(info->caption_abstract, "from the file");
    ASSERT_EQ(0, catalog->StoreMetadata(file, &conn, info.get(), false));
    // Urgency is written even without the IPTC group, so the earlier '5' gives way to an empty
    // text, which loads as 0. The caption "from the file" must not appear.
    EXPECT_EQ("1|0|It's edited||2", Scalar(*catalog, &conn,
                                           "select count(*)||'|'||modified||'|'||caption_abstract||'|'||urgency||'|'||"
                                           "(select count(*) from exifkeywords_files) from exifiptc"));
    InfoPtr loaded = NewInfo();
    ASSERT_TRUE(catalog->LoadMetadata(file, &conn, loaded.get()));
    EXPECT_EQ(0, loaded->urgency);
    EXPECT_STREQ("Sea, Harbour", loaded->keywords);

    // A store without IPTC into a new row leaves the IPTC columns at their defaults.
    FileKey other = AddFile(&conn, "/media/pics/b.jpg");
    ASSERT_EQ(0, catalog->StoreMetadata(other, &conn, info.get(), false));
    EXPECT_EQ("|", Scalar(*catalog, &conn, "select caption_abstract||'|'||keywords from exifiptc where files_id=" +
                                               std::to_string(other)));
}

TEST_F(CatalogTest, LoadFillsSizeFromTheFileAndKeywordsFromTheLinks)
{
    Connection conn(*catalog);
    FileKey file = AddFile(&conn, "/media/pics/a.jpg");
    ASSERT_TRUE(catalog->SetOriginalSize(file, 640, 480, &conn));
    // Written by hand to get a keyword text without links and a caption longer than the record can
    // hold.
    ASSERT_EQ(0, catalog->Query("insert into exifiptc (files_id,keywords,caption_abstract) values (?,?,?)",
                                {file, "stale text", std::string(3000, 'x')}, &conn));
    InfoPtr loaded = NewInfo();
    ASSERT_TRUE(catalog->LoadMetadata(file, &conn, loaded.get()));
    EXPECT_EQ(640, loaded->orig_breite);
    EXPECT_EQ(480, loaded->orig_hoehe);
    EXPECT_STREQ("stale text", loaded->keywords);   // no links: the column's text stays
    EXPECT_EQ(sizeof loaded->caption_abstract - 1, std::strlen(loaded->caption_abstract));   // cut to fit

    // A long edited text goes in whole, apostrophes and all.
    const std::string longText = std::string(3000, 'c') + " O'Neil's 100% _";
    EXPECT_TRUE(catalog->SetMetadataColumnText(file, &conn, 0, new CStringObject(longText.c_str())));
    EXPECT_EQ(longText + "|1", Scalar(*catalog, &conn, "select comments||'|'||modified from exifiptc"));

    catalog->AddImageKeywordText(&conn, file, "Berlin, Urlaub", 0);
    ASSERT_TRUE(catalog->LoadMetadata(file, &conn, loaded.get()));
    EXPECT_STREQ("Berlin, Urlaub", loaded->keywords);
    EXPECT_FALSE(catalog->LoadMetadata(999, &conn, loaded.get()));
}

TEST_F(CatalogTest, VirtualImagesKeepTheirOwnRowsAndKeywordList)
{
    Connection conn(*catalog);
    FileKey file = AddFile(&conn, "/media/pics/a.jpg");
    InfoPtr info = SampleInfo();
    ASSERT_EQ(0, catalog->StoreMetadata(file, &conn, info.get(), true));
    // The virtual image with the same number has its own row and links.
    EXPECT_EQ(0, catalog->EnsureVirtualMetadataRow(&conn, file));
    EXPECT_EQ(0, catalog->EnsureVirtualMetadataRow(&conn, file));
    EXPECT_EQ("1", Scalar(*catalog, &conn, "select count(*) from vfolderexifiptc"));
    // The virtual image carries the same number as the file, so a store that hit the wrong table
    // would show up as Mountain in the file's list below.
    Set(info->keywords, "Mountain");
    EXPECT_EQ(0, catalog->StoreVirtualMetadata(file, &conn, info.get(), true));
    uint8_t flag = 0;
    EXPECT_EQ(0, catalog->UpdateVirtualMetadataFields(&conn, file, info.get(), &flag));
    InfoPtr loaded = NewInfo();
    ASSERT_TRUE(catalog->LoadVirtualMetadata(file, &conn, loaded.get()));
    EXPECT_STREQ("Mountain", loaded->keywords);
    ASSERT_TRUE(catalog->LoadMetadata(file, &conn, loaded.get()));
    EXPECT_STREQ("Beach, Sea", loaded->keywords);
    EXPECT_EQ(0, catalog->StoreVirtualMetadata(file, nullptr, info.get(), true));   // reports 0 even on failure
}
}

#include <sqlite3.h>

namespace
{
// The catalogue's own statements; the trigram table's module prepares and keeps its own as it
// needs them.
int PreparedStatements(sqlite3* handle)
{
    int count = 0;
    // The comparison adds 1 or 0. The closing underscore in the searched name matches the module's
    // own tables, such as exifiptc_keywordtext_data, so a statement on exifiptc_keywordtext itself
    // is still counted.
    for (sqlite3_stmt* s = sqlite3_next_stmt(handle, nullptr); s; s = sqlite3_next_stmt(handle, s))
        count += std::string(sqlite3_sql(s)).find("exifiptc_keywordtext_") == std::string::npos;
    return count;
}

// The adding path reuses its prepared statements: adding more files prepares nothing new.
TEST_F(CatalogTest, AddingFilesReusesThePreparedStatementsOfTheConnection)
{
    Connection conn(*catalog, true);
    InfoPtr info = SampleInfo();
    const uint8_t thumb[64] = {1, 2, 3};
    auto add = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            FileKey file = AddFile(&conn, "/media/pics/" + std::to_string(i) + ".jpg");
            catalog->StoreMetadata(file, &conn, info.get(), true);
            catalog->StoreThumbnail(file, &conn, thumb, sizeof thumb, 128, 96, 0, 80);
            catalog->StoreMetadata(file, &conn, info.get(), true);   // the update path too
        }
    };
    // Five files run both the insert and the update path, so each needed statement is prepared by
    // then; the next 55 must leave the count as it is.
    add(0, 5);
    const int afterFew = PreparedStatements(conn.get()->handle);
    add(5, 60);
    EXPECT_EQ(afterFew, PreparedStatements(conn.get()->handle));
    EXPECT_EQ("60", Scalar(*catalog, &conn, "select count(*) from exifiptc"));
}
}
