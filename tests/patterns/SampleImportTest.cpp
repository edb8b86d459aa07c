// Sample import: pattern files of 24 x 24 grey records and single pictures as counter-examples.
#include "core/CBoundedCounter.h"
#include "core/CStringObject.h"
#include "patterns/CCategoryDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Stores each value handed to Set before the base class handles it, so a test sees the raw
// sequence and not just the last count.
class RecordingCounter : public CBoundedCounter
{
public:
    void Set(int32_t value) override
    {
        values.push_back(value);
        CBoundedCounter::Set(value);
    }
    std::vector<int32_t> values;
};

// Gives each test its own folder, named after the process id and the test, with a database that
// holds one category already marked as trained.
class SampleImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("tovix-import-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left behind by a run with the same process id and test name would bring its old
        // samples along, and the row counts below would no longer hold.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        db = std::make_unique<CCategoryDatabase>(new CStringObject(folder.c_str()));
        int64_t id = 0;
        ASSERT_TRUE(db->AddCategory("Faces", &id));
        category = int32_t(id);
        // The flag starts out set so that the tests can tell whether an import clears it: a
        // refused file leaves it alone, ten added samples reset it.
        db->SetTrained(category, true);
    }
    void TearDown() override
    {
        // The database object goes first, since category.db lies in the folder that is deleted
        // next.
        db.reset();
        std::filesystem::remove_all(folder);
    }
    // The stream is a temporary that is closed at the end of its statement, so the file is
    // complete on disk before the path is returned.
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    std::string Scalar(const std::string& sql)
    {
        sqlite3* raw = nullptr;
        sqlite3_open((folder / "category.db").c_str(), &raw);
        sqlite3_stmt* stmt = nullptr;
        std::string value = "<none>";
        if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_type(stmt, 0) == SQLITE_NULL
                        ? "NULL"
                        : std::string(reinterpret_cast<const char*>(sqlite3_column_blob(stmt, 0)),
                                      size_t(sqlite3_column_bytes(stmt, 0)));
        // The statement must be finalized before the close, because sqlite3_close refuses a
        // connection that still has open statements.
        sqlite3_finalize(stmt);
        sqlite3_close(raw);
        return value;
    }

    std::filesystem::path folder;
    std::unique_ptr<CCategoryDatabase> db;
    int32_t category = 0;
};

TEST_F(SampleImportTest, WrongSizedPatternFilesAreRefusedBeforeTheDatabase)
{
    struct Case { size_t bytes; int expected; };
    // A record is 24 * 24 = 576 bytes. An empty file gives -1, as a missing one does further down;
    // 500 bytes are less than one record; 1000 bytes are one record with 424 left over.
    for (const Case& c : {Case{0, -1}, Case{500, -2}, Case{1000, -3}}) {
        const std::string path = WriteFile("p" + std::to_string(c.bytes) + ".raw", std::vector<uint8_t>(c.bytes, 9));
        EXPECT_EQ(db->ImportSamples(new CStringObject(path.c_str()), true, category, 6000, nullptr, nullptr, 0, 0,
                                    nullptr),
                  c.expected)
            << c.bytes;
    }
    EXPECT_EQ(db->ImportSamples(new CStringObject((folder / "missing.raw").c_str()), true, category, 6000, nullptr,
                                nullptr, 0, 0, nullptr),
              -1);
    // A null path counts as nothing to do: the result is 0 as on success, yet no sample is added.
    EXPECT_EQ(db->ImportSamples(nullptr, true, category, 6000, nullptr, nullptr, 0, 0, nullptr), 0);
    EXPECT_EQ(db->CountSamples(category), 0);
    EXPECT_TRUE(db->IsTrained(category));
}

TEST_F(SampleImportTest, TenRecordsBecomeTenNamedPositiveSamples)
{
    // 5760 bytes are exactly ten records of 576. With no name given, the samples are called
    // "Pattern" and numbered from 1.
    const std::string path = WriteFile("ten.raw", std::vector<uint8_t>(5760, 50));
    EXPECT_EQ(db->ImportSamples(new CStringObject(path.c_str()), true, category, 6000, nullptr, nullptr, 0, 0, nullptr),
              0);
    EXPECT_EQ(db->CountSamples(category), 10);
    EXPECT_EQ(Scalar("SELECT group_concat(bildname, ',') FROM (SELECT bildname FROM kategoriendaten ORDER BY id)"),
              "Pattern 1,Pattern 2,Pattern 3,Pattern 4,Pattern 5,Pattern 6,Pattern 7,Pattern 8,Pattern 9,Pattern 10");
    // Each 24 x 24 record is stored with size 25 and a rectangle from 0 to 25. The colour image
    // has 128 * 96 * 3 = 36864 bytes.
    EXPECT_EQ(Scalar("SELECT count(*) FROM kategoriendaten WHERE ignorieren=0 AND image_breite=25 AND image_hoehe=25 "
                     "AND left=0 AND top=0 AND right=25 AND bottom=25 AND colorimage_numbytes=36864 "
                     "AND length(swimage_data)>0"),
              "10");
    EXPECT_FALSE(db->IsTrained(category));
}

TEST_F(SampleImportTest, MaximumCountLimitsTheRecordsAndProgressCountsUp)
{
    const std::string path = WriteFile("ten.raw", std::vector<uint8_t>(5760, 50));
    RecordingCounter progress;
    // The limit of 4 is also the base of the percentage: record i reports i * 100 / 4, giving 0,
    // 25, 50 and 75. The value is the share done before each record, so 100 does not appear.
    db->ImportSamples(new CStringObject(path.c_str()), true, category, 4, "Eye", nullptr, 0, 0, &progress);
    EXPECT_EQ(db->CountSamples(category), 4);
    EXPECT_EQ(progress.values, (std::vector<int32_t>{0, 25, 50, 75}));
    EXPECT_EQ(Scalar("SELECT bildname FROM kategoriendaten ORDER BY id DESC LIMIT 1"), "Eye 4");
}

TEST_F(SampleImportTest, RecordIsStretchedAndScaledNearestNeighbour)
{
    // Only two grey values occur, so stretching the contrast takes the lower one, 7, to 0 and the
    // higher one, 200, to 255.
    std::vector<uint8_t> record(576, 7);
    record[23 * 24 + 23] = 200;   // last row, last column
    const std::string path = WriteFile("one.raw", record);
    db->ImportSamples(new CStringObject(path.c_str()), true, category, 6000, nullptr, nullptr, 0, 0, nullptr);
    std::unique_ptr<CCategorySample> sample(db->LoadSampleAt(0, category, false));
    ASSERT_TRUE(sample);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x) {
            // Column 23 is reached when x * 24 / 128 rounds down to 23: x = 122 gives 22.875, x =
            // 123 gives 23.06. For rows, y * 24 / 96 is 23 from y = 92 on.
            const uint8_t expected = (x >= 123 && y >= 92) ? 255 : 0;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(sample->colorPixels[(y * 128 + x) * 3 + c], expected) << x << "," << y;
        }
}

TEST_F(SampleImportTest, SinglePictureBecomesCounterExampleWithItsExactPath)
{
    // Both sides are eight times the stored 128 x 96, so each stored pixel matches one exact
    // source position.
    const int w = 1024, h = 768;
    std::vector<uint8_t> grey(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            grey[size_t(y) * w + x] = uint8_t((x * 3 + y * 7) & 0xff);
    // The apostrophe would end an SQL string literal if the path were pasted in unescaped. The
    // three bytes are no picture; the pixels come from the grey buffer.
    const std::string path = WriteFile("it's.jpg", {1, 2, 3});
    EXPECT_EQ(db->ImportSamples(new CStringObject(path.c_str()), false, category, 1, nullptr, grey.data(), w, h,
                                nullptr),
              0);
    EXPECT_EQ(Scalar("SELECT bildname FROM kategoriendaten"), "it's.jpg");
    EXPECT_EQ(Scalar("SELECT dateiname FROM kategoriendaten"), path);
    // The row keeps the picture's full size and has ignorieren set to 1, unlike the pattern
    // records. The coalesce lets a null swimage_data count as length 0.
    EXPECT_EQ(Scalar("SELECT image_breite || 'x' || image_hoehe || ' ' || ignorieren || ' ' || "
                     "(coalesce(length(swimage_data),0)<=4) FROM kategoriendaten"),
              "1024x768 1 1");
    EXPECT_TRUE(db->FindSampleFile(new CStringObject(path.c_str()), category));
    std::unique_ptr<CCategorySample> sample(db->LoadSampleAt(0, category, false));
    ASSERT_TRUE(sample);
    // Stored pixel (x, y) must equal source pixel (8x, 8y), with no averaging: (127, 95) comes
    // from (1016, 760).
    for (int y : {0, 1, 50, 95})
        for (int x : {0, 1, 77, 127})
            EXPECT_EQ(sample->colorPixels[(y * 128 + x) * 3 + 1], grey[size_t(8 * y) * w + 8 * x]) << x << "," << y;

    // Without picture bytes nothing is added.
    EXPECT_EQ(db->ImportSamples(new CStringObject(path.c_str()), false, category, 1, nullptr, nullptr, w, h, nullptr), 0);
    EXPECT_EQ(db->CountSamples(category), 1);
}
} // namespace
