// The criteria search: the form's marks, sizes and dates turned into the catalogue's
// criteria, and both result lists handed on, against a small catalogue.
#include "catalogue/CMainCatalog.h"
#include "catalogue/ImageSearchCriteria.h"
#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CControler.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "platform/Kernel.h"
#include "imaging/CImageRecord.h"
#include "search/CCriteriaSearch.h"
#include "views/browse/grid/CPictureList.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Reads the keys by index, so order and duplicates survive and a comparison of two results also
// checks their order.
std::vector<int64_t> Keys(const CPictureList& list)
{
    std::vector<int64_t> keys;
    for (int32_t i = 0; i < list.Count(); ++i)
        keys.push_back(list.KeyAt(i));
    return keys;
}


// Pid 0 asks for the calling thread's own mask, so the answer depends on which thread calls. It is
// 0 when the mask can't be read.
int OwnProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// Takes both lists as the search result view and the small strip do.
class Receiver : public CRootObject
{
public:
    // Both lists belong to the receiver once they are handed over; either may still be null here
    // when no search ran.
    ~Receiver() override
    {
        delete first;
        delete second;
    }
    // A record of one delivery. The keys are copied at arrival because the list itself is then
    // merged into another or replaced.
    struct Batch
    {
        int32_t code, search;
        std::vector<int64_t> ids;
        int priority;     // the sending thread's while it sent
        int processors;   // how many the sending thread could run on
    };
    // Takes ownership of the list in the last argument for the three codes it handles and returns
    // true; other codes leave the object alone. A kSearchResults message must come before any
    // kMoreSearchResults, since the later batches are appended to the list the first one set.
    bool HandleMessage(int32_t code, BusWord value, BusWord, BusWord object) override
    {
        if (code == bus::kSearchResults || code == bus::kMoreSearchResults) {
            auto* list = reinterpret_cast<CPictureList*>(object);
            EXPECT_EQ(0, list->Kind());   // catalogue files
            // Has to happen before the branches below, which give the list away. Priority and
            // processors are read inside the handler, so they describe the thread that is
            // delivering the message at that moment.
            Batch batch{code, int32_t(value), Keys(*list), GetThreadPriority(GetCurrentThread()), OwnProcessors()};
            if (code == bus::kSearchResults) {
                // A first batch starts a new search, so the records and the list of the previous
                // one go.
                batches.clear();
                delete first;
                first = list;
            } else {
                // The entries move to the first list; the list object that carried them still has
                // to be deleted.
                first->TakeAllFrom(*list);
                delete list;
            }
            batches.push_back(std::move(batch));
            return true;
        }
        if (code == bus::kStripResults) {
            delete second;
            second = reinterpret_cast<CPictureList*>(object);
            return true;
        }
        return false;
    }
    CPictureList* first = nullptr;   // every batch of the last search, appended
    CPictureList* second = nullptr;   // the strip's list: the hits' keys
    std::vector<Batch> batches;
};

// For checks where only membership counts: the set drops order and folds duplicates. The list must
// not be null.
std::set<int64_t> Ids(CPictureList* list)
{
    const std::vector<int64_t> keys = Keys(*list);
    return {keys.begin(), keys.end()};
}

}  // namespace

TEST(CriteriaFormTest, MarksSizesAndDatesFromTheForm)
{
    // Relations 1, 2, 3 become modes -1, 0, 1. The date is written with dashes or colons, matching
    // the two spellings the fixture stores: dashes in lastwritedatum, colons in the recording
    // datum.
    EXPECT_EQ(-1, CCriteriaSearch::MarkModeFromRelation(1));
    EXPECT_EQ(0, CCriteriaSearch::MarkModeFromRelation(2));
    EXPECT_EQ(1, CCriteriaSearch::MarkModeFromRelation(3));
    EXPECT_EQ("2013-07-06", CCriteriaSearch::FormatDate(2013, 7, 6, true));
    EXPECT_EQ("2013:07:06", CCriteriaSearch::FormatDate(2013, 7, 6, false));

    ImageSearchForm form;
    form.ratingRelation = 2;   // a relation without a pressed star gives no condition
    form.labelRelation = 1;
    form.pressedLabel = 4;
    ImageSearchMarks marks = CCriteriaSearch::MarksFromForm(form);
    EXPECT_EQ(0, marks.rating);
    EXPECT_EQ(4, marks.colorLabel);
    EXPECT_EQ(-1, marks.colorMode);

    // A negative number and a word both count as no size, so the width relation of 2 is dropped as
    // well.
    form.widthText = "-20";
    form.heightText = "abc";
    form.widthRelation = 2;
    ImageSearchSize size = CCriteriaSearch::SizeFromForm(form);
    EXPECT_EQ(0, size.width);
    EXPECT_EQ(0, size.widthMode);   // relations only count with a size
    // One valid size is enough to bring the relations back: the width is still unusable, yet its
    // mode is now 2. Size relations are kept as they are, not shifted like those of the marks.
    form.heightText = "480";
    size = CCriteriaSearch::SizeFromForm(form);
    EXPECT_EQ(480, size.height);
    EXPECT_EQ(2, size.widthMode);
}

// Gives each test its own catalogue of five pictures in a temporary folder, and a receiver
// listening on the global controler, through which the searches deliver their results.
class CriteriaSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device random;
        folder = std::filesystem::temp_directory_path()
                 / ("tovix-criteria-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(folder);
        catalog = std::make_unique<CMainCatalog>(new CStringObject(folder.string().c_str()), false);
        collector = std::make_unique<CRowCollector>(&conn);
        conn.collector = collector.get();
        ASSERT_EQ(0, catalog->OpenConnection(&conn));
        Sql("insert into medien (id,foldername,aktiviert) values (1,'/pics',1)", {});
        struct Picture { int id, rating; const char *fileDate, *taken, *keywords; };
        // Each picture differs in what one case needs: only 2 has a late file date, only 3 a late
        // recording date, and their keywords differ just by the apostrophe. The ratings run from 0
        // to 4.
        const Picture pictures[] = {
            {1, 0, "2013-07-01", "2013:07:01 10:00:00", "sea"},
            {2, 1, "2013-07-07", "2013:07:01 10:00:00", "O'Neil"},
            {3, 2, "2013-07-01", "2013:07:07 10:00:00", "ONeil"},
            {4, 3, "2013-07-01", "2013:07:01 10:00:00", "sun"},
            {5, 4, "2013-07-01", "2013:07:01 10:00:00", "sun, sea"},
        };
        for (const Picture& p : pictures) {
            // The temporary path string lives until the end of this statement, so its c_str()
            // stays valid during the query.
            Sql("insert into files (id,medien_id,folder_id,filename,lastwritedatum) values (?,1,1,?,?)",
                {p.id, ("/pics/" + std::to_string(p.id) + ".jpg").c_str(), p.fileDate});
            Sql("insert into exifiptc (files_id,datum,rating,keywords) values (?,?,?,?)",
                {p.id, p.taken, p.rating, p.keywords});
        }
        g_controler = new CControler();
        g_controler->AddListener(&receiver);
    }
    // Undoes SetUp in reverse: the receiver leaves the controler before that is deleted, and the
    // connection closes before the catalogue goes. The folder is removed last, and a failure to
    // remove it doesn't fail the test.
    void TearDown() override
    {
        g_controler->RemoveListener(&receiver);
        delete g_controler;
        g_controler = nullptr;
        catalog->CloseConnection(&conn);
        catalog.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // The ASSERT leaves only this helper when a statement fails; the failure is reported with the
    // SQL text and the caller carries on.
    void Sql(const char* sql, std::initializer_list<SqlArg> args) { ASSERT_EQ(0, catalog->Query(sql, args, &conn)) << sql; }

    std::filesystem::path folder;
    std::unique_ptr<CMainCatalog> catalog;
    DbConnection conn{};
    std::unique_ptr<CRowCollector> collector;
    // Destroyed with the fixture, after TearDown, so the received lists outlive the catalogue they
    // came from.
    Receiver receiver;
};

TEST_F(CriteriaSearchTest, FormsFindTheirPicturesAndBothListsAreSent)
{
    struct Case { const char* what; ImageSearchForm form; std::set<int64_t> found; };
    // Lets each row of the table build its form in a single expression, starting from the
    // defaults.
    auto form = [](auto fill) {
        ImageSearchForm f;
        fill(f);
        return f;
    };
    // Relation 1 with star 2 finds ratings 1 and 2 but not the unrated picture 1. Start date mode
    // 2 takes July 6 and later, so July 7 matches and July 1 doesn't. Two words in a row match
    // either one, and picture 5, which has both, is expected too.
    const Case cases[] = {
        {"nothing given", ImageSearchForm{}, {}},
        {"exactly the third star", form([](ImageSearchForm& f) { f.ratingRelation = 2; f.pressedStar = 3; }), {4}},
        {"at most the second star", form([](ImageSearchForm& f) { f.ratingRelation = 1; f.pressedStar = 2; }), {2, 3}},
        {"from the file date", form([](ImageSearchForm& f) {
             f.fileDate = true; f.startDateMode = 2; f.startYear = 2013; f.startMonth = 7; f.startDay = 6; }), {2}},
        {"from the recording date", form([](ImageSearchForm& f) {
             f.startDateMode = 2; f.startYear = 2013; f.startMonth = 7; f.startDay = 6; }), {3}},
        {"apostrophe as itself", form([](ImageSearchForm& f) { f.textRows = {{"e.keywords", "O'Neil"}}; }), {2}},
        {"either word", form([](ImageSearchForm& f) { f.textRows = {{"e.keywords", "sun sea"}}; }), {1, 4, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(0, CCriteriaSearch::Run(catalog.get(), c.form)) << c.what;
        // An empty form also has to send both lists, just without entries.
        ASSERT_NE(nullptr, receiver.first) << c.what;
        ASSERT_NE(nullptr, receiver.second) << c.what;
        EXPECT_EQ(c.found, Ids(receiver.first)) << c.what;
        const std::vector<int64_t> stripKeys = Keys(*receiver.second);
        EXPECT_EQ(c.found, std::set<int64_t>(stripKeys.begin(), stripKeys.end())) << c.what;
        EXPECT_EQ(0, receiver.second->Kind()) << c.what;   // catalogue files
    }
}

TEST_F(CriteriaSearchTest, ManyHitsComeInBatchesInTheOrderOfTheWholeList)
{
    // 1,200 rated pictures on two media, the second medium's rows read first: the batches
    // still bring the first medium's hits first, as the whole list orders them.
    Sql("insert into medien (id,foldername,aktiviert) values (2,'/zmore',1)", {});
    Sql("begin", {});
    for (int id = 100; id < 1300; ++id) {
        // Ids 100 to 699 go to medium 2 and 700 to 1299 to medium 1, 600 each, so id order and the
        // expected order disagree.
        const int medium = id < 700 ? 2 : 1;
        Sql("insert into files (id,medien_id,folder_id,filename,lastwritedatum) values (?,?,1,?,'2014-01-01')",
            {id, medium, ("/p/" + std::to_string(id) + ".jpg").c_str()});
        Sql("insert into exifiptc (files_id,datum,rating,keywords) values (?,'2014:01:01 10:00:00',5,'')", {id});
    }
    Sql("commit", {});
    ImageSearchForm form;
    // No fixture picture has rating 5, so the search finds exactly the 1,200 added here.
    form.ratingRelation = 2;
    form.pressedStar = 5;

    CPtrList whole(true, new CImageRecordDeleter);
    const ImageSearchSize size = CCriteriaSearch::SizeFromForm(form);
    const ImageSearchMarks marks = CCriteriaSearch::MarksFromForm(form);
    // The reference result: the same marks and size, asked of the catalogue directly and collected
    // in one list.
    catalog->SearchImages(new CObjectList, new CObjectList, &whole, nullptr, &conn, "", "", false, 0, 0, &size, false,
                          &marks);
    std::vector<int64_t> expected;
    for (int32_t i = 0; i < whole.Count(); ++i)
        expected.push_back(static_cast<CImageRecord*>(whole.GetAt(i))->fileId);
    ASSERT_EQ(1200u, expected.size());
    ASSERT_EQ(700, expected.front());   // the first medium's pictures first

    int32_t previousSearch = 0;
    // The second run shows that a new search replaces the old result; if its batches were
    // appended, 2,400 keys would arrive.
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(0, CCriteriaSearch::Run(catalog.get(), form));
        ASSERT_FALSE(receiver.batches.empty());
        EXPECT_NE(previousSearch, receiver.batches.front().search);   // each search its own number
        previousSearch = receiver.batches.front().search;
        ASSERT_GT(receiver.batches.size(), 1u);
        EXPECT_EQ(CCriteriaSearch::kFirstBatch, receiver.batches.front().ids.size());
        std::vector<int64_t> arrived;
        for (size_t b = 0; b < receiver.batches.size(); ++b) {
            const auto& batch = receiver.batches[b];
            EXPECT_EQ(b == 0 ? bus::kSearchResults : bus::kMoreSearchResults, batch.code);
            EXPECT_NE(0, batch.search);
            EXPECT_EQ(receiver.batches.front().search, batch.search);   // one search, one number
            arrived.insert(arrived.end(), batch.ids.begin(), batch.ids.end());
        }
        // Comparing vectors catches a lost, repeated or misplaced hit at the seams between
        // batches.
        EXPECT_EQ(expected, arrived);
        EXPECT_EQ(expected, Keys(*receiver.second));   // the strip in the results' order
    }
}

// The view's worker runs below the user interface and is kept to one processor; a person
// waits for the hits, so they are read and handed over at the user interface's level and on
// every processor the process may use, and the worker gets its own level back.
TEST_F(CriteriaSearchTest, AWorkerKeptBelowTheUserInterfaceReadsTheHitsAtItsLevelOnEveryProcessor)
{
    ImageSearchForm form;
    form.textRows = {{"e.keywords", "sun sea"}};
    // Taken on the test's thread, before the worker narrows its own mask.
    const int processors = OwnProcessors();
    int before = 0, after = 0, keptTo = 0;
    std::thread worker([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        ::sched_getaffinity(0, sizeof set, &set);
        // Keeps the lowest processor the thread is already allowed to use, as processor 0 may not
        // be among them.
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set)) {
                CPU_ZERO(&set);
                CPU_SET(cpu, &set);
                break;
            }
        ::sched_setaffinity(0, sizeof set, &set);
        keptTo = OwnProcessors();
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
        before = GetThreadPriority(GetCurrentThread());
        CCriteriaSearch::Run(catalog.get(), form);
        after = GetThreadPriority(GetCurrentThread());
    });
    // The plain variables and the receiver are read only after the join, which orders the worker's
    // writes before these reads.
    worker.join();
    // These two confirm the starting conditions; without them the level and processor checks below
    // would prove nothing.
    ASSERT_EQ(THREAD_PRIORITY_IDLE, before);
    ASSERT_EQ(1, keptTo);
    ASSERT_EQ(1u, receiver.batches.size());
    EXPECT_EQ(std::set<int64_t>({1, 4, 5}), Ids(receiver.first));
    EXPECT_EQ(THREAD_PRIORITY_NORMAL, receiver.batches.front().priority);
    EXPECT_EQ(processors, receiver.batches.front().processors);
    EXPECT_EQ(THREAD_PRIORITY_IDLE, after);
}
