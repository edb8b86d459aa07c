// A long run of write transactions (an import writing batch after batch) lets another
// connection's write in between: SQLite hands its lock to no one in order, so a writer that
// commits and begins again at once would keep it from a rating for longer than the rating's
// busy wait lasts.
#include "catalogue/CSqliteDatabase.h"
#include "catalogue/CWriteTurns.h"
#include "catalogue/support/CatalogFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

class WriteTurnsTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        Connection conn(*catalog);
        ASSERT_EQ(SQLITE_OK, catalog->Query("CREATE TABLE turns(id INTEGER PRIMARY KEY, writer TEXT)", {}, &conn));
    }
};

TEST_F(WriteTurnsTest, AWriteWaitingForALongRunOfTransactionsGoesInBetweenThem)
{
    // The long writer holds the lock for longer than a busy wait lasts in all, each transaction
    // for a good part of a second: as an import's batches do on a busy machine.
    const auto runFor = std::chrono::milliseconds(2 * CSqliteDatabase::kBusyTimeoutMs);
    const auto holdFor = std::chrono::milliseconds(300);
    std::atomic<bool> running{true};
    std::vector<int> longWriterCodes;
    std::thread longWriter([&] {
        Connection conn(*catalog);
        const auto end = std::chrono::steady_clock::now() + runFor;
        while (std::chrono::steady_clock::now() < end) {
            longWriterCodes.push_back(catalog->BeginTransaction(&conn));
            longWriterCodes.push_back(catalog->Query("INSERT INTO turns(writer) VALUES('long')", {}, &conn));
            std::this_thread::sleep_for(holdFor);
            longWriterCodes.push_back(catalog->CommitTransaction(&conn));
            CWriteTurns::GiveWay(CSqliteDatabase::kBusyTimeoutMs);
        }
        running = false;
    });
    std::vector<std::string> failures;
    int written = 0;
    {
        Connection conn(*catalog);
        while (running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const int rc = catalog->Query("INSERT INTO turns(writer) VALUES('short')", {}, &conn);
            if (rc == SQLITE_OK && catalog->Changes(&conn) == 1)
                ++written;
            else
                failures.push_back("code " + std::to_string(rc));
        }
    }
    longWriter.join();
    EXPECT_TRUE(failures.empty()) << failures.size() << " writes failed, the first: " << failures.front();
    for (size_t i = 0; i < longWriterCodes.size(); ++i)
        EXPECT_EQ(SQLITE_OK, longWriterCodes[i]) << "statement " << i << " of the long writer";
    ASSERT_GT(written, 0);
    // The short writes went in between the long ones, not after the last of them.
    Connection conn(*catalog);
    EXPECT_EQ("short", Scalar(*catalog, &conn, "SELECT writer FROM turns WHERE id < (SELECT max(id) FROM turns "
                                               "WHERE writer='long') AND writer='short' LIMIT 1"));
}

// A waiter that ends without writing (its write failed, or it closed) holds the long writer up
// no longer than its write lasts: the long writer's next transaction follows it.
TEST_F(WriteTurnsTest, TheLongWriterGoesOnAfterTheWaiterEnds)
{
    const struct
    {
        const char* name;
        const char* sql;
        int code;
    } cases[] = {
        {"a write that succeeds", "INSERT INTO turns(writer) VALUES('short')", SQLITE_OK},
        {"a write that fails", "INSERT INTO turns(id, writer) VALUES(1, 'twice')", SQLITE_CONSTRAINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connection longConn(*catalog);
        ASSERT_EQ(SQLITE_OK, catalog->Query("DELETE FROM turns", {}, &longConn));
        ASSERT_EQ(SQLITE_OK, catalog->Query("INSERT INTO turns(id, writer) VALUES(1, 'first')", {}, &longConn));
        ASSERT_EQ(SQLITE_OK, catalog->BeginTransaction(&longConn));
        std::atomic<int> waiterCode{-1};
        std::thread waiter([&] {
            Connection conn(*catalog);
            waiterCode = catalog->Query(c.sql, {}, &conn) & 0xFF;
        });
        // The waiter is waiting once it has met the lock; a moment's sleep lets it get there
        // (were it later, it simply writes after the commit below).
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(SQLITE_OK, catalog->Query("INSERT INTO turns(writer) VALUES('long')", {}, &longConn));
        ASSERT_EQ(SQLITE_OK, catalog->CommitTransaction(&longConn));
        CWriteTurns::GiveWay(CSqliteDatabase::kBusyTimeoutMs);
        // Once GiveWay returned the waiter has written or failed: its result is there or follows
        // in a moment (the thread still has to store it).
        waiter.join();
        EXPECT_EQ(c.code, waiterCode.load());
        ASSERT_EQ(SQLITE_OK, catalog->BeginTransaction(&longConn));
        EXPECT_EQ(SQLITE_OK, catalog->Query("INSERT INTO turns(writer) VALUES('long again')", {}, &longConn));
        EXPECT_EQ(SQLITE_OK, catalog->CommitTransaction(&longConn));
    }
}
}
