/*
 * Sends bus messages to a keyword data adapter and checks what it delivers to its client, against
 * a small catalogue with keywords for ordinary and virtual-folder images. The adapter loads on a
 * worker thread, so answers arrive some time after HandleMessage has returned. The recording
 * client turns each one into text and queues it under a mutex. The tests then take the texts in
 * order of arrival with Next, or use Quiet to show that nothing came. An answer left unread would
 * be taken for the reply to a later request.
 */
#include "catalogue/IdTextRecord.h"
#include "core/BusCodes.h"
#include "catalogue/support/CatalogFixture.h"
#include "core/CObjectList.h"
#include "core/CMarkedKeys.h"
#include "core/CPtrList.h"
#include "imaging/CImageRecord.h"
#include "views/organise/keywords/CKeyWordsViewDataAdapter.h"
#include "views/organise/keywords/CKeywordListClient.h"
#include "views/organise/keywords/ImageKeywordsRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Records what the adapter hands over, as text: "260:type:keyword=count,...", "264",
// "265:type:images=id,id:links=count/keyword,...", "refresh".
class RecordingClient : public CKeywordListClient
{
public:
    bool HandleMessage(int32_t code, BusWord value, BusWord, BusWord object) override
    {
        std::string text = std::to_string(code);
        if (code == bus::kKeywordList) {
            auto* list = reinterpret_cast<CObjectList*>(object);
            text += ":" + std::to_string(value) + ":";
            int32_t count = 0, extra = 0;
            for (CRootObject* item = list->IterateWithValue(true, &count, &extra); item;
                 item = list->IterateWithValue(false, &count, &extra))
                text += std::string(static_cast<CStringObject*>(item)->CStr()) + "=" + std::to_string(count) + ",";
            // The client owns the list it receives and frees it once the text is built.
            delete list;
        } else if (code == bus::kImageKeywords) {
            auto* record = reinterpret_cast<ImageKeywordsRecord*>(object);
            text += ":" + std::to_string(value) + ":images=";
            for (int64_t key : record->images->Keys()) text += std::to_string(key) + ",";
            std::vector<std::string> links;
            for (int32_t i = 0; i < record->links->Count(); ++i) {
                auto* link = static_cast<IdTextRecord*>(record->links->GetAt(i));
                // In these records the id field carries the number of images with the keyword, not
                // a key.
                links.push_back(std::to_string(link->id) + "/" + link->text);
            }
            // Sorting the texts makes the comparison independent of the order in which the links
            // were loaded.
            std::sort(links.begin(), links.end());
            text += ":links=";
            for (const std::string& link : links) text += link + ",";
            // Both type marks are written side by side without a separator, so a virtual-folder
            // answer ends in "11" and an ordinary one in "00".
            text += ":tags=" + std::to_string(record->images->Kind()) +
                    std::to_string(record->links->GetUserValue());
            delete record;
        }
        Push(text);
        return true;
    }
    void RefreshDisplay() override { Push("refresh"); }

    // The next message, or "" after a minute (the limit only ends a hang).
    std::string Next()
    {
        std::unique_lock lock(mutex);
        // The predicate is checked before waiting too, so a message that came earlier is found at
        // once, and a spurious wake-up does not end the wait.
        if (!arrived.wait_for(lock, std::chrono::seconds(60), [this] { return !messages.empty(); })) return {};
        std::string text = messages.front();
        messages.erase(messages.begin());
        return text;
    }
    // True when nothing arrives within the time.
    bool Quiet(int milliseconds = 150)
    {
        // The sleep happens without the lock, otherwise Push would be blocked and the queue would
        // look empty. Messages left over from before also make the result false.
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        std::lock_guard lock(mutex);
        return messages.empty();
    }

private:
    void Push(const std::string& text)
    {
        std::lock_guard lock(mutex);
        messages.push_back(text);
        arrived.notify_all();
    }
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> messages;
};

class KeywordAdapterTest : public CatalogTest
{
protected:
    // Leaves Sea on two files, Beach on one, Unused on none, and Forest only on virtual image 77.
    // The adapter is created last, so its first load already sees this data.
    void SetUp() override
    {
        CatalogTest::SetUp();
        Connection conn(*catalog);
        for (const char* path : {"/m/a.jpg", "/m/b.jpg", "/m/c.jpg"}) files.push_back(AddFile(&conn, path));
        catalog->AddImageKeywordText(&conn, files[0], "Sea, Beach", 0);
        catalog->AddImageKeywordText(&conn, files[1], "Sea", 0);
        catalog->AddImageKeywordText(&conn, 77, "Forest", 1);   // a virtual-folder image
        catalog->AddKeyword(&conn, 0, new CStringObject("Unused"));
        adapter = std::make_unique<CKeyWordsViewDataAdapter>(catalog.get());
        adapter->SetClient(&client);
    }
    // Ends the adapter while the client it reports to and the catalogue it reads still exist.
    void TearDown() override { adapter.reset(); }

    // The tests pass this raw pointer on as the message object and do not delete it themselves.
    CMarkedKeys* Images(const std::vector<int64_t>& ids, bool isVirtual) { return new CMarkedKeys(isVirtual ? 1 : 0, ids); }
    std::string Ids(const std::vector<int64_t>& ids)
    {
        std::string text;
        for (int64_t id : ids) text += std::to_string(id) + ",";
        return text;
    }

    std::vector<int64_t> files;
    RecordingClient client;
    std::unique_ptr<CKeyWordsViewDataAdapter> adapter;
};
}  // namespace

TEST_F(KeywordAdapterTest, KeywordListsByMessage)
{
    // Keywords come in alphabetical order, and one without images is listed with 0.
    const std::string catalogueList = "260:0:Beach=1,Sea=2,Unused=0,";
    // 259 before any load reloads list type -1: an empty list.
    EXPECT_TRUE(adapter->HandleMessage(bus::kReloadLastKeywordList, 0, 0, 0));
    EXPECT_EQ("260:-1:", client.Next());
    EXPECT_TRUE(adapter->HandleMessage(bus::kLoadKeywordList, 0, 0, 0));
    EXPECT_EQ(catalogueList, client.Next());
    // The same type again without force is dropped; 258 and 259 always load.
    EXPECT_TRUE(adapter->HandleMessage(bus::kLoadKeywordList, 0, 0, 0));
    EXPECT_TRUE(client.Quiet());
    EXPECT_TRUE(adapter->HandleMessage(bus::kReloadKeywordList, 0, 0, 0));
    EXPECT_EQ(catalogueList, client.Next());
    EXPECT_TRUE(adapter->HandleMessage(bus::kLoadKeywordList, 1, 0, 0));
    EXPECT_EQ("260:1:Forest=1,", client.Next());
    EXPECT_TRUE(adapter->HandleMessage(bus::kReloadLastKeywordList, 0, 0, 0));
    EXPECT_EQ("260:1:Forest=1,", client.Next());
    EXPECT_EQ(1, adapter->GetLastLoadedType());
    // 263 without an object and unknown codes queue nothing.
    EXPECT_TRUE(adapter->HandleMessage(bus::kRefreshImageKeywords, 0, 0, 0));
    // The return value tells the two cases apart: true for a known code that had nothing to do,
    // false for one the adapter does not handle.
    EXPECT_FALSE(adapter->HandleMessage(bus::kMarkedToKeywordEntry, 0, 0, 0));
    EXPECT_TRUE(client.Quiet());
    // The object is the bare number 1, not a real address, so this path may only test it for zero
    // and must not follow it.
    EXPECT_TRUE(adapter->HandleMessage(bus::kRefreshImageKeywords, 5, 0, 1));
    EXPECT_EQ("refresh", client.Next());
}

TEST_F(KeywordAdapterTest, KeywordsOfMarkedImages)
{
    // No list and an empty list both clear the marks.
    EXPECT_TRUE(adapter->HandleMessage(bus::kMarkedImagesChanged, 0, 0, 0));
    EXPECT_EQ("264", client.Next());
    EXPECT_TRUE(adapter->HandleMessage(bus::kMarkedImagesChanged, 0, 0, reinterpret_cast<BusWord>(Images({}, false))));
    EXPECT_EQ("264", client.Next());

    // The first case gives the ids out of order, and the answer must keep that order. Its third
    // file has no keywords, so Sea counts 2 and Beach 1. The last case shows that an image without
    // keywords still gets a 265 with empty links, not the clearing 264.
    struct Case { std::vector<int64_t> ids; bool isVirtual; std::string links; };
    const Case cases[] = {
        // A count a keyword of the images that carry it.
        {{files[2], files[0], files[1]}, false, "1/Beach,2/Sea,"},
        {{77}, true, "1/Forest,"},
        {{files[2]}, false, ""},
    };
    for (const Case& c : cases) {
        const int32_t type = c.isVirtual ? 1 : 0;
        adapter->HandleMessage(bus::kMarkedImagesChanged, type, 0, reinterpret_cast<BusWord>(Images(c.ids, c.isVirtual)));
        // For image 77 the expected text is "265:1:images=77,:links=1/Forest,:tags=11".
        EXPECT_EQ("265:" + std::to_string(type) + ":images=" + Ids(c.ids) + ":links=" + c.links + ":tags=" +
                      std::to_string(type) + std::to_string(type),
                  client.Next());
    }
}

TEST_F(KeywordAdapterTest, FailuresAndMissingClientSendNothing)
{
    {
        Connection conn(*catalog);
        // Dropping the table makes the following loads fail. The block closes this connection
        // before the adapter is asked.
        ASSERT_EQ(0, catalog->Query("drop table exifkeywords_files", {}, &conn));
    }
    adapter->HandleMessage(bus::kMarkedImagesChanged, 0, 0, reinterpret_cast<BusWord>(Images({files[0]}, false)));
    adapter->HandleMessage(bus::kReloadKeywordList, 0, 0, 0);
    EXPECT_TRUE(client.Quiet(300));

    adapter->SetClient(nullptr);
    adapter->HandleMessage(bus::kMarkedImagesChanged, 0, 0, 0);
    // The reload above asked for type 0, so a last type of 1 can only come from this request.
    adapter->HandleMessage(bus::kReloadKeywordList, 1, 0, 0);
    // Taken up by the worker even when the load failed or was not delivered (the minute only ends a hang).
    for (int i = 0; i < 3000 && adapter->GetLastLoadedType() != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(1, adapter->GetLastLoadedType());
    EXPECT_TRUE(client.Quiet(300));
}
