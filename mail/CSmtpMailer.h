// Sends one e-mail message to one recipient through an SMTP server, and builds the MIME
// multipart body that carries JPEG images as Base64 attachments.
//
// Each Send is a whole conversation: connect, greeting, EHLO, TLS, login, envelope, data,
// QUIT. The login goes only over TLS: port 465 speaks TLS from the start, on every other port
// the mailer switches to TLS with STARTTLS when the server offers it. Without TLS a message
// is sent without login when the account has no user name ("" or the unset "?"), and refused
// (-2) when it has one, so that a password never crosses the network in the clear. The
// server's certificate must chain to a trusted authority and name the server.
#pragma once

#include <cstdint>
#include <string>

class CPtrList;

class CSmtpMailer
{
public:
    // Results of Send.
    static constexpr int kOk = 0;
    static constexpr int kNoMemory = -1;
    static constexpr int kNoSecureConnection = -2;  // TLS failed, or a login without TLS
    static constexpr int kNoCommandBuffer = -3;
    static constexpr int kConnectFailed = -4;       // lookup, connection, greeting (or its time-out)
    static constexpr int kHelloRefused = -5;
    static constexpr int kAuthRefused = -6;
    static constexpr int kUserRefused = -7;
    static constexpr int kPasswordRefused = -8;
    static constexpr int kSenderRefused = -9;
    static constexpr int kRecipientRefused = -10;
    static constexpr int kDataRefused = -11;
    static constexpr int kMessageRefused = -12;
    static constexpr int kQuitRefused = -14;

    enum class TlsMode { Automatic, Implicit };

    CSmtpMailer();
    CSmtpMailer(const CSmtpMailer&) = delete;
    CSmtpMailer& operator=(const CSmtpMailer&) = delete;
    virtual ~CSmtpMailer();

    // A null text leaves the field as it was. The server text may end in ":port" (a bare IPv6
    // address in brackets: "[::1]:587"); without one the port stays as it was (25 at first).
    virtual void SetServer(const char* text);
    virtual void SetUser(const char* text);
    // An account's user name left empty or at its unset mark "?" means: no login (a server
    // without TLS then still takes the mail); any other name logs in with the password.
    static bool LogsIn(const std::string& user);
    // Whether an account can send at all: server and sender filled in, and a password for a
    // user who logs in. The test mail and the sending judge an account by this alike.
    static bool IsAccountComplete(const std::string& server, const std::string& user, const std::string& password,
                                  const std::string& sender);
    virtual void SetPassword(const char* text);
    virtual void SetSender(const char* text);
    virtual void SetRecipient(const char* text);
    virtual void SetSubject(const char* text);
    // Copies length bytes; a null data pointer changes nothing.
    virtual void SetBody(const char* data, int32_t length);
    // boundary: the MIME boundary of a body made by BuildMultipartBody, or null for a plain
    // text message. Returns 0 or one of the negative codes above.
    virtual int Send(const char* boundary);
    // Base64 of the bytes without line breaks (delete[]); *outLength its length. Null (and 0)
    // when the buffer cannot be made.
    virtual char* Base64Encode(const uint8_t* data, int32_t length, int32_t* outLength);
    // The multipart body (delete[]) for the text and the MailAttachment entries of the list;
    // each entry's JPEG is consumed (freed and cleared) on the way. Null (and 0) for a
    // missing or empty list or when no image could be encoded. Lines end in LF; Send turns
    // them into CR LF.
    virtual char* BuildMultipartBody(CPtrList* attachments, int32_t* outLength, const char* text,
                                     const char* boundary);

    void SetPort(int value) { port = value; }
    int GetPort() const { return port; }
    // Implicit: TLS from the first byte whatever the port (465 implies it).
    void SetTlsMode(TlsMode mode) { tlsMode = mode; }
    // Limit of every wait for the server, in milliseconds (30 s at first).
    void SetTimeout(uint32_t milliseconds) { timeout = milliseconds; }
    // Authorities the server's certificate is checked against; the system's when empty.
    void SetAuthorityFile(const char* path) { authorityFile = path != nullptr ? path : ""; }
    // Why the last Send failed, for the log: the step and the server's reply; never a secret.
    const std::string& LastError() const { return lastError; }

    // Pieces of the message, public for the tests and the benchmark.
    // "=?UTF-8?B?...?=" words (folded) when the text is not plain printable ASCII.
    static std::string EncodeHeaderText(const std::string& text);
    // Base64 in lines of 76 characters, each ended by LF.
    static std::string Base64Lines(const uint8_t* data, size_t length);
    // CR LF line ends, and a point doubled at the start of every line.
    static std::string PrepareData(const std::string& text);
    // "Date:" value in the form mail programs expect, for the local time now.
    static std::string DateHeaderValue();

private:
    std::string BuildHeaders(const char* boundary, bool encodeBody) const;
    int Converse(class CMailConnection& connection, const char* boundary);

    int port = 25;
    std::string server;
    std::string user;
    std::string password;
    std::string sender;
    std::string recipient;
    std::string subject;
    char* body = nullptr;
    int32_t bodyLength = 0;
    TlsMode tlsMode = TlsMode::Automatic;
    uint32_t timeout = 30000;
    std::string authorityFile;
    std::string lastError;
};
