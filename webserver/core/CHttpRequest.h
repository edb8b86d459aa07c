// One request worker of the web server: takes accepted connections from the server's ring
// and answers each (plain TCP or TLS): reads the request with a bounded buffer and time-outs,
// parses its header and parameters, finds or creates the browser's session, and answers with
// a static file, a catalogue image, a JSON action or an error page. An HTTP/1.1 connection
// stays open for further requests (keep-alive) while no other connection waits for a worker;
// the read and write time-outs end idle ones.
#pragma once

#include "core/CThreadBase.h"
#include "core/CUtf8Converter.h"
#include "webserver/core/CDocumentRoot.h"
#include "webserver/core/CHttpQueryParser.h"

#include <cstdint>
#include <memory>
#include <string>

class CPreviewSource;
class CWebServer;
typedef struct ssl_st SSL;

class CHttpRequest : public CThreadBase
{
public:
    static constexpr int32_t kBufferSize = 32767;   // request line and header, at most
    static constexpr int32_t kMaxBody = 8192;       // form body of a POST
    static constexpr int32_t kMaxSessionId = 63;
    static constexpr int32_t kMaxRequestsPerConnection = 1000;
    static constexpr int kConnectionEnded = 1;

    explicit CHttpRequest(CWebServer* server);
    ~CHttpRequest() override;

    // Reads and answers one connection and closes it: 0 answered; -1 invalid socket; -3 the
    // header did not fit or did not arrive in time; -5 nothing received; -6 a request that is
    // not answered (POST without body, other methods); -8 the TLS handshake failed.
    int ProcessRequest(int socket, bool fromLoopback);

protected:
    DWORD Run() override;

private:
    struct Request;
    struct SessionState;

    int ReadHeader();
    int ReadRequest(Request& request, int32_t served);
    bool AwaitNextRequest();
    long Receive(char* data, size_t length);
    bool SendAll(const char* data, size_t length);
    void Finish();

    void Route(Request& request);
    void LookUpSession(Request& request);
    void SendResponse(const Request& request, const char* status, const char* contentType, const std::string& body,
                      const std::string& extraHeaders = {});
    void SendJson(const Request& request, const std::string& json) { SendResponse(request, "200 OK", "application/json", json); }
    void ServeImage(Request& request);
    // Adds the last answer's bytes to the logged-in account's count.
    void CountServedBytes(const Request& request);
    void ServeAction(Request& request, const std::string& action);
    std::string RootFolderJson();
    std::string TreeFolderJson(int64_t medium);
    std::string FolderContentJson(int64_t folder);
    uint8_t* CreatePreview(int64_t file, int32_t* size);
    std::string Utf8Name(const char* name);

    CWebServer* server;
    CUtf8Converter converter;
    std::unique_ptr<CPreviewSource> previews;
    std::unique_ptr<char[]> buffer;
    int32_t length = 0;
    int socket = -1;
    size_t lastSent = 0;
    std::string response;   // header and body of the answer being sent, reused
    bool sendFailed = false;   // header and body of the last response
    SSL* tls = nullptr;
};
