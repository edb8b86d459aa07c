/*
 * Builds a mail message and delivers it in one SMTP session. The setters keep one-line copies of
 * the account, addresses and subject, and a raw copy of the body, which may come from
 * BuildMultipartBody. Send opens a connection and Converse walks through TLS, login, envelope,
 * data and quit, stopping at the first unexpected reply with that step's result code and usually a
 * reason in lastError. Body text may use any line ends until PrepareData makes them CR LF, while
 * headers are built with CR LF directly. The boundary given to Send must be the one the body was
 * built with.
 */
#include "mail/CSmtpMailer.h"

#include "core/CPtrList.h"
#include "mail/CMailConnection.h"
#include "mail/MailAttachment.h"
#include "platform/Kernel.h"
#include "platform/KernelSockets.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>

namespace {


// A header value or an envelope address must stay on its line: CR and LF go.
std::string OneLine(const char* text)
{
    std::string out;
    for (const char* p = text; *p != 0; ++p)
        if (*p != '\r' && *p != '\n') out.push_back(*p);
    return out;
}

// An address goes between angle brackets; brackets and controls inside it would break out.
std::string CleanAddress(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (static_cast<unsigned char>(c) > 32 && c != '<' && c != '>') out.push_back(c);
    return out;
}

bool IsPlainAscii(const std::string& text)
{
    for (unsigned char c : text)
        if (c >= 127 || (c < 32 && c != '\t')) return false;
    return true;
}

// Text that cannot go out as 7-bit lines: bytes above 127 or a line over SMTP's limit.
bool NeedsEncoding(const char* text, size_t length)
{
    size_t line = 0;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 128 || c == 0) return true;
        // The count restarts at either line-break character, so 990 bytes between breaks pass and
        // the 991st asks for encoding.
        line = (c == '\n' || c == '\r') ? 0 : line + 1;
        if (line > 990) return true;
    }
    return false;
}

// The file name of the path without its last extension, plus ".jpg"; "image%d.jpg" without a
// folder part. Quotes and controls are dropped so the name stays one quoted parameter.
std::string AttachmentName(const char* path, int index)
{
    // Only the last extension goes: "a/trip.old.png" gives "trip.old.jpg", while a bare "trip.png"
    // with index 3 gives "image3.jpg".
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    const char* cut = slash > backslash ? slash : backslash;
    if (cut == nullptr) return "image" + std::to_string(index) + ".jpg";
    std::string name = cut + 1;
    const size_t point = name.rfind('.');
    if (point != std::string::npos) name.erase(point);
    std::string clean;
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 32 && c != '"' && c != '\\') clean.push_back(c);
    return clean + ".jpg";
}

// Parameter lines naming an attachment; a non-ASCII name goes as RFC 2231 and RFC 2047 forms.
std::string NameParameters(const std::string& name)
{
    if (IsPlainAscii(name))
        return "Content-Type: image/jpeg;\n\tname=\"" + name + "\"\nContent-Transfer-Encoding: base64\n"
               "Content-Disposition: attachment;\n\tfilename=\"" + name + "\"\n";
    std::string percent;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            percent.push_back(static_cast<char>(c));
        } else {
            char hex[4];
            std::snprintf(hex, sizeof(hex), "%%%02X", c);
            percent += hex;
        }
    }
    std::string encoded = CSmtpMailer::EncodeHeaderText(name);
    for (size_t at = encoded.find("\r\n"); at != std::string::npos; at = encoded.find("\r\n"))
        encoded.erase(at, 2);  // one encoded-word sequence inside a quoted parameter
    return "Content-Type: image/jpeg;\n\tname=\"" + encoded + "\"\nContent-Transfer-Encoding: base64\n"
           "Content-Disposition: attachment;\n\tfilename*=UTF-8''" + percent + "\n";
}

std::string MessageId(const std::string& sender)
{
    std::random_device random;
    char unique[64];
    std::snprintf(unique, sizeof(unique), "%08x%08x.%08x", random(), random(), static_cast<unsigned>(GetTickCount()));
    std::string domain = "localhost";
    const size_t at = sender.rfind('@');
    if (at != std::string::npos && at + 1 < sender.size()) domain = sender.substr(at + 1);
    return "<" + std::string(unique) + "@" + domain + ">";
}

int64_t SecondsOf(const SYSTEMTIME& t)
{
    // Days from the civil date (proleptic Gregorian), so that local minus UTC gives the offset.
    int y = t.wYear;
    const int m = t.wMonth;
    y -= m <= 2 ? 1 : 0;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.wDay - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 makes the count start at 1 January 1970: for that day the era part is 4 * 146097 =
    // 584388 and doe is 135080, which sum to 719468, so days is 0.
    const int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
    return days * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
}

}  // namespace

CSmtpMailer::CSmtpMailer() = default;

CSmtpMailer::~CSmtpMailer()
{
    delete[] body;
}

// A port in the text replaces the current one; without one the port stays as it was. "[::1]:587"
// gives server "::1" and port 587, "name:25" gives "name" and 25, and "::1" is kept whole.
void CSmtpMailer::SetServer(const char* text)
{
    if (text == nullptr) return;
    std::string value = OneLine(text);
    // "[v6]:port", "[v6]", "name:port"; a bare IPv6 address (two colons or more) has no port.
    if (!value.empty() && value.front() == '[') {
        const size_t close = value.find(']');
        if (close != std::string::npos) {
            if (close + 1 < value.size() && value[close + 1] == ':') port = std::atoi(value.c_str() + close + 2);
            value = value.substr(1, close - 1);
        }
    } else if (std::count(value.begin(), value.end(), ':') == 1) {
        const size_t colon = value.find(':');
        port = std::atoi(value.c_str() + colon + 1);
        value.erase(colon);
    }
    server = value;
}

bool CSmtpMailer::LogsIn(const std::string& user)
{
    // "?" is what an account never filled in holds.
    return !user.empty() && user != "?";
}

// A user of "" or "?" means no login, so the password matters only when a real user is set; server
// and sender must be filled in either case.
bool CSmtpMailer::IsAccountComplete(const std::string& server, const std::string& user, const std::string& password,
                                    const std::string& sender)
{
    auto filled = [](const std::string& value) { return !value.empty() && value != "?"; };
    return filled(server) && filled(sender) && (!LogsIn(user) || filled(password));
}

void CSmtpMailer::SetUser(const char* text)
{
    if (text != nullptr) user = OneLine(text);
}

void CSmtpMailer::SetPassword(const char* text)
{
    if (text != nullptr) password = OneLine(text);
}

void CSmtpMailer::SetSender(const char* text)
{
    if (text != nullptr) sender = CleanAddress(OneLine(text));
}

void CSmtpMailer::SetRecipient(const char* text)
{
    if (text != nullptr) recipient = CleanAddress(OneLine(text));
}

void CSmtpMailer::SetSubject(const char* text)
{
    if (text != nullptr) subject = OneLine(text);
}

void CSmtpMailer::SetBody(const char* data, int32_t length)
{
    // Null data or a negative length leaves the former body in place; a failed allocation, by
    // contrast, leaves no body at all.
    if (data == nullptr || length < 0) return;
    delete[] body;
    // Cleared before the allocation, so that returning early on failure does not leave a freed
    // pointer for the destructor to delete again.
    body = nullptr;
    bodyLength = 0;
    body = new (std::nothrow) char[static_cast<size_t>(length) + 1];
    if (body == nullptr) return;
    std::memcpy(body, data, static_cast<size_t>(length));
    body[length] = 0;
    bodyLength = length;
}

// Returns a new NUL-terminated array that the caller must free with delete[], or null for a
// negative length, missing data or no memory. Length 0 gives an empty string, not null.
char* CSmtpMailer::Base64Encode(const uint8_t* data, int32_t length, int32_t* outLength)
{
    if (outLength != nullptr) *outLength = 0;
    if (length < 0 || (data == nullptr && length > 0)) return nullptr;
    const size_t size = (static_cast<size_t>(length) + 2) / 3 * 4;
    char* out = new (std::nothrow) char[size + 1];
    if (out == nullptr) return nullptr;
    const size_t o = length > 0 ? static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out), data, length)) : 0;
    out[o] = 0;
    if (outLength != nullptr) *outLength = static_cast<int32_t>(o);
    return out;
}

std::string CSmtpMailer::Base64Lines(const uint8_t* data, size_t length)
{
    // 57 bytes make one line of 76 characters.
    constexpr size_t kLineBytes = 57;
    // Room for full lines of 76 characters and a line feed: 100 bytes reserve 2 * 77 = 154, of
    // which 77 + 61 = 138 are used, and the resize below drops the rest.
    std::string lines((length + kLineBytes - 1) / kLineBytes * 77, '\0');
    size_t written = 0;
    for (size_t at = 0; at < length; at += kLineBytes) {
        const size_t chunk = std::min(kLineBytes, length - at);
        // EVP_EncodeBlock writes the characters and a NUL, which the line feed overwrites.
        const int characters = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&lines[written]), data + at,
                                               static_cast<int>(chunk));
        written += static_cast<size_t>(characters);
        lines[written++] = '\n';
    }
    lines.resize(written);
    return lines;
}

std::string CSmtpMailer::EncodeHeaderText(const std::string& text)
{
    if (IsPlainAscii(text)) return text;
    // Encoded words of at most 75 characters: 45 bytes of text each, cut between characters.
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        // 45 bytes become 60 characters, and with the 12 of "=?UTF-8?B?" and "?=" a word has 72.
        // The end then backs off UTF-8 continuation bytes, but the at + 1 limit leaves at least
        // one byte per word, so the outer loop also ends on malformed text.
        size_t end = std::min(at + 45, text.size());
        while (end > at + 1 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        const std::string lines = Base64Lines(reinterpret_cast<const uint8_t*>(text.data() + at), end - at);
        std::string word = "=?UTF-8?B?";
        for (char c : lines)
            if (c != '\n') word.push_back(c);
        word += "?=";
        if (!out.empty()) out += "\r\n ";
        out += word;
        at = end;
    }
    return out;
}

// Makes text fit for the DATA phase: CR LF, a lone CR and a lone LF each become CR LF, and a dot
// at a line start is doubled, since a line with a single dot ends the message. "a", LF, ".b"
// becomes "a", CR LF, "..b".
std::string CSmtpMailer::PrepareData(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 50 + 4);
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.') out.push_back('.');
        out.push_back(c);
        lineStart = false;
    }
    return out;
}

std::string CSmtpMailer::DateHeaderValue()
{
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    SYSTEMTIME local;
    SYSTEMTIME utc;
    GetSystemTime(&utc);
    GetLocalTime(&local);
    int64_t offset = SecondsOf(local) - SecondsOf(utc);
    // Rounds to the nearest minute: 7201 seconds give 7231 / 60 = 120, so "+0200"; -19800 give
    // -19830 / 60 = -330, so "-0530".
    offset = (offset >= 0 ? offset + 30 : offset - 30) / 60;  // minutes; the two reads may straddle a second
    const char sign = offset < 0 ? '-' : '+';
    const int64_t magnitude = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof(text), "%s, %d %s %04d %02d:%02d:%02d %c%02d%02d", kDays[local.wDayOfWeek % 7],
                  local.wDay, kMonths[(local.wMonth + 11) % 12], local.wYear, local.wHour, local.wMinute,
                  local.wSecond, sign, static_cast<int>(magnitude / 60), static_cast<int>(magnitude % 60));
    return text;
}

// Returns a new array that the caller must free with delete[], or null when an argument is
// missing, no attachment had data or memory ran out. The pictures are used up on the way, even if
// null comes back after the loop, so a second call on the same list gives null.
char* CSmtpMailer::BuildMultipartBody(CPtrList* attachments, int32_t* outLength, const char* text,
                                      const char* boundary)
{
    if (outLength != nullptr) *outLength = 0;
    if (attachments == nullptr || attachments->Count() < 1 || text == nullptr || boundary == nullptr) return nullptr;
    attachments->SetIndexed(true);
    attachments->BuildIndex();

    const std::string delimiter = std::string("--") + boundary;
    const size_t textLength = std::strlen(text);
    std::string out;
    out += "This is a multi-part message in MIME format.\n";
    out += delimiter + "\n";
    if (NeedsEncoding(text, textLength)) {
        out += "Content-Type: text/plain;\n\tcharset=\"UTF-8\"\nContent-Transfer-Encoding: base64\n\n";
        out += Base64Lines(reinterpret_cast<const uint8_t*>(text), textLength);
        out += "\n";
    } else {
        out += "Content-Type: text/plain;\n\tcharset=\"UTF-8\"\nContent-Transfer-Encoding: 7bit\n\n";
        out += text;
        out += "\n\n";
    }
    int written = 0;
    for (int32_t i = 0; i < attachments->Count(); ++i) {
        auto* entry = static_cast<MailAttachment*>(attachments->GetAt(i));
        if (entry == nullptr) continue;
        if (entry->data != nullptr && entry->length > 0) {
            entry->path[sizeof(entry->path) - 1] = 0;
            out += delimiter + "\n";
            // Numbering follows the list position, so a skipped entry leaves a gap: if the second
            // has no data, the third still gets number 3.
            out += NameParameters(AttachmentName(entry->path, i + 1));
            out += "\n";
            out += Base64Lines(entry->data, static_cast<size_t>(entry->length));
            out += "\n\n";
            ++written;
        }
        delete[] entry->data;  // the JPEG is used once, whatever the recipients
        entry->data = nullptr;
    }
    if (written == 0) return nullptr;
    out += delimiter + "--";

    char* result = new (std::nothrow) char[out.size() + 1];
    if (result == nullptr) return nullptr;
    std::memcpy(result, out.c_str(), out.size() + 1);
    if (outLength != nullptr) *outLength = static_cast<int32_t>(out.size());
    return result;
}

// A boundary wins over encodeBody, since a multipart body labels its parts itself. With neither,
// no MIME headers are written, so the body must be plain 7-bit text. The empty line at the end
// separates headers from body.
std::string CSmtpMailer::BuildHeaders(const char* boundary, bool encodeBody) const
{
    std::string headers = "From: <" + sender + ">\r\n";
    if (boundary != nullptr) {
        headers += "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n boundary=\"" + OneLine(boundary) + "\"\r\n";
    } else if (encodeBody) {
        headers += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=\"UTF-8\"\r\n"
                   "Content-Transfer-Encoding: base64\r\n";
    }
    headers += "To: <" + recipient + ">\r\n";
    headers += "Subject: " + EncodeHeaderText(subject) + "\r\n";
    headers += "Date: " + DateHeaderValue() + "\r\n";
    headers += "Message-ID: " + MessageId(sender) + "\r\n";
    headers += "\r\n";
    return headers;
}

namespace {

// The server's EHLO reply offers this keyword (a line "250-STARTTLS" or "250 AUTH LOGIN ...").
bool Offers(const std::string& reply, const char* keyword)
{
    size_t start = 0;
    while (start < reply.size()) {
        size_t end = reply.find('\n', start);
        if (end == std::string::npos) end = reply.size();
        // The first four characters are the code and its separator: "250-STARTTLS" leaves
        // "STARTTLS". The keyword must be given in capitals and match a whole word, so "AUTH" fits
        // "AUTH LOGIN" but not "AUTHX".
        if (end - start > 4) {
            std::string line = reply.substr(start + 4, end - start - 4);
            for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const size_t length = std::strlen(keyword);
            if (line.compare(0, length, keyword) == 0 && (line.size() == length || line[length] == ' '))
                return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

int CSmtpMailer::Converse(CMailConnection& connection, const char* boundary)
{
    std::string reply;
    // Sends one command and reads its reply; an empty command just reads, as for the greeting. 251
    // also passes where 250 is expected, because it accepts a recipient whose mail will be
    // forwarded. The text stays in `reply`, where Offers looks for STARTTLS.
    auto step = [&](const std::string& command, int expected, int failure, const char* name) -> int {
        if (!command.empty() && !connection.SendAll(command)) {
            lastError = std::string(name) + ": " + connection.LastError();
            return failure;
        }
        const int code = connection.ReadReply(&reply);
        if (code == expected || (expected == 250 && code == 251)) return kOk;
        // The command is not put in lastError, as it may hold the password.
        lastError = std::string(name) + ": " + (code < 0 ? connection.LastError() : reply.substr(0, 200));
        return failure;
    };
    int result = 0;

    // In this mode TLS must come before the greeting, because the server says nothing until the
    // handshake is done.
    if ((tlsMode == TlsMode::Implicit || port == 465) && !connection.StartTls(server)) {
        lastError = connection.LastError();
        return kNoSecureConnection;
    }
    if ((result = step("", 220, kConnectFailed, "greeting")) != kOk) return result;
    const std::string hello = "EHLO " + (server.empty() ? std::string("localhost") : server) + "\r\n";
    if ((result = step(hello, 250, kHelloRefused, "EHLO")) != kOk) return result;
    if (!connection.IsTls() && Offers(reply, "STARTTLS")) {
        if ((result = step("STARTTLS\r\n", 220, kNoSecureConnection, "STARTTLS")) != kOk) return result;
        if (!connection.StartTls(server)) {
            lastError = connection.LastError();
            return kNoSecureConnection;
        }
        // What the server offered before TLS no longer counts afterwards, so the client has to
        // introduce itself again.
        if ((result = step(hello, 250, kHelloRefused, "EHLO")) != kOk) return result;
    }

    // Without a user the session goes straight on to the envelope, with TLS or not; with one, a
    // plain connection ends here before any part of the login is sent.
    if (LogsIn(user)) {
        if (!connection.IsTls()) {
            lastError = "the server offers no TLS; the login is not sent in the clear";
            return kNoSecureConnection;
        }
        // The server asks with 334 for the user and again for the password, each answered in
        // Base64 on its own line, and confirms with 235.
        if ((result = step("AUTH LOGIN\r\n", 334, kAuthRefused, "AUTH")) != kOk) return result;
        int32_t length = 0;
        char* encoded = Base64Encode(reinterpret_cast<const uint8_t*>(user.data()), static_cast<int32_t>(user.size()), &length);
        if (encoded == nullptr) return kNoMemory;
        std::string line = std::string(encoded) + "\r\n";
        delete[] encoded;
        if ((result = step(line, 334, kUserRefused, "user")) != kOk) return result;
        encoded = Base64Encode(reinterpret_cast<const uint8_t*>(password.data()), static_cast<int32_t>(password.size()), &length);
        if (encoded == nullptr) return kNoMemory;
        line = std::string(encoded) + "\r\n";
        std::memset(encoded, 0, static_cast<size_t>(length));
        delete[] encoded;
        result = step(line, 235, kPasswordRefused, "password");
        // Overwritten before the result is checked, so that a refused password takes this step
        // too.
        std::fill(line.begin(), line.end(), '\0');
        if (result != kOk) return result;
    }

    if ((result = step("MAIL FROM:<" + sender + ">\r\n", 250, kSenderRefused, "MAIL FROM")) != kOk) return result;
    if ((result = step("RCPT TO:<" + recipient + ">\r\n", 250, kRecipientRefused, "RCPT TO")) != kOk) return result;
    if ((result = step("DATA\r\n", 354, kDataRefused, "DATA")) != kOk) return result;

    // Decided once, so that the header and the body agree on the encoding. A multipart body is
    // left alone, as BuildMultipartBody has already encoded its parts.
    const bool encodeBody = boundary == nullptr && body != nullptr && NeedsEncoding(body, static_cast<size_t>(bodyLength));
    std::string message = BuildHeaders(boundary, encodeBody);
    if (body != nullptr) {
        if (encodeBody)
            message += PrepareData(Base64Lines(reinterpret_cast<const uint8_t*>(body), static_cast<size_t>(bodyLength)));
        else
            message += PrepareData(std::string(body, static_cast<size_t>(bodyLength)));
    }
    // The end mark needs a line of its own: "Hello" goes out as "Hello", CR LF, a dot, CR LF.
    // Without the break the server would keep waiting for more text. The mark is added after
    // PrepareData, which would double its dot.
    if (message.size() < 2 || message.compare(message.size() - 2, 2, "\r\n") != 0) message += "\r\n";
    message += ".\r\n";
    if ((result = step(message, 250, kMessageRefused, "message")) != kOk) return result;
    // The server has already accepted the message at this point, so kQuitRefused does not mean
    // that the mail was turned down.
    return step("QUIT\r\n", 221, kQuitRefused, "QUIT");
}

// Each call uses a new connection and leaves the body and settings in place, so a caller can
// change the recipient and send again.
int CSmtpMailer::Send(const char* boundary)
{
    lastError.clear();
    WSADATA data;
    WSAStartup(MAKEWORD(2, 0), &data);
    CMailConnection connection;
    connection.SetTimeout(timeout);
    connection.SetAuthorityFile(authorityFile);
    int result = kOk;
    if (!connection.Connect(server, port)) {
        lastError = connection.LastError();
        result = kConnectFailed;
    } else {
        result = Converse(connection, boundary);
    }
    // Closed explicitly because the connection's destructor runs only when the function ends,
    // after WSACleanup.
    connection.Close();
    WSACleanup();
    return result;
}
