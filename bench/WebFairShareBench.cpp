// What one web client can take from the others, over loopback (plain HTTP from this machine),
// each measured once:
// - Sessions: an account logs in 400 times from one address (8 clients at once); is another
//   account's session, older than all of them, still logged in?
// - Previews: one browser posts 20 previews of big pictures at once (none stored yet, so each
//   is decoded); how long does another person's login (token and form) take meanwhile?
// - Strangers: 400 addresses, 16 at once, each try a new account name with every attempt for
//   30 s; how many passwords are hashed a minute, and how many processors does the process
//   (server and its in-process clients, which only send and read) use meanwhile?
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "platform/KernelSockets.h"
#include "webserver/CUserManager.h"
#include "webserver/core/CWebServer.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
// Login's form spells this password as "bench+password", since form encoding writes a space as a
// plus sign. The two have to be changed together.
constexpr const char* kPassword = "bench password";

// One measure's whole world: a temporary folder, the catalogue in it, and a server running over
// both. The server gets plain pointers to the other parts, so this object owns them and has to
// outlive every request.
struct Site
{
    std::string folder;
    std::unique_ptr<CMainCatalog> catalogue;
    std::unique_ptr<CFileTypeRegistry> registry;
    std::unique_ptr<CUserManager> users;
    std::unique_ptr<CWebServer> server;
    std::vector<FileKey> bigPictures;

    ~Site()
    {
        // The server goes first, because it was given pointers to the users, the catalogue and the
        // registry. The folder goes last, as the catalogue lives in it. The registry is not named
        // here: it is destroyed with the members after this body, when the server is already gone.
        server.reset();
        users.reset();
        catalogue.reset();
        std::filesystem::remove_all(folder);
    }
};

// Builds the site from the bottom up: folder, pictures, catalogue with its two accounts, user
// manager, then the server. It returns only when the server reports that it runs, so callers can
// ask for the port at once. With 0 pictures the drawing and copying are skipped.
std::unique_ptr<Site> MakeSite(int bigPictures)
{
    auto site = std::make_unique<Site>();
    // A writable array, because mkdtemp puts the folder's real name in place of the six X
    // characters.
    char pattern[] = "/tmp/tovixfairbenchXXXXXX";
    site->folder = mkdtemp(pattern);
    // Needs ImageMagick's convert. Its result is not looked at here: without big.jpg, copy_file
    // below throws. At 6000 x 4000 each picture has 24 million pixels, which makes a preview
    // costly to decode.
    if (bigPictures > 0)
        std::system(("convert -size 6000x4000 plasma:fractal -quality 92 jpeg:" + site->folder + "/big.jpg").c_str());
    site->catalogue = std::make_unique<CMainCatalog>(new CStringObject(site->folder.c_str()), false);
    {
        CScopedConnection conn(site->catalogue.get(), true);
        const MediumKey medium = site->catalogue->AddMedium(new CStringObject(site->folder.c_str()), conn.get());
        const FolderKey dir = site->catalogue->AddFolder(medium, 1, new CStringObject(site->folder.c_str()), conn.get());
        for (int i = 0; i < bigPictures; ++i) {
            // Each picture its own file, so that no preview is made twice.
            const std::string path = site->folder + "/big" + std::to_string(i) + ".jpg";
            std::filesystem::copy_file(site->folder + "/big.jpg", path);
            bool changed = false, existed = false;
            site->bigPictures.push_back(site->catalogue->AddFile(medium, dir, new CStringObject(path.c_str()), 1, nullptr,
                                                                 conn.get(), &changed, &existed));
        }
        for (const char* name : {"anna", "bert"})
            site->catalogue->AddWebUser(conn.get(), new CStringObject(name), new CStringObject(kPassword));
        // Without a where clause this reaches every row, so both accounts are activated in one
        // step.
        site->catalogue->Query("update webuser set activated=1", {}, conn.get());
    }
    site->registry = std::make_unique<CFileTypeRegistry>("", nullptr, 0);
    site->users = std::make_unique<CUserManager>();
    // The database has to be set, and the accounts written to it, before Reload.
    site->users->SetDatabase(site->catalogue.get());
    site->users->Reload();
    site->server = std::make_unique<CWebServer>();
    site->server->SetCatalogue(site->catalogue.get());
    site->server->SetFileTypeRegistry(site->registry.get());
    site->server->SetUserManager(site->users.get());
    site->server->SetBindAddress("127.0.0.1");
    // Port 0 leaves the choice of a free port to the system, so that a run does not collide with
    // another server. The measures read the real one with GetPort.
    site->server->SetPort(0);
    site->server->StartThread();
    site->server->StartListening();
    while (!site->server->IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return site;
}

// One request on its own connection from `source`; the whole answer.
std::string Exchange(uint16_t port, const std::string& source, const std::string& request)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    // When the connection fails the answer stays empty. The helpers below read that as failure:
    // Cookie gives an empty string, LoggedIn and Alive give false.
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        SetSocketTimeout(s, 120000);
        ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
        char chunk[16384];
        long n;
        // The end of the answer is the server's closing of the connection (0), or an error or
        // timeout (negative); Content-Length is not read. Requests therefore have to carry
        // "Connection: close", or this loop would wait on after a complete answer.
        while ((n = ::recv(s, chunk, sizeof chunk, 0)) > 0)
            answer.append(chunk, static_cast<size_t>(n));
    }
    ::close(s);
    return answer;
}

std::string Cookie(const std::string& response)
{
    const size_t at = response.find("Set-Cookie: PHPSESSID=");
    // The text searched for is 22 characters long, and the 32 after it are taken as the session's
    // id.
    return at == std::string::npos ? std::string() : response.substr(at + 22, 32);
}

// The form goes out as it is given, so its values have to be URL-encoded already; Content-Length
// counts its bytes.
std::string Post(uint16_t port, const std::string& source, const std::string& target, const std::string& cookie,
                 const std::string& form)
{
    return Exchange(port, source,
                    "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: PHPSESSID=" + cookie +
                        "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                        std::to_string(form.size()) + "\r\nConnection: close\r\n\r\n" + form);
}

// An empty cookie leaves the header out altogether, which makes the request that of a browser
// without a session.
std::string Get(uint16_t port, const std::string& source, const std::string& target, const std::string& cookie = {})
{
    return Exchange(port, source,
                    "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                        (cookie.empty() ? "" : "Cookie: PHPSESSID=" + cookie + "\r\n") + "Connection: close\r\n\r\n");
}

// Token, then the posted form: the login's whole answer (its Set-Cookie carries the session).
std::string Login(uint16_t port, const std::string& source, const std::string& name)
{
    const std::string tokenAnswer = Get(port, source, "/?action=gettoken");
    const size_t at = tokenAnswer.find("\"servertoken\":\"");
    if (at == std::string::npos)
        return {};
    // The cookie from the token's answer goes back with the form, so that token and login belong
    // to one session. The key with its quotes and colon is 15 characters long, the token 32. The
    // name is put in unescaped: only names of plain letters and digits fit.
    return Post(port, source, "/?action=dologin", Cookie(tokenAnswer),
                "name=" + name + "&password=bench+password&token=" + tokenAnswer.substr(at + 15, 32));
}

bool LoggedIn(const std::string& answer)
{
    return answer.find("\"status\":\"1\"") != std::string::npos;
}

bool Alive(uint16_t port, const std::string& cookie)
{
    const std::string answer = Get(port, "127.0.0.1", "/?action=getrootfolder", cookie);
    // Both tests are needed: an empty or failed answer lacks "num", and a refusal is known by its
    // text.
    return answer.find("\"num\"") != std::string::npos && answer.find("not logged in") == std::string::npos;
}

// Runs task(0) to task(count - 1) on several threads and returns when all are done. The shared
// counter gives each index to exactly one thread; with 400 tasks and 8 threads, the values 400 to
// 407 end the threads. The task is called from several threads at once, so what it changes has to
// be atomic.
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

// User and system time of the whole process so far, in seconds. Only the difference of two calls
// tells what a span of work cost.
double ProcessSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_OneAccountLogsIn400Times(benchmark::State& state)
{
    for (auto _ : state) {
        auto site = MakeSite(0);
        const uint16_t port = site->server->GetPort();
        // Logged in before the flood and from another address, so this session is the oldest and
        // shares neither account nor address with the 400.
        const std::string bert = Cookie(Login(port, "127.0.0.5", "bert"));
        std::atomic<int> made{0};
        const auto start = Clock::now();
        RunSpread(400, 8, [&](int) { made += LoggedIn(Login(port, "127.0.0.1", "anna")) ? 1 : 0; });
        state.counters["logins_s"] = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["sessions_made"] = made.load();
        state.counters["other_account_kept"] = Alive(port, bert) ? 1 : 0;
    }
}

void BM_LoginWhileOneBrowserAsks20Previews(benchmark::State& state)
{
    for (auto _ : state) {
        auto site = MakeSite(20);
        const uint16_t port = site->server->GetPort();
        const std::string anna = Cookie(Login(port, "127.0.0.1", "anna"));
        const std::string media = Get(port, "127.0.0.1", "/?action=getrootfolder", anna);
        const size_t at = media.find("\"sessiontoken\":\"");
        // The key with its quotes and colon is 16 characters long. All 20 posts share this token
        // and anna's cookie, as one browser's would.
        const std::string token = at == std::string::npos ? "" : media.substr(at + 16, 32);
        std::vector<std::thread> previews;
        std::atomic<int> busy{0};
        // The file is captured by value, since the loop variable changes while the threads run.
        // The rest is captured by reference and stays valid until the threads are joined below.
        for (const FileKey file : site->bigPictures)
            previews.emplace_back([&, file] {
                const std::string answer = Post(port, "127.0.0.1",
                                                "/big.jpg?action=bigimage&filesid=" + std::to_string(file), anna,
                                                "createimage=1&token=" + token);
                // Searching backwards from position 0 tests only the answer's beginning, so a 503
                // elsewhere in it does not count.
                busy += answer.rfind("HTTP/1.1 503", 0) == 0 ? 1 : 0;
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));   // all 20 are at the server
        const auto start = Clock::now();
        const bool in = LoggedIn(Login(port, "127.0.0.6", "bert"));
        state.counters["login_wait_s"] = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["login_ok"] = in ? 1 : 0;
        for (std::thread& thread : previews)
            thread.join();
        state.counters["previews_busy_503"] = busy.load();
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        // Linux gives ru_maxrss in kilobytes. It is the peak of the process's whole life, so a
        // measure run earlier in the same process can have set it.
        state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024;
    }
}

void BM_StrangersTryNewNames(benchmark::State& state)
{
    for (auto _ : state) {
        auto site = MakeSite(0);
        const uint16_t port = site->server->GetPort();
        constexpr auto kSpan = std::chrono::seconds(30);
        std::atomic<int> hashed{0}, told{0}, sequence{0};
        const double cpuBefore = ProcessSeconds();
        const auto start = Clock::now();
        std::vector<std::thread> clients;
        for (int t = 0; t < 16; ++t)
            clients.emplace_back([&] {
                // The time is looked at only between attempts, so the last ones end after the 30
                // s. The rates below therefore divide by the time measured after the joins.
                while (Clock::now() - start < kSpan) {
                    const int i = sequence++;
                    const std::string address = "127.0." + std::to_string(30 + i % 400 / 200) + "." +
                                                std::to_string(1 + i % 400 % 200);
                    const std::string answer = Login(port, address, "stranger" + std::to_string(i));
                    // Hashing is inferred from the answer: one that asks to wait counts as told,
                    // another that carries a token as hashed. An answer with neither, such as an
                    // empty one, shows only in the attempts.
                    if (answer.find("too many attempts") != std::string::npos)
                        ++told;
                    else if (answer.find("\"token\"") != std::string::npos)
                        ++hashed;
                }
            });
        for (std::thread& client : clients)
            client.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["attempts"] = sequence.load();
        state.counters["hashed_per_min"] = hashed * 60.0 / seconds;
        state.counters["told_to_wait"] = told.load();
        // Processor seconds per second of wall time: 45 s used in 30 s would be 1.5 processors.
        // The first reading was taken after MakeSite, so building the site is not in it.
        state.counters["process_cores"] = (ProcessSeconds() - cpuBefore) / seconds;
    }
}
}

// One iteration, as each builds a whole site. The time reported includes building and removing it;
// the figures to read are the counters.
BENCHMARK(BM_OneAccountLogsIn400Times)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_LoginWhileOneBrowserAsks20Previews)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_StrangersTryNewNames)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
