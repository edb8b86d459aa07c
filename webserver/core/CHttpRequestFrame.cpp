#include "webserver/core/CHttpRequestFrame.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <string>

size_t CHttpRequestFrame::HeaderEnd(std::string_view bytes)
{
    const size_t crlf = bytes.find("\r\n\r\n");
    const size_t lf = bytes.find("\n\n");
    if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf < lf))
        return crlf + 4;
    if (lf != std::string_view::npos)
        return lf + 2;
    return 0;
}

CHttpRequestFrame::Result CHttpRequestFrame::Measure(std::string_view bytes, size_t* headerLength,
                                                     size_t* requestLength)
{
    const size_t lineEnd = bytes.substr(0, kMaxRequestLine + 1).find('\n');
    if (lineEnd == std::string_view::npos && bytes.size() > kMaxRequestLine)
        return Result::kRequestLineTooLong;
    const size_t end = HeaderEnd(bytes);
    if (end == 0)
        return bytes.size() >= kMaxHeader ? Result::kHeaderTooLarge : Result::kIncomplete;
    if (end > kMaxHeader)
        return Result::kHeaderTooLarge;
    std::string_view lines = bytes.substr(0, end);
    if (lines.find('\0') != std::string_view::npos)
        return Result::kInvalid;
    std::string_view requestLine = lines.substr(0, lineEnd);
    if (!requestLine.empty() && requestLine.back() == '\r')
        requestLine.remove_suffix(1);
    if (requestLine.find('\r') != std::string_view::npos)
        return Result::kInvalid;
    const bool needsHost = requestLine.size() >= 8 && requestLine.substr(requestLine.size() - 8) == "HTTP/1.1";
    lines.remove_prefix(std::min(lineEnd, lines.size()));   // the request line
    int lengths = 0, hosts = 0;
    uint64_t contentLength = 0;
    while (!lines.empty()) {
        lines.remove_prefix(1);   // the '\n' that ended the line before
        const size_t lineEnd = std::min(lines.find('\n'), lines.size());
        std::string_view line = lines.substr(0, lineEnd);
        lines.remove_prefix(lineEnd);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        if (line.find('\r') != std::string_view::npos)
            return Result::kInvalid;   // a CR some readers take for the end of the line
        if (line.front() == ' ' || line.front() == '\t')
            return Result::kInvalid;   // a folded line continues the previous field for some readers
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return Result::kInvalid;
        const std::string_view name = line.substr(0, colon);
        if (std::any_of(name.begin(), name.end(), [](char c) { return c == ' ' || c == '\t'; }))
            return Result::kInvalid;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        auto is = [&name](const char* known) {
            return name.size() == std::char_traits<char>::length(known) &&
                   strncasecmp(name.data(), known, name.size()) == 0;
        };
        if (is("Host") && ++hosts > 1)
            return Result::kInvalid;   // which one names the site?
        if (is("Transfer-Encoding"))
            return Result::kInvalid;   // no chunked bodies: only forms are posted, with a length
        if (is("Content-Length")) {
            if (++lengths > 1 || value.empty() || value.size() > 18 ||
                !std::all_of(value.begin(), value.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                return Result::kInvalid;
            contentLength = std::stoull(std::string(value));
        }
    }
    if (needsHost && hosts == 0)
        return Result::kInvalid;
    if (contentLength > kMaxBody)
        return Result::kBodyTooLarge;
    *headerLength = end;
    *requestLength = end + static_cast<size_t>(contentLength);
    return bytes.size() >= *requestLength ? Result::kComplete : Result::kIncomplete;
}
