/*
 * Creates one GDI font in the constructor and deletes it in the destructor, so the handle that
 * GetHandle lends out dies with the object.
 */
#include "ui/CGdiFont.h"

#include <memory>
#include <string>

CGdiFont::CGdiFont(int32_t height, CStringObject* faceName, bool bold) : bold(bold), height(height)
{
    const std::unique_ptr<CStringObject> name(faceName);
    if (name) Create(name->CStr());
}

CGdiFont::CGdiFont(int32_t height, std::string_view faceName, bool bold) : bold(bold), height(height)
{
    // The view may lack the closing NUL that CreateFontA needs, so it goes through a string.
    Create(std::string(faceName).c_str());
}

void CGdiFont::Create(const char* faceName)
{
    if (!faceName) return;
    font = CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_DONTCARE, FALSE, FALSE, FALSE, ANSI_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, FF_SWISS | DEFAULT_PITCH,
                       faceName);
}

CGdiFont::~CGdiFont()
{
    if (font) DeleteObject(font);
}

HFONT CGdiFont::GetHandle()
{
    return font;
}

int32_t CGdiFont::GetHeight()
{
    return height;
}
