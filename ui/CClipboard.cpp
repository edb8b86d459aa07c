/*
 * Moves ANSI text to and from the Windows clipboard through global memory blocks. A block belongs
 * to this object until SetClipboardData accepts it and to the system afterwards, and textBlock
 * records which side must free it.
 */
#include "ui/CClipboard.h"

#include "core/CStringObject.h"
#include "core/TakenText.h"

#include <cstring>
#include <string>

CClipboard::CClipboard(HWND owner) : owner(owner) {}

CClipboard::~CClipboard()
{
    if (textBlock) GlobalFree(textBlock);
}

bool CClipboard::Open() { return owner && OpenClipboard(owner); }
bool CClipboard::Empty() { return owner && EmptyClipboard(); }
bool CClipboard::Close() { return CloseClipboard(); }

bool CClipboard::SetText(CStringObject* text)
{
    return text && SetText(std::string_view(TakeText(text)));
}

bool CClipboard::SetText(std::string_view text)
{
    const size_t length = text.size();
    // SetClipboardData needs a movable block; the extra byte holds the terminator that CF_TEXT
    // requires.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, length + 1);
    if (!block) return false;
    if (void* target = GlobalLock(block)) {
        std::memcpy(target, text.data(), length);
        static_cast<char*>(target)[length] = '\0';
        GlobalUnlock(block);
    }
    if (textBlock) GlobalFree(textBlock);
    textBlock = block;
    // A refused block stays in textBlock, to be freed by the next SetText or the destructor.
    if (!SetClipboardData(CF_TEXT, block)) return false;
    textBlock = nullptr;   // the clipboard owns it now
    return true;
}

bool CClipboard::OpenIfText() { return owner && IsClipboardFormatAvailable(CF_TEXT) && OpenClipboard(owner); }

CStringObject* CClipboard::GetText()
{
    // The handle remains the clipboard's, so it is unlocked after copying but never freed here.
    HANDLE data = GetClipboardData(CF_TEXT);
    if (!data) return nullptr;
    const char* bytes = static_cast<const char*>(GlobalLock(data));
    if (!bytes) return nullptr;
    // The block need not end in a NUL: read no further than its size.
    const size_t size = GlobalSize(data);
    auto* result = new CStringObject("");
    result->Assign(std::string(bytes, strnlen(bytes, size)).c_str());
    GlobalUnlock(data);
    return result;
}
