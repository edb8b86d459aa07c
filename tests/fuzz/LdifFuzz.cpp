// The address-book import over arbitrary bytes: lines as the text-file reader splits them,
// then the LDIF reader with its Base64 values, and the Base64 decoder on its own.
#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "mail/CBase64Decoder.h"
#include "mail/CLdifReader.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CObjectList lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n' || text[i] == '\r' || text[i] == 0) {
            lines.Add(new CStringObject(text.substr(start, i - start).c_str()), 0, 0);
            start = i + 1;
        }
    }
    volatile size_t total = 0;
    CLdifReader::ReadLines(&lines, [&](const char* first, const char* last, const char* email) {
        total = total + std::strlen(first) + std::strlen(last) + std::strlen(email);
    });
    int32_t length = 0;
    uint8_t* decoded = CBase64Decoder::Decode(text.substr(0, text.find('\0')).c_str(), &length);
    for (int32_t i = 0; i < length; ++i) total = total + decoded[i];
    delete[] decoded;
    return 0;
}
