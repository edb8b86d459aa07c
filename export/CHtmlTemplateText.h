// A gallery template held as bytes with its length: placeholders are replaced in place, and the
// overview template is split around its single list item.
#pragma once

#include "core/CRootObject.h"

#include <cstdint>
#include <string>

class CHtmlTemplateText : public CRootObject
{
public:
    // Copies length bytes of text; a null text gives length zero bytes.
    CHtmlTemplateText(const char* text, int32_t length);
    ~CHtmlTemplateText() override = default;

    virtual const char* GetData() const;
    virtual int32_t GetLength() const;
    // Replaces every occurrence, scanning on behind each inserted value (a value that holds the
    // placeholder is not replaced again); an empty value removes the placeholder.
    virtual void ReplaceAll(const char* placeholder, const char* value);
    // From the first start through the end of the first end behind it, both included; null
    // when either is missing.
    virtual CHtmlTemplateText* Between(const char* start, const char* end) const;
    // The text before the first marker; null when it is missing or at the very start.
    virtual CHtmlTemplateText* Before(const char* marker) const;
    // The text after the first marker; null when it is missing or nothing follows.
    virtual CHtmlTemplateText* After(const char* marker) const;

private:
    std::string bytes;
};
