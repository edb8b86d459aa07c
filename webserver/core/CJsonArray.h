// A named JSON array of strings and flat objects, for CJsonObject.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CJsonObject;

class CJsonArray
{
public:
    explicit CJsonArray(const char* name = "");
    CJsonArray(const CJsonArray&) = delete;
    CJsonArray& operator=(const CJsonArray&) = delete;
    virtual ~CJsonArray();

    struct Element
    {
        std::string text;   // a string element's text, an object element's name
        std::unique_ptr<CJsonObject> object;
    };

    void AddString(const char* text);
    // An object element named `name` (null: unnamed); takes the object over; false for null.
    bool AddObject(const char* name, CJsonObject* object);
    int32_t Count() const { return static_cast<int32_t>(elements.size()); }
    const char* GetName() const { return name.c_str(); }
    // The element at the index, or null.
    const Element* GetAt(int32_t index) const;
    // The element's text (an object element's name), with kind 2 when it holds an object and 1
    // otherwise; null (kind untouched) for a missing index.
    const char* GetAtTyped(int32_t index, int32_t* kind) const;
    const std::vector<Element>& GetEntries() const { return elements; }
    // Appends "name":[...] to out.
    void AppendTo(std::string& out) const;

private:
    std::string name;
    std::vector<Element> elements;
};
