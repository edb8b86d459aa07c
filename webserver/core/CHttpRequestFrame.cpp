/*
 * Works out where the request at the front of the given bytes ends, without changing the bytes or
 * keeping anything between calls. Measure skips leading empty lines and passes on the rest;
 * MeasureFromRequestLine checks the request line's length, looks for the header's end, then checks
 * the fields one after another and adds the announced body length. After kIncomplete the caller
 * comes again with more bytes and the measuring starts anew from the front. The two lengths are to
 * be used with kComplete only.
 */
#include "webserver/core/CHttpRequestFrame.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <string>

size_t CHttpRequestFrame::HeaderEnd(std::string_view bytes)
{
    // Both kinds of empty line are looked for and the earlier one wins, so one in the body is not
    // taken for the header's: "a\n\nb\r\n\r\n" gives 3, not 8.
    const size_t crlf = bytes.find("\r\n\r\n");
    const size_t lf = bytes.find("\n\n");
    if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf < lf))
        return crlf + 4;
    if (lf != std::string_view::npos)
        return lf + 2;
    return 0;
}

size_t CHttpRequestFrame::RequestLineStart(std::string_view bytes)
{
    // "\r\n\nGET" gives 3. A '\r' whose '\n' has not arrived stops the loop, and the request stays
    // incomplete until it does.
    size_t start = 0;
    for (;;) {
        if (bytes.substr(start, 2) == "\r\n")
            start += 2;
        else if (bytes.substr(start, 1) == "\n")
            start += 1;
        else
            return start;
    }
}

bool CHttpRequestFrame::SplitRequestLine(std::string_view line, std::string_view* method, std::string_view* target,
                                         std::string_view* version)
{
    const size_t first = line.find(' ');
    // Without a first blank, first + 1 would wrap to 0; npos is passed on instead, so one test
    // covers both blanks. The version takes all that follows the second: "GET /a b HTTP/1.1" gives
    // "b HTTP/1.1", refused below for its length.
    const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos)
        return false;
    *method = line.substr(0, first);
    *target = line.substr(first + 1, second - first - 1);
    *version = line.substr(second + 1);
    // Methods are case-sensitive and every one HTTP defines is in capitals: "get" is not GET.
    static constexpr std::string_view kMethodSymbols = "!#$%&'*+-.^_`|~";
    const bool methodValid = !method->empty() && std::all_of(method->begin(), method->end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || kMethodSymbols.find(c) != std::string_view::npos;
    });
    // Blanks, tabs and control characters end no target: a second blank is a fourth part.
    const bool targetValid = !target->empty() && std::none_of(target->begin(), target->end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
    // "HTTP/", a major and a minor digit, and nothing after it.
    const bool versionValid = version->size() == 8 && version->substr(0, 5) == "HTTP/" &&
                              std::isdigit(static_cast<unsigned char>((*version)[5])) && (*version)[6] == '.' &&
                              std::isdigit(static_cast<unsigned char>((*version)[7]));
    return methodValid && targetValid && versionValid;
}

CHttpRequestFrame::Result CHttpRequestFrame::Measure(std::string_view bytes, size_t* headerLength,
                                                     size_t* requestLength)
{
    // Empty lines before the request line count towards the header's limit.
    const size_t start = RequestLineStart(bytes);
    if (start >= kMaxHeader)
        return Result::kHeaderTooLarge;
    const Result result = MeasureFromRequestLine(bytes.substr(start), headerLength, requestLength);
    if (result == Result::kComplete) {
        *headerLength += start;
        *requestLength += start;
        // The inner call applied the limit without the skipped lines: 20 bytes of them before a
        // header of 32760 make 32780, over 32767.
        if (*headerLength > kMaxHeader)
            return Result::kHeaderTooLarge;
    }
    return result;
}

CHttpRequestFrame::Result CHttpRequestFrame::MeasureFromRequestLine(std::string_view bytes, size_t* headerLength,
                                                                    size_t* requestLength)
{
    // One byte more than the limit is searched, so a line of exactly 8192 bytes (its '\r' counted)
    // still passes when its '\n' follows.
    const size_t lineEnd = bytes.substr(0, kMaxRequestLine + 1).find('\n');
    if (lineEnd == std::string_view::npos && bytes.size() > kMaxRequestLine)
        return Result::kRequestLineTooLong;
    const size_t end = HeaderEnd(bytes);
    // With 32767 bytes here and no end among them, any later end would lie past the limit, so
    // waiting for more is pointless. Once an end is found, lineEnd is a real position before it.
    if (end == 0)
        return bytes.size() >= kMaxHeader ? Result::kHeaderTooLarge : Result::kIncomplete;
    if (end > kMaxHeader)
        return Result::kHeaderTooLarge;
    std::string_view lines = bytes.substr(0, end);
    // Only the header is searched; the body's bytes are not looked at.
    if (lines.find('\0') != std::string_view::npos)
        return Result::kInvalid;
    std::string_view requestLine = lines.substr(0, lineEnd);
    if (!requestLine.empty() && requestLine.back() == '\r')
        requestLine.remove_suffix(1);
    std::string_view method, target, version;
    if (!SplitRequestLine(requestLine, &method, &target, &version))
        return Result::kInvalid;
    const bool needsHost = version == "HTTP/1.1";
    // From here each pass of the loop starts on the '\n' that ended the line before. It is kept at
    // this step because the loop takes it off first.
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
        // The name is a view into the header with no NUL after it, so the lengths are compared
        // first; this also keeps a mere beginning such as "Hos" from matching.
        auto is = [&name](const char* known) {
            return name.size() == std::char_traits<char>::length(known) &&
                   strncasecmp(name.data(), known, name.size()) == 0;
        };
        if (is("Host") && ++hosts > 1)
            return Result::kInvalid;   // which one names the site?
        if (is("Transfer-Encoding"))
            return Result::kInvalid;   // no chunked bodies: only forms are posted, with a length
        if (is("Content-Length")) {
            // Eighteen digits stay below 2^64, so stoull cannot throw for overflow; the empty
            // value is tested because all_of accepts it and stoull would throw. A second line is
            // refused even when it repeats the same number.
            if (++lengths > 1 || value.empty() || value.size() > 18 ||
                !std::all_of(value.begin(), value.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                return Result::kInvalid;
            contentLength = std::stoull(std::string(value));
        }
    }
    if (needsHost && hosts == 0)
        return Result::kInvalid;
    // Tested before the body has arrived, so an oversized one is refused without waiting for it,
    // and the sum below cannot overflow.
    if (contentLength > kMaxBody)
        return Result::kBodyTooLarge;
    *headerLength = end;
    *requestLength = end + static_cast<size_t>(contentLength);
    // Without a Content-Length the request ends with its header. A header of 100 bytes announcing
    // 20 is incomplete at 110 bytes; at 150 it is complete and the last 30 belong to what follows.
    return bytes.size() >= *requestLength ? Result::kComplete : Result::kIncomplete;
}
