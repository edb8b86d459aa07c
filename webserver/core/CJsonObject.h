// The small JSON writer of the web server's actions. Every value is written as a JSON string
// (numbers included: "num":"3"); every name and text is escaped, so texts that come from a
// request or a file name cannot break the answer. An array without elements is left out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CJsonArray;

class CJsonObject
{
public:
    // A value member, or an array member (value empty) named after its array.
    struct Member
    {
        std::string name;
        std::string value;
        std::unique_ptr<CJsonArray> array;
    };

    CJsonObject() = default;
    CJsonObject(const CJsonObject&) = delete;
    CJsonObject& operator=(const CJsonObject&) = delete;
    virtual ~CJsonObject();

    void AddInt(const char* name, int64_t value);
    void AddString(const char* name, const char* text);
    // Takes the array over, named after it; false for null.
    bool AddArray(CJsonArray* array);
    int32_t Count() const { return static_cast<int32_t>(members.size()); }
    const std::vector<Member>& GetEntries() const { return members; }
    std::string ToString() const;
    void AppendTo(std::string& out) const;

    // Appends the text as a quoted JSON string: ", \ and control characters escaped.
    static void AppendQuoted(std::string& out, const char* text);

private:
    std::vector<Member> members;
};
