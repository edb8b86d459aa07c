/*
 * Reads and writes typed values below one key of the current user. Each call opens the key and
 * closes it again, so the object holds only the path and SetPath takes effect with the next call.
 * Booleans travel through the integer methods and rectangles through the string methods, so those
 * share their type checks and failure results.
 */
#include "core/CRegistryKey.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

CRegistryKey::CRegistryKey(const char* path)
{
    SetPath(path);
}

CRegistryKey::~CRegistryKey() = default;

void CRegistryKey::SetPath(const char* path)
{
    // A path longer than the array is cut to 1023 characters, and null becomes an empty path.
    std::snprintf(keyPath, sizeof(keyPath), "%s", path ? path : "");
}

bool CRegistryKey::WriteValue(const char* name, DWORD type, const BYTE* data, DWORD size)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const bool ok = RegSetValueExA(key, name, 0, type, data, size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

bool CRegistryKey::WriteString(const char* name, const char* text, int32_t length)
{
    if (!text)
        return false;
    // A negative length measures the text up to its terminator; any other length is taken as
    // given, so that many bytes must be readable. The terminator is not counted, and ReadString
    // supplies its own.
    const size_t bytes = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    return WriteValue(name, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(bytes));
}

bool CRegistryKey::WriteStringValue(const char* name, const char* text, int32_t length)
{
    return WriteString(name, text, length);
}

bool CRegistryKey::WriteInt(const char* name, const int32_t* value)
{
    if (!value)
        return false;
    const DWORD stored = static_cast<DWORD>(*value);
    return WriteValue(name, REG_DWORD, reinterpret_cast<const BYTE*>(&stored), sizeof(stored));
}

bool CRegistryKey::WriteBool(const char* name, const bool* value)
{
    if (!value)
        return false;
    // Stored as a 32-bit 0 or 1, the form ReadBool fetches through ReadInt.
    const int32_t stored = *value ? 1 : 0;
    return WriteInt(name, &stored);
}

bool CRegistryKey::WriteRect(const char* name, const RegistryRect& rect)
{
    // Four numbers of up to 11 characters, three blanks and the terminator need 48 bytes at most.
    char text[64];
    std::snprintf(text, sizeof(text), "%d %d %d %d", rect.left, rect.top, rect.right, rect.bottom);
    return WriteString(name, text, -1);
}

bool CRegistryKey::ReadString(const char* name, char* buffer, const char* defaultText, int32_t bufferSize)
{
    if (!buffer || bufferSize <= 0)
        return false;
    // Fills the buffer and returns false, so a caller can use the text either way and still learn
    // that it is the default.
    auto useDefault = [&] {
        std::snprintf(buffer, static_cast<size_t>(bufferSize), "%s", defaultText ? defaultText : "");
        return false;
    };
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return useDefault();
    DWORD type = 0, size = 0;
    // The first query passes no buffer and only asks for type and size; a value that is not a
    // plain string counts as missing.
    bool ok = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ;
    // The extra byte holds the terminator set below, since a stored string need not end with one.
    std::vector<BYTE> data(size + 1);
    ok = ok && RegQueryValueExA(key, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (!ok)
        return useDefault();
    data[size] = 0;
    std::snprintf(buffer, static_cast<size_t>(bufferSize), "%s", reinterpret_cast<const char*>(data.data()));
    return true;
}

bool CRegistryKey::ReadInt(const char* name, int32_t* value, const int32_t* defaultValue)
{
    if (!value)
        return false;
    // Set before anything can fail, so each later failure leaves the default in place. Without a
    // default the output keeps what the caller had in it.
    if (defaultValue)
        *value = *defaultValue;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // Read into a local first, so a value of another type or size never reaches the output.
    DWORD type = 0, stored = 0, size = sizeof(stored);
    const bool ok = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size) ==
                        ERROR_SUCCESS &&
                    type == REG_DWORD && size == sizeof(stored);
    RegCloseKey(key);
    if (ok)
        *value = static_cast<int32_t>(stored);
    return ok;
}

bool CRegistryKey::ReadBool(const char* name, bool* value, const bool* defaultValue)
{
    if (!value)
        return false;
    if (defaultValue)
        *value = *defaultValue;
    int32_t stored = 0;
    if (!ReadInt(name, &stored, nullptr))
        return false;
    *value = stored != 0;
    return true;
}

void CRegistryKey::ParseRect(const char* text, RegistryRect* rect)
{
    ParseRectChecked(text, rect);
}

bool CRegistryKey::ParseRectChecked(const char* text, RegistryRect* rect)
{
    if (!text || !rect)
        return false;
    // The order here is the order of the numbers in the text and must match WriteRect.
    int32_t* fields[4] = {&rect->left, &rect->top, &rect->right, &rect->bottom};
    int found = 0;
    const char* p = text;
    while (found < 4 && *p) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        char* end = nullptr;
        const long number = std::strtol(p, &end, 10);
        if (end == p)
            break;  // not a number: the fields found so far stay
        *fields[found++] = static_cast<int32_t>(number);
        p = end;
        // Skips whatever clings to the number up to the next blank: "12px 5" yields 12 and then 5.
        while (*p && *p != ' ')
            ++p;
    }
    return found == 4;
}

bool CRegistryKey::ReadRect(const char* name, RegistryRect* rect, const RegistryRect& defaultRect)
{
    if (!rect)
        return false;
    *rect = defaultRect;
    char defaultText[64];
    std::snprintf(defaultText, sizeof(defaultText), "%d %d %d %d", defaultRect.left, defaultRect.top,
                  defaultRect.right, defaultRect.bottom);
    char text[1024];
    // The default text makes a missing value parse back to the default rectangle, though the
    // result is still false. A stored "10 20" replaces left and top only, keeps the default right
    // and bottom, and also returns false.
    const bool read = ReadString(name, text, defaultText, sizeof(text));
    const bool complete = ParseRectChecked(text, rect);
    return read && complete;
}
