// The web server end to end on 127.0.0.1: curl and raw sockets against a real catalogue.
#include "support/ServerFixture.h"
#include "core/BusCodes.h"

#include "catalogue/CPreviewSource.h"
#include "catalogue/WebUserEntry.h"
#include "core/CPtrList.h"
#include "core/LifetimeFault.h"
#include "core/CStringObject.h"
#include "platform/KernelSockets.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "webserver/CImageServer.h"
#include "webserver/core/CDocumentRoot.h"
#include "webserver/core/CHttpRequestFrame.h"
#include "webserver/core/CHttpRequest.h"
#include "webserver/core/CSelfSignedCertificate.h"
#include "webserver/core/CWebSession.h"

#include <lcms2.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

namespace
{
// The default CDocumentRoot is given no folder, so what it reads are the built-in files. The tests
// compare served bodies with this text, not with copies of their own. A name that cannot be read
// fails the calling test but does not stop it.
std::string Embedded(const char* name)
{
    std::string content;
    EXPECT_TRUE(CDocumentRoot().Read(name, content)) << name;
    return content;
}

// Without a CR LF `find` gives npos and the whole text comes back. An empty response therefore has
// the status line "", which the tests use for a connection closed without an answer.
std::string StatusLine(const std::string& response)
{
    return response.substr(0, response.find("\r\n"));
}

// Gives an empty string both for a header that is absent and for one without a value. The leading
// CR LF in the search keeps the name from matching inside another header's name or value. The name
// is compared case-sensitively.
std::string HeaderValue(const std::string& response, const std::string& name)
{
    const size_t at = response.find("\r\n" + name + ": ");
    // A match behind the blank line belongs to the body and is no header. If there is no blank
    // line at all, npos is the largest size_t and the match still counts.
    if (at == std::string::npos || at > response.find("\r\n\r\n"))
        return {};
    // The 4 is the CR LF before the name plus the colon and space after it. With "Connection" (10
    // characters) found at 15 the value starts at 15 + 10 + 4 = 29.
    const size_t start = at + name.size() + 4;
    return response.substr(start, response.find("\r\n", start) - start);
}

// From 127.0.0.1, or from `source` (another address of this machine's 127/8).
int ConnectTo(uint16_t port, const std::string& source = {})
{
    // The caller owns the returned descriptor and closes it. Failures of bind and connect are
    // recorded with EXPECT, so a descriptor comes back even then.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (!source.empty()) {
        // The zeroed structure leaves the port at 0, so the kernel picks a free one; just the
        // address is fixed by the bind. It has to come before connect, which would otherwise
        // choose the source address itself.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
        EXPECT_EQ(0, ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local)) << source;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0, ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address));
    return s;
}

// Reads the resident set of the test process itself. The server runs on threads of the same
// process, so its memory is included. `atol` skips the blanks after the six characters of "VmRSS:"
// and stops at the unit.
long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Polls the condition every 5 ms: the default 30000 gives 6000 rounds. Time spent inside the
// condition comes on top, so a condition that queries the catalogue can wait longer than the
// number says. It is not called again once it has returned true, so it may have side effects.
template <typename Condition>
bool WaitFor(Condition condition, int milliseconds = 30000)
{
    for (int i = 0; i < milliseconds / 5; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A last look after the final sleep, so a condition that became true during it still counts.
    return condition();
}
}

// Walks through what a browser without a login may get: pages and their assets from the built-in
// files, an error object for the catalogue's actions, and a substitute picture for images.
TEST_F(ServerTest, LoggedOutBrowsersGetTheLoginPageAndNothingElse)
{
    StartServer(*server);
    const std::string root = Curl("'" + Url("/") + "'");
    EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(root));
    EXPECT_EQ("text/html; charset=utf-8", HeaderValue(root, "Content-Type"));
    EXPECT_EQ(Embedded("nologin.html"), BodyOf(root));
    EXPECT_EQ(std::to_string(BodyOf(root).size()), HeaderValue(root, "Content-Length"));
    // The login page needs no session; the login's token makes one.
    EXPECT_EQ("", HeaderValue(root, "Set-Cookie"));
    // "PHPSESSID=" has 10 characters, so with a 32-digit id the semicolon stands at 42 and 42 - 10
    // = 32. Without a cookie `find` gives npos, and npos - 10 is not 32 either.
    EXPECT_EQ(32u, HeaderValue(Curl("'" + Url("/?action=gettoken") + "'"), "Set-Cookie").find(';') - 10);   // PHPSESSID= and 32 digits

    // Every header line ends in CR LF.
    const std::string head = root.substr(0, root.find("\r\n\r\n") + 2);
    // `head` was cut two bytes behind the start of the blank line, so it still holds the last
    // header's own CR LF and that line is checked as well. The text starts with the status line,
    // so `at - 1` does not run below zero.
    for (size_t at = head.find('\n'); at != std::string::npos; at = head.find('\n', at + 1))
        EXPECT_EQ('\r', head[at - 1]);

    EXPECT_EQ(Embedded("login.html"), BodyOf(Curl("'" + Url("/login.html") + "'")));
    const std::string css = Curl("'" + Url("/style.css") + "'");
    EXPECT_EQ("text/css", HeaderValue(css, "Content-Type"));
    EXPECT_EQ(Embedded("style.css"), BodyOf(css));
    EXPECT_EQ("text/javascript", HeaderValue(Curl("'" + Url("/login.js") + "'"), "Content-Type"));
    EXPECT_EQ("HTTP/1.1 404 Not Found", StatusLine(Curl("'" + Url("/missing.css") + "'")));
    // Before login an unknown page is refused with 403, while an unknown style sheet just above is
    // a plain 404.
    EXPECT_EQ("HTTP/1.1 403 Forbidden", StatusLine(Curl("'" + Url("/other.html") + "'")));

    // Two of the actions carry the id they need, so the refusal can only come from the missing
    // login and not from a missing parameter.
    for (const char* action : {"getrootfolder", "gettreefolder&medienid=1", "getfoldercontent&folderid=1"})
        EXPECT_EQ("{\"status\":\"0\",\"error\":\"not logged in\"}",
                  BodyOf(Curl("'" + Url(std::string("/?action=") + action) + "'")))
            << action;
    // The id belongs to a picture that does have a thumbnail. Image requests are answered with a
    // picture even when refused, since the browser puts the answer into an image element and not
    // into a script.
    const std::string picture = Curl("'" + Url("/x.jpg?filesid=" + std::to_string(withThumbnail)) + "'");
    EXPECT_EQ("image/jpeg", HeaderValue(picture, "Content-Type"));
    EXPECT_EQ(Embedded("not-loggedin.jpg"), BodyOf(picture));
}

TEST_F(ServerTest, LoggedInBrowsersListMediaFoldersAndImages)
{
    StartServer(*server);
    EXPECT_EQ("{\"status\":\"0\"}", BodyOf(Curl("'" + Url("/?action=dologin&name=anna") + "'")));
    // Wrong password, inactive account, unknown name, a password in the target instead of a
    // POST body, and a login without a server token of this session all fail.
    EXPECT_NE(std::string::npos, Login("anna", "wrong").find("\"status\":\"0\""));
    // This is the right password for the account: the login fails because bert is not activated.
    // AccountChangesReachTheServerThroughTheBusMessage later logs in with the same pair after
    // activating it.
    EXPECT_NE(std::string::npos, Login("bert", kAnnaPassword).find("\"status\":\"0\""));
    // The same password with a capital letter in the name: account names are matched
    // case-sensitively.
    EXPECT_NE(std::string::npos, Login("Anna", kAnnaPassword).find("\"status\":\"0\""));
    // The answer begins with {"servertoken":" which is 16 characters long; the 32 digits after it
    // are the token.
    const std::string token = BodyOf(Curl("'" + Url("/?action=gettoken") + "'")).substr(16, 32);
    // Name, password and token would all do in a body. Just their place in the target is wrong, so
    // this shows that the target is not read for the password.
    EXPECT_NE(std::string::npos,
              BodyOf(Curl("'" + Url("/?action=dologin&name=anna&password=s3cret%20%26%20p%3Dss&token=" + token) + "'"))
                  .find("\"status\":\"0\""));
    // The body is exactly 30 bytes: 9 for the name, 10 for the password, 9 for the token and two
    // ampersands. A wrong count would test the framing of the request and not the login.
    EXPECT_NE(std::string::npos, BodyOf(RawRequest(server->GetPort(),
                                                    "POST /?action=dologin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 30\r\n\r\n"
                                                    "name=anna&password=x&token=abc"))
                                     .find("\"status\":\"0\""));

    // Asking for a token first makes sure a session exists before the login, so that there is an
    // old id to compare with. Both values are the complete Set-Cookie text.
    const std::string before = HeaderValue(Curl("'" + Url("/?action=gettoken") + "'"), "Set-Cookie");
    const std::string answer = Login("anna", kAnnaPassword);
    // The answer echoes the server token the login was made with.
    EXPECT_TRUE(std::regex_match(answer, std::regex("\\{\"name\":\"anna\",\"token\":\"[0-9a-f]{32}\",\"status\":\"1\","
                                                    "\"apiversion\":\"1\\.0\",\"tovixversion\":\"test 1\"\\}")))
        << answer;
    const std::string after = HeaderValue(Curl("'" + Url("/") + "'"), "Set-Cookie");
    EXPECT_NE(before, after);   // the login gave the session a new id

    EXPECT_EQ(Embedded("index.html"), BodyOf(Curl("'" + Url("/") + "'")));
    const std::string media = BodyOf(Curl("'" + Url("/?action=getrootfolder") + "'"));
    // The token differs from session to session, so it is fetched and put into the expected
    // listing; the rest of that text is fixed by the fixture.
    const std::string sessionToken = SessionToken();
    EXPECT_EQ(32u, sessionToken.size()) << media;
    // Media in the catalogue's order (by name); back slashes become slashes.
    EXPECT_EQ("{\"num\":\"2\",\"apiversion\":\"1.0\",\"tovixversion\":\"test 1\",\"sessiontoken\":\"" + sessionToken +
                  "\",\"rootfolder\":[{\"name\":\"" +
                  folder + "\",\"medienid\":\"" + std::to_string(temp) + "\"},{\"name\":\"C:/Bilder\",\"medienid\":\"" +
                  std::to_string(bilder) + "\"}]}",
              media);
    const std::string tree = BodyOf(Curl("'" + Url("/?action=gettreefolder&medienid=" + std::to_string(temp)) + "'"));
    EXPECT_NE(std::string::npos, tree.find("\"num\":\"1\""));
    EXPECT_NE(std::string::npos, tree.find("\"folderid\":\"" + std::to_string(pictures) + "\""));
    // A missing medienid is read as 0 and reported in the answer. The text is matched exactly as
    // the server sends it, without a blank before the 0.
    EXPECT_NE(std::string::npos, BodyOf(Curl("'" + Url("/?action=gettreefolder") + "'")).find("medienid ist0"));
    const std::string images =
        BodyOf(Curl("'" + Url("/?action=getfoldercontent&folderid=" + std::to_string(pictures)) + "'"));
    EXPECT_NE(std::string::npos, images.find("\"num\":\"2\""));
    EXPECT_NE(std::string::npos, images.find("\"filesid\":\"" + std::to_string(withoutPreview) + "\""));
    // An unknown folder is an empty listing, not an error.
    EXPECT_EQ("{\"num\":\"0\"}", BodyOf(Curl("'" + Url("/?action=getfoldercontent&folderid=999") + "'")));

    // Logging off is posted with the session's token: a GET (a link on another site) or a post
    // without the token logs nobody off.
    const std::string refused = "{\"status\":\"0\",\"error\":\"post with the session's token\"}";
    EXPECT_EQ(refused, BodyOf(Curl("'" + Url("/?action=logoff") + "'")));
    // The token has the right length and valid hexadecimal digits, so it is refused for its value
    // and not for its form.
    EXPECT_EQ(refused, BodyOf(Curl("--data 'token=" + std::string(32, 'a') + "' '" + Url("/?action=logoff") + "'")));
    // Byte for byte the earlier listing, session token included: the refused attempts neither
    // ended the session nor gave it a new token.
    EXPECT_EQ(media, BodyOf(Curl("'" + Url("/?action=getrootfolder") + "'")));
    EXPECT_EQ("{\"status\":\"1\"}", BodyOf(PostWithToken("/?action=logoff", "")));
    EXPECT_EQ("{\"status\":\"0\",\"error\":\"not logged in\"}", BodyOf(Curl("'" + Url("/?action=getrootfolder") + "'")));
}

TEST_F(ServerTest, ImagesComeFromTheCatalogueAndCountAsServed)
{
    StartServer(*server);
    ASSERT_NE(std::string::npos, Login("anna", kAnnaPassword).find("\"status\":\"1\""));
    const std::string thumbnail = Curl("'" + Url("/x.jpg?filesid=" + std::to_string(withThumbnail)) + "'");
    EXPECT_EQ("image/jpeg", HeaderValue(thumbnail, "Content-Type"));
    EXPECT_EQ(thumbnailBytes, BodyOf(thumbnail));

    const std::string noImage = Embedded("no-image.jpg");
    // Ids that are zero, no number or unknown, and a picture without a preview, all give the same
    // substitute picture. These five answers and the GET with createimage below are the six
    // no-image pictures in the byte count at the end of the test.
    for (const std::string& query : {std::string("filesid=0"), std::string("filesid=abc"), std::string("filesid=99999"),
                                     "action=bigimage&filesid=" + std::to_string(withoutPreview),
                                     "createimage=1&filesid=" + std::to_string(withoutPreview)})
        EXPECT_EQ(noImage, BodyOf(Curl("'" + Url("/x.jpg?" + query) + "'"))) << query;
    EXPECT_EQ(0, CountRows("select count(*) from previewimage"));   // createimage alone creates nothing

    // Nor does a GET asking for it: making a picture is posted with the session's token.
    EXPECT_EQ(noImage, BodyOf(Curl("'" + Url("/b.jpg?action=bigimage&createimage=1&filesid=" +
                                            std::to_string(withoutPreview)) + "'")));
    EXPECT_EQ(0, CountRows("select count(*) from previewimage"));
    // The id stays in the target, while createimage goes into the posted body, to which the helper
    // adds the session's token. This one request both stores the preview and returns it.
    const std::string big = BodyOf(
        PostWithToken("/b.jpg?action=bigimage&filesid=" + std::to_string(withoutPreview), "createimage=1"));
    std::ofstream(folder + "/served.jpg", std::ios::binary) << big;
    // Checks the served bytes with an independent decoder, so a body that merely has the right
    // content type does not pass.
    EXPECT_EQ("JPEG 1024x768", RunCommand("identify -format '%m %wx%h' " + folder + "/served.jpg"));
    EXPECT_EQ(1, CountRows("select count(*) from previewimage"));
    // The stored preview is served from now on.
    EXPECT_EQ(big, BodyOf(Curl("'" + Url("/b.jpg?action=bigimage&filesid=" + std::to_string(withoutPreview)) + "'")));
    // Counted after the answer is sent: wait for the last one.
    EXPECT_TRUE(WaitFor([&] {
        // The sum covers the bodies alone: the big picture twice (created, then stored), the
        // thumbnail once and six substitutes. The comparison is strictly greater, so something
        // beyond these bodies, such as other answers of the session, has to be counted too.
        return CountRows("select bytesserved from webuser where accountname='anna'") >
               static_cast<int64_t>(big.size() * 2 + thumbnailBytes.size() + 6 * noImage.size());
    })) << CountRows("select bytesserved from webuser where accountname='anna'");
}

// Thumbnails are kept in memory for a second at most: one that the program stores anew is
// served new after that.
TEST_F(ServerTest, AThumbnailStoredAnewIsServedNewWithinASecond)
{
    StartServer(*server);
    ASSERT_NE(std::string::npos, Login("anna", kAnnaPassword).find("\"status\":\"1\""));
    const std::string url = "'" + Url("/x.jpg?filesid=" + std::to_string(withThumbnail)) + "'";
    // This first request also puts the old bytes into the memory cache. Without it the later
    // request would read the catalogue in any case and show nothing about expiry.
    EXPECT_EQ(thumbnailBytes, BodyOf(Curl(url)));
    RunCommand("convert -size 120x90 gradient:white-black jpeg:" + folder + "/thumb2.jpg");
    const std::string replaced = ReadFile(folder + "/thumb2.jpg");
    ASSERT_FALSE(replaced.empty());
    {
        // The new thumbnail goes straight into the catalogue, past the server, so nothing tells
        // its cache about the change. The scope gives the connection back before the server is
        // asked again.
        CScopedConnection conn(catalogue.get(), true);
        catalogue->StoreThumbnail(withThumbnail, conn.get(), reinterpret_cast<const uint8_t*>(replaced.data()),
                                  static_cast<int32_t>(replaced.size()), 120, 90, 0, 90);
    }
    // 100 ms more than the lifetime of one second. The first request after expiry misses in the
    // cache and reads the catalogue, so a single request is enough to see the new bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(replaced, BodyOf(Curl(url)));
    // The call returns before the stop is complete, so the emptied cache is polled for and not
    // checked at once.
    server->StopListening();
    // A stopped server keeps none.
    EXPECT_TRUE(WaitFor([&] { return server->GetThumbnailCache().GetCount() == 0; }));
}

TEST_F(ServerTest, CachedImagesAreServedFromTheCacheFolders)
{
    // Cached copies are found by name: image_, the file's id and .jpg. The content is plain text,
    // so getting it back shows that the file is sent as it stands and that the catalogue's
    // thumbnail was not used.
    std::filesystem::create_directories(folder + "/cache/thumbs");
    std::ofstream(folder + "/cache/thumbs/image_" + std::to_string(withThumbnail) + ".jpg") << "cached bytes";
    // Value-initialised, so whatever is not set here stays zero or empty: TLS is off and the
    // folder for previews has no name. The second half of the test depends on that empty folder.
    auto* settings = new WebServerSettings{};
    std::snprintf(settings->thumbnailCacheFolder, sizeof settings->thumbnailCacheFolder, "%s/cache/thumbs",
                  folder.c_str());
    settings->cacheOn = 1;
    // The same settings object carries the cache folders and the TLS options. It is handed over
    // before the start, so the first request already sees it.
    server->SetTlsSettings(settings);
    StartServer(*server);
    ASSERT_NE(std::string::npos, Login("anna", kAnnaPassword).find("\"status\":\"1\""));
    EXPECT_EQ("cached bytes", BodyOf(Curl("'" + Url("/x.jpg?filesid=" + std::to_string(withThumbnail)) + "'")));
    // Without a cached copy the catalogue answers: no preview, so the no-image picture. The
    // preview cache has no folder: a file of that name in the working directory is not read.
    std::ofstream(folder + "/image_" + std::to_string(withThumbnail) + ".jpg") << "stray bytes";
    // The working directory belongs to the whole process, and so to the server's threads as well.
    // It has to be put back for later tests; the check in between is an EXPECT, which does not
    // leave the function early.
    const std::filesystem::path workingDirectory = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    EXPECT_EQ(Embedded("no-image.jpg"),
              BodyOf(Curl("'" + Url("/x.jpg?action=bigimage&filesid=" + std::to_string(withThumbnail)) + "'")));
    std::filesystem::current_path(workingDirectory);
}

TEST_F(ServerTest, PathsOutsideTheDocumentRootAreRefused)
{
    std::filesystem::create_directories(folder + "/root/sub");
    std::ofstream(folder + "/root/sub/page.css") << "sub css";
    std::ofstream(folder + "/secret.css") << "secret";
    server->SetDocumentRoot(folder + "/root");
    StartServer(*server);
    EXPECT_EQ("sub css", BodyOf(Curl("'" + Url("/sub/page.css") + "'")));
    EXPECT_EQ(Embedded("style.css"), BodyOf(Curl("'" + Url("/style.css") + "'")));   // not on disk: built in
    // These go out over a raw socket because curl resolves "/../" itself before sending. They
    // cover plain and percent-encoded dots, a climb out of an existing subfolder, absolute paths
    // behind a second slash, and back slashes. secret.css lies directly above the root, so one
    // step up would reach it.
    for (const char* target : {"/../../etc/passwd", "/%2e%2e/", "/../secret.css", "/sub/%2e%2e/%2e%2e/secret.css",
                               "//etc/passwd", "/%2Fetc/passwd", "/sub\\..\\..\\secret.css"}) {
        const std::string response = RawRequest(server->GetPort(), std::string("GET ") + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        const std::string status = StatusLine(response);
        // Either refusal will do: which one a target gets depends on where its path is stopped.
        // What counts are the next two checks, that neither the file beside the root nor the
        // account list (whose lines include "root:") is in the answer.
        EXPECT_TRUE(status == "HTTP/1.1 403 Forbidden" || status == "HTTP/1.1 404 Not Found") << target << ": " << status;
        EXPECT_EQ(std::string::npos, response.find("secret")) << target;
        EXPECT_EQ(std::string::npos, response.find("root:")) << target;
    }
    // A decoded zero byte would end a C string at "/etc/passwd" although the target still ends in
    // .css. The request is therefore refused as malformed before a file is looked for.
    EXPECT_EQ("HTTP/1.1 400 Bad Request", StatusLine(RawRequest(server->GetPort(), "GET /etc/passwd%00.css HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")));
    EXPECT_EQ("HTTP/1.1 400 Bad Request", StatusLine(RawRequest(server->GetPort(), "GET etc/passwd HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")));
}

TEST_F(ServerTest, EveryRequestIsAnsweredWithItsStatusOrClosedWhenItIsNoRequest)
{
    StartServer(*server);
    // Some cases test when the server answers, not just what. The header with X-Big has no end,
    // and the body announced with 100000 bytes brings six: both must be refused on what has
    // arrived, without waiting for the rest.
    const struct
    {
        // A std::string because one request contains a zero byte. Its length is given explicitly,
        // 16 + 9 + 10 + 2 = 37 bytes for the request line, Host, X-A and the blank line; built
        // from the bare literal it would end at the zero.
        std::string request;
        std::string status;   // "" : closed without a byte
    } cases[] = {
        {"POST / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK"},   // a post of an empty form
        {"POST /?action=dologin HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 200 OK"},
        {"GET / HTTP/9.9\r\nHost: x\r\n\r\n", "HTTP/1.1 505 HTTP Version Not Supported"},
        {"GET / HTTP/1.2\r\nHost: x\r\n\r\n", "HTTP/1.1 505 HTTP Version Not Supported"},
        {"GET / HTTP/2.0\r\nHost: x\r\n\r\n", "HTTP/1.1 505 HTTP Version Not Supported"},
        // Another protocol, no version, a version that is no number, or more after it.
        {"GET / FOO/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / \r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / HTTP/\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / HTTP/1.1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / HTTP/1.1 x\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"POST /?action=dologin FOO/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"\r\n\r\n", ""},
        {"DELETE / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        {"OPTIONS / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        {"BREW / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 501 Not Implemented"},
        {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},   // no Host
        {"GET / HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / HTTP/1.1\r\nHost: x\r\nX-A: b\rX-B: c\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {std::string("GET / HTTP/1.1\r\nHost: x\r\nX-A: b\0c\r\n\r\n", 37), "HTTP/1.1 400 Bad Request"},
        {"GET /" + std::string(CHttpRequestFrame::kMaxRequestLine, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
         "HTTP/1.1 414 URI Too Long"},
        {"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(CHttpRequestFrame::kMaxHeader, 'a'),
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\nname=a", "HTTP/1.1 413 Content Too Large"},
        {"get / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},   // methods are case-sensitive
        {"GET / HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK"},
    };
    for (const auto& c : cases) {
        const std::string answer = RawRequest(server->GetPort(), c.request);
        EXPECT_EQ(c.status, StatusLine(answer)) << c.request.substr(0, 80);
        // After a refusal the server cannot rely on where the next request would start, so error
        // answers must announce the close. The good answers are left out, as they may keep the
        // connection, and so is the case without an answer.
        if (!c.status.empty() && c.status != "HTTP/1.1 200 OK")
            EXPECT_NE(std::string::npos, answer.find("Connection: close")) << c.request.substr(0, 80);
    }
    // A 405 has to name the methods that are allowed.
    EXPECT_NE(std::string::npos, RawRequest(server->GetPort(), "PUT / HTTP/1.1\r\nHost: x\r\n\r\n").find("Allow: GET, HEAD, POST"));
}

TEST_F(ServerTest, HeadAnswersTheHeaderOfAGetAndEveryAnswerCarriesTheSecurityHeaders)
{
    StartServer(*server);
    const std::string get = RawRequest(server->GetPort(), "GET /login.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string head = RawRequest(server->GetPort(), "HEAD /login.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(head));
    // The + 4 takes in the blank line, so equality means the same headers with the same values and
    // not one byte after them. A header that varied between two answers would fail here.
    EXPECT_EQ(get.substr(0, get.find("\r\n\r\n") + 4), head);   // the same header, no body
    EXPECT_EQ(std::to_string(Embedded("login.html").size()), HeaderValue(head, "Content-Length"));
    EXPECT_EQ("nosniff", HeaderValue(get, "X-Content-Type-Options"));
    EXPECT_EQ("DENY", HeaderValue(get, "X-Frame-Options"));
    EXPECT_EQ("no-referrer", HeaderValue(get, "Referrer-Policy"));
    // Looks for single directives and not the whole policy, so others can be added without
    // touching the test.
    EXPECT_NE(std::string::npos, HeaderValue(get, "Content-Security-Policy").find("default-src 'self'"));
    EXPECT_NE(std::string::npos, HeaderValue(get, "Content-Security-Policy").find("frame-ancestors 'none'"));
}

TEST_F(ServerTest, HugeRequestLinesAndHeadersAreRefusedWithoutGrowingMemory)
{
    StartServer(*server);
    const std::string chunk(1 << 20, 'a');
    // Two endless inputs: a request line that does not finish, and a header value that does not
    // finish. Each meets its own limit, and no blank line ever completes the request.
    for (const std::string& start : {std::string("GET /"), std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: ")}) {
        const long before = ResidentKilobytes();
        const int s = ConnectTo(server->GetPort());
        SetSocketTimeout(s, 5000);
        ::send(s, start.data(), start.size(), MSG_NOSIGNAL);
        size_t sent = 0;
        // Tries to push up to 100 MiB. The loop ends when the server has closed the connection or
        // the 5 s time-out strikes; MSG_NOSIGNAL turns a write to a closed connection into an
        // error, where SIGPIPE would end the test run.
        while (sent < 100u * chunk.size()) {
            const long n = ::send(s, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n <= 0)
                break;   // the server closed the connection
            sent += static_cast<size_t>(n);
        }
        // Refused with 414 or 431 (when the answer outran the reset of the unread rest).
        char answer[16];
        // Closing with unread input makes the kernel send a reset, which can discard the answer on
        // its way. A missing answer is therefore accepted, and one that came is compared by its
        // first ten characters, which cover 414 and 431 alike.
        const long got = ::recv(s, answer, sizeof answer, 0);
        if (got > 0)
            EXPECT_EQ("HTTP/1.1 4", std::string(answer, 10)) << start;
        ::close(s);
        EXPECT_LT(sent, 100u * chunk.size()) << start;
        // Allows 8 MiB of growth for ordinary noise of the process. A server that stored what it
        // was sent would exceed this after a few of the 1 MiB chunks.
        EXPECT_LT(ResidentKilobytes() - before, 8 * 1024) << start;
    }
    EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(RawRequest(server->GetPort(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")));
}

TEST_F(ServerTest, WaitingConnectionsShowAsLoadAndAFullRingRefusesTheSurplus)
{
    // Replaces the fixture's server before it is started. The second argument is the size of the
    // ring of waiting connections, kept small so that 14 connections are enough to overfill it.
    server = std::make_unique<CWebServer>(0, 13);   // no workers: connections stay waiting
    StartServer(*server);
    // Each from an address of its own: none has many.
    auto source = [](int i) { return "127.0.1." + std::to_string(i + 1); };
    std::vector<int> sockets;
    for (int i = 0; i < 12; ++i)
        sockets.push_back(ConnectTo(server->GetPort(), source(i)));
    // The expected values fit eight points for each waiting connection with a ceiling of 100: 12 *
    // 8 = 96 here, and 13 * 8 = 104 shows as 100 below. Polled, because connect succeeds before
    // the server has accepted the connection.
    EXPECT_TRUE(WaitFor([&] { return load.Get() == 96; })) << load.Get();
    sockets.push_back(ConnectTo(server->GetPort(), source(12)));
    EXPECT_TRUE(WaitFor([&] { return load.Get() == 100; })) << load.Get();

    // The ring holds 13: the 14th connection is closed, the waiting ones stay open.
    const int surplus = ConnectTo(server->GetPort(), source(13));
    SetSocketTimeout(surplus, 30000);
    char byte;
    // A recv of 0 means the server closed its side in order; a time-out would give -1. The long
    // time-out just set leaves a slow machine room to get there.
    EXPECT_EQ(0, ::recv(surplus, &byte, 1, 0));
    ::close(surplus);
    EXPECT_EQ(13, server->WaitingConnections());
    // Here the time-out is the expected outcome: -1 after 100 ms means open and silent, while 0
    // would mean closed.
    SetSocketTimeout(sockets[0], 100);
    EXPECT_LT(::recv(sockets[0], &byte, 1, 0), 0);   // still open, nothing said

    server->StopListening();   // closes the waiting ones
    EXPECT_TRUE(WaitFor([&] { return !server->IsListening(); }));
    SetSocketTimeout(sockets[1], 30000);
    EXPECT_EQ(0, ::recv(sockets[1], &byte, 1, 0));
    EXPECT_TRUE(WaitFor([&] { return load.Get() == 0; }));
    for (int s : sockets)
        ::close(s);
}

TEST_F(ServerTest, PipelinedRequestsAreAnsweredInOrderWhetherTheLoopOrAWorkerAnswers)
{
    // The login page is answered by the connection loop, the token (a session) by a worker: the
    // worker's request must reach it whole and the answers leave in the order asked.
    StartServer(*server);
    const int s = ConnectTo(server->GetPort());
    SetSocketTimeout(s, 10000);
    const std::string requests = "GET /login.html HTTP/1.1\r\nHost: a\r\n\r\n"
                                 "GET /?action=gettoken HTTP/1.1\r\nHost: a\r\n\r\n"
                                 "GET /login.html HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n";
    // All three requests go out in one send, so the server can find the later ones already in its
    // buffer after reading the first. That is the case in which bytes have to be handed from the
    // loop to the worker and back.
    ASSERT_EQ(static_cast<ssize_t>(requests.size()), ::send(s, requests.data(), requests.size(), MSG_NOSIGNAL));
    std::string answers;
    char chunk[16384];
    // Reads until the server closes, which the last request asks for. Without that header the loop
    // would end only at the 10 s time-out.
    for (ssize_t got; (got = ::recv(s, chunk, sizeof chunk, 0)) > 0;)
        answers.append(chunk, static_cast<size_t>(got));
    ::close(s);

    std::vector<std::string> parts;
    // Cuts the stream into answers by their lengths, as nothing else separates them. A blank line
    // at 200 and a Content-Length of 50 end the answer at 200 + 4 + 50 = 254, where the next one
    // begins.
    for (size_t at = 0; at < answers.size();) {
        const size_t headerEnd = answers.find("\r\n\r\n", at);
        ASSERT_NE(std::string::npos, headerEnd) << answers.substr(at);
        const std::string header = answers.substr(at, headerEnd + 4 - at);
        // The header was cut out with its blank line, so the lookup cannot stray into the next
        // answer. A missing length gives an empty string, on which stoul throws and ends the test
        // as failed.
        const size_t length = std::stoul(HeaderValue(header, "Content-Length"));
        parts.push_back(answers.substr(at, headerEnd + 4 + length - at));
        at = headerEnd + 4 + length;
    }
    ASSERT_EQ(3u, parts.size()) << answers;
    for (const std::string& part : parts)
        EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(part));
    EXPECT_EQ(Embedded("login.html"), BodyOf(parts[0]));
    EXPECT_EQ(0u, BodyOf(parts[1]).find("{\"servertoken\":\"")) << parts[1];
    EXPECT_EQ(Embedded("login.html"), BodyOf(parts[2]));
    EXPECT_EQ("close", HeaderValue(parts[2], "Connection"));
}

TEST_F(ServerTest, PagesAreAnsweredWithoutAWorkerAndWhatNeedsOneWaitsForIt)
{
    // With no worker there is nobody to take over a request, so an answer can only have come from
    // the connection loop. The last request is given one second instead of the default, as silence
    // is what it expects.
    server = std::make_unique<CWebServer>(0);   // no workers
    StartServer(*server);
    EXPECT_EQ(Embedded("login.html"), BodyOf(RawRequest(server->GetPort(), "GET /login.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")));
    EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(RawRequest(server->GetPort(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")));
    // A login token makes a session: that is a worker's task, and there is none.
    EXPECT_EQ("", RawRequest(server->GetPort(), "GET /?action=gettoken HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 1000));
}

TEST_F(ServerTest, SilentClientsTimeOutAndDoNotBlockTheOthers)
{
    // A single worker makes the test strict: had the silent client kept it, nobody would be left
    // for the second request. The time-out is set before the start, so it applies to the first
    // connection.
    server = std::make_unique<CWebServer>(1);
    server->SetConnectionTimeout(300);
    StartServer(*server);
    const int silent = ConnectTo(server->GetPort());
    // The one worker is free once the silent client's 300 ms are up; the request waits just
    // under the 10 s default, which a server that kept the silent client would make it miss.
    EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(RawRequest(server->GetPort(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 9000)));
    // The silent client was let go: the server closed its side.
    SetSocketTimeout(silent, 9000);
    char byte = 0;
    EXPECT_EQ(0, ::recv(silent, &byte, 1, 0));
    ::close(silent);
}

TEST_F(ServerTest, CookielessClientsDoNotLockBrowsersOut)
{
    StartServer(*server);
    ASSERT_NE(std::string::npos, Login("anna", kAnnaPassword).find("\"status\":\"1\""));
    // None of these requests sends a cookie. If each of them cost a session, the thousand could
    // use up the places or push out the browser's own; the checks after the loop would show
    // either.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ("HTTP/1.1 200 OK", StatusLine(RawRequest(server->GetPort(), "GET /login.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")));
    // The logged-in browser keeps its session, and a new browser can still log in.
    EXPECT_NE(std::string::npos, BodyOf(Curl("'" + Url("/?action=getrootfolder") + "'")).find("\"num\":\"2\""));
    // Without the cookie file the next requests carry no session id, so the server sees them as a
    // new browser.
    std::filesystem::remove(cookieJar);
    const std::string again = Login("anna", kAnnaPassword);
    EXPECT_NE(std::string::npos, again.find("\"status\":\"1\"")) << again;
}

TEST_F(ServerTest, HttpsUsesAGeneratedCertificateAndModernProtocols)
{
    auto* settings = new WebServerSettings{};
    const std::string certificate = folder + "/certificate.pem";
    // Certificate and key share one file, as both settings name the same path. It does not exist
    // yet; switching HTTPS on below creates it, which is why the settings come first.
    std::snprintf(settings->certificateFile, sizeof settings->certificateFile, "%s", certificate.c_str());
    std::snprintf(settings->keyFile, sizeof settings->keyFile, "%s", certificate.c_str());
    settings->tlsOn = 1;
    ASSERT_TRUE(server->SetTlsSettings(settings));
    ASSERT_EQ(0, server->SetHttps(true));
    struct stat info {};
    ASSERT_EQ(0, ::stat(certificate.c_str(), &info));
    // The file also holds the private key, so no one but its owner may read or write it.
    EXPECT_EQ(0600u, info.st_mode & 0777);
    scheme = "https";
    StartServer(*server);

    EXPECT_EQ(Embedded("login.html"), BodyOf(Curl("'" + Url("/login.html") + "'")));
    const std::string tokenAnswer = Curl("'" + Url("/?action=gettoken") + "'");
    EXPECT_NE(std::string::npos, HeaderValue(tokenAnswer, "Set-Cookie").find("; Secure"));
    // 365 * 24 * 3600 = 31536000 seconds, one year.
    EXPECT_EQ("max-age=31536000", HeaderValue(tokenAnswer, "Strict-Transport-Security"));
    EXPECT_NE(std::string::npos, Login("anna", kAnnaPassword).find("\"status\":\"1\""));
    EXPECT_NE(std::string::npos, BodyOf(Curl("'" + Url("/?action=getrootfolder") + "'")).find("\"num\":\"2\""));
    int status = 0;
    // The exit status is what counts: curl ends with a non-zero status when the handshake fails.
    // -k accepts the self-signed certificate, so the certificate cannot be the reason for a
    // failure.
    RunCommand("curl -s -k --max-time 10 --tlsv1.0 --tls-max 1.1 -o /dev/null '" + Url("/") + "' 2>/dev/null", &status);
    EXPECT_NE(0, status);
    // TLS 1.2 offers AEAD ciphers only: no CBC, no SHA-1.
    RunCommand("curl -s -k --max-time 10 --tlsv1.2 --tls-max 1.2 --ciphers "
               "ECDHE-RSA-AES128-SHA:ECDHE-ECDSA-AES128-SHA:AES128-SHA:AES256-SHA256:ECDHE-RSA-AES128-SHA256 "
               "-o /dev/null '" + Url("/login.html") + "' 2>/dev/null",
               &status);
    EXPECT_NE(0, status);
    // The counterpart of the refusal above: same protocol version, GCM suites instead. It shows
    // that the failure came from the ciphers and not from TLS 1.2 as such. RSA and ECDSA suites
    // are both offered, so the kind of key does not matter.
    RunCommand("curl -s -k --max-time 10 --tlsv1.2 --tls-max 1.2 --ciphers "
               "ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES128-GCM-SHA256 -o /dev/null '" + Url("/login.html") +
                   "' 2>/dev/null",
               &status);
    EXPECT_EQ(0, status);
    // A plain request to the TLS port is not answered.
    EXPECT_EQ("", RawRequest(server->GetPort(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    // Two requests in two TLS records that arrive together: the second, read along with the
    // first, is answered at once, not after the connection's time-out.
    {
        SSL_CTX* client = SSL_CTX_new(TLS_client_method());
        const int s = ConnectTo(server->GetPort());
        SetSocketTimeout(s, 20000);
        SSL* tls = SSL_new(client);
        SSL_set_fd(tls, s);
        ASSERT_EQ(1, SSL_connect(tls));
        // While the socket is corked the kernel holds back partly filled segments; taking the cork
        // out sends what has gathered. The two records thus reach the server together, although
        // each SSL_write makes a record of its own.
        int cork = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_CORK, &cork, sizeof cork);
        for (const std::string request : {"GET /style.css HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                                          "GET /login.js HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"})
            SSL_write(tls, request.data(), static_cast<int>(request.size()));
        cork = 0;
        ::setsockopt(s, IPPROTO_TCP, TCP_CORK, &cork, sizeof cork);
        std::string both;
        char chunk[4096];
        // Ends when the server closes after the second answer, as that request asks for it.
        for (int n; (n = SSL_read(tls, chunk, sizeof chunk)) > 0;)
            both.append(chunk, static_cast<size_t>(n));
        // A server that left the second request in its buffer would end the connection at its
        // 10 s time-out without answering it (the read waits 20 s).
        EXPECT_NE(std::string::npos, both.find(Embedded("style.css")));
        EXPECT_NE(std::string::npos, both.find(Embedded("login.js")));
        // SSL_free leaves the descriptor open, since SSL_set_fd does not pass on its ownership;
        // the socket is closed separately.
        SSL_free(tls);
        ::close(s);
        SSL_CTX_free(client);
    }

    // A second server reuses the file; a switch without TLS settings builds nothing.
    CWebServer second;
    auto* again = new WebServerSettings{};
    std::snprintf(again->certificateFile, sizeof again->certificateFile, "%s", certificate.c_str());
    again->tlsOn = 1;
    // Taken before the second server is switched on, so that the comparison afterwards shows the
    // file was neither written anew nor replaced.
    const std::string pem = ReadFile(certificate);
    second.SetTlsSettings(again);
    EXPECT_EQ(0, second.SetHttps(true));
    EXPECT_EQ(pem, ReadFile(certificate));
    CWebServer off;
    EXPECT_EQ(-99, off.SetHttps(true));
    // The refused switch leaves no half-built context behind.
    EXPECT_EQ(nullptr, off.GetTlsContext());
}

// The view's stronger choice keeps the suites with 256-bit keys, in TLS 1.2 and 1.3.
TEST_F(ServerTest, TheStrongerEncryptionChoiceOffersOnly256BitSuites)
{
    auto* settings = new WebServerSettings{};
    const std::string certificate = folder + "/certificate.pem";
    std::snprintf(settings->certificateFile, sizeof settings->certificateFile, "%s", certificate.c_str());
    // The value selects the strong setting and is not used as the literal cipher list: the cases
    // below connect with an AES-256 GCM suite, which this name does not stand for.
    std::snprintf(settings->cipherList, sizeof settings->cipherList, "%s", "AES256-SHA");
    settings->tlsOn = 1;
    ASSERT_TRUE(server->SetTlsSettings(settings));
    ASSERT_EQ(0, server->SetHttps(true));
    scheme = "https";
    StartServer(*server);
    // The cases come in pairs, one refused and one accepted for each protocol version. The
    // accepted one shows that the version itself works, so the refusal is due to the suite.
    const struct
    {
        const char* client;
        bool connects;
    } cases[] = {
        // The generated certificate's key is an elliptic curve one: the ECDSA suites.
        {"--tlsv1.2 --tls-max 1.2 --ciphers ECDHE-ECDSA-AES128-GCM-SHA256", false},
        {"--tlsv1.2 --tls-max 1.2 --ciphers ECDHE-ECDSA-AES256-GCM-SHA384", true},
        {"--tlsv1.3 --tls13-ciphers TLS_AES_128_GCM_SHA256", false},
        {"--tlsv1.3 --tls13-ciphers TLS_AES_256_GCM_SHA384", true},
    };
    for (const auto& c : cases) {
        int status = 0;
        RunCommand(std::string("curl -s -k --max-time 10 ") + c.client + " -o /dev/null '" + Url("/login.html") +
                       "' 2>/dev/null",
                   &status);
        EXPECT_EQ(c.connects, status == 0) << c.client;
    }
}

TEST_F(ServerTest, ABindFailureIsReportedAndCanBeRetried)
{
    // Port 0 in the zeroed address lets the kernel choose a free port, which getsockname then
    // reads back. Holding that port makes the bind failure certain, without relying on a fixed
    // number.
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, ::listen(blocker, 1));
    socklen_t length = sizeof address;
    ::getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length);
    const uint16_t port = ntohs(address.sin_port);

    // The steps of a start are done by hand because the first start is meant to fail. The thread
    // runs beforehand, and the same thread serves the retry once the port is free.
    server->SetCatalogue(catalogue.get());
    server->SetBindAddress("127.0.0.1");
    server->SetPort(port);
    server->StartThread();
    // The failure is returned by the call itself, with a text for the user, and leaves the server
    // not listening. That is what allows the second attempt without any reset in between.
    EXPECT_EQ(-2, server->StartListening());
    EXPECT_FALSE(server->GetLastError().empty());
    EXPECT_FALSE(server->IsListening());
    ::close(blocker);
    ASSERT_EQ(0, server->StartListening()) << server->GetLastError();
    EXPECT_TRUE(WaitFor([&] { return server->IsRunning(); }));
    EXPECT_EQ(port, server->GetPort());
    EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(RawRequest(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")));

    // Stopped, the port is free again; started again, it serves.
    server->StopListening();
    EXPECT_TRUE(WaitFor([&] { return !server->IsListening() && !server->IsRunning(); }));
    EXPECT_EQ("", RawRequest(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    // The socket closes before the stop is done (caches cleared, accounts flushed); until the
    // server is idle again a start is refused as busy (-1), not as a bind failure.
    int restarted = -1;
    // The condition has a side effect: each round tries to start. WaitFor stops at the first
    // result other than -1, so a successful start is not repeated, and a real failure such as -2
    // ends the wait and is reported below.
    EXPECT_TRUE(WaitFor([&] { return (restarted = server->StartListening()) != -1; }));
    ASSERT_EQ(0, restarted) << server->GetLastError();
    EXPECT_TRUE(WaitFor([&] { return server->IsRunning(); }));
    EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(RawRequest(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")));
}

TEST_F(ServerTest, AccountChangesReachTheServerThroughTheBusMessage)
{
    StartServer(*server);
    EXPECT_NE(std::string::npos, Login("bert", kAnnaPassword).find("\"status\":\"0\""));
    {
        // Activates the account in the database alone. The server holds its own copy of the
        // accounts, so until it is told to reload, logins are still judged by the old state.
        CScopedConnection conn(catalogue.get(), true);
        catalogue->Query("update webuser set activated=1 where accountname='bert'", {}, conn.get());
    }
    // The return value says whether the message is one the server handles, not whether it did
    // anything: a foreign message gives false, while kWebUsersChanged with 0 gives true and
    // changes nothing, as the login after it shows.
    EXPECT_FALSE(server->HandleMessage(bus::kWebServerStopped, 1, 0, 0));
    EXPECT_TRUE(server->HandleMessage(bus::kWebUsersChanged, 0, 0, 0));   // other values reload nothing
    EXPECT_NE(std::string::npos, Login("bert", kAnnaPassword).find("\"status\":\"0\""));
    EXPECT_TRUE(server->HandleMessage(bus::kWebUsersChanged, 1, 0, 0));
    EXPECT_NE(std::string::npos, Login("bert", kAnnaPassword).find("\"status\":\"1\""));
}

TEST_F(ServerTest, KeptConnectionsServeSeveralRequestsUntilClosed)
{
    StartServer(*server);
    // Two requests in one packet, then the second asks to close: two answers, then the end.
    const int s = ConnectTo(server->GetPort());
    SetSocketTimeout(s, 5000);
    const std::string requests = "GET /style.css HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nGET /login.js HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ::send(s, requests.data(), requests.size(), MSG_NOSIGNAL);
    std::string both;
    char chunk[4096];
    for (long n; (n = ::recv(s, chunk, sizeof chunk, 0)) > 0;)
        both.append(chunk, static_cast<size_t>(n));
    ::close(s);
    // The first answer's length is its header, the four bytes of the blank line and the known size
    // of the built-in style sheet. What follows it has to be the second answer.
    const std::string first = both.substr(0, both.find("\r\n\r\n") + 4 + Embedded("style.css").size());
    EXPECT_EQ("keep-alive", HeaderValue(first, "Connection"));
    EXPECT_EQ(Embedded("style.css"), BodyOf(first));
    const std::string second = both.substr(first.size());
    EXPECT_EQ("close", HeaderValue(second, "Connection"));
    EXPECT_EQ(Embedded("login.js"), BodyOf(second));
    // HTTP/1.0 closes unless asked otherwise.
    EXPECT_EQ("close", HeaderValue(RawRequest(server->GetPort(), "GET / HTTP/1.0\r\n\r\n"), "Connection"));
}

TEST_F(ServerTest, PlainHttpFromAnotherMachineServesOnlyTheLoginPageAndRedirects)
{
    // The worker is given a connection marked as coming from another machine.
    server->SetCatalogue(catalogue.get());
    server->SetUserManager(users.get());
    // The worker is used directly on the test's thread; the server is not started. It still needs
    // the catalogue and the accounts set above, as it reaches them through the server.
    CHttpRequest worker(server.get());
    // Sends one request through a socket pair and returns the whole answer. Request and answer are
    // each written before the other side reads, so both have to fit into the socket's buffers; a
    // large picture could block here.
    auto ask = [&](const std::string& request) {
        int ends[2];
        EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends));
        ::send(ends[0], request.data(), request.size(), MSG_NOSIGNAL);
        ::shutdown(ends[0], SHUT_WR);
        // ends[1] is left to the worker, which closes it when done; that close is what ends the
        // reading loop below. The end of input signalled just before keeps the worker from waiting
        // for a further request.
        worker.ProcessRequest(ends[1], false);
        std::string answer;
        char chunk[4096];
        for (long n; (n = ::recv(ends[0], chunk, sizeof chunk, 0)) > 0;)
            answer.append(chunk, static_cast<size_t>(n));
        ::close(ends[0]);
        return answer;
    };
    // The login page with its style sheet and script stays reachable without TLS; the cases after
    // this loop are all sent on to https.
    for (const char* target : {"/", "/login.html", "/style.css", "/login.js", "/nologin.html"})
        EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(ask(std::string("GET ") + target + " HTTP/1.1\r\nHost: pc\r\n\r\n")))
            << target;
    // The new address is built from the Host header and the target: a port is kept when given and
    // not added when missing, and the query survives. A post is redirected as well, before its
    // name or password is used.
    struct Case
    {
        const char* request;
        const char* location;
    } moved[] = {
        {"GET /?action=gettoken HTTP/1.1\r\nHost: pc:8080\r\n\r\n", "https://pc:8080/?action=gettoken"},
        {"POST /?action=dologin HTTP/1.1\r\nHost: pc\r\nContent-Length: 6\r\n\r\nname=a", "https://pc/?action=dologin"},
        {"GET /x.jpg?filesid=1 HTTP/1.1\r\nHost: pc\r\n\r\n", "https://pc/x.jpg?filesid=1"},
        {"GET /other.html HTTP/1.1\r\nHost: pc\r\n\r\n", "https://pc/other.html"},
    };
    for (const Case& c : moved) {
        const std::string answer = ask(c.request);
        EXPECT_EQ("HTTP/1.1 301 Moved Permanently", StatusLine(answer)) << c.request;
        EXPECT_EQ(c.location, HeaderValue(answer, "Location")) << c.request;
    }
    // A Host that could smuggle a header or a path is refused.
    EXPECT_EQ("HTTP/1.1 400 Bad Request",
              StatusLine(ask("GET /?action=gettoken HTTP/1.1\r\nHost: evil.example/x?\r\n\r\n")));
}

TEST_F(ServerTest, CreatedPreviewsAreConvertedFromTheEmbeddedProfileToSrgb)
{
    // Mid values in a linear-light profile are much lighter in sRGB (colour, not grey: a grey
    // picture would be stored with one channel).
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    // These are the primaries of sRGB, and the white point is its daylight white of about 6500 K.
    // The profile differs from sRGB in the tone curve alone, so the expected change can be
    // calculated.
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    // The three channels share one curve, which is therefore freed once, after the profile has
    // been built and saved.
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    ASSERT_TRUE(cmsSaveProfileToFile(profile, (folder + "/linear.icc").c_str()));
    cmsCloseProfile(profile);
    cmsFreeToneCurve(linear);
    // A single colour over the whole picture, stored at high quality, so that compression hardly
    // shifts the pixel that is measured later.
    RunCommand("convert -size 64x64 'xc:rgb(128,64,32)' -profile " + folder + "/linear.icc -quality 95 " + folder +
               "/pictures/grey.jpg");
    FileKey grey = 0;
    {
        // Enters the new picture in the catalogue without a preview, so that the post below has to
        // create one. The connection is released at the end of the scope, before the server
        // starts.
        CScopedConnection conn(catalogue.get(), true);
        bool changed = false, existed = false;
        grey = catalogue->AddFile(temp, pictures, new CStringObject((folder + "/pictures/grey.jpg").c_str()), 1, nullptr,
                                  conn.get(), &changed, &existed);
    }
    StartServer(*server);
    ASSERT_NE(std::string::npos, Login("anna", kAnnaPassword).find("\"status\":\"1\""));
    const std::string preview =
        BodyOf(PostWithToken("/b.jpg?action=bigimage&filesid=" + std::to_string(grey), "createimage=1"));
    std::ofstream(folder + "/grey-served.jpg", std::ios::binary) << preview;
    // Reads the red channel in the middle of the 64 x 64 picture. The expression scales 0..1 to
    // 0..255, and the 0.5 rounds to the nearest whole number.
    const int red = std::atoi(
        RunCommand("convert " + folder + "/grey-served.jpg -format '%[fx:int(255*p{32,32}.r+0.5)]' info:").c_str());
    // 128 / 255 = 0.502 in linear light; the sRGB curve gives 1.055 * 0.502^(1/2.4) - 0.055 =
    // 0.737, and 0.737 * 255 is about 188. The margin of 4 allows for JPEG losses and rounding.
    EXPECT_NEAR(188, red, 4);   // unconverted it would stay near 128
}

TEST_F(ServerTest, FullSizePicturesAreCountedAsViewsWrittenTogetherLater)
{
    StartServer(*server);
    ASSERT_NE(std::string::npos, Login("anna", kAnnaPassword).find("\"status\":\"1\""));
    const std::string url = "'" + Url("/b.jpg?action=bigimage&filesid=" + std::to_string(withoutPreview)) + "'";
    // Creates the preview (a stored one counts from here).
    const std::string first = BodyOf(PostWithToken("/b.jpg?action=bigimage&filesid=" + std::to_string(withoutPreview),
                                                   "createimage=1"));
    ASSERT_GT(first.size(), 1000u);
    // The count is read after the preview exists, since there is no row before. Just the
    // difference is tested, so it does not matter with which number a new row starts.
    const int64_t before = CountRows("select viewed from previewimage where files_id=" + std::to_string(withoutPreview));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(first, BodyOf(Curl(url)));
    // The views reach the database some time after the answers, so the count is polled. Exactly
    // three more are expected: a view lost or counted twice would let the wait run out.
    EXPECT_TRUE(WaitFor([&] {
        return CountRows("select viewed from previewimage where files_id=" + std::to_string(withoutPreview)) ==
               before + 3;
    })) << CountRows("select viewed from previewimage where files_id=" + std::to_string(withoutPreview));
}

TEST_F(ServerTest, TheGeneratedCertificateNamesThisMachine)
{
    const std::string path = folder + "/made.pem";
    ASSERT_TRUE(CSelfSignedCertificate::Create(path));
    const std::string names = RunCommand("openssl x509 -noout -ext subjectAltName -in '" + path + "'");
    char host[256] = "";
    // gethostname need not end a shortened name with a zero. The buffer is zeroed and one byte is
    // held back, so `host` is terminated in any case.
    ASSERT_EQ(0, ::gethostname(host, sizeof host - 1));
    for (const std::string& expected : {std::string("DNS:localhost"), std::string("IP Address:127.0.0.1"), std::string("DNS:") + host})
        EXPECT_NE(std::string::npos, names.find(expected)) << expected << " in " << names;
    EXPECT_NE(std::string::npos, RunCommand("openssl x509 -noout -subject -in '" + path + "'").find(host));
    // Refusing an existing file protects a key and certificate already in use.
    EXPECT_FALSE(CSelfSignedCertificate::Create(path));   // never replaces one that is there
}

// A class that extends the server must end the server's threads in its own destructor
// (StopThreads), as the program's picture server does: the threads run its overrides, which are
// gone by the time the server's own destructor would end them. One that forgets ends the run
// there, named; the picture server goes quietly with its threads running.
class ServerLeavingItsThreads : public CWebServer
{
public:
    // One worker and a ring of four are enough: a single running thread has to be noticed.
    ServerLeavingItsThreads() : CWebServer(1, 4) {}
};

TEST(CWebServerDeathTest, ADerivedServerThatLeavesItsThreadsRunningEndsTheRunNamed)
{
    // Without the lifetime checks the destructor would not end the process with the expected
    // message, so there would be nothing to test.
    if (!LifetimeFaultsEndTheProcess())
        GTEST_SKIP() << "built without lifetime checks";
    // In this style googletest starts the test program anew for the child instead of just forking.
    // A plain fork copies a single thread, and locks held by the others would stay locked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child process. The object is destroyed at the closing brace with its
    // threads running, and the message has to name the derived class.
    EXPECT_DEATH(
        {
            ServerLeavingItsThreads server;
            server.StartThread();
        },
        "ServerLeavingItsThreads destroyed while its worker thread still runs");

    // This part runs in the test process itself: the picture server is destroyed at the end of the
    // test without a call to stop it, and the test passes if the process survives that.
    CImageServer pictures(nullptr, nullptr, nullptr);
    pictures.StartThread();
}
