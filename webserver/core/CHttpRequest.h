// One request worker of the web server: takes connections with a complete request from the
// server's queue and answers each: parses its header and parameters, finds or creates the
// browser's session, and answers with a static file, a catalogue image, a JSON action or an
// error page. The worker writes what the socket takes at once; the connection loop writes the
// rest and waits for the connection's next request, so no worker waits on a client.
// The connection loop holds one that is never started: with it, the loop answers itself what
// is in memory (pages, pictures served in the last second), saving two thread hand-overs.
#pragma once

#include "core/CThreadBase.h"
#include "core/CUtf8Converter.h"
#include "webserver/core/CDocumentRoot.h"
#include "webserver/core/CHttpQueryParser.h"

#include <cstdint>
#include <memory>
#include <string>

class CHttpConnection;
class CPreviewSource;
class CWebSession;
class CWebServer;

class CHttpRequest : public CThreadBase
{
public:
    static constexpr int32_t kMaxSessionId = 63;

    explicit CHttpRequest(CWebServer* server);
    ~CHttpRequest() override;

    // Answers the complete request at the front of the connection's input into its output
    // and takes it from the input; an empty output means the request is closed unanswered
    // (methods other than GET and POST, a POST without a form body). With `withoutWaiting`
    // (the connection loop's own answers) only what needs no catalogue, login check or
    // picture file is answered: false leaves such a request in the input for a worker.
    bool Answer(CHttpConnection& connection, bool withoutWaiting = false);
    // Reads and answers the requests of one connection on the calling thread, waiting for each
    // at most the server's connection time-out, and closes it: 0 answered; -1 invalid socket;
    // -3 the header was refused or did not arrive in time; -5 nothing received; -6 a request
    // that is not answered; -8 the TLS handshake failed.
    int ProcessRequest(int socket, bool fromLoopback);

protected:
    DWORD Run() override;
    void OnStop() override;

private:
    struct Request;
    struct SessionState;

    // Parses the request at the front of the connection's input: false when it is not answered.
    bool ParseRequest(CHttpConnection& connection, Request& request);

    void Route(Request& request);
    void LookUpSession(Request& request);
    bool IsAccountValid(const CWebSession& session) const;
    void SendResponse(const Request& request, const char* status, const char* contentType, const std::string& body,
                      const std::string& extraHeaders = {});
    void SendJson(const Request& request, const std::string& json) { SendResponse(request, "200 OK", "application/json", json); }
    void ServeImage(Request& request);
    // Adds the last answer's bytes to the logged-in account's count.
    void AddBytesServed(const Request& request);
    // The thumbnail (or, big, the preview) cache folder ending in '/'; "" when the cache is
    // off or has no folder, so nothing is looked up beside the working directory.
    std::string GetCacheFilePath(bool big) const;
    // An action the gallery's pages ask for by name, and the member that answers it.
    struct Action
    {
        const char* name;
        bool needsLogin;   // else the answer is the not-logged-in JSON
        void (CHttpRequest::*serve)(Request& request);
    };
    // The known action of that name, or null.
    static const Action* FindAction(const std::string& name);
    // On a worker (deferred from the event loop), after the login check the action asks for.
    void ServeAction(Request& request, const Action& action);
    void ServeToken(Request& request);
    void ServeLogin(Request& request);
    void ServeLogoff(Request& request);
    void ServeRootFolder(Request& request);
    void ServeTreeFolder(Request& request);
    void ServeFolderContent(Request& request);
    std::string GetRootFolderJson(const Request& request);
    static std::string NewToken();
    // What a login's server token is bound to: the client's address and its cookie.
    static std::string TokenBinding(const std::string& peer, std::string cookie);
    std::string SessionValue(const Request& request, const char* name);
    // A POST of the logged-in session that carries its token (form field "token").
    bool HasSessionToken(const Request& request);
    std::string GetTreeFolderJson(int64_t medium);
    std::string GetFolderContentJson(int64_t folder);
    uint8_t* CreatePreview(int64_t file, int32_t* size);
    std::string Utf8Name(const char* name);

    CWebServer* server;
    CUtf8Converter converter;
    std::unique_ptr<CPreviewSource> previews;
    // In an answer without waiting: true when the request needs a worker.
    bool Defer();

    CHttpConnection* connection = nullptr;   // the one being answered
    bool withoutWaiting = false;
    bool deferred = false;
    size_t lastSent = 0;   // header and body of the last response
};
