/*
 * Checks how IPTC datasets and the Photoshop resources around them end up in an ImageInfo. Most
 * tests build bytes with the fixtures, wrap them as resources and let CJpegMetadataReader walk
 * them, then compare fields of the info; two others call the table's append function and the text
 * converter directly. Thumbnail pointers in the info refer to memory the reader keeps, so they are
 * cleared before that reader goes away.
 */
#include "MetadataFixtures.h"

#include "imaging/CIptcTextConverter.h"
#include "imaging/CJpegMetadataReader.h"
#include "imaging/IptcDatasetTable.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace fixtures;

namespace {

// Reads one APP13 segment holding the given resources; returns the walk's result.
bool ReadResources(ImageInfo* info, const std::vector<Bytes>& resources, std::string* error = nullptr)
{
    CJpegMetadataReader reader(info, 0, nullptr);
    Bytes payload = PhotoshopPayload(resources);
    bool ok = reader.ParsePhotoshopResources(payload.data(), payload.size(), true);
    if (error != nullptr)
        *error = reader.GetLastError();
    // The reader ends with this function and the thumbnail bytes go with it, so the pointer must
    // not reach the caller. ThumbnailSize is left as read and can still be checked.
    info->ThumbnailData = nullptr;
    return ok;
}

// Joins the datasets in the order given, which matters: the 1:90 character set marker goes ahead
// of the texts it describes.
Bytes Stream(const std::vector<Bytes>& datasets)
{
    Bytes out;
    for (const Bytes& d : datasets)
        Append(out, d);
    return out;
}

TEST(IptcDatasetTest, DatasetsFillTheirFieldsAndRepeatsAreJoined)
{
    InfoPtr info = NewInfo();
    // Records 1 and 2 both have a dataset 90, and the city has to come from record 2. The two
    // repeated numbers, 25 and 20, are joined with a comma and a space.
    Bytes stream = Stream({Dataset(1, 90, "\x1b%G"), Dataset(2, 5, "abc"), Dataset(2, 25, "a"), Dataset(2, 25, "b"),
                           Dataset(2, 20, "x"), Dataset(2, 20, "y"), Dataset(2, 55, "2024010199"),
                           Dataset(2, 10, "5"), Dataset(1, 90, "city?"), Dataset(2, 90, "Paris"),
                           Dataset(2, 200, "unknown")});
    ASSERT_TRUE(ReadResources(info.get(), {Resource(1028, stream)}));
    EXPECT_EQ(info->IsExif, 1);
    EXPECT_STREQ(info->object_name, "abc");
    EXPECT_STREQ(info->keywords, "a, b");
    EXPECT_STREQ(info->supplemental_categories, "x, y");
    EXPECT_STREQ(info->date_created, "20240101");   // first 8 bytes
    // Urgency is kept as the character from the stream, not as the number 5.
    EXPECT_EQ(info->urgency, '5');
    EXPECT_STREQ(info->city, "Paris");
}

TEST(IptcDatasetTest, TextsBecomeUtf8)
{
    struct Case
    {
        const char* name;
        Bytes stream;
        const char* caption;
    };
    const std::string utf8 = "M\xc3\xbcller \xe2\x82\xac";   // Müller €
    // Byte 0x80 is the euro sign in Windows-1252 but a control code in Latin-1, so the first case
    // tells the two apart. The last case shows that valid UTF-8 is recognised without a marker and
    // not encoded a second time.
    const Case cases[] = {
        {"Windows-1252 without marker", Stream({Dataset(2, 120, "M\xfcller \x80")}), "M\xc3\xbcller \xe2\x82\xac"},
        {"UTF-8 with marker", Stream({Dataset(1, 90, "\x1b%G"), Dataset(2, 120, utf8)}), "M\xc3\xbcller \xe2\x82\xac"},
        {"UTF-8 without marker stays", Stream({Dataset(2, 120, utf8)}), "M\xc3\xbcller \xe2\x82\xac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InfoPtr info = NewInfo();
        ASSERT_TRUE(ReadResources(info.get(), {Resource(1028, c.stream)}));
        EXPECT_STREQ(info->caption_abstract, c.caption);
    }
    // A converted text that grows past its field is cut at a character boundary.
    InfoPtr info = NewInfo();
    // Each 0xE9 becomes two bytes, so 31 characters grow to 62. The 30 bytes kept are 15 whole
    // characters; a 31st byte would be half of the sixteenth.
    ASSERT_TRUE(ReadResources(info.get(), {Resource(1028, Stream({Dataset(2, 80, std::string(31, '\xe9'))}))}));
    EXPECT_EQ(std::strlen(info->author_creator), 30u);
    EXPECT_EQ(std::string(info->author_creator).substr(0, 2), "\xc3\xa9");
}

TEST(IptcDatasetTest, StreamClearsOldTextsAndStopsSafely)
{
    InfoPtr info = NewInfo();
    std::strcpy(info->headline, "old");
    std::strcpy(info->ReservedText, "old");
    info->urgency = '1';
    // An extended dataset (4 length bytes) is passed over; one announcing 5 ends the stream.
    Bytes stream = Stream({Dataset(2, 5, "first")});
    // 0x80 0x04 says that four length bytes follow, here giving length 1 for the single X. Dataset
    // 2:105 is the headline, so the empty headline below shows both that the old text was cleared
    // and that X was not stored. Rome is found only if the skip lands exactly on the next dataset.
    Append(stream, Bytes{0x1C, 2, 105, 0x80, 0x04, 0, 0, 0, 1, 'X'});
    Append(stream, Dataset(2, 90, "Rome"));
    // Five length bytes end the walk here, so the well-formed 2:95 after it never reaches
    // state_province. The resource walk as a whole still returns true.
    Append(stream, Bytes{0x1C, 2, 101, 0x80, 0x05, 0, 0, 0, 0, 1});
    Append(stream, Dataset(2, 95, "never"));
    ASSERT_TRUE(ReadResources(info.get(), {Resource(1028, stream)}));
    EXPECT_STREQ(info->headline, "");
    EXPECT_STREQ(info->ReservedText, "");
    EXPECT_EQ(info->urgency, 0);
    EXPECT_STREQ(info->object_name, "first");
    EXPECT_STREQ(info->city, "Rome");
    EXPECT_STREQ(info->state_province, "");

    // A dataset whose length runs past the stream keeps what is there.
    InfoPtr cut = NewInfo();
    Bytes truncated = Dataset(2, 90, "Amsterdam");
    // Index 4 is the low length byte, after the marker, record, dataset number and high length
    // byte. The dataset now claims 200 bytes where only the 9 of the name exist.
    truncated[4] = 200;
    ReadResources(cut.get(), {Resource(1028, truncated)});
    EXPECT_STREQ(cut->city, "Amsterdam");
}

TEST(IptcDatasetTest, RepeatedDatasetsStopAtTheAreaCapacity)
{
    // Zeroed, so the first append finds an empty string and writes no separator.
    char area[IptcDatasetTable::kRepeatableCapacity + 8] = {};
    const std::string word(1000, 'k');
    for (int i = 0; i < 40; ++i)
        IptcDatasetTable::AppendRepeatable(area, IptcDatasetTable::kRepeatableCapacity, word.c_str());
    const size_t length = std::strlen(area);
    EXPECT_LT(length, IptcDatasetTable::kRepeatableCapacity - 1);
    // The first word takes 1000 bytes and each later one 1002 with its separator, so 32 words give
    // 32062. A 33rd would need 33064 and is refused whole, as are the rest of the 40.
    EXPECT_EQ(length, 32 * 1000 + 31 * 2u);   // texts that do not fit leave no separators behind
}

TEST(IptcDatasetTest, PhotoshopResourcesWalk)
{
    InfoPtr info = NewInfo();
    // The thumbnail resource starts with a 28-byte header of big-endian fields, so the low bytes
    // of the format and the compressed size sit at 3 and 23. The JPEG data follows directly.
    Bytes thumbnail(28, 0);
    thumbnail[3] = 1;     // JPEG format
    thumbnail[23] = 4;    // compressed size 4
    Append(thumbnail, Bytes{0xFF, 0xD8, 0xFF, 0xD9});
    CJpegMetadataReader reader(info.get(), 0, nullptr);
    Bytes payload = PhotoshopPayload({Resource(1034, Bytes{1}), Resource(1036, thumbnail), Resource(1030, Bytes{1, 2, 3})});
    EXPECT_TRUE(reader.ParsePhotoshopResources(payload.data(), payload.size(), true));
    EXPECT_EQ(info->copyrightflag, 1);
    EXPECT_EQ(info->ThumbnailSize, 4);
    ASSERT_NE(info->ThumbnailData, nullptr);
    EXPECT_EQ(info->ThumbnailData[1], 0xD8);
    // The info was declared before the reader and outlives it, so the pointer is dropped here.
    info->ThumbnailData = nullptr;

    // Without a header (a Photoshop file's resource section) the walk starts at once.
    InfoPtr bare = NewInfo();
    CJpegMetadataReader bareReader(bare.get(), 0, nullptr);
    Bytes section = Resource(1034, Bytes{1});
    EXPECT_TRUE(bareReader.ParsePhotoshopResources(section.data(), section.size(), false));
    EXPECT_EQ(bare->copyrightflag, 1);

    // An Exif resource goes through the Exif parser; its thumbnail stays readable while the
    // reader lives.
    Tiff t(true);
    Bytes tiff = t.Header();
    t.Directory(tiff, 8, {t.Ascii(271, "Maker")}, 100);
    // Tags 513 and 514 give the thumbnail's offset and length. The block is therefore padded to
    // exactly 200 bytes before the four JPEG bytes are appended.
    t.Directory(tiff, 100, {t.Long(513, 200), t.Long(514, 4)}, 0);
    tiff.resize(200);
    Append(tiff, Bytes{0xFF, 0xD8, 0xFF, 0xD9});
    InfoPtr exif = NewInfo();
    {
        CJpegMetadataReader exifReader(exif.get(), 0, nullptr);
        Bytes block = Resource(1058, tiff);
        EXPECT_TRUE(exifReader.ParsePhotoshopResources(block.data(), block.size(), false));
        block.assign(block.size(), 0);   // the reader keeps its own copy
        ASSERT_EQ(exif->ThumbnailSize, 4);
        EXPECT_EQ(exif->ThumbnailData[3], 0xD9);
        exif->ThumbnailData = nullptr;
    }
    // Read after the reader is gone: texts are stored in the info itself, unlike the thumbnail.
    EXPECT_STREQ(exif->cameramake, "Maker");

    // A named resource is walked past its name.
    Bytes named{'8', 'B', 'I', 'M', 0x04, 0x0A, 3, 'a', 'b', 'c', 0, 0, 0, 1, 1, 0};
    InfoPtr withName = NewInfo();
    CJpegMetadataReader namedReader(withName.get(), 0, nullptr);
    EXPECT_TRUE(namedReader.ParsePhotoshopResources(named.data(), named.size(), false));
    EXPECT_EQ(withName->copyrightflag, 1);
}

TEST(IptcDatasetTest, MalformedResourceBlocksEndWithFalse)
{
    struct Case
    {
        const char* name;
        Bytes payload;
        const char* error;
    };
    Bytes thumbnailTooLong(28, 0);
    thumbnailTooLong[3] = 1;
    thumbnailTooLong[21] = 1;   // 65536-byte thumbnail in a 28-byte resource
    Bytes wrongSize = Resource(1034, Bytes{1});
    // Byte 10 is the second lowest of the big-endian size, so 1 becomes 0x7F01, or 32513.
    wrongSize[10] = 0x7F;       // size far beyond the block
    const Case cases[] = {
        {"wrong header", Text("Photoshop 2.5"), "Incorrect Exif header"},
        {"wrong resource signature", PhotoshopPayload({Text("8BIX\x04\x0a\0\0\0\0\0\1\1\0")}), "Incorrect 8BIM header"},
        {"resource size beyond block", PhotoshopPayload({wrongSize}), "Incorrect 8BIM header"},
        {"cut resource header", PhotoshopPayload({Text("8BIM\x04")}), "Incorrect 8BIM header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InfoPtr info = NewInfo();
        CJpegMetadataReader reader(info.get(), 0, nullptr);
        EXPECT_FALSE(reader.ParsePhotoshopResources(c.payload.data(), c.payload.size(), true));
        EXPECT_STREQ(reader.GetLastError(), c.error);
    }
    InfoPtr info = NewInfo();
    // A bad thumbnail inside an intact resource only loses the thumbnail; the walk goes on and
    // returns true, unlike the broken block structures above.
    EXPECT_TRUE(ReadResources(info.get(), {Resource(1036, thumbnailTooLong)}));
    EXPECT_EQ(info->ThumbnailSize, 0);
}

TEST(IptcDatasetTest, TextConverterKeepsUtf8AndConvertsTheRest)
{
    CIptcTextConverter converter;
    EXPECT_EQ(converter.FromUtf8(nullptr), 1);
    EXPECT_EQ(converter.ToUtf8(nullptr), 1);

    InfoPtr info = NewInfo();
    // The literal is split because e is a hex digit and would otherwise be read as part of the
    // \x9f escape.
    std::strcpy(info->caption_abstract, "Gr\xc3\xbc\xc3\x9f" "e");
    std::strcpy(info->city, "K\xf6ln");
    std::strcpy(info->datum, "K\xf6ln");   // not a listed area
    // 1999 accented characters do not fit 1999 bytes once converted.
    std::memset(info->headline, '\xe0', 256);
    EXPECT_EQ(converter.FromUtf8(info.get()), 0);
    EXPECT_STREQ(info->caption_abstract, "Gr\xc3\xbc\xc3\x9f" "e");
    EXPECT_STREQ(info->city, "K\xc3\xb6ln");
    EXPECT_STREQ(info->datum, "K\xf6ln");
    EXPECT_EQ(std::strlen(info->headline), 256u);
    // A second pass over text that is already UTF-8 must leave it alone, or the ö would be encoded
    // twice.
    EXPECT_EQ(converter.ToUtf8(info.get()), 0);
    EXPECT_STREQ(info->city, "K\xc3\xb6ln");
}

}  // namespace
