/*
 * Edits, compares, cuts and splits one owned heap text. Operations that lengthen the text build a
 * fresh block through SetText or SetJoined and free the old one last, while cuts and filters work
 * in place and leave the block at its old size. Pieces handed out as new objects come from
 * NewString or KeepOnly. The null string is handled apart from the empty one, and many editing
 * calls leave it null. Nothing here locks, so threads that share a string must take turns.
 */
#include "core/CStringObject.h"

#include "core/CObjectList.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace {

// Case mapping and classification of the C locale: ASCII only, so UTF-8 sequences pass
// through untouched.
char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The caller makes sure that both texts have at least length bytes; a terminator is not looked
// for.
bool EqualNoCase(const char* a, const char* b, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

// In UTF-8 the second and later bytes of a character have the top bits 10, the range 0x80 to 0xBF:
// 0xA9 & 0xC0 is 0x80, while the lead byte 0xC3 gives 0xC0.
bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Blocks come from malloc because the destructor and the setters release them with std::free.
char* AllocateBlock(size_t size)
{
    return static_cast<char*>(std::malloc(size));
}

// Position of the last '\' or '/', or -1.
ptrdiff_t LastSeparator(const char* s)
{
    ptrdiff_t found = -1;
    for (ptrdiff_t i = 0; s[i] != '\0'; ++i) {
        if (s[i] == '\\' || s[i] == '/')
            found = i;
    }
    return found;
}

// The bytes need no terminator, so Split and DirectoryPart can pass a slice of a longer text.
// Going through Assign instead of the text constructor avoids the 32767-byte cap. Null when the
// object cannot be allocated.
CStringObject* NewString(const char* bytes, size_t length)
{
    auto* result = new (std::nothrow) CStringObject();
    if (result == nullptr)
        return nullptr;
    std::string copy(bytes, length);
    result->Assign(copy.c_str());
    return result;
}

}  // namespace

CStringObject::CStringObject(const char* source, int32_t length)
{
    if (source == nullptr)
        return;
    // A negative length also means the whole text. With a positive length strnlen below stops at
    // the limit, so the source needs no terminator within it.
    size_t limit = length > 0 ? static_cast<size_t>(length) : std::strlen(source);
    bool capped = false;
    if (limit > static_cast<size_t>(kMaxCopyLength)) {
        limit = kMaxCopyLength;
        capped = true;
    }
    size_t copied = strnlen(source, limit);
    // A cut at the cap must not split a UTF-8 sequence: back off to its first byte.
    if (capped && copied == limit) {
        // If a three-byte character starts at offset 32766, source[32767] is a continuation byte;
        // copied drops to 32766, where the lead byte ends the loop and the whole character is left
        // out. A cut at the caller's own shorter length is not adjusted.
        while (copied > 0 && IsContinuationByte(source[copied]))
            --copied;
    }
    SetText(source, copied);
}

CStringObject::CStringObject(const CStringObject& other)
    : CRootObject(other)
{
    // No cap applies here, unlike in Clone; a null source leaves this text null.
    if (other.text != nullptr)
        SetText(other.text, std::strlen(other.text));
}

CStringObject& CStringObject::operator=(const CStringObject& other)
{
    if (this != &other) {
        CRootObject::operator=(other);
        if (other.text == nullptr) {
            std::free(text);
            text = nullptr;
        } else {
            SetText(other.text, std::strlen(other.text));
        }
    }
    return *this;
}

// Only the text moves and leaves the source a null string; the prefs pointer is copied, and the
// source keeps its own place on the bus.
CStringObject::CStringObject(CStringObject&& other) noexcept
    : CRootObject(other), text(std::exchange(other.text, nullptr))
{
}

CStringObject& CStringObject::operator=(CStringObject&& other) noexcept
{
    // Without this test a self-move would free the block and then take the freed pointer back.
    if (this != &other) {
        CRootObject::operator=(other);
        std::free(text);
        text = std::exchange(other.text, nullptr);
    }
    return *this;
}

CStringObject::~CStringObject()
{
    std::free(text);
}

bool CStringObject::SetText(const char* bytes, size_t length)
{
    char* block = AllocateBlock(length + 1);
    if (block == nullptr)
        return false;
    if (length > 0)
        std::memcpy(block, bytes, length);
    block[length] = '\0';
    std::free(text);
    text = block;
    return true;
}

bool CStringObject::SetJoined(const char* a, size_t aLength, const char* b, size_t bLength,
                              const char* c, size_t cLength)
{
    char* block = AllocateBlock(aLength + bLength + cLength + 1);
    if (block == nullptr)
        return false;
    char* out = block;
    if (aLength > 0) { std::memcpy(out, a, aLength); out += aLength; }
    if (bLength > 0) { std::memcpy(out, b, bLength); out += bLength; }
    if (cLength > 0) { std::memcpy(out, c, cLength); out += cLength; }
    *out = '\0';
    // The old block goes last because Append, Prepend, TruncateAndAppend and AppendPath pass the
    // current text as one of the pieces.
    std::free(text);
    text = block;
    return true;
}

size_t CStringObject::ByteLength() const
{
    return text != nullptr ? std::strlen(text) : 0;
}

// Visits the bytes once each, from left to right, which the stateful test in TrimLeft relies on.
// The write position never passes the read position, so no byte is overwritten before it is read.
template <typename Keep>
void CStringObject::Filter(Keep keep)
{
    if (text == nullptr)
        return;
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in) {
        if (keep(*in))
            *out++ = *in;
    }
    *out = '\0';
}

const char* CStringObject::CStr() const
{
    return text;
}

void CStringObject::Assign(const char* source)
{
    // The old block is freed before the copy, so source must not point into this string's own
    // text. A null source or a failed allocation leaves the null string.
    std::free(text);
    text = nullptr;
    if (source != nullptr)
        SetText(source, std::strlen(source));
}

int32_t CStringObject::Length() const
{
    return static_cast<int32_t>(ByteLength());
}

bool CStringObject::Equals(const CStringObject* other) const
{
    return other != nullptr && EqualsText(other->text);
}

bool CStringObject::EqualsText(const char* other) const
{
    // A null string equals nothing, not even another null string.
    return text != nullptr && other != nullptr && std::strcmp(text, other) == 0;
}

bool CStringObject::EqualsNoCase(const char* other) const
{
    if (text == nullptr || other == nullptr)
        return false;
    size_t length = std::strlen(text);
    // Equal lengths are checked first, so the comparison stays inside both texts.
    return std::strlen(other) == length && EqualNoCase(text, other, length);
}

CStringObject* CStringObject::Clone() const
{
    // Built with the text constructor, so the clone does not carry the prefs pointer that the copy
    // constructor takes along.
    return new (std::nothrow) CStringObject(text, 0);
}

// With a suffix, only its length matters: ".png" on "photo.jpeg" drops four bytes and leaves
// "photo.". With a null suffix the text is cut at its last dot, so "a.tar.gz" becomes "a.tar".
// False means that the text is unchanged.
bool CStringObject::RemoveSuffix(const char* suffix)
{
    if (text == nullptr)
        return false;
    size_t length = std::strlen(text);
    if (suffix != nullptr) {
        size_t cut = std::strlen(suffix);
        // The suffix only gives the number of characters to drop; a longer one than the
        // text is refused instead of cutting before the start.
        if (cut == 0 || cut > length)
            return false;
        text[length - cut] = '\0';
        return true;
    }
    char* stop = std::strrchr(text, '.');
    if (stop == nullptr)
        return false;
    *stop = '\0';
    return true;
}

CStringObject* CStringObject::Append(const char* tail)
{
    // A null string becomes empty first, so even a null tail turns null into empty. The returned
    // pointer is this object, not a new one to delete.
    if (text == nullptr && !SetText("", 0))
        return this;
    if (tail != nullptr && tail[0] != '\0')
        SetJoined(text, std::strlen(text), tail, std::strlen(tail));
    return this;
}

void CStringObject::AppendChar(char ch)
{
    const char one[2] = {ch, '\0'};
    Append(one);
}

void CStringObject::ReplaceAll(const char* pattern, const char* replacement)
{
    // An empty pattern would match everywhere and never advance, so it is refused.
    if (IsNullOrEmpty() || pattern == nullptr || replacement == nullptr || pattern[0] == '\0')
        return;
    const std::string_view find(pattern);
    const std::string_view put(replacement);
    const std::string_view source(text);
    std::string result;

    if (put.size() < find.size()) {
        // Each replacement shortens the text, so searching again from the start after every
        // replacement ends; it also replaces occurrences that a replacement creates
        // ("   " with "  " -> " " collapses a whole run). An occurrence can only start at
        // most find.size() - 1 bytes before the replacement, so the text is consumed byte
        // by byte into the result, and a match at the result's end is replaced by pushing
        // the replacement back onto the input to be read again.
        std::string pending(source.rbegin(), source.rend());   // input, read from the back
        result.reserve(source.size());
        while (!pending.empty()) {
            result.push_back(pending.back());
            pending.pop_back();
            if (result.size() >= find.size() &&
                std::string_view(result).substr(result.size() - find.size()) == find) {
                // With "  " replaced by " ", "a   b" goes like this: the second blank completes a
                // match, both leave the result and one blank returns to the input; it is read
                // again, meets the third blank and matches once more, which ends in "a b".
                result.resize(result.size() - find.size());
                // The input is read from its back, so the replacement is appended reversed and its
                // first byte comes out first.
                pending.append(put.rbegin(), put.rend());
            }
        }
    } else {
        // A replacement at least as long as the pattern could make the text grow without
        // end when searched again (always so when it contains the pattern): every
        // occurrence of the original text is replaced once, left to right.
        size_t from = 0;
        for (size_t at = source.find(find); at != std::string_view::npos;
             at = source.find(find, from)) {
            result.append(source.substr(from, at - from));
            result.append(put);
            // Searching resumes behind the match in the original text, so inserted text is never
            // searched: "/" to "//" turns "a/b/c" into "a//b//c".
            from = at + find.size();
        }
        // After a match from is at least the pattern's length, so 0 means that nothing was found
        // and the text can stay.
        if (from == 0)
            return;
        result.append(source.substr(from));
    }
    // The result is a separate buffer, as source still views the old block. If everything was
    // removed, the text is empty, not null.
    SetText(result.data(), result.size());
}

void CStringObject::ReplaceChar(char from, char to)
{
    if (text == nullptr)
        return;
    for (char* p = text; *p != '\0'; ++p) {
        if (*p == from) {
            *p = to;
            // The text now ends here; going on would step over the new terminator into the cut-off
            // rest.
            if (to == '\0')
                break;
        }
    }
}

CStringObject* CStringObject::Concat(const char* tail)
{
    // Unlike Append, this leaves a null string null.
    if (text != nullptr)
        Append(tail);
    return this;
}

// "a\b.txt" gives "b.txt" and "a\" gives an empty string; a text without a separator gives null,
// where DirectoryPart would return the whole text.
CStringObject* CStringObject::FileName() const
{
    if (IsNullOrEmpty())
        return nullptr;
    ptrdiff_t separator = LastSeparator(text);
    if (separator < 0)
        return nullptr;
    const char* name = text + separator + 1;
    return NewString(name, std::strlen(name));
}

bool CStringObject::StartsWithNoCase(const char* head) const
{
    if (IsNullOrEmpty() || head == nullptr)
        return false;
    size_t length = std::strlen(head);
    // An empty head matches every non-empty text, whereas EndsWithNoCase refuses an empty tail.
    return std::strlen(text) >= length && EqualNoCase(text, head, length);
}

void CStringObject::CutAfterLastSlash()
{
    if (text == nullptr)
        return;
    if (char* slash = std::strrchr(text, '/'))
        slash[1] = '\0';
}

int32_t CStringObject::CutAfterLastChar(char ch)
{
    // strrchr would find the terminator for '\0', and the write to found[1] could then land behind
    // the block.
    if (text == nullptr || ch == '\0')
        return -1;
    char* found = std::strrchr(text, ch);
    if (found == nullptr)
        return -1;
    found[1] = '\0';
    // The position of the kept character, not the new length: cutting "ab/cd" at '/' leaves "ab/"
    // and returns 2.
    return static_cast<int32_t>(found - text);
}

// Turns ':' and '.' into '-', keeps ASCII letters and digits and drops the other bytes, including
// those of non-ASCII characters. maxLength limits the bytes read, not those kept: "a b:c" with 3
// reads "a b" and gives "ab". A negative maxLength empties the text.
void CStringObject::MakeSafeName(int32_t maxLength)
{
    if (IsNullOrEmpty())
        return;
    size_t limit = std::strlen(text);
    if (maxLength < 0)
        limit = 0;
    else if (static_cast<size_t>(maxLength) < limit)
        limit = static_cast<size_t>(maxLength);
    char* out = text;
    for (size_t i = 0; i < limit; ++i) {
        char c = text[i];
        if (c == ':' || c == '.')
            *out++ = '-';
        else if (IsAsciiLetter(c) || IsAsciiDigit(c))
            *out++ = c;
    }
    *out = '\0';
}

bool CStringObject::Prepend(const char* head)
{
    // An empty or null text is left as it is and does not take on the head.
    if (!IsNullOrEmpty() && head != nullptr && head[0] != '\0')
        SetJoined(head, std::strlen(head), text, std::strlen(text));
    return true;
}

// Overlays this path on the page address where its leading folder occurs. With "/gallery/pic.jpg"
// and the page "site/gallery/index.html" the prefix is "/gallery/", found at 4; the page is cut to
// "site" and the result is "site/gallery/pic.jpg". The page is cut only when the prefix is found;
// null otherwise.
CStringObject* CStringObject::JoinUrl(CStringObject* pageAddress) const
{
    if (text == nullptr || pageAddress == nullptr || pageAddress->text == nullptr)
        return nullptr;
    size_t ownLength = std::strlen(text);
    if (ownLength < 2 || pageAddress->text[0] == '\0')
        return nullptr;
    // The prefix runs up to and including the second '/' (the whole text with fewer).
    size_t prefixLength = ownLength;
    int slashes = 0;
    for (size_t i = 0; i < ownLength; ++i) {
        if (text[i] == '/' && ++slashes == 2) {
            prefixLength = i + 1;
            break;
        }
    }
    std::string_view page(pageAddress->text);
    size_t at = page.find(std::string_view(text, prefixLength));
    if (at == std::string_view::npos)
        return nullptr;
    pageAddress->text[at] = '\0';
    std::string joined(pageAddress->text, at);
    joined.append(text, ownLength);
    return NewString(joined.data(), joined.size());
}

char CStringObject::FirstChar() const
{
    return text != nullptr ? text[0] : '\0';
}

char CStringObject::LastChar() const
{
    size_t length = ByteLength();
    return length > 0 ? text[length - 1] : '\0';
}

void CStringObject::TruncateAndAppend(int32_t position, const char* tail)
{
    if (IsNullOrEmpty() || tail == nullptr)
        return;
    size_t length = std::strlen(text);
    // The position is clamped to the text: a negative one replaces everything by the tail, one
    // past the end simply appends. "abcdef" with 2 and "X" gives "abX".
    size_t keep = position < 0 ? 0 : static_cast<size_t>(position);
    if (keep > length)
        keep = length;
    SetJoined(text, keep, tail, std::strlen(tail));
}

bool CStringObject::EndsWithNoCase(const char* tail) const
{
    if (IsNullOrEmpty() || tail == nullptr || tail[0] == '\0')
        return false;
    size_t length = std::strlen(text);
    size_t tailLength = std::strlen(tail);
    // The length test comes first, since a longer tail would put the start of the comparison
    // before the text.
    return tailLength <= length && EqualNoCase(text + length - tailLength, tail, tailLength);
}

void CStringObject::ToLower()
{
    if (text == nullptr)
        return;
    for (char* p = text; *p != '\0'; ++p)
        *p = AsciiLower(*p);
}

void CStringObject::ToUpper()
{
    if (text == nullptr)
        return;
    for (char* p = text; *p != '\0'; ++p)
        *p = AsciiUpper(*p);
}

bool CStringObject::Contains(const CStringObject* other) const
{
    if (text == nullptr || other == nullptr || other->text == nullptr)
        return false;
    // Case counts here, and an empty other is found in every non-null text.
    return std::strstr(text, other->text) != nullptr;
}

CStringObject* CStringObject::DirectoryPart() const
{
    if (IsNullOrEmpty())
        return nullptr;
    ptrdiff_t separator = LastSeparator(text);
    if (separator < 0)
        return NewString(text, std::strlen(text));
    // The separator itself is left out: "a\b.txt" gives "a", and "/x" gives an empty string.
    return NewString(text, static_cast<size_t>(separator));
}

void CStringObject::DropLastChar()
{
    size_t length = ByteLength();
    if (length > 0)
        text[length - 1] = '\0';
}

// Counting starts at 1 and the nth backslash is kept: "C:\a\b" with 2 becomes "C:\a\". With fewer
// backslashes the text stays whole.
void CStringObject::CutAfterNthBackslash(int32_t count)
{
    if (text == nullptr)
        return;
    int32_t seen = 0;
    for (char* p = text; *p != '\0'; ++p) {
        if (*p == '\\')
            ++seen;
        if (seen == count) {
            p[1] = '\0';
            return;
        }
    }
}

// Empty parts between separators are kept, but none is added after a trailing one: "a;;b;" gives
// "a", "" and "b". A null or empty text gives null instead of an empty list. The new list goes to
// the caller.
CObjectList* CStringObject::Split(char separator) const
{
    if (IsNullOrEmpty())
        return nullptr;
    CObjectList* parts = nullptr;
    auto addPart = [&parts](const char* begin, const char* end) {
        if (parts == nullptr)
            parts = new CObjectList();
        parts->Add(NewString(begin, static_cast<size_t>(end - begin)), 0, 0);
    };
    const char* partStart = text;
    const char* p = text;
    for (; *p != '\0'; ++p) {
        if (*p == separator) {
            addPart(partStart, p);
            partStart = p + 1;
        }
    }
    if (p > partStart)
        addPart(partStart, p);
    return parts;
}

// Out-of-range positions are ignored, not clamped as in TruncateAndAppend.
void CStringObject::Truncate(int32_t position)
{
    if (text == nullptr || position < 0)
        return;
    if (static_cast<size_t>(position) <= std::strlen(text))
        text[position] = '\0';
}

CStringObject* CStringObject::ExtensionUpper() const
{
    if (IsNullOrEmpty())
        return nullptr;
    const char* stop = std::strrchr(text, '.');
    if (stop == nullptr)
        return nullptr;
    // "photo.jpg" gives "JPG"; a dot at the very end gives an empty string, no dot gives null.
    CStringObject* result = NewString(stop + 1, std::strlen(stop + 1));
    if (result != nullptr)
        result->ToUpper();
    return result;
}

void CStringObject::AppendPath(const char* name)
{
    if (IsNullOrEmpty() || name == nullptr || name[0] == '\0')
        return;
    size_t length = std::strlen(text);
    // Leaves one backslash at the seam: "a\" with "\b", "a" with "b", and "a\" with "b" all give
    // "a\b". Only '\' counts as a separator here, not '/'.
    bool endsWithSeparator = text[length - 1] == '\\';
    bool startsWithSeparator = name[0] == '\\';
    if (endsWithSeparator && startsWithSeparator)
        SetJoined(text, length, name + 1, std::strlen(name + 1));
    else if (!endsWithSeparator && !startsWithSeparator)
        SetJoined(text, length, "\\", 1, name, std::strlen(name));
    else
        SetJoined(text, length, name, std::strlen(name));
}

void CStringObject::TrimLeft(bool alsoRight)
{
    if (text == nullptr)
        return;
    bool started = false;
    // Line breaks go wherever they stand, blanks only before the first kept byte: " \r\n a\nb "
    // becomes "ab ". A tab is kept and ends the leading run.
    Filter([&started](char c) {
        if (c == '\r' || c == '\n')
            return false;
        if (c == ' ' && !started)
            return false;
        started = true;
        return true;
    });
    if (alsoRight)
        TrimRight();
}

// Both filters give a string whose text stays null when nothing qualifies.
CStringObject* CStringObject::LettersOnly() const
{
    return KeepOnly([](char c) { return IsAsciiLetter(c); });
}

CStringObject* CStringObject::DigitsAndDotsOnly() const
{
    // "v1.2b" gives "1.2".
    return KeepOnly([](char c) { return IsAsciiDigit(c) || c == '.'; });
}

template <typename Keep>
CStringObject* CStringObject::KeepOnly(Keep keep) const
{
    auto* result = new (std::nothrow) CStringObject();
    // A null return means the allocation failed; a null text still gives an object, holding the
    // null string.
    if (result == nullptr || text == nullptr)
        return result;
    std::string kept;
    for (const char* p = text; *p != '\0'; ++p) {
        if (keep(*p))
            kept.push_back(*p);
    }
    if (!kept.empty())
        result->SetText(kept.data(), kept.size());
    return result;
}

void CStringObject::RemoveWhitespace()
{
    // Tabs are not removed.
    Filter([](char c) { return c != ' ' && c != '\r' && c != '\n'; });
}

void CStringObject::RemoveChar(char ch)
{
    if (ch == '\0')
        return;
    Filter([ch](char c) { return c != ch; });
}

void CStringObject::TrimRight()
{
    if (text == nullptr)
        return;
    // Line breaks are removed from the whole text before the blanks are counted; otherwise the
    // blank in "ab \r\n" would stay hidden behind them and survive.
    Filter([](char c) { return c != '\r' && c != '\n'; });
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ')
        --length;
    text[length] = '\0';
}
