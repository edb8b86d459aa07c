#include "core/CHttpClient.h"
#include "core/AsciiText.h"
#include "core/CBinaryFile.h"
#include "core/CBoundedCounter.h"
#include "core/CAddressClassifier.h"
#include "core/ProgramVersion.h"

#include "core/CCurlLibrary.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include <sys/socket.h>

namespace {

// Who asks: servers may tell this program from a browser.
const std::string kUserAgent = std::string(kProgramName) + "/" + kProgramVersion;

// Before every connection, to the address resolved for it: a refused one is never connected to.
curl_socket_t OpenCheckedSocket(void* client, curlsocktype purpose, curl_sockaddr* address)
{
    const auto& allow = static_cast<CHttpClient*>(client)->GetAddressFilter();
    if (purpose != CURLSOCKTYPE_IPCXN || (allow && !allow(&address->addr))) {
        std::fprintf(stderr, "tovix: refusing to connect to %s\n", CAddressClassifier::Text(&address->addr).c_str());
        return CURL_SOCKET_BAD;
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// The loaded library; every transfer begins with CurlLoaded, so the others find it there.
const CCurlLibrary& Curl() { return *CCurlLibrary::Get(); }
bool CurlLoaded() { return CCurlLibrary::Get() != nullptr; }

// A host written as an address with a trailing dot goes to the resolver as a name; it is
// rewritten to the address, so that the address filter and not a name look-up meets it.
void WriteHostAsAddress(char* url, size_t size)
{
    CURLU* parts = Curl().url();
    char* host = nullptr;
    if (parts && Curl().url_set(parts, CURLUPART_URL, url, 0) == CURLUE_OK &&
        Curl().url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        const std::string numeric = CAddressClassifier::NumericHost(host);
        char* rewritten = nullptr;
        if (numeric != host && Curl().url_set(parts, CURLUPART_HOST, numeric.c_str(), 0) == CURLUE_OK &&
            Curl().url_get(parts, CURLUPART_URL, &rewritten, 0) == CURLUE_OK && std::strlen(rewritten) < size)
            std::memcpy(url, rewritten, std::strlen(rewritten) + 1);
        Curl().free(rewritten);
    }
    Curl().free(host);
    Curl().url_cleanup(parts);
}


size_t WriteHandler(char* data, size_t size, size_t count, void* client)
{
    return static_cast<CHttpClient*>(client)->OnData(data, size, count);
}

// A body whose length was announced must keep a pace at which its rest can arrive in the
// transfer's time: a server that announces more than it sends and holds the connection, or
// dribbles just enough bytes to never fall silent, is let go once, at the pace it kept since
// its body began, the rest would take more than twice the time left. It is judged only after
// kJudgeAfter, so a slow start counts for little; a body of unknown length is left to the stall
// and total limits alone.
struct AnnouncedPace
{
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kJudgeAfter{5};

    Clock::time_point deadline;
    Clock::time_point bodyStart;
    curl_off_t announced = 0;
    curl_off_t last = 0;

    // False ends the transfer.
    bool Keeps(curl_off_t total, curl_off_t now, Clock::time_point at)
    {
        if (total != announced || now < last) {   // a new body (the answer to a redirect)
            announced = total;
            bodyStart = at;
        }
        last = now;
        if (total <= 0 || now >= total || at - bodyStart < kJudgeAfter)
            return true;
        const double seconds = std::chrono::duration<double>(at - bodyStart).count();
        const double left = std::chrono::duration<double>(deadline - at).count();
        const double rest = static_cast<double>(total - now);
        return rest <= 2.0 * (static_cast<double>(now) / seconds) * left;
    }
};

int ProgressHandler(void* pace, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t, curl_off_t)
{
    return static_cast<AnnouncedPace*>(pace)->Keeps(downloadTotal, downloadNow, AnnouncedPace::Clock::now()) ? 0 : 1;
}

size_t DiscardHandler(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// A sink file and the bytes it may still take: the size cap holds also when the server
// announces no length (a chunked answer, or one that ends when the connection closes).
struct CountedSink
{
    CBinaryFile* file;
    int64_t room;
};

size_t SinkHandler(char* data, size_t size, size_t count, void* sink)
{
    const size_t n = size * count;
    auto* counted = static_cast<CountedSink*>(sink);
    if (!counted || !counted->file || n == 0 || static_cast<int64_t>(n) > counted->room)
        return 0;
    counted->room -= static_cast<int64_t>(n);
    return static_cast<size_t>(counted->file->Write(data, static_cast<int32_t>(n)));
}

size_t UploadReader(char* buffer, size_t size, size_t count, void* source)
{
    int32_t got = 0;
    static_cast<CBinaryFile*>(source)->ReadInto(buffer, static_cast<int32_t>(size * count), &got);
    return got > 0 ? static_cast<size_t>(got) : 0;
}

}  // namespace

CHttpClient::CHttpClient(const HttpProxySettings* proxy)
{
    if (proxy) {
        useProxy = proxy->use != 0;
        if (proxy->host[0] != 0) {
            std::memcpy(proxyHost, proxy->host, sizeof(proxyHost));
            proxyHost[sizeof(proxyHost) - 1] = 0;
        }
        proxyPort = proxy->port;
    }
}

CHttpClient::~CHttpClient()
{
    Close();
}

bool CHttpClient::SetHost(CStringObject* text)
{
    host.Assign(text && text->CStr() ? text->CStr() : "");
    delete text;
    return true;
}

void CHttpClient::GetHost(CStringObject* out)
{
    if (out)
        out->Assign(host.CStr());
}

bool CHttpClient::SetExtraText(CStringObject* text)
{
    extraText.Assign(text && text->CStr() ? text->CStr() : "");
    delete text;
    return true;
}

void CHttpClient::GetExtraText(CStringObject* out)
{
    if (out)
        out->Assign(extraText.CStr());
}

bool CHttpClient::SetPath(CStringObject* text)
{
    path.Assign(text && text->CStr() ? text->CStr() : "");
    delete text;
    return true;
}

void CHttpClient::GetPath(CStringObject* out)
{
    if (out)
        out->Assign(path.CStr());
}

void CHttpClient::ResetResponse()
{
    std::free(response);
    response = nullptr;
    responseLength = 0;
}

template <typename Configure>
bool CHttpClient::Perform(const std::string& url, const char* user, const char* password, Configure configure)
{
    lastStatus = 0;
    if (!CurlLoaded()) {
        lastResult = CURLE_FAILED_INIT;
        return false;
    }
    if (url.size() >= sizeof(urlBuffer)) {
        lastResult = CURLE_URL_MALFORMAT;
        return false;
    }
    std::memcpy(urlBuffer, url.c_str(), url.size() + 1);
    WriteHostAsAddress(urlBuffer, sizeof urlBuffer);
    const bool https = ascii::StartsWithNoCase(url.c_str(), "https://");
    if (!https && !ascii::StartsWithNoCase(url.c_str(), "http://")) {
        lastResult = CURLE_UNSUPPORTED_PROTOCOL;
        return false;
    }
    const bool credentials = (user && *user) || (password && *password);
    if (credentials && !https) {
        std::fprintf(stderr, "tovix: refusing to send a user name and password over plain http to %s\n", urlBuffer);
        lastResult = CURLE_LOGIN_DENIED;
        return false;
    }
    CURL* curl = Curl().easy_init();
    if (!curl) {
        lastResult = CURLE_FAILED_INIT;
        return false;
    }
    transfer = curl;
    Curl().easy_setopt(curl, CURLOPT_URL, urlBuffer);
    Curl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect never leaves https for plain http; redirects with credentials stay on https,
    // and the credentials never go to another host.
    Curl().easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, credentials || https ? "https" : "http,https");
    Curl().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    Curl().easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    Curl().easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
    Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!trustedRoots.empty())
        Curl().easy_setopt(curl, CURLOPT_CAINFO, trustedRoots.c_str());
    Curl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connectTimeout);
    Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stallTimeout);
    Curl().easy_setopt(curl, CURLOPT_TIMEOUT, totalTimeout);
    AnnouncedPace pace;
    if (totalTimeout > 0) {   // zero: no time limit, so any pace will do
        pace.deadline = AnnouncedPace::Clock::now() + std::chrono::seconds(totalTimeout);
        Curl().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ProgressHandler);
        Curl().easy_setopt(curl, CURLOPT_XFERINFODATA, &pace);
        Curl().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    Curl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxResponseSize));
    Curl().easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent.c_str());
    if (addressFilter) {
        Curl().easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &OpenCheckedSocket);
        Curl().easy_setopt(curl, CURLOPT_OPENSOCKETDATA, this);
    }
    char proxy[1100];
    if (useProxy && proxyHost[0] && proxyPort > 0) {
        std::snprintf(proxy, sizeof(proxy), "%s:%d", proxyHost, proxyPort);
        Curl().easy_setopt(curl, CURLOPT_PROXY, proxy);
        Curl().easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    } else {
        Curl().easy_setopt(curl, CURLOPT_PROXY, "");  // no proxy from the environment either
    }
    std::string userPassword;
    if (credentials) {
        userPassword = std::string(user ? user : "") + ":" + (password ? password : "");
        Curl().easy_setopt(curl, CURLOPT_USERPWD, userPassword.c_str());
    }
    configure(curl);
    const CURLcode result = Curl().easy_perform(curl);
    Curl().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &lastStatus);
    Curl().easy_cleanup(curl);
    transfer = nullptr;
    lastResult = static_cast<int32_t>(result);
    return result == CURLE_OK;
}

bool CHttpClient::Get(const char* query, int32_t* length)
{
    if (length)
        *length = 0;
    std::string url = std::string(host.CStr() ? host.CStr() : "") + (path.CStr() ? path.CStr() : "");
    if (query)
        url += std::string("?") + query;
    ResetResponse();
    readLimitReached = false;
    const bool ok = Perform(url, nullptr, nullptr, [this](CURL* curl) {
        Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteHandler);
        Curl().easy_setopt(curl, CURLOPT_WRITEDATA, this);
    });
    // A transfer ended at the read limit ends with a write error, but has all that was asked.
    if (!ok && !(readLimitReached && !sink)) {
        ResetResponse();
        return false;
    }
    if (length)
        *length = responseLength;
    return true;
}

size_t CHttpClient::OnData(const char* data, size_t size, size_t count)
{
    size_t n = size * count;
    if (readLimit > 0 && !sink && static_cast<int64_t>(responseLength) + static_cast<int64_t>(n) >= readLimit) {
        n = static_cast<size_t>(readLimit - responseLength);   // the rest is not read
        readLimitReached = true;
    }
    if (static_cast<int64_t>(responseLength) + static_cast<int64_t>(n) > maxResponseSize)
        return 0;  // over the size cap: ends the transfer with an error
    if (sink) {
        if (n > 0 && sink->Write(data, static_cast<int32_t>(n)) != static_cast<int32_t>(n))
            return 0;  // the file could not take the data (disk full): the transfer fails
        responseLength += static_cast<int32_t>(n);
    } else {
        char* grown = static_cast<char*>(std::realloc(response, static_cast<size_t>(responseLength) + n + 1));
        if (!grown)
            return 0;
        response = grown;
        std::memcpy(response + responseLength, data, n);
        responseLength += static_cast<int32_t>(n);
        response[responseLength] = 0;
    }
    if (progressListener)
        progressListener->Set(responseLength);
    return readLimitReached ? 0 : n;   // 0 ends the transfer at the limit
}

bool CHttpClient::Close()
{
    ResetResponse();
    session = connection = request = false;
    requestObject.clear();
    sessionAnswer.clear();
    sessionRead = 0;
    return true;
}

bool CHttpClient::PostFields(const char* fields)
{
    const std::string url = std::string(host.CStr() ? host.CStr() : "") + (path.CStr() ? path.CStr() : "");
    const std::string body = fields ? fields : "";
    return Perform(url, nullptr, nullptr, [&body](CURL* curl) {
        Curl().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        Curl().easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
        Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DiscardHandler);
    });
}

bool CHttpClient::CopyResponse(char* buffer, int32_t length)
{
    if (!buffer)
        return true;
    int32_t n = length < 0 ? 0 : length;
    if (!response)
        n = 0;
    else if (n > responseLength)
        n = responseLength;
    if (n > 0)
        std::memcpy(buffer, response, static_cast<size_t>(n));
    buffer[n] = 0;
    return true;
}

void CHttpClient::SetProgressListener(CBoundedCounter* listener)
{
    progressListener = listener;
}

void CHttpClient::SetSink(CBinaryFile* sinkIn)
{
    sink = sinkIn;
}

bool CHttpClient::Upload(const char* url, const char* user, const char* password, CBinaryFile* source)
{
    std::unique_ptr<CBinaryFile> owned(source);
    if (!source || !url)
        return false;
    ResetResponse();
    const int32_t size = source->GetSize();
    source->Seek(0, true);
    if (!CurlLoaded())
        return false;
    // No "Expect: 100-continue": the server answers at once, and no second is lost waiting.
    curl_slist* headers = Curl().slist_append(nullptr, "Expect:");
    const bool ok = Perform(url, user, password, [source, size, headers](CURL* curl) {
        Curl().easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        Curl().easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        Curl().easy_setopt(curl, CURLOPT_READFUNCTION, &UploadReader);
        Curl().easy_setopt(curl, CURLOPT_READDATA, source);
        Curl().easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size < 0 ? 0 : size));
        Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DiscardHandler);
    });
    Curl().slist_free_all(headers);
    return ok;
}

bool CHttpClient::FetchWithHeaders(const char* url, const char* user, const char* password, CBinaryFile* sinkIn)
{
    std::unique_ptr<CBinaryFile> owned(sinkIn);
    if (!sinkIn || !url)
        return false;
    // Header lines and body count against the size cap together.
    CountedSink counted{sinkIn, maxResponseSize};
    return Perform(url, user, password, [&counted](CURL* curl) {
        Curl().easy_setopt(curl, CURLOPT_HEADERFUNCTION, &SinkHandler);
        Curl().easy_setopt(curl, CURLOPT_HEADERDATA, &counted);
        Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, &SinkHandler);
        Curl().easy_setopt(curl, CURLOPT_WRITEDATA, &counted);
    });
}

// ---- the session-style POST ------------------------------------------------------------------

bool CHttpClient::OpenSession()
{
    session = true;
    return true;
}

bool CHttpClient::Connect()
{
    connection = session && host.CStr() && *host.CStr();
    return connection;
}

bool CHttpClient::OpenPostRequest(const CStringObject& objectName)
{
    if (!connection)
        return false;
    requestObject = objectName.CStr() ? objectName.CStr() : "";
    if (requestObject.empty() || requestObject[0] != '/')
        requestObject.insert(0, "/");
    request = true;
    return true;
}

bool CHttpClient::SendRequest(const CStringObject& body)
{
    if (!request)
        return false;
    // Port 80 unless the host names another ("host:port").
    const std::string url = std::string("http://") + host.CStr() + requestObject;
    const std::string data = body.CStr() ? body.CStr() : "";
    sessionAnswer.clear();
    sessionRead = 0;
    ResetResponse();
    if (!CurlLoaded())
        return false;
    CBinaryFile* savedSink = sink;
    sink = nullptr;
    curl_slist* accept = Curl().slist_append(nullptr, "Accept: */*");
    const bool ok = Perform(url, nullptr, nullptr, [this, &data, accept](CURL* curl) {
        Curl().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
        Curl().easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, data.c_str());
        Curl().easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
        Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteHandler);
        Curl().easy_setopt(curl, CURLOPT_WRITEDATA, this);
        Curl().easy_setopt(curl, CURLOPT_HTTPHEADER, accept);
    });
    Curl().slist_free_all(accept);
    sink = savedSink;
    if (ok && response)
        sessionAnswer.assign(response, static_cast<size_t>(responseLength));
    ResetResponse();
    return ok;
}

int32_t CHttpClient::ReadResponse(char* buffer, int32_t size)
{
    if (!buffer || size <= 0 || sessionRead >= sessionAnswer.size())
        return 0;
    const size_t n = std::min(static_cast<size_t>(size), sessionAnswer.size() - sessionRead);
    std::memcpy(buffer, sessionAnswer.data() + sessionRead, n);
    buffer[n] = 0;
    sessionRead += n;
    return static_cast<int32_t>(n);
}
