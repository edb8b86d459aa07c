// Picture records: the deep copies of the list and of the holder, the folder-tree list with
// its walk, lookup and replay, and the scanner that fills it from a folder tree.
#include "catalogue/CPictureRecordList.h"
#include "catalogue/CPictureTreeScanner.h"
#include "catalogue/support/CatalogFixture.h"
#include "core/CBoundedCounter.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// A source record whose buffers belong to the test.
struct SourceRecord
{
    // Each raster gets at least 160 x 120 = 19200 values, even with the default side of 4, because
    // a holder copies that many while a list copies only its own side squared.
    explicit SourceRecord(uint32_t pixelCount, int32_t rasterSide = 4)
        : pixels(pixelCount), blockD(CPictureRecord::kBlockDBytes, 0x5D),
          rasterA(size_t(std::max(rasterSide * rasterSide, 160 * 120)), 0xA1A1),
          rasterB(size_t(std::max(rasterSide * rasterSide, 160 * 120)), 0xB2),
          rasterC(size_t(std::max(rasterSide * rasterSide, 160 * 120)), 0xC3)
    {
        // The pattern wraps at 256 (byte 37 is 259 - 256 = 3), so a shifted copy does not compare
        // equal.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 7);
        std::snprintf(record.findData.cFileName, sizeof record.findData.cFileName, "Beach.JPG");
        record.findData.nFileSizeLow = 1234;
        // The two reserved fields differ so that a test can tell which one a copy keeps: a list
        // copy keeps the first and clears the second.
        record.findData.dwReserved0 = 11;
        record.findData.dwReserved1 = 12;
        record.kind = CPictureRecord::kFolderStart;   // copies into a list become files
        // data() of an empty vector need not be null, so a record without pixels gets an explicit
        // null.
        record.pixels = pixels.empty() ? nullptr : pixels.data();
        record.pixelBytes = uint32_t(pixels.size());
        record.blockD = blockD.data();
        record.blockDTag = 99;
        record.rasterA = rasterA.data();
        record.rasterB = rasterB.data();
        record.rasterC = rasterC.data();
        record.path = path;
        // This length counts the terminator, the two text lengths below do not: "/pics/2010/"
        // gives 12, "/pics/" gives 6.
        record.pathLength = uint16_t(std::strlen(path) + 1);
        record.folderText = folderText;
        record.folderTextLength = int32_t(std::strlen(folderText));
        record.extraText = extraText;
        record.extraTextLength = int32_t(std::strlen(extraText));
        // A mark in the last element, which a block copied one element short would lose.
        record.block600[599] = 6;
        // A list copy carries only the first of these two values and a holder only the second;
        // each leaves the other at 0.
        record.listValue = 21;
        record.holderValue = 22;
        record.rotation = 3;
        record.hits.count = 2;
        // Filling the second entry and not the first shows that the hits are copied beyond the
        // start of the array.
        record.hits.hit[1] = HitEdges{1, 2, 3, 4};
    }

    std::vector<uint8_t> pixels;
    std::vector<uint8_t> blockD;
    std::vector<uint16_t> rasterA;
    std::vector<uint8_t> rasterB;
    std::vector<uint8_t> rasterC;
    char path[16] = "/pics/2010/";
    char folderText[16] = "/pics/";
    char extraText[16] = "extra";
    // Points into the vectors and arrays of this same object, so a SourceRecord must stay where it
    // was built and outlive each use of the record; a copied one would still point into the
    // original.
    CPictureRecord record;
};

// Checks what list copies, clones and holders have in common: buffers at new addresses with the
// same content, and a block tag reset from 99 to 0. A failed ASSERT leaves only this helper, and
// the calling test goes on.
void ExpectOwnBuffers(const CPictureRecord* copy, const SourceRecord& source)
{
    EXPECT_NE(copy->pixels, source.record.pixels);
    EXPECT_NE(copy->blockD, source.record.blockD);
    EXPECT_NE(copy->rasterA, source.record.rasterA);
    ASSERT_NE(copy->blockD, nullptr);
    EXPECT_EQ(0, std::memcmp(copy->blockD, source.blockD.data(), CPictureRecord::kBlockDBytes));
    EXPECT_EQ(0, copy->blockDTag);
    EXPECT_STREQ("Beach.JPG", copy->findData.cFileName);
    EXPECT_EQ(6, copy->block600[599]);
    EXPECT_EQ(2, copy->hits.count);
    EXPECT_EQ(4, copy->hits.hit[1].bottom);
}
}

TEST(PictureRecordList, CopiesCutPixelsAndOwnTheirBuffers)
{
    struct Case
    {
        uint32_t sourceBytes;
        uint32_t listBytes;
        uint32_t holderBytes;
    };
    // A list keeps at most 100000 pixel bytes and a holder at most 49152. So 60000 bytes pass
    // whole into the list but are cut in the holder, and 150000 are cut in both.
    for (const Case& c : {Case{300, 300, 300}, Case{60000, 60000, 49152}, Case{150000, 100000, 49152},
                          Case{0, 0, 0}}) {
        SourceRecord source(c.sourceBytes);
        CPictureRecordList list(4, 0);
        ASSERT_TRUE(list.AddCopy(&source.record, "/pics/2010/"));
        CPictureRecord* inList = list.NextRecord(true);
        ASSERT_NE(inList, nullptr);
        EXPECT_EQ(c.listBytes, inList->pixelBytes) << c.sourceBytes;
        if (c.listBytes > 0) {
            EXPECT_EQ(0, std::memcmp(inList->pixels, source.pixels.data(), c.listBytes));
        } else {
            // No pixels means a null pointer in the copy, not an empty buffer.
            EXPECT_EQ(nullptr, inList->pixels);
        }

        // Built from the source and not from the list's copy, so the holder's limit is measured
        // without the list's cut before it.
        CPictureRecordHolder holder(&source.record);
        ASSERT_NE(holder.GetRecord(), nullptr);
        EXPECT_EQ(c.holderBytes, holder.GetRecord()->pixelBytes) << c.sourceBytes;
        if (c.holderBytes > 0) {
            EXPECT_EQ(0, std::memcmp(holder.GetRecord()->pixels, source.pixels.data(), c.holderBytes));
        }
    }
}

// The three kinds of copy differ in what they take along. A list copy becomes a file with the
// folder text given in the call and drops path and extra text; a clone keeps the kind and all
// three texts; a holder keeps path and extra text but no folder text.
TEST(PictureRecordList, ListCopyCloneAndHolderCarryTheirOwnParts)
{
    SourceRecord source(300);
    CPictureRecordList list(4, 7);

    ASSERT_TRUE(list.AddCopy(&source.record, "/given/"));
    CPictureRecord* added = list.NextRecord(true);
    ExpectOwnBuffers(added, source);
    EXPECT_EQ(CPictureRecord::kFile, added->kind);
    EXPECT_EQ(nullptr, added->path);
    EXPECT_STREQ("/given/", added->folderText);
    EXPECT_EQ(nullptr, added->extraText);
    EXPECT_EQ(11u, added->findData.dwReserved0);
    EXPECT_EQ(0u, added->findData.dwReserved1);
    EXPECT_EQ(21, added->listValue);
    EXPECT_EQ(0, added->holderValue);
    EXPECT_EQ(0xA1A1, added->rasterA[15]);   // 4 x 4 values

    CPictureRecord* clone = list.CloneRecord(&source.record);
    ASSERT_NE(clone, nullptr);
    ExpectOwnBuffers(clone, source);
    EXPECT_EQ(CPictureRecord::kFolderStart, clone->kind);
    EXPECT_STREQ("/pics/2010/", clone->path);
    EXPECT_NE(clone->path, source.record.path);
    EXPECT_STREQ("/pics/", clone->folderText);
    EXPECT_STREQ("extra", clone->extraText);   // its own text, not the folder text
    EXPECT_NE(clone->extraText, source.record.extraText);
    EXPECT_EQ(0u, clone->findData.dwReserved0);
    // The clone belongs to the caller. Its buffers go first, since their addresses are read from
    // the record that the delete then releases.
    CPictureRecord::FreeBuffers(clone);
    delete clone;

    CPictureRecordHolder holder(&source.record);
    CPictureRecord* held = holder.GetRecord();
    ExpectOwnBuffers(held, source);
    EXPECT_STREQ("/pics/2010/", held->path);
    EXPECT_EQ(nullptr, held->folderText);
    EXPECT_STREQ("extra", held->extraText);
    EXPECT_EQ(22, held->holderValue);
    EXPECT_EQ(0, held->listValue);
    // Index 19199 is the last value of a 160 x 120 raster, so the holder took all of it.
    EXPECT_EQ(0xC3, held->rasterC[160 * 120 - 1]);

    EXPECT_STREQ("", holder.GetText()->CStr());
    holder.SetText("sample");
    // Gives the held record a neighbour for a moment, to show that a cloned holder does not take
    // over the link.
    held->next = added;
    std::unique_ptr<CPictureRecordHolder> copy(holder.Clone());
    EXPECT_STREQ("sample", copy->GetText()->CStr());
    EXPECT_EQ(nullptr, copy->GetRecord()->next);
    EXPECT_NE(copy->GetRecord()->pixels, held->pixels);
    // The neighbour belongs to the list, so the borrowed link is taken off again before either
    // owner is destroyed.
    held->next = nullptr;

    // A list copy's 4 x 4 rasters do not fit the holder's 160 x 120: never read beyond them.
    EXPECT_EQ(16, added->rasterValues);
    CPictureRecordHolder fromList(added);
    EXPECT_EQ(nullptr, fromList.GetRecord()->rasterA);
    EXPECT_EQ(nullptr, fromList.GetRecord()->rasterC);
    // Leaving out rasters of the wrong size does not cost the copy its other buffers.
    EXPECT_NE(nullptr, fromList.GetRecord()->blockD);

    CPictureRecordHolder empty(nullptr);
    EXPECT_EQ(nullptr, empty.GetRecord());
}

TEST(PictureRecordList, WalksFindsAndCountsATree)
{
    CPictureRecordList list(0, 0);
    EXPECT_EQ(nullptr, list.NextRecord(true));
    SourceRecord a(0), b(0);
    std::snprintf(b.record.findData.cFileName, MAX_PATH, "Sea.png");
    // Records are kept in the order they are added, and nesting exists only through start and end
    // records. Each start therefore needs its end, the inner folder closing first.
    list.AddFolderStart("/pics/", 1);
    list.AddCopy(&a.record, "/pics/");
    list.AddFolderStart("/pics/2010/", 2);
    list.AddCopy(&b.record, "/pics/2010/");
    list.AddFolderEnd();
    list.AddFolderEnd();
    EXPECT_EQ(2, list.GetFileRecordCount());
    EXPECT_EQ(2, list.GetFolderRecordCount());

    std::vector<int> kinds;
    for (CPictureRecord* r = list.NextRecord(true); r; r = list.NextRecord(false))
        kinds.push_back(r->kind);
    // 2 is a folder start, 1 a file and 3 a folder end.
    EXPECT_EQ((std::vector<int>{2, 1, 2, 1, 3, 3}), kinds);

    CPictureRecord* first = list.NextRecord(true);
    // sizeof of the literal includes the terminator, so the stored length is 7 for six characters.
    EXPECT_EQ(uint16_t(sizeof "/pics/"), first->pathLength);
    EXPECT_STREQ("/pics/", first->folderText);
    CPictureRecord* second = list.NextRecord(false);
    // The lookup ignores case: the record is named "Sea.png".
    ASSERT_EQ(list.FindByName("SEA.PNG")->findData.nFileSizeLow, 1234u);
    EXPECT_EQ(nullptr, list.FindByName("nothing.jpg"));
    EXPECT_EQ(list.NextRecord(false), second->next);   // the cursor stayed

    // Writes each call down as one text, so that order and arguments are compared together; the
    // unnamed numbers are not checked.
    struct Visitor : CPictureTreeVisitor
    {
        std::vector<std::string> calls;
        void OnFolderStart(const char* folder, const char* name, int32_t, int32_t, int32_t number, int32_t) override
        {
            calls.push_back(std::string(folder) + "|" + name + "|" + std::to_string(number));
        }
        void OnFolderEnd() override { calls.push_back("end"); }
    } visitor;
    int32_t count = -1;
    // Without a visitor the replay refuses and answers false.
    EXPECT_FALSE(list.Replay(nullptr, &count));
    EXPECT_TRUE(list.Replay(&visitor, &count));
    EXPECT_EQ(1, count);   // the root folder is not counted
    // Six records give four calls, because files are passed over. The root is named by its whole
    // path, the folder below it by its last part.
    EXPECT_EQ((std::vector<std::string>{"/pics/|/pics/|1", "/pics/2010/|2010|2", "end", "end"}), visitor.calls);

    list.Clear();
    EXPECT_EQ(0, list.GetFileRecordCount());
    EXPECT_EQ(nullptr, list.NextRecord(true));
}

TEST(PictureRecordList, LastFolderNameAndOwnedObjects)
{
    CPictureRecordList list(0, 0);
    struct Case
    {
        const char* path;
        const char* name;
    };
    // The name is the part between the last two slashes, with or without a leading slash, yet the
    // short "/a/" comes back whole.
    for (const Case& c : {Case{"/a/", "/a/"}, Case{"/photos/2010/", "2010"}, Case{"/photos/", "photos"},
                          Case{"rel/sub/", "sub"}})
        EXPECT_STREQ(c.name, list.LastFolderName(c.path)) << c.path;

    // Counts its destructions in an int outside itself, which has to live longer than the object.
    struct Counted : CRootObject
    {
        explicit Counted(int* deaths) : deaths(deaths) {}
        ~Counted() override { ++*deaths; }
        int* deaths;
    };
    // Declared after the list and so gone before the list's destructor runs; the Clear below must
    // delete the counted objects while this still exists.
    int deaths = 0;
    EXPECT_EQ(0, list.PointerCount());
    EXPECT_TRUE(list.AddPointer(new Counted(&deaths)));
    EXPECT_TRUE(list.AddPointer(new Counted(&deaths)));
    EXPECT_EQ(2, list.PointerCount());
    list.SetOwnedObjectB(new Counted(&deaths));
    list.SetOwnedObjectB(new Counted(&deaths));   // deletes the first
    EXPECT_EQ(1, deaths);
    list.SetOwnedObjectA(new CStringObject("a text"));
    EXPECT_STREQ("a text", list.GetOwnedObjectAText());
    list.Clear();
    // The one replaced earlier, the two added pointers and the second object B make four; object A
    // is a text and is not counted.
    EXPECT_EQ(4, deaths);
    EXPECT_EQ(0, list.PointerCount());
    EXPECT_EQ(nullptr, list.GetOwnedObjectAText());

    // The third member is the weekday counted from Sunday as 0, so 2 is Tuesday and the 5 after it
    // is the day of the month.
    SYSTEMTIME when{2013, 3, 2, 5, 9, 7, 3, 0};
    list.SetCreationTime(&when);
    SYSTEMTIME back{};
    list.GetCreationTime(&back);
    // SYSTEMTIME is eight 16-bit values without padding, so comparing the bytes compares each
    // member.
    EXPECT_EQ(0, std::memcmp(&when, &back, sizeof when));
}

TEST(PictureTreeScanner, ScansAFolderTreeThroughTheFilter)
{
    TempFolder folder;
    const std::string root = folder.Path();
    std::filesystem::create_directories(root + "/2010/Mai");
    std::filesystem::create_directories(root + "/empty");
    // Each file is 5 bytes long. Three are expected in the list: the text file is stopped by the
    // filter, and the hidden one is left out although it is a .jpg too.
    for (const char* name : {"/a.jpg", "/notes.txt", "/2010/b.png", "/2010/Mai/c.jpg", "/.hidden.jpg"})
        std::ofstream(root + name) << "12345";
    std::filesystem::create_directory_symlink(root, root + "/2010/loop");   // not entered

    CFileTypeRegistry registry("", nullptr, 1);
    CPictureRecordList list(0, 0);
    CStringObject rootText(root.c_str());
    list.SetRootFolder(&rootText);
    list.SetFilter(&registry);
    CBoundedCounter files, folders, stop;
    CPictureTreeScanner scanner(true);
    // Without a list there is nothing to fill, and the scan answers 1; 0 means it ran to its end.
    EXPECT_EQ(1, scanner.Scan(nullptr, 'C', nullptr, nullptr, nullptr));
    EXPECT_EQ(0, scanner.Scan(&list, 'C', &files, &folders, &stop));
    EXPECT_FALSE(scanner.IsRunning());
    EXPECT_EQ(3, list.GetFileRecordCount());
    // The list holds a start record for the root, "2010", "Mai" and "empty", while the folder
    // counter below leaves the root out and gives 3.
    EXPECT_EQ(4, list.GetFolderRecordCount());
    EXPECT_EQ(3, files.Get());
    EXPECT_EQ(3, folders.Get());
    // Only the listed files add to the total: 3 x 5 bytes.
    EXPECT_DOUBLE_EQ(15.0, scanner.GetTotalBytes());

    CPictureRecord* c = list.FindByName("c.jpg");
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ((root + "/2010/Mai/").c_str(), c->folderText);
    EXPECT_EQ(5u, c->findData.nFileSizeLow);
    EXPECT_EQ(nullptr, list.FindByName("notes.txt"));
    // Every file carries the number of its own folder.
    for (CPictureRecord* r = list.NextRecord(true), *folderStart = nullptr; r; r = list.NextRecord(false)) {
        if (r->kind == CPictureRecord::kFolderStart)
            folderStart = r;
        // After a subfolder has ended, files of its parent may follow while folderStart still
        // names the subfolder. The text comparison skips those, since their number belongs to an
        // earlier start. The first record must be a folder start, or folderStart would still be
        // null here.
        if (r->kind == CPictureRecord::kFile && std::string(r->folderText) == folderStart->folderText) {
            EXPECT_EQ(folderStart->folderNumber, r->folderNumber) << r->findData.cFileName;
        }
    }

    CPictureRecordList stopped(0, 0);
    stopped.SetRootFolder(&rootText);
    // Set before the scan begins, so the scan must end with 1 and without a single file. The two
    // null counters show that counting is optional.
    stop.Set(1);
    EXPECT_EQ(1, scanner.Scan(&stopped, 'C', nullptr, nullptr, &stop));
    EXPECT_EQ(0, stopped.GetFileRecordCount());
}
