/*
 * Builds a throwaway world for web server tests: a temporary folder with generated pictures, a
 * catalogue over it, two accounts and a server that SetUp creates but does not start. A test calls
 * StartServer, then talks to the server either through curl, whose cookie jar carries the session
 * from call to call, or through raw sockets, where the caller handles the session id. Both ways of
 * logging in first fetch a server token and then post it with the name and password. TearDown
 * takes everything down in reverse order of use.
 */
#include "ServerFixture.h"

#include "core/CStringObject.h"
#include "platform/KernelSockets.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// The blanks, the ampersand and the equals sign are there to be encoded: posted raw, they would
// break the form field apart. It must hold no single quote, because Login puts it inside a
// single-quoted shell word.
const char* const kAnnaPassword = "s3cret & p=ss";

// Only standard output is collected, so a caller that wants error messages adds 2>&1. The status
// is the raw value of pclose, not the exit code: a command that exits with 1 gives 256 on Linux.
// When the pipe cannot be opened the result is empty and the status is left untouched.
std::string RunCommand(const std::string& command, int* status)
{
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    if (!pipe)
        return output;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, n);
    const int rc = pclose(pipe);
    if (status)
        *status = rc;
    return output;
}

std::string RawRequest(uint16_t port, const std::string& bytes, int timeoutMs, const std::string& source)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (!source.empty()) {
        // The port stays 0, so the system picks a free one and only the source address is fixed.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
        ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        SetSocketTimeout(s, static_cast<DWORD>(timeoutMs));
        ::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // Until the server closes, or the answer is complete by its Content-Length (the
        // connection may be kept open for further requests).
        char chunk[4096];
        // recv gives 0 when the server closes and -1 on a timeout or error. Either ends the loop,
        // and what has arrived so far is still returned.
        long n;
        while ((n = ::recv(s, chunk, sizeof chunk, 0)) > 0) {
            answer.append(chunk, static_cast<size_t>(n));
            // The length must stand before the empty line, so the same words inside a body do not
            // count. 18 is the length of the searched text including its leading line break, and 4
            // that of the empty line: with the header ending at 100 and a length of 20, the answer
            // is complete at 124 bytes.
            const size_t end = answer.find("\r\n\r\n");
            const size_t field = answer.find("\r\nContent-Length: ");
            if (end != std::string::npos && field != std::string::npos && field < end &&
                answer.size() >= end + 4 + std::stoul(answer.substr(field + 18)))
                break;
        }
    }
    ::close(s);
    return answer;
}

namespace
{
// The form encoding of a text: letters and digits as they are, everything else as %XX.
std::string FormEncoded(const std::string& text)
{
    std::string encoded;
    // The byte is taken as unsigned so that values from 0x80 up give two hex digits and are valid
    // for isalnum. A blank becomes %20; the buffer holds the percent sign, two digits and the
    // terminator.
    for (const unsigned char c : text) {
        char escape[4];
        std::snprintf(escape, sizeof escape, "%%%02X", c);
        encoded += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(escape);
    }
    return encoded;
}

// The id the answer's Set-Cookie line gives, or "".
std::string CookieOf(const std::string& response)
{
    // 22 is the length of the searched text; the 32 characters after it are taken as the id.
    const size_t at = response.find("Set-Cookie: PHPSESSID=");
    return at == std::string::npos ? std::string() : response.substr(at + 22, 32);
}
}

std::string LoginSession(uint16_t port, const std::string& name, const std::string& password, const std::string& source,
                         std::string* answer)
{
    // Connection: close lets the read end with the server's close even if no length is given.
    const std::string tokenAnswer =
        RawRequest(port, "GET /?action=gettoken HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 60000, source);
    const std::string cookie = CookieOf(tokenAnswer);
    const size_t start = tokenAnswer.find("\"servertoken\":\"");
    // Without a cookie or a token there is nothing to post; `answer` is then left as the caller
    // had it.
    if (cookie.empty() || start == std::string::npos)
        return {};
    // Name and password are encoded, while the token goes in as received. 15 skips the searched
    // key with its quotes and colon.
    const std::string form = "name=" + FormEncoded(name) + "&password=" + FormEncoded(password) +
                             "&token=" + tokenAnswer.substr(start + 15, 32);
    const std::string response =
        RawRequest(port,
                   "POST /?action=dologin HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: PHPSESSID=" + cookie +
                       "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                       std::to_string(form.size()) + "\r\nConnection: close\r\n\r\n" + form,
                   60000, source);
    if (answer)
        *answer = BodyOf(response);
    // The id comes from the login's own response, not from the token request, so a login that
    // succeeds without setting a cookie also gives "".
    return BodyOf(response).find("\"status\":\"1\"") == std::string::npos ? std::string() : CookieOf(response);
}

std::string BodyOf(const std::string& response)
{
    const size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : response.substr(end + 4);
}

// A file that is missing or cannot be opened reads as "", which SetUp uses as its sign to try
// again.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void ServerTest::SetUp()
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/tovixwebXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    folder = pattern;
    cookieJar = folder + "/cookies.txt";
    std::filesystem::create_directories(folder + "/pictures");
    // A thumbnail and a picture large enough to be fitted into 1024 x 1024.
    // ImageMagick now and then fails when many tests run it at once: try again.
    std::string messages;
    // The folder is new, so the first round always runs. Later rounds make both pictures again,
    // and the collected messages appear if no thumbnail comes out.
    for (int attempt = 0; attempt < 5 && (!std::filesystem::exists(folder + "/pictures/big.jpg") ||
                                          ReadFile(folder + "/thumb.jpg").empty());
         ++attempt) {
        messages += RunCommand("convert -size 120x90 gradient:red-blue jpeg:" + folder + "/thumb.jpg 2>&1");
        messages += RunCommand("convert -size 2000x1500 gradient:yellow-green jpeg:" + folder + "/pictures/big.jpg 2>&1");
    }
    thumbnailBytes = ReadFile(folder + "/thumb.jpg");
    ASSERT_FALSE(thumbnailBytes.empty()) << "ImageMagick's convert is needed: " << messages;

    catalogue = std::make_unique<CMainCatalog>(new CStringObject(folder.c_str()), false);
    {
        // The connection lives only in this block and is gone before the user manager loads the
        // accounts.
        CScopedConnection conn(catalogue.get(), true);
        ASSERT_TRUE(conn.IsOpen());
        bilder = catalogue->AddMedium(new CStringObject("C:\\Bilder"), conn.get());
        temp = catalogue->AddMedium(new CStringObject(folder.c_str()), conn.get());
        pictures = catalogue->AddFolder(temp, 1, new CStringObject((folder + "/pictures").c_str()), conn.get());
        bool changed = false, existed = false;
        // a.jpg exists only as a catalogue entry; no such file is written to the folder. big.jpg
        // is a real file but gets no stored thumbnail.
        withThumbnail = catalogue->AddFile(temp, pictures, new CStringObject((folder + "/pictures/a.jpg").c_str()), 1,
                                           nullptr, conn.get(), &changed, &existed);
        withoutPreview = catalogue->AddFile(temp, pictures, new CStringObject((folder + "/pictures/big.jpg").c_str()),
                                            1, nullptr, conn.get(), &changed, &existed);
        catalogue->StoreThumbnail(withThumbnail, conn.get(), reinterpret_cast<const uint8_t*>(thumbnailBytes.data()),
                                  static_cast<int32_t>(thumbnailBytes.size()), 120, 90, 0, 90);
        catalogue->AddWebUser(conn.get(), new CStringObject("anna"), new CStringObject(kAnnaPassword));
        catalogue->AddWebUser(conn.get(), new CStringObject("bert"), new CStringObject(kAnnaPassword));
        // Only anna is activated, and this must happen before users->Reload() below.
        catalogue->Query("update webuser set activated=1 where accountname='anna'", {}, conn.get());
    }
    registry = std::make_unique<CFileTypeRegistry>("", nullptr, 0);
    users = std::make_unique<CUserManager>();
    users->SetDatabase(catalogue.get());
    ASSERT_TRUE(users->Reload());
    server = std::make_unique<CWebServer>();
}

void ServerTest::TearDown()
{
    // The server holds plain pointers to the user manager and the catalogue, and the user manager
    // one to the catalogue, so each goes before what it points to. The folder goes last.
    server.reset();
    users.reset();
    catalogue.reset();
    std::filesystem::remove_all(folder);
}

// A failed assertion leaves only this function, not the calling test. Everything the server needs
// is set before its thread starts.
void ServerTest::StartServer(CWebServer& target)
{
    target.SetCatalogue(catalogue.get());
    target.SetFileTypeRegistry(registry.get());
    target.SetUserManager(users.get());
    target.SetVersionText("test 1");
    target.SetLoadMeter(&load);
    target.SetBindAddress("127.0.0.1");
    // Port 0 asks for any free port; Url reads the real one back from the server.
    target.SetPort(0);
    target.StartThread();
    ASSERT_EQ(0, target.StartListening()) << target.GetLastError();
    for (int i = 0; i < 12000 && !target.IsRunning(); ++i)   // a minute at most: only ends a hang
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(target.IsRunning());
}

// Refers to the fixture's own `server`, even when StartServer was given another one.
std::string ServerTest::Url(const std::string& path) const
{
    return scheme + "://127.0.0.1:" + std::to_string(server->GetPort()) + path;
}

std::string ServerTest::Curl(const std::string& arguments)
{
    // The jar is both read (-b) and written (-c), which keeps a login alive across calls. The
    // arguments pass through the shell, so callers quote them; -k accepts any certificate.
    return RunCommand("curl -s -k -i --max-time 120 -b '" + cookieJar + "' -c '" + cookieJar + "' " + arguments);
}

std::string ServerTest::Login(const char* name, const char* password, const std::string& source)
{
    const std::string from = source.empty() ? "" : "--interface " + source + " ";
    const std::string tokenAnswer = BodyOf(Curl(from + "'" + Url("/?action=gettoken") + "'"));
    const size_t start = tokenAnswer.find("\"servertoken\":\"");
    // The answer without a token is returned as it is, so that a failing test can show it.
    if (start == std::string::npos)
        return tokenAnswer;
    const std::string token = tokenAnswer.substr(start + 15, 32);
    // curl encodes only what follows the first equals sign, so the field name stays plain and the
    // value may contain & and =.
    return BodyOf(Curl(from + "--data-urlencode 'name=" + std::string(name) + "' --data-urlencode 'password=" + password +
                       "' --data-urlencode 'token=" + token + "' '" + Url("/?action=dologin") + "'"));
}

std::string ServerTest::SessionToken()
{
    const std::string media = BodyOf(Curl("'" + Url("/?action=getrootfolder") + "'"));
    const std::string key = "\"sessiontoken\":\"";
    const size_t start = media.find(key);
    if (start == std::string::npos)
        return {};
    const size_t from = start + key.size();
    // If the closing quote is missing, the rest of the body is returned.
    return media.substr(from, media.find('"', from) - from);
}

std::string ServerTest::PostWithToken(const std::string& path, const std::string& fields)
{
    const std::string token = SessionToken();
    // Fields "a=1" are sent as "a=1&token=..." and empty fields as "token=..." alone. They are not
    // encoded here, so the caller does that.
    return Curl("--data '" + fields + (fields.empty() ? "" : "&") + "token=" + token + "' '" + Url(path) + "'");
}

int64_t ServerTest::CountRows(const std::string& sql)
{
    // The value is the first column of the first row, as a "select count(*)" gives it. -1 marks a
    // failed query or one without rows, apart from a true count of 0.
    CScopedConnection conn(catalogue.get());
    if (catalogue->Query(sql, {}, conn.get()) != 0 || catalogue->RowCount(conn.get()) < 1)
        return -1;
    return std::atoll(catalogue->NextRow(true, conn.get())->Text(0));
}
