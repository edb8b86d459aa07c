// Where a request ends in the bytes of a connection: the header up to its empty line, then the
// body its single Content-Length announces. A header a proxy in front of the server could read
// differently is refused instead of guessed at (two Content-Length lines, a Transfer-Encoding,
// a folded line, blanks in a field name, a CR that ends no line, a NUL, two Host lines or an
// HTTP/1.1 request without one), so nobody can smuggle a second request inside a body.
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
};
