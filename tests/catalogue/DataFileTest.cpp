// Typed data files: paths, typed values in little-endian order, strings and tags, picture
// records of tagged blocks, and the picture store's patches behind a record's pixels. Short
// reads and sizes beyond the data give nothing, never stale bytes.
#include "catalogue/CPictureRecord.h"
#include "catalogue/CPictureStoreFile.h"
#include "catalogue/support/CatalogFixture.h"
#include "imaging/ImageInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Reads the whole file into memory. A file that cannot be opened gives an empty vector, so callers
// check the size before forming iterators or indexes into it.
std::vector<uint8_t> Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Writes one "FLXD" block as the layout gives it: numbers 1..25 after the name.
void WriteRecordBlock(CDataFile& data, int32_t fileNumber, int32_t folderNumber, const std::string& name)
{
    data.Write("FLXD", 4);
    data.WriteInt32(77);
    data.WriteInt32(fileNumber);
    data.WriteInt32(folderNumber);
    data.WriteByte(9);
    // The name has a two-byte length before it and no terminator. The fixed fields take 19 bytes
    // before the name and 92 after it, so a block with a nine-character name is 120 bytes long.
    data.WriteInt16(int16_t(name.size()));
    data.Write(name.data(), int32_t(name.size()));
    int32_t n = 1;
    // Both lambdas share n, so each field holds its own place in the sequence and a swapped,
    // missing or wrongly sized field shows up as a wrong number in ExpectRecordTail.
    auto i32 = [&] { data.WriteInt32(n++); };
    auto u8 = [&] { data.WriteByte(uint8_t(n++)); };
    for (int k = 0; k < 11; ++k)
        i32();   // entryValue, eight find-data words, width, height
    u8();        // flagE
    for (int k = 0; k < 6; ++k)
        i32();   // pixelBytes, extraValue, measureA..C, measureD
    u8();        // flagF
    for (int k = 0; k < 5; ++k)
        i32();   // headerA..C, tailA, tailB
    u8();
    u8();        // tail flags
}

// Checks the numbers that WriteRecordBlock counted out. A new field there shifts every later value
// here. The file size is stored low word first (8, then 9), the reverse of the member order in
// WIN32_FIND_DATA.
void ExpectRecordTail(const CPictureRecord& r)
{
    EXPECT_EQ(1, r.entryValue);
    EXPECT_EQ(2u, r.findData.ftCreationTime.dwLowDateTime);
    EXPECT_EQ(7u, r.findData.ftLastWriteTime.dwHighDateTime);
    EXPECT_EQ(8u, r.findData.nFileSizeLow);
    EXPECT_EQ(9u, r.findData.nFileSizeHigh);
    EXPECT_EQ(10, r.width);
    EXPECT_EQ(11, r.height);
    EXPECT_EQ(12, r.flagE);
    EXPECT_EQ(13u, r.pixelBytes);
    EXPECT_EQ(18, r.measureD);
    EXPECT_EQ(19, r.flagF);
    EXPECT_EQ(20, r.headerA);
    EXPECT_EQ(24, r.tailB);
    EXPECT_EQ(25, r.tailFlagA);
    EXPECT_EQ(26, r.tailFlagB);
    EXPECT_EQ(nullptr, r.pixels);
}
}

TEST(DataFile, PathsValuesStringsAndTags)
{
    TempFolder folder;
    CDataFile data(nullptr);
    // A null extension falls back to "database", and the path is kept even though the open fails.
    // With no file open, writes and reads then return 0.
    EXPECT_FALSE(data.OpenNamed("a", 0, nullptr));   // no "database" folder here
    EXPECT_STREQ("database/a.database", data.GetPath());
    EXPECT_EQ(0, data.WriteInt32(5));
    EXPECT_EQ(0, data.ReadInt32());

    data.SetFolder(folder.Path().c_str());
    ASSERT_TRUE(data.CreateNamed("a", 0, "txt"));
    EXPECT_STREQ((folder.Path() + "/a.txt").c_str(), data.GetPath());
    EXPECT_STREQ((folder.Path() + "/").c_str(), data.GetFolder());
    EXPECT_EQ(4, data.WriteInt32(-2));
    EXPECT_EQ(4, data.WriteFloat(1.5f));
    EXPECT_EQ(2, data.WriteInt16(int16_t(-1)));
    EXPECT_EQ(1, data.WriteByte(0xAB));
    EXPECT_EQ(8, data.WritePair(1, 2));
    EXPECT_EQ(2, data.WriteInt16(0));                  // an empty string
    // ReadString returns at most 1024 characters, so this length makes it stop inside the text.
    EXPECT_EQ(2, data.WriteInt16(2000));               // a long one
    const std::string longText(2000, 'x');
    data.Write(longText.data(), 2000);
    data.Write("NEXD", 4);
    data.WriteInt32(42);
    data.Close();
    const std::vector<uint8_t> bytes = Bytes(folder.Path() + "/a.txt");
    ASSERT_GE(bytes.size(), 4u);
    // -2 is 0xFFFFFFFE, stored with its lowest byte first.
    EXPECT_EQ((std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4));
    EXPECT_EQ(int64_t(bytes.size()), data.GetFileSize());

    ASSERT_TRUE(data.OpenPath(data.GetPath()));
    EXPECT_EQ(-2, data.ReadInt32());
    EXPECT_EQ(1.5f, data.ReadFloat());
    // The -1 written above comes back as 65535 because ReadInt16 does not extend the sign. Lengths
    // above 32767 would therefore read as positive numbers.
    EXPECT_EQ(65535, data.ReadInt16());
    EXPECT_EQ(0xAB, data.ReadByte());
    EXPECT_EQ(1, data.ReadInt32());
    EXPECT_EQ(2, data.ReadInt32());
    int32_t consumed = -1;
    // An empty string reads as null, just like a failed read. The consumed count of 2 shows that
    // its length prefix was still taken.
    EXPECT_EQ(nullptr, data.ReadString(&consumed));
    EXPECT_EQ(2, consumed);
    const char* text = data.ReadString(&consumed);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(std::string(1024, 'x'), text);
    EXPECT_EQ(2 + 1024, consumed);
    // consumed counts only what was really read, so the caller has to step over the other 976
    // characters or the next tag would be looked for inside the text.
    EXPECT_TRUE(data.Skip(2000 - 1024));
    int32_t value = 0;
    EXPECT_EQ(CDataFile::kTagNext, data.ReadTag(&value));
    EXPECT_EQ(42, value);
    EXPECT_FALSE(data.ShortRead());

    // The end of the file: zeros and the short-read mark, never earlier bytes.
    EXPECT_EQ(0, data.ReadInt32());
    EXPECT_TRUE(data.ShortRead());
    EXPECT_EQ(nullptr, data.ReadString(&consumed));
    uint8_t target[4] = {1, 1, 1, 1};
    data.Seek(0);
    // A request above the limit is refused without moving the position: the next read still
    // delivers 0xFE, the first byte of the file.
    EXPECT_FALSE(data.ReadBytes(CDataFile::kReadBytesLimit + 1, target));
    EXPECT_TRUE(data.ReadBytes(4, target));
    EXPECT_EQ(0xFE, target[0]);
    EXPECT_EQ(0, data.Reserved());

    const std::string copy = folder.Path() + "/b.bin";
    ASSERT_TRUE(data.CreatePath(copy.c_str()));
    EXPECT_STREQ(copy.c_str(), data.GetPath());
    data.WritePair(7, 8);
    // The file was not closed after WritePair, so OpenPathAt must get the written pair to disk
    // before reading. Position 4 is the pair's second int32.
    ASSERT_TRUE(data.OpenPathAt(copy.c_str(), 4));
    EXPECT_EQ(8, data.ReadInt32());
}

TEST(DataFile, PictureRecordsOfTaggedBlocks)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/pictures.database";
    CDataFile data(nullptr);
    ASSERT_TRUE(data.CreatePath(path.c_str()));
    WriteRecordBlock(data, 1, 3, "IMG_1.JPG");            // position 0
    WriteRecordBlock(data, 2, 4, "img_2.jpg");            // another folder, same start
    WriteRecordBlock(data, 3, 3, "img_2.jpg");
    data.Write("NEXD", 4);
    data.WriteInt32(0);
    data.WriteByte(0);
    WriteRecordBlock(data, 4, 3, "after.jpg");
    data.Close();

    ASSERT_TRUE(data.OpenPath(path.c_str()));
    std::unique_ptr<CPictureRecord> first(data.ReadPictureRecordAt(0));
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("IMG_1.JPG", first->findData.cFileName);
    EXPECT_EQ(1, first->fileNumber);
    EXPECT_EQ(3, first->folderNumber);
    ExpectRecordTail(*first);
    // Position 3 holds the "D" of the tag followed by the first bytes of the next number, so no
    // tag matches.
    EXPECT_EQ(nullptr, data.ReadPictureRecordAt(3));   // no tag there

    // Blocks of other folders are skipped by their length; "NEXD" ends the search.
    std::unique_ptr<CPictureRecord> found(data.FindPictureRecord(0, 3, "IMG_2.JPG"));
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(3, found->fileNumber);
    EXPECT_STREQ("img_2.jpg", found->findData.cFileName);
    ExpectRecordTail(*found);
    // This block exists, but behind "NEXD", so the search never reaches it.
    EXPECT_EQ(nullptr, data.FindPictureRecord(0, 3, "after.jpg"));
    EXPECT_EQ(nullptr, data.FindPictureRecord(0, 9, "img_2.jpg"));
    data.Close();
    EXPECT_EQ(nullptr, data.ReadPictureRecordAt(0));

    // Truncated blocks and names that do not fit give no record.
    const std::vector<uint8_t> whole = Bytes(path);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> longName;
    {
        CDataFile writer(nullptr);
        const std::string longPath = folder.Path() + "/long.database";
        writer.CreatePath(longPath.c_str());
        WriteRecordBlock(writer, 1, 3, std::string(300, 'n'));
        writer.Close();
        longName = Bytes(longPath);
    }
    // In the first block the name covers bytes 19 to 27. A cut at 20 leaves one character of it,
    // and a cut at 60 leaves 32 of the 92 bytes that follow it.
    const Case cases[] = {
        {"cut in the tail", std::vector<uint8_t>(whole.begin(), whole.begin() + 60)},
        {"cut in the name", std::vector<uint8_t>(whole.begin(), whole.begin() + 20)},
        {"name of 300 characters", longName},
    };
    for (const Case& c : cases) {
        const std::string cutPath = folder.Path() + "/cut.database";
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before OpenPath reads it.
        std::ofstream(cutPath, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                       std::streamsize(c.bytes.size()));
        ASSERT_TRUE(data.OpenPath(cutPath.c_str()));
        EXPECT_EQ(nullptr, data.ReadPictureRecordAt(0)) << c.what;
        EXPECT_EQ(nullptr, data.FindPictureRecord(0, 3, "IMG_1.JPG")) << c.what;
        data.Close();
    }
}

TEST(PictureStoreFile, PatchesBehindTheRecordsPixels)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/store.database";
    // base is storePosition + pixelBytes, 16 + 100: the first byte behind the pixels, from which
    // the patch offsets below are counted.
    const int32_t storePosition = 16, pixelBytes = 100, base = 116;
    {
        std::ofstream(path, std::ios::binary) << std::string(base + sizeof(ImageInfo) + 64, '\0');
    }
    CPictureStoreFile store(nullptr);
    ASSERT_TRUE(store.OpenPath(path.c_str()));
    CPictureRecord record;
    record.storePosition = storePosition;
    record.pixelBytes = pixelBytes;

    EXPECT_TRUE(store.SetMarkByte(&record, 0x5A));
    EXPECT_TRUE(store.SetEntryValue(&record, 0x01020304));
    struct Turn
    {
        bool clockwise;
        bool reset;
        int32_t expected;
    };
    // Quarter turns wrap within 0 to 3: counter-clockwise from 0 gives 3, clockwise then gives 0
    // and 1, and reset returns to 0 whatever the direction.
    for (const Turn& t : {Turn{false, false, 3}, Turn{true, false, 0}, Turn{true, false, 1}, Turn{true, true, 0}})
        EXPECT_EQ(t.expected, store.Rotate(&record, t.clockwise, t.reset));
    EXPECT_EQ(0, record.rotation);

    // This record has a pixel size but no store position. The calls answer differently for it:
    // SetEntryValue reports success, SetMarkByte fails and Rotate gives -1.
    CPictureRecord unplaced;
    unplaced.pixelBytes = 5;
    EXPECT_FALSE(store.SetMarkByte(&unplaced, 1));
    EXPECT_TRUE(store.SetEntryValue(&unplaced, 1));   // nothing stored for it
    EXPECT_FALSE(store.SetEntryValue(nullptr, 1));
    EXPECT_EQ(-1, store.Rotate(&unplaced, true, false));
    store.Close();
    std::vector<uint8_t> bytes = Bytes(path);
    EXPECT_EQ(0x5A, bytes[base + 1205]);
    EXPECT_EQ((std::vector<uint8_t>{4, 3, 2, 1}),
              std::vector<uint8_t>(bytes.begin() + base + 1200, bytes.begin() + base + 1204));

    ASSERT_TRUE(store.OpenPath(path.c_str()));
    // The info comes from NewImageInfo, so it must be released by DiscardImageInfo and not by a
    // plain delete.
    std::unique_ptr<ImageInfo, void (*)(ImageInfo*)> info(NewImageInfo(), DiscardImageInfo);
    info->IsExif = 1;
    std::snprintf(info->cameramake, sizeof info->cameramake, "NIKON");
    EXPECT_TRUE(store.WriteImageInfo(info.get(), &record));
    EXPECT_FALSE(store.WriteImageInfo(info.get(), &unplaced));
    store.Close();
    bytes = Bytes(path);
    EXPECT_EQ(0, std::memcmp(bytes.data() + base + offsetof(ImageInfo, cameramake), "NIKON", 5));
    // 1218 is also where the last int32 of an entry starts behind its pixels: 1200 + 4 + 2 + 4 +
    // 8.
    EXPECT_EQ(1, bytes[base + 1218]);

    // Entries: a complete one reads, one cut short does not.
    const int32_t entryBytes = 0x9000 + 600 + 300 + 300 + 4 + 2 + 4 + 12;
    std::vector<uint8_t> entryData(size_t(8 + entryBytes), 0);
    entryData[8] = 0x11;
    entryData[8 + 0x9000] = 0x22;                                    // block600
    entryData[8 + 0x9000 + 1200 + 4 + 2] = 7;                        // rotation 7 reads as 0
    entryData[8 + entryBytes - 4] = 9;                               // the last int32
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(entryData.data()),
                                                std::streamsize(entryData.size()));
    ASSERT_TRUE(store.OpenPath(path.c_str()));
    PictureStoreEntry entry;
    // Position 0 is refused although enough bytes follow it for a whole entry.
    EXPECT_FALSE(store.ReadEntry(0, &entry));
    ASSERT_TRUE(store.ReadEntry(8, &entry));
    ASSERT_NE(nullptr, entry.pixels);
    EXPECT_EQ(0x11, entry.pixels[0]);
    EXPECT_EQ(0x22, entry.block600[0]);
    EXPECT_EQ(0, entry.rotation);
    EXPECT_EQ(9, entry.values[2]);
    // The pixels of a successful read belong to the caller and are an array, hence delete[].
    delete[] entry.pixels;
    PictureStoreEntry cut;
    // Starting one byte later leaves the entry one byte short. The failed read leaves pixels null,
    // so there is nothing to free.
    EXPECT_FALSE(store.ReadEntry(9, &cut));
    EXPECT_EQ(nullptr, cut.pixels);

    // Kinds 1 to 4 are the four int32 values that end an entry, the rotation first: 38070 is
    // 0x9000 + 1206, and kind 4 at 38082 ends at 38086. Kinds outside that range give 0.
    for (int32_t kind : {0, 1, 2, 3, 4, 5})
        EXPECT_EQ(kind >= 1 && kind <= 4 ? 38070 + 4 * (kind - 1) : 0, store.FieldOffset(kind)) << kind;
}
