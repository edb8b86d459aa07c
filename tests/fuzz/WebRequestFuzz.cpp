// The web server's request parsing over arbitrary bytes: the request line's target through the
// path normaliser and the query parser, the header lines through the header parser, and what
// follows the blank line as a form body.
#include "webserver/core/CDocumentRoot.h"
#include "webserver/core/CHttpHeaderParser.h"
#include "webserver/core/CHttpQueryParser.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string request(reinterpret_cast<const char*>(data), size);
    const size_t headerEnd = request.find("\r\n\r\n");
    const std::string header = request.substr(0, headerEnd);
    const std::string body = headerEnd == std::string::npos ? std::string() : request.substr(headerEnd + 4);

    // "GET /path?query HTTP/1.1"
    const std::string line = header.substr(0, header.find("\r\n"));
    const size_t firstBlank = line.find(' ');
    const std::string target =
        firstBlank == std::string::npos ? line : line.substr(firstBlank + 1, line.find(' ', firstBlank + 1) - firstBlank - 1);
    std::string relative;
    if (CDocumentRoot::Normalise(target.substr(0, target.find('?')), relative) == CDocumentRoot::PathResult::Ok)
        CDocumentRoot::Extension(relative);

    CHttpQueryParser query;
    query.Parse(target.c_str());
    query.AddForm(body.data(), body.size());
    volatile const char* value = query.GetParam("action", "");
    (void)value;

    CHttpHeaderParser headers;
    headers.Parse(header.c_str(), int32_t(header.size()));
    return 0;
}
