/*
 * Collects strings and owned objects in the order they are added and writes them as one
 * "name":[...] member, which is valid JSON only inside the object that holds the array.
 */
#include "webserver/core/CJsonArray.h"

#include "webserver/core/CJsonObject.h"

CJsonArray::CJsonArray(const char* name) : name(name ? name : "") {}

// Defined here, where CJsonObject is complete, because destroying the elements deletes their
// objects.
CJsonArray::~CJsonArray() = default;

void CJsonArray::AddString(const char* text)
{
    elements.push_back({text ? text : "", nullptr});
}

bool CJsonArray::AddObject(const char* elementName, CJsonObject* object)
{
    if (!object)
        return false;
    // The object must come from new and must not be deleted by the caller afterwards.
    elements.push_back({elementName ? elementName : "", std::unique_ptr<CJsonObject>(object)});
    return true;
}

const CJsonArray::Element* CJsonArray::GetAt(int32_t index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return &elements[static_cast<size_t>(index)];
}

const char* CJsonArray::GetAtTyped(int32_t index, int32_t* kind) const
{
    const Element* element = GetAt(index);
    if (!element)
        return nullptr;
    if (kind)
        *kind = element->object ? 2 : 1;
    return element->text.c_str();
}

void CJsonArray::AppendTo(std::string& out) const
{
    CJsonObject::AppendQuoted(out, name.c_str());
    out += ":[";
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i > 0)
            out += ',';
        // An object element's name is not written; only GetAt, GetAtTyped and GetEntries show it.
        if (elements[i].object)
            elements[i].object->AppendTo(out);
        else
            CJsonObject::AppendQuoted(out, elements[i].text.c_str());
    }
    out += ']';
}
