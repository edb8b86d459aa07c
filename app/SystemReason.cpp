/*
 * Turns an errno value or an SQLite result code into a short cause to put into a message. Each
 * function maps the codes it knows to a text id with an English fallback, and Text picks the
 * language file's wording where there is one. Other codes go through SystemSays, which fills the
 * number and the library's own phrase into a general sentence.
 */
#include "app/SystemReason.h"

#include "ui/UControlHelpers.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

namespace system_reason {

namespace {
constexpr int32_t kTextReadOnlyFileSystem = 2080;
constexpr int32_t kTextNotPermitted = 2081;
constexpr int32_t kTextDiskFull = 1973;
constexpr int32_t kTextMissing = 2082;
constexpr int32_t kTextCannotOpen = 2083;
constexpr int32_t kTextLocked = 2084;
constexpr int32_t kTextReadError = 2085;
constexpr int32_t kTextSystemSays = 2086;
constexpr int32_t kTextNotAFolder = 2088;
constexpr int32_t kTextFileOnThePath = 2089;   // "%s" the number, "%s" the system's own phrase

// The text of the id, or the English one where the language file lacks it.
std::string Text(int32_t id, const char* fallback)
{
    // An empty entry counts as missing, so a message never ends up without its cause.
    const char* text = ui::LanguageText(id);
    return text && *text ? text : fallback;
}

std::string SystemSays(int number, const char* phrase)
{
    std::string text = Text(kTextSystemSays, "the system reports error %s: %s");
    // Each round fills the first "%s" still left, so a translation must name the number before the
    // phrase. With number 5 and phrase "x" the fallback becomes "the system reports error 5: x". A
    // translation with fewer marks just drops the rest.
    for (const std::string& value : {std::to_string(number), std::string(phrase ? phrase : "")}) {
        const size_t at = text.find("%s");
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
    }
    return text;
}
}  // namespace

std::string OfError(int error)
{
    switch (error) {
    case EROFS:
        return Text(kTextReadOnlyFileSystem, "the disk is read-only");
    case EACCES:
    case EPERM:
        return Text(kTextNotPermitted, "access is not permitted");
    case ENOSPC:
    case EDQUOT:
        return Text(kTextDiskFull, "its disk is full");
    case ENOENT:
        return Text(kTextMissing, "it does not exist");
    case EEXIST:
        return Text(kTextNotAFolder, "it is not a folder");
    case ENOTDIR:
        return Text(kTextFileOnThePath, "a part of its path is a file");
    case EIO:
        return Text(kTextReadError, "the disk could not be read or written");
    default:
        return SystemSays(error, std::strerror(error));
    }
}

std::string OfDatabase(int result)
{
    // The low byte is the primary code; extended codes add detail above it. SQLITE_IOERR_READ is
    // 266, and 266 & 0xFF is 10, SQLITE_IOERR.
    switch (result & 0xFF) {
    case SQLITE_CANTOPEN:
        return Text(kTextCannotOpen, "the catalogue file cannot be opened there");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return Text(kTextNotPermitted, "access is not permitted");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Text(kTextLocked, "another program holds the catalogue file");
    case SQLITE_FULL:
        return Text(kTextDiskFull, "its disk is full");
    case SQLITE_IOERR:
        return Text(kTextReadError, "the disk could not be read or written");
    default:
        // Passes the full code, so the number shown keeps the extended detail.
        return SystemSays(result, sqlite3_errstr(result));
    }
}

}  // namespace system_reason
