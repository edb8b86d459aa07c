// The web server against clients that try to hold it up or confuse it, over real sockets on
// loopback addresses: clients that drip their request, too many connections from one address,
// smuggling headers, a GET with a body, symbolic links in the web folder, a process out of
// descriptors, a few or many addresses holding idle connections and many addresses taking
// login tokens.
#include "support/ServerFixture.h"

#include "platform/KernelSockets.h"
#include "webserver/core/CHttpConnectionLoop.h"
#include "webserver/core/CHttpRequestFrame.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

std::string StatusLine(const std::string& response)
{
    return response.substr(0, response.find("\r\n"));
}

// A connection from `source` (a 127.x.y.z address of this machine) to the server.
int ConnectFrom(const char* source, uint16_t port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &local.sin_addr);
    EXPECT_EQ(0, ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local)) << source;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0, ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address)) << source;
    return s;
}

// The longest a wait that expects an event lasts: it only ends a hang.
constexpr int kHangLimitMs = 60000;

// True when the server closed the connection within `milliseconds` (reading whatever it sent).
bool ClosedWithin(int s, int milliseconds)
{
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd ready{s, POLLIN, 0};
        if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0)
            return false;
        char chunk[4096];
        const long n = ::recv(s, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN))
            return true;
    }
}

// Closes and forgets those of the connections the server has closed: how many there were.
int DropClosed(std::vector<int>& connections)
{
    int closed = 0;
    for (int& s : connections) {
        pollfd ready{s, POLLIN, 0};
        char byte;
        if (s >= 0 && ::poll(&ready, 1, 0) > 0 && ::recv(s, &byte, 1, MSG_DONTWAIT | MSG_PEEK) <= 0) {
            ::close(s);
            s = -1;
            ++closed;
        }
    }
    return closed;
}

// Opens `perAddress` idle connections from each of `addresses` addresses 127.0.`net`.1, .2, ...
// into `held` and waits until the server holds just those of `held` it has not closed: how many
// it closed (refused, or closed to make room; those are closed here and set to -1).
int HoldIdleConnections(CWebServer& server, int net, int addresses, int perAddress, std::vector<int>* held)
{
    for (int address = 1; address <= addresses; ++address)
        for (int i = 0; i < perAddress; ++i)
            held->push_back(ConnectFrom(("127.0." + std::to_string(net) + "." + std::to_string(address)).c_str(),
                                        server.GetPort()));
    auto open = [&] {
        return static_cast<int>(std::count_if(held->begin(), held->end(), [](int s) { return s >= 0; }));
    };
    int closed = 0;
    const auto end = Clock::now() + std::chrono::milliseconds(kHangLimitMs);
    while (server.WaitingConnections() != open() && Clock::now() < end) {
        closed += DropClosed(*held);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return closed;
}

std::string ReadAll(int s)
{
    SetSocketTimeout(s, 5000);
    std::string answer;
    char chunk[4096];
    for (long n; (n = ::recv(s, chunk, sizeof chunk, 0)) > 0;)
        answer.append(chunk, static_cast<size_t>(n));
    return answer;
}

// The answer to a GET of `target` from `source` on a connection of its own.
std::string AnswerFrom(const std::string& source, uint16_t port, const std::string& target)
{
    const int s = ConnectFrom(source.c_str(), port);
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
    const std::string answer = ReadAll(s);
    ::close(s);
    return answer;
}

// The status line of the answer to a request for the login page from `source`.
std::string LoginPageStatusFrom(const char* source, uint16_t port)
{
    return StatusLine(AnswerFrom(source, port, "/login.html"));
}

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
}

TEST_F(ServerTest, ARequestHasOneDeadlineHoweverSlowlyItsBytesArrive)
{
    server->SetConnectionTimeout(1500);
    StartServer(*server);
    // One header byte every 200 ms or more: each byte is in time, the request as a whole (12 s
    // at least, however busy the machine) is not. The server closes while it still drips.
    const int s = ConnectFrom("127.0.0.1", server->GetPort());
    const std::string request = "GET /login.html HTTP/1.1\r\nHost: pc\r\nX-Slow: " + std::string(40, 'x') + "\r\n\r\n";
    bool closed = false;
    for (char c : request) {
        if (::send(s, &c, 1, MSG_NOSIGNAL) != 1 || ClosedWithin(s, 200)) {
            closed = true;
            break;
        }
    }
    EXPECT_TRUE(closed);
    ::close(s);
}

TEST_F(ServerTest, TwoHundredSlowClientsDoNotKeepOthersWaiting)
{
    StartServer(*server);
    // Four connections from each of fifty addresses, each having sent part of a header; more
    // than the workers, all held open past the normal client's requests.
    std::vector<int> slow;
    for (int address = 1; address <= 50; ++address) {
        const std::string source = "127.0.1." + std::to_string(address);
        for (int i = 0; i < 4; ++i) {
            const int s = ConnectFrom(source.c_str(), server->GetPort());
            ::send(s, "GET /login.html HTTP/1.1\r\nHo", 28, MSG_NOSIGNAL);
            slow.push_back(s);
        }
    }
    // Each request waits just under the slow clients' 10 s deadline: a server kept waiting by
    // them would answer only when they are dropped.
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ("HTTP/1.1 200 OK",
                  StatusLine(RawRequest(server->GetPort(), "GET /login.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 9000)))
            << round;
        for (size_t i = round; i < slow.size(); i += 20)
            ::send(slow[i], "s", 1, MSG_NOSIGNAL);   // one more byte now and then
    }
    // The slow ones are still connected, not refused: one that finishes its header is answered.
    for (int i = 0; i < 60000 && server->WaitingConnections() != 200; ++i)   // only ends a hang
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(200, server->WaitingConnections());
    ::send(slow[7], "t: pc\r\n\r\n", 9, MSG_NOSIGNAL);   // after its "s": "Host: pc"
    EXPECT_NE(std::string::npos, ReadAll(slow[7]).find("HTTP/1.1 200 OK"));
    for (int s : slow)
        ::close(s);
}

TEST_F(ServerTest, SlowTlsClientsAfterTheHandshakeDoNotKeepOthersWaiting)
{
    auto* settings = new WebServerSettings{};
    std::snprintf(settings->certificateFile, sizeof settings->certificateFile, "%s/certificate.pem", folder.c_str());
    std::snprintf(settings->keyFile, sizeof settings->keyFile, "%s/certificate.pem", folder.c_str());
    settings->tlsOn = 1;
    server->SetTlsSettings(settings);
    ASSERT_EQ(0, server->SetHttps(true));
    // The slow ones' deadline is longer than a normal client waits (curl's --max-time 10 below):
    // a worker held by a slow one would make the normal request fail.
    server->SetConnectionTimeout(15000);
    StartServer(*server);
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    std::vector<std::pair<int, SSL*>> slow;
    for (int i = 0; i < 24; ++i) {
        const std::string source = "127.0.2." + std::to_string(i + 1);
        const int s = ConnectFrom(source.c_str(), server->GetPort());
        SSL* tls = SSL_new(context);
        SSL_set_fd(tls, s);
        ASSERT_EQ(1, SSL_connect(tls)) << i;
        SSL_write(tls, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nHo", 18);
        slow.emplace_back(s, tls);
    }
    // Every worker would be held if each waited on one; and handshakes that never start end too.
    const int silent = ConnectFrom("127.0.2.100", server->GetPort());
    scheme = "https";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(Curl("--max-time 10 '" + Url("/login.html") + "'"))) << i;
    EXPECT_TRUE(ClosedWithin(silent, kHangLimitMs));
    // The dripping ones reach their deadline as a whole and are closed.
    for (auto& [s, tls] : slow)
        EXPECT_TRUE(ClosedWithin(s, kHangLimitMs));
    for (auto& [s, tls] : slow) {
        SSL_free(tls);
        ::close(s);
    }
    ::close(silent);
    SSL_CTX_free(context);
}

TEST_F(ServerTest, ConnectionsFromOneAddressAreLimitedOthersStillServed)
{
    StartServer(*server);
    std::vector<int> held;
    for (int i = 0; i < CHttpConnectionLoop::kMaxPerAddress; ++i)
        held.push_back(ConnectFrom("127.0.0.3", server->GetPort()));
    EXPECT_TRUE(ClosedWithin(ConnectFrom("127.0.0.3", server->GetPort()), kHangLimitMs));
    EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(RawRequest(server->GetPort(), "GET /login.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")));
    // A closed one frees its place.
    ::close(held.back());
    held.pop_back();
    const auto end = Clock::now() + std::chrono::milliseconds(kHangLimitMs);
    while (server->WaitingConnections() > CHttpConnectionLoop::kMaxPerAddress - 1 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));   // until the server has seen the close
    EXPECT_EQ("HTTP/1.1 200 OK", LoginPageStatusFrom("127.0.0.3", server->GetPort()));
    for (int s : held)
        ::close(s);
}

namespace
{
// Lowers the soft open-file limit for one test and puts it back.
class OpenFileLimit
{
public:
    explicit OpenFileLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = soft;
        EXPECT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &lowered));
    }
    ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved); }

private:
    rlimit saved{};
};

rlim_t OpenDescriptors()
{
    return static_cast<rlim_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator{}));
}

// Processor time of the whole process, user and system, in milliseconds.
long ProcessorMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
}
}

TEST_F(ServerTest, TheConnectionCapStaysBelowTheOpenFileLimit)
{
    // A desktop's low limit: what is left after the program's own reserve is 40 connections.
    const OpenFileLimit limit(OpenDescriptors() + CWebServer::kReservedFiles + 40);
    StartServer(*server);
    EXPECT_GT(server->ConnectionCapacity(), 0);
    EXPECT_LE(server->ConnectionCapacity(), 40);
    // Twenty addresses, four idle connections each: the surplus is refused, nobody waits for
    // a descriptor, and a fresh client is still served once one closes.
    std::vector<int> held;
    const int refused = HoldIdleConnections(*server, 2, 20, 4, &held);
    EXPECT_LE(server->WaitingConnections(), server->ConnectionCapacity());
    EXPECT_GE(refused, static_cast<int>(held.size()) - server->ConnectionCapacity());
    for (int s : held)
        if (s >= 0)
            ::close(s);
    // The server learns of the closes on its own thread: the newcomer comes once it has.
    const auto end = Clock::now() + std::chrono::milliseconds(kHangLimitMs);
    while (server->WaitingConnections() > 0 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(0, server->WaitingConnections());
    EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(RawRequest(server->GetPort(), "GET /login.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")));
}

TEST_F(ServerTest, OutOfDescriptorsANewcomerIsRefusedAndTheLoopDoesNotSpin)
{
    StartServer(*server);
    const int kNewcomers = 3;
    std::vector<int> newcomers;
    for (int i = 0; i < kNewcomers; ++i)
        newcomers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    std::vector<int> fillers;
    {
        // The rest of the process's descriptors taken: the server cannot accept.
        const OpenFileLimit limit(OpenDescriptors() + 64);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            fillers.push_back(fd);
        ASSERT_EQ(EMFILE, errno);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(server->GetPort());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int s : newcomers)
            ASSERT_EQ(0, ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address));
        // Each is told at once instead of waiting in the backlog for a descriptor ...
        for (int s : newcomers)
            EXPECT_TRUE(ClosedWithin(s, kHangLimitMs));
        // ... and with newcomers still knocking the loops rest instead of spinning on the
        // listener (a spinning loop burns a processor for each of the 2 s waited here).
        std::vector<int> knocking;
        for (int i = 0; i < 20 && !fillers.empty(); ++i) {
            ::close(fillers.back());
            fillers.pop_back();
            knocking.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            ::connect(knocking.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        for (int i = 0; i < 20 && !fillers.empty(); ++i) {   // and the freed ones taken again
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd >= 0)
                fillers.push_back(fd);
        }
        const long before = ProcessorMs();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        EXPECT_LT(ProcessorMs() - before, 1000);
        for (int s : knocking)
            ::close(s);
        for (int fd : fillers)
            ::close(fd);
    }
    for (int s : newcomers)
        ::close(s);
    // Descriptors back: the server serves again.
    EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(RawRequest(server->GetPort(), "GET /login.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")));
}

TEST_F(ServerTest, AFewAddressesHoldingManyIdleConnectionsLeaveRoomForOthers)
{
    // Four addresses with 64 idle connections each would fill a ring of 256.
    server = std::make_unique<CWebServer>(4, 4 * CHttpConnectionLoop::kMaxPerAddress);
    StartServer(*server);
    std::vector<int> held;
    const int refused = HoldIdleConnections(*server, 3, 4, CHttpConnectionLoop::kMaxPerAddress, &held);
    EXPECT_GT(refused, 0) << server->WaitingConnections();
    EXPECT_EQ("HTTP/1.1 200 OK", LoginPageStatusFrom("127.0.3.100", server->GetPort()));
    for (int s : held)
        if (s >= 0)
            ::close(s);
}

TEST(RequestFrameTest, HeadersAProxyCouldReadDifferentlyAreRefused)
{
    using Result = CHttpRequestFrame::Result;
    struct Case
    {
        std::string_view bytes;
        Result result;
        size_t length;
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost: pc\r\n\r\n", Result::kComplete, 28},
        {"GET / HTTP/1.1\nHost: pc\n\nGET", Result::kComplete, 25},
        {"GET / HTTP/1.1\r\nHost: pc\r\n", Result::kIncomplete, 0},
        {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\n\r\nab", Result::kIncomplete, 0},
        {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\ncontent-length:4\r\n\r\nabcdGET", Result::kComplete, 58},
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n\r\nabcGET / HTTP/1.1", Result::kComplete, 57},
        {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\nContent-Length: 4\r\n\r\nabcd", Result::kInvalid, 0},
        {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", Result::kInvalid, 0},
        {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", Result::kInvalid, 0},
        {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length : 4\r\n\r\nabcd", Result::kInvalid, 0},
        {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nX: y\r\n Content-Length: 4\r\n\r\nabcd", Result::kInvalid, 0},
        {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: -4\r\n\r\n", Result::kInvalid, 0},
        {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4, 4\r\n\r\nabcd", Result::kInvalid, 0},
        {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 9999999\r\n\r\n", Result::kBodyTooLarge, 0},
        // A CR that ends no line, a NUL, two Hosts or none in HTTP/1.1 (HTTP/1.0 needs none).
        {"GET / HTTP/1.1\r\nHost: pc\r\nX-A: b\rContent-Length: 4\r\n\r\n", Result::kInvalid, 0},
        {"GET / HTTP/1.1\rX: y\r\nHost: pc\r\n\r\n", Result::kInvalid, 0},
        {std::string_view("GET / HTTP/1.1\r\nHost: p\0c\r\n\r\n", 29), Result::kInvalid, 0},
        {"GET / HTTP/1.1\r\nHost: pc\r\nHost: evil\r\n\r\n", Result::kInvalid, 0},
        {"GET / HTTP/1.1\r\nX: y\r\n\r\n", Result::kInvalid, 0},
        {"GET / HTTP/1.0\r\n\r\n", Result::kComplete, 18},
    };
    for (const Case& c : cases) {
        size_t header = 0, length = 0;
        EXPECT_EQ(c.result, CHttpRequestFrame::Measure(c.bytes, &header, &length)) << c.bytes;
        if (c.result == Result::kComplete)
            EXPECT_EQ(c.length, length) << c.bytes;
    }
    size_t header = 0, length = 0;
    EXPECT_EQ(Result::kHeaderTooLarge,
              CHttpRequestFrame::Measure("GET / HTTP/1.1\r\nX: " + std::string(CHttpRequestFrame::kMaxHeader, 'a'),
                                         &header, &length));
    EXPECT_EQ(Result::kRequestLineTooLong,
              CHttpRequestFrame::Measure("GET /" + std::string(CHttpRequestFrame::kMaxRequestLine, 'a'), &header, &length));
}

TEST_F(ServerTest, SmugglingHeadersAreRefusedAndAGetWithABodyIsAnsweredOnce)
{
    StartServer(*server);
    for (const char* request : {"POST /?action=dologin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 6\r\nContent-Length: 40\r\n\r\nname=a",
                                "POST /?action=dologin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 6\r\nTransfer-Encoding: chunked\r\n\r\n"
                                "name=a",
                                "GET /login.html HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"}) {
        const std::string answer = RawRequest(server->GetPort(), request);
        EXPECT_EQ("HTTP/1.1 400 Bad Request", StatusLine(answer)) << request;
        EXPECT_EQ(1, CountOf(answer, "HTTP/1.1 ")) << request;
    }
    // The body of a GET is read and dropped, even when it looks like a request.
    const int s = ConnectFrom("127.0.0.1", server->GetPort());
    const std::string hidden = "GET /login.js HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string request = "GET /style.css HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(hidden.size()) +
                                "\r\nConnection: close\r\n\r\n" + hidden;
    ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
    const std::string answer = ReadAll(s);
    ::close(s);
    EXPECT_EQ(1, CountOf(answer, "HTTP/1.1 ")) << answer;
    EXPECT_EQ("text/css", answer.substr(answer.find("Content-Type: ") + 14, 8));
}

TEST_F(ServerTest, SymbolicLinksInTheWebFolderDoNotLeadOutOfIt)
{
    const std::string web = folder + "/web";
    std::filesystem::create_directories(web);
    std::ofstream(folder + "/secret.css") << "secret";
    std::ofstream(web + "/inside.css") << "body{}";
    std::filesystem::create_symlink(folder + "/secret.css", web + "/leak.css");
    std::filesystem::create_symlink(folder, web + "/up");
    std::filesystem::create_symlink(web + "/inside.css", web + "/alias.css");
    server->SetDocumentRoot(web);
    StartServer(*server);
    // Style sheets are served without login: through a link they would leak any file.
    for (const char* target : {"/leak.css", "/up/secret.css"}) {
        const std::string answer = RawRequest(server->GetPort(), std::string("GET ") + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_EQ("HTTP/1.1 404 Not Found", StatusLine(answer)) << target;
        EXPECT_EQ(std::string::npos, answer.find("secret")) << target;
    }
    const std::string alias = RawRequest(server->GetPort(), "GET /alias.css HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(alias));
    EXPECT_EQ("body{}", BodyOf(alias));
}

TEST_F(ServerTest, ManyAddressesFillingTheRingWithIdleConnectionsStillLeaveANewcomerServed)
{
    // A ring of 512 filled by 38 addresses, as 150 fill a ring of 2,048: eight asking for 64
    // idle connections, the rest for eight. Their idle connections outlive the test. Each
    // address is left about 13 places however the loops happened to take them, so a newcomer
    // finds holders with more than it would hold for each of its six.
    server = std::make_unique<CWebServer>(4, 512);
    server->SetConnectionTimeout(600000);
    StartServer(*server);
    std::vector<int> held;
    HoldIdleConnections(*server, 4, 8, CHttpConnectionLoop::kMaxPerAddress, &held);
    HoldIdleConnections(*server, 5, 30, 8, &held);
    EXPECT_EQ(512, server->WaitingConnections());
    // A browser's six connections, all open before the first asks: each is served.
    std::vector<int> browser;
    for (int i = 0; i < 6; ++i)
        browser.push_back(ConnectFrom("127.0.6.1", server->GetPort()));
    for (int s : browser) {
        const std::string request = "GET /login.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
        EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(ReadAll(s)));
        ::close(s);
    }
    for (int s : held)
        if (s >= 0)
            ::close(s);
}

TEST_F(ServerTest, ManyAddressesTakingLoginTokensDoNotPushALoginUnderWayOut)
{
    // 200 addresses ask for four tokens each, more than the session table holds; then a login
    // begins, and while its owner types they all ask twice more.
    StartServer(*server);
    auto takeTokens = [&](int each) {
        for (int address = 1; address <= 200; ++address)
            for (int i = 0; i < each; ++i)
                ASSERT_NE(std::string::npos, AnswerFrom("127.0.7." + std::to_string(address), server->GetPort(),
                                                        "/?action=gettoken")
                                                 .find("servertoken"));
    };
    takeTokens(4);
    const std::string from = "--interface 127.0.8.1 ";
    const std::string tokenAnswer = BodyOf(Curl(from + "'" + Url("/?action=gettoken") + "'"));
    const size_t start = tokenAnswer.find("\"servertoken\":\"");
    ASSERT_NE(std::string::npos, start) << tokenAnswer;
    takeTokens(2);
    const std::string login = BodyOf(Curl(from + "--data-urlencode 'name=anna' --data-urlencode 'password=" +
                                          std::string(kAnnaPassword) + "' --data-urlencode 'token=" +
                                          tokenAnswer.substr(start + 15, 32) + "' '" + Url("/?action=dologin") + "'"));
    EXPECT_NE(std::string::npos, login.find("\"status\":\"1\"")) << login;
}
