// The program's string: a root object owning one heap copy of a NUL-terminated UTF-8 text.
//
// A string whose text pointer is null is the null string; it is distinct from the empty
// string (a block holding only the terminator). Lengths and positions count bytes and are
// measured on every call. The text constructor and Clone copy at most 32767 bytes (cut at
// a character boundary); the editing operations apply no cap.
//
// Operations that produce a new text return a new CStringObject that the caller owns and
// deletes. The string arguments of Equals, Contains and JoinUrl are only read (JoinUrl cuts
// its argument in place) and stay the caller's.
#pragma once

#include "core/CRootObject.h"

#include <cstddef>
#include <cstdint>

class CObjectList;

class CStringObject : public CRootObject
{
public:
    static constexpr int32_t kMaxCopyLength = 32767;

    CStringObject() = default;
    // A null text gives the null string; length 0 means the whole text.
    CStringObject(const char* source, int32_t length = 0);
    CStringObject(const CStringObject& other);               // full copy of the text
    CStringObject& operator=(const CStringObject& other);
    CStringObject(CStringObject&& other) noexcept;
    CStringObject& operator=(CStringObject&& other) noexcept;
    ~CStringObject() override;

    virtual const char* CStr() const;
    virtual void Assign(const char* source);
    virtual int32_t Length() const;
    virtual bool Equals(const CStringObject* other) const;
    virtual bool EqualsText(const char* other) const;
    virtual bool EqualsNoCase(const char* other) const;
    virtual CStringObject* Clone() const;
    virtual bool RemoveSuffix(const char* suffix);
    virtual CStringObject* Append(const char* tail);
    virtual void AppendChar(char ch);
    virtual void ReplaceAll(const char* pattern, const char* replacement);
    virtual void ReplaceChar(char from, char to);
    virtual CStringObject* Concat(const char* tail);
    virtual CStringObject* FileName() const;
    virtual bool StartsWithNoCase(const char* head) const;
    virtual void CutAfterLastSlash();
    virtual int32_t CutAfterLastChar(char ch);
    virtual void MakeSafeName(int32_t maxLength);
    virtual bool Prepend(const char* head);
    virtual CStringObject* JoinUrl(CStringObject* pageAddress) const;
    virtual char FirstChar() const;
    virtual char LastChar() const;
    virtual void TruncateAndAppend(int32_t position, const char* tail);
    virtual bool EndsWithNoCase(const char* tail) const;
    virtual void ToLower();
    virtual void ToUpper();
    virtual bool Contains(const CStringObject* other) const;
    virtual CStringObject* DirectoryPart() const;
    virtual void DropLastChar();
    virtual void CutAfterNthBackslash(int32_t count);
    virtual CObjectList* Split(char separator) const;
    virtual void Truncate(int32_t position);
    virtual CStringObject* ExtensionUpper() const;
    virtual void AppendPath(const char* name);
    virtual void TrimLeft(bool alsoRight);
    virtual CStringObject* LettersOnly() const;
    virtual CStringObject* DigitsAndDotsOnly() const;
    virtual void RemoveWhitespace();
    virtual void RemoveChar(char ch);
    virtual void TrimRight();

    bool IsNull() const { return text == nullptr; }

private:
    // Replaces the text by the given bytes in a fresh block; the old text stays when the
    // allocation fails. The source may point into the current text.
    bool SetText(const char* bytes, size_t length);
    // Joins up to three pieces into a fresh block that becomes the text.
    bool SetJoined(const char* a, size_t aLength, const char* b, size_t bLength,
                   const char* c = nullptr, size_t cLength = 0);
    size_t ByteLength() const;
    bool IsNullOrEmpty() const { return text == nullptr || text[0] == '\0'; }
    // Keeps only the bytes for which keep() is true, in place.
    template <typename Keep> void Filter(Keep keep);
    // A new string of the bytes for which keep() is true; its text is null when none is.
    template <typename Keep> CStringObject* KeepOnly(Keep keep) const;

    char* text = nullptr;   // owned; null for the null string
};
