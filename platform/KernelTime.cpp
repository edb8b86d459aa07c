// Tick counts and calendar time.
#include "platform/KernelInternal.h"

#include <cstring>
#include <ctime>
#include <string>

#include <langinfo.h>
#include <locale.h>

using namespace platform::kernel;

namespace {

// Tells time from two clocks and converts between the Windows time structures and Linux calendar
// time. The tick counters share one reading of the monotonic clock, so setting the wall clock does
// not move them, while the calls for the current date and time read the real-time clock. Calendar
// results pass through `tm`, which FillSystemTime turns into a SYSTEMTIME. File times are worked
// on as 64-bit counts of 100 ns, shifted by `kFileTimeEpochOffset` wherever a Unix moment is
// needed. The date formatter builds its text from a SYSTEMTIME and the names of the user's locale.
// The functions keep no state between calls.
ULONGLONG MonotonicMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before the multiplication, so the product is computed in 64 bits: 5 s and
    // 250,000,000 ns give 5250.
    return ULONGLONG(now.tv_sec) * 1000u + ULONGLONG(now.tv_nsec) / 1000000u;
}

// `tm` counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes 2024 and 1.
// Weekdays need no shift, as both sides start with Sunday as 0. `nanoseconds` must lie within one
// second, which keeps the milliseconds in 0 to 999.
void FillSystemTime(const tm& parts, long nanoseconds, SYSTEMTIME* time)
{
    time->wYear = static_cast<WORD>(parts.tm_year + 1900);
    time->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    time->wDay = static_cast<WORD>(parts.tm_mday);
    time->wHour = static_cast<WORD>(parts.tm_hour);
    time->wMinute = static_cast<WORD>(parts.tm_min);
    time->wSecond = static_cast<WORD>(parts.tm_sec);
    time->wMilliseconds = static_cast<WORD>(nanoseconds / 1000000);
}

// Seconds east of UTC at the given UTC moment.
long UtcOffsetAt(time_t moment)
{
    // The conversion applies the zone's rule in force at that moment, so a summer and a winter
    // moment can give different offsets.
    tm local{};
    ::localtime_r(&moment, &local);
    return local.tm_gmtoff;
}

}  // namespace

// The cast keeps the low 32 bits, so the count wraps to 0 after 2^32 ms, about 49.7 days. An
// unsigned difference of two readings stays right across one wrap.
DWORD timeGetTime()
{
    return static_cast<DWORD>(MonotonicMilliseconds());
}

DWORD GetTickCount()
{
    return static_cast<DWORD>(MonotonicMilliseconds());
}

ULONGLONG GetTickCount64()
{
    return MonotonicMilliseconds();
}

void GetLocalTime(SYSTEMTIME* time)
{
    if (!time)
        return;
    // Seconds and nanoseconds come from a single reading, so the milliseconds belong to the second
    // they are shown with.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    ::localtime_r(&now.tv_sec, &parts);
    FillSystemTime(parts, now.tv_nsec, time);
}

void GetSystemTime(SYSTEMTIME* time)
{
    if (!time)
        return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    ::gmtime_r(&now.tv_sec, &parts);
    FillSystemTime(parts, now.tv_nsec, time);
}

void GetSystemTimeAsFileTime(FILETIME* time)
{
    if (!time)
        return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    *time = FileTimeFromUnix(now.tv_sec, now.tv_nsec);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime)
{
    if (!fileTime || !systemTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t ticks = QuadFromFileTime(*fileTime);
    // Values with the top bit set would turn negative in the signed arithmetic below, so they are
    // refused first.
    if (ticks >= 0x8000000000000000ULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Whole seconds (rounded down, also before 1970) and the 100 ns rest.
    const int64_t unixTicks = int64_t(ticks) - kFileTimeEpochOffset;
    // Division in C++ truncates towards zero, so negative counts are rounded by hand to keep
    // `rest` from going negative. One tick before 1970, -1, gives second -1 and rest 9,999,999,
    // which reads as 23:59:59.999 on 31 December 1969.
    int64_t seconds = unixTicks >= 0 ? unixTicks / 10000000 : -((-unixTicks + 9999999) / 10000000);
    const int64_t rest = unixTicks - seconds * 10000000;
    time_t t = static_cast<time_t>(seconds);
    tm parts{};
    if (!::gmtime_r(&t, &parts)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FillSystemTime(parts, static_cast<long>(rest * 100), systemTime);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime)
{
    if (!systemTime || !fileTime || systemTime->wYear < 1601 || systemTime->wYear > 30827 ||
        systemTime->wMonth < 1 || systemTime->wMonth > 12 || systemTime->wDay < 1 || systemTime->wDay > 31 ||
        systemTime->wHour > 23 || systemTime->wMinute > 59 || systemTime->wSecond > 59 ||
        systemTime->wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    tm parts{};
    parts.tm_year = systemTime->wYear - 1900;
    parts.tm_mon = systemTime->wMonth - 1;
    parts.tm_mday = systemTime->wDay;
    parts.tm_hour = systemTime->wHour;
    parts.tm_min = systemTime->wMinute;
    parts.tm_sec = systemTime->wSecond;
    // timegm normalises `parts` in place: 31 April comes back as 1 May, and the changed day is how
    // the next test notices a date that does not exist. The caller's wDayOfWeek plays no part.
    const time_t seconds = ::timegm(&parts);
    if (parts.tm_mday != systemTime->wDay) {  // 31 April and the like
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *fileTime = FileTimeFromUnix(seconds, int64_t(systemTime->wMilliseconds) * 1000000);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime)
{
    if (!fileTime || !localFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Signed, because the offset is negative west of UTC. Two hours east adds 7200 * 10,000,000
    // ticks.
    const int64_t ticks = int64_t(QuadFromFileTime(*fileTime));
    const time_t moment = static_cast<time_t>((ticks - kFileTimeEpochOffset) / 10000000);
    *localFileTime = FileTimeFromQuad(uint64_t(ticks + int64_t(UtcOffsetAt(moment)) * 10000000));
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime)
{
    if (!localFileTime || !fileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int64_t ticks = int64_t(QuadFromFileTime(*localFileTime));
    const time_t moment = static_cast<time_t>((ticks - kFileTimeEpochOffset) / 10000000);
    // The offset at the local moment read as UTC is right except in the hour of a change.
    *fileTime = FileTimeFromQuad(uint64_t(ticks - int64_t(UtcOffsetAt(moment)) * 10000000));
    return TRUE;
}

// Compares the joined 64-bit values as unsigned numbers. Both pointers are read unchecked, so
// callers must pass valid ones.
LONG CompareFileTime(const FILETIME* first, const FILETIME* second)
{
    const uint64_t a = QuadFromFileTime(*first);
    const uint64_t b = QuadFromFileTime(*second);
    return a < b ? -1 : (a > b ? 1 : 0);
}

int GetDateFormatA(LCID, DWORD flags, const SYSTEMTIME* date, LPCSTR picture, LPSTR buffer, int size)
{
    SYSTEMTIME today{};
    if (!date) {
        GetLocalTime(&today);
        date = &today;
    }
    if (size < 0 || (size > 0 && !buffer) || date->wMonth < 1 || date->wMonth > 12 || date->wDay < 1 ||
        date->wDay > 31) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The weekday from the calendar, whatever the caller put into wDayOfWeek.
    tm parts{};
    parts.tm_year = date->wYear - 1900;
    parts.tm_mon = date->wMonth - 1;
    parts.tm_mday = date->wDay;
    parts.tm_hour = 12;
    ::timegm(&parts);

    locale_t names = ::newlocale(LC_TIME_MASK, "", nullptr);
    if (!names)
        names = ::newlocale(LC_TIME_MASK, "C", nullptr);
    // The text is copied because it belongs to the locale object, which is freed before the result
    // is handed out.
    auto item = [&](nl_item which) { return std::string(::nl_langinfo_l(which, names)); };
    auto two = [](int value) {
        char text[8];
        std::snprintf(text, sizeof(text), "%02d", value % 100);
        return std::string(text);
    };
    std::string out;
    if (!picture) {
        char text[256] = {};
        ::strftime_l(text, sizeof(text), (flags & DATE_LONGDATE) ? "%A, %e. %B %Y" : "%x", &parts, names);
        out = text;
    } else {
        // Works through the picture run by run: the length of a run of the same letter chooses the
        // form, and other characters are copied as they stand. For 5 March 2024, "dd/M/yy" gives
        // "05/3/24".
        for (const char* p = picture; *p;) {
            const char c = *p;
            if (c == '\'') {  // quoted text, '' is a quote
                ++p;
                // Letters in here are copied without being read as fields. A quote that is never
                // closed runs to the end of the picture.
                while (*p) {
                    if (*p == '\'' && p[1] == '\'') {
                        out += '\'';
                        p += 2;
                    } else if (*p == '\'') {
                        ++p;
                        break;
                    } else {
                        out += *p++;
                    }
                }
                continue;
            }
            int run = 0;
            // Stops at the terminating null at the latest, since `c` is never null here.
            while (p[run] == c)
                ++run;
            if (c == 'd') {
                // Three letters take the short weekday name, four or more the full one. The names
                // are consecutive items starting with Sunday, so tm_wday serves as the index.
                if (run == 1)
                    out += std::to_string(date->wDay);
                else if (run == 2)
                    out += two(date->wDay);
                else
                    out += item(static_cast<nl_item>((run == 3 ? ABDAY_1 : DAY_1) + parts.tm_wday));
            } else if (c == 'M') {
                if (run == 1)
                    out += std::to_string(date->wMonth);
                else if (run == 2)
                    out += two(date->wMonth);
                else
                    out += item(static_cast<nl_item>((run == 3 ? ABMON_1 : MON_1) + date->wMonth - 1));
            } else if (c == 'y') {
                // One letter drops the leading zero and two keep it: 2005 gives "5" or "05". Three
                // or more print the whole year.
                if (run <= 2)
                    out += run == 1 ? std::to_string(date->wYear % 100) : two(date->wYear);
                else
                    out += std::to_string(date->wYear);
            } else {
                out.append(static_cast<size_t>(run), c);
            }
            p += run;
        }
    }
    ::freelocale(names);
    // Counts the terminating null, so ten characters need 11. With size 0 the caller only asks for
    // this number and `buffer` may be null; a buffer that is too small is left untouched.
    const int needed = static_cast<int>(out.size()) + 1;
    if (size == 0)
        return needed;
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return needed;
}
