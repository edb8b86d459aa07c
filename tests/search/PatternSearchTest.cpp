// The pattern search over the catalogue's stored thumbnails with a small trained model, the
// live hand-over of its hits, cancelling, and a category without a model.
#include "catalogue/CMainCatalog.h"
#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CStringObject.h"
#include "imaging/CJpegBlobDecoder.h"
#include "patterns/CCategoryDatabase.h"
#include "patterns/CascadeStageRecord.h"
#include "patterns/support/CentreModel.h"
#include "search/CPatternSearch.h"
#include "search/LiveHitList.h"
#include "search/support/VisualSortTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Empties the list through TakeRest, which also yields the last hit, so call it only once the
// search has ended. The set drops order and repeats.
std::set<int64_t> Drain(LiveHitList& live)
{
    std::set<int64_t> ids;
    while (PatternSearchHit* hit = live.TakeRest())
        ids.insert(hit->fileId);
    return ids;
}

}  // namespace

// Walks two hits through the list. With one appended, Published is 0 and TakeNext gives null; the
// second append links the first, so Published becomes 1 and TakeNext yields it. The second hit has
// no successor and comes out only through TakeRest, after which Consumed is 2.
TEST(LiveHitListTest, AHitIsPublishedOnceItsSuccessorIsLinked)
{
    LiveHitList live;
    auto* one = new PatternSearchHit;
    one->fileId = 1;
    live.Append(one);
    EXPECT_EQ(one, live.First());
    EXPECT_EQ(one, live.Last());
    EXPECT_EQ(one, live.NextToConsume());
    EXPECT_EQ(0, live.Published());
    EXPECT_EQ(nullptr, live.TakeNext());   // its next link may still change

    auto* two = new PatternSearchHit;
    two->fileId = 2;
    live.Append(two);
    EXPECT_EQ(1, live.Published());
    EXPECT_EQ(one, live.TakeNext());
    EXPECT_EQ(nullptr, live.TakeNext());
    EXPECT_EQ(two, live.TakeRest());       // the search has ended: the last one too
    EXPECT_EQ(nullptr, live.TakeRest());
    EXPECT_EQ(2, live.Consumed());
}

// Gives each test its own folder, catalogue and category database, with one category that has a
// model and one that has none. A single connection stays open from SetUp to TearDown and serves
// all the inserts.
class PatternSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two random numbers in the name keep runs at the same time out of each other's folder.
        std::random_device random;
        folder = std::filesystem::temp_directory_path()
                 / ("tovix-patternsearch-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(folder);
        // The search's end message travels over this global bus, where EndedPosted picks it up.
        g_controler = new CControler();
        catalog = std::make_unique<CMainCatalog>(new CStringObject(folder.string().c_str()), false);
        categories = std::make_unique<CCategoryDatabase>(new CStringObject((folder.string() + "/").c_str()));
        // Collector and connection point at each other, and the link is set before the connection
        // is opened.
        collector = std::make_unique<CRowCollector>(&conn);
        conn.collector = collector.get();
        ASSERT_EQ(0, catalog->OpenConnection(&conn));
        medium = catalog->AddMedium(new CStringObject("/media/p"), &conn);
        folderId = catalog->AddFolder(medium, 1, new CStringObject("/media/p/f"), &conn);
        ASSERT_TRUE(categories->AddCategory("faces", &trained));
        // This category never gets a model; the last search of the test relies on that.
        ASSERT_TRUE(categories->AddCategory("empty", &untrained));
        std::unique_ptr<CascadeStageRecord[]> model(new CascadeStageRecord[1]);
        CentreModel(model[0]);
        ASSERT_TRUE(categories->StoreModel(int32_t(trained), model.get(), 1, 1));
    }
    void TearDown() override
    {
        // The connection is closed while its catalogue still exists, and the folder is deleted
        // only after both databases are released.
        catalog->CloseConnection(&conn);
        catalog.reset();
        categories.reset();
        delete g_controler;
        g_controler = nullptr;
        std::error_code ignored;
        // The overload with an error code does not throw when a file cannot be deleted, so
        // cleaning up cannot fail the test.
        std::filesystem::remove_all(folder, ignored);
    }

    // Stores a file row, a thumbnail with or without the square, and a rating of 4 that the test
    // expects to find again in the hit.
    FileKey AddPicture(const std::string& name, bool square)
    {
        bool changed = false, existed = false;
        const FileKey id = catalog->AddFile(medium, folderId, new CStringObject(name.c_str()), 1, nullptr, &conn,
                                            &changed, &existed);
        const auto jpeg = visualsorttest::SquareThumbnail(square);
        catalog->StoreThumbnail(id, &conn, jpeg.data(), int32_t(jpeg.size()), 40, 40, 0, 100);
        catalog->Query("insert or ignore into exifiptc (files_id,rating) values (?,4)", {id}, &conn);
        return id;
    }

    // Whether message 189 is waiting on the bus (and takes it).
    bool EndedPosted()
    {
        bool ended = false;
        struct Listener : CRootObject
        {
            // A local struct cannot use the function's own variables, so the result goes out
            // through this pointer.
            bool* seen;
            bool HandleMessage(int32_t code, BusWord, BusWord, BusWord) override
            {
                if (code == bus::kPatternSearchEnded)
                    *seen = true;
                return true;
            }
        } listener;
        listener.seen = &ended;
        g_controler->AddListener(&listener);
        // Everything waiting is dispatched, not just the end message. The bus is empty afterwards,
        // so a true from the next call must come from a later search.
        while (g_controler->HasPending())
            g_controler->DispatchOne();
        // The listener lives on the stack and has to leave the bus before the function returns.
        g_controler->RemoveListener(&listener);
        return ended;
    }

    std::filesystem::path folder;
    std::unique_ptr<CMainCatalog> catalog;
    std::unique_ptr<CCategoryDatabase> categories;
    // Declared before the collector, which holds its address, so it is destroyed after it.
    DbConnection conn{};
    std::unique_ptr<CRowCollector> collector;
    MediumKey medium = 0;
    FolderKey folderId = 0;
    int64_t trained = 0, untrained = 0;
    CJpegBlobDecoder decoder;
};

TEST_F(PatternSearchTest, FindsThePatternCancelsAndEndsWithoutAModel)
{
    const FileKey a = AddPicture("/media/p/f/a.jpg", true);
    AddPicture("/media/p/f/plain.jpg", false);
    const FileKey b = AddPicture("/media/p/f/b.jpg", true);

    // One flag serves all three searches, while each gets a fresh hit list.
    CBoundedCounter cancel(0);
    {
        LiveHitList live;
        // Returns the number of pictures found: 2, for a and b, while the plain one does not
        // count.
        EXPECT_EQ(2, CPatternSearch::Run(catalog.get(), categories.get(), int32_t(trained), false, &cancel, &live,
                                         &decoder));
        EXPECT_TRUE(EndedPosted());
        // Two hits were appended, but the second has no successor, so only one counts as
        // published; Drain still gets both.
        EXPECT_EQ(1, live.Published());
        ASSERT_NE(nullptr, live.First());
        EXPECT_GT(live.First()->hits.count, 0);
        EXPECT_EQ(4, live.First()->rating);
        EXPECT_EQ((std::set<int64_t>{a, b}), Drain(live));
    }
    {
        cancel.Set(1);   // before the first picture
        LiveHitList live;
        // A cancelled search returns 0 and still posts its end message.
        EXPECT_EQ(0, CPatternSearch::Run(catalog.get(), categories.get(), int32_t(trained), false, &cancel, &live,
                                         &decoder));
        EXPECT_TRUE(EndedPosted());
        EXPECT_EQ(nullptr, live.First());
        // Lowered again so that the -1 below comes from the missing model and not from a cancel.
        cancel.Set(0);
    }
    {
        LiveHitList live;
        // The -1 sets a missing model apart from a search that found nothing.
        EXPECT_EQ(-1, CPatternSearch::Run(catalog.get(), categories.get(), int32_t(untrained), false, &cancel, &live,
                                          &decoder));
        EXPECT_TRUE(EndedPosted());   // the result grid is never left waiting
    }
}
