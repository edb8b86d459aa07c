// One key under HKEY_CURRENT_USER with string, integer, boolean and rectangle values. A
// rectangle is stored as a string of four decimal numbers separated by single blanks.
#pragma once

#include "platform/Kernel.h"

#include <cstdint>

struct RegistryRect {
    int32_t left, top, right, bottom;
};

class CRegistryKey
{
public:
    explicit CRegistryKey(const char* keyPath);
    virtual ~CRegistryKey();

    void SetPath(const char* keyPath);
    const char* GetPath() const { return keyPath; }

    // Writes create the key when it is missing; they report failure through their result.
    bool WriteString(const char* name, const char* text, int32_t length);
    bool WriteStringValue(const char* name, const char* text, int32_t length);
    bool WriteInt(const char* name, const int32_t* value);
    bool WriteBool(const char* name, const bool* value);
    bool WriteRect(const char* name, const RegistryRect& rect);
    // Reads leave (or put) the default in the output when the key or value is missing. A
    // string longer than the buffer is cut to fit (size includes the terminator).
    bool ReadString(const char* name, char* buffer, const char* defaultText, int32_t bufferSize);
    bool ReadInt(const char* name, int32_t* value, const int32_t* defaultValue);
    bool ReadBool(const char* name, bool* value, const bool* defaultValue);
    bool ReadRect(const char* name, RegistryRect* rect, const RegistryRect& defaultRect);
    void ParseRect(const char* text, RegistryRect* rect);
    bool ParseRectChecked(const char* text, RegistryRect* rect);

protected:
    bool WriteValue(const char* name, DWORD type, const BYTE* data, DWORD size);

    char keyPath[1024] = {};
};
