// Sessions: random ids, values, expiry at the boundary, and a table that reclaims the oldest
// slot (logged-out ones first) instead of refusing new browsers, within each account's and
// address's share; login tokens checked without a table.
#include "webserver/core/CServerToken.h"
#include "webserver/core/CWebSessionTable.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <unordered_set>
#include <vector>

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

// A token holds only for its own address and cookie, with the server that issued it, for its
// lifetime; a changed digit or a token from the future is refused.
TEST(WebSessionTest, ServerTokensHoldOnlyWhereAndWhileTheyWereGiven)
{
    using namespace std::chrono_literals;
    const CServerToken tokens, otherServer;
    const auto now = CServerToken::Clock::now();
    const std::string token = tokens.Issue("10.0.0.1\nABC", now);
    ASSERT_EQ(32u, token.size());
    for (char c : token)
        ASSERT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(static_cast<unsigned char>(c)));
    std::string changed = token;
    changed.back() = changed.back() == '0' ? '1' : '0';
    const struct
    {
        const CServerToken& server;
        std::string token;
        std::string boundTo;
        CServerToken::Clock::time_point at;
        bool holds;
    } cases[] = {
        {tokens, token, "10.0.0.1\nABC", now, true},
        {tokens, token, "10.0.0.1\nABC", now + CServerToken::kLifetime, true},
        {tokens, token, "10.0.0.1\nABC", now + CServerToken::kLifetime + 1s, false},
        {tokens, token, "10.0.0.1\nABC", now - 1s, false},
        {tokens, token, "10.0.0.2\nABC", now, false},
        {tokens, token, "10.0.0.1\nABD", now, false},
        {otherServer, token, "10.0.0.1\nABC", now, false},
        {tokens, changed, "10.0.0.1\nABC", now, false},
        {tokens, token.substr(1), "10.0.0.1\nABC", now, false},
        {tokens, std::string(32, 'g'), "10.0.0.1\nABC", now, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.holds, c.server.Verify(c.token, c.boundTo, c.at)) << c.token << " " << c.boundTo;
}

// One account logging in again and again, from one address, pushes out only its own sessions,
// the one unused longest first; an address past its share gives up one of the account
// holding the most there; a full table gives up one of the account holding the most.
TEST(WebSessionTest, LoginsPushOutOnlyTheirOwnAccountsSessions)
{
    CWebSessionTable table;
    const std::string other = table.CreateLogin("2", "10.0.0.2")->GetId();
    std::vector<std::string> own;
    for (int i = 0; i < 400; ++i)
        own.push_back(table.CreateLogin("1", "10.0.0.1")->GetId());
    EXPECT_NE(nullptr, table.FindSession(other.c_str()));
    EXPECT_EQ(1 + CWebSessionTable::kPerAccount, table.Count());
    for (int i = 0; i < 400; ++i)
        EXPECT_EQ(i >= 400 - CWebSessionTable::kPerAccount, table.FindSession(own[i].c_str()) != nullptr) << i;
    // Used lately, an older session stays and the one unused longest goes.
    table.FindSession(own[400 - CWebSessionTable::kPerAccount].c_str())->Touch();
    table.CreateLogin("1", "10.0.0.1");
    EXPECT_NE(nullptr, table.FindSession(own[400 - CWebSessionTable::kPerAccount].c_str()));
    EXPECT_EQ(nullptr, table.FindSession(own[400 - CWebSessionTable::kPerAccount + 1].c_str()));

    // Four accounts fill one address's share; a fifth account there takes a session of the
    // account holding the most at that address, never one of another address.
    CWebSessionTable shared;
    const std::string elsewhere = shared.CreateLogin("2", "10.0.0.8")->GetId();
    std::vector<std::string> atAddress;
    for (const char* account : {"4", "5", "6"})
        for (int i = 0; i < CWebSessionTable::kPerAccount; ++i)
            atAddress.push_back(shared.CreateLogin(account, "10.0.0.9")->GetId());
    for (int i = 0; i < CWebSessionTable::kPerAddress - 3 * CWebSessionTable::kPerAccount; ++i)
        atAddress.push_back(shared.CreateLogin("3", "10.0.0.9")->GetId());
    ASSERT_EQ(1 + CWebSessionTable::kPerAddress, shared.Count());
    shared.CreateLogin("7", "10.0.0.9");
    EXPECT_EQ(1 + CWebSessionTable::kPerAddress, shared.Count());
    EXPECT_NE(nullptr, shared.FindSession(elsewhere.c_str()));
    EXPECT_EQ(nullptr, shared.FindSession(atAddress[0].c_str()));   // account 4's oldest
    for (size_t i = 1; i < atAddress.size(); ++i)
        EXPECT_NE(nullptr, shared.FindSession(atAddress[i].c_str())) << i;

    // A full table: a newcomer account takes the oldest session of the accounts holding the
    // most, not the oldest of all, which an account with a single session holds.
    CWebSessionTable full;
    const std::string single = full.CreateLogin("100", "10.1.0.100")->GetId();
    std::vector<std::string> ids;
    for (int account = 0; full.Count() < CWebSessionTable::kSlots; ++account)
        for (int i = 0; i < CWebSessionTable::kPerAccount && full.Count() < CWebSessionTable::kSlots; ++i)
            ids.push_back(full.CreateLogin(std::to_string(101 + account), "10.1.0." + std::to_string(account))->GetId());
    const std::string newcomer = full.CreateLogin("999", "10.2.0.1")->GetId();
    EXPECT_EQ(CWebSessionTable::kSlots, full.Count());
    EXPECT_NE(nullptr, full.FindSession(newcomer.c_str()));
    EXPECT_NE(nullptr, full.FindSession(single.c_str()));
    EXPECT_EQ(nullptr, full.FindSession(ids[0].c_str()));
    EXPECT_NE(nullptr, full.FindSession(ids[1].c_str()));
}
