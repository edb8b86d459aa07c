// The background image loader: order and tags, thumbnails and previews, clearing, idling
// without an index pair, and a full ring that refuses instead of overwriting.
#include "catalogue/CMainCatalog.h"
#include "catalogue/CPreviewSource.h"
#include "core/CStringObject.h"
#include "webserver/CWebServerImageLoader.h"
#include "catalogue/CScopedConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// One delivery, with the bytes copied out so that the comparison does not depend on how long the
// loader keeps its buffer.
struct Received
{
    std::string data;
    int32_t tag;
    int64_t id;
};

// Deliveries come in while the test thread polls, so both sides take the lock before touching the
// list. Tests read through Get(), not the field.
class Collector : public CImageLoadTarget
{
public:
    void OnImageLoaded(const uint8_t* data, int32_t tag, int32_t size, int64_t id) override
    {
        std::lock_guard guard(lock);
        // Null data is stored as an empty string, so a request that found no picture still counts
        // as a delivery and can be compared with "".
        received.push_back({data ? std::string(reinterpret_cast<const char*>(data), size) : "", tag, id});
    }
    // Returns a copy, so the caller can index it after the lock is released while further
    // deliveries arrive.
    std::vector<Received> Get()
    {
        std::lock_guard guard(lock);
        return received;
    }
    std::mutex lock;
    std::vector<Received> received;
};

// Polls every 5 ms and asks once more after the loop, so the result is the condition's latest
// state and a timeout gives false. The condition is called many times and must therefore have no
// side effects.
template <typename Condition>
bool WaitFor(Condition condition)
{
    for (int i = 0; i < 12000 && !condition(); ++i)   // a minute: only ends a hang
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}
}

class ImageLoaderTest : public ::testing::Test
{
protected:
    // Builds a catalogue of three files, where the index in files is also the number in the path
    // and in the stored text. Each has a thumbnail, but only files[1] has a preview, so the tests
    // ask for previews of that one alone.
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/tovixloaderXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
        catalogue = std::make_unique<CMainCatalog>(new CStringObject(folder.c_str()), false);
        {
            CScopedConnection conn(catalogue.get(), true);
            const MediumKey medium = catalogue->AddMedium(new CStringObject("/m"), conn.get());
            const FolderKey dir = catalogue->AddFolder(medium, 1, new CStringObject("/m/d"), conn.get());
            for (int i = 0; i < 3; ++i) {
                bool changed = false, existed = false;
                const std::string path = "/m/d/" + std::to_string(i) + ".jpg";
                files.push_back(catalogue->AddFile(medium, dir, new CStringObject(path.c_str()), 1, nullptr, conn.get(),
                                                   &changed, &existed));
                // The text names its file: "thumb 2" can only have come from files[2], which lets
                // a test detect swapped pictures.
                const std::string thumb = "thumb " + std::to_string(i);
                catalogue->StoreThumbnail(files.back(), conn.get(), reinterpret_cast<const uint8_t*>(thumb.data()),
                                          static_cast<int32_t>(thumb.size()), 4, 3, 0, 90);
            }
        }
        CPreviewSource previews(catalogue.get());
        const std::string preview = "preview 1";
        previews.StorePreview(false, files[1], reinterpret_cast<const uint8_t*>(preview.data()),
                              static_cast<int32_t>(preview.size()), 8, 6, 0, 75, new CStringObject("/m/d/1.jpg"));
    }
    void TearDown() override
    {
        // The catalogue goes first, so that its files are no longer in use when the folder is
        // deleted.
        catalogue.reset();
        std::filesystem::remove_all(folder);
    }

    std::string folder;
    std::unique_ptr<CMainCatalog> catalogue;
    std::vector<FileKey> files;
};

TEST_F(ImageLoaderTest, ServesRequestsInOrderWithTheirTags)
{
    CWebServerImageLoader loader(catalogue.get());
    Collector target;
    ImageLoadRingIndices indices;
    // The refused request is dropped, not kept for later: tag 1 is missing from the five
    // deliveries checked below.
    EXPECT_EQ(0, loader.Enqueue(files[0], 0, 1, &target));   // no index pair yet
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_TRUE(target.Get().empty());

    loader.SetRingIndices(&indices);
    // The files are asked for as 2, 0, 1, so serving them sorted by id would fail the comparison.
    EXPECT_EQ(1, loader.Enqueue(files[2], 0, 10, &target));
    EXPECT_EQ(1, loader.Enqueue(files[0], 0, 11, &target));
    EXPECT_EQ(1, loader.Enqueue(files[1], 2, 12, &target));   // any kind but 0 is a preview
    EXPECT_EQ(1, loader.Enqueue(files[1], 1, 13, &target));
    // An id without a file is still answered, with empty data and its own tag, so the target hears
    // about each accepted request.
    EXPECT_EQ(1, loader.Enqueue(999, 0, 14, &target));
    // This has to be an ASSERT, because the loop below indexes five elements.
    ASSERT_TRUE(WaitFor([&] { return target.Get().size() == 5; }));
    const std::vector<Received> got = target.Get();
    const Received expected[] = {{"thumb 2", 10, files[2]}, {"thumb 0", 11, files[0]}, {"preview 1", 12, files[1]},
                                 {"preview 1", 13, files[1]}, {"", 14, 999}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(expected[i].data, got[i].data) << i;
        EXPECT_EQ(expected[i].tag, got[i].tag) << i;
        EXPECT_EQ(expected[i].id, got[i].id) << i;
    }
}

TEST_F(ImageLoaderTest, ClearingDropsPendingRequestsAndAFullRingRefuses)
{
    CWebServerImageLoader loader(catalogue.get());
    Collector target;
    ImageLoadRingIndices indices;
    loader.Stop();   // nothing is served: the ring fills
    loader.SetRingIndices(&indices);
    // One slot stays free, since equal read and write indices mean an empty ring. With 8 slots,
    // for example, 7 requests would fit and write would stop at 7; the eighth is refused and
    // leaves write where it was.
    for (int32_t i = 0; i < CWebServerImageLoader::kRingSize - 1; ++i)
        ASSERT_EQ(1, loader.Enqueue(files[0], 0, i, &target)) << i;
    EXPECT_EQ(0, loader.Enqueue(files[0], 0, -1, &target));
    EXPECT_EQ(CWebServerImageLoader::kRingSize - 1, indices.write.load());

    loader.ClearQueue();
    loader.Start();
    // Waiting for both indices to return to 0 makes sure the clearing is over before the next
    // request is queued; otherwise that request could be dropped with the old ones.
    ASSERT_TRUE(WaitFor([&] { return indices.write.load() == 0 && indices.read.load() == 0; }));
    // Gives a request that wrongly survived the clearing time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_TRUE(target.Get().empty());
    // The loader must still work after a stop, a clear and a restart; tag 7 arriving alone shows
    // that none of the earlier tags came with it.
    EXPECT_EQ(1, loader.Enqueue(files[2], 0, 7, &target));
    ASSERT_TRUE(WaitFor([&] { return target.Get().size() == 1; }));
    EXPECT_EQ(7, target.Get()[0].tag);
}
