// Thumbnail requests against the web server over loopback: 16 clients at once, a new
// connection per request (the server closes each), plain HTTP and HTTPS, with the resident
// memory after the run.
//
// `bench_WebServer --serve SECONDS FOLDER` instead starts the HTTPS server and keeps it
// running: FOLDER receives "port", "cookie", "thumb.jpg" and "preview.jpg" (the served bytes
// of a thumbnail and a full-size picture) so that a load generator and another server can be
// compared on the same bytes (bench/webserver-vs-nginx.sh).
#include "catalogue/CMainCatalog.h"
#include "core/CStringObject.h"
#include "platform/KernelSockets.h"
#include "webserver/CUserManager.h"
#include "catalogue/CScopedConnection.h"
#include "webserver/core/CWebServer.h"

#include <benchmark/benchmark.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace
{
// One running server with what the client side must know to question it: the file key, the session
// cookie and the expected bytes. The server is given plain pointers to the catalogue and the user
// manager, so both are declared before it and would be destroyed after it.
struct Site
{
    std::string folder;
    std::unique_ptr<CMainCatalog> catalogue;
    std::unique_ptr<CUserManager> users;
    std::unique_ptr<CWebServer> server;
    FileKey file = 0;
    std::string cookie;
    std::string thumbnail;
    std::string preview;   // the full-size picture ("bigimage")
    SSL_CTX* client = nullptr;
    bool https = false;
};

// Sends one request over a connection of its own and returns the whole answer, headers included.
// It reads until the peer closes, so a server that kept the connection open would hold the caller
// here. A failed connect or TLS handshake gives an empty string.
std::string Exchange(const Site& site, const std::string& request)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(site.server->GetPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(s);
        return answer;
    }
    char chunk[16384];
    if (site.https) {
        SSL* tls = SSL_new(site.client);
        SSL_set_fd(tls, s);
        if (SSL_connect(tls) == 1 && SSL_write(tls, request.data(), static_cast<int>(request.size())) > 0) {
            int n;
            while ((n = SSL_read(tls, chunk, sizeof chunk)) > 0)
                answer.append(chunk, static_cast<size_t>(n));
        }
        // Frees the TLS state only: a descriptor set with SSL_set_fd stays open, so the close
        // below is needed on both paths.
        SSL_free(tls);
    } else {
        ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
        long n;
        while ((n = ::recv(s, chunk, sizeof chunk, 0)) > 0)
            answer.append(chunk, static_cast<size_t>(n));
    }
    ::close(s);
    return answer;
}

// Takes the 32 characters after the first "PHPSESSID=", which is itself 10 characters long; empty
// when the answer holds none.
std::string Cookie(const std::string& response)
{
    const size_t at = response.find("PHPSESSID=");
    return at == std::string::npos ? std::string() : response.substr(at + 10, 32);
}

// Everything after the blank line that ends the headers. No transfer coding is undone, so
// comparing the result with a stored picture needs an answer sent as plain bytes.
std::string Body(const std::string& response)
{
    const size_t at = response.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : response.substr(at + 4);
}

// Builds a site in a fresh temporary folder and returns it with its server running and a user
// logged in. The catalogue is filled first, the server gets its settings before its thread starts,
// and the login comes last because it goes through the server itself.
Site* MakeSite(bool https)
{
    auto* site = new Site;
    site->https = https;
    char pattern[] = "/tmp/tovixwebbenchXXXXXX";
    site->folder = mkdtemp(pattern);
    // Plasma images are random, so the two sites hold different bytes and an answer must be
    // compared with its own site's thumbnail. Width, height and quality are repeated in the store
    // calls below and have to change together with these commands.
    std::system(("convert -size 160x120 plasma:fractal -quality 90 jpeg:" + site->folder + "/thumb.jpg").c_str());
    std::ifstream in(site->folder + "/thumb.jpg", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    site->thumbnail = bytes.str();
    std::system(("convert -size 1024x768 plasma:fractal -quality 85 jpeg:" + site->folder + "/preview.jpg").c_str());
    std::ifstream big(site->folder + "/preview.jpg", std::ios::binary);
    std::ostringstream bigBytes;
    bigBytes << big.rdbuf();
    site->preview = bigBytes.str();
    site->catalogue = std::make_unique<CMainCatalog>(site->folder.c_str(), false);
    {
        // The connection lives only in this block, so it has ended before the user manager and the
        // server start using the catalogue.
        CScopedConnection conn(site->catalogue.get(), true);
        const MediumKey medium = site->catalogue->AddMedium(new CStringObject("/m"), conn.get());
        const FolderKey dir = site->catalogue->AddFolder(medium, 1, new CStringObject("/m/d"), conn.get());
        bool changed = false, existed = false;
        site->file = site->catalogue->AddFile(medium, dir, new CStringObject("/m/d/a.jpg"), 1, nullptr, conn.get(),
                                              &changed, &existed);
        site->catalogue->StoreThumbnail(site->file, conn.get(),
                                        reinterpret_cast<const uint8_t*>(site->thumbnail.data()),
                                        static_cast<int32_t>(site->thumbnail.size()), 160, 120, 0, 90);
        site->catalogue->StorePreview(site->file, conn.get(), reinterpret_cast<const uint8_t*>(site->preview.data()),
                                      static_cast<int32_t>(site->preview.size()), 1024, 768, 0, 85,
                                      new CStringObject("/m/d/a.jpg"));
        site->catalogue->AddWebUser(conn.get(), new CStringObject("bench"), new CStringObject("bench password"));
        site->catalogue->Query("update webuser set activated=1", {}, conn.get());
    }
    site->users = std::make_unique<CUserManager>();
    site->users->SetDatabase(site->catalogue.get());
    site->users->Reload();
    site->server = std::make_unique<CWebServer>();
    if (https) {
        auto* settings = new WebServerSettings{};
        std::snprintf(settings->certificateFile, sizeof settings->certificateFile, "%s/certificate.pem",
                      site->folder.c_str());
        settings->tlsOn = 1;
        site->server->SetTlsSettings(settings);
        site->server->SetHttps(true);
        site->client = SSL_CTX_new(TLS_client_method());
    }
    site->server->SetCatalogue(site->catalogue.get());
    site->server->SetUserManager(site->users.get());
    site->server->SetBindAddress("127.0.0.1");
    // Port 0 lets the system pick a free port, so both sites can run at once; Exchange asks
    // GetPort for the real one.
    site->server->SetPort(0);
    site->server->StartThread();
    site->server->StartListening();
    // The server comes up on another thread, and the login below needs it to accept connections.
    while (!site->server->IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // The login takes two steps: the first answer gives a session and a token, and the second
    // request must send both back.
    const std::string tokenAnswer = Exchange(*site, "GET /?action=gettoken HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // The form encoding turns the space of "bench password" into a plus sign. The token is the 32
    // characters from offset 16 of the first answer's body.
    const std::string body = "name=bench&password=bench+password&token=" + Body(tokenAnswer).substr(16, 32);
    const std::string login = Exchange(*site, "POST /?action=dologin HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: PHPSESSID=" +
                                                  Cookie(tokenAnswer) + "\r\nContent-Length: " +
                                                  std::to_string(body.size()) + "\r\n\r\n" + body);
    // The session id is taken from the login's answer, not from the token's; the thumbnail
    // requests send this one.
    site->cookie = Cookie(login);
    return site;
}

// Finds the line that starts with "VmRSS:" and converts what follows its 6 characters: "VmRSS:
// 51234 kB" gives 51234, as atol skips the blanks and stops at the unit. Gives 0 when there is no
// such line.
long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Index 0 is plain HTTP and 1 is HTTPS, matching the benchmark's argument. Filled by main before
// the benchmark threads start, which then only read it.
Site* sites[2] = {};

void BM_Thumbnail(benchmark::State& state)
{
    const bool https = state.range(0) != 0;
    Site* site = sites[https];
    const std::string request = "GET /t.jpg?filesid=" + std::to_string(site->file) +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nCookie: PHPSESSID=" + site->cookie + "\r\n\r\n";
    int64_t wrong = 0;
    for (auto _ : state) {
        if (Body(Exchange(*site, request)) != site->thumbnail)
            ++wrong;
    }
    state.SetItemsProcessed(state.iterations());
    // Google Benchmark adds up the threads' counters and divides this one by their number: a
    // single wrong answer among 16 threads shows as 0.0625, so any value above 0 means a mismatch.
    state.counters["wrong"] = benchmark::Counter(static_cast<double>(wrong), benchmark::Counter::kAvgThreads);
    // Only one thread reports the memory, because the values of all threads would be added up. The
    // figure covers the whole process, clients and both servers.
    if (state.thread_index() == 0)
        state.counters["rss_kb"] = static_cast<double>(ResidentKilobytes());
}
}

// The clients mostly wait for the server's threads, so the rate is taken from wall-clock time
// rather than the clients' CPU time.
BENCHMARK(BM_Thumbnail)->Arg(0)->Arg(1)->Threads(16)->UseRealTime()->MinTime(3.0);

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--serve") {
        Site* site = MakeSite(true);
        const std::string out = argv[3];
        std::ofstream(out + "/port") << site->server->GetPort();
        // The session id is on the first line and the file key for "filesid" on the second.
        std::ofstream(out + "/cookie") << site->cookie << "\n" << site->file;
        std::ofstream(out + "/thumb.jpg", std::ios::binary) << site->thumbnail;
        std::ofstream(out + "/preview.jpg", std::ios::binary) << site->preview;
        // The server answers on its own threads; this one only keeps the process alive for the
        // given seconds.
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[2])));
        return 0;
    }
    sites[0] = MakeSite(false);
    sites[1] = MakeSite(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (Site* site : sites)
        std::filesystem::remove_all(site->folder);
    return 0;
}
