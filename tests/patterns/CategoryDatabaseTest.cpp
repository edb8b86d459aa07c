// The category database: schema and version, categories, samples and trained models.
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CRasterImage.h"
#include "patterns/CCategoryDatabase.h"
#include "patterns/CascadeStageRecord.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Gives each test a database file in a folder of its own. Tests act through db and check through
// Scalar, which opens the file independently, so they see what was really stored and not what the
// class remembers.
class CategoryDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests apart that run at the same time in several
        // processes.
        folder = std::filesystem::temp_directory_path() /
                 ("tovix-category-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        db = std::make_unique<CCategoryDatabase>(new CStringObject(folder.c_str()));
    }
    void TearDown() override
    {
        // The database object goes before its folder, so it is not left working on a deleted file.
        db.reset();
        std::filesystem::remove_all(folder);
    }

    // One value of a query on the file, read with SQLite itself.
    std::string Scalar(const std::string& sql)
    {
        // A connection of its own sees committed rows only; the session test relies on that.
        sqlite3* raw = nullptr;
        sqlite3_open((folder / "category.db").c_str(), &raw);
        sqlite3_stmt* stmt = nullptr;
        std::string value = "<none>";
        // Only the first column of the first row is read. SQLite turns a number into its text when
        // it is read this way, which is why counts are compared with strings such as "4". The
        // length is passed along, so zero bytes do not cut the value short.
        if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_type(stmt, 0) == SQLITE_NULL
                        ? "NULL"
                        : std::string(reinterpret_cast<const char*>(sqlite3_column_blob(stmt, 0)),
                                      size_t(sqlite3_column_bytes(stmt, 0)));
        // The statement has to be finalized first, because sqlite3_close refuses to close a
        // connection that still has one.
        sqlite3_finalize(stmt);
        sqlite3_close(raw);
        return value;
    }
    // Changes the file behind the back of the class, for example to damage a model. The text may
    // hold several statements separated by semicolons.
    void Exec(const std::string& sql)
    {
        sqlite3* raw = nullptr;
        sqlite3_open((folder / "category.db").c_str(), &raw);
        // A failing ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(raw);
    }

    // Narrows the new id to the 32 bits that the other calls take. A function with a return value
    // cannot use ASSERT, so a failure is recorded and the test continues.
    int32_t NewCategory(const char* name)
    {
        int64_t id = 0;
        EXPECT_TRUE(db->AddCategory(name, &id));
        return int32_t(id);
    }

    // A 128 x 96 colour picture whose first byte varies with the seed.
    static std::vector<uint8_t> Picture(uint8_t seed)
    {
        std::vector<uint8_t> pixels(size_t(CCategorySample::kColorBytes));
        // Byte i is (7i + seed) modulo 251, so Picture(8) begins 8, 15, 22. Pictures with
        // different small seeds differ in every byte.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t((i * 7 + seed) % 251);
        return pixels;
    }

    // Adds one sample over a connection opened just for it. The length of the name is the seed of
    // the picture, so a test can rebuild the pixels from the name: "positive" has 8 letters and
    // belongs to Picture(8).
    int64_t AddSample(int32_t category, bool positive, const char* name)
    {
        DbConnection conn{};
        // Connection and collector point at each other, and the link is set before OpenConnection.
        CRowCollector collector(&conn);
        conn.collector = &collector;
        EXPECT_EQ(db->OpenConnection(&conn), 0);
        auto pixels = Picture(uint8_t(std::strlen(name)));
        int64_t id = 0;
        EXPECT_TRUE(db->AddSample(pixels.data(), category, positive, 640, 480, new CStringObject(name),
                                  int32_t(pixels.size()), &id, &conn));
        db->CloseConnection(&conn);
        return id;
    }

    std::filesystem::path folder;
    std::unique_ptr<CCategoryDatabase> db;
};

// Builds a model of 3 + 5 = 8 weak classifiers, the number of rows expected in weakclassis. The
// values differ by stage and index, so swapped rows are noticed.
std::unique_ptr<CascadeStageRecord[]> TwoStageModel()
{
    std::unique_ptr<CascadeStageRecord[]> model(new CascadeStageRecord[2]);
    const int counts[2] = {3, 5};
    for (int s = 0; s < 2; ++s) {
        model[s].weakCount = counts[s];
        // Thirds and sevenths have no exact binary form and use all digits of a double, so a store
        // that rounds through short text would not return the same bits.
        model[s].threshold = 0.1 * (s + 1) - 1.0 / 3.0;
        for (int w = 0; w < counts[s]; ++w) {
            WeakClassifierRecord& weak = model[s].weak[w];
            weak.alpha = 1.0 / (w + 3) + s;
            weak.theta = -2.0 / 7.0 * (w + 1);
            weak.parity = w % 2 ? 1 : -1;
            weak.weight[0] = -1.0;
            // Only index 2 gets 9.0, so both stages hold one weight that differs from the others.
            weak.weight[1] = w % 3 == 2 ? 9.0 : 2.0;
            SetModelRect(weak.rect[0], 1 + w, 2 + s, 2 * (w + 1), 3);
            SetModelRect(weak.rect[1], 2 + w, 2 + s, w + 1, 3);
        }
    }
    return model;
}

// Compares bit for bit, including both weights (two doubles, 16 bytes) and all sides of both
// rectangles. Entries past weakCount are left out, as TwoStageModel does not fill them.
bool SameModel(const CascadeStageRecord* a, const CascadeStageRecord* b, int stages)
{
    for (int s = 0; s < stages; ++s) {
        if (a[s].weakCount != b[s].weakCount || std::memcmp(&a[s].threshold, &b[s].threshold, 8))
            return false;
        for (int w = 0; w < a[s].weakCount; ++w) {
            const WeakClassifierRecord &x = a[s].weak[w], &y = b[s].weak[w];
            if (std::memcmp(&x.alpha, &y.alpha, 8) || std::memcmp(&x.theta, &y.theta, 8) || x.parity != y.parity ||
                std::memcmp(x.weight, y.weight, 16))
                return false;
            for (int k = 0; k < 2; ++k)
                if (x.rect[k].x != y.rect[k].x || x.rect[k].y != y.rect[k].y || x.rect[k].width != y.rect[k].width ||
                    x.rect[k].height != y.rect[k].height)
                    return false;
        }
    }
    return true;
}
}   // namespace

TEST_F(CategoryDatabaseTest, FreshFileHasFourTablesThreeIndexesAndVersionTen)
{
    EXPECT_EQ(db->Path(), (folder / "category.db").string());
    // The name filter leaves out the tables SQLite makes for itself, such as sqlite_sequence.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"), "4");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite_%'"), "3");
    // With a second version row group_concat would give "10,10", so this also checks that there is
    // just one.
    EXPECT_EQ(Scalar("SELECT group_concat(value) FROM misc WHERE name='version'"), "10");
    // A second construction, with a trailing separator, reaches the same file and adds nothing.
    CCategoryDatabase again(new CStringObject((folder.string() + "/").c_str()));
    EXPECT_EQ(std::string(again.Path()), db->Path());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM misc"), "1");
    // The WAL mode is kept in the database file, so a connection that never set it sees it too.
    EXPECT_EQ(Scalar("PRAGMA journal_mode"), "wal");
}

TEST_F(CategoryDatabaseTest, VersionNineKeepsItsRowsAndBecomesTen)
{
    const int32_t category = NewCategory("Old");
    AddSample(category, true, "sample");
    auto model = TwoStageModel();
    ASSERT_TRUE(db->StoreModel(category, model.get(), 2, 16));
    // The object is dropped before the file is changed, so the next constructor has to read the
    // version from the file.
    db.reset();
    // Sets the file back to version 9 and adds the index that the upgrade has to remove.
    Exec("UPDATE misc SET value='9'; CREATE INDEX weakclassisindex ON weakclassis (kategorieindex)");

    db = std::make_unique<CCategoryDatabase>(new CStringObject(folder.c_str()));
    EXPECT_EQ(Scalar("SELECT value FROM misc WHERE name='version'"), "10");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sqlite_master WHERE name='weakclassisindex'"), "0");
    // The version row is changed in place; a second row would make this 2.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM misc"), "1");
    EXPECT_EQ(db->CountCategories(), 1);
    EXPECT_EQ(db->CountSamples(category), 1);
    // The 3 + 5 weak classifiers stored before the upgrade are still there.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM weakclassis"), "8");
}

TEST_F(CategoryDatabaseTest, NamesAreStoredExactly)
{
    // Quotes, SQL text, a percent sign and letters outside ASCII must come back as plain data. The
    // third name would end a quoted string and drop the table if it were pasted into the
    // statement.
    const char* names[] = {"O'Brien", "a\"b", "x'); DROP TABLE kategorien; --", "Größe 100%"};
    for (const char* name : names) {
        const int32_t id = NewCategory(name);
        std::unique_ptr<CStringObject> stored(db->GetCategoryName(id));
        ASSERT_NE(stored, nullptr);
        EXPECT_STREQ(stored->CStr(), name);
    }
    // All four rows are present, so the text of the third name was not run as SQL.
    EXPECT_EQ(db->CountCategories(), 4);
    const int32_t id = NewCategory("plain");
    EXPECT_TRUE(db->RenameCategory(id, "it's"));
    std::unique_ptr<CStringObject> renamed(db->GetCategoryName(id));
    EXPECT_STREQ(renamed->CStr(), "it's");
    // An unknown id gives null and not an empty name.
    EXPECT_EQ(db->GetCategoryName(999), nullptr);
}

TEST_F(CategoryDatabaseTest, ListsCountSamplesAndCounterExamples)
{
    EXPECT_EQ(db->ListCategories(), nullptr) << "no category: null, not an empty list";
    const int32_t cat = NewCategory("beta");
    const int32_t other = NewCategory("Alpha");
    for (int i = 0; i < 3; ++i)
        AddSample(cat, true, "positive");
    for (int i = 0; i < 2; ++i)
        AddSample(cat, false, "counter");
    // The total counts both kinds, 3 positives and 2 counter examples; the state picks out one of
    // them.
    EXPECT_EQ(db->CountSamples(cat), 5);
    EXPECT_EQ(db->CountSamplesByState(cat, true), 3);
    EXPECT_EQ(db->CountSamplesByState(cat, false), 2);

    std::unique_ptr<CPtrList> list(db->ListCategories());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 2);
    // This list starts with the category created first, although "Alpha" comes before it by name.
    auto* first = static_cast<CategoryRecord*>(list->GetAt(0));
    EXPECT_EQ(first->identifier, cat);
    EXPECT_EQ(first->sampleCount, 5);
    EXPECT_EQ(first->counterExampleCount, 2);
    // A category that was never trained shows a dash instead of a date.
    EXPECT_STREQ(first->trainingDate, "-");
    EXPECT_EQ(first->active, 1);

    DbConnection conn{};
    CRowCollector collector(&conn);
    conn.collector = &collector;
    ASSERT_EQ(db->OpenConnection(&conn), 0);
    std::unique_ptr<CPtrList> byName(db->ListCategoriesByName(&conn));
    // The list is read after the connection is closed, so its entries must not depend on a running
    // query.
    db->CloseConnection(&conn);
    ASSERT_NE(byName, nullptr);
    EXPECT_STREQ(static_cast<CategoryListEntry*>(byName->GetAt(0))->name, "Alpha");
    EXPECT_EQ(static_cast<CategoryListEntry*>(byName->GetAt(0))->identifier, other);
    EXPECT_EQ(static_cast<CategoryListEntry*>(byName->GetAt(1))->sampleCount, 5);
}

TEST_F(CategoryDatabaseTest, TrainingDateDisplayText)
{
    struct Case
    {
        const char* stored;
        const char* shown;
    };
    // The time comes first, without seconds, then day, month and year. A zero date, an empty text
    // and a date without a time all give a dash.
    const Case cases[] = {{"2013-07-06 14:05:09", "14:05 06.07.2013"},
                          {"0000-00-00 00:00:00", "-"},
                          {"", "-"},
                          {"2013-07-06", "-"}};
    for (const Case& c : cases)
        EXPECT_EQ(CCategoryDatabase::TrainingDateText(c.stored), c.shown) << c.stored;
    const int32_t id = NewCategory("timed");
    ASSERT_TRUE(db->SetTrainTime(id, 42));
    std::unique_ptr<CPtrList> list(db->ListCategories());
    auto* record = static_cast<CategoryRecord*>(list->GetAt(0));
    EXPECT_EQ(record->trainingTime, 42);
    // The test does not know the date that was stored, so it checks only the length: "14:05
    // 06.07.2013" has 16 characters, a dash has one.
    EXPECT_EQ(std::strlen(record->trainingDate), 16u);
}

TEST_F(CategoryDatabaseTest, FlagsStoreOneOrZero)
{
    const int32_t id = NewCategory("flags");
    EXPECT_FALSE(db->IsTrained(id));
    EXPECT_TRUE(db->SetTrained(id, true));
    EXPECT_TRUE(db->IsTrained(id));
    EXPECT_TRUE(db->SetXmlImported(id, true));
    EXPECT_TRUE(db->GetXmlImported(id));
    EXPECT_TRUE(db->SetLocked(id, true));
    EXPECT_TRUE(db->IsLocked(id));
    EXPECT_TRUE(db->SetLocked(id, false));
    EXPECT_FALSE(db->IsLocked(id));
    EXPECT_TRUE(db->SetFeatureCount(id, 17));
    // Reads the three flags side by side: trained 1, imported 1, locked 0. In SQL a NULL would
    // make the whole text NULL, so this also shows that a cleared flag is stored as 0.
    EXPECT_EQ(Scalar("SELECT berechnet || xmlimported || klocked || '/' || numfeatures FROM kategorien"), "110/17");
    // Adding a sample clears the trained flag; toggling one does not.
    const int64_t sample = AddSample(id, true, "s");
    EXPECT_FALSE(db->IsTrained(id));
    // Set again because adding the sample cleared it; otherwise the last check would say nothing
    // about toggling.
    db->SetTrained(id, true);
    EXPECT_TRUE(db->ToggleSampleIgnored(int32_t(sample)));
    EXPECT_TRUE(db->IsSampleIgnored(int32_t(sample)));
    EXPECT_TRUE(db->IsTrained(id));
}

TEST_F(CategoryDatabaseTest, SamplesKeepTheirPicturesAndOrder)
{
    const int32_t cat = NewCategory("samples");
    AddSample(cat, false, "counter");
    const int64_t positive = AddSample(cat, true, "positive");
    std::unique_ptr<CStringObject> name(new CStringObject("self"));
    auto pixels = Picture(9);
    int64_t selfId = 0;
    // release() gives up the name here, so the unique_ptr does not delete it after the call.
    ASSERT_TRUE(db->AddPositiveSample(pixels.data(), cat, 128, 96, name.release(), int32_t(pixels.size()), &selfId));
    // The rectangle of such a sample is 0, 0, 25, 25 and not the 128 x 96 passed in, and no grey
    // bytes are counted for it.
    EXPECT_EQ(Scalar("SELECT left||','||top||','||right||','||bottom||','||swimage_numbytes FROM kategoriendaten WHERE id=" +
                     std::to_string(selfId)),
              "0,0,25,25,0");

    // The counter example was added first but comes last here, so the order depends on the state
    // before the id.
    CPtrList* list = db->LoadSamples(cat, true);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 3);
    auto* first = static_cast<CCategorySample*>(list->GetAt(0));
    auto* last = static_cast<CCategorySample*>(list->GetAt(2));
    EXPECT_EQ(first->identifier, positive) << "positive samples come first";
    EXPECT_EQ(first->inUse, 1);
    EXPECT_EQ(first->greyByteCount, CCategorySample::kGreyBytes);
    // The name "positive" has 8 letters, so AddSample stored Picture(8).
    EXPECT_EQ(std::memcmp(first->colorPixels, Picture(8).data(), CCategorySample::kColorBytes), 0);
    EXPECT_EQ(last->stateBits, CCategorySample::kCounterExample);
    EXPECT_EQ(last->greyByteCount, 4) << "the column default 'xxxx'";
    EXPECT_STREQ(last->name->CStr(), "counter");
    CCategoryDatabase::DeleteSampleList(list);

    CPtrList* ex = db->LoadSamplesEx(cat, true, true);
    ASSERT_EQ(ex->Count(), 3);
    EXPECT_EQ(static_cast<CCategorySample*>(ex->GetAt(2))->greyPixels, nullptr);
    CCategoryDatabase::DeleteSampleList(ex);
    CPtrList* none = db->LoadSamplesEx(999, true, true);
    // An unknown category gives an empty list here, whereas ListCategories returns null when there
    // is nothing.
    EXPECT_EQ(none->Count(), 0);
    CCategoryDatabase::DeleteSampleList(none);

    // Position 5 is past the three samples. The call then falls back to the first sample, id 1,
    // instead of returning null.
    std::unique_ptr<CCategorySample> beyond(db->LoadSampleAt(5, cat, false));
    ASSERT_NE(beyond, nullptr);
    EXPECT_EQ(beyond->identifier, 1);
    // Position 0 is the counter example, so positions count in the order of adding and not
    // positives first as in the lists above.
    std::unique_ptr<CCategorySample> at(db->LoadSampleAt(0, cat, false));
    EXPECT_STREQ(at->name->CStr(), "counter");

    // Sample list and single sample on a connection.
    DbConnection conn{};
    CRowCollector collector(&conn);
    conn.collector = &collector;
    ASSERT_EQ(db->OpenConnection(&conn), 0);
    CPtrList ids(true, new CRecordDeleter<SampleEntry>());
    // Starts at -1 so that the 0 for an unlocked category must have been written by the call.
    int32_t locked = -1;
    ASSERT_TRUE(db->ListSampleIds(cat, &locked, &conn, &ids));
    EXPECT_EQ(locked, 0);
    ASSERT_EQ(ids.Count(), 3);
    // Index 2 is the counter example again: in this list, too, positives come first. The width of
    // 640 is the one AddSample passed in.
    auto* entry = static_cast<SampleEntry*>(ids.GetAt(2));
    int32_t size = 0;
    std::unique_ptr<uint8_t[]> colour(db->LoadSample(entry, &conn, &size));
    EXPECT_EQ(size, CCategorySample::kColorBytes);
    EXPECT_EQ(entry->ignored, 1);
    EXPECT_EQ(entry->width, 640);
    EXPECT_STREQ(entry->name, "counter");
    int32_t l = 0, t = 0, r = 0, b = 0;
    ASSERT_TRUE(db->GetSampleRect(&conn, int32_t(positive), &l, &t, &r, &b));
    EXPECT_EQ(r, 25);
    db->CloseConnection(&conn);

    EXPECT_TRUE(db->SetSampleRect(int32_t(positive), 3, 4, 30, 40));
    // The arguments are left, top, right and bottom, so the right edge is the third one, 30.
    EXPECT_EQ(Scalar("SELECT right FROM kategoriendaten WHERE id=" + std::to_string(positive)), "30");
    // Of the three samples "self" and "counter" remain. Deleting the counter examples then leaves
    // only "self".
    EXPECT_TRUE(db->DeleteSample(int32_t(positive), nullptr));
    EXPECT_EQ(db->CountSamples(cat), 2);
    EXPECT_TRUE(db->DeleteSamplesByState(cat, false));
    EXPECT_EQ(db->CountSamplesByState(cat, false), 0);
    EXPECT_EQ(db->CountSamplesByState(cat, true), 1);
}

TEST_F(CategoryDatabaseTest, GreyPictureIsStretched)
{
    struct Case
    {
        std::vector<uint8_t> in, out;
    };
    // The smallest value becomes 0 and the largest 255, with fractions cut off: for 10, 200, 50
    // the last gives 40 / 190 x 255 = 53.7, stored as 53. A flat picture has no range to divide by
    // and becomes all 0.
    const Case cases[] = {{{40, 90, 40, 90}, {0, 255, 0, 255}}, {{10, 200, 50}, {0, 255, 53}}, {{7, 7, 7}, {0, 0, 0}}};
    for (const Case& c : cases) {
        auto bytes = c.in;
        CCategoryDatabase::NormalizeGrey(bytes.data(), int32_t(bytes.size()));
        EXPECT_EQ(bytes, c.out);
    }
    // The grey of a colour picture: the analysis raster's grey of each pixel (single-precision
    // weights 0.11, 0.59 and 0.3, so grey (v, v, v) gives v - 1), then stretched.
    std::vector<uint8_t> colour(size_t(CCategorySample::kColorBytes), 0);
    colour[0] = 100, colour[1] = 100, colour[2] = 100;   // 99: the brightest
    colour[3] = 0, colour[4] = 50, colour[5] = 0;        // 29.49... -> 29
    colour[6] = 0, colour[7] = 0, colour[8] = 255;       // 76
    const std::string grey = CCategoryDatabase::DeriveGrey(colour.data(), int32_t(colour.size()));
    ASSERT_EQ(grey.size(), size_t(CCategorySample::kGreyBytes));
    const CRasterImage raster(128, 96, 3);
    // Checks the grey before stretching, so a difference below can be traced to one of the two
    // steps.
    const auto plain = raster.ToGreyBytes(colour.data());
    EXPECT_EQ(plain[0], 99);
    EXPECT_EQ(plain[1], 29);
    EXPECT_EQ(plain[2], 76);
    EXPECT_EQ(uint8_t(grey[0]), 255);
    // 29 / 99 x 255 is 74.7, cut to 74; the 76 of the next pixel becomes 195 in the same way.
    EXPECT_EQ(uint8_t(grey[1]), uint8_t(int(29 / 99.0f * 255.0f)));
    EXPECT_EQ(uint8_t(grey[2]), uint8_t(int(76 / 99.0f * 255.0f)));
    EXPECT_EQ(uint8_t(grey[3]), 0);
}

TEST_F(CategoryDatabaseTest, SampleFilesAreFoundByExactName)
{
    const int32_t cat = NewCategory("files");
    // Category 0 is not a valid owner, so the file is refused.
    EXPECT_FALSE(db->AddSampleFile(0, new CStringObject("/x.jpg")));
    ASSERT_TRUE(db->AddSampleFile(cat, new CStringObject("/photos/O'Brien.jpg")));
    EXPECT_TRUE(db->FindSampleFile(new CStringObject("/photos/O'Brien.jpg"), cat));
    // Only the kind of quote differs, which must be enough for no match.
    EXPECT_FALSE(db->FindSampleFile(new CStringObject("/photos/O\"Brien.jpg"), cat));
    DbConnection conn{};
    CRowCollector collector(&conn);
    conn.collector = &collector;
    ASSERT_EQ(db->OpenConnection(&conn), 0);
    CStringObject name("/photos/O'Brien.jpg");
    const int64_t id = db->FindSampleByFile(&name, cat, &conn);
    EXPECT_GT(id, 0);
    CStringObject renamed("/photos/it's.jpg");
    // Returns 0 for success, unlike the calls that return true. The row keeps its id, so the new
    // name leads to the same sample.
    EXPECT_EQ(db->SetSampleFile(id, &renamed, &conn), 0);
    EXPECT_EQ(db->FindSampleByFile(&renamed, cat, &conn), id);
    db->CloseConnection(&conn);
}

TEST_F(CategoryDatabaseTest, SessionCommitsItsInsertsTogether)
{
    const int32_t cat = NewCategory("session");
    DbConnection conn{};
    CRowCollector collector(&conn);
    conn.collector = &collector;
    // With both flags set, the transaction starts on opening and ends with a commit on closing, so
    // the two inserts below belong together.
    conn.beginOnOpen = 1;
    conn.commitOnClose = 1;
    ASSERT_EQ(db->OpenConnection(&conn), 0);
    auto pixels = Picture(1);
    db->AddSample(pixels.data(), cat, true, 1, 1, new CStringObject("a"), int32_t(pixels.size()), nullptr, &conn);
    db->AddSample(pixels.data(), cat, true, 1, 1, new CStringObject("b"), int32_t(pixels.size()), nullptr, &conn);
    // Scalar reads over a second connection, and WAL lets it read while the transaction is still
    // open.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM kategoriendaten"), "0") << "not committed yet";
    EXPECT_EQ(db->CloseConnection(&conn), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM kategoriendaten"), "2");
}

TEST_F(CategoryDatabaseTest, TwoStageModelStoresAndReloadsBitForBit)
{
    const int32_t cat = NewCategory("model");
    int32_t stages = -1;
    EXPECT_EQ(db->LoadModel(cat, &stages), nullptr) << "never trained";
    EXPECT_EQ(stages, 0);

    auto model = TwoStageModel();
    ASSERT_TRUE(db->StoreModel(cat, model.get(), 2, 16));
    EXPECT_TRUE(db->IsTrained(cat));
    EXPECT_EQ(db->GetStageCount(cat), 2);
    // Two stages give 2 x 4 bytes of counts and 2 x 8 bytes of thresholds.
    EXPECT_EQ(Scalar("SELECT length(clfsperstage) || ',' || length(arr_theta) FROM kategorien"), "8,16");
    // Rows are written stage by stage, three for stage 0 and five for stage 1, each stage counting
    // from 0.
    EXPECT_EQ(Scalar("SELECT group_concat(stageindex || ':' || weakindex, ' ') FROM (SELECT * FROM weakclassis ORDER BY id)"),
              "0:0 0:1 0:2 1:0 1:1 1:2 1:3 1:4");
    int32_t counts[2] = {};
    double thresholds[2] = {};
    ASSERT_TRUE(db->LoadStageBlobs(cat, counts, thresholds, 2));
    EXPECT_EQ(counts[1], 5);
    // The last argument is the room in both arrays. Two stages do not fit into one, so the call
    // fails instead of writing past the end.
    EXPECT_FALSE(db->LoadStageBlobs(cat, counts, thresholds, 1)) << "a buffer too small is not overrun";

    CascadeStageRecord* loaded = db->LoadModel(cat, &stages);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(stages, 2);
    EXPECT_TRUE(SameModel(model.get(), loaded, 2));
    // The array comes from LoadModel as a bare pointer, so the caller has to free it, through
    // DeleteArray.
    CascadeStageRecord::DeleteArray(loaded);

    // Storing again replaces the model instead of adding rows.
    ASSERT_TRUE(db->StoreModel(cat, model.get(), 1, 6));
    // Only stage 0 was stored this time, so its 3 rows must be all that is left of the earlier 8.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM weakclassis"), "3");
}

TEST_F(CategoryDatabaseTest, DamagedModelsAreRefused)
{
    const int32_t cat = NewCategory("damaged");
    auto model = TwoStageModel();
    struct Case
    {
        const char* damage;
    };
    // Each statement breaks one rule of a stored model. In the third, the counts are little-endian
    // 32-bit numbers: 03 00 00 00 is 3 and 01 02 00 00 is 0x0201 = 513.
    const Case cases[] = {
        {"UPDATE kategorien SET numstages=3"},                              // blobs hold two stages
        {"UPDATE kategorien SET numstages=65"},                             // beyond the model's capacity
        {"UPDATE kategorien SET clfsperstage=x'0300000001020000'"},         // 513 weak classifiers
        {"UPDATE kategorien SET arr_theta=x'00'"},                          // short blob
        {"DELETE FROM weakclassis WHERE stageindex=1 AND weakindex=4"},     // a missing row
        {"UPDATE weakclassis SET arr_rect1=x'0100' WHERE weakindex=0"},     // short rectangle
    };
    for (const Case& c : cases) {
        // Stores a whole model again before each case, so every refusal comes from that one
        // damage.
        ASSERT_TRUE(db->StoreModel(cat, model.get(), 2, 16));
        Exec(c.damage);
        int32_t stages = 0;
        CascadeStageRecord* loaded = db->LoadModel(cat, &stages);
        EXPECT_EQ(loaded, nullptr) << c.damage;
        CascadeStageRecord::DeleteArray(loaded);
    }
    // The limit that holds for loading also holds for storing: 513 weak classifiers in a stage are
    // too many.
    model[0].weakCount = 513;
    EXPECT_FALSE(db->StoreModel(cat, model.get(), 2, 16));
    EXPECT_FALSE(db->StoreModel(0, model.get(), 1, 16));
}

TEST_F(CategoryDatabaseTest, DuplicateCopiesWithOrWithoutTheModel)
{
    const int32_t cat = NewCategory("Source's");
    AddSample(cat, true, "p");
    AddSample(cat, false, "c");
    auto model = TwoStageModel();
    ASSERT_TRUE(db->StoreModel(cat, model.get(), 2, 16));
    // Sets a training date on the source; without one, the zero date of the bare copy further down
    // would prove nothing.
    ASSERT_TRUE(db->SetTrainTime(cat, 12));
    ASSERT_TRUE(db->SetLocked(cat, true));

    int64_t copy = 0;
    ASSERT_TRUE(db->DuplicateCategory(cat, true, &copy));
    std::unique_ptr<CStringObject> name(db->GetCategoryName(int32_t(copy)));
    EXPECT_STREQ(name->CStr(), "Source's (copy)");
    // The lock belongs to the source and is not copied, while the trained flag goes with the
    // model.
    EXPECT_FALSE(db->IsLocked(int32_t(copy)));
    EXPECT_TRUE(db->IsTrained(int32_t(copy)));
    int32_t stages = 0;
    CascadeStageRecord* loaded = db->LoadModel(int32_t(copy), &stages);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(SameModel(model.get(), loaded, 2));
    CascadeStageRecord::DeleteArray(loaded);
    const std::string c = std::to_string(copy);
    // One group per sample: ignored flag, left and right edge, grey length and colour bytes. The
    // positive has 128 x 96 = 12288 grey bytes and three times as many colour bytes, 36864. The
    // counter example keeps its 4-byte default grey.
    EXPECT_EQ(Scalar("SELECT group_concat(ignorieren||':'||left||','||right||':'||length(swimage_data)||':'||colorimage_numbytes, ' ') "
                     "FROM (SELECT * FROM kategoriendaten WHERE kategorieindex=" + c + " ORDER BY id)"),
              "0:0,25:12288:36864 1:0,0:4:36864");

    int64_t bare = 0;
    // Without the model only the samples are copied: trained flag, stages, date and weak
    // classifiers start as in a new category.
    ASSERT_TRUE(db->DuplicateCategory(cat, false, &bare));
    EXPECT_FALSE(db->IsTrained(int32_t(bare)));
    EXPECT_EQ(db->GetStageCount(int32_t(bare)), 0);
    EXPECT_EQ(db->CountSamples(int32_t(bare)), 2);
    EXPECT_EQ(Scalar("SELECT traindatum FROM kategorien WHERE id=" + std::to_string(bare)), "0000-00-00 00:00:00");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM weakclassis WHERE kategorieindex=" + std::to_string(bare)), "0");
    EXPECT_FALSE(db->DuplicateCategory(999, true, nullptr));
}

TEST_F(CategoryDatabaseTest, DeleteCategoryRemovesItsSamplesAndModel)
{
    const int32_t cat = NewCategory("gone");
    // A second category with a sample shows that the deletion stays within the one it was given.
    const int32_t kept = NewCategory("kept");
    AddSample(cat, true, "p");
    AddSample(kept, true, "p");
    auto model = TwoStageModel();
    ASSERT_TRUE(db->StoreModel(cat, model.get(), 2, 16));
    ASSERT_TRUE(db->DeleteCategory(cat));
    EXPECT_EQ(db->CountCategories(), 1);
    EXPECT_EQ(db->CountSamples(cat), 0);
    EXPECT_EQ(db->CountSamples(kept), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM weakclassis"), "0");

    // A category row that cannot be deleted takes nothing else with it.
    ASSERT_TRUE(db->StoreModel(kept, model.get(), 2, 16));
    // The trigger makes SQLite refuse the delete of the category row itself. Samples and weak
    // classifiers must then still be there, so a deletion has to succeed as a whole or change
    // nothing.
    Exec("CREATE TRIGGER keep BEFORE DELETE ON kategorien BEGIN SELECT RAISE(ABORT, 'kept'); END");
    EXPECT_FALSE(db->DeleteCategory(kept));
    EXPECT_EQ(db->CountCategories(), 1);
    EXPECT_EQ(db->CountSamples(kept), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM weakclassis"), "8");
}

TEST(CategoryDatabaseFile, UnopenableFileGivesEmptyResults)
{
    // The folder does not exist, so no file can be created. The constructor must still return, and
    // the calls after it report nothing found or false.
    CCategoryDatabase db(new CStringObject("/nonexistent-dir-for-tovix/sub"));
    EXPECT_EQ(db.CountCategories(), 0);
    EXPECT_FALSE(db.AddCategory("x"));
    EXPECT_EQ(db.ListCategories(), nullptr);
    // Starts at 7 so that the 0 below shows that LoadModel sets the count even when it fails.
    int32_t stages = 7;
    EXPECT_EQ(db.LoadModel(1, &stages), nullptr);
    EXPECT_EQ(stages, 0);
}
