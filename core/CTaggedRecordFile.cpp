/*
 * Writes and reads a flat sequence of typed, tagged records through one stdio stream, which is
 * opened either for writing or for reading. The file name is set first, then one of the open
 * calls. Each write puts a header and its payload out in one go, while a reader calls ReadHeader
 * and then picks the read call that matches the returned type, since the payload calls check no
 * type themselves. Without a stream, writes do nothing and reads return a default or the last
 * text.
 */
#include "core/CTaggedRecordFile.h"

#include <cstring>

namespace {
// One buffer per thread, starting as an empty text. ReadText returns it on failure too, so its
// result is never null.
thread_local char sharedText[1024];
}

CTaggedRecordFile::~CTaggedRecordFile()
{
    Close();
}

void CTaggedRecordFile::SetFileName(const char* name)
{
    Close();
    std::strncpy(fileName, name ? name : "", sizeof(fileName) - 1);
    fileName[sizeof(fileName) - 1] = 0;
}

bool CTaggedRecordFile::OpenForWriting()
{
    Close();
    stream = std::fopen(fileName, "wb");
    return stream != nullptr;
}

bool CTaggedRecordFile::OpenForReading()
{
    Close();
    stream = std::fopen(fileName, "rb");
    return stream != nullptr;
}

void CTaggedRecordFile::Close()
{
    if (stream)
        std::fclose(stream);
    stream = nullptr;
}

// Taking the bytes by shifts keeps the file layout independent of the machine's byte order: 258
// goes out as 02 01 00 00. The stream is not tested here; the public writers do that before
// calling.
void CTaggedRecordFile::WriteInt32(int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                    static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
    std::fwrite(bytes, 1, 4, stream);
}

// On failure `value` keeps what the caller put in it, so callers preset their default.
bool CTaggedRecordFile::ReadInt32(int32_t& value)
{
    unsigned char bytes[4];
    if (!stream || std::fread(bytes, 1, 4, stream) != 4)
        return false;
    value = static_cast<int32_t>(uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                                 (uint32_t(bytes[3]) << 24));
    return true;
}

void CTaggedRecordFile::WriteHeader(int32_t type, const char* tag)
{
    WriteInt32(type);
    // The zeroed array pads short tags: "ab" is stored as 61 62 00 00. A tag of four or more
    // characters fills it with no NUL, which is why ReadHeader adds one.
    char name[4] = {};
    if (tag)
        std::strncpy(name, tag, 4);
    std::fwrite(name, 1, 4, stream);
}

void CTaggedRecordFile::WriteText(const char* tag, const char* text)
{
    if (!stream)
        return;
    const char* value = text ? text : "";
    const size_t length = std::strlen(value) + 1;
    WriteHeader(1, tag);
    WriteInt32(static_cast<int32_t>(length));
    std::fwrite(value, 1, length, stream);
}

void CTaggedRecordFile::WriteInt(const char* tag, int32_t value)
{
    if (!stream)
        return;
    WriteHeader(2, tag);
    WriteInt32(value);
}

void CTaggedRecordFile::WriteFlag(const char* tag, bool value)
{
    if (!stream)
        return;
    WriteHeader(3, tag);
    std::fputc(value ? '1' : '0', stream);
}

void CTaggedRecordFile::WriteFloat(const char* tag, float value)
{
    if (!stream)
        return;
    WriteHeader(4, tag);
    // The float travels as its bit pattern, without rounding: 1.0f is 0x3F800000, stored as 00 00
    // 80 3F.
    int32_t bits;
    std::memcpy(&bits, &value, 4);
    WriteInt32(bits);
}

int32_t CTaggedRecordFile::ReadHeader(char* tag)
{
    int32_t type = -1;
    if (!ReadInt32(type))
        return -1;
    char name[4] = {};
    if (std::fread(name, 1, 4, stream) != 4)
        return -1;
    if (tag) {
        std::memcpy(tag, name, 4);
        tag[4] = 0;
    }
    return type;
}

const char* CTaggedRecordFile::ReadText()
{
    if (!stream)
        return sharedText;
    const long start = std::ftell(stream);
    int32_t length = 0;
    if (!ReadInt32(length))
        return sharedText;
    // The length counts the NUL, so the longest text accepted has 1022 characters.
    if (length < 1 || length > 1023) {
        std::fseek(stream, start + 4, SEEK_SET);  // stays at the start of the text
        return sharedText;
    }
    // Read into a local buffer first, so that a payload cut short by the end of the file leaves
    // the previous shared text whole.
    char text[1024];
    if (std::fread(text, 1, static_cast<size_t>(length), stream) == static_cast<size_t>(length)) {
        text[length - 1] = 0;
        std::memcpy(sharedText, text, static_cast<size_t>(length));
    }
    return sharedText;
}

int32_t CTaggedRecordFile::ReadInt()
{
    int32_t value = -1;
    if (!ReadInt32(value))
        return -1;
    return value;
}

float CTaggedRecordFile::ReadFloat()
{
    int32_t bits = 0;
    if (!ReadInt32(bits))
        return 0.0f;
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

bool CTaggedRecordFile::ReadFlag()
{
    if (!stream)
        return false;
    // Any character but '0' counts as true; the end of the file gives false.
    const int c = std::fgetc(stream);
    return c != EOF && c != '0';
}
