// HTTP access to one server over libcurl: GET (into the client's buffer or a sink file), POST
// of form fields, upload of a file, a fetch that hands the headers to a sink, and the
// session-style POST (OpenSession, Connect, OpenPostRequest, SendRequest, ReadResponse).
//
// Every transfer accepts only http and https (redirects are followed, at most 10, and only to
// http or https; from https only to https), verifies TLS certificates, gives up when
// connecting takes over 30 s, when no byte arrives for 60 s or after 10 minutes in all, when a
// body of announced length falls so far behind that its rest cannot arrive in that time (see
// AnnouncedPace), and stops at the size cap (256 MB by default; the bytes received are counted, whether or not the
// server announced a length). A user name or password is never sent over plain http: such a
// transfer is refused. Requests name the program and its version as their User-Agent.
#pragma once

#include "core/CRootObject.h"
#include "core/CStringObject.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct sockaddr;
class CBinaryFile;
class CBoundedCounter;

// The proxy record that callers pass to the constructor (a fixed layout shared with the
// preferences code): use flag, NUL-terminated host, little-endian port.
struct HttpProxySettings {
    uint8_t use;
    char host[1027];
    int32_t port;
};
static_assert(sizeof(HttpProxySettings) == 1032, "proxy record layout");
static_assert(offsetof(HttpProxySettings, port) == 1028, "proxy record layout");

class CHttpClient : public CRootObject
{
public:
    static constexpr int32_t kUrlBufferSize = 8192;

    explicit CHttpClient(const HttpProxySettings* proxy);
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;
    ~CHttpClient() override;

    // The setters take over their argument (null leaves an empty text); true.
    virtual bool SetHost(CStringObject* text);
    virtual void GetHost(CStringObject* out);
    virtual bool SetExtraText(CStringObject* text);
    virtual void GetExtraText(CStringObject* out);
    virtual bool SetPath(CStringObject* text);
    virtual void GetPath(CStringObject* out);

    // Session-style POST to port 80 of the host (a bare host name, or "host:port"): OpenSession, Connect,
    // OpenPostRequest (object name), SendRequest (body), ReadResponse until it gives 0, Close.
    virtual bool OpenSession();
    virtual bool Connect();
    virtual bool OpenPostRequest(const CStringObject& objectName);
    virtual bool SendRequest(const CStringObject& body);
    // Copies up to `size` bytes of the answer and a NUL after them (the buffer holds
    // size + 1 bytes); the bytes copied, 0 at the end.
    virtual int32_t ReadResponse(char* buffer, int32_t size);

    // GET of host + path (+ "?" + query). True on success (an HTTP error status counts as
    // success), with `length` the body bytes received (0 on failure). Without a sink the
    // body is kept for CopyResponse.
    virtual bool Get(const char* query, int32_t* length);
    // Cleans up, frees the response and closes the session; true.
    virtual bool Close();
    // POST of host + path with the form fields as the body; the answer is not kept.
    virtual bool PostFields(const char* fields);
    // Copies `length` bytes of the response (at most what there is) and a NUL; true.
    virtual bool CopyResponse(char* buffer, int32_t length);
    // The write handler: body bytes to the sink or the response buffer; the count taken, or
    // 0 to end the transfer (size cap reached, sink write failed).
    virtual size_t OnData(const char* data, size_t size, size_t count);
    virtual void SetProgressListener(CBoundedCounter* listener);
    virtual void SetSink(CBinaryFile* sink);
    // Uploads the source (taken over and deleted) to the URL; false for a null source.
    virtual bool Upload(const char* url, const char* user, const char* password, CBinaryFile* source);
    // Fetches the URL and hands the header lines and then the body to the sink (taken over and
    // deleted); false for a null sink.
    virtual bool FetchWithHeaders(const char* url, const char* user, const char* password, CBinaryFile* sink);

    int32_t GetLastResult() const { return lastResult; }
    long GetLastStatus() const { return lastStatus; }
    void SetMaxResponseSize(int64_t bytes) { maxResponseSize = bytes; }
    // A GET keeps only the first `bytes` bytes of the body and ends the transfer once it has
    // them, a success (0: the whole body).
    void SetReadLimit(int32_t bytes) { readLimit = bytes; }
    // Seconds to connect, without any byte arriving, and for the whole transfer (30, 60, 600).
    void SetTimeouts(long connectSeconds, long stallSeconds, long totalSeconds)
    {
        connectTimeout = connectSeconds;
        stallTimeout = stallSeconds;
        totalTimeout = totalSeconds;
    }
    // A file of trusted root certificates used instead of the system's (a private server's
    // own authority); empty: the system's roots. Certificates are checked either way.
    void SetTrustedRoots(const std::string& file) { trustedRoots = file; }
    // Asked before every connection (the first and each redirect's) with the address it would
    // go to; false refuses it, and the transfer fails. The connection goes to exactly the
    // address that was asked about, so a name cannot resolve one way for the check and another
    // for the connection.
    using AddressFilter = std::function<bool(const sockaddr*)>;
    void SetAddressFilter(AddressFilter filter) { addressFilter = std::move(filter); }
    const AddressFilter& GetAddressFilter() const { return addressFilter; }
    const char* GetResponse() const { return response; }
    int32_t GetResponseLength() const { return responseLength; }

protected:
    CStringObject host;
    CStringObject extraText;
    CStringObject path;
    bool session = false;
    bool connection = false;
    bool request = false;
    char urlBuffer[kUrlBufferSize] = {};
    const char* acceptTypes[2] = {"*/*", nullptr};
    void* transfer = nullptr;
    int32_t lastResult = 0;
    char* response = nullptr;
    int32_t responseLength = 0;
    CBoundedCounter* progressListener = nullptr;
    CBinaryFile* sink = nullptr;
    bool useProxy = false;
    char proxyHost[1027] = {};
    int32_t proxyPort = 0;

private:
    // Runs one transfer on `url` with the common options; `configure` adds the rest.
    template <typename Configure>
    bool Perform(const std::string& url, const char* user, const char* password, Configure configure);
    void ResetResponse();

    std::string requestObject;     // the session-style POST's object name
    std::string sessionAnswer;     // its answer, read piecewise
    size_t sessionRead = 0;
    long lastStatus = 0;
    int64_t maxResponseSize = int64_t(256) << 20;
    int32_t readLimit = 0;
    bool readLimitReached = false;
    long connectTimeout = 30;
    long stallTimeout = 60;
    long totalTimeout = 600;
    std::string trustedRoots;
    AddressFilter addressFilter;
};
