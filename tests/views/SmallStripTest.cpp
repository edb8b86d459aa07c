// The small thumbnail strip: lists handed to it, clicks, double clicks, focusing an image,
// letting go of the list for a medium deletion (also while busy), and what it draws.
#include "views/browse/grid/FolderContentSmallView.h"
#include "views/browse/grid/CPictureList.h"
#include "core/BusCodes.h"

#include "catalogue/CMainCatalog.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "ui/CDeferredMessage.h"
#include "core/CInt64Range.h"
#include "ui/UScrollBar.h"
#include "ui/UiTestEnv.h"
#include "views/support/ViewHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class BusRecorder : public CRootObject
{
public:
    struct Message {
        int32_t code;
        int32_t value;
        int32_t second;
        int64_t id;   // of the range or record carried, -1 for none
        std::vector<std::string> names;   // of the file or records a command hands on
    };
    bool HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object) override
    {
        int64_t id = -1;
        if ((code == bus::kGridShowImage || code == bus::kSearchReveal) && object) {
            auto* range = reinterpret_cast<CInt64Range*>(object);
            id = range->GetValue();
            delete range;
        } else if ((code == bus::kBigPreviewShow || code == bus::kCurrentImage) && object) {
            auto* record = reinterpret_cast<CImageRecord*>(object);
            id = record->fileId;
            delete record;
        } else if (code == bus::kOpenWithProgram && object) {
            auto* path = reinterpret_cast<CStringObject*>(object);
            messages.push_back({code, int32_t(value), int32_t(second), -1, {path->CStr()}});
            delete path;
            return true;
        } else if (code == bus::kMetadata && object) {
            auto* records = reinterpret_cast<CPtrList*>(object);
            std::vector<std::string> names;
            for (void* item = records->Iterate(true); item; item = records->Iterate(false))
                names.push_back(static_cast<CImageRecord*>(item)->filename);
            delete records;
            messages.push_back({code, int32_t(value), int32_t(second), -1, names});
            return true;
        } else if (code == bus::kStripLetGoReply) {
            ++letGoReplies;
        } else if (code != 154 && code != 126 && code != 204) {
            return false;
        }
        messages.push_back({code, int32_t(value), int32_t(second), id, {}});
        return true;
    }
    std::vector<int32_t> Codes() const
    {
        std::vector<int32_t> codes;
        for (const auto& m : messages) codes.push_back(m.code);
        return codes;
    }
    std::vector<Message> messages;
    int letGoReplies = 0;
};

CPtrList* Records(int count, int labelOf = -1, int label = 0)
{
    auto* list = new CPtrList(true, new CImageRecordDeleter());
    for (int i = 0; i < count; ++i) {
        auto* record = new CImageRecord();
        record->fileId = i + 1;
        std::snprintf(record->filename, sizeof record->filename, "/photos/img%d.jpg", i + 1);
        if (i == labelOf) record->colorLabel = label;
        list->Add(record);
    }
    return list;
}

class SmallStrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        catalogue = std::make_unique<CMainCatalog>(new CStringObject(env.folder.string().c_str()), false);
        app = std::make_unique<TestApplication>(env.mainWindow, catalogue.get());
        strip = std::make_unique<FolderContentSmallView>(app.get(), 30020, 0, 0, 400, 100, 0, true);
        strip->SetSize(400, 100);
        g_controler->AddListener(strip.get());
        g_controler->AddListener(&bus);
        WaitIdle();
    }
    void TearDown() override
    {
        g_controler->RemoveListener(&bus);
        g_controler->RemoveListener(strip.get());
        strip.reset();
        app.reset();
        catalogue.reset();
    }
    // Until the strip is idle with nothing left on the bus: a message dispatched here (the
    // scroll bar's position, a reply) may hand the strip new work, which is waited for as well.
    void WaitIdle()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);   // only ends a hang
        for (;;) {
            Sleep(50);
            while (!strip->IsIdle() && std::chrono::steady_clock::now() < end) Sleep(10);
            if (!g_controler->HasPending() || std::chrono::steady_clock::now() >= end) break;
            while (g_controler->HasPending()) g_controler->DispatchOne();
        }
    }
    // Hands the strip a list of records made here (no catalogue rows behind them).
    void Show(CPtrList* list)
    {
        strip->HandleMessage(bus::kStripClear, 0, 0, 0);
        strip->HandleMessage(bus::kStripInstall, 0, 0, reinterpret_cast<BusWord>(Whole(list)));
        WaitIdle();
    }
    static CPictureList* Whole(CPtrList* records)
    {
        auto* list = new CPictureList(*records);
        delete records;
        return list;
    }
    static LPARAM At(int cell, int y = 40) { return MAKELPARAM(1 + cell * FolderContentSmallView::kCell + 45, y); }

    uitest::Environment env;
    std::unique_ptr<CMainCatalog> catalogue;
    std::unique_ptr<TestApplication> app;
    std::unique_ptr<FolderContentSmallView> strip;
    BusRecorder bus;
};

TEST_F(SmallStrip, ListsClearsAndEmptyLists)
{
    Show(Records(0));
    EXPECT_EQ(strip->GetImageCount(), 0);
    strip->HandleMessage(bus::kStripClear, 0, 0, 0);
    WaitIdle();
    EXPECT_EQ(strip->GetImageCount(), -1);
    Show(Records(5));
    EXPECT_EQ(strip->GetImageCount(), 5);
}

TEST_F(SmallStrip, ClicksMarkImagesAndTellGridAndSearchResults)
{
    Show(Records(3));
    strip->OnLButtonDown(0, At(1));
    WaitIdle();
    EXPECT_EQ(strip->MarkedPattern(), "010");
    ASSERT_EQ(bus.Codes(), (std::vector<int32_t>{143, 144}));
    EXPECT_EQ(bus.messages[0].id, 2);

    strip->OnLButtonDown(MK_CONTROL, At(2));   // Ctrl keeps the other marks
    WaitIdle();
    EXPECT_EQ(strip->MarkedPattern(), "011");
    strip->OnLButtonDown(MK_CONTROL, At(2));
    WaitIdle();
    EXPECT_EQ(strip->MarkedPattern(), "010");

    bus.messages.clear();
    strip->OnLButtonDown(0, At(3));   // right of the last cell
    WaitIdle();
    EXPECT_EQ(bus.Codes(), (std::vector<int32_t>{154}));
    EXPECT_EQ(strip->MarkedPattern(), "000");
}

TEST_F(SmallStrip, ADoubleClickOpensTheImageInTheFullWindowPreview)
{
    Show(Records(3));
    strip->OnLButtonDown(0, At(0));
    WaitIdle();
    bus.messages.clear();
    strip->OnLButtonDblClk(0, At(2, 10));
    WaitIdle();
    // The side panel gets the same picture for its information only (kind 1), which leaves its
    // collapsed preview section collapsed.
    ASSERT_EQ(bus.Codes(), (std::vector<int32_t>{126, 204, 203, 154}));
    EXPECT_EQ(bus.messages[0].value, 4);
    EXPECT_EQ(bus.messages[0].second, 1);
    EXPECT_EQ(bus.messages[1].value, 1);
    EXPECT_EQ(bus.messages[2].id, 3);
    EXPECT_EQ(bus.messages[3].value, 1);
    EXPECT_EQ(bus.messages[3].id, 3);
    EXPECT_EQ(strip->MarkedPattern(), "101");   // marked, the earlier mark kept
}

TEST_F(SmallStrip, FocusingAnImageCentresItButKeepsTheRowFull)
{
    Show(Records(40));
    const int visible = strip->VisibleCells();
    struct Case {
        int64_t id;
        int first;
    };
    for (const Case c : {Case{40, 40 - visible}, Case{20, 19 - visible / 2}, Case{1, 0}}) {
        g_controler->Send(bus::kStripFocusImage, 0, 0, reinterpret_cast<BusWord>(new CInt64Range(c.id)));
        WaitIdle();
        EXPECT_EQ(strip->GetFirstShown(), c.first) << c.id;
        EXPECT_EQ(strip->MarkedPattern()[size_t(c.id - 1)], '1') << c.id;
    }
}

TEST_F(SmallStrip, LettingGoForAMediumDeletionIsNeverDropped)
{
    Show(Records(4));
    // The second request comes while the worker still lets go for the first: it waits its turn.
    g_controler->Send(bus::kStripLetGo, 0, 0, reinterpret_cast<BusWord>(new CDeferredMessage(bus::kStripLetGoReply, 0, 0, nullptr)));
    g_controler->Send(bus::kStripLetGo, 0, 0, reinterpret_cast<BusWord>(new CDeferredMessage(bus::kStripLetGoReply, 0, 0, nullptr)));
    WaitIdle();
    WaitIdle();
    EXPECT_EQ(bus.letGoReplies, 2);
    EXPECT_EQ(strip->GetImageCount(), 0);
}

// Lists arrive faster than the worker installs them (its drawing waits for this thread): a
// search's hits and a folder of the library each wait their turn, and the last one is shown.
TEST_F(SmallStrip, ListsHandedOverTogetherAreInstalledInTheirOrder)
{
    Show(Records(2));
    strip->HandleMessage(bus::kStripResults, 0, 0, reinterpret_cast<BusWord>(Whole(Records(3))));
    strip->HandleMessage(bus::kStripResults, 0, 0, reinterpret_cast<BusWord>(Whole(Records(5))));
    WaitIdle();
    EXPECT_EQ(strip->GetImageCount(), 5);
    strip->HandleMessage(bus::kStripResults, 0, 0, reinterpret_cast<BusWord>(Whole(Records(6))));
    strip->HandleMessage(bus::kStripInstall, 0, 0, reinterpret_cast<BusWord>(Whole(Records(7))));
    WaitIdle();
    EXPECT_EQ(strip->GetImageCount(), 7);
}

// A search ends while the library installs a folder into the strip: the search's thread sends
// its hits as the library's thread hands over its lists, both at once and many times. Each
// list is installed whole, one after the other (ThreadSanitizer watches the list and the
// busy flag), and the strip ends with one of them.
TEST_F(SmallStrip, ASearchEndingWhileTheLibraryInstallsAFolderTakesTurns)
{
    Show(Records(2));
    constexpr int kRounds = 40;
    std::atomic<int> running{2};
    auto handOver = [&](int32_t code, int count) {
        return std::thread([&, code, count] {
            for (int round = 0; round < kRounds; ++round) {
                if (code == bus::kStripInstall) strip->HandleMessage(bus::kStripClear, 0, 0, 0);
                strip->HandleMessage(code, 0, 0, reinterpret_cast<BusWord>(Whole(Records(count))));
            }
            --running;
        });
    };
    std::thread search = handOver(bus::kStripResults, 3);
    std::thread library = handOver(bus::kStripInstall, 4);
    // The worker's drawing waits for this thread's messages meanwhile.
    while (running.load() > 0) Sleep(10);
    search.join();
    library.join();
    WaitIdle();
    EXPECT_TRUE(strip->GetImageCount() == 3 || strip->GetImageCount() == 4) << strip->GetImageCount();
}

TEST_F(SmallStrip, RotationsArrivingWhileTheWorkerAppliesOthersAreAllAppliedInOrder)
{
    // Each rotation names one picture; they come faster than the worker draws, so it still
    // walks one list of changes when the next arrives. None may be lost or applied out of order.
    constexpr int kShown = 12;
    Show(Records(kShown));
    std::vector<int32_t> expected(kShown, 0);
    for (int32_t round = 1; round <= 60; ++round) {
        auto* changes = new CPtrList(true, new CImageRecordDeleter());
        auto* changed = new CImageRecord();
        changed->fileId = round % kShown + 1;
        changed->rotation = round;
        changes->Add(changed);
        expected[round % kShown] = round;
        strip->HandleMessage(bus::kStripRotations, 0, 0, reinterpret_cast<BusWord>(changes));
    }
    WaitIdle();
    for (int i = 0; i < kShown; ++i) EXPECT_EQ(strip->GetRecord(i)->rotation, expected[i]) << i;
}

TEST_F(SmallStrip, TheStripEndsWhileItIsStillInstallingAList)
{
    // Closing the program while the strip loads: its worker must see the stop even when it
    // finishes a command right after it. A hang ends the process by the alarm.
    alarm(300);
    for (int round = 0; round < 20; ++round) {
        auto other = std::make_unique<FolderContentSmallView>(app.get(), 30030, 0, 0, 400, 100, 0, true);
        other->SetSize(400, 100);
        other->HandleMessage(bus::kStripClear, 0, 0, 0);
        other->HandleMessage(bus::kStripInstall, 0, 0, reinterpret_cast<BusWord>(Whole(Records(40))));
        Sleep(round % 5);
        other.reset();
    }
    alarm(0);
}

TEST_F(SmallStrip, ColourLabelBandsUseTheFiveLabelColours)
{
    struct Case {
        int label;
        COLORREF colour;
    };
    for (const Case c : {Case{1, 0x757491}, Case{3, 0x758A75}, Case{5, 0x92747E}, Case{7, 0x92747E}}) {
        Show(Records(3, 1, c.label));   // both ends of the row lie under the edge gradients
        const COLORREF band = strip->GetOffscreenPixel(1 + FolderContentSmallView::kCell + 45, 89);
        EXPECT_EQ(band, c.colour) << c.label;
        EXPECT_EQ(strip->GetOffscreenPixel(1 + 2 * FolderContentSmallView::kCell + 45, 89), COLORREF(0x444444))
            << "unlabelled cell";
    }
}

}  // namespace

TEST_F(SmallStrip, AKeywordShowsTheImagesThatCarryIt)
{
    {
        DbConnection conn{};
        CRowCollector collector(&conn);
        conn.collector = &collector;
        ASSERT_EQ(0, catalogue->OpenConnection(&conn));
        MediumKey medium = catalogue->AddMedium(new CStringObject("/media"), &conn);
        FolderKey folder = catalogue->AddFolder(medium, 1, new CStringObject("/media/pics"), &conn);
        const char* keywords[] = {"O'Brien", "Sea", "O'Brien, Sea"};
        for (int i = 0; i < 3; ++i) {
            bool changed = false, existed = false;
            const std::string path = "/media/pics/" + std::to_string(i) + ".jpg";
            FileKey file = catalogue->AddFile(medium, folder, new CStringObject(path.c_str()), 1, nullptr, &conn,
                                              &changed, &existed);
            catalogue->Query("insert into exifiptc (files_id) values (?)", {file}, &conn);
            catalogue->AddImageKeywordText(&conn, file, keywords[i], 0);
        }
        catalogue->CloseConnection(&conn);
    }
    // The keyword is a value: quotes and SQL words in it match only a keyword spelt so.
    struct Case { const char* keyword; int32_t images; };
    const Case cases[] = {{"O'Brien", 2}, {"Sea", 2}, {"x' or '1'='1", 0}};
    for (const Case& c : cases) {
        Show(Records(0));
        strip->HandleMessage(bus::kShowKeywordImages, 0, 0, reinterpret_cast<BusWord>(new CStringObject(c.keyword)));
        WaitIdle();
        EXPECT_EQ(c.images, strip->GetImageCount()) << c.keyword;
    }
}

// A folder of many pages handed over as keys: the strip reads the records of the cells it
// shows from the catalogue, lets pages go while it is scrolled, keeps the marks, and a command
// on marked pictures whose pages were let go reads those pictures by key.
TEST_F(SmallStrip, MarkedPicturesScrolledOutOfReachAreReadByKeyForACommand)
{
    constexpr int kPictures = int(CPictureList::kPagesKept + 6) * CPictureList::kPageSize;
    std::vector<int64_t> keys;
    {
        DbConnection conn{};
        CRowCollector collector(&conn);
        conn.collector = &collector;
        ASSERT_EQ(0, catalogue->OpenConnection(&conn));
        catalogue->ExecuteStatement(&conn, "begin");
        // Ids that are not the positions: every third id, the names in reverse of the ids.
        for (int i = 0; i < kPictures; ++i) {
            const int64_t id = 10 + 3 * int64_t(i);
            const std::string path = "/media/many/" + std::to_string(kPictures - i) + ".jpg";
            catalogue->ExecuteStatement(&conn, "insert into files (id,medien_id,folder_id,filename) values (?,1,1,?)",
                                        {id, path});
            catalogue->ExecuteStatement(&conn, "insert into exifiptc (files_id,rating) values (?,?)", {id, int64_t(i % 5)});
            keys.push_back(id);
        }
        catalogue->ExecuteStatement(&conn, "commit");
        catalogue->CloseConnection(&conn);
    }
    auto nameAt = [&](int index) { return "/media/many/" + std::to_string(kPictures - index) + ".jpg"; };
    strip->HandleMessage(bus::kStripClear, 0, 0, 0);
    strip->HandleMessage(bus::kStripInstall, 0, 0, reinterpret_cast<BusWord>(new CPictureList(0, keys)));
    WaitIdle();
    ASSERT_EQ(strip->GetImageCount(), kPictures);

    strip->OnLButtonDown(0, At(1));
    strip->OnLButtonDown(MK_CONTROL, At(2));
    WaitIdle();
    // Scrolled a page at a time to the end and back: every page is read, the first let go.
    for (int first = 0; first < kPictures; first += CPictureList::kPageSize) {
        strip->HandleMessage(UScrollBar::kPositionChanged, 0, first, 0);
        WaitIdle();
        ASSERT_STREQ(strip->GetRecord(first)->filename, nameAt(first).c_str()) << first;
        EXPECT_EQ(strip->GetRecord(first)->rating, first % 5) << first;
    }
    strip->HandleMessage(UScrollBar::kPositionChanged, 0, kPictures - 1, 0);
    WaitIdle();
    std::string expected(size_t(kPictures), '0');
    expected[1] = expected[2] = '1';
    EXPECT_EQ(strip->MarkedPattern(), expected);

    bus.messages.clear();
    strip->RunMenuItem(1408);   // the metadata dialog takes copies of the marked pictures
    WaitIdle();
    ASSERT_EQ(bus.Codes(), (std::vector<int32_t>{bus::kMetadata}));
    EXPECT_EQ(bus.messages[0].names, (std::vector<std::string>{nameAt(1), nameAt(2)}));

    // One marked: its own program opens the one picture, read by its key.
    strip->HandleMessage(UScrollBar::kPositionChanged, 0, 0, 0);
    WaitIdle();
    strip->OnLButtonDown(0, At(2));
    strip->HandleMessage(UScrollBar::kPositionChanged, 0, kPictures - 1, 0);
    WaitIdle();
    bus.messages.clear();
    strip->RunMenuItem(1400);
    WaitIdle();
    ASSERT_EQ(bus.Codes(), (std::vector<int32_t>{bus::kOpenWithProgram}));
    EXPECT_EQ(bus.messages[0].names, (std::vector<std::string>{nameAt(2)}));
}

// A search's hits arrive as keys: a double click opens the picture read by its key, and a
// picture that left the catalogue after the search opens nothing.
TEST_F(SmallStrip, SearchHitsHeldByKeyOpenWhatTheCatalogueStillHolds)
{
    {
        DbConnection conn{};
        CRowCollector collector(&conn);
        conn.collector = &collector;
        ASSERT_EQ(0, catalogue->OpenConnection(&conn));
        catalogue->ExecuteStatement(&conn, "insert into files (id,medien_id,folder_id,filename) values (7,1,1,'/media/kept.jpg')");
        catalogue->ExecuteStatement(&conn, "insert into exifiptc (files_id,rating) values (7,2)");
        catalogue->CloseConnection(&conn);
    }
    strip->HandleMessage(bus::kStripResults, 0, 0, reinterpret_cast<BusWord>(new CPictureList(0, {7, 8})));
    WaitIdle();
    ASSERT_EQ(strip->GetImageCount(), 2);

    struct Case { int cell; int64_t opened; };
    for (const Case c : {Case{0, 7}, Case{1, -1}}) {
        bus.messages.clear();
        strip->OnLButtonDblClk(0, At(c.cell, 10));
        WaitIdle();
        int64_t opened = -1;
        for (const auto& m : bus.messages)
            if (m.code == bus::kBigPreviewShow) opened = m.id;
        EXPECT_EQ(opened, c.opened) << c.cell;
    }
}
