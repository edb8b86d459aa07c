// What one client does cannot take from the others what they need: one account's logins push
// out only its own sessions, and one browser's previews leave a worker for another's login.
// Through the running server over loopback.
#include "support/ServerFixture.h"

#include "catalogue/CScopedConnection.h"
#include "core/CStringObject.h"
#include "webserver/core/CPreviewDecodeGate.h"
#include "webserver/core/CWebSessionTable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

bool LoggedIn(const std::string& answer)
{
    return answer.find("\"status\":\"1\"") != std::string::npos;
}

std::string Get(uint16_t port, const std::string& target, const std::string& cookie)
{
    return RawRequest(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: PHPSESSID=" + cookie +
                                "\r\nConnection: close\r\n\r\n");
}

// Whether the session still serves what needs a login.
bool SessionAlive(uint16_t port, const std::string& cookie)
{
    const std::string answer = BodyOf(Get(port, "/?action=getrootfolder", cookie));
    return answer.find("\"num\"") != std::string::npos && answer.find("not logged in") == std::string::npos;
}

// Runs `count` tasks on `threads` threads, each task given its number.
template <typename Task>
void RunSpread(int count, int threads, Task task)
{
    std::atomic<int> next{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&] {
            for (int i; (i = next++) < count;)
                task(i);
        });
    for (std::thread& thread : running)
        thread.join();
}
}

class FairShareTest : public ServerTest
{
protected:
    void ActivateBert()
    {
        {
            CScopedConnection conn(catalogue.get(), true);
            catalogue->Query("update webuser set activated=1 where accountname='bert'", {}, conn.get());
        }
        ASSERT_TRUE(users->Reload());
    }
};

// More logins of one account, from one address, than the table has slots (each hashes its
// password: several minutes on a busy machine with a sanitized build): every one of them gets
// in, its newest sessions work, and the other account's session, older than all of them, is
// still logged in.
TEST_F(FairShareTest, OneAccountsLoginsLeaveAnotherAccountsSessionAlive)
{
    ActivateBert();
    StartServer(*server);
    const uint16_t port = server->GetPort();
    const std::string bert = LoginSession(port, "bert", kAnnaPassword, "127.0.0.5");
    ASSERT_FALSE(bert.empty());

    constexpr int kLogins = CWebSessionTable::kSlots + 44;
    std::vector<std::string> anna(kLogins);
    RunSpread(kLogins, 8, [&](int i) { anna[i] = LoginSession(port, "anna", kAnnaPassword); });
    int failed = 0;
    for (const std::string& session : anna)
        failed += session.empty() ? 1 : 0;
    EXPECT_EQ(0, failed);

    EXPECT_TRUE(SessionAlive(port, bert));
    // The account's own sessions made room: the last one made works.
    EXPECT_TRUE(SessionAlive(port, LoginSession(port, "anna", kAnnaPassword)));
}

// One browser asks for 20 previews at once while a preview of its own is being made (the test
// holds that decode's place, as a long decode would). None of them takes a worker to wait: each
// is told to come back, and another person's login is answered meanwhile. Once the decode ends,
// the browser's next preview is made.
TEST_F(FairShareTest, OnePersonsPreviewsLeaveAnothersLoginAnswered)
{
    ActivateBert();
    const std::string picture = folder + "/pictures/big.jpg";
    ASSERT_EQ(0, std::system(("convert -size 320x240 xc:navy '" + picture + "'").c_str()))
        << "ImageMagick's convert is needed";
    FileKey big = 0;
    {
        CScopedConnection conn(catalogue.get(), true);
        bool changed = false, existed = false;
        big = catalogue->AddFile(temp, pictures, new CStringObject(picture.c_str()), 1, nullptr, conn.get(), &changed,
                                 &existed);
    }
    StartServer(*server);
    ASSERT_TRUE(LoggedIn(Login("anna", kAnnaPassword)));
    const std::string token = SessionToken();
    ASSERT_FALSE(token.empty());
    // The browser's session, as its cookie names it.
    std::string session;
    {
        std::ifstream jar(cookieJar);
        for (std::string line; std::getline(jar, line);)
            if (const size_t at = line.find("\tPHPSESSID\t"); at != std::string::npos)
                session = line.substr(at + 11);
    }
    ASSERT_FALSE(session.empty());
    auto decoding = std::make_unique<CPreviewDecodeGate::Pass>(server->GetPreviewDecodes().Enter(session));
    ASSERT_TRUE(*decoding);

    const auto askPreview = [&] {
        return RunCommand("curl -s -o /dev/null -w '%{http_code}' --max-time 120 -b '" + cookieJar +
                          "' --data 'createimage=1&token=" + token + "' '" +
                          Url("/big.jpg?action=bigimage&filesid=" + std::to_string(big)) + "'");
    };
    constexpr int kPreviews = 20;
    std::atomic<int> answered{0}, busy{0};
    std::vector<std::thread> previews;
    for (int i = 0; i < kPreviews; ++i)
        previews.emplace_back([&] {
            busy += askPreview() == "503" ? 1 : 0;
            ++answered;
        });
    auto login = std::async(std::launch::async, [&] { return LoginSession(server->GetPort(), "bert", kAnnaPassword, "127.0.0.5"); });
    // Generous: only a login that waits for a worker held by the previews takes this long.
    const bool loginAnswered = login.wait_for(60s) == std::future_status::ready;
    for (std::thread& thread : previews)
        thread.join();
    const bool stillDecoding = server->GetPreviewDecodes().Decoding() == 1;
    decoding.reset();   // the decode ends

    EXPECT_TRUE(loginAnswered);
    EXPECT_FALSE(login.get().empty());
    EXPECT_TRUE(stillDecoding) << "the held decode was the only one";
    EXPECT_EQ(kPreviews, answered.load());
    // One decode a browser: every one asked meanwhile was told to come back.
    EXPECT_EQ(kPreviews, busy.load());
    EXPECT_EQ("200", askPreview()) << "the next preview after the decode ended is made";
}

// One decode a session, and never more than the places at once; a pass that ends, by its
// scope or by being given on, frees its place.
TEST(PreviewDecodeGateTest, OneDecodeASessionAndAtMostThePlaces)
{
    CPreviewDecodeGate gate(2);
    CPreviewDecodeGate::Pass first = gate.Enter("A");
    ASSERT_TRUE(first);
    EXPECT_FALSE(gate.Enter("A"));
    {
        const CPreviewDecodeGate::Pass second = gate.Enter("B");
        ASSERT_TRUE(second);
        EXPECT_FALSE(gate.Enter("C"));   // every place taken
        EXPECT_EQ(2, gate.Decoding());
    }
    EXPECT_TRUE(gate.Enter("C"));   // and given back at once
    CPreviewDecodeGate::Pass moved = std::move(first);
    EXPECT_FALSE(gate.Enter("A"));
    moved = {};
    EXPECT_EQ(0, gate.Decoding());
    EXPECT_TRUE(gate.Enter("A"));
    // The server keeps half its workers from decoding.
    EXPECT_EQ(CWebServer::kWorkers / 2, CWebServer().GetPreviewDecodes().Places());
}
