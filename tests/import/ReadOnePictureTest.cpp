// Reading one picture for the catalogue: the thumbnail and record of ImportFile and the
// metadata-only read of ReadMetadata, with the second pass that NEF files get over their TIFF
// structure (XMP packet and GPS position), which other camera-raw names do not get.
#include "import/CImportJob.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/ImageInfo.h"
#include "imaging/support/DngFile.h"
#include "support/ImportFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace
{
namespace fs = std::filesystem;

using InfoPtr = std::unique_ptr<ImageInfo, void (*)(ImageInfo*)>;

InfoPtr NewRecord() { return InfoPtr(NewImageInfo(), DiscardImageInfo); }

class ReadOnePictureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The build's program folder holds importfilter/libcamdecode.so, filed under type 10.
        const fs::path plugin = fs::path(TOVIX_BINARY_DIR) / "importfilter" / "libcamdecode.so";
        ASSERT_TRUE(fs::exists(plugin)) << "build the camdecode target first";
        // A folder per test: CTest runs the tests of this program side by side.
        dir = fs::path(TOVIX_BINARY_DIR) / "test-scratch" / "read-one-picture" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        version = std::make_unique<CStringObject>("");
        registry = std::make_unique<CFileTypeRegistry>(TOVIX_BINARY_DIR "/", version.get(), 0);
        ASSERT_EQ(10, registry->TypeForFileName("a.nef"));
        job = std::make_unique<CImportJob>(nullptr, registry.get(), nullptr, nullptr);
    }

    std::string Path(const std::string& name) const { return (dir / name).string(); }

    // ReadMetadata of the file; `read` tells whether a record came back.
    InfoPtr Metadata(const std::string& path, bool* read, int32_t* width = nullptr, int32_t* height = nullptr)
    {
        InfoPtr record = NewRecord();
        int32_t algo = -7, thumbWidth = -7, thumbHeight = -7, w = 0, h = 0;
        *read = job->ReadMetadata(new CStringObject(path.c_str()), record.get(), &algo, &thumbWidth, &thumbHeight,
                                  &w, &h);
        // The thumbnail outputs are not part of a metadata read.
        EXPECT_EQ(-7, algo);
        EXPECT_EQ(-7, thumbWidth);
        EXPECT_EQ(-7, thumbHeight);
        if (width)
            *width = w;
        if (height)
            *height = h;
        return record;
    }

    fs::path dir;
    std::unique_ptr<CStringObject> version;
    std::unique_ptr<CFileTypeRegistry> registry;
    std::unique_ptr<CImportJob> job;
};

// A NEF file's XMP packet is applied over what the raw decoder read, and its GPS texts come
// from the TIFF structure (empty without a GPS position). The same file under another
// camera-raw name gets no such pass; a NEF without a packet still gives a record. exiftool
// writes the packet and the position, and lays the file out as cameras do (the first
// directory right behind the header).
TEST_F(ReadOnePictureTest, NefFilesGetTheirXmpPacketAndGpsTextsOtherRawNamesDoNot)
{
    ASSERT_TRUE(HaveTool("exiftool"));
    const std::string xmp = "-XMP-photoshop:City=Berlin -XMP-dc:Subject=sea -XMP-dc:Subject=sun";
    const std::string gps = "-GPSLatitude=48.8566 -GPSLatitudeRef=N -GPSLongitude=2.3522 -GPSLongitudeRef=W";
    struct Case {
        const char* name;
        std::string tags;
        const char* city;
        const char* keywords;
        const char* latitude;
        const char* longitude;
    };
    const Case cases[] = {
        {"packet.nef", xmp, "Berlin", "sea, sun", "", ""},
        {"packet.NEF", xmp, "Berlin", "sea, sun", "", ""},
        {"position.nef", xmp + " " + gps, "Berlin", "sea, sun", "N 48d 51m 23.760s", "W 2d 21m 7.920s"},
        {"packet.dng", xmp + " " + gps, "", "", "", ""},
        {"plain.nef", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        ASSERT_TRUE(dngtest::WriteDng(path, 128, 96, 1));
        if (!c.tags.empty())
            RunCommand("exiftool -q -overwrite_original " + c.tags + " '" + path + "'");
        bool read = false;
        int32_t width = 0, height = 0;
        InfoPtr record = Metadata(path, &read, &width, &height);
        ASSERT_TRUE(read);
        EXPECT_EQ(128, width);
        EXPECT_EQ(96, height);
        EXPECT_STREQ("Tovix", record->cameramake);   // the decoder's metadata stays
        EXPECT_STREQ("TestCam 1", record->cameramodel);
        EXPECT_STREQ(c.city, record->city);
        EXPECT_STREQ(c.keywords, record->keywords);
        EXPECT_STREQ(c.latitude, record->GpsLat);
        EXPECT_STREQ(c.longitude, record->GpsLong);
        EXPECT_EQ(nullptr, record->ThumbnailData);
        EXPECT_EQ(0, record->ThumbnailSize);
        EXPECT_EQ(nullptr, record->IccProfileData);
    }
}

// A picture that fits into fewer than 16 pixels on a side is handed back as its raw pixel rows
// (encoding code 1), with the source size; the record carries the bytes.
TEST_F(ReadOnePictureTest, ATinyFittedPictureComesBackAsRawRows)
{
    ASSERT_TRUE(HaveTool("convert"));
    const std::string path = Path("narrow.bmp");
    RunCommand("convert -size 10x300 xc:'rgb(200,40,10)' -type TrueColor 'BMP3:" + path + "'");
    ASSERT_TRUE(fs::exists(path));
    InfoPtr record = NewRecord();
    int32_t algo = -1, thumbWidth = 0, thumbHeight = 0, width = 0, height = 0, rotation = -1;
    ASSERT_TRUE(job->ImportFile(new CStringObject(path.c_str()), record.get(), &algo, &thumbWidth, &thumbHeight,
                                &width, &height, &rotation));
    EXPECT_EQ(1, algo);
    EXPECT_EQ(4, thumbWidth);
    EXPECT_EQ(128, thumbHeight);
    EXPECT_EQ(10, width);
    EXPECT_EQ(300, height);
    EXPECT_EQ(0, rotation);
    ASSERT_NE(nullptr, record->ThumbnailData);
    EXPECT_EQ(4 * 128 * 3, record->ThumbnailSize);
    delete[] record->ThumbnailData;   // the caller's block
    record->ThumbnailData = nullptr;
}

// No path, or a name the registry does not list: false, and the outputs of a missing path are
// not even cleared.
TEST_F(ReadOnePictureTest, NoPathOrAnUnlistedNameReadsNothing)
{
    InfoPtr record = NewRecord();
    int32_t algo = -7, thumbWidth = -7, thumbHeight = -7, width = -7, height = -7, rotation = -7;
    EXPECT_FALSE(job->ImportFile(nullptr, record.get(), &algo, &thumbWidth, &thumbHeight, &width, &height, &rotation));
    EXPECT_FALSE(job->ReadMetadata(nullptr, record.get(), &algo, &thumbWidth, &thumbHeight, &width, &height));
    for (int32_t value : {algo, thumbWidth, thumbHeight, width, height, rotation})
        EXPECT_EQ(-7, value);

    const std::string text = Path("notes.txt");
    std::ofstream(text) << "not a picture";
    EXPECT_FALSE(job->ImportFile(new CStringObject(text.c_str()), record.get(), &algo, &thumbWidth, &thumbHeight,
                                 &width, &height, &rotation));
    EXPECT_FALSE(job->ReadMetadata(new CStringObject(text.c_str()), record.get(), &algo, &thumbWidth, &thumbHeight,
                                   &width, &height));
    EXPECT_EQ(nullptr, record->ThumbnailData);
}

// A JPEG whose Exif block carries a thumbnail but whose main image cannot be opened (the file
// ends before its scan, or a frame of a precision the decoder does not take) gives no
// thumbnail: false, and the record handed back holds none. (A picture that opens is fitted
// from its Exif thumbnail without decoding the scan.)
TEST_F(ReadOnePictureTest, AJpegThatCannotBeOpenedGivesNoThumbnailDespiteItsExifOne)
{
    const std::string sample = std::string(TOVIX_TESTDATA_DIR) + "/photos/gps/DSCN0010.jpg";
    std::ifstream in(sample, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The frame header (SOF0) follows the application segments.
    size_t frame = 2;
    while (frame + 4 < bytes.size() && uint8_t(bytes[frame + 1]) != 0xC0)
        frame += 2 + ((uint8_t(bytes[frame + 2]) << 8) | uint8_t(bytes[frame + 3]));
    ASSERT_LT(frame + 20, bytes.size());
    std::string twelveBit = bytes;
    twelveBit[frame + 4] = 12;
    struct Case {
        const char* name;
        std::string data;
    };
    const size_t scan = bytes.find("\xFF\xDA", frame);
    ASSERT_NE(std::string::npos, scan);
    const Case cases[] = {{"no-scan.jpg", bytes.substr(0, scan)}, {"twelve-bit.jpg", twelveBit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        std::ofstream(path, std::ios::binary) << c.data;
        InfoPtr record = NewRecord();
        int32_t algo = -1, thumbWidth = -1, thumbHeight = -1, width = 0, height = 0, rotation = 0;
        EXPECT_FALSE(job->ImportFile(new CStringObject(path.c_str()), record.get(), &algo, &thumbWidth, &thumbHeight,
                                     &width, &height, &rotation));
        EXPECT_EQ(nullptr, record->ThumbnailData);
        EXPECT_EQ(0, record->ThumbnailSize);
        EXPECT_EQ(0, thumbWidth);
        EXPECT_EQ(0, thumbHeight);
    }
}
}
