// The local date ("2024-03-02") or date and time ("2024-03-02 14:05:09") as the catalogue
// stores and the program shows them.
#pragma once

#include "platform/Kernel.h"

#include <cstdio>
#include <string>

inline std::string LocalTimestamp(bool withTime)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[64];
    if (withTime)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                      now.wMinute, now.wSecond);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", now.wYear, now.wMonth, now.wDay);
    return text;
}
