// The HTTP client against a small server on 127.0.0.1, and the link extractor against
// Python's urllib.parse.urljoin.
#include "core/CBinaryFile.h"
#include "core/CAddressClassifier.h"
#include "core/CHttpClient.h"
#include "core/CLinkExtractor.h"
#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "platform/Kernel.h"
#include "core/support/CommandOutput.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <strings.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// GET /files/<name>: the file; GET /echo: the path and query; POST /echo: the body; POST or
// PUT /store: keeps the body for GET /stored; /redirect and /redirect-ftp: 302 to a file or
// to an ftp address; /big: 3 MB; /chunked and /unannounced: 3 MB without a length (chunked,
// or until the connection closes); /stall: 10 of 100 bytes, then nothing for 5 s; /lying:
// 1,000 of an announced 1,000,000 bytes, then nothing for 100 s; /dribbling: 2 bytes a second
// of an announced 1,000,000; /slow: 3,000 bytes, 500 a second.
const char* const kServer = R"PY(
import http.server, os, sys, time
root, portfile = sys.argv[1], sys.argv[2]
stored = b''
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args): pass
    def reply(self, code, body, headers=()):
        self.send_response(code)
        for k, v in headers: self.send_header(k, v)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        if self.command != 'HEAD': self.wfile.write(body)
    def body(self):
        return self.rfile.read(int(self.headers.get('Content-Length', '0')))
    def do_GET(self):
        global stored
        if self.path.startswith('/files/'):
            with open(os.path.join(root, self.path[7:]), 'rb') as f: self.reply(200, f.read())
        elif self.path.startswith('/echo'): self.reply(200, self.path.encode())
        elif self.path == '/stored': self.reply(200, stored)
        elif self.path == '/redirect': self.reply(302, b'', [('Location', '/files/data.bin')])
        elif self.path == '/redirect-ftp': self.reply(302, b'', [('Location', 'ftp://127.0.0.1/x')])
        elif self.path == '/big': self.reply(200, b'x' * (3 << 20))
        elif self.path in ('/chunked', '/unannounced'):
            self.protocol_version = 'HTTP/1.1' if self.path == '/chunked' else 'HTTP/1.0'
            self.send_response(200)
            if self.path == '/chunked': self.send_header('Transfer-Encoding', 'chunked')
            self.send_header('Connection', 'close')
            self.end_headers()
            block = b'y' * 65536
            try:
                for i in range(48):
                    self.wfile.write((b'%x\r\n' % len(block) + block + b'\r\n') if self.path == '/chunked' else block)
                if self.path == '/chunked': self.wfile.write(b'0\r\n\r\n')
            except OSError: pass
            self.close_connection = True
        elif self.path == '/stall':
            self.send_response(200)
            self.send_header('Content-Length', '100')
            self.end_headers()
            self.wfile.write(b'0123456789')
            self.wfile.flush()
            time.sleep(5)
        elif self.path in ('/lying', '/dribbling', '/slow'):
            self.send_response(200)
            self.send_header('Content-Length', '3000' if self.path == '/slow' else '1000000')
            self.end_headers()
            try:
                if self.path == '/lying':
                    self.wfile.write(b'z' * 1000)
                    self.wfile.flush()
                    time.sleep(100)
                for i in range(200 if self.path == '/dribbling' else 6):
                    self.wfile.write(b'zz' if self.path == '/dribbling' else b'z' * 500)
                    self.wfile.flush()
                    time.sleep(1)
            except OSError: pass
        else: self.reply(404, b'missing')
    def do_POST(self):
        global stored
        data = self.body()
        if self.path == '/echo': self.reply(200, b'posted:' + data)
        else:
            stored = data
            self.reply(200, b'ok')
    def do_PUT(self):
        self.do_POST()
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
if len(sys.argv) > 3:
    import ssl
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)
with open(portfile + '.tmp', 'w') as f: f.write(str(server.server_address[1]))
os.rename(portfile + '.tmp', portfile)
server.serve_forever()
)PY";

// Starts one Python server for the whole suite and keeps its folder, process id and address in
// static members that the tests share. The server remembers only the last stored body, so a test
// that reads /stored has to store its own first.
class HttpServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = fs::temp_directory_path() / ("tovix-http-" + std::to_string(GetCurrentProcessId()));
        // The process id in the name keeps runs at the same time apart; a folder left by an
        // earlier process with the same id is cleared here, above all its port file, which would
        // end the wait below too early.
        fs::remove_all(folder);
        fs::create_directories(folder / "files");
        std::ofstream(folder / "server.py") << kServer;
        payload.resize(300000);
        // A fixed seed gives the same bytes in every run. They cover the whole byte range, zeros
        // and line ends included, so any handling of the body as text would change it.
        std::mt19937 random(7);
        for (char& c : payload)
            c = static_cast<char>(random());
        std::ofstream(folder / "files" / "data.bin", std::ios::binary) << payload;
        const fs::path portFile = folder / "port";
        // The shell puts the server in the background and prints its process id with $!. The
        // server's own output goes to /dev/null, so that it mixes nothing into that text and does
        // not hold the pipe open.
        const std::string started = CommandOutput("python3 " + (folder / "server.py").string() + " " +
                                               (folder / "files").string() + " " + portFile.string() +
                                               " > /dev/null 2>&1 & echo $!");
        serverPid = std::atoi(started.c_str());
        ASSERT_GT(serverPid, 0) << "python3 is needed for the HTTP tests";
        // The server listens on a port picked by the system, writes the number to a temporary name
        // and then renames it. Once the file exists, the number in it is complete and the server
        // is already listening.
        for (int i = 0; i < 2400 && !fs::exists(portFile); ++i)   // a minute at most: only ends a hang
            Sleep(25);
        ASSERT_TRUE(fs::exists(portFile)) << "the test server did not start";
        std::ifstream(portFile) >> port;
        base = "http://127.0.0.1:" + std::to_string(port);
    }
    static void TearDownTestSuite()
    {
        // atoi gives 0 when no id was printed, and "kill 0" would signal the test's own process
        // group.
        if (serverPid > 0)
            std::system(("kill " + std::to_string(serverPid)).c_str());
        fs::remove_all(folder);
    }

    // Runs one GET on the host and path already set and returns the body. A failed transfer gives
    // "<failed>", which no answer of the server equals, so it stays distinct from an empty body.
    static std::string GetText(CHttpClient& client, const char* query = nullptr)
    {
        int32_t length = -1;
        if (!client.Get(query, &length))
            return "<failed>";
        // One byte more than the body leaves room for a terminating zero; the resize below cuts it
        // off again.
        std::string text(static_cast<size_t>(length) + 1, '\0');
        client.CopyResponse(text.data(), length);
        text.resize(static_cast<size_t>(length));
        return text;
    }
    // The tests hand the result straight to SetHost or SetPath and do not delete it.
    static CStringObject* Text(const std::string& text) { return new CStringObject(text.c_str()); }

    static inline fs::path folder;
    static inline std::string payload;
    static inline int serverPid = 0;
    static inline int port = 0;
    static inline std::string base;
};

TEST_F(HttpServer, GetReturnsTheExactBytesIntoTheBufferOrASink)
{
    CHttpClient client(nullptr);
    client.SetHost(Text(base));
    client.SetPath(Text("/files/data.bin"));
    EXPECT_EQ(GetText(client), payload);

    const fs::path target = folder / "sink.bin";
    auto* sink = new CBinaryFile(target.c_str(), 2, nullptr);
    client.SetSink(sink);
    int32_t length = 0;
    ASSERT_TRUE(client.Get(nullptr, &length));
    EXPECT_EQ(length, int32_t(payload.size())) << "the count, though the buffer stays empty";
    EXPECT_EQ(client.GetResponse(), nullptr);
    // The test frees this sink itself. That happens before the file is read back, so that nothing
    // is left unwritten, and the client then has to forget the pointer before its next request,
    // which fills the buffer again.
    delete sink;
    client.SetSink(nullptr);
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), payload);

    client.SetPath(Text("/echo/"));
    // The client puts the '?' between path and query itself and passes the percent sequences on
    // unchanged; encoding them again would turn %C3 into %25C3.
    EXPECT_EQ(GetText(client, "a=1&b=%C3%BC"), "/echo/?a=1&b=%C3%BC") << "host, path, '?' and query";
    client.SetPath(Text("/redirect"));
    EXPECT_EQ(GetText(client), payload) << "redirects are followed";
    client.SetPath(Text("/nothing"));
    EXPECT_EQ(GetText(client), "missing") << "an HTTP error status still delivers its body";
    // A true result from Get means only that an answer arrived; a caller that needs success has to
    // look at the status as well.
    EXPECT_EQ(client.GetLastStatus(), 404);
}

// A link to the address with a trailing dot reaches the address filter as that address,
// without a name look-up first.
TEST_F(HttpServer, AnAddressWithATrailingDotMeetsTheAddressFilter)
{
    // One run lets the address pass and one refuses it. The address seen is checked in both, so
    // the failed Get in the second run comes after the filter was asked and not from an earlier
    // error.
    for (const bool allowed : {true, false}) {
        CHttpClient client(nullptr);
        std::string seen;
        client.SetAddressFilter([&](const sockaddr* address) {
            seen = CAddressClassifier::Text(address);
            return allowed;
        });
        // base ends in ":" and the port, so the text after its last colon is the port number.
        client.SetHost(Text("http://127.0.0.1.:" + base.substr(base.rfind(':') + 1)));
        client.SetPath(Text("/files/data.bin"));
        int32_t length = 0;
        EXPECT_EQ(allowed, client.Get(nullptr, &length)) << allowed;
        EXPECT_EQ("127.0.0.1", seen) << allowed;
    }
}

TEST_F(HttpServer, PostsReachTheServer)
{
    CHttpClient client(nullptr);
    client.SetHost(Text(base));
    client.SetPath(Text("/store"));
    const std::string fields = "update=getversion&name=tovix%20%C3%BC";
    ASSERT_TRUE(client.PostFields(fields.c_str()));
    // The same client goes from POST back to GET. If the method stuck, the server would treat
    // /stored as another store and answer "ok" instead of the fields.
    client.SetPath(Text("/stored"));
    EXPECT_EQ(GetText(client), fields);

    // The session-style POST reads its answer piece by piece.
    CHttpClient session(nullptr);
    session.SetHost(Text("127.0.0.1:" + std::to_string(port)));
    ASSERT_TRUE(session.OpenSession());
    ASSERT_TRUE(session.Connect());
    ASSERT_TRUE(session.OpenPostRequest(CStringObject("/echo")));
    ASSERT_TRUE(session.SendRequest(CStringObject("update=downloadversion")));
    std::string answer;
    char piece[8];
    // At most 7 bytes are asked for, so the zero behind them still fits into the 8-byte array. The
    // answer has 29 bytes and takes at least five reads; 0 or a negative count ends the loop.
    for (int32_t n; (n = session.ReadResponse(piece, 7)) > 0;) {
        EXPECT_EQ(piece[n], '\0');
        answer.append(piece, static_cast<size_t>(n));
    }
    EXPECT_EQ(answer, "posted:update=downloadversion");
    EXPECT_TRUE(session.Close());
}

TEST_F(HttpServer, UploadAndHeaderFetch)
{
    std::ofstream(folder / "upload.txt") << "uploaded bytes";
    CHttpClient client(nullptr);
    // The server keeps the body of a PUT and of a POST alike, so this checks the bytes that arrive
    // and not the method used.
    EXPECT_TRUE(client.Upload((base + "/store").c_str(), nullptr, nullptr,
                              new CBinaryFile((folder / "upload.txt").c_str(), 1, nullptr)));
    client.SetHost(Text(base));
    client.SetPath(Text("/stored"));
    EXPECT_EQ(GetText(client), "uploaded bytes");
    EXPECT_FALSE(client.Upload((base + "/store").c_str(), nullptr, nullptr, nullptr));

    const fs::path headers = folder / "headers.txt";
    // The file gets the status line, the headers and then the body. It is read right after the
    // call, so it has to be complete by the time the call returns.
    ASSERT_TRUE(client.FetchWithHeaders((base + "/echo/h").c_str(), nullptr, nullptr,
                                        new CBinaryFile(headers.c_str(), 2, nullptr)));
    std::ifstream in(headers, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(text.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
    // The body is the requested path, "/echo/h", which has 7 bytes; the same 7 bytes must end the
    // file.
    EXPECT_NE(text.find("Content-Length: 7\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 7), "/echo/h");
}

TEST_F(HttpServer, UnsafeOrFailingTransfersAreRefused)
{
    CHttpClient client(nullptr);
    client.SetHost(Text(base));
    client.SetPath(Text("/redirect-ftp"));
    // A value other than 0 beforehand shows that a failed Get sets the length back.
    int32_t length = 5;
    EXPECT_FALSE(client.Get(nullptr, &length)) << "a redirect may lead only to http or https";
    EXPECT_EQ(length, 0);

    // The path names a file that Linux systems commonly have, so the refusal has to come from the
    // scheme and not from a missing file.
    client.SetHost(Text("file://"));
    client.SetPath(Text("/etc/hostname"));
    EXPECT_FALSE(client.Get(nullptr, &length));
    client.SetHost(Text("ftp://127.0.0.1"));
    EXPECT_FALSE(client.Get(nullptr, &length));

    // Credentials never travel over plain http; the server never sees the request.
    std::ofstream(folder / "secret.txt") << "x";
    // UploadAndHeaderFetch sends to this same address without a name and password and succeeds, so
    // the credentials alone make the difference.
    EXPECT_FALSE(client.Upload((base + "/store").c_str(), "user", "password",
                               new CBinaryFile((folder / "secret.txt").c_str(), 1, nullptr)));
    EXPECT_FALSE(client.FetchWithHeaders((base + "/echo").c_str(), "user", "password",
                                         new CBinaryFile((folder / "h2.txt").c_str(), 2, nullptr)));

    client.SetHost(Text(base));
    client.SetPath(Text("/big"));
    // The cap is 1,048,576 bytes and /big announces 3,145,728. No part of the body may remain in
    // the buffer afterwards.
    client.SetMaxResponseSize(1 << 20);
    EXPECT_FALSE(client.Get(nullptr, &length)) << "over the size cap";
    EXPECT_EQ(client.GetResponse(), nullptr);

    // Answers without an announced length are counted as they arrive, into a sink too.
    for (const char* unannounced : {"/chunked", "/unannounced"}) {
        SCOPED_TRACE(unannounced);
        client.SetPath(Text(unannounced));
        // Both paths send 48 blocks of 65,536 bytes, three times the cap, and never say so in a
        // header. Only a running count during the transfer can stop them.
        EXPECT_FALSE(client.Get(nullptr, &length));
        EXPECT_EQ(client.GetResponse(), nullptr);
        const fs::path target = folder / "capped.bin";
        auto* sink = new CBinaryFile(target.c_str(), 2, nullptr);
        client.SetSink(sink);
        EXPECT_FALSE(client.Get(nullptr, &length));
        // The sink goes before its file is measured, so that the size is final. Bytes from before
        // the cap was reached may stay in the file, which is why the check is an upper limit and
        // not an empty file.
        delete sink;
        client.SetSink(nullptr);
        EXPECT_LE(fs::file_size(target), uintmax_t(1) << 20);
        EXPECT_FALSE(client.FetchWithHeaders((base + unannounced).c_str(), nullptr, nullptr,
                                             new CBinaryFile(target.c_str(), 2, nullptr)));
        // This file holds the response headers too, and must still fit within the cap.
        EXPECT_LE(fs::file_size(target), uintmax_t(1) << 20);
    }
    // The body is 48 * 65,536 = 3,145,728 bytes, exactly this cap, so the limit itself is still
    // allowed and only a byte more would be refused.
    client.SetMaxResponseSize(3 << 20);
    client.SetPath(Text("/chunked"));
    EXPECT_EQ(GetText(client), std::string(3 << 20, 'y')) << "under the cap the whole answer arrives";

    client.SetMaxResponseSize(int64_t(256) << 20);
    client.SetPath(Text("/stall"));
    // The server is quiet for five seconds and then closes the connection. The limits must act
    // sooner than that, or the transfer would end as a shortened body with another result code.
    client.SetTimeouts(5, 1, 3);
    EXPECT_FALSE(client.Get(nullptr, &length)) << "a server that stops sending";
    EXPECT_EQ(client.GetLastResult(), 28) << "CURLE_OPERATION_TIMEDOUT";

    CHttpClient closed(nullptr);
    // Port 1 normally has no listener, so the connection is refused at once without any wait.
    closed.SetHost(Text("http://127.0.0.1:1"));
    EXPECT_FALSE(closed.Get(nullptr, &length));
    EXPECT_EQ(length, 0);
    closed.SetHost(Text("http://127.0.0.1/" + std::string(9000, 'a')));
    EXPECT_FALSE(closed.Get(nullptr, &length)) << "longer than the address buffer";
}

// A body that keeps no pace toward its announced length is let go long before the stall or
// the total limit would end it; one that arrives slowly but in time arrives whole.
TEST_F(HttpServer, ABodyFarBehindItsAnnouncedLengthIsLetGo)
{
    // All three at once: each is judged only after some seconds.
    struct Case
    {
        // At 2 bytes a second the announced 1,000,000 bytes of /dribbling would take 500,000
        // seconds, while /slow needs only 3,000 / 500 = 6. A rule that looked at speed alone could
        // drop /slow as well; what counts is the speed against the announced length.
        const char* path;
        bool arrives;
        std::string text;
        int32_t result = 0;
    } cases[] = {{"/lying", false, {}}, {"/dribbling", false, {}}, {"/slow", true, {}}};
    std::vector<std::thread> fetches;
    for (Case& c : cases)
        fetches.emplace_back([&c] {
            // Each thread has a client of its own and writes only to its own case, so no lock is
            // needed. The cases are read again only after every thread has been joined.
            CHttpClient client(nullptr);
            client.SetHost(Text(base));
            client.SetPath(Text(c.path));
            client.SetTimeouts(10, 30, 100);
            c.text = GetText(client);
            c.result = client.GetLastResult();
        });
    for (std::thread& fetch : fetches)
        fetch.join();
    for (const Case& c : cases) {
        if (c.arrives) {
            EXPECT_EQ(c.text, std::string(3000, 'z')) << c.path;
        } else {
            EXPECT_EQ(c.text, "<failed>") << c.path;
            // The client ends the transfer from inside a libcurl callback, which gives 42; a time
            // limit of libcurl would give 28.
            EXPECT_EQ(c.result, 42) << c.path << ": CURLE_ABORTED_BY_CALLBACK, not the stall or total limit";
        }
    }
}

// An https server whose certificate nobody vouches for: the client refuses to talk to it.
TEST_F(HttpServer, TlsCertificatesAreVerified)
{
    const fs::path key = folder / "key.pem", certificate = folder / "cert.pem", portFile = folder / "tls-port";
    // The certificate is signed with its own key, so no known authority stands behind it, although
    // its name matches the host. -nodes leaves the key without a passphrase, which Python would
    // otherwise ask for.
    ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                           key.string() + " -out " + certificate.string() + " > /dev/null 2>&1")
                              .c_str()),
              0)
        << "openssl is needed";
    // Two more arguments make the same script wrap its socket in TLS. It reports to a port file of
    // its own, since the file of the plain server already exists and would end the wait at once.
    const std::string started = CommandOutput("python3 " + (folder / "server.py").string() + " " +
                                           (folder / "files").string() + " " + portFile.string() + " " +
                                           certificate.string() + " " + key.string() + " > /dev/null 2>&1 & echo $!");
    const int pid = std::atoi(started.c_str());
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 2400 && !fs::exists(portFile); ++i)   // a minute at most: only ends a hang
        Sleep(25);
    int tlsPort = 0;
    std::ifstream(portFile) >> tlsPort;
    CHttpClient client(nullptr);
    client.SetHost(Text("https://127.0.0.1:" + std::to_string(tlsPort)));
    client.SetPath(Text("/files/data.bin"));
    int32_t length = 9;
    EXPECT_FALSE(client.Get(nullptr, &length));
    EXPECT_EQ(length, 0);
    EXPECT_EQ(client.GetLastResult(), 60) << "CURLE_PEER_FAILED_VERIFICATION";
    // Over https a user name and password may be sent; the refusal is the certificate's.
    std::ofstream(folder / "up.txt") << "x";
    EXPECT_FALSE(client.Upload(("https://127.0.0.1:" + std::to_string(tlsPort) + "/store").c_str(), "user", "pw",
                               new CBinaryFile((folder / "up.txt").c_str(), 1, nullptr)));
    EXPECT_EQ(client.GetLastResult(), 60);
    // The suite's teardown knows only the plain server, so this one is stopped here. An ASSERT
    // added between its start and this line would leave it running when it fails.
    std::system(("kill " + std::to_string(pid)).c_str());
}

TEST(CHttpClientProxy, AProxyWithoutAPortIsNotUsed)
{
    HttpProxySettings proxy{};
    // The proxy is switched on and has a host, so the port of 0 is the only thing that can keep it
    // from being used.
    proxy.use = 1;
    std::snprintf(proxy.host, sizeof(proxy.host), "127.0.0.1");
    proxy.port = 0;
    CHttpClient client(&proxy);
    client.SetHost(new CStringObject("http://127.0.0.1:1"));
    int32_t length = 0;
    EXPECT_FALSE(client.Get(nullptr, &length));
    EXPECT_EQ(client.GetLastResult(), 7) << "CURLE_COULDNT_CONNECT to the host, not a proxy error";
}

TEST(CLinkExtractor, LinksMatchPythonsUrljoin)
{
    const std::string page = "http://www.example.com/gallery/2024/index.html?page=2";
    // The values cover relative paths, dot segments that climb above the root, a bare query, a
    // bare fragment, a host without a scheme, a repeat, a repeat in other letter case, and a
    // mailto link that must be left out.
    const std::vector<std::string> values = {
        "pics/a.jpg", "/root.jpg", "../up/b.jpg", "./c.jpg", "?q=1", "#frag", "//other.example/x.jpg",
        "HTTP://Example.com/Abs.jpg", "http://example.com/abs.jpg", "../../../../too-far.jpg", "g;x?y#s",
        "mailto:someone@example.com", "sub/dir/", "..", ".", "pics/a.jpg", "https://secure.example/s.png"};
    const fs::path folder = fs::temp_directory_path() / ("tovix-links-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder);
    std::string html = "<html><body>\n";
    for (const std::string& value : values)
        html += "<a HREF=\"" + value + "\">x</a>\n";
    // urljoin would turn an empty value into the address of the page itself. It is not in the list
    // given to Python, so the extractor has to skip it.
    html += "<a href=\"\">empty</a></body></html>\n";
    std::ofstream(folder / "page.html") << html;
    {
        // The inner block closes the list, so that it is fully written before Python opens it.
        std::ofstream list(folder / "values.txt");
        for (const std::string& value : values)
            list << value << "\n";
    }
    // chr(10) stands for a line end without a backslash that would have to survive both C++ and
    // the shell. The final line end leaves an empty last piece, which [:-1] drops.
    const std::string joined = CommandOutput(
        "python3 -c \"import sys, urllib.parse\nfor v in open(sys.argv[2]).read().split(chr(10))[:-1]: "
        "print(urllib.parse.urljoin(sys.argv[1], v))\" '" + page + "' " + (folder / "values.txt").string());
    ASSERT_FALSE(joined.empty()) << "python3 is needed";
    std::vector<std::string> expected;
    for (size_t at = 0; at < joined.size();) {
        const size_t end = joined.find('\n', at);
        const std::string link = joined.substr(at, end - at);
        at = end + 1;
        if (link.rfind("http://", 0) != 0 && link.rfind("https://", 0) != 0)
            continue;
        bool known = false;
        // Repeats are found without regard to case and the first spelling stays: Abs.jpg on
        // Example.com is kept, and abs.jpg on example.com is dropped.
        for (const std::string& seen : expected)
            known = known || strcasecmp(seen.c_str(), link.c_str()) == 0;
        if (!known)
            expected.push_back(link);
    }

    CLinkExtractor extractor(new CStringObject((folder / "page.html").c_str()), nullptr);
    CStringObject address(page.c_str());
    CObjectList tokens, result;
    // The token is in small letters while the page writes HREF, so the search must ignore case to
    // find any of these links.
    tokens.Add(new CStringObject("href="), 0, 0);
    EXPECT_EQ(extractor.CollectLinks(&address, &result, &tokens, static_cast<int32_t>(html.size()), 3, 99), 3);
    EXPECT_STREQ(address.CStr(), page.c_str()) << "the caller's address stays as it was";
    std::vector<std::string> links;
    int32_t value = 0, extra = 0;
    // True starts the walk at the first item and false goes on from there; null ends it. Each item
    // carries the 99 that was passed to CollectLinks.
    for (CRootObject* item = result.IterateWithValue(true, &value, &extra); item;
         item = result.IterateWithValue(false, &value, &extra)) {
        links.push_back(static_cast<CStringObject*>(item)->CStr());
        EXPECT_EQ(value, 99);
    }
    // The order counts as well: links must come in the order of their first appearance on the
    // page.
    EXPECT_EQ(links, expected);
    fs::remove_all(folder);
}

TEST(CLinkExtractor, ValueAfterTakesTheTextBetweenTwoDelimiters)
{
    const fs::path file = fs::temp_directory_path() / ("tovix-value-" + std::to_string(GetCurrentProcessId()) + ".html");
    const std::string text = "href=\"a.jpg\" href= \"b.jpg\" href=\"\" href=(c)";
    std::ofstream(file) << text;
    CLinkExtractor extractor(new CStringObject(file.c_str()), nullptr);
    ASSERT_NE(extractor.Map(static_cast<int32_t>(text.size())), nullptr);
    const char* view = static_cast<const char*>(extractor.GetView());
    // "href=" has five characters, so index 5 is the opening quote of the first value.
    int32_t position = 5;
    // The caller owns the returned string, so each result goes into a unique_ptr.
    std::unique_ptr<CStringObject> value(extractor.ValueAfter(view, &position));
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value->CStr(), "a.jpg");
    EXPECT_EQ(view[position], '"');
    // Here the five characters lead to the blank at index 18, not to a quote.
    position = static_cast<int32_t>(text.find("href= ")) + 5;
    value.reset(extractor.ValueAfter(view, &position));
    EXPECT_STREQ(value->CStr(), "\"b.jpg") << "a blank before the quote keeps the quote";
    position = static_cast<int32_t>(text.find("href=\"\"")) + 5;
    // Two delimiters with nothing between them give null and not an empty string, so callers must
    // check before they use the result.
    EXPECT_EQ(extractor.ValueAfter(view, &position), nullptr);
    // "(c)" is the last three characters, so this is the opening bracket; the search has to stop
    // at the end of the mapped text.
    position = static_cast<int32_t>(text.size()) - 3;
    EXPECT_EQ(extractor.ValueAfter(view, &position), nullptr) << "no second delimiter";
    fs::remove(file);
}

}  // namespace
