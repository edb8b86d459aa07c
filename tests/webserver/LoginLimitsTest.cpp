// Logins against guessing and sessions against outliving their account: the throttle on its
// own clock, the session table's rules, and both through the running server with curl.
#include "support/ServerFixture.h"

#include "platform/KernelSockets.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "webserver/core/CLoginThrottle.h"
#include "webserver/core/CWebSessionTable.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <latch>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using Clock = CLoginThrottle::Clock;

bool LoggedIn(const std::string& answer)
{
    return answer.find("\"status\":\"1\"") != std::string::npos;
}

// A request with Connection: close from another loopback address than curl's.
void RequestFrom(const char* source, uint16_t port, const std::string& target)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &local.sin_addr);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
        SetSocketTimeout(s, 5000);
        char chunk[4096];
        while (::recv(s, chunk, sizeof chunk, 0) > 0) {
        }
    }
    ::close(s);
}
}

TEST(LoginThrottleTest, FailuresPastTheFreeOnesDoubleTheWaitUpToALockOut)
{
    CLoginThrottle throttle;
    const Clock::time_point start = Clock::now();
    Clock::time_point now = start;
    for (int i = 0; i < CLoginThrottle::kFreePerAccount; ++i) {
        EXPECT_EQ(Clock::duration::zero(), throttle.Wait("anna", "10.0.0.1", now)) << i;
        throttle.Failed("anna", "10.0.0.1", now);
    }
    // From here each failure doubles the wait of the next attempt, for that account at that
    // address only: the owner at another address is not held up.
    for (const auto expected : {1s, 2s, 4s, 8s, 16s}) {
        EXPECT_EQ(Clock::duration(expected), throttle.Wait("anna", "10.0.0.1", now));
        EXPECT_EQ(Clock::duration::zero(), throttle.Wait("anna", "10.0.0.2", now));
        EXPECT_EQ(Clock::duration::zero(), throttle.Wait("bert", "10.0.0.1", now));
        now += expected;
        EXPECT_EQ(Clock::duration::zero(), throttle.Wait("anna", "10.0.0.1", now));
        throttle.Failed("anna", "10.0.0.1", now);
    }
    for (int i = 0; i < 20; ++i)
        throttle.Failed("anna", "10.0.0.1", now);
    EXPECT_EQ(Clock::duration(CLoginThrottle::kLockOut), throttle.Wait("anna", "10.0.0.1", now));
    // Another address is at most slowed by the account's pace, never locked out.
    EXPECT_LE(throttle.Wait("anna", "10.0.0.3", now), Clock::duration(CLoginThrottle::kAccountInterval));
    // Forgotten a lock-out after the last failure; a success there forgets at once.
    EXPECT_EQ(Clock::duration::zero(), throttle.Wait("anna", "10.0.0.1", now + CLoginThrottle::kLockOut));
    CLoginThrottle owner;
    for (int i = 0; i <= CLoginThrottle::kFreePerAccount; ++i)
        owner.Failed("anna", "10.0.0.4", now);
    EXPECT_NE(Clock::duration::zero(), owner.Wait("anna", "10.0.0.4", now));
    owner.Succeeded("anna", "10.0.0.4");
    EXPECT_EQ(Clock::duration::zero(), owner.Wait("anna", "10.0.0.4", now));

    // One address guessing many names is slowed as well.
    CLoginThrottle addresses;
    for (int i = 0; i < CLoginThrottle::kFreePerAddress; ++i)
        addresses.Failed("name" + std::to_string(i), "10.0.0.9", start);
    EXPECT_EQ(Clock::duration(1s), addresses.Wait("new", "10.0.0.9", start));
    EXPECT_EQ(Clock::duration::zero(), addresses.Wait("new", "10.0.0.8", start));
}

// Many addresses guessing at one account, each within its own free failures: together they
// get about one check a second, while the owner's address is never held up.
TEST(LoginThrottleTest, ManyAddressesCheckAboutOnePasswordASecondAgainstOneAccount)
{
    CLoginThrottle throttle;
    Clock::time_point now = Clock::now();
    throttle.Succeeded("anna", "10.0.0.1");
    int checked = 0;
    const auto span = 30s;
    for (const Clock::time_point end = now + span; now < end; now += 10ms) {
        for (int i = 0; i < 4; ++i) {
            const std::string address = "10.1." + std::to_string(checked % 200) + "." + std::to_string(i);
            if (throttle.Reserve("anna", address, now) == Clock::duration::zero()) {
                throttle.Failed("anna", address, now);
                ++checked;
            }
        }
        EXPECT_EQ(Clock::duration::zero(), throttle.Wait("anna", "10.0.0.1", now));
        ASSERT_LE(throttle.Wait("anna", "10.9.9.9", now), Clock::duration(CLoginThrottle::kAccountInterval));
    }
    EXPECT_LE(checked, CLoginThrottle::kAccountBurst + span / CLoginThrottle::kAccountInterval + 1);
    // Other accounts are not paced by this one's guessing.
    EXPECT_EQ(Clock::duration::zero(), throttle.Wait("bert", "10.1.0.0", now));
}

// Addresses that never logged in, each trying a new name (so that neither its own count nor
// any account's pace holds it up): together they pass the strangers' burst and then one check
// an interval, and are told that the wait is shared. An address that logged in lately, and the
// owner's, are not paced with them; an address waiting for its own failures is told its own wait.
TEST(LoginThrottleTest, StrangersTryingNewNamesShareOnePace)
{
    CLoginThrottle throttle;
    const Clock::time_point start = Clock::now();
    throttle.Succeeded("anna", "10.0.0.1");
    int checked = 0, toldShared = 0, toldOwn = 0, name = 0;
    const auto span = 30s;
    for (Clock::time_point now = start; now < start + span; now += 10ms)
        for (int a = 0; a < 4; ++a) {
            const std::string address = "10.1." + std::to_string(name / 200 % 2) + "." + std::to_string(name % 200);
            bool shared = false;
            if (throttle.Reserve("name" + std::to_string(name++), address, now, &shared) == Clock::duration::zero()) {
                throttle.Failed("name" + std::to_string(name - 1), address, now);
                ++checked;
            } else {
                (shared ? toldShared : toldOwn) += 1;
            }
        }
    EXPECT_LE(checked, CLoginThrottle::kStrangerBurst + span / CLoginThrottle::kStrangerInterval + 1);
    EXPECT_GE(checked, CLoginThrottle::kStrangerBurst + span / CLoginThrottle::kStrangerInterval - 1);
    EXPECT_EQ(0, toldOwn);
    EXPECT_GT(toldShared, 0);
    const Clock::time_point now = start + span - 100ms;   // between two turns
    // The pace is spent; the address that logged in, and a new name from it, are not held up.
    ASSERT_GT(throttle.Wait("name", "10.9.9.9", now), Clock::duration::zero());
    EXPECT_EQ(Clock::duration::zero(), throttle.Wait("anna", "10.0.0.1", now));
    EXPECT_EQ(Clock::duration::zero(), throttle.Wait("typo", "10.0.0.1", now));
    // An address past its own free failures is told its own wait, not a shared one.
    for (int i = 0; i < CLoginThrottle::kFreePerAddress + 3; ++i)
        throttle.Failed("x" + std::to_string(i), "10.0.0.1", now);
    bool shared = true;
    EXPECT_EQ(Clock::duration(8s), throttle.Reserve("y", "10.0.0.1", now, &shared));
    EXPECT_FALSE(shared);
}

// Workers that ask at once, before any of them has hashed its password, take turns of the
// pace: one check past the burst, however many ask; the owner's success gives its turn back.
TEST(LoginThrottleTest, ChecksAskedForAtOnceTakeTurnsOfTheAccountsPace)
{
    CLoginThrottle throttle;
    const Clock::time_point now = Clock::now();
    for (int i = 0; i < CLoginThrottle::kAccountBurst; ++i)
        ASSERT_EQ(Clock::duration::zero(), throttle.Reserve("anna", "10.1.0." + std::to_string(i), now));
    std::atomic<int> passed{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 16; ++w)
        workers.emplace_back([&, w] {
            if (throttle.Reserve("anna", "10.2.0." + std::to_string(w), now) == Clock::duration::zero())
                ++passed;
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(1, passed.load());
    // The wait told is the real one: up to the next turn, under a second.
    const Clock::duration wait = throttle.Wait("anna", "10.3.0.1", now + 300ms);
    EXPECT_EQ(Clock::duration(700ms), wait);
    throttle.Succeeded("anna", "10.2.0.99");
    EXPECT_EQ(Clock::duration::zero(), throttle.Wait("anna", "10.3.0.1", now + 300ms));
}

// Failures from ever new addresses and names fill no memory: each table keeps its most
// recently used entries, and the guessing address just seen is still counted.
TEST(LoginThrottleTest, TheTablesKeepTheirBound)
{
    constexpr size_t kBound = 1000;
    CLoginThrottle throttle(kBound);
    const Clock::time_point now = Clock::now();
    for (int i = 0; i < 20 * int(kBound); ++i)
        throttle.Failed("name" + std::to_string(i), "10." + std::to_string(i >> 16) + "." +
                                                        std::to_string((i >> 8) & 255) + "." + std::to_string(i & 255),
                        now);
    EXPECT_LE(throttle.GetEntryCount(), 3 * kBound);
    for (int i = 0; i < CLoginThrottle::kFreePerAccount; ++i)
        throttle.Failed("anna", "10.200.0.1", now);
    EXPECT_EQ(Clock::duration(1s), throttle.Wait("anna", "10.200.0.1", now));
    EXPECT_LE(throttle.GetEntryCount(), 3 * kBound);
}

TEST(WebSessionLimitsTest, SessionsHaveALifetime)
{
    CWebSessionTable table;
    CWebSession* pending = table.CreateSession(nullptr);
    // However busy, a session ends after its lifetime; unused, after the time-out.
    const time_t now = std::time(nullptr);
    pending->RenewId(now - CWebSessionTable::kDefaultLifetime - 1);
    pending->Touch(now);
    EXPECT_TRUE(table.IsExpired(*pending, now));
    pending->RenewId(now);
    EXPECT_FALSE(table.IsExpired(*pending, now));
    EXPECT_TRUE(table.IsExpired(*pending, now + CWebSessionTable::kDefaultTimeout + 1));
}

TEST_F(ServerTest, GuessingPasswordsIsSlowedAndLogged)
{
    StartServer(*server);
    testing::internal::CaptureStderr();
    // Past the free guesses even the right password waits: an attempt inside the wait is
    // refused unchecked. The first wait is a second; when the machine is so busy that the
    // right password arrives after it (it is then checked, gets in and the count starts
    // again), the guessing goes on past the wait, which doubles it, up to four seconds. The
    // address's own count stays below its free guesses, so the other account below is let in.
    bool refusedInsideTheWait = false;
    for (int counted = 0; counted <= 2 && !refusedInsideTheWait; ++counted) {
        for (int i = 0; i < CLoginThrottle::kFreePerAccount; ++i)
            EXPECT_FALSE(LoggedIn(Login("anna", "guess")));
        for (int k = 0; k < counted; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1100) * (1 << k));
            EXPECT_FALSE(LoggedIn(Login("anna", "guess")));
        }
        refusedInsideTheWait = !LoggedIn(Login("anna", kAnnaPassword));
    }
    EXPECT_TRUE(refusedInsideTheWait);
    // Other accounts from the same address are not held up by this one.
    {
        CScopedConnection conn(catalogue.get(), true);
        catalogue->Query("update webuser set activated=1 where accountname='bert'", {}, conn.get());
    }
    users->Reload();
    EXPECT_TRUE(LoggedIn(Login("bert", kAnnaPassword)));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("tovix: web login of \"anna\" from 127.0.0.1 failed: wrong name or password"))
        << log;
    EXPECT_NE(std::string::npos, log.find("tovix: web login of \"anna\" from 127.0.0.1 failed: too many failures"))
        << log;
}

TEST_F(ServerTest, GuessingFromOneAddressNeitherLocksOutTheOwnerNorLooksLikeAWrongPassword)
{
    StartServer(*server);
    // Guessing at anna's account from 127.0.0.1 until the throttle answers.
    std::string throttled;
    for (int i = 0; i < 3 * CLoginThrottle::kFreePerAccount && throttled.empty(); ++i) {
        const std::string answer = Login("anna", "guess");
        EXPECT_FALSE(LoggedIn(answer)) << answer;
        if (answer.find("\"retryminutes\"") != std::string::npos)
            throttled = answer;
    }
    // It says why and for how long, unlike a wrong password.
    EXPECT_NE(std::string::npos, throttled.find("\"error\":\"too many attempts\"")) << throttled;
    // The real wait, in seconds: a second, or a few when a slow machine's guesses doubled it.
    EXPECT_TRUE(std::regex_search(throttled, std::regex("\"retryseconds\":\"[1-8]\""))) << throttled;
    EXPECT_EQ(std::string::npos, Login("bert", "guess").find("retryminutes"));
    // The owner, from another address, gets in during the guessing.
    EXPECT_TRUE(LoggedIn(Login("anna", kAnnaPassword, "127.0.0.7")));
}

// Guessing from many loopback addresses, each within its own free failures, is paced per
// account; the owner's address, which logged in before, gets in at once all the same.
TEST_F(ServerTest, GuessingFromManyAddressesIsPacedPerAccountAndSparesTheOwner)
{
    StartServer(*server);
    ASSERT_TRUE(LoggedIn(Login("anna", kAnnaPassword, "127.0.0.7")));
    const auto start = std::chrono::steady_clock::now();
    int checked = 0, told = 0;
    for (int guess = 0; guess < 2; ++guess)
        for (int a = 0; a < 40; ++a) {
            const std::string answer = Login("anna", "guess", "127.0.3." + std::to_string(a + 1));
            EXPECT_FALSE(LoggedIn(answer)) << answer;
            if (answer.find("\"retryminutes\"") != std::string::npos)
                ++told;
            else
                ++checked;
        }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    // However slowly the machine ran the guesses, no more than the burst and one a second (the
    // rest were told to wait; on a machine slower than a guess a second, none is).
    EXPECT_LE(checked, CLoginThrottle::kAccountBurst + seconds.count() + 2)
        << seconds.count() << " s, " << told << " told to wait";
    EXPECT_TRUE(LoggedIn(Login("anna", kAnnaPassword, "127.0.0.7")));
}

TEST_F(ServerTest, AnonymousTrafficDoesNotPushOutALoginUnderWay)
{
    StartServer(*server);
    const std::string tokenAnswer = BodyOf(Curl("'" + Url("/?action=gettoken") + "'"));
    const std::string token = tokenAnswer.substr(tokenAnswer.find("\"servertoken\":\"") + 15, 32);
    // Many cookieless clients between the browser's token and its login.
    for (int i = 0; i < 2 * CWebSessionTable::kSlots; ++i) {
        RawRequest(server->GetPort(), "GET /login.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        if (i % 4 == 0)
            RequestFrom("127.0.0.9", server->GetPort(), "/?action=gettoken");
    }
    EXPECT_TRUE(LoggedIn(BodyOf(Curl("--data-urlencode 'name=anna' --data-urlencode 'password=" +
                                     std::string(kAnnaPassword) + "' --data-urlencode 'token=" + token + "' '" +
                                     Url("/?action=dologin") + "'"))));
}

// Clients at 300 addresses asking for login tokens again and again, more than the session
// table has slots: the owner, at the address that logged in before, logs in with a token taken
// before the flood and with one taken during it, and the session logged in before keeps working.
TEST_F(ServerTest, TokensAskedForFromManyAddressesKeepNoOwnerOut)
{
    StartServer(*server);
    const std::string owner = "--interface 127.0.0.7 ";
    ASSERT_TRUE(LoggedIn(Login("anna", kAnnaPassword, "127.0.0.7")));
    const std::string earlierJar = cookieJar + ".earlier";
    std::filesystem::copy_file(cookieJar, earlierJar);
    std::filesystem::remove(cookieJar);
    const std::string tokenAnswer = BodyOf(Curl(owner + "'" + Url("/?action=gettoken") + "'"));
    const std::string token = tokenAnswer.substr(tokenAnswer.find("\"servertoken\":\"") + 15, 32);

    std::atomic<bool> flooding{true};
    std::atomic<int> tokensTaken{0};
    std::vector<std::thread> flood;
    for (int t = 0; t < 4; ++t)
        flood.emplace_back([&, t] {
            for (int i = t; flooding; i = (i + 4) % 300) {
                const std::string address = "127.0." + std::to_string(8 + i / 250) + "." + std::to_string(1 + i % 250);
                RequestFrom(address.c_str(), server->GetPort(), "/?action=gettoken");
                ++tokensTaken;
            }
        });
    // Every slot would have changed hands twice since the owner's token.
    for (int i = 0; i < 60000 && tokensTaken < 2 * CWebSessionTable::kSlots; ++i)   // a minute at most: ends a hang
        std::this_thread::sleep_for(1ms);
    EXPECT_GE(tokensTaken, 2 * CWebSessionTable::kSlots);
    const std::string early = BodyOf(Curl(owner + "--data-urlencode 'name=anna' --data-urlencode 'password=" +
                                          std::string(kAnnaPassword) + "' --data-urlencode 'token=" + token + "' '" +
                                          Url("/?action=dologin") + "'"));
    std::filesystem::remove(cookieJar);
    const std::string during = Login("anna", kAnnaPassword, "127.0.0.7");
    flooding = false;
    for (std::thread& thread : flood)
        thread.join();
    EXPECT_TRUE(LoggedIn(early)) << early;
    EXPECT_TRUE(LoggedIn(during)) << during;
    EXPECT_NE(std::string::npos,
              BodyOf(RunCommand("curl -s -i -b '" + earlierJar + "' '" + Url("/?action=getrootfolder") + "'")).find("\"num\":\"2\""));
    std::filesystem::remove(earlierJar);
}

// Guesses from many addresses that ask at once, past the account's burst: about one a second
// reaches the password's hash, not every one that asks while the first hash runs.
TEST_F(ServerTest, GuessesAskedAtOnceReachTheHashAboutOnceASecond)
{
    StartServer(*server);
    for (int i = 0; i < CLoginThrottle::kAccountBurst; ++i)   // the burst is spent
        ASSERT_EQ(CLoginThrottle::Clock::duration::zero(), server->GetLoginThrottle().Reserve("anna", "10.9.9.9"));
    constexpr int kGuessers = 32;
    std::atomic<int> checked{0}, told{0};
    std::latch tokensTaken(kGuessers);
    std::chrono::steady_clock::time_point start;
    std::vector<std::thread> guessers;
    for (int g = 0; g < kGuessers; ++g)
        guessers.emplace_back([&, g] {
            const std::string jar = cookieJar + ".guesser" + std::to_string(g);
            const std::string curl = "curl -s -k -i --max-time 120 -b '" + jar + "' -c '" + jar + "' --interface 127.0.9." +
                                     std::to_string(g + 1) + " ";
            const std::string tokenAnswer = BodyOf(RunCommand(curl + "'" + Url("/?action=gettoken") + "'"));
            const std::string token = tokenAnswer.substr(tokenAnswer.find("\"servertoken\":\"") + 15, 32);
            tokensTaken.arrive_and_wait();
            if (g == 0)
                start = std::chrono::steady_clock::now();
            const std::string answer = BodyOf(
                RunCommand(curl + "--data 'name=anna&password=guess&token=" + token + "' '" + Url("/?action=dologin") + "'"));
            if (answer.find("\"error\":\"too many attempts\"") != std::string::npos)
                ++told;
            else if (answer.find("\"token\"") != std::string::npos)
                ++checked;
            std::filesystem::remove(jar);
        });
    for (std::thread& guesser : guessers)
        guesser.join();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(kGuessers, checked + told);
    EXPECT_LE(checked, seconds.count() + 2) << seconds.count() << " s, " << told << " told to wait";
}

// Addresses that never logged in, each trying new names (within its own free failures):
// together they reach the password hash at the strangers' pace, not once per attempt. Every
// answer that was checked reads like a wrong password, whether the name exists or not.
TEST_F(ServerTest, NewNamesFromManyAddressesAreHashedAtABoundedPace)
{
    StartServer(*server);
    const uint16_t port = server->GetPort();
    ASSERT_FALSE(LoginSession(port, "anna", kAnnaPassword, "127.0.0.7").empty());
    const uint64_t hashedBefore = users->GetPasswordChecks();
    constexpr int kAddresses = 60, kAttempts = 120;
    std::atomic<int> checked{0}, told{0}, other{0};
    const auto start = std::chrono::steady_clock::now();
    std::atomic<int> next{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t)
        clients.emplace_back([&] {
            for (int i; (i = next++) < kAttempts;) {
                const std::string address = "127.0.20." + std::to_string(1 + i % kAddresses);
                std::string answer;
                LoginSession(port, "name" + std::to_string(i), "guess", address, &answer);
                if (answer.find("\"error\":\"too many attempts\"") != std::string::npos)
                    ++told;
                else if (answer.find("\"status\":\"0\"") != std::string::npos &&
                         answer.find("\"token\"") != std::string::npos)
                    ++checked;
                else
                    ++other;
            }
        });
    for (std::thread& client : clients)
        client.join();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const uint64_t hashed = users->GetPasswordChecks() - hashedBefore;
    EXPECT_EQ(0, other.load());
    EXPECT_EQ(static_cast<uint64_t>(checked.load()), hashed);
    // However slowly the machine ran the attempts: the burst, and one a pace's interval since
    // (on a machine that hashes more slowly than that, the hashes themselves are the bound).
    EXPECT_LE(hashed, static_cast<uint64_t>(CLoginThrottle::kStrangerBurst + elapsed / CLoginThrottle::kStrangerInterval + 2))
        << told << " told to wait";
    // The owner, at the address that logged in before the strangers came, is not paced with them.
    EXPECT_FALSE(LoginSession(port, "anna", kAnnaPassword, "127.0.0.7").empty());
}

TEST_F(ServerTest, SessionsEndWhenTheirAccountIsSwitchedOffRenamedDeletedOrGivenANewPassword)
{
    StartServer(*server);
    const std::string root = "'" + Url("/?action=getrootfolder") + "'";
    auto change = [&](const std::string& sql) {
        CScopedConnection conn(catalogue.get(), true);
        catalogue->Query(sql, {}, conn.get());
    };
    struct Case
    {
        const char* change;
        const char* undo;
    } cases[] = {
        {"update webuser set activated=0 where accountname='anna'", "update webuser set activated=1 where accountname='anna'"},
        {"update webuser set accountname='anne' where accountname='anna'", "update webuser set accountname='anna' where accountname='anne'"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(LoggedIn(Login("anna", kAnnaPassword))) << c.change;
        ASSERT_EQ(std::string::npos, BodyOf(Curl(root)).find("not logged in")) << c.change;
        change(c.change);
        users->Reload();
        EXPECT_NE(std::string::npos, BodyOf(Curl(root)).find("not logged in")) << c.change;
        change(c.undo);
        users->Reload();
        // The ended session does not come back with its account.
        EXPECT_NE(std::string::npos, BodyOf(Curl(root)).find("not logged in")) << c.change;
    }
    // A new password ends the sessions of the old one.
    ASSERT_TRUE(LoggedIn(Login("anna", kAnnaPassword)));
    std::string id;
    ASSERT_TRUE(users->GetUser("anna", nullptr, &id, nullptr));
    server->EndSessionsOf(std::stoll(id));
    EXPECT_NE(std::string::npos, BodyOf(Curl(root)).find("not logged in"));
    // Deleted.
    ASSERT_TRUE(LoggedIn(Login("anna", kAnnaPassword)));
    users->DeleteUser(std::stoll(id));
    users->Reload();
    EXPECT_NE(std::string::npos, BodyOf(Curl(root)).find("not logged in"));
}
