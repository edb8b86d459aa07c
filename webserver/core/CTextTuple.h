// A small record of four texts and one integer: a header or query name and value, a line of a
// response header, a session value. A text that was never set reads as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CTextTuple
{
public:
    CTextTuple(const char* text1, const char* text2 = nullptr, const char* text3 = nullptr,
               const char* text4 = nullptr, int32_t value = 0);
    virtual ~CTextTuple() = default;

    // Copies text 2 and text 3 into the buffers that are given (capacity bytes each, NUL
    // included) when they are set; returns text 1.
    const char* GetTexts(char* text2Out, char* text3Out, size_t capacity) const;
    const char* GetText1() const { return Get(texts[0]); }
    const char* GetText2() const { return Get(texts[1]); }
    const char* GetText3() const { return Get(texts[2]); }
    const char* GetText4() const { return Get(texts[3]); }
    int32_t GetValue() const { return value; }
    // A null text changes nothing. Text 1 is fixed at construction.
    void SetText2(const char* text) { Set(texts[1], text); }
    void SetText3(const char* text) { Set(texts[2], text); }
    void SetText4(const char* text) { Set(texts[3], text); }
    void SetValue(int32_t newValue) { value = newValue; }
    // Without regard to (ASCII) case; false for a null text.
    bool Text1Equals(const char* text) const;
    bool Text2Equals(const char* text) const;

private:
    static const char* Get(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }
    static void Set(std::optional<std::string>& slot, const char* text)
    {
        if (text)
            slot = text;
    }

    std::optional<std::string> texts[4];
    int32_t value = 0;
};
