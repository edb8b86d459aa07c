/*
 * Orders texts without regard to case and carries a number along, which takes no part in the
 * comparison.
 */
#include "core/CTextSortKey.h"

#include "core/AsciiText.h"
#include "core/CStringObject.h"

using ascii::CompareNoCase;

CTextSortKey::CTextSortKey(CStringObject* text, int32_t value)
    : text(text), value(value), value64(0)
{
}

// The halves are joined without sign extension: high 1 and low 2 give 0x100000002.
CTextSortKey::CTextSortKey(CStringObject* text, uint32_t low, uint32_t high)
    : text(text), value(0), value64(static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low))
{
}

CTextSortKey::~CTextSortKey()
{
    delete text;
}

int32_t CTextSortKey::Compare(const CSortKey* other) const
{
    // The cast is unchecked, so an array may hold only keys of this class. A missing text is
    // passed on as a null pointer.
    const CStringObject* otherText = static_cast<const CTextSortKey*>(other)->text;
    return CompareNoCase(otherText != nullptr ? otherText->CStr() : nullptr,
                         text != nullptr ? text->CStr() : nullptr);
}

const CStringObject* CTextSortKey::GetText() const
{
    return text;
}

int32_t CTextSortKey::GetValue() const
{
    return value;
}

int64_t CTextSortKey::GetValue64() const
{
    return value64;
}
