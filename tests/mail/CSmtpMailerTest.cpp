// The SMTP client against a real SMTP server (aiosmtpd) on loopback: plain, STARTTLS and
// implicit TLS, logins, refusals, time-outs; the messages are read back with Python's email
// parser. Also the Base64 coder and the multipart body on their own.
#include "mail/CBase64Decoder.h"
#include "mail/CSmtpMailer.h"
#include "mail/MailAttachment.h"
#include "core/CPtrList.h"
#include "platform/KernelSockets.h"
#include "support/SmtpTestServer.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The digest lets a whole picture be compared as one short text with what the server side reports.
// Each byte gives two digits, with a leading zero where needed, so 10 becomes "0a".
std::string Md5(const std::vector<uint8_t>& bytes)
{
    unsigned char digest[16];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned i = 0; i < size; ++i) {
        std::snprintf(two, sizeof(two), "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// The first two bytes are the JPEG start marker, so the length must be at least 2. As 31 is odd,
// 256 bytes in a row run through all byte values, and the seed keeps two pictures apart.
std::vector<uint8_t> Picture(size_t length, uint8_t seed)
{
    std::vector<uint8_t> bytes(length);
    bytes[0] = 0xFF;
    bytes[1] = 0xD8;
    for (size_t i = 2; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + seed);
    return bytes;
}

// The entry gets its own array with a copy of the bytes. BuildMultipartBody sets that pointer to
// null, as the test with two images checks, so an entry serves for one body.
MailAttachment* Attachment(const std::vector<uint8_t>& bytes, const char* path)
{
    auto* entry = new MailAttachment;
    entry->data = new uint8_t[bytes.size()];
    std::memcpy(entry->data, bytes.data(), bytes.size());
    entry->length = static_cast<int32_t>(bytes.size());
    std::snprintf(entry->path, sizeof(entry->path), "%s", path);
    return entry;
}

// A certificate for localhost and the loopback addresses, made once for all tests.
// A socket listening on 127.0.0.1 (a port of the kernel's choice), or INVALID_SOCKET.
SOCKET ListenOnLoopback(int* port)
{
    SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    socklen_t size = sizeof(address);
    // The port is still 0 at bind, which asks the kernel for a free one; getsockname then reads
    // the number back. From listen on, the kernel completes connections even if nobody calls
    // accept.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 5) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        closesocket(listener);
        return INVALID_SOCKET;
    }
    *port = ntohs(address.sin_port);
    return listener;
}

class SmtpMailer : public ::testing::Test {
protected:
    // Runs once for the suite. One certificate names the loopback addresses the tests connect to
    // and the other a foreign host, so tests can choose a fitting or a wrong one.
    static void SetUpTestSuite()
    {
        certificates = (fs::temp_directory_path() / ("tovix-smtp-cert-" + std::to_string(::getpid()))).string();
        fs::create_directories(certificates + "/good");
        fs::create_directories(certificates + "/other");
        SmtpTestServer::MakeCertificate(certificates + "/good", "DNS:localhost,IP:127.0.0.1,IP:::1");
        SmtpTestServer::MakeCertificate(certificates + "/other", "DNS:mail.example.org");
    }
    static void TearDownTestSuite() { fs::remove_all(certificates); }

    // Arguments for the server's command line. The folder name is set in SetUpTestSuite, so this
    // can't be called before the suite has started.
    static std::vector<std::string> Tls(const char* mode, const char* which = "good")
    {
        const std::string folder = certificates + "/" + which;
        return {"--tls", mode, "--cert", folder + "/cert.pem", "--key", folder + "/key.pem"};
    }

    // A mailer for the server on 127.0.0.1 that trusts the given certificate.
    static void Prepare(CSmtpMailer& mailer, const SmtpTestServer& server, const char* which = "good")
    {
        ASSERT_GT(server.Port(), 0);
        mailer.SetServer(("127.0.0.1:" + std::to_string(server.Port())).c_str());
        // With "?" as user and password the mailer sends without a login, also to a plain server.
        // A real user name makes it insist on a secure connection, as
        // NoLoginWithoutAValidTlsConnection checks.
        mailer.SetUser("?");
        mailer.SetPassword("?");
        mailer.SetSender("anna@example.org");
        mailer.SetRecipient("ben@example.org");
        mailer.SetSubject("Pictures");
        mailer.SetAuthorityFile((certificates + "/" + which + "/cert.pem").c_str());
        mailer.SetTimeout(5000);
    }

    static std::string certificates;
};

std::string SmtpMailer::certificates;

TEST_F(SmtpMailer, PlainMessageHasItsHeadersAndKeepsPointLines)
{
    SmtpTestServer server({});
    CSmtpMailer mailer;
    Prepare(mailer, server);
    // A subject with a line break must not open a header of its own.
    mailer.SetSubject("Hello\r\nBcc: eve@example.org");
    // In SMTP a line with a single point ends the message, so the client has to double leading
    // points and the server takes one off again. The body has a lone point, a double one and one
    // before text, and all must come back unchanged.
    const std::string body = "First line\n.\n..two points\n.hidden?\nlast";
    mailer.SetBody(body.c_str(), static_cast<int32_t>(body.size()));
    ASSERT_EQ(mailer.Send(nullptr), 0) << mailer.LastError();

    const auto message = server.Message(1);
    EXPECT_EQ(Value(message, "mail_from"), "anna@example.org");
    EXPECT_EQ(Values(message, "rcpt"), std::vector<std::string>{"ben@example.org"});
    EXPECT_EQ(Value(message, "header.From"), "anna@example.org");
    EXPECT_EQ(Value(message, "header.To"), "ben@example.org");
    EXPECT_EQ(Value(message, "header.Subject"), "HelloBcc: eve@example.org");
    EXPECT_EQ(Value(message, "date_valid"), "1");
    EXPECT_NE(Value(message, "header.Message-ID").find("@example.org>"), std::string::npos);
    EXPECT_EQ(Value(message, "defects"), "0");
    // The last line had no line break; it arrives with one.
    EXPECT_EQ(Value(message, "text"), "First line\n.\n..two points\n.hidden?\nlast\n");
    // The first "Bcc:" in the raw message must be the one inside the subject, five characters
    // after the start of "HelloBcc:". A header line of that name further up would be found
    // earlier.
    EXPECT_EQ(server.RawMessage(1).find("Bcc:"), server.RawMessage(1).find("HelloBcc:") + 5);
}

TEST_F(SmtpMailer, NonAsciiSubjectAndTextArriveAsUtf8)
{
    SmtpTestServer server({});
    CSmtpMailer mailer;
    Prepare(mailer, server);
    // The subject has 71 bytes, which take 96 characters in Base64. One encoded word may have at
    // most 75, so the subject must be split and come together again without a broken letter.
    const std::string subject = "Grüße aus Köln – Fotos vom Strand und vom Hund, diesmal mit ÄÖÜ";
    mailer.SetSubject(subject.c_str());
    const std::string body = "Schöne Grüße\nAnna";
    mailer.SetBody(body.c_str(), static_cast<int32_t>(body.size()));
    ASSERT_EQ(mailer.Send(nullptr), 0) << mailer.LastError();
    const auto message = server.Message(1);
    EXPECT_EQ(Value(message, "header.Subject"), subject);
    EXPECT_EQ(Value(message, "text"), body);  // sent as Base64, so exactly as it was
    // Every line of the message stays 7-bit and within the line limit.
    for (unsigned char c : server.RawMessage(1)) EXPECT_LT(c, 128);
}

TEST_F(SmtpMailer, TwoImagesArriveAsNamedPartsThatDecodeToTheSentBytes)
{
    SmtpTestServer server({});
    CSmtpMailer mailer;
    Prepare(mailer, server);
    const auto beach = Picture(1000, 1);
    // 57 bytes make one line of 76 characters, so this picture gives 20 full lines. The other one
    // has 1000 bytes: 17 full lines and a last one of 44 characters.
    const auto dog = Picture(57 * 20, 2);  // Base64 fills its last line exactly
    CPtrList list(true);
    list.Add(Attachment(beach, "/home/anna/Pics/Beach.JPG"));
    list.Add(Attachment(dog, "C:\\Pics\\Dog.tif"));
    int32_t length = 0;
    char* body = mailer.BuildMultipartBody(&list, &length, "Hello\n.from the beach", "B0undary");
    ASSERT_NE(body, nullptr);
    // The body ends with a zero byte that the length doesn't count.
    EXPECT_EQ(static_cast<size_t>(length), std::strlen(body));
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(static_cast<MailAttachment*>(list.GetAt(i))->data, nullptr);
    mailer.SetBody(body, length);
    // The body is freed before Send, so SetBody has to keep a copy of its own.
    delete[] body;
    // The boundary must be the one the body was built with, or the parser finds no parts.
    ASSERT_EQ(mailer.Send("B0undary"), 0) << mailer.LastError();

    const auto message = server.Message(1);
    EXPECT_EQ(Value(message, "multipart"), "1");
    EXPECT_EQ(Value(message, "defects"), "0");
    // Each text holds type, name, size and digest. The text part has 22 bytes, 21 given and a
    // final line break. Folders are cut off at either kind of slash, and the extension becomes
    // .jpg whatever it was.
    const std::vector<std::string> parts = {
        "text/plain||22|" + Md5(std::vector<uint8_t>{'H', 'e', 'l', 'l', 'o', '\n', '.', 'f', 'r', 'o', 'm', ' ', 't',
                                                      'h', 'e', ' ', 'b', 'e', 'a', 'c', 'h', '\n'}),
        "image/jpeg|Beach.jpg|1000|" + Md5(beach), "image/jpeg|Dog.jpg|1140|" + Md5(dog)};
    EXPECT_EQ(Values(message, "part"), parts);
    // Base64 lines are 76 characters (the last of each image may be shorter).
    const std::string raw = server.RawMessage(1);
    size_t longest = 0;
    // Steps from line end to line end, past CR and LF. The headers are measured too, so they also
    // have to stay within 76 characters.
    for (size_t at = 0, end; at < raw.size(); at = end + 2) {
        end = raw.find("\r\n", at);
        if (end == std::string::npos) break;
        longest = std::max(longest, end - at);
    }
    EXPECT_EQ(longest, 76u);
}

TEST_F(SmtpMailer, StartTlsLoginAndWrongPassword)
{
    SmtpTestServer server([] {
        auto a = Tls("starttls");
        a.insert(a.end(), {"--user", "anna", "--password", "s3cret"});
        return a;
    }());
    CSmtpMailer mailer;
    Prepare(mailer, server);
    mailer.SetUser("anna");
    mailer.SetPassword("wrong");
    mailer.SetBody("x", 1);
    EXPECT_EQ(mailer.Send(nullptr), CSmtpMailer::kPasswordRefused);
    // The search word is the password itself, so the mailer's own messages must not contain
    // "wrong" for another reason.
    EXPECT_EQ(mailer.LastError().find("wrong"), std::string::npos);  // the password is never in the log text
    EXPECT_EQ(server.MessageCount(), 0);

    mailer.SetPassword("s3cret");
    // The same mailer sends again after the refusal; nothing but the password was changed.
    ASSERT_EQ(mailer.Send(nullptr), 0) << mailer.LastError();
    EXPECT_EQ(Value(server.Message(1), "header.To"), "ben@example.org");
}

TEST_F(SmtpMailer, ImplicitTlsOverIpv4AndIpv6)
{
    for (const char* host : {"127.0.0.1", "::1"}) {
        auto arguments = Tls("implicit");
        arguments.insert(arguments.end(), {"--host", host, "--user", "anna", "--password", "s3cret"});
        SmtpTestServer server(arguments);
        ASSERT_GT(server.Port(), 0);
        CSmtpMailer mailer;
        Prepare(mailer, server);
        // An IPv6 address needs brackets before a port can follow, as in "[::1]:465"; its own
        // colons would otherwise be mixed up with the one before the port.
        const std::string address = std::strchr(host, ':') != nullptr ? "[" + std::string(host) + "]" : host;
        // Replaces the IPv4 address that Prepare has set, so it must come after Prepare.
        mailer.SetServer((address + ":" + std::to_string(server.Port())).c_str());
        mailer.SetTlsMode(CSmtpMailer::TlsMode::Implicit);
        mailer.SetUser("anna");
        mailer.SetPassword("s3cret");
        mailer.SetBody("hi", 2);
        EXPECT_EQ(mailer.Send(nullptr), 0) << host << ": " << mailer.LastError();
        EXPECT_EQ(server.MessageCount(), 1) << host;
    }
}

// Every way to a connection that is not safe for a login ends with -2 before any login.
TEST_F(SmtpMailer, NoLoginWithoutAValidTlsConnection)
{
    struct Case {
        const char* name;
        std::vector<std::string> server;
        const char* trusted;
    };
    // Each case breaks one condition. The second certificate is trusted but names another host;
    // the third names the right address but isn't the one the mailer trusts.
    const std::vector<Case> cases = {
        {"plain server", {}, "good"},
        {"certificate for another host", Tls("starttls", "other"), "other"},
        {"certificate of no trusted authority", Tls("starttls", "good"), "other"},
    };
    for (const Case& c : cases) {
        SmtpTestServer server(c.server);
        CSmtpMailer mailer;
        Prepare(mailer, server, c.trusted);
        mailer.SetUser("anna");
        mailer.SetPassword("s3cret");
        mailer.SetBody("x", 1);
        EXPECT_EQ(mailer.Send(nullptr), CSmtpMailer::kNoSecureConnection) << c.name;
        // The count shows that the mailer gave up instead of going on without the login.
        EXPECT_EQ(server.MessageCount(), 0) << c.name;
    }
}

TEST_F(SmtpMailer, RefusedRecipientAndUnreachableServers)
{
    SmtpTestServer server({"--refuse", "nobody@example.org"});
    CSmtpMailer mailer;
    Prepare(mailer, server);
    mailer.SetBody("x", 1);
    mailer.SetRecipient("nobody@example.org");
    EXPECT_EQ(mailer.Send(nullptr), CSmtpMailer::kRecipientRefused);
    // The mailer keeps its settings: the next recipient goes through.
    mailer.SetRecipient("ben@example.org");
    // A refused recipient must not spoil the next message: this one is sent with the same body and
    // sender.
    EXPECT_EQ(mailer.Send(nullptr), 0) << mailer.LastError();
    EXPECT_EQ(server.MessageCount(), 1);

    // The ending .invalid is reserved and doesn't resolve, so this fails at the name lookup and
    // not at the connection.
    mailer.SetServer("no-such-host.invalid");
    EXPECT_EQ(mailer.Send(nullptr), CSmtpMailer::kConnectFailed);

    // A port nobody listens on.
    WSADATA data;
    WSAStartup(MAKEWORD(2, 0), &data);
    // The socket is bound to learn a free port and closed without listen, so a connection to that
    // port is refused.
    SOCKET probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t size = sizeof(address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    const int closedPort = ntohs(address.sin_port);
    closesocket(probe);
    mailer.SetServer(("127.0.0.1:" + std::to_string(closedPort)).c_str());
    EXPECT_EQ(mailer.Send(nullptr), CSmtpMailer::kConnectFailed);
    WSACleanup();
}

TEST_F(SmtpMailer, SilentServerTimesOutWithinTheLimit)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 0), &data);
    int port = 0;
    // Nobody accepts on this socket, yet the connection succeeds through the kernel's queue. The
    // mailer therefore waits for the greeting, and its absence is reported as a failed connection.
    SOCKET listener = ListenOnLoopback(&port);
    ASSERT_NE(listener, INVALID_SOCKET);

    CSmtpMailer mailer;
    mailer.SetServer(("127.0.0.1:" + std::to_string(port)).c_str());
    mailer.SetSender("anna@example.org");
    mailer.SetRecipient("ben@example.org");
    mailer.SetTimeout(300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mailer.Send(nullptr), CSmtpMailer::kConnectFailed);
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower limit shows that the mailer really waited and didn't fail at once; 50 ms are left
    // for inexact timers.
    EXPECT_GE(took, std::chrono::milliseconds(250));
    // The time-out set, not the 30 s default: however busy the machine, 300 ms do not grow
    // to half the default.
    EXPECT_LT(took, std::chrono::seconds(15));
    closesocket(listener);
    WSACleanup();
}

// A server that hangs up is a failure at the step it left unanswered: a reply that did not
// come never counts as the expected one.
TEST_F(SmtpMailer, AServerThatHangsUpFailsAtTheUnansweredStep)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 0), &data);
    const struct {
        const char* greeting;   // sent before hanging up; null: nothing at all
        int expected;
    } cases[] = {{nullptr, CSmtpMailer::kConnectFailed}, {"220 ready\r\n", CSmtpMailer::kHelloRefused}};
    for (const auto& c : cases) {
        int port = 0;
        SOCKET listener = ListenOnLoopback(&port);
        ASSERT_NE(listener, INVALID_SOCKET);
        // The listener and the greeting are captured by value, so the thread doesn't depend on the
        // loop's variables.
        std::thread server([listener, greeting = c.greeting] {
            SOCKET client = accept(listener, nullptr, nullptr);
            if (client == INVALID_SOCKET)
                return;
            if (greeting)
                send(client, greeting, int(std::strlen(greeting)), 0);
            closesocket(client);
        });
        CSmtpMailer mailer;
        mailer.SetServer(("127.0.0.1:" + std::to_string(port)).c_str());
        mailer.SetSender("anna@example.org");
        mailer.SetRecipient("ben@example.org");
        // A whole minute, so that the result comes from the server hanging up and not from the
        // time-out.
        mailer.SetTimeout(60000);
        EXPECT_EQ(mailer.Send(nullptr), c.expected) << (c.greeting ? c.greeting : "(no greeting)");
        // The thread still uses the listener, so it has to end before the socket is closed.
        server.join();
        closesocket(listener);
    }
    WSACleanup();
}

TEST(SmtpMailerBase64, EncodeAndDecode)
{
    const struct {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="}};
    CSmtpMailer mailer;
    for (const auto& c : cases) {
        // A value no result can have, so a length left unset is noticed.
        int32_t length = -1;
        char* text = mailer.Base64Encode(reinterpret_cast<const uint8_t*>(c.plain), static_cast<int32_t>(std::strlen(c.plain)), &length);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.encoded);
        EXPECT_EQ(length, static_cast<int32_t>(std::strlen(c.encoded)));
        delete[] text;
        uint8_t* bytes = CBase64Decoder::Decode(c.encoded, &length);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(length, static_cast<int32_t>(std::strlen(c.plain)));
        // The text is built from the bare pointer, so Decode has to put a zero byte after the
        // bytes. The empty input also has to give an array, not null.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes)), c.plain);
        delete[] bytes;
    }
    // Malformed: not a multiple of 4, padding where a value must stand, padding mid-text.
    for (const char* bad : {"YWJjZ", "=QWE", "YQ=A", "YQ==YWJj"}) {
        // Starts at 7 to show that a failed Decode sets the length back to 0.
        int32_t length = 7;
        EXPECT_EQ(CBase64Decoder::Decode(bad, &length), nullptr) << bad;
        EXPECT_EQ(length, 0);
    }
    // A character outside the alphabet gives 0, which is also the value of 'A' in Base64, so the
    // result of DecodeChar alone can't reveal a bad character.
    EXPECT_EQ(CBase64Decoder::DecodeChar('*'), 0);
    EXPECT_EQ(CBase64Decoder::DecodeChar('/'), 63);
}

TEST(SmtpMailerBody, AttachmentNamesAndEmptyLists)
{
    CSmtpMailer mailer;
    int32_t length = 5;
    // A null list and an empty one both give no body.
    EXPECT_EQ(mailer.BuildMultipartBody(nullptr, &length, "t", "B"), nullptr);
    EXPECT_EQ(length, 0);
    CPtrList empty(true);
    EXPECT_EQ(mailer.BuildMultipartBody(&empty, &length, "t", "B"), nullptr);

    CPtrList list(true);
    list.Add(Attachment(Picture(10, 0), "photo.tif"));
    list.Add(Attachment(Picture(10, 0), "C:\\x\\photo.final.jpeg"));
    list.Add(Attachment(Picture(10, 0), "/home/anna/Straße.png"));
    char* body = mailer.BuildMultipartBody(&list, &length, "t", "B");
    ASSERT_NE(body, nullptr);
    const std::string text = body;
    delete[] body;
    // A path without a folder doesn't give its name: "photo.tif" becomes "image1.jpg". With a
    // folder, just the last extension is replaced, so "photo.final" stays whole. The letter ß is
    // written as its two UTF-8 bytes, %C3%9F.
    EXPECT_NE(text.find("name=\"image1.jpg\""), std::string::npos);
    EXPECT_NE(text.find("name=\"photo.final.jpg\""), std::string::npos);
    EXPECT_NE(text.find("filename*=UTF-8''Stra%C3%9Fe.jpg"), std::string::npos);
    // The closing boundary is the very end of the body, with no line break after it.
    EXPECT_EQ(text.substr(text.size() - 6), "\n--B--");

    // An entry without bytes is left out; without any the body is not made.
    CPtrList none(true);
    auto* hollow = new MailAttachment;
    none.Add(hollow);
    EXPECT_EQ(mailer.BuildMultipartBody(&none, &length, "t", "B"), nullptr);
}

TEST(SmtpMailerServerText, PortAndAddressForms)
{
    // One colon separates the port, but "::1" without brackets is a whole address and gets port
    // 25, as does a name without a port.
    const struct {
        const char* text;
        int port;
    } cases[] = {{"smtp.example.org", 25}, {"smtp.example.org:587", 587}, {"[::1]:465", 465}, {"::1", 25}};
    for (const auto& c : cases) {
        CSmtpMailer mailer;
        mailer.SetServer(c.text);
        EXPECT_EQ(mailer.GetPort(), c.port) << c.text;
    }
}

}  // namespace

// Each byte arrives long before the time-out ends, so a limit that starts anew with every read
// would not run out. The test passes just if one deadline covers the whole reply or handshake.
TEST_F(SmtpMailer, AServerDrippingItsBytesIsGivenOneDeadlineForAReplyAndForTheTlsHandshake)
{
    // The server says its lines (each after the line the mailer sends that starts as given),
    // then drips its bytes one every 25 ms, each well inside the time-out, for a minute or two
    // in all (a busy machine only makes it longer); it stops once the mailer has given up.
    struct Step {
        std::string after;   // "" : at once
        std::string say;
    };
    // The drip outlasts the time-out by far: 2404 bytes at 25 ms take about 60 s, and 4101 bytes
    // about 103 s. The greeting has no line end, so it stays unfinished. The TLS header is built
    // with its length of 5, because it ends in a zero byte at which a plain literal would stop;
    // its last two bytes, 0x1000, announce the 4096 that follow.
    const struct {
        const char* what;
        std::vector<Step> steps;
        std::string dripped;
        int result;
    } cases[] = {
        {"the greeting", {}, "220-" + std::string(2400, 'x'), CSmtpMailer::kConnectFailed},
        // After STARTTLS, a TLS record of 4 KB answers the client's hello.
        {"the TLS handshake",
         {{"", "220 mail.example.org\r\n"},
          {"EHLO", "250-mail.example.org\r\n250 STARTTLS\r\n"},
          {"STARTTLS", "220 go ahead\r\n"}},
         std::string("\x16\x03\x03\x10\x00", 5) + std::string(4096, 'x'),
         CSmtpMailer::kNoSecureConnection},
    };
    WSADATA data;
    WSAStartup(MAKEWORD(2, 0), &data);
    for (const auto& c : cases) {
        int port = 0;
        SOCKET listener = ListenOnLoopback(&port);
        ASSERT_NE(listener, INVALID_SOCKET);
        // Both values are shared between the test and the server thread, hence atomic.
        std::atomic<bool> stop{false};
        std::atomic<size_t> sent{0};
        std::thread server([&] {
            SOCKET client = accept(listener, nullptr, nullptr);
            auto line = [&] {
                std::string got;
                char ch = 0;
                // Reads byte by byte up to the line feed, so nothing the mailer sends after that
                // line is consumed here.
                while (!stop && recv(client, &ch, 1, 0) == 1 && ch != '\n')
                    got += ch;
                return got;
            };
            bool scripted = true;
            // The first step that fails ends the script: a line with another start or a failed
            // send clears the flag, and the drip below is skipped. MSG_NOSIGNAL turns a write to a
            // closed connection into an error, where the signal would end the test process.
            for (const Step& step : c.steps)
                scripted = scripted && (step.after.empty() || line().rfind(step.after, 0) == 0) &&
                           send(client, step.say.data(), step.say.size(), MSG_NOSIGNAL) > 0;
            for (size_t i = 0; scripted && i < c.dripped.size() && !stop; ++i) {
                if (send(client, &c.dripped[i], 1, MSG_NOSIGNAL) != 1) break;
                ++sent;
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            closesocket(client);
        });

        CSmtpMailer mailer;
        mailer.SetServer(("127.0.0.1:" + std::to_string(port)).c_str());
        mailer.SetSender("anna@example.org");
        mailer.SetRecipient("ben@example.org");
        // Long enough for the server's lines and first byte on a busy machine, and still far
        // short of the drip's end.
        mailer.SetTimeout(5000);
        EXPECT_EQ(mailer.Send(nullptr), c.result) << c.what;
        // Given up while the server was still dripping, not at its end.
        EXPECT_GT(sent.load(), 0u) << c.what;
        // In 5 s about 200 bytes can go out, so the count stays well below the total if the
        // deadline holds.
        EXPECT_LT(sent.load(), c.dripped.size()) << c.what;
        // The result codes also stand for other failures; the text shows that it was the deadline.
        EXPECT_NE(std::string::npos, mailer.LastError().find("in time")) << c.what << ": " << mailer.LastError();
        // Ends the drip before join waits for the thread. The thread refers to variables of this
        // round, so it has to be finished before the round ends.
        stop = true;
        server.join();
        closesocket(listener);
    }
    WSACleanup();
}
