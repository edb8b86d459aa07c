// Reads the addresses of an LDIF file (RFC 2849, as address-book programs export it): each
// entry's givenName becomes the first name, its cn the last name and its mail the e-mail.
//
// Entries are separated by empty lines, and each starts with empty fields: a value never
// carries over from the entry before. An attribute counts only at the start of a line (so
// "mozillaSecondEmail:" is not "mail:"), its name compared without regard to case; the first
// value of an attribute in an entry wins. Lines that start with a blank continue the line
// before. "::" values are Base64. Values are converted to UTF-8 (texts in code page 1252 are
// recognised and converted) and cut to 511 bytes between characters. An entry without a mail
// value is not an address.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CObjectList;

class CLdifReader
{
public:
    static constexpr int32_t kMaxValue = 511;

    // Called once per address, in file order.
    using Handler = std::function<void(const char* firstName, const char* lastName, const char* email)>;

    // Reads the file with the program's text-file reader; returns the number of addresses.
    static int32_t ReadFile(const char* path, const Handler& handler);
    // The same for lines already read (a list of CStringObject).
    static int32_t ReadLines(CObjectList* lines, const Handler& handler);
};
