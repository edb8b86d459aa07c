// A binary file of typed little-endian values (bytes, 16- and 32-bit integers, floats, pairs,
// length-prefixed strings, four-character tags), opened by a folder, a name and an extension
// or by a full path, and the picture records that its tagged blocks hold:
//   "FLXD" <int32> one picture record (see ReadPictureRecordAt for the layout)
//   "NEXD" <int32> <byte>  a search ends here
//   "ADOE" <int32>         end of the data
//
// Reads never hand out bytes that the file did not hold: a read that comes up short gives 0
// (or null, or false) and sets the short-read mark that ShortRead() reports until the next
// open; record reads that meet a short read or a size beyond what their fields can hold give
// no record.
#pragma once

#include "platform/Kernel.h"

#include <cstdint>
#include <string>

class CBinaryFile;
struct CPictureRecord;

// The 32-bit number of a four-character tag as ReadTag returns it (first character lowest).
constexpr int32_t DataFileTag(const char (&text)[5])
{
    return int32_t(uint32_t(uint8_t(text[0])) | (uint32_t(uint8_t(text[1])) << 8) |
                   (uint32_t(uint8_t(text[2])) << 16) | (uint32_t(uint8_t(text[3])) << 24));
}

class CDataFile
{
public:
    static constexpr int32_t kStringLimit = 1024;
    static constexpr int32_t kReadBytesLimit = 1000000;
    static constexpr int32_t kRecordTailBytes = 92;   // an "FLXD" block after the name
    static constexpr int32_t kTagFile = DataFileTag("FLXD");
    static constexpr int32_t kTagNext = DataFileTag("NEXD");
    static constexpr int32_t kTagEnd = DataFileTag("ADOE");

    explicit CDataFile(SECURITY_ATTRIBUTES* securityAttributes);
    CDataFile(const CDataFile&) = delete;
    CDataFile& operator=(const CDataFile&) = delete;

    virtual ~CDataFile();
    // Opens (or creates) the path for reading and writing; `path` is not changed.
    virtual bool OpenPath(const char* filePath);
    // Opens (or creates) "<folder>/<name>.<extension>" ("<name>.database" without extension).
    virtual bool OpenNamed(const char* name, int32_t ignored, const char* extension);
    // Creates the path anew for writing and remembers it.
    virtual bool CreatePath(const char* filePath);
    virtual bool CreateNamed(const char* name, int32_t ignored, const char* extension);
    // Opens the path for reading and writing, remembers it and moves to `position` (when not 0).
    virtual bool OpenPathAt(const char* filePath, int32_t position);
    virtual int32_t Write(const void* buffer, int32_t count);   // bytes written
    virtual int32_t WriteInt32(int32_t value);                  // 4, or 0 without a file
    virtual int32_t WriteFloat(float value);
    virtual int32_t WriteInt16(int16_t value);
    virtual int32_t WriteByte(uint8_t value);
    virtual int32_t ReadInt32();
    virtual float ReadFloat();
    virtual int32_t ReadInt16();   // unsigned, 0 to 65535
    virtual int32_t ReadByte();
    // A length-prefixed text (at most kStringLimit bytes of it; the rest stays unread), valid
    // until the next read; null for length 0, without a file or after a short read.
    virtual const char* ReadString(int32_t* consumed);
    // True when all `count` bytes (at most kReadBytesLimit) were read into the target.
    virtual bool ReadBytes(int32_t count, void* target);
    // The file object's buffer holding `count` bytes, or null when fewer could be read.
    virtual const uint8_t* ReadBuffered(int32_t count);
    virtual int32_t WritePair(int32_t a, int32_t b);   // 8
    virtual int32_t ReadTag(int32_t* value);
    virtual void Close();
    virtual void SetFolder(const char* text);
    virtual bool Skip(int32_t count);
    virtual int32_t Seek(int32_t position);   // the new position, 0 without a file
    virtual int32_t SeekFromEnd(int32_t offset);
    virtual void SetPath(const char* text);
    virtual const char* GetPath();
    virtual int64_t GetFileSize();
    // A new record from the "FLXD" block at `position` (the caller deletes it), or null.
    virtual CPictureRecord* ReadPictureRecordAt(int32_t position);
    // The first "FLXD" block from `position` on whose folder number is `folderNumber` and
    // whose name equals `name` ignoring case, read into a new record; null when a "NEXD" or
    // "ADOE" block, an unknown tag or the end comes first.
    virtual CPictureRecord* FindPictureRecord(int32_t position, int32_t folderNumber, const char* name);
    virtual int32_t Reserved();

    bool IsOpen() const;
    bool ShortRead() const { return shortRead; }
    const char* GetFolder() const { return folder.c_str(); }

protected:
    bool OpenFile(const char* filePath, int32_t mode);
    std::string NamedPath(const char* name, const char* extension);
    // Reads exactly `count` bytes into the target, else marks a short read.
    bool ReadExact(void* target, int32_t count);
    // The fields of an "FLXD" block after its name, into the record.
    bool ReadRecordTail(CPictureRecord* record);
    // Moves to `position`; false when the file is closed or the move failed.
    bool SeekTo(int32_t position);

    CBinaryFile* file = nullptr;
    std::string folder = "database";
    std::string path;
    SECURITY_ATTRIBUTES* securityAttributes = nullptr;
    bool shortRead = false;
};
