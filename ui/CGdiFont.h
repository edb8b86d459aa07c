// A font handle made from a height, a face name and a bold flag.
#pragma once

#include "core/CStringObject.h"
#include "platform/Gdi.h"

#include <cstdint>
#include <string_view>

class CGdiFont
{
public:
    // Takes over the face name; without one no font is made (the handle stays null, and
    // selecting it leaves the device context's font).
    CGdiFont(int32_t height, CStringObject* faceName, bool bold);
    // The same with a borrowed face name.
    CGdiFont(int32_t height, std::string_view faceName, bool bold);
    CGdiFont(const CGdiFont&) = delete;
    CGdiFont& operator=(const CGdiFont&) = delete;
    virtual ~CGdiFont();
    virtual HFONT GetHandle();
    virtual int32_t GetHeight();

private:
    void Create(const char* faceName);

    HFONT font = nullptr;
    bool bold = false;
    int32_t height = 0;
};
