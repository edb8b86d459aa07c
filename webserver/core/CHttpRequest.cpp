#include "webserver/core/CHttpRequest.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CPreviewSource.h"
#include "catalogue/CatalogTreeNode.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageDecoder.h"
#include "imaging/CImageLoadJob.h"
#include "imaging/CImageRecord.h"
#include "platform/KernelSockets.h"
#include "webserver/CUserManager.h"
#include "catalogue/CScopedConnection.h"
#include "webserver/core/CHttpConnection.h"
#include "webserver/core/CHttpRequestFrame.h"
#include "webserver/core/CHttpHeaderParser.h"
#include "webserver/core/CJsonArray.h"
#include "webserver/core/CJsonObject.h"
#include "webserver/core/CLoginThrottle.h"
#include "webserver/core/CWebServer.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <strings.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>

struct CHttpRequest::Request
{
    bool loopback = false;
    std::string peer;   // the client's address
    bool keepAlive = false;
    bool head = false;   // HEAD: the header of a GET's answer, without its body
    const char* refusal = nullptr;   // a method that is not served: its status
    std::string method;
    std::string target;
    std::string host;
    std::string relative;
    std::string cookieId;
    std::string sessionId;
    bool loggedIn = false;
    std::string userId;
    CHttpQueryParser params;
};

namespace
{
constexpr const char* kApiVersion = "1.0";
// Every element of a listing array is an object element of this name.
constexpr const char* kListingElement = "e";

bool ParseId(const char* text, int64_t* id)
{
    if (!text || !*text || std::strlen(text) > 18)
        return false;
    for (const char* p = text; *p; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
    *id = std::stoll(text);
    return true;
}

const char* ContentType(const std::string& extension)
{
    if (extension == "html" || extension == "htm")
        return "text/html; charset=utf-8";
    if (extension == "css")
        return "text/css";
    if (extension == "js")
        return "text/javascript";
    if (extension == "png")
        return "image/png";
    if (extension == "gif")
        return "image/gif";
    if (extension == "jpg" || extension == "jpeg")
        return "image/jpeg";
    if (extension == "svg")
        return "image/svg+xml";
    if (extension == "ico")
        return "image/x-icon";
    if (extension == "json")
        return "application/json";
    return "application/octet-stream";
}

// Files the login page needs: anyone may fetch them, also over plain HTTP.
bool IsPublicStatic(const std::string& extension)
{
    return extension == "css" || extension == "js" || extension == "png" || extension == "gif" ||
           extension == "svg" || extension == "ico";
}

bool IsLoginPage(const std::string& relative)
{
    return strcasecmp(relative.c_str(), "login.html") == 0 || strcasecmp(relative.c_str(), "nologin.html") == 0 ||
           strcasecmp(relative.c_str(), "index.html") == 0;
}

bool IsValidHost(const std::string& host)
{
    if (host.empty() || host.size() > 255)
        return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

std::string NotLoggedInJson()
{
    CJsonObject answer;
    answer.AddString("status", "0");
    answer.AddString("error", "not logged in");
    return answer.ToString();
}

// One line on the error output per failed login; the name is the client's text, so only its
// printable characters are written.
void LogFailedLogin(const char* name, const std::string& address, const char* reason)
{
    std::string shown;
    for (const char* p = name; p && *p && shown.size() < 64; ++p)
        shown += std::isprint(static_cast<unsigned char>(*p)) ? *p : '?';
    std::fprintf(stderr, "tovix: web login of \"%s\" from %s failed: %s\n", shown.c_str(),
                 address.empty() ? "?" : address.c_str(), reason);
}

std::string SlashedName(const char* name)
{
    std::string text = name ? name : "";
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}
}

CHttpRequest::CHttpRequest(CWebServer* server) : server(server) {}

CHttpRequest::~CHttpRequest()
{
    Kill(INFINITE);
}

void CHttpRequest::OnStop()
{
    if (server)
        server->WakeTakers();
}

DWORD CHttpRequest::Run()
{
    while (!IsStopRequested()) {
        std::unique_ptr<CHttpConnection> next = server->TakeConnection(*this);
        if (!next)
            continue;
        Answer(*next);
        // Most answers fit the socket's buffer: written here, the loop only finishes the rest.
        if (!next->output.empty())
            next->Write();
        server->ReturnConnection(std::move(next));
    }
    previews.reset();   // its connection belongs to this thread
    return 0;
}

bool CHttpRequest::Answer(CHttpConnection& target, bool onlyWithoutWaiting)
{
    connection = &target;
    withoutWaiting = onlyWithoutWaiting;
    deferred = false;
    target.ClearOutput();
    target.keepAlive = false;
    Request request;
    request.loopback = target.IsLoopback();
    request.peer = target.Peer();
    if (ParseRequest(target, request)) {
        request.keepAlive = request.keepAlive && target.served + 1 < CHttpConnection::kMaxRequests;
        if (request.refusal) {
            const bool method = std::strncmp(request.refusal, "405", 3) == 0 || std::strncmp(request.refusal, "501", 3) == 0;
            SendResponse(request, request.refusal, "text/plain", "", method ? "Allow: GET, HEAD, POST\r\n" : "");
        } else {
            LookUpSession(request);
            Route(request);
        }
        target.keepAlive = request.keepAlive;
    }
    connection = nullptr;
    if (deferred) {
        target.ClearOutput();   // the request stays in the input, whole, for a worker
        target.keepAlive = false;
        return false;
    }
    target.input.erase(0, std::min(target.requestLength, target.input.size()));
    target.headerLength = target.requestLength = 0;
    return true;
}

bool CHttpRequest::Defer()
{
    if (withoutWaiting)
        deferred = true;
    return deferred;
}

int CHttpRequest::ProcessRequest(int socket, bool fromLoopback)
{
    if (socket < 0)
        return -1;
    CHttpConnection target(socket, fromLoopback, {}, server->IsHttps() ? server->GetTlsContext() : nullptr);
    using Io = CHttpConnection::Io;
    auto deadline = CHttpConnection::Clock::now() + std::chrono::milliseconds(server->GetConnectionTimeout());
    // Waits until the socket is ready as `io` asks; false at the deadline.
    auto await = [&](Io io) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - CHttpConnection::Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready{socket, static_cast<short>(io == Io::kWantWrite ? POLLOUT : POLLIN), 0};
        return ::poll(&ready, 1, static_cast<int>(left.count())) > 0;
    };
    for (Io io; target.phase == CHttpConnection::Phase::kHandshake;)
        if ((io = target.Handshake()) == Io::kFailed || (io != Io::kDone && !await(io)))
            return -8;
    for (;;) {
        const Io io = target.Read(CHttpRequestFrame::kMaxHeader + CHttpRequestFrame::kMaxBody);
        if (io == Io::kFailed)
            return target.served > 0 ? 0 : -5;
        switch (CHttpRequestFrame::Measure(target.input, &target.headerLength, &target.requestLength)) {
        case CHttpRequestFrame::Result::kIncomplete:
            if (target.PeerClosed() || io == Io::kDone || !await(io))
                return target.input.empty() ? (target.served > 0 ? 0 : -5) : -3;
            continue;
        case CHttpRequestFrame::Result::kComplete:
            break;
        default:
            return -3;
        }
        Answer(target);
        if (target.output.empty())
            return -6;
        for (Io written; (written = target.Write()) != Io::kDone;)
            if (written == Io::kFailed || !await(written))
                return 0;
        ++target.served;
        if (!target.keepAlive || target.served >= CHttpConnection::kMaxRequests)
            return 0;
        deadline = CHttpConnection::Clock::now() + std::chrono::milliseconds(server->GetConnectionTimeout());
    }
}

// Parses the request at the front of the connection's input, which the frame measured whole.
bool CHttpRequest::ParseRequest(CHttpConnection& target, Request& request)
{
    const int headerLength = static_cast<int>(target.headerLength);
    const char* bytes = target.input.data();

    // Request line: method, target, version, after the empty lines that may come first (the
    // frame measured the line valid).
    const std::string_view header(bytes, static_cast<size_t>(headerLength));
    const size_t lineStart = CHttpRequestFrame::RequestLineStart(header);
    const size_t lineEnd = header.find('\n', lineStart);
    std::string_view line = header.substr(lineStart, lineEnd - lineStart);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::string_view method, path, version;
    if (!CHttpRequestFrame::SplitRequestLine(line, &method, &path, &version))
        return false;
    request.method = method;
    request.target = path;
    request.head = request.method == "HEAD";
    const bool isGet = request.method == "GET" || request.head;
    const bool isPost = request.method == "POST";
    request.keepAlive = version == "HTTP/1.1";
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        // Another major or minor version may mean what this server would read differently.
        request.refusal = "505 HTTP Version Not Supported";
        request.keepAlive = false;
        return true;
    }
    if (!isGet && !isPost) {
        // Methods HTTP knows are not allowed here; anything else is not implemented.
        static const char* const kKnown[] = {"PUT", "DELETE", "OPTIONS", "PATCH", "CONNECT", "TRACE"};
        const bool known = std::any_of(std::begin(kKnown), std::end(kKnown),
                                       [&](const char* name) { return request.method == name; });
        request.refusal = known ? "405 Method Not Allowed" : "501 Not Implemented";
        request.keepAlive = false;
        return true;
    }

    std::unique_ptr<CTextTupleList> headers =
        CHttpHeaderParser().Parse(bytes + lineEnd + 1, headerLength - static_cast<int>(lineEnd) - 1);
    for (int32_t i = 0; headers && i < headers->Count(); ++i) {
        CTextTuple* tuple = headers->GetAt(i);
        if (tuple->Text1Equals("Host")) {
            request.host = tuple->GetText2();
        } else if (tuple->Text1Equals("Connection")) {
            request.keepAlive = strcasecmp(tuple->GetText2(), "keep-alive") == 0 ||
                                (request.keepAlive && strcasecmp(tuple->GetText2(), "close") != 0);
        } else if (tuple->Text1Equals("Cookie")) {
            std::string_view parts = tuple->GetText2();
            while (!parts.empty()) {
                const size_t end = std::min(parts.find(';'), parts.size());
                std::string_view part = parts.substr(0, end);
                parts.remove_prefix(std::min(end + 1, parts.size()));
                part.remove_prefix(std::min(part.find_first_not_of(" \t"), part.size()));
                if (part.size() > 10 && strncasecmp(part.data(), "PHPSESSID=", 10) == 0)
                    request.cookieId = part.substr(10, kMaxSessionId);
            }
        }
    }

    request.params.Parse(request.target.c_str());
    // The body the frame measured belongs to this request whatever its method: a GET's body is
    // read and dropped, never taken for a second request.
    const size_t bodyLength = target.requestLength - target.headerLength;
    if (isPost) {
        // Only a form body is taken (the login); an empty one is a form without fields. The
        // connection ends with the answer.
        if (bodyLength > 0)
            request.params.AddForm(bytes + headerLength, bodyLength);
        request.keepAlive = false;
    }
    return true;
}

void CHttpRequest::LookUpSession(Request& request)
{
    // Only a login makes a session (its token first): other requests take no slot.
    std::lock_guard guard(server->GetSessionLock());
    CWebSessionTable& table = server->GetSessionTable();
    CWebSession* session = table.FindSession(request.cookieId.c_str());
    if (session && (table.IsExpired(*session) || (session->IsLoggedIn() && !IsAccountValid(*session)))) {
        table.RemoveSession(session);
        session = nullptr;
    }
    if (!session)
        return;
    session->Touch();
    request.sessionId = session->GetId();
    request.loggedIn = session->IsLoggedIn();
    const char* user = session->GetValue("userid");
    request.userId = user ? user : "";
}

bool CHttpRequest::IsAccountValid(const CWebSession& session) const
{
    // The account switched off, renamed or deleted since the login ends its sessions.
    CUserManager* users = server->GetUserManager();
    const char* name = session.GetValue("username");
    const char* userId = session.GetValue("userid");
    std::string idText;
    int32_t active = 0;
    return users && name && userId && users->GetUser(name, nullptr, &idText, &active) && active == 1 &&
           idText == userId;
}

void CHttpRequest::SendResponse(const Request& request, const char* status, const char* contentType,
                                const std::string& body, const std::string& extraHeaders)
{
    // Header and body in one buffer and one write (one TLS record for a thumbnail): a header
    // sent apart would wait for the peer's delayed acknowledgement.
    std::string& response = connection->output;
    response.clear();
    response += "HTTP/1.1 ";
    response += status;
    response += "\r\nServer: TovixImageServer\r\n";
    if (!request.sessionId.empty()) {
        response += "Set-Cookie: PHPSESSID=";
        response += request.sessionId;
        response += "; Path=/; HttpOnly; SameSite=Strict";
        response += connection->IsTls() ? "; Secure\r\n" : "\r\n";
    }
    response += "Content-Type: ";
    response += contentType;
    response += "\r\nContent-Length: ";
    response += std::to_string(body.size());
    response += "\r\nCache-Control: no-store\r\n";
    // The pages load only their own scripts, styles and pictures (and the big picture as a
    // blob), are never framed and tell other sites nothing.
    response += "X-Content-Type-Options: nosniff\r\n"
                "Content-Security-Policy: default-src 'self'; img-src 'self' blob:; object-src 'none'; "
                "base-uri 'none'; form-action 'self'; frame-ancestors 'none'\r\n"
                "Referrer-Policy: no-referrer\r\n"
                "X-Frame-Options: DENY\r\n";
    // A browser that reached the server over TLS once does not go back to plain HTTP.
    if (connection->IsTls())
        response += "Strict-Transport-Security: max-age=31536000\r\n";
    response += request.keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    response += extraHeaders;
    response += "\r\n";
    if (!request.head)
        response += body;
    lastSent = response.size();
}

void CHttpRequest::Route(Request& request)
{
    const std::string rawPath = request.target.substr(0, request.target.find('?'));
    switch (CDocumentRoot::Normalise(rawPath, request.relative)) {
    case CDocumentRoot::PathResult::Invalid:
        SendResponse(request, "400 Bad Request", "text/plain", "bad request\n");
        return;
    case CDocumentRoot::PathResult::Forbidden:
        SendResponse(request, "403 Forbidden", "text/plain", "forbidden\n");
        return;
    case CDocumentRoot::PathResult::Ok:
        break;
    }
    const std::string extension = CDocumentRoot::Extension(request.relative);
    const char* actionParam = request.params.GetParam("action", "");
    const std::string action = actionParam ? actionParam : "";
    const CDocumentRoot root(server->GetDocumentRoot());

    // Plain HTTP from another machine carries no passwords and no pictures.
    const bool secure = connection->IsTls() || request.loopback;
    if (!secure && !IsPublicStatic(extension) && !(IsLoginPage(request.relative) && action.empty())) {
        if (!IsValidHost(request.host)) {
            SendResponse(request, "400 Bad Request", "text/plain", "bad request\n");
            return;
        }
        SendResponse(request, "301 Moved Permanently", "text/plain", "",
                     "Location: https://" + request.host + request.target + "\r\n");
        return;
    }

    std::string content;
    if (IsPublicStatic(extension)) {
        if (root.Read(request.relative, content))
            SendResponse(request, "200 OK", ContentType(extension), content);
        else
            SendResponse(request, "404 Not Found", "text/plain", "not found\n");
        return;
    }
    if (extension == "jpg" || extension == "jpeg") {
        ServeImage(request);
        return;
    }
    if (const Action* known = FindAction(action)) {
        ServeAction(request, *known);
        return;
    }
    if (strcasecmp(request.relative.c_str(), "index.html") == 0 && !request.loggedIn) {
        root.Read("nologin.html", content);
        SendResponse(request, "200 OK", ContentType("html"), content);
        return;
    }
    if (!request.loggedIn && !IsLoginPage(request.relative)) {
        SendResponse(request, "403 Forbidden", "text/plain", "not logged in\n");
        return;
    }
    if (!root.Read(request.relative, content)) {
        SendResponse(request, "404 Not Found", "text/plain", "not found\n");
        return;
    }
    SendResponse(request, "200 OK", ContentType(extension), content);
}

const CHttpRequest::Action* CHttpRequest::FindAction(const std::string& name)
{
    static const Action kActions[] = {
        {"gettoken", false, &CHttpRequest::ServeToken},
        {"dologin", false, &CHttpRequest::ServeLogin},
        {"logoff", false, &CHttpRequest::ServeLogoff},
        {"gettreefolder", true, &CHttpRequest::ServeTreeFolder},
        {"getrootfolder", true, &CHttpRequest::ServeRootFolder},
        {"getfoldercontent", true, &CHttpRequest::ServeFolderContent},
    };
    for (const Action& action : kActions)
        if (name == action.name)
            return &action;
    return nullptr;
}

void CHttpRequest::ServeAction(Request& request, const Action& action)
{
    // Logins hash passwords and the folder lists read the catalogue: a worker's task.
    if (Defer())
        return;
    if (action.needsLogin && !request.loggedIn) {
        SendJson(request, NotLoggedInJson());
        return;
    }
    (this->*action.serve)(request);
}

void CHttpRequest::ServeToken(Request& request)
{
    // A new cookie, which the token is bound to with the address; the table is only touched to
    // end the browser's session, as asking for a new login logs the old one off.
    const std::string cookie = CWebSession::NewRandomId();
    const std::string token = server->GetServerTokens().Issue(TokenBinding(request.peer, cookie));
    {
        std::lock_guard guard(server->GetSessionLock());
        CWebSessionTable& table = server->GetSessionTable();
        table.RemoveSession(table.FindSession(request.sessionId.c_str()));
    }
    request.sessionId = cookie;
    CJsonObject answer;
    answer.AddString("servertoken", token.c_str());
    SendJson(request, answer.ToString());
}

std::string CHttpRequest::TokenBinding(const std::string& peer, std::string cookie)
{
    std::transform(cookie.begin(), cookie.end(), cookie.begin(), [](char c) { return std::toupper(c); });
    return peer + '\n' + cookie;   // an address holds no line break
}

void CHttpRequest::ServeLogin(Request& request)
{
    const char* name = request.params.GetParam("name", "");
    const char* token = request.params.GetParam("token", "");
    const char* password = request.params.GetParam("password", "");
    CJsonObject answer;
    if (!*name || !*token) {
        answer.AddString("status", "0");
        SendJson(request, answer.ToString());
        return;
    }
    std::string given = token;
    std::transform(given.begin(), given.end(), given.begin(), [](char c) { return std::tolower(c); });
    // The password only travels in a POST body, never in a target that logs keep.
    const bool tokenMatches =
        !request.cookieId.empty() &&
        server->GetServerTokens().Verify(given, TokenBinding(request.peer, request.cookieId));
    CUserManager* users = server->GetUserManager();
    const bool posted = strcasecmp(request.method.c_str(), "POST") == 0;
    int64_t id = -1;
    CLoginThrottle::Clock::duration wait{};
    bool sharedWait = false;
    if (tokenMatches && posted && users) {
        // Guessing is slowed per account and address and per address; an attempt inside
        // its wait is not checked at all, and told so. The check takes its turn before the
        // password is hashed, so workers asking at once do not all pass.
        CLoginThrottle& throttle = server->GetLoginThrottle();
        wait = throttle.Reserve(name, request.peer, CLoginThrottle::Clock::now(), &sharedWait);
        if (wait > CLoginThrottle::Clock::duration::zero()) {
            LogFailedLogin(name, request.peer, "too many failures, wait");
        } else if ((id = users->VerifyLogin(name, password)) > 0) {
            throttle.Succeeded(name, request.peer);
        } else {
            throttle.Failed(name, request.peer);
            LogFailedLogin(name, request.peer, "wrong name or password");
        }
    }
    bool loggedIn = false;
    if (id > 0) {
        const std::string bytes = users->GetBytesServedText(name);
        std::lock_guard guard(server->GetSessionLock());
        CWebSessionTable& table = server->GetSessionTable();
        // A session of its own from here on, with an id no one saw before the login.
        table.RemoveSession(table.FindSession(request.cookieId.c_str()));
        CWebSession* session = table.CreateLogin(std::to_string(id), request.peer);
        session->SetValue("username", name);
        session->SetValue("bytesserved", bytes.c_str());
        // What changes state (log off, create a picture) is posted with this token, which only
        // the gallery's own pages can read.
        session->SetValue("sessiontoken", NewToken().c_str());
        request.sessionId = session->GetId();
        loggedIn = true;
    }
    answer.AddString("name", name);
    answer.AddString("token", token);
    answer.AddString("status", loggedIn ? "1" : "0");
    if (wait > CLoginThrottle::Clock::duration::zero()) {
        // The wait in whole seconds, rounded up, for the page to say; in minutes as before.
        answer.AddString("error", "too many attempts");
        answer.AddInt("retryminutes", std::chrono::ceil<std::chrono::minutes>(wait).count());
        answer.AddInt("retryseconds", std::chrono::ceil<std::chrono::seconds>(wait).count());
        // A pace shared with other addresses: its next turn may go to another, so the wait
        // told is no promise.
        if (sharedWait)
            answer.AddString("retryshared", "1");
    }
    answer.AddString("apiversion", kApiVersion);
    answer.AddString("tovixversion", server->GetVersionText().c_str());
    SendJson(request, answer.ToString());
}

void CHttpRequest::ServeLogoff(Request& request)
{
    if (!HasSessionToken(request)) {
        SendJson(request, "{\"status\":\"0\",\"error\":\"post with the session's token\"}");
        return;
    }
    {
        std::lock_guard guard(server->GetSessionLock());
        CWebSessionTable& table = server->GetSessionTable();
        table.RemoveSession(table.FindSession(request.sessionId.c_str()));
    }
    CJsonObject answer;
    answer.AddString("status", "1");
    SendJson(request, answer.ToString());
}

void CHttpRequest::ServeRootFolder(Request& request)
{
    SendJson(request, GetRootFolderJson(request));
}

void CHttpRequest::ServeTreeFolder(Request& request)
{
    int64_t medium = 0;
    if (!ParseId(request.params.GetParam("medienid", "0"), &medium) || medium < 1)
        SendJson(request, "{\"status\":\"0\",\"error\":\"medienid ist0: FEHLER!\"}");
    else
        SendJson(request, GetTreeFolderJson(medium));
}

void CHttpRequest::ServeFolderContent(Request& request)
{
    int64_t folder = 0;
    ParseId(request.params.GetParam("folderid", "0"), &folder);
    SendJson(request, GetFolderContentJson(folder));
}

std::string CHttpRequest::Utf8Name(const char* name)
{
    const std::string slashed = SlashedName(name);
    char out[1024];
    converter.ToUtf8(slashed.c_str(), out, 1023);
    return out;
}

std::string CHttpRequest::NewToken()
{
    std::string token = CWebSession::NewRandomId();
    std::transform(token.begin(), token.end(), token.begin(), [](char c) { return std::tolower(c); });
    return token;
}

std::string CHttpRequest::SessionValue(const Request& request, const char* name)
{
    std::lock_guard guard(server->GetSessionLock());
    CWebSession* session = server->GetSessionTable().FindSession(request.sessionId.c_str());
    const char* value = session ? session->GetValue(name) : nullptr;
    return value ? value : "";
}

bool CHttpRequest::HasSessionToken(const Request& request)
{
    if (strcasecmp(request.method.c_str(), "POST") != 0 || !request.loggedIn)
        return false;
    const std::string expected = SessionValue(request, "sessiontoken");
    const std::string given = request.params.GetParam("token", "");
    return !expected.empty() && given.size() == expected.size() &&
           CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

std::string CHttpRequest::GetRootFolderJson(const Request& request)
{
    CMainCatalog* db = server->GetCatalogue();
    CScopedConnection conn(db);
    if (!conn.IsOpen())
        return {};
    std::unique_ptr<CPtrList> media(db->ListMedia(conn.get(), true));
    CJsonObject answer;
    answer.AddInt("num", media ? media->Count() : 0);
    answer.AddString("apiversion", kApiVersion);
    answer.AddString("tovixversion", server->GetVersionText().c_str());
    answer.AddString("sessiontoken", SessionValue(request, "sessiontoken").c_str());
    auto* array = new CJsonArray("rootfolder");
    for (auto* node = media ? static_cast<CatalogTreeNode*>(media->Iterate(true)) : nullptr; node;
         node = static_cast<CatalogTreeNode*>(media->Iterate(false))) {
        auto* element = new CJsonObject;
        element->AddString("name", Utf8Name(node->name).c_str());
        element->AddInt("medienid", node->mediumId);
        array->AddObject(kListingElement, element);
    }
    answer.AddArray(array);
    return answer.ToString();
}

std::string CHttpRequest::GetTreeFolderJson(int64_t medium)
{
    CMainCatalog* db = server->GetCatalogue();
    CScopedConnection conn(db);
    if (!conn.IsOpen())
        return {};
    std::unique_ptr<CPtrList> folders(db->ListFolders(medium, conn.get()));
    int32_t minimum = 0;
    const int32_t maximum = db->GetFolderDepthRange(medium, &minimum, conn.get());
    CJsonObject answer;
    answer.AddInt("num", folders ? folders->Count() : 0);
    answer.AddInt("mindepth", minimum);
    answer.AddInt("maxdepth", maximum);
    auto* array = new CJsonArray("rootfolder");
    for (auto* node = folders ? static_cast<CatalogTreeNode*>(folders->Iterate(true)) : nullptr; node;
         node = static_cast<CatalogTreeNode*>(folders->Iterate(false))) {
        auto* element = new CJsonObject;
        element->AddString("name", Utf8Name(node->name).c_str());
        element->AddInt("medienid", node->mediumId);
        element->AddInt("folderid", node->folderId);
        element->AddInt("deep", node->depth);
        element->AddInt("numimages", static_cast<int32_t>(node->imageCount));
        array->AddObject(kListingElement, element);
    }
    answer.AddArray(array);
    return answer.ToString();
}

std::string CHttpRequest::GetFolderContentJson(int64_t folder)
{
    CMainCatalog* db = server->GetCatalogue();
    CPtrList images(true);
    {
        CScopedConnection conn(db);
        if (!conn.IsOpen())
            return {};
        db->ListFolderImages(folder, conn.get(), &images, nullptr);
    }
    CJsonObject answer;
    answer.AddInt("num", images.Count());
    auto* array = new CJsonArray("images");
    for (auto* record = static_cast<CImageRecord*>(images.Iterate(true)); record;
         record = static_cast<CImageRecord*>(images.Iterate(false))) {
        auto* element = new CJsonObject;
        element->AddString("name", Utf8Name(record->filename).c_str());
        element->AddInt("filesid", record->fileId);
        array->AddObject(kListingElement, element);
    }
    answer.AddArray(array);
    return answer.ToString();
}

void CHttpRequest::ServeImage(Request& request)
{
    const CDocumentRoot root(server->GetDocumentRoot());
    std::string content;
    if (!request.loggedIn) {
        root.Read("not-loggedin.jpg", content);
        SendResponse(request, "200 OK", "image/jpeg", content);
        return;
    }
    int64_t file = 0;
    CThumbnailMemoryCache::Bytes kept;
    if (ParseId(request.params.GetParam("filesid", "0"), &file) && file > 0) {
        const bool big = std::strcmp(request.params.GetParam("action", ""), "bigimage") == 0;
        // Making a picture writes to the catalogue: only posted from the gallery's own page.
        const bool create = big && std::strcmp(request.params.GetParam("createimage", "0"), "1") == 0 &&
                            HasSessionToken(request);
        // Pictures served in the last second are served again from memory.
        CThumbnailMemoryCache& memory = big ? server->GetPreviewCache() : server->GetThumbnailCache();
        // The loop hands a miss to a worker: the worker, not the loop, reads it anew.
        kept = memory.Find(file, CThumbnailMemoryCache::Clock::now(), !withoutWaiting);
        // Not in memory: the cache folder or the catalogue is read, on a worker.
        if (!kept && Defer())
            return;
        bool fromCatalogue = false;
        const std::string folder = GetCacheFilePath(big);
        if (!kept && !folder.empty()) {
            std::ifstream cached(folder + "image_" + std::to_string(file) + ".jpg", std::ios::binary);
            std::ostringstream bytes;
            if (cached && bytes << cached.rdbuf())
                content = bytes.str();
        }
        if (!kept && content.empty() && server->GetCatalogue()) {
            if (!previews) {
                // One connection per worker for its whole life: opening the catalogue costs
                // more than reading a thumbnail.
                previews = std::make_unique<CPreviewSource>(server->GetCatalogue());
                previews->OpenKeptConnection(false);
            }
            int32_t size = 0, width = 0, height = 0, algo = 0;
            uint8_t* data = big ? previews->LoadPreviewKept(false, file, &size, &width, &height, &algo)
                                : previews->LoadThumbnail(false, file, &size, &width, &height, &algo);
            if (data && size > 0 && algo == 0) {   // raw pixel rows are no JPEG a browser can show
                content.assign(reinterpret_cast<char*>(data), static_cast<size_t>(size));
                fromCatalogue = true;
            }
            delete[] data;
            if (content.empty() && create) {
                // One decode a session, and never all workers decoding: the rest come back.
                const CPreviewDecodeGate::Pass pass = server->GetPreviewDecodes().Enter(request.sessionId);
                if (!pass) {
                    SendResponse(request, "503 Service Unavailable", "text/plain", "busy, try again\n",
                                 "Retry-After: 1\r\n");
                    return;
                }
                data = CreatePreview(file, &size);
                if (data)
                    content.assign(reinterpret_cast<char*>(data), static_cast<size_t>(size));
                delete[] data;
            }
        }
        // A full-size picture is kept only as the catalogue holds it, and each one served from
        // there or from memory counts as a view.
        if (!kept && !content.empty() && (!big || fromCatalogue)) {
            kept = std::make_shared<const std::string>(std::move(content));
            memory.Store(file, kept);
        }
        if (big && kept)
            server->GetPreviewViews().Add(file);
    }
    if (kept) {
        SendResponse(request, "200 OK", "image/jpeg", *kept);
        AddBytesServed(request);
        return;
    }
    if (content.empty())
        root.Read("no-image.jpg", content);
    SendResponse(request, "200 OK", "image/jpeg", content);
    AddBytesServed(request);
}

std::string CHttpRequest::GetCacheFilePath(bool big) const
{
    const WebServerSettings& settings = server->GetTlsSettings();
    if (!settings.cacheOn)
        return {};
    std::string folder = big ? settings.previewCacheFolder : settings.thumbnailCacheFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

void CHttpRequest::AddBytesServed(const Request& request)
{
    int64_t user = 0;
    CUserManager* users = server->GetUserManager();
    if (users && ParseId(request.userId.c_str(), &user) && user > 0 &&
        users->AddBytesServed(user, static_cast<int64_t>(lastSent)) == 0) {
        std::lock_guard guard(server->GetSessionLock());
        if (CWebSession* session = server->GetSessionTable().FindSession(request.sessionId.c_str()))
            session->SetValue("bytesserved", std::to_string(lastSent).c_str());
    }
}

uint8_t* CHttpRequest::CreatePreview(int64_t file, int32_t* size)
{
    *size = 0;
    CMainCatalog* db = server->GetCatalogue();
    CFileTypeRegistry* registry = server->GetFileTypeRegistry();
    if (!db || !registry)
        return nullptr;
    CStringObject path;
    {
        CScopedConnection conn(db);
        if (!conn.IsOpen() || !db->GetFilePath(file, conn.get(), &path) || !path.CStr())
            return nullptr;
    }
    const int32_t quality = server->GetPreviewQuality();
    CImageLoadJob job(registry, 1024, 1024, new CStringObject(path.CStr()), quality);
    // A picture with an embedded profile is converted to sRGB, the space browsers assume.
    int32_t iccSize = 0;
    std::unique_ptr<uint8_t[]> icc(job.GetEmbeddedIccProfile(&iccSize));
    ColorTransformSpec colour;
    if (icc) {
        colour.inputProfile = cmsOpenProfileFromMem(icc.get(), static_cast<cmsUInt32Number>(iccSize));
        colour.outputProfile = cmsCreate_sRGBProfile();
        colour.enabled = colour.inputProfile && colour.outputProfile;
    }
    int32_t mode = 0, width = 0, height = 0;
    uint8_t* data = job.Run(&mode, &width, &height, size, nullptr, false, colour.enabled ? &colour : nullptr, 0, nullptr);
    if (colour.inputProfile)
        cmsCloseProfile(colour.inputProfile);
    if (colour.outputProfile)
        cmsCloseProfile(colour.outputProfile);
    if (!data || mode != 0 || *size <= 0) {
        delete[] data;
        *size = 0;
        return nullptr;
    }
    previews->StorePreview(false, file, data, *size, width, height, 0, quality, new CStringObject(path.CStr()));
    return data;
}
