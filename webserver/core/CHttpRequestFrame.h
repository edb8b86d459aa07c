// Where a request ends in the bytes of a connection: the header up to its empty line, then the
// body its single Content-Length announces. A header a proxy in front of the server could read
// differently is refused instead of guessed at (two Content-Length lines, a Transfer-Encoding,
// a folded line, blanks in a field name, a CR that ends no line, a NUL, two Host lines or an
// HTTP/1.1 request without one), so nobody can smuggle a second request inside a body. Empty
// lines before the request line are skipped, as RFC 9112 asks of a server (a client may send
// a CR LF after a POST's body); a request line is a method in capitals, a target and "HTTP/x.y",
// each separated by exactly one blank, and any other line is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class CHttpRequestFrame
{
public:
    static constexpr size_t kMaxHeader = 32767;       // request line and header, at most
    static constexpr size_t kMaxRequestLine = 8192;   // of which the request line
    static constexpr size_t kMaxBody = 8192;          // form body of a POST

    enum class Result { kIncomplete, kComplete, kInvalid, kRequestLineTooLong, kHeaderTooLarge, kBodyTooLarge };

    // Measures the request at the front of `bytes`; with kComplete, `headerLength` (with its
    // empty line) and `requestLength` (header and body) say where it ends.
    static Result Measure(std::string_view bytes, size_t* headerLength, size_t* requestLength);
    // The end of the header with its empty line, or 0 while it has not arrived.
    static size_t HeaderEnd(std::string_view bytes);
    // Where the request line starts: after the empty lines that may come before it.
    static size_t RequestLineStart(std::string_view bytes);
    // Splits a request line (without its line end) into its three parts; false when it is not
    // one.
    static bool SplitRequestLine(std::string_view line, std::string_view* method, std::string_view* target,
                                 std::string_view* version);

private:
    // Measure for bytes that start with the request line.
    static Result MeasureFromRequestLine(std::string_view bytes, size_t* headerLength, size_t* requestLength);
};
