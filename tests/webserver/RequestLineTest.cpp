// The request line as RFC 9112 reads it, through the running server: empty lines before it are
// skipped, and a line that is not a method, one blank, a target, one blank and a version is
// answered 400 instead of being read some other way.
#include "support/ServerFixture.h"

#include "platform/KernelSockets.h"

#include <unistd.h>

#include <string>

TEST_F(ServerTest, RequestLinesAreReadAsTheRfcSays)
{
    StartServer(*server);
    const std::string rest = "Host: 127.0.0.1\r\nConnection: close\r\n\r\n";
    struct Case
    {
        std::string requestLine;
        const char* status;
    } cases[] = {
        {"GET /login.html HTTP/1.1\r\n", "HTTP/1.1 200 OK"},
        {"\r\nGET /login.html HTTP/1.1\r\n", "HTTP/1.1 200 OK"},
        {"\r\n\r\n\nGET /login.html HTTP/1.1\r\n", "HTTP/1.1 200 OK"},
        {"GET  /login.html HTTP/1.1\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /login.html  HTTP/1.1\r\n", "HTTP/1.1 400 Bad Request"},
        {" GET /login.html HTTP/1.1\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /login.html HTTP/1.1 \r\n", "HTTP/1.1 400 Bad Request"},
        {"GET\t/login.html HTTP/1.1\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /login.html\tHTTP/1.1\r\n", "HTTP/1.1 400 Bad Request"},
        {"get /login.html HTTP/1.1\r\n", "HTTP/1.1 400 Bad Request"},
        {"Get /login.html HTTP/1.1\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /login.html http/1.1\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /login.html\r\n", "HTTP/1.1 400 Bad Request"},
        // Well formed, but not what this server does.
        {"BREW /login.html HTTP/1.1\r\n", "HTTP/1.1 501 Not Implemented"},
        {"GET /login.html HTTP/2.0\r\n", "HTTP/1.1 505 HTTP Version Not Supported"},
    };
    for (const Case& c : cases) {
        const std::string answer = RawRequest(server->GetPort(), c.requestLine + rest);
        EXPECT_EQ(c.status, answer.substr(0, answer.find("\r\n"))) << c.requestLine;
    }
    // An empty line after a request, as some clients send after a POST's body: the next
    // request on the connection is still answered.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server->GetPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address));
    SetSocketTimeout(s, 60000);
    const std::string two = "GET /login.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n\r\n"
                            "GET /style.css HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ::send(s, two.data(), two.size(), MSG_NOSIGNAL);
    std::string answers;
    char chunk[4096];
    for (long n; (n = ::recv(s, chunk, sizeof chunk, 0)) > 0;)
        answers.append(chunk, static_cast<size_t>(n));
    ::close(s);
    EXPECT_EQ(0u, answers.find("HTTP/1.1 200 OK"));
    EXPECT_NE(std::string::npos, answers.find("Content-Type: text/css")) << answers;
}
