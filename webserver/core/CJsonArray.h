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

    void AddString(const char* text);
    // Takes the object over; false for null.
    bool AddObject(CJsonObject* object);
    int32_t Count() const { return static_cast<int32_t>(elements.size()); }
    const char* GetName() const { return name.c_str(); }
    // Appends "name":[...] to out.
    void AppendTo(std::string& out) const;

private:
    struct Element
    {
        std::string text;
        std::unique_ptr<CJsonObject> object;
    };
    std::string name;
    std::vector<Element> elements;
};
