// Sessions: random ids, values, expiry at the boundary, and a table that reclaims the oldest
// slot (logged-out ones first) instead of refusing new browsers.
#include "webserver/core/CWebSessionTable.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <unordered_set>

TEST(WebSessionTest, IdsAre128RandomBitsInUpperCaseHexAndNeverRepeat)
{
    std::unordered_set<std::string> seen;
    for (int i = 0; i < 100000; ++i) {
        CWebSession session;
        const std::string id = session.GetId();
        ASSERT_EQ(32u, id.size());
        for (char c : id)
            ASSERT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::islower(static_cast<unsigned char>(c)));
        ASSERT_TRUE(seen.insert(id).second) << "repeated id " << id;
    }
    CWebSession session;
    const std::string first = session.GetId();
    EXPECT_EQ(first, session.GetId());
    session.RenewId();
    EXPECT_NE(first, session.GetId());
}

TEST(WebSessionTest, ValuesAreCaseSensitiveAndReplaced)
{
    CWebSession session;
    session.SetValue("loggedin", "yes");
    session.SetValue("loggedin", "YES");
    EXPECT_STREQ("YES", session.GetValue("loggedin"));
    EXPECT_TRUE(session.IsLoggedIn());
    EXPECT_EQ(nullptr, session.GetValue("LoggedIn"));
    session.RemoveValue("loggedin");
    EXPECT_EQ(nullptr, session.GetValue("loggedin"));
    session.SetValue("a", "1");
    session.ClearValues();
    EXPECT_EQ(nullptr, session.GetValue("a"));
}

TEST(WebSessionTest, ExpiresOnlyAfterMoreThanTheTimeout)
{
    CWebSession session;
    session.Touch(1000);
    EXPECT_FALSE(session.IsExpired(108000, 1000 + 108000));
    EXPECT_TRUE(session.IsExpired(108000, 1000 + 108001));

    CWebSessionTable table;
    CWebSession* old = table.CreateSession(nullptr);
    old->Touch(0);
    CWebSession* fresh = table.CreateSession(nullptr);
    EXPECT_TRUE(table.ExpireSessions(std::time(nullptr)));
    EXPECT_EQ(1, table.Count());
    EXPECT_EQ(fresh, table.FindSession(fresh->GetId()));
}

TEST(WebSessionTest, LookupIgnoresCaseAndRemoveOnlyTakesHeldSessions)
{
    CWebSessionTable table;
    CWebSession* session = table.CreateSession(nullptr);
    std::string lower = session->GetId();
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(session, table.FindSession(lower.c_str()));
    EXPECT_EQ(nullptr, table.FindSession(nullptr));
    EXPECT_EQ(nullptr, table.FindSession(""));
    EXPECT_EQ(session, table.FindOrCreate(session->GetId()));

    CWebSession stranger;
    EXPECT_FALSE(table.RemoveSession(&stranger));
    EXPECT_EQ(1, table.Count());
    EXPECT_TRUE(table.RemoveSession(session));
    EXPECT_EQ(0, table.Count());
}

TEST(WebSessionTest, AFullTableReclaimsTheOldestLoggedOutSlot)
{
    CWebSessionTable table;
    CWebSession* sessions[CWebSessionTable::kSlots];
    for (int i = 0; i < CWebSessionTable::kSlots; ++i) {
        sessions[i] = table.CreateSession(nullptr);
        sessions[i]->Touch(1000 + i);
    }
    sessions[0]->SetValue("loggedin", "yes");   // the oldest, but logged in
    const std::string loggedIn = sessions[0]->GetId();
    const std::string oldestLoggedOut = sessions[1]->GetId();

    CWebSession* newcomer = table.CreateSession(nullptr);
    ASSERT_NE(nullptr, newcomer);
    EXPECT_EQ(CWebSessionTable::kSlots, table.Count());
    EXPECT_NE(nullptr, table.FindSession(loggedIn.c_str()));
    EXPECT_EQ(nullptr, table.FindSession(oldestLoggedOut.c_str()));

    // When every slot is logged in, the one unused for longest goes, also within one second.
    CWebSessionTable full;
    CWebSession* all[CWebSessionTable::kSlots];
    for (auto& s : all) {
        s = full.CreateSession(nullptr);
        s->SetValue("loggedin", "yes");
    }
    for (int i = CWebSessionTable::kSlots - 1; i >= 0; --i)
        if (i != 5)
            all[i]->Touch();
    const std::string oldest = all[5]->GetId();
    full.CreateSession(nullptr);
    EXPECT_EQ(nullptr, full.FindSession(oldest.c_str()));
}

TEST(WebSessionTest, ANewSessionOutlivesTheNextNewcomerWithinTheSameSecond)
{
    CWebSessionTable table;
    for (int i = 0; i < CWebSessionTable::kSlots; ++i)
        table.CreateSession(nullptr);
    const std::string first = table.CreateSession(nullptr)->GetId();
    for (int i = 0; i < CWebSessionTable::kSlots - 1; ++i) {
        table.CreateSession(nullptr);
        ASSERT_NE(nullptr, table.FindSession(first.c_str())) << i;
    }
    table.CreateSession(nullptr);
    EXPECT_EQ(nullptr, table.FindSession(first.c_str()));
}
