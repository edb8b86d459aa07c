// A file of typed, named values: each record is a 32-bit type (1 text, 2 int32, 3 flag,
// 4 float), a 4-byte tag (the first four characters of the tag name, NUL-padded) and the
// payload: a text as its length with terminator (int32) and the characters with the NUL; an
// int32; a flag as the character '1' or '0'; a float. All integers are little-endian.
#pragma once

#include <cstdint>
#include <cstdio>

class CTaggedRecordFile
{
public:
    CTaggedRecordFile() = default;
    CTaggedRecordFile(const CTaggedRecordFile&) = delete;
    CTaggedRecordFile& operator=(const CTaggedRecordFile&) = delete;
    virtual ~CTaggedRecordFile();

    // Closes any open stream and keeps the name (at most 1023 characters).
    virtual void SetFileName(const char* name);
    virtual bool OpenForWriting();
    virtual bool OpenForReading();
    virtual void Close();
    virtual void WriteText(const char* tag, const char* text);
    virtual void WriteInt(const char* tag, int32_t value);
    virtual void WriteFloat(const char* tag, float value);
    virtual void WriteFlag(const char* tag, bool value);
    // The next record's type (-1 without a stream or at the end); its tag (5 bytes with the
    // NUL) goes to `tag` when given.
    virtual int32_t ReadHeader(char* tag);
    // The text payload in a buffer shared by every reader of this class (overwritten by the
    // next call); a length outside 1 to 1023 leaves the buffer and the stream as they were.
    virtual const char* ReadText();
    virtual int32_t ReadInt();
    virtual float ReadFloat();
    virtual bool ReadFlag();

protected:
    void WriteHeader(int32_t type, const char* tag);
    void WriteInt32(int32_t value);
    bool ReadInt32(int32_t& value);

    char fileName[1024] = {};
    FILE* stream = nullptr;
};
