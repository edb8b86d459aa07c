// The locale values the program reads: separators and signs of the user's number format.
#include "platform/Controls.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <string>

namespace {

// std::locale("") throws when the environment names a locale the system lacks; the classic "C"
// locale then stands in, with '.' as decimal point and no grouping.
std::locale userLocale() {
    try {
        return std::locale("");
    } catch (const std::exception&) {
        return std::locale::classic();
    }
}

// The language part of the environment's locale name ("de" of "de_DE.UTF-8"), "en" for C.
std::string languageName() {
    // Earlier names take precedence, and a variable set to an empty string counts as unset, so the
    // search goes on to the next.
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* n : names) {
        const char* v = std::getenv(n);
        if (!v || !*v) continue;
        std::string s = v;
        // With none of these characters present, end is npos and substr keeps the whole name.
        // "C.UTF-8" is cut to "C" and so gives "en".
        size_t end = s.find_first_of("_.@");
        s = s.substr(0, end);
        if (s == "C" || s == "POSIX" || s.empty()) return "en";
        return s;
    }
    return "en";
}

}  // namespace

LCID GetThreadLocale() { return LOCALE_USER_DEFAULT; }

int GetLocaleInfoA(LCID, LCTYPE type, LPSTR data, int size) {
    if (size < 0 || (size > 0 && !data)) return 0;
    std::string value;
    const auto& punct = std::use_facet<std::numpunct<char>>(userLocale());
    switch (type & 0xFFFF) {
    case LOCALE_SDECIMAL: value = std::string(1, punct.decimal_point()); break;
    case LOCALE_STHOUSAND:
        if (punct.thousands_sep() != '\0') value = std::string(1, punct.thousands_sep());
        break;
    case LOCALE_SNEGATIVESIGN: value = "-"; break;
    case LOCALE_SPOSITIVESIGN: value = ""; break;
    case LOCALE_SISO639LANGNAME: value = languageName(); break;
    default: return 0;
    }
    // The length counts the terminating zero: "de" needs 3. A call with size 0 asks for that
    // length, and a shorter buffer is left untouched.
    int needed = int(value.size()) + 1;
    if (size == 0) return needed;
    if (size < needed) return 0;  // ERROR_INSUFFICIENT_BUFFER
    std::memcpy(data, value.c_str(), size_t(needed));
    return needed;
}
